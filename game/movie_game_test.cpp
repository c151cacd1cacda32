#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/materials/layered_material.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "sound/device/media_player.h"
#include "sound/device/sound_mgr_pc.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/loopback_audio.h"

namespace {

// The running game drawing off-screen on the sample data, with a movie player of the game's
// sound device.
class MovieGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
    }
    // A quad over the middle of the screen (in fractions of it, from the top left) showing the
    // movie's part of the surface, the surface's first row at the top.
    void BuildQuad(KvSurface* surface, float width, float height) {
        mQuad.ReplaceMaterial(KvLayeredMaterial::MakeEmpty());
        mQuad.SetTriangleCount(2);
        mQuad.mPrimitiveCount = 2;
        mQuad.SetVertexCount(4);
        const float positions[4][2] = {{0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}, {0.25f, 0.25f}};
        const float u = width / static_cast<float>(surface->mWidth);
        const float v = height / static_cast<float>(surface->mHeight);
        const float texCoords[4][2] = {{0.0f, v}, {u, v}, {u, 0.0f}, {0.0f, 0.0f}};
        for (uint32_t i = 0; i < 4; ++i) {
            mQuad.mVertices[i].mPosition = KvVector3(positions[i][0], positions[i][1], 0.0f);
            mQuad.SetTexCoordFrom(i, texCoords[i], 0);
            mQuad.SetVertexIndex(i, i);
        }
        mQuad.SetPackedColorAll(0xFFFFFFFFu);
        const KvVector3 normal(0.0f, 0.0f, 1.0f);
        mQuad.SetTriangle(0, 0, 2, 3, normal, 0.0f);
        mQuad.SetTriangle(1, 0, 1, 2, normal, 0.0f);
        mQuad.GetMaterial()->AddLayer(mRenderer->GetTextureCLayer(surface, 0, 0, 0));
        mQuad.GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
        mQuad.UpdateTransform();
    }
    void DrawFrame() {
        KvCamera* camera = gOruDisplayMgr->GetMainCamera();
        camera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        camera->mNearClip = 1.0f;
        camera->mSorted = 0;
        camera->UpdateTransform();
        mRenderer->mClearColor = 0xFF000000u;
        mRenderer->BeginFrame();
        mRenderer->Clear(0);
        camera->ApplyToRenderer();
        mQuad.Draw(camera, 3);
    }
    // The frame's pixel as 0xRRGGBB.
    uint32_t At(uint32_t x, uint32_t y) const { return mRenderer->ReadPixel(x, y) & 0xFFFFFFu; }

    KvGLRenderer* mRenderer = nullptr;
    KvColorMesh mQuad;
};

TEST_F(MovieGameTest, TheSampleMoviePlaysOntoASurfaceOfTheRendererAndShowsInTheFrame) {
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    KvSurface* surface =
        mRenderer->GetTextureMgr()->CreateScratchSurface(256, 128, 3, kKvSurfaceFormat_A8R8G8B8);
    ASSERT_NE(surface, nullptr);
    {
        KvMediaPlayer player(&KvSoundMgrPC::Instance());
        player.SetFrameWait(std::chrono::seconds(10));
        ASSERT_TRUE(player.Open("test_pattern.avi", surface)) << mLog.Text();
        EXPECT_TRUE(player.HasSound()) << "on the game's sound device";
        ASSERT_TRUE(player.Update());
        BuildQuad(surface, 160.0f, 120.0f);
        DrawFrame();
        TsDumpFrame(*mRenderer, "movie_first");
        // The quad covers [160, 480) x [120, 360): two pixels of the frame to one of the movie.
        // Its eight bars of 40 pixels, white to black; the white bar crosses them from the top.
        const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                  0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(At(180 + 40 * i, 240), bars[i]) << "bar " << i;
        }
        EXPECT_EQ(At(420, 124), 0xFFFFFFu) << "the white bar over the blue one, at the top";
        EXPECT_EQ(At(100, 240), 0x000000u) << "outside the quad";
        mRenderer->EndFrame(gOruDisplayMgr->GetMainCamera(), true);

        // Half a second on, the fourth picture: the white bar is a quarter of the way down.
        mClock.AdvanceMs(500);
        ASSERT_TRUE(player.Update());
        DrawFrame();
        TsDumpFrame(*mRenderer, "movie_later");
        EXPECT_EQ(At(420, 124), bars[6]) << "the top of the blue bar shows again";
        EXPECT_EQ(At(420, 124 + 60), 0xFFFFFFu) << "the white bar, 30 rows of the movie down";
        const std::vector<float> heard =
            TsRenderLoopback(*KvSoundMgrPC::Instance().GetDevice(), kTsLoopbackRate / 5);
        EXPECT_GT(TsLevels(heard, kTsLoopbackRate / 20, heard.size() / 2).left, 0.1) << "its tone";
        mRenderer->EndFrame(gOruDisplayMgr->GetMainCamera(), true);
    }
    // The quad's texture layer holds the surface too.
    mQuad.GetMaterial()->ClearLayers();
    mRenderer->GetTextureMgr()->ReleaseSurface(surface);
}

} // namespace
