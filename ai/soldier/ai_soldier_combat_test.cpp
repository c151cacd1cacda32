/*
 * Calls a single soldier's combat reflexes one at a time and checks the suppression, panic, alert
 * and fitness for duty they leave behind. Time passes only through the fixture's calls, so waits
 * such as the fifteen seconds of a near miss can be timed closely. The soldier's own frame or a
 * direct UpdateSuppression turns the stored amount into a level; the panic test writes the level
 * itself, since the check reads only that. His human is the first of the fixture's members, and
 * his alert level is set and read there.
 */
#include <gtest/gtest.h>

#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/flee_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/soldier/ai_perception.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

class AISoldierCombatTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddMember(KvVector3(2, 2, 0));
        Frame();
        ASSERT_NE(mSoldier->mHuman, nullptr);
    }
    // The soldier's own frame, for the suppression it keeps.
    void SoldierFrame(uint64_t ms = 50) {
        Advance(ms);
        mSoldier->Update();
    }

    AISoldier* mSoldier = nullptr;
};

TEST_F(AISoldierCombatTest, ThreeNearMissesThenACasualtyWeighTenfoldLessOnACalmSoldierAndClampAtOne) {
    mMembers[0]->mAlertLevel = 1;
    mSoldier->mSuppression = 0.0f;
    for (int i = 0; i < 3; ++i) {
        mSoldier->OnNearMiss();
        Advance(4000);
    }
    EXPECT_FLOAT_EQ(mSoldier->mSuppression, 0.45f) << "0.15 each below combat";
    EXPECT_EQ(mSoldier->mNearMissCount, 3);
    mSoldier->AddStress(1);
    // 0.35 doubled, times (5 - 3) x 9 / 5 + 1 for the three misses of the last 15 s.
    EXPECT_NEAR(mSoldier->mSuppression - 0.45f, 3.22f, 1e-5f);
    // The frame's small decay comes off 3.67 before the clamp, so exactly 1 remains.
    SoldierFrame();
    EXPECT_FLOAT_EQ(mSoldier->mSuppression, 1.0f);
    EXPECT_EQ(mSoldier->mSuppressionLevel, 3);

    // Just within fifteen seconds of the last miss it still counts; just beyond, the full weight
    // returns.
    const struct {
        uint64_t after;
        float added;
    } cases[] = {{10900, 3.22f}, {100, 7.0f}};
    // The last miss was 4 s before the stress, and one 50 ms frame followed: 10.9 s more makes
    // 14.95, and another 0.1 makes 15.05, past the limit. Then 0.35 x 2 x 10 = 7.
    for (const auto& c : cases) {
        Advance(c.after);
        mSoldier->mSuppression = 0.0f;
        mSoldier->AddStress(1);
        EXPECT_NEAR(mSoldier->mSuppression, c.added, 1e-4f) << c.after;
    }
}

TEST_F(AISoldierCombatTest, SuppressionDecaysAboutAMinutePerUnitAndAnAllOutAdvanceCapsTheLevel) {
    mSoldier->mSuppression = 1.0f;
    float belowPinned = -1.0f;
    float belowAny = -1.0f;
    const float start = Now();
    while (Now() - start < 70.0f) {
        SoldierFrame();
        if (belowPinned < 0.0f && mSoldier->mSuppressionLevel < 3) {
            belowPinned = Now() - start;
        }
        if (belowAny < 0.0f && mSoldier->mSuppressionLevel == 0) {
            belowAny = Now() - start;
        }
    }
    // Falling from 1 to 0.65 at 1/60 a second takes 0.35 x 60 = 21 s, and to 0.01 takes 59.4 s;
    // the margins allow for the random rate.
    EXPECT_NEAR(belowPinned, 21.0f, 2.0f);
    EXPECT_NEAR(belowAny, 59.4f, 4.0f);

    const struct {
        int32_t movement;
        int32_t level;
    } cases[] = {{kMovementROEAdvance, 3}, {kMovementROEAdvanceAtAllCosts, 2}};
    for (const auto& c : cases) {
        mTeam->mMovementROE = c.movement;
        mSoldier->mSuppression = 0.66f;
        mSoldier->UpdateSuppression();
        EXPECT_EQ(mSoldier->mSuppressionLevel, c.level) << c.movement;
    }
}

TEST_F(AISoldierCombatTest, ASoldierOfLittleNerveFleesOnceWhenHisTeamIsDownAndEnemiesAreMany) {
    AddMember(KvVector3(3, 2, 0));
    // The hit takes the second member out of the active count, leaving one active of two.
    mMembers[1]->mState.mFirstHitTime = Now();
    Frame();
    mSoldier->mTemperament = 0.1f;
    mSoldier->mSuppression = 1.0f;
    mSoldier->mSuppressionLevel = 3;
    mSoldier->mPerception->mContactCount = 2;
    mSoldier->CheckPanic();
    EXPECT_EQ(mSoldier->mFlightState, 2);
    EXPECT_TRUE(mSoldier->IsFleeing());
    EXPECT_EQ(mMembers[0]->mAlertLevel, 4);
    EXPECT_FALSE(mSoldier->IsAble());
    // Without a second flight the pushed behaviour stays on top; another one would have cleared
    // it.
    mSoldier->GetBehaviors()->PushFront(new DelayBehavior());
    mSoldier->CheckPanic();
    EXPECT_EQ(mSoldier->GetTopBehaviorType(), 18) << "the second check finds him fled already";

    // A braver soldier, or one with a single enemy in view, stands.
    const struct {
        float temperament;
        int32_t contacts;
    } stands[] = {{0.11f, 2}, {0.1f, 1}};
    for (const auto& c : stands) {
        mSoldier->mFlightState = 0;
        // Level 4 from the flight above would make IsAble stop the check before the condition
        // under test.
        mMembers[0]->mAlertLevel = 3;
        mSoldier->GetBehaviors()->Clear();
        mSoldier->mTemperament = c.temperament;
        mSoldier->mPerception->mContactCount = c.contacts;
        mSoldier->CheckPanic();
        EXPECT_EQ(mSoldier->mFlightState, 0) << c.temperament << " " << c.contacts;
    }
}

TEST_F(AISoldierCombatTest, AHealthySoldierWhoseTopBehaviourIsExclusiveIsNotAble) {
    EXPECT_TRUE(mSoldier->IsAble());
    mSoldier->GetBehaviors()->PushFront(new FleeBehavior());
    // His mFlightState is untouched here, so it is the behaviour's priority that rules him out.
    EXPECT_FALSE(mSoldier->IsAble()) << "activity 6";
    EXPECT_TRUE(mSoldier->HasExclusiveBehavior());
    mSoldier->GetBehaviors()->Clear();
    mMembers[0]->mAlertLevel = 4;
    EXPECT_FALSE(mSoldier->IsAble()) << "panicking";
}

TEST_F(AISoldierCombatTest, AMissedShotWeighsFullyAndAlertingToCombatEndsASpecialIdle) {
    mSoldier->mSuppression = 0.0f;
    mSoldier->OnShotMissed(0);
    EXPECT_FLOAT_EQ(mSoldier->mSuppression, 1.0f);
    mSoldier->mSpecialIdle = 1;
    // Code 15 and looping motion 474 are what that special idle plays, set by hand as if it had
    // started.
    mMembers[0]->mCreationCode = 15;
    mMembers[0]->SetLoopingMotion(474);
    mSoldier->SetAlertLevel(2);
    EXPECT_EQ(mSoldier->mSpecialIdle, 1);
    mSoldier->SetAlertLevel(3);
    EXPECT_EQ(mSoldier->mSpecialIdle, 0);
    EXPECT_EQ(mMembers[0]->mLoopMotion, 0);
    EXPECT_EQ(mMembers[0]->mCreationCode, 0u);
    mSoldier->mAlertLocked = 1;
    mSoldier->SetAlertLevel(1);
    EXPECT_EQ(mMembers[0]->mAlertLevel, 3) << "locked";
}

} // namespace
