#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "animation/character/motion_manager.h"
#include "animation/files/character_loader.h"
#include "animation/human/human_bone_names.h"
#include "platform/files/path.h"
#include "render/materials/layered_material.h"
#include "render/models/qob_loader.h"
#include "render/objects/geometry_object.h"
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

// The binary characters the sample actors name are one closed figure (with a band round its head
// for the face) in the world scene's model form over the 22 human bones, each position weighted to the bones
// of its limb: the bind pose stands it on the ground 1.7 m tall, and a bone carried away takes along exactly
// the share of each position it weighs.
TEST_F(SampleCharactersTest, TheBinaryCharactersAreOneClosedFigureWeightedToTheHumanBones) {
    SetCharacterModelReader(&ReadSampleModelRecord);
    for (const char* file : {"soldier_woodland.kvm", "soldier_woodland_lod2.kvm", "soldier_woodland_lod3.kvm",
                             "soldier_woodland_light.kvm"}) {
        SCOPED_TRACE(file);
        TsLogCapture log;
        auto soldier = std::make_unique<MotionManager>(2, KvVector3(0.01f, 0.01f, 0.01f));
        soldier->SetGeometrySlotCount(1);
        soldier->SetCurrentGeometry(0);
        const std::string path = PlatGamePath(mCopy.Path()) + "\\" + file;
        ASSERT_TRUE(soldier->LoadCharacterCHR(KvString(path.c_str()), 0, true)) << log.Text();
        EXPECT_EQ(soldier->GetBoneCount(), kHumanBoneIdCount);
        KvGeometryObject* model = soldier->GetCurrentModel();
        ASSERT_NE(model, nullptr);
        // The figure, and the band round its head that shows the soldier's face.
        ASSERT_EQ(model->GetSubMeshCount(), 2u);
        const std::vector<KvVector3> bind = model->mPositions;
        ASSERT_GT(bind.size(), 200u);

        // Closed: every edge between two positions borders exactly two triangles, so no hole or
        // seam shows the inside.
        const KvSubMesh& mesh = *model->mSubMeshes[0];
        ASSERT_GT(mesh.mTriangles.size(), 400u);
        std::map<std::pair<uint32_t, uint32_t>, int> edges;
        for (const KvMeshTriangle& triangle : mesh.mTriangles) {
            uint32_t v[3];
            for (uint32_t k = 0; k < 3; ++k) {
                v[k] = triangle.mCorners[k]->mVertexIndex;
            }
            for (uint32_t k = 0; k < 3; ++k) {
                ++edges[std::minmax(v[k], v[(k + 1) % 3])];
            }
        }
        int open = 0;
        for (const auto& [edge, count] : edges) {
            open += count == 2 ? 0 : 1;
        }
        EXPECT_EQ(open, 0);

        // The bind pose gives back the file's positions: every position's weights add up to one.
        soldier->UpdatePose();
        soldier->UpdateSkin();
        float top = 0.0f;
        float bottom = 1.0f;
        for (size_t v = 0; v < bind.size(); ++v) {
            EXPECT_NEAR((model->mPositions[v] - bind[v]).Length(), 0.0f, 1e-4f) << "position " << v;
            top = std::max(top, bind[v].z);
            bottom = std::min(bottom, bind[v].z);
        }
        EXPECT_GT(top, 1.70f);
        EXPECT_LT(top, 1.78f);
        EXPECT_NEAR(bottom, 0.0f, 0.01f) << "he stands on his soles";

        // Each bone carries a part of the figure where the bone lies.
        const struct {
            const char* bone;
            float low, high;
        } kParts[] = {{"Head", 1.45f, 1.78f},  {"SpineMid", 0.95f, 1.50f}, {"RBicep", 1.05f, 1.50f},
                      {"LHand", 0.70f, 0.90f}, {"RThigh", 0.40f, 0.95f},   {"LCalf", 0.0f, 0.50f},
                      {"RToe", 0.0f, 0.08f}};
        for (const auto& part : kParts) {
            SCOPED_TRACE(part.bone);
            SkeletonBone* bone = soldier->GetBone(KvString(part.bone));
            ASSERT_NE(bone, nullptr);
            const KvVector3 held = bone->worldPosition;
            bone->worldPosition = held + KvVector3(1.0f, 0.0f, 0.0f);
            soldier->UpdateSkin();
            bone->worldPosition = held;
            int carried = 0;
            for (size_t v = 0; v < bind.size(); ++v) {
                const KvVector3 moved = model->mPositions[v] - bind[v];
                EXPECT_NEAR(moved.y, 0.0f, 1e-4f);
                EXPECT_NEAR(moved.z, 0.0f, 1e-4f);
                ASSERT_GE(moved.x, -1e-4f);
                ASSERT_LE(moved.x, 1.0f + 1e-4f);
                if (moved.x > 1e-4f) {
                    ++carried;
                    EXPECT_GE(bind[v].z, part.low) << "position " << v;
                    EXPECT_LE(bind[v].z, part.high) << "position " << v;
                }
            }
            EXPECT_GT(carried, 10);
        }
        soldier->UpdateSkin();
    }
    SetCharacterModelReader(nullptr);
}

} // namespace
