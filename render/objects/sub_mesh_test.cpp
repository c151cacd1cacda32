/*
 * Checks a sub-mesh through small geometry objects built in memory, without reading a stream. A
 * fixture sets up positions, corners, triangles, planes and bounds in the order they depend on
 * each other, and the tests then change corners through the setters and look at the dirty flags,
 * packed colours, vertex bytes and indices that result. The dirty flags link the two halves:
 * setters raise them, and a build rewrites the parts they mark. The last test sends rays at a
 * single triangle, first against the bounding sphere and then against the triangle itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "render/objects/geometry_object.h"
#include "render/objects/ray_query.h"
#include "render/objects/sub_mesh.h"

namespace {

// A geometry object with one sub-mesh over `positions`, corner k on vertex k, and the given
// triangles by corner.
struct SubMeshFixture {
    // The order matters. Corners keep raw pointers into the owner's positions, so the positions
    // are in place and the vertex indices set before PointCorners runs. AddTriangle refuses a
    // corner past the count, so the count comes before the triangles, and the planes are computed
    // once the triangles exist.
    explicit SubMeshFixture(std::vector<KvVector3> positions,
                            std::vector<std::array<uint32_t, 3>> triangles = {}) {
        mOwner.mPositions = std::move(positions);
        mOwner.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
        KvSubMesh& mesh = Mesh();
        mesh.SetCornerCount(static_cast<uint32_t>(mOwner.mPositions.size()));
        for (uint32_t k = 0; k < mesh.GetCornerCount(); ++k) {
            mesh.SetVertexIndex(k, k);
        }
        mOwner.PointCorners(mesh);
        for (const auto& t : triangles) {
            // A false return means a corner past the count and no triangle added, so a mistyped
            // fixture shows up here and not as a puzzling failure later.
            EXPECT_TRUE(mesh.AddTriangle(t[0], t[1], t[2]));
        }
        KvSubMesh::RecomputeTrianglePlanes(mesh);
        mOwner.UpdateBounds();
        mOwner.UpdateTransform();
    }
    KvSubMesh& Mesh() { return *mOwner.mSubMeshes[0]; }

    KvGeometryObject mOwner;
};

// Brings the four part flags to zero so that a flag seen afterwards was raised by the call under
// test. The batch flag mDirty is left as it is.
void ClearDirty(KvSubMesh& mesh) {
    mesh.mGeometryDirty = mesh.mNormalsDirty = mesh.mTexCoordsDirty = mesh.mColorsDirty = 0;
}

// The order is geometry, normals, texture coordinates, colours; expected arrays in the tests are
// written in it.
std::array<uint8_t, 4> DirtyFlags(const KvSubMesh& mesh) {
    return {mesh.mGeometryDirty, mesh.mNormalsDirty, mesh.mTexCoordsDirty, mesh.mColorsDirty};
}

TEST(KvSubMesh, IndicesRunInCornerOrderZeroTwoOne) {
    SubMeshFixture f(std::vector<KvVector3>(10), {{4, 7, 9}, {0, 1, 2}});
    f.Mesh().BuildVertexBuffer();
    // The second and third corners swap places: 4, 7, 9 becomes 4, 9, 7.
    EXPECT_EQ(f.Mesh().mIndices, (std::vector<uint16_t>{4, 9, 7, 0, 2, 1}));
    EXPECT_EQ(f.Mesh().mVertexKind, 0u);
    EXPECT_EQ(f.Mesh().mVertexFormat, 0x142u);
    // A vertex takes 24 bytes: 12 for the position, 4 for the colour and 8 for one coordinate
    // pair. All ten corners get one, though the triangles use only six.
    EXPECT_EQ(f.Mesh().mVertexData.size(), 10u * 24u);
}

TEST(KvSubMesh, ColoursPackToTheNearestEvenAndStayInTheirByte) {
    struct Row {
        KvColor color;
        uint32_t packed;
    } rows[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, 0xFFFF8000u},
        // 0.5 x 255 = 127.5: to the even 128.
        {{0.0f, 0.0f, 0.0f, 0.5f}, 0x80000000u},
        // Above 1 and below 0 hold at the ends instead of spilling into the next channel.
        {{2.0f, -1.0f, 1.0f, 3.0f}, 0xFFFF00FFu},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KvPackColor(row.color), row.packed) << std::hex << row.packed;
    }
    SubMeshFixture f(std::vector<KvVector3>(2));
    f.Mesh().SetPackedColorAll(0x00123456u);
    f.Mesh().SetAlphaAll(0.5f);
    // Alpha 0.5 packs as 0x80 and replaces the top byte alone; the colour bytes 123456 stay.
    EXPECT_EQ(f.Mesh().GetPackedColor(1), 0x80123456u);
    f.Mesh().ApplyColorLayer(0, KvColor(1.0f, 0.5f, 0.0f, 0.25f), 1.0f);
    // With switch 0 the layer gives red, green and blue, but the top byte is FF: neither the
    // layer's alpha of 0.25 nor the 0x80 packed before it comes through.
    EXPECT_EQ(f.Mesh().GetPackedColor(0), 0xFFFF8000u);
    f.Mesh().SetColor(1, KvColor(0.5f, 1.0f, 1.0f, 1.0f));
    // Channel by channel: 0.5 x 1 gives 80, 1 x 0.5 gives 80, and 1 x 4 is held at FF. The layer's
    // alpha of 0 does not reach the result, which stays opaque.
    f.Mesh().ApplyColorLayer(1, KvColor(1.0f, 0.5f, 4.0f, 0.0f), 1.0f);
    EXPECT_EQ(f.Mesh().GetPackedColor(1), 0xFF8080FFu) << "tinted by the corner's own colour, clamped";
}

TEST(KvSubMesh, EachSetterRaisesOnlyItsOwnDirtyFlag) {
    const float pair[2] = {0.25f, 0.75f};
    struct Row {
        const char* what;
        void (*apply)(KvSubMesh&, const float*);
        std::array<uint8_t, 4> flags; // geometry, normals, texture coordinates, colours
    } rows[] = {
        {"SetColor", [](KvSubMesh& m, const float*) { m.SetColor(1, KvColor(0, 0, 0, 1)); }, {0, 0, 0, 1}},
        {"SetColorAll", [](KvSubMesh& m, const float*) { m.SetColorAll(KvColor(0, 0, 0, 1)); }, {0, 0, 0, 1}},
        {"SetPackedColor", [](KvSubMesh& m, const float*) { m.SetPackedColor(0, 7); }, {0, 0, 0, 1}},
        {"SetPackedColorAll", [](KvSubMesh& m, const float*) { m.SetPackedColorAll(7); }, {0, 0, 0, 1}},
        {"SetAlphaAll", [](KvSubMesh& m, const float*) { m.SetAlphaAll(0.0f); }, {0, 0, 0, 1}},
        {"SetTexCoord", [](KvSubMesh& m, const float*) { m.SetTexCoord(2, 1, 2, 1); }, {0, 0, 1, 0}},
        {"SetTexCoordFrom", [](KvSubMesh& m, const float* p) { m.SetTexCoordFrom(0, p, 0); }, {0, 0, 1, 0}},
        {"SetNormal", [](KvSubMesh& m, const float*) { m.SetNormal(1, KvVector3(0, 0, 1)); }, {0, 1, 0, 0}},
        {"SetPosition",
         [](KvSubMesh& m, const float*) { m.SetPosition(0, KvVector3(9, 9, 9)); },
         {0, 0, 0, 0}},
        {"a corner past the count",
         [](KvSubMesh& m, const float*) {
             // The fixture has three corners, so 3 is the first index past the count.
             m.SetColor(3, KvColor(0, 0, 0, 1));
             m.SetNormal(3, KvVector3());
             m.SetTexCoord(3, 1, 1, 0);
             m.SetPosition(3, KvVector3());
         },
         {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        // A new fixture for each row keeps one setter's flags out of the next row's result.
        SubMeshFixture f({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        ClearDirty(f.Mesh());
        row.apply(f.Mesh(), pair);
        EXPECT_EQ(DirtyFlags(f.Mesh()), row.flags) << row.what;
    }
}

TEST(KvSubMesh, SetPositionWritesThroughToTheSharedPositions) {
    SubMeshFixture f({{0, 0, 0}, {1, 0, 0}});
    f.Mesh().SetVertexIndex(1, 0);
    // Corners hold a pointer to their position, so corner 1 has to be pointed again after its
    // vertex index changes.
    f.mOwner.PointCorners(f.Mesh());
    f.Mesh().SetPosition(1, KvVector3(5, 6, 7));
    EXPECT_EQ(f.mOwner.mPositions[0], KvVector3(5, 6, 7));
    EXPECT_EQ(*f.Mesh().GetPosition(0), KvVector3(5, 6, 7)) << "both corners stand on vertex 0";
    EXPECT_EQ(f.mOwner.mPositions[1], KvVector3(1, 0, 0));
}

TEST(KvSubMesh, AnotherCornerCountKeepsTheCornersAndTheirTriangles) {
    SubMeshFixture f({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    KvSubMesh& mesh = f.Mesh();
    mesh.SetColor(2, KvColor(0.5f, 0.5f, 0.5f, 1.0f));
    // Growing from 3 to 40 corners can move the vector's storage, so the triangles' corner
    // pointers must end up on the new addresses.
    mesh.SetCornerCount(40);
    ASSERT_EQ(mesh.GetCornerCount(), 40u);
    ASSERT_EQ(mesh.mCorners.size(), 40u);
    EXPECT_EQ(mesh.mTriangles[0].mCorners[2], &mesh.mCorners[2]) << "the triangle follows its corners";
    EXPECT_EQ(mesh.GetColor(2)->r, 0.5f);
    EXPECT_EQ(mesh.GetPosition(1), &f.mOwner.mPositions[1]);
    EXPECT_EQ(mesh.GetCornerIndex(39), 39u);
    EXPECT_EQ(mesh.GetPackedColor(39), 0xFFFFFFFFu) << "a new corner is opaque white";

    // A number unlike the corner's place, so that the renumbering below can be seen.
    mesh.SetCornerIndex(5, 77);
    mesh.SetCornerCount(4);
    EXPECT_EQ(mesh.GetCornerCount(), 40u) << "a smaller count keeps every corner";
    EXPECT_EQ(mesh.GetCornerIndex(5), 5u) << "but renumbers them";
    EXPECT_EQ(mesh.mTriangles[0].mCorners[1], &mesh.mCorners[1]);
}

TEST(KvSubMesh, AColourChangeRewritesOnlyColoursAndPositions) {
    SubMeshFixture f({{1, 2, 3}, {4, 5, 6}}, {});
    KvSubMesh& mesh = f.Mesh();
    mesh.SetTexCoord(0, 0.5f, 0.25f, 0);
    mesh.BuildVertexBuffer();
    // Scribble over the coordinates: only a coordinate change may write them again.
    const float scribble[2] = {-1.0f, -1.0f};
    // In this layout bytes 0 to 11 hold the position, 12 to 15 the colour and 16 to 23 the
    // coordinates.
    std::memcpy(mesh.mVertexData.data() + 16, scribble, sizeof scribble);
    mesh.SetPackedColor(0, 0x01020304u);
    // Written straight to the owner, raising no flag; the next build must still pick it up.
    f.mOwner.mPositions[0] = KvVector3(7, 8, 9);
    mesh.BuildVertexBuffer();
    float floats[3];
    uint32_t packed = 0;
    std::memcpy(floats, mesh.mVertexData.data(), 12);
    std::memcpy(&packed, mesh.mVertexData.data() + 12, 4);
    EXPECT_EQ(KvVector3(floats[0], floats[1], floats[2]), KvVector3(7, 8, 9));
    EXPECT_EQ(packed, 0x01020304u);
    std::memcpy(floats, mesh.mVertexData.data() + 16, 8);
    EXPECT_EQ(floats[0], -1.0f) << "the coordinates were not dirty";
    mesh.ReleaseDeviceBuffers();
    EXPECT_TRUE(mesh.mVertexData.empty());
    // With the data gone, all four flags must be up so that the next build writes every part
    // again.
    EXPECT_EQ(DirtyFlags(mesh), (std::array<uint8_t, 4>{1, 1, 1, 1}));
}

// The unit right triangle in z = 0 facing +z, seen by rays coming down.
TEST(KvSubMesh, RayTestsAgainstTheSphereAndTheFacingTriangles) {
    SubMeshFixture f({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 2, 1}});
    KvSubMesh& mesh = f.Mesh();
    // Corners 0, 2, 1 run (0,0,0), (1,0,0), (0,1,0), counter-clockwise seen from above, which
    // gives a normal along +z.
    ASSERT_GT(mesh.mTriangles[0].mPlane.c, 0.99f) << "the plane faces up";
    EXPECT_TRUE(mesh.RayHitsBounds({0.5f, 0.5f, 0}, {1, 0, 0})) << "from inside, any way";
    EXPECT_FALSE(mesh.RayHitsBounds({0.5f, 0.5f, 5}, {0, 0, 1})) << "away from it";
    EXPECT_TRUE(mesh.RayHitsBounds({0.5f, 0.5f, 5}, {0, 0, -1}));

    // A point lies inside the triangle when x + y is at most 1: 0.25 + 0.25 hits, 0.75 + 0.75
    // misses. With facingOnly set, a ray running along the normal is not counted.
    struct Row {
        KvVector3 origin;
        KvVector3 direction;
        uint8_t facingOnly;
        uint32_t hits;
    } rows[] = {
        {{0.25f, 0.25f, 2}, {0, 0, -1}, 1, 1},
        {{0.25f, 0.25f, -2}, {0, 0, 1}, 1, 0}, // along the normal: the back
        {{0.25f, 0.25f, -2}, {0, 0, 1}, 0, 1},
        {{0.75f, 0.75f, 2}, {0, 0, -1}, 1, 0},  // beside the hypotenuse
        {{0.25f, 0.25f, -2}, {0, 0, -1}, 0, 0}, // behind the origin
    };
    for (const Row& row : rows) {
        // Made anew for each row, so hits do not add up across rows.
        KvRayQuery query;
        query.mFacingOnly = row.facingOnly;
        mesh.RayQuery(row.origin, row.direction, query, KvVector3(), KvMatrix33(), 1.0f);
        EXPECT_EQ(query.mHitCount, row.hits) << row.origin << " " << row.direction;
    }
}

} // namespace
