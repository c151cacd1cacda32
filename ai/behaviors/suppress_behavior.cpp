/*
 * Keeps one soldier firing on a point through a small state machine, stepped once per update.
 * Choosing leads to a grenade, a sweep or the end of the behavior, and the other states lead back
 * to choosing. StartSweep draws the offsets, speeds and duration of a sweep, SweepFire then moves
 * the offsets each frame, and SweepAimPoint turns them into a world position. The checks ahead of
 * the state switch run on every update, and most of them drop the state back to choosing, so a
 * broken-off sweep is redrawn rather than resumed.
 */
#include "ai/behaviors/suppress_behavior.h"

#include <algorithm>
#include <cmath>

#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

// The game constants' aim-settle time, by number.
constexpr int32_t kSupConstSettle = 60;
constexpr float kSupAtOnce = -0.01f;
// About the cosine of 30 degrees: with unit vectors, the look direction may be up to 30 degrees
// off the sweep's direction and still fire.
constexpr float kSupOnTarget = 0.866f;
constexpr float kSupLeastOffset = 0.1f;
constexpr float kSupThrowChance = 0.75f;

float SupNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float SupRandom(float lo, float hi) {
    return GetGlobalRandom().RangeFloat(lo, hi);
}

// Averaging three uniform draws stays within lo and hi but bunches around the middle, so extreme
// offsets are rare.
float SupMeanOfThree(float lo, float hi) {
    const float a = SupRandom(lo, hi);
    const float b = SupRandom(lo, hi);
    const float c = SupRandom(lo, hi);
    return (a + b + c) / 3.0f;
}

bool SupOutdoor(const KvSimLevel* level) {
    return level && level->mRoom && level->mRoom->IsOutdoor();
}

// Widens a tiny offset to 0.1 and keeps its sign: 0.03 becomes 0.1 and -0.02 becomes -0.1. An
// exact zero stays zero.
float SupAwayFromZero(float value) {
    if (value == 0.0f || std::fabs(value) >= kSupLeastOffset) {
        return value;
    }
    return std::copysign(kSupLeastOffset, value);
}

} // namespace

// The order of the fields here is the stream format, so any change must be made in Read and in
// kRecordSize too.
void SuppressBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteF32(mSweepStart);
    out.WriteI32(mState);
    out.WriteI32(mUsePoint);
    for (float value : {mOffsetH, mOffsetV, mSpeedH, mSpeedV, mSweepTime, mOffsetH0, mEndTime}) {
        out.WriteF32(value);
    }
    WriteVector3(out, mDirection);
    WriteVector3(out, mPoint);
}

void SuppressBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mSweepStart = in.ReadF32();
    mState = in.ReadI32();
    mUsePoint = in.ReadI32();
    for (float* value : {&mOffsetH, &mOffsetV, &mSpeedH, &mSpeedV, &mSweepTime, &mOffsetH0, &mEndTime}) {
        *value = in.ReadF32();
    }
    ReadVector3(in, mDirection);
    ReadVector3(in, mPoint);
    // A state no frame knows would leave him aiming at nothing: he chooses again.
    if (mState < kChoose || mState > kClearingLine) {
        mState = kChoose;
    }
    EndRead(in);
}

void SuppressBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    SimHuman* human = soldier->mHuman;
    if (!human) {
        return;
    }
    const float now = SupNow();
    // Zero and negative end times mean no limit.
    if (mEndTime > 0.0f && mEndTime < now) {
        *done = 1;
        return;
    }
    AIWeaponChoice& weapon = *soldier->mWeaponControl;
    // Changing the weapon mode uses up this update. The state is reset because mSweepStart would
    // otherwise go stale while the weapon is brought up.
    if (weapon.mMode != AIWeaponChoice::kFirearm && weapon.mMode != AIWeaponChoice::kHeavyFirearm) {
        weapon.mMode = AIWeaponChoice::kFirearm;
        mState = kChoose;
        return;
    }
    if (!weapon.mReady) {
        mState = kChoose;
        return;
    }
    soldier->mLooking = 0;
    const bool operating = human->IsManningGun();
    if (!operating) {
        ChoosePosture(soldier);
    }
    // ChoosePosture may just have asked for a new stance, so this test comes after it. No sweep
    // runs on during a posture change or a motion.
    if (human->IsChangingPosture() || human->mLoopMotion != 0 || human->mOneShotMotion != 0) {
        mState = kChoose;
        return;
    }
    switch (mState) {
    case kChoose:
        // Without a fixed point, mPoint is projected 50 units along mDirection at every choice, so
        // the grenade and line of fire tests can use mPoint in both modes.
        if (mUsePoint != 1) {
            mPoint = human->GetViewPoint() + mDirection * 50.0f;
        }
        if (ShouldThrowGrenade(soldier, mPoint)) {
            soldier->mFireTeam->SetLeader(soldier);
            auto* frag = new FragLocationBehavior();
            frag->mTarget = mPoint;
            soldier->GetBehaviors()->PushFront(frag);
            // This state lasts a single update: the next one that reaches the switch goes back to
            // choosing.
            mState = kGrenade;
        } else if (soldier->HasPrimaryGun()) {
            StartSweep(soldier);
        } else {
            *done = 1;
        }
        break;
    case kSweep: {
        const bool clear = gIOruSimulationMgr->IsLineOfFireClear(human, BeyondPoint(soldier), kLineClearance);
        if (!clear) {
            // A man on a mounted gun stays in the sweep and just holds fire. The sweep's clock
            // runs on meanwhile.
            if (!operating) {
                mState = kClearingLine;
            }
        } else if (soldier->IsFacingDesired()) {
            SweepFire(soldier);
        }
        break;
    }
    case kGrenade:
        mState = kChoose;
        break;
    case kClearingLine:
        if (gIOruSimulationMgr->IsLineOfFireClear(human, BeyondPoint(soldier), kLineClearance)) {
            mState = kChoose;
            break;
        }
        if (gOruAIMgr && gOruAIMgr->IsInfoDisplayOn()) {
            human->SetSecondaryName(KvString("clearing LOS"));
        }
        soldier->AimAt(mPoint, 0);
        soldier->PressClearingSidestep();
        break;
    default:
        mState = kChoose;
        break;
    }
}

// Dividing by the length is skipped when the point coincides with the eye; the point itself is
// returned then.
KvVector3 SuppressBehavior::BeyondPoint(AISoldier* soldier) const {
    const KvVector3 d = mPoint - soldier->mHuman->GetViewPoint();
    const float length = d.Length();
    return length > 0.0f ? mPoint + d * (10.0f / length) : mPoint;
}

// Stance 0 is set indoors and behind held cover that AICoverStands accepts. Elsewhere outdoors
// only posture 0 is changed, to stance 1, so a soldier already in another posture keeps it.
void SuppressBehavior::ChoosePosture(AISoldier* soldier) const {
    if (!SupOutdoor(soldier->mLevel)) {
        soldier->SetStance(0, kSupAtOnce);
        return;
    }
    const KvCoverPoint* held = soldier->GetHeldCover();
    if (held && AICoverStands(*held)) {
        soldier->SetStance(0, kSupAtOnce);
    } else if (soldier->mHuman->GetMotion().mPosture == 0) {
        soldier->SetStance(1, kSupAtOnce);
    }
}

// The random draw comes after the fixed conditions, and the team is asked last, so
// MayThrowGrenadeAt runs only for a throw that passed everything else.
bool SuppressBehavior::ShouldThrowGrenade(AISoldier* soldier, const KvVector3& point) const {
    AIFireTeam* team = soldier->mFireTeam;
    SimHuman* human = soldier->mHuman;
    if (!team || !human || !soldier->mGrenadesAllowed || human->IsManningGun()) {
        return false;
    }
    // With mAutonomous set one round is enough and a player in the team does not matter. Otherwise
    // two rounds are needed and a player member rules the throw out.
    const bool directed = team->mAutonomous;
    if (soldier->CountFragRounds() < (directed ? 1 : 2)) {
        return false;
    }
    if (!directed && team->FindPlayerMember()) {
        return false;
    }
    if (team->mCombatROE == kCombatROERecon || team->mMovementROE == kMovementROEHold ||
        !SupOutdoor(soldier->mLevel)) {
        return false;
    }
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(point) : nullptr;
    if (!SupOutdoor(level)) {
        return false;
    }
    const KvVector3 d = point - soldier->mPosition;
    const float d2 = KvVector3::Dot(d, d);
    const bool launcher = soldier->HasLoadedType4Weapon();
    // Limits are squared to match d2: 10 to 75 with the launcher, 15 to 40 by hand, both ends
    // included.
    const float nearest = launcher ? 100.0f : 225.0f;
    const float farthest = launcher ? 5625.0f : 1600.0f;
    if (d2 < nearest || d2 > farthest) {
        return false;
    }
    if (!(SupRandom(0.0f, 1.0f) > kSupThrowChance)) {
        return false;
    }
    return team->MayThrowGrenadeAt(point, level, soldier);
}

// Spread grows with distance and shrinks with skill. At skill 4 and distance 50, k is 0.5, s is 2
// and r is 2, so a is 2.4 and v is 0.6; the sweep starts 1.2 to 2.4 to one side.
void SuppressBehavior::StartSweep(AISoldier* soldier) {
    SimHuman* human = soldier->mHuman;
    AIFireTeam* team = soldier->mFireTeam;
    const bool free = !team || !team->mAutonomous;
    mSweepStart = SupNow();
    const float r = std::fmax((mPoint - human->GetViewPoint()).Length() / 25.0f, 1.0f);
    float k = static_cast<float>(human->GetWeaponSkill()) * 0.125f;
    if (free) {
        k = std::fmax(k, 0.5f);
    }
    const float s = (1.0f - k) * 2.0f + 1.0f;
    float a = 0.3f * s * r * 2.0f;
    const float v = 0.3f * s;
    mSweepTime = SupRandom(0.5f, 1.25f);
    if (human->IsManningGun()) {
        mSweepTime *= 2.0f;
        a *= 2.0f;
    }
    mOffsetH0 = mOffsetH =
        GetGlobalRandom().NextBool() ? SupMeanOfThree(-a, -0.5f * a) : SupMeanOfThree(0.5f * a, a);
    // The draw falls below zero in 1.25 of 2 parts, so about five sweeps in eight start below the
    // point.
    mOffsetV =
        SupRandom(-1.25f, 0.75f) < 0.0f ? SupMeanOfThree(-1.25f * v, 0.0f) : SupMeanOfThree(0.0f, 0.75f * v);
    if (free) {
        // The speed opposes the starting offset. From 2.0 with a factor of 1.5 the aim ends at
        // -1.0, across the point; the other branch's factors of at most 1 do not carry it past the
        // centre.
        mSpeedH = -SupRandom(1.0f, 2.0f) * mOffsetH0 / mSweepTime;
        mSpeedV = SupRandom(1.0f, 2.0f) * v / mSweepTime;
    } else {
        mSpeedH = -SupRandom(0.1f, 1.0f) * mOffsetH0 / mSweepTime;
        mSpeedV = SupRandom(1.0f, 2.5f) * v / mSweepTime;
    }
    mState = kSweep;
    soldier->mWeaponControl->mPreferRapidFire = 1;
    KvVector3 direction;
    soldier->AimAt(SweepAimPoint(soldier, direction), 1);
}

KvVector3 SuppressBehavior::SweepAimPoint(AISoldier* soldier, KvVector3& direction) const {
    const KvVector3 view = soldier->mHuman->GetViewPoint();
    KvVector3 base;
    if (mUsePoint == 1) {
        const KvVector3 d = mPoint - view;
        const float length = d.Length();
        direction = length > 0.0f ? d * (1.0f / length) : KvVector3(1.0f, 0.0f, 0.0f);
        base = mPoint;
    } else {
        direction = mDirection;
        base = view + mDirection * 50.0f;
    }
    // The cross products are not normalised, so offsets shrink as the direction nears the up axis.
    const KvVector3 side = KvVector3::Cross(KvSimSettings::Get().mUpAxis, direction);
    const KvVector3 up = KvVector3::Cross(direction, side);
    return base + side * SupAwayFromZero(mOffsetH) + up * SupAwayFromZero(mOffsetV);
}

void SuppressBehavior::SweepFire(AISoldier* soldier) {
    const OruConstants* constants = GetOruConstants();
    const float settle = constants ? constants->GetFloat(kSupConstSettle) : 0.25f;
    const float elapsed = SupNow() - mSweepStart;
    KvVector3 direction;
    // Offsets stay frozen while the aim settles, so the whole of mSweepTime is left for movement.
    if (elapsed < settle) {
        soldier->AimAt(SweepAimPoint(soldier, direction), 1);
        return;
    }
    const float dt = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    mOffsetH += dt * mSpeedH;
    mOffsetV += dt * mSpeedV;
    soldier->AimAt(SweepAimPoint(soldier, direction), 1);
    if (KvVector3::Dot(soldier->mHuman->mState.mLookDirection, direction) >= kSupOnTarget) {
        soldier->PressFire();
    }
    if (elapsed >= settle + mSweepTime) {
        mState = kChoose;
    }
}
