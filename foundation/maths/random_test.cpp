#include "foundation/maths/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace {

// The sequence written as a recurrence over its history: s[n] = s[n-1] + s[n-32] (mod 2^30),
// started from the seeding values t[k] = 31 t[k-1] + 1, which stand at s[k-55].
std::vector<uint32_t> RandomReferenceSequence(uint32_t seed, int count) {
    std::vector<uint64_t> s(55);
    uint64_t t = seed;
    s[0] = t;
    for (int k = 1; k < 55; ++k) {
        t = (t * 31 + 1) % (1ull << 30);
        s[k] = t;
    }
    std::vector<uint32_t> out;
    for (int n = 0; n < count; ++n) {
        const size_t i = s.size();
        s.push_back((s[i - 1] + s[i - 32]) % (1ull << 30));
        out.push_back(static_cast<uint32_t>(s.back()));
    }
    return out;
}

uint32_t RandomInverseOdd(uint32_t odd) {
    uint32_t inv = odd; // Newton's iteration doubles the correct low bits each step
    for (int i = 0; i < 5; ++i) {
        inv *= 2u - odd * inv;
    }
    return inv;
}

// A seed whose first draw is one of the 32 values that round to 2^30 as floats. The first
// draw is affine in the seed modulo 2^30, so it can be solved for.
bool RandomSeedForLargestDraw(uint32_t& seedOut) {
    const uint32_t mask = (1u << 30) - 1;
    const uint32_t c = KvRandom(0).Next();
    const uint32_t a = (KvRandom(1).Next() - c) & mask;
    const int shift = __builtin_ctz(a);
    for (uint32_t target = (1u << 30) - 32; target < (1u << 30); ++target) {
        const uint32_t diff = (target - c) & mask;
        if (diff & ((1u << shift) - 1)) {
            continue;
        }
        const uint32_t seed = ((diff >> shift) * RandomInverseOdd(a >> shift)) & (mask >> shift);
        if (KvRandom(seed).Next() == target) {
            seedOut = seed;
            return true;
        }
    }
    return false;
}

} // namespace

TEST(KvRandom, SeedFixesTheWholeSequence) {
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu, 0x40000000u}) {
        KvRandom r(seed);
        const std::vector<uint32_t> expected = RandomReferenceSequence(seed, 300);
        for (int n = 0; n < 300; ++n) {
            ASSERT_EQ(r.Next(), expected[n]) << "seed " << seed << " draw " << n;
        }
    }
}

TEST(KvRandom, ReseedingRestartsAndRemembersTheSeed) {
    KvRandom a(77);
    KvRandom b(1234);
    std::vector<uint32_t> first;
    for (int i = 0; i < 100; ++i) {
        first.push_back(a.Next());
        b.Next();
    }
    b.Seed(77);
    EXPECT_EQ(b.GetSeed(), 77u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(b.NextRaw(), first[i]);
    }
    // Seeds that agree in their low 30 bits but not in the top two still draw alike: only
    // the raw seed slot holds all 32 bits, and the recurrence never reads it.
    KvRandom c(5);
    KvRandom d(5u | 0xC0000000u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(c.Next(), d.Next());
    }
}

TEST(KvRandom, FirstDrawsOfKnownSeedsArePinned) {
    // Replays and network games depend on these values.
    struct Case {
        uint32_t seed;
        uint32_t draws[4];
    } cases[] = {
        {0u, {378793473u, 166387585u, 24256002u, 986886050u}},
        {12345u, {24754465u, 838991834u, 310546498u, 34868443u}},
    };
    for (const Case& c : cases) {
        KvRandom r(c.seed);
        for (uint32_t expected : c.draws) {
            EXPECT_EQ(r.Next(), expected) << "seed " << c.seed;
        }
    }
    KvRandom unit(12345u);
    EXPECT_EQ(unit.NextUnit(), 24754465.0f / 1073741824.0f);
}

TEST(KvRandom, DrawsStayInTheirRanges) {
    KvRandom r(2024);
    std::set<int32_t> seenSmall;
    for (int i = 0; i < 20000; ++i) {
        ASSERT_LT(r.Next(), 1u << 30);
        const float unit = r.NextUnit();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LT(unit, 1.0f);
        const float f = r.RangeFloat(2.0f, 1.0f);
        ASSERT_GE(f, 1.0f);
        ASSERT_LE(f, 2.0f);
        const int32_t k = r.RangeInt(5, 3);
        ASSERT_GE(k, 3);
        ASSERT_LE(k, 5);
        seenSmall.insert(k);
        ASSERT_EQ(r.RangeInt(7, 7), 7);
        ASSERT_EQ(r.RangeInt(-7, -7), -7);
    }
    EXPECT_EQ(seenSmall, (std::set<int32_t>{3, 4, 5}));
}

TEST(KvRandom, WideIntegerRangesStayInBounds) {
    struct Case {
        int32_t lo, hi;
    } cases[] = {{0, 65537}, {0, 100000}, {-1000000, 1000000}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}};
    KvRandom r(99);
    for (const Case& c : cases) {
        const int32_t lo = std::min(c.lo, c.hi);
        const int32_t hi = std::max(c.lo, c.hi);
        int32_t smallest = hi;
        int32_t largest = lo;
        for (int i = 0; i < 5000; ++i) {
            const int32_t k = r.RangeInt(c.lo, c.hi);
            ASSERT_GE(k, lo);
            ASSERT_LE(k, hi);
            smallest = std::min(smallest, k);
            largest = std::max(largest, k);
        }
        // The draws spread over the range rather than sticking to one end.
        EXPECT_LT(smallest, lo + (hi / 2 - lo / 2) / 2) << c.lo << ".." << c.hi;
        EXPECT_GT(largest, hi - (hi / 2 - lo / 2) / 2) << c.lo << ".." << c.hi;
    }
}

TEST(KvRandom, NarrowRangesUseTheTopFifteenBits) {
    // Same seeds, same draws: the integer and Boolean forms are fixed functions of the raw draw.
    KvRandom raw(31337);
    KvRandom drawn(31337);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t r = raw.Next();
        const int32_t expected = static_cast<int32_t>(((r >> 15) * 65538u) >> 15);
        ASSERT_EQ(drawn.RangeInt(0, 65537), expected);
        ASSERT_EQ(drawn.NextBool(), (raw.Next() >> 29) != 0);
    }
}

TEST(KvRandom, LargestDrawsStillGiveUnitValuesBelowOne) {
    uint32_t seed = 0;
    ASSERT_TRUE(RandomSeedForLargestDraw(seed));
    KvRandom raw(seed);
    ASSERT_GE(raw.Next(), (1u << 30) - 32);
    KvRandom unit(seed);
    const float u = unit.NextUnit();
    EXPECT_LT(u, 1.0f);
    EXPECT_GT(u, 0.9999999f);
    KvRandom ranged(seed);
    EXPECT_LT(ranged.RangeFloat(0.0f, 10.0f), 10.0f);
}

TEST(KvRandom, GlobalGeneratorIsOneInstance) {
    KvRandom& g = GetGlobalRandom();
    EXPECT_EQ(&g, &GetGlobalRandom());
    const uint32_t saved = g.GetSeed();
    g.Seed(42);
    EXPECT_EQ(g.Next(), KvRandom(42).Next());
    g.Seed(saved);
}
