#include "foundation/maths/random.h"

#include <chrono>

KvRandom::KvRandom() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    Seed(static_cast<uint32_t>(ms.count()));
}

void KvRandom::Seed(uint32_t seed) {
    mTable[0] = seed;
    for (int k = 1; k < kTableSize; ++k) {
        // Unsigned wrap-around keeps the product exact modulo 2^30.
        mTable[k] = (mTable[k - 1] * 31u + 1u) & kValueMask;
    }
    mIndex = kTableSize - 1;
    mSeed = seed;
}

float KvRandom::NextUnit() {
    const float unit = static_cast<float>(Next()) * 9.313226e-10f;
    // The 32 largest draws round up to 2^30 when converted to float; keep the result below 1.
    return unit < 1.0f ? unit : 0.99999994f;
}

float KvRandom::RangeFloat(float lo, float hi) {
    if (lo > hi) {
        const float t = lo;
        lo = hi;
        hi = t;
    }
    return NextUnit() * (hi - lo) + lo;
}

int32_t KvRandom::RangeInt(int32_t lo, int32_t hi) {
    if (lo > hi) {
        const int32_t t = lo;
        lo = hi;
        hi = t;
    }
    // The top 15 bits of the draw scale the span. In 64 bits so that spans wider than 65538,
    // which overflowed a 32-bit product, still land in [lo, hi]; narrower spans give the same
    // values as before.
    const int64_t top = static_cast<int64_t>(Next() / 32768u);
    const int64_t span = static_cast<int64_t>(hi) - lo + 1;
    return static_cast<int32_t>((top * span) / 32768 + lo);
}

KvRandom& GetGlobalRandom() {
    static KvRandom sRandom;
    return sRandom;
}
