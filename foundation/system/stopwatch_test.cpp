/*
 * Checks the stopwatch on a fake clock, including laps during which the 32-bit millisecond count
 * wraps to zero.
 */
#include "foundation/system/stopwatch.h"

#include <gtest/gtest.h>

#include "testsupport/platform/fake_time_source.h"

namespace {

TEST(Stopwatch, LapMeasuresFromStartAcrossTheClockWrap) {
    struct Case {
        uint64_t startMs;
        uint64_t lapAfterMs;
    };
    const Case cases[] = {
        {1000, 250},
        {(1ull << 32) - 100, 300}, // the millisecond clock wraps during the lap
        {(1ull << 32) - 1, 1},
    };
    for (const Case& c : cases) {
        TsFakeTimeSource clock(c.startMs * 1000000ull);
        KvStopwatch watch;
        uint32_t started = watch.Start();
        EXPECT_EQ(started, static_cast<uint32_t>(c.startMs));
        EXPECT_EQ(watch.mLastLap, watch.mStart);
        clock.AdvanceMs(c.lapAfterMs);
        uint32_t lap = watch.Lap();
        EXPECT_EQ(lap, watch.mLastLap);
        // In the second case the clock goes from 4294967196 to 200, and the unsigned difference is
        // still 300. Lap must leave mStart alone for this to hold.
        EXPECT_EQ(watch.GetLapMilliseconds(), c.lapAfterMs) << c.startMs;
        EXPECT_EQ(watch.mStart, started);
    }
}

} // namespace
