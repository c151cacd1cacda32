#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

// Put on top of whatever the fire team does when it makes contact: it chooses how the team fights
// from what it was doing and where the point man and the enemy stand, and runs that choice until
// it ends or the enemy has been gone for 20 s. Not saved beyond the base: a loaded one chooses
// again.
class TeamEngagementBehavior final : public AIBehaviorOf<121, 31, 2> {
public:
    static constexpr float kQuietTime = 20.0f;

    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    bool IsDefendingZone() const;
    bool IsDefendingVehicle() const;
    // Lets a defended vehicle drive on again.
    void ReleaseVehicle();

    bool mStarted = false;

private:
    void Choose(AIFireTeam* team);
    void FinishEngagement(AIFireTeam* team);
};
