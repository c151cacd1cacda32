/*
 * Exercises the sideways lean from the choice of motion to its end, along with the eye offset and
 * the values a copy takes from its owner. The tests set fields of the fake owner and of the
 * controller directly, then either call one method or advance the human with Step and look at the
 * recorded plays. Two of them are tables of cases run on a single human, so each case sets afresh
 * the inputs its result depends on.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "framework/motion/motion_names.h"
#include "testsupport/animation/human_motion_test_fixture.h"

namespace {

class HumanPeekTest : public HumanMotionFixture {
protected:
    // The lean clips are 100 frames long so that the hold frame, 60, lies inside them.
    HumanPeekTest() {
        for (int32_t motion :
             {105, 106, 108, 110, 113, 114, 115, 116, 117, 120, 122, 123, 125, 126, 127, 128, 133, 134}) {
            mRig.AddClip(MotionNameCheck[motion], 100);
        }
        mRig.AddClip("2032_tua_pk_l_grn", 100);
        mRig.AddClip("002_tum_cyc_a", 60);
        mRig.AddClip("301_tcm_cyc_a", 60);
        mRig.AddClip("995_tts_u_c", 60);
    }
};

// Each row gives the motion type, held kind, hand item type, posture and direction, then the
// expected motion and whether it takes the body. The crouched and seated pistol rows have no entry
// of their own and show the fallback to the default row, as do the seated binoculars.
TEST_F(HumanPeekTest, TheLeanFollowsWhatIsHeldAndThePosture) {
    using Owner = IHumanMotionOwner;
    struct Case {
        const char* what;
        int32_t type, kind, handType, posture, direction;
        int32_t motion;
        bool body;
    };
    const Case cases[] = {
        {"motion type 5 never peeks", 5, Owner::kHeldFirearm, 0, 0, 0, 0, false},
        {"a crouching pistol", 0, Owner::kHeldFirearm, 0, 1, 0, 115, false},
        {"a crouching pistol, right", 0, Owner::kHeldFirearm, 0, 1, 1, 116, false},
        {"a standing pistol", 0, Owner::kHeldFirearm, 0, 0, 1, 120, false},
        {"a seated pistol leans as standing", 0, Owner::kHeldFirearm, 0, 3, 0, 105, false},
        {"a prone rifle", 1, Owner::kHeldFirearm, 0, 2, 1, 133, true},
        {"a seated rifle", 6, Owner::kHeldFirearm, 0, 3, 1, 106, true},
        {"empty hands", -1, Owner::kHeldNothing, 0, 0, 0, 108, true},
        {"a grenade, crouched", -1, Owner::kHeldThrownItem, 0, 1, 1, 114, true},
        {"a sensor, prone", -1, Owner::kHeldHandItem, 1, 2, 0, 123, true},
        {"binoculars standing", -1, Owner::kHeldHandItem, 0, 0, 0, 108, false},
        {"binoculars prone", -1, Owner::kHeldHandItem, 0, 2, 1, 126, true},
        {"binoculars seated", -1, Owner::kHeldHandItem, 0, 3, 0, 105, false},
    };
    MakeHuman();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mRig.mOwner.mMotionType = c.type;
        mRig.mOwner.mItemKind = c.kind;
        mRig.mOwner.mHandItemType = c.handType;
        mHuman->mPosture = c.posture;
        // No branch produces -2, so a motion left unwritten would fail the comparison.
        int32_t motion = -2;
        float hold = 0.0f;
        EXPECT_EQ(mHuman->ChoosePeekMotion(motion, hold, c.direction), c.body);
        EXPECT_EQ(motion, c.motion);
        EXPECT_EQ(hold, c.motion == 0 ? -1.0f : 60.0f);
    }
}

// Follows one rifle lean from the key press through the hold to both ways of ending it.
TEST_F(HumanPeekTest, TheLeanPlaysHoldsAtItsFrameAndEndsWithEitherKeyOrBoth) {
    MakeHuman();
    mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldFirearm;
    mRig.mOwner.mMotionType = 1;
    Step();
    // The step before this ran without a peek key, so the next one sees a fresh press.
    mHuman->mInputFlags = HumanMotion::kMovePeekLeft;
    Step(1, 100);
    EXPECT_EQ(mRig.mOwner.mReplicatedPeek, 1);
    EXPECT_TRUE(mHuman->mPeekActive);
    EXPECT_NEAR(mHuman->mTimeSincePeek, 0.1f, 1e-4f) << "reset by the step, then the step's time";
    EXPECT_TRUE(mHuman->mBodyMotionSet) << "a rifle's lean takes the body";
    const TsRigCharacter::Play* lean = LastPlayOf("2030_tum_pk_l", "");
    ASSERT_NE(lean, nullptr);
    EXPECT_EQ(lean->blendFrames, 10.0f);
    EXPECT_TRUE(lean->keepIfPlaying);
    // On to the hold frame: from then on each step plays the lean again at frame 60.
    Plays();
    // Twelve steps of 0.1 s are 72 frames at 60 a second, enough to pass the hold frame.
    Step(12, 100);
    const TsRigCharacter::Play* held = LastPlayOf("2030_tum_pk_l", "");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->startFrame, 60.0f);
    EXPECT_EQ(held->blendFrames, 0.0f);
    EXPECT_FALSE(held->keepIfPlaying);

    mHuman->mInputFlags = HumanMotion::kMovePeekLeft | HumanMotion::kMovePeekRight;
    Step();
    EXPECT_EQ(mRig.mOwner.mReplicatedPeek, 0) << "both keys end the peek";
    EXPECT_FALSE(mHuman->mPeekActive);
    mHuman->mInputFlags = HumanMotion::kMovePeekRight;
    // Letting go of the left key counts as a release, so this first step only ends the peek again.
    // The right lean starts with the second step, when the key is already held.
    Step();
    Step();
    EXPECT_EQ(mRig.mOwner.mReplicatedPeek, 2);
    mHuman->mInputFlags = 0;
    Step();
    EXPECT_EQ(mRig.mOwner.mReplicatedPeek, 0) << "letting go ends it";
    EXPECT_FALSE(mHuman->mPeekActive);
}

// The throw clip is itself a peeking motion. That is why the lean can be held from it later, even
// though the throw stopped the lean from starting.
TEST_F(HumanPeekTest, AGrenadeThrowKeepsTheLeanFromStartingButARunningLeanIsHeld) {
    MakeHuman();
    mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldThrownItem;
    // A peeking throw's release plays on the whole body and holds it.
    const KvString root;
    mCharacter->PlayMotion(KvString("2032_tua_pk_l_grn"), false, true, 0.0f, root, 0.0f, true, 0.0f);
    mHuman->mThrowActive = 1;
    mHuman->mThrowLength = 10.0f;
    Step();
    Plays();
    mHuman->mInputFlags = HumanMotion::kMovePeekLeft;
    // Three steps are about 18 frames, well short of 60: the owner is told of the peek, but no
    // lean is played.
    Step(3, 100);
    EXPECT_TRUE(Plays("pk_l_grn_b").empty()) << "the throw plays on";
    EXPECT_FALSE(mHuman->mPeekActive);
    EXPECT_EQ(mRig.mOwner.mReplicatedPeek, 1);
    // With these eight the throw has run for more than 66 frames, so the hold branch applies and
    // replaces it.
    Step(8, 100);
    const TsRigCharacter::Play* held = LastPlayOf("2033_tua_pk_l_grn_b", "");
    ASSERT_NE(held, nullptr) << "past frame 60 the lean is held";
    EXPECT_EQ(held->startFrame, 60.0f);
    EXPECT_EQ(held->blendFrames, 0.0f);
    EXPECT_FALSE(held->keepIfPlaying);
}

TEST_F(HumanPeekTest, TheEyeFollowsTheMotionAndRisesThroughAStanceChange) {
    MakeHuman();
    // Nothing has been played yet, so the offset is only the lower limit of 0.1.
    mHuman->Advance();
    EXPECT_EQ(mHuman->mViewOffset, KvVector3(0.0f, 0.0f, 0.1f)) << "no base motion";
    Step();
    EXPECT_EQ(mHuman->mViewOffset, KvVector3(0.0f, 0.0f, 1.5f)) << "standing";
    mHuman->mPosture = 1;
    Step();
    EXPECT_EQ(mHuman->mViewOffset, KvVector3(0.0f, 0.0f, 1.0f)) << "crouched";
    mHuman->mPosture = 0;
    // The rise is started by hand from the crouched height, which makes the heights after each
    // step predictable.
    mHuman->mEyeRising = 1;
    mHuman->mEyeHeight = 1.0f;
    std::vector<float> heights;
    for (int i = 0; i < 7; ++i) {
        Step(1, 100);
        heights.push_back(mHuman->mViewOffset.z);
    }
    // The fifth height is left out: adding 0.1 repeatedly may land just beside 1.5, and only the
    // step after it is sure to give the exact limit.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(heights[static_cast<size_t>(i)], 1.1f + 0.1f * static_cast<float>(i), 1e-4f);
    }
    EXPECT_EQ(heights[5], 1.5f) << "stops at exactly 1.5";
    EXPECT_EQ(heights[6], 1.5f);
    EXPECT_FALSE(mHuman->mEyeRising);
}

TEST_F(HumanPeekTest, ACopyTakesTheReplicatedPostureAndPeekOnlyWhenTheyMakeSense) {
    MakeHuman();
    struct Case {
        const char* what;
        int32_t replicated;
        bool changing;
        float sinceChange;
        int32_t posture;
    };
    // The second row sits exactly on the one-second limit, which is not enough. The third has no
    // time at all since the last change and still passes, because seated needs only that no
    // transition runs.
    const Case cases[] = {
        {"crouched, long after the last change", 1, false, 1.5f, 1},
        {"prone, a second after", 2, false, 1.0f, 0},
        {"seated at once", 3, false, 0.0f, 3},
        {"not during a change", 2, true, 5.0f, 0},
        {"nor seated during a change", 3, true, 5.0f, 0},
        {"a posture out of range", 7, false, 5.0f, 0},
        {"nor a negative one", -4, false, 5.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mHuman->mPosture = 0;
        mHuman->mPostureTransition = c.changing ? 1 : 0;
        mHuman->mTimeSincePostureChange = c.sinceChange;
        mRig.mOwner.mReplicatedPosture = c.replicated;
        // A peek of -1 matches no branch, so these cases leave the movement word alone.
        mRig.mOwner.mReplicatedPeek = -1;
        mHuman->ReconcileWithOwner();
        EXPECT_EQ(mHuman->mPosture, c.posture);
    }
    mRig.mOwner.mReplicatedPosture = -1;
    struct Peek {
        int32_t replicated;
        bool active;
        uint16_t before, after;
    };
    const uint16_t left = HumanMotion::kMovePeekLeft;
    const uint16_t right = HumanMotion::kMovePeekRight;
    const uint16_t forward = HumanMotion::kMoveForward;
    // The first row loses only its left bit although both are set, and the third keeps its bit
    // because a peek is active. The last has a value out of range and changes nothing.
    const Peek peeks[] = {
        {0, false, left | right | forward, right | forward},
        {0, false, right, 0},
        {0, true, left, left},
        {1, false, forward, left | forward},
        {2, false, 0, right},
        {3, false, left, left},
    };
    for (const Peek& p : peeks) {
        SCOPED_TRACE(p.replicated);
        mRig.mOwner.mReplicatedPeek = p.replicated;
        mHuman->mPeekActive = p.active ? 1 : 0;
        mRig.mOwner.mWord = p.before;
        mHuman->ReconcileWithOwner();
        EXPECT_EQ(mRig.mOwner.mWord, p.after);
    }
}

} // namespace
