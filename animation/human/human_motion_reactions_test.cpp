/*
 * Checks which motions a human plays when it dies, is hit, turns or surrenders, and how many
 * random draws each choice costs. The tests set fields of the human and its owner directly, then
 * either call the deciding method or step the human through time, and read the outcome from the
 * recorded plays, the channels or the human's own flags. Random choices come from one global
 * generator, so where a draw matters it is seeded just before the call and its next value is then
 * compared with a second generator that made exactly the expected draws. Anything else drawing in
 * between would upset that comparison.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "foundation/maths/random.h"
#include "framework/motion/motion_names.h"
#include "testsupport/animation/human_motion_test_fixture.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// One draw of the shared generator: a coin or a RangeInt(0, hi) of the wanted value.
struct Draw {
    int32_t hi; // 0 for a coin
    int32_t value;
};
constexpr Draw Coin(bool value) {
    return {0, value ? 1 : 0};
}
// `hi` has to be above 0, because SeedFor reads 0 as a coin. Range(3, 1) stands for RangeInt(0, 3)
// returning 1.
constexpr Draw Range(int32_t hi, int32_t value) {
    return {hi, value};
}

// Seeds the shared generator so that the draws come out as wanted, and returns a copy standing
// where the generator will stand once exactly those draws are made.
KvRandom SeedFor(const std::vector<Draw>& draws) {
    // Plain trial of seeds: each one replays the whole list and is dropped at the first draw that
    // differs. Longer lists and wider ranges need more tries; Coin(false) followed by Range(17,
    // 17) fits roughly one seed in 36. An empty list accepts seed 1 at once.
    for (uint32_t seed = 1; seed < 100000; ++seed) {
        KvRandom replay(seed);
        bool all = true;
        for (const Draw& d : draws) {
            // Each draw is replayed with the same kind of call that the human is expected to make,
            // so that the replay consumes the generator in the same way.
            const int32_t got = d.hi == 0 ? (replay.NextBool() ? 1 : 0) : replay.RangeInt(0, d.hi);
            if (got != d.value) {
                all = false;
                break;
            }
        }
        if (all) {
            // The global generator starts afresh from the seed, so the wanted draws still lie
            // ahead of it, while `replay` has already gone past them. The two agree again only
            // after the tested code has made those draws.
            GetGlobalRandom().Seed(seed);
            return replay;
        }
    }
    // This does not stop the test. The global generator keeps its former state, and the generator
    // returned below merely lets the caller carry on to its own checks.
    ADD_FAILURE() << "no seed gives the draws";
    return KvRandom(0);
}

// The floor ahead of a human at the origin facing +x: a level floor at 0 behind x 1.2 and one
// at `ahead` past it, both reaching 10 m out.
TsMapScene AheadScene(float ahead) {
    // Each tile is min x, min y, max x, max y and height. The tiles share the edge at x 1.2, so
    // `ahead` is also the height difference between the ground under the human and the ground in
    // front of it.
    return TsFloorTileScene({{-10.0f, -10.0f, 1.2f, 10.0f, 0.0f}, {1.2f, -10.0f, 10.0f, 10.0f, ahead}});
}

// Places the human on a built floor and gives it the state of a forward run, the two things that
// the choice of a death motion looks at besides the wound itself.
class HumanDeathTest : public HumanMotionFixture {
protected:
    void OnFloor(TsBuiltScene& scene) {
        mRig.mOwner.mPosition = KvVector3(0.0f, 0.0f, 0.0f);
        mRig.mOwner.mFacing = KvVector3(1.0f, 0.0f, 0.0f);
        // The level is looked up from half a metre above the floor, at the human's x and y.
        // Position and facing have to match the layout of AheadScene, or the step would not lie
        // ahead.
        mRig.mOwner.mLevel = scene.Scene().FindLevelAt(KvVector3(0.0f, 0.0f, 0.5f));
        // A fatal assertion in a helper leaves only the helper, so the calling test still goes on
        // after a failure here.
        ASSERT_NE(mRig.mOwner.mLevel, nullptr);
    }
    // Sets up a standing run as far as input, speed and time go; posture and style are left as
    // they are. CanDieRunning needs `seconds` above 1.0, so 1.5 qualifies and 1.0 does not.
    void Run(float seconds) {
        mHuman->mInputFlags = HumanMotion::kMoveForward | HumanMotion::kMoveRun;
        mHuman->mSpeedMode = 2;
        mHuman->mRunTime = seconds;
    }
};

// The limit is exclusive in both directions: a difference of 0.99 is still level, while 1.0 up or
// down is uneven. A human without a level counts as being on uneven ground even when the floor is
// flat. The running death is expected to be refused in exactly the uneven cases, since the run
// itself qualifies in each of them.
TEST_F(HumanDeathTest, TheFloorTestsNeedLevelGroundWithinAStepOfTheFloorUnderTheHuman) {
    struct Case {
        const char* what;
        float ahead;
        bool owned;
        bool uneven;
    };
    const Case cases[] = {
        {"level", 0.0f, true, false},
        {"just under a step up", 0.99f, true, false},
        {"a step up of exactly 1.0", 1.0f, true, true},
        {"a step down of exactly 1.0", -1.0f, true, true},
        {"just under a step down", -0.99f, true, false},
        {"no level under the human itself", 0.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TsBuiltScene scene(AheadScene(c.ahead), true);
        mHuman = mRig.MakeHuman();
        OnFloor(scene);
        if (!c.owned) {
            // Cleared after OnFloor, which would otherwise set the level again and fail its own
            // assertion on null.
            mRig.mOwner.mLevel = nullptr;
        }
        Run(1.5f);
        EXPECT_EQ(mHuman->IsSurroundingFloorUneven(), c.uneven);
        EXPECT_EQ(mHuman->CanDieRunning(), !c.uneven);
    }
    // A probe past the edge of every floor has no level.
    TsBuiltScene island(TsFloorTileScene({{-1.0f, -10.0f, 1.2f, 10.0f, 0.0f}}), true);
    mHuman = mRig.MakeHuman();
    OnFloor(island);
    Run(1.5f);
    EXPECT_TRUE(mHuman->IsSurroundingFloorUneven());
    EXPECT_FALSE(mHuman->CanDieRunning());
}

// The first case meets every condition and most of the others break just one, so a failure points
// at a single rule. The key sets leave out kMoveRun: speed mode 2 is what counts as running here.
// Styles 1 and 2 rule the running death out, but style 3 does not.
TEST_F(HumanDeathTest, RunningDeathsNeedAStandingRunForwardOfMoreThanASecond) {
    TsBuiltScene scene(AheadScene(0.0f), true);
    mHuman = mRig.MakeHuman();
    OnFloor(scene);
    struct Case {
        const char* what;
        float runTime;
        uint16_t keys;
        int32_t speedMode, posture, style;
        bool running;
    };
    const Case cases[] = {
        {"running", 1.01f, HumanMotion::kMoveForward, 2, 0, 0, true},
        {"exactly one second", 1.0f, HumanMotion::kMoveForward, 2, 0, 0, false},
        {"walking", 1.5f, HumanMotion::kMoveForward, 1, 0, 0, false},
        {"backward", 1.5f, HumanMotion::kMoveBackward, 2, 0, 0, false},
        {"crouched", 1.5f, HumanMotion::kMoveForward, 2, 1, 0, false},
        {"style 1", 1.5f, HumanMotion::kMoveForward, 2, 0, 1, false},
        {"style 2", 1.5f, HumanMotion::kMoveForward, 2, 0, 2, false},
        {"style 3", 1.5f, HumanMotion::kMoveForward, 2, 0, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mHuman->mRunTime = c.runTime;
        mHuman->mInputFlags = c.keys;
        mHuman->mSpeedMode = c.speedMode;
        mHuman->mPosture = c.posture;
        mRig.mOwner.mStyle = c.style;
        EXPECT_EQ(mHuman->CanDieRunning(), c.running);
    }
}

// Pins the order of precedence: blast, vehicle, running, then posture. The first coin is drawn in
// every case, even where its value changes nothing. A blast decides only when standing or crouched
// and the coin is true; otherwise the choice falls through to the next cause without a second
// blast draw.
TEST_F(HumanDeathTest, TheDeathChoiceDrawsInItsOrderOneCallEach) {
    // kUneven is a step of exactly 1.0 ahead. kNoLevel keeps the flat scene but takes the owner's
    // level away, and leads to the same short list of falls as uneven ground.
    enum Ground { kLevel, kUneven, kNoLevel };
    struct Case {
        const char* what;
        int32_t posture;
        // The bone picks the body part. With torso draw 7, bones 1 and 2 give 558 but bone 3 gives
        // 556; bone 40, which is in no group, is handled as torso.
        int32_t bone;
        Ground ground;
        // 0 is no blast, 1 a blast from the front (530) and 2 one from behind (531).
        int32_t blast;
        int32_t vehicle; // the impact's direction, -1 none
        float running;   // seconds of running, 0 not running
        // Slot 1 replaces the random pick for a standing head hit on level ground by a fixed
        // motion, so only the coin is drawn. Uneven ground is tested before the slot: there
        // Range(3, 0) is still drawn and gives 539.
        uint8_t slot;
        // `alt` and `inVehicle` matter together for a seated human: with both set a third coin is
        // drawn and 577 comes out, while with `alt` alone two coins are enough and the result is
        // 574.
        bool alt, inVehicle;
        // The complete list in order, not just the draws that matter. For a standing head hit on
        // level ground it is a coin and then RangeInt(0, 17); on uneven ground the second draw
        // shrinks to RangeInt(0, 3).
        std::vector<Draw> draws;
        int32_t motion;
        const char* name;
    };
    // Out-of-range input has a defined result too: vehicle direction 7 falls back to 560, and
    // posture 5 gives 521 after the first coin alone, with no draw for the body part.
    const Case cases[] = {
        {"a front blast", 0, 3, kLevel, 1, -1, 0.0f, 0, false, false, {Coin(true)}, 530, "760_tud_exp_f"},
        {"a blast from behind, crouched",
         1,
         7,
         kLevel,
         2,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(true)},
         531,
         "759_tud_exp_b"},
        {"a front blast, coin false, then the vehicle",
         0,
         3,
         kLevel,
         1,
         2,
         0.0f,
         0,
         false,
         false,
         {Coin(false)},
         561,
         "2058_tud_vhc_r"},
        {"a front blast, coin false, then running",
         0,
         10,
         kLevel,
         1,
         -1,
         1.5f,
         0,
         false,
         false,
         {Coin(false)},
         565,
         "2011_tud_run_hl_c"},
        {"a front blast, coin false, then the posture",
         0,
         12,
         kLevel,
         1,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(false)},
         528,
         "727_tud_larm_3"},
        {"no blast death prone",
         2,
         7,
         kLevel,
         1,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(true), Range(3, 1)},
         596,
         "586_tpd_head_f"},
        {"no blast death seated",
         3,
         3,
         kLevel,
         2,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(true), Coin(true)},
         574,
         "1040_tsd_x"},
        {"the vehicle beats running",
         0,
         3,
         kLevel,
         0,
         1,
         1.5f,
         0,
         false,
         false,
         {Coin(true)},
         559,
         "2056_tud_vhc_b"},
        {"the vehicle beats the posture",
         2,
         7,
         kLevel,
         0,
         3,
         0.0f,
         0,
         false,
         false,
         {Coin(true)},
         562,
         "2059_tud_vhc_l"},
        {"a vehicle from an unknown side",
         0,
         3,
         kLevel,
         0,
         7,
         0.0f,
         0,
         false,
         false,
         {Coin(false)},
         560,
         "2053_tud_vhc_f"},
        {"a qualifying blast beats the vehicle",
         0,
         3,
         kLevel,
         2,
         0,
         0.0f,
         0,
         false,
         false,
         {Coin(true)},
         531,
         "759_tud_exp_b"},
        {"running, left arm",
         0,
         11,
         kLevel,
         0,
         -1,
         1.5f,
         0,
         false,
         false,
         {Coin(false)},
         569,
         "2015_tud_run_d"},
        {"running, torso",
         0,
         3,
         kLevel,
         0,
         -1,
         1.5f,
         0,
         false,
         false,
         {Coin(false), Range(6, 5)},
         570,
         "2037_tud_run_e"},
        {"running for exactly a second is standing",
         0,
         19,
         kLevel,
         0,
         -1,
         1.0f,
         0,
         false,
         false,
         {Coin(false)},
         544,
         "730_tud_lleg_f"},
        {"standing, head, uneven",
         0,
         7,
         kUneven,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(false), Range(3, 3)},
         553,
         "754_tud_torso_r1"},
        {"standing, head, no level",
         0,
         5,
         kNoLevel,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(true), Range(3, 1)},
         550,
         "744_tud_torso_f1"},
        {"crouched, head, uneven",
         1,
         6,
         kUneven,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(false), Range(5, 5)},
         578,
         "614_tcd_head_r5"},
        {"standing, head",
         0,
         7,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(false), Range(17, 17)},
         557,
         "766_tud_head"},
        {"standing, slot 1",
         0,
         7,
         kLevel,
         0,
         -1,
         0.0f,
         1,
         false,
         false,
         {Coin(false)},
         551,
         "745_tud_torso_f2"},
        {"standing, slot 1, uneven first",
         0,
         7,
         kUneven,
         0,
         -1,
         0.0f,
         1,
         false,
         false,
         {Coin(false), Range(3, 0)},
         539,
         "708_tud_head_f4"},
        {"crouched, slot 1",
         1,
         16,
         kLevel,
         0,
         -1,
         0.0f,
         1,
         false,
         false,
         {Coin(true)},
         592,
         "633_tcd_torso_f2"},
        {"standing, right leg",
         0,
         17,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(true)},
         546,
         "736_tud_rleg_b"},
        {"torso draw 7, SpineRoot01",
         0,
         1,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(false), Range(8, 7)},
         558,
         "767_tud_guts"},
        {"torso draw 7, SpineLow",
         0,
         2,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(false), Range(8, 7)},
         558,
         "767_tud_guts"},
        {"torso draw 7, SpineMid",
         0,
         3,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(false), Range(8, 7)},
         556,
         "765_tud_torso_r1"},
        {"torso draw 5, a bone outside the map",
         0,
         40,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(true), Range(8, 5)},
         521,
         "752_tud_torso_l4"},
        {"crouched, left leg",
         1,
         19,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(false), Coin(true)},
         586,
         "624_tcd_lleg_s"},
        {"crouched, right arm",
         1,
         9,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(false), Range(2, 2)},
         587,
         "626_tcd_rarm_f1"},
        {"prone, left arm",
         2,
         12,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(false)},
         596,
         "586_tpd_head_f"},
        {"prone, right arm",
         2,
         8,
         kLevel,
         0,
         -1,
         0.0f,
         1,
         false,
         false,
         {Coin(false)},
         601,
         "591_tpd_rarm_f"},
        {"seated, alternative set, in a vehicle",
         3,
         3,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         true,
         true,
         {Coin(true), Coin(false), Coin(false)},
         577,
         "2283_esd_drv_b"},
        {"seated, alternative set, on foot",
         3,
         3,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         true,
         false,
         {Coin(true), Coin(false)},
         574,
         "1040_tsd_x"},
        {"a posture out of range",
         5,
         3,
         kLevel,
         0,
         -1,
         0.0f,
         0,
         false,
         false,
         {Coin(true)},
         521,
         "752_tud_torso_l4"},
    };
    TsBuiltScene level(AheadScene(0.0f), true);
    TsBuiltScene uneven(AheadScene(1.0f));
    // One human serves all the cases, so the loop has to write every field that a former case may
    // have left set.
    mHuman = mRig.MakeHuman();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ties the number to the motion name first, so that a shifted name table shows up as such
        // and not as a wrong choice of death.
        ASSERT_EQ(MotionNameCheck[c.motion], std::string(c.name));
        TsBuiltScene& scene = c.ground == kUneven ? uneven : level;
        // The global scene has to be the one that OnFloor takes the level from, or the human's
        // level and the ground looked up ahead would belong to different scenes.
        gKvSimScene = &scene.Scene();
        OnFloor(scene);
        if (c.ground == kNoLevel) {
            mRig.mOwner.mLevel = nullptr;
        }
        mHuman->mPosture = c.posture;
        mHuman->mSecondMotionSet = c.alt ? 1 : 0;
        // The flag and the direction are separate fields. With no impact the direction is -1 and
        // the flag is 0.
        mHuman->mVehicleImpact = c.vehicle >= 0 ? 1 : 0;
        mHuman->mVehicleImpactDirection = c.vehicle;
        mRig.mOwner.mBlast = c.blast;
        mRig.mOwner.mSlot = c.slot;
        mRig.mOwner.mInVehicle = c.inVehicle;
        mHuman->mInputFlags = 0;
        // Stopping the run first matters because Run is called only for the cases with a running
        // time; without this a standing case would inherit the run of the one before it.
        mHuman->mRunTime = 0.0f;
        if (c.running > 0.0f) {
            Run(c.running);
        }
        // Seeded last, after all the setup, so that nothing but ChooseDeathMotion can use up the
        // draws.
        KvRandom after = SeedFor(c.draws);
        EXPECT_EQ(mHuman->ChooseDeathMotion(c.bone), c.motion);
        // The next values agree when neither a draw too few nor one too many was made. A missing
        // or extra draw would otherwise go unnoticed whenever the motion happens to be right.
        EXPECT_EQ(GetGlobalRandom().Next(), after.Next()) << "exactly the draws listed";
    }
    // `uneven` is declared after `level` and so is destroyed first. Pointing the global scene back
    // at `level` keeps it from referring to a destroyed scene in between.
    gKvSimScene = &level.Scene();
}

// The clip has 30 frames, so the motion counts as done from frame 28 on. Done is a flag on the
// human only: the channel then holds its pose and nothing is played again.
TEST_F(HumanDeathTest, TheDeathMotionPlaysOnceAndIsDoneTwoFramesBeforeItsEnd) {
    mRig.AddClip("745_tud_torso_f2", 30);
    MakeHuman();
    mRig.mOwner.mDead = true;
    mRig.mOwner.mSnap = true;
    // The motion is given directly, so the outcome does not depend on a random choice; 551 is the
    // number of the clip added above.
    mHuman->mDeathMotion = 551;
    const KvString root;
    int32_t steps = 0;
    while (!mHuman->mDeathMotionDone && steps < 100) {
        // Time and playing state are read before the step, because the step judges the end by
        // where the channel stood when it began. A step that crosses frame 28 therefore does not
        // set the flag yet; the following one does.
        const float before = mCharacter->GetChannelTime(root);
        const bool playing = mHuman->IsPlayingDeathMotion();
        Step(1, 20);
        ++steps;
        EXPECT_EQ(mHuman->mDeathMotionDone != 0, playing && before >= 28.0f) << "at frame " << before;
    }
    ASSERT_TRUE(mHuman->mDeathMotionDone);
    EXPECT_EQ(Plays(), std::vector<std::string>{"745_tud_torso_f2@"}) << "played once";
    const float final = mCharacter->GetChannelTime(root);
    Step(5, 20);
    EXPECT_EQ(mCharacter->GetChannelTime(root), final) << "the pose is final";
    // Plays() hands out what was recorded since it was last called, so this covers just the five
    // steps after the end.
    EXPECT_TRUE(Plays().empty());
}

class HumanHitTest : public HumanMotionFixture {
protected:
    HumanHitTest() {
        // Clips for the motions the hit reactions may pick. More are added than the table below
        // expects, since the test of a second hit leaves the pick to chance.
        for (int32_t motion : {475, 477, 478, 479, 481, 482, 483, 489, 491, 492,
                               499, 508, 509, 513, 515, 516, 517, 615, 616, 617}) {
            mRig.AddClip(MotionNameCheck[motion], 60);
        }
        mRig.AddClip("002_tum_cyc_a", 60);
        mRig.AddClip("301_tcm_cyc_a", 60);
    }
    // Sets one wound and clears the other four, so cases cannot add up. An empty text clears all
    // five.
    void Wound(const char* where) {
        const std::string w = where;
        mRig.mOwner.mHeadWounded = w == "head";
        mRig.mOwner.mLeftArmWounded = w == "left arm";
        mRig.mOwner.mRightArmWounded = w == "right arm";
        mRig.mOwner.mLeftLegWounded = w == "left leg";
        mRig.mOwner.mRightLegWounded = w == "right leg";
    }
};

// A pending wound goes before the stun: it plays once, while the stun alone loops. Crouched
// reactions start at frame 10, the others at 0. Prone and seated humans play no reaction at all.
TEST_F(HumanHitTest, TheReactionFollowsThePostureTheWoundAndTheStun) {
    struct Case {
        const char* what;
        int32_t posture;
        bool alt;
        const char* wound;
        bool hit, stunned;
        float fraction;
        std::vector<Draw> draws;
        // Whether the stun also jolts the human. The fraction has to be above 0.9, so 0.95 jolts
        // and 0.9 itself does not. Posture counts as well: prone still jolts, seated does not.
        bool jolt;
        int32_t motion; // 0 none
        bool loop;
        float startFrame;
    };
    const Case cases[] = {
        {"crouched, left arm",
         1,
         false,
         "left arm",
         true,
         false,
         0.0f,
         {Coin(true)},
         false,
         509,
         false,
         10.0f},
        {"crouched, right arm",
         1,
         false,
         "right arm",
         true,
         false,
         0.0f,
         {Coin(false)},
         false,
         516,
         false,
         10.0f},
        {"alternative set, right arm",
         0,
         true,
         "right arm",
         true,
         false,
         0.0f,
         {Coin(true)},
         false,
         491,
         false,
         0.0f},
        {"standing, right arm",
         0,
         false,
         "right arm",
         true,
         false,
         0.0f,
         {Coin(false)},
         false,
         483,
         false,
         0.0f},
        {"standing, head", 0, false, "head", true, false, 0.0f, {Range(3, 3)}, false, 489, false, 0.0f},
        {"alternative set, head", 0, true, "head", true, false, 0.0f, {}, false, 492, false, 0.0f},
        {"stunned, standing", 0, false, "", false, true, 0.5f, {}, false, 615, true, 0.0f},
        {"stunned, alternative set", 0, true, "", false, true, 0.5f, {}, false, 616, true, 0.0f},
        {"stunned, crouched", 1, false, "", false, true, 0.5f, {}, false, 617, true, 10.0f},
        {"a wound during the stun",
         0,
         false,
         "head",
         true,
         true,
         0.5f,
         {Range(3, 2)},
         false,
         481,
         false,
         0.0f},
        {"stunned at 0.95 jolts", 0, false, "", false, true, 0.95f, {}, true, 615, true, 0.0f},
        {"stunned at exactly 0.9", 0, false, "", false, true, 0.9f, {}, false, 615, true, 0.0f},
        {"prone plays nothing but jolts", 2, false, "head", true, true, 0.95f, {}, true, 0, false, 0.0f},
        {"seated neither plays nor jolts", 3, false, "head", true, true, 0.95f, {}, false, 0, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeHuman();
        mHuman->mPosture = c.posture;
        mHuman->mSecondMotionSet = c.alt ? 1 : 0;
        // Set beforehand so that the check below can see it cleared, which happens even in the
        // cases that play nothing.
        mHuman->mPeekActive = 1;
        Wound(c.wound);
        mHuman->mHitReactionPending = c.hit ? 1 : 0;
        mRig.mOwner.mStunned = c.stunned;
        mRig.mOwner.mStunFraction = c.fraction;
        KvRandom after = SeedFor(c.draws);
        if (c.jolt) {
            // The jolt costs one float draw, made after those that choose the reaction. The twin
            // generator has to make it too, or the comparison of the next values would fail.
            after.RangeFloat(0.0f, 0.5f);
        }
        // Drops anything recorded while the human was being set up, so that the count below is of
        // PlayHitReaction alone.
        mCharacter->mPlays.clear();
        mHuman->PlayHitReaction();
        EXPECT_EQ(GetGlobalRandom().Next(), after.Next()) << "exactly the draws listed";
        EXPECT_EQ(mHuman->mPeekActive, 0);
        if (c.motion == 0) {
            EXPECT_TRUE(mCharacter->mPlays.empty());
            continue;
        }
        ASSERT_EQ(mCharacter->mPlays.size(), 1u);
        const TsRigCharacter::Play& play = mCharacter->mPlays[0];
        EXPECT_EQ(play.motion, MotionNameCheck[c.motion]);
        EXPECT_EQ(play.bone, "");
        EXPECT_EQ(play.loop, c.loop);
        EXPECT_TRUE(play.takeOver);
        EXPECT_EQ(play.blendFrames, 20.0f);
        EXPECT_EQ(play.startFrame, c.startFrame);
        EXPECT_TRUE(play.keepIfPlaying);
    }
}

// A new hit must not restart or cut short the running reaction. The idle is queued behind it
// instead, and the pending flag stays up until that idle has taken over.
TEST_F(HumanHitTest, ASecondHitDuringAReactionQueuesTheStanceIdleBehindIt) {
    MakeHuman();
    // A step without a wound comes first, so the reaction starts from a human already in motion.
    Step();
    Wound("left arm");
    mHuman->mHitReactionPending = 1;
    Step();
    const KvString root;
    ASSERT_TRUE(mHuman->IsPlayingHitReaction());
    EXPECT_EQ(mHuman->mHitReactionPending, 1) << "kept while the reaction plays";
    // The generator is not seeded here, so the reaction is taken from the channel and not named in
    // advance.
    const std::string reaction = mCharacter->GetChannelMotion(root)->GetName()->Chars();
    Plays();
    mHuman->mHitReactionPending = 1;
    Step();
    EXPECT_TRUE(Plays().empty()) << "no new reaction";
    MotionClip* queued = mCharacter->GetChannelQueuedMotion(root);
    ASSERT_NE(queued, nullptr);
    EXPECT_STREQ(queued->GetName()->Chars(), "002_tum_cyc_a");
    EXPECT_EQ(mCharacter->GetChannelMotion(root)->GetName()->Chars(), reaction);
    // Once the idle has taken over, the flag lets the body go again.
    Step(20, 100);
    EXPECT_FALSE(mHuman->IsPlayingHitReaction());
    EXPECT_EQ(mHuman->mHitReactionPending, 0);
}

// The request ends by the length of the clip: 30 frames give a duration of 0.5 s, that is 60
// frames a second. The owner's field going back to 0 is what ends the loop; the limit of 50 steps
// only guards against a request that is never withdrawn.
TEST_F(HumanHitTest, AOneShotTurnIsWithdrawnAfterItsLengthAndReportedOnce) {
    mRig.AddClip("2095_tcs_trn_180_r", 30);
    mRig.AddClip("2047_tus_trn_90_l", 30);
    struct Case {
        int32_t motion;
        int32_t angle;
    };
    for (const Case c : {Case{143, 0}, Case{139, 90}}) {
        SCOPED_TRACE(c.motion);
        MakeHuman();
        mRig.mOwner.mOneShot = c.motion;
        // Starts at a value that no case expects, so the very first call has to write the angle
        // even though it has nothing to report yet.
        int32_t angle = -1;
        int32_t steps = 0;
        int32_t reported = 0;
        int32_t reports = 0;
        while (mRig.mOwner.mOneShot != 0 && steps < 50) {
            Step(1, 80);
            ++steps;
            if (mHuman->TakeTurnReport(angle)) {
                reported = steps;
                ++reports;
            }
            EXPECT_EQ(angle, c.angle) << "the angle is given in any case";
        }
        // Six steps of 80 ms make 0.48 s, just short of this, which is why the seventh is the
        // first to pass it.
        EXPECT_NEAR(mHuman->mOneShotDuration, 0.5f, 1e-6f);
        // The turn's clock passes 0.5 s on the seventh step (0.56 s); the request, whose elapsed
        // time is looked at before the step adds to it, is withdrawn on the eighth.
        EXPECT_EQ(reported, 7);
        EXPECT_EQ(steps, 8);
        Step(2, 80);
        EXPECT_FALSE(mHuman->TakeTurnReport(angle));
        EXPECT_EQ(reports, 1) << "reported once";
        EXPECT_EQ(Plays(MotionNameCheck[c.motion]).size(), 1u) << "started once";
    }
    // Goes through the whole table, so the gaps are tested as well: 136, 141, 142, 144, 148 and
    // 149 lie among the turns but are not turns.
    for (int32_t motion = 0; motion < kMotionNameCount; ++motion) {
        const bool turn = motion == 135 || (motion >= 137 && motion <= 140) || motion == 143 ||
                          motion == 145 || motion == 146 || motion == 147 || (motion >= 150 && motion <= 152);
        EXPECT_EQ(HumanMotion::IsTurnMotion(motion), turn) << motion;
    }
}

// Both requests stay set while the human is stepped, but they are answered differently: the
// surrender is played a single time, whereas the loop is asked for again on each step.
TEST_F(HumanHitTest, LoopsAndTheSurrenderPlayAsAskedAndTheSurrenderOnce) {
    for (int32_t motion : {216, 217, 218, 219, 220, 221, 100}) {
        mRig.AddClip(MotionNameCheck[motion], 40);
    }
    struct Case {
        int32_t posture;
        // Only standing and crouched humans draw. Crouched with a draw of 3 gives 221, standing
        // with 1 gives 216 and with 2 gives 217; postures 2 and 3 take 220 without a draw.
        std::vector<int32_t> draws; // RangeInt(1, 3), none when empty
        int32_t motion;
    };
    const Case cases[] = {{1, {3}, 221}, {0, {1}, 216}, {0, {2}, 217}, {2, {}, 220}, {3, {}, 220}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        MakeHuman();
        mHuman->mPosture = c.posture;
        mRig.mOwner.mSurrender = true;
        uint32_t seed = 1;
        // SeedFor replays ranges that start at 0, so this range from 1 to 3 is searched for here.
        // When no draw is wanted the loop does not run and the seed stays 1.
        for (; !c.draws.empty() && seed < 1000; ++seed) {
            KvRandom probe(seed);
            if (probe.RangeInt(1, 3) == c.draws[0]) {
                break;
            }
        }
        GetGlobalRandom().Seed(seed);
        KvRandom after(seed);
        if (!c.draws.empty()) {
            after.RangeInt(1, 3);
        }
        Step();
        // Compared after one full step, so nothing else in that step may draw from the generator
        // either.
        EXPECT_EQ(GetGlobalRandom().Next(), after.Next());
        Step(3);
        // Covers all four steps. One entry means that the steps after the first did not play the
        // surrender again although it is still requested.
        EXPECT_EQ(Plays(), std::vector<std::string>{std::string(MotionNameCheck[c.motion]) + "@"});
        EXPECT_EQ(mHuman->mSurrendered, 1);
    }
    MakeHuman();
    // The surrender request has to be withdrawn, or the human would answer it while the loop is
    // being tested.
    mRig.mOwner.mSurrender = false;
    mRig.mOwner.mLoop = 100;
    Step(3);
    const TsRigCharacter::Play* loop = LastPlayOf(MotionNameCheck[100]);
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->loop);
    EXPECT_TRUE(loop->keepIfPlaying);
    EXPECT_EQ(loop->blendFrames, 20.0f);
    EXPECT_EQ(Plays(MotionNameCheck[100]).size(), 3u) << "asked every step, kept by keepIfPlaying";
}

} // namespace
