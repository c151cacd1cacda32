#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

// The vehicle the team escorts: it holds still and the team takes cover around it.
//
// One of the three ways a fire team in a fight defends what it was doing: it runs under the
// team's engagement and lasts as long as it does; only a subject that cannot be found ends it.
class DefendVehicleBehavior final : public AIBehaviorOf<164, 43, 0> {
public:
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    void Deploy(AIFireTeam* team);
    // Lets the held vehicle drive on.
    void ReleaseVehicle();

    bool mStarted = false;
    float mNextTime = 0.0f;
    // The escorted vehicle by object id, its AI found again each time; not saved.
    int32_t mVehicleId = -1;
};
