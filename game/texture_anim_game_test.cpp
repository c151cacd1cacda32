#include <memory>

#include <gtest/gtest.h>

#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/texture_anim_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/files/file_name.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "game/oru_game_mgr.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "scene/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "scene/objects/sub_mesh.h"
#include "testsupport/game/running_game_fixture.h"
#include "world/render/world_interface.h"

namespace {

// The training mission running off-screen; a model wearing the sample flip-book sign is handed to
// the game's effects manager as a dynamic object's model is.
class TextureAnimGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis"));
        ASSERT_NE(gOruEffectsMgr, nullptr);
        gOruEffectsMgr->SetWeather(0);
        RunFrame();
    }
    void RunFrame(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            mClock.AdvanceMs(20);
            gOruGameMgr->Update();
        }
    }
};

TEST_F(TextureAnimGameTest, TheSignsFlipBookTurnsWithTheGamesTimeAndATrackPeriodKeepsItsFrame) {
    KvSurface* sign = gKvRenderer->GetTextureMgr()->AcquireSurface(KvFileName("flipbook_sign.kvb"), 0, 1);
    ASSERT_NE(sign, nullptr) << mLog.Text();
    KvNode model;
    {
        auto geometry = std::make_unique<KvGeometryObject>();
        geometry->BuildBox(0.5f, 0.5f, 0.5f);
        geometry->mSubMeshes[0]->GetMaterial()->AddLayer(gKvRenderer->GetTextureCLayer(sign, 0, 0, 0));
        model.AddChild(std::move(geometry));
    }
    KvSubMesh& mesh = *static_cast<KvGeometryObject*>(model.GetChild(0))->mSubMeshes[0];

    gIOruEffectsMgr->StartModelAnimations(&model);
    auto* anim = dynamic_cast<TextureAnimInstance*>(mesh.mTextureAnim.Get());
    ASSERT_NE(anim, nullptr) << "the game's effects manager starts the model's flip-book";
    EXPECT_EQ(anim->mKeep, 1);
    ASSERT_EQ(anim->mFrameCount, 3u);
    EXPECT_NE(anim->mFrameLayers[2], nullptr) << "the sample frames are found";

    // The sub-mesh's draw steps it at the game's frame time: 500 ms a frame.
    anim->Update();
    const int first = anim->mShownFrame;
    RunFrame(30);
    anim->Update();
    EXPECT_EQ(anim->mShownFrame, (first + 1) % 3);
    gKvWorldInterface->SetNodeAnimationPeriod(&model, 1e9f);
    const int held = anim->mShownFrame;
    for (int i = 0; i < 4; ++i) {
        RunFrame(30);
        anim->Update();
        EXPECT_EQ(anim->mShownFrame, held) << "the stopped tracks keep their frame";
    }
    gKvRenderer->GetTextureMgr()->ReleaseSurface(sign);
}

} // namespace
