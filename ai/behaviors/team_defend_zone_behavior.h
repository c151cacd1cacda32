#pragma once

#include <cstdint>

#include "ai/behaviors/team_zone_behavior.h"

// A fire team holding its zone from the zone's stations.
class TeamDefendZoneBehavior final : public AITeamZoneBehavior<175, 53> {
public:
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    void AssignStation(AISoldier* member);
};
