/*
 * Checks which soldiers a scatter sends for cover, how their new behaviours are stacked, when it
 * ends and what it writes to a stream.
 */
#include "ai/behaviors/scatter_behavior.h"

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

class ScatterTest : public AITeamHoldTest {};

TEST_F(ScatterTest, ItRunsTheFreeSoldiersForCoverAndEndsStrictlyAfterItsEndTime) {
    // Soldiers 1 and 2 are each kept out in a different way: one by activation state 0, the other
    // by the fleeing behaviour on top of his list.
    mMembers[1]->SetActivationState(0);
    Soldier(2)->GetBehaviors()->PushFront(new FleeBehavior());
    ScatterBehavior scatter;
    scatter.Set(KvVector3(4, 4, 0), KvVector3(9, 1, 0), Now() + 0.1f);
    EXPECT_FALSE(Step(scatter));
    ASSERT_EQ(TypeAt(Soldier(0)), kTypeRunForCover);
    const auto* run = static_cast<const RunForCoverBehavior*>(At(Soldier(0)));
    EXPECT_FLOAT_EQ(run->mThreatPos.x, 4.0f);
    EXPECT_FLOAT_EQ(run->mSearchRadius, RunForCoverBehavior::kSearchRadius);
    const auto* watch = dynamic_cast<const CoverAreaBehavior*>(At(Soldier(0), 1));
    ASSERT_NE(watch, nullptr);
    EXPECT_FLOAT_EQ(watch->mPoint.x, 9.0f);
    EXPECT_FLOAT_EQ(watch->mConeAngle, kPi / 12.0f);
    EXPECT_TRUE(Soldier(1)->GetBehaviors()->IsEmpty()) << "the player's own";
    EXPECT_EQ(TypeAt(Soldier(2)), 25) << "still fleeing";
    // Sets the end time equal to the clock to test the boundary; the 50 ms that follow carry the
    // clock past it.
    scatter.mEndTime = Now();
    EXPECT_FALSE(Step(scatter)) << "not at its end time";
    Advance(50);
    EXPECT_TRUE(Step(scatter));
    EXPECT_EQ(TypeAt(Soldier(0)), kTypeRunForCover) << "set up once";
}

TEST_F(ScatterTest, ItsStreamFormIsPinned) {
    ScatterBehavior scatter;
    scatter.Set(KvVector3(1, 2, 3), KvVector3(4, 5, 6), 9.5f);
    scatter.mStarted = true;
    TsBytes scatterBytes;
    // Four bytes of base, then 12 + 12 + 4 + 1 = 29 of its own. The last is mStarted, which keeps
    // a loaded scatter from giving its orders a second time.
    scatterBytes.U16(0).U16(0).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).F32(9.5f).U8(1);
    ExpectRoundTrip(scatter, scatterBytes.Bytes());
}

} // namespace
