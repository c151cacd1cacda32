#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "game/oru_game_mgr.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/ray_query.h"
#include "render/renderer/renderer.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

class GeometryModelGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
    }
};

// Two facing-up triangles over the unit square, in two sub-meshes, as a stream.
std::vector<uint8_t> SquareStream() {
    KvGeometryObject square;
    square.mPositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (const std::array<uint32_t, 3>& vertices :
         {std::array<uint32_t, 3>{0, 1, 3}, std::array<uint32_t, 3>{0, 3, 2}}) {
        square.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
        KvSubMesh& mesh = *square.mSubMeshes.back();
        mesh.SetCornerCount(3);
        for (uint32_t k = 0; k < 3; ++k) {
            mesh.SetVertexIndex(k, vertices[k]);
        }
        square.PointCorners(mesh);
        mesh.AddTriangle(0, 1, 2);
        KvSubMesh::RecomputeTrianglePlanes(mesh);
    }
    KvBinaryWriter out;
    square.WriteGeometry(out);
    return out.Bytes();
}

// The renderer's model cache hands out geometry objects; a second user of a model in use gets
// a clone that owns its geometry, carries a material of the game's own kind and answers rays
// after the cached model is gone.
TEST_F(GeometryModelGameTest, TheModelCacheClonesGeometryThatOutlivesItsSource) {
    ASSERT_EQ(StartGame("-autoserve"), 0) << mLog.Text();
    gOruGameMgr->Start();
    gOruGameMgr->Update();
    ASSERT_NE(gKvRenderer, nullptr);
    KvModelCache* cache = gKvRenderer->GetModelCache();
    ASSERT_NE(cache, nullptr);

    KvGeometryObject* model = cache->CreateGeometry();
    const std::vector<uint8_t> bytes = SquareStream();
    KvBinaryReader in(bytes.data(), bytes.size(), "square.geo");
    ASSERT_TRUE(model->ReadGeometry(in)) << mLog.Text();
    model->mName = "square.qob";
    model->UpdateBounds();
    model->UpdateTransform();
    ASSERT_TRUE(cache->RegisterModel(model));
    ASSERT_EQ(cache->AcquireModel("data\\models\\Square.qob", 0), model);

    KvGeometryObject* instance = cache->AcquireModelInstance("square.qob", 0);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance, model);
    EXPECT_NE(dynamic_cast<KvLayeredMaterial*>(instance->GetMaterial()), nullptr)
        << "the game's material maker gave the copy its material";
    ASSERT_EQ(instance->GetSubMeshCount(), 2u);
    EXPECT_EQ(instance->mSubMeshes[1]->GetPosition(1), &instance->mPositions[3]);
    EXPECT_NE(dynamic_cast<KvLayeredMaterial*>(instance->mSubMeshes[1]->GetMaterial()), nullptr);

    // The cached model goes with its last reference (two: creation and the acquire).
    cache->ReleaseModel(model);
    cache->ReleaseModel(model);
    EXPECT_EQ(cache->Find("square.qob"), nullptr);
    instance->mLocalPosition = KvVector3(0, 0, 5);
    instance->UpdateTransform();
    KvRayQuery query;
    query.mRoot = instance;
    query.mClosestOnly = 1;
    ASSERT_TRUE(query.Run({0.75f, 0.25f, 10}, {0, 0, -1}, 0));
    EXPECT_EQ(query.mHits[0]->mObject, instance->mSubMeshes[0].get());
    EXPECT_EQ(query.mHits[0]->mPoint, KvVector3(0.75f, 0.25f, 5));
    cache->ReleaseModel(instance);
    EXPECT_EQ(cache->GetModelCount(), 0u);
}

} // namespace
