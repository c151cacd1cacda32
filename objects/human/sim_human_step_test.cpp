/*
 * Checks the per-frame step of a soldier by setting its state by hand, stepping it and reading
 * back heading, bounds, messages and the previous state. Expected values rest on the fixture
 * advancing the clock by a tenth of a second per step. Most soldiers come from Standing, which has
 * already taken one step, so first-step effects are out of the way.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "framework/interfaces/display_mgr_interface.h"
#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

// How far the body heading trails the aim yaw, the shorter way, in radians.
float Lag(const SimHuman& human) {
    float d = human.mState.mLookYaw - human.mState.mHeading;
    while (d > kPi) {
        d -= kTwoPi;
    }
    while (d < -kPi) {
        d += kTwoPi;
    }
    return d;
}

class SimHumanStepTest : public SimHumanTest {
protected:
    // The step taken here fills mPrevState and uses up the first tenth of a second, so a test's
    // own first step runs at 0.2 on a fresh clock.
    std::unique_ptr<SimHuman> Standing(float heading = 1.0f) {
        HumanCreation creation;
        creation.mHeading = heading;
        auto human = Make(31, 0, creation);
        Step(*human);
        return human;
    }
};

TEST_F(SimHumanStepTest, TheBodyTurnsInPlaceOnlyPast45DegreesAndThenAt2RadiansASecond) {
    const float kDegree = kPi / 180.0f;
    const struct {
        const char* what;
        float swing;
        bool turns;
    } cases[] = {
        {"40 degrees left", 40.0f * kDegree, false},  {"40 degrees right", -40.0f * kDegree, false},
        {"50 degrees left", 50.0f * kDegree, true},   {"50 degrees right", -50.0f * kDegree, true},
        {"120 degrees left", 120.0f * kDegree, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto human = Standing();
        const float start = human->mState.mHeading;
        human->mState.mLookYaw = SimHumanState::WrapYaw(start + c.swing);
        float previous = start;
        int steps = 0;
        for (; steps < 20; ++steps) {
            Step(*human);
            // Holds from the very first step, even for the 120 degree swing, because the heading
            // is pulled up to the threshold at once.
            EXPECT_LE(std::fabs(Lag(*human)), SimHuman::kTurnInPlaceThreshold + 1e-5f) << steps;
            if (!c.turns) {
                EXPECT_EQ(human->mState.mHeading, start);
                continue;
            }
            // The first step is left out since that pull can move the body by more than the rate
            // allows, and the closing step since it covers only what is left.
            if (steps > 0 && human->mTurnInPlace) {
                float moved = human->mState.mHeading - previous;
                // Folds a heading change that crossed zero back to the short way before taking its
                // size.
                moved = std::fabs(moved > kPi ? moved - kTwoPi : (moved < -kPi ? moved + kTwoPi : moved));
                EXPECT_NEAR(moved, 0.2f, 1e-4f) << "2 rad/s over a tenth of a second, step " << steps;
            }
            previous = human->mState.mHeading;
            if (!human->mTurningLeft && !human->mTurningRight) {
                break;
            }
        }
        if (c.turns) {
            EXPECT_LT(steps, 20) << "the turn ends";
            // Exact equality is meant: the closing step assigns the aim yaw itself.
            EXPECT_EQ(human->mState.mHeading, human->mState.mLookYaw) << "with the body on the aim";
            EXPECT_EQ(human->GetMotion().mAimOffset, 0.0f);
        }
        const KvVector3 facing = human->GetFacingDirection();
        EXPECT_NEAR(facing.x, std::cos(human->mState.mHeading), 1e-6f);
        EXPECT_NEAR(facing.y, std::sin(human->mState.mHeading), 1e-6f);
    }
}

TEST_F(SimHumanStepTest, AMovingOrActingSoldierHeadsAlongItsAim) {
    const struct {
        const char* what;
        uint16_t input;
        uint8_t action;
        uint8_t hold;
    } cases[] = {
        {"forward", SimHuman::kInputForward, 0, 0},
        {"sidestepping", SimHuman::kInputSidestepRight, 0, 0},
        {"performing an action", 0, SimHuman::kActionPerform, 0},
        {"holding a forced heading", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto human = Standing();
        human->mState.mActionFlags = c.input;
        human->mState.mItemFlags = c.action;
        human->mHeadingHold = c.hold;
        // The yaws lie far more than one 0.2 radian turning step apart, so only a direct snap can
        // match them. Three steps also stay within the time a forced heading is held.
        for (const float yaw : {3.0f, 0.2f, 5.9f}) {
            human->mState.mLookYaw = yaw;
            Step(*human);
            EXPECT_EQ(human->mState.mHeading, yaw);
        }
    }
}

// The yaw goes from 6.2 to 0.1, across zero. The raw difference of 6.1 is more than kPi, so a full
// turn comes off, leaving -0.1832, which over 0.1 s is about -1.832.
TEST_F(SimHumanStepTest, TheAimYawRateTakesTheShorterWayRound) {
    auto human = Standing(0.0f);
    human->mState.mActionFlags = SimHuman::kInputForward;
    human->mState.mLookYaw = 6.2f;
    Step(*human);
    human->mState.mLookYaw = 0.1f;
    Step(*human);
    EXPECT_NEAR(human->mAimYawRate, -1.8319f, 1e-3f);
}

TEST_F(SimHumanStepTest, APendingGunIsMannedWhenItExistsAndClearedEitherWay) {
    auto human = Standing();
    // No object is registered under 77, so the request is dropped without a gun.
    human->mPendingGunId = 77;
    Step(*human);
    EXPECT_EQ(human->mPendingGunId, -1);
    EXPECT_EQ(human->mMannedGun, nullptr);
    EXPECT_FALSE(human->IsManningGun());

    HumanTestGun gun;
    gun.SetId(78);
    mObjects.Add(78, &gun);
    human->mPendingGunId = 78;
    Step(*human);
    EXPECT_EQ(human->mPendingGunId, -1);
    EXPECT_EQ(human->mMannedGun, &gun);
    EXPECT_EQ(gun.mManner, human.get());
    // Manning happens at the start of the step and the gun's own step later in it, so one step
    // covers both.
    EXPECT_EQ(gun.mSteps, 1) << "the manned gun steps with its manner";
    EXPECT_TRUE(human->mItemActions[SimHuman::kItemPress] == &SimHuman::PressGunTrigger);
    // The gun is declared after the soldier and is destroyed first; clearing the pointer keeps the
    // soldier from outliving what it points to.
    human->mMannedGun = nullptr;
}

TEST_F(SimHumanStepTest, TheServerRemovesTheDeadBodyOnceItsRemovalTimeHasPassed) {
    const struct {
        const char* what;
        bool server;
        float removal;
        int firstStep;
    } cases[] = {
        {"no removal scheduled", true, 0.0f, -1},
        {"the server, at 0.45 s", true, 0.45f, 4},
        {"a client", false, 0.45f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mGroups.mServer = c.server ? 0 : 1;
        mClock.Reset();
        mMessages.Clear();
        auto human = Standing();
        // Drops whatever creation and the first step posted, so that the counts below start at
        // zero.
        mMessages.Clear();
        // Giving the soldier a first hit time is what sends its next step down the dead path.
        human->mState.mFirstHitTime = 0.0f;
        human->GetMotion().mDeathMotionDone = 1;
        human->mRemovalTime = c.removal;
        // Steps at 0.2, 0.3, ... of game time: the first later than 0.45 is the fourth.
        for (int step = 1; step <= 6; ++step) {
            Step(*human);
            const size_t posted = mMessages.Count(kMsgID_DeleteGameObject);
            // One more message is due for each step from the first due one on: with a first step
            // of 4, steps 4, 5 and 6 expect 1, 2 and 3.
            const size_t expected = c.firstStep < 0 || step < c.firstStep ? 0 : step - c.firstStep + 1;
            EXPECT_EQ(posted, expected) << "step " << step << ", time " << mClock.GetGameTime();
        }
        if (const TsRecordedMessage* removal = mMessages.Find(kMsgID_DeleteGameObject)) {
            EXPECT_EQ(removal->ParamClassId(0), kClassId_KvLong);
            // The message carries the id that Standing gave the soldier.
            EXPECT_EQ(removal->Param(0)->GetLong(), 31);
        }
    }
}

TEST_F(SimHumanStepTest, TheRestingBodyStopsCollidingAndTheFallingOneKeepsItsBounds) {
    auto human = Standing();
    HumanMotion& motion = human->GetMotion();
    motion.mCharacter.mBox = KvBoundingBox(KvVector3(-0.3f, -0.4f, 0.0f), KvVector3(0.2f, 0.1f, 1.0f));
    human->mState.mFirstHitTime = 0.0f;
    Step(*human);
    // The squared corner distances are 0.25, 0.20, 0.10 and 0.05; the root of the largest is 0.5,
    // which the two factors then widen.
    EXPECT_NEAR(human->mCylinder2DRadius, 0.5f * 1.1f * 1.15f, 1e-6f) << "the widest corner, (-0.3, -0.4)";
    EXPECT_NEAR(human->mCylinder3DHeight, 1.15f, 1e-6f);
    EXPECT_EQ(human->mCollision2DKind, kCollisionCylinder);

    // Set by hand, so the next step finds the death motion finished and takes the resting branch.
    motion.mDeathMotionDone = 1;
    Step(*human);
    EXPECT_EQ(human->mCollision2DKind, kCollisionNone);
    EXPECT_EQ(human->mRefreshCharacter, 0) << "the character is refreshed once";
    EXPECT_EQ(human->mState.mFieldOfView, kHalfPi);
}

TEST_F(SimHumanStepTest, EveryStepEndsWithTheStateCopiedAndTheHeadingHoldTimed) {
    auto human = Standing();
    EXPECT_EQ(human->mFirstStep, 0);
    human->mHeadingHold = 1;
    human->mState.mPosition = KvVector3(2.0f, 3.0f, 0.0f);
    for (int step = 1; step <= 7; ++step) {
        Step(*human);
        EXPECT_EQ(human->mPrevState.mPosition.x, 2.0f);
        // The hold time grows by 0.1 a step. Step 5 lands on the half second itself, where
        // rounding decides, so the checks stop at step 4 and resume at step 7, well past the
        // limit.
        if (step <= 4 || step == 7) {
            EXPECT_EQ(human->mHeadingHold, step <= 4 ? 1 : 0) << "cleared past half a second, step " << step;
        }
    }
    EXPECT_NEAR(human->mViewCosine, std::cos(kHalfPi * 0.5f), 1e-6f);
    const KvVector3 head = human->GetHeadDirection();
    // The body stands turned to its heading, and the head looks the way the body faces.
    EXPECT_NEAR(head.x, human->mState.mHeadingVector.x, 1e-5f) << "the head looks ahead";
    EXPECT_NEAR(head.y, human->mState.mHeadingVector.y, 1e-5f) << "the head looks ahead";
    EXPECT_NEAR(head.z, 0.0f, 1e-6f);
}

// A display whose frame number the test sets.
class FrameDisplay final : public OruDefaultDisplayMgr {
public:
    // Installs itself as the global display and puts the earlier one back when it goes out of
    // scope. A copy would restore it a second time, so copying is deleted.
    FrameDisplay() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~FrameDisplay() { gIOruDisplayMgr = mPrevious; }
    FrameDisplay(const FrameDisplay&) = delete;
    FrameDisplay& operator=(const FrameDisplay&) = delete;
    uint32_t GetFrameNumber() const override { return mFrame; }
    uint32_t mFrame = 0;

private:
    IOruDisplayMgr* mPrevious;
};

TEST_F(SimHumanStepTest, WithTheInterleaveOnASoldierInSlot1MovesOnOddFramesButKeepsItsStateEveryFrame) {
    FrameDisplay display;
    // Created before the interleave is switched on, so its first step runs in full.
    auto human = Standing();
    SimHuman::sInterleave = true;
    human->mUpdateEveryStep = 0;
    human->mInterleaveSlot = 1;
    for (uint32_t frame = 10; frame < 14; ++frame) {
        SCOPED_TRACE(frame);
        display.mFrame = frame;
        const float width = 0.1f * static_cast<float>(frame);
        human->GetMotion().mCharacter.mBox = KvBoundingBox(KvVector3(0, 0, 0), KvVector3(width, 0, 1));
        // A computed radius is a scaled root and cannot be negative, so a value still below zero
        // shows that the bounds were not updated.
        human->mCylinder2DRadius = -1.0f;
        // Inside the box, clear of its walls.
        human->mState.mPosition.x = static_cast<float>(frame) * 0.5f;
        Step(*human);
        EXPECT_EQ(human->mCylinder2DRadius < 0.0f, frame % 2 == 0)
            << "the bounds follow the motion on odd frames";
        // The copy is made on skipped frames too, since Update does it after StepAlive has
        // returned.
        EXPECT_EQ(human->mPrevState.mPosition.x, static_cast<float>(frame) * 0.5f);
    }
    human->mUpdateEveryStep = 1;
    // An even frame, on which slot 1 would otherwise be skipped.
    display.mFrame = 20;
    Step(*human);
    EXPECT_GT(human->mCylinder2DRadius, 0.0f) << "a soldier updated every step ignores the interleave";
    // The switch is static and shared by all soldiers, so it has to be off again for the tests
    // that follow.
    SimHuman::sInterleave = false;
}

} // namespace
