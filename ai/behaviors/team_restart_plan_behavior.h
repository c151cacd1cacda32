#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

// The last step of a plan that runs for ever: the fire team starts its plan again. The rebuild
// empties the stack this step runs from, so it waits until the team's update has returned.
class TeamRestartPlanBehavior final : public AIBehaviorOf<136, 49, 0> {
public:
    TeamRestartPlanBehavior() = default;
    explicit TeamRestartPlanBehavior(int32_t planIndex) : mPlanIndex(planIndex) {}

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    int32_t mPlanIndex = -1;
};
