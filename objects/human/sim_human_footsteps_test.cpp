/*
 * Walks soldiers through a small room frame by frame and checks the sounds their feet and breath
 * leave behind. Walker makes a soldier, the action flags or key messages set it moving, and Step
 * advances it; the fake sound objects keep a log of each play, which Steps and CountOf turn into
 * file names to compare. The logs are never cleared, so counts read late in a test include what
 * was played earlier. Camera hearing is steered through mView, which has to be set before the
 * soldier walks.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

// A concrete floor at z 0 over [0, 20] x [0, 10] with water 0.5 deep over x from 10.
TsMapScene FootstepPoolScene() {
    // The base room is dry; the water is a second mesh whose two triangles form the quad from x 10
    // to 20.
    TsMapScene scene = TsFlatRoomScene("pool", 0, 0, 20, 10, {});
    TsMapRoom& room = scene.mRooms[0];
    TsMapMesh water;
    water.mName = "water";
    water.mVertices = {{10, 0, 0.5f}, {20, 0, 0.5f}, {20, 10, 0.5f}, {10, 10, 0.5f}};
    water.mFaces = {{0, 1, 2}, {0, 2, 3}};
    room.mMeshes.push_back(water);
    // Taken after the push, so it is the index of the water mesh itself. The two floors below name
    // that mesh and its faces 0 and 1; with one missing, half the pool would have no water floor.
    const auto mesh = static_cast<int32_t>(room.mMeshes.size() - 1);
    room.mFloors.push_back({mesh, 0, 0, true});
    room.mFloors.push_back({mesh, 1, 0, true});
    return scene;
}

class SimHumanFootstepsTest : public SimHumanTest {
protected:
    std::unique_ptr<SimHuman> Walker(const KvVector3& at, float heading, bool player) {
        HumanCreation creation;
        creation.mPosition = at;
        creation.mHeading = heading;
        creation.mPlayer = player;
        return Make(10, 0, creation);
    }
    // Every file the footstep sounds played: the left foot's, then the right foot's.
    std::vector<std::string> Steps(const SimHuman& human) const {
        std::vector<std::string> files;
        for (const IOruSoundObject* foot : human.mFootstepSounds) {
            // A foot that has no sound object yet is null and stays null through the cast, so it
            // adds nothing to the list.
            if (const auto* sound = static_cast<const TsFakeSoundObject*>(foot)) {
                for (const TsFakeSoundObject::Played& played : sound->mPlayed) {
                    files.push_back(played.mFile);
                }
            }
        }
        return files;
    }
    size_t Played(const SimHuman& human) const { return Steps(human).size(); }
    static size_t CountOf(const std::vector<std::string>& files, const std::string& file) {
        size_t n = 0;
        for (const std::string& f : files) {
            n += f == file ? 1 : 0;
        }
        return n;
    }

    HumanTestSimView mView;
    // The dry part reaches to x 10. A walker starting at x 3 with heading 0 covers about 2.8 m in
    // 20 steps and so stays on concrete.
    TsBuiltScene mPool{FootstepPoolScene(), true};
};

TEST_F(SimHumanFootstepsTest, AStandingSoldierMakesNoStepAndAWalkingOneStepsOnEachFootfall) {
    auto human = Walker(KvVector3(3.0f, 5.0f, 0.0f), 0.0f, true);
    for (int i = 0; i < 5; ++i) {
        Step(*human);
    }
    EXPECT_EQ(Played(*human), 0u);
    human->mState.mActionFlags = SimHuman::kInputForward;
    for (int i = 0; i < 20; ++i) {
        Step(*human);
    }
    // 1.4 m/s for 2 s over strides of 0.7: four footfalls.
    const std::vector<std::string> steps = Steps(*human);
    // The range around four leaves room for where in the stride the walk starts and ends.
    EXPECT_GE(steps.size(), 3u);
    EXPECT_LE(steps.size(), 5u);
    for (const std::string& file : steps) {
        EXPECT_TRUE(file == "f_lconcrete.wav" || file == "f_rconcrete.wav" || file == "f_mconcrete.wav")
            << file;
    }
    const auto* right = static_cast<const TsFakeSoundObject*>(human->mFootstepSounds[1]);
    // An assertion, since the lines below read the first entry and an empty log would make that
    // read invalid.
    ASSERT_FALSE(right->mPlayed.empty());
    EXPECT_EQ(right->mPlayed[0].mRoomId, 0xFFFF);
    EXPECT_GE(right->mPlayed[0].mValue, 0.7f);
    EXPECT_LE(right->mPlayed[0].mValue, 1.0f);
    // The foot as it comes down (0.08 standing, below 0.141 walking), raised by 0.1.
    EXPECT_GE(right->mPlayed[0].mPoint.z, 0.18f - 1e-4f);
    EXPECT_LE(right->mPlayed[0].mPoint.z, 0.241f + 1e-4f);
}

TEST_F(SimHumanFootstepsTest, WadingInAndOutPlaysTheTransitionsOnceAndSplashes) {
    auto human = Walker(KvVector3(8.0f, 5.0f, 0.0f), 0.0f, true);
    human->mState.mActionFlags = SimHuman::kInputForward;
    int frame = 0;
    // The frame limit ends the loop if the soldier gets stuck. Six metres at about 0.14 a step
    // need some 43 frames, well under 200.
    for (; frame < 200 && human->GetPosition().x < 14.0f; ++frame) {
        Step(*human);
    }
    EXPECT_EQ(human->mInWater, 1);
    const std::vector<std::string> in = Steps(*human);
    EXPECT_EQ(CountOf(in, "f_inwater.wav"), 1u);
    EXPECT_GE(CountOf(in, "f_lwading.wav") + CountOf(in, "f_rwading.wav"), 2u);
    EXPECT_GE(mMessages.Count(kMsgID_FootSplash), 3u) << "shallow water splashes";
    EXPECT_GE(mMessages.Count(kMsgID_WaterSurfaceEffect), 1u);
    // The ripple and the surface effect are expected in pairs, so equal totals matter here and not
    // the number itself.
    EXPECT_EQ(mMessages.Count(kMsgID_WaterSurfaceEffect), mMessages.Count(kMsgID_WadingRipple));

    // Turned round, the soldier walks from x 14 back past the edge at 10 to x 6. The frame counter
    // runs on, so both legs share the limit of 400.
    human->SetHeading(kPi);
    human->mState.mActionFlags = SimHuman::kInputForward;
    for (; frame < 400 && human->GetPosition().x > 6.0f; ++frame) {
        Step(*human);
    }
    EXPECT_EQ(human->mInWater, 0);
    const std::vector<std::string> out = Steps(*human);
    EXPECT_EQ(CountOf(out, "f_outwater.wav"), 1u);
    // The log still holds the way in, so a count of one shows that the entry sound was not
    // repeated on the way out.
    EXPECT_EQ(CountOf(out, "f_inwater.wav"), 1u);
    EXPECT_GE(CountOf(out, "f_lconcrete.wav") + CountOf(out, "f_rconcrete.wav") +
                  CountOf(out, "f_mconcrete.wav"),
              2u);
}

TEST_F(SimHumanFootstepsTest, OnlySoldiersNearTheCameraOrThePlayersOwnAreHeard) {
    struct Case {
        const char* what;
        bool player;
        bool camera;
        float distance;
        bool heard;
    };
    const Case cases[] = {
        {"the player's own, no camera", true, false, 0.0f, true},
        {"15 from the camera", false, true, 15.0f, true},
        {"25 from the camera", false, true, 25.0f, false},
        {"no camera", false, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        mView.mHasCamera = c.camera;
        mView.mCameraPosition = KvVector3(3.0f + c.distance, 5.0f, 0.0f);
        // Heading kPi leads away from the camera, which stands at greater x. Fifteen steps add at
        // most about 2.1 m, so 15 grows to about 17 and 25 to about 27, and neither case crosses
        // from heard to unheard.
        auto human = Walker(KvVector3(3.0f, 5.0f, 0.0f), kPi, c.player);
        human->mState.mActionFlags = SimHuman::kInputForward;
        bool feetMoved = false;
        for (int i = 0; i < 15; ++i) {
            Step(*human);
            // A clear flag in one frame is enough; it shows that the feet are tracked even where
            // nothing is heard.
            feetMoved = feetMoved || !human->mFootFlagA || !human->mFootFlagB;
        }
        EXPECT_EQ(Played(*human) > 0, c.heard) << c.what;
        EXPECT_TRUE(feetMoved) << c.what << ": the feet follow the walk all the same";
    }
}

TEST_F(SimHumanFootstepsTest, TheSoundTableSilencesSomeSurfacesAndWaterTurnsEveryStepToWading) {
    auto human = Walker(KvVector3(3.0f, 5.0f, 0.0f), 0.0f, true);
    // Both feet must get null for these surfaces, -1 and 27 included. The soldier is dry here, so
    // no transition sound can take the place of the null.
    for (int32_t surface : {11, 14, 15, 16, 18, 19, 22, -1, 27}) {
        for (int variant = 0; variant < 2; ++variant) {
            EXPECT_EQ(human->GetFootstepSoundName(variant, surface), nullptr) << surface;
        }
    }
    struct Case {
        int32_t surface;
        int32_t variant;
        const char* usual;
        const char* middle;
    };
    const Case cases[] = {
        {0, 0, "f_lgrass.wav", "f_mgrass.wav"},   {2, 1, "f_rconcrete.wav", "f_mconcrete.wav"},
        {6, 0, "f_lwading.wav", "f_rwading.wav"}, {24, 1, "f_rgravel.wav", "f_mgravel.wav"},
        {25, 0, "f_lglass.wav", "f_rglass.wav"},  {26, 1, "f_rhwood.wav", "f_mhwood.wav"},
    };
    for (const Case& c : cases) {
        // Either name may come back from a call, so ten calls are made and both names are
        // accepted.
        for (int i = 0; i < 10; ++i) {
            const std::string name = human->GetFootstepSoundName(c.variant, c.surface);
            EXPECT_TRUE(name == c.usual || name == c.middle) << c.surface << ": " << name;
        }
    }
    // The flag is set by hand, without walking. The first call after the change returns the
    // transition, and later calls return wading although surface 2 is otherwise concrete.
    human->mInWater = 1;
    EXPECT_STREQ(human->GetFootstepSoundName(0, 2), "f_inwater.wav");
    for (int i = 0; i < 10; ++i) {
        const std::string name = human->GetFootstepSoundName(0, 2);
        EXPECT_TRUE(name == "f_lwading.wav" || name == "f_rwading.wav") << name;
    }
    human->mInWater = 0;
    // Surface 11 gave null above, yet leaving the water still yields its sound.
    EXPECT_STREQ(human->GetFootstepSoundName(1, 11), "f_outwater.wav") << "the way out is heard anywhere";
}

TEST_F(SimHumanFootstepsTest, ThePlayersRunningBreathStopsWithTheRunAndGoesWithTheSoldier) {
    auto human = Walker(KvVector3(3.0f, 5.0f, 0.0f), 0.0f, true);
    Key(10, kMsgID_Run, true);
    Key(10, kMsgID_MoveForward, true);
    Step(*human);
    ASSERT_NE(human->mBreathSound, nullptr);
    EXPECT_NE(human->mState.mActionFlags & SimHuman::kInputRun, 0) << "the run toggle runs";
    const auto* breath = static_cast<const TsFakeSoundObject*>(human->mBreathSound);
    ASSERT_EQ(breath->mPlayed.size(), 1u);
    EXPECT_EQ(breath->mPlayed[0].mFile, "breath_run_m.wav");
    EXPECT_EQ(breath->mPlayed[0].mLoops, -1);
    EXPECT_TRUE(breath->mLooping);
    EXPECT_NEAR(breath->mParams.mGain, 0.12f, 1e-6f);
    // A second step with the same keys must not start the breath again, or the log would grow to
    // two.
    Step(*human);
    EXPECT_EQ(breath->mPlayed.size(), 1u) << "keeps playing";

    // The run key stays down; letting go of forward alone has to stop the breath. The sound object
    // is kept, so the pointer stays usable for the next start.
    Key(10, kMsgID_MoveForward, false);
    Step(*human);
    EXPECT_EQ(breath->mStopCount, 1);
    EXPECT_FALSE(breath->mPlaying);

    Key(10, kMsgID_Run, false);
    Key(10, kMsgID_MoveForward, true);
    Step(*human);
    EXPECT_EQ(human->mState.mActionFlags & SimHuman::kInputRun, 0) << "the toggle let go walks";
    Key(10, kMsgID_Run, true);
    Step(*human);
    // The second start goes to the same sound object, whose log grows from one to two.
    EXPECT_EQ(breath->mPlayed.size(), 2u);

    // A first hit at the present time is how the test marks the soldier as hit; the next step must
    // give the breath sound back to the manager.
    human->mState.mFirstHitTime = mClock.GetGameTime();
    Step(*human);
    EXPECT_EQ(human->mBreathSound, nullptr);
    ASSERT_FALSE(mSound.mReleased.empty());
    // The pointer is compared as an address and not read through, since the sound has been
    // released by now.
    EXPECT_EQ(mSound.mReleased.back(), breath);
}

} // namespace
