#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"

// A fire team holds where it is while its movement order is "Hold": each soldier takes cover from
// his nearest enemy and watches, and under "Suppress" one of them suppresses the enemy seen last.
// It is set up once and then waits for the order to change.
class TeamHoldBehavior final : public AIBehaviorOf<138, 38, 0> {
public:
    static constexpr size_t kRecordSize = 1 + 1;
    static constexpr float kCoverRadius = 10.01f;
    static constexpr float kProbeReach = 2.0f;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    bool CanContinue(AIFireTeam* team) override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    bool mStarted = false;
    // Set by the creator when the soldiers are to take cover rather than only stand.
    bool mTakeCover = false;
};
