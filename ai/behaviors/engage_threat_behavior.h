#pragma once

#include <cfloat>
#include <cstdint>

#include "ai/core/ai_behavior.h"

class IOruSimController;

// One soldier shoots at one target for up to 15 s: he settles his aim for longer the farther
// and the less skilled he is, errs less the longer he holds it and after each shot, sweeps short
// bursts at close range with an automatic weapon, chooses a part of the target he sees, and
// steps aside while a friend blocks his line. Records come from the AI manager's pool.
class EngageThreatBehavior final : public AIPooledBehaviorOf<EngageThreatBehavior, 112, 8, 2> {
public:
    enum State : int32_t {
        kChoose = 0,
        kAim = 1,
        kAimedFire = 2,
        kBurst = 3,
        kClearingLine = 4,
        kNotPerceived = 5,
    };
    enum Part : int32_t { kETHead, kETLeftLeg, kETRightLeg, kETLeftArm, kETRightArm, kETChest };
    static constexpr float kDuration = 15.0f;
    // Fields after the base.
    static constexpr size_t kRecordSize = 4 + 4 + 4 + 6 * 4 + 1 + 4 + 4;

    // A record from the AI manager's pool, or from the heap while there is none; the caller
    // sets the target.
    static EngageThreatBehavior* Create(int32_t targetId);

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override;
    void Reset() override;

    // The point to aim at: the chosen part with the current error across and up.
    KvVector3 TargetAimPoint(AISoldier* soldier);
    int32_t ChooseTargetPart(AISoldier* soldier);

    // The enemy to engage, by object id; -1 for none.
    int32_t mTargetId = -1;
    // Found again from the id every frame.
    IOruSimController* mTargetCtrl = nullptr;
    float mStateTime = FLT_MAX;
    int32_t mState = kChoose;
    float mOffsetH = 0.0f;
    float mOffsetV = 0.0f;
    float mSpeedH = 0.0f;
    float mBurstTime = 1.0f;
    float mOffsetH0 = 0.0f;
    float mAimDelay = 0.0f;
    bool mFirstShot = false;
    float mStartTime = -1.0f;
    int32_t mPart = kETChest;
    float mPartTime = -1.0f;
    float mTimeOnTarget = 0.0f;
    EngageThreatBehavior* mNextFree = nullptr;

private:
    struct Shot;
    void ChooseFireMode(Shot& shot);
    bool UseBurst(const Shot& shot) const;
    void StartAimedFire(Shot& shot);
    void StartBurst(Shot& shot);
    void AimPhase(Shot& shot);
    bool ReadyToFire(const Shot& shot) const;
    void AimedFirePhase(Shot& shot);
    void NextAimedShot(Shot& shot);
    void BurstPhase(Shot& shot);
};
