/*
 * Takes one soldier through start-aim, aiming and firing at a target found by its name, and
 * finishes once that target is dead or removed. UpdateSoldier gets him off the ground, refreshes
 * the target's position, has ComputeAim work out the settling time and then acts on mState.
 * ReadyToFire is the gate from aiming to firing, and both phases measure from the one
 * mAimStartTime.
 */
#include "ai/behaviors/human_destroy_target_behavior.h"

#include "ai/behaviors/destroy_target_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/managers/game_constants.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"

namespace {

// The game constants' aim values, by number: the offset draw (least, most), the aim time's base
// and its growth per metre, and the time between shots.
constexpr int32_t kHDTConstOffset1 = 58;
constexpr int32_t kHDTConstOffset2 = 59;
constexpr int32_t kHDTConstAimBase = 60;
constexpr int32_t kHDTConstPerMetre = 61;
constexpr int32_t kHDTConstInterval = 62;
constexpr int32_t kHDTProne = 2;
constexpr int32_t kHDTCrouch = 1;
constexpr float kHDTSteadySpread = 0.1f;

float HDTConstant(int32_t number, float fallback) {
    const OruConstants* constants = GetOruConstants();
    return constants ? constants->GetFloat(number) : fallback;
}

float HDTNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

} // namespace

// mAimTime stays out of the record, because UpdateSoldier works it out anew before it looks at the
// phase. Read must take the fields in this same order.
void HumanDestroyTargetBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mTargetId);
    out.WriteF32(mAimStartTime);
    WriteKvString(out, mTargetName);
    out.WriteI32(mState);
    WriteVector3(out, mTargetPos);
    out.WriteF32(mAimOffsetX);
    out.WriteF32(mAimOffsetY);
}

void HumanDestroyTargetBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mTargetId = in.ReadI32();
    mAimStartTime = in.ReadF32();
    ReadKvString(in, mTargetName);
    mState = in.ReadI32();
    ReadVector3(in, mTargetPos);
    mAimOffsetX = in.ReadF32();
    mAimOffsetY = in.ReadF32();
    // A phase no frame knows: the aim starts again.
    if (mState < kStartAim || mState > kFiring) {
        mState = kStartAim;
    }
    EndRead(in);
}

void HumanDestroyTargetBehavior::ComputeAim(AISoldier* soldier) {
    SimHuman* human = soldier->mHuman;
    const float k = static_cast<float>(human->GetWeaponSkill());
    const float s = ((1.0f - 0.125f * k) + 1.0f) * 0.5f;
    const float low = HDTConstant(kHDTConstOffset1, 0.2f);
    const float high = HDTConstant(kHDTConstOffset2, 0.9f);
    mAimOffsetX = GetGlobalRandom().RangeFloat(low, high) * -1.0f * mAimOffsetX * s;
    mAimOffsetY = GetGlobalRandom().RangeFloat(low, high) * -1.0f * mAimOffsetY * s;
    const float d = (human->GetViewPoint() - mTargetPos).Length();
    mAimTime = (GetGlobalRandom().RangeFloat(0.0f, 0.25f) + d * HDTConstant(kHDTConstPerMetre, 0.02f) +
                HDTConstant(kHDTConstAimBase, 0.25f)) *
               s;
}

bool HumanDestroyTargetBehavior::ReadyToFire(AISoldier* soldier) const {
    return HDTNow() - mAimStartTime >= mAimTime && soldier->IsFacingDesired() &&
           soldier->mHuman->GetAimSpreadFraction() < kHDTSteadySpread;
}

void HumanDestroyTargetBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    SimHuman* human = soldier->mHuman;
    if (!human || human->IsDead() || !soldier->HasLoadedType5Weapon()) {
        return;
    }
    // Ordered stance and actual posture are both tested, and mState is left alone, so the aim
    // starts only at a later update, once he has finished rising.
    if (soldier->mStance == kHDTProne || human->GetPosture() == kHDTProne) {
        soldier->SetStance(kHDTCrouch, 0.0f);
        return;
    }
    if (human->IsChangingPosture()) {
        return;
    }
    IOruSimController* target = AIFindNamedTarget(mTargetName);
    // A name that is not found does not end the order: done stays unset and he tries again at the
    // next update.
    if (!target) {
        return;
    }
    AIWeaponChoice& weapon = *soldier->mWeaponControl;
    if (target->IsDead() || target->IsRemoved()) {
        weapon.mMode = AIWeaponChoice::kFirearm;
        *done = 1;
        return;
    }
    mTargetId = target->GetControllerId();
    mTargetPos = target->GetPosition();
    ComputeAim(soldier);
    weapon.mMode = AIWeaponChoice::kAntiArmour;
    const float now = HDTNow();
    switch (mState) {
    case kStartAim:
        mAimStartTime = now;
        mAimOffsetX = 0.0f;
        ComputeAim(soldier);
        mState = kAiming;
        break;
    case kAiming:
        soldier->AimAt(mTargetPos, 1);
        if (ReadyToFire(soldier)) {
            mState = kFiring;
            mAimStartTime = now;
        }
        break;
    // This is kFiring, as Read lets no unknown phase through. Going back to kAiming leaves
    // mAimStartTime as it is, so the time spent firing counts towards the next settling time.
    default:
        if (soldier->IsFacingDesired()) {
            soldier->PressFire();
        }
        if (now - mAimStartTime >= HDTConstant(kHDTConstInterval, 0.25f)) {
            ComputeAim(soldier);
            mState = kAiming;
        }
        break;
    }
}
