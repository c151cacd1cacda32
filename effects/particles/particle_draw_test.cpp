/*
 * Runs whole particle systems for a third of a second, draws them into a small off-screen frame
 * and checks the pixels that come back. Each test sets a system up with Configure, gives it a
 * drawable, and passes it to Run and then DrawFrame before it asks LitNear about points in the
 * world. With Configure's emission window, particles appear at frame 2 and have taken eight steps
 * by frame 10. EulerDrop and the trail test repeat that eight, so a change to the window or to the
 * frame count in Run must reach them too.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/particles/particle_affectors.h"
#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "platform/graphics/gl_context.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/point_list.h"
#include "render/objects/sub_mesh.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/offscreen_view.h"
#include "testsupport/render/png_file.h"

namespace {

constexpr uint32_t kSide = 64;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kGravity = 20.0f;

// A 64 x 64 off-screen frame seen from the origin along +x with z up.
class ParticleDrawTest : public TsOffscreenViewTest {
protected:
    void SetUp() override {
        // Particle code takes its roots through FastSqrt, so the tables have to be filled before
        // the first step runs.
        InitFastSqrtTables();
        std::string error;
        ASSERT_TRUE(OpenView(kSide, kBlack, &error)) << error << mLog.Text();
    }
    void TearDown() override { CloseView(); }
    std::array<int, 2> PixelOf(const KvVector3& point) const {
        float out[4];
        mCamera->ProjectToScreen(point, out);
        // The cast drops the fraction, which can put the point a pixel off; LitNear looks one
        // pixel around it.
        return {static_cast<int>(out[0]), static_cast<int>(out[1])};
    }
    // Whether any pixel within one of where the point shows has the colour.
    bool LitNear(const KvVector3& point, uint32_t argb) const {
        const auto at = PixelOf(point);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = at[0] + dx;
                const int y = at[1] + dy;
                // The bounds are checked while x and y are signed: -1 cast to uint32_t would ask
                // for pixel 4294967295. The colour has to match exactly, so a blended edge pixel
                // does not count.
                if (x >= 0 && y >= 0 && x < int{kSide} && y < int{kSide} &&
                    mRenderer->ReadPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == argb) {
                    return true;
                }
            }
        }
        return false;
    }
    void Dump(const char* tag) const {
        // Nothing is written while the variable is unset. Its value goes straight before the tag,
        // so a folder needs its trailing slash: out/ and trail give out/trail.png.
        const char* prefix = std::getenv("TESS_FRAME_DUMP");
        if (!prefix) {
            return;
        }
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                pixels.push_back(mRenderer->ReadPixel(x, y));
            }
        }
        TsWritePng(std::string(prefix) + tag + ".png", kSide, kSide, pixels);
    }

    // 50 particles born still at the emitter in the third frame, all at once, living 6 s so
    // that forces act at their plain strength.
    static void Configure(ParticleSystem& system, uint32_t kind, const KvVector3& at) {
        system.mDrawableKind = kind;
        system.mController.minimum = 0.0f;
        system.mController.maximum = 10.0f;
        system.mController.restartPending = 0;
        system.mWindowEnd = 10.0f;
        // The window opens and shuts between frame 1 and frame 2, so the whole emission falls into
        // the step that ends at frame 2.
        system.mEmissionStart = 1.5f * kFrame;
        system.mEmissionEnd = 1.6f * kFrame;
        system.mBaseLife = 6.0f;
        system.mBaseSize = 0.2f;
        system.mVelocityMode = ParticleSystem::kVelocityDirected;
        system.SetDirection(0.0f, 0.0f, 1.0f);
        system.mLocalPosition = at;
        system.SetCapacity(50);
    }
    void AddGravity(ParticleSystem& system) {
        auto* gravity = new ParticleConstantForce;
        gravity->mStrength = kGravity;
        // The direction points up because the force is subtracted from the velocity.
        gravity->mDirection = kVector3UnitZ;
        system.AddForce(gravity);
    }
    static void Run(std::vector<ParticleSystem*> systems) {
        for (ParticleSystem* system : systems) {
            system->UpdateAndPropagate();
        }
        // Eleven calls, at times 0 to 10 * kFrame. Frames 3 to 10 are the eight steps that move
        // particles born at frame 2.
        for (int frame = 0; frame <= 10; ++frame) {
            for (ParticleSystem* system : systems) {
                system->mController.Apply(static_cast<float>(frame) * kFrame);
            }
        }
    }
    // A failed ASSERT returns from this function only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    void DrawFrame(std::vector<ParticleSystem*> systems) {
        ASSERT_TRUE(mRenderer->BeginFrame());
        ASSERT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
        for (ParticleSystem* system : systems) {
            system->Draw(mCamera.get(), 2);
        }
    }

    TsLogCapture mLog;
};

// How far eight Euler steps of the frame fall from rest: ½ g t² for the discrete clock.
float EulerDrop() {
    float z = 0.0f;
    float v = 0.0f;
    for (int step = 0; step < 8; ++step) {
        // The position moves at the old speed before gravity adds to it, so the first step covers
        // nothing and eight cover 0 + 1 + ... + 7 = 28 times g * kFrame squared. The other order
        // would give 36.
        z += kFrame * v;
        v -= kGravity * kFrame;
    }
    return z;
}

std::unique_ptr<KvPointList> Sprites(uint32_t count) {
    auto points = std::make_unique<KvPointList>();
    points->GetMaterial()->AddLayer(gKvRenderer->GetCullModeLayer(0));
    points->SetPointCount(count);
    points->RefreshMaterialState();
    return points;
}

std::unique_ptr<KvEffectMesh> Triangles(uint32_t count) {
    auto mesh = std::make_unique<KvEffectMesh>();
    mesh->GetMaterial()->AddLayer(gKvRenderer->GetCullModeLayer(0));
    mesh->mDynamic = 1;
    // No vertex is shared, so each triangle can move on its own: 50 triangles take 150 vertices,
    // and triangle t has 3t to 3t + 2.
    mesh->SetVertexCount(3 * count);
    mesh->SetTriangleCount(count);
    for (uint32_t t = 0; t < count; ++t) {
        // Flat in the y-z plane, to face a camera looking along x, and 0.8 wide and high.
        mesh->mVertices[3 * t].mPosition = KvVector3(0.0f, -0.4f, -0.4f);
        mesh->mVertices[3 * t + 1].mPosition = KvVector3(0.0f, 0.4f, -0.4f);
        mesh->mVertices[3 * t + 2].mPosition = KvVector3(0.0f, 0.0f, 0.4f);
        mesh->SetTriangle(t, 3 * t, 3 * t + 1, 3 * t + 2);
    }
    mesh->RefreshMaterialState();
    return mesh;
}

TEST_F(ParticleDrawTest, SpritesAndTrianglesShowWhereTheStepPutsThem) {
    // The three channels differ, so a swapped channel order cannot pass the exact match.
    const KvColor red(1.0f, 0.25f, 0.125f, 1.0f);
    const uint32_t redArgb = KvPackColor(red);
    // The emitters stand 2.5 apart in y at one depth and height, so each system has its own part
    // of the frame.
    const KvVector3 still(10.0f, -2.5f, 1.5f);
    const KvVector3 falling(10.0f, 0.0f, 1.5f);
    const KvVector3 shards(10.0f, 2.5f, 1.5f);

    ParticleSystem calm;
    Configure(calm, ParticleSystem::kKindPointList, still);
    calm.ApplyParameterText("colorRed=1\ncolorGreen=0.25\ncolorBlue=0.125\n");
    calm.SetPointList(Sprites(50));
    ParticleSystem dropped;
    Configure(dropped, ParticleSystem::kKindPointList, falling);
    dropped.ApplyParameterText("colorRed=1\ncolorGreen=0.25\ncolorBlue=0.125\n");
    dropped.SetPointList(Sprites(50));
    AddGravity(dropped);
    ParticleSystem mesh;
    Configure(mesh, ParticleSystem::kKindMesh, shards);
    mesh.SetEffectMesh(Triangles(50));
    AddGravity(mesh);

    Run({&calm, &dropped, &mesh});
    EXPECT_EQ(calm.mLiveCount, 50u);
    EXPECT_EQ(dropped.mLiveCount, 50u);
    EXPECT_EQ(mesh.mLiveCount, 50u);
    ASSERT_NO_FATAL_FAILURE(DrawFrame({&calm, &dropped, &mesh}));
    Dump("particles");

    const float drop = EulerDrop();
    // Checks the loop against its closed form: 28 * 20 / 900 is about 0.622 downwards. The factors
    // are 8 and 7 because the first step does not move.
    EXPECT_NEAR(drop, -0.5f * kGravity * (8.0f * kFrame) * (7.0f * kFrame), 1e-5f);
    const KvVector3 down(0.0f, 0.0f, drop);
    EXPECT_TRUE(LitNear(still, redArgb)) << "the still sprites stay at their emitter";
    EXPECT_TRUE(LitNear(falling + down, redArgb)) << "gravity lowers the sprites";
    // The fall of 0.622 is about three times the base size of 0.2, enough to clear the emitter's
    // pixels.
    EXPECT_FALSE(LitNear(falling, redArgb)) << "nothing is left at the falling emitter";
    EXPECT_TRUE(LitNear(shards + down, 0xFFFFFFFFu)) << "the triangles fall with the same step, white";
    // 0.5 above the emitter lies over even an unfallen triangle, whose tip reaches 0.4.
    EXPECT_FALSE(LitNear(shards + KvVector3(0.0f, 0.0f, 0.5f), 0xFFFFFFFFu));
    EXPECT_EQ(mRenderer->ReadPixel(2, 2), kBlack);
}

TEST_F(ParticleDrawTest, ASystemWithoutLiveParticlesDrawsNothing) {
    ParticleSystem idle;
    Configure(idle, ParticleSystem::kKindPointList, KvVector3(10.0f, 0.0f, 0.0f));
    // Emission starts long after Run's last frame at a third of a second, so nothing is born. The
    // sprites are still supplied, so a missing drawable cannot be why the frame stays empty.
    idle.mEmissionStart = 100.0f;
    idle.mEmissionEnd = 101.0f;
    idle.SetPointList(Sprites(50));
    Run({&idle});
    EXPECT_FALSE(idle.IsActive());
    ASSERT_NO_FATAL_FAILURE(DrawFrame({&idle}));
    EXPECT_FALSE(LitNear(KvVector3(10.0f, 0.0f, 0.0f), 0xFFFFFFFFu));
}

TEST_F(ParticleDrawTest, ATrailModeSystemMovingAlongXLeavesSpritesBehind) {
    // Seen from 10 in front, x runs across the frame.
    mCamera->mLocalPosition = KvVector3(0.0f, -10.0f, 0.0f);
    mCamera->mLocalForward = KvVector3(0.0f, 1.0f, 0.0f);
    mCamera->UpdateTransform();
    const KvVector3 start(-3.0f, 0.0f, 0.0f);
    ParticleSystem trail;
    Configure(trail, ParticleSystem::kKindPointList, start);
    trail.mDrawMode = ParticleSystem::kTrailDrawMode;
    trail.mBaseLife = 2.0f;
    trail.mBaseSpeed = 6.0f;
    trail.SetDirection(1.0f, 0.0f, 0.0f);
    trail.ApplyParameterText("trailMultiplier=2\ntrailDirectionChaos=0\n");
    // One parent replaces Configure's 50, so the other sprites seen are its trail. The point list
    // is sized from mTrailCapacity and therefore comes after the parameters and the capacity.
    trail.SetCapacity(1);
    trail.SetPointList(Sprites(trail.mTrailCapacity));
    ASSERT_EQ(trail.mTrailCapacity, 60u);
    Run({&trail});
    ASSERT_EQ(trail.mLiveCount, 1u);
    EXPECT_GE(trail.mTrailCount, 7u) << "one a frame";
    ASSERT_NO_FATAL_FAILURE(DrawFrame({&trail}));
    Dump("trail");

    // The parent has run 6 a second for about eight frames; its points stay where it dropped them.
    const float head = trail.mPositions[0].x;
    // Eight steps of 0.2 from -3 put the head near -1.4; one step either way is allowed.
    EXPECT_NEAR(head, start.x + 6.0f * 8.0f * kFrame, 6.0f * kFrame);
    // All three lie within the 1.6 the parent has run, near x = -1.7, -2.2 and -2.7.
    for (const float behind : {0.3f, 0.8f, 1.3f}) {
        EXPECT_TRUE(LitNear(KvVector3(head - behind, 0.0f, 0.0f), 0xFFFFFFFFu))
            << behind << " behind the head";
    }
    EXPECT_FALSE(LitNear(KvVector3(head + 0.8f, 0.0f, 0.0f), 0xFFFFFFFFu)) << "nothing ahead of it";
    EXPECT_FALSE(LitNear(KvVector3(head - 1.0f, 0.0f, 1.0f), 0xFFFFFFFFu)) << "nothing off its path";
}

} // namespace
