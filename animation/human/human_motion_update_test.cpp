#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "animation/human/human_motion.h"
#include "animation/human/human_motion_test_fixture.h"
#include "animation/skeleton/skeleton_bone.h"
#include "framework/motion/motion_names.h"

namespace {

class HumanUpdateTest : public HumanMotionFixture {
protected:
    HumanUpdateTest() {
        for (const char* name : {"002_tum_cyc_a", "087_tum_w2", "745_tud_torso_f2", "181_tue_snp_fire_c",
                                 "1071_tpe_fire_rfl_recoil", "500_tpm_base", "1009_tue_snp_base"}) {
            mRig.AddClip(name, 60);
        }
    }
    KvVector3 SpineScale() {
        SkeletonBone* spine = mCharacter->GetBone(mHuman->GetBoneMap()->GetBoneNodeName(4));
        EXPECT_NE(spine, nullptr);
        return spine && spine->ownScaleOn ? spine->ownScale : KvVector3(1.0f, 1.0f, 1.0f);
    }
};

TEST_F(HumanUpdateTest, TheUpperSpineBreathesThreeTimesASecondAndTheDeadNoMore) {
    MakeHuman();
    mHuman->mBreathPhase = 0.0f;
    float low = 2.0f;
    float high = 0.0f;
    // 2.1 s of 10 ms steps: three whole breaths.
    for (int i = 0; i < 210; ++i) {
        Step();
        const KvVector3 scale = SpineScale();
        const float s = 0.025f * std::cos(3.0f * mClock.GetGameTime());
        ASSERT_NEAR(scale.x, 1.0f + s, 1e-6f) << i;
        ASSERT_NEAR(scale.y, 1.0f + 0.8f * s, 1e-6f) << i;
        ASSERT_NEAR(scale.z, 1.0f + s, 1e-6f) << i;
        low = std::min(low, scale.x);
        high = std::max(high, scale.x);
    }
    EXPECT_NEAR(low, 0.975f, 1e-4f);
    EXPECT_NEAR(high, 1.025f, 1e-4f);

    mRig.mOwner.mDead = true;
    mHuman->mDeathMotion = 551;
    const float peek = mHuman->mTimeSincePeek;
    Step();
    EXPECT_EQ(SpineScale(), KvVector3(1.0f, 1.0f, 1.0f)) << "the dead spine rests";
    EXPECT_NE(LastPlayOf("745_tud_torso_f2", ""), nullptr) << "the dead step ran";
    EXPECT_NEAR(mHuman->mTimeSincePeek, peek + 0.01f, 1e-5f) << "the clocks still run";
}

TEST_F(HumanUpdateTest, AFinishedDeathLeavesThePoseAsItIs) {
    MakeHuman();
    Step();
    mRig.mOwner.mDead = true;
    mHuman->mDeathMotionDone = 1;
    mHuman->mViewOffset = KvVector3(9.0f, 9.0f, 9.0f);
    mCharacter->mPlays.clear();
    const float peek = mHuman->mTimeSincePeek;
    Step();
    EXPECT_TRUE(mCharacter->mPlays.empty()) << "nothing plays";
    EXPECT_EQ(mHuman->mViewOffset, KvVector3(9.0f, 9.0f, 9.0f)) << "the second pass does nothing";
    EXPECT_GT(mHuman->mTimeSincePeek, peek);
}

TEST_F(HumanUpdateTest, APausedStepLetsGoOfBothHands) {
    mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldFirearm;
    mRig.mOwner.mMotionType = 1;
    MakeHuman();
    Step();
    mCharacter->mReleases.clear();
    Step(1, 10);
    EXPECT_TRUE(mCharacter->mReleases.empty()) << "a running step keeps the hand on the rifle";
    Step(1, 0);
    ASSERT_EQ(mCharacter->mReleases.size(), 2u);
    EXPECT_EQ(mCharacter->mReleases[0], std::make_pair(std::string("RHand"), 10.0f));
    EXPECT_EQ(mCharacter->mReleases[1], std::make_pair(std::string("LHand"), 10.0f));
}

TEST_F(HumanUpdateTest, TheSpeedModeComesFromTheRunAndFastKeys) {
    MakeHuman();
    const struct {
        uint16_t keys;
        int32_t mode;
    } cases[] = {
        {0, 1},
        {HumanMotion::kMoveRun, 2},
        {HumanMotion::kMoveFast, 3},
        {HumanMotion::kMoveRun | HumanMotion::kMoveFast, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        mHuman->mSpeedMode = 0;
        mHuman->mInputFlags = c.keys;
        Step();
        EXPECT_EQ(mHuman->mSpeedMode, c.mode);
    }
}

TEST_F(HumanUpdateTest, AScopedShotStandingOrLyingStillTakesTheWholeBody) {
    struct Case {
        const char* what;
        int32_t type, posture;
        uint16_t keys;
        bool alt;
        const char* motion; // null: the body is not taken
    };
    const Case cases[] = {
        {"standing", 2, 0, 0, false, "181_tue_snp_fire_c"},
        {"prone", 2, 2, 0, false, "1071_tpe_fire_rfl_recoil"},
        {"prone, alternative set", 2, 2, 0, true, "1071_tpe_fire_rfl_recoil"},
        {"standing, alternative set", 2, 0, 0, true, nullptr},
        {"crouched", 2, 1, 0, false, nullptr},
        {"walking", 2, 0, HumanMotion::kMoveForward, false, nullptr},
        {"peeking", 2, 0, HumanMotion::kMovePeekRight, false, nullptr},
        {"a rifle of type 1", 1, 0, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeHuman();
        mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldFirearm;
        mRig.mOwner.mMotionType = c.type;
        mRig.mOwner.mFiring = true;
        mHuman->mPosture = c.posture;
        mHuman->mSecondMotionSet = c.alt ? 1 : 0;
        mHuman->mInputFlags = c.keys;
        mHuman->mFirePoseHeld = 0;
        Step();
        const TsRigCharacter::Play* shot =
            LastPlayOf(c.posture == 0 ? "181_tue_snp_fire_c" : "1071_tpe_fire_rfl_recoil", "");
        if (!c.motion) {
            EXPECT_EQ(shot, nullptr);
            continue;
        }
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->motion, c.motion);
        EXPECT_EQ(shot->blendFrames, 5.0f);
        EXPECT_FALSE(shot->loop);
        EXPECT_TRUE(shot->takeOver);
        EXPECT_TRUE(shot->keepIfPlaying);
        EXPECT_TRUE(mHuman->mFirePoseHeld);
    }
}

} // namespace
