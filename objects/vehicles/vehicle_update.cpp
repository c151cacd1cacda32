// The vehicle's frame: the trigger's edges, the derived move, turret, passengers, view point and
// rooms, and the copy of the state that the next frame compares with.
#include <cfloat>
#include <cmath>

#include "data/files/vehicle_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "objects/human/sim_human.h"
#include "objects/vehicles/sim_vehicle.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr float kVehicleStillSpeed2 = 0.01f;
constexpr float kVehicleRoomLift = 2.0f;
constexpr float kVehicleReturnLift = 1.0f;
constexpr float kVehicleSeenInterval = 0.1f;
constexpr float kVehicleUnseenInterval = 1.0f;
constexpr float kVehicleRefreshInterval = 1.0f;
constexpr int32_t kVehicleLightMode = 2;
constexpr int32_t kVehicleShadowOption = 1;

float VehicleFrameDelta() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

} // namespace

// The order matters. The trigger is judged before the move, and the lighting reads the position
// and orientation that the move leaves. Copying mCurrentState to mPreviousState comes last,
// because ProcessTrigger and UpdateLighting find changes by comparing the two.
void SimVehicle::Update() {
    MarkTransformDirty();
    mWorldPosition = mCurrentState.mPosition;
    if (mSceneNode) {
        mSceneNode->SetLocalTransform(mCurrentState.mPosition, mSceneNode->GetLocalOrientation(), 1.0f);
    }
    if (!mStarted) {
        OnFirstUpdate();
        mStarted = 1;
    }
    // Seats read from a save hold object ids only. They become pointers here, once, so a soldier
    // has to be registered with the object manager by the vehicle's first frame after loading, not
    // while the vehicle is being read.
    if (mSeatsPending) {
        for (int32_t i = 0; i < mSeats.GetCount(); ++i) {
            VehicleSeat& seat = mSeats[i];
            if (!seat.mOccupied) {
                continue;
            }
            seat.mOccupant = gKvGameObjectMgr ? dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(
                                                    static_cast<int32_t>(seat.mOccupantId)))
                                              : nullptr;
            // An occupant that is gone, or was never a soldier, leaves the seat free.
            if (!seat.mOccupant) {
                KvLog("SimVehicle: seat ", i, " of ", KvSimController::mName, " names object id ",
                      static_cast<int32_t>(seat.mOccupantId), ", which is no soldier; the seat stays free\n");
                seat.mOccupied = 0;
                seat.mOccupantId = 0xFFFFFFFFu;
                continue;
            }
            if (seat.mDriverSeat) {
                mDriver = seat.mOccupant;
                if (auto* human = dynamic_cast<SimHuman*>(seat.mOccupant)) {
                    human->mDriverFlag = 1;
                }
            }
        }
        mSeatsPending = 0;
    }
    // A dead driver stops the trigger just as a wreck does. The trigger bit is still copied at the
    // end of the frame, so one kept down throughout later counts as held, not as pressed.
    if (!IsDestroyed()) {
        ProcessTrigger();
    }
    UpdateMovement();
    UpdateAfterMove();
    UpdateModelAnimation();
    UpdateLighting();
    if (mCurrentState.mVelocity.LengthSquared() < kVehicleStillSpeed2) {
        mMovingTime = 0.0f;
    } else {
        mMovingTime += VehicleFrameDelta();
    }
    mPreviousState = mCurrentState;
}

// A shown vehicle gathers its lights in each frame; a hidden one does so when its sample is due,
// when firing starts or stops, or a second after the last gathering. With frames of 20 ms a shown
// vehicle gathers in all of them, but due is true only about once in five.
void SimVehicle::UpdateLighting() {
    if (mWorldObject) {
        mWorldObject->BringUpToDate();
    }
    const bool visible = mSceneNode && !mSceneNode->IsHidden();
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    const bool dedicated = gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
    const bool shadow =
        !dedicated && options && options->mVehicleShadowDetail == kVehicleShadowOption && visible;
    const KvVector3 centre = GetPosition() + KvVector3(0.0f, 0.0f, (mBox.mMax.z - mBox.mMin.z) * 0.5f);
    const bool firing = (mCurrentState.mTurretFlags & kTriggerBit) != 0;
    const bool firingBefore = (mPreviousState.mTurretFlags & kTriggerBit) != 0;
    IKvNode* muzzle = nullptr;
    for (int32_t i = 0; firing && i < mWeaponFx.GetCount(); ++i) {
        if (static_cast<int8_t>(mWeaponFx[i].mWeaponIndex) == mCurrentState.mWeapon) {
            muzzle = mWeaponFx[i].mHelperNode;
            break;
        }
    }
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    bool due = false;
    if (now - mLightSampleTime >= (visible ? kVehicleSeenInterval : kVehicleUnseenInterval)) {
        mLightSampleTime = now;
        due = true;
    }
    if (visible || due || firing != firingBefore || now - mLightRefreshTime >= kVehicleRefreshInterval) {
        mLightRefreshTime = now;
        // Its own lamps would light it: they are off while the room's lights are chosen.
        for (IKvNode* light : mLights) {
            gIOruEffectsMgr->EnableTreeLights(light, false);
        }
        mVisibilityFactor =
            gIOruEffectsMgr->GatherVehicleLights(mSceneNode, visible, firing, muzzle, GetRoomId(), centre,
                                                 kVehicleLightMode, due, &mLightQueryFlag);
        // Has to follow the gathering on any path: a return in between would leave the lamps dark.
        for (IKvNode* light : mLights) {
            gIOruEffectsMgr->EnableTreeLights(light, true);
        }
    }
    if (shadow) {
        const KvQuaternion orientation = GetWorldOrientation();
        // The box need not be centred on the vehicle's origin, so the offset to its middle is
        // turned with the vehicle before it is added.
        KvVector3 middle;
        orientation.RotateVector(middle, (mBox.mMin + mBox.mMax) * 0.5f);
        gIOruEffectsMgr->QueueProjectedShadow(GetPosition() + middle, &orientation, mBox.mMax.x - mBox.mMin.x,
                                              mBox.mMax.y - mBox.mMin.y,
                                              mRoom ? mRoom->mRenderRoom : nullptr);
    }
}

// Picks one of four actions from the trigger bit now and in the frame before: up then down is
// pressed, down in both is held, down then up is released, up in both is idle. All four pointers
// have to be set, the idle one too, since one of them is called in each run. A press and release
// between two runs leaves no trace.
void SimVehicle::ProcessTrigger() {
    if (IsLocalAuthority() && mCurrentState.mWeapon != mPreviousState.mWeapon) {
        SelectWeapon(mCurrentState.mWeapon);
        ResetUpdateTime();
    }
    const bool now = (mCurrentState.mTurretFlags & kTriggerBit) != 0;
    const bool before = (mPreviousState.mTurretFlags & kTriggerBit) != 0;
    const TriggerAction action =
        now ? (before ? mHeldAction : mPressedAction) : (before ? mReleasedAction : mIdleAction);
    (this->*action)();
}

void SimVehicle::UpdateAfterMove() {
    const uint8_t intact = IsIntact() ? 1 : 0;
    if (mTurret) {
        if (mCurrentState.mTurretFlags & kAimBit) {
            // Without local authority the target comes with the state; with it, mTargetPoint is
            // left as it was set.
            if (!IsLocalAuthority()) {
                mTurret->mTargetPoint = mCurrentState.mAimPoint;
            }
            mTurret->Aim(intact);
        } else if (mCurrentState.mTurretFlags & kRestBit) {
            mTurret->ReturnToRest(intact);
            // The rest request is dropped once the turret has arrived, and only by the side with
            // authority; elsewhere the bit stays until the state changes.
            if (IsLocalAuthority() && mTurret->mAimed) {
                mCurrentState.mTurretFlags = static_cast<uint8_t>(mCurrentState.mTurretFlags & ~kRestBit);
            }
        }
    }
    if (mTransformDirty) {
        UpdateWorldTransform();
    }
    UpdatePassengers();
    if (mTurret && mTurret->mJoints.GetCount() > 0 && mTurret->mJoints[0].mNode) {
        mTurret->GetBasePosition(mViewPoint);
    } else {
        // Without a turret joint the view point lies one box height along the vehicle's own up
        // direction, so it leans with the vehicle on a slope.
        KvVector3 up;
        GetWorldOrientation().RotateVector(up, KvVector3(0.0f, 0.0f, mBox.mMax.z - mBox.mMin.z));
        mViewPoint = GetPosition() + up;
    }
    mEyeRoom = RoomOfPoint(mViewPoint, kVehicleRoomLift);
    mWeaponRoom = mCurrentState.mWeapon != kNoWeapon
                      ? RoomOfPoint(GetShotOrigin(mCurrentState.mWeapon), kVehicleRoomLift)
                      : mRoom;
    if (mSound) {
        mSound->MoveTo(mViewPoint, mRoom ? mRoom->mId : kSoundRoomNone);
    }
}

// Sends a ray from the lifted vehicle position to the point. A hit on a portal whose mRoomA is
// mRoom gives that portal's mRoomB if it has one; any other outcome gives mRoom, which may be
// null. The search does not go on from the second room.
KvSimRoom* SimVehicle::RoomOfPoint(const KvVector3& point, float lift) {
    KvVector3 origin = mCurrentState.mPosition;
    origin.z += lift;
    const KvVector3 d = point - origin;
    if (!mRoom || (std::fabs(d.x) <= 1e-6f && std::fabs(d.y) <= 1e-6f && std::fabs(d.z) <= 1e-6f)) {
        return mRoom;
    }
    const float length2 = d.LengthSquared();
    // NaN gets past the comparisons above, and a very large offset can overflow to infinity;
    // neither can give a ray direction.
    if (!std::isfinite(length2) || !(length2 > 0.0f)) {
        return mRoom;
    }
    const float inverse = FastInvSqrt(length2);
    const float length = FastSqrt(length2);
    KvSimPortal* portal = nullptr;
    if (mRoom->TestRay(KvRay(origin, d * inverse), length, portal) && portal && portal->mRoomA == mRoom &&
        portal->mRoomB) {
        return portal->mRoomB;
    }
    return mRoom;
}

// Moves mSpeed toward mTargetSpeed and derives velocity and acceleration from it. Reverse is in
// the sign, not in mSpeed, and bit 1 wins over bit 2. With neither bit, step and sign are 0: the
// speed is kept but the velocity is zero.
void SimVehicle::UpdateSpeed() {
    const float target = mCurrentState.mTargetSpeed;
    float current = mCurrentState.mSpeed;
    float rate = 0.0f;
    float step = 0.0f;
    float sign = 0.0f;
    if (mVehicleData && (mCurrentState.mThrottle & 1u)) {
        rate = target > current ? mVehicleData->mAcceleration : mVehicleData->mDeceleration;
        step = rate * VehicleFrameDelta();
        sign = 1.0f;
    } else if (mVehicleData && (mCurrentState.mThrottle & 2u)) {
        rate = target > current ? mVehicleData->mAcceleration : mVehicleData->mDeceleration;
        // Reverse changes the speed by half the step: 0.2 for a rate of 4 and a frame of 0.1.
        // mAcceleration still gets the full rate.
        step = rate * VehicleFrameDelta() * 0.5f;
        sign = -1.0f;
    }
    if (target > current) {
        // Stops at the target: from 9.9 with a step of 0.4 and a target of 10 the result is 10,
        // not 10.3.
        current = current + step < target ? current + step : target;
    } else if (target < current) {
        current = current - step > target ? current - step : target;
    }
    mCurrentState.mVelocity = mForward * (sign * current);
    mCurrentState.mAcceleration = mForward * (rate * sign);
    mCurrentState.mSpeed = current;
}

bool SimVehicle::IsDestroyed() const {
    if (!IsIntact()) {
        return true;
    }
    return mDriver && mDriver->IsDead();
}

// Puts the vehicle back into the world. Nothing is changed until a level with a room has been
// found, so on failure it stays removed, just as it was.
void SimVehicle::HandleMessage335() {
    KvVector3 probe = mCurrentState.mPosition;
    probe.z += kVehicleReturnLift;
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(probe) : nullptr;
    if (!level || !level->mRoom) {
        KvLog("SimVehicle: no level under vehicle ", GetId(), ", it stays out of the world");
        return;
    }
    SetRoom(level->mRoom);
    mEyeRoom = level->mRoom;
    mLevel = level;
    mRemoved = 0;
    RelinkToVoxels();
}

bool SimVehicle::PlayModelAnimation(const KvString& name) {
    if (!mSceneNode || !gIOruEffectsMgr->LoadNodeAnimation(name, mSceneNode)) {
        return false;
    }
    mSceneNode->SetAnimationFlags();
    mSceneNode->SetAnimationPlayback(true);
    // Zeroed first, so a length left from an earlier animation cannot pass for this one's. An
    // animation without length still returns true but does not set mAnimationActive.
    mAnimationLength = 0.0f;
    gIOruDisplayMgr->GetTreeAnimationLength(mSceneNode, mAnimationLength);
    if (mAnimationLength > 0.0f) {
        mAnimationStartTime = gKvClock ? gKvClock->GetGameTime() : 0.0f;
        mAnimationActive = 1;
        mAnimationName = name;
    }
    return true;
}

void SimVehicle::UpdateModelAnimation() {
    if (!mAnimationActive) {
        return;
    }
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    // Set before the end is tested, so the model also gets a time at or past the end: started at
    // 10 with length 2, a frame at 12.03 sets 2.03 and then stops.
    gIOruDisplayMgr->SetAnimationTime(mSceneNode, now - mAnimationStartTime);
    if (mAnimationStartTime + mAnimationLength <= now) {
        mAnimationActive = 0;
    }
}

// Uses the x and y of the two points alone. The level changes even if it has no room or shares the
// current one; a new room takes the eye room and the occupants along with the vehicle.
void SimVehicle::MoveToLevelAcross(const KvVector3& a, const KvVector3& b) {
    if (!mLevel) {
        return;
    }
    KvSimLevel* across = mLevel->GetLevelAcross(KvVector2(a.x, a.y), KvVector2(b.x, b.y));
    if (across && across != mLevel) {
        mLevel = across;
        if (across->mRoom && across->mRoom != mRoom) {
            SetRoom(across->mRoom);
            mEyeRoom = across->mRoom;
            MoveOccupantsToRoom(across->mRoom);
        }
    }
}
