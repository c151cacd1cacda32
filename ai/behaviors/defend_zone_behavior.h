#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

class AIZoneStationList;

// The zone of the patrol or zone defence below the engagement, by its stations.
//
// One of the three ways a fire team in a fight defends what it was doing: it runs under the
// team's engagement and lasts as long as it does; only a subject that cannot be found ends it.
class DefendZoneBehavior final : public AIBehaviorOf<163, 42, 0> {
public:
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    void Deploy(AIFireTeam* team, AIZoneStationList& stations);
    // The soldier farthest from his enemy moves up a station, or at him; two others suppress.
    void Advance(AIFireTeam* team, AIZoneStationList& stations);

    bool mStarted = false;
    float mNextTime = 0.0f;
};
