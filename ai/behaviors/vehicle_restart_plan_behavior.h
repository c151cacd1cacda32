#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

// A vehicle's plan starts again, once the vehicle's update has returned.
class VehicleRestartPlanBehavior final : public AIBehaviorOf<168, 17, 0> {
public:
    VehicleRestartPlanBehavior() = default;
    explicit VehicleRestartPlanBehavior(int32_t planIndex) : mPlanIndex(planIndex) {}

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) override;

    int32_t mPlanIndex = -1;
};
