/*
 * Runs a soldier's animation update one step at a time on a test rig and checks what it played and
 * which state it left behind. A test builds the soldier with MakeHuman, sets its fields, its input
 * flags and the rig's owner, calls Step, then reads the recorded plays and the human's members.
 * Tables of cases cover the rules for choosing a motion; the longest pairs neighbouring behaviours
 * to prove their order. The owner lives in the rig and not in the soldier, so tables that change
 * many of its fields assign a new TsHumanOwner before MakeHuman. Loops that wait for a motion to
 * finish are bounded by a step count.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "animation/human/human_motion.h"
#include "animation/skeleton/skeleton_bone.h"
#include "framework/motion/motion_names.h"
#include "testsupport/animation/human_motion_test_fixture.h"

namespace {

// Adds to the fixture the clips these tests expect to see played, and a reader for the scale of
// one spine bone.
class HumanUpdateTest : public HumanMotionFixture {
protected:
    // The clips must be on the rig before a test calls MakeHuman and Step, so they are added in
    // the constructor. The two crouch and stand-up motions get 30 where the others get 60, which
    // keeps the stance changes well inside the step limits below.
    HumanUpdateTest() {
        for (const char* name : {"002_tum_cyc_a", "087_tum_w2", "745_tud_torso_f2", "181_tue_snp_fire_c",
                                 "1071_tpe_fire_rfl_recoil", "500_tpm_base", "1009_tue_snp_base",
                                 "301_tcm_cyc_a", "325_tcm_wk2"}) {
            mRig.AddClip(name, 60);
        }
        for (const char* name : {"995_tts_u_c", "993_tts_c_u"}) {
            mRig.AddClip(name, 30);
        }
    }
    // Reads the bone that the bone map lists at index 4. A bone whose own scale is off counts as
    // unscaled, so callers compare with ones in both cases. A missing bone fails the test, yet
    // still returns ones instead of reading through null.
    KvVector3 SpineScale() {
        SkeletonBone* spine = mCharacter->GetBone(mHuman->GetBoneMap()->GetBoneNodeName(4));
        EXPECT_NE(spine, nullptr);
        return spine && spine->ownScaleOn ? spine->ownScale : KvVector3(1.0f, 1.0f, 1.0f);
    }
};

// The living half compares the scale with the formula on every step; the dead half then needs just
// one step, since the scale must drop at once.
TEST_F(HumanUpdateTest, TheUpperSpineBreathesThreeTimesASecondAndTheDeadNoMore) {
    MakeHuman();
    mHuman->mBreathPhase = 0.0f;
    // Both start outside the range from 0.975 to 1.025, so the first sample replaces them and the
    // extremes come from real steps.
    float low = 2.0f;
    float high = 0.0f;
    // 2.1 s of 10 ms steps: three whole breaths.
    for (int i = 0; i < 210; ++i) {
        Step();
        const KvVector3 scale = SpineScale();
        // The cosine takes radians, so it comes full circle after 2π/3, about 2.094 s. The 210
        // steps span 2.1 s, enough to meet both ends of the swing, 1.025 and 0.975.
        const float s = 0.025f * std::cos(3.0f * mClock.GetGameTime());
        ASSERT_NEAR(scale.x, 1.0f + s, 1e-6f) << i;
        // The y axis swings by four fifths of the others: at the peak, x and z reach 1.025 while y
        // reaches 1.02.
        ASSERT_NEAR(scale.y, 1.0f + 0.8f * s, 1e-6f) << i;
        ASSERT_NEAR(scale.z, 1.0f + s, 1e-6f) << i;
        low = std::min(low, scale.x);
        high = std::max(high, scale.x);
    }
    EXPECT_NEAR(low, 0.975f, 1e-4f);
    EXPECT_NEAR(high, 1.025f, 1e-4f);

    mRig.mOwner.mDead = true;
    // Motion numbers are indices into the name table, not the number a name begins with: 551 is
    // expected to play as 745_tud_torso_f2.
    mHuman->mDeathMotion = 551;
    const float peek = mHuman->mTimeSincePeek;
    Step();
    EXPECT_EQ(SpineScale(), KvVector3(1.0f, 1.0f, 1.0f)) << "the dead spine rests";
    EXPECT_NE(LastPlayOf("745_tud_torso_f2", ""), nullptr) << "the dead step ran";
    EXPECT_NEAR(mHuman->mTimeSincePeek, peek + 0.01f, 1e-5f) << "the clocks still run";
}

// A death already marked as done must neither play a motion nor touch the view, while the timers
// go on.
TEST_F(HumanUpdateTest, AFinishedDeathLeavesThePoseAsItIs) {
    MakeHuman();
    Step();
    mRig.mOwner.mDead = true;
    mHuman->mDeathMotionDone = 1;
    // A value no ordinary step would arrive at, so a write to the view offset during the next step
    // shows up as a difference.
    mHuman->mViewOffset = KvVector3(9.0f, 9.0f, 9.0f);
    // The first step was taken alive and has recorded its own plays; without the clear they would
    // be taken for plays of the dead step.
    mCharacter->mPlays.clear();
    const float peek = mHuman->mTimeSincePeek;
    Step();
    EXPECT_TRUE(mCharacter->mPlays.empty()) << "nothing plays";
    EXPECT_EQ(mHuman->mViewOffset, KvVector3(9.0f, 9.0f, 9.0f)) << "the second pass does nothing";
    EXPECT_GT(mHuman->mTimeSincePeek, peek);
}

// The second argument of Step is the frame's time: 10 lets the step run and 0 makes it a paused
// one.
TEST_F(HumanUpdateTest, APausedStepLetsGoOfBothHands) {
    mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldFirearm;
    mRig.mOwner.mMotionType = 1;
    MakeHuman();
    Step();
    // Forgets what the first step released, so the running and the paused step are judged on their
    // own.
    mCharacter->mReleases.clear();
    Step(1, 10);
    EXPECT_TRUE(mCharacter->mReleases.empty()) << "a running step keeps the hand on the rifle";
    Step(1, 0);
    // Has to be an ASSERT, because the next two lines index the list. The order counts as well:
    // right hand first, then left.
    ASSERT_EQ(mCharacter->mReleases.size(), 2u);
    EXPECT_EQ(mCharacter->mReleases[0], std::make_pair(std::string("RHand"), 10.0f));
    EXPECT_EQ(mCharacter->mReleases[1], std::make_pair(std::string("LHand"), 10.0f));
}

// The fast key outranks the run key, so both together give 3 and not 2. With neither held the mode
// is 1.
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
        // Zero is none of the expected modes, so a step that left the field alone would fail
        // instead of passing on the value of the row before.
        mHuman->mSpeedMode = 0;
        mHuman->mInputFlags = c.keys;
        Step();
        EXPECT_EQ(mHuman->mSpeedMode, c.mode);
    }
}

// The shot takes the body only for motion type 2, standing in the first motion set or prone in
// either one, with no movement or peek key down. The last five rows each break one of these
// conditions.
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
        // The soldier is new for each row but the owner is not, so the row writes every owner
        // field it relies on: item kind, motion type and firing.
        MakeHuman();
        mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldFirearm;
        mRig.mOwner.mMotionType = c.type;
        mRig.mOwner.mFiring = true;
        mHuman->mPosture = c.posture;
        mHuman->mSecondMotionSet = c.alt ? 1 : 0;
        mHuman->mInputFlags = c.keys;
        // Starts from zero so that the final check proves this step began the fire pose.
        mHuman->mFirePoseHeld = 0;
        Step();
        // Standing rows look for the standing shot and the others, the crouched one included, for
        // the prone recoil.
        const TsRigCharacter::Play* shot =
            LastPlayOf(c.posture == 0 ? "181_tue_snp_fire_c" : "1071_tpe_fire_rfl_recoil", "");
        // Rows without a motion expect no such play, so there is nothing to inspect; going on
        // would read through null.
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

// The body's owners in the order they win it. Each row asks for its behaviour together with
// the one of the row below, on a fresh soldier standing with nothing in hand: the row's own
// behaviour runs, the lower row's does not, and the body is claimed or left to the arms as the
// row says. Since every neighbouring pair is ordered, so is the whole list.
TEST_F(HumanUpdateTest, EachOwnerOfTheBodyWinsOverEveryOneBelowIt) {
    using Plays = std::vector<std::string>;
    using Set = std::function<void(HumanMotion&, TsHumanOwner&)>;
    using Ran = std::function<bool(const HumanMotion&, const Plays&)>;
    // A play of the step, as "motion@bone"; "~" asks only that the text is part of it.
    const auto played = [](std::vector<std::string> any) -> Ran {
        // The list is captured by value because the checker outlives the call that built it.
        return [any](const HumanMotion&, const Plays& plays) {
            for (const std::string& p : plays) {
                for (const std::string& a : any) {
                    // A plain entry must match the whole text, bone included: "002_tum_cyc_a@"
                    // does not accept the same motion on an arm, which would read "002_tum_cyc_a@"
                    // and a bone name.
                    if (a[0] == '~' ? p.find(a.substr(1)) != std::string::npos : p == a) {
                        return true;
                    }
                }
            }
            return false;
        };
    };
    // Builds the text that played compares with from a table index, so rows can name a motion by
    // the number they hand to the owner.
    const auto name = [](int32_t motion) { return std::string(MotionNameCheck[motion]) + "@"; };
    // One behaviour: set asks for it, ran tells from the state and the plays whether it happened,
    // and claims is the expected state of mBodyMotionSet after the step.
    struct Row {
        const char* what;
        Set set;
        Ran ran;
        bool claims;
    };
    const uint8_t trigger = HumanMotion::kActionTriggerBit;
    const std::vector<Row> rows = {
        {"dead", [](HumanMotion& h, TsHumanOwner& o) { o.mDead = true, h.mDeathMotion = 551; },
         played({"745_tud_torso_f2@"}), true},
        {"falling", [](HumanMotion&, TsHumanOwner& o) { o.mFalling = true; }, played({"1051_tua_fall@"}),
         true},
        {"on a mounted gun", [](HumanMotion&, TsHumanOwner& o) { o.mManning = true; },
         played({"169_tue_rfl_hls@LBicep"}), true},
        {"hit", [](HumanMotion& h, TsHumanOwner&) { h.mHitReactionPending = 1; }, played({"~_tuh_"}), true},
        {"a one-shot motion asked for", [](HumanMotion&, TsHumanOwner& o) { o.mOneShot = 143; },
         played({name(143)}), true},
        {"a looping motion asked for", [](HumanMotion&, TsHumanOwner& o) { o.mLoop = 100; },
         played({name(100)}), true},
        {"surrendering", [](HumanMotion&, TsHumanOwner& o) { o.mSurrender = true; },
         played({name(216), name(217), name(218)}), true},
        {"peeking left", [](HumanMotion& h, TsHumanOwner&) { h.mInputFlags |= HumanMotion::kMovePeekLeft; },
         played({"2033_tua_pk_l_grn_b@"}), true},
        {"climbing", [](HumanMotion& h, TsHumanOwner&) { h.mClimbState = 1; }, played({"2303_tua_clc_nw_b@"}),
         true},
        {"changing magazines",
         [](HumanMotion&, TsHumanOwner& o) {
             // These settings lead to the motion that ChangeMagazine picks for type 1 when
             // standing. Played on a soldier who is not moving, it goes to the whole body and sets
             // mBodyMotionSet, hence the claim.
             o.mItemKind = IHumanMotionOwner::kHeldFirearm, o.mMotionType = 1, o.mReloadRequested = true;
             o.mLoadedMagazines = 2;
         },
         played({"183_tue_snp_mag3@"}), true},
        {"using a door", [](HumanMotion& h, TsHumanOwner&) { h.mUseRequested = 1; },
         played({"1014_tua_dr_cl_pst@"}), true},
        {"using an object", [](HumanMotion& h, TsHumanOwner&) { h.RequestSecondUse(100, 1.0f); },
         [](const HumanMotion& h, const Plays&) { return h.mSecondUseActive != 0; }, true},
        {"placing a sensor",
         [](HumanMotion& h, TsHumanOwner& o) { h.mSensorRequested = 1, o.mSlot = 1, o.mCount = 1; },
         played({"176_tue_sensor_use@"}), true},
        {"releasing a throw",
         [=](HumanMotion& h, TsHumanOwner& o) {
             // The trigger is marked as down on the step before and is not set for this one, which
             // makes this step the release.
             h.mThrowRequested = 1, h.mPrevActionFlags |= trigger;
             o.mItemKind = IHumanMotionOwner::kHeldThrownItem, o.mSlot = 1, o.mCount = 1;
         },
         played({"151_tue_gre_thr_und@"}), true},
        {"firing a scoped rifle", [](HumanMotion&, TsHumanOwner& o) { o.mFiring = true, o.mMotionType = 2; },
         played({"181_tue_snp_fire_c@"}), true},
        {"the stance key going down",
         [](HumanMotion& h, TsHumanOwner&) { h.mInputFlags |= HumanMotion::kMoveStanceToggle; },
         played({"995_tts_u_c@"}), false},
        // The change goes on until the base channel plays a motion of the new posture: the idle
        // waits in the queue and nothing else is played.
        {"a stance change under way", [](HumanMotion& h, TsHumanOwner&) { h.mPostureTransition = 1; },
         [](const HumanMotion& h, const Plays& plays) {
             MotionClip* queued = h.GetCharacter()->GetChannelQueuedMotion(KvString());
             // Plays on an arm carry a bone name after the "@", so they do not end in it and are
             // allowed here. One that ends in "@" would be a second motion on the base channel.
             return queued && *queued->GetName() == "002_tum_cyc_a" && h.mPostureTransition &&
                    std::none_of(plays.begin(), plays.end(),
                                 [](const std::string& p) { return p.back() == '@'; });
         },
         true},
        {"walking", [](HumanMotion& h, TsHumanOwner&) { h.mInputFlags |= HumanMotion::kMoveForward; },
         played({"087_tum_w2@"}), false},
        {"turning in place", [](HumanMotion&, TsHumanOwner& o) { o.mTurn = 1; },
         played({"1075_tum_pivot_l@"}), false},
        {"nothing asked", [](HumanMotion&, TsHumanOwner&) {}, played({"002_tum_cyc_a@"}), false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // The last row has no lower neighbour and is checked alone, so n rows give n - 1 ordered
        // pairs.
        const Row* below = i + 1 < rows.size() ? &rows[i + 1] : nullptr;
        SCOPED_TRACE(std::string(row.what) + (below ? std::string(" over ") + below->what : ""));
        mRig.mOwner = TsHumanOwner();
        MakeHuman();
        if (below) {
            // The lower row is set first, so where two rows write the same field the upper row's
            // value stands. The sensor and throw rows, for example, both write mSlot and mCount.
            below->set(*mHuman, mRig.mOwner);
        }
        row.set(*mHuman, mRig.mOwner);
        Step();
        // The alias Plays declared above hides the fixture's method of that name inside this test,
        // hence the qualified call.
        const Plays plays = HumanUpdateTest::Plays();
        std::string seen;
        for (const std::string& p : plays) {
            seen += p + " ";
        }
        SCOPED_TRACE("played: " + seen);
        EXPECT_TRUE(row.ran(*mHuman, plays));
        if (below) {
            // Seeing the upper behaviour is not enough: both could have run in the same step, and
            // that would leave the order unproven.
            EXPECT_FALSE(below->ran(*mHuman, plays));
        }
        EXPECT_EQ(mHuman->mBodyMotionSet != 0, row.claims);
    }
}

// Standing still, the stance key plays the crouch once on the step it goes down; holding it
// does nothing more, and the change ends when the crouched idle takes the base channel, which a
// soldier with the say over his object tells the others of.
TEST_F(HumanUpdateTest, TheStanceKeyActsOnceAndTheChangeEndsOnTheNewPosturesIdle) {
    for (const bool authority : {true, false}) {
        SCOPED_TRACE(authority);
        mRig.mOwner = TsHumanOwner();
        mRig.mOwner.mAuthority = authority;
        MakeHuman();
        // A step with the key up comes first, so that the next one sees the key go down.
        Step();
        mHuman->mInputFlags = HumanMotion::kMoveStanceToggle;
        Step();
        EXPECT_EQ(Plays("_tts_"), std::vector<std::string>{"995_tts_u_c@"});
        EXPECT_EQ(mHuman->mPosture, 1) << "the target posture at once";
        EXPECT_TRUE(mHuman->mPostureTransition);
        int32_t steps = 0;
        // The bound turns a change that does not end into a failed check below instead of a test
        // that hangs.
        for (; mHuman->mPostureTransition && steps < 100; ++steps) {
            Step();
        }
        EXPECT_TRUE(Plays("_tts_").empty()) << "the held key plays nothing more";
        EXPECT_FALSE(mHuman->mPostureTransition);
        EXPECT_GT(steps, 5) << "the crouch plays out first";
        EXPECT_STREQ(mCharacter->GetChannelMotion(KvString())->GetName()->Chars(), "301_tcm_cyc_a");
        // The timer restarts on the step that ends the change, so at most one 10 ms step has been
        // added; 0.011 leaves room for rounding.
        EXPECT_LT(mHuman->mTimeSincePostureChange, 0.011f);
        // Without authority the replicated posture must keep its initial -1, so the others hear of
        // the change from one side alone.
        EXPECT_EQ(mRig.mOwner.mReplicatedPosture, authority ? 1 : -1);

        // The key was held all through the crouch. It needs one step up before a second press
        // counts.
        mHuman->mInputFlags = 0;
        Step();
        mHuman->mInputFlags = HumanMotion::kMoveStanceToggle;
        Step();
        EXPECT_EQ(Plays("_tts_"), std::vector<std::string>{"993_tts_c_u@"});
        EXPECT_EQ(mHuman->mPosture, 0);
    }
}

// The alternative set's standing idle is not in this motion set: standing up still ends, on the
// plain standing idle, instead of holding the last frame of the stand-up for ever.
TEST_F(HumanUpdateTest, StandingUpEndsOnThePlainIdleWhenTheMotionSetLacksTheOneAskedFor) {
    // The first pass, with the ordinary set, is the control: both passes must end on the same
    // idle.
    for (const uint8_t second : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(second));
        MakeHuman();
        mHuman->SetPosture(1);
        mHuman->mSecondMotionSet = second;
        Step();
        mHuman->mInputFlags = HumanMotion::kMoveStanceToggle;
        Step();
        mHuman->mInputFlags = 0;
        // The posture is the target from the first step on, so the loop below waits for the motion
        // only.
        ASSERT_EQ(mHuman->mPosture, 0);
        int32_t steps = 0;
        // 300 steps of 10 ms give the stand-up 3 s before the test gives up.
        for (; mHuman->mPostureTransition && steps < 300; ++steps) {
            Step();
        }
        EXPECT_FALSE(mHuman->mPostureTransition) << "after " << steps << " steps";
        EXPECT_STREQ(mCharacter->GetChannelMotion(KvString())->GetName()->Chars(), "002_tum_cyc_a");
    }
}

TEST_F(HumanUpdateTest, TheStanceKeysFirstStepChangesThePostureAsTheSoldierCan) {
    using Set = std::function<void(HumanMotion&, TsHumanOwner&)>;
    // One press of the key. The first fields and set describe the soldier beforehand; the rest is
    // what must hold after that single step. A null legs means the leg motion is not checked.
    struct Case {
        const char* what;
        int32_t posture;
        uint16_t keys;
        Set set;
        const char* play; // the stance motion played, "" none
        float blend;
        int32_t after;
        bool changing;
        float eye; // the eye height set for an eye-only change, 0 none
        const char* legs;
        bool claims;
    };
    const Set none = [](HumanMotion&, TsHumanOwner&) {};
    const uint16_t forward = HumanMotion::kMoveForward;
    const Case cases[] = {
        {"standing still", 0, 0, none, "995_tts_u_c", 20.0f, 1, true, 0.0f, nullptr, false},
        {"snapped", 0, 0, [](HumanMotion&, TsHumanOwner& o) { o.mSnap = true; }, "995_tts_u_c", 0.0f, 1, true,
         0.0f, nullptr, false},
        {"crouched", 1, 0, none, "993_tts_c_u", 20.0f, 0, true, 0.0f, nullptr, false},
        {"prone", 2, 0, none, "993_tts_c_u", 20.0f, 0, true, 0.0f, nullptr, false},
        {"seated", 3, 0, none, "2259_tst_st_up", 20.0f, 0, true, 0.0f, nullptr, false},
        {"seated, alternative set", 3, 0, [](HumanMotion& h, TsHumanOwner&) { h.mSecondMotionSet = 1; },
         "1092_est_st_up_b", 20.0f, 0, true, 0.0f, nullptr, false},
        {"walking upright", 0, forward, none, "", 0.0f, 1, true, 1.5f, "325_tcm_wk2@", false},
        {"walking crouched", 1, forward, none, "", 0.0f, 0, true, 1.0f, "087_tum_w2@", false},
        {"under a low ceiling", 1, 0, [](HumanMotion&, TsHumanOwner& o) { o.mRoomToStand = false; }, "", 0.0f,
         1, false, 0.0f, nullptr, false},
        {"seated under a low ceiling", 3, 0, [](HumanMotion&, TsHumanOwner& o) { o.mRoomToStand = false; },
         "2259_tst_st_up", 20.0f, 0, true, 0.0f, nullptr, false},
        {"changing magazines on the arms", 0, 0,
         [](HumanMotion& h, TsHumanOwner&) { h.mReloading = 1, h.mReloadArmsOnly = 1; }, "", 0.0f, 0, false,
         0.0f, nullptr, false},
        {"changing weapons", 0, 0, [](HumanMotion& h, TsHumanOwner&) { h.mSwitchingWeapon = 1; }, "", 0.0f, 0,
         false, 0.0f, nullptr, false},
        {"putting the weapon away", 1, 0, [](HumanMotion& h, TsHumanOwner&) { h.mHolstering = 1; }, "", 0.0f,
         1, false, 0.0f, nullptr, false},
        {"taking the weapon up", 1, 0, [](HumanMotion& h, TsHumanOwner&) { h.mDrawing = 1; }, "", 0.0f, 1,
         false, 0.0f, nullptr, false},
        {"holding a weapon of motion type 5", 0, 0,
         [](HumanMotion&, TsHumanOwner& o) {
             // The one row in which the body is claimed while the stance motion plays.
             o.mItemKind = IHumanMotionOwner::kHeldFirearm, o.mMotionType = 5;
         },
         "995_tts_u_c", 20.0f, 1, true, 0.0f, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mRig.mOwner = TsHumanOwner();
        MakeHuman();
        mHuman->mPosture = c.posture;
        mHuman->mInputFlags = c.keys;
        // Lets the soldier settle in the posture with the row's movement keys but without the
        // stance key. The special condition is applied after this step, so it is in force for the
        // key press alone.
        Step();
        c.set(*mHuman, mRig.mOwner);
        mCharacter->mPlays.clear();
        mHuman->mInputFlags = static_cast<uint16_t>(c.keys | HumanMotion::kMoveStanceToggle);
        Step();
        const TsRigCharacter::Play* stance = nullptr;
        // All four stance motions are looked up, not just the expected one, so a row that expects
        // none also fails if a wrong one plays.
        for (const char* motion : {"995_tts_u_c", "993_tts_c_u", "2259_tst_st_up", "1092_est_st_up_b"}) {
            stance = stance ? stance : LastPlayOf(motion, "");
        }
        if (*c.play) {
            ASSERT_NE(stance, nullptr);
            EXPECT_EQ(stance->motion, c.play);
            EXPECT_EQ(stance->blendFrames, c.blend);
            EXPECT_FALSE(stance->loop);
            EXPECT_FALSE(stance->takeOver);
            EXPECT_TRUE(stance->keepIfPlaying);
        } else {
            EXPECT_EQ(stance, nullptr);
        }
        EXPECT_EQ(mHuman->mPosture, c.after);
        EXPECT_EQ(mHuman->mPostureTransition != 0, c.changing);
        // The starting height tells the direction: 1.5 belongs to an upright walker going down,
        // 1.0 to a crouched one coming up, and 0 to rows in which neither flag may be set.
        EXPECT_EQ(mHuman->mEyeLowering != 0, c.eye == 1.5f);
        EXPECT_EQ(mHuman->mEyeRising != 0, c.eye == 1.0f);
        // At 0.01 s a step, 1.5 becomes 1.49 and 1.0 becomes 1.01. The 1.2 merely separates the
        // two starting heights.
        if (c.eye > 0.0f) {
            // The eye moves a metre a second from where the change started it.
            EXPECT_NEAR(mHuman->mEyeHeight, c.eye + (c.eye > 1.2f ? -0.01f : 0.01f), 1e-5f);
        }
        const std::vector<std::string> plays = Plays();
        // The expected walk is that of the new posture: the upright walker is already on
        // 325_tcm_wk2, since the posture changes on the same step.
        if (c.legs) {
            EXPECT_NE(std::find(plays.begin(), plays.end(), c.legs), plays.end()) << "the legs keep walking";
        }
        EXPECT_EQ(mHuman->mBodyMotionSet != 0, c.claims);
    }
}

// On the step a peek key is let go the lean ends, so with a ready rifle the peek step goes on
// down the list to the idle. A rifle worked between shots that fires or is not ready yet stops
// the list there: the arms are left to their own layer and nothing below runs.
TEST_F(HumanUpdateTest, AWorkedRifleFiringOrNotReadyStopsAPeekStepThere) {
    const struct {
        const char* what;
        bool firing;
        bool ready;
        bool idle;
    } cases[] = {
        {"ready", false, true, true},
        {"firing", true, true, false},
        {"not ready", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mRig.mOwner = TsHumanOwner();
        mRig.mOwner.mItemKind = IHumanMotionOwner::kHeldFirearm;
        // Type 3 in the first motion set is the weapon for which ChooseUpperBodyPose stops early
        // when it fires or is not ready.
        mRig.mOwner.mMotionType = 3;
        MakeHuman();
        mHuman->mInputFlags = HumanMotion::kMovePeekLeft;
        Step();
        // Without an active peek the next step would not be the one that ends it, and the rows
        // would prove nothing.
        ASSERT_TRUE(mHuman->mPeekActive);
        mCharacter->mPlays.clear();
        mRig.mOwner.mFiring = c.firing;
        // Set after the first step, so that readiness counts for the step that lets go of the key.
        mHuman->mWeaponReady = c.ready ? 1 : 0;
        mHuman->mInputFlags = 0;
        Step();
        // The peek timer was restarted and then given one 10 ms step, which shows that the peek
        // code ran in all three rows, the stopped ones included.
        EXPECT_NEAR(mHuman->mTimeSincePeek, 0.01f, 1e-6f) << "the peek step ran";
        EXPECT_FALSE(mHuman->mPeekActive);
        EXPECT_EQ(LastPlayOf("1009_tue_snp_base", "") != nullptr, c.idle);
    }
}

} // namespace
