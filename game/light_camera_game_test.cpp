#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/lights/light.h"
#include "render/lights/light_mgr.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/primitive_drawer.h"
#include "render/renderer/sorted_draw_queue.h"
#include "scene/objects/sub_mesh.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/shared_gl_context.h"

namespace {

class LightCameraGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        ASSERT_NE(context, nullptr) << error;
        OruDisplayMgr::UseOffscreenContext(context);
        ASSERT_EQ(StartGame(""), 0) << mLog.Text();
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruGameMgr->Start();
    }
    // A kind-4 quad two units across, ten ahead of the main camera, facing it, drawn lit.
    void DrawLitQuad(KvCamera& camera) {
        const KvVector3 centre = camera.mWorldPosition + 10.0f * camera.mDirection;
        const KvVector3 right = camera.mRightAxis;
        const KvVector3 up = camera.mUp;
        const KvVector3 corners[4] = {centre - right + up, centre + right + up, centre + right - up,
                                      centre - right - up};
        const KvVector3 normal = camera.mDirection.Negated();
        const uint32_t grey = 0xFF808080u;
        std::vector<uint8_t> bytes;
        for (const KvVector3& p : corners) {
            const float words[6] = {p.x, p.y, p.z, normal.x, normal.y, normal.z};
            const size_t at = bytes.size();
            bytes.resize(at + 36, 0);
            std::memcpy(&bytes[at], words, sizeof words);
            std::memcpy(&bytes[at + 24], &grey, 4);
        }
        static const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        IKvDrawDevice* device = mRenderer->GetDrawDevice();
        KvSubMesh mesh;
        mesh.mVertexKind = 4;
        mesh.mVertexBuffer = device->CreateVertexBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
        mesh.mIndexBuffer = device->CreateIndexBuffer(indices, sizeof indices);
        mesh.mVertexCount = 4;
        mesh.mTriangleCount = 2;
        mesh.mLightingMode = 3;
        camera.ApplyToRenderer();
        const KvMatrix44 identity;
        mRenderer->SetWorldTransform(&identity);
        mRenderer->GetPrimitiveDrawer()->BindSubMesh(mesh);
        mRenderer->DrawSubMesh(mesh, 0);
        device->ReleaseBuffer(mesh.mVertexBuffer);
        device->ReleaseBuffer(mesh.mIndexBuffer);
    }

    KvGLRenderer* mRenderer = nullptr;
};

TEST_F(LightCameraGameTest, TheDisplaysMainCameraSeesTheFrameBetweenOneAndAThousand) {
    KvCamera* camera = gOruDisplayMgr->GetMainCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->mNearClip, 1.0f);
    EXPECT_EQ(camera->mFarClip, 1000.0f);
    EXPECT_FLOAT_EQ(camera->mFieldOfView, 0.7853982f);
    EXPECT_EQ(camera->mViewport.mRight, 640.0f);
    EXPECT_EQ(camera->mViewport.mBottom, 480.0f);
    gOruGameMgr->Update();
    float screen[4] = {};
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
    lamp.mLocalPosition = camera.mWorldPosition + 5.0f * camera.mDirection;
    lamp.UpdateTransform();
    camera.PushLight(&lamp);
    EXPECT_TRUE(lights->IsSlotUsed(0));
    gOruGameMgr->Update();
    DrawLitQuad(camera);
    const uint32_t lit = mRenderer->ReadPixel(320, 240);
    // The grey vertex colour times the white light: each corner sees it at N·L = 5 / sqrt(27).
    const float expected = 128.0f * 5.0f / std::sqrt(27.0f);
    EXPECT_NEAR(static_cast<float>((lit >> 8) & 0xFF), expected, 2.0f) << std::hex << lit;
    EXPECT_EQ(camera.PopLight(), &lamp);
    EXPECT_FALSE(lights->IsSlotUsed(0));
}

class GameQueuedDrawable : public KvSortedDrawable {
public:
    void DrawSorted(KvCamera& /*camera*/, const KvMatrix44& /*transform*/) override { ++mDrawn; }
    int mDrawn = 0;
};

TEST_F(LightCameraGameTest, EachFrameEmptiesTheMainCamerasSortedQueueBeforeTheScene) {
    KvCamera& camera = *gOruDisplayMgr->GetMainCamera();
    GameQueuedDrawable stale;
    EXPECT_EQ(camera.QueueSorted(0, &stale, 0), 1u);
    gOruGameMgr->Update();
    EXPECT_EQ(stale.mDrawn, 0) << "queued outside the frame: dropped at its start";
    EXPECT_EQ(camera.mSortedQueue->GetCount(), 0u);
}

} // namespace
