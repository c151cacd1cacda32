/*
 * Makes a soldier shoot at one target through a set of phases, one step per update. UpdateSoldier
 * checks that he can fight, fills a Shot with the frame's values, lets a blocked line or an
 * unperceived target override the phase, then runs it. Choosing leads to a burst or to aiming;
 * aiming leads to the trigger pull, and that to another aimed shot or a burst; a finished burst
 * chooses again. The aim error lives in two offsets that TargetAimPoint adds to the chosen body
 * part, so they must be set before he aims.
 */
#include "ai/behaviors/engage_threat_behavior.h"

#include <algorithm>
#include <cmath>

#include "ai/core/ai_object.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "data/files/combat_model_file.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "state/rules/rules_mgr.h"
#include "world/rooms/sim_portal.h"
#include "world/scene/sim_settings.h"

namespace {

// The game constants' aim values, by number: the error kept after a shot (least, most), the
// settle time, the delay per metre and the least time the trigger is held.
constexpr int32_t kETConstError1 = 58;
constexpr int32_t kETConstError2 = 59;
constexpr int32_t kETConstSettle = 60;
constexpr int32_t kETConstPerMetre = 61;
constexpr int32_t kETConstTrigger = 62;
constexpr float kETLineClearance = 1.5f;
constexpr float kETSureAfter = 2.0f;
constexpr float kETSteadySpread = 0.1f;
constexpr float kETPartHold = 0.5f;
// These three also index the delay factors in StartAimedFire, so they must stay 0, 1 and 2.
constexpr int32_t kETRecruit = 0;
constexpr int32_t kETVeteran = 1;
constexpr int32_t kETElite = 2;
// The bones aimed at for head, legs and arms; the chest takes the target point.
constexpr int32_t kETPartBones[5] = {7, 19, 15, 11, 8};

float ETConstant(int32_t number, float fallback) {
    const OruConstants* constants = GetOruConstants();
    return constants ? constants->GetFloat(number) : fallback;
}

float ETRandom(float lo, float hi) {
    return GetGlobalRandom().RangeFloat(lo, hi);
}

bool ETCoin() {
    return GetGlobalRandom().RangeFloat(0.0f, 1.0f) < 0.5f;
}

// The mean of three draws stays in the same range but gathers near its middle, so extreme errors
// are rare.
float ETMeanOfThree(float lo, float hi) {
    const float a = ETRandom(lo, hi);
    const float b = ETRandom(lo, hi);
    const float c = ETRandom(lo, hi);
    return (a + b + c) / 3.0f;
}

KvVector3 ETTargetPoint(IOruSimController* target) {
    if (SimHuman* human = dynamic_cast<SimHuman*>(target)) {
        return human->GetBonePosition(kHumanBoneSpineLast);
    }
    return target->GetSightPoint();
}

} // namespace

// What every phase of one frame reads.
struct EngageThreatBehavior::Shot {
    AISoldier* mSoldier = nullptr;
    SimHuman* mHuman = nullptr;
    AIFireTeam* mTeam = nullptr;
    float mNow = 0.0f;
    float mFrame = 0.0f;
    KvVector3 mTarget;
    KvVector3 mView;
    float mDistance = 0.0f;
    // The skill factor: 1 for the least skilled, 0.25 for the best.
    float mSkill = 1.0f;
    float mRating = 0.0f;
    bool mDirected = false;
    bool mAIFlag = false;
    int32_t mDifficulty = kETVeteran;
    bool mOperating = false;
};

EngageThreatBehavior* EngageThreatBehavior::Create(int32_t targetId) {
    EngageThreatBehavior* engage =
        gOruAIMgr ? gOruAIMgr->GetEngageThreatBehavior() : new EngageThreatBehavior();
    engage->mTargetId = targetId;
    return engage;
}

// A pooled behavior is used again, so a field not put back here would carry over into the next
// fight. The -1 times mean not yet started and no part chosen; the latter makes the first aim pick
// a part even at time 0.
void EngageThreatBehavior::Reset() {
    AIPooledBehaviorOf::Reset();
    mTargetId = -1;
    mTargetCtrl = nullptr;
    mStateTime = FLT_MAX;
    mState = kChoose;
    mOffsetH = mOffsetV = mSpeedH = 0.0f;
    mBurstTime = 1.0f;
    mOffsetH0 = 0.0f;
    mAimDelay = 0.0f;
    mFirstShot = false;
    mStartTime = -1.0f;
    mPart = kETChest;
    mPartTime = -1.0f;
    mTimeOnTarget = 0.0f;
}

// The controller pointer and the body part are left out: the first is found again from the id at
// each update, the second is chosen again. Read must take the values in this same order.
void EngageThreatBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mTargetId);
    out.WriteF32(mStateTime);
    out.WriteI32(mState);
    for (float value : {mOffsetH, mOffsetV, mSpeedH, mBurstTime, mOffsetH0, mAimDelay}) {
        out.WriteF32(value);
    }
    out.WriteU8(mFirstShot ? 1 : 0);
    out.WriteF32(mStartTime);
    out.WriteF32(mTimeOnTarget);
}

void EngageThreatBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mTargetId = in.ReadI32();
    mStateTime = in.ReadF32();
    mState = in.ReadI32();
    for (float* value : {&mOffsetH, &mOffsetV, &mSpeedH, &mBurstTime, &mOffsetH0, &mAimDelay}) {
        *value = in.ReadF32();
    }
    mFirstShot = in.ReadU8() != 0;
    mStartTime = in.ReadF32();
    mTimeOnTarget = in.ReadF32();
    mTargetCtrl = nullptr;
    mPart = kETChest;
    mPartTime = -1.0f;
    // A phase no frame knows would leave the soldier standing: he chooses again.
    if (mState < kChoose || mState > kNotPerceived) {
        mState = kChoose;
    }
    EndRead(in);
}

void EngageThreatBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    SimHuman* human = soldier->mHuman;
    AIFireTeam* team = soldier->mFireTeam;
    if (!human || !team) {
        return;
    }
    team->SetAlertLevel(3, false);
    Shot shot;
    shot.mNow = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    shot.mFrame = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    mTargetCtrl = AIFindController(mTargetId);
    if (!soldier->HasPrimaryGun() || !mTargetCtrl || mTargetCtrl->IsDead() ||
        (mStartTime > 0.0f && shot.mNow > mStartTime + kDuration)) {
        *done = 1;
        return;
    }
    AIWeaponChoice& weapon = *soldier->mWeaponControl;
    const int32_t wanted =
        mTargetCtrl->IsVehicle() ? AIWeaponChoice::kAntiArmour : AIWeaponChoice::kHeavyFirearm;
    // Changing the weapon mode takes up this update; the fight starts over from the choice of fire
    // once the weapon is ready.
    if (weapon.mMode != wanted) {
        weapon.mMode = wanted;
        mState = kChoose;
        return;
    }
    shot.mOperating = human->IsManningGun();
    // Whatever keeps him from shooting drops the aim or burst under way, so he does not resume it
    // with old offsets and times. A manned gun does not need his own weapon to be ready.
    if (!(shot.mOperating || weapon.mReady) || human->IsChangingPosture() || human->mLoopMotion != 0 ||
        human->mOneShotMotion != 0) {
        mState = kChoose;
        return;
    }
    soldier->mLooking = 0;
    const int32_t held = human->GetHeldItemMotionType();
    if (held == 2 || held == 3) {
        soldier->SetWantZoom();
    }
    shot.mSoldier = soldier;
    shot.mHuman = human;
    shot.mTeam = team;
    shot.mTarget = ETTargetPoint(mTargetCtrl);
    shot.mView = human->GetViewPoint();
    const KvVector3 d = shot.mTarget - shot.mView;
    // Closer than 1 cm there is no usable direction, and the division by the distance below could
    // be by zero.
    if (KvVector3::Dot(d, d) < 0.0001f) {
        mState = kChoose;
        return;
    }
    shot.mDistance = d.Length();
    shot.mRating = static_cast<float>(human->GetWeaponSkill());
    // Runs from 1 at rating 0 to 0.25 at rating 8; rating 4 gives (1 - 0.5) * 0.75 + 0.25 = 0.625.
    // It scales both error and delay, so smaller is better.
    shot.mSkill = (1.0f - 0.125f * shot.mRating) * 0.75f + 0.25f;
    shot.mDirected = team->mAutonomous;
    shot.mAIFlag = human->IsMotionHumanSwitchSet();
    shot.mDifficulty = gOruRulesMgr ? gOruRulesMgr->GetDifficultyLevel() : kETVeteran;
    // The line is tested to 10 m past the target: for one 20 m away, the test reaches to 30 m.
    const KvVector3 beyond = shot.mTarget + d * (10.0f / shot.mDistance);
    if (!gIOruSimulationMgr->IsLineOfFireClear(human, beyond, kETLineClearance)) {
        // Overrides the phase he was in; when the line is free again he chooses anew instead of
        // going back to it.
        mState = kClearingLine;
    } else if (mState == kClearingLine) {
        mState = kChoose;
    }
    soldier->RecordThreat(mTargetCtrl->GetControllerId(), shot.mTarget);
    if (!soldier->mPerception->Reports(mTargetCtrl)) {
        mState = kNotPerceived;
    } else {
        soldier->KeepPeeking();
    }
    switch (mState) {
    case kChoose:
        if (mStartTime < 0.0f) {
            mStartTime = shot.mNow;
        }
        ChooseFireMode(shot);
        break;
    case kAim:
        AimPhase(shot);
        mTimeOnTarget += shot.mFrame;
        break;
    case kAimedFire:
        // Nothing is pressed while he is still turning, though the phase's own clock, mStateTime,
        // runs on.
        if (soldier->IsFacingDesired()) {
            AimedFirePhase(shot);
            mTimeOnTarget += shot.mFrame;
        }
        break;
    case kBurst:
        if (soldier->IsFacingDesired()) {
            BurstPhase(shot);
            mTimeOnTarget += shot.mFrame;
        }
        break;
    case kClearingLine:
        if (gOruAIMgr && gOruAIMgr->IsInfoDisplayOn()) {
            human->SetSecondaryName(KvString("clearing LOS"));
        }
        soldier->AimAt(shot.mTarget, 0);
        if (!shot.mOperating) {
            soldier->PressClearingSidestep();
        }
        mTimeOnTarget += shot.mFrame;
        break;
    case kNotPerceived:
        if (mStartTime < 0.0f) {
            mStartTime = shot.mNow;
        }
        soldier->AimAt(shot.mTarget, 0);
        // True when an earlier update set this phase and the target is reported again; the choice
        // of fire then follows at the next update.
        if (soldier->mPerception->Reports(mTargetCtrl)) {
            mState = kChoose;
        } else if (const KvSimPortal* portal = FindThreatPortal(soldier)) {
            soldier->AimAt(portal->mCentre, 0);
        }
        break;
    default:
        mState = kChoose;
        break;
    }
}

void EngageThreatBehavior::ChooseFireMode(Shot& shot) {
    mStateTime = shot.mNow;
    if (UseBurst(shot)) {
        StartBurst(shot);
    } else {
        StartAimedFire(shot);
    }
}

bool EngageThreatBehavior::UseBurst(const Shot& shot) const {
    if (shot.mOperating) {
        return true;
    }
    if (!shot.mSoldier->mWeaponControl->mHasFullAuto) {
        return false;
    }
    // At 2 m the ratio is 1 and is held to 0.75; at 10 m the chance is 0.2; from 40 m on it stays
    // at 0.05.
    const float p = std::clamp(2.0f / shot.mDistance, 0.05f, 0.75f);
    return ETRandom(0.0f, 1.0f) <= p;
}

// The error grows with distance and shrinks with time spent on the target. At 50 m after 5 s, r is
// 2 and q is (20 - 5) / 20 = 0.75, so h is 0.75 times the skill factor. Up to 25 m r stays 1, and
// q stops at 0.01, so the error range does not close entirely.
void EngageThreatBehavior::StartAimedFire(Shot& shot) {
    const float r = std::fmax(shot.mDistance / 25.0f, 1.0f);
    const float q = std::fmax((10.0f * r - mTimeOnTarget) / (10.0f * r), 0.01f);
    float h = 0.5f * q * r * shot.mSkill;
    float v = 0.25f * q * r * shot.mSkill;
    const CombatModelFile* model = gIOruDataMgr->GetCombatModel();
    if (!shot.mDirected) {
        mOffsetH0 = mOffsetH = mOffsetV = 0.0f;
    } else {
        if (shot.mAIFlag && model && shot.mDifficulty == kETRecruit) {
            h *= model->mRecruitEnemyAimFactor;
            v *= model->mRecruitEnemyAimFactor;
        } else if (shot.mAIFlag && model && shot.mDifficulty == kETElite) {
            h *= model->mEliteEnemyAimFactor;
            v *= model->mEliteEnemyAimFactor;
        }
        // Either range runs to the full error on one side and a tenth of it on the other, so the
        // aim tends to start off to one side.
        mOffsetH0 = mOffsetH = ETCoin() ? ETMeanOfThree(-h, 0.1f * h) : ETMeanOfThree(-0.1f * h, h);
        mOffsetV = ETRandom(-v, v);
    }
    mState = kAim;
    const float settle = ETConstant(kETConstSettle, 0.25f);
    mAimDelay = (ETRandom(0.0f, 0.25f) + settle) * r * shot.mSkill;
    const int32_t held = shot.mHuman->GetHeldItemMotionType();
    if (held == 2 || held == 3) {
        mAimDelay += ETRandom(0.25f, 0.5f);
    }
    if (shot.mAIFlag && model) {
        const float factors[3] = {model->mRecruitEnemyDelayFactor, model->mVeteranEnemyDelayFactor,
                                  model->mEliteEnemyDelayFactor};
        if (shot.mDifficulty >= kETRecruit && shot.mDifficulty <= kETElite) {
            mAimDelay *= factors[shot.mDifficulty];
        }
    }
    // BurstPhase turns this on, so a return to aimed fire has to turn it off.
    shot.mSoldier->mWeaponControl->mPreferRapidFire = 0;
}

void EngageThreatBehavior::StartBurst(Shot& shot) {
    const bool automatic = shot.mOperating || shot.mSoldier->mWeaponControl->mHasFullAuto;
    float h = 0.5f;
    if (automatic) {
        h = 0.75f;
        mBurstTime = ETRandom(0.5f, 1.25f);
    } else {
        mBurstTime = ETRandom(0.1f, 0.75f);
    }
    // Grows from 12.5 m on, twice as steeply as for aimed fire: 50 m gives 4 instead of 2.
    const float r2 = std::fmax(2.0f * shot.mDistance / 25.0f, 1.0f);
    float v = 0.25f;
    if (shot.mDirected) {
        float a = shot.mSkill * r2 * h;
        const CombatModelFile* model = gIOruDataMgr->GetCombatModel();
        if (shot.mAIFlag && model && shot.mDifficulty == kETRecruit) {
            a *= model->mRecruitEnemyAimFactor;
            v *= model->mRecruitEnemyAimFactor;
        } else if (shot.mAIFlag && model && shot.mDifficulty == kETElite) {
            a *= model->mEliteEnemyAimFactor;
            v *= model->mEliteEnemyAimFactor;
        }
        mOffsetH0 = mOffsetH = ETCoin() ? ETMeanOfThree(-a, -0.2f * a) : ETMeanOfThree(0.2f * a, a);
        mOffsetV = ETRandom(-v, v) * r2;
        // The sweep crosses the target.
        mSpeedH = ETRandom(-2.0f, -0.1f) * mOffsetH0 / mBurstTime;
    } else {
        mOffsetH0 = mOffsetH = mOffsetV = mSpeedH = 0.0f;
    }
    mState = kBurst;
    mFirstShot = true;
    // The burst phase waits until he faces the desired direction, so that direction is set now;
    // otherwise the next update would judge his facing by the old one.
    shot.mSoldier->AimAt(TargetAimPoint(shot.mSoldier), 0);
}

void EngageThreatBehavior::AimPhase(Shot& shot) {
    shot.mSoldier->AimAt(TargetAimPoint(shot.mSoldier), 0);
    if (ReadyToFire(shot)) {
        mState = kAimedFire;
        mStateTime = shot.mNow;
    }
}

// The 2 s limit comes first and overrides the rest, so a soldier who cannot settle still fires.
// Before it, the delay must be over, he must face the desired way and his spread must be under a
// tenth.
bool EngageThreatBehavior::ReadyToFire(const Shot& shot) const {
    const float e = shot.mNow - mStateTime;
    if (e >= kETSureAfter) {
        return true;
    }
    if (e < mAimDelay || !shot.mSoldier->IsFacingDesired()) {
        return false;
    }
    return shot.mHuman->GetAimSpreadFraction() < kETSteadySpread;
}

void EngageThreatBehavior::AimedFirePhase(Shot& shot) {
    shot.mSoldier->PressFire();
    // He presses until the set time is over, then goes on. A burst begun here keeps mStateTime
    // from the start of the pull, so with the fallback of 0.25 s for both, its settle time is
    // already over.
    if (shot.mNow - mStateTime >= ETConstant(kETConstTrigger, 0.25f)) {
        if (UseBurst(shot)) {
            StartBurst(shot);
        } else {
            NextAimedShot(shot);
        }
    }
}

void EngageThreatBehavior::NextAimedShot(Shot& shot) {
    mStateTime = shot.mNow;
    mState = kAim;
    const float k2 = (1.0f - 0.125f * shot.mRating + 1.0f) * 0.5f;
    const float c1 = ETConstant(kETConstError1, 0.2f);
    const float c2 = ETConstant(kETConstError2, 0.9f);
    // Each shot swings the error to the other side and, with the fallback constants, shrinks it.
    // With an offset of 0.4, a draw of 0.5 and rating 4, k2 is 0.75 and the new offset is -0.15.
    mOffsetH = -ETRandom(c1, c2) * mOffsetH * k2;
    mOffsetV = -ETRandom(c1, c2) * mOffsetV * k2;
    mAimDelay = (ETRandom(0.0f, 0.25f) + ETConstant(kETConstPerMetre, 0.02f) * shot.mDistance +
                 ETConstant(kETConstSettle, 0.25f)) *
                k2;
}

void EngageThreatBehavior::BurstPhase(Shot& shot) {
    AISoldier* soldier = shot.mSoldier;
    soldier->mWeaponControl->mPreferRapidFire = 1;
    mOffsetH += shot.mFrame * mSpeedH;
    soldier->AimAt(TargetAimPoint(soldier), 0);
    const float e = shot.mNow - mStateTime;
    const float settle = ETConstant(kETConstSettle, 0.25f);
    if (e >= settle) {
        if (shot.mOperating || soldier->mWeaponControl->mHasFullAuto) {
            soldier->PressFire();
        } else if (mFirstShot) {
            soldier->PressFire();
            mFirstShot = false;
        }
    }
    if (e >= settle + mBurstTime) {
        mState = kChoose;
    }
}

KvVector3 EngageThreatBehavior::TargetAimPoint(AISoldier* soldier) {
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    // The part is kept for half a second, so the aim does not jump between limbs from frame to
    // frame.
    if (now - mPartTime > kETPartHold) {
        mPart = ChooseTargetPart(soldier);
        mPartTime = now;
    }
    IOruSimController* target = mTargetCtrl ? mTargetCtrl : AIFindController(mTargetId);
    SimHuman* human = soldier->mHuman;
    if (!target || !human) {
        return KvVector3();
    }
    auto* enemy = dynamic_cast<SimHuman*>(target);
    // The chest has no entry in the bone table, hence the range test; it and targets that are not
    // human take the target point.
    const KvVector3 part = enemy && mPart >= kETHead && mPart < kETChest
                               ? enemy->GetBonePosition(kETPartBones[mPart])
                               : ETTargetPoint(target);
    KvVector3 u = part - human->GetViewPoint();
    const float length = u.Length();
    if (length <= 0.0f) {
        return part;
    }
    u = u * (1.0f / length);
    // Both axes stand at right angles to the line of sight, so the offsets move the aim across it,
    // not nearer or farther along it.
    const KvVector3 side = KvVector3::Cross(u, KvSimSettings::Get().mUpAxis);
    const KvVector3 up = KvVector3::Cross(side, u);
    return part + side * mOffsetH + up * mOffsetV;
}

int32_t EngageThreatBehavior::ChooseTargetPart(AISoldier* soldier) {
    IOruSimController* target = mTargetCtrl ? mTargetCtrl : AIFindController(mTargetId);
    if (!target || !target->IsHuman()) {
        return kETChest;
    }
    bool head = false, chest = false, leftArm = false, rightArm = false, leftLeg = false, rightLeg = false;
    // The chest wins whenever it shows, and also stands in when no visible parts are reported. The
    // orders below matter only for a target partly covered.
    if (!soldier->mPerception->GetVisibleParts(target, head, chest, leftArm, rightArm, leftLeg, rightLeg) ||
        chest) {
        return kETChest;
    }
    // With the left arm and the head showing, a directed soldier takes the arm, since the head is
    // last in his order; any other takes the head.
    const bool directed = soldier->mFireTeam && soldier->mFireTeam->mAutonomous;
    const struct {
        bool mVisible;
        int32_t mPart;
    } directedOrder[5] = {{leftArm, kETLeftArm},
                          {rightArm, kETRightArm},
                          {leftLeg, kETLeftLeg},
                          {rightLeg, kETRightLeg},
                          {head, kETHead}},
      freeOrder[5] = {{head, kETHead},
                      {leftLeg, kETLeftLeg},
                      {rightLeg, kETRightLeg},
                      {leftArm, kETLeftArm},
                      {rightArm, kETRightArm}};
    for (const auto& candidate : directed ? directedOrder : freeOrder) {
        if (candidate.mVisible) {
            return candidate.mPart;
        }
    }
    return kETChest;
}
