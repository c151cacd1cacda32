/*
 * Runs the renderer on a shared off-screen context and reads pixels back to check a frame's life
 * from creation to release. Each test builds its own renderer on the fixture's borrowed context,
 * and the captured log supplies the messages to compare. Both tests also watch the global texture
 * device pointer, which Create replaces and which must be the default again afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/device/gl_renderer.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"

namespace {

class KvGLRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        mContext = TsSharedGLContext(&error);
        // A fatal failure in SetUp makes gtest skip the test body, so no renderer is built on a
        // null context.
        ASSERT_NE(mContext, nullptr) << "no off-screen OpenGL context: " << error;
    }
    PlatGLContext* mContext = nullptr;
    TsLogCapture mLog;
};

TEST_F(KvGLRendererTest, AnOffscreenFrameClearsToTheClearColourAndBecomesTheSurfacesDevice) {
    KvGLRenderer renderer(16, 8, mContext);
    ASSERT_TRUE(renderer.Create(nullptr, KvGLRenderer::kOffscreen)) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("SURFACE FORMATS\n"));
    EXPECT_TRUE(mLog.Contains("Format D3DFMT_R5G6B5 Supported\n"));
    EXPECT_NE(gIKvTextureDevice, &KvDefaultTextureDevice::Instance());
    EXPECT_EQ(gIKvTextureDevice->GetMaxTextureWidth(), 2048u);

    renderer.mClearColor = 0xFF336699;
    ASSERT_TRUE(renderer.BeginFrame());
    ASSERT_TRUE(renderer.Clear(0));
    EXPECT_EQ(renderer.ReadPixel(0, 0), 0xFF336699u);
    // (0, 0) and (15, 7) are opposite corners of the 16 x 8 frame, so a clear that covers only
    // part of it shows.
    EXPECT_EQ(renderer.ReadPixel(15, 7), 0xFF336699u);
    EXPECT_TRUE(renderer.EndFrame(nullptr, true));

    // Without the colour target only depth is cleared.
    renderer.mClearColorTarget = 0;
    // The colour differs from the first clear's, so a colour write that slips through would change
    // the pixel read next.
    renderer.mClearColor = 0x80FF0000;
    ASSERT_TRUE(renderer.Clear(0));
    EXPECT_EQ(renderer.ReadPixel(3, 3), 0xFF336699u);
    EXPECT_EQ(renderer.ReadPixel(16, 0), 0u) << "outside the frame";

    EXPECT_NE(renderer.GetDrawDevice(), nullptr);
    EXPECT_NE(renderer.GetMaterialState(), nullptr);
    EXPECT_TRUE(renderer.SupportsRangeFog());
    renderer.Destroy();
    EXPECT_FALSE(renderer.IsCreated());
    EXPECT_EQ(renderer.GetDrawDevice(), nullptr) << "the parts go with the device";
    EXPECT_EQ(renderer.GetMaterialState(), nullptr);
    EXPECT_EQ(gIKvTextureDevice, &KvDefaultTextureDevice::Instance());
}

TEST_F(KvGLRendererTest, ACreateThatFailsPartWayReleasesWhatItMade) {
    // A size of 0 x 0 makes the frame step fail after the context is already in hand.
    KvGLRenderer renderer(0, 0, mContext);
    EXPECT_FALSE(renderer.Create(nullptr, KvGLRenderer::kOffscreen));
    EXPECT_TRUE(mLog.Contains("KvGLRenderer::Create: the off-screen frame of 0 x 0 is not complete"));
    EXPECT_FALSE(renderer.IsCreated());
    EXPECT_EQ(gIKvTextureDevice, &KvDefaultTextureDevice::Instance());
    EXPECT_EQ(renderer.GetDrawDevice(), nullptr);
    EXPECT_EQ(renderer.GetMaterialState(), nullptr);
    EXPECT_EQ(renderer.GetFogState(), nullptr);
    EXPECT_EQ(renderer.ReadPixel(0, 0), 0u);
    EXPECT_FALSE(renderer.Clear(0));
}

} // namespace
