/*
 * Holds a vehicle's motion, aim and firing state and carries it two ways: as a save record of full
 * floats, and as a state message that packs the motion, aim and controls into shorts and bytes.
 * Writer and reader of each form must agree field by field in order, width and scale. Facing and
 * heading are each held twice, as an angle and as a unit direction, so code that sets one has to
 * refresh the other. IsPlausibleUpdate judges a message without taking it, ApplyUpdate takes it,
 * and both measure its age against the last one taken.
 */
#include "objects/vehicles/sim_vehicle_state.h"

#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "objects/state_params.h"
#include "state/game_state_mgr.h"

namespace {

// Truncated toward zero and held inside a short: a value past the range would otherwise come
// out on the far side.
int16_t VehiclePack(float value, float scale, bool& clipped) {
    // Truncating before the range tests lets 32767.9 through as 32767. The lower test is negated
    // because NaN fails every comparison: it lands in that branch and goes out as 0, marked as
    // clipped.
    const float scaled = std::trunc(value * scale);
    if (!(scaled >= -32768.0f)) {
        clipped = true;
        return std::isnan(scaled) ? 0 : -32768;
    }
    if (scaled > 32767.0f) {
        clipped = true;
        return 32767;
    }
    return static_cast<int16_t>(scaled);
}

// Sets clipped if a component was held back but never clears it, so one flag can gather several
// vectors.
void VehicleAddShorts(KvGameMessage* message, const KvVector3& v, float scale, bool& clipped) {
    message->AddParam(KvShort::CreateWith(VehiclePack(v.x, scale, clipped)));
    message->AddParam(KvShort::CreateWith(VehiclePack(v.y, scale, clipped)));
    message->AddParam(KvShort::CreateWith(VehiclePack(v.z, scale, clipped)));
}

// Reads three parameters without checking their class; callers match the layout first.
KvVector3 VehicleShorts(const KvGameMessage& message, int32_t index, float scale) {
    return KvVector3(static_cast<float>(message.GetParam(index)->GetShort()) / scale,
                     static_cast<float>(message.GetParam(index + 1)->GetShort()) / scale,
                     static_cast<float>(message.GetParam(index + 2)->GetShort()) / scale);
}

// A turn is 255 steps of about 1.41 degrees, 0 to 254. Rounding can lift an angle just under 2 pi
// to 255, which is held at 254. For example 2 pi - 0.001 scales to 254.96, goes out as 254 and
// reads back as about 6.2585.
uint8_t VehicleAngleByte(float angle) {
    const float scaled = StateWrapAngle(angle) * 255.0f / kTwoPi;
    return scaled >= 255.0f ? 254 : static_cast<uint8_t>(scaled);
}

float VehicleByteAngle(uint8_t value) {
    // We never send 255, but a peer may: it is a whole turn, so 0.
    return StateWrapAngle(static_cast<float>(value) * kTwoPi / 255.0f);
}

} // namespace

// Also run by the constructor, which relies on it for the members without an initializer.
// Position, last update time and message time are left alone, so a reset vehicle stays where it is
// and still turns down old messages.
int32_t SimVehicleState::Reset() {
    mVelocity = KvVector3();
    mAcceleration = KvVector3();
    mThrottle = 0;
    mTurretFlags = 0;
    mAimPoint = KvVector3();
    mWeapon = -1;
    mFacing = 0.0f;
    mHeading = 0.0f;
    mFacingDir = KvVector3(1.0f, 0.0f, 0.0f);
    mHeadingDir = KvVector3(1.0f, 0.0f, 0.0f);
    mTurnRate = 0.0f;
    mTargetSpeed = 0.0f;
    mSpeed = 0.0f;
    mLastShotTime = FLT_MAX;
    mShotCount = 0;
    mBurstTime = 0.0f;
    mTrigger = 0;
    // FLT_MAX means not destroyed: MarkDestroyed keeps the smaller time, so the first real one
    // replaces it.
    mDestroyedTime = FLT_MAX;
    return 0;
}

void SimVehicleState::UpdateFacingDirection() {
    mFacingDir = KvVector3(std::cos(mFacing), std::sin(mFacing), 0.0f);
}

void SimVehicleState::UpdateHeadingDirection() {
    mHeadingDir = KvVector3(std::cos(mHeading), std::sin(mHeading), 0.0f);
}

// Inverse of UpdateFacingDirection. atan2 gives -pi to pi, hence the wrap; a zero direction gives
// 0.
void SimVehicleState::UpdateFacing() {
    mFacing = StateWrapAngle(std::atan2(mFacingDir.y, mFacingDir.x));
}

void SimVehicleState::UpdateHeading() {
    mHeading = StateWrapAngle(std::atan2(mHeadingDir.y, mHeadingDir.x));
}

// Moves by velocity alone; acceleration and heading play no part. A step covers at most one
// second, and since mLastUpdateTime still becomes now, the time beyond that is dropped, not caught
// up later.
void SimVehicleState::Integrate(float now, float target) {
    const float dt = std::fmin(now - mLastUpdateTime, 1.0f);
    mLastUpdateTime = now;
    mPosition = KvVector3(mPosition.x + mVelocity.x * dt, mPosition.y + mVelocity.y * dt,
                          mPosition.z + mVelocity.z * dt);
    if (mTurnRate != 0.0f) {
        mFacing = StateWrapAngle(mFacing + mTurnRate * dt);
        // A turn ends once it has passed the target, judged by the sign of the rate. The half-turn
        // limit keeps the wrap at zero from ending it early: turning up from 6.2 to 0.1, 6.2 is
        // already greater, but 6.1 apart is more than pi, so the turn goes on.
        if (std::fabs(mFacing - target) < kPi &&
            ((mTurnRate >= 0.0f && mFacing > target) || (mTurnRate < 0.0f && mFacing < target))) {
            mTurnRate = 0.0f;
            mFacing = target;
        }
    }
    UpdateFacingDirection();
}

// Writes 86 bytes, the acceleration last because older records stop before it. Turn rate,
// directions and message time are not saved.
void SimVehicleState::Write(KvBinaryWriter& out) const {
    out.WriteF32(mLastUpdateTime);
    WriteStateVector(out, mPosition);
    WriteStateVector(out, mVelocity);
    out.WriteF32(mFacing);
    out.WriteF32(mHeading);
    WriteStateVector(out, mAimPoint);
    out.WriteF32(mDestroyedTime);
    out.WriteI8(mWeapon);
    out.WriteF32(mLastShotTime);
    out.WriteU16(mShotCount);
    out.WriteF32(mBurstTime);
    out.WriteU8(mTrigger);
    out.WriteF32(mTargetSpeed);
    out.WriteF32(mSpeed);
    out.WriteU8(mThrottle);
    out.WriteU8(mTurretFlags);
    WriteStateVector(out, mAcceleration);
}

void SimVehicleState::Read(KvBinaryReader& in) {
    ReadVersion(in, gKvGameStateMgr ? gKvGameStateMgr->GetLoadedSaveVersion() : kCurrentSaveVersion);
}

void SimVehicleState::ReadVersion(KvBinaryReader& in, float version) {
    // Reads into a copy, so a failed read can be dropped whole. Whatever the record lacks, such as
    // the turn rate or an old save's acceleration, keeps its present value.
    SimVehicleState read(*this);
    read.mLastUpdateTime = in.ReadF32();
    read.mPosition = ReadStateVector(in);
    read.mVelocity = ReadStateVector(in);
    read.mFacing = in.ReadF32();
    read.mHeading = in.ReadF32();
    read.mAimPoint = ReadStateVector(in);
    read.mDestroyedTime = in.ReadF32();
    read.mWeapon = in.ReadI8();
    read.mLastShotTime = in.ReadF32();
    read.mShotCount = in.ReadU16();
    read.mBurstTime = in.ReadF32();
    read.mTrigger = in.ReadU8();
    read.mTargetSpeed = in.ReadF32();
    read.mSpeed = in.ReadF32();
    read.mThrottle = in.ReadU8();
    read.mTurretFlags = in.ReadU8();
    // Strictly greater: a record of version 1.05 itself is read without acceleration.
    if (version > kAccelerationSaveVersion) {
        read.mAcceleration = ReadStateVector(in);
    }
    // A short record leaves the state as it was; the caller sees the failed reader.
    if (!in.Ok()) {
        return;
    }
    *this = read;
    UpdateFacingDirection();
    UpdateHeadingDirection();
}

// Adds 18 parameters in the order of kLayout in ApplyUpdate. The object id has to be in the
// message already, as the log line reads it.
void SimVehicleState::AppendTo(KvGameMessage* message) const {
    message->SetId(kMsgID_VehicleState);
    message->AddBool(GetNotDue() != 0);
    bool clipped = false;
    VehicleAddShorts(message, mPosition, kPositionScale, clipped);
    // Tested before the velocity is added, so only a clipped position is logged.
    if (clipped && !mRangeLogged) {
        mRangeLogged = 1;
        KvLog("SimVehicleState: vehicle ", message->GetObjectIdParam(),
              " is beyond the range of its state message; its position is sent at the edge");
    }
    VehicleAddShorts(message, mVelocity, kVelocityScale, clipped);
    message->AddUChar(VehicleAngleByte(mFacing));
    message->AddUChar(VehicleAngleByte(mHeading));
    message->AddUChar(mThrottle);
    message->AddUChar(mTurretFlags);
    VehicleAddShorts(message, mAimPoint, kPositionScale, clipped);
    message->AddChar(mWeapon);
    VehicleAddShorts(message, mAcceleration, kAccelerationScale, clipped);
}

bool SimVehicleState::ApplyUpdate(const KvGameMessage& message, int32_t first) {
    static constexpr uint16_t kS = kClassId_KvShort;
    static constexpr uint16_t kU = kClassId_KvUChar;
    static constexpr uint16_t kLayout[] = {
        kClassId_KvBool, kS, kS, kS, kS, kS, kS, kU, kU, kU, kU, kS, kS, kS, kClassId_KvChar, kS, kS, kS};
    // Matched before anything is read or stored, so a message of the wrong shape changes nothing.
    if (!StateParamsMatch(message, first, kLayout)) {
        return false;
    }
    // Older than what we have: not damage, just late.
    if (!(message.GetTime() > mMessageTime)) {
        return true;
    }
    mMessageTime = message.GetTime();
    mPosition = VehicleShorts(message, first + 1, kPositionScale);
    mVelocity = VehicleShorts(message, first + 4, kVelocityScale);
    mSpeed = mVelocity.Length();
    mFacing = VehicleByteAngle(message.GetParam(first + 7)->GetUChar());
    UpdateFacingDirection();
    mHeading = VehicleByteAngle(message.GetParam(first + 8)->GetUChar());
    UpdateHeadingDirection();
    mThrottle = message.GetParam(first + 9)->GetUChar();
    mTurretFlags = message.GetParam(first + 10)->GetUChar();
    mAimPoint = VehicleShorts(message, first + 11, kPositionScale);
    mWeapon = message.GetParam(first + 14)->GetChar();
    mAcceleration = VehicleShorts(message, first + 15, kAccelerationScale);
    return KvGameObjectState::ApplyUpdate(message, first);
}

// Copies from other only when something changed enough to report; other must be a SimVehicleState.
// The limits are about 1.73 units of movement and 5 degrees of turn. Velocity alone does not
// count, but it is copied along with a change.
bool SimVehicleState::UpdateFrom(const KvGameObjectState& other) {
    const auto& from = static_cast<const SimVehicleState&>(other);
    const bool changed =
        GetNotDue() == 0 ||
        KvVector3::Subtract(mPosition, from.mPosition).LengthSquared() > kPositionChange2 ||
        KvVector3::Subtract(mAcceleration, from.mAcceleration).LengthSquared() > kAccelerationChange2 ||
        std::fabs(mFacing - from.mFacing) > kAngleChange ||
        std::fabs(mHeading - from.mHeading) > kAngleChange || mThrottle != from.mThrottle ||
        mTurretFlags != from.mTurretFlags ||
        KvVector3::Subtract(mAimPoint, from.mAimPoint).LengthSquared() > 0.0f || mWeapon != from.mWeapon;
    if (!changed) {
        return false;
    }
    mPosition = from.mPosition;
    mVelocity = from.mVelocity;
    mAcceleration = from.mAcceleration;
    mFacing = from.mFacing;
    mHeading = from.mHeading;
    mThrottle = from.mThrottle;
    mTurretFlags = from.mTurretFlags;
    mAimPoint = from.mAimPoint;
    mWeapon = from.mWeapon;
    mSpeed = mVelocity.Length();
    return true;
}

// Expects the object id at 0, the not-due flag at 1 and the position from 2. The negated
// comparisons also turn down NaN.
bool SimVehicleState::IsPlausibleUpdate(const KvGameMessage& message, float t) const {
    if (!(t > 0.0f) || !std::isfinite(t) || !(message.GetTime() > mMessageTime)) {
        return false;
    }
    static constexpr uint16_t kS = kClassId_KvShort;
    static constexpr uint16_t kLayout[] = {kS, kS, kS};
    if (!StateParamsMatch(message, 2, kLayout)) {
        return false;
    }
    const KvVector3 step = KvVector3::Subtract(VehicleShorts(message, 2, kPositionScale), mPosition);
    if (!(step.LengthSquared() < kPlausibleDistance2)) {
        return false;
    }
    // The limit is about 64 units a second on each axis: 5 units in 0.05 s is 100 and fails,
    // although the distance alone would pass.
    return std::fabs(step.x / t) <= kPlausibleSpeed && std::fabs(step.y / t) <= kPlausibleSpeed &&
           std::fabs(step.z / t) <= kPlausibleSpeed;
}
