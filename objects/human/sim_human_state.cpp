/*
 * Holds one soldier's motion, aim, equipment and wound data and moves it between machines and
 * storage. Write and Read use a fixed binary record; AppendTo and ApplyUpdate send a shorter
 * selection through a game message. UpdateFrom runs on the last reported copy and decides whether
 * the live state differs enough to report again. The direction vectors are derived from the angles
 * and go stale until the matching update method runs. Read and ApplyUpdate check their input
 * before they change a member.
 */
#include "objects/human/sim_human_state.h"

#include <algorithm>
#include <cmath>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/objects/clock.h"
#include "objects/state_params.h"

namespace {

float HumanNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

} // namespace

float SimHumanState::WrapYaw(float yaw) {
    return StateWrapAngle(yaw);
}

// The NaN test has to come first, because std::clamp hands a NaN straight back. Infinities need no
// such care and end at the limit.
float SimHumanState::ClampPitch(float pitch) {
    if (std::isnan(pitch)) {
        return 0.0f;
    }
    return std::clamp(pitch, -kPitchLimit, kPitchLimit);
}

// The constructor relies on this to give the members without initializers their first values, so a
// new field of that kind belongs here too. mMessageTime is left alone: after a later Reset,
// messages no newer than the last one taken are still ignored.
int32_t SimHumanState::Reset() {
    mPositionTime = -1.0f;
    mPosition = KvVector3(1000.0f, 1000.0f, 1000.0f);
    mVelocity = KvVector3();
    mActionFlags = 0;
    mItemFlags = 0;
    mSelectedSlot = kNoSlot;
    mHeading = 0.0f;
    mLookYaw = 0.0f;
    mLookPitch = 0.0f;
    mFieldOfView = kHalfPi;
    mLevelId = 0;
    mPostureA = 0;
    mPostureB = 0;
    mHeadingVector = KvVector3(1.0f, 0.0f, 0.0f);
    mLookDirection = KvVector3(1.0f, 0.0f, 0.0f);
    mYawRate = 0.0f;
    mPitchRate = 0.0f;
    mLastSendTime = 0.0f;
    mWoundBits = 0;
    mFirstHitTime = FLT_MAX;
    mHitFlag = 1;
    mFlag345 = 0;
    mWeaponTimeA = FLT_MAX;
    mWeaponValue = 0;
    mWeaponTimeB = 0.0f;
    mWeaponByte = 0;
    mDefaultFieldOfView = kHalfPi;
    mMotionStyle = 0;
    mPostureFlag = 0;
    mSpare = 0;
    return 0;
}

void SimHumanState::UpdateHeadingVector() {
    mHeadingVector = KvVector3(std::cos(mHeading), std::sin(mHeading), 0.0f);
}

// The cosine of the pitch comes from sqrt(1 - sin²), which holds because a clamped pitch stays
// inside ±π/2, where the cosine is positive. A positive pitch points towards negative z: 0.2 gives
// about -0.199.
void SimHumanState::UpdateLookDirection() {
    const float s = std::sin(mLookPitch);
    const float c = FastSqrt(1.0f - s * s);
    mLookDirection = KvVector3(std::cos(mLookYaw) * c, std::sin(mLookYaw) * c, -s);
}

// acos yields only 0 to π, so the sign of y picks the half circle: (0, -1) gives π/2 first and
// then 2π - π/2 = 3π/2. An x outside [-1, 1] makes acos return NaN, hence the finite test.
void SimHumanState::UpdateHeadingFromCosSin() {
    float heading = std::acos(mHeadingVector.x);
    if (!std::isfinite(heading)) {
        heading = 0.0f;
    }
    if (mHeadingVector.y < 0.0f) {
        heading = kTwoPi - heading;
    }
    mHeading = heading;
}

void SimHumanState::UpdateAnglesFromDirection() {
    const KvVector3& d = mLookDirection;
    // Dividing by the horizontal length takes the pitch out of x; the clamp keeps rounding from
    // pushing the ratio outside the range acos accepts.
    const float c = std::clamp(d.x / FastSqrt(d.x * d.x + d.y * d.y), -1.0f, 1.0f);
    float yaw = std::acos(c);
    if (d.y < 0.0f) {
        yaw = kTwoPi - yaw;
    }
    mLookYaw = WrapYaw(yaw);
    mLookPitch = ClampPitch(-std::asin(std::clamp(d.z, -1.0f, 1.0f)));
}

// Moves the position along the velocity to the given time; an earlier time gives a negative dt and
// moves it back.
void SimHumanState::Extrapolate(float time, bool keepAngles) {
    const float dt = time - mPositionTime;
    mPositionTime = time;
    mPosition = KvVector3(mPosition.x + dt * mVelocity.x, mPosition.y + dt * mVelocity.y,
                          mPosition.z + dt * mVelocity.z);
    if (keepAngles) {
        return;
    }
    bool turned = false;
    if (mYawRate != 0.0f) {
        mLookYaw = WrapYaw(mLookYaw + dt * mYawRate);
        turned = true;
    }
    if (mPitchRate != 0.0f && !std::isnan(mPitchRate)) {
        mLookPitch = ClampPitch(mLookPitch + dt * mPitchRate);
        turned = true;
    }
    if (turned) {
        UpdateLookDirection();
    }
}

void SimHumanState::StopMotion() {
    mVelocity = KvVector3();
    mYawRate = 0.0f;
    mPitchRate = 0.0f;
}

// The low 28 bits mark bones and the top four hold the count. The old count is masked off first,
// since ORing 2 onto 1 would give 3. A bone hit again keeps its bit but still raises the count.
void SimHumanState::MarkWoundedBone(int32_t bone) {
    if (bone < 0 || bone > 21) {
        return;
    }
    const uint32_t count = std::min<uint32_t>(GetWoundCount() + 1, 15);
    mWoundBits = (mWoundBits & 0x0FFFFFFFu) | (1u << bone) | (count << 28);
}

void SimHumanState::NoteHitTime() {
    mHitFlag = 0;
    mFirstHitTime = std::min(mFirstHitTime, HumanNow());
}

// From the low end: two bits mPostureB, two bits mPostureA, three bits mMotionStyle, one bit
// mPostureFlag. B 1, A 2, style 5 and the flag set give 1 + 8 + 80 + 128 = 217, or 0xD9.
uint8_t SimHumanState::PackPosture() const {
    return static_cast<uint8_t>((mPostureB & 3u) | ((mPostureA & 3u) << 2) | ((mMotionStyle & 7u) << 4) |
                                (mPostureFlag != 0 ? 0x80u : 0u));
}

void SimHumanState::UnpackPosture(uint8_t packed) {
    mPostureB = packed & 3u;
    mPostureA = (packed >> 2) & 3u;
    mMotionStyle = (packed >> 4) & 7u;
    mPostureFlag = (packed >> 7) & 1u;
}

// Order and widths have to match Read, and the total has to stay at kStreamSize.
void SimHumanState::Write(KvBinaryWriter& out) const {
    out.WriteF32(mPositionTime);
    WriteStateVector(out, mPosition);
    WriteStateVector(out, mVelocity);
    out.WriteF32(mHeading);
    out.WriteF32(mLookYaw);
    out.WriteF32(mLookPitch);
    out.WriteF32(mFieldOfView);
    out.WriteF32(mDefaultFieldOfView);
    out.WriteU16(mActionFlags);
    out.WriteU8(mItemFlags);
    out.WriteU8(mSelectedSlot);
    out.WriteU32(mWoundBits);
    out.WriteF32(mFirstHitTime);
    out.WriteU8(mFlag345);
    out.WriteF32(mWeaponTimeA);
    out.WriteU16(mWeaponValue);
    out.WriteF32(mWeaponTimeB);
    out.WriteU8(mWeaponByte);
    out.WriteU8(mSpare);
    out.WriteU16(mLevelId);
    out.WriteU32(mMotionStyle);
    out.WriteU8(PackPosture());
    out.WriteF32(mLastSendTime);
}

void SimHumanState::Read(KvBinaryReader& in) {
    // Starting from a copy lets members outside the record, such as the turn rates and the message
    // time, survive the assignment at the end.
    SimHumanState read(*this);
    read.mPositionTime = in.ReadF32();
    read.mPosition = ReadStateVector(in);
    read.mVelocity = ReadStateVector(in);
    read.mHeading = in.ReadF32();
    read.mLookYaw = WrapYaw(in.ReadF32());
    read.mLookPitch = ClampPitch(in.ReadF32());
    read.mFieldOfView = in.ReadF32();
    read.mDefaultFieldOfView = in.ReadF32();
    read.mActionFlags = in.ReadU16();
    read.mItemFlags = in.ReadU8();
    read.mSelectedSlot = in.ReadU8();
    read.mWoundBits = in.ReadU32();
    read.mFirstHitTime = in.ReadF32();
    read.mFlag345 = in.ReadU8();
    read.mWeaponTimeA = in.ReadF32();
    read.mWeaponValue = in.ReadU16();
    read.mWeaponTimeB = in.ReadF32();
    read.mWeaponByte = in.ReadU8();
    read.mSpare = in.ReadU8();
    read.mLevelId = in.ReadU16();
    read.mMotionStyle = in.ReadU32();
    // This sets mMotionStyle again, so only the low three bits of the 32-bit value read just
    // before remain.
    read.UnpackPosture(in.ReadU8());
    read.mLastSendTime = in.ReadF32();
    // A short record leaves the state as it was; the caller sees the failed reader.
    if (!in.Ok()) {
        return;
    }
    *this = read;
    UpdateHeadingVector();
    UpdateLookDirection();
}

// Runs on the last reported state with the live one as argument, which must be a SimHumanState
// because the cast is unchecked. Returning false copies nothing, so small moves add up: drifting
// 0.8 per call along one axis gives squared distances of 0.64, 2.56 and 5.76, and the third
// exceeds the tolerance.
bool SimHumanState::UpdateFrom(const KvGameObjectState& other) {
    const auto& from = static_cast<const SimHumanState&>(other);
    bool changed = GetNotDue() == 0;
    if (KvVector3::Subtract(mPosition, from.mPosition).LengthSquared() > kPositionChange2) {
        changed = true;
    }
    const bool turned = KvVector3::Subtract(mVelocity, from.mVelocity).LengthSquared() > kVelocityChange2 ||
                        std::fabs(mLookYaw - from.mLookYaw) > kYawChange ||
                        std::fabs(mLookPitch - from.mLookPitch) > kPitchChange;
    if (turned) {
        const float now = HumanNow();
        // A turn or speed change held back here is not lost: the snapshot keeps its old values, so
        // the next call finds the difference again.
        if (now - mLastSendTime >= kThrottleInterval) {
            mLastSendTime = now;
            changed = true;
        }
    }
    if (mActionFlags != from.mActionFlags || mItemFlags != from.mItemFlags ||
        mSelectedSlot != from.mSelectedSlot || mLevelId != from.mLevelId || mPostureA != from.mPostureA ||
        mPostureB != from.mPostureB || mMotionStyle != from.mMotionStyle ||
        mPostureFlag != from.mPostureFlag ||
        std::fabs(mFieldOfView - from.mFieldOfView) >= kFieldOfViewChange) {
        changed = true;
    }
    if (!changed) {
        return false;
    }
    mPosition = from.mPosition;
    mVelocity = from.mVelocity;
    mLookYaw = from.mLookYaw;
    mLookPitch = from.mLookPitch;
    mActionFlags = from.mActionFlags;
    mItemFlags = from.mItemFlags;
    mSelectedSlot = from.mSelectedSlot;
    mFieldOfView = from.mFieldOfView;
    mLevelId = from.mLevelId;
    mPostureA = from.mPostureA;
    mPostureB = from.mPostureB;
    mMotionStyle = from.mMotionStyle;
    mPostureFlag = from.mPostureFlag;
    return true;
}

void SimHumanState::AppendTo(KvGameMessage* message) const {
    message->SetId(kMsgID_HumanState);
    message->AddBool(GetNotDue() != 0);
    message->AddFloat3(mPosition.x, mPosition.y, mPosition.z);
    message->AddFloat3(mVelocity.x, mVelocity.y, mVelocity.z);
    message->AddFloat(mLookYaw);
    message->AddFloat(mLookPitch);
    message->AddUShort(mActionFlags);
    message->AddUChar(mItemFlags);
    // kNoSlot, 255, goes out as -1 in the signed char, and ApplyUpdate casts it back.
    message->AddChar(static_cast<int8_t>(mSelectedSlot));
    message->AddFloat(mFieldOfView);
    message->AddUShort(mLevelId);
    message->AddUChar(PackPosture());
}

// Returns false for a damaged message but true for a late one. Types are matched first because the
// getters below depend on them, and the values are checked before the first member is written, so
// a refusal leaves the state as it was.
bool SimHumanState::ApplyUpdate(const KvGameMessage& message, int32_t first) {
    static constexpr uint16_t kLayout[] = {kClassId_KvBool,   kClassId_KvFloat3, kClassId_KvFloat3,
                                           kClassId_KvFloat,  kClassId_KvFloat,  kClassId_KvUShort,
                                           kClassId_KvUChar,  kClassId_KvChar,   kClassId_KvFloat,
                                           kClassId_KvUShort, kClassId_KvUChar};
    if (!StateParamsMatch(message, first, kLayout)) {
        return false;
    }
    // Older than what we have: not damage, just late.
    if (!(message.GetTime() > mMessageTime)) {
        return true;
    }
    KvVector3 position;
    KvVector3 velocity;
    if (!StateParamVector(message, first + 1, position) || !StateParamVector(message, first + 2, velocity)) {
        return false;
    }
    const float yaw = message.GetParam(first + 3)->GetFloat();
    const float pitch = message.GetParam(first + 4)->GetFloat();
    const float fieldOfView = message.GetParam(first + 8)->GetFloat();
    const uint8_t slot = static_cast<uint8_t>(message.GetParam(first + 7)->GetChar());
    const uint16_t level = message.GetParam(first + 9)->GetUShort();
    if (!std::isfinite(yaw) || !std::isfinite(pitch) || !std::isfinite(fieldOfView) ||
        (slot >= kSlotCount && slot != kNoSlot) || !StateLevelIsKnown(level)) {
        return false;
    }
    mMessageTime = message.GetTime();
    mPosition = position;
    mVelocity = velocity;
    mLookYaw = WrapYaw(yaw);
    mLookPitch = ClampPitch(pitch);
    UpdateLookDirection();
    mActionFlags = message.GetParam(first + 5)->GetUShort();
    mItemFlags = message.GetParam(first + 6)->GetUChar();
    mSelectedSlot = slot;
    mFieldOfView = fieldOfView;
    mLevelId = level;
    UnpackPosture(message.GetParam(first + 10)->GetUChar());
    return KvGameObjectState::ApplyUpdate(message, first);
}

bool SimHumanState::IsPlausibleUpdate(const KvGameMessage& message, float dt) const {
    // The negated comparison also catches NaN. An infinite dt would make each speed 0 and pass the
    // last test, so it is refused separately.
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        return false;
    }
    if (!(message.GetTime() > mMessageTime)) {
        return false;
    }
    KvVector3 position;
    // Index 2 is the position when an object id comes first and the state's own parameters start
    // at 1.
    if (!StateParamVector(message, 2, position)) {
        return false;
    }
    const KvVector3 step = KvVector3::Subtract(position, mPosition);
    if (!(step.LengthSquared() < kPlausibleDistance2)) {
        return false;
    }
    // The limit is about 64 per axis: a step of 3.74 in 0.05 seconds makes about 75 and fails,
    // although its squared length of 14 is below 15.
    return std::fabs(step.x / dt) <= kPlausibleSpeed && std::fabs(step.y / dt) <= kPlausibleSpeed &&
           std::fabs(step.z / dt) <= kPlausibleSpeed;
}
