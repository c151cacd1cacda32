/*
 * Turns a row of keys into blend weights over time. ComputeSpline fits a cubic between each pair
 * of neighbouring spline keys, and Evaluate uses the curve's place between two key values to share
 * the weight between their indices. The plain key only carries a time and a count.
 */
#include "effects/particles/spline_weight_key.h"

#include <algorithm>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

// Takes the keys as sorted by time; with none, both times keep what the caller put in.
void KvWeightKey::ComputeSpline(std::span<KvWeightKey* const> keys, float& firstTime, float& lastTime) {
    if (!keys.empty()) {
        firstTime = keys.front()->mTime;
        lastTime = keys.back()->mTime;
    }
}

void KvWeightKey::Evaluate(float, const KvWeightKey&, std::vector<float>&) const {}

void KvWeightKey::Read(KvBinaryReader& in) {
    mWeightCount = in.ReadU32();
    mTime = in.ReadF32();
}

void KvWeightKey::Write(KvBinaryWriter& out) const {
    out.WriteU32(mWeightCount);
    out.WriteF32(mTime);
}

namespace {

// The Kochanek-Bartels tangent. With tension, continuity and bias 0 it is the mean of both
// differences: values 0, 1, 4 give 1.5 + 0.5 = 2 at the middle key.
float SplineTangent(const KvSplineWeightKey& key, float previous, float next) {
    const float t = 1.0f - key.mTension;
    const float outgoing = t * (1.0f - key.mContinuity) * (1.0f - key.mBias) / 2.0f * (next - key.mValue);
    const float incoming = t * (1.0f + key.mContinuity) * (1.0f + key.mBias) / 2.0f * (key.mValue - previous);
    return outgoing + incoming;
}

} // namespace

void KvSplineWeightKey::ComputeSpline(std::span<KvWeightKey* const> keys, float& firstTime, float& lastTime) {
    KvWeightKey::ComputeSpline(keys, firstTime, lastTime);
    std::vector<KvSplineWeightKey*> splines;
    splines.reserve(keys.size());
    for (KvWeightKey* key : keys) {
        if (auto* spline = dynamic_cast<KvSplineWeightKey*>(key)) {
            splines.push_back(spline);
        }
    }
    const size_t count = splines.size();
    if (count < 2) {
        // A lone key has no neighbour to mirror and keeps its coefficients.
        return;
    }
    // The ends mirror their one neighbour, so the curve leaves and meets them straight.
    for (size_t k = 0; k < count; ++k) {
        const float v = splines[k]->mValue;
        const float previous = k == 0 ? 2.0f * v - splines[1]->mValue : splines[k - 1]->mValue;
        const float next = k + 1 == count ? 2.0f * v - splines[k - 1]->mValue : splines[k + 1]->mValue;
        splines[k]->mTangent = SplineTangent(*splines[k], previous, next);
    }
    // A separate pass, as each segment needs the following key's finished tangent. This is the
    // Hermite cubic: D is the key's value, and A + B + C + D comes to the following one's.
    for (size_t k = 0; k + 1 < count; ++k) {
        KvSplineWeightKey& key = *splines[k];
        const KvSplineWeightKey& following = *splines[k + 1];
        const float d = following.mValue - key.mValue;
        key.mA = following.mTangent + key.mTangent - 2.0f * d;
        key.mB = 3.0f * d - (2.0f * key.mTangent + following.mTangent);
        key.mC = key.mTangent;
        key.mD = key.mValue;
    }
}

void KvSplineWeightKey::Evaluate(float s, const KvWeightKey& next, std::vector<float>& weights) const {
    std::fill_n(weights.begin(), std::min<size_t>(mWeightCount, weights.size()), 0.0f);
    const auto* to = dynamic_cast<const KvSplineWeightKey*>(&next);
    const float span = to == nullptr ? 0.0f : to->mValue - mValue;
    // Values 2 and 6 with the curve at 3 give w = 0.25, so weights 0.75 and 0.25. Equal values, or
    // a next key of another kind, leave w at 0 and avoid the division.
    const float w = span == 0.0f ? 0.0f : (Curve(s) - mValue) / span;
    if (mWeightIndex < weights.size()) {
        weights[mWeightIndex] = 1.0f - w;
    }
    if (to != nullptr && to->mWeightIndex < weights.size()) {
        weights[to->mWeightIndex] = w;
    }
}

void KvSplineWeightKey::Read(KvBinaryReader& in) {
    KvWeightKey::Read(in);
    mWeightIndex = in.ReadU32();
    // The order must match Write. Coefficients are stored too, so a key read back has its curve
    // without ComputeSpline.
    for (float* field : {&mValue, &mTension, &mContinuity, &mBias, &mA, &mB, &mC, &mD, &mTangent}) {
        *field = in.ReadF32();
    }
}

void KvSplineWeightKey::Write(KvBinaryWriter& out) const {
    KvWeightKey::Write(out);
    out.WriteU32(mWeightIndex);
    for (float field : {mValue, mTension, mContinuity, mBias, mA, mB, mC, mD, mTangent}) {
        out.WriteF32(field);
    }
}
