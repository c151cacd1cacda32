/*
 * Runs a hold behaviour on a three-soldier team, one update at a time, and looks at the result on
 * the soldiers' own behaviour stacks, where index 0 is the top. Enemies are made known once,
 * before a table's loop, and are still expected in later rows, so ClearAll has to leave them in
 * place. Orders, autonomy and the number of able soldiers vary from row to row, while the
 * behaviour itself is built afresh in each. The last test fixes the saved byte form.
 */
#include "ai/behaviors/team_hold_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/flee_behavior.h"
#include "ai/behaviors/place_demo_charge_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "data/files/hand_held_item_file.h"
#include "testsupport/ai/team_hold_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

class TeamHoldTest : public AITeamHoldTest {};

// Hold sets up and stays, Advance ends without a set-up, and Advance At All Costs does both: it
// sets the soldiers running for cover and reports done in the same update.
TEST_F(TeamHoldTest, UnderAnOrderToAdvanceItGoesAtOnceSettingTheTeamUpOnlyWhenAtAllCosts) {
    const struct {
        const char* name;
        int32_t movement;
        bool done;
        bool setUp;
    } cases[] = {
        {"Hold", kMovementROEHold, false, true},
        {"Advance", kMovementROEAdvance, true, false},
        {"Advance At All Costs", kMovementROEAdvanceAtAllCosts, true, true},
    };
    Known(KvVector3(9, 9, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearAll();
        // Soldier 2 starts with work of his own. Under Advance he is expected to show -1 like the
        // others, so the old work has to go even though mStarted stays false.
        Soldier(2)->GetBehaviors()->PushFront(new CoverAreaBehavior());
        mTeam->mMovementROE = c.movement;
        TeamHoldBehavior hold;
        hold.mTakeCover = true;
        EXPECT_EQ(Step(hold), c.done);
        EXPECT_EQ(hold.mStarted, c.setUp);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(TypeAt(Soldier(i)), c.setUp ? kTypeRunForCover : -1) << i;
        }
        if (!c.setUp) {
            continue;
        }
        const auto* run = static_cast<const RunForCoverBehavior*>(At(Soldier(0)));
        EXPECT_FLOAT_EQ(run->mThreatPos.x, 9.0f) << "from his nearest enemy";
        EXPECT_FLOAT_EQ(run->mSearchRadius, TeamHoldBehavior::kCoverRadius);
        // Set up once: a second update leaves what each soldier does. He is on his way, which a
        // run made again would not be, wherever it was made.
        auto* running = dynamic_cast<RunForCoverBehavior*>(Soldier(1)->GetBehaviors()->GetTypedAt(0));
        ASSERT_NE(running, nullptr);
        running->mMoving = true;
        EXPECT_EQ(Step(hold), c.done);
        const auto* after = dynamic_cast<const RunForCoverBehavior*>(At(Soldier(1)));
        ASSERT_NE(after, nullptr);
        EXPECT_TRUE(after->mMoving);
    }
}

// One soldier suppresses when three things hold together: the team is commanded, its combat order
// is Suppress and at least two soldiers are able. The last three rows each break one of these and
// expect no suppressor.
TEST_F(TeamHoldTest, UnderSuppressOneSoldierSuppressesTheLatestEnemyAboveHisRunForCover) {
    const struct {
        const char* name;
        bool autonomous;
        int32_t combat;
        int32_t able;
        int32_t suppressors;
    } cases[] = {
        {"a commanded team in Suppress", false, kCombatROESuppress, 3, 1},
        {"two able soldiers", false, kCombatROESuppress, 2, 1},
        {"one able soldier", false, kCombatROESuppress, 1, 0},
        {"in Assault", false, kCombatROEAssault, 3, 0},
        {"a team that runs itself", true, kCombatROESuppress, 3, 0},
    };
    // Two enemies with different times: the one at y 2 is stamped one second ahead and the one at
    // y 9 two seconds, so a y of 9 in the results shows that the later sighting was chosen.
    Known(KvVector3(9, 2, 0));
    mTeam->mThreats.back().mTime = Now() + 1.0f;
    Known(KvVector3(9, 9, 0));
    mTeam->mThreats.back().mTime = Now() + 2.0f;
    mTeam->mMovementROE = kMovementROEHold;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearAll();
        for (int32_t i = 0; i < 3; ++i) {
            // The first c.able soldiers count as alive and the rest get a hit time. With able at
            // 1, soldiers 1 and 2 are out and soldier 0 is left alone.
            mMembers[static_cast<size_t>(i)]->mState.mFirstHitTime = i < c.able ? SimHuman::kAlive : 1.0f;
        }
        mTeam->mAutonomous = c.autonomous;
        mTeam->mCombatROE = c.combat;
        TeamHoldBehavior hold;
        hold.mTakeCover = true;
        Step(hold);
        int32_t suppressors = 0;
        for (int32_t i = 0; i < c.able; ++i) {
            const AISoldier* s = Soldier(i);
            if (TypeAt(s) != kTypeSuppress) {
                EXPECT_EQ(TypeAt(s), kTypeRunForCover) << i;
                continue;
            }
            ++suppressors;
            EXPECT_FLOAT_EQ(static_cast<const SuppressBehavior*>(At(s))->mPoint.y, 9.0f) << "the latest";
            ASSERT_EQ(TypeAt(s, 1), kTypeRunForCover);
            EXPECT_FLOAT_EQ(static_cast<const RunForCoverBehavior*>(At(s, 1))->mThreatPos.y, 9.0f);
        }
        EXPECT_EQ(suppressors, c.suppressors);
        // A commanded team that fights watches from cover once it is there.
        const bool engage = !c.autonomous && c.combat != kCombatROERecon;
        // Finds what lies under the run for cover. With a suppressor the stack is suppress 0, run
        // 1, watch 2; without one it is run 0, watch 1.
        const int32_t below = TypeAt(Soldier(0), TypeAt(Soldier(0)) == kTypeSuppress ? 2 : 1);
        EXPECT_EQ(below == kTypeCoverArea, engage);
    }
}

// The order, the autonomy and the known enemy are those that give a suppressor in the test above,
// so the empty stacks here come from mTakeCover being false.
TEST_F(TeamHoldTest, WithoutTakingCoverItOnlyStopsTheSoldiersWhereTheyStand) {
    Known(KvVector3(9, 9, 0));
    mTeam->mMovementROE = kMovementROEHold;
    mTeam->mAutonomous = false;
    mTeam->mCombatROE = kCombatROESuppress;
    for (int32_t i = 0; i < 3; ++i) {
        Soldier(i)->GetBehaviors()->PushFront(new CoverAreaBehavior());
        Soldier(i)->mGoal = KvVector3(30, 30, 0);
        Soldier(i)->mGoalClosestSq = 1.0f;
    }
    TeamHoldBehavior hold;
    EXPECT_FALSE(Step(hold));
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Soldier(i)->GetBehaviors()->IsEmpty());
        EXPECT_FLOAT_EQ(Soldier(i)->mGoal.y, Soldier(i)->GetBodyPoint().y);
        // 998001 is 999 squared. The 1.0 set above must be replaced together with the goal, or the
        // old closest distance would be held against the new goal.
        EXPECT_FLOAT_EQ(Soldier(i)->mGoalClosestSq, 998001.0f);
    }
}

TEST_F(TeamHoldTest, StreamFormsArePinned) {
    TeamHoldBehavior hold;
    hold.mStarted = true;
    TsBytes holdBytes;
    // Four zero bytes come first, then one byte each for mStarted and mTakeCover, which are the
    // two bytes of kRecordSize.
    holdBytes.U16(0).U16(0).U8(1).U8(0);
    ExpectRoundTrip(hold, holdBytes.Bytes());
}

} // namespace
