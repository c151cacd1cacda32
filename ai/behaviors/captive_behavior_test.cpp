/*
 * Plays a captive through capture, following, loss of the rescuer and saving, with the fixture
 * supplying his team, the rescuers and a recording script manager. Time passes only through the
 * fixture's Update, so a touch made between two updates shows what OnContact does at once and what
 * waits for the next update. The prisoner's human has object id 10, the rescuers' humans 20 and
 * 21.
 */
#include "ai/behaviors/captive_behavior.h"
#include "ai/behaviors/delay_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/prisoner_test_fixture.h"

namespace {

class CaptiveBehaviorTest : public PrisonerTest {
protected:
    void SetUp() override {
        PrisonerTest::SetUp();
        mCaptive = new CaptiveBehavior();
        // The prisoner's stack holds the behavior and mCaptive only points at it, so a test that
        // clears the stack must set mCaptive anew.
        mPrisoner->GetBehaviors()->PushFront(mCaptive);
    }
    // The game times of the calls the captive made, after his first update, over `seconds`.
    std::vector<float> CallTimes(int32_t seconds) {
        std::vector<float> times;
        // Lines said before the count begins, such as the one at capture, are left out.
        size_t said = mTeam->mLinesSaid.size();
        // Twenty updates make one second, so a step is 0.05 seconds.
        for (int32_t i = 0; i < seconds * 20; ++i) {
            Update();
            if (mTeam->mLinesSaid.size() != said) {
                said = mTeam->mLinesSaid.size();
                times.push_back(Now());
            }
        }
        return times;
    }

    CaptiveBehavior* mCaptive = nullptr;
};

TEST_F(CaptiveBehaviorTest, AChatterDrawPicksItsLine) {
    struct Case {
        int32_t r;
        int32_t line;
    };
    // Both ends of each band are tried, so a limit shifted by one fails.
    const Case cases[] = {{1, 16},  {4, 16},  {5, 25},  {9, 25},  {10, 17},
                          {14, 17}, {15, 22}, {29, 22}, {30, 24}, {100, 24}};
    for (const Case& c : cases) {
        EXPECT_EQ(CaptiveBehavior::ChatterLine(c.r), c.line) << c.r;
    }
}

TEST_F(CaptiveBehaviorTest, ATeamWithVoicesCallsFirstAfter20To40SecondsThenEvery30To60) {
    mTeam->mChatter = true;
    // Gives the team some work, so that the empty stack after the first update shows the captive
    // cleared it.
    mTeam->GetBehaviors()->PushFront(new DelayBehavior());
    const float start = Now();
    Update();
    EXPECT_EQ(mCaptive->mState, CaptiveBehavior::kStateWaiting);
    EXPECT_TRUE(mTeam->GetBehaviors()->IsEmpty()) << "the team's own work is over";
    EXPECT_EQ(mTeam->mLinesSaid, (std::vector<int32_t>{CaptiveBehavior::kLineTaken}));
    EXPECT_EQ(mPrisoner->mWeaponControl->mMode, 0);
    // Even the longest waits, 40 seconds and then 60 each, put calls near 40, 100 and 160, so 200
    // seconds hold at least three.
    const std::vector<float> calls = CallTimes(200);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_GE(calls[0] - start, 20.0f);
    // A call comes on the first update after its time runs out, up to one step late; the extra 0.1
    // allows for that.
    EXPECT_LE(calls[0] - start, 40.1f);
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_GE(calls[i] - calls[i - 1], 30.0f) << i;
        EXPECT_LE(calls[i] - calls[i - 1], 60.1f) << i;
    }

    // Without voices he never calls.
    mPrisoner->GetBehaviors()->Clear();
    mTeam->mChatter = false;
    mTeam->mLinesSaid.clear();
    mCaptive = new CaptiveBehavior();
    mPrisoner->GetBehaviors()->PushFront(mCaptive);
    Update();
    EXPECT_TRUE(CallTimes(100).empty());
    EXPECT_TRUE(mTeam->mLinesSaid.empty());
}

TEST_F(CaptiveBehaviorTest, WhoeverTouchesHimLeadsHimUntilTheFollowEnds) {
    AISoldier* rescuer = AddRescuer(KvVector3(2.0f, 5.0f, 0.0f));
    // He has had no update yet, so this touch must be ignored; the same touch after the update
    // takes effect.
    mCaptive->OnContact(mPrisoner, rescuer);
    EXPECT_EQ(mCaptive->mState, CaptiveBehavior::kStateSetUp) << "not before his set-up";
    Update();
    mCaptive->OnContact(mPrisoner, rescuer);
    EXPECT_EQ(mCaptive->mState, CaptiveBehavior::kStateFollowing);
    EXPECT_EQ(mCaptive->mRescuerId, 20);
    EXPECT_EQ(mPrisoner->mFormationSlot, 3u);
    ASSERT_NE(Follow(), nullptr);
    EXPECT_EQ(Follow()->mLeaderId, 20);
    // Outside a rescue game the capture is reported with code 18 and no line.
    EXPECT_EQ(CountOf(mRescuers->mTeamEvents, 18), 1u);
    EXPECT_EQ(CountOf(mRescuers->mLinesSaid, 44), 0u);
    // Each entry pairs the script event with the prisoner's object id: 26 when he begins to
    // follow, 27 when he stops.
    EXPECT_EQ(mScript.mEvents, (std::vector<std::pair<int32_t, int32_t>>{{26, 10}}));
    Update();
    EXPECT_EQ(mCaptive->mState, CaptiveBehavior::kStateFollowing);

    // The rescuer is taken out of the world: the follow ends and he waits again.
    mRescuerHumans[0]->mRemoved = 1;
    mObjects.Add(20, nullptr);
    // Two updates are needed: the first ends the follow after the captive has already checked his
    // sub-stack, and the second finds it empty and returns to waiting.
    Update();
    Update();
    EXPECT_EQ(mCaptive->mState, CaptiveBehavior::kStateWaiting);
    EXPECT_EQ(mCaptive->mRescuerId, -1);
    EXPECT_EQ(CountOf(mTeam->mLinesSaid, CaptiveBehavior::kLineLost), 1u);
    EXPECT_EQ(mScript.mEvents.back(), (std::pair<int32_t, int32_t>{27, 10}));
}

TEST_F(CaptiveBehaviorTest, ANewLeaderTurnsHimTowardHimWhateverHisPosture) {
    // The rescuers stand on opposite sides of the prisoner at x = 1, so the sign of the
    // direction's x tells which one he faces.
    AISoldier* first = AddRescuer(KvVector3(2.0f, 5.0f, 0.0f));
    AISoldier* second = AddRescuer(KvVector3(0.0f, 5.0f, 0.0f));
    Update();
    mCaptive->OnContact(mPrisoner, first);
    Update();
    // Nothing is stepped here: the prisoner aims from his body point, the leader at his spine.
    mPrisoner->mBodyPoint = KvVector3(1.0f, 5.0f, 1.2f);
    mRescuerHumans[1]->mSpinePoint = KvVector3(0.0f, 5.0f, 1.3f);
    mPrisonerHuman->GetMotion().mPosture = 1;
    // Starts with x at 0, so the result below can come only from the change of leader. From (1, 5,
    // 1.2) to (0, 5, 1.3) is (-1, 0, 0.1), about -0.995 in x once normalised, well below -0.5.
    mPrisoner->mDesiredDir = KvVector3(0.0f, 1.0f, 0.0f);
    // Someone already leads him, so the touch is only noted and the update that follows makes the
    // change.
    mCaptive->OnContact(mPrisoner, second);
    Update();
    ASSERT_EQ(Follow()->FindLeader(), second);
    EXPECT_EQ(mCaptive->mRescuerId, 21);
    EXPECT_LT(mPrisoner->mDesiredDir.x, -0.5f) << "toward the new leader, though crouched";
}

TEST_F(CaptiveBehaviorTest, WithoutAFireTeamHeStaysInSetUpWithNothingInHand) {
    AISoldier lone;
    lone.mHumanObjectId = 10;
    auto* captive = new CaptiveBehavior();
    lone.GetBehaviors()->PushFront(captive);
    // Updated twice to show that set-up repeats without moving on.
    lone.GetBehaviors()->UpdateSoldier(&lone);
    lone.GetBehaviors()->UpdateSoldier(&lone);
    EXPECT_EQ(captive->mState, CaptiveBehavior::kStateSetUp);
    EXPECT_EQ(lone.mWeaponControl->mMode, 0);
    EXPECT_EQ(lone.mSuspended, 1);
}

TEST_F(CaptiveBehaviorTest, TheStreamHoldsStateAndRescuerAfterTheBase) {
    CaptiveBehavior captive;
    captive.mState = CaptiveBehavior::kStateFollowing;
    // The two bytes differ, so the stream shows their order: 02 comes before 01.
    captive.mRescuerId = 0x0102;
    // Contact and timer get values other than their defaults, so the test shows both that they are
    // not written and that a load resets them.
    captive.mContactId = 7;
    captive.mChatterTime = 12.0f;
    KvBinaryWriter out;
    captive.Write(out);
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
                                           0x00, 0x00, 0x02, 0x01, 0x00, 0x00};
    ASSERT_EQ(out.Bytes(), expected);
    KvBinaryReader in(expected.data(), expected.size());
    CaptiveBehavior back;
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.mState, CaptiveBehavior::kStateFollowing);
    EXPECT_EQ(back.mRescuerId, 0x0102);
    EXPECT_EQ(back.mContactId, -1);
    EXPECT_EQ(back.mChatterTime, CaptiveBehavior::kNoChatter);
}

} // namespace
