#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

class KvSimPortal;

// A fire team's order to throw a grenade or a flashbang into the room behind a portal: a soldier
// other than the point man throws, another opens the portal's door first (the thrower opens it
// himself when nobody else can), and the thrower watches the portal once the throw is over.
class TeamDirectOrderToFragBehavior final : public AIBehaviorOf<179, 52, 0> {
public:
    static constexpr int32_t kFrag = 3;
    static constexpr int32_t kFlashbang = 4;
    // Fields after the base, with an empty portal name.
    static constexpr size_t kMinRecordSize = 1 + 4 + 4 + 4 + 4 + 4 + 4;
    static constexpr int32_t kVoiceGrenade = 15;
    static constexpr int32_t kVoiceFlashbang = 16;
    static constexpr int32_t kVoiceNoGrenade = 19;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    void SetPortal(KvSimPortal* portal);

    bool mStarted = false;
    int32_t mDoorId = -1;
    int32_t mGrenadeKind = -1;
    // Not saved: found again by object id and by name.
    AISoldier* mThrower = nullptr;
    int32_t mThrowerId = -1;
    AISoldier* mOpener = nullptr;
    int32_t mOpenerId = -1;
    int32_t mAbleAtStart = 6;
    KvSimPortal* mPortal = nullptr;
    KvString mPortalName;

private:
    // False when the order ends at its door: a locked one, or something nearer than the portal
    // that is no door. A door of another portal, or an id of nothing nearer, is dropped.
    bool CheckDoor(AIFireTeam* team, uint8_t* done);
    // True when the throw is over or has turned into something the order does not wait for.
    bool IsThrowOver(const AISoldier* thrower) const;
    void LayOut(AIFireTeam* team, uint8_t* done);
};
