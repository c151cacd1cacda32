/*
 * Checks how faces are grouped and what model comes out, without reading any text: each test fills
 * the loader's positions, attributes, materials and faces by hand. The grouping test compares
 * vertex and triangle counts per group. The others go on to BuildGeometry and look at the corner
 * records, or at the material layers and the calls that reached the fake texture manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/files/character_loader.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

CharacterVertexAttribute MeshAttribute(float nx, float u = 0.0f, KvColor color = KvColor(1, 1, 1, 1)) {
    CharacterVertexAttribute a;
    // The normal is not unit length; y and z stay fixed so that nx alone sets how far two normals
    // lie apart.
    a.normal = {nx, 0.0f, 1.0f};
    a.u = u;
    a.color = color;
    return a;
}

CharacterFace MeshFace(int32_t material, std::array<int32_t, 3> p, std::array<int32_t, 3> a) {
    CharacterFace f;
    f.material = material;
    for (size_t k = 0; k < 3; ++k) {
        f.positions[k] = p[k];
        f.attributes[k] = a[k];
    }
    return f;
}

// Provides a recording renderer with fake textures and a loader with five positions and two
// materials. The loader is constructed before SetUp sets gKvRenderer, which is why SetUp hands it
// the model cache.
class CharacterMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRenderer.Create(nullptr, 0));
        mTextures = mRenderer.UseFakeTextures();
        gKvRenderer = &mRenderer;
        mLoader.modelCache = mRenderer.GetModelCache();
        mLoader.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}};
        mLoader.materials.resize(2);
    }
    void TearDown() override {
        // The global is cleared first so that nothing can reach the renderer through it once it is
        // destroyed.
        gKvRenderer = nullptr;
        mRenderer.Destroy();
    }
    // Group sizes as (vertices, triangles) pairs, in group order.
    std::vector<std::pair<size_t, size_t>> Groups() {
        mLoader.AssembleMesh();
        std::vector<std::pair<size_t, size_t>> out;
        for (const auto& g : mLoader.groups) {
            out.emplace_back(g->vertices.size(), g->triangles.size());
        }
        return out;
    }

    TsRecordingRenderer mRenderer;
    TsFakeTextureMgr* mTextures = nullptr;
    CharacterLoader mLoader{2};
};

// In the third case the second face clashes at position 1, where the normals differ by 1.1e-6, and
// gets its own group. The third face agrees with the first group at position 2 and adds 3 and 4,
// giving 5 vertices and 2 triangles there.
TEST_F(CharacterMeshTest, FacesShareCornersOnlyWhereEveryAttributeAgrees) {
    // This repeats the arithmetic of the text reader, so it has the exact bits that a 0.5 read
    // from text would get.
    const KvColor quantized(127.0f * (1.0f / 255.0f), 1, 1, 1);
    const struct {
        const char* what;
        std::vector<CharacterVertexAttribute> attributes;
        std::vector<CharacterFace> faces;
        std::vector<std::pair<size_t, size_t>> groups;
    } cases[] = {
        {"equal attributes share",
         {MeshAttribute(0)},
         {MeshFace(0, {0, 1, 2}, {0, 0, 0}), MeshFace(0, {1, 3, 2}, {0, 0, 0})},
         {{4, 2}}},
        {"a normal 1e-6 away still agrees",
         {MeshAttribute(0), MeshAttribute(1e-6f)},
         {MeshFace(0, {0, 1, 2}, {0, 0, 0}), MeshFace(0, {1, 3, 2}, {1, 0, 0})},
         {{4, 2}}},
        {"a normal further off splits, a later face that agrees joins the first group",
         {MeshAttribute(0), MeshAttribute(1.1e-6f)},
         {MeshFace(0, {0, 1, 2}, {0, 0, 0}), MeshFace(0, {1, 3, 2}, {1, 1, 1}),
          MeshFace(0, {2, 3, 4}, {0, 0, 0})},
         {{5, 2}, {3, 1}}},
        {"colours share when bit-equal",
         {MeshAttribute(0, 0, quantized), MeshAttribute(0, 0, quantized)},
         {MeshFace(0, {0, 1, 2}, {0, 0, 0}), MeshFace(0, {0, 3, 4}, {1, 0, 0})},
         {{5, 2}}},
        {"a colour a rounding away splits",
         {MeshAttribute(0, 0, quantized), MeshAttribute(0, 0, KvColor(0.5f, 1, 1, 1))},
         {MeshFace(0, {0, 1, 2}, {0, 0, 0}), MeshFace(0, {0, 3, 4}, {1, 0, 0})},
         {{3, 1}, {3, 1}}},
        {"materials keep apart",
         {MeshAttribute(0)},
         {MeshFace(1, {0, 1, 2}, {0, 0, 0}), MeshFace(0, {0, 1, 2}, {0, 0, 0})},
         {{3, 1}, {3, 1}}},
    };
    for (const auto& c : cases) {
        // AssembleMesh appends to groups without clearing them, so those of the previous case must
        // go.
        mLoader.groups.clear();
        mLoader.attributes = c.attributes;
        mLoader.faces = c.faces;
        EXPECT_EQ(Groups(), c.groups) << c.what;
    }
}

TEST_F(CharacterMeshTest, GeometryHasOneSubMeshPerUsedMaterialOverSharedPositions) {
    mLoader.attributes = {MeshAttribute(0, 0.25f)};
    mLoader.materials.resize(3);
    mLoader.faces = {MeshFace(2, {0, 1, 2}, {0, 0, 0}), MeshFace(2, {1, 3, 2}, {0, 0, 0})};
    mLoader.AssembleMesh();
    ASSERT_TRUE(mLoader.BuildGeometry());
    KvGeometryObject* model = mLoader.model;
    ASSERT_EQ(model->GetSubMeshCount(), 1u) << "materials no face uses make no sub-mesh";
    KvSubMesh& mesh = *model->mSubMeshes[0];
    // All five positions reach the model although the faces use four of them.
    EXPECT_EQ(model->mPositions.size(), 5u);
    EXPECT_EQ(mesh.mTexCoordSetCount, 1u);
    EXPECT_EQ(mesh.GetCornerCount(), 4u);
    ASSERT_EQ(mesh.mTriangleCount, 2u);
    // Position 1 is corner 1 of the first triangle and corner 0 of the second, so equal pointers
    // prove that the vertex was reused.
    EXPECT_EQ(mesh.mTriangles[1].mCorners[0], mesh.mTriangles[0].mCorners[1]) << "one corner record";
    EXPECT_EQ(mesh.mTriangles[1].mCorners[1]->mPosition, &model->mPositions[3]);
    EXPECT_EQ(mesh.mTriangles[1].mCorners[1]->mVertexIndex, 3u);
    EXPECT_EQ(mesh.GetTexCoord(0, 0)[0], 0.25f);
}

TEST_F(CharacterMeshTest, TexturesAreAskedForUnlessThePathIsNoneOrNull) {
    const struct {
        const char* path;
        bool layer;
    } cases[] = {
        {"none", false}, {"NULL", false}, {"", false}, {"data\\none", true}, {"data\\Camo.tga", true},
    };
    for (const auto& c : cases) {
        // No model cache is assigned here, yet BuildGeometry fails without one, so the loader has
        // to come with it; gKvRenderer is already set at this point.
        CharacterLoader loader(2);
        loader.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        loader.attributes = {MeshAttribute(0)};
        loader.materials.resize(1);
        // Each case is marked as textured, which leaves the path alone to decide whether a texture
        // is requested.
        loader.materials[0].textured = 1;
        loader.materials[0].texturePath = KvString(c.path);
        loader.faces = {MeshFace(0, {0, 1, 2}, {0, 0, 0})};
        mTextures->mCalls.clear();
        loader.AssembleMesh();
        ASSERT_TRUE(loader.BuildGeometry());
        KvMaterial* material = loader.model->mSubMeshes[0]->GetMaterial();
        ASSERT_NE(material, nullptr) << c.path;
        EXPECT_NE(material->FindLayer(KvRenderLayer::kMaterial), nullptr) << c.path;
        EXPECT_EQ(material->FindLayer(KvRenderLayer::kTextureC) != nullptr, c.layer) << c.path;
        EXPECT_EQ(mTextures->mCalls.empty(), !c.layer) << c.path;
    }
}

} // namespace
