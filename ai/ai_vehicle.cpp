/*
 * Drives one vehicle through a private copy of its drive state. Each update finds the vehicle by
 * id, copies pose and state in, lets the behaviours set a heading, turns the facing toward it
 * within the turn rate and copies the result back. Waypoints are not followed directly: they
 * become VehicleLocationBehavior entries on the behaviour stack, and when the stack runs empty the
 * list is issued again. The location behaviours steer through SteerToward and DriveToward, so
 * their choices reach the vehicle only with WriteDriveState at the end of the update.
 */
#include "ai/ai_vehicle.h"

#include <cmath>

#include "ai/ai_soldier.h"
#include "data/files/vehicle_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/sim_vehicle.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr float kAIVehiclePi = 3.14159265f;
constexpr float kAIVehicleTwoPi = 2.0f * kAIVehiclePi;
constexpr float kAIVehicleHalfPi = 0.5f * kAIVehiclePi;
// Waypoints this near, or passed, are reached.
constexpr float kLocationReach = 1.5f;
constexpr float kLocationNear2 = 0.04f;
constexpr float kLocationPassed = kAIVehicleTwoPi / 3.0f;

// Corrects by one turn at most, so the angle must lie less than a turn outside the range 0 to two
// pi. For example -0.5 becomes about 5.78.
float AIVehicleWrap(float angle) {
    if (angle < 0.0f) {
        angle += kAIVehicleTwoPi;
    } else if (angle >= kAIVehicleTwoPi) {
        angle -= kAIVehicleTwoPi;
    }
    return angle;
}

bool AIVehicleSame(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f;
}

} // namespace

// ---- the parts ----

void AIVehicleWeaponChoice::Load(KvBinaryReader& in) {
    mHasWeapons = in.ReadU8();
    mMode = in.ReadI32();
    mReady = in.ReadU8();
}

void AIVehicleWeaponChoice::Save(KvBinaryWriter& out) const {
    out.WriteU8(mHasWeapons);
    out.WriteI32(mMode);
    out.WriteU8(mReady);
}

// ---- AIVehicle ----

AIVehicle::AIVehicle() = default;

AIVehicle::~AIVehicle() = default;

void AIVehicle::Load(KvBinaryReader& in) {
    AIObject::Load(in);
    mObjectId = static_cast<int32_t>(in.ReadU32());
    mCompanyIndex = static_cast<int32_t>(in.ReadU32());
    mPerception.Load(in);
    mEngagement.Load(in);
    mWeaponChoice.Load(in);
    mQueuedLocations = in.ReadU32();
    mForward = in.ReadU8();
    mWaypointMode = in.ReadU32();
    const uint32_t count = in.ReadU32();
    // The count comes from the stream, so it is checked before it sizes the array; each point
    // takes 12 bytes.
    if (!in.CheckCount(count, 12, kMaxWaypoints)) {
        return;
    }
    if (!mWaypoints.SetSize(static_cast<int32_t>(count))) {
        in.SetFailed();
        return;
    }
    for (KvVector3& point : mWaypoints) {
        ReadVector3(in, point);
    }
    ReadVector3(in, mPosition);
    ReadVector3(in, mFacing);
    mDesiredSpeed = in.ReadF32();
    mTurnAllowance = in.ReadF32();
    mFlagA = in.ReadU8();
    mFlagB = in.ReadU8();
    ReadVector3(in, mVectorA);
    ReadVector3(in, mVectorB);
    // Rebuilt by the next update.
    mVehicle = nullptr;
    mLevel = nullptr;
}

void AIVehicle::Save(KvBinaryWriter& out) const {
    AIObject::Save(out);
    out.WriteU32(static_cast<uint32_t>(mObjectId));
    out.WriteU32(static_cast<uint32_t>(mCompanyIndex));
    mPerception.Save(out);
    mEngagement.Save(out);
    mWeaponChoice.Save(out);
    out.WriteU32(mQueuedLocations);
    out.WriteU8(mForward);
    out.WriteU32(mWaypointMode);
    out.WriteU32(static_cast<uint32_t>(mWaypoints.GetCount()));
    for (const KvVector3& point : mWaypoints) {
        WriteVector3(out, point);
    }
    WriteVector3(out, mPosition);
    WriteVector3(out, mFacing);
    out.WriteF32(mDesiredSpeed);
    out.WriteF32(mTurnAllowance);
    out.WriteU8(mFlagA);
    out.WriteU8(mFlagB);
    WriteVector3(out, mVectorA);
    WriteVector3(out, mVectorB);
}

void AIVehicle::Update() {
    if (!AIIsEnabled()) {
        return;
    }
    // The id may name nothing after a load, or a game object that is no vehicle.
    mVehicle = gKvGameObjectMgr && mObjectId >= 0
                   ? dynamic_cast<SimVehicle*>(gKvGameObjectMgr->GetObject(mObjectId))
                   : nullptr;
    if (!mVehicle || !mVehicle->IsInSimulation()) {
        return;
    }
    ReadPose();
    ReadDriveState();
    // A dead vehicle still gets a fresh pose, but nothing is written back to it.
    if (mVehicle->IsDead()) {
        return;
    }
    mPerception.Update();
    mEngagement.Update();
    mWeaponChoice.Update();
    if (!mBehaviors->IsEmpty()) {
        // Halting holds back the behaviours only; steering and the write-back below still run.
        if (!mHalted) {
            mBehaviors->UpdateVehicle(this);
        }
    } else if (mWaypointMode != kWaypointsNone && !mRecording) {
        // A vehicle with waypoints patrols them without end.
        IssueWaypoints();
    } else {
        mDesiredSpeed = 0.0f;
    }
    // Steer starts from the full desired speed and lowers it for a turn, so this must come before
    // it.
    mDriveState.mTargetSpeed = mDesiredSpeed;
    Steer();
    WriteDriveState();
}

void AIVehicle::ReadPose() {
    mPosition = mVehicle->GetStatePosition();
    mLevel = mVehicle->mLevel;
    KvVector3 forward;
    mVehicle->GetWorldOrientation().RotateVector(forward, KvVector3(1.0f, 0.0f, 0.0f));
    // Only the level part of the forward direction is kept and scaled to length 1. A vehicle
    // pointing straight up or down has none, and dividing by its length would fail, so it gets the
    // x axis.
    const float squared = forward.x * forward.x + forward.y * forward.y;
    mFacing = squared > 1e-12f ? KvVector3(forward.x, forward.y, 0.0f) * (1.0f / std::sqrt(squared))
                               : KvVector3(1.0f, 0.0f, 0.0f);
}

void AIVehicle::ReadDriveState() {
    // Throttle and turret flags are not copied from the vehicle below: they start each update as
    // Reset leaves them, so a behaviour has to ask for them again every time.
    mDriveState.Reset();
    const SimVehicleState& current = mVehicle->mCurrentState;
    mDriveState.mFacingDir = current.mFacingDir;
    mDriveState.mHeadingDir = current.mHeadingDir;
    mDriveState.mFacing = current.mFacing;
    mDriveState.mHeading = current.mHeading;
    mDriveState.mWeapon = current.mWeapon;
    mDriveState.mAimPoint = current.mAimPoint;
    mDriveState.mTargetSpeed = current.mTargetSpeed;
    mDriveState.mSpeed = current.mSpeed;
}

void AIVehicle::WriteDriveState() {
    // The angles are brought up to date before they are copied, since the behaviours change the
    // direction vectors. The speed is read from the vehicle but not written back.
    mDriveState.UpdateFacing();
    mDriveState.UpdateHeading();
    SimVehicleState& current = mVehicle->mCurrentState;
    current.mThrottle = mDriveState.mThrottle;
    current.mTurretFlags = mDriveState.mTurretFlags;
    current.mFacingDir = mDriveState.mFacingDir;
    current.mHeadingDir = mDriveState.mHeadingDir;
    current.mFacing = mDriveState.mFacing;
    current.mHeading = mDriveState.mHeading;
    current.mAimPoint = mDriveState.mAimPoint;
    current.mWeapon = mDriveState.mWeapon;
    current.mTargetSpeed = mDriveState.mTargetSpeed;
}

void AIVehicle::Steer() {
    // SteerToward sets only the heading's direction, so the angle must be refreshed before it is
    // read as the desired one.
    mDriveState.UpdateHeading();
    const float desired = mDriveState.mHeading;
    const float current = mVehicle->mPreviousState.mFacing;
    const VehicleFile* data = mVehicle->GetVehicleData();
    const float frame = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    // The largest turn this frame, in radians: a turning speed of 1.0 and a frame of 0.05 allow
    // 0.05. Without a clock or vehicle data it is 0 and the facing stays put.
    mTurnAllowance = frame * (data ? data->mTurningSpeed : 0.0f);
    float error = current - desired;
    // Takes the shorter way round: from 6.0 to 0.2 the difference of 5.8 becomes about 0.48. The
    // sign is not used afterwards, only the size.
    if (std::fabs(error) > kAIVehiclePi) {
        error = std::copysign(kAIVehicleTwoPi, error) - error;
    }
    const float e = std::fabs(error);
    // A turn that fits into this frame costs no speed; only a longer one slows the vehicle.
    if (e > mTurnAllowance) {
        SetTurningSpeed(e);
    }
    if (current == desired) {
        mDriveState.mTargetSpeed = mDesiredSpeed;
    }
    // Comes after the other speed choices so that either flag overrides them.
    if (mVehicle->mDerivedFlag1 || mVehicle->mDerivedFlag2) {
        mDriveState.mTargetSpeed = 0.0f;
    }
    // Cut to what is left of the turn, so the facing lands on the heading and does not swing past
    // it.
    if (mTurnAllowance > e) {
        mTurnAllowance = e;
    }
    bool positive = desired >= current;
    // Across the zero angle the plain comparison points the long way round. From 6.0 to 0.2 it
    // says negative, but the gap of 5.8 exceeds pi, so the turn goes positive: 6.0 plus 0.48 wraps
    // to 0.2.
    if (std::fabs(current - desired) > kAIVehiclePi) {
        positive = !(current < desired);
    }
    const float heading = AIVehicleWrap(current + (positive ? mTurnAllowance : -mTurnAllowance));
    mDriveState.mFacing = heading;
    mDriveState.UpdateFacingDirection();
}

void AIVehicle::SetTurningSpeed(float error) {
    // The floor keeps the vehicle rolling through a turn; it also is the whole speed from a
    // quarter turn of error upward.
    const float minimum = mVehicle->StopsWithoutDriver() ? 1.0f : 0.1f;
    if (error >= kAIVehicleHalfPi) {
        mDriveState.mTargetSpeed = minimum;
        return;
    }
    // Below a quarter turn the speed falls off toward the minimum as the error grows.
    const float ramped = mDesiredSpeed * (1.0f - error / kAIVehicleHalfPi);
    // With a desired speed of 2 an error of 45 degrees gives 1.0. At 80 degrees it gives about
    // 0.22, which stands against a minimum of 0.1 but is raised to a minimum of 1.0.
    mDriveState.mTargetSpeed = ramped > minimum ? ramped : minimum;
}

bool AIVehicle::SteerToward(const KvVector3& point, bool flag) {
    (void)flag;
    const float dx = point.x - mPosition.x;
    const float dy = point.y - mPosition.y;
    const float squared = dx * dx + dy * dy;
    // A point right above, below or at the vehicle has no level direction, so the old heading is
    // kept.
    if (squared > 1e-12f) {
        const float inverse = 1.0f / std::sqrt(squared);
        mDriveState.mHeadingDir = KvVector3(dx * inverse, dy * inverse, 0.0f);
    }
    return true;
}

bool AIVehicle::DriveToward(const KvVector3& point) {
    if (!SteerToward(point, false)) {
        return false;
    }
    mDriveState.mThrottle |= kDriveBit;
    return true;
}

// Starts a new list. Until EndWaypoints is called, AddWaypoint stores points and queues nothing,
// and Update does not issue the unfinished list.
void AIVehicle::BeginWaypoints(bool loop) {
    mForward = 1;
    mWaypoints.SetSize(0);
    mWaypointMode = loop ? kWaypointsLoop : kWaypointsBackAndForth;
    mRecording = 1;
}

void AIVehicle::AddWaypoint(const KvVector3& point) {
    if (mRecording) {
        // Points past the limit are dropped, which keeps a saved list within the count that Load
        // accepts.
        if (mWaypoints.GetCount() < static_cast<int32_t>(kMaxWaypoints)) {
            mWaypoints.Add(point);
        }
        return;
    }
    // A frame with nothing to do stops the vehicle, and nothing else gives it a speed back: a
    // stopped vehicle sent somewhere goes at the default speed.
    if (!(mDesiredSpeed > 0.0f)) {
        mDesiredSpeed = kDefaultDesiredSpeed;
    }
    auto* location = new VehicleLocationBehavior();
    location->SetLocation(point);
    mBehaviors->PushBack(location);
    // Counted down again by the location behaviour when it arrives.
    ++mQueuedLocations;
}

void AIVehicle::EndWaypoints() {
    // Must be cleared first: IssueWaypoints goes through AddWaypoint, which would otherwise append
    // the points to the list instead of queuing them.
    mRecording = 0;
    if (mWaypointMode != kWaypointsNone) {
        IssueWaypoints();
    }
}

void AIVehicle::IssueWaypoints() {
    const int32_t count = mWaypoints.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        AddWaypoint(mWaypoints[mForward ? i : count - 1 - i]);
    }
    // The direction flips after each issue: points A, B, C are queued as A, B, C, then as C, B, A.
    // Loop mode leaves the direction alone.
    if (mWaypointMode == kWaypointsBackAndForth) {
        mForward = mForward ? 0 : 1;
    }
}

void AIVehicle::SetAlertLevel(uint32_t level) {
    if (mVehicle) {
        mVehicle->mAlertLevel = static_cast<int32_t>(level);
    }
}

void AIVehicle::SetTurretTarget(const KvVector3& point) {
    // Aiming and resting exclude each other, so setting one bit clears the other, here and in
    // RestTurret.
    mDriveState.mTurretFlags = static_cast<uint8_t>((mDriveState.mTurretFlags | kAimBit) & ~kRestBit);
    mDriveState.mAimPoint = point;
}

void AIVehicle::RestTurret() {
    mDriveState.mTurretFlags = static_cast<uint8_t>((mDriveState.mTurretFlags | kRestBit) & ~kAimBit);
}

// ---- VehicleLocationBehavior ----

void VehicleLocationBehavior::Read(KvBinaryReader& in) {
    AIBehavior::Read(in);
    ReadVector3(in, mTarget);
    const uint8_t hasLevel = in.ReadU8();
    mLevel = nullptr;
    if (in.Ok() && hasLevel) {
        const KvVector3 above(mTarget.x, mTarget.y, mTarget.z + 1.0f);
        mLevel = gKvSimScene ? gKvSimScene->FindLevelAt(above) : nullptr;
        // Not fatal to the load: UpdateVehicle searches again for as long as the level is null.
        if (!mLevel) {
            KvLog("warning:  could not find level for location ", mTarget.x, " ", mTarget.y, " ", mTarget.z);
        }
    }
}

void VehicleLocationBehavior::Write(KvBinaryWriter& out) const {
    AIBehavior::Write(out);
    WriteVector3(out, mTarget);
    // Only the presence of a level is saved; Read finds the level again from the target's
    // position.
    out.WriteU8(mLevel ? 1 : 0);
}

bool VehicleLocationBehavior::HasReached(const AIVehicle& vehicle, const KvVector3& point, float radius) {
    if (AIVehicleSame(vehicle.mPosition, point)) {
        return true;
    }
    const float dx = point.x - vehicle.mPosition.x;
    const float dy = point.y - vehicle.mPosition.y;
    const float squared = dx * dx + dy * dy;
    if (squared >= radius * radius) {
        return false;
    }
    if (squared < kLocationNear2) {
        return true;
    }
    const float length = std::sqrt(squared);
    const float facing =
        std::sqrt(vehicle.mFacing.x * vehicle.mFacing.x + vehicle.mFacing.y * vehicle.mFacing.y);
    if (!(facing > 0.0f)) {
        return false;
    }
    float cosine = (vehicle.mFacing.x * dx + vehicle.mFacing.y * dy) / (length * facing);
    // Rounding can push the quotient slightly past 1 or -1, where acos gives no number and the
    // comparison would fail.
    cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
    return std::acos(cosine) >= kLocationPassed;
}

void VehicleLocationBehavior::UpdateVehicle(AIVehicle* vehicle, uint8_t* done, AIBehavior** push) {
    (void)push;
    *done = 0;
    // Child behaviours go first, and this one is done when the last of them has finished.
    if (!mChildren->IsEmpty()) {
        mChildren->UpdateVehicle(vehicle);
        if (mChildren->IsEmpty()) {
            *done = 1;
        }
        return;
    }
    const auto arrive = [&] {
        *done = 1;
        // The counter is unsigned, so going below zero would wrap to a huge value.
        if (vehicle->mQueuedLocations > 0) {
            --vehicle->mQueuedLocations;
        }
    };
    if (AIVehicleSame(vehicle->mPosition, mTarget)) {
        arrive();
        return;
    }
    if (!mLevel && gKvSimScene) {
        mLevel = gKvSimScene->FindLevelAt(mTarget);
    }
    if (HasReached(*vehicle, mTarget, kLocationReach)) {
        arrive();
        return;
    }
    if (vehicle->SteerToward(mTarget, false) && vehicle->SteerToward(mTarget, false)) {
        vehicle->DriveToward(mTarget);
    }
}
