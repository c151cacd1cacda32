/*
 * Renders rain and snow into a small off-screen target on a real OpenGL context and judges the
 * pixels that come back. The fixture builds the globals the effects rely on, and DrawFrame clears,
 * applies the camera, runs one weather frame and reads the target into a vector the tests count,
 * compare or probe. Each test seeds the global random numbers before it builds its effect, so
 * particle positions repeat from run to run. Frames are compared across a device reset, with and
 * without culling, under fog, and between the two ways of drawing snow.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/world/rain_effect.h"
#include "effects/world/snow_effect.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "platform/graphics/gl_context.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/png_file.h"

namespace {

// The target is square, 128 by 128, which makes 16384 pixels; the counts of lit pixels below are
// bounded against that.
constexpr uint32_t kWeatherSide = 128;
constexpr uint32_t kWeatherBlack = 0xFF000000u;

// The device double of a card without point sprites.
class NoSpritesRenderer : public KvGLRenderer {
public:
    using KvGLRenderer::KvGLRenderer;
    // SnowEffect asks the device and falls back to its point list, so a machine whose card has
    // sprites can still test that path.
    bool SupportsPointSprites() const override { return false; }
};

// Weather drawn off-screen around a viewer at the origin who looks along +x, z up, on a paused
// clock: nothing falls between two frames.
class WeatherDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The material hook and the square root tables come before the renderer and the effects,
        // since FollowViewer uses the fast roots in every weather frame.
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        InitFastSqrtTables();
        // A fatal assertion inside a helper only leaves the helper, so the wrapper is needed to
        // stop the set-up as well.
        ASSERT_NO_FATAL_FAILURE(MakeRenderer(true));
        mCamera = std::make_unique<KvCamera>();
        // The viewport covers the whole target, so the coordinates ProjectToScreen returns can
        // index the pixels directly.
        mCamera->mViewport =
            KvRect(0.0f, static_cast<float>(kWeatherSide), 0.0f, static_cast<float>(kWeatherSide));
        mCamera->mAspect = 1.0f;
        mCamera->mNearClip = 0.1f;
        mCamera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        mCamera->UpdateTransform();
    }
    void TearDown() override {
        // The effects are locals of the test bodies and are gone by now, so nothing still draws on
        // the renderer when it is destroyed.
        mCamera.reset();
        mRenderer.reset();
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }
    void MakeRenderer(bool sprites) {
        // The old renderer goes first, because both would use the one shared context, and the
        // global pointer must not outlive it.
        mRenderer.reset();
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        ASSERT_NE(context, nullptr) << "no off-screen OpenGL context: " << error;
        mRenderer = sprites ? std::make_unique<KvGLRenderer>(kWeatherSide, kWeatherSide, context)
                            : std::make_unique<NoSpritesRenderer>(kWeatherSide, kWeatherSide, context);
        ASSERT_TRUE(mRenderer->Create(nullptr, KvGLRenderer::kOffscreen)) << mLog.Text();
        gKvRenderer = mRenderer.get();
        // Every pixel that differs from this colour counts as lit, so the clear colour and the
        // comparisons have to stay the same constant.
        mRenderer->mClearColor = kWeatherBlack;
    }
    // One frame of the weather; the frame's pixels, top row first.
    std::vector<uint32_t> DrawFrame(WeatherEffect& weather) {
        EXPECT_TRUE(mRenderer->BeginFrame());
        EXPECT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
        // Zeroed after the clear and the camera set-up, so the counters hold the weather's own
        // draws and stay readable until the next DrawFrame.
        mRenderer->ZeroFrameCounters();
        weather.UpdateAndDraw(KvVector3(), mCamera.get());
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < kWeatherSide; ++y) {
            for (uint32_t x = 0; x < kWeatherSide; ++x) {
                pixels.push_back(mRenderer->ReadPixel(x, y));
            }
        }
        return pixels;
    }
    static int Lit(const std::vector<uint32_t>& pixels) {
        int lit = 0;
        for (uint32_t p : pixels) {
            // The whole 32-bit value is compared, so the clear colour has to read back with full
            // alpha to count as unlit.
            lit += p != kWeatherBlack ? 1 : 0;
        }
        return lit;
    }
    bool LitAt(const std::vector<uint32_t>& pixels, const KvVector3& point) const {
        float out[4];
        mCamera->ProjectToScreen(point, out);
        const auto x = static_cast<uint32_t>(out[0]);
        const auto y = static_cast<uint32_t>(out[1]);
        // Rows follow one another from the top: the pixel at x 3, y 2 is element 2 * 128 + 3 =
        // 259.
        return x < kWeatherSide && y < kWeatherSide && pixels[y * kWeatherSide + x] != kWeatherBlack;
    }
    static void Dump(const char* tag, const std::vector<uint32_t>& pixels) {
        // Pictures are written only when the variable is set. Its value is put straight before the
        // tag, so a directory needs its trailing slash.
        if (const char* prefix = std::getenv("TESS_FRAME_DUMP")) {
            TsWritePng(std::string(prefix) + tag + ".png", kWeatherSide, kWeatherSide, pixels);
        }
    }
    uint32_t DrawCalls() const { return mRenderer->mFrameCategoryCounters[KvRenderer::kPrimitivesDrawn][2]; }

    TsLogCapture mLog;
    std::unique_ptr<KvGLRenderer> mRenderer;
    std::unique_ptr<KvCamera> mCamera;
};

TEST_F(WeatherDrawTest, RainDrawsGreyStreaksBeforeTheCameraInOneCallAndTheSameAfterADeviceReset) {
    GetGlobalRandom().Seed(77);
    RainEffect rain;
    const std::vector<uint32_t> first = DrawFrame(rain);
    Dump("rain", first);
    EXPECT_EQ(DrawCalls(), 1u);
    EXPECT_GT(Lit(first), 400) << "a curtain of streaks";
    EXPECT_LT(Lit(first), int{kWeatherSide * kWeatherSide} / 2) << "thin streaks, not a wall";
    // A streak is taller than wide: the pixel above a lit one is lit more often than the one beside.
    int above = 0;
    int beside = 0;
    // Both loops start at 1 because each pixel looks one row up and one column to the left.
    for (uint32_t y = 1; y < kWeatherSide; ++y) {
        for (uint32_t x = 1; x < kWeatherSide; ++x) {
            if (first[y * kWeatherSide + x] != kWeatherBlack) {
                above += first[(y - 1) * kWeatherSide + x] != kWeatherBlack ? 1 : 0;
                beside += first[y * kWeatherSide + x - 1] != kWeatherBlack ? 1 : 0;
            }
        }
    }
    // A lone streak one pixel wide and ten tall adds nine to above and none to beside.
    EXPECT_GT(above, 2 * beside);
    int nearDrops = 0;
    for (const WeatherParticle& drop : rain.GetDrops()) {
        const KvVector3& p = drop.mPosition;
        // The middle of a streak within 6 units and in view.
        const KvVector3 middle(p.x, p.y, p.z + 0.3f);
        // A narrow wedge ahead of the eye: at x = 5 the drop may be at most 1.5 to the side and
        // its middle at most 1.5 up or down.
        if (drop.mActive && p.x > 1.0f && p.x < 6.0f && std::abs(p.y) < 0.3f * p.x &&
            std::abs(middle.z) < 0.3f * p.x) {
            ++nearDrops;
            EXPECT_TRUE(LitAt(first, middle)) << p.x << " " << p.y << " " << p.z;
        }
    }
    // Without enough drops in the wedge, the loop above would pass without having checked
    // anything.
    EXPECT_GT(nearDrops, 5);

    // The device objects are released before the reset and made again after it. Neither the viewer
    // nor the clock moves in between, so the drops are where they were.
    rain.ReleaseDeviceObjects();
    ASSERT_TRUE(mRenderer->Reset());
    rain.RestoreDeviceObjects();
    const std::vector<uint32_t> second = DrawFrame(rain);
    EXPECT_EQ(second, first) << "the same frame after the reset";
}

// Streaks wholly outside the view volume are not handed to the device, and the frame is the same
// as with every streak before the camera drawn (a camera without planes culls nothing).
TEST_F(WeatherDrawTest, RainLeavesOutTheStreaksOutsideTheViewAndNoPixelChanges) {
    GetGlobalRandom().Seed(78);
    RainEffect rain;
    const std::vector<uint32_t> culled = DrawFrame(rain);
    const uint32_t culledTriangles = mRenderer->mFrameCategoryCounters[KvRenderer::kTrianglesDrawn][2];
    // The plane count is kept and put back, since the camera belongs to the fixture and only the
    // second frame should go without culling.
    const int32_t planes = mCamera->mPlaneCount;
    mCamera->mPlaneCount = 0;
    const std::vector<uint32_t> all = DrawFrame(rain);
    const uint32_t allTriangles = mRenderer->mFrameCategoryCounters[KvRenderer::kTrianglesDrawn][2];
    mCamera->mPlaneCount = planes;
    Dump("rain_culled", culled);
    EXPECT_GT(Lit(culled), 400);
    EXPECT_EQ(culled, all);
    // Each count was read right after its own frame, as DrawFrame zeroes the counters. Doubling
    // the smaller one keeps the comparison in whole numbers.
    EXPECT_LT(2 * culledTriangles, allTriangles) << "most of the disc lies beside the view";
}

// Linear fog whose start lies past the whole disc changes no streak, and the rain is drawn as
// without it; fog that starts inside the disc still greys the far streaks. Either way the fog
// in force afterwards is the one set.
TEST_F(WeatherDrawTest, RainFoggedOnlyPastItsReachIsTheSameAsUnfogged) {
    GetGlobalRandom().Seed(79);
    RainEffect rain;
    const std::vector<uint32_t> clear = DrawFrame(rain);
    const uint32_t range = 4;
    const struct {
        float start;
        bool same;
    } cases[] = {{400.0f, true}, {2.0f, false}};
    // Rain reaches 14 units from the viewer, so a start of 400 cannot touch it, while fog from 2
    // to 12 lies inside the disc.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        mRenderer->OverrideFog(&range, 255.0f, 0.0f, 0.0f, c.start, c.start + 10.0f, 1.0f);
        const std::vector<uint32_t> fogged = DrawFrame(rain);
        EXPECT_EQ(fogged == clear, c.same);
        uint32_t mode = 0;
        float fog[6] = {};
        mRenderer->GetFog(&mode, &fog[0], &fog[1], &fog[2], &fog[3], &fog[4], &fog[5]);
        // Checked in both cases, so rain that draws without fog must still leave the caller's fog
        // in force.
        EXPECT_NE(mode, 0u);
        EXPECT_EQ(fog[3], c.start);
        // The override is dropped and the fog turned off, so the next case starts from an unfogged
        // device.
        mRenderer->mFogOverride = 0;
        const uint32_t none = 0;
        mRenderer->ApplyFog(&none, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    }
}

TEST_F(WeatherDrawTest, SnowLightsTheSameFlakesAsSpritesAndAsAPointList) {
    std::vector<uint32_t> frames[2];
    std::vector<KvVector3> nearFlakes;
    for (const bool sprites : {true, false}) {
        SCOPED_TRACE(sprites ? "sprites" : "point list");
        // The effect settles its way of drawing by what the device supports, so each pass needs
        // its own renderer before the snow is built.
        ASSERT_NO_FATAL_FAILURE(MakeRenderer(sprites));
        // The same seed in both passes puts the flakes in the same places, which lets positions
        // from the sprite pass be looked up in the point list frame.
        GetGlobalRandom().Seed(78);
        SnowEffect snow;
        ASSERT_EQ(snow.UsesPointSprites(), sprites);
        std::vector<uint32_t>& frame = frames[sprites ? 0 : 1];
        frame = DrawFrame(snow);
        Dump(sprites ? "snow_sprites" : "snow_points", frame);
        EXPECT_EQ(DrawCalls(), 1u);
        EXPECT_GT(Lit(frame), 60);
        if (sprites) {
            // Collected after the frame, because the first frame is what scatters the flakes.
            for (const SnowFlake& flake : snow.GetFlakes()) {
                const KvVector3& p = flake.mPosition;
                if (flake.mActive && p.x > 0.5f && p.x < 6.0f && std::abs(p.y) < 0.3f * p.x &&
                    std::abs(p.z) < 0.3f * p.x) {
                    nearFlakes.push_back(p);
                }
            }
        } else {
            snow.ReleaseDeviceObjects();
            snow.RestoreDeviceObjects();
            EXPECT_EQ(DrawFrame(snow), frame) << "the list keeps its own buffer";
        }
    }
    // Guards the loop below against passing on an empty list.
    ASSERT_GT(nearFlakes.size(), 3u);
    for (const KvVector3& p : nearFlakes) {
        EXPECT_TRUE(LitAt(frames[0], p)) << "sprite at " << p.x << " " << p.y << " " << p.z;
        EXPECT_TRUE(LitAt(frames[1], p)) << "point at " << p.x << " " << p.y << " " << p.z;
    }
}

} // namespace
