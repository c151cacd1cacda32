/*
 * Checks what a human's arms play for the held item, posture, inputs and firing, and how magazine
 * changes, weapon changes and binoculars run from start to end. The tests write the owner's state
 * in mRig and fields of mHuman, then either call UpdateUpperBody alone for a single decision or
 * use Step to let time pass, and read back the plays recorded on the character. Step takes a count
 * and a length in milliseconds, and motions run at 60 frames a second, so expected times are frame
 * counts over 60 with a little slack.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "testsupport/animation/human_motion_test_fixture.h"

namespace {

class HumanUpperBodyTest : public HumanMotionFixture {
protected:
    HumanUpperBodyTest() {
        for (const char* name : {"002_tum_cyc_a", "301_tcm_cyc_a", "087_tum_w2", "011_tum_ssl_2",
                                 "500_tpm_base", "1013_tpe_nada_base", "169_tue_rfl_hls", "167_tue_rfl_draw",
                                 "134_tue_atm_hls", "132_tue_atm_drw", "135_tue_binoc_bgn",
                                 "1006_tue_binoc_use_base", "137_tue_binoc_end", "2016_tum_wlk2_nw"}) {
            mRig.AddClip(name, 60);
        }
        // The lengths the reload tests measure against: 120 frames is 2.0 s for the magazine
        // change and 160 frames is 2.667 s for the launcher. Changing either one moves the times
        // expected below.
        mRig.AddClip("183_tue_snp_mag3", 120);
        mRig.AddClip("2036_tue_grl_fire_c", 160);
        mRig.mOwner.mSlot = 0;
    }
    // Sets the item in hand but none of the slots, so a test in which a slot's content matters
    // fills mSlotKinds and mSlotTypes itself.
    void Hold(int32_t kind, int32_t type, int32_t handType = 0) {
        mRig.mOwner.mItemKind = kind;
        mRig.mOwner.mMotionType = type;
        mRig.mOwner.mHandItemType = handType;
    }
    // The pose both arms were last given, and the play on the left arm.
    const TsRigCharacter::Play* ArmPose() const {
        const TsRigCharacter::Play* left = nullptr;
        const TsRigCharacter::Play* right = nullptr;
        // Later plays replace earlier ones, so each arm ends with its most recent play. A null
        // result means that an arm got no play or that the two arms differ. The pointer refers
        // into mPlays and is good only while that entry exists.
        for (const TsRigCharacter::Play& play : mCharacter->mPlays) {
            left = play.bone == "LBicep" ? &play : left;
            right = play.bone == "RBicep" ? &play : right;
        }
        return left && right && left->motion == right->motion ? left : nullptr;
    }
};

TEST_F(HumanUpperBodyTest, TheArmsPoseForTheItemThePostureAndTheFiring) {
    using Owner = IHumanMotionOwner;
    struct Case {
        const char* what;
        int32_t kind, type, handType, posture, style;
        uint16_t keys;
        bool firing, aiming, alt;
        int32_t attribute;
        const char* pose;
        float blend;
        bool held;
    };
    const uint16_t walk = HumanMotion::kMoveForward;
    const uint16_t peekLeft = HumanMotion::kMovePeekLeft;
    // Under style 0, a rifle or scoped shot gives a recoil pose that is held and blended over 5
    // frames; the alternative set's pistol shot is held too but blends over 15. The prone pistol
    // shot differs, with an aim pose, no blend and nothing held. With empty hands the same pose is
    // expected in postures 0, 1 and 2, and attribute 3 turns the alternative set's resting pose
    // from 1023 into 1025.
    const Case cases[] = {
        {"a rifle shot while sidestepping", Owner::kHeldFirearm, 1, 0, 0, 0, HumanMotion::kMoveSidestepLeft,
         true, false, false, 0, "1106_tue_recoil_rfl_ssl2", 5.0f, true},
        {"a rifle shot standing", Owner::kHeldFirearm, 1, 0, 0, 0, 0, true, false, false, 0,
         "1070_tue_fire_rfl_recoil", 5.0f, true},
        {"a scoped shot standing", Owner::kHeldFirearm, 2, 0, 0, 0, 0, true, false, false, 0,
         "181_tue_snp_fire_c", 5.0f, true},
        {"a pistol shot, alternative set", Owner::kHeldFirearm, 0, 0, 0, 0, walk, true, false, true, 0,
         "1079_eue_fire_pst_recoil", 15.0f, true},
        {"a pistol shot prone", Owner::kHeldFirearm, 0, 0, 2, 0, 0, true, false, false, 0,
         "557_tpe_pst_aim_c", 0.0f, false},
        {"nothing held", Owner::kHeldNothing, -1, 0, 0, 0, 0, false, false, false, 0, "1000_upright_fire",
         15.0f, false},
        {"nothing held, crouched", Owner::kHeldNothing, -1, 0, 1, 0, 0, false, false, false, 0,
         "1000_upright_fire", 15.0f, false},
        {"nothing held, prone", Owner::kHeldNothing, -1, 0, 2, 0, 0, false, false, false, 0,
         "1000_upright_fire", 15.0f, false},
        {"a rifle at rest", Owner::kHeldFirearm, 7, 0, 0, 0, 0, false, false, false, 0, "002_tum_cyc_a",
         15.0f, false},
        {"a rifle at rest, alternative set", Owner::kHeldFirearm, 1, 0, 0, 0, 0, false, false, true, 0,
         "1023_eue_base_lw", 15.0f, false},
        {"the alternative set's high pose", Owner::kHeldFirearm, 1, 0, 0, 0, 0, false, false, true, 3,
         "1025_eue_base_hi", 15.0f, false},
        {"a rifle aimed", Owner::kHeldFirearm, 4, 0, 0, 0, 0, false, true, false, 0, "1000_upright_fire",
         15.0f, false},
        {"a crouched rifle shot", Owner::kHeldFirearm, 6, 0, 1, 0, 0, true, false, false, 0,
         "1072_tce_fire_rfl_recoil", 5.0f, true},
        {"a crouched pistol peeking left", Owner::kHeldFirearm, 0, 0, 1, 0, peekLeft, false, false, false, 0,
         "1061_tcm_pkl_pst", 15.0f, false},
        {"a type 3 weapon aimed still", Owner::kHeldFirearm, 3, 0, 0, 0, 0, false, true, false, 0,
         "186_tue_snp_rdy_c", 15.0f, false},
        {"a launcher on the back", Owner::kHeldFirearm, 5, 0, 1, 0, 0, false, false, false, 0,
         "1163_tcm_at4_base", 15.0f, false},
        {"a grenade, alternative set", Owner::kHeldThrownItem, -1, 0, 0, 0, 0, false, false, true, 0,
         "1031_eue_base_grn", 15.0f, false},
        {"a pda prone", Owner::kHeldHandItem, -1, 2, 2, 0, 0, false, false, false, 0, "1019_tpe_pda_base",
         15.0f, false},
        {"style 2", Owner::kHeldFirearm, 1, 0, 0, 2, 0, true, false, false, 0, "1035_npc_bs_frm", 15.0f,
         false},
        {"style 1 with a pistol, walking", Owner::kHeldFirearm, 0, 0, 0, 1, walk, false, false, false, 0,
         "2408_tsm_wf2_pistol", 15.0f, false},
        {"style 3 sidestepping", Owner::kHeldFirearm, 1, 0, 0, 3, HumanMotion::kMoveSidestepLeft, false,
         false, false, 0, "1004_tue_nada_base", 15.0f, false},
    };
    // Each row builds a fresh human and writes every input again, so no row leans on the one
    // before. UpdateUpperBody is called without Step, so the pose follows from these fields with
    // no time passed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeHuman();
        Hold(c.kind, c.type, c.handType);
        mHuman->mPosture = c.posture;
        mHuman->mSecondMotionSet = c.alt ? 1 : 0;
        mRig.mOwner.mStyle = c.style;
        mRig.mOwner.mFiring = c.firing;
        mRig.mOwner.mAiming = c.aiming;
        mRig.mOwner.mActorAttribute = c.attribute;
        mHuman->mInputFlags = c.keys;
        mHuman->mSpeedMode = 1;
        mHuman->UpdateUpperBody();
        const TsRigCharacter::Play* pose = ArmPose();
        // Fatal because the pointer is read next. It ends the whole test, so rows after a failing
        // one do not run.
        ASSERT_NE(pose, nullptr);
        EXPECT_EQ(pose->motion, c.pose);
        EXPECT_EQ(pose->blendFrames, c.blend);
        EXPECT_TRUE(pose->loop);
        EXPECT_EQ(pose->keepIfPlaying, c.style == 1 || c.style == 2);
        EXPECT_EQ(mHuman->mFirePoseHeld != 0, c.held);
    }
}

TEST_F(HumanUpperBodyTest, StyleThreeMirrorsTheLegsOnTheArms) {
    MakeHuman();
    Hold(IHumanMotionOwner::kHeldFirearm, 1);
    mRig.mOwner.mStyle = 3;
    mHuman->mInputFlags = HumanMotion::kMoveForward;
    // A full step comes first so that the legs pick mBaseMotion, the motion the arms are then
    // compared with.
    Step();
    ASSERT_NE(mHuman->mBaseMotion, nullptr);
    const std::string legs = mHuman->mBaseMotion->GetName()->Chars();
    // Called for its effect, not its result: it takes out the plays of the step above, so ArmPose
    // sees what the next update gives.
    Plays();
    mHuman->UpdateUpperBody();
    const TsRigCharacter::Play* pose = ArmPose();
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->motion, legs);
    EXPECT_FALSE(pose->keepIfPlaying);
    // With a posture transition under way the arms leave the legs' motion for the fixed pose that
    // the table's style 3 row also expects.
    mHuman->mPostureTransition = 1;
    mHuman->UpdateUpperBody();
    EXPECT_EQ(ArmPose()->motion, "1004_tue_nada_base") << "not during a stance change";
}

TEST_F(HumanUpperBodyTest, AMagazineChangeStartedWalkingStaysOnTheArms) {
    MakeHuman();
    Hold(IHumanMotionOwner::kHeldFirearm, 1);
    mRig.mOwner.mLoadedMagazines = 2;
    // Moving at the start is what puts the change on the arms alone; the launcher test below
    // starts without movement and gets the whole body.
    mHuman->mInputFlags = HumanMotion::kMoveForward;
    mHuman->mActionFlags = HumanMotion::kActionReloadBit;
    Step(1, 50);
    EXPECT_TRUE(mHuman->mReloading);
    EXPECT_TRUE(mHuman->mReloadArmsOnly);
    // Entries read as motion, then @, then bone, with nothing after the @ for the whole body. The
    // exact list also shows that the body itself got no magazine motion in this step.
    EXPECT_EQ(Plays("mag"), (std::vector<std::string>{"183_tue_snp_mag3@LBicep", "183_tue_snp_mag3@RBicep"}));
    EXPECT_NEAR(mHuman->mReloadDuration, 2.0f, 1e-6f) << "the motion's own 120 frames";
    // Stopping 0.05 s into a 2.0 s change leaves it well under way, as the five steps below reach
    // only 0.3 s. Arms or whole body is settled at the start and must not be settled anew here.
    mHuman->mInputFlags = 0;
    Step(5, 50);
    EXPECT_TRUE(mHuman->mReloading);
    EXPECT_TRUE(mHuman->mReloadArmsOnly);
    for (const std::string& play : Plays("mag")) {
        EXPECT_NE(play, "183_tue_snp_mag3@") << "not restarted on the body";
    }
}

TEST_F(HumanUpperBodyTest, ALaunchersReloadSoundPlaysOnceAtItsFrame) {
    MakeHuman();
    Hold(IHumanMotionOwner::kHeldFirearm, 4);
    mRig.mOwner.mLoadedMagazines = 1;
    // The owner's request starts this change, where the magazine test uses the reload bit in
    // mActionFlags.
    mRig.mOwner.mReloadRequested = true;
    Step(1, 50);
    EXPECT_FALSE(mRig.mOwner.mReloadRequested) << "taken by the change";
    EXPECT_NE(LastPlayOf("2036_tue_grl_fire_c", ""), nullptr) << "standing still, on the whole body";
    float soundAt = -1.0f;
    int32_t steps = 0;
    // The limit of 100 steps is 5 s, nearly twice the 2.667 s needed, so a change that never ends
    // cannot hang the test.
    while (mHuman->mReloading && steps < 100) {
        Step(1, 50);
        ++steps;
        if (soundAt < 0.0f && mRig.mOwner.mReloadSounds == 1) {
            soundAt = mHuman->mReloadTimer;
        }
    }
    // Checked once the change is over, so a sound repeated in the 30 frames after frame 130 would
    // show up here.
    EXPECT_EQ(mRig.mOwner.mReloadSounds, 1);
    // The step that finds 2.1667 s passed, then adds its own 0.05 s.
    EXPECT_NEAR(soundAt, 130.0f / 60.0f + 0.05f, 0.051f);
    EXPECT_NEAR(mHuman->mReloadDuration, 160.0f / 60.0f, 1e-5f);
    EXPECT_FALSE(mDisplay.mShown) << "the bar goes with the change";
}

TEST_F(HumanUpperBodyTest, AWeaponChangeSelectsAtEightyPercentAndEndsHalfWayThroughTheDraw) {
    MakeHuman();
    // A launcher away and an empty slot taken up: 80 frames out, 20 in.
    Hold(IHumanMotionOwner::kHeldFirearm, 5);
    mRig.mOwner.mSlotRequests[2] = true;
    // Slot 2 was given no item, and the draw for an empty slot replays whatever mDrawMotion holds,
    // so it needs a motion beforehand.
    mHuman->mDrawMotion = 336;
    std::vector<float> bar;
    float selectedAt = -1.0f;
    float t = 0.0f;
    int32_t steps = 0;
    // The body runs before the condition is read because mSwitchingWeapon is not set until a step
    // takes up the request.
    do {
        Step(1, 20);
        t += 0.02f;
        ++steps;
        if (mDisplay.mShown) {
            bar.push_back(mDisplay.mFraction);
        }
        if (selectedAt < 0.0f && !mRig.mOwner.mSelected.empty()) {
            selectedAt = t;
        }
    } while (mHuman->mSwitchingWeapon && steps < 200);
    EXPECT_FALSE(mHuman->mSwitchingWeapon);
    ASSERT_EQ(mRig.mOwner.mSelected, std::vector<int32_t>{2});
    // The 80 frames take 1.333 s, and 80 percent of that is 1.067 s. The tolerance is about two
    // steps of 0.02 s.
    EXPECT_NEAR(selectedAt, 0.8f * 80.0f / 60.0f, 0.041f);
    // Half of the 20-frame draw adds 0.167 s, so the change ends near 1.233 s, not the 1.667 s
    // that both motions take in full.
    EXPECT_NEAR(t, 0.8f * 80.0f / 60.0f + 0.5f * 20.0f / 60.0f, 0.061f);
    ASSERT_FALSE(bar.empty());
    EXPECT_NEAR(bar.front(), 0.15f, 0.02f);
    // The last fraction sent lies above a full bar, so the display has to accept values beyond
    // 1.0.
    EXPECT_GT(bar.back(), 1.0f);
    EXPECT_FALSE(mRig.mOwner.mSlotRequests[2]) << "withdrawn at the end";
    EXPECT_FALSE(mDisplay.mShown);
}

TEST_F(HumanUpperBodyTest, AWeaponChangeThatCannotBeDrawnIsCancelled) {
    MakeHuman();
    Hold(IHumanMotionOwner::kHeldFirearm, 1);
    // Slot 1 is refused when empty, while the launcher test above goes through with an empty slot
    // 2, so emptiness alone does not decide it.
    mRig.mOwner.mSlotRequests[1] = true;
    Plays();
    mHuman->UpdateUpperBody();
    EXPECT_FALSE(mRig.mOwner.mSlotRequests[1]) << "slot 1 is empty";
    EXPECT_FALSE(mHuman->mSwitchingWeapon);
    // The update that cancels a change plays nothing at all, not even a resting pose on the arms.
    EXPECT_TRUE(Plays().empty());

    mHuman->mPosture = 2;
    mRig.mOwner.mSlotKinds[0] = IHumanMotionOwner::kHeldFirearm;
    mRig.mOwner.mSlotTypes[0] = 5;
    mRig.mOwner.mSlotKinds[1] = IHumanMotionOwner::kHeldFirearm;
    // Both slots hold a firearm now, which leaves the prone posture as the reason to refuse. Both
    // are requested so that one update has to withdraw the two together.
    mRig.mOwner.mSlotRequests[0] = true;
    mRig.mOwner.mSlotRequests[1] = true;
    mHuman->UpdateUpperBody();
    // The draw motion is chosen before the refusal, so mDrawMotion can change although nothing is
    // played.
    EXPECT_EQ(mHuman->mDrawMotion, 341);
    EXPECT_FALSE(mRig.mOwner.mSlotRequests[0]);
    EXPECT_FALSE(mRig.mOwner.mSlotRequests[1]);
    EXPECT_FALSE(mHuman->mSwitchingWeapon);
    EXPECT_TRUE(Plays().empty()) << "not drawn lying down";
}

TEST_F(HumanUpperBodyTest, BinocularsRiseOnTheTriggerHoldTheirPoseAndComeDownOnRelease) {
    MakeHuman();
    Hold(IHumanMotionOwner::kHeldHandItem, -1, 0);
    mHuman->mActionFlags = HumanMotion::kActionTriggerBit;
    Step(1, 20);
    EXPECT_TRUE(mHuman->mBinocularsUp);
    EXPECT_EQ(Plays("binoc"),
              (std::vector<std::string>{"135_tue_binoc_bgn@LBicep", "135_tue_binoc_bgn@RBicep",
                                        "135_tue_binoc_bgn@Neck"}));
    // The use pose follows once the raise is within 15 frames of its end.
    int32_t steps = 0;
    // The trigger bit stays set through the loop, since clearing it lowers the binoculars. Each
    // Plays call takes out what it reads, so the loop ends at the first step that gives the use
    // pose.
    while (Plays("use_base").empty() && steps < 100) {
        Step(1, 20);
        ++steps;
    }
    // A 20 ms step is 1.2 frames, and the added one counts the step that began the raise. The
    // 60-frame clip less 15 is 45 frames, or about 37 steps.
    EXPECT_NEAR(static_cast<float>(steps + 1) * 1.2f, 45.0f, 2.5f);
    mHuman->mActionFlags = 0;
    Step(1, 20);
    EXPECT_FALSE(mHuman->mBinocularsUp);
    // The raise also moved the neck, but coming down is expected on the arms alone.
    EXPECT_EQ(Plays("binoc_end"),
              (std::vector<std::string>{"137_tue_binoc_end@LBicep", "137_tue_binoc_end@RBicep"}));
}

} // namespace
