#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "effects/catalogue/sway_table.h"
#include "effects/manager/oru_effects_mgr.h"
#include "game/oru_game_mgr.h"
#include "render/batches/render_batch.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/drawables.h"
#include "render/objects/geometry_object.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/quad_sub_mesh.h"

namespace {

// A flat-coloured quad over a third of the frame's width, in clip space, as a kind-0 sub-mesh.
struct TsGameBatchQuad : TsQuadSubMesh {
    TsGameBatchQuad(const KvCamera& camera, int third, uint32_t argb, KvLayeredMaterial* material)
        // Upright before the camera: its top is higher than its bottom, as the sway reads heights.
        : TsQuadSubMesh(SeenBy(camera, ThirdOfFrame(third, 0.5f, 0.5f)), argb, material) {}
};

class MaterialBatchGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
    }
    void TearDown() override {
        TsStopGame();
        OruDisplayMgr::SetSwayThrottle(false);
        std::fill(std::begin(SwayTable), std::end(SwayTable), KvFoliageWind{});
        TsRunningGameTest::TearDown();
    }
};

// The display manager draws the scene's batches with their materials every frame and sways them
// by the effect catalogue's wind, which the catalogue's update writes first, throttled by its own
// switch.
TEST_F(MaterialBatchGameTest, TheDisplayManagerDrawsAndSwaysBatchesThroughTheirMaterial) {
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    gOruGameMgr->Start();
    renderer->mClearColor = 0xFF204060u;
    // The batches are the world's: they are drawn through the main camera, upright as a
    // soldier's view stands, so the quads' tops are higher than their bottoms.
    KvCamera* camera = gOruDisplayMgr->GetMainCamera();
    ASSERT_NE(camera, nullptr);
    camera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
    camera->UpdateTransform();

    KvLayeredMaterial material;
    material.AddLayer(renderer->GetCullModeLayer(0));
    gKvRenderStateDefaults.Reset();
    material.PushLayers();
    material.Snapshot();
    material.PopLayers();
    TsGameBatchQuad left(*camera, 0, 0xFFFF0000u, &material);
    TsGameBatchQuad middle(*camera, 1, 0xFF00FF00u, &material);
    TsGameBatchQuad right(*camera, 2, 0xFF0000FFu, &material);
    KvGeometryObject tree;
    tree.mWindGroup = 42;
    // The tree's copy stands on the quad's positions, so it has the same heights.
    tree.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    tree.mSubMeshes[0]->CopyFrom(right.mMesh);
    KvRenderBatch batch;
    batch.AddMesh(&left.mMesh, nullptr);
    batch.AddMesh(&middle.mMesh, nullptr);
    batch.AddMesh(&right.mMesh, &tree);
    gOruDisplayMgr->AddSceneBatch(&batch);
    // The catalogue's channel 42 holds a gust straight up at half strength (a third of a
    // quarter turn) from the start of game time on.
    EffectManager::SwayChannels& sway = gOruEffectsMgr->GetEffectManager().GetSwayChannels();
    sway.mStartTime[42] = 0.0f;
    sway.mRise[42] = -1.0f;
    sway.mHold[42] = 1.0e9f;
    sway.mFall[42] = 0.0f;
    sway.mRest[42] = 0.0f;
    sway.mAmplitude[42] = 1.0f / 3.0f;
    sway.mDirection[42] = KvVector3(0.0f, 0.0f, 1.0f);
    OruDisplayMgr::SetSwayThrottle(true);

    std::vector<uint32_t> swayedFrames;
    for (int frame = 0; frame < 4; ++frame) {
        batch.FillBuffers(true);
        batch.ClearMarks();
        batch.Mark(0);
        batch.Mark(2);
        gOruGameMgr->Update();
        const uint32_t counter = renderer->mFrameCounter;
        float top[3];
        std::memcpy(top, batch.GetVertexData().data() + 8 * 24, sizeof top);
        if (top[2] != right.mPositions[0].z) {
            swayedFrames.push_back(counter);
        }
        EXPECT_EQ(renderer->ReadPixel(100, 240), 0xFFFF0000u) << frame;
        EXPECT_EQ(renderer->ReadPixel(320, 240), 0xFF204060u) << "the hidden middle member, frame " << frame;
        EXPECT_EQ(renderer->ReadPixel(540, 240), 0xFF0000FFu) << frame;
    }
    gOruDisplayMgr->RemoveSceneBatch(&batch);
    EXPECT_NEAR(SwayTable[42].mStrength, 0.5f, 1e-6f);
    EXPECT_EQ(SwayTable[42].mDirection.z, 1.0f);
    ASSERT_FALSE(swayedFrames.empty());
    for (size_t i = 1; i < swayedFrames.size(); ++i) {
        EXPECT_EQ(swayedFrames[i] % KvRenderBatch::kSwayPeriod, batch.mBatchId) << "one frame in three";
    }
    EXPECT_EQ(swayedFrames.size(), 2u) << "the first frame, then one in the next three";
    // The batches drew through their material; the camera applied for the effect passes put the
    // defaults back, so the material's culling reaches nothing drawn after the world.
    EXPECT_NE(material.FindLayer(KvRenderLayer::kCullMode), KvCullModeLayer::Prototype());
    EXPECT_EQ(gKvRenderStateDefaults.mApplied[KvRenderLayer::kCullMode], KvCullModeLayer::Prototype());
}

} // namespace
