/*
 * Keeps the state behind a soldier's weapon spread, frame by frame, and draws shot directions from
 * it. Update lets the spread decay, takes a new target from the posture and action table, scales
 * it by recent turning, then moves the sway; GetAimDirection reads that spread and sway and stores
 * the shot's offset for the next one. Both rely on the offset radius never exceeding the current
 * spread. Initialize has to come before the first Update, and Write and Read must go through the
 * fields in the same order.
 */
#include "objects/human/human_aim_model.h"

#include <algorithm>
#include <cmath>

#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human_state.h"

namespace {

// 1500 / 2 gives a decay of 750 per second, so even the widest shot offset is gone after two
// seconds.
constexpr float kOffsetDecayDivisor = 2.0f;
// A shot moves at most three quarters of the way from the last offset radius to the spread, which
// keeps the new radius inside the spread.
constexpr float kRandomOffsetFactor = 0.75f;
constexpr float kMinRandomSpread = 1.0f / 1500.0f;
constexpr float kSettledMargin = 1.01f;

// Both ends are included. Bone numbers must stay below 32, as a wider shift of a 32-bit value is
// undefined.
uint32_t AimBoneBits(int32_t first, int32_t last) {
    uint32_t bits = 0;
    for (int32_t bone = first; bone <= last; ++bone) {
        bits |= 1u << bone;
    }
    return bits;
}

// How much slower a wounded soldier settles: the worst wound decides.
float AimWoundFactor(uint32_t woundBits) {
    // With the top four bits clear the soldier counts as unwounded, whatever the bone bits say.
    if ((woundBits >> 28) == 0) {
        return 1.0f;
    }
    // Tested from the largest factor down, so a soldier hit in head and leg gets 3, not 1.75.
    if (woundBits & AimBoneBits(kHumanBoneNeckFirst, kHumanBoneHead)) {
        return 3.0f;
    }
    if (woundBits & AimBoneBits(kHumanBoneArmFirst, kHumanBoneArmLast)) {
        return 2.0f;
    }
    if (woundBits & AimBoneBits(kHumanBoneLegFirst, kHumanBoneLegLast)) {
        return 1.75f;
    }
    // A wound is flagged but on none of the bones above.
    return 1.5f;
}

// Postures other than 1 and 2 fall into column 0, so the result is a valid table index.
int32_t AimColumn(int32_t posture) {
    return posture == 2 ? 2 : posture == 1 ? 1 : 0;
}

int32_t AimRow(uint16_t actions, int32_t column) {
    if ((actions & 0x0F) == 0) {
        return 3;
    }
    // Row 0 needs both bits. Column 2 has no use for it: 0x11 there goes on to the test below and
    // gives row 1.
    const uint16_t fastForward = SimHumanState::kActionForward | SimHumanState::kActionSpeed2;
    if ((actions & fastForward) == fastForward && column != 2) {
        return 0;
    }
    return (actions & SimHumanState::kActionSpeed3) ? 2 : 1;
}

// std::clamp hands a NaN back unchanged, so it is made 0 first and then brought into the range.
float AimClamp(float value, float lo, float hi) {
    return std::clamp(std::isnan(value) ? 0.0f : value, lo, hi);
}

} // namespace

// Leaves the turn-rate steps and the recovery rate as they were; Update works out the rate by
// itself, but the steps must be set through SetTurnRateStep.
void HumanAimModel::Initialize() {
    Record& r = mRecord;
    r.mSampleIndex = 0;
    r.mCurrentSpread = 0.0f;
    r.mOffsetRadius = 0.0f;
    r.mOffsetAngle = 0.0f;
    r.mSmoothedSine = 0.0f;
    r.mSmoothedCosine = 0.0f;
    r.mOffsetDecayRate = kMaxSpread / kOffsetDecayDivisor;
    r.mTargetSpread = 1.0f;
    std::fill(std::begin(r.mSamples), std::end(r.mSamples), 0.0f);
    for (auto& row : r.mAimTable) {
        std::fill(std::begin(row), std::end(row), 0.0f);
    }
    r.mWeaponFactor = 1.0f;
}

void HumanAimModel::AddSpread(float amount) {
    // Written as a negation so that NaN, which fails every comparison, is turned away too.
    if (!(amount >= 0.0f)) {
        return;
    }
    mRecord.mCurrentSpread = std::min(mRecord.mCurrentSpread + amount, kMaxSpread);
}

void HumanAimModel::SetAimTableEntry(int32_t row, int32_t column, float value) {
    if (row >= 0 && row < kRows && column >= 0 && column < kColumns) {
        mRecord.mAimTable[row][column] = value;
    }
}

void HumanAimModel::SetTurnRateStep(int32_t index, float threshold, float multiplier) {
    if (index >= 0 && index < kSteps) {
        mRecord.mSteps[index] = {threshold, multiplier};
    }
}

void HumanAimModel::Update(const HumanAimInputs& inputs) {
    Record& r = mRecord;
    const float dt = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;

    // The loss is proportional to the spread, so it decays exponentially with a time constant of
    // kMaxSpread / mRecoveryRate seconds. The rate is the one stored by the previous frame.
    float spread = r.mCurrentSpread - dt * r.mRecoveryRate * (r.mCurrentSpread / kMaxSpread);
    if (spread < r.mOffsetRadius) {
        r.mOffsetRadius = spread;
    }
    spread = std::min(spread, kMaxSpread);
    r.mCurrentSpread = std::max(spread, r.mTargetSpread);

    const float skill = AimClamp(inputs.mSkill, 0.0f, 8.0f);
    // Skill 8 gives a divisor of 1 and skill 0 one of 2. A head wound at skill 8 makes the rate
    // 1500 / 3 = 500, a time constant of three seconds.
    r.mRecoveryRate =
        kMaxSpread / (AimWoundFactor(inputs.mWoundBits) * r.mWeaponFactor * ((8.0f - skill) * 0.125f + 1.0f));

    const int32_t column = AimColumn(inputs.mPosture);
    float target = r.mAimTable[AimRow(inputs.mActionFlags, column)][column];
    // At most one sample per 0.05 s goes into the ring, so five of them cover about a quarter of a
    // second at ordinary frame rates.
    if (now > mNextSampleTime) {
        r.mSampleIndex = (r.mSampleIndex + 1) % kSamples;
        // The sign is dropped so that turning left and right in quick succession does not average
        // out to nothing.
        r.mSamples[r.mSampleIndex] = std::fabs(inputs.mTurnRate);
        mNextSampleTime = now + kSamplePeriod;
    }
    float sum = 0.0f;
    for (float sample : r.mSamples) {
        sum += sample;
    }
    // 0.2 is 1 / kSamples; the two must change together.
    const float average = sum * 0.2f;
    if (average > 0.0f) {
        for (int32_t i = 0; i < kSteps; ++i) {
            // The first step whose threshold lies above the average wins, so thresholds have to
            // ascend with the index. An average at or above them all leaves the target unscaled.
            if (r.mSteps[i].mThreshold > average) {
                target *= r.mSteps[i].mMultiplier;
                r.mLastStep = i;
                r.mLastAverage = average;
                break;
            }
        }
    }
    r.mTargetSpread = AimClamp(target, 0.0f, kMaxSpread);
    // A higher target lifts the spread at once; a lower one is reached through the decay.
    r.mCurrentSpread = std::min(std::max(r.mCurrentSpread, r.mTargetSpread), kMaxSpread);
    // Measured against row 1, column 0 whatever the soldier does now: an entry of 5 counts as
    // settled up to 5.05.
    r.mSettled = r.mCurrentSpread <= kSettledMargin * r.mAimTable[1][0] ? 1 : 0;

    // The cap by the spread comes last, since GetAimDirection needs a radius no larger than the
    // spread.
    r.mOffsetRadius = std::min(std::max(r.mOffsetRadius - dt * r.mOffsetDecayRate, 0.0f), r.mCurrentSpread);

    float phase = std::fmod(now, kSwayPeriod) / kSwayPeriod;
    r.mSwayMirrored = phase > 0.5f ? 1 : 0;
    if (r.mSwayMirrored) {
        // The second half of the cycle runs the angle backwards and the sign below flips both
        // axes. Sideways the motion then carries on while the vertical part changes side, which
        // makes the second loop of the eight. At 1.8 s the phase is 0.6, mirrored to 0.4.
        phase = 1.0f - phase;
    }
    const float angle = phase * kTwoPi * 2.0f;
    r.mSwaySine = std::sin(angle);
    // One minus the cosine starts and ends each loop at zero, so the sign can flip there without a
    // jump.
    r.mSwayCosine = 1.0f - std::cos(angle);
    r.mSmoothedSine += (r.mSwaySine - r.mSmoothedSine) * 0.5f;
    r.mSmoothedCosine += (r.mSwayCosine - r.mSmoothedCosine) * 0.5f;
    const float sign = r.mSwayMirrored ? -1.0f : 1.0f;
    r.mSwayX = sign * r.mSmoothedSine * r.mCurrentSpread;
    r.mSwayY = sign * r.mSmoothedCosine * r.mCurrentSpread;
}

void HumanAimModel::GetAimDirection(KvVector3& out) {
    Record& r = mRecord;
    KvVector3 direction;
    // With next to no spread there is no random part, and the shot follows the sway alone.
    if (r.mCurrentSpread < kMinRandomSpread) {
        direction = KvVector3(1.0f, -r.mSwayX / kMaxSpread, -r.mSwayY / kMaxSpread);
    } else {
        KvRandom& random = GetGlobalRandom();
        const float a = kTwoPi * random.NextUnit();
        // With a spread of 600 and a last radius of 200 the step is at most 0.75 * 400 = 300, so
        // the new radius is at most 500.
        const float m = random.NextUnit() * (r.mCurrentSpread - r.mOffsetRadius) * kRandomOffsetFactor;
        const float y = std::cos(r.mOffsetAngle) * r.mOffsetRadius + std::cos(a) * m;
        const float z = std::sin(r.mOffsetAngle) * r.mOffsetRadius + std::sin(a) * m;
        // The sum goes back to polar form because Update shrinks the radius and leaves the angle
        // alone.
        r.mOffsetAngle = std::atan2(z, y);
        r.mOffsetRadius = std::sqrt(y * y + z * z);
        direction = KvVector3(1.0f, y / kMaxSpread, z / kMaxSpread);
    }
    const float scale = FastInvSqrt(direction.LengthSquared());
    out = KvVector3(direction.x * scale, direction.y * scale, direction.z * scale);
}

void HumanAimModel::Write(KvBinaryWriter& out) const {
    const Record& r = mRecord;
    // The owner word of the record: never a pointer on disk.
    out.WriteU32(0);
    out.WriteF32(r.mTargetSpread);
    out.WriteF32(r.mCurrentSpread);
    out.WriteF32(r.mOffsetDecayRate);
    for (const auto& row : r.mAimTable) {
        for (float value : row) {
            out.WriteF32(value);
        }
    }
    for (float sample : r.mSamples) {
        out.WriteF32(sample);
    }
    out.WriteI32(r.mSampleIndex);
    for (const auto& step : r.mSteps) {
        out.WriteF32(step.mThreshold);
        out.WriteF32(step.mMultiplier);
    }
    out.WriteF32(r.mReserved);
    out.WriteF32(r.mLastAverage);
    out.WriteI32(r.mLastStep);
    out.WriteU8(r.mSettled);
    // Padding that brings the next float back to a multiple of four bytes.
    out.WriteZeros(3);
    out.WriteF32(r.mRecoveryRate);
    out.WriteF32(r.mWeaponFactor);
    out.WriteF32(r.mSwaySine);
    out.WriteF32(r.mSwayCosine);
    out.WriteU8(r.mSwayMirrored);
    out.WriteZeros(3);
    out.WriteF32(r.mSmoothedSine);
    out.WriteF32(r.mSmoothedCosine);
    out.WriteF32(r.mSwayX);
    out.WriteF32(r.mSwayY);
    out.WriteF32(r.mOffsetRadius);
    out.WriteF32(r.mOffsetAngle);
}

void HumanAimModel::Read(KvBinaryReader& in) {
    // Spreads and offsets stay inside the largest spread, rates and factors positive and finite,
    // indices inside their tables.
    const auto spread = [&] { return AimClamp(in.ReadF32(), 0.0f, kMaxSpread); };
    const auto signedSpread = [&] { return AimClamp(in.ReadF32(), -kMaxSpread, kMaxSpread); };
    const auto unit = [&] { return AimClamp(in.ReadF32(), -2.0f, 2.0f); };
    const auto positive = [&] { return AimClamp(in.ReadF32(), 0.0f, 1.0e6f); };
    // Filled apart from mRecord, so that a failed read can be dropped whole.
    Record r;
    (void)in.ReadU32();
    r.mTargetSpread = spread();
    r.mCurrentSpread = spread();
    r.mOffsetDecayRate = positive();
    for (auto& row : r.mAimTable) {
        for (float& value : row) {
            value = spread();
        }
    }
    for (float& sample : r.mSamples) {
        sample = positive();
    }
    // Update indexes the samples with this value, so it must lie inside the ring.
    r.mSampleIndex = std::clamp(in.ReadI32(), 0, kSamples - 1);
    for (auto& step : r.mSteps) {
        step.mThreshold = positive();
        step.mMultiplier = positive();
    }
    r.mReserved = positive();
    r.mLastAverage = positive();
    r.mLastStep = std::clamp(in.ReadI32(), 0, kSteps - 1);
    r.mSettled = in.ReadU8() != 0 ? 1 : 0;
    (void)in.ReadU8(), (void)in.ReadU8(), (void)in.ReadU8();
    r.mRecoveryRate = positive();
    // Update divides by this factor, so zero is not let through.
    r.mWeaponFactor = AimClamp(in.ReadF32(), 0.01f, 100.0f);
    r.mSwaySine = unit();
    r.mSwayCosine = unit();
    r.mSwayMirrored = in.ReadU8() != 0 ? 1 : 0;
    (void)in.ReadU8(), (void)in.ReadU8(), (void)in.ReadU8();
    r.mSmoothedSine = unit();
    r.mSmoothedCosine = unit();
    r.mSwayX = signedSpread();
    r.mSwayY = signedSpread();
    r.mOffsetRadius = spread();
    r.mOffsetAngle = AimClamp(in.ReadF32(), -kTwoPi, kTwoPi);
    if (!in.Ok()) {
        return;
    }
    mRecord = r;
    // The sample time is not part of the record. Zero makes the next Update with a game time above
    // zero take a sample, instead of waiting for a time set before the load.
    mNextSampleTime = 0.0f;
}
