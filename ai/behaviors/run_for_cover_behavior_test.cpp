/*
 * Drives the run for cover one update at a time in a box level and checks the claim, the walk,
 * gait, stance, facing and the stream bytes. Step calls the behaviour directly, so a test can
 * change the child list or the soldier's place between two steps to reach the stage it wants. A
 * point's mExcluded shows the claim: 1 while it is taken, 0 once it is freed.
 */
#include "ai/behaviors/run_for_cover_behavior.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/behaviors/location_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/ai_team_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "world/primitives/cover_point.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

// Alpha Team's soldier at (2, 5) of the box, a threat beyond its east wall; cover points are
// laid on the box's floor by each test, each hiding from the east.
class RunForCoverBehaviorTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddMember(KvVector3(2, 5, 0));
        Frame();
        ASSERT_NE(mSoldier->mHuman, nullptr);
    }
    KvSimLevel* Box() { return mScene.Room(0).mLevels[0]; }
    // A point hiding from threats toward +x; `state` 1 hides a crouching soldier only. The level
    // moves its points as it takes more: a pointer holds only until the next one.
    KvCoverPoint* AddCover(const KvVector3& at, uint8_t state = 0) {
        Box()->AddCoverPoint(at, KvVector2(0, 1), KvVector2(0, -1), state, 1);
        return &Box()->mCoverPoints[Box()->mCoverPoints.GetCount() - 1];
    }
    // The default threat lies on the side the points hide from. The behaviour is not pushed on the
    // soldier: the test owns it and updates it by hand.
    std::unique_ptr<RunForCoverBehavior> Run(const KvVector3& threat = KvVector3(30, 5, 0)) {
        auto run = std::make_unique<RunForCoverBehavior>();
        run->mThreatPos = threat;
        return run;
    }
    // UpdateSoldier leaves done alone while the run goes on, so it has to start at 0 here for
    // false to mean unfinished.
    bool Step(RunForCoverBehavior& run) {
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        run.UpdateSoldier(mSoldier, &done, &push);
        return done != 0;
    }
    const LocationBehavior* Walk(const RunForCoverBehavior& run) const {
        return dynamic_cast<const LocationBehavior*>(run.mChildren->GetTypedAt(0));
    }

    AISoldier* mSoldier = nullptr;
};

TEST_F(RunForCoverBehaviorTest, AStandingCoverPointHeldAlreadyEndsTheRunAtOnceAndIsKept) {
    AddCover(KvVector3(3, 5, 0));
    KvCoverPoint* held = AddCover(KvVector3(8, 5, 0));
    // Taken after both points are in, since adding the second may move the first.
    const KvCoverPoint* nearer = &Box()->mCoverPoints[0];
    mSoldier->ClaimSpot(held, Box(), held->mPosition);
    auto run = Run();
    EXPECT_TRUE(Step(*run));
    EXPECT_FALSE(run->mHaveCover);
    EXPECT_EQ(mSoldier->GetHeldCover(), held);
    EXPECT_EQ(held->mExcluded, 1);

    // A crouching one is given up for the search, which finds the other.
    held->mState = 1;
    // The point he holds is now a crouching one, so the new run drops it and takes the point 1 m
    // away at (3, 5). The walk it queues leaves the step unfinished.
    auto again = Run();
    EXPECT_FALSE(Step(*again));
    EXPECT_TRUE(again->mHaveCover);
    EXPECT_EQ(held->mExcluded, 0);
    EXPECT_EQ(mSoldier->GetHeldCover(), nearer);
}

TEST_F(RunForCoverBehaviorTest, WithoutCoverInReachTheSoldierCrouchesWhereHeStandsFacingTheThreat) {
    AddCover(KvVector3(8, 5, 0));
    auto run = Run(KvVector3(2, 9, 0));
    // The one point is 6 m from him, outside a radius of 4, so the search fails. The threat at (2,
    // 9) is straight toward +y, which makes the expected look (0, 1).
    run->mSearchRadius = 4.0f;
    EXPECT_TRUE(Step(*run));
    EXPECT_EQ(mSoldier->mStance, 1);
    EXPECT_FLOAT_EQ(mSoldier->mGoal.x, mSoldier->mPosition.x);
    EXPECT_FLOAT_EQ(mSoldier->mGoal.y, mSoldier->mPosition.y);
    EXPECT_FLOAT_EQ(mSoldier->mGoalClosestSq, 998001.0f);
    EXPECT_NEAR(mSoldier->mDesiredDir.y, 1.0f, 1e-5f);
    EXPECT_EQ(mSoldier->GetHeldCover(), nullptr);
}

TEST_F(RunForCoverBehaviorTest, TheRunClaimsThePointAndAllowsAPathOfAFifthMoreThanTheWayPlusThree) {
    const struct {
        const char* name;
        KvVector3 cover;
        float cost;
    } cases[] = {
        {"three metres", KvVector3(2, 8, 0), 1.2f * 3.0f + 3.0f},
        {"four metres, the nearer one taken", KvVector3(6, 5, 0), 1.2f * 4.0f + 3.0f},
    };
    for (const auto& c : cases) {
        AddCover(c.cover);
    }
    for (int32_t i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // Both points were laid before this loop, in the order of the cases, so index i is the
        // point of case i and no later add moves it.
        KvCoverPoint* cover = &Box()->mCoverPoints[i];
        auto run = Run();
        EXPECT_FALSE(Step(*run));
        EXPECT_EQ(mSoldier->GetHeldCover(), cover);
        EXPECT_EQ(cover->mExcluded, 1) << "the searches pass a taken point by";
        const LocationBehavior* walk = Walk(*run);
        ASSERT_NE(walk, nullptr);
        EXPECT_NEAR(walk->mMaxPathCost, c.cost, 1e-4f);
        EXPECT_FLOAT_EQ(walk->mTarget.x, c.cover.x);
        EXPECT_EQ(walk->mLevel, Box());
        mSoldier->ReleaseSpot();
        EXPECT_EQ(cover->mExcluded, 0);
        // Marked taken by hand, so the second pass has to choose the point 4 m off instead of this
        // nearer one.
        cover->mExcluded = 1;
    }
}

TEST_F(RunForCoverBehaviorTest, RunningHeHurriesCrouchedUnlessHisFreeTeamScoutsWithoutContact) {
    AddCover(KvVector3(6, 5, 0));
    const struct {
        const char* name;
        bool team;
        bool directed;
        int32_t roe;
        int32_t alert;
        int32_t gait;
    } cases[] = {
        {"no fire team", false, false, kCombatROERecon, 0, 2},
        {"a free team scouting, no contact", true, false, kCombatROERecon, 0, 1},
        {"a free team scouting in contact", true, false, kCombatROERecon, 3, 2},
        {"a directed team scouting", true, true, kCombatROERecon, 0, 2},
        {"a free team assaulting", true, false, kCombatROEAssault, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The claim of the case before is dropped so that the one point can be found again. Gait
        // and stance are then set to 0, a value that none of the cases expects.
        mSoldier->ReleaseSpot();
        mSoldier->mFireTeam = c.team ? mTeam : nullptr;
        mTeam->mAutonomous = c.directed;
        mTeam->mCombatROE = c.roe;
        mTeam->mAlertLevel = c.alert;
        mSoldier->mGait = 0;
        mSoldier->SetStance(0, -0.01f);
        auto run = Run();
        // Two steps are needed: the first queues the walk and returns before it gets to gait and
        // stance, the second sets them while running the walk.
        Step(*run);
        ASSERT_NE(Walk(*run), nullptr);
        EXPECT_FALSE(Step(*run));
        EXPECT_EQ(mSoldier->mGait, c.gait);
        EXPECT_EQ(mSoldier->mStance, 1);
    }
    mSoldier->mFireTeam = mTeam;
}

TEST_F(RunForCoverBehaviorTest, ArrivingFarOffReleasesThePointWhileArrivingOnItHoldsItAfterTheEnd) {
    const struct {
        const char* name;
        KvVector3 standsAt;
        bool holds;
    } cases[] = {
        {"on the point", KvVector3(6, 5.5f, 0), true},
        {"4 m off", KvVector3(2, 5, 0), false},
    };
    // State 1 makes it a crouching point, so he ends crouched whether he holds it or not, and only
    // the hold and the claim tell the cases apart.
    KvCoverPoint* cover = AddCover(KvVector3(6, 5, 0), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = Run();
        Step(*run);
        ASSERT_EQ(mSoldier->GetHeldCover(), cover);
        // With no child left the next step goes straight to the arrival check. From (6, 5.5) the
        // squared distance is 0.25 and he holds; from (2, 5) it is 16, over the limit of 9, and he
        // lets go.
        run->mChildren->Clear();
        mSoldier->mPosition = c.standsAt;
        mSoldier->mStance = 0;
        EXPECT_TRUE(Step(*run));
        EXPECT_EQ(mSoldier->mStance, 1) << "the point asks for a crouch, and so does holding here";
        EXPECT_EQ(mSoldier->mHoldingSpot != 0, c.holds);
        EXPECT_EQ(mSoldier->GetHeldCover() == cover, c.holds);
        EXPECT_EQ(cover->mExcluded, c.holds ? 1 : 0);
        EXPECT_GT(mSoldier->mDesiredDir.x, 0.99f) << "facing the threat";
        mSoldier->ReleaseSpot();
    }
}

TEST_F(RunForCoverBehaviorTest, AClaimedPointIsFreedWhenTheSoldierDiesIsResetOrIsGone) {
    KvCoverPoint* cover = AddCover(KvVector3(6, 5, 0));
    mSoldier->ClaimSpot(cover, Box(), cover->mPosition);
    mSoldier->ResetOrders();
    EXPECT_EQ(cover->mExcluded, 0);

    mSoldier->ClaimSpot(cover, Box(), cover->mPosition);
    mMembers[0]->mState.mFirstHitTime = Now();
    Frame();
    EXPECT_EQ(cover->mExcluded, 0) << "dead";

    AISoldier* second = AddMember(KvVector3(3, 3, 0));
    second->ClaimSpot(cover, Box(), cover->mPosition);
    mTeam->mMembers.pop_back();
    EXPECT_EQ(cover->mExcluded, 0) << "gone";
}

TEST_F(RunForCoverBehaviorTest, TheStreamFormIsPinnedAndTheLevelsAreFoundAgain) {
    RunForCoverBehavior run;
    run.mMoving = true;
    run.mThreatPos = KvVector3(30, 5, 0);
    run.mCoverPos = KvVector3(6, 5, 0);
    run.mCoverLevel = Box();
    run.mHaveCover = true;
    run.mCoverCrouch = true;
    KvBinaryWriter out;
    run.Write(out);
    TsBytes expected;
    // The threat level was not set, so its byte is 0, while the cover's is 1. The total is 4 bytes
    // of base and 29 of this class, 33 in all.
    expected.U16(0).U16(0).U8(1).F32(30).F32(5).F32(0).U8(0).F32(6).F32(5).F32(0).U8(1).U8(1).U8(1);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    EXPECT_EQ(out.Size(), 4 + RunForCoverBehavior::kRecordSize);

    RunForCoverBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "run");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(loaded.mCoverLevel, Box());
    EXPECT_EQ(loaded.mThreatLevel, nullptr);
    KvBinaryWriter again;
    loaded.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    // A threat level that is no longer there is logged and left unknown.
    TsBytes lost;
    // The threat's level byte says 1, but (30, 5) lies outside the box, so the lookup fails. That
    // is not a stream error: the reader stays Ok.
    lost.U16(0).U16(0).U8(0).F32(30).F32(5).F32(0).U8(1).F32(6).F32(5).F32(0).U8(0).U8(0).U8(0);
    TsLogCapture log;
    RunForCoverBehavior missing;
    KvBinaryReader lostIn(lost.Data(), lost.Size(), "run");
    missing.Read(lostIn);
    EXPECT_TRUE(lostIn.Ok());
    EXPECT_EQ(missing.mThreatLevel, nullptr);
    EXPECT_TRUE(log.Contains("warning:  could not find level for location ")) << log.Text();
}

} // namespace
