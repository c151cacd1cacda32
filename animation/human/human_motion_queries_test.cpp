/*
 * Checks the questions the controller answers about the motions it plays: the kind of a clip,
 * whether binoculars are being raised or used, and whether a walk cycle is running. Most tests use
 * a human loaded with one model and a small set of named clips. The clip questions are asked by
 * handing over a clip or placing it as the base motion, while the walk test has to play and
 * advance real channels. A last test asks a controller that was never loaded.
 */
#include <gtest/gtest.h>

#include <string>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "testsupport/animation/human_rig.h"
#include "testsupport/foundation/log_capture.h"

namespace {

class HumanMotionQueriesTest : public ::testing::Test {
protected:
    // The model listed in the actor must be one the rig knows, so both name the same file. Load
    // comes last, after the clips have been added.
    HumanMotionQueriesTest() {
        mRig.mModels.mFiles = {"soldier.kvm"};
        for (const char* name :
             {"201_tuh_head_f", "714_tud_head_f10", "2030_tum_pk_l", "2032_tua_pk_l_grn", "001_tum_base",
              "086_tum_w1", "135_tue_binoc_bgn", "562_tpe_binoc_bgn", "1006_tue_binoc_use_base",
              "1022_tpe_binoc_use_base", "1005_tue_binoc_base", "994_tts_u_p", "300_tcm_base"}) {
            mRig.AddClip(name, 20);
        }
        mHuman = mRig.MakeHuman();
        ActorFile actor;
        actor.mModelNames.Add(KvString("soldier.kvm"));
        mHuman->Load(actor);
    }
    // An unknown name comes back as null, which the first test asserts against before using the
    // clip.
    MotionClip* Clip(const char* name) { return mRig.mMotions.FindMotion(KvString(name)); }

    // Members are destroyed in reverse order, so the human goes before the rig that made it, and
    // the log capture outlives both.
    TsLogCapture mLog;
    TsHumanRig mRig;
    std::unique_ptr<HumanMotion> mHuman;
};

TEST_F(HumanMotionQueriesTest, TheBaseMotionsKindIsReadFromItsFlagWord) {
    struct Case {
        const char* motion;
        bool hitDeathOrPeek, hitOrDeath, hit, death, peeking, standing, crouched, grenade, transition;
    };
    // The kinds nest: a hit or a death also counts in the two wider groups, while a peek counts
    // only in the widest. Posture is separate, so the leans and the hits are standing motions too.
    const Case cases[] = {
        {nullptr, false, false, false, false, false, false, false, false, false},
        {"201_tuh_head_f", true, true, true, false, false, true, false, false, false},
        {"714_tud_head_f10", true, true, false, true, false, true, false, false, false},
        {"2030_tum_pk_l", true, false, false, false, true, true, false, false, false},
        {"2032_tua_pk_l_grn", true, false, false, false, true, true, false, true, false},
        {"300_tcm_base", false, false, false, false, false, false, true, false, false},
        {"994_tts_u_p", false, false, false, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion ? c.motion : "none");
        MotionClip* clip = c.motion ? Clip(c.motion) : nullptr;
        if (c.motion) {
            ASSERT_NE(clip, nullptr);
        }
        // Some questions read the base motion and others take the clip as an argument, so the same
        // clip is given both ways, null included.
        mHuman->mBaseMotion = clip;
        EXPECT_EQ(mHuman->IsPlayingHitDeathOrPeek(), c.hitDeathOrPeek);
        EXPECT_EQ(mHuman->IsPlayingHitOrDeath(), c.hitOrDeath);
        EXPECT_EQ(mHuman->IsPlayingHitReaction(), c.hit);
        EXPECT_EQ(mHuman->IsPlayingDeathMotion(), c.death);
        EXPECT_EQ(mHuman->IsPeeking(), c.peeking);
        EXPECT_EQ(mHuman->IsStandingMotion(clip), c.standing);
        EXPECT_EQ(mHuman->IsCrouchedMotion(clip), c.crouched);
        EXPECT_EQ(mHuman->IsGrenadeThrowMotion(clip), c.grenade);
        EXPECT_EQ(mHuman->IsPostureTransitionMotion(clip), c.transition);
    }
}

TEST_F(HumanMotionQueriesTest, TheBinocularTestsGoByNameAlone) {
    struct Case {
        const char* motion;
        bool raise;
        bool use;
    };
    // The fifth row has binoculars in its name but is neither a raise nor a use, so that word
    // alone does not decide.
    const Case cases[] = {
        {"135_tue_binoc_bgn", true, false},       {"562_tpe_binoc_bgn", true, false},
        {"1006_tue_binoc_use_base", false, true}, {"1022_tpe_binoc_use_base", false, true},
        {"1005_tue_binoc_base", false, false},    {"001_tum_base", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        EXPECT_EQ(HumanMotion::IsBinocularRaiseMotion(Clip(c.motion)), c.raise);
        EXPECT_EQ(HumanMotion::IsBinocularUseMotion(Clip(c.motion)), c.use);
    }
    EXPECT_FALSE(HumanMotion::IsBinocularRaiseMotion(nullptr));
    EXPECT_FALSE(HumanMotion::IsBinocularUseMotion(nullptr));
    // This clip was accepted as a raise above although its flag word is zero, so the answer cannot
    // have come from the flags.
    EXPECT_EQ(mRig.mMotions.FindMotion(KvString("562_tpe_binoc_bgn"))->GetFlags(), 0u) << "outside the set";
}

TEST_F(HumanMotionQueriesTest, AWalkCycleCountsOnlyOnceItDrivesTheLegs) {
    IMotionManager* character = mHuman->GetCharacter();
    const KvString root;
    EXPECT_FALSE(mHuman->IsPlayingWalkCycle()) << "nothing plays";
    character->PlayMotion(KvString("001_tum_base"), true, true, 0.0f, root, 0.0f, false, 0.0f);
    // Each change on the channel is followed by one frame of time before the question is asked.
    character->AdvanceMotions(1.0f / 60.0f);
    EXPECT_FALSE(mHuman->IsPlayingWalkCycle()) << "an idle";
    // Queueing leaves the idle in charge of the legs, so the answer must stay false until the walk
    // is played outright.
    character->QueueMotion(KvString("086_tum_w1"), true, 0.0f, root, 0.0f, 0.0f);
    character->AdvanceMotions(1.0f / 60.0f);
    EXPECT_FALSE(mHuman->IsPlayingWalkCycle()) << "the walk is only queued";
    character->PlayMotion(KvString("086_tum_w1"), true, true, 0.0f, root, 0.0f, false, 0.0f);
    character->AdvanceMotions(1.0f / 60.0f);
    EXPECT_TRUE(mHuman->IsPlayingWalkCycle()) << "the base channel answers for the thigh";
}

// With no owner and no Load there is neither a character nor a base motion, and the questions must
// still be answerable.
TEST(HumanMotionQueriesBareTest, AControllerWithoutACharacterAnswersFalse) {
    HumanMotion human(nullptr);
    EXPECT_FALSE(human.IsPlayingWalkCycle());
    EXPECT_FALSE(human.IsPeeking());
    EXPECT_FALSE(human.IsStandingMotion(nullptr));
}

} // namespace
