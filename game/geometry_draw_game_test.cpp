/*
 * Draws a box through the running game's renderer and checks, by reading pixels back, that it
 * covers the screen square its vertices project to. The fixture hands over a shared off-screen
 * context, starts the game and keeps gKvRenderer under its GL type. The test places the box from
 * the camera's world pose, gets the expected edges from ProjectToScreen, then compares them with
 * sampled pixels and the frame counters.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "game/oru_game_mgr.h"
#include "render/batches/render_batch.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/geometry_drawer.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/shared_gl_context.h"

namespace {

class GeometryDrawGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        ASSERT_NE(context, nullptr) << error;
        // Handed over before StartGame, so the starting game already finds the context in place.
        OruDisplayMgr::UseOffscreenContext(context);
        ASSERT_EQ(StartGame(""), 0) << mLog.Text();
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruGameMgr->Start();
    }

    KvGLRenderer* mRenderer = nullptr;
};

// The game draws geometry through the renderer's drawer: a built cube ten units ahead of the
// main camera, turned with it, fills the square its nearest face projects to and nothing around
// it, in one batch.
TEST_F(GeometryDrawGameTest, ABuiltCubeAheadOfTheMainCameraCoversItsProjectedSquare) {
    EXPECT_EQ(KvGeometryObject::GetRenderHooks().mDraw, &KvGeometryDrawer::Draw);
    KvCamera& camera = *gOruDisplayMgr->GetMainCamera();
    gOruGameMgr->Update();

    KvGeometryObject cube;
    cube.BuildBox(1.0f, 1.0f, 1.0f);
    cube.mLocalPosition = camera.mWorldPosition + 10.0f * camera.mDirection;
    cube.mLocalRotation = camera.mWorldRotation;
    // Both windings show: which way the builder turns its faces is not what this looks at.
    cube.GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
    // Must follow the writes to the local pose: the projection below reads the world rotation and
    // position.
    cube.UpdateTransform();

    // The extents start inside out, so the first vertex replaces all four.
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const KvVector3& p : cube.mPositions) {
        KvVector3 world;
        Matrix33TimesVector3(world, cube.mWorldRotation, p);
        float screen[4];
        camera.ProjectToScreen(world + cube.mWorldPosition, screen);
        left = std::min(left, screen[0]);
        right = std::max(right, screen[0]);
        top = std::min(top, screen[1]);
        bottom = std::max(bottom, screen[1]);
    }
    ASSERT_GT(right - left, 20.0f) << "the cube is on the screen";

    camera.ApplyToRenderer();
    // Zeroed right before the draw, so the totals of 1 below count this cube alone.
    mRenderer->ZeroFrameCounters();
    cube.Draw(&camera, 0);
    ASSERT_EQ(cube.mBatches.size(), 1u);
    EXPECT_EQ(mRenderer->mFrameTotals[KvRenderer::kModelsDrawn], 1u);
    EXPECT_EQ(mRenderer->mFrameTotals[KvRenderer::kPrimitivesDrawn], 1u) << "one draw call";

    const auto at = [&](float x, float y) {
        return mRenderer->ReadPixel(static_cast<uint32_t>(std::lround(x)),
                                    static_cast<uint32_t>(std::lround(y)));
    };
    const uint32_t white = 0xFFFFFFFFu;
    // Taken near the frame's corner, outside the square. It must differ from white, or the checks
    // outside the edges would prove nothing.
    const uint32_t background = at(2.0f, 2.0f);
    ASSERT_NE(background, white);
    const float midX = (left + right) / 2.0f;
    const float midY = (top + bottom) / 2.0f;
    EXPECT_EQ(at(midX, midY), white);
    // A positive inset samples inside each edge, a negative one outside. With left 300 and right
    // 340, inset 3 reads x 303 and 337 and expects white; inset -3 reads 297 and 343 and expects
    // background.
    for (float inset : {3.0f, -3.0f}) {
        const uint32_t expected = inset > 0.0f ? white : background;
        EXPECT_EQ(at(left + inset, midY), expected) << "left edge, inset " << inset;
        EXPECT_EQ(at(right - inset, midY), expected) << "right edge, inset " << inset;
        EXPECT_EQ(at(midX, top + inset), expected) << "top edge, inset " << inset;
        EXPECT_EQ(at(midX, bottom - inset), expected) << "bottom edge, inset " << inset;
    }

    cube.ReleaseDeviceBuffers();
    EXPECT_TRUE(cube.mBatches.empty());
}

} // namespace
