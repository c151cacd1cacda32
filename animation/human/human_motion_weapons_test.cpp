/*
 * Checks the weapon motions against a rig that records the plays, anchors, releases and bone
 * rotations it is asked for. Most tests build a human, set its members and the owner's answers by
 * hand, call one method and compare the records. The records are cleared just before the call
 * under test, because earlier steps may have added to them. The last test instead steps the whole
 * human through manning and leaving a gun, so it also covers the order of the phases.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "foundation/maths/maths.h"
#include "framework/motion/motion_names.h"
#include "testsupport/animation/human_motion_test_fixture.h"

namespace {

// The signed angle of a rotation about an axis near `axis`.
float AngleAbout(const KvQuaternion& q, const KvVector3& axis) {
    // For a turn of angle a about the unit axis, s is sin(a/2) and w is cos(a/2), so doubling the
    // arc tangent gives a back with its sign. An axis pointing the other way flips the sign.
    const float s = q.x * axis.x + q.y * axis.y + q.z * axis.z;
    return 2.0f * std::atan2(s, q.w);
}

class HumanWeaponTest : public HumanMotionFixture {
protected:
    HumanWeaponTest() {
        mRig.AddClip("117_tua_fg_rng", 100);
        mRig.AddClip("002_tum_cyc_a", 60);
        // The 30 and 45 frames are the lengths that HolsterRow and DrawRow give for an upright
        // rifle.
        mRig.AddClip("169_tue_rfl_hls", 30);
        mRig.AddClip("167_tue_rfl_draw", 45);
        mRig.AddClip("201_tuh_head_f", 60);
        // The default is a two-handed firearm in slot 0, which passes both MayHoldWeapon and
        // PlaceHandOnWeapon. A test then has to change only what it wants refused.
        mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldFirearm;
        mRig.mOwner.mMotionType = 1;
        mRig.mOwner.mSlot = 0;
    }
};

TEST_F(HumanWeaponTest, TheGunsRangePoseFollowsTheWrappedHeading) {
    MakeHuman();
    mRig.mOwner.mManning = true;
    struct Case {
        float heading;
        float frame;
    };
    // Both sides of each limit are covered. The values at the limits still count as inside and
    // give the ends 0 and 100, while 0.79 is already past and gives 98. The heading 4.0 wraps to
    // about -2.283, below the lower limit, hence frame 0.
    const Case cases[] = {
        {-1.0f, 0.0f},        {-0.7853975f, 0.0f},
        {0.0f, 50.0f},        {0.5f, (0.5f + 0.78539753f) * 0.636620283f * 100.0f},
        {0.7853975f, 100.0f}, {0.79f, 98.0f},
        {1.0f, 98.0f},        {4.0f, 0.0f},
    };
    // With this set and mMountingGun clear, the update skips the put-away phase and goes straight
    // to the range pose.
    mHuman->mOnMountedGun = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        mHuman->mAimOffset = c.heading;
        mCharacter->mPlays.clear();
        mHuman->UpdateMountedGun();
        ASSERT_EQ(mCharacter->mPlays.size(), 1u);
        const TsRigCharacter::Play& play = mCharacter->mPlays[0];
        EXPECT_EQ(play.motion, "117_tua_fg_rng");
        EXPECT_EQ(play.bone, "");
        EXPECT_NEAR(play.startFrame, c.frame, 1e-3f);
        EXPECT_EQ(play.blendFrames, 0.0f);
        EXPECT_FALSE(play.keepIfPlaying);
    }
    // Reads what the last case left behind, which shows that the wrapped value is stored and not
    // just used for the frame.
    EXPECT_NEAR(mHuman->mAimOffset, 4.0f - kTwoPi, 1e-6f) << "the heading is kept wrapped";
}

TEST_F(HumanWeaponTest, TheGunsPitchIsClampedAndSpreadOverTheSpineAndNeck) {
    MakeHuman();
    mRig.mOwner.mFacing = KvVector3(1.0f, 0.0f, 0.0f);
    // Chosen beyond the limit of 0.61, so an unclamped value would show in each check below. The
    // half, for instance, would be 0.4 instead of 0.305.
    mHuman->mAimPitch = 0.8f;
    mCharacter->mPreRotations.clear();
    mHuman->AimMountedGun();
    EXPECT_EQ(mHuman->mAimPitch, 0.61f);
    EXPECT_FLOAT_EQ(mHuman->mAimPitchHalf, 0.305f);
    ASSERT_EQ(mCharacter->mPreRotations.size(), 3u);
    // Facing +x with z up, the axis is x cross z, that is -y.
    const KvVector3 axis(0.0f, -1.0f, 0.0f);
    const std::pair<const char*, float> expected[] = {
        {"SpineTop", -0.1525f}, {"Neck", 0.61f}, {"SpineLow", -0.305f}};
    // The order of the three calls is compared as well as the angles, so reordering them in
    // AimMountedGun breaks this test.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mCharacter->mPreRotations[i].first, expected[i].first);
        EXPECT_NEAR(AngleAbout(mCharacter->mPreRotations[i].second, axis), expected[i].second, 1e-5f);
    }
}

TEST_F(HumanWeaponTest, TheChangeTestsWeighAuthorityReloadingAndTheTrigger) {
    MakeHuman();
    struct Weapon {
        const char* what;
        bool authority, request, reloading, changing;
        bool wants;
    };
    // The last row has both blocking states set and still expects a change, because off the
    // authority the request alone counts.
    const Weapon weapons[] = {
        {"a request", true, true, false, false, true},
        {"no request", true, false, false, false, false},
        {"reloading", true, true, true, false, false},
        {"changing posture", true, true, false, true, false},
        {"off the authority while reloading", false, true, true, true, true},
    };
    for (const Weapon& w : weapons) {
        SCOPED_TRACE(w.what);
        mRig.mOwner.mAuthority = w.authority;
        // Slot 2 stands in for all four, as a request in any of them is enough.
        mRig.mOwner.mSlotRequests[2] = w.request;
        mHuman->mReloading = w.reloading ? 1 : 0;
        mHuman->mPostureTransition = w.changing ? 1 : 0;
        EXPECT_EQ(mHuman->WantsWeaponChange(), w.wants);
    }
    mRig.mOwner.mSlotRequests[2] = false;
    // A posture transition left over from the last row above would block the start of a reload in
    // the rows below.
    mHuman->mPostureTransition = 0;
    struct Magazine {
        const char* what;
        uint8_t action;
        bool second;
        int32_t loaded;
        bool reloading;
        bool wants;
    };
    const uint8_t reload = HumanMotion::kActionReloadBit;
    const uint8_t trigger = HumanMotion::kActionTriggerBit;
    // The first four rows test the start of a reload, the last two one already under way. The
    // trigger row appears twice with the same input except for mReloading, which turns the answer
    // from false to true.
    const Magazine magazines[] = {
        {"the reload bit", reload, false, 2, false, true},
        {"the second request", 0, true, 1, false, true},
        {"no loaded magazine", reload, false, 0, false, false},
        {"the trigger held blocks the start", static_cast<uint8_t>(reload | trigger), false, 2, false, false},
        {"but not a change under way", static_cast<uint8_t>(reload | trigger), false, 2, true, true},
        {"under way without a request", 0, false, 0, true, true},
    };
    for (const Magazine& m : magazines) {
        SCOPED_TRACE(m.what);
        mHuman->mActionFlags = m.action;
        mRig.mOwner.mReloadRequested = m.second;
        mRig.mOwner.mLoadedMagazines = m.loaded;
        mHuman->mReloading = m.reloading ? 1 : 0;
        EXPECT_EQ(mHuman->WantsMagazineChange(), m.wants);
    }
}

TEST_F(HumanWeaponTest, TheAnchorGateRefusesWhatKeepsTheLeftHandOff) {
    MakeHuman();
    struct Case {
        const char* what;
        int32_t type, posture, style;
        bool moving, leftLeg, hit;
        bool gate;
    };
    // Each refused row departs from the accepted ones in one respect. The three rows with a
    // wounded leg show that posture and movement must come together before the wound matters:
    // crouched still and walking upright are both accepted.
    const Case cases[] = {
        {"a rifle standing", 1, 0, 0, false, false, false, true},
        {"a pistol", 0, 0, 0, false, false, false, false},
        {"prone", 1, 2, 0, false, false, false, false},
        {"crouch-walking, leg wounded", 6, 1, 0, true, true, false, false},
        {"crouched still, leg wounded", 6, 1, 0, false, true, false, true},
        {"walking upright, leg wounded", 7, 0, 0, true, true, false, true},
        {"in a hit reaction", 2, 0, 0, false, false, true, false},
        {"style 1", 1, 0, 1, false, false, false, false},
        {"style 4", 1, 0, 4, false, false, false, false},
        {"style 5", 3, 0, 5, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mRig.mOwner.mMotionType = c.type;
        mHuman->mPosture = c.posture;
        mRig.mOwner.mStyle = c.style;
        mHuman->mInputFlags = c.moving ? HumanMotion::kMoveForward : 0;
        mRig.mOwner.mLeftLegWounded = c.leftLeg;
        // The hit reaction is recognised from the base motion, so a head hit clip is put there.
        // The other rows reset it to null, which keeps the reaction from carrying over.
        mHuman->mBaseMotion = c.hit ? mRig.mMotions.FindMotion(KvString("201_tuh_head_f")) : nullptr;
        EXPECT_EQ(mHuman->MayHoldWeapon(), c.gate);
    }
}

TEST_F(HumanWeaponTest, TheLeftHandIsAnchoredOnTheWeaponAndTheGripTurnsTheForearm) {
    mRig.mOwner.mItemPoints = {{"RightHandPoint", KvVector3(0.1f, 0.0f, 0.0f)},
                               {"LeftHandPoint", KvVector3(0.4f, 0.05f, 0.02f)}};
    // A new human is made for each setting, so that the forearm turn from one pass cannot show up
    // in the other.
    for (bool grip : {false, true}) {
        SCOPED_TRACE(grip);
        MakeHuman();
        mRig.mOwner.mGrip = grip;
        // The right hand needs a pose before its transform is read. The same transform is the base
        // for the expected anchor below.
        Step();
        KvVector3 hand;
        KvQuaternion turn;
        ASSERT_TRUE(mCharacter->GetBoneTransform(mHuman->GetBoneMap()->GetBoneNodeName(10), hand, turn));
        mCharacter->mAnchors.clear();
        mCharacter->mPostRotations.clear();
        mHuman->PlaceHandOnWeapon();
        ASSERT_EQ(mCharacter->mAnchors.size(), 1u);
        const TsRigCharacter::Anchor& anchor = mCharacter->mAnchors[0];
        EXPECT_EQ(anchor.bone, "LHand");
        EXPECT_EQ(anchor.frames, 0.0f) << "at once";
        KvVector3 offset;
        // The left point less the right point, turned as the hand is turned.
        turn.RotateVector(offset, KvVector3(0.3f, 0.05f, 0.02f));
        EXPECT_NEAR(anchor.point.x, hand.x + offset.x, 1e-5f);
        EXPECT_NEAR(anchor.point.y, hand.y + offset.y, 1e-5f);
        EXPECT_NEAR(anchor.point.z, hand.z + offset.z, 1e-5f);
        // Without the grip the forearm must not be turned at all.
        ASSERT_EQ(mCharacter->mPostRotations.size(), grip ? 1u : 0u);
        if (grip) {
            EXPECT_EQ(mCharacter->mPostRotations[0].first, "LForearm");
            EXPECT_NEAR(AngleAbout(mCharacter->mPostRotations[0].second, KvVector3(0.0f, 1.0f, 0.0f)),
                        1.570795f, 1e-5f);
        }
    }
    // Without the item's points, or in a slot past 1, the hand stays free.
    mRig.mOwner.mSlot = 2;
    mCharacter->mAnchors.clear();
    mHuman->PlaceHandOnWeapon();
    EXPECT_TRUE(mCharacter->mAnchors.empty());
}

TEST_F(HumanWeaponTest, ManningAGunAnchorsBothHandsOnItAndLeavingReleasesThem) {
    // The gun stands one unit along x from the owner and is turned a quarter. Mixing up the order
    // of rotation and translation would therefore give visibly different anchors.
    mRig.mOwner.mGunPosition = KvVector3(2.0f, 1.0f, 0.5f);
    mRig.mOwner.mGunYaw = kHalfPi;
    mRig.mOwner.mGunPoints = {{"RightHandPoint", KvVector3(0.5f, -0.2f, 0.6f)},
                              {"LeftHandPoint", KvVector3(0.5f, 0.2f, 0.6f)}};
    mRig.mOwner.mPosition = KvVector3(1.0f, 1.0f, 0.0f);
    MakeHuman();
    mRig.mOwner.mManning = true;
    int32_t steps = 0;
    // The test for steps == 0 forces at least one step, and the limit of 100 ends the loop if
    // mounting does not finish.
    while ((!mHuman->mOnMountedGun || mHuman->mMountingGun || steps == 0) && steps < 100) {
        Step(1, 50);
        ++steps;
    }
    EXPECT_TRUE(mRig.mOwner.mHolstered) << "the item is put away first";
    // 30 frames at 60 a second make 0.5 s. The tolerance leaves room for two more steps of 50 ms:
    // one that carries the timer past the duration and one that finishes the phase.
    EXPECT_NEAR(static_cast<float>(steps) * 0.05f, 0.5f, 0.11f) << "over the holster motion's 30 frames";
    mCharacter->mAnchors.clear();
    // The step that ends the put-away returns before any anchor is set, so one more is needed to
    // see the hands on the gun.
    Step(1, 50);
    ASSERT_EQ(mCharacter->mAnchors.size(), 2u);
    // The gun turned a quarter: its point (0.5, -0.2) lies at (0.2, 0.5) from it, (1.2, 0.5) from the human.
    EXPECT_EQ(mCharacter->mAnchors[0].bone, "RHand");
    EXPECT_NEAR(mCharacter->mAnchors[0].point.x, 1.2f, 1e-5f);
    EXPECT_NEAR(mCharacter->mAnchors[0].point.y, 0.5f, 1e-5f);
    // The gun's height of 0.5 plus the point's 0.6, with the owner at height 0.
    EXPECT_NEAR(mCharacter->mAnchors[0].point.z, 1.1f, 1e-5f);
    EXPECT_EQ(mCharacter->mAnchors[1].bone, "LHand");
    // The left point (0.5, 0.2) turns to (-0.2, 0.5), and the gun is 1 further along x than the
    // owner, which gives 0.8.
    EXPECT_NEAR(mCharacter->mAnchors[1].point.x, 0.8f, 1e-5f);

    mRig.mOwner.mManning = false;
    mHuman->mLeavingMountedGun = 1;
    mCharacter->mReleases.clear();
    Step(1, 50);
    // Tested as a minimum because the hands are released again on each step of the leaving phase.
    ASSERT_GE(mCharacter->mReleases.size(), 2u);
    EXPECT_EQ(mCharacter->mReleases[0], std::make_pair(std::string("RHand"), 10.0f));
    EXPECT_EQ(mCharacter->mReleases[1], std::make_pair(std::string("LHand"), 10.0f));
    // The count runs on from the mounting loop, so 200 bounds both loops together.
    while (mHuman->mOnMountedGun && steps < 200) {
        Step(1, 50);
        ++steps;
    }
    EXPECT_FALSE(mHuman->mOnMountedGun);
    EXPECT_FALSE(mHuman->mLeavingMountedGun);
    EXPECT_FALSE(mRig.mOwner.mHolstered) << "the item is taken up again";
}

} // namespace
