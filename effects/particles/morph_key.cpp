/*
 * Streams a morph key as twelve four-byte fields in one fixed order, and blends two neighbouring
 * keys into target weights.
 */
#include "effects/particles/morph_key.h"

#include <algorithm>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

void KvMorphKey::Read(KvBinaryReader& in) {
    mWeightCount = in.ReadU32();
    mTime = in.ReadF32();
    mTarget = in.ReadU32();
    for (float* field : {&mValue, &mTension, &mContinuity, &mBias, &mA, &mB, &mC, &mD, &mTangent}) {
        *field = in.ReadF32();
    }
}

void KvMorphKey::Write(KvBinaryWriter& out) const {
    out.WriteU32(mWeightCount);
    out.WriteF32(mTime);
    out.WriteU32(mTarget);
    for (float field : {mValue, mTension, mContinuity, mBias, mA, mB, mC, mD, mTangent}) {
        out.WriteF32(field);
    }
}

void KvMorphKey::Interpolate(float f, const KvMorphKey& next, std::vector<float>& weights) const {
    std::fill_n(weights.begin(), std::min<size_t>(mWeightCount, weights.size()), 0.0f);
    const float u = ((mA * f + mB) * f + mC) * f + mD;
    const float span = next.mValue - mValue;
    // Equal values leave g at 0 and the whole weight on this key's target. Values 1 and 2 with u =
    // 1.25 give 0.75 and 0.25.
    const float g = span == 0.0f ? 0.0f : (u - mValue) / span;
    if (mTarget < weights.size()) {
        weights[mTarget] = 1.0f - g;
    }
    // Written last, so g stands when both keys name one target.
    if (next.mTarget < weights.size()) {
        weights[next.mTarget] = g;
    }
}
