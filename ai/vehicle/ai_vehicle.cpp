/*
 * Drives AI vehicles by turning their queued behaviours into a heading, a speed and control bits
 * for the simulated vehicle. An update finds the vehicle by id, copies its pose and state into
 * mDriveState, runs the behaviours, lets Steer limit the turn and the speed, and writes the result
 * back. The steering methods merely change mDriveState, so they count when called between that
 * read and write. Recorded waypoints become location behaviours, issued again once the stack runs
 * empty. Ground vehicles add a trail, warnings to soldiers ahead and footprint probes; air
 * vehicles add strafing and steering in height.
 */
#include "ai/vehicle/ai_vehicle.h"

#include <cmath>

#include "ai/behaviors/vehicle_location_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "data/files/vehicle_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/quaternion.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/vehicles/sim_vehicle.h"
#include "world/rooms/sim_room.h"

namespace {

// The game constants' ranges: the burst and target range of the ground and of the air vehicles.
constexpr int32_t kAIVehicleConstGroundBurst = 68;
constexpr int32_t kAIVehicleConstGroundTarget = 69;
constexpr int32_t kAIVehicleConstAirBurst = 72;
constexpr int32_t kAIVehicleConstAirTarget = 73;
constexpr float kAIVehicleBurstRange = 50.0f;
constexpr float kAIVehicleTargetRange = 100.0f;
// Soldiers this near ahead of a moving ground vehicle, in seconds of its speed, and this near its
// line are told to keep out of its way.
constexpr float kAIVehicleWarnSeconds = 5.0f;
constexpr float kAIVehicleWarnRadius = 4.0f;
// Compared with a squared speed, so it stands for 0.01 units a second.
constexpr float kAIVehicleMovingSpeed2 = 0.0001f;
// The next trail point waits until the vehicle has moved this many box extents.
constexpr float kAIVehicleTrailSpacing = 1.1f;
constexpr float kAIVehicleTrailEmpty2 = 1000.0f;
// The footprint's floor is looked for below its points raised by this much.
constexpr float kAIVehicleFootprintLift = 5.0f;
constexpr int32_t kAIVehicleLocationType = 15;

constexpr float kAIVehiclePi = 3.14159265f;
constexpr float kAIVehicleTwoPi = 2.0f * kAIVehiclePi;
constexpr float kAIVehicleHalfPi = 0.5f * kAIVehiclePi;

// Corrects by one turn at most, so the angle may be no more than a turn outside the range from 0
// to two pi: -0.1 becomes about 6.18.
float AIVehicleWrap(float angle) {
    if (angle < 0.0f) {
        angle += kAIVehicleTwoPi;
    } else if (angle >= kAIVehicleTwoPi) {
        angle -= kAIVehicleTwoPi;
    }
    return angle;
}

float AIVehicleConstant(int32_t number, float fallback) {
    const OruConstants* constants = GetOruConstants();
    return constants ? constants->GetFloat(number) : fallback;
}

} // namespace

// ---- AIVehicle ----

AIVehicle::AIVehicle() = default;

AIVehicle::~AIVehicle() = default;

// Reads the fields in the order Save writes them; a field added to one must go to the same place
// in the other.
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
    // A waypoint takes 12 bytes, three floats. The limit is the one AddWaypoint keeps while
    // recording, so a recorded list passes this check when loaded again.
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
    // Looked up anew each update, so a vehicle that has left the simulation is not driven through
    // an old pointer.
    mVehicle = FindVehicle();
    if (!mVehicle) {
        return;
    }
    ReadPose();
    ReadDriveState();
    // A dead vehicle still gets its pose refreshed above, but nothing is decided for it or written
    // back.
    if (mVehicle->IsDead()) {
        return;
    }
    mPerception.Update();
    mEngagement.Update();
    mWeaponChoice.Update();
    if (!mBehaviors->IsEmpty()) {
        // A halted vehicle keeps its behaviours without running them, and they go on once the halt
        // ends.
        if (!mHalted) {
            mBehaviors->UpdateVehicle(this);
        }
    } else if (mWaypointMode != kWaypointsNone && !mRecording) {
        // A vehicle with waypoints patrols them without end.
        IssueWaypoints();
    } else {
        mDesiredSpeed = 0.0f;
    }
    // Set before Steer, which may lower it for a sharp turn or set it to zero.
    mDriveState.mTargetSpeed = mDesiredSpeed;
    Steer();
    WriteDriveState();
}

SimVehicle* AIVehicle::FindVehicle() const {
    // The id may name nothing after a load, or a game object that is no vehicle.
    auto* vehicle = gKvGameObjectMgr && mObjectId >= 0
                        ? dynamic_cast<SimVehicle*>(gKvGameObjectMgr->GetObject(mObjectId))
                        : nullptr;
    return vehicle && vehicle->IsInSimulation() ? vehicle : nullptr;
}

void AIVehicle::ReadPose() {
    mPosition = mVehicle->GetStatePosition();
    mLevel = mVehicle->mLevel;
    KvVector3 forward;
    mVehicle->GetWorldOrientation().RotateVector(forward, KvVector3(1.0f, 0.0f, 0.0f));
    // The facing is flattened to the ground plane. A vehicle pointing straight up or down has no
    // flat direction to scale, so it gets the x axis instead of a division by zero.
    const float squared = forward.x * forward.x + forward.y * forward.y;
    mFacing = squared > 1e-12f ? KvVector3(forward.x, forward.y, 0.0f) * (1.0f / std::sqrt(squared))
                               : KvVector3(1.0f, 0.0f, 0.0f);
}

void AIVehicle::ReadDriveState() {
    // The throttle and turret flags are not copied from the vehicle below, so a drive or aim order
    // has to be given again in each update that should carry it out.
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

// Turns the facing toward the desired heading by at most one frame's worth and slows the vehicle
// while the turn is large. With a facing of 6.0, a heading of 0.2 and an allowance of 0.1, the
// plain difference of 5.8 exceeds pi, so the error becomes 0.48 the short way round. The direction
// flips to positive and the new facing is 6.1, moving on through zero.
void AIVehicle::Steer() {
    // The steering methods set the heading as a direction; the angle has to be brought up to date
    // before it is read.
    mDriveState.UpdateHeading();
    const float desired = mDriveState.mHeading;
    const float current = mVehicle->mPreviousState.mFacing;
    const VehicleFile* data = mVehicle->GetVehicleData();
    const float frame = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    // Without a clock or vehicle data the allowance is zero and the facing stays as it was.
    mTurnAllowance = frame * (data ? data->mTurningSpeed : 0.0f);
    float error = current - desired;
    if (std::fabs(error) > kAIVehiclePi) {
        error = std::copysign(kAIVehicleTwoPi, error) - error;
    }
    const float e = std::fabs(error);
    // Slows down only when the turn cannot be finished within this frame.
    if (e > mTurnAllowance) {
        SetTurningSpeed(e);
    }
    if (current == desired) {
        mDriveState.mTargetSpeed = mDesiredSpeed;
    }
    // Comes after the ramp, so either flag overrides whatever speed was chosen above.
    if (mVehicle->mDerivedFlag1 || mVehicle->mDerivedFlag2) {
        mDriveState.mTargetSpeed = 0.0f;
    }
    // Capped at the remaining error, so the last step lands on the heading instead of swinging
    // past it.
    if (mTurnAllowance > e) {
        mTurnAllowance = e;
    }
    bool positive = desired >= current;
    // More than half a turn apart, the short way crosses zero, so the direction is the opposite of
    // what comparing the angles says.
    if (std::fabs(current - desired) > kAIVehiclePi) {
        positive = !(current < desired);
    }
    const float heading = AIVehicleWrap(current + (positive ? mTurnAllowance : -mTurnAllowance));
    mDriveState.mFacing = heading;
    // Keeps the facing direction in step with the angle just set, since WriteDriveState hands over
    // both.
    mDriveState.UpdateFacingDirection();
}

// Picks the speed for a turn of the given size, in radians and not negative. At a desired speed of
// 10, an error of an eighth of a turn gives 5, and from a quarter turn on the minimum applies. The
// minimum stays above zero so that the vehicle keeps rolling while it turns.
void AIVehicle::SetTurningSpeed(float error) {
    const float minimum = mVehicle->StopsWithoutDriver() ? 1.0f : 0.1f;
    if (error >= kAIVehicleHalfPi) {
        mDriveState.mTargetSpeed = minimum;
        return;
    }
    // Below a quarter turn the speed falls off toward the minimum as the error grows.
    const float ramped = mDesiredSpeed * (1.0f - error / kAIVehicleHalfPi);
    mDriveState.mTargetSpeed = ramped > minimum ? ramped : minimum;
}

// Sets the wanted heading in the ground plane and leaves the turning to Steer. With the point
// right at the vehicle there is no direction to take, so the earlier heading stays and the answer
// is still true.
bool AIVehicle::SteerToward(const KvVector3& point, bool flag) {
    (void)flag;
    const float dx = point.x - mPosition.x;
    const float dy = point.y - mPosition.y;
    const float squared = dx * dx + dy * dy;
    if (squared > 1e-12f) {
        const float inverse = 1.0f / std::sqrt(squared);
        mDriveState.mHeadingDir = KvVector3(dx * inverse, dy * inverse, 0.0f);
    }
    return true;
}

bool AIVehicle::SteerTowardInSpace(const KvVector3& point, bool flag) {
    return SteerToward(point, flag);
}

bool AIVehicle::DriveToward(const KvVector3& point) {
    if (!SteerToward(point, false)) {
        return false;
    }
    // The bit is added to those already set, so the throttle can carry several orders at once.
    mDriveState.mThrottle |= kDriveBit;
    return true;
}

bool AIVehicle::ReverseToward(const KvVector3& point) {
    if (!SteerToward(point, false)) {
        return false;
    }
    mDriveState.mThrottle |= kReverseBit;
    return true;
}

// The 50 units apply only while the game constants are not available; the same holds for the 100
// of the target range.
float AIVehicle::GetBurstRange() const {
    return AIVehicleConstant(kAIVehicleConstGroundBurst, kAIVehicleBurstRange);
}

float AIVehicle::GetTargetRange() const {
    return AIVehicleConstant(kAIVehicleConstGroundTarget, kAIVehicleTargetRange);
}

bool AIVehicle::UseBurstAt(float distance) const {
    return distance <= GetBurstRange();
}

// A vehicle can be targeted at any distance; anything else, a null object included, has to be
// within the target range.
bool AIVehicle::CanTargetAt(IOruSimController* object, float distance) const {
    return (object && object->IsVehicle()) || distance <= GetTargetRange();
}

// Starts a new list and drops the old one. Until EndWaypoints, points given to AddWaypoint are
// stored and not driven to.
void AIVehicle::BeginWaypoints(bool loop) {
    mForward = 1;
    mWaypoints.SetSize(0);
    mWaypointMode = loop ? kWaypointsLoop : kWaypointsBackAndForth;
    mRecording = 1;
}

// Does one of two jobs: while recording it stores the point, otherwise it queues a drive there
// behind the orders already waiting. IssueWaypoints relies on the second.
void AIVehicle::AddWaypoint(const KvVector3& point) {
    if (mRecording) {
        // Points beyond the limit are dropped without notice.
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
    ++mQueuedLocations;
}

void AIVehicle::EndWaypoints() {
    // Cleared before issuing; otherwise AddWaypoint would add the points to the list again instead
    // of queueing drives.
    mRecording = 0;
    if (mWaypointMode != kWaypointsNone) {
        IssueWaypoints();
    }
}

void AIVehicle::IssueWaypoints() {
    const int32_t count = mWaypoints.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        // Backwards, the index runs from count - 1 down to 0. Back and forth over A, B, C thus
        // queues A, B, C, then C, B, A on the next call, while a loop queues A, B, C again.
        AddWaypoint(mWaypoints[mForward ? i : count - 1 - i]);
    }
    if (mWaypointMode == kWaypointsBackAndForth) {
        mForward = mForward ? 0 : 1;
    }
}

// Has no effect until an update has found the vehicle.
void AIVehicle::SetAlertLevel(uint32_t level) {
    if (mVehicle) {
        mVehicle->mAlertLevel = static_cast<int32_t>(level);
    }
}

void AIVehicle::SetTurretTarget(const KvVector3& point) {
    // Aim and rest exclude each other: setting one clears the other here and in RestTurret.
    mDriveState.mTurretFlags = static_cast<uint8_t>((mDriveState.mTurretFlags | kAimBit) & ~kRestBit);
    mDriveState.mAimPoint = point;
}

void AIVehicle::RestTurret() {
    mDriveState.mTurretFlags = static_cast<uint8_t>((mDriveState.mTurretFlags | kRestBit) & ~kAimBit);
}

// ---- AIGroundVehicle ----

namespace {

KvVector3 AIVehicleTurn(const KvVector3& v, float angle) {
    KvVector3 out;
    KvQuaternion(KvVector3(0.0f, 0.0f, 1.0f), angle).RotateVector(out, v);
    return out;
}

// The corner of the box each probe starts from, pushed out, and its first direction as a base
// direction turned by a signed eighth of a turn.
struct AIVehicleProbeLayout {
    bool mMaxX;
    float mOffsetX;
    bool mMaxY;
    float mOffsetY;
    KvVector3 mBase;
    float mTurn;
};

// A quarter of pi, 45 degrees.
constexpr float kAIVehicleEighth = 0.25f * kAIVehiclePi;
const AIVehicleProbeLayout kAIVehicleProbes[AIGroundVehicle::kProbeCount] = {
    {false, -1.0f, false, 0.5f, {1.0f, 0.0f, 0.0f}, 0.0f},
    {false, -1.0f, true, -0.5f, {1.0f, 0.0f, 0.0f}, kAIVehicleEighth},
    {true, 1.0f, true, -0.5f, {-1.0f, 0.0f, 0.0f}, 0.0f},
    {true, 1.0f, false, 0.5f, {-1.0f, 0.0f, 0.0f}, kAIVehicleEighth},
    {false, 0.5f, false, -1.0f, {0.0f, 1.0f, 0.0f}, kAIVehicleEighth},
    {false, 0.5f, true, 1.0f, {0.0f, -1.0f, 0.0f}, 0.0f},
    {true, -0.5f, true, 1.0f, {0.0f, -1.0f, 0.0f}, kAIVehicleEighth},
    {true, -0.5f, false, -1.0f, {0.0f, 1.0f, 0.0f}, 0.0f},
};

} // namespace

AIGroundVehicle::AIGroundVehicle() = default;

AIGroundVehicle::~AIGroundVehicle() = default;

void AIGroundVehicle::Update() {
    AIVehicle::Update();
    // Follows the base update, which refreshes the position being recorded.
    RecordTrailPoint();
}

bool AIGroundVehicle::ReverseToward(const KvVector3& point) {
    if (!SteerToward(point, false)) {
        return false;
    }
    // The heading points away from the target, so the vehicle turns its back to the point and
    // reverses toward it.
    mDriveState.mHeadingDir = mDriveState.mHeadingDir * -1.0f;
    mDriveState.mThrottle |= kReverseBit;
    return true;
}

// Keeps the latest positions and rooms with the newest at index 0. Once the trail is full, the
// oldest falls off the end.
void AIGroundVehicle::RecordTrailPoint() {
    SimVehicle* vehicle = FindVehicle();
    if (!vehicle || !vehicle->IsActiveVehicle()) {
        return;
    }
    float d2 = kAIVehicleTrailEmpty2;
    if (mTrailCount > 0) {
        const float dx = mPosition.x - mTrailPoints[0].x;
        const float dy = mPosition.y - mTrailPoints[0].y;
        d2 = dx * dx + dy * dy;
        // The box minimum may be negative; squaring removes the sign. At -4 the spacing is -4.4,
        // and the next point waits for more than 4.4 units of movement.
        const float spacing = kAIVehicleTrailSpacing * vehicle->mBox.mMin.x;
        if (!(d2 > spacing * spacing)) {
            return;
        }
    }
    // Runs from the end down, so an entry is copied on before it is overwritten.
    for (int32_t i = kTrailSize - 1; i > 0; --i) {
        mTrailPoints[i] = mTrailPoints[i - 1];
        mTrailRooms[i] = mTrailRooms[i - 1];
    }
    mTrailPoints[0] = mPosition;
    mTrailRooms[0] = vehicle->mRoom;
    if (mTrailCount < kTrailSize) {
        ++mTrailCount;
    }
}

// Tells living soldiers in the vehicle's room to keep clear when they stand ahead and close to its
// line of travel. It finds the vehicle itself, so it does not depend on Update having run in the
// same frame.
void AIGroundVehicle::WarnPathStep() {
    SimVehicle* vehicle = FindVehicle();
    if (!vehicle || !vehicle->mRoom) {
        return;
    }
    // Done before the speed test, because a standing vehicle is the one whose footprint has to be
    // laid out.
    CheckFootprint(*vehicle);
    const KvVector3 velocity = vehicle->mCurrentState.mVelocity;
    const float speed2 = velocity.LengthSquared();
    if (speed2 < kAIVehicleMovingSpeed2) {
        return;
    }
    KvVector3 p = vehicle->GetStatePosition();
    p.z = 0.0f;
    const KvVector3 f = vehicle->GetFacingDirection();
    // At a speed of 10, soldiers up to 50 units ahead are considered.
    const float reach = kAIVehicleWarnSeconds * std::sqrt(speed2);
    for (KvSimController* entry : vehicle->mRoom->mControllers) {
        auto* other = dynamic_cast<OruSimController*>(entry);
        if (!other || !other->IsInSimulation() || !other->IsHuman() || other->IsDead()) {
            continue;
        }
        KvVector3 t = other->GetPosition();
        t.z = 0.0f;
        const KvVector3 d = t - p;
        float t1 = 0.0f;
        float t2 = 0.0f;
        // The dot product drops those behind or exactly abreast, the length those too far off, and
        // the sphere test those more than the warn radius from the line.
        if (KvVector3::Dot(d, f) > 0.0f && d.LengthSquared() < reach * reach &&
            IntersectRaySphere(p, f, t, kAIVehicleWarnRadius, t1, t2)) {
            if (AISoldier* soldier = gOruAIMgr ? gOruAIMgr->GetSoldierAIOfHuman(other) : nullptr) {
                soldier->mAvoidVehicleId = vehicle->GetId();
            }
        }
    }
}

void AIGroundVehicle::CheckFootprint(SimVehicle& vehicle) {
    const AIBehavior* top = mBehaviors->GetTypedAt(0);
    // Driving to a place: the footprint is laid out again once it stops.
    if (!vehicle.IsDead() && top && top->GetType() == kAIVehicleLocationType && !mHalted) {
        mFootprintPending = 1;
        return;
    }
    if (mFootprintPending) {
        UpdateFootprint(vehicle);
    }
}

// Works in the vehicle's own space, so it is done once and UpdateFootprint turns the result into
// the world. With a box minimum of (-3, -1.5), the first probe starts at (-4, -1) and looks along
// (1, 0).
void AIGroundVehicle::LayOutProbes(const SimVehicle& vehicle) {
    const KvVector3& m = vehicle.mBox.mMin;
    const KvVector3& M = vehicle.mBox.mMax;
    for (int32_t i = 0; i < kProbeCount; ++i) {
        const AIVehicleProbeLayout& layout = kAIVehicleProbes[i];
        mProbeOrigins[i] = KvVector3((layout.mMaxX ? M.x : m.x) + layout.mOffsetX,
                                     (layout.mMaxY ? M.y : m.y) + layout.mOffsetY, m.z);
        mProbeDirectionsA[i] =
            layout.mTurn != 0.0f ? AIVehicleTurn(layout.mBase, layout.mTurn) : layout.mBase;
        // One eighth of a turn back from the first direction. Where the layout turned that one,
        // this brings back the base direction, so the two span 45 degrees for all probes.
        mProbeDirectionsB[i] = AIVehicleTurn(mProbeDirectionsA[i], -kAIVehicleEighth);
        mProbes[i] = std::make_unique<AIFootprintProbe>();
    }
}

bool AIGroundVehicle::UpdateFootprint(SimVehicle& vehicle) {
    // The probes double as the sign that the layout is done.
    if (!mProbes[0]) {
        LayOutProbes(vehicle);
    }
    const KvQuaternion& orientation = vehicle.GetWorldOrientation();
    const KvVector3 position = vehicle.GetStatePosition();
    for (int32_t i = 0; i < kProbeCount; ++i) {
        KvVector3 point;
        orientation.RotateVector(point, mProbeOrigins[i]);
        point = point + position;
        point.z += kAIVehicleFootprintLift;
        // Without a floor under one point the pending flag stays set, so a later step tries again.
        // Probes before this one have already been moved by then.
        if (!gIOruSimulationMgr->DropToFloor(point)) {
            return false;
        }
        KvVector3 a;
        KvVector3 b;
        orientation.RotateVector(a, mProbeDirectionsA[i]);
        orientation.RotateVector(b, mProbeDirectionsB[i]);
        AIFootprintProbe& probe = *mProbes[i];
        probe.mStart = point;
        probe.mDirectionA = KvVector2(a.x, a.y);
        probe.mDirectionB = KvVector2(b.x, b.y);
        probe.mPlaced = 1;
        probe.mFlag1 = 0;
        probe.mFlag2 = 0;
    }
    mFootprintPending = 0;
    return true;
}

// ---- AIAirVehicle ----

bool AIAirVehicle::SteerTowardInSpace(const KvVector3& point, bool flag) {
    (void)flag;
    // Keeps the height difference, unlike the flat SteerToward, so the heading can climb or dive.
    const KvVector3 d = point - mPosition;
    const float squared = d.LengthSquared();
    if (squared > 1e-12f) {
        mDriveState.mHeadingDir = d * (1.0f / std::sqrt(squared));
    }
    return true;
}

// Heads across the line to the point rather than along it: a direction of (1, 0) becomes (0, -1).
// The counterclockwise twin gives (0, 1) and sets its own bit.
void AIAirVehicle::StrafeClockwise(const KvVector3& point) {
    SteerToward(point, false);
    const KvVector3 u = mDriveState.mHeadingDir;
    mDriveState.mHeadingDir = KvVector3(u.y, -u.x, 0.0f);
    mDriveState.mThrottle |= kStrafeClockwiseBit;
}

void AIAirVehicle::StrafeCounterClockwise(const KvVector3& point) {
    SteerToward(point, false);
    const KvVector3 u = mDriveState.mHeadingDir;
    mDriveState.mHeadingDir = KvVector3(-u.y, u.x, 0.0f);
    mDriveState.mThrottle |= kStrafeCounterClockwiseBit;
}

float AIAirVehicle::GetBurstRange() const {
    return AIVehicleConstant(kAIVehicleConstAirBurst, kAIVehicleBurstRange);
}

float AIAirVehicle::GetTargetRange() const {
    return AIVehicleConstant(kAIVehicleConstAirTarget, kAIVehicleTargetRange);
}
