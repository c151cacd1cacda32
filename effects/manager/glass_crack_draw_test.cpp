#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/manager/glass_crack.h"
#include "foundation/maths/maths.h"
#include "framework/objects/clock.h"
#include "render/objects/effect_mesh.h"
#include "render/renderer/texture_mgr.h"
#include "testsupport/effects/glass_panes.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/render/offscreen_view.h"
#include "testsupport/render/png_file.h"
#include "testsupport/render/sample_texture_folder.h"

namespace {

constexpr uint32_t kCrackFrameSide = 128;
constexpr uint32_t kCrackFrameBlack = 0xFF000000u;

// A 2 x 2 pane three units before the camera, filling the middle third of a 128 x 128 frame,
// with the sample crack texture in a game folder of its own and a clock of 20 ms frames.
class GlassCrackDrawTest : public TsOffscreenViewTest {
protected:
    void SetUp() override {
        InitFastSqrtTables();
        std::string error;
        ASSERT_TRUE(OpenView(kCrackFrameSide, kCrackFrameBlack, &error)) << error << mLog.Text();
        gKvClock = &mClock;
        mClock.Update();
        mPane->mNode.mLocalPosition = KvVector3(3.0f, 0.0f, 0.0f);
        mPane->mNode.UpdateTransform();
    }
    void TearDown() override {
        mCrack.reset();
        gKvClock = nullptr;
        CloseView();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            mTime.AdvanceMs(20);
            mClock.Update();
            mCrack->Update();
        }
    }
    void DrawFrame() {
        ASSERT_TRUE(mRenderer->BeginFrame());
        ASSERT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
        mCamera->ResetSortedQueue();
        mCrack->Draw(mCamera.get());
        mCamera->FlushSortedQueue();
    }
    // The pixel where the pane point (y, z) shows.
    uint32_t PanePixel(float y, float z) const {
        float out[4];
        mCamera->ProjectToScreen(KvVector3(3.0f, y, z), out);
        return mRenderer->ReadPixel(static_cast<uint32_t>(out[0]), static_cast<uint32_t>(out[1]));
    }
    // Of the pane points on a grid within `radius` of its centre, those not showing the clear
    // colour.
    int LitWithin(float radius, int* total) const {
        int lit = 0;
        *total = 0;
        for (float y = -0.95f; y < 1.0f; y += 0.1f) {
            for (float z = -0.95f; z < 1.0f; z += 0.1f) {
                if (y * y + z * z > radius * radius) {
                    continue;
                }
                ++*total;
                lit += PanePixel(y, z) != kCrackFrameBlack;
            }
        }
        return lit;
    }
    void Dump(const char* tag) const {
        const char* prefix = std::getenv("TESS_FRAME_DUMP");
        if (!prefix) {
            return;
        }
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < kCrackFrameSide; ++y) {
            for (uint32_t x = 0; x < kCrackFrameSide; ++x) {
                pixels.push_back(mRenderer->ReadPixel(x, y));
            }
        }
        TsWritePng(std::string(prefix) + tag + ".png", kCrackFrameSide, kCrackFrameSide, pixels);
    }

    TsLogCapture mLog;
    TsSampleTextureFolder mFolder{TESS_SAMPLE_TEXTURES_DIR, {"cracked_glass.kvb"}};
    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    std::unique_ptr<TsGlassPane> mPane = TsGlassPane::Rectangle(2.0f, 2.0f);
    std::unique_ptr<GlassCrack> mCrack = std::make_unique<GlassCrack>();
};

// A pane hit in its centre shows the cracks over its tint in one draw; a second after the hit the
// hole opens from the centre and the clear colour shows through it, while the corners still hold.
TEST_F(GlassCrackDrawTest, AHitPaneShowsItsCracksThenTheClearColourThroughTheHole) {
    const KvVector3 centre;
    const KvVector3 shot(-1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(mCrack->Create(5, mPane->mPane, nullptr, 0.0f, 0.0f, &centre, &shot)) << mLog.Text();
    mRenderer->GetTextureMgr()->QueueSurfaces(2);
    Frames(1);
    DrawFrame();
    Dump("glass_crack_intact");
    EXPECT_EQ(mRenderer->mFrameTotals[KvRenderer::kPrimitivesDrawn], 1u) << "every shard in one draw";
    int total = 0;
    EXPECT_EQ(LitWithin(2.0f, &total), total) << "the whole pane shows";
    int tint = 0;
    int cracks = 0;
    for (float y = -0.95f; y < 1.0f; y += 0.05f) {
        for (float z = -0.95f; z < 1.0f; z += 0.05f) {
            const uint32_t p = PanePixel(y, z);
            const uint32_t red = (p >> 16) & 0xFFu;
            const uint32_t blue = p & 0xFFu;
            tint += red > 90 && blue > red;
            cracks += p != kCrackFrameBlack && red < 70;
        }
    }
    EXPECT_GT(tint, 400) << "the pale glass";
    EXPECT_GT(cracks, 40) << "the dark cracks";
    EXPECT_EQ(mRenderer->ReadPixel(4, 4), kCrackFrameBlack) << "nothing beside the pane";

    Frames(74);
    DrawFrame();
    Dump("glass_crack_holed");
    const int inner = LitWithin(0.5f, &total);
    EXPECT_LT(inner, total / 2) << "the hole shows the clear colour: " << inner << " of " << total;
    EXPECT_NE(PanePixel(0.92f, 0.92f), kCrackFrameBlack) << "a corner still holds";
    EXPECT_NE(PanePixel(-0.92f, 0.92f), kCrackFrameBlack);
}

} // namespace
