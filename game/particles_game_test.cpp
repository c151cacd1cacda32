#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "effects/particles/particle_system.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/device/headless_renderer.h"
#include "render/renderer/renderer.h"
#include "scene/objects/point_list.h"
#include "scene/objects/sub_mesh.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;
const KvColor kMagenta(1.0f, 0.0f, 1.0f, 1.0f);

// A fountain of still magenta sprites on the training yard's first room node, driven frame by
// frame by the test as the effect that owns it would.
class ParticlesGameTest : public TsRunningGameTest {
protected:
    void StartTraining(const char* commandLine) {
        ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis", commandLine));
        ASSERT_GT(gKvWorldScene->GetRoomCount(), 0);
        gIOruDisplayMgr->SetCameraPosition(KvVector3(-8.0f, -0.5f, 2.0f));
        gIOruDisplayMgr->SetCameraDirection(KvVector3(1.0f, 0.0f, 0.0f));
        gIOruDisplayMgr->SetCameraUp(KvVector3(0.0f, 0.0f, 1.0f));
        gIOruDisplayMgr->SetCameraFov(0.7853982f);
    }
    // The room node does not give back what a test adds to it when the game ends: the test keeps
    // the system and takes it off the node before the game goes.
    void TearDown() override {
        if (mFountain && gKvWorldScene && gKvWorldScene->GetRoomCount() > 0) {
            gKvWorldScene->GetRoom(0)->mNode.RemoveChild(mFountain.get());
        }
        mFountain.reset();
        TsRunningGameTest::TearDown();
    }
    ParticleSystem* AddFountain(const KvVector3& at) {
        auto system = std::make_unique<ParticleSystem>();
        system->mName = "fountain";
        system->mDrawableKind = ParticleSystem::kKindPointList;
        system->mController.minimum = 0.0f;
        system->mController.maximum = 100.0f;
        system->mController.restartPending = 0;
        system->mWindowEnd = 100.0f;
        system->mEmissionStart = 0.0f;
        system->mEmissionEnd = 1.0f;
        system->mBaseLife = 10.0f;
        system->mBaseSize = 0.15f;
        system->ApplyParameterText("colorRed=1\ncolorGreen=0\ncolorBlue=1\n");
        system->mLocalPosition = at;
        system->SetCapacity(30);
        auto points = std::make_unique<KvPointList>();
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
            system.mController.Apply(static_cast<float>(mFrame++) * kFrame);
            gOruGameMgr->Update();
        }
    }
    int mFrame = 0;
    std::unique_ptr<ParticleSystem> mFountain;
};

TEST_F(ParticlesGameTest, AParticleSystemOnARoomNodeEmitsAndDrawsInTheFrame) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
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
            lit = lit || renderer->ReadPresentedPixel(x, y) == magenta;
        }
    }
    EXPECT_TRUE(lit) << "the sprites show at their emitter in the presented frame";
    EXPECT_NE(renderer->ReadPresentedPixel(2, 2), magenta);
    EXPECT_NE(system->GetPointList()->mVertexBuffer, 0u);
}

TEST_F(ParticlesGameTest, UnderAutoServeTheParticlesRunButNothingIsDrawn) {
    ASSERT_NO_FATAL_FAILURE(StartTraining("-autoserve"));
    EXPECT_NE(dynamic_cast<KvHeadlessRenderer*>(gKvRenderer), nullptr);
    ParticleSystem* system = AddFountain(KvVector3(-4.0f, -0.5f, 2.0f));
    Frames(*system, 12);
    EXPECT_GT(system->mLiveCount, 0u);
    EXPECT_EQ(system->GetPointList()->mVertexBuffer, 0u) << "no buffer was ever made to draw with";
}

} // namespace
