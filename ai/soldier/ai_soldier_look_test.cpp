/*
 * Tests how a soldier reacts to a stimulus, how the throwing angle is found and when looking
 * around stops. The fixture binds one soldier to one human, and the tests then set the look fields
 * by hand and call a single method, so each result comes from that call and not from a full frame.
 * Time moves only when a test advances the clock, which makes the three-second glance gap and the
 * hold time exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "framework/motion/motion_names.h"
#include "objects/human/sim_human_state.h"
#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

class AISoldierLookTest : public SimHumanTest {
protected:
    void SetUp() override {
        GetGlobalRandom().Seed(89);
        mHuman = Make(7, 0);
        mSoldier = mTeam.AddSoldier(0, 0, KvString("Able"), 7);
        // Picks the plain standing motions and rules out the random ready motion, which needs an
        // autonomous team; otherwise the expected names would not be certain.
        mTeam.mAutonomous = false;
        // The first frame binds the soldier to its human; the clock is then well past any glance.
        mTime.AdvanceMs(5000);
        mClock.Update();
        mSoldier->Update();
        ASSERT_NE(mSoldier->mHuman, nullptr);
        // Puts the last glance far enough back that the first one in a test passes the
        // three-second gap.
        mSoldier->mGlanceTime = -10.0f;
    }
    // A point 10 m from the eyes, `angle` radians to the left of the view.
    KvVector3 Around(float angle) const {
        // Yaw grows counterclockwise, so a positive angle lies to the left. The offset is level
        // with the eyes.
        const KvVector3 v = mHuman->mState.mLookDirection;
        const float yaw = std::atan2(v.y, v.x) + angle;
        return mHuman->GetEyePoint() + KvVector3(std::cos(yaw), std::sin(yaw), 0.0f) * 10.0f;
    }
    const char* PlayedMotion() const {
        const int32_t m = mHuman->mOneShotMotion;
        return m > 0 && m < kMotionNameCount ? MotionNameCheck[m] : "";
    }

    std::unique_ptr<SimHuman> mHuman;
    AIFireTeam mTeam;
    AISoldier* mSoldier = nullptr;
};

TEST_F(AISoldierLookTest, AStimulusPlaysTheTurnOrLookOfItsSideAndStrength) {
    struct Case {
        const char* name;
        // The angles fall into the three ranges of Glance: 3.0 is about 172 degrees, beyond 135;
        // 1.5 is about 86, between 45 and 135; 0.7 is about 40, where only the view turns.
        float angle;
        uint8_t strong;
        const char* motion;
    } cases[] = {
        {"a sound behind on the left", 3.0f, 1, "2046_tus_trn_180_l"},
        {"a sound behind on the right", -3.0f, 1, "2045_tus_trn_180_r"},
        {"a sight behind on the left", 3.0f, 0, "2042_tus_lk_180_l"},
        {"a sight behind on the right", -3.0f, 0, "2041_tus_lk_180_r"},
        {"a sound to the left", 1.5f, 1, "2047_tus_trn_90_l"},
        {"a sound within 45 degrees", 0.7f, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh soldier: a motion still playing or a glance under three seconds
        // old would make Glance return early, and a single look under way would not be restarted.
        mHuman->mOneShotMotion = 0;
        mSoldier->mLookOnce = 0;
        mSoldier->mLooking = 0;
        mSoldier->mGlanceTime = -10.0f;
        mSoldier->Glance(Around(c.angle), c.strong, 0);
        EXPECT_STREQ(PlayedMotion(), c.motion);
        EXPECT_EQ(mSoldier->mGlanceKind, c.strong ? 2 : 1);
    }
    // The near one only starts a one-shot look, at the fast rate of a strong stimulus.
    EXPECT_EQ(mSoldier->mLooking, 1);
    EXPECT_EQ(mSoldier->mLookOnce, 1);
    EXPECT_FLOAT_EQ(mSoldier->mTurnRate, 2.0f * 3.14159265f);
}

TEST_F(AISoldierLookTest, AGlanceSoonerThanThreeSecondsAfterTheLastDoesNothing) {
    mSoldier->Glance(Around(3.0f), 1, 0);
    const float first = mSoldier->mGlanceTime;
    ASSERT_NE(mHuman->mOneShotMotion, 0);
    // With the motion left in place the second glance would be refused for that reason, and the
    // time gap would go untested.
    mHuman->mOneShotMotion = 0;
    mTime.AdvanceMs(2900);
    mClock.Update();
    const KvVector3 desired = mSoldier->mDesiredDir;
    // At 0.1 rad an accepted glance would play no motion and only change the wanted direction, so
    // that direction is compared too.
    mSoldier->Glance(Around(0.1f), 1, 0);
    EXPECT_EQ(mHuman->mOneShotMotion, 0);
    EXPECT_EQ(mSoldier->mGlanceTime, first);
    EXPECT_EQ(mSoldier->mDesiredDir, desired) << "not even a look";
}

TEST_F(AISoldierLookTest, TheThrowTakesTheFirstAngleThatReachesOrFallsBackToFortyFiveDegrees) {
    const float step = 3.14159265f / 360.0f;
    const auto height = [](float theta, float d, float v) {
        const float t = d / (std::cos(theta) * v);
        return std::sin(theta) * v * t - 9.81f * t * t / 2.0f;
    };
    const float theta = AISoldier::ThrowAngle(10.0f, 1.0f, 25.0f, 9.81f);
    EXPECT_GE(height(theta, 10.0f, 25.0f), 1.0f);
    // Passing at theta and failing one step lower shows that it is the first angle that reaches.
    // For these numbers that is 10.5 degrees, step 81 of the scan.
    EXPECT_LT(height(theta - step, 10.0f, 25.0f), 1.0f);
    const float steps = (theta + 3.14159265f / 6.0f) / step;
    EXPECT_NEAR(steps, std::round(steps), 1e-2f) << "an angle of the scan";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        // At speed 25 the longest level throw is about 64, so 200 fails at each angle. The other
        // rows are turned away before the scan starts.
        float distance, height, speed;
    } cases[] = {
        {"out of reach", 200.0f, 0.0f, 25.0f},
        {"the soldier's own point", 0.0f, 0.0f, 25.0f},
        {"no speed", 10.0f, 1.0f, 0.0f},
        {"a damaged target", nan, 1.0f, 25.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(AISoldier::ThrowAngle(c.distance, c.height, c.speed, 9.81f), 3.14159265f / 4.0f);
    }
}

TEST_F(AISoldierLookTest, TheLookAroundHoldsStillWithoutAHoldTimeAndEndsAOneShotLookOnTarget) {
    mSoldier->mLooking = 1;
    // Twenty steps of 0.5 s pass without a new direction, since a hold of 0 never runs out.
    mSoldier->mLookHold = 0.0f;
    mSoldier->mDesiredDir = mHuman->mState.mLookDirection;
    mSoldier->mLookOnce = 0;
    for (int i = 0; i < 20; ++i) {
        mTime.AdvanceMs(500);
        mClock.Update();
        mSoldier->UpdateLookAround();
    }
    EXPECT_EQ(mSoldier->mDesiredDir, mHuman->mState.mLookDirection);
    // The view already matches the wanted direction, so this flag alone decides that the next
    // update ends the look and restores the normal turn rate.
    mSoldier->mLookOnce = 1;
    mSoldier->UpdateLookAround();
    EXPECT_EQ(mSoldier->mLooking, 0);
    EXPECT_FLOAT_EQ(mSoldier->mTurnRate, 3.14159265f);
}

} // namespace
