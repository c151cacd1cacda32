/*
 * Drives the timer set and its array on a fake clock, so the tick counts come out exact instead of
 * depending on the machine. Two movements are kept apart: a step per clock reading, which gives
 * Initialize something to measure the counter rate against, and explicit advances between Start
 * and Stop, which are the intervals under test. The step is therefore set before Initialize is
 * called. The last test works on the bare array, whose growth the set relies on for indexes past
 * its count.
 */
#include "foundation/system/perf_timer_set.h"

#include <gtest/gtest.h>

#include "testsupport/platform/fake_time_source.h"

namespace {

TEST(PerfTimerSet, MeasuresTheCounterRateAgainstThePerformanceCounter) {
    TsFakeTimeSource clock(0, 3000000000ull);
    clock.SetStepPerRead(10000); // every performance-counter reading moves time 10 us
    EXPECT_DOUBLE_EQ(MeasureTicksPerSecond(), 3.0e9);
}

TEST(PerfTimerSet, InitializeSizesAndResetsTheTimers) {
    TsFakeTimeSource clock(0, 2000000000ull);
    clock.SetStepPerRead(1000);
    KvPerfTimerSet set;
    EXPECT_FALSE(set.IsInitialised());
    set.Initialize(3);
    EXPECT_TRUE(set.IsInitialised());
    EXPECT_DOUBLE_EQ(set.GetTicksPerSecond(), 2.0e9);
    EXPECT_EQ(set.GetReadOverhead(), 0u); // the fake counter does not move between two reads
    EXPECT_EQ(set.GetTimers().GetCount(), 3);
    EXPECT_EQ(set.GetTimers().GetCapacity(), 3);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(set.GetTimer(i).mSamples, 0);
        EXPECT_EQ(set.GetTimer(i).mTotalTicks, 0u);
    }

    // A size of zero still leaves storage for one timer, so capacity and count differ here: 1 and
    // 0.
    KvPerfTimerSet empty;
    empty.Initialize(0);
    EXPECT_EQ(empty.GetTimers().GetCapacity(), 1);
    EXPECT_EQ(empty.GetTimers().GetCount(), 0);
}

TEST(PerfTimerSet, StopAccumulatesIntervalsInTicksAndMilliseconds) {
    TsFakeTimeSource clock(0, 2000000000ull);
    clock.SetStepPerRead(1000);
    KvPerfTimerSet set;
    set.Initialize(2);

    // At 2 GHz, 5 ms is 10,000,000 ticks and 15 ms is 30,000,000. The last interval overwrites
    // mLastTicks while the total adds up to 40,000,000 ticks, or 20 ms over two samples.
    set.Start(1);
    clock.AdvanceMs(5);
    set.Stop(1);
    set.Start(1);
    clock.AdvanceMs(15);
    set.Stop(1);
    // The reference is held across the Reset below, so the later checks read the live timer and
    // not a copy.
    const KvPerfTimer& t = set.GetTimer(1);
    EXPECT_EQ(t.mSamples, 2);
    EXPECT_EQ(t.mLastTicks, 30000000u);
    EXPECT_EQ(t.mTotalTicks, 40000000u);
    EXPECT_DOUBLE_EQ(t.mLastMilliseconds, 15.0);
    EXPECT_DOUBLE_EQ(t.mTotalMilliseconds, 20.0);
    EXPECT_DOUBLE_EQ(t.mTotalMilliseconds / t.mSamples, 10.0);
    EXPECT_EQ(set.GetTimer(0).mSamples, 0);

    set.Reset(1);
    EXPECT_EQ(t.mSamples, 0);
    EXPECT_EQ(t.mTotalTicks, 0u);
    EXPECT_EQ(t.mLastTicks, 0u);
    EXPECT_DOUBLE_EQ(t.mTotalMilliseconds, 0.0);
    EXPECT_NE(t.mEndTicks, 0u); // start and end survive a reset
}

TEST(PerfTimerSet, AnIntervalLongerThan2To32TicksIsMeasuredWhole) {
    // Three seconds at 2 GHz is 6e9 ticks, starting just below 2^32: a 32-bit difference would
    // report about 0.85 seconds.
    TsFakeTimeSource clock(0, 2000000000ull, 0xFFFFFF00ull);
    clock.SetStepPerRead(1000);
    KvPerfTimerSet set;
    set.Initialize(1);
    // The counter starts 256 ticks short of 2^32, so the interval also crosses that boundary.
    set.Start(0);
    clock.AdvanceMs(3000);
    set.Stop(0);
    EXPECT_EQ(set.GetTimer(0).mLastTicks, 6000000000ull);
    EXPECT_DOUBLE_EQ(set.GetTimer(0).mLastMilliseconds, 3000.0);
}

TEST(PerfTimerSet, ReadOverheadIsTakenOffAndNeverUnderflows) {
    TsFakeTimeSource clock(0, 1000000000ull);
    clock.SetStepPerRead(1000);
    clock.SetCycleStepPerRead(40); // each counter read costs 40 ticks
    KvPerfTimerSet set;
    set.Initialize(1);
    EXPECT_EQ(set.GetReadOverhead(), 40u);
    set.Start(0);
    // 1000 ns at 1 GHz is 1000 ticks. The raw difference is 1040, since one reading's cost falls
    // inside the interval, and taking off the 40 leaves 1000.
    clock.AdvanceNs(1000);
    set.Stop(0);
    EXPECT_EQ(set.GetTimer(0).mLastTicks, 1000u);

    // A stop that comes sooner than the measured overhead reads as no time, not as 2^64 ticks.
    clock.SetCycleStepPerRead(0);
    // The raw difference is now 0 against an overhead of 40. The result is held at zero, yet the
    // stop still counts as a sample.
    set.Start(0);
    set.Stop(0);
    EXPECT_EQ(set.GetTimer(0).mLastTicks, 0u);
    EXPECT_EQ(set.GetTimer(0).mTotalTicks, 1000u);
    EXPECT_EQ(set.GetTimer(0).mSamples, 2);
}

TEST(PerfTimerSet, AnyIndexGrowsTheArray) {
    TsFakeTimeSource clock(0, 1000000000ull);
    clock.SetStepPerRead(1000);
    KvPerfTimerSet set;
    set.Initialize(3);
    // Index 7 is past the three timers made, so the array grows to index + 1, which is 8.
    set.Start(7);
    clock.AdvanceMs(1);
    set.Stop(7);
    EXPECT_EQ(set.GetTimers().GetCapacity(), 8);
    EXPECT_EQ(set.GetTimers().GetCount(), 8);
    EXPECT_EQ(set.GetTimer(7).mSamples, 1);
    EXPECT_EQ(set.GetTimer(7).mLastTicks, 1000000u);
    EXPECT_EQ(set.GetTimer(5).mSamples, 0); // added by growth, zeroed
}

TEST(PerfTimerArray, GrowsAndShrinksInWholeSteps) {
    KvPerfTimerArray array;
    EXPECT_EQ(array.GetCapacity(), 1);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetGrowStep(), 1);

    struct Case {
        int32_t size;
        int32_t capacity;
        int32_t count;
    };
    // The cases run in order on one array, so each starts from the size the one before left. Zero
    // and negative sizes both end at capacity 1 and count 0. The last case leaves one element for
    // the checks that follow.
    const Case cases[] = {{5, 5, 5}, {2, 2, 2}, {0, 1, 0}, {-4, 1, 0}, {1, 1, 1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(array.SetSize(c.size));
        EXPECT_EQ(array.GetCapacity(), c.capacity) << c.size;
        EXPECT_EQ(array.GetCount(), c.count) << c.size;
    }

    // Moving to new storage keeps the elements that remain.
    array.GetAt(0).mSamples = 11;
    // With a count of 1, asking for element 2 grows the array to 3.
    array.GetAt(2).mSamples = 33;
    EXPECT_EQ(array.GetCount(), 3);
    ASSERT_TRUE(array.SetSize(6));
    EXPECT_EQ(array.GetAt(0).mSamples, 11);
    EXPECT_EQ(array.GetAt(2).mSamples, 33);
    ASSERT_TRUE(array.SetSize(1));
    EXPECT_EQ(array.GetAt(0).mSamples, 11);
    array.GetAt(0); // within the count: nothing changes
    EXPECT_EQ(array.GetCount(), 1);
}

} // namespace
