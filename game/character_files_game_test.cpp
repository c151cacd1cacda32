#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "animation/character/motion_manager.h"
#include "animation/human/human_bone_map.h"
#include "display/display_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "scene/objects/geometry_object.h"
#include "testsupport/animation/chr_builder.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

// The sample soldiers loaded by characters of the running game's own character factory, with
// its renderer's model cache and texture manager.
class CharacterFilesGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        ASSERT_NE(gKvRenderer, nullptr);
    }
    std::unique_ptr<MotionManager> Soldier(const char* name) {
        std::unique_ptr<MotionManager> soldier(
            dynamic_cast<MotionManager*>(gIOruDisplayMgr->CreateCharacter()));
        EXPECT_NE(soldier, nullptr);
        if (!soldier) {
            return nullptr;
        }
        soldier->SetGeometrySlotCount(1);
        soldier->SetCurrentGeometry(0);
        EXPECT_TRUE(soldier->LoadCharacter(KvString("data\\models\\"), KvString(name), 0, false))
            << name << "\n"
            << mLog.Text();
        return soldier;
    }
};

TEST_F(CharacterFilesGameTest, TheSampleSoldiersLoadSkinAndPlayTheSampleIdle) {
    // The text file names its texture beside it; the light soldier comes from its caches alone.
    auto soldier = Soldier("soldier_woodland");
    auto light = Soldier("soldier_woodland_light");
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(light, nullptr);
    KvGeometryObject* model = soldier->GetCurrentModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetSubMeshCount(), 1u);
    KvMaterial* material = model->mSubMeshes[0]->GetMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->FindLayer(KvRenderLayer::kTextureC), nullptr);
    EXPECT_NE(gKvRenderer->GetTextureMgr()->FindSurface(KvFileName("soldier_woodland")), nullptr)
        << mLog.Text();

    for (MotionManager* character : {soldier.get(), light.get()}) {
        EXPECT_EQ(character->GetBoneCount(), 22);
        HumanBoneMap map;
        EXPECT_TRUE(map.Build(character));
        character->SetMotionDirectory(KvString("data\\motion\\"));
        ASSERT_TRUE(character->RegisterMotion(KvString("002_tum_cyc_a"), 0, 1, KvString(), false, 1, 0, 0, 0))
            << mLog.Text();
        const KvString root;
        character->PlayMotion(KvString("002_tum_cyc_a"), true, true, 0.0f, root, 0.0f, true, 0.0f);
        character->AdvanceMotions(0.25f);
        character->UpdatePose();
        character->UpdateSkin();
        character->UpdateBounds();
        EXPECT_GT(character->GetBoundingBox()->mMax.z, 1.4f);
        EXPECT_NE(character->GetCurrentModel()->mVertexRevision, 0u) << "skinned";
    }
}

// A CHR file's model record is read by the game's own model reader: the sample box model, in
// the chunked form, embedded in a one-bone character.
TEST_F(CharacterFilesGameTest, ACharacterFileCarriesItsModelInTheChunkedModelForm) {
    std::ifstream box("data/models/box.qob", std::ios::binary);
    ASSERT_TRUE(box.good());
    const std::string bytes((std::istreambuf_iterator<char>(box)), std::istreambuf_iterator<char>());
    TsBytes record;
    record.Str(bytes);
    TsChrBuilder::Node root;
    root.name = "Bip01";
    root.links = {0};
    const TsBytes file = TsChrBuilder().ModelRecord(record).Root(root).Build();
    mRoot.Write("data/models/box_man.chr",
                std::string(reinterpret_cast<const char*>(file.Data()), file.Bytes().size()));

    std::unique_ptr<MotionManager> character(
        dynamic_cast<MotionManager*>(gIOruDisplayMgr->CreateCharacter()));
    ASSERT_NE(character, nullptr);
    character->SetGeometrySlotCount(1);
    character->SetCurrentGeometry(0);
    ASSERT_TRUE(character->LoadCharacterCHR(KvString("data\\models\\box_man.chr"), 0, false)) << mLog.Text();
    KvGeometryObject* model = character->GetCurrentModel();
    ASSERT_NE(model, nullptr);
    EXPECT_GT(model->GetSubMeshCount(), 0u);
    EXPECT_EQ(character->GetBoneCount(), 1);
}

TEST_F(CharacterFilesGameTest, TheSampleBinarySoldierLoadsThroughTheGamesModelReader) {
    std::unique_ptr<MotionManager> soldier(dynamic_cast<MotionManager*>(gIOruDisplayMgr->CreateCharacter()));
    ASSERT_NE(soldier, nullptr);
    soldier->SetGeometrySlotCount(1);
    soldier->SetCurrentGeometry(0);
    ASSERT_TRUE(soldier->LoadCharacterCHR(KvString("data\\models\\soldier_woodland.kvm"), 0, true))
        << mLog.Text();
    EXPECT_EQ(soldier->GetBoneCount(), 22);
    ASSERT_NE(soldier->GetCurrentModel(), nullptr);
    EXPECT_EQ(soldier->GetCurrentModel()->GetSubMeshCount(), 1u);
}

} // namespace
