/*
 * Checks the clocks on a fake source that moves only when told to, then on the real one after the
 * fake is destroyed.
 */
#include "platform/time/time.h"

#include <gtest/gtest.h>

#include "testsupport/platform/fake_time_source.h"

namespace {

TEST(PlatTime, MillisecondCounterWrapsAtTwoToThe32) {
    const uint64_t wrapMs = 1ull << 32;
    // Starts 2 ms before the wrap, so advancing 5 ms passes zero and ends at 3.
    TsFakeTimeSource clock((wrapMs - 2) * 1000000ull);
    uint32_t before = PlatGetMilliseconds();
    EXPECT_EQ(before, 0xFFFFFFFEu);
    clock.AdvanceMs(5);
    uint32_t after = PlatGetMilliseconds();
    EXPECT_EQ(after, 3u);
    EXPECT_EQ(after - before, 5u); // unsigned difference survives the wrap
}

TEST(PlatTime, PerfCounterAndCyclesFollowTheInjectedClock) {
    TsFakeTimeSource clock(1000, 3000000000ull, 0xFFFFFFF0ull);
    EXPECT_EQ(PlatGetPerfFrequency(), 1000000000);
    int64_t p0 = PlatGetPerfCounter();
    uint64_t c0 = PlatReadCycleCounter();
    clock.AdvanceMs(2000);
    EXPECT_EQ(PlatGetPerfCounter() - p0, 2000000000);
    // Two seconds at 3 GHz is 6000000000 cycles, more than 32 bits hold, so a truncated counter
    // would fail here.
    EXPECT_EQ(PlatReadCycleCounter() - c0, 6000000000ull);
}

TEST(PlatTime, SleepMovesTheInjectedClockInsteadOfWaiting) {
    TsFakeTimeSource clock;
    uint32_t t0 = PlatGetMilliseconds();
    PlatSleep(40);
    EXPECT_EQ(PlatGetMilliseconds() - t0, 40u);
    EXPECT_EQ(clock.SleptMs(), 40u);
}

TEST(PlatTime, RealClocksAreMonotonicAfterTheFakeIsGone) {
    { TsFakeTimeSource clock(5); }
    int64_t a = PlatGetPerfCounter();
    int64_t b = PlatGetPerfCounter();
    EXPECT_GT(a, 1000); // the real monotonic clock, not the fake's 5 ns
    // Equality is allowed, since two readings in a row may return the same nanosecond.
    EXPECT_LE(a, b);
    uint32_t period = 0;
    EXPECT_TRUE(PlatGetTimerMinPeriod(&period));
    EXPECT_EQ(period, 1u);
}

} // namespace
