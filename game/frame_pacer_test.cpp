/*
 * Checks the frame pacer's sleep arithmetic on a fake clock, which has to exist before the pacer
 * because the pacer's constructor already takes a reading.
 */
#include "game/frame_pacer.h"

#include <gtest/gtest.h>

#include "testsupport/platform/fake_time_source.h"

namespace {

TEST(KvFramePacerTest, SleepsWhatIsLeftOfFiftyMilliseconds) {
    struct Case {
        uint64_t mFrameWorkMs;
        uint32_t mExpectedSleep;
    };
    // The boundary is 50: 49 ms of work leaves 50 - 49 = 1 to sleep, while from 50 on nothing is
    // left.
    const Case cases[] = {{0, 50}, {10, 40}, {49, 1}, {50, 0}, {75, 0}};
    for (const Case& c : cases) {
        TsFakeTimeSource clock(1000000000ull);
        KvFramePacer pacer;
        clock.AdvanceMs(c.mFrameWorkMs);
        EXPECT_EQ(pacer.EndFrame(), c.mExpectedSleep) << c.mFrameWorkMs;
        EXPECT_EQ(clock.SleptMs(), c.mExpectedSleep);
    }
}

TEST(KvFramePacerTest, FramesAreSpacedFromTheEndOfTheLastSleep) {
    TsFakeTimeSource clock(5000000ull);
    KvFramePacer pacer;
    uint64_t start = clock.Nanoseconds();
    for (int frame = 0; frame < 20; ++frame) {
        clock.AdvanceMs(frame % 3 == 0 ? 10 : 60);
        pacer.EndFrame();
    }
    // 7 short frames stretched to 50 ms, 13 long ones left at 60 ms.
    EXPECT_EQ((clock.Nanoseconds() - start) / 1000000ull, 7u * 50u + 13u * 60u);
}

TEST(KvFramePacerTest, SurvivesTheMillisecondClockWrapping) {
    // 2^32 ms minus 5 ms: the next frame's reading wraps past zero.
    TsFakeTimeSource clock((4294967296ull - 5ull) * 1000000ull);
    KvFramePacer pacer;
    clock.AdvanceMs(20);
    // The last reading was 2^32 - 5 and this one is 15; unsigned, their difference is 20, so 50 -
    // 20 = 30 is slept.
    EXPECT_EQ(pacer.EndFrame(), 30u);
}

} // namespace
