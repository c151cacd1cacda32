#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "effects/manager/simple_shadows.h"
#include "foundation/maths/maths.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/geometry_drawer.h"
#include "render/renderer/texture_mgr.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/offscreen_view.h"
#include "testsupport/render/sample_texture_folder.h"

namespace {

constexpr uint32_t kShadowFrameSide = 128;
constexpr uint32_t kShadowWallWhite = 0xFFFFFFFFu;

int ShadowBrightness(uint32_t argb) {
    return static_cast<int>((argb >> 16) & 255u) + static_cast<int>((argb >> 8) & 255u) +
           static_cast<int>(argb & 255u);
}

// The foot shadows of a soldier standing on a white wall three units before the camera (the wall
// is his ground: its normal faces the camera), drawn off-screen with the sample shadow texture.
class SimpleShadowDrawTest : public TsOffscreenViewTest {
protected:
    void SetUp() override {
        InitFastSqrtTables();
        std::string error;
        ASSERT_TRUE(OpenView(kShadowFrameSide, kShadowWallWhite, &error)) << error << mLog.Text();
        KvGeometryDrawer::Install();
        mShadows = std::make_unique<SimpleShadowRenderer>();
        mSoldier.mLocalPosition = KvVector3(3.0f, 0.0f, 0.0f);
        mSoldier.UpdateTransform();
    }
    void TearDown() override {
        mShadows.reset();
        KvGeometryObject::SetRenderHooks(KvGeometryRenderHooks{});
        CloseView();
    }
    // Both feet 0.6 to either side of him along world y, so the two strips make one band across
    // the frame; his ground's normal faces the camera.
    void DrawFrame() {
        ASSERT_TRUE(mRenderer->BeginFrame());
        ASSERT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
        mRenderer->GetTextureMgr()->QueueSurfaces(2);
        SimpleShadowRequest request;
        request.mNode = &mSoldier;
        request.mGroundPoint = KvVector3(3.02f, 0.0f, 0.0f);
        request.mGroundNormal = KvVector3(-1.0f, 0.0f, 0.0f);
        request.mLeftFoot = KvVector3(3.0f, 0.6f, 0.0f);
        request.mRightFoot = KvVector3(3.0f, -0.6f, 0.0f);
        mShadows->DrawSimple(mCamera.get(), &request, 1);
    }
    // The wall's pixel at (y, z).
    int At(float y, float z) const {
        float out[4];
        mCamera->ProjectToScreen(KvVector3(3.0f, y, z), out);
        return ShadowBrightness(
            mRenderer->ReadPixel(static_cast<uint32_t>(out[0]), static_cast<uint32_t>(out[1])));
    }

    TsLogCapture mLog;
    TsSampleTextureFolder mFolder{TESS_SAMPLE_TEXTURES_DIR, {SimpleShadowRenderer::kTexture}};
    std::unique_ptr<SimpleShadowRenderer> mShadows;
    KvNode mSoldier;
};

// The strip is darkest along its middle and fades to the bare wall at its rims and at the foot's
// end, as its picture does: a strip drawn at one even darkness would have hard edges.
TEST_F(SimpleShadowDrawTest, AFootShadowIsDarkestAlongItsMiddleAndFadesToItsRims) {
    DrawFrame();
    ReadFrame("simple_shadow_strip");
    const int bare = At(0.0f, 0.6f);
    const int middle = At(0.3f, 0.0f);
    EXPECT_EQ(bare, 3 * 255) << "the wall beside the strip is untouched";
    EXPECT_LT(middle, bare - 150) << "the strip's middle is dark";
    // Three quarters of the way out to its rim the texture's fade leaves the wall nearly bare.
    const int nearRim = At(0.3f, 0.15f);
    EXPECT_GT(nearRim, middle + 100) << nearRim << " against the middle's " << middle;
    EXPECT_LT(nearRim, bare) << "but still shaded";
    // Towards the foot's end, along the strip, it fades too.
    const int nearEnd = At(0.68f, 0.0f);
    EXPECT_GT(nearEnd, middle + 100) << nearEnd << " against the middle's " << middle;
}

} // namespace
