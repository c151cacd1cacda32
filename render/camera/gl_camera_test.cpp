/*
 * Draws camera-facing quads through a real GL renderer into a small off-screen frame and checks
 * the pixels read back. Each frame is begun, cleared, given the camera and an identity world
 * transform, then drawn and read. This ties the camera's arithmetic to the actual picture: where a
 * point projects, how a pushed light shades, and what happens past eight lights.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/maths/matrix44.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/light.h"
#include "render/materials/layered_material.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/primitive_drawer.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/facing_quad.h"
#include "testsupport/render/offscreen_view.h"

namespace {

constexpr uint32_t kCameraSide = 64;
constexpr uint32_t kCameraBackground = 0xFF000000u;

// A 64 x 64 off-screen frame seen through a camera at the origin that looks along world x with
// world z up (so screen right is world -y).
class KvGLCameraTest : public TsOffscreenViewTest {
protected:
    // When the view cannot be opened the assertion skips the test body, but TearDown still runs,
    // so CloseView is also reached after a failed open.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(OpenView(kCameraSide, kCameraBackground, &error)) << error << mLog.Text();
    }
    void TearDown() override { CloseView(); }
    // The camera is applied anew for each frame, after the clear. The identity world transform
    // makes the quad's coordinates world coordinates, the same ones ProjectToScreen takes.
    void BeginFrame() {
        ASSERT_TRUE(mRenderer->BeginFrame());
        ASSERT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
        const KvMatrix44 identity;
        mRenderer->SetWorldTransform(&identity);
    }
    // In these tests a lighting value of 0 shows the plain vertex colour and 3 lets the pushed
    // lights act on it.
    void DrawQuad(const KvVector3& centre, float half, uint32_t argb, uint32_t lighting) {
        TsDrawFacingQuad(*mRenderer, *mCamera, centre, half, argb, lighting);
    }
    // The cast drops the fraction, so a projected position of 37.9 reads pixel 37.
    uint32_t Pixel(float x, float y) const {
        return mRenderer->ReadPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }
    // The position is set before UpdateTransform, which carries it into the world placement. The
    // caller owns the light and must pop it before letting it go, since the camera keeps a plain
    // pointer.
    static std::unique_ptr<KvLight> PointLight(const KvVector3& at, const KvColor& diffuse) {
        auto light = std::make_unique<KvLight>();
        light->mKind = KvLight::kPoint;
        light->mDiffuse = diffuse;
        light->mAmbient = KvColor(0.1f, 0.1f, 0.1f, 1.0f);
        light->mRange = 100.0f;
        light->mLocalPosition = at;
        light->UpdateTransform();
        return light;
    }

    TsLogCapture mLog;
};

// Shifts of 24, 16, 8 and 0 pick alpha, red, green and blue.
int CameraPixelChannel(uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xFF);
}

TEST_F(KvGLCameraTest, AQuadPlacedWhereTheCameraProjectsLandsOnThatPixel) {
    const KvVector3 spots[] = {{10.0f, 2.0f, 1.0f}, {20.0f, -5.0f, -3.0f}, {8.0f, 0.0f, 0.0f}};
    for (const KvVector3& spot : spots) {
        BeginFrame();
        // The half size grows with the distance, 0.3 at 10 and 0.6 at 20, so each quad covers the
        // same few pixels and the probes 5 pixels away always fall beside it.
        DrawQuad(spot, 0.03f * spot.x, 0xFF20C040u, 0);
        float screen[4] = {};
        mCamera->ProjectToScreen(spot, screen);
        // The bounds keep the probes 5 pixels to the right and 5 above inside the 64-pixel frame.
        ASSERT_GE(screen[0], 6.0f);
        ASSERT_LT(screen[0], 58.0f);
        EXPECT_EQ(Pixel(screen[0], screen[1]), 0xFF20C040u) << spot;
        EXPECT_EQ(Pixel(screen[0] + 5.0f, screen[1]), kCameraBackground) << spot;
        EXPECT_EQ(Pixel(screen[0], screen[1] - 5.0f), kCameraBackground) << spot;
    }
}

TEST_F(KvGLCameraTest, APushedPointLightLightsTheQuadAsTheFixedFunctionFormulaSays) {
    const auto lamp = PointLight(KvVector3(5.0f, 0.0f, 0.0f), KvColor(0.8f, 0.6f, 0.4f, 1.0f));
    mCamera->PushLight(lamp.get());
    BeginFrame();
    const float half = 0.3f;
    DrawQuad(KvVector3(10.0f, 0.0f, 0.0f), half, 0xFF808080u, 3);
    // Every corner sees the light alike: N·L = 5 / sqrt(25 + 2 half²), attenuation 1 (terms 1,
    // 0, 0) within range; the vertex colour is the material, no global ambient.
    const float material = 128.0f / 255.0f;
    const float facing = 5.0f / std::sqrt(25.0f + 2.0f * half * half);
    const float diffuse[3] = {0.8f, 0.6f, 0.4f};
    const uint32_t pixel = Pixel(32.0f, 32.0f);
    EXPECT_EQ(CameraPixelChannel(pixel, 24), 255);
    for (int c = 0; c < 3; ++c) {
        // With half = 0.3 the facing term is about 0.996, so red comes to 128 * (0.8 * 0.996 +
        // 0.1), about 115, green to about 89 and blue to about 64. The tolerance of 2 allows for
        // rounding on the way to the pixel.
        const float expected = std::fmin(1.0f, material * (diffuse[c] * facing + 0.1f)) * 255.0f;
        EXPECT_NEAR(CameraPixelChannel(pixel, 16 - 8 * c), expected, 2.0f) << "channel " << c;
    }
    mCamera->PopLight();
    BeginFrame();
    DrawQuad(KvVector3(10.0f, 0.0f, 0.0f), half, 0xFF808080u, 3);
    EXPECT_EQ(Pixel(32.0f, 32.0f), 0xFF000000u) << "no light, no ambient: black";
    BeginFrame();
    DrawQuad(KvVector3(10.0f, 0.0f, 0.0f), half, 0xFF808080u, 0);
    EXPECT_EQ(Pixel(32.0f, 32.0f), 0xFF808080u) << "unlit: the vertex colour";
}

// Eight lights of 0.05 add up to at most 0.4 on the white quad, so no channel is saturated. A
// ninth light of full white would therefore show clearly if it were counted.
TEST_F(KvGLCameraTest, ANinthLightChangesNoPixel) {
    std::vector<std::unique_ptr<KvLight>> lights;
    for (int i = 0; i < 8; ++i) {
        lights.push_back(PointLight(KvVector3(5.0f, static_cast<float>(i) - 4.0f, 1.0f),
                                    KvColor(0.05f, 0.05f, 0.05f, 1.0f)));
        lights.back()->mAmbient = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
        mCamera->PushLight(lights.back().get());
    }
    const auto readFrame = [&] {
        BeginFrame();
        DrawQuad(KvVector3(10.0f, 0.0f, 0.0f), 2.0f, 0xFFFFFFFFu, 3);
        std::vector<uint32_t> frame;
        // Every third pixel in both directions gives 22 * 22 = 484 samples, enough to catch a
        // change anywhere on the quad without reading the whole frame.
        for (uint32_t y = 0; y < kCameraSide; y += 3) {
            for (uint32_t x = 0; x < kCameraSide; x += 3) {
                frame.push_back(mRenderer->ReadPixel(x, y));
            }
        }
        return frame;
    };
    const std::vector<uint32_t> eight = readFrame();
    EXPECT_NE(Pixel(32.0f, 32.0f), 0xFF000000u) << "the eight light the quad";
    const auto ninth = PointLight(KvVector3(5.0f, 0.0f, 0.0f), KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    mCamera->PushLight(ninth.get());
    EXPECT_EQ(readFrame(), eight);
    mCamera->PopLight();
    // The ninth is already off, so eight pops empty the camera's list. The camera belongs to the
    // fixture and outlives these lights, so none may stay pushed when they are destroyed.
    for (size_t i = 0; i < lights.size(); ++i) {
        mCamera->PopLight();
    }
}

} // namespace
