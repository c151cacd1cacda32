/*
 * Drives KvClock through frames, pauses, counter wrap and saved states, and checks the float
 * truncation it steps with, all against a hand-moved millisecond count. The fixture's count is the
 * shared state: it sits behind the platform timer, Advance moves it, and the next Update measures
 * the difference. A clock takes the present count as its base when constructed or loaded, so that
 * must come before the Advance a test wants measured. Saved states are built byte by byte and go
 * through Read.
 */
#include "framework/objects/clock.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "platform/time/time.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Time moves only when the test says so.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatTimeSource source;
        // The source answers in nanoseconds, so the count is scaled by 1,000,000: a count of 1000
        // becomes 1,000,000,000 ns, which the clock reads as 1000 ms.
        source.nanoseconds = [](void* context) -> uint64_t {
            return *static_cast<uint64_t*>(context) * 1000000ull;
        };
        // The source keeps a pointer to the member, so Advance takes effect without installing it
        // again. TearDown has to put the previous source back, or the platform timer would go on
        // reading a destroyed fixture.
        source.context = &mNowMs;
        mPrevious = PlatSetTimeSource(source);
    }
    void TearDown() override { PlatSetTimeSource(mPrevious); }

    void Advance(uint64_t ms) { mNowMs += ms; }

    // A clock brought to the stored state.
    void Load(KvClock& clock, const TsBytes& state) {
        // AtEnd proves that Read consumes exactly the bytes given. A failed ASSERT here leaves
        // only Load, not the test that called it.
        KvBinaryReader in(state.Data(), state.Size(), "clock state");
        clock.Read(in);
        ASSERT_TRUE(in.Ok());
        ASSERT_TRUE(in.AtEnd());
    }

    // The fields follow the order of KvClock::Write. The game time in seconds is derived from
    // gameMs because Update takes the frame time as the new total minus the stored one; if the two
    // disagreed, the gap would appear in the first frame's time.
    static TsBytes StateWithScale(float scale, uint32_t gameMs = 0) {
        return TsBytes()
            .U32(0)
            .U32(gameMs)
            .U32(0)
            .U32(0)
            .U32(1000)
            .U32(0)
            .F32(0.0f)
            .F32(static_cast<float>(gameMs) * 0.001f)
            .F32(0.0f)
            .F32(0.0f)
            .F32(0.0f)
            .F32(scale)
            .U8(0);
    }

    uint64_t mNowMs = 1000;
    PlatTimeSource mPrevious;
};

TEST_F(ClockTest, FrameStepsAreClampedBelowTheFastScale) {
    struct StepCase {
        float scale;
        uint32_t elapsed;
        uint32_t gameStep;
        uint32_t realStep;
    };
    // Half a millisecond is added before truncation and the clamp comes after scaling: 0.5 x 401
    // gives 200.5, then 201, then 100. A scale of 1.01 is just fast enough to escape the clamp and
    // keeps 202, while 1.005 gives 201 and is cut to 100. The real step ignores the scale and is
    // always held to 100.
    const std::vector<StepCase> cases = {
        {1.0f, 30, 30, 30},     {1.0f, 100, 100, 100},   {1.0f, 101, 100, 100}, {1.0f, 5000, 100, 100},
        {0.5f, 30, 15, 30},     {0.5f, 401, 100, 100},   {2.0f, 40, 80, 40},    {2.0f, 70, 140, 70},
        {1.01f, 200, 202, 100}, {1.005f, 200, 100, 100}, {0.0f, 50, 0, 50},
    };
    for (const StepCase& c : cases) {
        KvClock clock;
        Load(clock, StateWithScale(c.scale));
        Advance(c.elapsed);
        clock.Update();
        const std::string label = std::to_string(c.scale) + " x " + std::to_string(c.elapsed);
        EXPECT_EQ(clock.GetGameFrameMs(), c.gameStep) << label;
        EXPECT_EQ(clock.GetGameMs(), c.gameStep) << label;
        EXPECT_EQ(clock.GetRealFrameMs(), c.realStep) << label;
        EXPECT_FLOAT_EQ(clock.GetGameFrameTime(), static_cast<float>(c.gameStep) * 0.001f) << label;
        EXPECT_FLOAT_EQ(clock.GetRealTime(), static_cast<float>(c.realStep) * 0.001f) << label;
    }
}

TEST_F(ClockTest, TwoFramesAdvanceBothClocks) {
    KvClock clock;
    Advance(30);
    clock.Update();
    Advance(30);
    clock.Update();
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 0.06f);
    EXPECT_FLOAT_EQ(clock.GetRealTime(), 0.06f);
    // Unpaused time is the counter less the paused total, not a sum of frames, so a fresh clock
    // shows the whole count: 1.06 s here, against 0.06 s of game time.
    EXPECT_FLOAT_EQ(clock.GetUnpausedTime(), static_cast<float>(mNowMs) * 0.001f);
    EXPECT_EQ(clock.GetNow(), mNowMs);
}

TEST_F(ClockTest, ElapsedTimeIsRightAcrossTheCounterWrap) {
    // The count starts at 2^32 - 10 and goes on in 64 bits, while the clock keeps 32: after 30 ms
    // it reads 20, and the unsigned difference 20 - (2^32 - 10) still comes out as 30.
    mNowMs = 0xFFFFFFFFull - 9; // 10 ms before the 32-bit counter wraps
    KvClock clock;
    Advance(30);
    clock.Update();
    EXPECT_EQ(clock.GetNow(), 20u);
    EXPECT_EQ(clock.GetGameMs(), 30u);
    EXPECT_EQ(clock.GetRealMs(), 30u);
}

TEST_F(ClockTest, PauseStopsGameTimeButNotRealTime) {
    KvClock clock;
    Advance(50);
    clock.Update();
    const float unpausedAtPause = clock.GetUnpausedTime();
    clock.Pause();
    EXPECT_EQ(clock.GetState(), 0) << "pausing the clock leaves its run state alone";
    // Steps of 100 ms just fit the frame clamp, so real time counts all 4000 ms: 50 + 4000 gives
    // 4.05 s. Longer steps would be cut and the sum would fall short.
    for (int i = 0; i < 40; ++i) {
        Advance(100);
        clock.Update();
        EXPECT_EQ(clock.GetGameFrameMs(), 0u);
    }
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 0.05f);
    EXPECT_FLOAT_EQ(clock.GetUnpausedTime(), unpausedAtPause);
    EXPECT_FLOAT_EQ(clock.GetRealTime(), 4.05f);

    clock.Resume();
    // Pause and Resume work from the count of the latest Update, not from the timer: 5050 - 1050 =
    // 4000. The next frame then has 5070 - 4000 = 1070 ms unpaused, 20 ms more than at the pause.
    EXPECT_EQ(clock.GetPausedTotal(), 4000u);
    Advance(20);
    clock.Update();
    EXPECT_FLOAT_EQ(clock.GetUnpausedTime(), unpausedAtPause + 0.02f);
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 0.07f);
}

TEST_F(ClockTest, StateIsFortyNineBytesFieldByField) {
    KvClock clock;
    Advance(40);
    clock.Update();
    clock.Pause();
    KvBinaryWriter out;
    clock.Write(out);
    // The clock's own float arithmetic, not the nearest float to the decimal.
    const float kForty = static_cast<float>(40) * 0.001f;
    const float kUnpaused = static_cast<float>(1040) * 0.001f;
    // Pause copies the count of the last Update, so the counter and the pause start are both 1040.
    // Six integers, six floats and the flag byte make 49; the paused total is not stored, as Read
    // works it out again.
    const TsBytes expected = TsBytes()
                                 .U32(40)
                                 .U32(40)
                                 .U32(40)
                                 .U32(40)
                                 .U32(1040)
                                 .U32(1040)
                                 .F32(kForty)
                                 .F32(kForty)
                                 .F32(kForty)
                                 .F32(kForty)
                                 .F32(kUnpaused)
                                 .F32(1.0f)
                                 .U8(1);
    EXPECT_EQ(out.Size(), KvClock::kStateSize);
    EXPECT_EQ(TsHex(out.Bytes()), TsHex(expected));
}

TEST_F(ClockTest, AStateReadBackWritesTheSameBytes) {
    KvClock clock;
    Advance(40);
    clock.Update();
    Advance(25);
    clock.Update();
    clock.Pause();
    KvBinaryWriter first;
    clock.Write(first);

    // No time passes between the two writes. Read replaces the saved counter and the pause start
    // with the present count, so an Advance here would make those two fields differ.
    KvClock copy;
    KvBinaryReader in(first.Data(), first.Size(), "clock state");
    copy.Read(in);
    ASSERT_TRUE(in.Ok());
    KvBinaryWriter second;
    copy.Write(second);
    EXPECT_EQ(TsHex(second.Bytes()), TsHex(first.Bytes()));
}

TEST_F(ClockTest, ALoadedStateGoesOnFromTheSavedTimes) {
    // Saved at counter 1000 with game ms 123456 and 10 s of unpaused time, loaded a minute on.
    const TsBytes state = TsBytes()
                              .U32(16)
                              .U32(123456)
                              .U32(5000)
                              .U32(16)
                              .U32(1000)
                              .U32(0)
                              .F32(0.016f)
                              .F32(123.456f)
                              .F32(5.0f)
                              .F32(0.016f)
                              .F32(10.0f)
                              .F32(1.0f)
                              .U8(0);
    // The load happens at count 61000, so the paused total becomes 61000 - 10000 = 51000. Thirty
    // ms later the unpaused time is 61030 - 51000 = 10030 ms, and the minute between save and load
    // is not counted.
    Advance(60000);
    KvClock clock;
    Load(clock, state);
    EXPECT_EQ(clock.GetNow(), mNowMs);
    Advance(30);
    clock.Update();
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 123.486f);
    EXPECT_FLOAT_EQ(clock.GetRealTime(), 5.03f);
    EXPECT_NEAR(clock.GetUnpausedTime(), 10.03f, 1e-4f);
}

TEST_F(ClockTest, ALoadedPausedClockResumesItsUnpausedTimeWhereItStood) {
    // Saved paused at counter 1000, the pause having begun at 500 with 0.5 s unpaused.
    const TsBytes state = TsBytes()
                              .U32(0)
                              .U32(2000)
                              .U32(2000)
                              .U32(0)
                              .U32(1000)
                              .U32(500)
                              .F32(0.0f)
                              .F32(2.0f)
                              .F32(2.0f)
                              .F32(0.0f)
                              .F32(0.5f)
                              .F32(1.0f)
                              .U8(1);
    // Loading sets the paused total to 10000 - 500 = 9500 and restarts the pause at 10000. Resume
    // at 10100 adds 100, and 10 ms later 10110 - 9600 leaves 510 ms.
    Advance(9000); // counter 10000
    KvClock clock;
    Load(clock, state);
    EXPECT_TRUE(clock.IsClockPaused());
    Advance(100);
    clock.Update();
    EXPECT_FLOAT_EQ(clock.GetUnpausedTime(), 0.5f);
    clock.Resume();
    Advance(10);
    clock.Update();
    EXPECT_NEAR(clock.GetUnpausedTime(), 0.51f, 1e-6f);
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 2.01f);
}

TEST_F(ClockTest, ADamagedTimeScaleDoesNotLiftTheFrameClamp) {
    // NaN fails both range comparisons, and 17 lies just above the limit of 16. Infinity, 1e30 and
    // 17 would all pass the fast-scale test in Update if they were kept, and lift the clamp.
    const std::vector<float> damaged = {std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(), -2.0f, 1e30f, 17.0f};
    for (float scale : damaged) {
        TsLogCapture log;
        KvClock clock;
        Load(clock, StateWithScale(scale));
        EXPECT_TRUE(log.Contains("KvClock::Read: time scale ")) << scale;
        EXPECT_FLOAT_EQ(clock.GetTimeScale(), 1.0f) << scale;
        Advance(5000);
        clock.Update();
        EXPECT_EQ(clock.GetGameFrameMs(), 100u) << scale;
    }
}

TEST_F(ClockTest, AShortStateIsRefusedAndChangesNothing) {
    TsLogCapture log;
    KvClock clock;
    const TsBytes state = StateWithScale(2.0f, 5000);
    // Only the last byte, the paused flag, is cut off. Read gathers everything in locals and
    // checks the reader before assigning, so neither the 5000 ms nor the scale of 2.0 may reach
    // the clock.
    KvBinaryReader in(state.Data(), state.Size() - 1, "save.sav");
    clock.Read(in);
    EXPECT_FALSE(in.Ok());
    EXPECT_TRUE(log.Contains("KvClock"));
    EXPECT_EQ(clock.GetGameMs(), 0u);
    EXPECT_FLOAT_EQ(clock.GetTimeScale(), 1.0f);
}

TEST(FastFloatToIntTest, TruncatesTowardZeroAndSaturatesOutOfRange) {
    struct Case {
        float in;
        int32_t out;
    };
    // The values straddle the shift limits: 0.5 shifts its mantissa out entirely, 16777215 needs
    // no shift, 16777216 is the first to shift left, and 3e9 lies beyond 2^31 and saturates.
    const std::vector<Case> cases = {
        {0.0f, 0},
        {0.49f, 0},
        {0.5f, 0},
        {1.0f, 1},
        {30.5f, 30},
        {-2.7f, -2},
        {16777215.0f, 16777215},
        {16777216.0f, 16777216},
        {1e9f, 1000000000},
        {3e9f, INT32_MAX},
        {-3e9f, INT32_MIN},
        {1e30f, INT32_MAX},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FastFloatToInt(c.in), c.out) << c.in;
    }
}

} // namespace
