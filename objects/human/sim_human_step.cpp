/*
 * Advances one soldier by one frame. Update sends a living soldier through StepAlive and a dead
 * one through StepDead, and both feed flags to the motion object, advance it, then derive
 * collision bounds, movement and body points. The methods pass their results on through mState and
 * a few members, so call order matters: the turn sets the aim yaw rate that StepAim later reads.
 * Update copies mState to mPrevState only after the step, which leaves the step free to compare
 * against the frame before.
 */
#include <algorithm>
#include <cmath>

#include "animation/human/human_motion.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_gun.h"

namespace {

// The view angle a soldier's state starts with, and goes back to once dead.
constexpr float kDefaultViewAngle = kHalfPi;

// The turn code needs a result from zero up to a full turn: a wrapped difference below kPi then
// means the aim lies to the left, above kPi to the right.
float Wrap(float angle) {
    return SimHumanState::WrapYaw(angle);
}

} // namespace

void SimHuman::Update() {
    // Without a clock the step is zero: the timers stand still and UpdateBodyTurn reports no aim
    // yaw rate.
    const float dt = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    mContactCount = 0;
    // At most one whump a frame, however many hits land in it.
    mWhumpPlayed = 0;
    mTimeSinceLoad += dt;
    if (IsAlive()) {
        StepAlive(dt);
    } else {
        StepDead(dt);
    }
    // Sight is tested against half the angle either side. At kHalfPi this gives cos(kPi / 4),
    // about 0.707. It follows the step because StepDead resets the angle.
    mViewCosine = std::cos(mState.mDefaultFieldOfView * 0.5f);
    // Runs even when StepAlive returned early for the interleave, so the copy is one frame old at
    // the next step, whatever the soldier's slot.
    mPrevState = mState;
    if (mHeadingHold) {
        mHeadingHoldTime += dt;
        if (mHeadingHoldTime > kHeadingHoldTime) {
            mHeadingHold = 0;
            mHeadingHoldTime = 0.0f;
        }
    }
    mFirstStep = 0;
}

// With the interleave on, a soldier passes only on frames whose remainder equals its slot: with a
// divisor of 2, slot 1 passes on frames 11 and 13 and sits out 10 and 12. The frame number is read
// only when neither earlier test has already let the soldier through.
bool SimHuman::InterleavePasses() const {
    return mUpdateEveryStep || !sInterleave ||
           gIOruDisplayMgr->GetFrameNumber() % kInterleaveDivisor == mInterleaveSlot;
}

// Takes up a gun requested by id, where -1 means no request. The id may name nothing, or an object
// that is not a gun; the cast then yields null and the soldier stays as it was.
void SimHuman::ManPendingGun() {
    if (mPendingGunId == -1) {
        return;
    }
    KvGameObject* object = gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(mPendingGunId) : nullptr;
    if (auto* gun = dynamic_cast<SimGun*>(object)) {
        mMannedGun = gun;
        gun->OnManned(this);
        // From here the item input drives the gun's trigger through these four table entries.
        mItemActions[kItemPress] = &SimHuman::PressGunTrigger;
        mItemActions[kItemHold] = &SimHuman::HoldGunTrigger;
        mItemActions[kItemRelease] = &SimHuman::ReleaseGunTrigger;
        mItemActions[kItemIdle] = &SimHuman::GunTriggerIdle;
    }
    // Cleared whether or not a gun was found, so one request gets one attempt.
    mPendingGunId = -1;
}

// mWeaponByte serves as the firing flag for the three trigger methods. A press counts only while
// it is 0, a hold or release only while it is set, and each stores the gun's own answer
// afterwards. If the gun does not fire on the press, the byte stays 0 and the holds that follow
// are ignored.
void SimHuman::PressGunTrigger() {
    if (mMannedGun && IsLocalAuthority() && !mState.mWeaponByte) {
        mMannedGun->TriggerPressed();
        mState.mWeaponByte = mMannedGun->IsFiring() ? 1 : 0;
    }
}

void SimHuman::HoldGunTrigger() {
    if (mMannedGun && IsLocalAuthority() && mState.mWeaponByte) {
        mMannedGun->TriggerHeld();
        mState.mWeaponByte = mMannedGun->IsFiring() ? 1 : 0;
    }
}

// The byte can stay 1 after a release if the gun still reports firing; later holds and releases
// then still reach it.
void SimHuman::ReleaseGunTrigger() {
    if (mMannedGun && IsLocalAuthority() && mState.mWeaponByte) {
        mMannedGun->TriggerReleased();
        mState.mWeaponByte = mMannedGun->IsFiring() ? 1 : 0;
    }
}

void SimHuman::StepAim() {
    HumanAimInputs inputs;
    inputs.mActionFlags = mState.mActionFlags;
    inputs.mWoundBits = mState.mWoundBits;
    // Postures above 2 are handed to the aim model as 2.
    inputs.mPosture = std::min<int32_t>(static_cast<int32_t>(mState.mPostureA), 2);
    // The model gets the speed of the turn without its direction.
    inputs.mTurnRate = std::fabs(mAimYawRate);
    mAimModel.Update(inputs);
}

// On foot, input, equipment and turning run every frame, while the motion and what depends on it
// wait for the soldier's interleave slot. In a vehicle the whole remainder waits for the slot, and
// seated versions replace orientation and movement.
void SimHuman::StepAlive(float dt) {
    ManPendingGun();
    UpdateStunRecovery();
    UpdateBlink();
    DecayExposure();
    if (!mInVehicle) {
        DispatchActions();
        // Motions that play the reload and the weapon change time them; without, they complete
        // in the step that asked for them.
        const bool timed = mMotion->PlaysMotions();
        if (mReloadRequest && !timed) {
            mReloadRequest = 0;
            CompleteReload();
        }
        if (!timed) {
            FinishEquipmentChange();
        }
        UpdateRunInput();
        UpdateBodyTurn(dt);
        UpdateHeadDirection();
        if (mMannedGun) {
            mMannedGun->StepManned();
        }
        if (!InterleavePasses()) {
            return;
        }
        // The names shift by one here: the state's action flags are the motion's input flags, and
        // the state's item flags are the motion's action flags.
        mMotion->mInputFlags = mState.mActionFlags;
        mMotion->mActionFlags = mState.mItemFlags;
        // Sampled before Update so that the end of a reload shows as a change from set to clear,
        // which completes it once.
        const bool wasReloading = mMotion->mReloading != 0;
        mMotion->Update();
        if (wasReloading && !mMotion->mReloading) {
            CompleteReload(false);
        }
        mMotion->AdvanceSteps(dt);
        mMotion->Advance();
        if (mMotion->mUseMoment) {
            // Consumed at once, so one use moment in the motion makes one request.
            mMotion->mUseMoment = 0;
            RequestUseTarget();
        }
        if (mClimbing && !mMotion->IsClimbing()) {
            mClimbing = 0;
        }
        UpdateUprightOrientation();
        // Must precede MoveOnFoot, which would otherwise move with the bounds of an earlier pass.
        UpdateCollisionBounds();
        MoveOnFoot();
        UpdateNearCamera();
        UpdateWater();
        UpdateFootsteps();
        UpdateBreathing();
        UpdateSurfaceTimer();
        UpdateBodyPoints();
        UpdateViewRooms();
        StepAim();
        UpdateViewAndSight();
        return;
    }
    if (!InterleavePasses()) {
        return;
    }
    mMotion->Update();
    mMotion->Advance();
    UpdateSeatedOrientation();
    MoveInVehicle();
    UpdateBreathing();
    UpdateHeadDirection();
    UpdateBodyPoints();
    UpdateViewRooms();
    StepAim();
    UpdateViewAndSight();
}

void SimHuman::StepDead(float dt) {
    mMotion->mInputFlags = 0;
    if (mLightOn && mSceneNode) {
        ReleaseLight();
    }
    UpdateBreathing();
    // Read before the motion is updated, so a death motion that ends during this step is still
    // handled as falling until the next one.
    const bool finished = mMotion->mDeathMotionDone != 0;
    const bool seated = mState.mPostureA == kPostureSeated;
    if (!mInVehicle) {
        if (mMannedGun && GetOwner() == mMannedGun->GetOwner()) {
            RequestLeaveGun();
        }
        if (!finished) {
            UpdateBodyTurn(dt);
            mMotion->Update();
            mMotion->Advance();
        } else if (mRefreshCharacter) {
            // A finished motion is no longer updated on foot, except for this single pass;
            // clearing the flag prevents a second.
            mMotion->Update();
            mMotion->Advance();
            mMotion->mCharacter.Refresh();
            mRefreshCharacter = 0;
        }
        if (!seated && (!finished || mTimeSinceLoad < kBodySettleTime)) {
            UpdateGroundOrientation();
        }
    } else {
        mMotion->Update();
        mMotion->Advance();
        UpdateSeatedOrientation();
    }
    if (!finished && !seated && !mMotion->mHitReactionPending) {
        // The falling body keeps moving and colliding.
        UpdateCollisionBounds();
        MoveOnFoot();
        UpdateBodyPoints();
        UpdateViewRooms();
    } else {
        // Reached by a body at rest, a seated one, or one with a hit reaction pending: it no
        // longer collides or moves here.
        mCollision2DKind = kCollisionNone;
        UpdateBodyPoints();
        if (mFireLoopSound) {
            ReleaseLoopSounds();
        }
    }
    mState.mFieldOfView = kDefaultViewAngle;
    mState.mDefaultFieldOfView = kDefaultViewAngle;

    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    // A removal time at or below the minimum means that none is scheduled.
    if (mRemovalTime > kRemovalMinimum && now > mRemovalTime && gKvGameMessageMgr) {
        // Only the server deletes; the message repeats every step until the body is gone.
        KvGameMessage* remove = KvGameMessage::Create(kMsgID_DeleteGameObject);
        remove->AddLong(GetId());
        remove->SetRecipientsMode1(1);
        gKvGameMessageMgr->PostIfGroupOwner(1, remove, 0);
        remove->RemoveRef();
    }
}

// Turns the body towards the aim. Small differences leave the heading alone; past the threshold a
// left or right flag latches and stays set until the body reaches the aim or the aim crosses to
// the other side. A moving, acting or heading-held soldier snaps to the aim instead, and one on a
// gun keeps its heading.
void SimHuman::UpdateBodyTurn(float dt) {
    mTurnInPlace = 0;
    float h = mState.mHeading;
    mMotion->mAimPitch = -mState.mLookPitch;
    float d = Wrap(mState.mLookYaw - h);
    mMotion->mAimOffset = d;
    if (!mMannedGun) {
        const bool moving = (mState.mActionFlags & kInputMoving) != 0;
        if (mMotion->HasMotionFlag(HumanMotion::kMotionFlagHitReaction)) {
            AimFromHead();
            mTurningLeft = 0;
            mTurningRight = 0;
        } else if (moving || (mState.mItemFlags & kActionPerform) || mHeadingHold) {
            h = mState.mLookYaw;
            mTurningLeft = 0;
            mTurningRight = 0;
        } else if (!mTurningLeft && !mTurningRight) {
            if (d < kPi && d > kTurnInPlaceThreshold) {
                mTurningLeft = 1;
            }
            if (d > kPi && d < kTwoPi - kTurnInPlaceThreshold) {
                mTurningRight = 1;
            }
        }
        const float y = mState.mLookYaw;
        const float step = kTurnInPlaceRate * dt;
        if (mTurningLeft) {
            if (d > kPi) {
                mTurningLeft = 0;
            } else if (std::fabs(d) >= step) {
                mTurnInPlace = 1;
                h = Wrap(h + step);
                const float left = Wrap(y - h);
                if (left > kTurnInPlaceThreshold) {
                    // Keeps the body from trailing a fast aim by more than the threshold. With
                    // heading 0.1, aim 2.0, a step of 0.2 and a threshold of 0.785, the turn
                    // reaches 0.3, still 1.7 behind, so the heading jumps to 1.215.
                    h = y - kTurnInPlaceThreshold;
                }
                mMotion->mAimOffset = left;
            } else {
                mTurningLeft = 0;
                // Less than one step remains, so the body lands exactly on the aim instead of
                // swinging past it.
                h = y;
                mMotion->mAimOffset = 0.0f;
            }
        }
        if (mTurningRight) {
            if (d < kPi) {
                mTurningRight = 0;
            } else if (kTwoPi - d >= step) {
                mTurnInPlace = 1;
                h = Wrap(h - step);
                const float left = Wrap(y - h);
                if (left > kPi && left < kTwoPi - kTurnInPlaceThreshold) {
                    h = y + kTurnInPlaceThreshold;
                }
                mMotion->mAimOffset = left;
            } else {
                mTurningRight = 0;
                h = y;
                mMotion->mAimOffset = 0.0f;
            }
        }
    }
    // The limits above subtract from or add to the raw yaw and can leave the range, so the heading
    // is wrapped before its vector is rebuilt.
    mState.mHeading = Wrap(h);
    mState.UpdateHeadingVector();
    if (dt <= 0.0f) {
        mAimYawRate = 0.0f;
        return;
    }
    // Previous minus current, so a rate above zero means the yaw is falling. A jump across zero is
    // folded to the shorter way.
    float r = mPrevState.mLookYaw - mState.mLookYaw;
    if (std::fabs(r) > kPi) {
        r = r > 0.0f ? r - kTwoPi : r + kTwoPi;
    }
    mAimYawRate = r / dt;
}

namespace {

// The head bone's forward axis in the world: the up axis turned by the bone, then by the body.
KvVector3 HeadForward(const HumanMotion& motion, const KvQuaternion& body) {
    KvVector3 inCharacter;
    motion.mCharacter.mHeadRotation.RotateVector(inCharacter, KvVector3(0.0f, 0.0f, 1.0f));
    KvVector3 inWorld;
    body.RotateVector(inWorld, inCharacter);
    return inWorld;
}

} // namespace

// On foot this runs before the motion update and sees the head rotation of the previous pass; in a
// vehicle it runs after.
void SimHuman::UpdateHeadDirection() {
    mHeadDirection = HeadForward(*mMotion, GetWorldOrientation());
}

// During a hit reaction the head leads: the look direction comes from the bone, and the yaw and
// pitch are then rebuilt to agree with it.
void SimHuman::AimFromHead() {
    mState.mLookDirection = HeadForward(*mMotion, GetWorldOrientation());
    mState.UpdateAnglesFromDirection();
}

void SimHuman::UpdateCollisionBounds() {
    mPrevCollisionOffset = mCollisionOffset;
    UpdateCollisionOffset();
    const KvBoundingBox& box = mMotion->mCharacter.mBox;
    const KvVector3& lo = box.mMin;
    const KvVector3& hi = box.mMax;
    // Takes the farthest of the four horizontal corners from the character's origin, not from the
    // box centre, so an off-centre box still fits inside the circle. Squares are compared to need
    // only one root.
    const float r2 = std::max({lo.x * lo.x + lo.y * lo.y, lo.x * lo.x + hi.y * hi.y,
                               hi.x * hi.x + hi.y * hi.y, hi.x * hi.x + lo.y * lo.y});
    const float radius = std::sqrt(r2) * kCollisionRadiusFactor;
    mCylinder2DRadius = radius;
    mCylinder3DRadius = radius;
    mCylinder2DHeight = hi.z * kCollisionHeightFactor;
    mCylinder3DHeight = hi.z * kCollisionHeightFactor;
}
