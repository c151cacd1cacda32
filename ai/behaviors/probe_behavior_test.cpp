/*
 * Checks the probe in a house and yard joined by one door, with the soldier at (1, 3) in the
 * house. Routes are tested by calling BuildRoute and reading the child list; stance, pauses,
 * distance and contact by single updates that bypass the soldier's own behaviour list. A probe
 * that reports done is therefore not removed and can still be inspected. Cases in a loop share
 * soldier and team but get a new probe each.
 */
#include "ai/behaviors/probe_behavior.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human_state.h"
#include "testsupport/ai/ai_team_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// A step of the route that never ends by itself.
class ProbeTestHold final : public AIBehaviorOf<251, 4, 0> {
public:
    // Leaves done untouched, so the probe's child list never runs empty and only the probe's own
    // rules can end it.
    void UpdateSoldier(AISoldier* soldier, uint8_t* done, AIBehavior** push) override {
        (void)soldier, (void)done, (void)push;
    }
};

// "house" (x 0 to 6) and "1yard" (x 6 to 20), 6 deep, joined by the door at x 6; Alpha Team's
// soldier stands in the house at (1, 3).
class ProbeBehaviorTest : public AITeamTest {
protected:
    // The scene is a member and so already built when this runs. The asserts stop a test whose
    // soldier has no human or level, since BuildRoute starts its doorway search from that level.
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddMember(KvVector3(1, 3, 0));
        Frame();
        ASSERT_NE(mSoldier->mHuman, nullptr);
        ASSERT_NE(mSoldier->mLevel, nullptr);
    }
    void TearDown() override {
        // The members and enemies are dropped while the house still exists; this class's own
        // members are destroyed only after TearDown has returned.
        mMembers.clear();
        mEnemies.clear();
        AITeamTest::TearDown();
    }
    // Sets the target only, so a probe stops on contact and after 15 m unless the test says
    // otherwise.
    std::unique_ptr<ProbeBehavior> Probe(const KvVector3& target) {
        auto probe = std::make_unique<ProbeBehavior>();
        probe->mTarget = target;
        return probe;
    }
    bool Step(ProbeBehavior& probe) {
        // Input left from an earlier step must not mix with that of this one.
        mSoldier->mControls->Reset();
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        probe.UpdateSoldier(mSoldier, &done, &push);
        return done != 0;
    }

    TsBuiltScene mHouse{TsIndoorOutdoorDoorScene(), true};
    AISoldier* mSoldier = nullptr;
};

TEST_F(ProbeBehaviorTest,
       NearTheTargetHeWalksStraightFartherHeTakesCoverBeyondEachDoorwayAndTheWalkComesLast) {
    const struct {
        const char* name;
        KvVector3 target;
        int32_t coverSteps;
    } cases[] = {
        {"same room", KvVector3(5, 3, 0), 0},
        {"7 m away, beyond the door", KvVector3(8, 3, 0), 0},
        {"14 m away, beyond the door", KvVector3(15, 3, 0), 1},
        {"6 m away but within reach of the door", KvVector3(8.5f, 3, 0), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = Probe(c.target);
        // The limit for a straight walk is 7.35 m. From x 1 the targets at 5 and 8 are 4 and 7 m
        // off and stay below it. The one at 8.5 is 7.5 m off, so the doorway search does run, but
        // adds no step for a point 2.5 m behind the door.
        probe->BuildRoute(mSoldier);
        int32_t steps = 0;
        // Counts the leading cover runs. Past the end GetTypedAt gives null, and a cast of null is
        // null, so the loop stops there too.
        for (; dynamic_cast<const RunForCoverBehavior*>(probe->mChildren->GetTypedAt(steps)); ++steps) {
            const auto* run = static_cast<const RunForCoverBehavior*>(probe->mChildren->GetTypedAt(steps));
            EXPECT_TRUE(run->mHaveCover);
            // The door is at x 6, and 6 plus 3.5 is 9.5.
            EXPECT_NEAR(run->mCoverPos.x, 9.5f, 1e-4f) << "3.5 m past the doorway";
            EXPECT_NEAR(run->mCoverPos.y, 3.0f, 1e-4f);
            ASSERT_NE(run->mCoverLevel, nullptr);
            EXPECT_TRUE(run->mCoverLevel->mRoom->IsOutdoor()) << "on the level beyond it";
            EXPECT_EQ(run->mThreatPos, c.target);
        }
        EXPECT_EQ(steps, c.coverSteps);
        const auto* walk = dynamic_cast<const LocationBehavior*>(probe->mChildren->GetTypedAt(steps));
        ASSERT_NE(walk, nullptr) << "the final walk is always there";
        EXPECT_EQ(walk->mTarget.x, c.target.x);
        // Null at the next index shows that the walk is the last child.
        EXPECT_EQ(probe->mChildren->GetTypedAt(steps + 1), nullptr);
    }
}

TEST_F(ProbeBehaviorTest, StanceAndPaceFollowSuppressionAndReconOrTheHeaviestSuppressionMakeNoCoverPauses) {
    const struct {
        const char* name;
        int32_t level;
        bool recon;
        int32_t stance;
        int32_t gait;
        bool pauses;
    } cases[] = {
        {"not suppressed", 0, false, 0, 1, false},
        {"somewhat", 1, false, 0, 2, false},
        {"pretty", 2, false, 1, 2, true},
        {"definitely", 3, false, 1, 1, false},
        {"recon, not suppressed", 0, true, 1, 1, false},
        {"recon, pretty", 2, true, 1, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recon rule applies only to a team that is not autonomous, so both settings have to
        // change together.
        mTeam->mAutonomous = !c.recon;
        mTeam->mCombatROE = c.recon ? kCombatROERecon : kCombatROEAssault;
        mSoldier->mSuppressionLevel = c.level;
        auto probe = Probe(KvVector3(15, 3, 0));
        EXPECT_FALSE(Step(*probe));
        // Recon forces stance 1 even without suppression, while the gait stays the table's: 1 at
        // level 0 and 2 at level 2.
        EXPECT_EQ(probe->mStance, c.stance);
        EXPECT_EQ(mSoldier->mGait, c.gait);
        // A pause goes in front of the route. Without one the first child is the cover run to the
        // yard, and the cast gives null.
        const auto* watch = dynamic_cast<const CoverAreaBehavior*>(probe->mChildren->GetTypedAt(0));
        EXPECT_EQ(watch != nullptr, c.pauses);
        EXPECT_EQ(probe->mCovering != 0, c.pauses);
        EXPECT_EQ(mSoldier->mStance, c.pauses ? c.stance - 1 : c.stance) << "a pause stands him up a step";
        if (watch) {
            EXPECT_FLOAT_EQ(watch->mEndTime, Now() + 2.0f);
            EXPECT_FLOAT_EQ(watch->mConeAngle, kPi / 12.0f);
            // Soldier and target share the same y, so the direction is straight along x, and the
            // watched point lies 10 m on.
            EXPECT_NEAR(watch->mCoverDir.x, 1.0f, 1e-5f);
            EXPECT_NEAR(watch->mPoint.x, mSoldier->mPosition.x + 10.0f, 1e-4f);
            // The 2 s of the pause plus the 30 s between pauses.
            EXPECT_FLOAT_EQ(probe->mNextCoverTime, Now() + 32.0f);
        }
    }
}

TEST_F(ProbeBehaviorTest, ItEndsAfterFifteenMetresWalked) {
    auto probe = Probe(KvVector3(15, 3, 0));
    // Marked as started by hand, because the first update would otherwise build a route and clear
    // the held step away.
    probe->mStarted = 1;
    probe->mChildren->PushFront(new ProbeTestHold());
    mSoldier->mHuman->mState.mVelocity = KvVector3(4.1f, 0, 0);
    int frames = 0;
    bool done = false;
    // The bound only keeps a probe that never ends from hanging the test.
    for (; frames < 200 && !done; ++frames) {
        Advance(100);
        done = Step(*probe);
    }
    EXPECT_TRUE(done);
    // The limit itself does not end it: 73 frames make 14.965 m and 74 make 15.17 m.
    EXPECT_GT(probe->mDistance, 15.0f);
    // The frame time is the clock's last step of 50 ms: 0.205 m a frame, past 15 m at the 74th.
    EXPECT_EQ(frames, 74);
}

TEST_F(ProbeBehaviorTest, ContactEndsItUnlessItMayPressOnWhileTheTeamAdvancesAtAllCosts) {
    const struct {
        const char* name;
        uint8_t stopOnContact;
        int32_t order;
        bool ends;
    } cases[] = {
        {"stops on contact", 1, kMovementROEAdvanceAtAllCosts, true},
        {"presses on at all costs", 0, kMovementROEAdvanceAtAllCosts, false},
        {"may press on, only advancing", 0, kMovementROEAdvance, true},
    };
    SimHuman* enemy = AddEnemy(KvVector3(5, 3, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mTeam->mMovementROE = c.order;
        auto probe = Probe(KvVector3(15, 3, 0));
        probe->mStopOnContact = c.stopOnContact;
        // MayProbe is true exactly where contact ends the probe, so one column serves for both.
        EXPECT_EQ(probe->MayProbe(mSoldier), c.ends) << "asked whether contact stops it";
        // The contact is written straight into the perception, so the test does not depend on the
        // soldier seeing the enemy.
        mSoldier->mPerception->mContactCount = 1;
        mSoldier->mPerception->mContacts[0].mObject = enemy;
        EXPECT_EQ(Step(*probe), c.ends);
        // Ending on contact also clears the route; pressing on builds it and keeps it.
        EXPECT_EQ(probe->mChildren->IsEmpty(), c.ends);
        // The soldier is shared, so the contact is taken back before the next case.
        mSoldier->mPerception->mContactCount = 0;
        mSoldier->mPerception->mContacts[0].mObject = nullptr;
    }
}

TEST_F(ProbeBehaviorTest, TheStreamFormIsPinned) {
    ProbeBehavior probe;
    probe.mStarted = 1;
    probe.mTarget = KvVector3(15, 3, 0);
    probe.mStance = 1;
    probe.mNextCoverTime = 32.0f;
    probe.mLastCoverPos = KvVector3(1, 3, 0);
    probe.mCovering = 1;
    probe.mDistance = 4.5f;
    probe.mMaxDistance = 15.0f;
    // Differs from the default of 1, so a Read that skipped it would show in the second set of
    // bytes.
    probe.mStopOnContact = 0;
    KvBinaryWriter out;
    probe.Write(out);
    TsBytes expected;
    expected.U16(0).U16(0).U8(1).F32(15).F32(3).F32(0).I32(1).F32(32.0f).F32(1).F32(3).F32(0).U8(1);
    expected.F32(4.5f).F32(15.0f).U8(0);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    // The base takes four bytes and the probe's own fields 43, which makes 47.
    EXPECT_EQ(out.Size(), 4 + ProbeBehavior::kRecordSize);
    ProbeBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "probe");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    KvBinaryWriter again;
    loaded.Write(again);
    // Comparing the rewritten bytes covers all streamed fields at once, without a check for each.
    EXPECT_EQ(again.Bytes(), out.Bytes());
    EXPECT_FLOAT_EQ(ProbeBehavior().mMaxDistance, 15.0f);
    EXPECT_EQ(ProbeBehavior().mStopOnContact, 1);
}

} // namespace
