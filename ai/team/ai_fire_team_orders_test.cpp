/*
 * Checks how an AIFireTeam under command carries out orders: ROE orders that wait out a shared
 * delay, the hold of an alerted recon team, cancelled moves, and door orders that come to nothing.
 * The fixture owns two soldiers and the team and steps them on a fake clock, so delays are counted
 * in 50 ms frames. A setter records the ordered value and resets the delay; the current value
 * follows in a later team update. Spoken lines and team events are compared as whole lists, so a
 * repeated or extra announcement fails too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/team_cover_behavior.h"
#include "ai/behaviors/team_hold_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/team/ai_fire_team.h"
#include "framework/messages/message_ids.h"
#include "framework/motion/motion_names.h"
#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

// A team of two soldiers under the player's command, both left to the AI.
class AIFireTeamOrdersTest : public SimHumanTest {
protected:
    // The first frame runs once the soldiers are added and the team is under command, so each test
    // starts from a team that has already been updated.
    void SetUp() override {
        for (int32_t id : {41, 42}) {
            mHumans.push_back(Make(id, 0));
            mTeam.AddSoldier(0, mTeam.GetMemberCount(), KvString("s"), id);
        }
        mTeam.mAutonomous = false;
        Frame();
    }
    // One team frame of 50 ms on the fake clock.
    void Frame() {
        // The order matters: the clock has to pick up the advanced time before the team reads it.
        // Twenty frames make one second.
        mTime.AdvanceMs(50);
        mClock.Update();
        mTeam.Update();
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            Frame();
        }
    }

    std::vector<std::unique_ptr<SimHuman>> mHumans;
    AIFireTeam mTeam;
};

TEST_F(AIFireTeamOrdersTest, EachOrderRestartsTheDelayAndOnlyTheLastOneTakesEffect) {
    mTeam.mCombatROE = mTeam.mOrderedCombatROE = kCombatROESuppress;
    mTeam.SetOrderedCombatROE(kCombatROEAssault);
    // Ten frames are 0.5 s, so the first order is still waiting when the second replaces it.
    // Without a restart, the 29 frames run by the next check would be 1.45 s, well past the delay.
    Frames(10);
    mTeam.SetOrderedCombatROE(kCombatROERecon);
    Frames(19);
    EXPECT_EQ(mTeam.mCombatROE, kCombatROESuppress) << "0.95 s after the second order";
    Frames(2);
    EXPECT_EQ(mTeam.mCombatROE, kCombatROERecon);
    EXPECT_EQ(mTeam.mLinesSaid, std::vector<int32_t>({9}));
    EXPECT_EQ(mTeam.mTeamEvents, std::vector<int32_t>({3}));
}

TEST_F(AIFireTeamOrdersTest, TwoPendingOrdersFillTheSharedDelayTwiceAsFastAndTheLeaderSignals) {
    // Each pending order adds the frame time to the one delay, so 9 frames give 2 x 0.45 = 0.9 s
    // and 11 give 1.1 s. Movement is settled first and the combat order stays pending.
    mTeam.SetOrderedMovementROE(kMovementROEHold);
    mTeam.SetOrderedCombatROE(kCombatROESuppress);
    Frames(9);
    EXPECT_EQ(mTeam.mMovementROE, kMovementROEAdvance) << "0.45 s";
    Frames(2);
    EXPECT_EQ(mTeam.mMovementROE, kMovementROEHold);
    EXPECT_EQ(mTeam.mCombatROE, kCombatROEAssault);
    const AIBehavior* top = mTeam.GetBehaviors()->GetTypedAt(0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetType(), 38);
    EXPECT_EQ(mTeam.mLinesSaid, std::vector<int32_t>({6}));
    EXPECT_EQ(mTeam.mTeamEvents, std::vector<int32_t>({0}));
    EXPECT_EQ(mHumans[0]->mOneShotMotion, MotionIndexOf(KvString("003_tum_hndsg7")));
    // The combat order now waits alone at single speed: 18 frames add about 0.9 s, and the 4 after
    // them carry it past one second.
    Frames(18);
    EXPECT_EQ(mTeam.mCombatROE, kCombatROEAssault) << "the delay started again";
    Frames(4);
    EXPECT_EQ(mTeam.mCombatROE, kCombatROESuppress);
    EXPECT_EQ(mTeam.mFormation, 1);
    EXPECT_EQ(mTeam.mTeamEvents, std::vector<int32_t>({0, 5}));
}

TEST_F(AIFireTeamOrdersTest, OrderedValuesKeepTheirRangeForAnyNumberSent) {
    // Values wrap instead of being clamped: movement and combat by 3, formation by 2, with a
    // result that is not negative. So 4 gives 1 and 0, and -1 gives 2 and 1, where the plain C++
    // remainder would be -1.
    struct Case {
        int32_t sent;
        int32_t movement;
        int32_t formation;
    } cases[] = {{4, 1, 0}, {-1, 2, 1}, {-4, 2, 0}, {2, 2, 0}, {INT32_MIN, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        mTeam.SetOrderedMovementROE(c.sent);
        mTeam.SetOrderedCombatROE(c.sent);
        mTeam.SetOrderedFormationROE(c.sent);
        EXPECT_EQ(mTeam.mOrderedMovementROE, c.movement);
        EXPECT_EQ(mTeam.mOrderedCombatROE, c.movement);
        EXPECT_EQ(mTeam.mOrderedFormationROE, c.formation);
        EXPECT_EQ(mTeam.mROEDelay, 0.0f);
    }
}

TEST_F(AIFireTeamOrdersTest, AnAlertedReconTeamHoldsOnceAndTellsEveryMachine) {
    mTeam.mCombatROE = mTeam.mOrderedCombatROE = kCombatROERecon;
    mTeam.SetAlertLevel(1, true);
    // Three frames and not one, so that a hold repeated in every update would show as extra lines,
    // events or messages.
    Frames(3);
    EXPECT_EQ(mTeam.mLinesSaid, std::vector<int32_t>({21}));
    EXPECT_EQ(mTeam.mTeamEvents, std::vector<int32_t>({7, 0}));
    EXPECT_EQ(mTeam.mMovementROE, kMovementROEHold);
    EXPECT_EQ(mTeam.mOrderedMovementROE, kMovementROEHold);
    const AIBehavior* top = mTeam.GetBehaviors()->GetTypedAt(0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetType(), 38);
    // The message and parameter counts are asserted, not just expected, because the lines below
    // dereference what they vouch for.
    ASSERT_EQ(mMessages.Count(kMsgID_OrderMovementROE), 1u);
    const TsRecordedMessage& m = *mMessages.Find(kMsgID_OrderMovementROE);
    ASSERT_EQ(m.ParamCount(), 4);
    const SimHuman& first = *mHumans[0];
    EXPECT_EQ(m.ParamClassId(0), kClassId_KvULong);
    EXPECT_EQ(m.Param(0)->GetULong(), static_cast<uint32_t>(first.GetCompanyIndex()));
    EXPECT_EQ(m.Param(1)->GetULong(), static_cast<uint32_t>(first.GetPlatoonIndex()));
    EXPECT_EQ(m.Param(2)->GetULong(), static_cast<uint32_t>(first.GetTeamIndex()));
    EXPECT_EQ(m.ParamClassId(3), kClassId_KvInt);
    EXPECT_EQ(m.Param(3)->GetInt(), 0);
}

TEST_F(AIFireTeamOrdersTest, ATeamThrownStraightIntoCombatDoesNotHoldUntilItWasCalmAgain) {
    mTeam.mCombatROE = mTeam.mOrderedCombatROE = kCombatROERecon;
    // Jumping from calm to level 3 skips the hold and also disarms it, so falling back to level 1
    // is not enough to trigger it.
    mTeam.SetAlertLevel(3, true);
    Frames(3);
    EXPECT_TRUE(mTeam.mLinesSaid.empty());
    EXPECT_EQ(mMessages.Count(kMsgID_OrderMovementROE), 0u);
    mTeam.SetAlertLevel(1, true);
    Frame();
    EXPECT_TRUE(mTeam.mLinesSaid.empty()) << "still disarmed";
    // No frame runs between the two calls, so passing through level 0 has to re-arm the hold even
    // though no update sees that level.
    mTeam.SetAlertLevel(0, true);
    mTeam.SetAlertLevel(1, true);
    Frame();
    EXPECT_EQ(mTeam.mLinesSaid, std::vector<int32_t>({21}));
}

TEST_F(AIFireTeamOrdersTest, CancellingTakesTheDeepestMoveAndItsCoverAway) {
    AIBehaviorStack* stack = mTeam.GetBehaviors();
    stack->Clear();
    // Top to bottom: a move, a cover, a move.
    stack->PushFront(new TeamLocationBehavior());
    auto* cover = new TeamCoverBehavior();
    cover->mDuration = 10.0f;
    stack->PushFront(cover);
    auto* upper = new TeamLocationBehavior();
    stack->PushFront(upper);
    mTeam.GetMember(1)->GetBehaviors()->PushFront(new TeamHoldBehavior());
    // Of the two moves the lower one goes. The cover stays on the stack with its duration cut from
    // 10 to 0, and the members keep their own behaviours because a move is still left.
    mTeam.CancelLastMove();
    EXPECT_EQ(stack->GetTypedAt(0), upper);
    EXPECT_EQ(stack->GetTypedAt(1), cover);
    EXPECT_EQ(stack->GetTypedAt(2), nullptr);
    EXPECT_EQ(cover->mDuration, 0.0f);
    EXPECT_FALSE(mTeam.GetMember(1)->GetBehaviors()->IsEmpty());
    // Taking the cover out by hand leaves the upper move alone, which sets up the case where the
    // members are stopped as well.
    stack->RemoveAt(1);
    mTeam.CancelLastMove();
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_TRUE(mTeam.GetMember(1)->GetBehaviors()->IsEmpty()) << "the only move: members stop too";
    // Nothing left to cancel changes nothing.
    mTeam.CancelLastMove();
    EXPECT_TRUE(stack->IsEmpty());
}

TEST_F(AIFireTeamOrdersTest, ADoorOrderThatNamesNoDoorOrAnUnknownModeDoesNothing) {
    // The player steers the leader, as a door order needs.
    mHumans[0]->SetActivationState(0);
    // 42 is also the id of the second soldier, so that argument can match an object which is no
    // door.
    struct Case {
        int32_t argument;
        int32_t mode;
    } cases[] = {{42, 2}, {42, 1}, {-1, 1}, {9999, 3}, {-5, 0}, {70000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        mTeam.GetBehaviors()->Clear();
        mTeam.OrderDoorAction(true, c.argument, c.mode);
        EXPECT_TRUE(mTeam.mDoorOrderFlag);
        EXPECT_TRUE(mTeam.GetBehaviors()->IsEmpty()) << c.argument;
    }
}

} // namespace
