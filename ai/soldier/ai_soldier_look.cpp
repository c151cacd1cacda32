/*
 * Decides where a soldier looks and turns the view there, and answers aiming, line-of-fire and
 * throwing questions. Orders and stimuli store a wanted direction in mDesiredDir; UpdateLookAround
 * replaces it when the hold time runs out, and TurnTowardDesired moves the control input toward
 * it, at once or at mTurnRate. The flags mLooking, mLookOnce and mHoldLook tell a lasting
 * look-around from a single look and from a pause after a turn motion. The human's mState is the
 * live view that is read, while mControls is the request that is written.
 */
#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "data/files/kit_firearm.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/maths/ray.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/human/sim_human_state.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_room.h"

namespace {

// About 85 degrees. Stopping short of vertical keeps a horizontal part in the direction, so its
// yaw stays defined.
constexpr float kAILookPitchLimit = kHalfPi - 0.08f;
constexpr float kAILookRandomPitch = kPi / 18.0f;
constexpr float kAILookGlanceGap = 3.0f;
constexpr float kAILookGlanceMemory = 20.0f;
constexpr float kAILookReleaseAngle = kHalfPi;
constexpr float kAILookSideRayTurn = 0.6666f;
constexpr float kAILookLineOfFireReach = 5.0f;
constexpr float kAILookThrowSpeed = 25.0f;
// The world's gravity is not kept with the map settings yet; the standard pull stands in.
constexpr float kAILookGravity = 9.81f;
constexpr int32_t kAILookThrowSteps = 150;
constexpr uint32_t kAILookWeaponRayMode = 2;
constexpr uint32_t kAILookFireRayMode = 18;
constexpr int32_t kAILookLauncherType = 4;
constexpr int32_t kAILookPostureCrouched = 1;
constexpr int32_t kAILookPostureSeated = 3;
constexpr int32_t kAILookTypeLocation = 1;
constexpr int32_t kAILookTypeMoveInFormation = 3;
constexpr int32_t kAILookTypeCoverArea = 19;
constexpr int32_t kAILookChatterGlance = 20;

// Motions of a look or turn toward a stimulus; by side, strength and how the soldier stands.
enum : int32_t {
    // The values index the motion name table and follow no pattern of side or posture, so they are
    // looked up and not computed. The ready look behind has a single motion for both sides.
    kAIMotionCrouchTurn180L = 135,
    kAIMotionLook180L = 136,
    kAIMotionTurn180R = 137,
    kAIMotionTurn180L = 138,
    kAIMotionTurn90L = 139,
    kAIMotionTurn90R = 140,
    kAIMotionCrouchLook180R = 141,
    kAIMotionCrouchLook180L = 142,
    kAIMotionCrouchTurn180R = 143,
    kAIMotionLook180R = 144,
    kAIMotionCrouchTurn90L = 145,
    kAIMotionCrouchTurn90R = 146,
    kAIMotionReadyTurn180R = 147,
    kAIMotionReadyLook180 = 149,
    kAIMotionReadyTurn180L = 150,
    kAIMotionReadyTurn90L = 151,
    kAIMotionReadyTurn90R = 152,
    kAIMotionReadyBack = 153,
};

float AILookNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float AILookRandom(float lo, float hi) {
    return GetGlobalRandom().RangeFloat(lo, hi);
}

// Yaw from 0 to two pi, counterclockwise from +x. acos covers only the upper half, so a negative y
// is mirrored: (0, -1) gives pi/2, then 3 pi/2. A vertical vector gives 0.
float AILookYaw(const KvVector3& d) {
    const float flat = std::sqrt(d.x * d.x + d.y * d.y);
    const float ratio = flat > 0.0f ? std::fmax(-1.0f, std::fmin(1.0f, d.x / flat)) : 1.0f;
    const float yaw = std::acos(ratio);
    return d.y < 0.0f ? kTwoPi - yaw : yaw;
}

// Expects a unit vector. Looking up is a negative pitch, and AILookDirection uses the same sign,
// so the two must change together.
float AILookPitch(const KvVector3& d) {
    return -std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.z)));
}

KvVector3 AILookDirection(float yaw, float pitch) {
    const float s = std::sin(pitch);
    const float c = std::sqrt(std::fmax(0.0f, 1.0f - s * s));
    return KvVector3(std::cos(yaw) * c, std::sin(yaw) * c, -s);
}

KvVector3 AILookFlat(const KvVector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f ? KvVector3(v.x / length, v.y / length, 0.0f) : KvVector3();
}

// Unsigned, from 0 to pi, so a caller that needs left or right has to work it out separately. A
// zero vector counts as no angle at all.
float AILookAngle(const KvVector3& a, const KvVector3& b) {
    const float la = a.Length();
    const float lb = b.Length();
    if (la <= 0.0f || lb <= 0.0f) {
        return 0.0f;
    }
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, KvVector3::Dot(a, b) / (la * lb))));
}

KvVector3 AILookTurn(const KvVector3& v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return KvVector3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

// Behaviours during which the soldier neither glances nor looks behind.
bool AILookBusyBehavior(int32_t type) {
    switch (type) {
    case 8:
    case 9:
    case 10:
    case 12:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- facing ----

bool AISoldier::IsFacingDesired() const {
    // For unit vectors 0.999 means within about 2.6 degrees.
    return mHuman && KvVector3::Dot(mHuman->mState.mLookDirection, mDesiredDir) >= 0.999f;
}

KvVector3 AISoldier::GetWeaponOrigin() const {
    if (!mHuman) {
        return mBodyPoint;
    }
    return mHuman->GetCurrentFirearm() ? mHuman->GetMuzzlePoint() : mHuman->GetEyePoint();
}

// A point within 0.01 of the weapon origin gives no usable direction, so the old one stays.
// Without keepSmooth the next TurnTowardDesired jumps straight to the target.
void AISoldier::AimAt(const KvVector3& point, uint8_t keepSmooth) {
    const KvVector3 d = point - GetWeaponOrigin();
    if (d.LengthSquared() < 0.0001f) {
        return;
    }
    mDesiredDir = d * (1.0f / d.Length());
    if (!keepSmooth) {
        mSmoothTurn = 0;
    }
}

// In smooth mode the view moves from the live yaw and pitch by at most rate * dt on each axis.
// With a rate of pi and a 0.05 s frame, a target 1 rad away is approached by about 0.157 rad. On a
// manned gun the rate is pi/2, whatever mTurnRate says.
void AISoldier::TurnTowardDesired() {
    if (!mSmoothTurn) {
        mControls->mLookDirection = mDesiredDir;
        return;
    }
    const float dt = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    if (dt < 0.00001f) {
        return;
    }
    const float targetYaw = AILookYaw(mDesiredDir);
    const float targetPitch =
        std::fmax(-kAILookPitchLimit, std::fmin(kAILookPitchLimit, AILookPitch(mDesiredDir)));
    const float rate = mHuman && mHuman->IsManningGun() ? kHalfPi : mTurnRate;
    const SimHumanState& live = mHuman->mState;
    // Takes the short way round: from yaw 0.1 to 6.2 the difference of 6.1 becomes about -0.18.
    float dyaw = targetYaw - live.mLookYaw;
    if (std::fabs(dyaw) > kPi) {
        dyaw = dyaw < 0.0f ? dyaw + kTwoPi : dyaw - kTwoPi;
    }
    const float yawSpeed = std::fmax(-rate, std::fmin(rate, dyaw / dt));
    const float pitchSpeed = std::fmax(-rate, std::fmin(rate, (targetPitch - live.mLookPitch) / dt));
    mControls->mLookDirection =
        AILookDirection(live.mLookYaw + yawSpeed * dt, live.mLookPitch + pitchSpeed * dt);
}

// ---- looking around ----

void AISoldier::LookInDirection(const KvVector3& direction, float maxYaw, float hold) {
    // Starts a lasting look-around. The direction becomes the centre from which RandomLook strays
    // by up to maxYaw. A hold of 0 keeps the view on it, because UpdateLookAround picks a new
    // direction only for a positive hold.
    mLooking = 1;
    mLookHold = hold;
    mLookUntil = AILookNow() + AILookRandom(0.9f * hold, 1.1f * hold);
    mLookMaxYaw = maxYaw;
    mLookBase = direction;
    mDesiredDir = direction;
}

// With honour set, a lasting look-around refuses a direction farther than mLookMaxYaw from its
// centre. Without it the direction is accepted regardless.
void AISoldier::LookToward(const KvVector3& direction, uint8_t once, uint8_t honour) {
    if (honour && mLooking && mLookHold > 0.0f && AILookAngle(direction, mLookBase) > mLookMaxYaw) {
        return;
    }
    mDesiredDir = direction;
    // Must come before mLooking is set. A look requested during a running look-around is not
    // marked as single, so reaching its direction does not end the look-around.
    mLookOnce = mLooking ? 0 : once;
    mLooking = 1;
    mLookUntil = AILookNow() + AILookRandom(0.9f * mLookHold, 1.1f * mLookHold);
}

// Reports only a single look; on false the caller's direction is left untouched.
bool AISoldier::GetLookOverride(KvVector3& direction) const {
    if (!mLooking || !mLookOnce) {
        return false;
    }
    direction = mDesiredDir;
    return true;
}

bool AISoldier::CanLookAround() const {
    const auto* cover = dynamic_cast<const CoverAreaBehavior*>(mBehaviors->GetTypedAt(0));
    return !(cover && cover->GetType() == kAILookTypeCoverArea && cover->mHoldDirection);
}

// The yaw strays around the centre, but the pitch is drawn within 10 degrees of level and ignores
// the pitch of mLookBase.
void AISoldier::RandomLook() {
    const float yaw = AILookYaw(mLookBase) + AILookRandom(-mLookMaxYaw, mLookMaxYaw);
    mDesiredDir = AILookDirection(yaw, AILookRandom(-kAILookRandomPitch, kAILookRandomPitch));
}

void AISoldier::RandomLookOrBehind() {
    if (AILookRandom(0.0f, 1.0f) < 0.2f) {
        LookBehind();
    } else {
        RandomLook();
    }
}

// Waits while a motion plays or game time stands still; a hold that ran out meanwhile is handled
// on the first call afterwards. Then it picks a new direction if the hold is over, and ends a
// single look that has reached its target.
void AISoldier::UpdateLookAround() {
    const float dt = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    if (!mHuman || mHuman->mLoopMotion != 0 || mHuman->mOneShotMotion != 0 || !mLooking || dt == 0.0f) {
        return;
    }
    const float now = AILookNow();
    if (mLookHold > 0.0f && now > mLookUntil) {
        if (!CanLookAround()) {
            RandomLook();
        } else if (mGlanceKind == 0 || (mGlancePoint - mBodyPoint).LengthSquared() <= 1.0f) {
            RandomLookOrBehind();
        } else {
            // The chance of looking back at the last stimulus fades over 20 s. A strong one 5 s
            // old gives 15 / 20 = 0.75, plus 0.1, so 0.85. Old ones keep 0.05, or 0.15 if strong,
            // and the cap is 0.95.
            float p = std::fmax(0.05f, (kAILookGlanceMemory - (now - mGlanceTime)) / kAILookGlanceMemory);
            p = std::fmin(0.95f, p + (mGlanceKind == 2 ? 0.1f : 0.0f));
            const KvVector3 to = mGlancePoint - mBodyPoint;
            if (AILookRandom(0.0f, 1.0f) < p) {
                mDesiredDir = to * (1.0f / to.Length());
            } else {
                RandomLookOrBehind();
            }
        }
        mLookUntil = now + AILookRandom(0.9f * mLookHold, 1.1f * mLookHold);
        mHoldLook = 0;
    } else if (mHoldLook) {
        // After a turn motion the pause has to run out first, so a single look cannot end here
        // either.
        return;
    }
    if (mLookOnce && IsFacingDesired()) {
        mLookOnce = 0;
        mLooking = 0;
        // Undoes the doubled rate that a strong stimulus sets in Glance.
        mTurnRate = kPi;
    }
}

bool AISoldier::IsFreeToTurnHead() const {
    return mHuman && mHuman->IsActive() && mSpecialIdle == 0 && mHuman->mLoopMotion == 0 &&
           mHuman->mOneShotMotion == 0 &&
           static_cast<int32_t>(mHuman->GetPosture()) != kAILookPostureSeated &&
           !AILookBusyBehavior(GetTopBehaviorType());
}

void AISoldier::LookBehind() {
    if (!IsFreeToTurnHead() || mHuman->IsManningGun()) {
        return;
    }
    const bool heads = AILookRandom(0.0f, 1.0f) < 0.5f;
    int32_t motion = heads ? kAIMotionLook180L : kAIMotionLook180R;
    // Crouching is tested first, so a crouched soldier of an autonomous team still gets a crouched
    // motion.
    if (mHuman->GetMotion().mPosture == kAILookPostureCrouched) {
        motion = heads ? kAIMotionCrouchLook180L : kAIMotionCrouchLook180R;
    } else if (mFireTeam && mFireTeam->mAutonomous) {
        motion = kAIMotionReadyLook180;
    }
    mHuman->SetOneShotMotion(motion);
}

// ---- reacting to what the senses report ----

void AISoldier::Glance(const KvVector3& point, uint8_t strong, uint8_t direct) {
    // Answers a stimulus with a head turn, a whole-body motion or both decisions left to the gun
    // rules below. A soldier that is busy, seated, playing a motion or holding a cover direction
    // ignores it, and nothing is remembered.
    if (!IsFreeToTurnHead() || !CanLookAround()) {
        return;
    }
    const int32_t top = GetTopBehaviorType();
    if (mFireTeam && mFireTeam->mMovementROE == kMovementROEAdvanceAtAllCosts &&
        (top == kAILookTypeLocation || top == kAILookTypeMoveInFormation)) {
        return;
    }
    const float now = AILookNow();
    // A refused glance leaves mGlanceTime alone, so a steady stream of stimuli cannot push the
    // next reaction back for ever.
    if (now - mGlanceTime < kAILookGlanceGap) {
        return;
    }
    mGlanceTime = now;
    mGlancePoint = point;
    mGlanceKind = strong ? 2 : 1;
    const KvVector3 d = AILookFlat(point - mHuman->GetEyePoint());
    const KvVector3 v = AILookFlat(mHuman->mState.mLookDirection);
    // (-v.y, v.x) is the view turned a quarter to the left. Facing (1, 0) with the stimulus at (0,
    // 1), the product is 1, so it lies on the left.
    const bool left = KvVector3::Dot(KvVector3(-v.y, v.x, 0.0f), d) > 0.0f;
    const bool crouched = mHuman->GetMotion().mPosture == kAILookPostureCrouched;
    const float a = AILookAngle(d, v);
    const bool manning = mHuman->IsManningGun();
    // Leaves a single look already under way alone, including its turn rate.
    const auto lookOnce = [&] {
        if (!mLookOnce) {
            LookToward(d, 1, 0);
            if (strong) {
                mTurnRate = kTwoPi;
            }
        }
    };
    int32_t motion = 0;
    if (direct) {
        if (manning && AILookAngle(AILookFlat(mFacing), d) > kAILookReleaseAngle) {
            ReleaseOperatedObject();
        }
        lookOnce();
    } else if (mFireTeam && mFireTeam->mAutonomous && strong && !crouched && !manning &&
               mHuman->mAlertLevel <= 1 && AILookRandom(0.0f, 1.0f) < 0.5f) {
        motion = kAIMotionReadyBack;
        mFireTeam->SayChatter(kAILookChatterGlance, mHumanObjectId, 0.0f);
    } else if (a <= kPi / 4.0f) {
        // Within 45 degrees turning the view is enough, so no body motion plays.
        lookOnce();
        return;
    } else {
        const int32_t column = crouched ? 0 : (mFireTeam && mFireTeam->mAutonomous ? 2 : 1);
        // Rows are left strong, left weak, right strong, right weak; columns are crouched,
        // standing, autonomous team. A weak stimulus behind on the right of a standing soldier
        // takes row 2 + 1 = 3, column 1: the look to the right.
        static constexpr int32_t kBehind[4][3] = {
            {kAIMotionCrouchTurn180L, kAIMotionTurn180L, kAIMotionReadyTurn180L},
            {kAIMotionCrouchLook180L, kAIMotionLook180L, kAIMotionReadyLook180},
            {kAIMotionCrouchTurn180R, kAIMotionTurn180R, kAIMotionReadyTurn180R},
            {kAIMotionCrouchLook180R, kAIMotionLook180R, kAIMotionReadyLook180},
        };
        static constexpr int32_t kSide[2][3] = {
            {kAIMotionCrouchTurn90L, kAIMotionTurn90L, kAIMotionReadyTurn90L},
            {kAIMotionCrouchTurn90R, kAIMotionTurn90R, kAIMotionReadyTurn90R},
        };
        if (a > 3.0f * kPi / 4.0f) {
            motion = kBehind[(left ? 0 : 2) + (strong ? 0 : 1)][column];
        } else {
            motion = kSide[left ? 0 : 1][column];
        }
    }
    if (manning) {
        if (AILookAngle(AILookFlat(mFacing), d) > kAILookReleaseAngle) {
            ReleaseOperatedObject();
        }
        if (!mLookOnce) {
            // Clearing mLooking first makes LookToward mark this as a single look even when a
            // look-around was running. On a gun the chosen body motion is dropped and only the
            // view turns.
            mLooking = 0;
            LookToward(d, 1, 0);
            mTurnRate = kTwoPi;
        }
        return;
    }
    if (motion != 0) {
        mHuman->SetOneShotMotion(motion);
        if (mLooking && mLookHold > 0.0f) {
            // Keeps the look-around from choosing a new direction for 5 to 10 s after the motion.
            mHoldLook = 1;
            mLookUntil = now + AILookRandom(5.0f, 10.0f);
        }
    }
}

void AISoldier::ReleaseOperatedObject() {
    if (!mHuman || !mHuman->IsManningGun() || !gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_LeaveGun);
    message->AddLong(mHuman->GetId());
    message->SetRecipientsMode1(1);
    gKvGameMessageMgr->Post(message, 0);
    message->RemoveRef();
}

// ---- rays and throws ----

bool AISoldier::CastRayFromWeapon(const KvVector3& direction, float length) const {
    // A missing room or an unusable length gives false, the same answer as a ray that hits
    // nothing.
    if (!mHuman || !mHuman->mRoom || !std::isfinite(length) || length <= 0.0f) {
        return false;
    }
    KvRayHitInfo hit;
    return mHuman->mRoom->CastRay(KvRay(GetWeaponOrigin(), direction), hit, length, mHuman,
                                  kAILookWeaponRayMode, 1, 0);
}

bool AISoldier::IsLineOfFireClear(const KvVector3& target, float spread) const {
    if (!mHuman || !mHuman->GetCurrentFirearm()) {
        return false;
    }
    const KvVector3 muzzle = mHuman->GetMuzzlePoint();
    const KvVector3 d = target - muzzle;
    const float distance2 = d.LengthSquared();
    if (distance2 < 1.0f) {
        return true;
    }
    // Runs after the short-range test: a NaN distance fails that comparison and is caught here, so
    // a damaged target never counts as clear.
    if (!std::isfinite(distance2) || !std::isfinite(spread) || !mHuman->mRoom) {
        return false;
    }
    const float distance = std::sqrt(distance2);
    // Only the first 5 units are tested; an obstacle farther along does not block the shot.
    const float length = std::fmin(distance, kAILookLineOfFireReach);
    const KvVector3 unit = d * (1.0f / distance);
    const auto blocked = [&](const KvVector3& direction) {
        KvRayHitInfo hit;
        return mHuman->mRoom->CastRay(KvRay(muzzle, direction), hit, length, mHuman, kAILookFireRayMode, 1,
                                      0);
    };
    if (!blocked(unit)) {
        return true;
    }
    // When the middle ray is blocked, both side rays must be free. A spread of 0.3 turns them by
    // about 0.2 rad each way.
    return !blocked(AILookTurn(unit, kAILookSideRayTurn * spread)) &&
           !blocked(AILookTurn(unit, -kAILookSideRayTurn * spread));
}

// Tries angles from -30 to 45 degrees in half-degree steps and returns the first whose path is at
// or above the height when it reaches the distance. That is the flattest throw that works: for
// distance 10, height 0, speed 25 and gravity 9.81, 4.5 degrees falls just short and 5 is
// returned. If none works the answer is 45 degrees.
float AISoldier::ThrowAngle(float distance, float height, float speed, float gravity) {
    const float fallback = kPi / 4.0f;
    // Written as negated comparisons so that NaN also takes the fallback.
    if (!(speed > 0.0f) || !(distance > 0.0f) || !std::isfinite(speed) || !std::isfinite(distance) ||
        !std::isfinite(height) || !std::isfinite(gravity)) {
        return fallback;
    }
    for (int32_t i = 0; i <= kAILookThrowSteps; ++i) {
        const float theta = -kPi / 6.0f + static_cast<float>(i) * kPi / 360.0f;
        const float t = distance / (std::cos(theta) * speed);
        if (std::sin(theta) * speed * t - gravity * t * t / 2.0f >= height) {
            return theta;
        }
    }
    return fallback;
}

KvVector3 AISoldier::GetThrowDirection(const KvVector3& target) {
    static KvVector3 sResult;
    static bool sInitialised = false;
    if (!sInitialised && mHuman) {
        sResult = mHuman->mState.mHeadingVector;
        sInitialised = true;
    }
    if (!mWeaponControl || !mHuman) {
        return sResult;
    }
    const KitFirearm* firearm = mHuman->GetCurrentFirearm();
    const bool launcher = firearm && mHuman->GetHeldItemMotionType() == kAILookLauncherType;
    const bool thrown = !firearm && mHuman->HasCurrentItem();
    if (!launcher && !thrown) {
        return sResult;
    }
    // A launcher's round leaves at its projectile's speed; that record is not reached from here
    // yet, so it flies at the throwing speed too.
    const float speed = kAILookThrowSpeed;
    const KvVector3 from = launcher ? mHuman->GetMuzzlePoint() : mHuman->GetEyePoint();
    const KvVector3 to = target - from;
    const KvVector3 flat = AILookFlat(to);
    const float distance = std::sqrt(to.x * to.x + to.y * to.y);
    const float theta = ThrowAngle(distance, to.z, speed, kAILookGravity);
    // A target straight above or below has no horizontal direction, so the soldier's heading is
    // used, with the 45 degree fallback of ThrowAngle.
    const KvVector3 heading = distance > 0.0f ? flat : AILookFlat(mHuman->mState.mHeadingVector);
    // Here a positive angle points up, the opposite of the pitch sign in AILookDirection, which is
    // why that helper is not interchangeable.
    sResult = KvVector3(heading.x * std::cos(theta), heading.y * std::cos(theta), std::sin(theta));
    return sResult;
}

// ---- peeking ----

bool AISoldier::IsPeeking() const {
    return mHuman &&
           (mHuman->mState.mActionFlags & (SimHuman::kInputPeekLeft | SimHuman::kInputPeekRight)) != 0;
}

void AISoldier::PeekLeft() {
    mControls->mActionFlags |= SimHuman::kInputPeekLeft;
}

void AISoldier::PeekRight() {
    mControls->mActionFlags |= SimHuman::kInputPeekRight;
}

// Copies the side from the live state into the control request. If both flags are set, left wins.
void AISoldier::KeepPeeking() {
    if (!mHuman) {
        return;
    }
    if (mHuman->mState.mActionFlags & SimHuman::kInputPeekLeft) {
        PeekLeft();
    } else if (mHuman->mState.mActionFlags & SimHuman::kInputPeekRight) {
        PeekRight();
    }
}
