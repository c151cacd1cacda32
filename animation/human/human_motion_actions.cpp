// The actions timed by their motions: climbing onto a ledge, throwing, placing a sensor and
// using a hand-held item.
#include <algorithm>
#include <cstring>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "world/primitives/collision_face.h"
#include "world/primitives/floor_triangle.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_scene.h"

namespace {

// Motions sent to this channel drive the base motion from the root, as opposed to the named bone
// channels the arms use. ApplyClimbVelocity also reads the root's velocity back from it, so climbs
// have to play here for their motion to move the human.
const KvString kActionBaseChannel; // never given text: the root's channel
constexpr uint8_t kActionServerGroup = 1;
constexpr float kOverhandThrowSpeed = 25.0f;
constexpr float kUnderhandThrowSpeed = 10.0f;
constexpr float kDeviceBlend = 15.0f;
// How far above the hands the floor under a placed device is looked for.
constexpr float kPlacementSearchHeight = 1.75f;
constexpr float kPlacementLift = 0.2f;
constexpr int32_t kActionRightHand = 10;
constexpr int32_t kActionLeftHand = 13;
constexpr int32_t kActionRightBicep = 8;
constexpr int32_t kActionLeftBicep = 11;
constexpr int32_t kIndicatorThrow = 11;
constexpr int32_t kIndicatorSensor = 6;

// Every timer in these actions advances by this value. Without a clock it is zero, so the timers
// stand still and no action runs to its end.
float ActionFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// Takes over the caller's reference: the message is released here whether or not there is a
// manager to post it, so callers must not touch it afterwards.
void ActionPostToServer(KvGameMessage* message) {
    message->SetRecipientsMode2(kActionServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

// The device motions by posture: standing, prone, else crouched.
struct DeviceMotion {
    const char* name;
    float duration;
};
// The durations decide when PlaceSensor and UseHandItem set the device down, so they must stay in
// step with the motions named beside them. The seated posture (3) falls through to the crouched
// motion.
DeviceMotion DeviceMotionFor(int32_t posture) {
    if (posture == 0) {
        return {"176_tue_sensor_use", 1.75f};
    }
    if (posture == 2) {
        return {"569_tpe_sen_use", 11.0f / 12.0f};
    }
    return {"439_tce_sensor_use", 13.0f / 12.0f};
}

// The floor face's plane normal; straight up for a face without a plane.
KvVector3 FloorNormal(const KvFloorTriangle& floor) {
    if (floor.mSourceFace && floor.mSourceFace->mPlane) {
        const KvPlane& plane = *floor.mSourceFace->mPlane;
        return KvVector3(plane.a, plane.b, plane.c);
    }
    return KvVector3(0.0f, 0.0f, 1.0f);
}

} // namespace

// ---- climbing ----

void HumanMotion::BeginClimb(int32_t kind) {
    // Only arms the climb. UpdateClimb picks the motion and its length from the state on each
    // step, and the timer must restart here because the step that ends a climb still adds its
    // frame time to it.
    mClimbState = kind;
    mClimbTimer = 0.0f;
}

void HumanMotion::UpdateClimb() {
    if (mClimbState == 0) {
        return;
    }
    // Slot 0xFF means nothing is held, which selects the climbing motions for empty hands; a human
    // without an owner climbs the same way.
    const bool emptyHands = !mOwner || mOwner->GetCurrentSlot() == 0xFF;
    const char* motion = nullptr;
    if (mClimbState == 2) {
        motion = emptyHands ? "2301_tua_clw_nw_b" : "2110_tua_clmw_b";
        mClimbDuration = 1.5f;
    } else {
        motion = emptyHands ? "2303_tua_clc_nw_b" : "2108_tua_clmc_B";
        mClimbDuration = 1.6667f;
    }
    if (mCharacterObject) {
        mCharacterObject->PlayMotion(KvString(motion), false, true, 2.0f, kActionBaseChannel, 0.0f, true,
                                     0.0f);
    }
    // The timer is tested before this step's time is added, so the first step always moves the
    // body. The step that finds the time used up tells the owner instead and takes no more
    // velocity from the motion.
    if (mClimbTimer > mClimbDuration) {
        mClimbState = 0;
        if (mOwner) {
            mOwner->EndClimbing();
        }
    } else {
        ApplyClimbVelocity();
    }
    mClimbTimer += ActionFrameTime();
}

void HumanMotion::ApplyClimbVelocity() {
    float stretch = 0.0f;
    if (mClimbState == 2) {
        stretch = mClimbExtraHeight / 0.8f;
    } else if (mClimbState == 1) {
        stretch = mClimbExtraHeight / 1.0f;
    }
    KvVector3 v;
    if (mCharacterObject) {
        mCharacterObject->GetBoneVelocity(v, kActionBaseChannel);
    }
    mRootSpeed.x = v.x;
    mRootSpeed.z = v.z * stretch + v.z;
}

// ---- progress indicator ----

void HumanMotion::ShowProgress(float fraction, int32_t kind) {
    // The owner decides whether the bar may be seen. The indicator returned is kept in
    // mProgressIndicator because HideProgress needs it later to name the same bar.
    if (mOwner && mOwner->IsProgressShown()) {
        mProgressIndicator = gIOruDisplayMgr->ShowProgressIndicator(fraction, kind);
        gIOruDisplayMgr->HideProgressIndicator(true, mProgressIndicator);
    } else {
        HideProgress();
    }
}

void HumanMotion::HideProgress() {
    gIOruDisplayMgr->HideProgressIndicator(false, mProgressIndicator);
}

// ---- throws ----

bool HumanMotion::IsThrowPeeking() const {
    return mPeekActive || (mInputFlags & (kMovePeekLeft | kMovePeekRight)) != 0;
}

// Runs at the top of every throw step, so a change of posture or peek during a throw also changes
// the times the timer is compared with. When both peek keys are held, left wins.
void HumanMotion::ChooseThrowMotion() {
    struct Choice {
        const char* name;
        int32_t frames;
        float throwTime;
        float releaseTime;
    };
    // The default hands the current mThrowTime back unchanged. That keeps the value
    // ChooseReleaseByKind set for a standing throw (0.75 s overhand, 0.8333 s underhand) alive
    // through the following steps; a fixed number here would overwrite it before the launch.
    Choice choice{"150_tue_gre_thr_ovr", 80, mThrowTime, 0.1666f};
    const bool left = (mInputFlags & kMovePeekLeft) != 0;
    const bool right = !left && (mInputFlags & kMovePeekRight) != 0;
    if (left) {
        if (mPosture == 0) {
            choice = {"2032_tua_pk_l_grn", 100, 1.0f, 0.33333f};
        } else if (mPosture == 1) {
            choice = {"2082_tca_pk_l_grn", 90, 1.0f, 0.08333f};
        } else if (mPosture == 2) {
            choice = {"2125_tpa_pk_l_grn", 120, 1.25f, 0.6666f};
        }
    } else if (right) {
        if (mPosture == 0) {
            choice = {"2034_tua_pk_r_grn", 100, 0.91666f, 0.1666f};
        } else if (mPosture == 1) {
            choice = {"2083_tca_pk_r_grn", 90, 1.0f, 0.08333f};
        } else if (mPosture == 2) {
            choice = {"2126_tpa_pk_r_grn", 90, 1.25f, 0.6666f};
        }
    } else if (mPosture == 2) {
        choice = {"566_tpe_gre_thr", 100, 1.0f, 0.33333f};
    } else if (mPosture == 1) {
        choice = {"436_tce_gre_thro", 90, 0.6666f, 0.08333f};
    } else if (!mPeekActive && mSecondMotionSet) {
        choice = {"877_eue_gre_thr_ovr", 120, 0.91666f, 0.1666f};
    }
    mThrowMotion = choice.name;
    mThrowFrames = choice.frames;
    mThrowTime = choice.throwTime;
    mReleaseTime = choice.releaseTime;
}

// Replaces the choice of ChooseThrowMotion with the overhand or underhand variant. Prone, peeking
// and second-set throws have no such pair here and keep what was chosen. The release time of
// 0.08333 s makes the motion start at frame 5 (0.08333 x 60).
void HumanMotion::ChooseReleaseByKind() {
    if (mPosture == 2 || IsThrowPeeking() || mSecondMotionSet) {
        return;
    }
    const bool crouched = mPosture == 1;
    if (mThrowKind == 1) {
        mThrowMotion = crouched ? "436_tce_gre_thro" : "150_tue_gre_thr_ovr";
        mThrowTime = crouched ? 0.6666f : 0.75f;
    } else {
        mThrowMotion = crouched ? "437_tce_gre_thru" : "151_tue_gre_thr_und";
        mThrowTime = crouched ? 0.75f : 0.8333f;
    }
    mReleaseTime = 0.08333f;
}

void HumanMotion::PlayThrowOn(int32_t bone, bool takeOver, float blend, float startFrame, bool keep,
                              float fadeOut) {
    if (!mCharacterObject || !mThrowMotion) {
        return;
    }
    // Bone 0 stands for the whole body; any other bone is looked up in the bone map to get its
    // channel name.
    const KvString& channel = bone == 0 ? kActionBaseChannel : mBoneMap->GetBoneNodeName(bone);
    mCharacterObject->PlayMotion(KvString(mThrowMotion), false, takeOver, blend, channel, startFrame, keep,
                                 fadeOut);
}

void HumanMotion::LaunchThrownItem() {
    HideProgress();
    // Cleared before anything is sent, so that one wind-up launches one item: UpdateThrow calls
    // this only while the flag is set.
    mThrowPending = 0;
    const float speed = mThrowKind == 1 ? kOverhandThrowSpeed : kUnderhandThrowSpeed;
    const uint8_t slot = mOwner ? mOwner->GetCurrentSlot() : 0xFF;
    // Only the side with motion authority announces the projectile, while the item is used up on
    // every side that has an owner.
    if (mOwner && mOwner->IsMotionAuthority()) {
        KvGameMessage* launch = KvGameMessage::Create(kMsgID_ProjectileLaunch);
        launch->AddLong(mOwner->GetControllerId());
        launch->AddChar(static_cast<int8_t>(slot));
        const KvVector3 from = mOwner->GetLaunchPoint(slot);
        launch->AddFloat3(from.x, from.y, from.z);
        const KvVector3 look = mOwner->GetAimDirection();
        launch->AddFloat3(look.x, look.y, look.z);
        launch->AddFloat(speed);
        ActionPostToServer(launch);
    }
    if (mOwner) {
        mOwner->UseItem(slot, true);
    }
    // From here the timer measures the follow-through. A standing overhand throw of 80 frames has
    // a length of 1.333 s, so the throw stays active for about 0.933 s after the launch.
    mThrowTimer = 0.0f;
}

// A throw goes through wind-up, hold, release, launch and follow-through, all on mThrowTimer. The
// timer is not reset at the release: held at just over 0.1666 s, a standing overhand throw
// launches when it passes 0.75 s, about 0.58 s after the trigger is let go.
void HumanMotion::UpdateThrow() {
    ChooseThrowMotion();
    if (mThrowActive) {
        if (mThrowPending && mThrowTimer > mThrowTime) {
            LaunchThrownItem();
        } else if (mThrowTimer <= mThrowLength - 0.4f) {
            if (mThrowPending) {
                ShowProgress(mThrowTime > 0.0f ? mThrowTimer / mThrowTime : 1.0f, kIndicatorThrow);
            }
        } else {
            mThrowActive = 0;
        }
    }
    // Not an else: the step that ends one throw can already begin the next wind-up.
    if (!mThrowActive) {
        ShowProgress(mThrowKind == 1 ? 1.0f : 0.25f, kIndicatorThrow);
        // Winding up needs the trigger to have been up in the previous frame, so a trigger held on
        // after a throw does not start another.
        const bool triggerWasClear = (mPrevActionFlags & kActionTriggerBit) == 0;
        if (triggerWasClear && !mThrowRequested) {
            mThrowPending = 1;
            PlayThrowOn(kActionRightBicep, true, 20.0f, 0.0f, true, 0.0f);
            PlayThrowOn(kActionLeftBicep, true, 20.0f, 0.0f, true, 0.0f);
            mThrowTimer = 0.0f;
            mThrowLength = static_cast<float>(mThrowFrames) / 60.0f;
        } else if (!mThrowRequested && mThrowTimer > mReleaseTime) {
            // Holds the arms at the release point by asking for the same frame each step without a
            // blend, such as frame 10 for 0.1666 s. mThrowArmsBusy stops the timer meanwhile, so a
            // long hold does not bring the launch nearer.
            const float start = mReleaseTime * 60.0f;
            PlayThrowOn(kActionLeftBicep, true, 0.0f, start, false, 0.0f);
            PlayThrowOn(kActionRightBicep, true, 0.0f, start, false, 0.0f);
            mThrowArmsBusy = 1;
            mBodyMotionSet = 1;
        } else if (mThrowRequested) {
            // Must come before the start frame is worked out, since it may change both the motion
            // and mReleaseTime.
            ChooseReleaseByKind();
            if (mPosture != 2 && mOwner) {
                mOwner->TakeViewHeading();
            }
            const float start = mReleaseTime * 60.0f;
            PlayThrowOn(0, true, 5.0f, start, false, 10.0f);
            PlayThrowOn(kActionLeftBicep, true, 5.0f, start, false, 10.0f);
            PlayThrowOn(kActionRightBicep, true, 5.0f, start, false, 10.0f);
            // Consuming the request keeps the release from playing twice, and clearing
            // mThrowArmsBusy below lets the timer run on toward the launch.
            mThrowRequested = 0;
            mThrowActive = 1;
            mBodyMotionSet = 1;
            mThrowArmsBusy = 0;
        }
    }
    if (!mThrowArmsBusy) {
        mThrowTimer += ActionFrameTime();
    }
}

// ---- sensors and hand-held items ----

bool HumanMotion::PlaceDevice() {
    if (!mOwner || !gKvSimScene) {
        return false;
    }
    const KvVector3 right = mOwner->GetBonePosition(kActionRightHand);
    const KvVector3 left = mOwner->GetBonePosition(kActionLeftHand);
    // The search starts above the midpoint of the hands, so a floor somewhat higher than the hands
    // is still found below the point.
    KvVector3 p = (right + left) * 0.5f + KvVector3(0.0f, 0.0f, kPlacementSearchHeight);
    KvSimLevel* level = gKvSimScene->FindLevelAt(p);
    const KvFloorTriangle* floor = nullptr;
    float height = 0.0f;
    // Without a level or a floor nothing is sent and no item is used up.
    if (!level || !level->FindFloorBelow(p, floor, height) || !floor) {
        return false;
    }
    p.z = height + kPlacementLift;
    const KvQuaternion q1(KvVector3(1.0f, 0.0f, 0.0f), mOwner->GetFacingDirection());
    // The first rotation carries the human's heading and this one the slope of the floor, so the
    // device faces ahead and still follows a tilted surface.
    const KvQuaternion q2(KvVector3(0.0f, 0.0f, 1.0f), FloorNormal(*floor));
    KvQuaternion q;
    QuaternionMultiply(q, q2, q1);
    const uint8_t slot = mOwner->GetCurrentSlot();
    if (mOwner->IsMotionAuthority()) {
        KvGameMessage* placed = KvGameMessage::Create(kMsgID_ItemPlaced);
        placed->AddLong(mOwner->GetControllerId());
        placed->AddChar(static_cast<int8_t>(slot));
        placed->AddFloat3(p.x, p.y, p.z);
        const float values[4] = {q.x, q.y, q.z, q.w};
        placed->AddParam(KvFloat4::CreateFromVector(values));
        ActionPostToServer(placed);
    }
    mOwner->UseItem(slot, false);
    return true;
}

void HumanMotion::PlayDeviceMotion(const char* motion) {
    if (mCharacterObject) {
        const float blend = mOwner && mOwner->IsMotionSnapSet() ? 0.0f : kDeviceBlend;
        mCharacterObject->PlayMotion(KvString(motion), false, true, blend, kActionBaseChannel, 0.0f, true,
                                     0.0f);
    }
}

// Called once per step: the first call starts the motion, later ones time it, and the device is
// set down when the duration has passed. mItemPlaced then bars both branches, so no second
// placement starts until it is cleared.
void HumanMotion::PlaceSensor() {
    if (!mOwner || mOwner->GetItemCount(mOwner->GetCurrentSlot()) <= 0) {
        return;
    }
    if (!mSensorActive && !mItemPlaced) {
        mSensorActive = 1;
        mSensorTimer = 0.0f;
        const DeviceMotion device = DeviceMotionFor(mPosture);
        mSensorDuration = device.duration;
        PlayDeviceMotion(device.name);
        ShowProgress(0.0f, kIndicatorSensor);
    } else if (mSensorTimer > mSensorDuration && !mItemPlaced) {
        mSensorActive = 0;
        mItemPlaced = 1;
        PlaceDevice();
    }
    mSensorTimer += ActionFrameTime();
    // The added 0.15 makes the bar run ahead of the motion: halfway through the standing use it
    // shows 0.65, and it is full after about 1.49 of 1.75 s.
    ShowProgress(mSensorDuration > 0.0f ? mSensorTimer / mSensorDuration + 0.15f : 1.0f, kIndicatorSensor);
}

// Returns true while the step belongs to the hand-held item, including the steps that only advance
// the timer. The device is set down at the end of the motion, not at the press.
bool HumanMotion::UseHandItem() {
    if (!mOwner || mOwner->GetHeldItemKind() != IHumanMotionOwner::kHeldHandItem) {
        return false;
    }
    const int32_t count = mOwner->GetItemCount(mOwner->GetCurrentSlot());
    if (count <= 0) {
        return false;
    }
    const bool triggerWasClear = (mPrevActionFlags & kActionTriggerBit) == 0;
    if (!mHandItemActive && triggerWasClear) {
        mHandItemActive = 1;
        mHandItemTimer = 0.0f;
        const DeviceMotion device = DeviceMotionFor(mPosture);
        mHandItemDuration = device.duration;
        PlayDeviceMotion(device.name);
        ShowProgress(0.0f, mOwner->GetHandItemType() == 1 ? 7 : 3);
        return true;
    }
    if (mHandItemActive && mHandItemTimer > mHandItemDuration) {
        mHandItemActive = 0;
        PlaceDevice();
        // The use is over: the bar is not shown again past its end.
        HideProgress();
        mHandItemTimer += ActionFrameTime();
        return true;
    }
    mHandItemTimer += ActionFrameTime();
    ShowProgress(mHandItemDuration > 0.0f ? mHandItemTimer / mHandItemDuration + 0.15f : 1.0f, -1);
    return true;
}

// Drops a placement at whatever point it has reached; the next one starts from zero. The item is
// used up only in PlaceDevice, so an interrupted use costs nothing. mItemPlaced is kept, because a
// device already set down is still out there.
void HumanMotion::EndSensorUse() {
    HideProgress();
    mSensorRequested = 0;
    mSensorActive = 0;
    mSensorTimer = 0.0f;
    mSensorDuration = 0.0f;
    mDeviceUseStates[kSensorUse] = 0;
    mUseComplete = 0;
}
