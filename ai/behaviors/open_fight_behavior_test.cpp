/*
 * Checks the fight by the orders it leaves on the soldiers' stacks. Each fight test places members
 * and known enemies, runs single steps, and reads the stacks by position, with 0 on top. Tests of
 * the advance skip the cover states by setting the fight's fields directly. Covers marked
 * beforehand show whether a step kept a soldier's order or replaced it, and the last test fixes
 * the saved byte layout.
 */
#include "ai/behaviors/open_fight_behavior.h"
#include "ai/behaviors/team_suppress_behavior.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/probe_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "testsupport/ai/team_fight_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

class OpenFightTest : public AITeamFightTest {
protected:
    static const CoverAreaBehavior* CoverAt(const AISoldier* soldier, int32_t position) {
        return dynamic_cast<const CoverAreaBehavior*>(At(soldier, position));
    }
    // A cover he has been keeping for a while: one made again starts over, and may well take the
    // address the old one had.
    static void Watching(AISoldier* soldier, const KvVector3& point) {
        auto* cover = new CoverAreaBehavior();
        cover->mPoint = point;
        // The mark StillWatching looks for: a cover the fight pushes anew is expected to lack it.
        cover->mStarted = 1;
        soldier->GetBehaviors()->PushFront(cover);
    }
    static bool StillWatching(const AISoldier* soldier, int32_t position = 0) {
        const CoverAreaBehavior* cover = CoverAt(soldier, position);
        return cover && cover->mStarted == 1;
    }
    // A fight already advancing, its next pass due.
    static void Advancing(OpenFightBehavior& fight, const KvVector3& start) {
        fight.mState = OpenFightBehavior::kAdvancing;
        // Earlier than the current time, so the very next step makes a pass.
        fight.mNextTime = -1.0f;
        fight.mStartPos = start;
    }
};

// Follows one fight through three steps. Level 1 leads to kTakingCover with the engage flag still
// down, level 2 turns that into kUnderFire while both men run, and the end of the runs leads to
// kAdvancing.
TEST_F(OpenFightTest, AFirstContactStartsTakingCoverAndTurnsToUnderFireOnceTheLevelRisesWhileTheyStillRun) {
    AISoldier* a = Member(KvVector3(1, 1, 0));
    AISoldier* b = Member(KvVector3(1, 4, 0));
    Known(KvVector3(9, 9, 0));
    mTeam->mAlertLevel = 1;
    mTeam->mEngageFlag = false;
    OpenFightBehavior fight;
    EXPECT_FALSE(Step(fight));
    EXPECT_EQ(fight.mState, OpenFightBehavior::kTakingCover);
    EXPECT_FLOAT_EQ(fight.mStartPos.y, 1.0f) << "where the point man stood";
    for (const AISoldier* s : {a, b}) {
        const auto* run = dynamic_cast<const RunForCoverBehavior*>(At(s));
        ASSERT_NE(run, nullptr);
        EXPECT_FLOAT_EQ(run->mThreatPos.x, 9.0f);
        EXPECT_FLOAT_EQ(run->mSearchRadius, 30.01f);
    }
    EXPECT_FALSE(mTeam->mEngageFlag);

    mTeam->mAlertLevel = 2;
    EXPECT_FALSE(Step(fight));
    EXPECT_EQ(fight.mState, OpenFightBehavior::kUnderFire) << "even with both still running";
    EXPECT_TRUE(mTeam->mEngageFlag);
    EXPECT_EQ(TypeAt(a), kTypeRunForCover);

    // Both in cover: each watches his enemy and the team goes forward by pairs.
    a->GetBehaviors()->Clear();
    b->GetBehaviors()->Clear();
    // This step only gives idle men a cover and sets the timer. The 30 degree cone shows that,
    // since a cover from Advance for a man's own enemy has 15 degrees.
    EXPECT_FALSE(Step(fight));
    EXPECT_EQ(fight.mState, OpenFightBehavior::kAdvancing);
    EXPECT_GE(fight.mNextTime, Now() + 2.0f);
    EXPECT_LE(fight.mNextTime, Now() + 5.0f);
    const CoverAreaBehavior* cover = CoverAt(b, 0);
    ASSERT_NE(cover, nullptr);
    EXPECT_FLOAT_EQ(cover->mPoint.x, 9.0f);
    EXPECT_FLOAT_EQ(cover->mConeAngle, kPi / 6.0f);
}

// The near soldier is the one to suppress: his squared distance to the enemy is 18, against 128
// for the far one. The first fight runs with the alarm set and clears it, which leaves the later
// fights free to draw their chance.
TEST_F(OpenFightTest, UnderFireAtOnceOneSoldierNearestTheLatestEnemySuppressesUnlessTheAlarmWentOff) {
    AISoldier* far = Member(KvVector3(1, 1, 0));
    AISoldier* near = Member(KvVector3(6, 6, 0));
    Known(KvVector3(9, 9, 0));
    mTeam->mAlertLevel = 3;
    mTeam->mAlarmFlag = 1;
    OpenFightBehavior alarmed;
    Step(alarmed);
    EXPECT_EQ(alarmed.mState, OpenFightBehavior::kUnderFire);
    EXPECT_EQ(TypeAt(near), kTypeRunForCover) << "nobody suppresses after an alarm";
    EXPECT_EQ(mTeam->mAlarmFlag, 0);
    int32_t suppressed = 0;
    // A new fight each time, because the suppress order is given only on the way out of kStart.
    for (int32_t fight = 0; fight < 10; ++fight) {
        OpenFightBehavior calm;
        Step(calm);
        EXPECT_EQ(TypeAt(far), kTypeRunForCover);
        if (TypeAt(near) == kTypeSuppress) {
            ++suppressed;
            EXPECT_EQ(TypeAt(near, 1), kTypeRunForCover) << "above his run for cover";
            EXPECT_FLOAT_EQ(static_cast<const SuppressBehavior*>(At(near))->mPoint.x, 9.0f);
        }
    }
    EXPECT_GT(suppressed, 3) << "four fights in five";
    EXPECT_LT(suppressed, 10);
}

// The second soldier stands at y = 5.5, equally far from the enemies at y = 4 and y = 7. His
// orders must name y = 4 in each case because that is the first soldier's point. The third stands
// level with the enemy at y = 7 and so has a point of his own.
TEST_F(OpenFightTest, InPairsTheNextSoldierCoversAndSuppressesThePointOfTheOneWhoGoesForwardOrStays) {
    const struct {
        const char* name;
        int32_t firstSuppression;
        int32_t movement;
        bool firstProbes;
    } cases[] = {
        {"he goes forward", 0, kMovementROEAdvance, true},
        {"definitely suppressed, he stays", 3, kMovementROEAdvance, false},
        {"advancing at all costs, suppression does not hold him", 3, kMovementROEAdvanceAtAllCosts, true},
    };
    // Clear of the walls, so that each can throw toward the others' points.
    AISoldier* first = Member(KvVector3(1, 4, 0));
    AISoldier* second = Member(KvVector3(1, 5.5f, 0));
    AISoldier* third = Member(KvVector3(1, 7, 0));
    Known(KvVector3(9, 4, 0));
    Known(KvVector3(9, 7, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The soldiers are shared by the cases. A probe or suppress order left on top would make
        // Advance skip its owner, so the stacks are emptied first.
        for (AISoldier* s : {first, second, third}) {
            s->GetBehaviors()->Clear();
            s->mSuppressionLevel = 0;
        }
        first->mSuppressionLevel = c.firstSuppression;
        mTeam->mMovementROE = c.movement;
        OpenFightBehavior fight;
        // All three stand within 30 m of this start, so distance holds nobody back and only
        // suppression can.
        Advancing(fight, KvVector3(1, 5, 0));
        Step(fight);
        EXPECT_GE(fight.mNextTime, Now() + 1.0f);
        EXPECT_LE(fight.mNextTime, Now() + 2.0f);
        EXPECT_EQ(TypeAt(first), c.firstProbes ? kTypeProbe : kTypeCoverArea);
        const CoverAreaBehavior* own = CoverAt(first, c.firstProbes ? 1 : 0);
        ASSERT_NE(own, nullptr);
        EXPECT_FLOAT_EQ(own->mPoint.y, 4.0f) << "his nearest enemy";
        EXPECT_FLOAT_EQ(own->mConeAngle, kPi / 12.0f);
        // The next one covers the first one's point, whatever the first one does.
        ASSERT_EQ(TypeAt(second), kTypeSuppress);
        EXPECT_FLOAT_EQ(static_cast<const SuppressBehavior*>(At(second))->mPoint.y, 4.0f);
        const CoverAreaBehavior* covering = CoverAt(second, 1);
        ASSERT_NE(covering, nullptr);
        EXPECT_FLOAT_EQ(covering->mPoint.y, 4.0f);
        EXPECT_FLOAT_EQ(covering->mConeAngle, kPi / 6.0f);
        // And the pair starts again with the third.
        ASSERT_EQ(TypeAt(third), kTypeProbe);
        const auto* probe = static_cast<const ProbeBehavior*>(At(third));
        EXPECT_FLOAT_EQ(probe->mTarget.y, 7.0f) << "toward what he watches";
        EXPECT_FLOAT_EQ(probe->mMaxDistance, ProbeBehavior::kMaxDistance);
        ASSERT_NE(CoverAt(third, 1), nullptr);
        EXPECT_FLOAT_EQ(CoverAt(third, 1)->mPoint.y, 7.0f);
    }
}

// The soldier at (1, 5) faces his enemy along +x, so only the start's place and his present cover
// vary. With the start at (1, 45) the dot product is 0 and the squared distance 1600, so he does
// not probe. A cover aimed at y = 6 is 1 m off and is kept, while one at y = 8 is 3 m off and is
// replaced.
TEST_F(OpenFightTest, FarFromTheStartASoldierFacingAwayFromItOnlyRenewsACoverThatWatchesElsewhere) {
    const struct {
        const char* name;
        KvVector3 start;
        std::optional<KvVector3> watching;
        bool probes;
        bool kept;
    } cases[] = {
        {"within 30 m of the start", KvVector3(1, 5, 0), KvVector3(9, 5, 0), true, false},
        {"the enemy back toward the start", KvVector3(45, 5, 0), KvVector3(9, 5, 0), true, false},
        // n . s is 0 here: the start lies square to the line.
        {"square to the start, watching him", KvVector3(1, 45, 0), KvVector3(9, 6, 0), false, true},
        {"ahead, watching him", KvVector3(-40, 5, 0), KvVector3(9, 5, 0), false, true},
        {"ahead, watching elsewhere", KvVector3(-40, 5, 0), KvVector3(9, 8, 0), false, false},
        {"ahead, idle", KvVector3(-40, 5, 0), std::nullopt, false, false},
    };
    AISoldier* soldier = Member(KvVector3(1, 5, 0));
    Known(KvVector3(9, 5, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        soldier->GetBehaviors()->Clear();
        if (c.watching) {
            Watching(soldier, *c.watching);
        }
        OpenFightBehavior fight;
        Advancing(fight, c.start);
        Step(fight);
        EXPECT_EQ(TypeAt(soldier), c.probes ? kTypeProbe : kTypeCoverArea);
        const CoverAreaBehavior* after = CoverAt(soldier, c.probes ? 1 : 0);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(StillWatching(soldier, c.probes ? 1 : 0), c.kept);
        // A kept cover still has its old point, even when that is not quite the enemy's; a new one
        // points at the enemy's y = 5.
        EXPECT_FLOAT_EQ(after->mPoint.y, c.kept ? c.watching->y : 5.0f);
    }
}

// The dead enemy is the closer one, 2 m from the soldier, so choosing by distance alone would pick
// him. With nobody living on the list the step must leave both stacks as they were, though the
// fight itself still starts.
TEST_F(OpenFightTest, NeitherADeadEnemyNorAnEmptyListGivesAPointToRunFromSoCoverIsKept) {
    AISoldier* soldier = Member(KvVector3(1, 5, 0));
    AISoldier* mate = Member(KvVector3(1, 7, 0));
    Watching(soldier, KvVector3(9, 9, 0));
    SimHuman* enemy = Known(KvVector3(3, 5, 0));
    Kill(enemy);
    mTeam->mAlertLevel = 3;
    OpenFightBehavior fight;
    Step(fight);
    EXPECT_TRUE(StillWatching(soldier)) << "his cover stays";
    EXPECT_TRUE(mate->GetBehaviors()->IsEmpty()) << "no run toward a dead man or the origin";

    // A living enemy farther off than the dead one is the one to run from.
    Known(KvVector3(9, 1, 0));
    OpenFightBehavior again;
    Step(again);
    // A suppress order may or may not lie on top, depending on the draw. The comparison gives 1 or
    // 0, which is the position of the run in either case.
    const auto* run = dynamic_cast<const RunForCoverBehavior*>(At(soldier, TypeAt(soldier) == kTypeSuppress));
    ASSERT_NE(run, nullptr);
    EXPECT_FLOAT_EQ(run->mThreatPos.x, 9.0f);

    // With the list empty the fight and the team's suppression leave every watcher alone.
    mTeam->mThreats.clear();
    for (AISoldier* s : {soldier, mate}) {
        s->GetBehaviors()->Clear();
    }
    Watching(soldier, KvVector3());
    OpenFightBehavior advancing;
    // The pass is due, so only the early return on an empty threat list keeps Advance from giving
    // orders.
    Advancing(advancing, KvVector3(1, 5, 0));
    TeamSuppressBehavior suppress;
    Step(advancing);
    Step(suppress);
    EXPECT_TRUE(StillWatching(soldier));
    EXPECT_TRUE(mate->GetBehaviors()->IsEmpty());
    EXPECT_EQ(suppress.mState, 0);
}

TEST_F(OpenFightTest, StreamFormsArePinned) {
    OpenFightBehavior fight;
    fight.mState = 3;
    fight.mNextTime = 12.5f;
    fight.mStartPos = KvVector3(1.0f, 2.0f, 3.0f);
    TsBytes expected;
    // The two leading zero words come from the base. The fight's own 20 bytes follow, with a
    // different value in each field so that a swapped order shows.
    expected.U16(0).U16(0).I32(3).F32(12.5f).F32(1.0f).F32(2.0f).F32(3.0f);
    ExpectRoundTrip(fight, expected.Bytes());
}

} // namespace
