/*
 * Tests the QOB model reader mostly by round trips: a small model is built in memory, written with
 * KvQOBWriter, parsed back and compared. Triangle and OneTextureParts give the smallest valid
 * model, and each test changes the one thing it is about, such as a version, an index or a few
 * bytes. Failures are told apart by the captured log lines. The fixture installs a recording
 * renderer with fake textures through global pointers, so no graphics device or texture file is
 * needed.
 */
#include "render/models/qob_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/device/headless_renderer.h"
#include "render/layers/render_layer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/chunk.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/files/qob_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Sets the globals the loader works through and takes them back after each test. The renderer is a
// member and dies with the fixture, so the global pointer to it must be cleared in TearDown.
class QobLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        mTextures = mRenderer.UseFakeTextures();
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
        // Materials made through this hook are layered ones, which LayerTypes depends on when it
        // casts a sub-mesh's material.
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    }
    void TearDown() override {
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    TsFakeTextureMgr* mTextures = nullptr;
};

// The first stage value is 4 because the old list form yields 3, so a test can see whether the
// value came from the file.
KvShaderRecord Texture(const char* name, uint32_t version = 1, uint32_t stage2 = 1) {
    KvShaderRecord record;
    record.mTextureName = name;
    record.mRecordVersion = version;
    record.mStageValue1 = 4;
    record.mStageValue2 = stage2;
    return record;
}

// Only the red of the diffuse colour varies, which is enough to recognise a material after
// loading.
KvMaterialColors Colors(float red) {
    KvMaterialColors colors;
    colors.mDiffuse = KvColor(red, 0.5f, 0.25f, 1.0f);
    colors.mSpecular = KvColor(0.1f, 0.2f, 0.3f, 1.0f);
    colors.mPower = 8.0f;
    colors.mAmbient = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    return colors;
}

// One sub-mesh of one triangle over three positions, with `sets` coordinate sets.
std::unique_ptr<KvGeometryObject> Triangle(uint32_t sets = 1) {
    auto geometry = std::make_unique<KvGeometryObject>();
    geometry->mPositions = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    geometry->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& mesh = *geometry->mSubMeshes.back();
    mesh.mTexCoordSetCount = sets;
    mesh.SetCornerCount(3);
    for (uint32_t k = 0; k < 3; ++k) {
        const auto f = static_cast<float>(k);
        // Each corner gets values of its own, so mixed-up corners show. Corner 2 has the
        // coordinates (2, -1) in set 0, and corner 1 has a red of 0.25.
        mesh.SetVertexIndex(k, k);
        mesh.SetNormal(k, KvVector3(0, 0, 1));
        mesh.SetColor(k, KvColor(0.25f * f, 0.5f, 1.0f, 1.0f));
        mesh.SetTexCoord(k, f, 1 - f, 0);
        mesh.SetTexCoord(k, 2 * f, 3 * f, 1);
    }
    // Ties the corners to the geometry's positions, from which the plane is worked out below.
    geometry->PointCorners(mesh);
    mesh.AddTriangle(0, 1, 2);
    // The edges (2, 0, 0) and (0, 2, 0) give the normal (0, 0, 1), and the plane passes through
    // the origin, so it is (0, 0, 1, 0).
    KvSubMesh::RecomputeTrianglePlanes(mesh);
    return geometry;
}

// One material, one texture and one sub-mesh header that names index 0 of both, so that any other
// index a test puts in is out of range unless it adds entries.
KvQOBParts OneTextureParts(uint32_t listVersion, uint32_t modelVersion) {
    KvQOBParts parts;
    parts.mShaderListVersion = listVersion;
    parts.mModelVersion = modelVersion;
    parts.mMaterials = {Colors(1.0f)};
    parts.mShaderRecords = {Texture("wall")};
    KvQOBSubMeshHeader header;
    header.mMaterial = 0;
    header.mTextures = {0};
    parts.mSubMeshHeaders = {header};
    return parts;
}

std::vector<uint8_t> Written(const KvQOBParts& parts, const KvGeometryObject& geometry) {
    KvBinaryWriter out;
    KvQOBWriter::Write(out, parts, geometry);
    return out.Take();
}

// The name given here is the one the damage lines must show in brackets.
bool Parse(KvQOBLoader& loader, const std::vector<uint8_t>& bytes, KvGeometryObject& geometry) {
    KvBinaryReader in(bytes.data(), bytes.size(), "box.qob");
    return loader.ParseModel(in, &geometry, 0);
}

// The layer types of a sub-mesh's material in order, as "7 4 6".
std::string LayerTypes(const KvSubMesh& mesh) {
    // The cast gives null for a missing material as well as for one of another class, and both
    // read as "no material".
    const auto* material = dynamic_cast<const KvLayeredMaterial*>(mesh.GetMaterial());
    std::string text;
    if (!material) {
        return "no material";
    }
    for (auto* node = material->GetLayers().Begin(); node; node = node->mNext) {
        text += (text.empty() ? "" : " ") + std::to_string(node->mValue->mType);
    }
    return text;
}

// Where two byte strings first differ, for a failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // When one string is the start of the other, the index stops at the shorter length: {1, 2, 3}
    // and {1, 2} give byte 2 of 3 and 2.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return "first difference at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + " and " +
           std::to_string(b.size());
}

// Makes EXPECT_EQ compare the characters and not the addresses.
std::string Str(const char* text) {
    return text;
}

TEST(KvChunkHeaderForm, VersionTagOnlyInItsOwnCaseAndShaderListCountsFromTheId) {
    struct Case {
        const char* tagWord;
        uint32_t expectedVersion;
        const char* expectedTag;
    };
    // Only the exact word "Version" announces a version number and a second string with the tag.
    // In any other case the word is the tag itself and the version is 0.
    const Case cases[] = {{"Version", 5, "wall"}, {"version", 0, "version"}, {"VERSION", 0, "VERSION"}};
    for (const Case& c : cases) {
        // The lengths count the closing zero: 8 for the seven letters of "Version" and 5 for
        // "wall".
        const TsBytes bytes =
            TsBytes().U32(2).U32(0).U32(8).Str(c.tagWord).U8(0).U32(5).U32(5).Str("wall").U8(0);
        KvBinaryReader in(bytes.Data(), bytes.Size());
        // Starting values that differ from the expected ones, so a field the call leaves alone is
        // noticed.
        uint32_t size = 1, id = 0, version = 9;
        KvString tag;
        ASSERT_TRUE(ReadChunkHeader(in, size, id, tag, version));
        EXPECT_EQ(id, 2u);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(version, c.expectedVersion) << c.tagWord;
        EXPECT_EQ(Str(tag.Chars()), c.expectedTag) << c.tagWord;
    }
    // Id first, then the size; the shader list's size runs from the size field to its end.
    KvBinaryWriter out;
    KvChunkWriter list(out, 8, KvString("s"), true, 2);
    out.WriteU8(0xAB);
    list.End();
    // The size of 27 is made of the size field (4), the length and text of "Version" (4 + 8), the
    // version (4), the length and text of the tag (4 + 2) and the one content byte. The id before
    // it is not counted.
    const TsBytes expected = TsBytes()
                                 .U32(8)
                                 .U32(4 + 12 + 4 + 6 + 1)
                                 .U32(8)
                                 .Str("Version")
                                 .U8(0)
                                 .U32(2)
                                 .U32(2)
                                 .Str("s")
                                 .U8(0)
                                 .U8(0xAB);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    KvBinaryWriter other;
    KvChunkWriter model(other, 3, KvString("s"), false, 0);
    other.WriteU8(0xAB);
    model.End();
    // For another id the size is 1, the content byte alone, although a tag was written before it.
    EXPECT_EQ(other.Bytes(), TsBytes().U32(3).U32(1).U32(2).Str("s").U8(0).U8(0xAB).Bytes());
}

TEST_F(QobLoaderTest, ShaderListsOfBothForms) {
    struct Case {
        uint32_t listVersion;
        uint32_t materials;
        uint32_t textures;
        uint32_t expectedRecords;
    };
    // In the rows with list version 0 and 1 there are as many textures as materials; the version 2
    // row has three textures to two materials, so the two counts are told apart.
    const Case cases[] = {{1, 2, 2, 2}, {2, 2, 3, 3}, {0, 1, 1, 1}};
    for (const Case& c : cases) {
        KvQOBParts parts = OneTextureParts(c.listVersion, 7);
        parts.mMaterials.assign(c.materials, Colors(0.75f));
        parts.mShaderRecords.assign(c.textures, Texture("wall"));
        auto source = Triangle();
        KvQOBLoader loader;
        KvGeometryObject geometry;
        ASSERT_TRUE(Parse(loader, Written(parts, *source), geometry)) << c.listVersion << mLog.Text();
        ASSERT_EQ(loader.mMaterials.size(), c.materials);
        EXPECT_EQ(loader.mShaderRecords.size(), c.expectedRecords);
        // Takes the second material where there are two, and the first where there is just one.
        EXPECT_FLOAT_EQ(loader.mMaterials[1 % c.materials].mDiffuse.r, 0.75f);
        EXPECT_FLOAT_EQ(loader.mMaterials[0].mAmbient.g, 1.0f);
        ASSERT_NE(loader.mShaderRecords[0].mSurface, nullptr);
        // The fake textures are 32-bit with alpha.
        EXPECT_EQ(loader.mShaderRecords[0].mStageValue3, 5u);
        // The records were made with the stage values 4 and 1, so 3 and 0 show that the old form
        // does not give back the values it was handed.
        if (c.listVersion <= 1) {
            EXPECT_EQ(loader.mShaderRecords[0].mStageValue1, 3u) << "old form stage values";
            EXPECT_EQ(loader.mShaderRecords[0].mStageValue2, 0u);
        }
    }
}

TEST_F(QobLoaderTest, TextureRecordValuesAndNone) {
    struct Case {
        const char* name;
        uint32_t stage2;
        uint32_t expectedStage2;
        bool surface;
    };
    // A second stage value of 7 comes back as 3, while 0 to 3 stay as they are. The names "none"
    // and "" load no surface, and "WALL" gets one just as "wall" does.
    const Case cases[] = {{"wall", 7, 3, true},
                          {"wall", 2, 2, true},
                          {"none", 0, 0, false},
                          {"WALL", 3, 3, true},
                          {"", 1, 1, false}};
    for (const Case& c : cases) {
        mLog.Clear();
        KvQOBParts parts = OneTextureParts(2, 7);
        parts.mShaderRecords = {Texture(c.name, 1, c.stage2)};
        auto source = Triangle();
        KvQOBLoader loader;
        KvGeometryObject geometry;
        ASSERT_TRUE(Parse(loader, Written(parts, *source), geometry)) << c.name;
        const KvShaderRecord& record = loader.mShaderRecords[0];
        EXPECT_EQ(record.mStageValue2, c.expectedStage2) << c.name;
        EXPECT_EQ(record.mStageValue1, 4u);
        EXPECT_EQ(record.mSurface != nullptr, c.surface) << c.name;
        // The line must appear exactly when there is no surface, so both a missing and a needless
        // message fail the test.
        EXPECT_EQ(mLog.Contains(std::string("Couldn't load texture: ") + c.name + "\n"), !c.surface)
            << mLog.Text();
    }
}

// A dedicated server's renderer loads no textures: a textured model loads there without them and
// without a word, since no file was looked up, while a renderer with textures still names the one
// it could not load.
TEST_F(QobLoaderTest, ARendererWithoutTexturesLoadsTheModelQuietly) {
    KvHeadlessRenderer server;
    struct Case {
        KvRenderer* renderer;
        const char* texture;
        bool logged;
    };
    // The first two rows use the headless renderer and expect silence; the last one shows that the
    // line still comes from a renderer that has textures.
    const Case cases[] = {{&server, "white", false}, {&server, "wall", false}, {&mRenderer, "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        mLog.Clear();
        gKvRenderer = c.renderer;
        KvQOBParts parts = OneTextureParts(2, 7);
        parts.mShaderRecords = {Texture(c.texture)};
        auto source = Triangle();
        KvQOBLoader loader;
        KvGeometryObject geometry;
        const bool parsed = Parse(loader, Written(parts, *source), geometry);
        // Put back before the assertion, which may leave the test at once while the pointer still
        // names a local object.
        gKvRenderer = &mRenderer;
        ASSERT_TRUE(parsed) << mLog.Text();
        EXPECT_EQ(loader.mShaderRecords[0].mSurface, nullptr);
        EXPECT_EQ(mLog.Contains("Couldn't load texture"), c.logged) << mLog.Text();
    }
}

// A material keeps one layer per type, so a later colour layer takes the place of the first.
TEST_F(QobLoaderTest, SubMeshHeadersByVersion) {
    struct Case {
        uint32_t version;
        std::vector<int32_t> textures;
        int32_t material;
        int32_t passA;
        uint8_t flags[3];
        const char* layers;
        uint32_t passCValue1;
    };
    // The expected text lists the layer types in order. With version 4, the texture indices 0, 1
    // and 1 still give a single layer of type 5, and the row with mPassA set to 1 is the one that
    // shows type 1.
    const Case cases[] = {
        {2, {}, -1, -1, {0, 1, 0}, "7", 0},          {2, {0}, 0, -1, {0, 1, 0}, "7 4 6", 4},
        {3, {0, 1}, 0, -1, {0, 1, 0}, "4 6 7 5", 4}, {4, {0, 1, 1}, 0, -1, {0, 1, 0}, "7 4 6 5", 4},
        {5, {0}, 0, 1, {0, 1, 0}, "4 6 1 7", 0},     {6, {0}, 0, -1, {1, 0, 0}, "7 4 6", 4},
        {7, {0}, 0, -1, {1, 0, 1}, "4 6 7", 4},
    };
    for (const Case& c : cases) {
        KvQOBParts parts = OneTextureParts(2, c.version);
        // Two textures, so that index 1 in the rows above is a valid one.
        parts.mShaderRecords = {Texture("wall"), Texture("glow")};
        parts.mSubMeshHeaders[0].mTextures = c.textures;
        parts.mSubMeshHeaders[0].mMaterial = c.material;
        parts.mSubMeshHeaders[0].mPassA = c.passA;
        // Below version 4 the triangle gets one coordinate set for each texture index, so none in
        // the first row and two in the version 3 row. From version 4 on it gets one set whatever
        // the number of indices.
        auto source = Triangle(c.version >= 4 ? 1 : static_cast<uint32_t>(c.textures.size()));
        // The flags expected after loading are also the ones written, so the comparison below
        // holds for each version in the table.
        std::copy(std::begin(c.flags), std::end(c.flags), source->mSubMeshes[0]->mLoaderFlags);
        KvQOBLoader loader;
        KvGeometryObject geometry;
        ASSERT_TRUE(Parse(loader, Written(parts, *source), geometry)) << c.version << mLog.Text();
        ASSERT_EQ(geometry.GetSubMeshCount(), 1u);
        const KvSubMesh& mesh = *geometry.mSubMeshes[0];
        EXPECT_EQ(LayerTypes(mesh), c.layers) << "version " << c.version;
        EXPECT_EQ(mesh.mLoaderFlags[0], c.flags[0]) << c.version;
        EXPECT_EQ(mesh.mLoaderFlags[1], c.flags[1]) << c.version;
        EXPECT_EQ(mesh.mLoaderFlags[2], c.flags[2]) << c.version;
        // The largest signed 32-bit number, the same for each version tried.
        EXPECT_EQ(mesh.mDrawDistance, 2147483647u);
        const auto* material = dynamic_cast<const KvLayeredMaterial*>(mesh.GetMaterial());
        // The value is compared only where the material has a layer of this type; in a row without
        // one, passCValue1 plays no part.
        for (auto* node = material->GetLayers().Begin(); node; node = node->mNext) {
            if (node->mValue->mType == KvRenderLayer::kTextureC) {
                EXPECT_EQ(static_cast<KvTextureCLayer*>(node->mValue)->mValues.mValue0, c.passCValue1)
                    << c.version;
            }
        }
    }
}

TEST_F(QobLoaderTest, VersionFourReadsNoFlagsNorMountPoints) {
    auto source = Triangle();
    // The mount point is written without an owner, so the owner checked below must have been set
    // during loading.
    source->mMountPoints.push_back({KvString("muzzle"), KvVector3(1, 2, 3), KvQuaternion(), nullptr});
    source->mSubMeshes[0]->mLoaderFlags[0] = 1;
    struct Case {
        uint32_t version;
        size_t mountPoints;
        uint8_t firstFlag;
    };
    // The two features come in at different versions: mount points are read at 5, while the flag
    // set above comes back only at 6.
    for (const Case& c : {Case{4, 0, 0}, Case{5, 1, 0}, Case{6, 1, 1}}) {
        KvQOBLoader loader;
        KvGeometryObject geometry;
        ASSERT_TRUE(Parse(loader, Written(OneTextureParts(2, c.version), *source), geometry)) << c.version;
        ASSERT_EQ(geometry.mMountPoints.size(), c.mountPoints) << c.version;
        EXPECT_EQ(geometry.mSubMeshes[0]->mLoaderFlags[0], c.firstFlag);
        if (c.mountPoints) {
            EXPECT_EQ(geometry.mMountPoints[0].mPosition, KvVector3(1, 2, 3));
            // The owner is the geometry that was loaded, not the one the bytes were written from.
            EXPECT_EQ(geometry.mMountPoints[0].mOwner, &geometry);
            EXPECT_TRUE(geometry.mMountPoints[0].mName.EqualsChars("muzzle"));
        }
    }
}

TEST_F(QobLoaderTest, StoredPlanesNeverReachTheSubMesh) {
    auto source = Triangle();
    std::vector<uint8_t> bytes = Written(OneTextureParts(2, 7), *source);
    // The stored plane (0, 0, 1, d) follows the triangle count; garbage goes in its place.
    const TsBytes stored = TsBytes().U32(1).F32(0.0f).F32(0.0f).F32(1.0f);
    // Finds the plane by its bytes: a triangle count of 1 followed by the normal (0, 0, 1). The
    // fourth value is left out of the search and is overwritten all the same.
    auto at = std::search(bytes.begin(), bytes.end(), stored.Bytes().begin(), stored.Bytes().end());
    ASSERT_NE(at, bytes.end());
    // Begins with the same count of 1, so just the four plane values change and the file stays
    // readable.
    const TsBytes garbage = TsBytes().U32(1).F32(7.0f).F32(-3.0f).F32(99.0f).F32(12.0f);
    std::copy(garbage.Bytes().begin(), garbage.Bytes().end(), at);
    KvQOBLoader loader;
    KvGeometryObject geometry;
    ASSERT_TRUE(Parse(loader, bytes, geometry));
    // The three positions lie in the plane z = 0, so (0, 0, 1, 0) can only have been worked out
    // from them, not taken from the garbage.
    const KvPlane& plane = geometry.mSubMeshes[0]->mTriangles[0].mPlane;
    EXPECT_NEAR(plane.a, 0.0f, 1e-6f);
    EXPECT_NEAR(plane.b, 0.0f, 1e-6f);
    EXPECT_NEAR(plane.c, 1.0f, 1e-6f);
    EXPECT_NEAR(plane.d, 0.0f, 1e-6f);
    // The corners stand on their positions.
    const KvSubMesh& mesh = *geometry.mSubMeshes[0];
    // Compares addresses: the corner must point into the positions of the new geometry.
    EXPECT_EQ(mesh.mTriangles[0].mCorners[1]->mPosition, &geometry.mPositions[1]);
    // Corner 2 was given 1 - 2 = -1 as its second coordinate in Triangle.
    EXPECT_FLOAT_EQ(mesh.GetTexCoord(2, 0)[1], -1.0f);
    EXPECT_FLOAT_EQ(mesh.GetColor(1)->r, 0.25f);
}

TEST_F(QobLoaderTest, WriteReadWriteGivesTheSameBytes) {
    // Six model versions with two list versions make twelve round trips.
    for (uint32_t version : {2u, 3u, 4u, 5u, 6u, 7u}) {
        for (uint32_t listVersion : {1u, 2u}) {
            KvQOBParts parts = OneTextureParts(listVersion, version);
            auto source = Triangle();
            source->mModelFlags[0] = version >= 7 ? 1 : 0;
            source->mMountPoints.push_back({KvString("hand"), KvVector3(1, 2, 3), KvQuaternion(), nullptr});
            const std::vector<uint8_t> first = Written(parts, *source);
            KvQOBLoader loader;
            KvGeometryObject geometry;
            ASSERT_TRUE(Parse(loader, first, geometry)) << version;
            // The loader itself is passed as the parts, so whatever it does not keep from the file
            // would be lost in the second writing.
            const std::vector<uint8_t> again = Written(loader, geometry);
            // Compared as one truth value, so a mismatch prints the place of the first difference
            // and not two whole byte lists.
            EXPECT_TRUE(again == first) << "model version " << version << " list " << listVersion << ", "
                                        << FirstDifference(again, first);
        }
    }
}

// Each damaged file fails with one line naming the file and the offset; nothing past the arrays
// is touched.
TEST_F(QobLoaderTest, DamagedCountsAndIndicesFailTheFile) {
    struct Case {
        const char* what;
        void (*damage)(KvQOBParts&, KvGeometryObject&);
        const char* line;
    };
    // Each row breaks one limit of a model with one material, one texture and three positions.
    // Position index 3 is the first that is not allowed, as 0 to 2 exist. A pass index of -7 is
    // refused, while the header tests above use -1 and load.
    const Case cases[] = {
        {"material index", [](KvQOBParts& p, KvGeometryObject&) { p.mSubMeshHeaders[0].mMaterial = 3; },
         "material index past the materials"},
        {"texture index",
         [](KvQOBParts& p, KvGeometryObject&) {
             p.mSubMeshHeaders[0].mTextures = {0, 5};
         },
         "texture index past the textures"},
        {"pass index", [](KvQOBParts& p, KvGeometryObject&) { p.mSubMeshHeaders[0].mPassD = -7; },
         "texture index past the textures"},
        {"five textures",
         [](KvQOBParts& p, KvGeometryObject&) { p.mSubMeshHeaders[0].mTextures.assign(5, 0); },
         "more than four texture indices"},
        {"three sets", [](KvQOBParts&, KvGeometryObject& g) { g.mSubMeshes[0]->mTexCoordSetCount = 3; },
         "more than two texture coordinate sets"},
        {"position index",
         [](KvQOBParts&, KvGeometryObject& g) { g.mSubMeshes[0]->mCorners[2].mVertexIndex = 3; },
         "position index past the positions"},
    };
    for (const Case& c : cases) {
        mLog.Clear();
        KvQOBParts parts = OneTextureParts(2, 7);
        auto source = Triangle();
        c.damage(parts, *source);
        KvQOBLoader loader;
        KvGeometryObject geometry;
        // The damage is done before writing, so the file is well formed apart from the one bad
        // value and fails at that value.
        EXPECT_FALSE(Parse(loader, Written(parts, *source), geometry)) << c.what;
        // The text ends before the number, so the test asks for an offset without fixing its
        // value.
        EXPECT_TRUE(mLog.Contains(std::string("KvQOBLoader: ") + c.line + " in [box.qob] at offset "))
            << c.what << mLog.Text();
        EXPECT_TRUE(mLog.Contains("KvQOBLoader: Problem loading geometry.\n")) << c.what;
    }
}

// Every cut of a valid file fails cleanly, and a count that claims more than the bytes left is
// refused before anything is sized from it.
TEST_F(QobLoaderTest, CutFilesAndHugeCountsFail) {
    auto source = Triangle(2);
    const std::vector<uint8_t> whole = Written(OneTextureParts(2, 7), *source);
    // The closing marker's result is not used: cuts stop short of it.
    const size_t endMarker = 4 + 9;
    // Begins with an empty file and goes on in steps of 7 bytes, which shift against the four-byte
    // fields, so cuts fall inside values as well as between them.
    for (size_t cut = 0; cut + endMarker < whole.size(); cut += 7) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        KvQOBLoader loader;
        KvGeometryObject geometry;
        EXPECT_FALSE(Parse(loader, part, geometry)) << cut;
    }
    // The position count sits after the model chunk's header and its two flags.
    std::vector<uint8_t> huge = whole;
    KvQOBLoader probe;
    KvGeometryObject geometry;
    // The whole file has to parse first, or a failure of the changed copy would prove nothing.
    ASSERT_TRUE(Parse(probe, whole, geometry));
    const std::vector<uint8_t> three = {3, 0, 0, 0};
    // Takes the first little-endian 3 in the bytes and sets its highest byte to 0x7F, which turns
    // the count from 3 into 2130706435.
    auto at = std::search(huge.begin(), huge.end(), three.begin(), three.end());
    ASSERT_NE(at, huge.end());
    *(at + 3) = 0x7F;
    mLog.Clear();
    KvQOBLoader loader;
    KvGeometryObject again;
    EXPECT_FALSE(Parse(loader, huge, again));
    // Asks only that something was logged, not for a certain line.
    EXPECT_FALSE(mLog.Messages().empty());
}

TEST_F(QobLoaderTest, FailureLinesOfTheFileForm) {
    struct Case {
        const char* what;
        TsBytes bytes;
        const char* line;
    };
    // The length of 11 is the ten letters of "BeginModel" and the closing zero. Each case copies
    // this start before adding to it, so the rows do not affect each other.
    const TsBytes begin = TsBytes().U32(11).Str("BeginModel").U8(0);
    // Room for the entries the counts promise.
    TsBytes padding;
    // Adds 128 zero bytes. Without them a promised entry could be refused for want of bytes before
    // its header was looked at.
    for (int i = 0; i < 32; ++i) {
        padding.U32(0);
    }
    // Each row is valid up to one wrong id or marker, so it reaches a later stage of the parser
    // than the row before it. The wrong ids are 9 where the shader list has 8, 6 where the
    // geometry list has 7, and 35, the id a POB geometry entry has by default, where a QOB model
    // should stand.
    const Case cases[] = {
        {"no marker", TsBytes().U32(4).Str("abc").U8(0), "KvQOBLoader: File is not of type .QOB\n"},
        {"shader list id", TsBytes(begin).U32(9).U32(4).U32(0).I32(0),
         "KvQOBLoader: Invalid shader list header.\n"},
        {"material id", TsBytes(begin).U32(8).U32(20).U32(0).I32(1).U32(5).U32(0).U32(0).Append(padding),
         "KvQOBLoader: Error reading material header.\n"},
        {"texture id",
         TsBytes(begin)
             .U32(8)
             .U32(20)
             .U32(8)
             .Str("Version")
             .U8(0)
             .U32(2)
             .U32(0)
             .I32(0)
             .I32(1)
             .U32(2)
             .U32(0)
             .U32(0)
             .Append(padding),
         "KvQOBLoader: Error reading texture header.\n"},
        {"geometry id", TsBytes(begin).U32(8).U32(8).U32(0).I32(0).U32(6).U32(4).U32(0),
         "KvQOBLoader: Error reading geometry header.\n"},
        {"model id",
         TsBytes(begin).U32(8).U32(8).U32(0).I32(0).U32(7).U32(4).U32(0).U32(1).U32(35).U32(4).U32(0),
         "KvQOBLoader: File is not of type .QOB\n"},
    };
    for (const Case& c : cases) {
        mLog.Clear();
        KvQOBLoader loader;
        KvGeometryObject geometry;
        EXPECT_FALSE(Parse(loader, c.bytes.Bytes(), geometry)) << c.what;
        EXPECT_TRUE(mLog.Contains(c.line)) << c.what << ": " << mLog.Text();
    }
}

} // namespace
