#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class KvBinaryReader;
class KvBinaryWriter;

// A key of a morph geometry's weight curve: at its time the curve stands at its value, and between
// it and the next key a cubic in the interval parameter splits a weight of 1 between the two
// keys' targets.
class KvMorphKey {
public:
    // Thirteen fields of four bytes.
    static constexpr size_t kStreamBytes = 52;

    // Short reads leave the reader failed; the caller checks once for the record.
    void Read(KvBinaryReader& in);
    void Write(KvBinaryWriter& out) const;

    // Clears the first weight-count weights, then gives this key's target 1 - g and the next
    // key's g, where g is how far the cubic at f has gone from this value to the next. Two
    // keys of one value leave the whole weight here. Weights past the array are not written.
    void Interpolate(float f, const KvMorphKey& next, std::vector<float>& weights) const;

    uint32_t mWeightCount = 0;
    float mTime = 0.0f;
    uint32_t mTarget = 0;
    float mValue = 0.0f;
    float mTension = 0.0f;
    float mContinuity = 0.0f;
    float mBias = 0.0f;
    float mA = 0.0f;
    float mB = 0.0f;
    float mC = 0.0f;
    float mD = 0.0f;
    float mTangent = 0.0f;
};
