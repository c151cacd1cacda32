/*
 * Plays shipped particle models through the effect catalogue, draws them into a small off-screen
 * frame and checks which pixels light up. Each test parses its models, hands them to the catalogue
 * as shared prototypes, creates effects by class index, then steps Update with a made-up clock and
 * draws. The fixture owns the log capture and the catalogue, and installs the particle reader that
 * the model loader needs before any model is parsed. One test also runs a bare copy of the model
 * beside the effect, with the same random seed, to show that the catalogue does not change how
 * many particles live.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/catalogue/effect_classes.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "platform/graphics/gl_context.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "scene/files/pob_loader.h"
#include "scene/objects/node.h"
#include "testsupport/effects/particle_prototypes.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/offscreen_view.h"
#include "testsupport/render/png_file.h"
#include "tools/sample_textures/sample_objects.h"

namespace {

constexpr uint32_t kEffectFrameSide = 128;
constexpr uint32_t kEffectFrameBlack = 0xFF000000u;

// The shipped particle model of the file, read as the catalogue reads it.
std::unique_ptr<KvNode> SamplePrototype(const std::string& file) {
    // A name that is not among the sample files gives null, so the tests assert on the result
    // before using it.
    for (const auto& [name, bytes] : SampleObjectFiles()) {
        if (name == file) {
            POBLoader loader;
            KvBinaryReader in(bytes.data(), bytes.size(), name);
            return loader.Parse(in, KvString(name.c_str()), 1);
        }
    }
    return nullptr;
}

// A 128 x 128 off-screen frame seen from the origin along +x with z up, and the catalogue playing
// the shipped models.
class ParticleEffectDrawTest : public TsOffscreenViewTest {
protected:
    void SetUp() override {
        InitFastSqrtTables();
        std::string error;
        ASSERT_TRUE(OpenView(kEffectFrameSide, kEffectFrameBlack, &error)) << error << mLog.Text();
        // The reader is a static setting of POBLoader. It has to be in place before
        // SamplePrototype parses a model, and TearDown takes it out so that later tests do not
        // inherit it.
        POBLoader::SetParticleSystemReader(&ParticleSystem::ReadRecord);
    }
    void TearDown() override {
        POBLoader::SetParticleSystemReader(nullptr);
        // Destroyed by hand because the fixture's members would otherwise outlive the view that
        // CloseView takes down.
        mCatalogue.reset();
        CloseView();
    }
    // The queue is emptied before the effects draw and flushed after them, so sorted drawing from
    // an earlier frame cannot leak into this one. A failed ASSERT leaves only this helper, which
    // is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void DrawFrame() {
        ASSERT_TRUE(mRenderer->BeginFrame());
        ASSERT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
        mCamera->ResetSortedQueue();
        mCatalogue->DrawAll(mCamera.get());
        mCamera->FlushSortedQueue();
    }
    // Pixels that are not the clear colour within `radius` of where the point shows.
    int LitAround(const KvVector3& point, int radius) const {
        // Counts over a square, not a circle: a radius of 3 looks at 7 x 7 pixels. Positions
        // outside the frame are skipped, so a point near the edge is simply counted over fewer
        // pixels.
        float out[4];
        mCamera->ProjectToScreen(point, out);
        int lit = 0;
        for (int y = static_cast<int>(out[1]) - radius; y <= static_cast<int>(out[1]) + radius; ++y) {
            for (int x = static_cast<int>(out[0]) - radius; x <= static_cast<int>(out[0]) + radius; ++x) {
                if (x >= 0 && y >= 0 && x < int{kEffectFrameSide} && y < int{kEffectFrameSide} &&
                    mRenderer->ReadPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) !=
                        kEffectFrameBlack) {
                    ++lit;
                }
            }
        }
        return lit;
    }
    // The point lies straight ahead and shows at the middle of the frame, so a radius of the full
    // 128 pixels reaches past all four edges.
    int LitAnywhere() const { return LitAround(KvVector3(10.0f, 0.0f, 0.0f), int{kEffectFrameSide}); }
    void Dump(const char* tag) const {
        // Pictures are written only when the variable is set; its value is put directly before the
        // tag, so it may hold a folder and a file prefix.
        const char* prefix = std::getenv("TESS_FRAME_DUMP");
        if (!prefix) {
            return;
        }
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < kEffectFrameSide; ++y) {
            for (uint32_t x = 0; x < kEffectFrameSide; ++x) {
                pixels.push_back(mRenderer->ReadPixel(x, y));
            }
        }
        TsWritePng(std::string(prefix) + tag + ".png", kEffectFrameSide, kEffectFrameSide, pixels);
    }

    TsLogCapture mLog;
    std::unique_ptr<EffectManager> mCatalogue = std::make_unique<EffectManager>();
};

// A bullet strikes hard ground before the camera: the impact's sparks play their model's two
// seconds where it struck, as many as the model alone emits, and are gone after.
TEST_F(ParticleEffectDrawTest, AnImpactsSparksShowRoundThePointAndGoWhenTheirTimeIsOver) {
    std::unique_ptr<KvNode> prototype = SamplePrototype("particle_effect32.pob");
    ASSERT_NE(prototype, nullptr) << mLog.Text();
    TsGiveParticlePrototypes(*mCatalogue, *prototype);
    const KvVector3 hit(5.0f, 0.0f, -0.5f);
    ParticleEffectArgs args;
    args.mPosition = hit;
    args.mDirection = KvVector3(0.0f, 0.0f, 1.0f);
    // Class indices start at 0, so index 31 plays the model numbered 32.
    auto* impact = static_cast<ParticleEffectInstance*>(mCatalogue->CreateParticleEffect(31, args));
    ASSERT_NE(impact, nullptr);
    // The arguments name no times, so the length comes from the model: 2000 ms at 4800 ticks a
    // second means a controller maximum of 9600.
    EXPECT_FLOAT_EQ(impact->mTotalLength, 2000.0f);

    // Frame by frame at 30 a second, the effect and then the model alone on the same clock and
    // the same draws.
    GetGlobalRandom().Seed(7);
    std::vector<uint32_t> played;
    int brightest = 0;
    for (int frame = 0; frame <= 60; ++frame) {
        SCOPED_TRACE(frame);
        // The first Update sets the effect's start at 1000, so frame 60 comes at exactly 2000 ms
        // elapsed. The effect is released only when the elapsed time is greater than its length,
        // so it is still alive in the last frame.
        mCatalogue->Update(1000.0f + static_cast<float>(frame) * 1000.0f / 30.0f, mCamera.get());
        ParticleSystem* system = impact->GetSystem();
        ASSERT_NE(system, nullptr);
        played.push_back(system->mLiveCount);
        ASSERT_NO_FATAL_FAILURE(DrawFrame());
        if (frame == 15) {
            Dump("impact_sparks");
        }
        brightest = std::max(brightest, LitAround(hit, 24));
        // The first three frames may still be dark while the emitter gets going.
        if (frame >= 3) {
            EXPECT_GT(LitAround(hit, 24), 0) << "sparks round the point";
        }
        EXPECT_EQ(mRenderer->ReadPixel(2, 125), kEffectFrameBlack) << "nothing far from it";
    }
    EXPECT_GT(brightest, 20) << "at their brightest many pixels show";

    std::unique_ptr<KvNode> bare = prototype->Clone();
    bare->SetLocalPosition(hit);
    bare->UpdateTransform();
    ParticleSystem* alone = FindParticleSystem(bare.get());
    // The same restart request that the effect's Start makes, so both controllers begin from their
    // minimum.
    alone->mController.restartPending = 1;
    alone->mController.restartMode = 1;
    // Seeding again with 7 gives the bare model the random draws the effect had. Only the live
    // counts are compared, because the effect also carries the shared gravity, which the bare copy
    // lacks.
    GetGlobalRandom().Seed(7);
    std::vector<uint32_t> bareCounts;
    for (int frame = 0; frame <= 60; ++frame) {
        alone->OnControllerTime(static_cast<float>(frame) / 30.0f);
        bareCounts.push_back(alone->mLiveCount);
    }
    EXPECT_EQ(played, bareCounts);
    EXPECT_GT(*std::max_element(played.begin(), played.end()), 10u);

    // One millisecond past the length is enough for Update to return the instance to its pool, so
    // `impact` must not be used after this call.
    mCatalogue->Update(1000.0f + 2001.0f, mCamera.get());
    EXPECT_EQ(mCatalogue->GetPool<ParticleEffectInstance>().GetLiveCount(), 0) << "back in its pool";
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    Dump("impact_after");
    EXPECT_EQ(LitAnywhere(), 0) << "the clear colour again";
}

// Smoke rises and dust falls: each shipped look shows as the player should see it.
TEST_F(ParticleEffectDrawTest, SmokeRisesAndDustSettlesWhereTheyWereMade) {
    const struct {
        const char* mFile;
        float mRise;
    } looks[] = {{"particle_effect02.pob", 1.0f}, {"particle_effect31.pob", -1.0f}};
    std::unique_ptr<KvNode> smoke = SamplePrototype(looks[0].mFile);
    std::unique_ptr<KvNode> dust = SamplePrototype(looks[1].mFile);
    ASSERT_NE(smoke, nullptr);
    ASSERT_NE(dust, nullptr);
    TsGiveParticlePrototypes(*mCatalogue, *smoke);
    // Index 30 is the model numbered 31. The smoke went in with the helper above, and this
    // replaces the dust class's model alone.
    mCatalogue->SetSharedModel(ParticleEffectModelIndex(30), dust->Clone());
    const KvVector3 smokeAt(10.0f, -2.0f, -1.5f);
    const KvVector3 dustAt(10.0f, 2.0f, 0.5f);
    ParticleEffectArgs args;
    args.mDirection = KvVector3(0.0f, 0.0f, 1.0f);
    args.mPosition = smokeAt;
    ASSERT_NE(mCatalogue->CreateParticleEffect(1, args), nullptr);
    args.mPosition = dustAt;
    ASSERT_NE(mCatalogue->CreateParticleEffect(30, args), nullptr);
    // The smoke's class is attached to the shared wind, so the wind is set to zero, both in the
    // force and through the override, to let the smoke rise straight above its starting point.
    mCatalogue->GetSharedWindForce().mStrength = 0.0f;
    mCatalogue->mWindOverride = 1;
    mCatalogue->mWindOverrideStrength = 0.0f;
    // Frame 36 comes at 1200 ms, and only that last state is drawn.
    for (int frame = 0; frame <= 36; ++frame) {
        mCatalogue->Update(static_cast<float>(frame) * 1000.0f / 30.0f, mCamera.get());
    }
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    Dump("smoke_and_dust");
    // Looks 0.6 above the starting point with a small radius, so smoke that stayed where it was
    // made does not pass by being near. The dust is looked for around its own starting point.
    EXPECT_GT(LitAround(smokeAt + KvVector3(0.0f, 0.0f, 0.6f), 3), 0) << "the smoke has risen";
    EXPECT_GT(LitAround(dustAt, 6), 0) << "the dust puffs where it was made";
}

} // namespace
