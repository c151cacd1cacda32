/*
 * Steps a cover behaviour for one armed soldier in an open field and checks its stream form,
 * pooling, end time, suppressive fire, stance, sights and turning. Cover() builds a watch to the
 * east and Step() runs one update, while the tests move the clock themselves. The first step of a
 * fresh watch only sets its direction, so tests of the later work step at least twice. Random
 * waits are checked as ranges, widened a little for the length of a step.
 */
#include "ai/behaviors/cover_area_behavior.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include "ai/behaviors/suppress_behavior.h"
#include "ai/behaviors/team_suppress_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/maths.h"
#include "foundation/memory/memory_pool.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human_state.h"
#include "testsupport/ai/ai_armed_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// Alpha Team's rifleman stands in the field of TsHallBesideFieldScene at (30, 10) and watches east.
class CoverAreaBehaviorTest : public AIArmedTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddArmedMember(KvVector3(30, 10, 0));
        Frame();
        ASSERT_NE(mSoldier->mHuman, nullptr);
        // The suppress rows and the default position rely on the field being outdoors, so a
        // changed scene stops here.
        ASSERT_TRUE(mSoldier->mLevel && mSoldier->mLevel->mRoom->IsOutdoor());
    }
    void TearDown() override {
        mMembers.clear();
        mEnemies.clear();
        AITeamTest::TearDown();
    }
    // Watches a point 10 m to the east, 45 degrees to either side. The default of -1 means a watch
    // without an end.
    std::unique_ptr<CoverAreaBehavior> Cover(float endTime = -1.0f) {
        auto cover = std::make_unique<CoverAreaBehavior>();
        cover->mPoint = mSoldier->mPosition + KvVector3(10, 0, 0);
        cover->mConeAngle = kPi / 4.0f;
        cover->mEndTime = endTime;
        return cover;
    }
    // One update of the behaviour alone, with fresh controls; the result is its done flag. The
    // clock does not move.
    bool Step(CoverAreaBehavior& cover) {
        mSoldier->mControls->Reset();
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        cover.UpdateSoldier(mSoldier, &done, &push);
        return done != 0;
    }
    // A threat seen just now at the point, an enemy standing there.
    void Threat(const KvVector3& at) {
        SimHuman* enemy = AddEnemy(at);
        ThreatRecord record;
        record.mObjectId = static_cast<uint32_t>(enemy->GetId());
        record.mPosition = at;
        record.mTime = Now();
        record.mSeen = 1;
        mTeam->mThreats.push_back(record);
    }

    // Built with the fixture, before SetUp runs, so the level is there when the soldier is placed.
    TsBuiltScene mField{TsHallBesideFieldScene(), true};
    AISoldier* mSoldier = nullptr;
};

TEST_F(CoverAreaBehaviorTest, TheStreamFormIsPinnedWithoutTheGunAndAPooledRecordComesBackClean) {
    CoverAreaBehavior cover;
    cover.mStarted = 1;
    cover.mPoint = KvVector3(1, 2, 3);
    cover.mCoverDir = KvVector3(0, 1, 0);
    cover.mConeAngle = 0.5f;
    cover.mStanceUpTime = 1.5f;
    cover.mStanceDownTime = 2.5f;
    cover.mEndTime = 40.0f;
    cover.mSuppressTimer = 3.0f;
    cover.mAdjustStance = false;
    cover.mSightsTime = 44.0f;
    cover.mHoldDirection = true;
    // The gun and its next check are set as well, to show that they leave no trace in the expected
    // bytes.
    cover.mGunId = 12;
    cover.mNextGunCheck = 9.0f;
    KvBinaryWriter out;
    cover.Write(out);
    TsBytes expected;
    expected.U16(0).U16(0).I32(1).F32(1).F32(2).F32(3).F32(0).F32(1).F32(0);
    expected.F32(0.5f).F32(1.5f).F32(2.5f).F32(40.0f).F32(3.0f).U8(0).F32(44.0f).U8(1);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    // The base takes the two 16-bit values at the front, 4 bytes in all, and the fields take 54.
    EXPECT_EQ(out.Size(), 4 + CoverAreaBehavior::kRecordSize);

    CoverAreaBehavior loaded;
    // A stale id, so that the -1 below has to come from Read and not from the field's default.
    loaded.mGunId = 5;
    KvBinaryReader in(out.Data(), out.Size(), "cover");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(loaded.mGunId, -1) << "a loaded soldier looks for no gun";
    EXPECT_FLOAT_EQ(loaded.mNextGunCheck, -1.0f);
    KvBinaryWriter again;
    loaded.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    // Cut short, the record fails the load.
    KvBinaryReader shortIn(out.Data(), out.Size() - 1, "cover");
    CoverAreaBehavior cut;
    cut.Read(shortIn);
    EXPECT_FALSE(shortIn.Ok());

    KvMemoryPool<CoverAreaBehavior> pool("CoverAreaBehavior", 1, 2, 1);
    // Nearly all fields are moved off their defaults and a child is added, so a reset that misses
    // one of those checked below is caught.
    CoverAreaBehavior* taken = pool.Get();
    // Release() takes no argument, so the record itself has to carry the pool it goes back to.
    taken->mPool = &pool;
    taken->mStarted = 1;
    taken->mPoint = KvVector3(5, 5, 5);
    taken->mEndTime = 3.0f;
    taken->mAdjustStance = false;
    taken->mGunId = 4;
    taken->mSightsTime = 1.0f;
    taken->mHoldDirection = true;
    taken->mForward = true;
    taken->mChildren->PushFront(new SuppressBehavior());
    taken->Release();
    CoverAreaBehavior* again2 = pool.Get();
    // The same address shows that the record was used again; a fresh one would pass the checks
    // below without any reset.
    ASSERT_EQ(again2, taken);
    EXPECT_EQ(again2->mStarted, 0);
    EXPECT_EQ(again2->mPoint, KvVector3());
    EXPECT_FLOAT_EQ(again2->mEndTime, -1.0f);
    EXPECT_TRUE(again2->mAdjustStance);
    EXPECT_EQ(again2->mGunId, -1);
    EXPECT_EQ(again2->mSightsTime, FLT_MAX);
    EXPECT_FALSE(again2->mHoldDirection);
    EXPECT_FALSE(again2->mForward);
    EXPECT_TRUE(again2->mChildren->IsEmpty());
    // The type and the priority come from the template arguments of the class, so they outlast the
    // reset.
    EXPECT_EQ(again2->GetType(), 19);
    EXPECT_EQ(again2->mPriority, 5);
    pool.GiveBack(again2);
}

TEST_F(CoverAreaBehaviorTest, WithoutAnEndTimeItNeverEndsAndWithOneItEndsOnceItHasPassed) {
    const struct {
        const char* name;
        float endIn;
        bool ends;
    } cases[] = {{"no end time", -1.0f, false}, {"five seconds", 5.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cover = Cover(c.endIn < 0.0f ? -1.0f : Now() + c.endIn);
        const float start = Now();
        bool done = false;
        // Sixty seconds stand in for never in the row without an end time.
        while (!done && Now() - start < 60.0f) {
            done = Step(*cover);
            Advance(100);
        }
        EXPECT_EQ(done, c.ends);
        if (c.ends) {
            // The end has to be exceeded, not just reached, and the loop moves the clock once more
            // after the last step. With steps of 0.1 s that adds up to about 0.2 s.
            EXPECT_NEAR(Now() - start, c.endIn, 0.2f);
        }
    }
}

// Fire needs the outdoors and either the team's suppress rule or a suppressing team behaviour on
// top. Of the timed rows, 3 s left is under the 4 s limit and 6 s is over it.
TEST_F(CoverAreaBehaviorTest,
       SuppressiveFireIsPushedOnlyOutdoorsUnderASuppressOrderAndNotInTheLastFourSeconds) {
    const struct {
        const char* name;
        bool indoor;
        int32_t roe;
        bool teamSuppress;
        float endIn;
        bool pushes;
    } cases[] = {
        {"outdoors, suppress", false, kCombatROESuppress, false, -1.0f, true},
        {"indoors, suppress", true, kCombatROESuppress, false, -1.0f, false},
        {"outdoors, assault", false, kCombatROEAssault, false, -1.0f, false},
        {"outdoors, assault, the team suppresses", false, kCombatROEAssault, true, -1.0f, true},
        {"outdoors, suppress, 3 s left", false, kCombatROESuppress, false, 3.0f, false},
        {"outdoors, suppress, 6 s left", false, kCombatROESuppress, false, 6.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mSoldier->mPosition = c.indoor ? KvVector3(5, 10, 0) : KvVector3(30, 10, 0);
        // Looked up half a metre above his feet, so the point lies within the level and not on its
        // floor.
        mSoldier->mLevel = gKvSimScene->FindLevelAt(mSoldier->mPosition + KvVector3(0, 0, 0.5f));
        ASSERT_NE(mSoldier->mLevel, nullptr);
        mTeam->mThreats.clear();
        Threat(mSoldier->mPosition + KvVector3(12, 0, 0));
        mTeam->mCombatROE = c.roe;
        // The team is shared by the rows, so a suppress behaviour from an earlier one would let a
        // later row fire.
        mTeam->GetBehaviors()->Clear();
        if (c.teamSuppress) {
            mTeam->GetBehaviors()->PushFront(new TeamSuppressBehavior());
        }
        auto cover = Cover(c.endIn < 0.0f ? -1.0f : Now() + c.endIn);
        Step(*cover);
        // The first step sets the direction. The second can push at once, as the suppress timer of
        // a new watch starts at 0.
        Step(*cover);
        const auto* suppress = dynamic_cast<const SuppressBehavior*>(cover->mChildren->GetTypedAt(0));
        EXPECT_EQ(suppress != nullptr, c.pushes);
        if (suppress) {
            EXPECT_EQ(suppress->mUsePoint, 1);
            EXPECT_FLOAT_EQ(suppress->mPoint.x, mSoldier->mPosition.x + 12.0f);
            const float lasting = suppress->mEndTime - Now();
            EXPECT_GE(lasting, 5.0f);
            EXPECT_LE(lasting, 10.0f);
            // The timer holds the pause of 3 to 5 s plus the length of the fire: with 7 s of fire,
            // between 10 and 12.
            EXPECT_GE(cover->mSuppressTimer, 3.0f + lasting);
            EXPECT_LE(cover->mSuppressTimer, 5.0f + lasting);
        }
    }
    mTeam->GetBehaviors()->Clear();
}

// The wait is a draw of 1 to 3 s, plus 3, plus 5 times what suppression lacks to 1. Value 1 gives
// 4 to 6 s and value 0 gives 9 to 11 s; the extra 0.1 s allows for steps of 50 ms.
TEST_F(CoverAreaBehaviorTest,
       DefinitelySuppressedHeCrouchesAtOnceLessSuppressedOnlyAfterFourToElevenSeconds) {
    const struct {
        const char* name;
        int32_t level;
        float value;
        float notBefore;
        float by;
    } cases[] = {
        {"definitely suppressed", 3, 1.0f, 0.0f, 0.1f},
        {"somewhat, value 1", 1, 1.0f, 4.0f, 6.1f},
        {"somewhat, value 0", 1, 0.0f, 9.0f, 11.1f},
    };
    // In a team that is not autonomous he would crouch on the first adjustment, and the waits
    // could not be seen.
    ASSERT_TRUE(mTeam->mAutonomous);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mSoldier->mStance = 0;
        mSoldier->mSuppressionLevel = c.level;
        mSoldier->mSuppression = c.value;
        auto cover = Cover();
        // Starts the watch without touching the stance, so the timing begins with the next step.
        Step(*cover);
        const float start = Now();
        float crouched = -1.0f;
        while (crouched < 0.0f && Now() - start < 15.0f) {
            Advance(50);
            Step(*cover);
            if (mSoldier->mStance == 1) {
                crouched = Now() - start;
            }
        }
        EXPECT_GE(crouched, c.notBefore);
        EXPECT_LE(crouched, c.by);
    }
}

TEST_F(CoverAreaBehaviorTest, TheSightsGoUpForThreeToFiveSecondsAndDownForFiveToSeven) {
    auto cover = Cover();
    Step(*cover);
    const float start = Now();
    ASSERT_GE(cover->mSightsTime, start + 3.0f);
    ASSERT_LE(cover->mSightsTime, start + 5.0f);
    float raised = -1.0f;
    float lowered = -1.0f;
    // 400 frames of 50 ms are 20 s, twice the longest possible raise and lowering of 5 + 5 s.
    for (int frame = 0; frame < 400 && lowered < 0.0f; ++frame) {
        Advance(50);
        Step(*cover);
        if (raised < 0.0f && mSoldier->mWantZoom) {
            raised = Now();
        } else if (raised >= 0.0f && !mSoldier->mWantZoom) {
            lowered = Now();
        }
    }
    EXPECT_GE(raised - start, 3.0f);
    EXPECT_LE(raised - start, 5.1f);
    EXPECT_GE(lowered - raised, 3.0f) << "raised for 3 to 5 s";
    EXPECT_LE(lowered - raised, 5.1f);
    // mSightsTime already holds the next raise, so the lowered span can be read without waiting
    // for it.
    EXPECT_GE(cover->mSightsTime - lowered, 5.0f) << "then lowered for 5 to 7 s";
    EXPECT_LE(cover->mSightsTime - lowered, 7.0f);

    // A short watch never raises them.
    auto brief = Cover(Now() + 8.0f);
    Step(*brief);
    // Eight seconds is under the 10 s a timed watch needs, so no moment for the sights is ever
    // set.
    EXPECT_EQ(brief->mSightsTime, FLT_MAX);
}

TEST_F(CoverAreaBehaviorTest, AGunThatIsGoneIsForgottenAndAZeroDirectionTakesHisFacing) {
    mSoldier->mFacing = KvVector3(0, -1, 0);
    auto cover = Cover();
    // The point is where he stands, so there is no direction to it and his facing, south, is used.
    cover->mPoint = mSoldier->mPosition;
    // No gun has this id. ManGun runs ahead of the set-up on the first update, so a single step is
    // enough to forget it.
    cover->mGunId = 77;
    Step(*cover);
    EXPECT_EQ(cover->mGunId, -1);
    EXPECT_NEAR(cover->mCoverDir.x, 0.0f, 1e-6f);
    EXPECT_NEAR(cover->mCoverDir.y, -1.0f, 1e-6f);
    EXPECT_NEAR(mSoldier->mLookBase.y, -1.0f, 1e-6f) << "he looks that way";
}

// The threat at (45, 12) is about 8 degrees off the axis and inside the cone; the one at (30, 19)
// is due north, 90 degrees off. A look of y = 0 means east and y = 1 north.
TEST_F(CoverAreaBehaviorTest,
       AThreatInTheConeIsAimedAtAndTheTeamsNearestOneTurnsHimUnlessHeHoldsHisDirection) {
    const struct {
        const char* name;
        KvVector3 threat;
        bool hold;
        float lookY;
    } cases[] = {
        {"in the cone", KvVector3(45, 12, 0), false, 0.0f},
        {"to the north, turned to", KvVector3(30, 19, 0), false, 1.0f},
        {"to the north, held", KvVector3(30, 19, 0), true, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mTeam->mThreats.clear();
        Threat(c.threat);
        auto cover = Cover();
        cover->mHoldDirection = c.hold;
        Step(*cover);
        // A unit vector about 26 degrees north of east. That is far enough off the axis for the
        // look to be set again in the first row, and still 64 degrees from north, more than the 45
        // at which he turns to the team's threat.
        mSoldier->mHuman->mState.mLookDirection = KvVector3(0.9f, 0.43589f, 0.0f);
        Step(*cover);
        EXPECT_NEAR(mSoldier->mLookBase.y, c.lookY, 1e-4f);
    }
}

} // namespace
