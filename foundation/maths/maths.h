#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Scalar constants shared by the whole maths library.
inline constexpr float kPi = 3.141592653589793f;
inline constexpr float kHalfPi = 1.570796326795f;
inline constexpr float kTwoPi = 6.283185307178f;
inline constexpr float kSqrt2 = 1.414213562373f;
inline constexpr float kSqrt3 = 1.732050807569f;
inline constexpr double kEpsilonSquared = 1e-6 * 1e-6;

// Fast roots. Every length and normalisation of the maths library goes through these rather
// than the processor's root, so that replays and network peers see the same bits everywhere.
// Each table entry holds the top 10 mantissa bits of a root, indexed by the argument's exponent
// parity and top 9 mantissa bits.
inline constexpr int kFastRootTableSize = 1024;
inline constexpr uint32_t kFastRootMantissaMask = 0x7FE000;

struct KvFastRootTables {
    uint32_t mInvSqrt[kFastRootTableSize];
    uint32_t mSqrt[kFastRootTableSize];
    bool mBuilt;
};
extern KvFastRootTables gFastRootTables;

// Fills both tables once; later calls do nothing. Start-up calls it, and so does the maths
// library's own static initialisation, so code running after main has begun never sees empty
// tables.
void InitFastSqrtTables();

inline uint32_t FastRootTableIndex(uint32_t bits) {
    return (bits >> 14) & 0x3FF;
}

// About 1/sqrt(x) for a positive finite x, relative error below 1e-7 for normal floats. Zero
// gives a large finite value (about 2.93e19), not infinity. The refinement runs in double and
// rounds each step to float.
inline float FastInvSqrt(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t exponent = ((0xBE000000u - (bits & 0x7F800000u)) >> 1) & 0x7F800000u;
    const float y0 = std::bit_cast<float>(exponent | gFastRootTables.mInvSqrt[FastRootTableIndex(bits)]);
    const double xd = x;
    const float y1 = static_cast<float>((3.0 - static_cast<double>(y0) * y0 * xd) * y0 * 0.5);
    return static_cast<float>(static_cast<double>(y1) * (3.0 - static_cast<double>(y1) * y1 * xd) * 0.5);
}

// About sqrt(x), relative error below 1e-5; 0 for x below 2^-46, negative x and NaN.
inline float FastSqrt(float x) {
    if (!(x >= 1.4210855e-14f)) {
        return 0.0f;
    }
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t exponent = (((bits & 0x7F800000u) + 0x3F800000u) >> 1) & 0x7F800000u;
    const float y0 = std::bit_cast<float>(exponent | gFastRootTables.mSqrt[FastRootTableIndex(bits)]);
    return static_cast<float>((3.0 - static_cast<double>(y0) * y0 / x) * y0 * 0.5);
}

// |x| <= 1e-6, measured in double; exactly 1e-6 counts as near zero.
inline bool IsNearZero(float x) {
    return std::fabs(static_cast<double>(x)) <= 1e-6;
}

// To the nearest integer, ties to even (the processor's default conversion), never truncated.
// NaN and values outside 32 bits give INT32_MIN, as the processor's own conversion does.
inline int32_t RoundFloatToInt(float f) {
    const float r = std::nearbyint(f);
    if (!(r >= -2147483648.0f && r < 2147483648.0f)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(r);
}
