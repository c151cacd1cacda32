#pragma once

#include <deque>

#include "world/sound/portal_controller_info.h"

// Doors and glass for portals, as the game objects will answer for them. The world never looks
// inside a controller, so each one here is the address of its own state record. Installed as
// the portal controller info for its lifetime.
class TsPortalControllers final : public IKvPortalControllerInfo {
public:
    TsPortalControllers() : mPrevious(gIKvPortalControllerInfo) { gIKvPortalControllerInfo = this; }
    ~TsPortalControllers() { gIKvPortalControllerInfo = mPrevious; }
    TsPortalControllers(const TsPortalControllers&) = delete;
    TsPortalControllers& operator=(const TsPortalControllers&) = delete;

    KvSimController* MakeDoor(bool open) { return Make(Kind::kDoor, open); }
    KvSimController* MakeGlass(bool broken) { return Make(Kind::kGlass, broken); }
    KvSimController* MakeOther() { return Make(Kind::kOther, false); }
    // Open for a door, broken for glass.
    void SetState(KvSimController* controller, bool state) { Of(controller).mState = state; }

    bool IsDoor(const KvSimController* c) const override { return Of(c).mKind == Kind::kDoor; }
    bool IsDoorOpen(const KvSimController* c) const override { return IsDoor(c) && Of(c).mState; }
    bool IsGlass(const KvSimController* c) const override { return Of(c).mKind == Kind::kGlass; }
    bool IsGlassBroken(const KvSimController* c) const override { return IsGlass(c) && Of(c).mState; }

private:
    enum class Kind { kDoor, kGlass, kOther };
    struct Entry {
        Kind mKind = Kind::kOther;
        bool mState = false;
    };

    KvSimController* Make(Kind kind, bool state) {
        mEntries.push_back({kind, state});
        return reinterpret_cast<KvSimController*>(&mEntries.back());
    }
    static Entry& Of(const KvSimController* c) {
        return *reinterpret_cast<Entry*>(const_cast<KvSimController*>(c));
    }

    std::deque<Entry> mEntries;
    IKvPortalControllerInfo* mPrevious = nullptr;
};
