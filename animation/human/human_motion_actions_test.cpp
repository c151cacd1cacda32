#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "testsupport/animation/human_motion_test_fixture.h"
#include "testsupport/animation/human_rig.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// Adds nothing to the fixture: it names the suite and is the base on which the throw and device
// fixtures add their own owner state and message recorder.
class HumanActionsTest : public HumanMotionFixture {};

// Each pivot is reached twice, once through the owner's turn value during a Step and once by
// calling PivotLeft or PivotRight directly, and both ways must choose the same motion.
TEST_F(HumanActionsTest, ThePivotsTurnInPlaceAndThePostureSetterReplicates) {
    for (const char* name :
         {"1075_tum_pivot_l", "1076_tum_pivot_r", "1081_tum_pivot_pst_l", "1077_eum_pivot_l",
          "1083_eum_pivot_pst_l", "1085_tsm_pivot_l", "1089_tcm_pivot_l", "1090_tcm_pivot_r", "002_tum_cyc_a",
          "500_tpm_base", "1004_tue_nada_base"}) {
        mRig.AddClip(name, 30);
    }
    struct Case {
        const char* what;
        int32_t posture, style, type;
        bool alt, left;
        const char* motion;
        bool takeOver;
    };
    // Type 0 is decided before the style: in the alternative set, style 1 with type 0 still gives
    // 1083, while style 1 with type 1 gives 1085. The last column is true for the alternative set
    // and for the crouched type 6, and false for crouched type 4.
    const Case cases[] = {
        {"standard set", 0, 0, 1, false, true, "1075_tum_pivot_l", false},
        {"standard set, right", 0, 0, 1, false, false, "1076_tum_pivot_r", false},
        {"standard set, pistol", 0, 0, 0, false, true, "1081_tum_pivot_pst_l", false},
        {"alternative set", 0, 0, 1, true, true, "1077_eum_pivot_l", true},
        {"alternative set, pistol before style 1", 0, 1, 0, true, true, "1083_eum_pivot_pst_l", true},
        {"alternative set, style 1", 0, 1, 1, true, true, "1085_tsm_pivot_l", true},
        {"crouched", 1, 0, 4, false, true, "1089_tcm_pivot_l", false},
        {"crouched, type 6", 1, 0, 6, false, false, "1090_tcm_pivot_r", true},
        {"prone plays the idle", 2, 0, 1, false, true, "500_tpm_base", false},
        {"no weapon plays the idle", 0, 3, 1, false, true, "1004_tue_nada_base", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The human is made anew for each case, but the owner in mRig is shared by all of them, so
        // the fields that steer the choice are written again each time.
        MakeHuman();
        mHuman->mPosture = c.posture;
        mHuman->mSecondMotionSet = c.alt ? 1 : 0;
        mRig.mOwner.mStyle = c.style;
        mRig.mOwner.mMotionType = c.type;
        mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldFirearm;
        // The owner's turn value is 1 for left and 2 for right. The Step below has to act on it
        // with no direct call to a pivot method.
        mRig.mOwner.mTurn = c.left ? 1 : 2;
        Step();
        // The whole list is compared, so one extra play on the root would fail. Nothing follows
        // the "@" when a motion plays on the whole body; a play on one bone carries its name
        // there, as in "@RBicep".
        ASSERT_EQ(RootPlays(), std::vector<std::string>{std::string(c.motion) + "@"});
        Step();
        const TsRigCharacter::Play* play = nullptr;
        // Emptying the list first means that the last play read below can only come from the
        // direct call, not from the two steps before it.
        mCharacter->mPlays.clear();
        c.left ? mHuman->PivotLeft() : mHuman->PivotRight();
        ASSERT_FALSE(mCharacter->mPlays.empty());
        play = &mCharacter->mPlays.back();
        EXPECT_EQ(play->motion, c.motion);
        // Prone and style 3 fall back to an idle, which is not held to the pivot's blend of 10
        // frames or its take-over value, so only its name is checked.
        if (c.posture != 2 && c.style != 3) {
            EXPECT_EQ(play->takeOver, c.takeOver);
            EXPECT_FALSE(play->loop);
            EXPECT_EQ(play->blendFrames, 10.0f);
        }
    }
    // Uses the human left over from the last case. With posture 3 a pivot call must start no
    // motion at all, not even an idle.
    mHuman->mPosture = 3;
    mCharacter->mPlays.clear();
    mHuman->PivotLeft();
    EXPECT_TRUE(mCharacter->mPlays.empty()) << "seated";

    for (int32_t posture : {0, 3, 4}) {
        // The value -1 marks "nothing sent". After posture 4 it must still be there, which shows
        // that this posture is stored on the human but not passed to the owner, while 0 and 3 are.
        mRig.mOwner.mReplicatedPosture = -1;
        mHuman->SetPosture(posture);
        EXPECT_EQ(mHuman->mPosture, posture);
        EXPECT_EQ(mRig.mOwner.mReplicatedPosture, posture == 4 ? -1 : posture);
    }
}

TEST_F(HumanActionsTest, AClimbRisesByTheLedgesExtraHeightAndEndsAfterItsTime) {
    const float rise = 0.01f;
    for (const char* name :
         {"2108_tua_clmc_B", "2303_tua_clc_nw_b", "2110_tua_clmw_b", "2301_tua_clw_nw_b"}) {
        // Each frame moves the root by 0.005 forward and 0.01 up, so at 60 frames a second the
        // plain speeds are 0.3 and 0.6. The checks on mRootSpeed are built from these numbers.
        mRig.AddMovingClip(name, 120, KvVector3(0.005f, 0.0f, rise));
    }
    struct Case {
        const char* what;
        int32_t kind;
        float extra;
        uint8_t slot;
        const char* motion;
        float duration;
        float stretch;
    };
    // The stretch is one plus the extra height over the motion's own rise, 1.0 for kind 1 and 0.8
    // for kind 2. An extra 0.15 on kind 2 gives 1.1875, so the upward speed goes from 0.6 to
    // 0.7125. A slot of 0xFF means empty hands and picks the "nw" motions.
    const Case cases[] = {
        {"a ledge of exactly 1.0", 1, 0.0f, 0, "2108_tua_clmc_B", 1.6667f, 1.0f},
        {"a low ledge of 0.95", 2, 0.15f, 0, "2110_tua_clmw_b", 1.5f, 1.0f + 0.15f / 0.8f},
        {"empty hands, high", 1, 0.1f, 0xFF, "2303_tua_clc_nw_b", 1.6667f, 1.1f},
        {"empty hands, low", 2, 0.0f, 0xFF, "2301_tua_clw_nw_b", 1.5f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeHuman();
        mRig.mOwner.mSlot = c.slot;
        // The counter lives on the shared owner, so without this reset the second case would find
        // 2 climbs ended instead of 1.
        mRig.mOwner.mClimbsEnded = 0;
        mHuman->mClimbExtraHeight = c.extra;
        mHuman->BeginClimb(c.kind);
        ASSERT_TRUE(mHuman->IsClimbing());
        // Twenty steps of 20 ms take the climb to 0.4 s, well past the blend of 2 frames and well
        // short of the shortest duration, 1.5 s.
        Step(20, 20);
        const TsRigCharacter::Play* play = LastPlayOf(c.motion);
        ASSERT_NE(play, nullptr);
        EXPECT_FALSE(play->loop);
        EXPECT_TRUE(play->takeOver);
        EXPECT_EQ(play->blendFrames, 2.0f);
        EXPECT_NEAR(mHuman->mClimbDuration, c.duration, 1e-6f);
        // The velocity is the motion's, its rise stretched; the blend is long over.
        EXPECT_NEAR(mHuman->mRootSpeed.z, rise * 60.0f * c.stretch, 1e-4f);
        // The forward speed stays at 0.3 whatever the extra height: the stretch applies to the
        // rise only.
        EXPECT_NEAR(mHuman->mRootSpeed.x, 0.005f * 60.0f, 1e-4f);
        int32_t steps = 20;
        // The limit of 200 steps, 4 s, stops a climb that never ends from hanging the run; the
        // timing checks below would then fail.
        while (mHuman->IsClimbing() && steps < 200) {
            Step(1, 20);
            ++steps;
        }
        // The first step that finds the duration passed ends the climb.
        EXPECT_GT(static_cast<float>(steps - 1) * 0.02f, c.duration - 1e-4f);
        // Together the two bounds leave little room. A duration of 1.6667 s must end on step 85,
        // and one of 1.5 s on step 76 or 77, where rounding may tip the comparison either way.
        EXPECT_LE(static_cast<float>(steps - 2) * 0.02f, c.duration + 1e-4f);
        EXPECT_EQ(mRig.mOwner.mClimbsEnded, 1);
        EXPECT_EQ(mHuman->mRootSpeed.LengthSquared(), 0.0f) << "the last step applies no velocity";
    }
}

// Sets up an owner that holds two throwable items in slot 3. The id 41, the slot, the launch point
// and the look direction are distinct values, so a launch message with its parameters swapped
// would be noticed.
class HumanThrowTest : public HumanActionsTest {
protected:
    HumanThrowTest() {
        for (const char* name : {"150_tue_gre_thr_ovr", "151_tue_gre_thr_und", "436_tce_gre_thro",
                                 "437_tce_gre_thru", "2082_tca_pk_l_grn", "002_tum_cyc_a", "301_tcm_cyc_a"}) {
            mRig.AddClip(name, 150);
        }
        mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldThrownItem;
        mRig.mOwner.mSlot = 3;
        mRig.mOwner.mCount = 2;
        mRig.mOwner.mLaunchPoint = KvVector3(1.0f, 2.0f, 1.5f);
        mRig.mOwner.mLook = KvVector3(0.0f, 1.0f, 0.0f);
        mRig.mOwner.mId = 41;
    }
    void Press() { mHuman->mActionFlags = HumanMotion::kActionTriggerBit; }
    // Letting go takes two writes: the trigger bit is cleared and the throw request is raised.
    // Calling this without Press and a Step before it would skip the wind-up.
    void Release() {
        mHuman->mActionFlags = 0;
        mHuman->mThrowRequested = 1;
    }

    TsRecordingMessageMgr mMessages;
};

TEST_F(HumanThrowTest, AnUnderhandTapReleasesAtTheReleaseFrameAndLaunchesOnTheServer) {
    MakeHuman();
    Step();
    Press();
    Step();
    EXPECT_EQ(Plays("gre_thr"),
              (std::vector<std::string>{"150_tue_gre_thr_ovr@RBicep", "150_tue_gre_thr_ovr@LBicep"}))
        << "the wind-up on the arms, the legs left to their idle";
    EXPECT_TRUE(mHuman->mThrowPending);
    ASSERT_FALSE(mDisplay.mKinds.empty());
    EXPECT_EQ(mDisplay.mKinds.back(), 11);
    EXPECT_EQ(mDisplay.mFraction, 0.25f) << "underhand";

    // Let go before the release time: a tap.
    mHuman->mThrowKind = 0;
    Release();
    Step();
    const TsRigCharacter::Play* found = LastPlayOf("151_tue_gre_thr_und", "");
    ASSERT_NE(found, nullptr);
    // Copied by value, so the later checks do not depend on a pointer into the recorded list,
    // which further calls may change.
    const TsRigCharacter::Play played = *found;
    const TsRigCharacter::Play* release = &played;
    EXPECT_EQ(Plays("gre_thr"),
              (std::vector<std::string>{"151_tue_gre_thr_und@", "151_tue_gre_thr_und@LBicep",
                                        "151_tue_gre_thr_und@RBicep"}))
        << "the tap's release is underhand, on the whole body";
    // The release does not start at its first frame: 0.08333 s times 60 is frame 5.
    EXPECT_NEAR(release->startFrame, 0.08333f * 60.0f, 1e-4f);
    EXPECT_EQ(release->blendFrames, 5.0f);
    EXPECT_EQ(release->fadeOutFrames, 10.0f);
    EXPECT_EQ(mRig.mOwner.mViewHeadingsTaken, 1);
    EXPECT_TRUE(mHuman->mThrowActive);
    EXPECT_EQ(mMessages.Count(kMsgID_ProjectileLaunch), 0u);

    // 0.8333 s into the release the item leaves.
    int32_t steps = 0;
    // Stops on the first step that sends a launch, or after 200 steps, 2 s, so a missing message
    // ends in a failed check and not in an endless loop.
    while (mMessages.Count(kMsgID_ProjectileLaunch) == 0 && steps < 200) {
        Step();
        ++steps;
    }
    ASSERT_EQ(mMessages.Count(kMsgID_ProjectileLaunch), 1u);
    // One is added for the step that began the release before the loop. With the tolerance, the
    // launch has to come 82 to 84 steps after letting go.
    EXPECT_NEAR(static_cast<float>(steps + 1) * 0.01f, 0.8333f, 0.015f);
    const TsRecordedMessage& launch = *mMessages.WithId(kMsgID_ProjectileLaunch).back();
    ASSERT_EQ(launch.ParamCount(), 5);
    const uint16_t layout[] = {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3, kClassId_KvFloat3,
                               kClassId_KvFloat};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(launch.ParamClassId(i), layout[i]) << i;
    }
    EXPECT_EQ(launch.Param(0)->GetLong(), 41);
    EXPECT_EQ(launch.Param(1)->GetChar(), 3);
    EXPECT_EQ(launch.Param(2)->GetFloat3()[2], 1.5f);
    EXPECT_EQ(launch.Param(3)->GetFloat3()[1], 1.0f);
    EXPECT_EQ(launch.Param(4)->GetFloat(), 10.0f);
    EXPECT_EQ(launch.recipients, KvGroupMask(1, 2)) << "the server alone";
    EXPECT_EQ(mRig.mOwner.mCount, 1);
    EXPECT_EQ(mRig.mOwner.mThrows, 1);
    EXPECT_FALSE(mDisplay.mShown) << "the bar goes when the item leaves";
}

TEST_F(HumanThrowTest, HoldingFreezesTheArmsAndClaimsTheBody) {
    MakeHuman();
    Step();
    Press();
    Step();
    Plays();
    // The wind-up reaches its hold time of 0.1666 s within these 0.3 s, so the trigger, still
    // pressed, now freezes the pose at about frame 10.
    Step(30);
    const TsRigCharacter::Play* hold = LastPlayOf("150_tue_gre_thr_ovr");
    ASSERT_NE(hold, nullptr);
    EXPECT_NEAR(hold->startFrame, 0.1666f * 60.0f, 1e-4f);
    EXPECT_EQ(hold->blendFrames, 0.0f);
    EXPECT_TRUE(mHuman->mThrowArmsBusy);
    EXPECT_TRUE(mHuman->mBodyMotionSet);
    // Exact equality is meant here: even one step's time added during the hold would change the
    // value.
    const float frozen = mHuman->mThrowTimer;
    Step(5);
    EXPECT_EQ(mHuman->mThrowTimer, frozen) << "the timer stands while the pose is held";
}

TEST_F(HumanThrowTest, PeekingLeftFromACrouchUsesThePeekThrowForBothHalves) {
    MakeHuman();
    mHuman->mPosture = 1;
    mHuman->mInputFlags = HumanMotion::kMovePeekLeft;
    Step();
    Press();
    Step();
    mHuman->mThrowKind = 1;
    Release();
    Step();
    // The list is read directly and was not emptied after the wind-up, so it covers both halves of
    // the throw. The tap test shows two plays for the wind-up and three for the release, hence at
    // least five. Matching "gre" as well as "grn" would catch a fall back to the ordinary crouched
    // throws.
    std::vector<std::string> motions;
    for (const TsRigCharacter::Play& play : mCharacter->mPlays) {
        // The peek step's own lean is not the throw.
        const bool lean = play.motion == "2084_tca_pk_l_grn_b";
        if (!lean &&
            (play.motion.find("gre") != std::string::npos || play.motion.find("grn") != std::string::npos)) {
            motions.push_back(play.motion);
        }
    }
    ASSERT_GE(motions.size(), 5u);
    for (const std::string& m : motions) {
        EXPECT_EQ(m, "2082_tca_pk_l_grn");
    }
}

TEST_F(HumanThrowTest, AMachineWithoutAuthorityThrowsButAsksForNothing) {
    mRig.mOwner.mAuthority = false;
    MakeHuman();
    Step();
    Press();
    Step();
    Release();
    // At 10 ms a step this is 1.2 s, past the release time of 0.8333 s. The local effects still
    // happen, the count going from 2 to 1, but no launch is asked for.
    Step(120);
    EXPECT_EQ(mMessages.Count(kMsgID_ProjectileLaunch), 0u);
    EXPECT_EQ(mRig.mOwner.mCount, 1);
    EXPECT_EQ(mRig.mOwner.mThrows, 1);
}

// A yard with a floor at z 0 over [0, 10] x [0, 10], the human's hands a metre above its middle.
class HumanDeviceTest : public HumanActionsTest {
protected:
    // A wall 4 high at its far side gives the room its height.
    HumanDeviceTest()
        : mYard(TsFlatRoomScene("yard", 0.0f, 0.0f, 10.0f, 10.0f,
                                {TsWall({10.0f, 0.0f}, {10.0f, 10.0f}, {-1.0f, 0.0f}, 0.0f, 4.0f)}),
                true) {
        for (const char* name : {"176_tue_sensor_use", "569_tpe_sen_use", "439_tce_sensor_use",
                                 "002_tum_cyc_a", "1013_tpe_nada_base", "301_tcm_cyc_a"}) {
            mRig.AddClip(name, 150);
        }
        mRig.mOwner.mSlot = 4;
        mRig.mOwner.mCount = 2;
        mRig.mOwner.mId = 12;
        // The hands lie at x 5.1 and 4.9, so their midpoint is (5, 5) and matches neither hand. A
        // placement that used one hand alone would miss the expected spot by 0.1.
        mRig.mOwner.mRightHand = KvVector3(5.1f, 5.0f, 1.0f);
        mRig.mOwner.mLeftHand = KvVector3(4.9f, 5.0f, 1.0f);
        mRig.mOwner.mFacing = KvVector3(0.0f, 1.0f, 0.0f);
    }
    // Steps of 10 ms until a placement is asked for; the steps taken, or -1.
    int32_t StepUntilPlaced(int32_t limit = 300) {
        // This looks for any recorded message, not a new one. If an earlier placement has not been
        // cleared, it returns 1 after a single step.
        for (int32_t steps = 1; steps <= limit; ++steps) {
            Step();
            if (mMessages.Count(kMsgID_ItemPlaced) > 0) {
                return steps;
            }
        }
        return -1;
    }

    TsBuiltScene mYard;
    TsRecordingMessageMgr mMessages;
};

TEST_F(HumanDeviceTest, AProneSensorIsPlacedOnTheFloorUnderTheHandsAfterItsMotion) {
    MakeHuman();
    mHuman->mPosture = 2;
    mHuman->mSensorRequested = 1;
    const int32_t steps = StepUntilPlaced();
    ASSERT_GT(steps, 0) << mLog.Text();
    // The expected 11/12 s is about 0.9167 s, so 91 to 93 steps pass.
    EXPECT_NEAR(static_cast<float>(steps) * 0.01f, 11.0f / 12.0f, 0.015f);
    const TsRigCharacter::Play* play = LastPlayOf("569_tpe_sen_use", "");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->blendFrames, 15.0f);
    EXPECT_TRUE(play->takeOver);
    EXPECT_FALSE(play->loop);
    ASSERT_FALSE(mDisplay.mKinds.empty());
    EXPECT_EQ(mDisplay.mKinds.front(), 6);

    const TsRecordedMessage& placed = *mMessages.WithId(kMsgID_ItemPlaced).back();
    ASSERT_EQ(placed.ParamCount(), 4);
    const uint16_t layout[] = {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3, kClassId_KvFloat4};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(placed.ParamClassId(i), layout[i]) << i;
    }
    EXPECT_EQ(placed.Param(0)->GetLong(), 12);
    EXPECT_EQ(placed.Param(1)->GetChar(), 4);
    const float* p = placed.Param(2)->GetFloat3();
    EXPECT_NEAR(p[0], 5.0f, 1e-5f);
    EXPECT_NEAR(p[1], 5.0f, 1e-5f);
    EXPECT_NEAR(p[2], 0.2f, 1e-5f) << "0.2 above the floor";
    // A level floor turns nothing: only the facing, a quarter left of the world's forward.
    const float* q = placed.Param(3)->GetFloat4();
    // A quarter turn about z has the sine and cosine of 45 degrees, both about 0.7071, as its z
    // and w parts.
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(q[0], 0.0f, 1e-5f);
    EXPECT_NEAR(q[1], 0.0f, 1e-5f);
    EXPECT_NEAR(q[2], h, 1e-5f);
    EXPECT_NEAR(q[3], h, 1e-5f);
    EXPECT_EQ(placed.recipients, KvGroupMask(1, 2));
    EXPECT_EQ(mRig.mOwner.mCount, 1);

    // The next sensor waits until the owner ends this use and takes the placed one back.
    EXPECT_EQ(StepUntilPlaced(150), 1) << "the same message is still the last";
    mMessages.Clear();
    // At 1.5 s the wait is longer than the motion that placed the first sensor, so a second one
    // would have shown up by now.
    EXPECT_EQ(StepUntilPlaced(150), -1) << "a second sensor waits";
    EXPECT_EQ(mRig.mOwner.mCount, 1);
    // Ending the use and clearing mItemPlaced come before the new request; the placement that
    // follows takes the count from 1 to 0.
    mHuman->EndSensorUse();
    mHuman->mItemPlaced = 0;
    mHuman->mSensorRequested = 1;
    EXPECT_GT(StepUntilPlaced(), 0);
    EXPECT_EQ(mRig.mOwner.mCount, 0);
}

TEST_F(HumanDeviceTest, WithNoFloorUnderTheHandsNothingIsPlacedAndTheCountStays) {
    // Both hands move to x 50, far outside the room, which ends at x 10, so a search straight down
    // finds no floor.
    mRig.mOwner.mRightHand = KvVector3(50.0f, 5.0f, 1.0f);
    mRig.mOwner.mLeftHand = KvVector3(50.0f, 5.0f, 1.0f);
    MakeHuman();
    mHuman->mSensorRequested = 1;
    EXPECT_EQ(StepUntilPlaced(250), -1);
    EXPECT_EQ(mRig.mOwner.mCount, 2);
    EXPECT_EQ(mHuman->mSensorActive, 0) << "the use still ends";
    EXPECT_EQ(mHuman->mItemPlaced, 1);
}

TEST_F(HumanDeviceTest, AHandHeldItemShowsItsKindAndPlacesOnceItsMotionHasPlayed) {
    struct Case {
        int32_t type;
        int32_t kind;
    };
    for (const Case& c : {Case{1, 7}, Case{3, 3}}) {
        SCOPED_TRACE(c.type);
        // Both cases run in one fixture. A message left from the first would make StepUntilPlaced
        // return 1 in the second, and an old display kind would still be at the front of the list.
        mMessages.Clear();
        mDisplay.mKinds.clear();
        mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldHandItem;
        mRig.mOwner.mHandItemType = c.type;
        mRig.mOwner.mCount = 1;
        MakeHuman();
        mHuman->mActionFlags = HumanMotion::kActionTriggerBit;
        const int32_t steps = StepUntilPlaced();
        ASSERT_GT(steps, 0);
        // The starting step counts no time, and the placing one comes after the time has passed.
        EXPECT_NEAR(static_cast<float>(steps) * 0.01f, 1.75f + 0.02f, 0.015f) << "standing";
        ASSERT_FALSE(mDisplay.mKinds.empty());
        EXPECT_EQ(mDisplay.mKinds.front(), c.kind);
        EXPECT_FALSE(mDisplay.mShown) << "hidden once placed";
        EXPECT_EQ(mRig.mOwner.mCount, 0);
        // None left: the use is refused, and the count never goes below 0.
        EXPECT_FALSE(mHuman->UseHandItem());
        EXPECT_EQ(mRig.mOwner.mCount, 0);
    }
}

} // namespace
