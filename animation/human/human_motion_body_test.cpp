/*
 * Runs a human motion object on a test character and checks what it works out: how the aim is
 * shared over the spine, which bone a ray strikes, which firing pose a selector returns, and which
 * cycle plays at what velocity. The fixture swaps the global clock for its own, builds a human on
 * demand and steps it in fixed frames. Tests then write the human's and the owner's fields
 * directly, call one method or step, and read the results back from the human or from the
 * character's record of calls. The owner must be set up before the call that reads it, and a human
 * made before any step.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "foundation/maths/maths.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "testsupport/animation/human_rig.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

// A human on the rig's 22-bone character, with the game clock under the test's hand.
class HumanMotionRigTest : public ::testing::Test {
protected:
    // The old clock is saved in the initializer list, before the body points the global at mClock,
    // so the destructor can put it back. The rig is given the model file name here because
    // MakeHuman loads an actor that asks for that same name.
    HumanMotionRigTest() : mPrevious(gKvClock) {
        gKvClock = &mClock;
        mClock.Reset();
        mRig.mModels.mFiles = {"soldier.kvm"};
    }
    // The destructor body runs before the members are destroyed, so the global stops pointing at
    // mClock while mClock still exists.
    ~HumanMotionRigTest() override { gKvClock = mPrevious; }

    // May be called again within a test, as the looping tests do: the new human replaces the old
    // one and mCharacter is looked up afresh. It returns void because ASSERT_NE can only be used
    // in a function that returns nothing.
    void MakeHuman() {
        mHuman = mRig.MakeHuman();
        ActorFile actor;
        actor.mModelNames.Add(KvString("soldier.kvm"));
        mHuman->Load(actor);
        mCharacter = TsHumanRig::RigCharacterOf(*mHuman);
        ASSERT_NE(mCharacter, nullptr);
    }
    // Frames of 10 ms.
    void Step(int32_t frames = 1) {
        for (int32_t i = 0; i < frames; ++i) {
            // Time moves first, then the clock takes it up, then the human runs. In another order
            // the human would work with the game time of the frame before.
            mTime.AdvanceMs(10);
            mClock.Update();
            mHuman->Update();
            mHuman->Advance();
        }
    }
    // Gives the name of the clip on the root's channel, asked for with a default KvString as the
    // locomotion code does. No clip and a clip without a name both give an empty string, which is
    // how the seated case expects no motion at all.
    std::string BaseMotion() const {
        MotionClip* clip = mCharacter->GetChannelMotion(KvString());
        return clip && clip->GetName() ? clip->GetName()->Chars() : "";
    }

    TsLogCapture mLog;
    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    KvClock* mPrevious;
    TsHumanRig mRig;
    // Declared after the rig and the clock, so it is destroyed before them.
    std::unique_ptr<HumanMotion> mHuman;
    // Not owned here. It is found through the current mHuman, so it has to be fetched again
    // whenever mHuman is replaced.
    TsRigCharacter* mCharacter = nullptr;
};

// For a unit quaternion the vector part has length sin(a/2) and w is cos(a/2), so atan2 gives half
// the angle. With (0, 0, 0.707, 0.707) that is pi/4, doubled to a quarter turn. Near zero this
// stays accurate where an arc cosine of w would lose its digits.
float AngleOf(const KvQuaternion& q) {
    return 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), q.w);
}

void ExpectSameRotation(const KvQuaternion& a, const KvQuaternion& b, const char* what) {
    const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    EXPECT_NEAR(dot, 1.0f, 1e-5f) << what;
}

// Calls UpdateBodyAim directly, without stepping, and compares both the corrected aim fields and
// the rotations handed to the character's bones.
TEST_F(HumanMotionRigTest, TheAimIsSpreadOverTheSpine) {
    MakeHuman();
    const float h = std::sqrt(0.5f);
    mRig.mOwner.mOrientation = KvQuaternion(0.0f, 0.0f, h, h); // facing +y in the world
    // The look agrees with the facing. The body's -y is then the world's +x, so a pitch axis left
    // in world space would not match the side axis expected below.
    mRig.mOwner.mLook = KvVector3(0.0f, 1.0f, 0.0f);
    struct Case {
        const char* what;
        int32_t posture;
        bool peeking;
        float heading, pitch;
        // What mAimOffset and mAimPitch must hold after the call, since UpdateBodyAim writes the
        // corrected values back.
        float storedHeading, storedPitch;
    };
    // A heading of 3.2 is past pi and comes back as 3.2 - 6.283 = -3.083, while exactly -pi stays
    // as it is, so the lower end belongs to the range. A pitch of 1.0 is cut to 0.6981.
    const Case cases[] = {
        {"past a half turn", 0, false, 3.2f, 0.0f, 3.2f - kTwoPi, 0.0f},
        {"a half turn back", 0, false, -kPi, 0.0f, -kPi, 0.0f},
        {"bent too far", 0, false, 0.0f, 1.0f, 0.0f, 0.6981f},
        {"standing aim", 0, false, 0.4f, -0.3f, 0.4f, -0.3f},
        {"prone and peeking", 2, true, 0.5f, 0.2f, 0.5f, 0.2f},
    };
    const KvString& low = mHuman->GetBoneMap()->GetBoneNodeName(2);
    const KvString& mid = mHuman->GetBoneMap()->GetBoneNodeName(3);
    const KvString& top = mHuman->GetBoneMap()->GetBoneNodeName(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mHuman->mPosture = c.posture;
        mHuman->mPeekActive = c.peeking ? 1 : 0;
        mHuman->mAimOffset = c.heading;
        mHuman->mAimPitch = c.pitch;
        // The character appends to this record, so it is emptied to leave just the rotations of
        // the coming call.
        mCharacter->mPreRotations.clear();
        mHuman->UpdateBodyAim();
        EXPECT_FLOAT_EQ(mHuman->mAimOffset, c.storedHeading);
        EXPECT_FLOAT_EQ(mHuman->mAimPitch, c.storedPitch);
        std::vector<std::string> bones;
        for (const auto& [bone, q] : mCharacter->mPreRotations) {
            bones.push_back(bone);
        }
        if (c.posture == 2) {
            // In this case the middle spine gets no rotation at all and the other two get one of
            // zero angle. The stored heading and pitch still keep their 0.5 and 0.2, as checked
            // above.
            ASSERT_EQ(bones, (std::vector<std::string>{low.Chars(), top.Chars()}));
            // Peeking lying down keeps the spine unturned.
            for (const auto& [bone, q] : mCharacter->mPreRotations) {
                EXPECT_NEAR(AngleOf(q), 0.0f, 1e-6f) << bone;
            }
            ExpectSameRotation(mHuman->mAimRotation, KvQuaternion(), "no aim turn");
            continue;
        }
        // The order matters here, because the checks below pick the rotations by index: 0 is the
        // lower spine, 1 the upper and 2 the middle.
        ASSERT_EQ(bones, (std::vector<std::string>{low.Chars(), top.Chars(), mid.Chars()}));
        // Heading is halved onto the lower and middle spine, pitch onto the middle and upper; the
        // pitch axis is the body's side axis, -y in its own frame.
        const KvVector3 up(0.0f, 0.0f, 1.0f);
        const KvVector3 side(0.0f, -1.0f, 0.0f);
        const float yaw = c.storedHeading;
        const float pitch = c.storedPitch;
        ExpectSameRotation(mCharacter->mPreRotations[0].second, KvQuaternion(up, yaw / 2.0f), "lower spine");
        ExpectSameRotation(mCharacter->mPreRotations[1].second, KvQuaternion(side, pitch / 2.0f),
                           "upper spine");
        // The middle bone has the heading as first factor, while the whole aim further down has
        // the pitch first. The standing aim is the one row reaching this point with both angles
        // nonzero, 0.4 and -0.3, so it alone tells the two orders apart.
        KvQuaternion middle;
        QuaternionMultiply(middle, KvQuaternion(up, yaw / 2.0f), KvQuaternion(side, pitch / 2.0f));
        ExpectSameRotation(mCharacter->mPreRotations[2].second, middle, "middle spine");
        KvQuaternion whole;
        QuaternionMultiply(whole, KvQuaternion(side, pitch), KvQuaternion(up, yaw));
        ExpectSameRotation(mHuman->mAimRotation, whole, "q3 x q1");
        // Picks the row whose pitch was cut. Its heading is zero, so the middle bone's angle is
        // pure pitch and the two halves of 0.349 can simply be added to 0.6981.
        if (c.pitch == 1.0f) {
            EXPECT_NEAR(AngleOf(mCharacter->mPreRotations[1].second) +
                            AngleOf(mCharacter->mPreRotations[2].second),
                        0.6981f, 1e-4f)
                << "the whole bend";
        }
    }
}

// A look along the up axis has a zero cross product with it, so no side axis can be derived from
// the two. Normalising that zero would give NaN, hence the check for finite values before the
// rotation is compared.
TEST_F(HumanMotionRigTest, LookingStraightUpTakesThePitchAxisFromTheBody) {
    MakeHuman();
    mRig.mOwner.mLook = KvVector3(0.0f, 0.0f, 1.0f);
    mHuman->mAimPitch = 0.5f;
    mHuman->UpdateBodyAim();
    const KvQuaternion& q = mHuman->mAimRotation;
    ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    ExpectSameRotation(q, KvQuaternion(KvVector3(0.0f, -1.0f, 0.0f), 0.5f), "about the body's side axis");
}

// The head's volume and the right arm's, which the test moves to hang ahead of the face, and the
// left arm's at its place.
void GiveVolumes(IMotionManager& character, const HumanBoneMap& map) {
    // Sets a capsule in the bone's own frame: a segment of the given length along +y from start,
    // with a radius around it. The lambda returns void so that ASSERT_NE can be used in it.
    auto volume = [&](int32_t id, const KvVector3& start, float length, float radius) {
        SkeletonBone* bone = character.GetBone(map.GetBoneNodeName(id));
        ASSERT_NE(bone, nullptr);
        bone->volume.segmentStart = start;
        bone->volume.segmentEnd = start + KvVector3(0.0f, length, 0.0f);
        bone->volume.capsuleRadius = radius;
    };
    // The head's segment runs from y -0.1 to 0.1, centred on the bone, so a ray along x through
    // the bone meets the capsule's round side and not an end cap.
    volume(7, {0.0f, -0.1f, 0.0f}, 0.2f, 0.1f);
    // The right arm stands at (0, -0.2, 1.4) of the character: this is (0.4, 0, 1.6).
    volume(8, {0.4f, 0.1f, 0.2f}, 0.2f, 0.08f);
    volume(11, {0.0f, -0.05f, 0.0f}, 0.1f, 0.05f);
}

// The arm hangs between the ray's origin and the head, so picking the nearest hit would answer 8.
// The expected answer is the head, 7.
TEST_F(HumanMotionRigTest, TheRayTestsTheHeadFirstAndAnswersInTheCharactersFrame) {
    // This is the plain standing idle that ChooseIdle starts from, so the human has a motion to
    // play when it is stepped.
    mRig.AddClip("002_tum_cyc_a", 20);
    MakeHuman();
    EXPECT_FALSE(mHuman->HasBoneVolumes()) << "the rig's skeleton has none of its own";
    GiveVolumes(*mCharacter, *mHuman->GetBoneMap());
    // The same human answered no a moment ago, so the result has to follow the bones' present
    // volumes and cannot be fixed at load.
    ASSERT_TRUE(mHuman->HasBoneVolumes());
    // The step falls half way between two breaths, so the spine stands at its rest size.
    mHuman->mBreathPhase = kPi / 6.0f - (mClock.GetGameTime() + 0.01f);
    // This one frame adds the 0.01 seconds allowed for above, so the breath phase plus the game
    // time comes to pi/6.
    Step();

    // Standing at (10, 5, 0), turned a quarter left: its +x is the world's +y.
    const float h = std::sqrt(0.5f);
    const KvQuaternion orientation(0.0f, 0.0f, h, h);
    const KvVector3 position(10.0f, 5.0f, 0.0f);
    // Rotates without moving, so it serves directions as well as points, and callers add the
    // position for an origin. The local (2, 0, 1.6) becomes (0, 2, 1.6), and with the position
    // (10, 7, 1.6); the direction (-1, 0, 0) becomes (0, -1, 0).
    auto world = [&](const KvVector3& local) {
        KvVector3 out;
        orientation.RotateVector(out, local);
        return out;
    };
    struct Case {
        const char* what;
        KvVector3 localOrigin;
        int32_t bone;
        // Measured from the struck bone along the character's axes. The 0.1 and 0.05 in the table
        // are the radii of the head and the left arm, on the side facing the ray; in world axes
        // they would lie along y instead.
        KvVector3 point;
    };
    const Case cases[] = {
        {"through the arm ahead of the face, then the head", {2.0f, 0.0f, 1.6f}, 7, {0.1f, 0.0f, 0.0f}},
        {"past the head, through the left arm", {2.0f, 0.2f, 1.4f}, 11, {0.05f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KvRay ray(position + world(c.localOrigin), world(KvVector3(-1.0f, 0.0f, 0.0f)));
        // The outputs start at values that no expected hit has, so a result that was not written
        // shows up.
        int32_t node = -1;
        float fraction = 0.0f;
        KvVector3 point;
        ASSERT_TRUE(mHuman->IntersectRay(ray, orientation, position, node, fraction, point));
        EXPECT_EQ(mHuman->GetBoneIdOfNode(node), c.bone);
        EXPECT_EQ(fraction, 1.0f) << "on the capsule's side";
        EXPECT_NEAR((point - c.point).Length(), 0.0f, 1e-4f) << point.x << ", " << point.y << ", " << point.z;
    }
    int32_t node = -1;
    float fraction = 0.0f;
    KvVector3 point;
    // Runs parallel to the first ray but three units to the side, well clear of the volumes, so a
    // miss must be reported.
    const KvRay wide(position + world(KvVector3(2.0f, 3.0f, 1.6f)), world(KvVector3(-1.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(mHuman->IntersectRay(wide, orientation, position, node, fraction, point));
}

// Needs no fixture: the human has just an owner and no character, because the inputs varied here
// are the keys, the speed and the two leg wounds.
TEST(HumanMotionMovingFire, TheSelectorsAnswerThePoseOfTheLegs) {
    TsHumanOwner owner;
    HumanMotion human(&owner);
    const uint16_t F = HumanMotion::kMoveForward, B = HumanMotion::kMoveBackward,
                   L = HumanMotion::kMoveSidestepLeft, R = HumanMotion::kMoveSidestepRight;
    // The values index the array of member pointers in the loop, so both lists must keep the same
    // order.
    enum Selector {
        StandAim,
        StandRifle,
        StandPistolAim,
        StandPistolFire,
        CrouchAim,
        CrouchRifle,
        CrouchPistolAim,
        CrouchPistolFire
    };
    struct Case {
        Selector selector;
        uint16_t keys;
        int32_t speed;
        bool leftLeg, rightLeg;
        int32_t motion;
    };
    // Diagonals are not mirror images: forward with right gives 281, but forward with left gives
    // 228, the same as speed 0 or no keys. A wounded leg changes the pose. With the rifle or aim
    // selectors, sidestepping left at speed 3 gives 318 for the left leg and 317 for the right,
    // while moving backward with one or both wounded gives 325.
    const Case cases[] = {
        {StandAim, F | R, 1, false, false, 281},     {StandAim, F | L, 1, false, false, 228},
        {StandAim, B | L, 1, false, false, 273},     {StandAim, 0, 1, false, false, 228},
        {StandAim, L, 3, false, false, 265},         {StandAim, B, 2, true, false, 325},
        {StandAim, B, 2, true, true, 325},           {StandAim, L, 3, false, true, 317},
        {StandAim, F, 0, false, false, 228},         {StandRifle, B, 2, false, false, 274},
        {StandRifle, B, 1, false, false, 253},       {StandRifle, L, 3, true, false, 318},
        {StandPistolAim, F, 1, false, false, 303},   {StandPistolAim, F, 2, false, false, 305},
        {StandPistolAim, 0, 2, false, false, 231},   {StandPistolAim, R, 3, false, true, 333},
        {StandPistolFire, F, 3, false, false, 302},  {StandPistolFire, R, 1, true, true, 328},
        {CrouchAim, F | R, 3, false, false, 229},    {CrouchAim, B, 3, false, false, 229},
        {CrouchAim, F, 1, true, false, 319},         {CrouchRifle, L, 3, false, false, 254},
        {CrouchRifle, B, 2, false, true, 322},       {CrouchPistolAim, F, 2, false, false, 42},
        {CrouchPistolAim, B, 3, false, false, 285},  {CrouchPistolAim, F, 1, false, false, 292},
        {CrouchPistolFire, R, 3, false, false, 283}, {CrouchPistolFire, 0, 3, false, false, 257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "selector " << c.selector << ", keys " << c.keys << ", speed "
                                          << c.speed << ", legs " << c.leftLeg << c.rightLeg);
        // Each row sets all four inputs, so nothing carries over and one human can serve the whole
        // table.
        human.mInputFlags = c.keys;
        human.mSpeedMode = c.speed;
        owner.mLeftLegWounded = c.leftLeg;
        owner.mRightLegWounded = c.rightLeg;
        int32_t (HumanMotion::*const selectors[])()
            const = {&HumanMotion::ChooseStandAimMotion,        &HumanMotion::ChooseStandRifleFireMotion,
                     &HumanMotion::ChooseStandPistolAimMotion,  &HumanMotion::ChooseStandPistolFireMotion,
                     &HumanMotion::ChooseCrouchAimMotion,       &HumanMotion::ChooseCrouchRifleFireMotion,
                     &HumanMotion::ChooseCrouchPistolAimMotion, &HumanMotion::ChooseCrouchPistolFireMotion};
        EXPECT_EQ((human.*selectors[c.selector])(), c.motion);
    }
    // The indices name the poses they stand for.
    EXPECT_STREQ(MotionNameCheck[42], "873_eue_pst_aim_c");
    // Spot checks from 42 up to 334 tie the bare numbers to names. A name added to or dropped from
    // the table ahead of one of them would shift it and fail here, which explains a run of
    // failures above.
    EXPECT_STREQ(MotionNameCheck[228], "1000_upright_fire");
    EXPECT_STREQ(MotionNameCheck[283], "1120_tce_recoil_pst_ssr1");
    EXPECT_STREQ(MotionNameCheck[334], "1162_tuw_recoil_pst_sr1");
}

// Every cycle the table names, moving a hundredth of a unit a frame ahead (backward cycles back,
// sidesteps to their side).
class HumanLocomotionTest : public HumanMotionRigTest {
protected:
    // Distance per clip frame. At 60 clip frames a second, a cycle at full weight moves 0.02 * 60
    // = 1.2 units a second, the v of the test below.
    static constexpr float kStep = 0.02f;
    // Clips are grouped by the direction they travel: ahead is +x, left is +y. The signs matter
    // because the human copies its root speed from the clip. The clips are registered here so that
    // they exist before a test makes its human.
    HumanLocomotionTest() {
        for (const char* name : {"087_tum_w2", "088_tum_w3", "086_tum_w1", "2003_tum_wlk4_b", "094_tsm_wf3",
                                 "832_eum_w3", "2115_tpm_mf_grn", "505_tpm_mf", "002_tum_cyc_a",
                                 "1039_tsa_base", "1013_tpe_nada_base", "500_tpm_base"}) {
            mRig.AddMovingClip(name, 30, KvVector3(kStep, 0.0f, 0.0f));
        }
        for (const char* name : {"085_tum_wb2", "083_tum_wb1"}) {
            mRig.AddMovingClip(name, 30, KvVector3(-kStep, 0.0f, 0.0f));
        }
        for (const char* name : {"011_tum_ssl_2", "507_tpm_ml", "2117_tpm_ml_grn"}) {
            mRig.AddMovingClip(name, 30, KvVector3(0.0f, kStep, 0.0f));
        }
        for (const char* name : {"014_tum_ssr_2", "508_tpm_mr", "2118_tpm_mr_grn"}) {
            mRig.AddMovingClip(name, 30, KvVector3(0.0f, -kStep, 0.0f));
        }
    }
};

// Checks the whole path from the keys through the posture, style and held item to the clip on the
// root's channel, and from that clip's velocity to mRootSpeed.
TEST_F(HumanLocomotionTest, TheKeysChooseTheCycleAndItsSpeedMovesTheHuman) {
    // Units a second of a cycle at full weight.
    const float v = kStep * 60.0f;
    const uint16_t F = HumanMotion::kMoveForward, B = HumanMotion::kMoveBackward,
                   L = HumanMotion::kMoveSidestepLeft, R = HumanMotion::kMoveSidestepRight,
                   RUN = HumanMotion::kMoveRun, FAST = HumanMotion::kMoveFast;
    const int32_t none = IHumanMotionOwner::kHeldNothing, gun = IHumanMotionOwner::kHeldFirearm;
    struct Case {
        const char* what;
        uint16_t keys;
        int32_t posture, style, item;
        bool alt;
        const char* motion;
        KvVector3 velocity;
    };
    // With v at 1.2, forward and left gives (1.039, 0.6), which keeps the speed at 1.2. Prone
    // ignores the sidestep and stays straight. Style 4 replaces the cycle when running but not
    // when walking or fast, and style 3 changes nothing for a prone sidestep with a gun.
    const Case cases[] = {
        {"forward and left", F | L, 0, 0, gun, false, "087_tum_w2", {0.866f * v, 0.5f * v, 0}},
        {"forward and right", F | R, 0, 0, gun, false, "087_tum_w2", {0.866f * v, -0.5f * v, 0}},
        {"backward and left", B | L, 0, 0, gun, false, "085_tum_wb2", {-0.866f * v, 0.5f * v, 0}},
        {"backward running", B | RUN, 0, 0, gun, false, "085_tum_wb2", {-v, 0, 0}},
        {"backward fast", B | FAST, 0, 0, gun, false, "083_tum_wb1", {-v, 0, 0}},
        {"prone with a sidestep", F | L, 2, 0, none, false, "2115_tpm_mf_grn", {v, 0, 0}},
        {"prone with a gun", F, 2, 0, gun, false, "505_tpm_mf", {v, 0, 0}},
        {"style 4 walking", F, 0, 4, gun, false, "087_tum_w2", {v, 0, 0}},
        {"style 4 running", F | RUN, 0, 4, gun, false, "2003_tum_wlk4_b", {v, 0, 0}},
        {"style 4 fast", F | FAST, 0, 4, gun, false, "086_tum_w1", {v, 0, 0}},
        {"alternative set running", F | RUN, 0, 0, gun, true, "832_eum_w3", {v, 0, 0}},
        {"alternative set, style 1, running", F | RUN, 0, 1, gun, true, "094_tsm_wf3", {v, 0, 0}},
        {"prone left, style 3, with a gun", L, 2, 3, gun, false, "507_tpm_ml", {0, v, 0}},
        {"prone right, style 3, with a gun", R, 2, 3, gun, false, "508_tpm_mr", {0, -v, 0}},
        {"prone left, nothing in hand", L, 2, 0, none, false, "2117_tpm_ml_grn", {0, v, 0}},
        {"standing still", 0, 0, 0, gun, false, "002_tum_cyc_a", {0, 0, 0}},
        {"seated", F, 3, 0, gun, false, "", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh human for each row, so no earlier cycle is left on the channel to mix its
        // velocity in.
        MakeHuman();
        mHuman->mPosture = c.posture;
        mHuman->mSecondMotionSet = c.alt ? 1 : 0;
        mHuman->mInputFlags = c.keys;
        mRig.mOwner.mStyle = c.style;
        mRig.mOwner.mItemKind = c.item;
        // Type 1 is neither the pistol's 0 nor the scoped 2 and 3, so the still human keeps the
        // plain idle. The locomotion code uses -1 itself when there is no owner.
        mRig.mOwner.mMotionType = c.item == gun ? 1 : -1;
        // Past the 20-frame blend from nothing.
        Step(40);
        // Forty steps of 10 ms are 400 ms, longer than the 333 ms that 20 clip frames take at 60 a
        // second. The cycle is at full weight by now and its velocity can be compared in full.
        EXPECT_EQ(BaseMotion(), c.motion);
        if (c.velocity.LengthSquared() == 0.0f) {
            EXPECT_NEAR(mHuman->mRootSpeed.Length(), 0.0f, 1e-6f);
        } else {
            EXPECT_NEAR((mHuman->mRootSpeed - c.velocity).Length(), 0.0f, 1e-4f)
                << mHuman->mRootSpeed.x << ", " << mHuman->mRootSpeed.y;
        }
    }
}

// Looks at the single frame in which the idle gives way to a walk, by the arguments of the play
// call and by what is left on the channel.
TEST_F(HumanLocomotionTest, TheCyclesBlendInUnlessTheSnapFlagIsSet) {
    for (bool snap : {false, true}) {
        SCOPED_TRACE(snap ? "snap" : "blend");
        MakeHuman();
        mRig.mOwner.mSnap = snap;
        Step();
        ASSERT_EQ(BaseMotion(), "002_tum_cyc_a");
        mHuman->mInputFlags = HumanMotion::kMoveForward;
        // Drops the idle's own play calls, so that the front entry is the first one made after the
        // key went down.
        mCharacter->mPlays.clear();
        Step();
        ASSERT_FALSE(mCharacter->mPlays.empty());
        const TsRigCharacter::Play& play = mCharacter->mPlays.front();
        EXPECT_EQ(play.motion, "087_tum_w2");
        EXPECT_EQ(play.blendFrames, snap ? 0.0f : 20.0f);
        EXPECT_TRUE(play.loop);
        EXPECT_FALSE(play.takeOver);
        // The movement code asks for its cycle whenever it runs, so the request must not restart a
        // cycle that is already playing.
        EXPECT_TRUE(play.keepIfPlaying);
        // During a blend the idle is still on the channel beneath the walk. With the snap flag the
        // walk has replaced it within the same frame.
        MotionClip* oldest = mCharacter->GetChannelOldestMotion(KvString());
        ASSERT_NE(oldest, nullptr);
        EXPECT_EQ(std::string(oldest->GetName()->Chars()), snap ? "087_tum_w2" : "002_tum_cyc_a");
    }
}

} // namespace
