#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"

// A fire team holds where it is while its movement order is "Hold": each soldier takes cover from
// his nearest enemy and watches, and under "Suppress" one of them suppresses the enemy seen last.
// It is set up once and then waits for the order to change.
class TeamHoldBehavior final : public AIBehaviorOf<138, 38, 0> {
public:
    static constexpr size_t kRecordSize = 1 + 1;
    static constexpr float kCoverRadius = 10.01f;
    static constexpr float kProbeReach = 2.0f;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    bool CanContinue(AIFireTeam* team) override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    bool mStarted = false;
    // Set by the creator when the soldiers are to take cover rather than only stand.
    bool mTakeCover = false;
};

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

// One soldier places a demolition charge at the target while the others watch outward; it ends
// once the charge is placed, or at once when nobody carries one.
class TeamDoActionBehavior final : public AIBehaviorOf<153, 36, 0> {
public:
    static constexpr size_t kRecordSize = 12 + 1 + 4;
    static constexpr int32_t kTypePlaceDemoCharge = 21;
    static constexpr float kActorWatch = 10.0f;
    static constexpr float kOthersWatch = 50.0f;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    bool CanContinue(AIFireTeam* team) override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    KvVector3 mTarget;
    bool mStarted = false;
    // Not owned and not saved: found again from the object id of his human.
    AISoldier* mActor = nullptr;
    int32_t mActorId = -1;

private:
    void LayOut(AIFireTeam* team, uint8_t* done);
};
