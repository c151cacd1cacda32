#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

// One step of a timed wait: the first call only notes the start; true once more than the
// duration has passed since.
bool AIWaitElapsed(float& startTime, float duration);

// A plain wait of any unit: a plan's pause, or a hold that never ends by itself.
class DelayBehavior final : public AIBehaviorOf<118, 18, 0> {
public:
    DelayBehavior() = default;
    explicit DelayBehavior(float duration) : mDuration(duration) {}

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    void UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;

    float mDuration = 20.0f;
    // Below 0 until the first update.
    float mStartTime = -1.0f;
};
