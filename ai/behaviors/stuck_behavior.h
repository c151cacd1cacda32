#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/maths/vector.h"

// Frees a soldier whose human stopped getting anywhere with his movement keys pressed: a second
// each of stepping left, stepping right, backing up and walking ahead, round and round, until he
// stands clear of the point where he was found stuck.
class StuckBehavior final : public AIBehaviorOf<115, 7, 1> {
public:
    static constexpr int32_t kMoveCount = 4;
    static constexpr float kMoveTime = 1.0f;

    StuckBehavior() = default;
    explicit StuckBehavior(const KvVector3& stuckPos) : mStuckPos(stuckPos) {}

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;

    KvVector3 mStuckPos;
    // 0 left, 1 right, 2 back, 3 ahead.
    int32_t mMove = 0;
    float mMoveTime = 0.0f;
};
