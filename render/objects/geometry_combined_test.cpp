/*
 * Packs small objects with BuildCombinedVertexData and compares the bytes, indices and offsets it
 * leaves. The cases cover mixed texture set counts, an object that grows between two packs, both
 * refusals and an object without sub-meshes. Positions must be in place before a part is added,
 * because the corners keep their addresses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/objects/geometry_object.h"

namespace {

// A sub-mesh of `corners` corners on positions from `firstVertex` on, with one triangle over
// corners 0, 1, 2.
KvSubMesh& AddPackedPart(KvGeometryObject& object, uint32_t corners, uint32_t firstVertex, uint32_t sets) {
    object.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& mesh = *object.mSubMeshes.back();
    mesh.mTexCoordSetCount = sets;
    mesh.SetCornerCount(corners);
    for (uint32_t k = 0; k < corners; ++k) {
        mesh.SetVertexIndex(k, firstVertex + k);
        // The two sets vary in opposite coordinates, so swapped sets or corners show up: corner 2
        // has (0.5, 0.5) and (0.75, 0.25).
        mesh.SetTexCoord(k, 0.25f * static_cast<float>(k), 0.5f, 0);
        mesh.SetTexCoord(k, 0.75f, 0.125f * static_cast<float>(k), 1);
    }
    object.PointCorners(mesh);
    mesh.AddTriangle(0, 1, 2);
    return mesh;
}

// The fixed 32 is the vertex size of kKvVertexKind_ColorTex2, so this suits only objects packed in
// that kind. Float 3 holds the bits of the packed colour, which the test reads as an integer
// instead.
std::vector<float> VertexFloats(const KvGeometryObject& object, uint32_t vertex, uint32_t floats) {
    std::vector<float> out(floats);
    std::memcpy(out.data(), object.mCombinedVertexData.data() + size_t{vertex} * 32, floats * 4);
    return out;
}

TEST(GeometryCombinedData, OneAndTwoSetsPackAsTwoSetVerticesWithOffsetIndices) {
    KvGeometryObject object;
    for (int k = 0; k < 7; ++k) {
        object.mPositions.push_back({static_cast<float>(k), 2.0f * static_cast<float>(k), -1.0f});
    }
    // The first part has one set and the second two; the larger count decides for both, so 7
    // corners take 7 * 32 bytes.
    AddPackedPart(object, 3, 0, 1);
    KvSubMesh& second = AddPackedPart(object, 4, 3, 2);
    second.SetPackedColor(2, 0x80402010u);
    ASSERT_TRUE(object.BuildCombinedVertexData());
    EXPECT_EQ(object.mVertexKind, kKvVertexKind_ColorTex2);
    EXPECT_EQ(object.mVertexFormat, 0x242u);
    for (const auto& mesh : object.mSubMeshes) {
        EXPECT_EQ(mesh->mVertexKind, kKvVertexKind_ColorTex2);
        EXPECT_EQ(mesh->mVertexFormat, 0x242u);
    }
    EXPECT_EQ(object.mCombinedVertexData.size(), 7u * 32u);
    // Three corners and one triangle of three indices come before the second part.
    EXPECT_EQ(second.mBaseVertex, 3u);
    EXPECT_EQ(second.mStartIndex, 3u);
    // Corners 0, 2, 1 of each triangle, counted from the sub-mesh's base vertex.
    const std::vector<uint16_t> indices(object.mCombinedIndexData.begin(),
                                        object.mCombinedIndexData.begin() + 6);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 1, 3, 5, 4}));
    // Vertex 5 is the second sub-mesh's corner 2, on position 5.
    const std::vector<float> v = VertexFloats(object, 5, 8);
    EXPECT_EQ(v[0], 5.0f);
    EXPECT_EQ(v[1], 10.0f);
    EXPECT_EQ(v[2], -1.0f);
    uint32_t color = 0;
    std::memcpy(&color, object.mCombinedVertexData.data() + 5 * 32 + 12, 4);
    EXPECT_EQ(color, 0x80402010u);
    EXPECT_EQ(v[4], 0.5f);
    EXPECT_EQ(v[5], 0.5f);
    EXPECT_EQ(v[6], 0.75f);
    EXPECT_EQ(v[7], 0.25f);
}

TEST(GeometryCombinedData, GeometryGrownSinceTheFirstPackIsPackedIntoLargerArrays) {
    KvGeometryObject object;
    object.BuildBox(1, 1, 1);
    ASSERT_TRUE(object.BuildCombinedVertexData());
    EXPECT_EQ(object.mCombinedVertexData.size(), 24u * 24u);
    ASSERT_TRUE(object.BuildSphere(6, 1.0f));
    // Set after BuildSphere, which replaces the sub-mesh; mode 3 asks for normals and raises the
    // vertex from 24 to 36 bytes.
    object.mSubMeshes[0]->mLightingMode = 3;
    // 42 corners with normals, 144 triangles: far beyond the box's arrays.
    ASSERT_TRUE(object.BuildCombinedVertexData());
    EXPECT_EQ(object.mVertexKind, kKvVertexKind_NormalColorTex1);
    EXPECT_GE(object.mCombinedVertexData.size(), 42u * 36u);
    EXPECT_GE(object.mCombinedIndexData.size(), 144u * 3u);
    // The last slot of a triangle holds corner 1 because of the 0, 2, 1 order, and with a single
    // sub-mesh the base is 0.
    EXPECT_EQ(object.mCombinedIndexData[143 * 3 + 2],
              object.mSubMeshes[0]->mTriangles[143].mCorners[1]->mCornerIndex);
}

TEST(GeometryCombinedData, RefusedWithoutAKindOrBeyondSixteenBitIndices) {
    KvGeometryObject threeSets;
    threeSets.mPositions.assign(3, KvVector3{0.0f, 0.0f, 0.0f});
    AddPackedPart(threeSets, 3, 0, 3);
    EXPECT_FALSE(threeSets.BuildCombinedVertexData());
    EXPECT_TRUE(threeSets.mCombinedVertexData.empty());

    KvGeometryObject huge;
    huge.mPositions.assign(3, KvVector3{0.0f, 0.0f, 0.0f});
    for (int k = 0; k < 2; ++k) {
        KvSubMesh& mesh = AddPackedPart(huge, 3, 0, 1);
        // Each part would fit alone; together they make 80000 corners, above 65536.
        mesh.SetCornerCount(40000);
    }
    EXPECT_FALSE(huge.BuildCombinedVertexData());
    EXPECT_TRUE(huge.mCombinedIndexData.empty());
}

TEST(GeometryCombinedData, NoSubMeshesGivesTheOneSetKindAndEmptyArrays) {
    KvGeometryObject object;
    ASSERT_TRUE(object.BuildCombinedVertexData());
    EXPECT_EQ(object.mVertexKind, kKvVertexKind_ColorTex1);
    EXPECT_TRUE(object.mCombinedVertexData.empty());
}

} // namespace
