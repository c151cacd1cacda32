#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"

// Sends one soldier carefully toward a point: from cover to cover through the doorways on the
// way, pausing now and then to watch the way ahead, his stance and pace set by how suppressed he
// is; contact or a long enough walk ends it.
class ProbeBehavior final : public AIBehaviorOf<126, 20, 0> {
public:
    // Fields after the base.
    static constexpr size_t kRecordSize = 1 + 12 + 4 + 4 + 12 + 1 + 4 + 4 + 1;
    static constexpr float kMaxDistance = 15.0f;
    // Nearer than this he walks straight to the point.
    static constexpr float kStraightDistance = 3.5f * 2.1f;
    static constexpr int32_t kMaxCoverSteps = 11;
    static constexpr float kDoorwayDistance = 3.5f;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;

    bool MayProbe(const AISoldier* soldier) const;
    // Cover to cover through the doorways, then the walk to the point itself.
    void BuildRoute(AISoldier* soldier);

    uint8_t mStarted = 0;
    KvVector3 mTarget;
    int32_t mStance = 0;
    float mNextCoverTime = 0.0f;
    uint8_t mCovering = 0;
    KvVector3 mLastCoverPos;
    float mDistance = 0.0f;
    float mMaxDistance = kMaxDistance;
    uint8_t mStopOnContact = 1;
};
