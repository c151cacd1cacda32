/*
 * Runs the game off-screen and checks its main camera: the projection, the lighting of a quad and
 * the emptying of the sorted queue. The fixture starts the game before each test, so the global
 * managers are ready. A test runs a frame with Update, then inspects the camera or draws a quad
 * over the frame and reads back the centre pixel. Lights and drawables handed to the camera are
 * locals of the test, so they must be off it before the test returns.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/lights/light.h"
#include "render/lights/light_mgr.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/primitive_drawer.h"
#include "render/renderer/sorted_draw_queue.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/render/facing_quad.h"

namespace {

class LightCameraGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        // A fatal failure inside a helper returns only from that helper; the wrapper stops SetUp
        // as well.
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruGameMgr->Start();
    }
    // A grey quad two units across, ten ahead of the main camera, facing it, drawn lit.
    void DrawLitQuad(KvCamera& camera) {
        camera.ApplyToRenderer();
        // The quad is placed in world coordinates already, so the world transform must leave it
        // where it is.
        const KvMatrix44 identity;
        mRenderer->SetWorldTransform(&identity);
        TsDrawFacingQuad(*mRenderer, camera, camera.mWorldPosition + 10.0f * camera.mDirection, 1.0f,
                         0xFF808080u, 3);
    }

    KvGLRenderer* mRenderer = nullptr;
};

TEST_F(LightCameraGameTest, TheDisplaysMainCameraSeesTheFrameBetweenOneAndAThousand) {
    KvCamera* camera = gOruDisplayMgr->GetMainCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->mNearClip, 0.1f);
    EXPECT_EQ(camera->mFarClip, 1000.0f);
    // A quarter of pi, 45 degrees.
    EXPECT_FLOAT_EQ(camera->mFieldOfView, 0.7853982f);
    EXPECT_EQ(camera->mViewport.mRight, 640.0f);
    EXPECT_EQ(camera->mViewport.mBottom, 480.0f);
    gOruGameMgr->Update();
    float screen[4] = {};
    // A point on the view axis lands in the middle of the viewport at whatever depth: 640 / 2 =
    // 320 and 480 / 2 = 240.
    camera->ProjectToScreen(camera->mWorldPosition + 50.0f * camera->mDirection, screen);
    EXPECT_NEAR(screen[0], 320.0f, 1e-3f);
    EXPECT_NEAR(screen[1], 240.0f, 1e-3f);
}

TEST_F(LightCameraGameTest, ALightPushedOnTheMainCameraLightsTheGamesFrame) {
    KvCamera& camera = *gOruDisplayMgr->GetMainCamera();
    KvLightMgr* lights = gKvRenderer->GetLightMgr();
    ASSERT_NE(lights, nullptr);
    gOruGameMgr->Update();
    DrawLitQuad(camera);
    EXPECT_EQ(mRenderer->ReadPixel(320, 240), 0xFF000000u) << "lit, with no light: black";

    KvLight lamp;
    lamp.mKind = KvLight::kPoint;
    lamp.mAmbient = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
    lamp.mRange = 50.0f;
    // Halfway to the quad, so 5 from its plane; a corner one unit off on both axes is sqrt(25 + 1
    // + 1) = 5.2 away, well within the range of 50.
    lamp.mLocalPosition = camera.mWorldPosition + 5.0f * camera.mDirection;
    lamp.UpdateTransform();
    camera.PushLight(&lamp);
    EXPECT_TRUE(lights->IsSlotUsed(0));
    gOruGameMgr->Update();
    DrawLitQuad(camera);
    const uint32_t lit = mRenderer->ReadPixel(320, 240);
    // The grey vertex colour times the white light: each corner sees it at N·L = 5 / sqrt(27).
    const float expected = 128.0f * 5.0f / std::sqrt(27.0f);
    // About 123.2. Lighting worked out at the centre itself would give the full 128, outside the
    // tolerance.
    EXPECT_NEAR(static_cast<float>((lit >> 8) & 0xFF), expected, 2.0f) << std::hex << lit;
    EXPECT_EQ(camera.PopLight(), &lamp);
    EXPECT_FALSE(lights->IsSlotUsed(0));
}

class GameQueuedDrawable : public KvSortedDrawable {
public:
    void DrawSorted(KvCamera& /*camera*/, const KvMatrix44& /*transform*/, uint32_t /*drawMode*/) override {
        ++mDrawn;
    }
    int mDrawn = 0;
};

TEST_F(LightCameraGameTest, EachFrameEmptiesTheMainCamerasSortedQueueBeforeTheScene) {
    KvCamera& camera = *gOruDisplayMgr->GetMainCamera();
    GameQueuedDrawable stale;
    EXPECT_EQ(camera.QueueSorted(0, &stale, 0), 1u);
    gOruGameMgr->Update();
    // A queue drawn and then emptied would also count zero, so the draw counter is what shows the
    // entry was dropped.
    EXPECT_EQ(stale.mDrawn, 0) << "queued outside the frame: dropped at its start";
    EXPECT_EQ(camera.mSortedQueue->GetCount(), 0u);
}

} // namespace
