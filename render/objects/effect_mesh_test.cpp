#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/batches/triangle_batch.h"
#include "render/materials/layered_material.h"
#include "render/objects/effect_mesh.h"
#include "render/renderer/flat_draw_host.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"

namespace {

class KvEffectMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        ASSERT_TRUE(mRenderer.Create(nullptr, 0));
        gKvRenderer = &mRenderer;
        gIKvFlatDrawHost = &mHost;
    }
    // The renderer and the host are members of the fixture and are destroyed after this runs, so
    // the globals have to let go of them here.
    void TearDown() override {
        gIKvFlatDrawHost = &KvNullFlatDrawHost::Instance();
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }

    TsRecordingRenderer mRenderer;
    // Declared after mRenderer because it is built from its address; members are made in order of
    // declaration and destroyed in reverse.
    KvRendererFlatDrawHost mHost{&mRenderer};
};

// Two triangles over six corners: corner k sits at (k, 0, 0) with colour 0xFF0000k0 and u = k.
void FillEffectMesh(KvEffectMesh& mesh) {
    // The vertices and triangles must exist before SetTriangle is called, which ignores indices
    // outside the arrays.
    mesh.SetVertexCount(6);
    for (uint32_t k = 0; k < 6; ++k) {
        mesh.mVertices[k].mPosition = KvVector3(static_cast<float>(k), 0.0f, 0.0f);
        mesh.SetPackedColor(k, 0xFF000000u + (k << 4));
        mesh.SetTexCoord(k, static_cast<float>(k), 0.5f, 0);
    }
    mesh.SetTriangleCount(2);
    mesh.SetTriangle(0, 0, 1, 2);
    mesh.SetTriangle(1, 3, 4, 5);
}

// Counts vertices through the whole list, three to a triangle, so vertex 3 is the first corner of
// triangle 1.
KvVector3 EffectPositionAt(const std::vector<uint8_t>& bytes, size_t vertex) {
    float f[3];
    std::memcpy(f, &bytes[vertex * 24], 12);
    return {f[0], f[1], f[2]};
}

TEST_F(KvEffectMeshTest, EachLiveTriangleDrawsItsCornersTurnedAndMovedWithIt) {
    KvEffectMesh fresh;
    fresh.SetTriangleCount(1);
    EXPECT_EQ(fresh.mTriangles[0].mPosition.x, 0.0f) << "a new triangle starts at the origin";
    EXPECT_EQ(fresh.mTriangles[0].mCorners[1], nullptr);

    struct Case {
        const char* mName;
        KvMatrix33 mOrientation;
        KvVector3 mPosition;
        // Triangle 0's corners (1, 0, 0) and (2, 0, 0) end here.
        KvVector3 mCorner1;
        KvVector3 mCorner2;
    };
    // Both cases use corners 1 and 2, as corner 0 sits at the origin and would not show a turn. In
    // the second case row 1 is (1, 0, 0), so (1, 0, 0) goes to (0, 1, 0) and (2, 0, 0) to (0, 2,
    // 0).
    const Case cases[] = {
        {"identity", KvMatrix33(), KvVector3(10.0f, 20.0f, 30.0f), KvVector3(11.0f, 20.0f, 30.0f),
         KvVector3(12.0f, 20.0f, 30.0f)},
        {"a quarter turn about z", KvMatrix33(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f),
         KvVector3(), KvVector3(0.0f, 1.0f, 0.0f), KvVector3(0.0f, 2.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        KvEffectMesh mesh;
        FillEffectMesh(mesh);
        mesh.mTriangles[0].mOrientation = c.mOrientation;
        mesh.mTriangles[0].mPosition = c.mPosition;
        // One of the two triangles is live, yet the device copy is still sized for both, 144
        // bytes.
        mesh.SetLiveCount(1);
        mesh.BuildVertices();
        const std::vector<uint8_t>& bytes = mesh.GetDeviceVertices();
        ASSERT_EQ(bytes.size(), 2u * 72u) << c.mName;
        const KvVector3 corners[2] = {EffectPositionAt(bytes, 1), EffectPositionAt(bytes, 2)};
        const KvVector3 expected[2] = {c.mCorner1, c.mCorner2};
        for (int k = 0; k < 2; ++k) {
            EXPECT_FLOAT_EQ(corners[k].x, expected[k].x) << c.mName << " corner " << k + 1;
            EXPECT_FLOAT_EQ(corners[k].y, expected[k].y) << c.mName << " corner " << k + 1;
            EXPECT_FLOAT_EQ(corners[k].z, expected[k].z) << c.mName << " corner " << k + 1;
        }
        uint32_t color = 0;
        float u = 0.0f;
        // Vertex 2 starts at byte 48, so its colour is at 60 and its u at 64. The expected colour
        // is 0xFF000000 + (2 << 4).
        std::memcpy(&color, &bytes[2 * 24 + 12], 4);
        std::memcpy(&u, &bytes[2 * 24 + 16], 4);
        EXPECT_EQ(color, 0xFF000020u) << c.mName;
        EXPECT_FLOAT_EQ(u, 2.0f) << c.mName;
        // Vertex 3 opens triangle 1, which is not live, so its colour still has the zero the copy
        // was filled with.
        std::memcpy(&color, &bytes[3 * 24 + 12], 4);
        EXPECT_EQ(color, 0u) << c.mName << ": the triangle that is not live is not built";
    }
}

TEST_F(KvEffectMeshTest, SetAlphaAllChangesOnlyTheAlpha) {
    KvEffectMesh mesh;
    FillEffectMesh(mesh);
    // Differs from the other vertices in all four bytes, so a colour byte that fails to survive
    // the alpha change would show.
    mesh.SetPackedColor(3, 0x40ABCDEFu);
    // Cleared so that the last check sees the flag raised by SetAlphaAll and not by the setup.
    mesh.mColorsDirty = 0;
    mesh.SetAlphaAll(0.5f);
    EXPECT_EQ(mesh.GetPackedColor(3), 0x80ABCDEFu);
    EXPECT_EQ(mesh.GetPackedColor(0), 0x80000000u);
    EXPECT_FLOAT_EQ(mesh.GetColor(3)->a, 0.5f);
    EXPECT_FLOAT_EQ(mesh.GetColor(3)->r, 1.0f);
    EXPECT_EQ(mesh.mColorsDirty, 1);
}

TEST_F(KvEffectMeshTest, InABatchTheMeshMakesNoBufferAndOnlyMarksItself) {
    KvEffectMesh first;
    KvEffectMesh second;
    FillEffectMesh(first);
    FillEffectMesh(second);
    first.SetLiveCount(2);
    second.SetLiveCount(2);
    // Draw is given no camera below, so culling is turned off.
    first.mCulling = 0;
    second.mCulling = 0;
    KvTriangleBatch batch;
    batch.AddMesh(&first);
    batch.AddMesh(&second);
    // Marks and recorded calls are both emptied, so what is checked next comes from the one Draw.
    batch.ClearMarks();
    mRenderer.mDevice.mCalls.clear();
    second.Draw(nullptr, 2);
    EXPECT_EQ(second.mVertexBuffer, 0u);
    EXPECT_TRUE(mRenderer.mDevice.mCalls.empty()) << mRenderer.mDevice.mCalls.front();
    // The second mesh was added as member 1, so only its mark is set and the marked range runs
    // from 1 to 1.
    EXPECT_EQ(batch.mMarks, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(batch.mFirstMember, 1u);
    EXPECT_EQ(batch.mLastMember, 1u);
    // Out of the batch it draws its own buffer again.
    batch.RemoveMesh(&second);
    EXPECT_EQ(second.mBatch, nullptr);
    second.Draw(nullptr, 2);
    EXPECT_NE(second.mVertexBuffer, 0u);
    // Two live triangles, drawn from vertex 0 of the mesh's own buffer.
    EXPECT_NE(std::find(mRenderer.mDevice.mCalls.begin(), mRenderer.mDevice.mCalls.end(), "draw tri 0 2"),
              mRenderer.mDevice.mCalls.end());
}

TEST_F(KvEffectMeshTest, TheStreamKeepsVerticesPlanesCornersAndLiveCountButNotPlacements) {
    KvEffectMesh mesh;
    mesh.SetVertexCount(3);
    for (uint32_t k = 0; k < 3; ++k) {
        mesh.mVertices[k].mPosition = KvVector3(static_cast<float>(k), 1.0f, 0.0f);
    }
    mesh.SetTriangleCount(1);
    // The corners are deliberately out of order, so that a slot taken for a vertex index would
    // change the bytes.
    mesh.SetTriangle(0, 2, 0, 1);
    mesh.mTriangles[0].mPlane = KvPlane(0.0f, 1.0f, 0.0f, -4.0f);
    mesh.mTriangles[0].mPosition = KvVector3(5.0f, 5.0f, 5.0f);
    mesh.mTriangles[0].mOrientation = KvMatrix33(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    mesh.SetLiveCount(1);
    KvBinaryWriter out;
    ASSERT_TRUE(mesh.Write(out));
    KvBinaryWriter base;
    // The base class's part is written alone, to learn where the mesh's own bytes begin without
    // spelling out the base format here.
    mesh.KvPrimitiveObject::Write(base);
    TsBytes expected;
    expected.U32(3);
    for (uint32_t k = 0; k < 3; ++k) {
        // One vertex of 64 bytes: 16 of texture coordinates, the default white colour, the default
        // normal, the packed colour, the index and the position.
        expected.Zeros(16).F32(1.0f).F32(1.0f).F32(1.0f).F32(1.0f);
        expected.F32(1.0f).F32(1.0f).F32(1.0f).U32(0xFFFFFFFFu).U32(k);
        expected.F32(static_cast<float>(k)).F32(1.0f).F32(0.0f);
    }
    // The live count, the triangle count, then the one triangle as its plane and its three corner
    // indices.
    expected.U32(1).U32(1).F32(0.0f).F32(1.0f).F32(0.0f).F32(-4.0f).U32(2).U32(0).U32(1);
    ASSERT_GT(out.Size(), base.Size());
    EXPECT_TRUE(std::equal(base.Bytes().begin(), base.Bytes().end(), out.Bytes().begin()));
    EXPECT_EQ(std::vector<uint8_t>(out.Bytes().begin() + static_cast<std::ptrdiff_t>(base.Size()),
                                   out.Bytes().end()),
              expected.Bytes());

    KvBinaryReader in(out.Data(), out.Size(), "glass.bin");
    KvEffectMesh read;
    ASSERT_TRUE(read.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.GetLiveCount(), 1u);
    ASSERT_EQ(read.mTriangleCount, 1u);
    EXPECT_EQ(read.mTriangles[0].mCorners[0], &read.mVertices[2]);
    EXPECT_EQ(read.mTriangles[0].mCorners[2], &read.mVertices[1]);
    EXPECT_FLOAT_EQ(read.mTriangles[0].mPlane.d, -4.0f);
    EXPECT_FLOAT_EQ(read.mTriangles[0].mPosition.x, 0.0f) << "positions are not streamed";
    EXPECT_FLOAT_EQ(read.mTriangles[0].mOrientation.m[0], 1.0f) << "nor orientations";
    KvBinaryWriter again;
    read.Write(again);
    // The same bytes from the mesh that was read show that nothing streamed was lost or changed on
    // the way.
    EXPECT_EQ(again.Bytes(), out.Bytes());

    const std::unique_ptr<KvEffectMesh> copy = mesh.Clone();
    EXPECT_EQ(copy->mTriangles[0].mCorners[0], &copy->mVertices[2]);
    EXPECT_EQ(copy->mTriangles[0].mCorners[1], &copy->mVertices[0]);
    EXPECT_FLOAT_EQ(copy->mTriangles[0].mPosition.x, 0.0f) << "a copy keeps its own placements";
    EXPECT_EQ(copy->GetLiveCount(), 1u);

    struct Damage {
        const char* mName;
        size_t mOffset;
        uint32_t mValue;
        bool mReads;
        const char* mLog;
    };
    // The 4 bytes skipped are the vertex count; the live count follows the three vertices of 64
    // bytes.
    const size_t vertexAt = base.Size() + 4;
    const size_t liveAt = vertexAt + 3 * 64;
    // Each offset hits one field. The index of vertex 1 is 64 + 48 past the first vertex. The
    // first corner is past the two counts (8) and the plane (16), and 3 is the first index outside
    // three vertices. Forty triangles would need 1120 bytes where 28 are left. The live count of 6
    // is the one damage that still reads, since it is cut to 1.
    const Damage damages[] = {
        {"a vertex numbered as another", vertexAt + 64 + 48, 0, false, "vertex 1 says it is vertex 0"},
        {"a corner past the vertices", liveAt + 8 + 16, 3, false, "corner vertex 3 of triangle 0"},
        {"a triangle count past the bytes", liveAt + 4, 40, false, "triangle count 40"},
        {"a live count past the triangles", liveAt, 6, true, "live count 6 at offset"},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = out.Bytes();
        std::memcpy(&bytes[d.mOffset], &d.mValue, 4);
        TsLogCapture log;
        KvBinaryReader damaged(bytes.data(), bytes.size(), "glass.bin");
        KvEffectMesh bad;
        EXPECT_EQ(bad.Read(damaged), d.mReads) << d.mName;
        EXPECT_TRUE(log.Contains(d.mLog)) << d.mName << ": " << log.Text();
        EXPECT_TRUE(log.Contains("glass.bin")) << d.mName;
        EXPECT_LE(bad.GetLiveCount(), bad.mTriangleCount) << d.mName;
        if (!d.mReads) {
            EXPECT_TRUE(bad.mVertices.empty()) << d.mName;
        }
    }
}

TEST_F(KvEffectMeshTest, BoundsCoverTheTrianglePositions) {
    KvEffectMesh mesh;
    // With no vertices the list of positions is empty, which gives the sphere of radius 0.
    mesh.ComputeBoundingSphere();
    EXPECT_EQ(mesh.mLocalSphere.mRadius, 0.0f);
    FillEffectMesh(mesh);
    mesh.mTriangles[0].mPosition = KvVector3(-2.0f, 0.0f, 0.0f);
    mesh.mTriangles[1].mPosition = KvVector3(4.0f, 0.0f, 0.0f);
    // The x axis is the widest, from -2 to 4, so the centre is 1 and the radius 3. The corner
    // offsets, up to 5 along x, play no part.
    mesh.ComputeBoundingSphere();
    EXPECT_FLOAT_EQ(mesh.mLocalSphere.mCenter.x, 1.0f);
    EXPECT_FLOAT_EQ(mesh.mLocalSphere.mRadius, 3.0f);
}

} // namespace
