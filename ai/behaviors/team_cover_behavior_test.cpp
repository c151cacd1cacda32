/*
 * Runs a team cover order against a two-man team and looks at what it leaves on the soldiers' own
 * stacks. A test builds the order with Cover, drives it by hand through Step, whose result tells
 * whether the order has ended, and reads a soldier's front behaviour through CoverOf. Team point,
 * clock and goals are set directly, so the distances and times in the cases are known in advance.
 * The checks run from the end by duration over the walk back, the gun and the renewed hand-out to
 * the player's distance and the stored bytes.
 */
#include "ai/behaviors/team_cover_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "testsupport/ai/team_fight_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// Alpha Team about the box's middle, covering east from (5, 5).
class TeamCoverTest : public AITeamFightTest {
protected:
    void SetUp() override {
        AITeamFightTest::SetUp();
        Member(KvVector3(5, 5, 0));
        Member(KvVector3(5, 6, 0));
        // The team point equals the centre that Cover sets, so the team counts as being in place
        // until a test moves this point.
        mTeam->mTeamPoint = KvVector3(5, 5, 0);
    }
    // The order stays with the test instead of going on the team's stack, so it is updated only
    // when the test calls Step.
    std::unique_ptr<TeamCoverBehavior> Cover(float duration = 0.0f) {
        auto cover = std::make_unique<TeamCoverBehavior>();
        cover->mCentre = KvVector3(5, 5, 0);
        cover->mFacing = KvVector3(1, 0, 0);
        cover->mDuration = duration;
        return cover;
    }
    // Null for an idle soldier and also for one whose front behaviour is of another kind, so null
    // means not covering, which need not mean idle.
    const CoverAreaBehavior* CoverOf(int32_t member) const {
        return dynamic_cast<const CoverAreaBehavior*>(At(mTeam->GetMember(member)));
    }
};

TEST_F(TeamCoverTest, ItEndsOnlyWithADurationAtTheFirstUpdateBeyondItAndThenStandsTheTeamDown) {
    for (float duration : {0.0f, 0.4f}) {
        SCOPED_TRACE(duration);
        auto cover = Cover(duration);
        EXPECT_FALSE(Step(*cover));
        ASSERT_NE(CoverOf(0), nullptr);
        ASSERT_NE(CoverOf(1), nullptr);
        EXPECT_FLOAT_EQ(CoverOf(1)->mPoint.x, 25.0f) << "20 m out along the facing";
        EXPECT_FLOAT_EQ(CoverOf(1)->mConeAngle, TeamCoverBehavior::kDefaultArc);
        EXPECT_FLOAT_EQ(cover->mStartTime, Now());
        EXPECT_FLOAT_EQ(CoverOf(1)->mEndTime, duration > 0.0f ? Now() + duration : -1.0f)
            << "each soldier's watch ends with the team's";
        // The two advances put the updates at 0.35 s and 0.45 s after the start, one on either
        // side of the 0.4 s duration.
        Advance(350);
        EXPECT_FALSE(Step(*cover));
        Advance(100);
        EXPECT_EQ(Step(*cover), duration > 0.0f);
        EXPECT_EQ(mTeam->AreAllMembersIdle(), duration > 0.0f);
        if (duration == 0.0f) {
            Advance(100000);
            EXPECT_FALSE(Step(*cover)) << "no limit without a duration";
        }
        // Without a duration the soldiers still hold their covers here, so they are cleared to
        // start the next round with an idle team.
        mTeam->GetMember(0)->GetBehaviors()->Clear();
        mTeam->GetMember(1)->GetBehaviors()->Clear();
    }
}

// The limit is compared as a square: 7 m out gives 49, above 36, and 5 m out gives 25, below it.
TEST_F(TeamCoverTest, ReturningToItsCentreATeamThatStrayedBeyond6MetresWalksBackFirst) {
    const struct {
        const char* name;
        KvVector3 teamPoint;
        bool walks;
    } cases[] = {
        {"7 m out", KvVector3(5, 12, 0), true},
        {"5 m out", KvVector3(5, 10, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mTeam->GetMember(0)->GetBehaviors()->Clear();
        mTeam->GetMember(1)->GetBehaviors()->Clear();
        auto cover = Cover();
        cover->mReturnToCentre = 1;
        mTeam->mTeamPoint = c.teamPoint;
        Step(*cover);
        // The walk is a child of the team's order and not work on a soldier's stack, so it is
        // looked for in mChildren.
        const auto* back = dynamic_cast<const TeamLocationBehavior*>(cover->mChildren->GetTypedAt(0));
        EXPECT_EQ(back != nullptr, c.walks);
        EXPECT_EQ(CoverOf(0) == nullptr, c.walks) << "no cover before he is back";
        if (back) {
            EXPECT_FLOAT_EQ(back->mTarget.y, 5.0f);
            // While the walk lasts nothing is handed out; once it is over the team covers from
            // where it stands.
            mTeam->mTeamPoint = KvVector3(5, 5.5f, 0);
            Step(*cover);
            EXPECT_EQ(CoverOf(0), nullptr);
            // Clearing the children stands in for the end of the walk. The team point is then 0.5
            // m from the centre, so the next step hands out covers and starts no second walk.
            cover->mChildren->Clear();
            Step(*cover);
        }
        ASSERT_NE(CoverOf(0), nullptr);
        EXPECT_FLOAT_EQ(CoverOf(0)->mPoint.y, c.walks ? 5.5f : 10.0f) << "from where the team stands";
    }
}

// The facing is east, so a gun's angle off it shows in its x component: 0.707 at 45 degrees passes
// the 0.5 of 60 degrees, 0.342 at 70 does not. The look point is measured from the team and not
// from the gun: 5 + 20 * 0.7071 = 19.142.
TEST_F(TeamCoverTest, AGunAtTheCentreIsTurnedToAndMannedOnlyWhenItFacesAwayAndWithin60DegreesOfTheFacing) {
    AITestAwareness awareness;
    const struct {
        const char* name;
        KvVector3 at;
        KvVector3 facing;
        KvVector3 look;
        bool manned;
    } cases[] = {
        {"2 m out, facing the centre", KvVector3(7, 5, 0), KvVector3(-1, 0, 0), KvVector3(25, 5, 0), false},
        {"2 m out, facing away, 45 degrees off", KvVector3(7, 5, 0), KvVector3(0.70710678f, 0.70710678f, 0),
         KvVector3(19.1421356f, 19.1421356f, 0), true},
        {"facing away but 70 degrees off", KvVector3(7, 5, 0), KvVector3(0.34202014f, 0.93969262f, 0),
         KvVector3(25, 5, 0), false},
        {"4 m out", KvVector3(9, 5, 0), KvVector3(1, 0, 0), KvVector3(25, 5, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HumanTestGun gun;
        gun.SetId(4321);
        gun.mWorldPosition = c.at;
        gun.mTransformDirty = 0;
        gun.mNodeDirty = 0;
        gun.mFacing = c.facing;
        awareness.mSim->AddController(&gun);
        auto cover = Cover();
        Step(*cover);
        // The gun is a local of this loop. It is taken out before the assertion below, which can
        // leave the test early, so that the simulation is not left with a pointer to a destroyed
        // gun.
        awareness.mSim->RemoveController(&gun);
        ASSERT_NE(CoverOf(0), nullptr);
        EXPECT_NEAR(CoverOf(0)->mPoint.x, c.look.x, 1e-4f);
        EXPECT_NEAR(CoverOf(0)->mPoint.y, c.look.y, 1e-4f);
        EXPECT_EQ(CoverOf(0)->mGunId, c.manned ? 4321 : -1) << "the first soldier takes the gun";
        EXPECT_EQ(CoverOf(1)->mGunId, -1) << "and only he";
        EXPECT_FALSE(CoverOf(1)->mAdjustStance);
    }
}

TEST_F(TeamCoverTest, CoversThatHaveAllEndedAreHandedOutAgain) {
    auto cover = Cover();
    Step(*cover);
    // Kept to compare identity: the same pointer after the next step shows that the cover still
    // running was not replaced.
    const CoverAreaBehavior* first = CoverOf(1);
    mTeam->GetMember(0)->GetBehaviors()->Clear();
    Step(*cover);
    EXPECT_EQ(CoverOf(0), nullptr) << "one still covers: nothing is handed out";
    EXPECT_EQ(CoverOf(1), first);
    mTeam->GetMember(1)->GetBehaviors()->Clear();
    Step(*cover);
    EXPECT_NE(CoverOf(0), nullptr);
    EXPECT_NE(CoverOf(1), nullptr);
}

// The limit is strict and the tolerance widens it: 5 m with no tolerance ends, 6 - 1 = 5 ends too,
// and 5.5 - 1 = 4.5 goes on.
TEST_F(TeamCoverTest, ATeamWithAPlayerGoesOnOnlyWhileHeStaysWithin5MetresOfWhereHeWasTold) {
    const struct {
        const char* name;
        bool player;
        KvVector3 goal;
        float tolerance;
        bool goesOn;
    } cases[] = {
        {"all under the AI, far off", false, KvVector3(5, 20, 0), 0.0f, true},
        {"the player 4 m off", true, KvVector3(9, 5, 0), 0.0f, true},
        {"the player 5 m off", true, KvVector3(10, 5, 0), 0.0f, false},
        {"the player 6 m off a 1 m tolerance", true, KvVector3(11, 5, 0), 1.0f, false},
        {"the player 5.5 m off a 1 m tolerance", true, KvVector3(10.5f, 5, 0), 1.0f, true},
    };
    AISoldier* member = mTeam->GetMember(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mMembers[0]->SetActivationState(c.player ? 0 : 1);
        member->mGoal = c.goal;
        // The tolerance is stored squared, unlike the plain metres in the table.
        member->mGoalClosestSq = c.tolerance * c.tolerance;
        member->mBodyPoint = KvVector3(5, 5, 0);
        // A fresh order without a centre is asked, so the answer rests on the soldier's state,
        // goal and body point alone.
        EXPECT_EQ(TeamCoverBehavior().CanContinue(mTeam), c.goesOn);
    }
}

TEST_F(TeamCoverTest, TheStreamFormIsPinned) {
    TeamCoverBehavior cover;
    cover.mCentre = KvVector3(1, 2, 3);
    cover.mReturnToCentre = 1;
    cover.mFacing = KvVector3(0, 1, 0);
    cover.mArc = 0.5f;
    cover.mDuration = 4.0f;
    cover.mStartTime = 7.25f;
    cover.mStarted = 1;
    cover.mHoldDirection = 1;
    TsBytes expected;
    // The two leading 16-bit zeros belong to the base. The return flag follows the centre
    // directly, ahead of the facing, so the stored order differs from the order in which the
    // members are declared.
    expected.U16(0).U16(0).F32(1).F32(2).F32(3).U8(1).F32(0).F32(1).F32(0);
    expected.F32(0.5f).F32(4.0f).F32(7.25f).U8(1).U8(1);
    ExpectRoundTrip(cover, expected.Bytes());
}

} // namespace
