#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/manager/oru_effects_mgr.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/color_mesh.h"
#include "render/objects/color_vertex.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Queries not overridden here, such as the camera mode that DrawScreenOverlays asks for, get the
// base class's answer.
class OverlaySimulation final : public OruDefaultSimulationMgr {
public:
    bool IsViewedNightVisionOn() const override { return mNightVision; }
    bool IsPlayerStunned() const override { return mStunned; }
    float GetPlayerStunFraction() const override { return mStunFraction; }
    bool mNightVision = false;
    bool mStunned = false;
    float mStunFraction = 0.0f;
};

// Keeps the colour meshes drawn, and how.
class OverlayDrawHost final : public KvNullFlatDrawHost {
public:
    // Only the address of the mesh is kept, not its vertices, so a later look at the mesh shows
    // its latest state rather than its state at the draw.
    void DrawColorMesh(KvColorMesh& mesh, int32_t category) override { mDrawn.push_back({&mesh, category}); }
    std::vector<std::pair<const KvColorMesh*, int32_t>> mDrawn;
};

class OverlayDisplay final : public OruDefaultDisplayMgr {
public:
    bool IsBinocularViewRaised() const override { return mBinoculars; }
    bool mBinoculars = false;
};

// The overlays drawn on the recording device, the simulation and the heads-up view doubles the
// test sets.
class ScreenOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        mPreviousSimulation = gIOruSimulationMgr;
        mPreviousDisplay = gIOruDisplayMgr;
        gIOruSimulationMgr = &mSimulation;
        gIOruDisplayMgr = &mDisplay;
        gIKvFlatDrawHost = &mHost;
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        gKvRenderer = &mRenderer;
        mRenderer.Create(nullptr, 0);
        mRenderer.UseFakeTextures();
        gKvClock = &mClock;
        mClock.Update();
        // Loading comes last, once the renderer, its fake textures, the clock and the draw host
        // are all in place.
        mEffects.LoadResources();
    }
    void TearDown() override {
        // The manager is reset while the renderer and clock globals still point at live objects;
        // only then are they cleared. GoogleTest destroys the fixture after this, so no global is
        // left pointing at its members.
        mEffects.Reset(false, true);
        gKvClock = nullptr;
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
        gIOruSimulationMgr = mPreviousSimulation;
        gIOruDisplayMgr = mPreviousDisplay;
        gIKvFlatDrawHost = &KvNullFlatDrawHost::Instance();
    }
    // The meshes the frame's overlays drew, by name, in order.
    std::vector<std::string> DrawnOverlays() {
        // Draws from an earlier call are dropped, so the result covers one frame.
        mHost.mDrawn.clear();
        mEffects.BeginSceneEffects();
        mEffects.DrawScreenOverlays(&mCamera);
        std::vector<std::string> drawn;
        for (const auto& [mesh, category] : mHost.mDrawn) {
            EXPECT_EQ(category, 2) << "drawn over the finished scene";
            // A mesh that is none of the three becomes "another", which makes the comparison in
            // the test fail instead of passing unnoticed.
            drawn.push_back(mesh == mEffects.GetNightVisionMesh() ? "night vision"
                            : mesh == mEffects.GetBinocularMesh() ? "binoculars"
                            : mesh == mEffects.GetStunFlashMesh() ? "stun"
                                                                  : "another");
        }
        return drawn;
    }

    IOruSimulationMgr* mPreviousSimulation = nullptr;
    IOruDisplayMgr* mPreviousDisplay = nullptr;
    OverlaySimulation mSimulation;
    OverlayDisplay mDisplay;
    OverlayDrawHost mHost;
    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    TsRecordingRenderer mRenderer;
    KvCamera mCamera;
    // Declared last and so destroyed first, while the doubles, clock and renderer above it still
    // exist.
    OruEffectsMgr mEffects;
};

TEST_F(ScreenOverlaysTest, EachViewDrawsItsMaskAndAStunFlashFadesWithItsFraction) {
    const struct {
        const char* mName;
        bool mNightVision;
        bool mBinoculars;
        bool mStunned;
        float mFraction;
        std::vector<std::string> mDrawn;
        // The expected alpha is 1 - (1 - fraction) cubed, compared only in the cases with a stun.
        float mStunAlpha;
    } cases[] = {
        {"nothing", false, false, false, 0.0f, {}, 0.0f},
        {"night vision", true, false, false, 0.0f, {"night vision"}, 0.0f},
        {"binoculars", false, true, false, 0.0f, {"binoculars"}, 0.0f},
        {"binoculars with night vision", true, true, false, 0.0f, {"night vision"}, 0.0f},
        {"stunned half way", false, false, true, 0.5f, {"stun"}, 0.875f},
        {"stun begins", true, false, true, 1.0f, {"night vision", "stun"}, 1.0f},
        {"stun ends", false, true, true, 0.0f, {"binoculars", "stun"}, 0.0f},
    };
    // One manager serves all the cases in turn, so a mask or flash that lingered from the case
    // before would show up too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        mSimulation.mNightVision = c.mNightVision;
        mDisplay.mBinoculars = c.mBinoculars;
        mSimulation.mStunned = c.mStunned;
        mSimulation.mStunFraction = c.mFraction;
        EXPECT_EQ(DrawnOverlays(), c.mDrawn);
        if (c.mStunned) {
            const KvColorMesh& stun = *mEffects.GetStunFlashMesh();
            // Vertex 0 stands for the whole quad, since all four corners get the same colour.
            EXPECT_NEAR(stun.mVertices[0].mColor.a, c.mStunAlpha, 1e-5f);
            // Half a pixel past every edge of the screen, so no edge row is left unflashed.
            EXPECT_FLOAT_EQ(stun.mVertices[2].mPosition.x, 1.0f + 0.5f / 640.0f);
            // The expected numbers rest on a recording device of 640 by 480.
            EXPECT_FLOAT_EQ(stun.mVertices[0].mPosition.y, -0.5f / 480.0f);
        }
    }
    // The mesh keeps its vertices from the last case that drew it, "stun begins".
    const KvColorMesh& vision = *mEffects.GetNightVisionMesh();
    EXPECT_EQ(vision.mVertices[0].mColor.g, 1.0f);
    EXPECT_EQ(vision.mVertices[0].mColor.r, 0.0f) << "night vision is green";
    // Vertex 4 is the centre of the 3 by 3 grid, half a pixel left of the middle.
    EXPECT_FLOAT_EQ(vision.mVertices[4].mPosition.x, 0.5f - 0.5f / 640.0f);
}

TEST_F(ScreenOverlaysTest, TheNoiseMovesAtMostOnceEveryTwentyFiveMilliseconds) {
    // A fixed seed gives the same offsets on every run.
    GetGlobalRandom().Seed(7);
    mSimulation.mNightVision = true;
    mEffects.BeginSceneEffects();
    KvColorMesh& vision = *mEffects.GetNightVisionMesh();
    int moves = 0;
    // All vertices shift by the same amount, so one coordinate is enough to notice a move.
    float u = vision.mVertices[0].mTexCoords[1][0];
    for (int frame = 0; frame < 30; ++frame) {
        mTime.AdvanceMs(5);
        mClock.Update();
        mEffects.Update(&mCamera);
        if (vision.mVertices[0].mTexCoords[1][0] != u) {
            ++moves;
            u = vision.mVertices[0].mTexCoords[1][0];
        }
    }
    // 150 ms of frames, the first move at once.
    EXPECT_GE(moves, 5);
    // With 25 ms between moves and 5 ms frames, moves fall at 5, 30, 55, 80, 105 and 130 ms, six
    // in all. The bounds leave room for rounding in the float comparison: if each wait took a
    // frame longer, moves at 5, 35, 65, 95 and 125 ms would still make five.
    EXPECT_LE(moves, 7);

    mSimulation.mNightVision = false;
    mEffects.BeginSceneEffects();
    // Four whole intervals pass, so the time limit cannot be what keeps the noise still.
    mTime.AdvanceMs(100);
    mClock.Update();
    mEffects.Update(&mCamera);
    EXPECT_EQ(vision.mVertices[0].mTexCoords[1][0], u) << "no noise without night vision";
}

} // namespace
