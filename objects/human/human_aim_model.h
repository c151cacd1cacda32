#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

class KvBinaryReader;
class KvBinaryWriter;

// What the aim model reads of its soldier each frame.
struct HumanAimInputs {
    // Action bits and wound bits of the soldier's live state.
    uint16_t mActionFlags = 0;
    uint32_t mWoundBits = 0;
    // The motion's posture: 0, 1 or 2.
    int32_t mPosture = 0;
    // How fast the soldier turns its view, radians per second.
    float mTurnRate = 0.0f;
    // Aiming skill, 0 to 8.
    float mSkill = 0.0f;
};

// A soldier's weapon aim: a spread that jumps when the soldier moves, changes posture, turns
// quickly or fires and recovers towards a target set by what it does, at a rate set by its
// skill, its wounds and its weapon; each shot strays inside it from where the last one went, and
// the aim sways in a slow figure of eight scaled by it. Spread is in 1/1500 of the tangent of the
// aim angle.
class HumanAimModel {
public:
    static constexpr float kMaxSpread = 1500.0f;
    static constexpr int32_t kRows = 4;
    static constexpr int32_t kColumns = 3;
    static constexpr int32_t kSamples = 5;
    static constexpr int32_t kSteps = 5;
    static constexpr float kSamplePeriod = 0.05f;
    static constexpr float kSwayPeriod = 3.0f;
    static constexpr size_t kRecordSize = 188;

    // The record, saved as it is laid out here.
    struct Record {
        float mTargetSpread = 0.0f;
        float mCurrentSpread = 0.0f;
        float mOffsetDecayRate = 0.0f;
        float mAimTable[kRows][kColumns] = {};
        float mSamples[kSamples] = {};
        int32_t mSampleIndex = 0;
        struct Step {
            float mThreshold = 0.0f;
            float mMultiplier = 0.0f;
        } mSteps[kSteps];
        float mReserved = 0.0f;
        float mLastAverage = 0.0f;
        int32_t mLastStep = 0;
        uint8_t mSettled = 0;
        float mRecoveryRate = 0.0f;
        float mWeaponFactor = 1.0f;
        float mSwaySine = 0.0f;
        float mSwayCosine = 0.0f;
        uint8_t mSwayMirrored = 0;
        float mSmoothedSine = 0.0f;
        float mSmoothedCosine = 0.0f;
        float mSwayX = 0.0f;
        float mSwayY = 0.0f;
        float mOffsetRadius = 0.0f;
        float mOffsetAngle = 0.0f;
    };

    void Initialize();
    void Update(const HumanAimInputs& inputs);
    // Recoil and other disturbances; a negative amount is ignored.
    void AddSpread(float amount);
    // The next shot's direction in the weapon's frame (x forward).
    void GetAimDirection(KvVector3& out);
    bool IsSettled() const { return mRecord.mSettled != 0; }
    float GetSpreadFraction() const { return mRecord.mCurrentSpread / kMaxSpread; }
    void SetAimTableEntry(int32_t row, int32_t column, float value);
    void SetTurnRateStep(int32_t index, float threshold, float multiplier);
    void SetWeaponFactor(float value) { mRecord.mWeaponFactor = value; }

    // 188 bytes; a record that falls short fails the reader and changes nothing. Values out of
    // their range are brought into it.
    void Read(KvBinaryReader& in);
    void Write(KvBinaryWriter& out) const;

    const Record& GetRecord() const { return mRecord; }

private:
    Record mRecord;
    float mNextSampleTime = 0.0f;
};
