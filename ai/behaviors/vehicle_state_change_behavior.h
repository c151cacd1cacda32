#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

// A change of a vehicle AI's settings in one update; kind 1 is its speed.
class VehicleStateChangeBehavior final : public AIBehaviorOf<139, 16, 0> {
public:
    static constexpr int32_t kSpeed = 1;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) override;

    int32_t mKind = 0;
    float mValue = 0.0f;
    // Kept and saved; nothing reads it.
    uint8_t mLock = 0;
};
