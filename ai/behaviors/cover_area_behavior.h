#pragma once

#include <cfloat>
#include <cstdint>

#include "ai/core/ai_behavior.h"

// One soldier watches a cone toward a point from where he stands: he turns to threats in it and
// to his team's nearest one, raises and lowers his sights, crouches or stands by how suppressed he
// is, peeks out of a cover point, mans a gun nearby and, outdoors under a suppress order, lays
// fire on what is in the cone. Records come from the AI manager's pool.
class CoverAreaBehavior final : public AIPooledBehaviorOf<CoverAreaBehavior, 120, 19, 5> {
public:
    // Fields after the base.
    static constexpr size_t kRecordSize = 4 + 12 + 12 + 5 * 4 + 1 + 4 + 1;
    static constexpr float kNoEnd = -1.0f;

    // A record from the AI manager's pool, or from the heap while there is none.
    static CoverAreaBehavior* Create();

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;
    void Reset() override;

    void SetCoverDirection(AISoldier* soldier, const KvVector3& direction);
    void ManGun(AISoldier* soldier);
    void MaybeSuppress(AISoldier* soldier);
    void AdjustStance(AISoldier* soldier);
    void PeekFromCover(AISoldier* soldier);

    int32_t mStarted = 0;
    KvVector3 mPoint;
    KvVector3 mCoverDir{1.0f, 0.0f, 0.0f};
    float mConeAngle = 0.0f;
    float mStanceUpTime = 0.0f;
    float mStanceDownTime = 0.0f;
    float mEndTime = kNoEnd;
    bool mAdjustStance = true;
    float mSuppressTimer = 0.0f;
    // Not saved: a loaded soldier looks for no gun.
    int32_t mGunId = -1;
    float mSightsTime = FLT_MAX;
    bool mHoldDirection = false;
    float mNextGunCheck = -1.0f;
    // Not saved either: set for a watch forward along the leader's facing rather than all round.
    bool mForward = false;
    CoverAreaBehavior* mNextFree = nullptr;

private:
    void WatchTeamThreat(AISoldier* soldier, float now);
};
