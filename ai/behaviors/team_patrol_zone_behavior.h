#pragma once

#include <cstdint>

#include "ai/behaviors/team_zone_behavior.h"

// A fire team walking from spot to spot of its zone.
class TeamPatrolZoneBehavior final : public AITeamZoneBehavior<123, 33> {
public:
    void Read(KvBinaryReader& in) override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

private:
    // A random spot of the zone, on the floor and reachable in a straight line from the point man.
    void ChooseSpot(AIFireTeam* team, AISoldier* pointMan);
};
