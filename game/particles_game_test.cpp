/*
 * Runs particle systems on a room node of a started game and checks both their live counts and the
 * pixels they leave in the presented frame. One system is built in code, another comes from a
 * model file and is then written to memory and read back. The tests move each system's controller
 * by hand and let the game update draw the result. To judge the picture, they project particle
 * positions through the main camera and look for the expected colour around those points. Whatever
 * a test hangs on the room must come off again before the game is torn down.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "effects/particles/particle_system.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/device/headless_renderer.h"
#include "render/objects/point_list.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

// Controller time, in seconds, that passes per frame. The tests hand it to the controller
// themselves.
constexpr float kFrame = 1.0f / 30.0f;
const KvColor kMagenta(1.0f, 0.0f, 1.0f, 1.0f);

// A fountain of still magenta sprites on the training yard's first room node, driven frame by
// frame by the test as the effect that owns it would.
class ParticlesGameTest : public TsRunningGameTest {
protected:
    // The camera stands at (-8, -0.5, 2) and looks along +x with a field of view of 45 degrees (pi
    // / 4), so an object at y = -0.5 and z = 2 with a larger x lies straight ahead. The room count
    // is checked because the tests go on to use room 0.
    void StartTraining(const char* commandLine) {
        ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis", commandLine));
        ASSERT_GT(gKvWorldScene->GetRoomCount(), 0);
        gIOruDisplayMgr->SetCameraPosition(KvVector3(-8.0f, -0.5f, 2.0f));
        gIOruDisplayMgr->SetCameraLookDirection(KvVector3(1.0f, 0.0f, 0.0f));
        gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
        gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    }
    // The room node does not give back what a test adds to it when the game ends: the test keeps
    // the system and takes it off the node before the game goes.
    void TearDown() override {
        // TearDown also runs after a failed start, when there may be no scene or no room to clean
        // up.
        if (gKvWorldScene && gKvWorldScene->GetRoomCount() > 0) {
            KvNode& room = gKvWorldScene->GetRoom(0)->mNode;
            room.RemoveChild(mFountain.get());
            room.RemoveChild(mLoaded.get());
            if (mEmitter) {
                room.RemoveChild(mEmitter);
            }
        }
        // The emitter was loaded through the display manager and goes back to it, while the
        // manager still exists, instead of being deleted here.
        if (mEmitter && gIOruDisplayMgr) {
            gIOruDisplayMgr->ReleaseModelNode(mEmitter);
        }
        mLoaded.reset();
        mFountain.reset();
        TsRunningGameTest::TearDown();
    }
    // The fixture's mFountain owns the system; the room node and the caller get a plain pointer,
    // valid until TearDown resets it.
    ParticleSystem* AddFountain(const KvVector3& at) {
        auto system = std::make_unique<ParticleSystem>();
        system->mName = "fountain";
        system->mDrawableKind = ParticleSystem::kKindPointList;
        system->mController.minimum = 0.0f;
        system->mController.maximum = 100.0f;
        system->mController.restartPending = 0;
        system->mWindowEnd = 100.0f;
        system->mEmissionStart = 0.0f;
        // Emission covers the first second and a particle lives for 10. Twelve frames reach 11 /
        // 30 = 0.37 s, so the system is still emitting and its first particles are still alive
        // when the tests look.
        system->mEmissionEnd = 1.0f;
        system->mBaseLife = 10.0f;
        system->mBaseSize = 0.15f;
        system->ApplyParameterText("colorRed=1\ncolorGreen=0\ncolorBlue=1\n");
        system->mLocalPosition = at;
        system->SetCapacity(30);
        auto points = std::make_unique<KvPointList>();
        // The point count equals the capacity, so 30 live particles have a point each. Change both
        // together.
        points->SetPointCount(30);
        system->SetPointList(std::move(points));
        mFountain = std::move(system);
        KvNode& node = gKvWorldScene->GetRoom(0)->mNode;
        node.AddChild(mFountain.get());
        node.UpdateTransform();
        return mFountain.get();
    }
    void Frames(ParticleSystem& system, int count) {
        for (int frame = 0; frame < count; ++frame) {
            // mFrame carries on from one call to the next, so controller time does not jump back
            // to zero when a test calls this again.
            system.mController.Apply(static_cast<float>(mFrame++) * kFrame);
            gOruGameMgr->Update();
        }
    }
    // How many of the system's live sparks in the frame show within a pixel of where the step put
    // them, and how many are in the frame.
    static int SparksShown(const KvGLRenderer& renderer, KvCamera& camera, const ParticleSystem& system,
                           int& inFrame) {
        int shown = 0;
        inFrame = 0;
        for (uint32_t i = 0; i < system.mLiveCount; ++i) {
            float screen[4];
            camera.ProjectToScreen(system.GetPointList()->mPoints[i].mVertex.mPosition, screen);
            // Points near the border are skipped so that the search around them stays in the
            // picture: x from 2 to 637 gives reads from 1 to 638, and y from 2 to 477 gives 1 to
            // 478. A negative coordinate would turn into a huge unsigned one below.
            if (screen[0] < 2.0f || screen[1] < 2.0f || screen[0] > 637.0f || screen[1] > 477.0f) {
                continue;
            }
            ++inFrame;
            bool lit = false;
            // Both loops stop at the first match, so a spark counts once however many of its nine
            // pixels are lit.
            for (int dy = -1; dy <= 1 && !lit; ++dy) {
                for (int dx = -1; dx <= 1 && !lit; ++dx) {
                    const auto x = static_cast<uint32_t>(std::lround(screen[0]) + dx);
                    const auto y = static_cast<uint32_t>(std::lround(screen[1]) + dy);
                    lit = IsSpark(renderer.ReadPresentedPixel(x, y));
                }
            }
            shown += lit ? 1 : 0;
        }
        return shown;
    }
    // The sample sparks' orange, over whatever the yard shows behind them.
    static bool IsSpark(uint32_t argb) {
        // Red must lead green by at least 30 and blue must stay low. 0xFFFF8C1E (255, 140, 30)
        // passes; white fails because 255 + 30 is above 255. Alpha is ignored.
        const uint32_t r = (argb >> 16) & 0xFF;
        const uint32_t g = (argb >> 8) & 0xFF;
        const uint32_t b = argb & 0xFF;
        return r >= 170 && g >= 60 && g + 30 <= r && b <= 90;
    }
    int mFrame = 0;
    std::unique_ptr<ParticleSystem> mFountain;
    KvNode* mEmitter = nullptr;
    std::unique_ptr<KvNode> mLoaded;
};

TEST_F(ParticlesGameTest, AParticleSystemOnARoomNodeEmitsAndDrawsInTheFrame) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    // Four units straight ahead of the camera set up in StartTraining.
    const KvVector3 at(-4.0f, -0.5f, 2.0f);
    ParticleSystem* system = AddFountain(at);
    Frames(*system, 12);
    EXPECT_GT(system->mLiveCount, 0u);
    EXPECT_TRUE(system->IsActive());
    TsDumpFrame(*renderer, "particles_training", true);
    KvCamera* camera = gOruDisplayMgr->GetMainCamera();
    ASSERT_NE(camera, nullptr);
    float screen[4];
    camera->ProjectToScreen(at, screen);
    const uint32_t magenta = KvPackColor(kMagenta);
    bool lit = false;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const auto x = static_cast<uint32_t>(std::lround(screen[0]) + dx);
            const auto y = static_cast<uint32_t>(std::lround(screen[1]) + dy);
            // The comparison is exact, so the colour set in AddFountain's parameter text and
            // kMagenta must agree.
            lit = lit || renderer->ReadPresentedPixel(x, y) == magenta;
        }
    }
    EXPECT_TRUE(lit) << "the sprites show at their emitter in the presented frame";
    // A corner pixel of another colour shows that the magenta found above is not simply filling
    // the frame.
    EXPECT_NE(renderer->ReadPresentedPixel(2, 2), magenta);
    EXPECT_NE(system->GetPointList()->mVertexBuffer, 0u);
}

TEST_F(ParticlesGameTest, UnderAutoServeTheParticlesRunButNothingIsDrawn) {
    ASSERT_NO_FATAL_FAILURE(StartTraining("-autoserve"));
    // The option is expected to select the headless renderer; the rest repeats the twelve frames
    // of the test above.
    EXPECT_NE(dynamic_cast<KvHeadlessRenderer*>(gKvRenderer), nullptr);
    ParticleSystem* system = AddFountain(KvVector3(-4.0f, -0.5f, 2.0f));
    Frames(*system, 12);
    EXPECT_GT(system->mLiveCount, 0u);
    EXPECT_EQ(system->GetPointList()->mVertexBuffer, 0u) << "no buffer was ever made to draw with";
}

TEST_F(ParticlesGameTest, TheSampleEmitterLoadsAsAModelEmitsInTheYardAndASavedCopyShowsItsSparksInPlace) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    mEmitter = dynamic_cast<KvNode*>(gIOruDisplayMgr->LoadPobModel(KvString("emitter_sparks.pob")));
    ASSERT_NE(mEmitter, nullptr) << "the sample emitter loads through the display";
    ASSERT_EQ(mEmitter->GetChildCount(), 1u);
    auto* sparks = dynamic_cast<ParticleSystem*>(mEmitter->GetChild(0));
    ASSERT_NE(sparks, nullptr);
    ASSERT_NE(sparks->GetPointList(), nullptr);
    // Two metres in front of the camera, clear of the yard's crates.
    mEmitter->SetLocalPosition(KvVector3(-6.0f, -0.5f, 2.2f));
    KvNode& room = gKvWorldScene->GetRoom(0)->mNode;
    room.AddChild(static_cast<KvTransformObject*>(mEmitter));
    room.UpdateTransform();
    // Controller time ends at 23 / 30 = 0.77 s.
    Frames(*sparks, 24);
    ASSERT_GT(sparks->mLiveCount, 10u);
    // The frame presented last shows the step before the last: one more frame without a step.
    gOruGameMgr->Update();
    TsDumpFrame(*renderer, "sample_sparks", true);
    KvCamera* camera = gOruDisplayMgr->GetMainCamera();
    ASSERT_NE(camera, nullptr);
    int inFrame = 0;
    const int shown = SparksShown(*renderer, *camera, *sparks, inFrame);
    EXPECT_GE(inFrame, 8);
    // At least three quarters of the sparks in the frame must show, worked out in whole numbers:
    // of 8, 6 pass (24 >= 24) and 5 do not (20 < 24).
    EXPECT_GE(4 * shown, 3 * inFrame) << shown << " of " << inFrame;
    EXPECT_FALSE(IsSpark(renderer->ReadPresentedPixel(2, 2)));

    // Saved with its node and read back, the emitter holds its sparks where they were and
    // draws them there in place of the one it was saved from.
    KvBinaryWriter saved;
    mEmitter->Write(saved);
    KvBinaryReader in(saved.Data(), saved.Size(), "yard.sav");
    mLoaded = std::make_unique<KvNode>();
    ASSERT_TRUE(mLoaded->Read(in)) << mLog.Text();
    ASSERT_EQ(mLoaded->GetChildCount(), 1u);
    auto* restored = dynamic_cast<ParticleSystem*>(mLoaded->GetChild(0));
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->mLiveCount, sparks->mLiveCount);
    // The original emitter is still loaded, so both sets of positions can be compared directly.
    for (uint32_t i = 0; i < sparks->mLiveCount; ++i) {
        EXPECT_EQ(restored->GetPointList()->mPoints[i].mVertex.mPosition,
                  sparks->GetPointList()->mPoints[i].mVertex.mPosition);
    }
    // The original comes off the room first; otherwise its sparks, at the same places, could pass
    // for those of the copy.
    room.RemoveChild(mEmitter);
    room.AddChild(static_cast<KvTransformObject*>(mLoaded.get()));
    room.UpdateTransform();
    // The game updates without a controller step, so the sparks stay where they were read back.
    // With the camera unmoved, the same number must fall inside the frame.
    gOruGameMgr->Update();
    TsDumpFrame(*renderer, "sample_sparks_loaded", true);
    int againInFrame = 0;
    const int again = SparksShown(*renderer, *camera, *restored, againInFrame);
    EXPECT_EQ(againInFrame, inFrame);
    EXPECT_GE(4 * again, 3 * againInFrame) << again << " of " << againInFrame;
}

} // namespace
