// The weapon in the hands: the change tests, the put-away and take-up motions, the ready cycle,
// the pulled-up pose, the mounted gun and the left hand on a two-handed weapon.
#include <algorithm>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "animation/motion/motion_clip.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix33.h"
#include "framework/managers/game_constants.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"

namespace {

const KvString kWeaponBaseChannel; // never given text: the root's channel
// Bone numbers as GetBoneNodeName takes them. They must agree with the bone map, because anchors,
// channels and bone rotations below are all addressed through the names it returns.
constexpr int32_t kWeaponSpineLow = 2;
constexpr int32_t kWeaponSpineTop = 4;
constexpr int32_t kWeaponNeck = 6;
constexpr int32_t kWeaponRightBicep = 8;
constexpr int32_t kWeaponRightHand = 10;
constexpr int32_t kWeaponLeftBicep = 11;
constexpr int32_t kWeaponLeftForearm = 12;
constexpr int32_t kWeaponLeftHand = 13;
constexpr float kReadyDuration = 1.67f;
// The aim pose is refreshed up to 1.6 s of the 1.67 s cycle, so for the last 0.07 s the arms are
// left to what already plays.
constexpr float kReadyPoseTime = 1.6f;
constexpr int32_t kIndicatorReady = 5;
constexpr float kGunHeadingLimit = 0.78539753f;
constexpr float kGunPitchLimit = 0.61f;

// Without a clock the step is zero, so the timers fed from here stand still instead of running
// out.
float WeaponFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// Decides which motion types may have the left hand anchored. Types 0, 4 and 5, and the -1 used
// when there is no item, are refused.
bool IsTwoHanded(int32_t type) {
    return type == 1 || type == 2 || type == 3 || type == 6 || type == 7;
}

// A motion and its frame count; a motion of -1 leaves the take-up motion as it was.
struct ItemMotion {
    int32_t motion;
    // UpdateMountedGun divides this by 60 to get seconds, so 30 frames last 0.5 s.
    int32_t frames;
};

// By the item's kind, motion type and hand-held type: upright, upright in the alternative set,
// prone.
struct ItemMotionRow {
    ItemMotion upright, alternative, prone;
};

// An unlisted firearm type, and a kind outside the three cases, falls back on the rifle motion.
// The put-away therefore gets a real motion and length even with nothing in the hands.
ItemMotionRow HolsterRow(int32_t kind, int32_t type, int32_t handType) {
    constexpr ItemMotion kRifle{335, 30};
    switch (kind) {
    case IHumanMotionOwner::kHeldFirearm:
        switch (type) {
        case 0:
            return {{337, 50}, {365, 60}, {351, 60}};
        case 1:
        case 4:
        case 6:
        case 7:
            return {kRifle, {368, 25}, {348, 30}};
        case 2:
        case 3:
            return {kRifle, kRifle, {361, 30}};
        case 5:
            return {{342, 80}, {342, 80}, {342, 80}};
        default:
            return {kRifle, kRifle, kRifle};
        }
    case IHumanMotionOwner::kHeldThrownItem:
        return {{340, 42}, {363, 60}, {356, 70}};
    case IHumanMotionOwner::kHeldHandItem:
        switch (handType) {
        case 0:
            return {{344, 60}, {344, 60}, {360, 80}};
        case 1:
            return {{350, 48}, {350, 48}, {355, 80}};
        case 2:
        case 5:
            return {{346, 60}, {346, 60}, {358, 60}};
        default:
            return {{350, 48}, {350, 48}, {350, 48}};
        }
    default:
        return {kRifle, kRifle, kRifle};
    }
}

ItemMotionRow DrawRow(int32_t kind, int32_t type, int32_t handType) {
    // For a kind outside the cases below, such as nothing held: no motion of its own, but still 20
    // frames, so the caller's timer has a length to run.
    constexpr ItemMotion kKeep{-1, 20};
    constexpr ItemMotion kRifle{336, 45};
    switch (kind) {
    case IHumanMotionOwner::kHeldFirearm:
        switch (type) {
        case 0:
            return {{338, 50}, {366, 60}, {352, 60}};
        case 1:
        case 4:
        case 6:
        case 7:
            return {kRifle, {367, 40}, {349, 40}};
        case 2:
        case 3:
            return {kRifle, {367, 40}, {362, 30}};
        case 5:
            return {{341, 60}, {341, 60}, {341, 60}};
        default:
            return {kRifle, kRifle, kRifle};
        }
    case IHumanMotionOwner::kHeldThrownItem:
        return {{339, 60}, {364, 50}, {353, 70}};
    case IHumanMotionOwner::kHeldHandItem:
        switch (handType) {
        case 0:
            return {{343, 50}, {343, 50}, {359, 60}};
        case 1:
            return {{347, 50}, {347, 50}, {354, 80}};
        case 2:
        case 5:
            return {{345, 60}, {345, 60}, {357, 60}};
        default:
            return {kRifle, kRifle, kRifle};
        }
    default:
        return {kKeep, kKeep, kKeep};
    }
}

// Prone is tested first and has a single entry, so the alternative set makes no difference there.
ItemMotion PickItemMotion(const ItemMotionRow& row, int32_t posture, bool alt) {
    if (posture == 2) {
        return row.prone;
    }
    return alt ? row.alternative : row.upright;
}

float WrapHeading(float heading) {
    // Takes off one turn at most: 4.0 becomes about -2.283. Values at or below pi, negative ones
    // included, pass unchanged.
    return heading > kPi ? heading - kTwoPi : heading;
}

KvVector3 WeaponUp() {
    const KvConstants* constants = GetKvConstants();
    // Falls back to +z when the constants are not available.
    return constants
               ? KvVector3(constants->mUpDirection[0], constants->mUpDirection[1], constants->mUpDirection[2])
               : KvVector3(0.0f, 0.0f, 1.0f);
}

} // namespace

// ---- shared plays ----

float HumanMotion::SnapBlend(float blend) const {
    // A snap request turns the blend into a cut. Without an owner the given blend stands.
    return mOwner && mOwner->IsMotionSnapSet() ? 0.0f : blend;
}

void HumanMotion::PlayOn(int32_t motion, int32_t bone, bool loop, bool takeOver, float blend,
                         float startFrame, bool keep) {
    // A motion of -1 or one past the name table is dropped quietly, so callers may pass an unset
    // motion. The check also guards the MotionNameCheck lookup below.
    if (!mCharacterObject || motion < 0 || motion >= kMotionNameCount) {
        return;
    }
    const KvString& channel = bone == 0 ? kWeaponBaseChannel : mBoneMap->GetBoneNodeName(bone);
    mCharacterObject->PlayMotion(KvString(MotionNameCheck[motion]), loop, takeOver, blend, channel,
                                 startFrame, keep, 0.0f);
}

// Starts the same motion on both bicep channels with equal settings, leaving the base channel
// alone. PlayPullUp relies on the arms starting together when it reads the time of the left one
// only.
void HumanMotion::PlayOnArms(int32_t motion, bool loop, bool takeOver, float blend, float startFrame,
                             bool keep) {
    PlayOn(motion, kWeaponLeftBicep, loop, takeOver, blend, startFrame, keep);
    PlayOn(motion, kWeaponRightBicep, loop, takeOver, blend, startFrame, keep);
}

// Undoes what AnchorHandAtPoint set, right hand first.
void HumanMotion::ReleaseHandAnchors() {
    if (mCharacterObject) {
        mCharacterObject->ReleaseBoneAnchor(mBoneMap->GetBoneNodeName(kWeaponRightHand), kAnchorRelease);
        mCharacterObject->ReleaseBoneAnchor(mBoneMap->GetBoneNodeName(kWeaponLeftHand), kAnchorRelease);
    }
}

// ---- the change tests ----

bool HumanMotion::WantsWeaponChange() const {
    bool requested = mSwitchingWeapon != 0;
    // A missing owner ends the loop before the first slot, leaving a switch already under way as
    // the sole request.
    for (int32_t slot = 0; slot < 4 && mOwner; ++slot) {
        requested = requested || mOwner->IsSlotRequested(slot);
    }
    // Off the authority the request alone decides. The reload and posture gates below are weighed
    // only where this owner has the authority.
    if (!mOwner || !mOwner->IsMotionAuthority()) {
        return requested;
    }
    // These gates hold back a switch already under way too, since mSwitchingWeapon is merely part
    // of the request.
    return requested && !mReloading && !mPostureTransition && !IsPostureTransitionMotion(mBaseMotion);
}

bool HumanMotion::WantsMagazineChange() const {
    if (!mOwner) {
        return mReloading != 0;
    }
    const bool asked = (mActionFlags & kActionReloadBit) || mOwner->IsReloadRequested();
    // Conditions for starting a reload: a firearm in the hands, at least one loaded magazine, no
    // posture, draw, holster or switch in progress, and the trigger released.
    if (asked && !mPostureTransition && !mDrawing && !mHolstering && !mSwitchingWeapon &&
        mOwner->GetHeldItemKind() == IHumanMotionOwner::kHeldFirearm && mOwner->CountLoadedMagazines() > 0 &&
        !(mActionFlags & kActionTriggerBit)) {
        return true;
    }
    // A reload under way stays wanted even if the conditions above no longer hold, for example
    // when the trigger is pressed during it.
    return mReloading != 0;
}

int32_t HumanMotion::ChooseHolsterMotion(int32_t& motion) const {
    const int32_t kind = mOwner ? mOwner->GetHeldItemKind() : IHumanMotionOwner::kHeldNothing;
    const int32_t type = mOwner ? mOwner->GetHeldItemMotionType() : -1;
    const int32_t handType = mOwner ? mOwner->GetHandItemType() : 0;
    ItemMotion chosen{335, 30};
    // Posture 3 with a firearm bypasses the table and keeps motion 335 with 30 frames.
    if (!(mPosture == 3 && kind == IHumanMotionOwner::kHeldFirearm)) {
        chosen = PickItemMotion(HolsterRow(kind, type, handType), mPosture, mSecondMotionSet != 0);
    }
    motion = chosen.motion;
    return chosen.frames;
}

int32_t HumanMotion::ChooseDrawMotion(int32_t slot) {
    int32_t kind = IHumanMotionOwner::kHeldNothing;
    int32_t type = -1;
    int32_t handType = 0;
    // Asks about the item in the given slot, not the one in the hands, as that is the one to be
    // taken up. A negative slot leaves the kind at nothing, which leads to the 20 frame entry
    // without a motion.
    if (mOwner && slot >= 0) {
        mOwner->GetSlotItem(slot, kind, type, handType);
    }
    ItemMotion chosen{-1, 20};
    if (!(mPosture == 3 && kind == IHumanMotionOwner::kHeldFirearm)) {
        chosen = PickItemMotion(DrawRow(kind, type, handType), mPosture, mSecondMotionSet != 0);
    }
    // mDrawMotion keeps its earlier value when no motion was chosen. The returned length is valid
    // either way, so the caller then times the old motion with 20 frames.
    if (chosen.motion >= 0) {
        mDrawMotion = chosen.motion;
    }
    return chosen.frames;
}

// ---- the ready cycle and the pulled-up pose ----

void HumanMotion::UpdateWeaponReady() {
    const float blend = SnapBlend(5.0f);
    const bool peeking = (mInputFlags & (kMovePeekLeft | kMovePeekRight)) != 0;
    // Finding the flag set starts a new cycle and consumes the flag. Later calls advance the timer
    // until the flag is set again, so one more call after that begins the next cycle.
    if (mWeaponReady) {
        mWeaponReady = 0;
        mReadyTimer = 0.0f;
        mReadyDuration = kReadyDuration;
        // Standing still, or prone, the motion takes the whole body through the base channel.
        // Otherwise it goes on the arms alone, so that the legs keep their own movement.
        if ((!Moving() && !peeking) || mPosture == 2) {
            const int32_t motion = mPosture == 1 ? 264 : mPosture == 2 ? 255 : 237;
            // Peeking while prone starts no motion, but the timer and indicator still run.
            if (!(mPosture == 2 && peeking)) {
                PlayOn(motion, 0, true, true, blend);
                mBodyMotionSet = 1;
            }
        } else {
            int32_t motion = 237;
            if (mPosture == 0) {
                motion = ChooseStandRifleFireMotion();
            } else if (mPosture == 1) {
                motion = ChooseCrouchRifleFireMotion();
            }
            PlayOnArms(motion, true, true, blend);
        }
        ShowProgress(0.0f, kIndicatorReady);
    } else if (mReadyTimer < kReadyPoseTime) {
        int32_t motion = 237;
        if (mPosture == 0) {
            motion = ChooseStandAimMotion();
        } else if (mPosture == 1) {
            motion = ChooseCrouchAimMotion();
        } else if (mPosture == 2) {
            motion = 28;
        }
        PlayOnArms(motion, true, true, 0.0f);
    }
    if (mReadyTimer > mReadyDuration) {
        mWeaponReady = 1;
        mReadyTimer = 0.0f;
        mFirePoseHeld = 1;
        mFirePoseTime = 0.0f;
        HideProgress();
        return;
    }
    // The indicator runs 0.15 ahead of the timer: halfway through, at 0.835 s, it is given 0.65.
    ShowProgress(mReadyTimer / mReadyDuration + 0.15f, kIndicatorReady);
    mReadyTimer += WeaponFrameTime();
}

void HumanMotion::PlayPullUp(int32_t state, int32_t type) {
    (void)state;
    int32_t motion = type == 2 || type == 3 ? 77 : 76;
    // The alternative set overrides the choice by weapon type.
    if (mSecondMotionSet) {
        motion = 78;
    }
    // The first call starts the motion with a blend and returns. Later calls must find the flag
    // still set to reach the holding step below.
    if (!mPullUpPlaying) {
        mPullUpPlaying = 1;
        PlayOnArms(motion, false, true, 15.0f);
        return;
    }
    const KvString& arm = mBoneMap->GetBoneNodeName(kWeaponLeftBicep);
    // The name is compared so that the pose is pinned only while this motion still has the left
    // arm. Once past 28, both arms are restarted at frame 30 without a blend, which holds the
    // weapon up instead of letting the motion run out.
    if (mCharacterObject && mLeftArmMotion && mLeftArmMotion->GetName() &&
        *mLeftArmMotion->GetName() == MotionNameCheck[motion] &&
        mCharacterObject->GetChannelTime(arm) > 28.0f) {
        PlayOnArms(motion, false, true, 0.0f, 30.0f, false);
    }
}

// ---- the mounted gun ----

bool HumanMotion::AnchorHandAtPoint(const char* point, int32_t bone, const KvVector3& gunPosition,
                                    const KvMatrix33& gunRotation) {
    // The caller must have checked the owner and the character object, as neither is tested here.
    // If the gun lacks the point, the result is false and the hand's anchor is left as it was.
    KvVector3 p;
    if (!mOwner->GetMannedGunPoint(KvString(point), p)) {
        return false;
    }
    KvVector3 w;
    // Gun space to world by the gun's rotation and position, then world to body space by taking
    // off the owner's position and applying the inverse of its orientation. Anchors are given in
    // body space.
    Matrix33TimesVector3(w, gunRotation, p);
    w = w + gunPosition;
    KvVector3 local;
    mOwner->GetBodyOrientation().Conjugate().RotateVector(local, w - mOwner->GetPosition());
    mCharacterObject->SetBoneAnchor(mBoneMap->GetBoneNodeName(bone), local, 0.0f);
    return true;
}

// Runs one of three phases per call: putting the item away, holding the gun, or taking the item up
// again. Mounting is tested first, so a request to leave waits until the put-away is over.
void HumanMotion::UpdateMountedGun() {
    const float dt = WeaponFrameTime();
    if (!mOnMountedGun || mMountingGun) {
        // Set at once, so from the second call on it is mMountingGun that keeps this branch
        // running.
        mOnMountedGun = 1;
        HideProgress();
        if (!mMountingGun) {
            mMountingGun = 1;
            mHolsterDuration = static_cast<float>(ChooseHolsterMotion(mHolsterMotion)) / 60.0f;
            mHolsterTimer = 0.0f;
        }
        // The timer has to pass the duration, so the item is marked holstered on a later call than
        // the one that completes the time.
        if (mHolsterTimer <= mHolsterDuration) {
            mHolsterTimer += dt;
            PlayOnArms(mHolsterMotion, false, true, SnapBlend(10.0f));
        } else {
            mMountingGun = 0;
            if (mOwner) {
                mOwner->SetItemHolstered(true);
            }
        }
        return;
    }
    if (mLeavingMountedGun) {
        // The hands are let go before the draw motion plays, since their anchors would otherwise
        // still tie them to the gun.
        ReleaseHandAnchors();
        if (!mDismountingGun) {
            mDismountingGun = 1;
            const uint8_t slot = mOwner ? mOwner->GetCurrentSlot() : 0xFF;
            // Slot 0xFF stands for no current slot and is passed as -1. The draw then lasts 20
            // frames, a third of a second, with the motion chosen earlier.
            mDrawDuration = static_cast<float>(ChooseDrawMotion(slot == 0xFF ? -1 : slot)) / 60.0f;
            mDrawTimer = 0.0f;
        }
        if (mDrawTimer <= mDrawDuration) {
            mDrawTimer += dt;
            PlayOnArms(mDrawMotion, false, true, SnapBlend(10.0f));
        } else {
            if (mOwner) {
                mOwner->SetItemHolstered(false);
            }
            // All three flags drop together. With mOnMountedGun clear, another call would start
            // mounting again, so the caller has to stop calling once the gun is left.
            mLeavingMountedGun = 0;
            mDismountingGun = 0;
            mOnMountedGun = 0;
        }
        return;
    }
    mAimOffset = WrapHeading(mAimOffset);
    float frame = 0.0f;
    // The heading picks a frame of the range motion. 0.6366 is one over the quarter-turn span, so
    // 0 gives frame 50 and 0.5 about 81.8. Below the lower limit the frame stays 0, above the
    // upper one it is 98.
    if (mAimOffset > kGunHeadingLimit) {
        frame = 98.0f;
    } else if (mAimOffset >= -kGunHeadingLimit) {
        frame = (mAimOffset + kGunHeadingLimit) * 0.636620283f * 100.0f;
    }
    if (!mCharacterObject) {
        return;
    }
    // Restarted at the chosen frame on each call, without loop or blend, so the motion serves as a
    // set of poses rather than running in time.
    mCharacterObject->PlayMotion(KvString("117_tua_fg_rng"), false, true, 0.0f, kWeaponBaseChannel, frame,
                                 false, 0.0f);
    KvVector3 gunPosition;
    KvMatrix33 gunRotation;
    if (mOwner && mOwner->GetMannedGunFrame(gunPosition, gunRotation)) {
        AnchorHandAtPoint("RightHandPoint", kWeaponRightHand, gunPosition, gunRotation);
        AnchorHandAtPoint("LeftHandPoint", kWeaponLeftHand, gunPosition, gunRotation);
    }
}

void HumanMotion::AimMountedGun() {
    mAimOffset = WrapHeading(mAimOffset);
    if (!mOwner || !mCharacterObject) {
        return;
    }
    KvVector3 facing = mOwner->GetFacingDirection();
    // Only the level part of the facing counts, scaled back to about unit length. Looking up or
    // down therefore does not shorten the bending axis.
    facing.z = 0.0f;
    facing = facing * FastInvSqrt(facing.LengthSquared());
    KvVector3 local;
    mOwner->GetBodyOrientation().Conjugate().RotateVector(local, facing);
    const KvVector3 axis = KvVector3::Cross(local, WeaponUp());
    // The clamp is written back to the member, so the half value and the three bone turns all
    // start from the limited pitch.
    mAimPitch = std::clamp(mAimPitch, -kGunPitchLimit, kGunPitchLimit);
    mAimPitchHalf = mAimPitch * 0.5f;
    // The neck takes the full pitch while both spine bones turn the opposite way, by a quarter and
    // a half of it.
    mCharacterObject->PreRotateBone(mBoneMap->GetBoneNodeName(kWeaponSpineTop),
                                    KvQuaternion(axis, mAimPitch * -0.25f));
    mCharacterObject->PreRotateBone(mBoneMap->GetBoneNodeName(kWeaponNeck), KvQuaternion(axis, mAimPitch));
    mCharacterObject->PreRotateBone(mBoneMap->GetBoneNodeName(kWeaponSpineLow),
                                    KvQuaternion(axis, mAimPitch * -0.5f));
}

// ---- the left hand on the weapon ----

bool HumanMotion::MayHoldWeapon() const {
    // The owner is tested first because the checks below use it freely.
    if (!mOwner || !IsTwoHanded(mOwner->GetHeldItemMotionType())) {
        return false;
    }
    if (mSwitchingWeapon || mSecondUseActive || mUseActive || mDismountingGun || mFalling || mLanding ||
        mOneShotActive || mMountingGun || mHandsFree || mSurrendered || mReloading || mOnMountedGun) {
        return false;
    }
    if (mOwner->IsDead() || Style(1) || Style(2) || Style(3) || Style(4) || mPostureTransition ||
        mOwner->IsClimbingLedge() || IsPlayingHitReaction() || mPosture == 2 || mOwner->IsStunned()) {
        return false;
    }
    // A wounded leg takes the hand off only while moving crouched. Crouching still or walking
    // upright keeps it on.
    return !(mPosture == 1 && Moving() && (mOwner->IsLeftLegWounded() || mOwner->IsRightLegWounded()));
}

// Hangs the left hand off the right: the hand is placed where the weapon's left point lies
// relative to its right point. MayHoldWeapon is not consulted here, so the caller must do that.
void HumanMotion::PlaceHandOnWeapon() {
    if (!mOwner || !mCharacterObject) {
        return;
    }
    const uint8_t slot = mOwner->GetCurrentSlot();
    if ((slot != 0 && slot != 1) || !IsTwoHanded(mOwner->GetHeldItemMotionType())) {
        return;
    }
    KvVector3 left;
    KvVector3 right;
    if (!mOwner->GetHeldItemPoint(KvString("LeftHandPoint"), left) ||
        !mOwner->GetHeldItemPoint(KvString("RightHandPoint"), right)) {
        return;
    }
    KvVector3 handPosition;
    KvQuaternion handRotation;
    // The right hand's present transform is the base for the anchor, so it must already have this
    // step's pose.
    if (!mCharacterObject->GetBoneTransform(mBoneMap->GetBoneNodeName(kWeaponRightHand), handPosition,
                                            handRotation)) {
        return;
    }
    KvVector3 offset;
    // Points (0.1, 0, 0) and (0.4, 0.05, 0.02) give the difference (0.3, 0.05, 0.02), which the
    // hand's rotation then turns. This takes the item's axes to be those of the right hand bone.
    handRotation.RotateVector(offset, left - right);
    mCharacterObject->SetBoneAnchor(mBoneMap->GetBoneNodeName(kWeaponLeftHand), handPosition + offset, 0.0f);
    if (mOwner->HasForwardGrip()) {
        // With a forward grip the forearm gets a further quarter turn about its y axis, on top of
        // the anchor.
        mCharacterObject->PostRotateBone(mBoneMap->GetBoneNodeName(kWeaponLeftForearm),
                                         KvQuaternion(KvVector3(0.0f, 1.0f, 0.0f), 1.570795f));
    }
}
