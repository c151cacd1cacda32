/*
 * Google Test cases for the colour mesh, plus one for the line list, which stores its ends as
 * pointers into a vertex array in the same way. Meshes are built in memory through their public
 * members, then packed, moved, copied or sent through a binary writer and reader. Pointer checks
 * compare addresses in the receiving object's own array, so a corner left in the source would
 * fail. Tests that read a stream hold a ScopedMaterialMaker for their whole length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/materials/layered_material.h"
#include "render/objects/color_mesh.h"
#include "render/objects/line_list.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Streams read a material, which the layered one is.
struct ScopedMaterialMaker {
    // Sets a global, and the destructor clears it rather than restoring the earlier value, so two
    // of these must not be nested.
    ScopedMaterialMaker() { gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty; }
    ~ScopedMaterialMaker() { gKvMakeSceneMaterial = nullptr; }
};

// A mesh of `count` vertices at the given x (y 0.5), each with its own colour.
void FillColorMesh(KvColorMesh& mesh, const std::vector<float>& xs) {
    // The count comes first because the loop indexes mVertices directly.
    mesh.SetVertexCount(static_cast<uint32_t>(xs.size()));
    for (size_t i = 0; i < xs.size(); ++i) {
        mesh.mVertices[i].mPosition = KvVector3(xs[i], 0.5f, 0.0f);
        // The low bits carry the vertex number, so vertex 3 is 0xFF000003 and can be recognised
        // after packing or reading.
        mesh.SetPackedColor(static_cast<uint32_t>(i), 0xFF000000u + static_cast<uint32_t>(i));
    }
}

TEST(KvColorMeshTest, TriangleABCIsIndexedACBAndVerticesAreBuiltFromTheView) {
    KvColorMesh mesh;
    FillColorMesh(mesh, {0.0f, 1.0f, 0.25f, 0.5f});
    mesh.SetTriangleCount(2);
    mesh.SetTriangle(0, 0, 1, 2, KvVector3(0.0f, 0.0f, 1.0f), 0.0f);
    mesh.SetTriangle(1, 3, 2, 1, KvVector3(0.0f, 0.0f, 1.0f), 0.0f);
    mesh.BuildVertices();
    EXPECT_EQ(mesh.mVertexKind, static_cast<uint32_t>(kKvVertexKind_ColorTex1));
    EXPECT_EQ(mesh.mVertexFormat, KvColorMesh::kFormatOneSet);
    // Each triangle keeps its first corner and swaps the other two: 0, 1, 2 gives 0, 2, 1 and 3,
    // 2, 1 gives 3, 1, 2.
    EXPECT_EQ(mesh.GetDeviceIndices(), (std::vector<uint16_t>{0, 2, 1, 3, 1, 2}));
    const std::vector<uint8_t>& bytes = mesh.GetDeviceVertices();
    // Asserted, not just expected, because the read below uses a fixed offset into these bytes.
    ASSERT_EQ(bytes.size(), 4u * 24u);
    uint32_t color = 0;
    // Vertex 3 starts at byte 72 and its colour lies 12 bytes further, at 84.
    std::memcpy(&color, &bytes[24 * 3 + 12], 4);
    EXPECT_EQ(color, 0xFF000003u);

    // Two texture sets take the 32-byte kind; more get none and are never drawn.
    KvColorMesh two;
    FillColorMesh(two, {0.1f});
    two.mTexCoordSets = 2;
    two.BuildVertices();
    EXPECT_EQ(two.GetDeviceVertices().size(), 32u);
    KvColorMesh three;
    FillColorMesh(three, {0.1f});
    three.mTexCoordSets = 3;
    // With three sets the draw has to stop early: no bytes packed, no buffer made and the category
    // left unset.
    three.Draw(nullptr, 3);
    EXPECT_TRUE(three.GetDeviceVertices().empty());
    EXPECT_EQ(three.mVertexBuffer, 0u);
    EXPECT_EQ(three.mCategory, KvSceneObject::kNoCategory);
}

TEST(KvColorMeshTest, MirrorAndSquashMoveEveryVertex) {
    struct Case {
        const char* mName;
        std::vector<float> mXs;
        void (*mOperation)(KvColorMesh&);
        std::vector<float> mExpected;
    };
    // The clamped extents decide the middle cases. For 1.2 and 1.5, lo is 1 and hi 1.5, so 2.5 - x
    // gives 1.3 and 1.0. For -0.5 and -0.2, lo is -0.5 and hi 0, so -0.5 - x gives 0 and -0.3.
    const Case cases[] = {
        {"mirror inside the unit square",
         {0.3f, 0.6f, 0.45f},
         [](KvColorMesh& m) { m.MirrorX(); },
         {0.6f, 0.3f, 0.45f}},
        {"mirror past 1: lo stops at 1", {1.2f, 1.5f}, [](KvColorMesh& m) { m.MirrorX(); }, {1.3f, 1.0f}},
        {"mirror below 0: hi stops at 0", {-0.5f, -0.2f}, [](KvColorMesh& m) { m.MirrorX(); }, {0.0f, -0.3f}},
        {"squash halfway to 0.5",
         {0.0f, 1.0f},
         [](KvColorMesh& m) { m.SquashX(0.5f, 0.5f); },
         {0.25f, 0.75f}},
    };
    for (const Case& c : cases) {
        KvColorMesh mesh;
        FillColorMesh(mesh, c.mXs);
        c.mOperation(mesh);
        for (size_t i = 0; i < c.mExpected.size(); ++i) {
            EXPECT_NEAR(mesh.mVertices[i].mPosition.x, c.mExpected[i], 1e-6f) << c.mName << " vertex " << i;
            // Compared exactly, since an operation on x must not touch y at all.
            EXPECT_EQ(mesh.mVertices[i].mPosition.y, 0.5f) << c.mName;
        }
    }
}

TEST(KvColorMeshTest, SetVertexCountGrowsNeverShrinksAndKeepsCornersOnTheirVertices) {
    KvColorMesh mesh;
    FillColorMesh(mesh, {0.1f, 0.2f, 0.3f});
    mesh.SetTriangleCount(1);
    // The corners run backwards so that slot and vertex number differ at both ends, and a corner
    // reset by slot would show.
    mesh.SetTriangle(0, 2, 1, 0, KvVector3(), 0.0f);
    struct Step {
        uint32_t mCount;
        uint32_t mArray;
        uint32_t mInUse;
    };
    // The steps share one mesh, so their order matters: fewer, back to the full array, growth to
    // 6, then none in use. Asking for 2 or 0 leaves the array size alone.
    const Step steps[] = {{2, 3, 2}, {3, 3, 3}, {6, 6, 6}, {0, 6, 0}};
    for (const Step& step : steps) {
        mesh.SetVertexCount(step.mCount);
        EXPECT_EQ(mesh.mVertexCount, step.mArray) << step.mCount;
        EXPECT_EQ(mesh.mVertices.size(), step.mArray) << step.mCount;
        EXPECT_EQ(mesh.mVerticesInUse, step.mInUse) << step.mCount;
        for (uint32_t i = 0; i < mesh.mVertices.size(); ++i) {
            EXPECT_EQ(mesh.GetVertexIndex(i), i);
        }
        // The corners follow the vertices into a grown array.
        EXPECT_EQ(mesh.mTriangles[0].mCorners[0], &mesh.mVertices[2]) << step.mCount;
        EXPECT_EQ(mesh.mTriangles[0].mCorners[2], &mesh.mVertices[0]) << step.mCount;
    }
    // Growth has to carry the old vertex data over, not just the pointers.
    EXPECT_FLOAT_EQ(mesh.mVertices[2].mPosition.x, 0.3f);
    EXPECT_EQ(mesh.mVertices[5].mPackedColor, 0xFFFFFFFFu) << "new vertices are opaque white";
}

TEST(KvColorMeshTest, ACopyKeepsCornerOrderAndAStreamReadsBackTheSameMesh) {
    ScopedMaterialMaker maker;
    KvColorMesh mesh;
    FillColorMesh(mesh, {0.1f, 0.2f, 0.3f, 0.4f});
    mesh.SetTriangleCount(2);
    mesh.SetTriangle(0, 3, 0, 2, KvVector3(0.0f, 0.0f, 1.0f), 0.5f);
    mesh.SetTriangle(1, 1, 2, 3, KvVector3(0.0f, 0.0f, 1.0f), 0.5f);
    mesh.mPrimitiveCount = 2;
    // Leaves four vertices stored with three in use. Both triangles still have a corner on vertex
    // 3, so a copy or stream limited to the vertices in use would lose it.
    mesh.SetVertexCount(3);

    const std::unique_ptr<KvColorMesh> copy = mesh.Clone();
    ASSERT_EQ(copy->mTriangleCount, 2u);
    const uint32_t order[2][3] = {{3, 0, 2}, {1, 2, 3}};
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(copy->mTriangles[t].mCorners[k], &copy->mVertices[order[t][k]]) << t << " corner " << k;
        }
    }
    EXPECT_EQ(copy->mVerticesInUse, 3u);
    EXPECT_EQ(copy->mPrimitiveCount, 2u);

    KvBinaryWriter out;
    ASSERT_TRUE(mesh.Write(out));
    KvBinaryReader in(out.Data(), out.Size(), "mesh.bin");
    KvColorMesh read;
    ASSERT_TRUE(read.Read(in));
    // Shows that Read takes exactly the bytes Write produced, with none left over.
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(read.mVertices.size(), 4u);
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(read.mTriangles[t].mCorners[k], &read.mVertices[order[t][k]]);
        }
    }
    EXPECT_EQ(read.mVertices[3].mPackedColor, 0xFF000003u);
    EXPECT_FLOAT_EQ(read.mVertices[1].mPosition.x, 0.2f);
    EXPECT_EQ(read.mVerticesInUse, 3u);
    EXPECT_EQ(read.mPrimitiveCount, 2u);
    // Writing the mesh that was read and comparing all bytes also covers stored fields with no
    // check of their own.
    KvBinaryWriter again;
    read.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST(KvColorMeshTest, DamagedStreamsFailWithALogLineAndLeaveAnEmptyMesh) {
    ScopedMaterialMaker maker;
    KvColorMesh mesh;
    FillColorMesh(mesh, {0.1f, 0.2f});
    mesh.SetTriangleCount(1);
    mesh.SetTriangle(0, 0, 1, 1, KvVector3(), 0.0f);
    KvBinaryWriter good;
    mesh.Write(good);
    // Measures the base part by writing it alone, so the offsets below follow its size instead of
    // fixing it as a number. This relies on the base part being equally long for both meshes.
    const size_t baseBytes = [] {
        KvColorMesh empty;
        KvBinaryWriter w;
        empty.KvPrimitiveObject::Write(w);
        return w.Size();
    }();
    struct Case {
        const char* mName;
        size_t mOffset;
        uint32_t mValue;
        size_t mCut;
        const char* mLog;
    };
    const size_t vertexCountAt = baseBytes;
    // Past the vertex count of 4 bytes and two vertices of 64 bytes each, so 132 bytes after the
    // base part.
    const size_t triangleCountAt = vertexCountAt + 4 + 2 * 64;
    // The triangle count takes 4 bytes and corner 0 another 4, so + 8 is corner 1. With two
    // vertices, 2 is the first index out of range. Cutting 8 bytes removes the two closing counts.
    const Case cases[] = {
        {"vertex count past the bytes left", vertexCountAt, 1000, 0, "vertex count 1000"},
        {"triangle count past the bytes left", triangleCountAt, 0x10000000u, 0, "triangle count 268435456"},
        {"corner past the vertices", triangleCountAt + 8, 2, 0, "corner vertex 2 of triangle 0"},
        {"cut before the counts in use", 0, 0, 8, "ends early"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good.Bytes();
        // A non-zero mCut shortens the stream, and the offset and value of that case are then
        // ignored.
        if (c.mCut) {
            bytes.resize(bytes.size() - c.mCut);
        } else {
            std::memcpy(&bytes[c.mOffset], &c.mValue, 4);
        }
        TsLogCapture log;
        KvBinaryReader in(bytes.data(), bytes.size(), "hud.bin");
        KvColorMesh read;
        EXPECT_FALSE(read.Read(in)) << c.mName;
        EXPECT_TRUE(log.Contains(c.mLog)) << c.mName << ": " << log.Text();
        EXPECT_TRUE(log.Contains("hud.bin")) << c.mName;
        // A failed read must not leave the vertices it had already taken in.
        EXPECT_TRUE(read.mVertices.empty()) << c.mName;
        EXPECT_EQ(read.mTriangleCount, 0u) << c.mName;
    }
}

TEST(KvLineListTest, StreamRoundTripAndEndsPastTheVerticesFail) {
    ScopedMaterialMaker maker;
    KvLineList lines;
    lines.SetVertexCount(3);
    for (uint32_t i = 0; i < 3; ++i) {
        lines.mVertices[i].mPosition = KvVector3(0.1f * static_cast<float>(i), 0.5f, 0.0f);
    }
    lines.SetSegmentCount(2);
    // The ends are out of order, so an end restored by position instead of by its stored index
    // would be caught.
    lines.SetSegment(0, 2, 0);
    lines.SetSegment(1, 1, 2);
    KvBinaryWriter out;
    lines.Write(out);
    KvBinaryReader in(out.Data(), out.Size(), "lines.bin");
    KvLineList read;
    ASSERT_TRUE(read.Read(in));
    ASSERT_EQ(read.mLineCount, 2u);
    EXPECT_EQ(read.mSegments[0].mEnds[0], &read.mVertices[2]);
    EXPECT_EQ(read.mSegments[0].mEnds[1], &read.mVertices[0]);
    EXPECT_EQ(read.mSegments[1].mEnds[0], &read.mVertices[1]);
    const std::unique_ptr<KvLineList> copy = lines.Clone();
    EXPECT_EQ(copy->mSegments[1].mEnds[1], &copy->mVertices[2]);

    std::vector<uint8_t> bytes = out.Bytes();
    // The stream closes with the second end of segment 1. Three vertices allow 0 to 2, so 3 is the
    // smallest value that must fail.
    const uint32_t past = 3;
    std::memcpy(&bytes[bytes.size() - 4], &past, 4);
    TsLogCapture log;
    KvBinaryReader damaged(bytes.data(), bytes.size(), "lines.bin");
    KvLineList bad;
    EXPECT_FALSE(bad.Read(damaged));
    EXPECT_TRUE(log.Contains("KvLineList::Read: lines.bin: end vertex 3 of segment 1")) << log.Text();
    EXPECT_TRUE(bad.mVertices.empty());
}

TEST(KvColorMeshTest, TheBoundingSphereCoversEveryVertex) {
    KvColorMesh mesh;
    FillColorMesh(mesh, {0.0f, 1.0f, 0.5f});
    // Moves one vertex off the plane of the other two, so the sphere has to take z into account.
    mesh.mVertices[2].mPosition = KvVector3(0.5f, 0.5f, 2.0f);
    mesh.ComputeBoundingSphere();
    for (const KvColorVertex& v : mesh.mVertices) {
        // The small margin allows for rounding when a vertex lies right on the sphere.
        EXPECT_LE((v.mPosition - mesh.mLocalSphere.mCenter).Length(), mesh.mLocalSphere.mRadius + 1e-4f);
    }
    // With no vertices the radius must come out as zero.
    KvColorMesh empty;
    empty.ComputeBoundingSphere();
    EXPECT_EQ(empty.mLocalSphere.mRadius, 0.0f);
}

} // namespace
