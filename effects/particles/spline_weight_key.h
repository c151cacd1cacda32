#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class KvBinaryReader;
class KvBinaryWriter;

// A key of a weight curve: at its time the curve stands somewhere, and between it and the next
// key the curve splits a weight of 1 between slots of a weight array. The base curve is flat and
// writes no weights.
class KvWeightKey {
public:
    static constexpr size_t kStreamBytes = 8;

    KvWeightKey() = default;
    KvWeightKey(const KvWeightKey&) = default;
    KvWeightKey& operator=(const KvWeightKey&) = default;
    virtual ~KvWeightKey() = default;

    virtual void SetWeightCount(uint32_t count) { mWeightCount = count; }
    // Fills the keys' curves for the ordered keys and gives back the first and the last key's time.
    virtual void ComputeSpline(std::span<KvWeightKey* const> keys, float& firstTime, float& lastTime);
    virtual void Evaluate(float s, const KvWeightKey& next, std::vector<float>& weights) const;
    // Short reads leave the reader failed; the caller checks once for the record.
    virtual void Read(KvBinaryReader& in);
    virtual void Write(KvBinaryWriter& out) const;

    float mTime = 0.0f;
    uint32_t mWeightCount = 0;
};

// A key whose values are joined by a tension, continuity and bias spline: between this key and
// the next, how far the curve has gone from this value to the next gives the next key's slot its
// share of the weight.
class KvSplineWeightKey : public KvWeightKey {
public:
    // Twelve fields of four bytes.
    static constexpr size_t kStreamBytes = 48;

    // Every key's tangent and the cubic of the segment starting at it. The key times take no part,
    // and keys of another kind are passed over.
    void ComputeSpline(std::span<KvWeightKey* const> keys, float& firstTime, float& lastTime) override;
    // Clears the first weight-count weights, then gives this key's slot 1 - w and the next key's
    // w (the next key's write wins on one slot). Two keys of one value leave the whole weight
    // here. Slots past the array are not written.
    void Evaluate(float s, const KvWeightKey& next, std::vector<float>& weights) const override;
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    // The segment's curve at s in [0, 1].
    float Curve(float s) const { return ((mA * s + mB) * s + mC) * s + mD; }

    uint32_t mWeightIndex = 0;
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
