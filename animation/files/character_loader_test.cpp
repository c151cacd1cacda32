/*
 * Checks the CHR path of the character loader on files built in memory: the bone tree, scaling,
 * vertex links, skin weights, damaged input, the memory log lines and the sharing of file bytes
 * within a load. The tests need a renderer, whose model cache makes the geometry, and an installed
 * model reader; the fixtures set both up and take them down again. Most tests hand bytes straight
 * to ReadCharacterCHR, while the memory tests write a real file and go through LoadCharacterCHR. A
 * bone table holds plain pointers, so a test that looks bones up keeps the taken root alive
 * meanwhile.
 */
#include "animation/files/character_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "platform/files/path.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "testsupport/animation/chr_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/memory_log_fixture.h"
#include "testsupport/render/recording_renderer.h"

namespace {

using Node = TsChrBuilder::Node;

// Four vertices, so links 0 to 3 are valid. At a scale of 0.01 the third one's z of 300 becomes 3.
const std::vector<KvVector3> kChrVertices = {{100, 0, 0}, {0, 200, 0}, {0, 0, 300}, {100, 100, 100}};

// Body, with the children A (holding A1), a node of another kind and B.
Node ChrTree() {
    // The quaternion has unit length (0.36 + 0.64 = 1) and two different non-zero parts, so a
    // scaled or swapped component would show.
    Node root{"Body", {10, 20, 30}, {0.0f, 0.6f, 0.0f, 0.8f}, {0}, {}};
    Node a{"A", {0, 0, 50}, {}, {1, 2}, {}};
    a.children.push_back({"A1", {0, 0, 40}, {}, {3}, {}});
    Node x{"X", {}, {}, {}, {}};
    // One off the loader's 37, and placed between A and B to show that B still joins the tree
    // after it.
    x.kind = 36;
    Node b{"B", {5, 0, 0}, {}, {}, {}};
    root.children = {a, x, b};
    return root;
}

// Gives each test its own renderer, model reader and empty bone table.
class CharacterChrTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRenderer.Create(nullptr, 0));
        gKvRenderer = &mRenderer;
        SetCharacterModelReader(&TsReadTestModelRecord);
    }
    // The global renderer pointer is cleared before the renderer it names is destroyed.
    void TearDown() override {
        SetCharacterModelReader(nullptr);
        gKvRenderer = nullptr;
        mRenderer.Destroy();
    }
    // Loads into slot 0 of two, which leaves slot 1 free for a second model on the same bones.
    // Tests that run several cases pass a table of their own.
    bool Load(CharacterLoader& loader, const TsBytes& bytes, bool build, bool weighted,
              SkeletonBoneTable* table = nullptr) {
        KvBinaryReader in(bytes.Data(), bytes.Size(), "soldier.chr");
        return loader.ReadCharacterCHR(in, KvString("data\\Soldier.chr"), table ? table : &mTable, 0, 2,
                                       build, weighted);
    }
    // The vertices linked in slot 0. A missing bone gives {-1}, which matches no expected list, so
    // the test fails instead of reading through null.
    static std::vector<int32_t> Linked(const SkeletonBone* bone) {
        return bone ? bone->bindings[0].vertexIndices : std::vector<int32_t>{-1};
    }

    TsRecordingRenderer mRenderer;
    SkeletonBoneTable mTable{KvString(""), nullptr, kSkeletonBoneTableSize};
};

// The tree has five nodes but four bones, since X is of another kind. The scale must be set before
// the load, because the loader applies it while reading.
TEST_F(CharacterChrTest, BuildsTheTreeOfKindThirtySevenWithScaledPositions) {
    CharacterLoader loader(2);
    loader.scale = {0.01f, 0.01f, 0.01f};
    ASSERT_TRUE(Load(loader, TsChrBuilder().Model(kChrVertices).Root(ChrTree()).Build(), true, false));

    // Taking the root keeps the bones alive for the table lookups below.
    std::unique_ptr<SkeletonBone> root = loader.TakeRootBone();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(loader.boneCount, 4);
    EXPECT_STREQ(root->name.Chars(), "Body");
    SkeletonBone* a = root->firstChild.get();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name.Chars(), "A");
    ASSERT_NE(a->nextSibling, nullptr);
    EXPECT_STREQ(a->nextSibling->name.Chars(), "B") << "the other kind's subtree is left out";
    EXPECT_EQ(a->nextSibling->nextSibling, nullptr);
    EXPECT_EQ(mTable.Get(KvString("X")), nullptr);
    EXPECT_EQ(mTable.Get(KvString("A1")), a->firstChild.get());
    EXPECT_EQ(a->firstChild->parent, a);
    // Indices follow the reading order, parent first: Body 0, A 1, A1 2, B 3.
    EXPECT_EQ((std::vector<int32_t>{root->index, a->index, a->firstChild->index, a->nextSibling->index}),
              (std::vector<int32_t>{0, 1, 2, 3}));

    // 10 and 30 times 0.01.
    EXPECT_FLOAT_EQ(root->localPosition.x, 0.1f);
    EXPECT_FLOAT_EQ(root->localPosition.z, 0.3f);
    EXPECT_EQ(root->localRotation.y, 0.6f) << "quaternions are not scaled";
    EXPECT_EQ(root->localRotation.w, 0.8f);

    KvGeometryObject* model = loader.TakeModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->mChrFlag, 1);
    // The model's name is the file name without its directory and extension, in lower case.
    EXPECT_STREQ(model->mName.Chars(), "soldier");
    EXPECT_FLOAT_EQ(model->mPositions[2].z, 3.0f);
    EXPECT_EQ(model->mLightingMode, 3u);
    EXPECT_EQ(model->mSceneFlag0, 0);
    // Only A's own links: vertex 3 belongs to its child A1.
    EXPECT_EQ(Linked(a), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(root->bindings[0].model, model);
}

// With no skin section the stream is at its end after the tree. That counts as success, and the
// bones keep the links from their own nodes.
TEST_F(CharacterChrTest, FileEndingAfterTheTreeLoadsWithoutWeights) {
    CharacterLoader loader(2);
    ASSERT_TRUE(Load(loader, TsChrBuilder().Model(kChrVertices).Root(ChrTree()).Build(), true, false));
    std::unique_ptr<SkeletonBone> root = loader.TakeRootBone();
    EXPECT_EQ(Linked(root.get()), std::vector<int32_t>{0});
    EXPECT_EQ(root->bindings[0].weighted, 0);
    EXPECT_TRUE(root->bindings[0].weights.empty());
}

// The nodes carry no links here, so what the bones hold afterwards comes from the skin section
// alone.
TEST_F(CharacterChrTest, SkinInfluencesPickTheStrongestOrKeepEveryWeight) {
    Node root{"Body", {}, {}, {}, {}};
    root.children = {{"A", {}, {}, {}, {}}, {"B", {}, {}, {}, {}}};
    const TsBytes bytes = TsChrBuilder()
                              .Model(kChrVertices)
                              .Root(root)
                              .SkinMesh({{0, {{"A", 0.5f}, {"B", 0.5f}}},
                                         {1, {{"A", 0.0f}, {"B", 0.0f}}},
                                         {2, {{"A", -1.0f}, {"B", 0.25f}}},
                                         {3, {{"Nope", 0.9f}, {"A", 0.1f}}}})
                              .Build();
    // Unweighted, vertex 0 is a tie and goes to A, vertex 1 goes to nobody, vertex 2 goes to B
    // with 0.25 against -1, and vertex 3 goes to A because Nope is not in the table. Weighted, A
    // is linked to all four vertices and B to the first three, with the weights as written.
    const struct {
        bool weighted;
        std::vector<int32_t> a;
        std::vector<int32_t> b;
        std::vector<float> aWeights;
    } cases[] = {
        // Equal weights: the first listed wins; weights of 0 or less never win.
        {false, {0, 3}, {2}, {}},
        {true, {0, 1, 2, 3}, {0, 1, 2}, {0.5f, 0.0f, -1.0f, 0.1f}},
    };
    for (const auto& c : cases) {
        // A fresh table for each case: the bones of the case before are gone, and their entries
        // must not be found.
        SkeletonBoneTable table(KvString(""), nullptr, kSkeletonBoneTableSize);
        CharacterLoader loader(2);
        ASSERT_TRUE(Load(loader, bytes, true, c.weighted, &table));
        std::unique_ptr<SkeletonBone> bones = loader.TakeRootBone();
        EXPECT_EQ(Linked(table.Get(KvString("A"))), c.a) << c.weighted;
        EXPECT_EQ(Linked(table.Get(KvString("B"))), c.b) << c.weighted;
        EXPECT_EQ(table.Get(KvString("A"))->bindings[0].weights, c.aWeights) << c.weighted;
    }
}

// A second model for an existing skeleton: its nodes are matched by name and bound to slot 1, and
// no bone is made.
TEST_F(CharacterChrTest, WithoutBuildingTheTreeOnlyFindsTheBones) {
    CharacterLoader first(2);
    ASSERT_TRUE(Load(first, TsChrBuilder().Model(kChrVertices).Root(ChrTree()).Build(), true, false));
    // The table points into this tree, so it has to live through the second load.
    std::unique_ptr<SkeletonBone> skeleton = first.TakeRootBone();

    Node other = ChrTree();
    other.links = {3};
    // A bone the first file does not have. It is not found by name, and the load goes on without
    // it.
    other.children.push_back({"Extra", {}, {}, {}, {}});
    CharacterLoader second(2);
    const TsBytes bytes = TsChrBuilder().Model(kChrVertices).Root(other).Build();
    KvBinaryReader reader(bytes.Data(), bytes.Size(), "other.chr");
    ASSERT_TRUE(second.ReadCharacterCHR(reader, KvString("other.chr"), &mTable, 1, 2, false, false));
    EXPECT_EQ(second.rootBone, skeleton.get()) << "the bone found by name is the root";
    // The loader owns only bones it made; a root found in the table stays with its first owner.
    EXPECT_EQ(second.TakeRootBone(), nullptr);
    EXPECT_EQ(second.boneCount, 0);
    EXPECT_EQ(mTable.Get(KvString("Extra")), nullptr);
    EXPECT_TRUE(skeleton->bindings[1].vertexIndices.empty()) << "link lists are read and dropped";
    EXPECT_EQ(skeleton->bindings[1].model, second.model);
}

// Each case stops at a different stage, and afterwards the table must be empty, the loader must
// hold nothing and the model cache must have its geometry back.
TEST_F(CharacterChrTest, DamagedFilesFailWithoutLeavingBonesOrModels) {
    Node deep{"Bone0", {}, {}, {}, {}};
    // Wraps the chain from the inside out: Bone0 ends up innermost and Bone599 is the root, 600
    // levels against the limit of 512. The table of 1024 has room for the 512 bones made before
    // that, so the depth limit is what stops the load.
    for (int i = 1; i < 600; ++i) {
        Node parent{"Bone" + std::to_string(i), {}, {}, {}, {}};
        parent.children.push_back(std::move(deep));
        deep = std::move(parent);
    }
    // In a table of two, R and C1 take both places and C2 finds none.
    Node many{"R", {}, {}, {}, {}};
    many.children = {{"C1", {}, {}, {}, {}}, {"C2", {}, {}, {}, {}}};
    const struct {
        const char* what;
        TsBytes bytes;
        int32_t tableSize;
        const char* logged;
    } cases[] = {
        {"nested too deep", TsChrBuilder().Model(kChrVertices).Root(deep).Build(), 1024,
         "CharacterLoader: the bones of data\\Soldier.chr nest deeper than 512"},
        {"table full", TsChrBuilder().Model(kChrVertices).Root(many).Build(), 2,
         "CharacterLoader: no free slot in the bone table for bone C2 of data\\Soldier.chr"},
        {"model unreadable", TsBytes().U32(1).U32(5000), kSkeletonBoneTableSize,
         "CharacterLoader: the model of data\\Soldier.chr does not read"},
    };
    for (const auto& c : cases) {
        TsLogCapture log;
        SkeletonBoneTable table(KvString(""), nullptr, c.tableSize);
        CharacterLoader loader(2);
        EXPECT_FALSE(Load(loader, c.bytes, true, false, &table)) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what << "\n" << log.Text();
        // An empty key in each place shows that the bones registered before the failure were taken
        // out again.
        for (int32_t slot = 0; slot < table.GetSize(); ++slot) {
            EXPECT_TRUE(table.GetKeyAt(slot).IsEmpty()) << c.what;
        }
        EXPECT_EQ(loader.model, nullptr) << c.what;
        EXPECT_EQ(loader.TakeRootBone(), nullptr) << c.what;
        EXPECT_EQ(mRenderer.GetModelCache()->GetModelCount(), 0u) << c.what;
    }
}

// With four vertices, 4 is the first index outside. The node drops 4 and 77 and the skin drops 9,
// which makes the three in the log line. What remains is 0 from the node and 3 from the skin.
TEST_F(CharacterChrTest, LinksAndSkinVerticesOutsideTheModelAreDropped) {
    Node root{"Body", {}, {}, {0, 4, 77}, {}};
    const TsBytes bytes = TsChrBuilder()
                              .Model(kChrVertices)
                              .Root(root)
                              .SkinMesh({{9, {{"Body", 1.0f}}}, {3, {{"Body", 1.0f}}}})
                              .Build();
    TsLogCapture log;
    CharacterLoader loader(2);
    ASSERT_TRUE(Load(loader, bytes, true, false));
    std::unique_ptr<SkeletonBone> bone = loader.TakeRootBone();
    EXPECT_EQ(Linked(bone.get()), (std::vector<int32_t>{0, 3}));
    EXPECT_TRUE(log.Contains("CharacterLoader: 3 vertex links of data\\Soldier.chr lie outside the model's 4 "
                             "vertices and are dropped"))
        << log.Text();
}

TEST_F(CharacterChrTest, EveryCutOfAFileLoadsOrFailsCleanly) {
    Node root = ChrTree();
    const TsBytes whole =
        TsChrBuilder().Model(kChrVertices).Root(root).SkinMesh({{0, {{"A", 0.5f}, {"B", 0.7f}}}}).Build();
    // Tries each shorter length, from no bytes to one byte less than the whole. Either result is
    // allowed, since a cut after the model record can still load, but success must come with a
    // model.
    for (size_t cut = 0; cut < whole.Size(); ++cut) {
        SkeletonBoneTable table(KvString(""), nullptr, kSkeletonBoneTableSize);
        CharacterLoader loader(2);
        KvBinaryReader in(whole.Data(), cut, "cut.chr");
        if (loader.ReadCharacterCHR(in, KvString("cut.chr"), &table, 0, 1, true, false)) {
            EXPECT_NE(loader.model, nullptr) << cut;
        }
    }
}

// Takes out the reader that SetUp installed. The geometry already exists when the loader notices,
// so this failure also passes through Discard.
TEST_F(CharacterChrTest, WithoutAModelReaderTheFileFails) {
    SetCharacterModelReader(nullptr);
    TsLogCapture log;
    CharacterLoader loader(2);
    EXPECT_FALSE(Load(loader, TsChrBuilder().Model(kChrVertices).Root(ChrTree()).Build(), true, false));
    EXPECT_TRUE(log.Contains("CharacterLoader: no model reader for the model of data\\Soldier.chr"))
        << log.Text();
}

// Adds the renderer and the model reader to the memory log fixture, whose setup runs first and
// whose teardown runs last.
class CharacterChrMemoryTest : public TsMemoryLogTest {
protected:
    void SetUp() override {
        TsMemoryLogTest::SetUp();
        ASSERT_TRUE(mRenderer.Create(nullptr, 0));
        gKvRenderer = &mRenderer;
        SetCharacterModelReader(&TsReadTestModelRecord);
    }
    void TearDown() override {
        SetCharacterModelReader(nullptr);
        gKvRenderer = nullptr;
        mRenderer.Destroy();
        TsMemoryLogTest::TearDown();
    }
    TsRecordingRenderer mRenderer;
};

// The text is compared to the space: two spaces before the file name in the first line, three in
// the second.
TEST_F(CharacterChrMemoryTest, MemoryLinesKeepTheirSpacing) {
    const TsBytes bytes = TsChrBuilder().Model(kChrVertices).Root(ChrTree()).Build();
    {
        // The inner block closes the stream, so the bytes are on disk before the loader opens the
        // file.
        std::ofstream out(mDir.File("soldier.chr"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.Data()), static_cast<std::streamsize>(bytes.Size()));
    }
    InitMemoryDumpFlag();
    SetMemoryDumpFlag(true);
    SkeletonBoneTable table(KvString(""), nullptr, kSkeletonBoneTableSize);
    CharacterLoader loader(2);
    ASSERT_TRUE(loader.LoadCharacterCHR(KvFileName("soldier.chr"), &table, 0, 1, true, false));
    // The log is closed before it is read back, so that both lines are in the file.
    CloseMemoryLog();

    std::ifstream in(mDir.File("memory.log"));
    std::string before;
    std::string after;
    ASSERT_TRUE(std::getline(in, before));
    ASSERT_TRUE(std::getline(in, after));
    // rfind from position 0 tests for a prefix; the figure after the equals sign differs from run
    // to run.
    EXPECT_EQ(
        before.rfind("CharacterLoader::LoadCharacterCHR: Memory before Model is loaded  soldier.chr = ", 0),
        0u)
        << before;
    EXPECT_EQ(
        after.rfind("CharacterLoader::LoadCharacterCHR: Memory after Model is loaded   soldier.chr = ", 0),
        0u)
        << after;
}

// Every soldier of a kind loads the same model files: within one load the second reads no file
// and gets the same model, while the next load reads the file afresh, changes and all.
TEST_F(CharacterChrMemoryTest, WithinALoadASecondCharacterOfTheSameFileReadsNoFile) {
    const auto write = [this](const std::vector<KvVector3>& vertices) {
        const TsBytes bytes = TsChrBuilder().Model(vertices).Root(ChrTree()).Build();
        std::ofstream out(mDir.File("soldier.chr"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.Data()), static_cast<std::streamsize>(bytes.Size()));
    };
    // What one load leaves for comparison. The positions are copied, since the model itself is
    // released.
    struct Loaded {
        uint64_t fileCalls = 0;
        int32_t bones = 0;
        std::vector<KvVector3> positions;
    };
    // One complete character load with its own table and loader, so anything shared between two
    // calls comes from the file data and not from here.
    const auto load = [this]() {
        Loaded loaded;
        SkeletonBoneTable table(KvString(""), nullptr, kSkeletonBoneTableSize);
        CharacterLoader loader(2);
        const uint64_t before = PlatFileCallCount();
        EXPECT_TRUE(loader.LoadCharacterCHR(KvFileName("soldier.chr"), &table, 0, 1, true, false));
        // The difference of the counter covers the load alone.
        loaded.fileCalls = PlatFileCallCount() - before;
        loaded.bones = loader.boneCount;
        if (KvGeometryObject* model = loader.TakeModel()) {
            loaded.positions = model->mPositions;
            mRenderer.GetModelCache()->ReleaseModel(model);
        }
        return loaded;
    };
    write(kChrVertices);
    // The object makes itself the one GetFileData returns, which the next line confirms. No load
    // is open yet, so the loader maps the file itself.
    KvFileData files;
    ASSERT_EQ(GetFileData(), &files);

    const Loaded outside = load();
    EXPECT_GT(outside.fileCalls, 0u);
    EXPECT_GT(load().fileCalls, 0u) << "outside a load every character reads its file";
    {
        // While the scope lives, the loader takes its bytes from the file data: the first load has
        // to fetch them, the second finds them kept.
        KvFileLoadScope scope;
        const Loaded first = load();
        const Loaded second = load();
        EXPECT_GT(first.fileCalls, 0u);
        EXPECT_EQ(second.fileCalls, 0u);
        EXPECT_EQ(second.bones, outside.bones);
        EXPECT_EQ(second.positions, outside.positions);
        EXPECT_EQ(first.positions, outside.positions);
    }
    // One changed vertex is enough to tell fresh bytes from those of the load before.
    std::vector<KvVector3> moved = kChrVertices;
    moved[0] = {7, 8, 9};
    write(moved);
    {
        KvFileLoadScope scope;
        const Loaded next = load();
        EXPECT_GT(next.fileCalls, 0u);
        ASSERT_FALSE(next.positions.empty());
        EXPECT_NE(next.positions, outside.positions) << "the next load reads what changed";
    }
    // Removed between two scopes, so the next load has to look for the file again and fails before
    // any geometry is made.
    std::remove(mDir.File("soldier.chr").c_str());
    {
        KvFileLoadScope scope;
        SkeletonBoneTable table(KvString(""), nullptr, kSkeletonBoneTableSize);
        EXPECT_FALSE(
            CharacterLoader(2).LoadCharacterCHR(KvFileName("soldier.chr"), &table, 0, 1, true, false))
            << "a file gone before the load is not taken from the last one";
    }
}

} // namespace
