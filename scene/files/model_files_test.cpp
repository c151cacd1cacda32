/*
 * Checks the model, scene and animation file formats by writing small objects to memory, reading
 * them back with the loaders and comparing the objects, the bytes and the logged lines. The
 * helpers build one textured box and a crate tree, encode them with the real writers, and find
 * places in the encoded bytes by searching for stored strings. The damage tests start from such
 * good bytes, patch one spot and expect a particular result and log line. All tests share a
 * fixture that points global renderer hooks at a recording renderer and resets them afterwards,
 * because the loaders and the model cache work through that global state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/light.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "render/models/chunk.h"
#include "render/models/model_cache.h"
#include "render/models/rob_loader.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/files/anm_loader.h"
#include "scene/files/anm_writer.h"
#include "scene/files/pob_loader.h"
#include "scene/files/pob_writer.h"
#include "scene/files/rob_writer.h"
#include "scene/objects/billboard_node.h"
#include "scene/objects/lod_node.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Owns the log capture and the renderer for one test. Members are destroyed in reverse order, so
// the log capture outlives the renderer.
class ModelFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        mRenderer.UseFakeTextures();
        // The global is a plain pointer to a member of this fixture, so it is valid only until the
        // fixture is destroyed; TearDown sets it back to null.
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    }
    void TearDown() override {
        // The reader is static state of ROBLoader. Left in place, it would also be called for the
        // models of later tests.
        ROBLoader::SetExtensionReader(nullptr);
        // Cached models go first, while the global renderer pointer is still set.
        mRenderer.GetModelCache()->DestroyAllModels();
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }
    KvModelCache& Cache() { return *mRenderer.GetModelCache(); }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
};

// The smallest consistent set of parts: one material, one shader record and one sub-mesh header.
// The header's material 0 and texture 0 are indices into those one-element lists, so removing an
// element means changing the header too.
KvQOBParts MfBoxParts() {
    KvQOBParts parts;
    parts.mShaderListVersion = 2;
    KvMaterialColors colors;
    colors.mDiffuse = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    parts.mMaterials = {colors};
    KvShaderRecord record;
    record.mTextureName = "crate.kvb";
    record.mRecordVersion = 2;
    parts.mShaderRecords = {record};
    KvQOBSubMeshHeader header;
    header.mMaterial = 0;
    header.mTextures = {0};
    parts.mSubMeshHeaders = {header};
    return parts;
}

// A box with one mount point. The tests count on its 8 positions and on that single "hinge" after
// a round trip.
std::unique_ptr<KvGeometryObject> MfBox() {
    auto box = std::make_unique<KvGeometryObject>();
    box->BuildBox(0.5f, 0.5f, 0.5f);
    box->mMountPoints.push_back({KvString("hinge"), KvVector3(0.0f, 0.5f, 0.5f), KvQuaternion(), nullptr});
    return box;
}

// Wraps the given extension bytes in a model chunk. The tag "crate" and the nonzero chunk version
// matter beyond this function: MfVersionedHeaderAt finds the chunk by that tag and assumes a
// header that carries a version.
KvROBChunkParts MfChunkWith(std::vector<uint8_t> extension) {
    KvROBChunkParts chunk;
    chunk.mChunkVersion = 1;
    chunk.mChunkTag = "crate";
    chunk.mBodyVersion = 7;
    chunk.mExtension = std::move(extension);
    return chunk;
}

std::vector<uint8_t> MfRobBytes(const KvROBChunkParts& chunk) {
    KvBinaryWriter out;
    KvROBWriter::Write(out, MfBoxParts(), chunk, *MfBox());
    return out.Take();
}

// Encodes through the real string writer, so a search needle has the same form as a string in a
// file: a 32-bit length that counts the terminator, the characters, then the zero. "crate" takes 4
// + 6 = 10 bytes, the empty string 4 + 1 = 5.
std::vector<uint8_t> MfEncoded(const char* text) {
    KvBinaryWriter encoded;
    WriteKvString(encoded, KvString(text));
    return encoded.Take();
}

// Where a stored string's bytes begin in `bytes`; the bytes' size when they are not there.
size_t MfFindString(const std::vector<uint8_t>& bytes, const char* text) {
    // The length is part of the needle, so "crate" does not match inside "crate_box" or
    // "crate.kvb", whose stored lengths differ. The first match wins.
    const std::vector<uint8_t> needle = MfEncoded(text);
    return static_cast<size_t>(std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) -
                               bytes.begin());
}

// The id of the versioned chunk header tagged `tag`: id, size, "Version", the version, the tag.
size_t MfVersionedHeaderAt(const std::vector<uint8_t>& bytes, const char* tag) {
    // Steps back from the tag over the version (4), the encoded "Version" (12), the size (4) and
    // the id (4), 24 bytes in all. The tag must be present and its header versioned, or the result
    // points at something else.
    return MfFindString(bytes, tag) - 4 - MfEncoded("Version").size() - 4 - 4;
}

// Overwrites four bytes in place, lowest byte first: 40 becomes 40, 0, 0, 0. The caller must make
// sure that at + 3 is still inside the vector.
void MfPatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

struct MfExtensionSeen {
    size_t mBytes = 0;
    KvString mName;
    uint32_t mVersion = 0;
};
// The reader lambda captures nothing, so what it saw has to leave through a variable at file
// level.
MfExtensionSeen sMfExtensionSeen;

// The extension reader sees exactly the extension's bytes and may take fewer: the file goes on
// after them all the same. Without a reader the bytes are kept for the writer.
TEST_F(ModelFilesTest, ARobModelIsReadWholeWhateverItsExtensionReaderTakes) {
    struct Case {
        const char* name;
        bool reader;
        std::vector<uint8_t> extension;
        // The inner header of id 8 counts its size from after its id, as every chunk of id 8 does.
        uint32_t bodyId = 3;
    };
    const Case cases[] = {
        {"three bytes, no reader", false, {1, 2, 3}},
        {"three bytes, a reader taking one", true, {1, 2, 3}},
        {"no extension", false, {}},
        {"an inner header of id 8", false, {4, 5}, 8},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that values seen in an earlier case cannot satisfy the checks
        // of this one.
        sMfExtensionSeen = MfExtensionSeen();
        ROBLoader::ExtensionReader reader = [](KvBinaryReader& in, const KvString& name, uint32_t version,
                                               KvGeometryObject*) -> uint32_t {
            // Taken before anything is read: 3 here means the stream handed over ends with the
            // extension, not with the file.
            sMfExtensionSeen.mBytes = in.Remaining();
            sMfExtensionSeen.mName = name;
            sMfExtensionSeen.mVersion = version;
            // Takes one byte of the three on purpose. The loader has to step over the other two
            // itself, or the end marker would be read from the wrong place.
            in.ReadU8();
            // An arbitrary handle; the check below expects to find it in the model's
            // mExtensionHandle.
            return 7;
        };
        // Set in every case, with null where no reader is wanted, because the reader of the case
        // before would otherwise still be installed.
        ROBLoader::SetExtensionReader(c.reader ? reader : nullptr);
        KvROBChunkParts parts = MfChunkWith(c.extension);
        parts.mBodyId = c.bodyId;
        const std::vector<uint8_t> bytes = MfRobBytes(parts);
        ROBLoader loader;
        KvGeometryObject model;
        // The name is set before parsing because the extension reader is expected to receive it.
        model.mName = "crate.rob";
        KvBinaryReader in(bytes.data(), bytes.size(), "crate.rob");
        ASSERT_TRUE(loader.ParseModel(in, &model, 0)) << c.name << mLog.Text();
        EXPECT_TRUE(in.AtEnd()) << c.name << ": the end marker was read after the chunk";
        EXPECT_EQ(model.mPositions.size(), 8u) << c.name;
        ASSERT_EQ(model.mMountPoints.size(), 1u) << c.name;
        if (c.reader) {
            EXPECT_EQ(sMfExtensionSeen.mBytes, 3u) << c.name;
            EXPECT_TRUE(sMfExtensionSeen.mName.EqualsChars("crate.rob"));
            EXPECT_EQ(sMfExtensionSeen.mVersion, 1u) << "the model chunk's own version";
            EXPECT_EQ(model.mExtensionHandle, 7u);
        } else {
            EXPECT_EQ(loader.mChunk.mExtension, c.extension) << c.name;
            // Rewriting uses what the loader kept, so equal bytes show that no field of the file
            // was lost on reading. This is checked only without a reader, when the extension bytes
            // are there to be written again.
            KvBinaryWriter again;
            KvROBWriter::Write(again, loader, loader.mChunk, model);
            EXPECT_TRUE(again.Bytes() == bytes) << c.name << ": write, read, write gives the same bytes";
        }
    }
}

// Each damage is one line and a failed load, never a read past the chunk.
TEST_F(ModelFilesTest, ADamagedRobModelFailsWithItsLine) {
    const std::vector<uint8_t> good = MfRobBytes(MfChunkWith({1, 2, 3}));
    const size_t modelHeader = MfVersionedHeaderAt(good, "crate");
    ASSERT_LT(modelHeader, good.size());
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing; the header's
        // position is passed in instead.
        void (*patch)(std::vector<uint8_t>& bytes, size_t modelHeader);
        const char* line;
    };
    // Offsets count from h, the id of the model chunk, with its size at h + 4. The geometry list's
    // id lies 4 + 5 + 4 + 4 = 17 bytes before h: the unused word, the empty tag, the size and the
    // id itself.
    const Case cases[] = {
        {"a QOB model chunk", [](std::vector<uint8_t>& b, size_t h) { MfPatchU32(b, h, 3); },
         "ROBLoader: KvModel is not of type .ROB"},
        {"an empty model chunk", [](std::vector<uint8_t>& b, size_t h) { MfPatchU32(b, h + 4, 0); },
         "ROBLoader: KvModel is of size 0."},
        {"a chunk smaller than its body", [](std::vector<uint8_t>& b, size_t h) { MfPatchU32(b, h + 4, 40); },
         "ROBLoader: model body larger than its chunk"},
        // The geometry list's header (id, size, empty tag) and its unused word stand before it.
        {"no geometry list",
         [](std::vector<uint8_t>& b, size_t h) { MfPatchU32(b, h - 4 - MfEncoded("").size() - 4 - 4, 9); },
         "ROBLoader: Error loading geometry chunk header"},
    };
    for (const Case& c : cases) {
        // Without this, a line logged for an earlier case could pass for the one expected now.
        mLog.Clear();
        // Each case damages a fresh copy, so the patches do not add up.
        std::vector<uint8_t> bytes = good;
        c.patch(bytes, modelHeader);
        ROBLoader loader;
        KvGeometryObject model;
        KvBinaryReader in(bytes.data(), bytes.size(), "crate.rob");
        EXPECT_FALSE(loader.ParseModel(in, &model, 0)) << c.name;
        EXPECT_TRUE(mLog.Contains(c.line)) << c.name << ": " << mLog.Text();
    }
}

// A tree of every record the scene makes: a node holding a model reference, a billboard, a
// level-of-detail node, a light and a projector.
struct MfPobFile {
    KvPOBParts parts;
    // The geometry entry in `parts` holds a raw pointer to this box, so the two have to stay
    // together. Returning the struct by value is fine: moving a unique_ptr leaves the box at its
    // address.
    std::unique_ptr<KvGeometryObject> box;
    std::unique_ptr<KvNode> root;
};

MfPobFile MfCratePob(KvModelCache& cache) {
    MfPobFile file;
    file.parts.mHeaderValue1 = 3;
    file.parts.mHeaderValue2 = 9;
    file.parts.mShaders = MfBoxParts();
    // The sub-mesh headers are carried by the geometry entry below instead of the shader list, so
    // the list's own are emptied.
    file.parts.mShaders.mSubMeshHeaders.clear();
    file.box = MfBox();
    // The box, its entry and the shared child below all use "crate_box"; the reading test looks
    // the model up in the cache by that name.
    file.box->mName = "crate_box";
    KvPOBGeometryEntry entry;
    entry.mName = "crate_box";
    entry.mEntryVersion = 1;
    entry.mChunk = MfChunkWith({});
    entry.mSubMeshHeaders = MfBoxParts().mSubMeshHeaders;
    entry.mGeometry = file.box.get();
    file.parts.mGeometries = {entry};
    file.parts.mNodeListVersion = 5;
    file.parts.mExtraId = 11;

    file.root = std::make_unique<KvNode>();
    file.root->mName = "crate";
    file.root->SetLocalPosition(KvVector3(1.0f, 2.0f, 3.0f));
    // This one comes from the cache, unlike the other children, which are handed over as
    // unique_ptr. With mShared set it stands for a model the tree refers to, and the tree must not
    // outlive the cache's models.
    KvGeometryObject* shared = cache.CreateGeometry();
    shared->mName = "crate_box";
    shared->mShared = 1;
    // The order of the AddChild calls fixes the indices the tests use: model 0, billboard 1,
    // level-of-detail node 2, light 3, projector 4.
    file.root->AddChild(shared);
    auto billboard = std::make_unique<KvBillboardNode>();
    billboard->mName = "halo";
    billboard->mFacingMode = 2;
    file.root->AddChild(std::move(billboard));
    auto lod = std::make_unique<KvLodNode>();
    lod->mName = "levels";
    // Two levels need two entries in each list of bounds: the first runs from 0 to 0.5, the second
    // from 0.5 to 2.
    lod->mLevelCount = 2;
    lod->mLowerBounds = {0.0f, 0.5f};
    lod->mUpperBounds = {0.5f, 2.0f};
    file.root->AddChild(std::move(lod));
    auto light = std::make_unique<KvLight>();
    light->mName = "lamp";
    light->mRange = 12.0f;
    file.root->AddChild(std::move(light));
    auto projector = std::make_unique<KvProjectorLight>();
    projector->mName = "torch";
    projector->mWidth = 2.0f;
    file.root->AddChild(std::move(projector));
    return file;
}

std::vector<uint8_t> MfPobBytes(const MfPobFile& file) {
    KvBinaryWriter out;
    KvPOBWriter::Write(out, file.parts, *file.root);
    return out.Take();
}

// The writer's file reads back as the tree it was made from, its geometry in the model cache,
// and writes the same bytes again.
TEST_F(ModelFilesTest, APobFileReadsBackAsItsTreeAndWritesTheSameBytes) {
    std::vector<uint8_t> bytes;
    {
        // The inner scope destroys the source tree before the cache is emptied, since the tree
        // points at a geometry from that cache.
        MfPobFile file = MfCratePob(Cache());
        bytes = MfPobBytes(file);
    }
    // Empties the cache, so a model found after parsing can only have come from the file.
    Cache().DestroyAllModels();
    POBLoader loader;
    KvBinaryReader in(bytes.data(), bytes.size(), "crate.pob");
    std::unique_ptr<KvNode> root = loader.Parse(in, KvString("crate.pob"), 0);
    ASSERT_NE(root, nullptr) << mLog.Text();
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(loader.mParts.mHeaderValue1, 3u);
    EXPECT_EQ(loader.mParts.mHeaderValue2, 9u);
    EXPECT_TRUE(root->mName.EqualsChars("crate"));
    EXPECT_EQ(root->GetWorldPosition(), KvVector3(1.0f, 2.0f, 3.0f)) << "placed and updated";
    ASSERT_EQ(root->GetChildCount(), 5u);
    const KvGeometryObject* model = Cache().Find(KvString("crate_box"));
    ASSERT_NE(model, nullptr) << "the list's geometry went to the cache";
    // Compares addresses: the child is the cache's own object, not a copy of it.
    EXPECT_EQ(root->GetChild(0), model);
    EXPECT_EQ(model->mShared, 1u);
    EXPECT_EQ(model->mMountPoints.size(), 1u);
    const auto* billboard = dynamic_cast<const KvBillboardNode*>(root->GetChild(1));
    ASSERT_NE(billboard, nullptr);
    EXPECT_EQ(billboard->mFacingMode, 2u);
    const auto* lod = dynamic_cast<const KvLodNode*>(root->GetChild(2));
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->mLevelCount, 2u);
    EXPECT_EQ(lod->mUpperBounds, (std::vector<float>{0.5f, 2.0f}));
    const auto* light = dynamic_cast<const KvLight*>(root->GetChild(3));
    ASSERT_NE(light, nullptr);
    // A projector is also a KvLight, so the cast above would accept one; this check tells the two
    // kinds apart.
    EXPECT_EQ(dynamic_cast<const KvProjectorLight*>(light), nullptr);
    EXPECT_FLOAT_EQ(light->mRange, 12.0f);
    const auto* projector = dynamic_cast<const KvProjectorLight*>(root->GetChild(4));
    ASSERT_NE(projector, nullptr);
    EXPECT_FLOAT_EQ(projector->mWidth, 2.0f);

    KvBinaryWriter again;
    // Takes the header values, versions and geometry entries from the loader, so equal bytes also
    // prove that those were kept, not just the tree.
    KvPOBWriter::Write(again, loader.mParts, *root);
    EXPECT_TRUE(again.Bytes() == bytes) << "write, read, write gives the same bytes";
}

// A node's property text rides in its record, whose version says it is there; a node without one
// keeps the list's version and the record it always had.
TEST_F(ModelFilesTest, ANodesPropertyTextIsWrittenInARecordOfItsOwnVersionAndReadBack) {
    KvNode pane;
    pane.mName = "pane";
    pane.mPropertyText = "collision3d=polygon\r\n";
    KvBinaryWriter out;
    KvPOBWriter::WriteNodeTree(out, pane, 5);
    // The record is spelled out by hand, so a mistake shared by writer and reader cannot hide. Its
    // header is id 47, size 83, the versioned marker with version 6, and the name. The size counts
    // what follows the name: 5 for the empty model name, 48 for twelve floats, 26 for the text and
    // 4 for the last word, 83 in all.
    TsBytes expected;
    expected.U32(47)
        .U32(83)
        .U32(8)
        .Str(std::string("Version") + '\0')
        .U32(6)
        .U32(5)
        .Str(std::string("pane") + '\0');
    // No model name, then the placement: no turn, no offset.
    expected.U32(1).Raw({0});
    // Nine floats of an identity rotation, then three of a zero offset.
    for (const float f : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}) {
        expected.F32(f);
    }
    // 22 is the 21 characters of the text, line end included, plus the terminator.
    expected.U32(22).Str(std::string("collision3d=polygon\r\n") + '\0').U32(0);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    POBLoader loader;
    KvBinaryReader in(out.Data(), out.Size(), "pane.pob");
    // LoadNodeTree returns a raw pointer, which the test takes over here.
    std::unique_ptr<KvNode> read(loader.LoadNodeTree(in, 5, 0, nullptr));
    ASSERT_NE(read, nullptr) << mLog.Text();
    EXPECT_TRUE(in.AtEnd());
    EXPECT_TRUE(read->GetPropertyText().EqualsChars("collision3d=polygon\r\n"));

    KvNode plain;
    plain.mName = "pane";
    KvBinaryWriter old;
    KvPOBWriter::WriteNodeTree(old, plain, 5);
    // The text field is a length of 4 bytes and 22 bytes of content, hence 26.
    EXPECT_EQ(old.Size(), out.Size() - 26) << "no text, no field";
    // Byte 20 is the low byte of the version: id 4, size 4, string length 4 and the eight bytes of
    // "Version" with its terminator come before it. It is 5 here, as passed in, and 6 for the node
    // with text.
    EXPECT_EQ(old.Bytes()[20], 5u) << "the list's version";
    KvBinaryReader oldIn(old.Data(), old.Size(), "plain.pob");
    std::unique_ptr<KvNode> plainRead(loader.LoadNodeTree(oldIn, 5, 0, nullptr));
    ASSERT_NE(plainRead, nullptr);
    EXPECT_EQ(plainRead->GetPropertyText().Length(), 0u);
}

// What the reader refuses, and what it skips and goes on after.
TEST_F(ModelFilesTest, APobFileThatCannotBeReadSaysWhyOrIsSkippedWhereItMaySkip) {
    std::vector<uint8_t> good;
    {
        MfPobFile file = MfCratePob(Cache());
        good = MfPobBytes(file);
    }
    struct Case {
        const char* name;
        void (*patch)(std::vector<uint8_t>& bytes);
        bool loads;
        const char* line;
    };
    // The first patch skips the 4-byte length to hit the letter B, so only its case is wrong. The
    // last one changes just the id of the lamp's record and leaves its size, which lets the reader
    // step over it. A null line means the load has to fail without any message from POBLoader.
    const Case cases[] = {
        {"not a POB", [](std::vector<uint8_t>& b) { b[MfFindString(b, "BeginPOB") + 4] = 'b'; }, false,
         "POBLoader: file [crate.pob] is not a valid POB."},
        {"text after BeginModel",
         [](std::vector<uint8_t>& b) {
             const size_t at = MfFindString(b, "BeginModel");
             // The longer token has a correct length of its own, 16 bytes encoded instead of 15,
             // so the string reads well and fails only by not being equal.
             const std::vector<uint8_t> longer = MfEncoded("BeginModelX");
             b.erase(b.begin() + at, b.begin() + at + MfEncoded("BeginModel").size());
             b.insert(b.begin() + at, longer.begin(), longer.end());
         },
         false, "POBLoader: file [crate.pob] error reading BeginModel token"},
        {"two trees in the list",
         [](std::vector<uint8_t>& b) {
             // The count follows the node list's header: id, size, "Version", version, empty tag.
             const size_t count = MfFindString(b, "EndModel") + MfEncoded("EndModel").size() + 4 + 4 +
                                  MfEncoded("Version").size() + 4 + MfEncoded("").size();
             // From the end of the encoded "EndModel" the count is 4 + 4 + 12 + 4 + 5 = 29 bytes
             // further on. The file still holds one tree; only the count claims two.
             MfPatchU32(b, count, 2);
         },
         false, nullptr},
        {"a record of an unknown kind",
         [](std::vector<uint8_t>& b) { MfPatchU32(b, MfVersionedHeaderAt(b, "lamp"), 55); }, true,
         "MAPLoader: Unsupported object found: lamp"},
    };
    for (const Case& c : cases) {
        mLog.Clear();
        // Models put in the cache by the case before would otherwise still be there when the same
        // names are loaded again.
        Cache().DestroyAllModels();
        std::vector<uint8_t> bytes = good;
        c.patch(bytes);
        POBLoader loader;
        KvBinaryReader in(bytes.data(), bytes.size(), "crate.pob");
        std::unique_ptr<KvNode> root = loader.Parse(in, KvString("crate.pob"), 0);
        EXPECT_EQ(root != nullptr, c.loads) << c.name << mLog.Text();
        if (c.line) {
            EXPECT_TRUE(mLog.Contains(c.line)) << c.name << ": " << mLog.Text();
        } else {
            EXPECT_FALSE(mLog.Contains("POBLoader")) << c.name << ": null without a line, " << mLog.Text();
        }
        if (root && c.loads) {
            // Five children less the skipped lamp leave four, and the projector moves up from
            // index 4 to 3.
            EXPECT_EQ(root->GetChildCount(), 4u) << c.name << ": the record is skipped, its neighbours read";
            EXPECT_NE(dynamic_cast<const KvProjectorLight*>(root->GetChild(3)), nullptr) << c.name;
        }
    }
}

// A record that must hang under a node cannot stand at the top of the tree.
TEST_F(ModelFilesTest, ALightAtTheTopOfATreeIsRefused) {
    KvBinaryWriter out;
    {
        // Writes a single light record with no node around it, which is the form LoadNodeTree has
        // to refuse.
        KvChunkWriter record(out, POBLoader::kLightRecord, KvString("lamp"), false, 0);
        KvLight().WriteModelLight(out);
        record.End();
    }
    POBLoader loader;
    KvBinaryReader in(out.Data(), out.Size(), "tree");
    EXPECT_EQ(loader.LoadNodeTree(in, 0, 0, nullptr), nullptr);
    EXPECT_TRUE(mLog.Contains("POBLoader: [lamp] of kind 53 stands where a node must in [tree]"))
        << mLog.Text();
    // The refused record is still consumed in full, so the stream stands at the next record and
    // not in the middle of this one.
    EXPECT_TRUE(in.AtEnd()) << "skipped by its size";
}

// A node that keeps a word as its animation, as an animated node keeps its tracks.
class MfAnimatedWordNode : public KvNode {
public:
    // Overriding both methods is what makes this node animated. A plain KvNode is left out by the
    // writer and refused by the loader, as the test below shows. The result reports whether the
    // word could be read.
    bool ReadAnimationRecord(KvBinaryReader& in, uint32_t version) override {
        mWord = in.ReadU32();
        mVersion = version;
        return in.Ok();
    }
    bool WriteAnimationRecord(KvBinaryWriter& out) const override {
        out.WriteU32(mWord);
        return true;
    }
    uint32_t mWord = 0;
    // The version handed in by the loader, kept so that a test can compare it with the one given
    // to the writer.
    uint32_t mVersion = 0;
};

// Records find their node by the start of its name in any case; a record naming no node, or a
// node that is not animated, fails the file with its line.
TEST_F(ModelFilesTest, AnAnimationFileFindsItsNodesByNameInAnyCase) {
    KvNode tree;
    auto* lid = new MfAnimatedWordNode();
    lid->mName = "Lid_Hinge";
    tree.AddChild(static_cast<KvTransformObject*>(lid));
    auto* plain = new KvNode();
    plain->mName = "body";
    tree.AddChild(static_cast<KvTransformObject*>(plain));

    MfAnimatedWordNode source;
    // Shorter than the target's name and in another case: "lid" has to find "Lid_Hinge".
    source.mName = "lid";
    source.mWord = 0xCAFEu;
    KvNode notAnimated;
    notAnimated.mName = "body";
    KvBinaryWriter written;
    // 4 and 5 are the two header values and 2 is the version of the records; the checks below look
    // for 4 and 2 again.
    KvANMWriter::Write(written, 4, 5, {&source, &notAnimated}, 2);
    // MfFindString gives the size of the bytes when the string is absent, so equality means there
    // is no record for "body".
    EXPECT_EQ(MfFindString(written.Bytes(), "body"), written.Size())
        << "a node that is not animated is left out";

    ANMLoader loader;
    KvBinaryReader in(written.Data(), written.Size(), "lid.anm");
    ASSERT_TRUE(loader.Parse(in, KvString("lid.anm"), &tree)) << mLog.Text();
    EXPECT_EQ(lid->mWord, 0xCAFEu);
    EXPECT_EQ(lid->mVersion, 2u);
    EXPECT_EQ(loader.mHeaderValue1, 4u);
    EXPECT_TRUE(in.AtEnd());
    KvBinaryWriter again;
    KvANMWriter::Write(again, loader.mHeaderValue1, loader.mHeaderValue2, {lid}, 2);
    // Clears the word that was just written, so the check after the second load can pass only if
    // the file brought it back.
    lid->mWord = 0;
    KvBinaryReader back(again.Data(), again.Size(), "lid.anm");
    ASSERT_TRUE(loader.Parse(back, KvString("lid.anm"), &tree)) << "what was read writes back";
    EXPECT_EQ(lid->mWord, 0xCAFEu);

    struct Case {
        const char* name;
        const char* tag;
        const char* line;
    };
    // "BODY" does find the node, as case is ignored, and fails only because that node is not
    // animated. The message names the node as the tree spells it, in small letters.
    const Case cases[] = {
        {"no such node", "door", "ANMLoader: Couldn't find animation node [door]"},
        {"a plain node", "BODY", "ANMLoader: node [body] is not animated, in [lid.anm] at offset "},
    };
    for (const Case& c : cases) {
        mLog.Clear();
        KvBinaryWriter out;
        // Built by hand, because the writer would leave out a node that is not animated. The three
        // words are the two header values and the record count.
        WriteMarker(out, "BeginANM");
        out.WriteU32(0);
        out.WriteU32(0);
        out.WriteU32(1);
        KvChunkWriter record(out, 50, KvString(c.tag), false, 0);
        out.WriteU32(1);
        record.End();
        KvBinaryReader bad(out.Data(), out.Size(), "lid.anm");
        EXPECT_FALSE(loader.Parse(bad, KvString("lid.anm"), &tree)) << c.name;
        EXPECT_TRUE(mLog.Contains(c.line)) << c.name << ": " << mLog.Text();
    }
    KvBinaryWriter notAnm;
    // Only the marker is wrong and the header words are in place, so the failure must come from
    // the marker check.
    WriteMarker(notAnm, "BeginPOB");
    notAnm.WriteU32(0);
    notAnm.WriteU32(0);
    KvBinaryReader wrong(notAnm.Data(), notAnm.Size(), "lid.anm");
    EXPECT_FALSE(loader.Parse(wrong, KvString("lid.anm"), &tree));
    EXPECT_TRUE(mLog.Contains("ANMLoader: file [lid.anm] is not a valid ANM."));
}

} // namespace
