/*
 * Keeps a mounted gun's aim angles, turn rates and burst record, and moves them through streams,
 * messages and snapshots. Angles arriving from a stream, a message or the turn rates are brought
 * within the limits, and the direction vector is then worked out again from them. Read and Write
 * share one fixed field order, and AppendTo produces the two floats that ApplyUpdate expects.
 * UpdateFrom passes on changes sparingly between due updates, using the game clock.
 */
#include "objects/weapons/sim_gun_state.h"

#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"

namespace {

float GunStateNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// A value that is not finite becomes 0 and not the nearer limit, so an infinite yaw points the gun
// straight ahead.
float GunStateClamp(float value, float low, float high) {
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    return value < low ? low : (value > high ? high : value);
}

// Fails on a negative index, a missing parameter, another parameter type or a float that is not
// finite, and leaves out untouched in those cases.
bool GunStateFloatParam(const KvGameMessage& message, int32_t index, float& out) {
    const KvObject* param = index >= 0 ? message.GetParam(index) : nullptr;
    if (!param || param->GetTypedClassId() != kClassId_KvFloat || !std::isfinite(param->GetFloat())) {
        return false;
    }
    out = param->GetFloat();
    return true;
}

} // namespace

float SimGunState::ClampYaw(float yaw) {
    return GunStateClamp(yaw, -kYawLimit, kYawLimit);
}

float SimGunState::ClampPitch(float pitch) {
    return GunStateClamp(pitch, -kPitchLimit, kPitchLimit);
}

int32_t SimGunState::Reset() {
    mAdvanceTime = -1.0f;
    mYaw = 0.0f;
    mPitch = 0.0f;
    mDirection = KvVector3(1.0f, 0.0f, 0.0f);
    mYawRate = 0.0f;
    mPitchRate = 0.0f;
    // FLT_MAX stands for no burst begun, since it lies later than any real game time.
    mBurstStartTime = FLT_MAX;
    mShotsFired = 0;
    mLastShotTime = 0.0f;
    mTriggerHeld = 0;
    mLastChangeTime = 0.0f;
    return 0;
}

void SimGunState::CopyFrom(const SimGunState& other) {
    SetSnapshotId(other.GetSnapshotId());
    SetUpdateSet(other.GetUpdateSet());
    SetNotDue(other.GetNotDue());
    SetTimeStamp(other.GetTimeStamp());
    mAdvanceTime = other.mAdvanceTime;
    mYaw = other.mYaw;
    mPitch = other.mPitch;
    mDirection = other.mDirection;
    mYawRate = other.mYawRate;
    mPitchRate = other.mPitchRate;
    mBurstStartTime = other.mBurstStartTime;
    mShotsFired = other.mShotsFired;
    mLastShotTime = other.mLastShotTime;
    mTriggerHeld = other.mTriggerHeld;
    mLastChangeTime = other.mLastChangeTime;
}

void SimGunState::UpdateDirection() {
    const float s = std::sin(mPitch);
    // Taking the root as the cosine is valid because pitch stays within 45 degrees, where the
    // cosine is positive. The result has length 1: yaw 0 and pitch 30 degrees give (0.866, 0,
    // 0.5).
    const float c = FastSqrt(1.0f - s * s);
    mDirection = KvVector3(std::cos(mYaw) * c, std::sin(mYaw) * c, s);
}

void SimGunState::Advance(float time) {
    const float dt = time - mAdvanceTime;
    // The time is stored even when neither rate is set, so a gun that starts turning after a pause
    // does not turn for the pause as well.
    mAdvanceTime = time;
    bool moved = false;
    if (mYawRate != 0.0f) {
        mYaw = ClampYaw(mYaw + dt * mYawRate);
        moved = true;
    }
    if (mPitchRate != 0.0f) {
        mPitch = ClampPitch(mPitch + dt * mPitchRate);
        moved = true;
    }
    if (moved) {
        UpdateDirection();
    }
}

void SimGunState::Read(KvBinaryReader& in) {
    const float advance = in.ReadF32();
    const float yaw = in.ReadF32();
    const float pitch = in.ReadF32();
    const float burstStart = in.ReadF32();
    const uint16_t shots = in.ReadU16();
    const float lastShot = in.ReadF32();
    const uint8_t trigger = in.ReadU8();
    // All fields are read before this test, so a record that ends early changes none of them.
    if (!in.Ok()) {
        return;
    }
    // Times that are not numbers would stop the burst arithmetic; they read as a gun at rest.
    mAdvanceTime = std::isfinite(advance) ? advance : -1.0f;
    mYaw = ClampYaw(yaw);
    mPitch = ClampPitch(pitch);
    // Only NaN is replaced; an infinite start is kept, as it compares like a burst that has not
    // begun.
    mBurstStartTime = std::isnan(burstStart) ? FLT_MAX : burstStart;
    mShotsFired = shots;
    mLastShotTime = std::isfinite(lastShot) ? lastShot : 0.0f;
    mTriggerHeld = trigger != 0 ? 1 : 0;
    UpdateDirection();
}

void SimGunState::Write(KvBinaryWriter& out) const {
    out.WriteF32(mAdvanceTime);
    out.WriteF32(mYaw);
    out.WriteF32(mPitch);
    out.WriteF32(mBurstStartTime);
    out.WriteU16(mShotsFired);
    out.WriteF32(mLastShotTime);
    out.WriteU8(mTriggerHeld);
}

bool SimGunState::ApplyUpdate(const KvGameMessage& message, int32_t first) {
    float yaw = 0.0f;
    float pitch = 0.0f;
    // Both angles are checked before either is stored, so a bad pitch cannot leave the yaw half
    // updated.
    if (!GunStateFloatParam(message, first, yaw) || !GunStateFloatParam(message, first + 1, pitch)) {
        return false;
    }
    // A late message is well formed, so the result is true although nothing moves. The negated
    // comparison also treats a NaN time as not newer.
    if (!(message.GetTime() > GetTimeStamp())) {
        return true;
    }
    SetTimeStamp(message.GetTime());
    mYaw = ClampYaw(yaw);
    mPitch = ClampPitch(pitch);
    UpdateDirection();
    return true;
}

void SimGunState::AppendTo(KvGameMessage* message) const {
    // Replaces the id the message was created with. Parameters already added stay in front of the
    // angles, which is why the reader passes the index of the first one.
    message->SetId(kMsgID_GunAim);
    message->AddFloat(mYaw);
    message->AddFloat(mPitch);
}

bool SimGunState::UpdateFrom(const KvGameObjectState& other) {
    const auto* state = dynamic_cast<const SimGunState*>(&other);
    if (!state) {
        return false;
    }
    const float now = GunStateNow();
    if (GetNotDue() == 0) {
        mYaw = state->mYaw;
        mPitch = state->mPitch;
        mLastChangeTime = now;
        return true;
    }
    bool taken = false;
    // Yaw is tested first, and taking it sets the change time to now. The pitch test then sees 0 s
    // elapsed and fails, so when both have turned, pitch waits for a later call more than 0.3 s
    // on.
    if (std::fabs(state->mYaw - mYaw) > kChangeThreshold && now - mLastChangeTime > kChangeInterval) {
        mYaw = state->mYaw;
        mLastChangeTime = now;
        taken = true;
    }
    if (std::fabs(state->mPitch - mPitch) > kChangeThreshold && now - mLastChangeTime > kChangeInterval) {
        mPitch = state->mPitch;
        mLastChangeTime = now;
        taken = true;
    }
    return taken;
}
