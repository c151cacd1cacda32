#include <cstdint>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "game/oru_game_mgr.h"
#include "render/batches/render_batch.h"
#include "render/device/gl_draw_device.h"
#include "render/device/gl_draw_queue.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/renderer/renderer.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/quad_sub_mesh.h"

namespace {

class ShaderStateGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
    }
};

// The renderer the display manager makes draws through the GL material state, applier and fog:
// the options' mip bias reaches the stages' samplers, a fog layer and an alpha-test layer change
// what the frame shows, and a frame that draws what the one before drew sends the stages nothing.
TEST_F(ShaderStateGameTest, TheGamesFramesDrawThroughTheShaderStatesAndTheirCaches) {
    mRoot.Write("options.xml", "<OptionsFile><Graphics><MipMapLODBias>-2.5</MipMapLODBias>"
                               "</Graphics></OptionsFile>");
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr) << mLog.Text();
    auto* stages = dynamic_cast<KvGLDrawQueue*>(renderer->GetMaterialState());
    ASSERT_NE(stages, nullptr);
    ASSERT_NE(dynamic_cast<KvGLFogState*>(renderer->GetFogState()), nullptr);
    EXPECT_TRUE(renderer->SupportsRangeFog());
    GLfloat bias = 0.0f;
    glGetSamplerParameterfv(stages->GetSampler(0), GL_TEXTURE_LOD_BIAS, &bias);
    EXPECT_EQ(bias, -2.5f);

    gOruGameMgr->Start();
    renderer->mClearColor = 0xFF204060u;
    // The batches are the world's: they are drawn through the main camera.
    const KvCamera* camera = gOruDisplayMgr->GetMainCamera();
    ASSERT_NE(camera, nullptr);
    {
        KvLayeredMaterial fogged;
        KvLayeredMaterial tested;
        KvLayeredMaterial plain;
        // Linear fog ending in front of the quad: all fog colour.
        fogged.AddLayer(renderer->GetFogLayer(3, 0, 255, 0, -2.0f, -1.0f, 1.0f));
        // Alpha greater than 0x80: the quad's 0x40 is discarded.
        tested.AddLayer(renderer->GetAlphaTestLayer(0, 4, 0x80));
        plain.AddLayer(renderer->GetCullModeLayer(0));
        // A material draws the render state it captured.
        for (KvLayeredMaterial* material : {&fogged, &tested, &plain}) {
            gKvRenderStateDefaults.Reset();
            material->PushLayers();
            material->Snapshot();
            material->PopLayers();
        }
        TsQuadSubMesh left(*camera, 0, 0xFFFF0000u, &fogged);
        TsQuadSubMesh middle(*camera, 1, 0x40FF0000u, &tested);
        TsQuadSubMesh right(*camera, 2, 0xFF0000FFu, &plain);
        KvRenderBatch batches[3];
        KvSubMesh* meshes[3] = {&left.mMesh, &middle.mMesh, &right.mMesh};
        for (int i = 0; i < 3; ++i) {
            batches[i].AddMesh(meshes[i], nullptr);
            batches[i].FillBuffers(true);
            batches[i].ClearMarks();
            batches[i].Mark(0);
            gOruDisplayMgr->AddSceneBatch(&batches[i]);
        }
        std::vector<std::string> firstFrame;
        std::vector<std::string> secondFrame;
        renderer->GetGLDrawDevice()->SetSentLog(&firstFrame);
        gOruGameMgr->Update();
        renderer->GetGLDrawDevice()->SetSentLog(&secondFrame);
        gOruGameMgr->Update();
        renderer->GetGLDrawDevice()->SetSentLog(nullptr);
        for (KvRenderBatch& batch : batches) {
            gOruDisplayMgr->RemoveSceneBatch(&batch);
        }
        EXPECT_EQ(renderer->ReadPixel(100, 240), 0xFF00FF00u) << "fogged";
        EXPECT_EQ(renderer->ReadPixel(320, 240), 0xFF204060u) << "alpha-tested away";
        EXPECT_EQ(renderer->ReadPixel(540, 240), 0xFF0000FFu) << "plain";
        const auto stageState = [](const std::vector<std::string>& lines) {
            std::vector<std::string> sent;
            for (const std::string& line : lines) {
                if (line.rfind("Combiners", 0) == 0 || line.rfind("Texture ", 0) == 0) {
                    sent.push_back(line);
                }
            }
            return sent;
        };
        EXPECT_FALSE(stageState(firstFrame).empty());
        EXPECT_EQ(stageState(secondFrame), std::vector<std::string>{});
    }
    gOruGameMgr->Update();
}

} // namespace
