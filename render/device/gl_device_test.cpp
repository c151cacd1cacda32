/*
 * Checks KvGLDevice against a real off-screen context: the formats it logs, the ones it refuses,
 * and the capped texture side. The fixture fetches the context before each test, and a failed
 * fetch ends the test before its body runs.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "platform/graphics/gl_context.h"
#include "render/device/gl_device.h"
#include "render/surfaces/surface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"

namespace {

class KvGLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        mContext = TsSharedGLContext(&error);
        ASSERT_NE(mContext, nullptr) << "no off-screen OpenGL context: " << error;
    }
    // Comes from a shared helper, and the fixture does not release it.
    PlatGLContext* mContext = nullptr;
};

TEST_F(KvGLDeviceTest, TheOffscreenContextListsItsSurfaceFormats) {
    KvGLDevice device;
    // LogSurfaceFormats asks the global device, so the test's own is swapped in for the call and
    // the earlier one put back before the local device goes out of scope.
    IKvTextureDevice* previous = gIKvTextureDevice;
    gIKvTextureDevice = &device;
    TsLogCapture log;
    LogSurfaceFormats();
    gIKvTextureDevice = previous;
    // The comparison is exact, so order counts. A1R5G5B5 is supported, as the next test shows, but
    // is not among the logged lines.
    const std::vector<std::string> expected = {
        "SURFACE FORMATS\n",
        "Format D3DFMT_R8G8B8 Supported\n",
        "Format D3DFMT_X8R8G8B8 Supported\n",
        "Format D3DFMT_A8R8G8B8 Supported\n",
        "Format D3DFMT_A4R4G4B4 Supported\n",
        "Format D3DFMT_R5G6B5 Supported\n",
    };
    EXPECT_EQ(log.Messages(), expected) << mContext->GetRendererName();
}

TEST_F(KvGLDeviceTest, TheDeviceTakesWhatGLHoldsAndNoMoreThanTheLargestCategorySide) {
    KvGLDevice device;
    EXPECT_TRUE(device.SupportsTextureFormat(KvDeviceFormat::A1R5G5B5));
    EXPECT_FALSE(device.SupportsTextureFormat(KvDeviceFormat::P8)) << "GL has no palette textures";
    EXPECT_FALSE(device.SupportsTextureFormat(KvDeviceFormat::DXT2));
    EXPECT_FALSE(device.SupportsTextureFormat(KvDeviceFormat::DXT4));
    EXPECT_FALSE(device.SupportsTextureFormat(KvDeviceFormat::None));
    const bool s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    for (KvDeviceFormat format : {KvDeviceFormat::DXT1, KvDeviceFormat::DXT3, KvDeviceFormat::DXT5}) {
        EXPECT_EQ(device.SupportsTextureFormat(format), s3tc) << KvDeviceFormatName(format);
    }
    // A driver limit above 2048 is needed here; otherwise the two checks below could pass without
    // the cap having worked.
    ASSERT_GT(device.GetDriverMaxTextureSize(), 2048) << "llvmpipe takes more than the cap";
    EXPECT_EQ(device.GetMaxTextureWidth(), 2048u);
    EXPECT_EQ(device.GetMaxTextureHeight(), 2048u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the probes leave no error behind";
}

} // namespace
