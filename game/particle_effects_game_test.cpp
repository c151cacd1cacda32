/*
 * Puts a trail effect on a moving scene node and checks it while it follows the node, is drawn,
 * goes through a save and load, and dies away. The fixture starts the training mission, then the
 * test steps the game clock in 50 ms frames, so the life of the effect can be checked in frames.
 * Pixels come from a picture of effects over plain black, which lets two draws be compared
 * exactly. The trail lives in the effect manager's pool, so its pointer has to be looked up again
 * after a load, as does the camera's.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/manager/oru_effects_mgr.h"
#include "effects/particles/particle_system.h"
#include "framework/console/console.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/objects/point_list.h"
#include "scene/objects/node.h"
#include "scene/world/world_scene.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/render/png_file.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

// The training mission drawn off-screen, a soldier of it firing the sample launcher.
class ParticleEffectsGameTest : public TsRunningGameTest {
protected:
    // A fatal assertion inside a called function returns from that function alone, so
    // ASSERT_NO_FATAL_FAILURE is what stops SetUp when the mission does not start.
    void SetUp() override {
        TsRunningGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis"));
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        ASSERT_NE(gOruEffectsMgr, nullptr);
        ASSERT_TRUE(gOruEffectsMgr->AreResourcesLoaded()) << mLog.Text();
        Frame();
        mCamera = gOruDisplayMgr->GetMainCamera();
        ASSERT_NE(mCamera, nullptr);
    }
    // The clock moves before the update, so the update works with the new time. Twenty calls make
    // one second.
    void Frame() {
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    }
    EffectManager& Catalogue() { return gOruEffectsMgr->GetEffectManager(); }
    // The grenade's trail: the particle effect of the catalogue's trail class.
    ParticleEffectInstance* Trail() {
        // The first live instance of class 19, the class the test creates, is returned. Null means
        // that none is live, which is how the test sees the trail end. The cast holds because the
        // list belongs to the pool of ParticleEffectInstance.
        const EffectLiveList& live = Catalogue().GetPool<ParticleEffectInstance>().GetLive();
        for (EffectInstance* at = live.Begin(); at; at = at->mNextLive) {
            if (at->mClassIndex == 19) {
                return static_cast<ParticleEffectInstance*>(at);
            }
        }
        return nullptr;
    }
    void LookAt(const KvVector3& eye, const KvVector3& target) {
        mCamera->mLocalPosition = eye;
        mCamera->mLocalRotation = KvMatrix33();
        // The direction keeps its full length: from the eye (7.5, -8, 3) to the target (6.5, 0, 2)
        // it is (-1, 8, -1).
        mCamera->mLocalForward = target - eye;
        mCamera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        mCamera->UpdateTransform();
    }
    // The effects alone over a cleared frame (or only `alone`), the blended ones through the
    // camera's queue.
    std::vector<uint32_t> DrawEffects(const char* tag, ParticleEffectInstance* alone = nullptr) {
        mRenderer->mClearColorTarget = 1;
        // Opaque black is the background value Lit compares against, so the two must change
        // together.
        mRenderer->mClearColor = 0xFF000000u;
        mRenderer->Clear(0);
        mCamera->ApplyToRenderer();
        mCamera->ResetSortedQueue();
        // Sprites face the view they were last built for, the game frame's: as a step does, they
        // are built again for the test's own view.
        const EffectLiveList& live = Catalogue().GetPool<ParticleEffectInstance>().GetLive();
        for (EffectInstance* effect = live.Begin(); effect; effect = effect->mNextLive) {
            // An instance with no system or no point list has no sprites to rebuild and is passed
            // over.
            const ParticleSystem* system = static_cast<ParticleEffectInstance*>(effect)->GetSystem();
            if (system && system->GetPointList()) {
                system->GetPointList()->mGeometryDirty = 1;
            }
        }
        if (alone) {
            alone->Draw(mCamera);
        } else {
            Catalogue().DrawAll(mCamera);
        }
        // Blended sprites wait in the queue until this flush, so the pixels must be read after it.
        mCamera->FlushSortedQueue();
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                // Pixels are stored row by row: (x, y) is at y * 640 + x, so (10, 2) is at 1290.
                pixels.push_back(mRenderer->ReadPixel(x, y));
            }
        }
        // The variable's value is put straight before the tag, with no separator: "out_" gives
        // "out_round_trail.png".
        if (const char* prefix = std::getenv("TESS_FRAME_DUMP")) {
            TsWritePng(std::string(prefix) + tag + ".png", kWidth, kHeight, pixels);
        }
        return pixels;
    }
    static int Lit(const std::vector<uint32_t>& pixels) {
        int lit = 0;
        for (uint32_t p : pixels) {
            lit += p != 0xFF000000u ? 1 : 0;
        }
        return lit;
    }

    KvGLRenderer* mRenderer = nullptr;
    KvCamera* mCamera = nullptr;
};

// A round's trail, made as a launched round makes it under its node: it follows the node, a save
// brings it back drawing the same pixels, and let go (the round's end) it stops emitting and ends
// six seconds later.
TEST_F(ParticleEffectsGameTest, ARoundsTrailFollowsItsNodeComesBackFromASaveAndOutlivesIt) {
    KvNode round;
    round.mName = "test_round";
    round.SetLocalPosition(KvVector3(0.0f, 0.0f, 2.0f));
    round.UpdateTransform();
    gIOruEffectsMgr->AssignOwnerIds(&round);
    gIOruEffectsMgr->RegisterOwnerTree(&round);
    const float values[9] = {1.0f, 0.0f, 30000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    EffectInstance* made = gIOruEffectsMgr->CreateParticleEffect(KvVector3(), KvVector3(0.0f, 0.0f, 1.0f), 19,
                                                                 &round, nullptr, values);
    ASSERT_NE(made, nullptr) << mLog.Text();
    ParticleEffectInstance* trail = Trail();
    ASSERT_EQ(trail, made);
    EXPECT_EQ(trail->mOwner, &round) << "under the round's node";
    EXPECT_EQ(trail->mEndless, 1);
    for (int frame = 0; frame < 20; ++frame) {
        // The last pass has frame 19 and puts the node at x = 0.5 * 19 = 9.5, the position the
        // trail must have reached by the end of that same frame.
        round.SetLocalPosition(KvVector3(0.5f * static_cast<float>(frame), 0.0f, 2.0f));
        round.UpdateTransform();
        Frame();
    }
    ASSERT_EQ(Trail(), trail);
    ASSERT_NE(trail->GetSystem(), nullptr);
    EXPECT_GT(trail->GetSystem()->mLiveCount, 0u) << "it emits while the round flies";
    EXPECT_NEAR(trail->mWorldPosition.x, 9.5f, 1e-4f) << "it follows the node";

    // Position, live count and points are copied out here because the trail they come from is
    // released before the load. Using the same position for both views is what makes the two
    // pictures comparable.
    const KvVector3 at = trail->mWorldPosition;
    LookAt(at + KvVector3(-2.0f, -8.0f, 1.0f), at + KvVector3(-3.0f, 0.0f, 0.0f));
    const std::vector<uint32_t> before = DrawEffects("round_trail", trail);
    const uint32_t liveBefore = trail->GetSystem()->mLiveCount;
    std::vector<KvVector3> pointsBefore;
    for (uint32_t i = 0; i < liveBefore; ++i) {
        pointsBefore.push_back(trail->GetSystem()->GetPointList()->mPoints[i].mVertex.mPosition);
    }
    EXPECT_GT(Lit(before), 20) << "the trail shows";

    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame trail.sav"));
    // With the old trail released first, the one Trail() finds after the load is the one the save
    // brought back.
    Catalogue().ReleaseAllInstances(false);
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame trail.sav"));
    EXPECT_FALSE(mLog.Contains("the load fails")) << mLog.Text();
    trail = Trail();
    ASSERT_NE(trail, nullptr) << mLog.Text();
    EXPECT_EQ(trail->mEndless, 1);
    mCamera = gOruDisplayMgr->GetMainCamera();
    LookAt(at + KvVector3(-2.0f, -8.0f, 1.0f), at + KvVector3(-3.0f, 0.0f, 0.0f));
    ASSERT_NE(trail->GetSystem(), nullptr);
    ASSERT_EQ(trail->GetSystem()->mLiveCount, liveBefore) << "every particle came back";
    for (uint32_t i = 0; i < liveBefore; ++i) {
        EXPECT_EQ(trail->GetSystem()->GetPointList()->mPoints[i].mVertex.mPosition, pointsBefore[i]) << i;
    }
    const std::vector<uint32_t> after = DrawEffects("round_trail_loaded", trail);
    EXPECT_GT(Lit(after), 20) << "the reloaded trail shows";
    EXPECT_EQ(Lit(after), Lit(before));
    // Comparing inside EXPECT_TRUE makes a mismatch print this message and not the elements of two
    // vectors of 307200 pixels.
    EXPECT_TRUE(after == before) << "the reloaded trail draws the same pixels";
    Frame();
    EXPECT_GT(trail->GetSystem()->mLiveCount, 0u) << "and plays on";

    // The round ends: the effects let go of its tree.
    if (trail->mOwner) {
        gIOruEffectsMgr->DestroyTreeInstances(&round);
    } else {
        trail->DetachObject(nullptr);
    }
    // Whichever branch ran, the trail must now have no owner, no longer be endless and have its
    // emission closed.
    EXPECT_EQ(trail->mOwner, nullptr);
    EXPECT_EQ(trail->mEndless, 0);
    EXPECT_EQ(trail->GetSystem()->mEmissionEnd, 0.0f);
    // The sum is in milliseconds, so the game time in seconds is multiplied by 1000 before it is
    // compared.
    const float endsAt = trail->mStartTime + trail->mDelay + trail->mTotalLength;
    int frames = 0;
    // Six seconds take about 120 frames; the limit of 400, or 20 seconds, ends the loop if the
    // trail does not.
    while (Trail() && frames < 400) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(Trail(), nullptr);
    const float now = static_cast<float>(gKvClock->GetGameTime()) * 1000.0f;
    EXPECT_GE(now, endsAt);
    // The first 50 ms frame past the end is less than 50 ms late, so a limit of 100 leaves one
    // frame to spare.
    EXPECT_LT(now, endsAt + 100.0f) << "it ended in the frame past its six seconds";
    EXPECT_GT(frames, 100) << "about six seconds of 50 ms frames";
    // The node is a local of this test, so its registration is taken back before it goes out of
    // scope.
    gIOruEffectsMgr->UnregisterOwnerTree(&round);
}

} // namespace
