#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

class IOruSimController;

// A fire team walking in formation with a named vehicle, each soldier keeping his slot behind it.
// When the vehicle cannot be found, is no vehicle or is destroyed, the escort ends and every
// soldier runs for cover from the nearest known threat and then watches toward it.
class EscortVehicleBehavior final : public AIBehaviorOf<116, 2, 0> {
public:
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    // The escorted vehicle, by its object id, found again by name whenever the id answers with
    // nothing; null when there is none.
    IOruSimController* FindVehicle();
    void Disperse(AIFireTeam* team) const;

    KvString mVehicleName;
    float mSpacing = 1.0f;
    // Not saved: the name is looked up again after a load.
    int32_t mVehicleId = -1;
    uint8_t mStarted = 0;
};
