#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

// One change of a fire team's or its soldiers' settings, applied in a single update. The change
// clears the setting's lock, sets the value through the setter that honours it, then locks it
// as asked, so the AI's own logic may not undo a plan's choice.
class TeamStateChangeBehavior final : public AIBehaviorOf<135, 48, 0> {
public:
    static constexpr int32_t kEngagementMode = 1;
    static constexpr int32_t kMovementOrder = 2;
    static constexpr int32_t kMovementMode = 3;
    static constexpr int32_t kStance = 4;
    static constexpr int32_t kAlertState = 5;
    static constexpr int32_t kWeaponMode = 6;
    static constexpr int32_t kFormationKind = 7;
    static constexpr int32_t kSuspended = 8;
    static constexpr int32_t kGrenades = 9;
    static constexpr int32_t kFlee = 10;
    static constexpr int32_t kCaptive = 11;
    static constexpr int32_t kRide = 12;
    static constexpr int32_t kLeaveVehicle = 13;

    TeamStateChangeBehavior() = default;
    TeamStateChangeBehavior(int32_t kind, int32_t value, uint8_t lock)
        : mKind(kind), mValue(value), mLock(lock) {}

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    // Also applied at once, off any stack, by the script's orders.
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    // The fire-team AI asks this of the top of its stack.
    bool IsAdvanceAtAllCosts() const { return mKind == kMovementOrder && mValue == 2; }

    int32_t mKind = 0;
    int32_t mValue = 0;
    uint8_t mLock = 0;
    KvString mName{"X"};

private:
    // Empties the team's stack; while this runs from it, it goes itself once its update returns.
    void ClearTeamStack(AIFireTeam* team);
};
