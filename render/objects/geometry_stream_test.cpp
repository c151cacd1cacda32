/*
 * Pins the vertex and stream formats of geometry objects and their sub-meshes down to the byte,
 * and checks that damaged streams are refused. The expected corners, positions and triangles are
 * spelled out by hand from the values FillCorner sets, so the fill and the expected bytes must
 * change together. The scene and transform parts are not spelled out: the base classes write them,
 * and the tests prepend or measure the result. One two-part geometry serves the stream tests, and
 * the fixture resets the global hooks around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_layer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/surfaces/surface.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// The render state defaults, the scene material factory and the extension callbacks are global, so
// they are put back after each test. The callbacks are cleared only on the way out: a test that
// needs some registers them in its own body, and the next test starts without them.
class GeometryStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    }
    void TearDown() override {
        KvGeometryObject::SetExtension({});
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
    }
    TsLogCapture mLog;
};

// One corner on vertex `vertex` with values that tell every field apart.
void FillCorner(KvSubMesh& mesh, uint32_t k, uint32_t vertex) {
    const auto f = static_cast<float>(k);
    mesh.SetVertexIndex(k, vertex);
    mesh.SetTexCoord(k, 1 + f, 2 + f, 0);
    mesh.SetTexCoord(k, 3 + f, 4 + f, 1);
    mesh.SetColor(k, KvColor(0.5f, 0.25f, 1.0f, 1.0f));
    mesh.SetPackedColor(k, 0x11223300u + k);
    mesh.SetNormal(k, KvVector3(5 + f, 6 + f, 7 + f));
}

// The 60 stream bytes of a corner made by FillCorner: the two texture sets at 0 and 8, the colour
// at 16, the normal at 32, the packed colour at 44, the corner's own index at 48, the reference
// slot at 52 and the vertex index at 56. The tests below overwrite words at these offsets, so a
// new field order moves them too.
TsBytes CornerBytes(uint32_t k, uint32_t vertex, uint32_t referenceSlot = 0) {
    const auto f = static_cast<float>(k);
    return TsBytes()
        .F32(1 + f)
        .F32(2 + f)
        .F32(3 + f)
        .F32(4 + f)
        .F32(0.5f)
        .F32(0.25f)
        .F32(1.0f)
        .F32(1.0f)
        .F32(5 + f)
        .F32(6 + f)
        .F32(7 + f)
        .U32(0x11223300u + k)
        .U32(k)
        .U32(referenceSlot)
        .U32(vertex);
}

// The geometry of the stream tests: four positions, two sub-meshes over them.
std::unique_ptr<KvGeometryObject> TwoPartGeometry() {
    auto object = std::make_unique<KvGeometryObject>();
    object->mName = "crate";
    object->mPositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Both triangles use vertices 1 and 2. In the second one corner and vertex numbers differ,
    // corner 1 lying on vertex 3, so mixing up the two kinds of index shows.
    for (const std::vector<uint32_t>& vertices :
         {std::vector<uint32_t>{0, 1, 2}, std::vector<uint32_t>{1, 3, 2}}) {
        object->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
        KvSubMesh& mesh = *object->mSubMeshes.back();
        mesh.mTexCoordSetCount = 2;
        mesh.SetCornerCount(3);
        for (uint32_t k = 0; k < 3; ++k) {
            FillCorner(mesh, k, vertices[k]);
        }
        // The corners must point at the owner's positions before the planes are computed, because
        // a plane comes from the positions of its triangle's corners.
        object->PointCorners(mesh);
        mesh.AddTriangle(0, 2, 1);
        KvSubMesh::RecomputeTrianglePlanes(mesh);
    }
    object->UpdateBounds();
    return object;
}

TEST_F(GeometryStreamTest, VertexDataOfEachKindByteForByte) {
    KvSurface normalsSurface;
    normalsSurface.mVertexNormals = 1;
    KvSurface plainSurface;
    // Each row holds the inputs, then the kind, format and layout they must lead to. Zero sets
    // still write set 0. Lighting 3 and 4 bring normals without a layer, while the rows with 1 and
    // 2 have them where the layer's surface has vertex normals. Three sets, or lighting 7, end in
    // kind 13 with format 0 and no bytes.
    struct Row {
        uint32_t sets;
        uint32_t lighting;
        KvSurface* passD; // the surface of a texture pass D layer; null for no layer
        uint32_t kind;
        uint32_t format;
        const char* layout; // p position, n normal, c colour, 0 and 1 the sets
    } rows[] = {
        {1, 0, nullptr, 0, 0x142, "pc0"},
        {0, 2, &plainSurface, 0, 0x142, "pc0"},
        {1, 1, &normalsSurface, 4, 0x152, "pnc0"},
        {1, 3, nullptr, 4, 0x152, "pnc0"},
        {2, 0, nullptr, 1, 0x242, "pc01"},
        {2, 2, &normalsSurface, 5, 0x252, "pnc01"},
        {2, 4, nullptr, 5, 0x252, "pnc01"},
        {3, 4, nullptr, 13, 0, ""},
        {1, 7, nullptr, 13, 0, ""},
    };
    for (const Row& row : rows) {
        KvGeometryObject owner;
        owner.mPositions = {{1, 2, 3}};
        owner.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
        KvSubMesh& mesh = *owner.mSubMeshes.back();
        KvLayeredMaterial material;
        if (row.passD) {
            KvTextureStageValues values;
            values.mSurface = row.passD;
            material.AddLayer(new KvTextureDLayer(values));
        }
        mesh.mMaterial = &material;
        mesh.mTexCoordSetCount = row.sets;
        mesh.mLightingMode = row.lighting;
        mesh.SetCornerCount(1);
        // With corner 0 the fill values carry no offset: set 0 is (1, 2), set 1 is (3, 4), the
        // normal is (5, 6, 7) and the packed colour 0x11223300. The switch below repeats these
        // numbers.
        FillCorner(mesh, 0, 0);
        owner.PointCorners(mesh);
        mesh.BuildVertexBuffer();
        const std::string what = std::to_string(row.sets) + " sets, lighting " + std::to_string(row.lighting);
        EXPECT_EQ(mesh.mVertexKind, row.kind) << what;
        EXPECT_EQ(mesh.mVertexFormat, row.format) << what;
        TsBytes expected;
        // Each letter adds its field in order, so "pnc0" expects 12 + 12 + 4 + 8 = 36 bytes.
        for (const char* part = row.layout; *part; ++part) {
            switch (*part) {
            case 'p':
                expected.F32(1).F32(2).F32(3);
                break;
            case 'n':
                expected.F32(5).F32(6).F32(7);
                break;
            case 'c':
                expected.U32(0x11223300u);
                break;
            case '0':
                expected.F32(1).F32(2);
                break;
            default:
                expected.F32(3).F32(4);
                break;
            }
        }
        EXPECT_EQ(mesh.mVertexData, expected.Bytes()) << what;
    }
}

TEST_F(GeometryStreamTest, ASubMeshStreamIsPinnedAndReadsBackWhole) {
    auto object = TwoPartGeometry();
    KvSubMesh& mesh = *object->mSubMeshes[0];
    mesh.mDrawDistance = 250;
    KvBinaryWriter scenePart;
    // The qualified call goes round the override and writes the scene part alone, so the test need
    // not know its bytes.
    mesh.KvSceneObject::Write(scenePart);
    const KvPlane& plane = mesh.mTriangles[0].mPlane;
    // The texture set count, the draw distance and the corner count come between the scene part
    // and the corners.
    TsBytes tail = TsBytes().U32(2).U32(250).U32(3);
    for (uint32_t k = 0; k < 3; ++k) {
        tail.Append(CornerBytes(k, k));
    }
    // One triangle: the count, the plane as four floats, then three corner indices, which makes 4
    // + 28 bytes.
    tail.U32(1).F32(plane.a).F32(plane.b).F32(plane.c).F32(plane.d).U32(0).U32(2).U32(1);
    ASSERT_EQ(plane.c, -1.0f) << "corners 0, 2, 1 of the triangle run clockwise seen from above";
    KvBinaryWriter out;
    ASSERT_TRUE(mesh.Write(out));
    std::vector<uint8_t> expected = scenePart.Bytes();
    expected.insert(expected.end(), tail.Bytes().begin(), tail.Bytes().end());
    EXPECT_EQ(out.Bytes(), expected);
    EXPECT_EQ(tail.Size(), 12u + 3 * 60 + 4 + 28);

    // The reference slot may hold anything: it is rebuilt from the vertex index.
    std::vector<uint8_t> scribbled = out.Bytes();
    // Corner 0 starts 12 bytes after the scene part and its reference slot is 52 bytes into it.
    // The lowest and the highest byte of that word are changed.
    const size_t slot = scenePart.Size() + 12 + 52;
    scribbled[slot] = 0xEF;
    scribbled[slot + 3] = 0xDE;
    KvSubMesh back;
    KvBinaryReader in(scribbled.data(), scribbled.size(), "test.geo");
    ASSERT_TRUE(back.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.mCorners[0].mPosition, nullptr) << "no owner has pointed it yet";
    EXPECT_EQ(back.mTriangles[0].mCorners[1], &back.mCorners[2]);
    EXPECT_EQ(back.mDrawDistance, 250u);
    // A second write puts 0 in the slot again, so the result equals the first output and not the
    // scribbled input.
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST_F(GeometryStreamTest, AGeometryStreamOfTwoSubMeshesRoundTrips) {
    auto object = TwoPartGeometry();
    KvBinaryWriter head;
    // The sub-meshes write their own share of the expected bytes, so this test pins only the
    // order: transform part, position count and positions, sub-mesh count, sub-meshes.
    object->KvTransformObject::Write(head);
    KvBinaryWriter first;
    KvBinaryWriter second;
    object->mSubMeshes[0]->Write(first);
    object->mSubMeshes[1]->Write(second);
    std::vector<uint8_t> bytes = head.Bytes();
    const TsBytes positions = TsBytes()
                                  .U32(4)
                                  .F32(0)
                                  .F32(0)
                                  .F32(0)
                                  .F32(1)
                                  .F32(0)
                                  .F32(0)
                                  .F32(0)
                                  .F32(1)
                                  .F32(0)
                                  .F32(1)
                                  .F32(1)
                                  .F32(0)
                                  .U32(2);
    bytes.insert(bytes.end(), positions.Bytes().begin(), positions.Bytes().end());
    bytes.insert(bytes.end(), first.Bytes().begin(), first.Bytes().end());
    bytes.insert(bytes.end(), second.Bytes().begin(), second.Bytes().end());
    KvBinaryWriter out;
    ASSERT_TRUE(object->Write(out));
    EXPECT_EQ(out.Bytes(), bytes);

    KvGeometryObject back;
    KvBinaryReader in(bytes.data(), bytes.size(), "test.geo");
    ASSERT_TRUE(back.Read(in)) << mLog.Text();
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(back.GetSubMeshCount(), 2u);
    // Comparing addresses shows that the read pointed the corners at the new object's own
    // positions; equal values would not prove that.
    EXPECT_EQ(back.mSubMeshes[1]->GetPosition(1), &back.mPositions[3]);
    EXPECT_TRUE(back.mName.EqualsChars("crate"));
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), bytes);
    EXPECT_TRUE(mLog.Messages().empty());
}

// What the simulation side's callbacks were handed.
std::vector<std::string> gStreamCalls;

TEST_F(GeometryStreamTest, TheGeometryFormsSkipTheExtensionCallbacks) {
    // The callbacks capture nothing and so log to a global, which outlives the test and has to be
    // emptied first.
    gStreamCalls.clear();
    KvGeometryExtension callbacks;
    callbacks.mRead = [](uint32_t handle, KvBinaryReader& in) {
        gStreamCalls.push_back("read " + std::to_string(handle) + " " + std::to_string(in.ReadU32()));
    };
    callbacks.mWrite = [](uint32_t handle, KvBinaryWriter& out) {
        gStreamCalls.push_back("write " + std::to_string(handle));
        out.WriteU32(0xABCD);
    };
    KvGeometryObject::SetExtension(callbacks);
    auto object = TwoPartGeometry();
    KvBinaryWriter plain;
    object->WriteGeometry(plain);
    // A handle makes no difference to WriteGeometry. With Write the callback runs and appends its
    // four bytes at the very end.
    object->mExtensionHandle = 5;
    KvBinaryWriter geometryOnly;
    object->WriteGeometry(geometryOnly);
    EXPECT_EQ(geometryOnly.Bytes(), plain.Bytes());
    EXPECT_TRUE(gStreamCalls.empty());
    KvBinaryWriter full;
    object->Write(full);
    EXPECT_EQ(full.Size(), plain.Size() + 4);
    EXPECT_EQ(gStreamCalls, std::vector<std::string>{"write 5"});

    KvGeometryObject back;
    // The handle does not travel in the stream: handle 5 wrote the bytes, yet the read callback
    // gets the reading object's own 8. The value 43981 is 0xABCD in decimal.
    back.mExtensionHandle = 8;
    KvBinaryReader in(full.Data(), full.Size());
    ASSERT_TRUE(back.ReadGeometry(in));
    EXPECT_EQ(in.Remaining(), 4u) << "the extension's bytes are the extension's";
    KvBinaryReader whole(full.Data(), full.Size());
    ASSERT_TRUE(back.Read(whole));
    EXPECT_TRUE(whole.AtEnd());
    EXPECT_EQ(gStreamCalls, (std::vector<std::string>{"write 5", "read 8 43981"}));
}

// Every count and index a stream gives is checked before it is used: one line, naming the
// record and where it starts, and the read fails.
TEST_F(GeometryStreamTest, BadCountsAndIndicesFailTheReadWithOneLine) {
    auto object = TwoPartGeometry();
    KvBinaryWriter out;
    object->Write(out);
    const std::vector<uint8_t> good = out.Bytes();
    KvBinaryWriter head;
    object->KvTransformObject::Write(head);
    KvBinaryWriter meshScene;
    object->mSubMeshes[0]->KvSceneObject::Write(meshScene);
    // These offsets are added up from the two-part geometry: four positions of 12 bytes, 8 bytes
    // of texture set count and draw distance after the scene part, and three corners of 60 bytes.
    // Changing that geometry shifts them.
    const size_t positionsAt = head.Size();
    const size_t meshesAt = positionsAt + 4 + 4 * 12;
    const size_t cornersAt = meshesAt + 4 + meshScene.Size() + 8;
    const size_t trianglesAt = cornersAt + 4 + 3 * 60;
    struct Row {
        size_t at;
        uint32_t value;
        // A row gives the word to overwrite and how the log line must start. In the triangle, 16
        // bytes of plane and one index come before the second corner index; in a corner, 56 leads
        // to the vertex index and 48 to its own index. The offset in a message is where the record
        // starts, not where the bad word is.
        std::string line;
    } rows[] = {
        {positionsAt, 0xFFFFFFFFu,
         "KvGeometryObject::Read: position count 4294967295 beyond the bytes left or the cap in test.geo at "
         "offset " +
             std::to_string(positionsAt) + "\n"},
        {meshesAt, 3000,
         "KvGeometryObject::Read: sub-mesh count 3000 beyond the bytes left or the cap in test.geo"},
        {cornersAt, 70000,
         "KvSubMesh::Read: corner count 70000 beyond the bytes left or the cap in test.geo"},
        {trianglesAt, 99, "KvSubMesh::Read: triangle count 99 beyond the bytes left or the cap in test.geo"},
        {trianglesAt + 4 + 16 + 4, 3,
         "KvSubMesh::Read: triangle 0 names corner 3 of 3 in test.geo at offset " +
             std::to_string(trianglesAt + 4) + "\n"},
        {cornersAt + 4 + 60 + 56, 4,
         "KvSubMesh::Read: corner 1 names vertex 4 of 4 in test.geo at offset " +
             std::to_string(cornersAt + 4 + 60) + "\n"},
        {cornersAt + 4 + 48, 1, "KvSubMesh::Read: corner 0 carries index 1 in test.geo"},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) {
            // The low byte goes first: 70000 is 0x00011170, so the stream gets 0x70, 0x11, 0x01,
            // 0x00.
            bytes[row.at + static_cast<size_t>(i)] = static_cast<uint8_t>(row.value >> (8 * i));
        }
        mLog.Clear();
        KvGeometryObject damaged;
        KvBinaryReader in(bytes.data(), bytes.size(), "test.geo");
        EXPECT_FALSE(damaged.Read(in)) << row.line;
        ASSERT_EQ(mLog.Messages().size(), 1u) << mLog.Text();
        // Searching backwards from position 0 matches a prefix only. Rows that end in an offset
        // and a newline pin the whole line; the others leave the offset open.
        EXPECT_EQ(mLog.Messages()[0].rfind(row.line, 0), 0u) << mLog.Messages()[0];
    }
    // Every shorter length, zero included, must fail and log something; the full length is left
    // out because it is the good stream.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        mLog.Clear();
        KvGeometryObject damaged;
        KvBinaryReader in(good.data(), cut, "test.geo");
        EXPECT_FALSE(damaged.Read(in)) << "cut at " << cut;
        // A cut inside a material is told by the material and by its scene object as well.
        size_t geometryLines = 0;
        for (const std::string& line : mLog.Messages()) {
            for (const char* reader :
                 {"KvGeometryObject::", "KvSubMesh::", "KvMeshBase::", "KvTransformObject::"}) {
                geometryLines += line.rfind(reader, 0) == 0 ? 1 : 0;
            }
        }
        EXPECT_FALSE(mLog.Messages().empty()) << "cut at " << cut;
        EXPECT_LE(geometryLines, 1u) << "cut at " << cut << ": " << mLog.Text();
    }
}

} // namespace
