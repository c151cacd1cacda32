/*
 * Runs falls, door uses and object uses through whole steps, and checks their motions, timing,
 * progress bar and effect on the owner. The fixture supplies the clock, display and rig; the tests
 * set a request or call a request method, then step until mUsePhase or the owner's counters
 * change. Most loops carry a step limit so that a use which never ends cannot hang the run. A few
 * tests call UpdateFall or UpdateDraw directly to see one update by itself.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "framework/motion/motion_names.h"
#include "testsupport/animation/human_motion_test_fixture.h"

namespace {

class HumanUseTest : public HumanMotionFixture {
protected:
    HumanUseTest() {
        // Clips are registered by the names that the motion indices stand for, since the code
        // under test plays by index and the rig records names.
        for (int32_t motion : {191, 192, 196, 197, 198, 199, 200, 201, 335, 336, 337, 338, 348}) {
            mRig.AddClip(MotionNameCheck[motion], 60);
        }
        for (const char* name : {"1051_tua_fall", "1052_tua_fall_land", "002_tum_cyc_a", "301_tcm_cyc_a"}) {
            mRig.AddClip(name, 60);
        }
        mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldFirearm;
        mRig.mOwner.mMotionType = 1;
        mRig.mOwner.mSlot = 0;
        // Slot 0 matches the item in hand, so the draw after a use finds something to take up.
        mRig.mOwner.mSlotKinds[0] = IHumanMotionOwner::kHeldFirearm;
        mRig.mOwner.mSlotTypes[0] = 1;
    }
    float Now() const { return mClock.GetGameTime(); }
};

TEST_F(HumanUseTest, ALandingLastsItsTimeUnlessTheHumanDies) {
    for (bool dies : {false, true}) {
        SCOPED_TRACE(dies);
        MakeHuman();
        mRig.mOwner.mFalling = true;
        // Written in each pass so that a death set in one run does not reach another.
        mRig.mOwner.mDead = false;
        Step();
        EXPECT_TRUE(mHuman->mFalling);
        EXPECT_NE(LastPlayOf("1051_tua_fall", ""), nullptr);
        // These 0.3 s in the air must not count towards the landing; if they did, the landing
        // below would end three steps early.
        Step(3, 100);
        mRig.mOwner.mFalling = false;
        mRig.mOwner.mLanded = true;
        Step(1, 100);
        EXPECT_TRUE(mHuman->mLanding);
        const TsRigCharacter::Play* land = LastPlayOf("1052_tua_fall_land", "");
        ASSERT_NE(land, nullptr);
        // The landing is the one play in UpdateFall that passes false for takeOver.
        EXPECT_FALSE(land->takeOver);
        if (dies) {
            // Dying ends the landing at once, from the dead step's own look at it.
            mRig.mOwner.mDead = true;
            // Called directly, so the death is seen in this very update, long before the landing's
            // own time is up.
            mHuman->UpdateFall();
            EXPECT_FALSE(mHuman->mLanding);
            EXPECT_FALSE(mRig.mOwner.mLanded);
            continue;
        }
        // Starts at one because the step that began the landing is already the first of the nine.
        int32_t steps = 1;
        while (mHuman->mLanding && steps < 50) {
            Step(1, 100);
            ++steps;
        }
        // The landing step that finds more than 0.716667 s behind it is the ninth.
        EXPECT_EQ(steps, 9);
        EXPECT_FALSE(mRig.mOwner.mLanded);
    }
}

TEST_F(HumanUseTest, ADoorUseIsTimedByItsMotionAndOperatesTheDoorOnce) {
    struct Case {
        const char* what;
        int32_t posture, type;
        bool alt, unlock;
        int32_t motion;
        float duration;
        int32_t kind;
    };
    // The lock-pick times are 3.0 s less the length of the matching door motion: 3.0 - 0.833333 =
    // 2.166667 for the pistol and 3.0 - 0.583333 = 2.416667 for the alternative set. That set
    // overrides the held type, and crouching overrides both.
    const Case cases[] = {
        {"a crouching lock-pick", 1, 1, false, true, 200, 2.3f, 9},
        {"a standing lock-pick, scoped", 0, 2, false, true, 198, 1.916667f, 9},
        {"a standing lock-pick, type 3", 0, 3, false, true, 198, 1.916667f, 9},
        {"a standing lock-pick, pistol", 0, 0, false, true, 199, 2.166667f, 9},
        {"the alternative set's lock-pick", 0, 1, true, true, 201, 2.416667f, 9},
        {"opening a door standing", 0, 1, false, false, 192, 0.833333f, 0},
        {"opening a door, scoped", 0, 2, false, false, 197, 1.083333f, 0},
        {"opening a door crouched", 1, 1, false, false, 196, 0.7f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeHuman();
        mRig.mOwner.mMotionType = c.type;
        // The slot's type follows the held type because the draw is chosen from the slot, not from
        // the item in hand.
        mRig.mOwner.mSlotTypes[0] = c.type;
        mRig.mOwner.mUseTargets = 0;
        mHuman->mPosture = c.posture;
        mHuman->mSecondMotionSet = c.alt ? 1 : 0;
        Step();
        // Cleared after the settling step, so the first kind recorded belongs to the use requested
        // next.
        mDisplay.mKinds.clear();
        // The flags are set by hand because StartDoorUse clears mUseUnlock and so could not ask
        // for a lock-pick.
        mHuman->mUseRequested = 1;
        mHuman->mUseUnlock = c.unlock ? 1 : 0;
        int32_t steps = 0;
        // A door opening reaches phase 1 in its first step, while a lock-pick first spends the
        // holster's time in phase 0.
        while (mHuman->mUsePhase != 1 && steps < 100) {
            Step(1, 20);
            ++steps;
        }
        ASSERT_EQ(mHuman->mUsePhase, 1);
        EXPECT_TRUE(mHuman->mUseActive);
        if (c.unlock) {
            EXPECT_TRUE(mRig.mOwner.mHolstered) << "the item goes away before the lock is picked";
        }
        EXPECT_NEAR(mHuman->mUseEnd - mHuman->mUseStartTime, c.duration, 1e-5f);
        const TsRigCharacter::Play* play = LastPlayOf(MotionNameCheck[c.motion], "");
        ASSERT_NE(play, nullptr);
        EXPECT_EQ(play->loop, c.unlock) << "only the unlock loops";
        EXPECT_EQ(play->blendFrames, 10.0f);
        ASSERT_FALSE(mDisplay.mKinds.empty());
        EXPECT_EQ(mDisplay.mKinds.front(), c.kind);
        // The count runs on from the loop above, so the two together are limited to 400 steps, or
        // 8 s.
        while (mHuman->mUsePhase == 1 && steps < 400) {
            Step(1, 20);
            ++steps;
        }
        EXPECT_GE(Now(), mHuman->mUseEnd);
        EXPECT_EQ(mRig.mOwner.mUseTargets, 1) << "at the end of the use";
        // Two more seconds let a lock-pick's draw finish, and would reveal a target requested
        // again in a later phase.
        Step(100, 20);
        EXPECT_EQ(mRig.mOwner.mUseTargets, 1) << "once";
        EXPECT_EQ(mHuman->mUsePhase, 3);
        EXPECT_FALSE(mRig.mOwner.mHolstered) << "the item is taken up again";
        // Phase 3 does not end the use by itself: mUseActive stays set until this call.
        mHuman->CancelUse();
        EXPECT_FALSE(mHuman->mUseActive);
    }
}

TEST_F(HumanUseTest, TheBarShowsOnlyForAHumanWhoseProgressIsShown) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        MakeHuman();
        mRig.mOwner.mProgressShown = shown;
        mDisplay.mKinds.clear();
        mHuman->RequestSecondUse(200, 0.5f);
        Step(3, 50);
        // The owner's flag decides whether anything reaches the display; the use itself is
        // requested in the same way in both passes.
        EXPECT_EQ(mDisplay.mKinds.empty(), !shown);
        for (int32_t kind : mDisplay.mKinds) {
            EXPECT_EQ(kind, 10) << "an object's use";
        }
        mHuman->CancelSecondUse();
    }
}

TEST_F(HumanUseTest, AnObjectUseRunsItsOwnMotionAndIgnoresASecondRequest) {
    MakeHuman();
    mHuman->RequestSecondUse(200, 0.5f);
    Step();
    EXPECT_TRUE(mHuman->mSecondUseActive);
    // Refused because the step above made the first use active; before that step it would have
    // replaced the waiting request.
    mHuman->RequestSecondUse(191, 9.0f);
    EXPECT_EQ(mHuman->mSecondUseMotion, 200) << "one under way is kept";
    EXPECT_EQ(mHuman->mSecondUseDuration, 0.5f);
    EXPECT_FALSE(mHuman->mSecondUseRequested);
    int32_t steps = 0;
    // The owner's count is the sign that the use has ended, as it rises only when the clock
    // reaches mSecondUseEnd.
    while (mRig.mOwner.mUseTargets == 0 && steps < 200) {
        Step(1, 20);
        ++steps;
    }
    EXPECT_EQ(mRig.mOwner.mUseTargets, 1);
    const TsRigCharacter::Play* play = LastPlayOf(MotionNameCheck[200], "");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->loop);
    EXPECT_NEAR(mHuman->mSecondUseEnd - mHuman->mSecondUseStart, 0.5f, 1e-5f);
}

TEST_F(HumanUseTest, TakingUpAnEmptySlotReplaysTheLastDrawMotionForTwentyFrames) {
    MakeHuman();
    // An empty slot offers no draw motion of its own, so this value has to survive the choice and
    // be the one played.
    mHuman->mDrawMotion = 336;
    mRig.mOwner.mSlot = 2;
    Plays();
    // Any phase below 2 makes the next UpdateDraw the opening call, which sets 20 / 60 = 0.333 s
    // and plays nothing.
    mHuman->mUsePhase = 1;
    mHuman->UpdateDraw();
    EXPECT_EQ(mHuman->mUsePhase, 2);
    EXPECT_NEAR(mHuman->mDrawDuration, 20.0f / 60.0f, 1e-6f);
    EXPECT_EQ(mHuman->mDrawMotion, 336);
    // The second call is the first to play, once on each arm.
    mHuman->UpdateDraw();
    EXPECT_EQ(Plays(), (std::vector<std::string>{"167_tue_rfl_draw@LBicep", "167_tue_rfl_draw@RBicep"}));
}

TEST_F(HumanUseTest, UsesAreRefusedProneAndSeated) {
    for (int32_t posture : {2, 3}) {
        SCOPED_TRACE(posture);
        MakeHuman();
        mHuman->mPosture = posture;
        mHuman->StartDoorUse(true);
        EXPECT_FALSE(mHuman->mUseRequested);
        // StartDoorUse has just refused by itself, so the request is forced to reach the posture
        // check in UpdateUse as well.
        mHuman->mUseRequested = 1;
        // RequestSecondUse does not look at the posture; the refusal comes when UpdateSecondUse
        // takes the request.
        mHuman->RequestSecondUse(200, 1.0f);
        Step(5, 50);
        EXPECT_FALSE(mHuman->mUseActive);
        EXPECT_FALSE(mHuman->mSecondUseActive);
        EXPECT_EQ(mRig.mOwner.mUseTargets, 0);
    }
}

} // namespace
