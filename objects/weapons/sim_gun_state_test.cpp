/*
 * Checks the gun state by itself: its stream layout, the messages it reads and fills, the snapshot
 * rule and the turning by rates. Stream tests compare against bytes built by hand, so a change of
 * field order or size shows up even if reading and writing still agree. Message tests put an
 * object id ahead of the angles and therefore read from index 1. Only the snapshot test depends on
 * game time, and it runs on a clock of its own that replaces the global one.
 */
#include "objects/weapons/sim_gun_state.h"

#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

constexpr float kGunStateDeg = kPi / 180.0f;

// The leading long puts yaw at index 1 and pitch at index 2. The caller owns the returned
// reference and has to release it.
KvGameMessage* GunStateAim(float time, float yaw, float pitch) {
    KvGameMessage* m = KvGameMessage::Create(kMsgID_GunAim);
    m->SetTime(time);
    m->AddLong(9);
    m->AddFloat(yaw);
    m->AddFloat(pitch);
    return m;
}

TEST(SimGunStateStream, TheTwentyThreeBytesInOrderAndBack) {
    SimGunState state;
    state.mAdvanceTime = 1.5f;
    state.mYaw = 0.25f;
    state.mPitch = -0.125f;
    state.mBurstStartTime = 2.0f;
    // Two different bytes, so a swapped byte order would show.
    state.mShotsFired = 0x0304;
    state.mLastShotTime = 2.5f;
    state.mTriggerHeld = 1;
    // Set to something other than 0 so that the byte comparison would fail if the rate were
    // streamed.
    state.mYawRate = 7.0f;
    KvBinaryWriter out;
    state.Write(out);
    const TsBytes expected =
        TsBytes().F32(1.5f).F32(0.25f).F32(-0.125f).F32(2.0f).U16(0x0304).F32(2.5f).U8(1);
    ASSERT_EQ(SimGunState::kStreamSize, 23u);
    EXPECT_EQ(out.Bytes(), expected.Bytes()) << "the rates and the change time are not streamed";

    KvBinaryReader in(expected.Data(), expected.Size(), "gun state");
    SimGunState back;
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), expected.Bytes());
    EXPECT_NEAR(back.mDirection.z, std::sin(-0.125f), 1e-5f) << "the direction follows the angles read";

    // One byte short of 23: only the trigger is missing, yet none of the fields that were read may
    // be stored.
    KvBinaryReader shortIn(expected.Data(), 22, "gun state");
    SimGunState untouched;
    untouched.Read(shortIn);
    EXPECT_FALSE(shortIn.Ok());
    EXPECT_EQ(untouched.mYaw, 0.0f) << "a short record changes nothing";
    EXPECT_EQ(untouched.mBurstStartTime, FLT_MAX);
}

TEST(SimGunStateStream, AnglesReadOutOfRangeComeBackWithinTheLimits) {
    // In stream order: advance time, yaw, pitch, burst start, shots, last shot and trigger. The
    // yaw of 3.0 exceeds the limit of about 1.047, and the trigger value of 7 has to come back as
    // 1.
    const TsBytes bytes = TsBytes().F32(NAN).F32(3.0f).F32(NAN).F32(NAN).U16(0).F32(INFINITY).U8(7);
    KvBinaryReader in(bytes.Data(), bytes.Size(), "gun state");
    SimGunState state;
    state.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_FLOAT_EQ(state.mYaw, SimGunState::kYawLimit);
    EXPECT_EQ(state.mPitch, 0.0f);
    EXPECT_EQ(state.mBurstStartTime, FLT_MAX);
    EXPECT_EQ(state.mLastShotTime, 0.0f);
    EXPECT_EQ(state.mAdvanceTime, -1.0f);
    EXPECT_EQ(state.mTriggerHeld, 1);
}

TEST(SimGunStateMessage, OnlyANewerMessageWithTwoFiniteFloatsMovesTheAim) {
    struct Case {
        const char* name;
        float time;
        float yaw;
        float pitch;
        bool accepted;
        float expectedYaw;
        float expectedPitch;
    };
    // Accepted means well formed, not applied: the two late messages return true but keep the yaw
    // of 0.1 from the first message.
    const Case cases[] = {
        {"newer", 6.0f, 0.5f, -0.25f, true, 0.5f, -0.25f},
        {"as old as the state", 5.0f, 0.5f, -0.25f, true, 0.1f, 0.0f},
        {"older", 4.0f, 0.5f, -0.25f, true, 0.1f, 0.0f},
        {"beyond the limits", 6.0f, 2.0f, -2.0f, true, SimGunState::kYawLimit, -SimGunState::kPitchLimit},
        {"not a number", 6.0f, NAN, 0.0f, false, 0.1f, 0.0f},
        {"infinite", 6.0f, 0.0f, INFINITY, false, 0.1f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimGunState state;
        // Gives the state a time stamp of 5.0 and a yaw of 0.1, against which the case is then
        // judged.
        KvGameMessage* first = GunStateAim(5.0f, 0.1f, 0.0f);
        ASSERT_TRUE(state.ApplyUpdate(*first, 1));
        first->RemoveRef();
        KvGameMessage* m = GunStateAim(c.time, c.yaw, c.pitch);
        EXPECT_EQ(state.ApplyUpdate(*m, 1), c.accepted);
        m->RemoveRef();
        EXPECT_FLOAT_EQ(state.mYaw, c.expectedYaw);
        EXPECT_FLOAT_EQ(state.mPitch, c.expectedPitch);
        // The stamp moves only for a newer message that was accepted; a refused one at 6.0 leaves
        // it at 5.0, so a good message with that time could still be applied.
        EXPECT_EQ(state.GetTimeStamp(), c.time > 5.0f && c.accepted ? c.time : 5.0f);
    }

    SimGunState state;
    KvGameMessage* wrongClass = KvGameMessage::Create(kMsgID_GunAim);
    wrongClass->SetTime(6.0f);
    wrongClass->AddLong(9);
    // An int is refused even though it is a number, since the parameter's class has to be float.
    wrongClass->AddInt(1);
    wrongClass->AddFloat(0.0f);
    EXPECT_FALSE(state.ApplyUpdate(*wrongClass, 1));
    wrongClass->RemoveRef();
}

TEST(SimGunStateMessage, FillsAThreeThirtyNineWithYawThenPitch) {
    SimGunState state;
    state.mYaw = 0.5f;
    state.mPitch = -0.25f;
    // Created with another id on purpose, to show that AppendTo sets its own.
    KvGameMessage* m = KvGameMessage::Create(kMsgID_GameObjectStateUpdate);
    m->AddLong(9);
    state.AppendTo(m);
    EXPECT_EQ(m->GetId(), 339);
    ASSERT_EQ(m->GetParamCount(), 3);
    EXPECT_EQ(m->GetParam(1)->GetFloat(), 0.5f);
    EXPECT_EQ(m->GetParam(2)->GetFloat(), -0.25f);
    m->RemoveRef();
}

// Installs a private clock as the global one for the length of a test and puts the old one back
// afterwards, since UpdateFrom reads the time through the global pointer.
class SimGunStateClockTest : public ::testing::Test {
protected:
    SimGunStateClockTest() : mPrevious(gKvClock) {
        gKvClock = &mClock;
        mClock.Reset();
    }
    ~SimGunStateClockTest() override { gKvClock = mPrevious; }
    void Advance(float seconds) {
        // Splits the time into steps no longer than the clock's maximum frame. Adding 0.5 rounds
        // to the nearest millisecond, so a product a hair under 200 still counts as 200.
        for (auto ms = static_cast<uint64_t>(seconds * 1000.0f + 0.5f); ms > 0;) {
            const uint64_t step = ms > KvClock::kMaxFrameMs ? KvClock::kMaxFrameMs : ms;
            mTime.AdvanceMs(step);
            mClock.Update();
            ms -= step;
        }
    }
    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    KvClock* mPrevious;
};

TEST_F(SimGunStateClockTest, ASnapshotTakesTurnsOfMoreThanTenDegreesAtMostEveryThirdOfASecond) {
    SimGunState snapshot;
    SimGunState live;
    live.mYaw = 5.0f * kGunStateDeg;
    snapshot.SetNotDue(0);
    EXPECT_TRUE(snapshot.UpdateFrom(live)) << "a due update takes both angles";
    EXPECT_EQ(snapshot.mYaw, live.mYaw);

    snapshot.SetNotDue(1);
    // Longer than the 0.3 s interval since the due update, so that only the size of the turn can
    // decide the next call.
    Advance(1.0f);
    // The comparison is strict, so a turn equal to the threshold does not pass.
    live.mYaw = snapshot.mYaw + SimGunState::kChangeThreshold;
    EXPECT_FALSE(snapshot.UpdateFrom(live)) << "exactly ten degrees is not taken";
    live.mYaw = snapshot.mYaw + 11.0f * kGunStateDeg;
    // Pitch is also well past ten degrees, but taking the yaw in the same call restarts the
    // interval and holds it back.
    live.mPitch = 20.0f * kGunStateDeg;
    EXPECT_TRUE(snapshot.UpdateFrom(live));
    EXPECT_EQ(snapshot.mYaw, live.mYaw);
    EXPECT_EQ(snapshot.mPitch, 0.0f) << "yaw and pitch are never taken in one call";
    Advance(0.2f);
    EXPECT_FALSE(snapshot.UpdateFrom(live)) << "too soon after the yaw";
    // 0.4 s after the yaw was taken, which is past the interval; at 0.2 s it was not.
    Advance(0.2f);
    EXPECT_TRUE(snapshot.UpdateFrom(live));
    EXPECT_EQ(snapshot.mPitch, live.mPitch);
}

TEST(SimGunStateAdvance, FollowsTheRatesWithinTheLimits) {
    SimGunState state;
    state.mAdvanceTime = 1.0f;
    state.mYawRate = 1.0f;
    state.mPitchRate = -10.0f;
    // Half a second at 1.0 turns the yaw to 0.5. At -10.0 the pitch would reach -5.0 and stops at
    // the limit of about -0.785.
    state.Advance(1.5f);
    EXPECT_FLOAT_EQ(state.mYaw, 0.5f);
    EXPECT_FLOAT_EQ(state.mPitch, -SimGunState::kPitchLimit);
    EXPECT_EQ(state.mAdvanceTime, 1.5f);
    EXPECT_NEAR(state.mDirection.y, std::sin(0.5f) * std::cos(SimGunState::kPitchLimit), 1e-4f);
    state.ClearRates();
    // With the rates cleared another 1.5 s passes without any turn.
    state.Advance(3.0f);
    EXPECT_FLOAT_EQ(state.mYaw, 0.5f);
    EXPECT_EQ(state.Reset(), 0);
    EXPECT_EQ(state.mAdvanceTime, -1.0f);
    EXPECT_EQ(state.mDirection.x, 1.0f);
}

} // namespace
