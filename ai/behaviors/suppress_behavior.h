#pragma once

#include <cfloat>
#include <cstdint>

#include "ai/core/ai_behavior.h"

// One soldier lays fire on a point until the end time: he sweeps his aim across and up about it
// in a random pattern and holds the trigger while the sweep is on target, throws a grenade when
// the ground allows, and steps aside while a friend stands in his line.
class SuppressBehavior final : public AIBehaviorOf<146, 9, 0> {
public:
    enum State : int32_t { kChoose = 0, kSweep = 1, kGrenade = 2, kClearingLine = 3 };
    // Fields after the base.
    static constexpr size_t kRecordSize = 4 + 4 + 4 + 6 * 4 + 4 + 12 + 12;
    static constexpr float kLineClearance = 2.5f;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;

    // All of: grenades allowed and enough of them, a team that advances and fights on its own
    // outdoors, the point outdoors at the range the item reaches, a one in four draw and the
    // team's approval.
    bool ShouldThrowGrenade(AISoldier* soldier, const KvVector3& point) const;
    void StartSweep(AISoldier* soldier);
    // The direction the sweep fires along and the point it aims at now.
    KvVector3 SweepAimPoint(AISoldier* soldier, KvVector3& direction) const;
    void SweepFire(AISoldier* soldier);

    float mEndTime = -1.0f;
    float mSweepStart = FLT_MAX;
    int32_t mState = kChoose;
    int32_t mUsePoint = 0;
    KvVector3 mDirection;
    KvVector3 mPoint;
    float mOffsetH = 0.0f;
    float mOffsetV = 0.0f;
    float mSpeedH = 0.0f;
    float mSpeedV = 0.0f;
    float mSweepTime = 1.0f;
    float mOffsetH0 = 0.0f;

private:
    void ChoosePosture(AISoldier* soldier) const;
    // 10 m beyond the point along the line of sight.
    KvVector3 BeyondPoint(AISoldier* soldier) const;
};
