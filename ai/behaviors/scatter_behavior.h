#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"

// The team breaks away from a danger point until the end time, every soldier running for cover
// and then watching a given point.
class ScatterBehavior final : public AIBehaviorOf<158, 35, 0> {
public:
    static constexpr size_t kRecordSize = 12 + 12 + 4 + 1;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    void Set(const KvVector3& dangerPoint, const KvVector3& watchPoint, float endTime) {
        mDangerPoint = dangerPoint;
        mWatchPoint = watchPoint;
        mEndTime = endTime;
    }

    KvVector3 mDangerPoint;
    KvVector3 mWatchPoint;
    float mEndTime = 0.0f;
    bool mStarted = false;
};
