/*
 * Carries one soldier through a throw at a point, as a state machine that changes state at most
 * once an update, and holds the aim and lane helpers for throws. After standing up and aiming, a
 * hand grenade goes through a held press to the final wait, while a launcher goes there directly.
 * The timed states share mTimer, so it is set anew on entering each of them.
 */
#include "ai/behaviors/frag_location_behavior.h"

#include <cmath>

#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr float kFragAimReach = 10.0f;
constexpr float kFragLaneReach = 5.0f;
constexpr float kFragAtOnce = -0.01f;
constexpr int32_t kFragStanding = 0;

float FragFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

KvVector3 FragHeldItemPoint(SimHuman* human) {
    return human->GetCurrentFirearm() ? human->GetMuzzlePoint() : human->GetEyePoint();
}

// Turns about the vertical axis, with the angle in radians; z and the length are kept.
KvVector3 FragTurnedFlat(const KvVector3& d, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {d.x * c - d.y * s, d.x * s + d.y * c, d.z};
}

} // namespace

KvVector3 AIThrowAimPoint(AISoldier* soldier, const KvVector3& target) {
    SimHuman* human = soldier->mHuman;
    if (!human) {
        return target;
    }
    // The point lies 10 units along the throw direction, not at the target, so it gives a
    // direction to look and not the place to hit.
    return FragHeldItemPoint(human) + soldier->GetThrowDirection(target) * kFragAimReach;
}

bool AIIsThrowBlocked(AISoldier* soldier, const KvVector3& point, float within) {
    SimHuman* human = soldier->mHuman;
    if (!human) {
        return false;
    }
    const KvVector3 d = point - FragHeldItemPoint(human);
    const float length = d.Length();
    // A point on the held item has no direction; the length test avoids a division by zero and
    // reports it as not blocked.
    return length > 0.0f && soldier->CastRayFromWeapon(d * (1.0f / length), within);
}

bool AICanThrowToward(AISoldier* soldier, const KvVector3& point, float angle) {
    SimHuman* human = soldier->mHuman;
    if (!human) {
        return false;
    }
    const KvVector3 d = point - FragHeldItemPoint(human);
    const float length = d.Length();
    if (!(length > 0.0f)) {
        return true;
    }
    const KvVector3 unit = d * (1.0f / length);
    // An angle of 0.3 gives lanes at 0, 0.2 and -0.2 radians; one blocked lane is enough to
    // refuse.
    const float side = angle * 2.0f / 3.0f;
    for (const KvVector3& lane : {unit, FragTurnedFlat(unit, side), FragTurnedFlat(unit, -side)}) {
        if (soldier->CastRayFromWeapon(lane, kFragLaneReach)) {
            return false;
        }
    }
    return true;
}

void FragLocationBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    out.WriteI32(mState);
    WriteVector3(out, mTarget);
    out.WriteF32(mTimer);
    out.WriteU8(mUseLauncher);
}

void FragLocationBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    mState = in.ReadI32();
    ReadVector3(in, mTarget);
    mTimer = in.ReadF32();
    mUseLauncher = in.ReadU8();
    mLevel = nullptr;
    EndRead(in);
}

void FragLocationBehavior::UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) {
    (void)push;
    if (!mLevel) {
        mLevel = gKvSimScene ? gKvSimScene->FindLevelAt(mTarget) : nullptr;
        if (!mLevel) {
            *done = 1;
            return;
        }
    }
    SimHuman* human = soldier->mHuman;
    if (!human) {
        return;
    }
    // Read before SetStance overwrites it: a soldier who was crouching fails the test below this
    // time and passes on a later update, once his posture has followed.
    const int32_t asked = soldier->mStance;
    soldier->SetStance(kFragStanding, kFragAtOnce);
    AIWeaponChoice& weapon = *soldier->mWeaponControl;
    const float dt = FragFrameTime();
    switch (mState) {
    case kStandUp:
        if (asked != kFragStanding || human->IsChangingPosture() ||
            human->GetMotion().mPosture != kFragStanding) {
            return;
        }
        weapon.mMode = AIWeaponChoice::kGrenade;
        mState = kAim;
        mUseLauncher = soldier->HasLoadedType4Weapon() ? 1 : 0;
        if (mUseLauncher) {
            // The drop works on a copy, so a failed one leaves the target as it was.
            KvVector3 floor = mTarget;
            if (gIOruSimulationMgr->DropToFloor(floor)) {
                mTarget = floor;
            }
            mTimer = GetGlobalRandom().RangeFloat(2.0f, 3.0f);
        } else {
            mTimer = GetGlobalRandom().RangeFloat(0.5f, 1.0f);
        }
        return;
    case kAim: {
        if (!weapon.mReady) {
            return;
        }
        const KvVector3 aim = AIThrowAimPoint(soldier, mTarget);
        // The wall behind a near target is no obstacle to the throw.
        const KvVector3 to = mTarget - soldier->mPosition;
        // A target 4 m off is checked over 4 m, one 15 m off over the limit of 10.
        const float reach = std::fmin(kBlockedWithin, std::sqrt(to.x * to.x + to.y * to.y));
        if (AIIsThrowBlocked(soldier, aim, reach)) {
            *done = 1;
            return;
        }
        soldier->AimAt(aim, 1);
        // The delay runs while the item is in hand and the way is clear; when it is over, the
        // throw still waits until he faces the aim.
        mTimer -= dt;
        if (mTimer >= 0.0f || !soldier->IsFacingDesired()) {
            return;
        }
        AIFireTeam* team = soldier->mFireTeam;
        // The team is asked last, just before the press; a soldier without a team is refused as
        // well.
        if (!team || !team->MayThrowGrenadeAt(mTarget, mLevel, soldier)) {
            *done = 1;
            return;
        }
        soldier->PressFire();
        team->NoteGrenadeThrown();
        if (mUseLauncher) {
            mState = kAfterThrow;
            mTimer = 0.1f;
        } else {
            mState = kHoldThrow;
            mTimer = 1.0f;
        }
        return;
    }
    // Fire stays pressed for the 1.0 s, then 5.0 s more are waited, so a hand grenade takes about
    // 6 s from the first press to done.
    case kHoldThrow:
        mTimer -= dt;
        if (mTimer >= 0.0f) {
            soldier->PressFire();
        } else {
            mState = kAfterThrow;
            mTimer = 5.0f;
        }
        return;
    case kAfterThrow:
        mTimer -= dt;
        if (mTimer < 0.0f) {
            *done = 1;
        }
        return;
    // The value 2 has no state and ends here, as does any other unknown number read from a stream.
    default:
        *done = 1;
        return;
    }
}
