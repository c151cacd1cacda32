#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "animation/character/motion_manager.h"
#include "animation/files/character_loader.h"
#include "animation/human/human_bone_names.h"
#include "platform/files/path.h"
#include "render/materials/layered_material.h"
#include "scene/files/qob_loader.h"
#include "scene/objects/geometry_object.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/render/recording_renderer.h"
#include "tools/sample_characters/sample_characters.h"

namespace {

std::string ReadSampleModel(const std::string& name) {
    std::ifstream in(std::filesystem::path(TESS_SAMPLE_MODELS_DIR) / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class SampleCharactersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRenderer.Create(nullptr, 0));
        gKvRenderer = &mRenderer;
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        for (const SampleCharacterFile& file : SampleCharacterFiles()) {
            mCopy.Write(file.fileName, file.bytes);
        }
    }
    void TearDown() override {
        gKvMakeSceneMaterial = nullptr;
        gKvRenderer = nullptr;
        mRenderer.Destroy();
    }
    // A soldier as the game makes one, loaded from the copy of the sample models.
    std::unique_ptr<MotionManager> Soldier(const char* name) {
        auto soldier = std::make_unique<MotionManager>(2, KvVector3(0.01f, 0.01f, 0.01f));
        soldier->SetGeometrySlotCount(1);
        soldier->SetCurrentGeometry(0);
        const std::string dir = PlatGamePath(mCopy.Path()) + "\\";
        EXPECT_TRUE(soldier->LoadCharacter(KvString(dir.c_str()), KvString(name), 0, false)) << name;
        return soldier;
    }

    TsRecordingRenderer mRenderer;
    TsTempDir mCopy;
};

TEST_F(SampleCharactersTest, TheShippedFilesAreTheToolsOwn) {
    for (const SampleCharacterFile& file : SampleCharacterFiles()) {
        EXPECT_TRUE(ReadSampleModel(file.fileName) == file.bytes)
            << file.fileName << " differs: run tess_sample_characters sample/data/models";
    }
}

TEST_F(SampleCharactersTest, BothSoldiersLoadWithTheHumanBonesBoundToTheirBoxes) {
    EXPECT_FALSE(std::filesystem::exists(mCopy.File("soldier_woodland_light.poz")))
        << "the light soldier comes from its caches alone";
    for (const char* name : {"soldier_woodland", "soldier_woodland_light"}) {
        auto soldier = Soldier(name);
        ASSERT_EQ(soldier->GetBoneCount(), kHumanBoneIdCount) << name;
        for (int32_t id = 1; id < kHumanBoneIdCount; ++id) {
            SkeletonBone* bone = soldier->GetBone(HumanBoneNames[id]);
            ASSERT_NE(bone, nullptr) << name << " " << HumanBoneNames[id].Chars();
            const bool helmetless = std::string(name) == "soldier_woodland_light" && id == 7;
            EXPECT_EQ(bone->bindings[0].vertexIndices.size(), helmetless ? 0u : 24u)
                << name << " " << HumanBoneNames[id].Chars();
        }
        KvGeometryObject* model = soldier->GetCurrentModel();
        ASSERT_NE(model, nullptr) << name;
        EXPECT_EQ(model->GetSubMeshCount(), 1u) << name;
        // In the bind pose the head stands 1.6 m up and its box reaches 4 cm above; the light
        // soldier's highest box is the neck's.
        soldier->UpdatePose();
        soldier->UpdateSkin();
        float top = 0;
        for (const KvVector3& p : model->mPositions) {
            top = std::max(top, p.z);
        }
        EXPECT_NEAR(top, std::string(name) == "soldier_woodland" ? 1.64f : 1.54f, 1e-4f) << name;
    }
}

bool ReadSampleModelRecord(KvBinaryReader& in, KvGeometryObject& model) {
    KvQOBLoader loader;
    return loader.ParseModel(in, &model, 1);
}

// The binary characters the sample actors name carry their box in the world scene's model form,
// the 22 human bones and weights that split each corner between its bone and the root.
TEST_F(SampleCharactersTest, TheBinaryCharactersLoadWeightedWithTheHumanBones) {
    SetCharacterModelReader(&ReadSampleModelRecord);
    const struct {
        const char* file;
        float halfWidth;
    } kCases[] = {{"soldier_woodland.kvm", 0.2f},
                  {"soldier_woodland_lod2.kvm", 0.2f},
                  {"soldier_woodland_lod3.kvm", 0.2f},
                  {"soldier_woodland_light.kvm", 0.16f}};
    for (const auto& c : kCases) {
        TsLogCapture log;
        auto soldier = std::make_unique<MotionManager>(2, KvVector3(0.01f, 0.01f, 0.01f));
        soldier->SetGeometrySlotCount(1);
        soldier->SetCurrentGeometry(0);
        const std::string path = PlatGamePath(mCopy.Path()) + "\\" + c.file;
        ASSERT_TRUE(soldier->LoadCharacterCHR(KvString(path.c_str()), 0, true)) << c.file << log.Text();
        EXPECT_EQ(soldier->GetBoneCount(), kHumanBoneIdCount) << c.file;
        KvGeometryObject* model = soldier->GetCurrentModel();
        ASSERT_NE(model, nullptr) << c.file;
        EXPECT_EQ(model->GetSubMeshCount(), 1u) << c.file;
        ASSERT_EQ(model->mPositions.size(), 8u) << c.file;
        soldier->UpdatePose();
        soldier->UpdateSkin();
        // In the bind pose the skin leaves the box where the file put it: 1.68 m tall.
        float top = 0.0f;
        float side = 0.0f;
        for (const KvVector3& p : model->mPositions) {
            top = std::max(top, p.z);
            side = std::max(side, p.x);
        }
        EXPECT_NEAR(top, 1.68f, 1e-4f) << c.file;
        EXPECT_NEAR(side, c.halfWidth, 1e-4f) << c.file;
    }
    SetCharacterModelReader(nullptr);
}

} // namespace
