/*
 * Steps the behaviour by hand on a two-man team with one known threat, and checks its state, the
 * engage flag and the orders on the soldiers' stacks. A second test fixes the saved bytes.
 */
#include "ai/behaviors/team_suppress_behavior.h"

#include <gtest/gtest.h>

#include "ai/team/team_soldier_orders.h"
#include "testsupport/ai/team_fight_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

class TeamSuppressTest : public AITeamFightTest {};

TEST_F(TeamSuppressTest, ItRunsForCoverThenWatchesAndNeverEnds) {
    AISoldier* a = Member(KvVector3(1, 1, 0));
    AISoldier* b = Member(KvVector3(1, 4, 0));
    Known(KvVector3(9, 9, 0));
    mTeam->mEngageFlag = false;
    TeamSuppressBehavior suppress;
    EXPECT_FALSE(Step(suppress));
    EXPECT_EQ(suppress.mState, 1);
    EXPECT_TRUE(mTeam->mEngageFlag);
    EXPECT_EQ(TypeAt(a), kTypeRunForCover);
    EXPECT_FALSE(NoneTakingCover(mTeam));
    // Emptying a's stack stands for the end of his run: he gets the cover watch while b holds the
    // state at 1.
    a->GetBehaviors()->Clear();
    EXPECT_FALSE(Step(suppress));
    EXPECT_EQ(suppress.mState, 1) << "b still runs";
    EXPECT_EQ(TypeAt(a), kTypeCoverArea);
    b->GetBehaviors()->Clear();
    EXPECT_FALSE(Step(suppress));
    EXPECT_EQ(suppress.mState, 2);
    EXPECT_TRUE(NoneTakingCover(mTeam));
    EXPECT_FALSE(Step(suppress));
}

TEST_F(TeamSuppressTest, ItsStreamFormIsPinned) {
    TeamSuppressBehavior suppress;
    suppress.mState = 2;
    TsBytes suppressBytes;
    suppressBytes.U16(0).U16(0).I32(2);
    ExpectRoundTrip(suppress, suppressBytes.Bytes());
}

} // namespace
