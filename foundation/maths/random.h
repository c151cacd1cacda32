#pragma once

#include <cstdint>

// The game's own random numbers: an additive lagged-Fibonacci generator over 55 values whose
// sequence is fixed by its seed, so replays and network peers draw the same values.
class KvRandom {
public:
    static constexpr int kTableSize = 55;
    static constexpr uint32_t kValueMask = 0x3FFFFFFF;

    // Seeds with the millisecond tick count, so each run differs.
    KvRandom();
    explicit KvRandom(uint32_t seed) { Seed(seed); }

    void Seed(uint32_t seed);
    // The value last given to Seed, for callers that reseed and restore.
    uint32_t GetSeed() const { return mSeed; }

    // 0 <= value < 2^30.
    uint32_t Next() {
        mIndex = (mIndex + 1) % kTableSize;
        mTable[mIndex] =
            (mTable[(mIndex + 54) % kTableSize] + mTable[(mIndex + 23) % kTableSize]) & kValueMask;
        return mTable[mIndex];
    }
    uint32_t NextRaw() { return Next(); }
    // [0, 1).
    float NextUnit();
    // Between the bounds, given in either order.
    float RangeFloat(float lo, float hi);
    // [lo, hi], both ends included, bounds in either order.
    int32_t RangeInt(int32_t lo, int32_t hi);
    // True when the draw is in the upper half.
    bool NextBool() { return Next() >= (1u << 29); }

private:
    uint32_t mSeed = 0;
    uint32_t mTable[kTableSize] = {};
    uint32_t mIndex = 0;
};

// The one generator the whole game draws from, on the main thread.
KvRandom& GetGlobalRandom();
