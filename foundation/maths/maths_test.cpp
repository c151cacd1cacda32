/*
 * Checks the scalar helpers: rounding, table-driven square roots, the near-zero test and the
 * constants. The root tables are compared entry by entry with roots computed in double. The fast
 * roots are then compared bit for bit with references that find the exponent by plain arithmetic
 * but read the same gFastRootTables, so a wrong entry would slip through there; the table test and
 * the comparison with exact roots cover that.
 */
#include "foundation/maths/maths.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The top ten mantissa bits of a positive float, found by arithmetic rather than bit masks.
uint32_t MathsTopMantissaBits(float value) {
    int exponent = 0;
    const double m = std::frexp(static_cast<double>(value), &exponent) * 2.0; // [1, 2)
    // The ten bits go to the head of the 23-bit mantissa field: 1.41421 gives floor(424.15) = 424,
    // and 424 << 13 is 0x350000.
    return static_cast<uint32_t>(std::floor((m - 1.0) * 1024.0)) << 13;
}

// The table argument of entry i: [0.5, 1) in 1/1024 steps, then [1, 2) in 1/512 steps.
double MathsTableArgument(int i) {
    return i < 512 ? 0.5 * (1.0 + i / 512.0) : 1.0 + (i - 512) / 512.0;
}

float MathsFloatWithExponent(int biasedExponent, uint32_t mantissaBits) {
    return static_cast<float>(std::ldexp(1.0 + mantissaBits / 8388608.0, biasedExponent - 127));
}

int MathsBiasedExponent(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return static_cast<int>((bits >> 23) & 0xFF);
}

int MathsTableIndex(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    // The low exponent bit picks the half, the top nine mantissa bits the entry: 1.0 and 4.0
    // (exponents 127 and 129) share entry 512, while 2.0 falls on entry 0.
    return static_cast<int>(((bits >> 23) & 1) << 9 | ((bits >> 14) & 0x1FF));
}

// Reference forms of the two roots written from their definitions: the estimate's exponent
// as floor((380 - e) / 2) and floor((e + 127) / 2), then the refinement steps.
float MathsReferenceInvSqrt(float x) {
    const int e = MathsBiasedExponent(x);
    // For x = 4, e is 129, the new exponent is 251 / 2 = 125, and entry 512 gives 0.25 x 1.99902 =
    // 0.49976, just under the true 0.5. The dividend cannot go negative, so integer division is a
    // floor.
    const float y0 = MathsFloatWithExponent((380 - e) / 2, gFastRootTables.mInvSqrt[MathsTableIndex(x)]);
    // Each step turns a relative error d into about 1.5 d squared. Products are taken in double
    // and rounded to float once per step; another grouping could change the last bit and break the
    // exact comparison.
    const float y1 = static_cast<float>((3.0 - double(y0) * y0 * x) * y0 * 0.5);
    return static_cast<float>(double(y1) * (3.0 - double(y1) * y1 * x) * 0.5);
}

float MathsReferenceSqrt(float x) {
    // NaN fails every less-than comparison, so it needs its own check; zero and negative values
    // fall under the cutoff.
    if (std::isnan(x) || x < std::ldexp(1.0f, -46)) {
        return 0.0f;
    }
    const int e = MathsBiasedExponent(x);
    const float y0 = MathsFloatWithExponent((e + 127) / 2, gFastRootTables.mSqrt[MathsTableIndex(x)]);
    return static_cast<float>((3.0 - double(y0) * y0 / x) * y0 * 0.5);
}

template <typename Visit> void MathsSweepPositiveNormals(uint32_t stride, Visit visit) {
    // Consecutive bit patterns are consecutive floats, so every power of two is sampled about
    // equally, from the smallest normal up to but excluding infinity. A stride of 0 would never
    // end.
    for (uint64_t bits = 0x00800000u; bits < 0x7F800000u; bits += stride) {
        float x;
        const uint32_t b = static_cast<uint32_t>(bits);
        std::memcpy(&x, &b, 4);
        visit(x);
    }
}

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, 4) == 0;
}

TEST(KvRoundFloatToInt, NearestWithTiesToEvenNeverTruncates) {
    struct Case {
        float mIn;
        int32_t mOut;
    };
    // Truncation would turn 254.9 into 254. NaN and values beyond int32_t are expected as
    // INT32_MIN.
    const Case cases[] = {
        {0.5f, 0},           {1.5f, 2},
        {2.5f, 2},           {-0.5f, 0},
        {-1.5f, -2},         {1.4f, 1},
        {0.6f, 1},           {-0.6f, -1},
        {254.9f, 255},       {-2147483648.0f, INT32_MIN},
        {3.0e9f, INT32_MIN}, {std::nanf(""), INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundFloatToInt(c.mIn), c.mOut) << c.mIn;
    }
}

} // namespace

TEST(FastRootTables, EntriesHoldTheTopMantissaBitsOfTheRoots) {
    InitFastSqrtTables();
    EXPECT_EQ(gFastRootTables.mInvSqrt[0], 0x350000u); // 1/sqrt(0.5) = 1.41421
    // The root here is exactly 1.0, whose mantissa bits are 0, but the exponent formula yields one
    // power of two lower for this half. The largest ten-bit mantissa, 1.99902, stands in for 2.
    EXPECT_EQ(gFastRootTables.mInvSqrt[512], 0x7FE000u);
    EXPECT_EQ(gFastRootTables.mSqrt[512], 0u);
    for (int i = 0; i < kFastRootTableSize; ++i) {
        const double f = MathsTableArgument(i);
        const float r = static_cast<float>(1.0 / std::sqrt(f));
        const float s = static_cast<float>(std::sqrt(f));
        const uint32_t inv = r == 1.0f ? 0x7FE000u : MathsTopMantissaBits(r);
        EXPECT_EQ(gFastRootTables.mInvSqrt[i], inv) << "entry " << i;
        EXPECT_EQ(gFastRootTables.mSqrt[i], MathsTopMantissaBits(s)) << "entry " << i;
    }
}

TEST(FastRootTables, SecondInitialisationChangesNothing) {
    InitFastSqrtTables();
    const KvFastRootTables before = gFastRootTables;
    InitFastSqrtTables();
    EXPECT_EQ(std::memcmp(&before, &gFastRootTables, sizeof before), 0);
    // A rebuild from scratch lands on the same tables.
    gFastRootTables.mBuilt = false;
    // The filler shows that the tables are really rebuilt: if clearing mBuilt had no effect, these
    // bytes would survive. The comparison spans the whole struct, so mBuilt must be set again too.
    std::memset(gFastRootTables.mSqrt, 0xAB, sizeof gFastRootTables.mSqrt);
    InitFastSqrtTables();
    EXPECT_EQ(std::memcmp(&before, &gFastRootTables, sizeof before), 0);
}

TEST(FastRoots, MatchTheReferenceBitForBitAcrossTheFloatRange) {
    int mismatches = 0;
    MathsSweepPositiveNormals(997, [&](float x) {
        if (!SameBits(FastInvSqrt(x), MathsReferenceInvSqrt(x)) ||
            !SameBits(FastSqrt(x), MathsReferenceSqrt(x))) {
            if (++mismatches < 5) {
                ADD_FAILURE() << "x = " << x;
            }
        }
    });
    EXPECT_EQ(mismatches, 0);
}

TEST(FastRoots, StayWithinTheirErrorOfTheExactRoots) {
    double worstInv = 0.0;
    double worstSqrt = 0.0;
    MathsSweepPositiveNormals(331, [&](float x) {
        const double exact = 1.0 / std::sqrt(static_cast<double>(x));
        worstInv = std::max(worstInv, std::fabs(FastInvSqrt(x) - exact) / exact);
        // Below 2^-46 FastSqrt returns 0, a relative error of 1 that would swamp the maximum.
        if (x >= 1.4210855e-14f) {
            const double root = std::sqrt(static_cast<double>(x));
            worstSqrt = std::max(worstSqrt, std::fabs(FastSqrt(x) - root) / root);
        }
    });
    EXPECT_LT(worstInv, 1e-7);
    EXPECT_LT(worstSqrt, 1e-5);
}

TEST(FastRoots, EdgeCases) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float result;
        float expected;
    } cases[] = {
        {"sqrt 0", FastSqrt(0.0f), 0.0f},
        {"sqrt 1e-15", FastSqrt(1e-15f), 0.0f},
        {"sqrt just below 2^-46", FastSqrt(std::nextafter(1.4210855e-14f, 0.0f)), 0.0f},
        {"sqrt -4", FastSqrt(-4.0f), 0.0f},
        {"sqrt NaN", FastSqrt(nan), 0.0f},
        {"sqrt -inf", FastSqrt(-std::numeric_limits<float>::infinity()), 0.0f},
        {"sqrt 4", FastSqrt(4.0f), 2.0f},
        {"sqrt 1", FastSqrt(1.0f), 1.0f},
        {"sqrt 0.25", FastSqrt(0.25f), 0.5f},
        {"sqrt 100", FastSqrt(100.0f), 10.0f},
        {"inv 1", FastInvSqrt(1.0f), 1.0f},
        {"inv 0.25", FastInvSqrt(0.25f), 2.0f},
        {"inv 4", FastInvSqrt(4.0f), 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SameBits(c.result, c.expected)) << c.name << ": " << c.result;
    }
    EXPECT_GT(FastSqrt(1.4210855e-14f), 0.0f);
}

TEST(FastRoots, InverseRootOfZeroIsLargeButFinite) {
    // By the reference formula, exponent 380 / 2 = 190 and entry 0 give 2^63 x 1.41406 = 1.304e19;
    // with x = 0 each of the two steps only multiplies by 1.5, giving 2.93e19.
    const float r = FastInvSqrt(0.0f);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_NEAR(r, 2.93e19, 0.01e19);
    // A zero vector scaled by it stays zero.
    EXPECT_EQ(0.0f * r, 0.0f);
}

TEST(IsNearZero, BoundIsInclusiveAndMeasuredInDouble) {
    struct Case {
        float x;
        bool near;
    } cases[] = {
        {0.0f, true},           {-0.0f, true},
        {1e-6f, true},          {-1e-6f, true}, // 1e-6f lies just below the double 1e-6
        {1.0000001e-6f, false}, {-1.0000001e-6f, false},
        {1e-3f, false},         {std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNearZero(c.x), c.near) << c.x;
    }
}

TEST(MathsConstants, RoundedToFloat) {
    EXPECT_EQ(kPi, 3.1415927f);
    EXPECT_EQ(kHalfPi, static_cast<float>(M_PI / 2));
    EXPECT_EQ(kTwoPi, static_cast<float>(2 * M_PI));
    EXPECT_EQ(kSqrt2, static_cast<float>(std::sqrt(2.0)));
    EXPECT_EQ(kSqrt3, static_cast<float>(std::sqrt(3.0)));
    EXPECT_DOUBLE_EQ(kEpsilonSquared, 1e-12);
}
