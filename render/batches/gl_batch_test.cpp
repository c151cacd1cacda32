/*
 * Draws a batch of three quads off-screen and reads pixels back to prove that an unmarked member
 * is not drawn, for a static and a dynamic batch. The fixture creates the renderer on the shared
 * context and prepares the one material the quads use. DrawFrame marks the outer two quads, and
 * the test repeats the frame after the dynamic buffers were released and restored.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "render/batches/render_batch.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/drawables.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/quad_sub_mesh.h"

namespace {

// Pixels each way; half of it, 32, is the divisor in Positions.
constexpr uint32_t kBatchSide = 64;
constexpr uint32_t kBatchBackground = 0xFF102030u;

// A flat-coloured quad over pixel columns [left, left + 16) of the whole height, as a kind-0
// sub-mesh whose corners hold its clip-space positions.
struct TsGLBatchQuad : TsQuadSubMesh {
    TsGLBatchQuad(float left, uint32_t argb, KvLayeredMaterial* material)
        : TsQuadSubMesh(Positions(left), argb, material) {}
    static std::array<KvVector3, 4> Positions(float left) {
        // Pixel columns become clip space, -1 to 1 over 64 pixels: left = 16 gives x0 = 16 / 32 -
        // 1 = -0.5 and x1 = 32 / 32 - 1 = 0.
        const float x0 = left / 32.0f - 1.0f;
        const float x1 = (left + 16.0f) / 32.0f - 1.0f;
        return {{{x0, 1.0f, 0.5f}, {x1, 1.0f, 0.5f}, {x1, -1.0f, 0.5f}, {x0, -1.0f, 0.5f}}};
    }
};

class KvGLBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        ASSERT_NE(context, nullptr) << "no off-screen OpenGL context: " << error;
        mRenderer = std::make_unique<KvGLRenderer>(kBatchSide, kBatchSide, context);
        ASSERT_TRUE(mRenderer->Create(nullptr, KvGLRenderer::kOffscreen)) << mLog.Text();
        gKvRenderer = mRenderer.get();
        mRenderer->mClearColor = kBatchBackground;
        // Both windings show: the quads need not care which way they turn.
        mMaterial.AddLayer(mRenderer->GetCullModeLayer(0));
        // The defaults are applied before the material's own layers are pushed, so the snapshot is
        // taken with those layers on top of them.
        gKvRenderStateDefaults.Apply();
        mMaterial.PushLayers();
        mMaterial.Snapshot();
        mMaterial.PopLayers();
    }
    void TearDown() override {
        // The layer came from the renderer, so the material lets go of it while the renderer still
        // exists.
        mMaterial.ClearLayers();
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }
    // One frame of the batch with members 0 and 2 visible; the pixels at the three quads' middles.
    std::vector<uint32_t> DrawFrame(KvRenderBatch& batch) {
        EXPECT_TRUE(mRenderer->BeginFrame());
        EXPECT_TRUE(mRenderer->Clear(0));
        // Zeroed after the clear, so the counters hold this batch's draw alone.
        mRenderer->ZeroFrameCounters();
        batch.ClearMarks();
        batch.Mark(0);
        batch.Mark(2);
        batch.Draw(0);
        // Columns 8, 24 and 40 are the middles of [0, 16), [16, 32) and [32, 48).
        return {mRenderer->ReadPixel(8, 32), mRenderer->ReadPixel(24, 32), mRenderer->ReadPixel(40, 32)};
    }

    TsLogCapture mLog;
    // Declared before the material, so it is destroyed after it.
    std::unique_ptr<KvGLRenderer> mRenderer;
    KvLayeredMaterial mMaterial;
};

TEST_F(KvGLBatchTest, AHiddenMemberKeepsTheClearColourAndADynamicBatchSurvivesAReset) {
    for (uint8_t dynamic : {uint8_t{0}, uint8_t{1}}) {
        // The batch is given pointers to these meshes, so the quads are declared first and outlive
        // it.
        TsGLBatchQuad red(0.0f, 0xFFFF0000u, &mMaterial);
        TsGLBatchQuad green(16.0f, 0xFF00FF00u, &mMaterial);
        TsGLBatchQuad blue(32.0f, 0xFF0000FFu, &mMaterial);
        KvRenderBatch batch;
        batch.mDynamic = dynamic;
        for (TsGLBatchQuad* quad : {&red, &green, &blue}) {
            batch.AddMesh(&quad->mMesh, nullptr);
        }
        const std::vector<uint32_t> expected = {0xFFFF0000u, kBatchBackground, 0xFF0000FFu};
        EXPECT_EQ(DrawFrame(batch), expected) << "dynamic " << int{dynamic};
        // Members 0 and 2 are not neighbours, so they cannot share a draw. Two quads make 2 x 2 =
        // 4 triangles and 2 x 4 = 8 vertices.
        EXPECT_EQ(mRenderer->mFrameTotals[KvRenderer::kPrimitivesDrawn], 2u) << "two runs, two draws";
        EXPECT_EQ(mRenderer->mFrameCategoryCounters[KvRenderer::kTrianglesDrawn][0], 4u);
        EXPECT_EQ(mRenderer->mFrameCategoryCounters[KvRenderer::kVerticesDrawn][0], 8u);
        // Run for the static batch too, whose picture must not change either.
        ReleaseDynamicBatchBuffers();
        RestoreDynamicBatchBuffers();
        EXPECT_EQ(DrawFrame(batch), expected) << "after the reset, dynamic " << int{dynamic};
        EXPECT_NE(batch.mVertexBuffer, 0u);
    }
}

} // namespace
