#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "game/oru_game_mgr.h"
#include "render/batches/render_batch.h"
#include "render/device/gl_renderer.h"
#include "render/layers/layer_registry.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/quad_sub_mesh.h"

namespace {

class LayerRegistryGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
    }
};

// The current render state a material captures: its layers pushed over the defaults.
void TsCaptureState(KvLayeredMaterial& material) {
    gKvRenderStateDefaults.Reset();
    material.PushLayers();
    material.Snapshot();
    material.PopLayers();
}

int TsChannel(uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xFFu);
}

// Two materials asking the renderer the display manager made for the same state share its
// layers; the frame draws them blended through the current layer state, and the layers leave
// the registry with the last material that held them.
TEST_F(LayerRegistryGameTest, MaterialsShareTheRenderersLayersAndTheFrameDrawsThem) {
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    gOruGameMgr->Start();
    renderer->mClearColor = 0xFF204060u;
    // The batches are the world's: they are drawn through the main camera.
    const KvCamera* camera = gOruDisplayMgr->GetMainCamera();
    ASSERT_NE(camera, nullptr);
    KvLayerRegistry& registry = *renderer->GetLayerRegistry();
    // The game's own meshes (the mouse arrow's) may hold the same layer already.
    const uint32_t heldBefore = [renderer] {
        KvLayeredMaterial probe;
        probe.AddLayer(renderer->GetBlendLayer(0, 2, 3));
        return probe.FindLayer(KvRenderLayer::kBlend)->mRefCount - 1;
    }();
    const uint32_t blendsBefore = registry.GetCount(KvRenderLayer::kBlend);
    {
        KvLayeredMaterial glass;
        KvLayeredMaterial window;
        KvLayeredMaterial opaque;
        for (KvLayeredMaterial* material : {&glass, &window}) {
            material->AddLayer(renderer->GetBlendLayer(0, 2, 3));
            material->AddLayer(renderer->GetCullModeLayer(0));
        }
        opaque.AddLayer(renderer->GetCullModeLayer(0));
        KvRenderLayer* blend = glass.FindLayer(KvRenderLayer::kBlend);
        EXPECT_EQ(window.FindLayer(KvRenderLayer::kBlend), blend);
        EXPECT_EQ(blend->mRefCount, heldBefore + 2u);
        EXPECT_EQ(registry.GetCount(KvRenderLayer::kBlend), blendsBefore + (heldBefore == 0 ? 1u : 0u));
        for (KvLayeredMaterial* material : {&glass, &window, &opaque}) {
            TsCaptureState(*material);
        }
        EXPECT_TRUE(glass.IsEqual(window)) << "equal state is the same layers";
        EXPECT_FALSE(glass.IsEqual(opaque));

        TsQuadSubMesh left(*camera, 0, 0x80FF0000u, &glass);
        TsQuadSubMesh middle(*camera, 1, 0x80FF0000u, &window);
        TsQuadSubMesh right(*camera, 2, 0xFF0000FFu, &opaque);
        KvRenderBatch batches[3];
        KvSubMesh* meshes[3] = {&left.mMesh, &middle.mMesh, &right.mMesh};
        for (int i = 0; i < 3; ++i) {
            batches[i].AddMesh(meshes[i], nullptr);
            batches[i].FillBuffers(true);
            batches[i].ClearMarks();
            batches[i].Mark(0);
            gOruDisplayMgr->AddSceneBatch(&batches[i]);
        }
        gOruGameMgr->Update();
        for (KvRenderBatch& batch : batches) {
            gOruDisplayMgr->RemoveSceneBatch(&batch);
        }
        // Half the red over the clear colour.
        for (uint32_t x : {100u, 320u}) {
            const uint32_t pixel = renderer->ReadPixel(x, 240);
            EXPECT_NEAR(TsChannel(pixel, 16), (0xFF + 0x20) / 2, 2) << std::hex << pixel;
            EXPECT_NEAR(TsChannel(pixel, 8), 0x40 / 2, 2) << std::hex << pixel;
            EXPECT_NEAR(TsChannel(pixel, 0), 0x60 / 2, 2) << std::hex << pixel;
        }
        EXPECT_EQ(renderer->ReadPixel(540, 240), 0xFF0000FFu) << "the opaque material blends nothing";
        EXPECT_EQ(gKvRenderStateDefaults.mApplied[KvRenderLayer::kBlend], KvBlendLayer::Prototype());
        // The camera applied for the effect passes puts the defaults back after the world.
        EXPECT_NE(opaque.FindLayer(KvRenderLayer::kCullMode), KvCullModeLayer::Prototype());
        EXPECT_EQ(gKvRenderStateDefaults.mApplied[KvRenderLayer::kCullMode], KvCullModeLayer::Prototype());
    }
    EXPECT_EQ(registry.GetCount(KvRenderLayer::kBlend), blendsBefore) << "released with its last holder";
}

} // namespace
