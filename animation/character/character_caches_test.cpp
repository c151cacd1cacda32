/*
 * Exercises character loading through real files in a temporary directory, with a recording
 * renderer supplying the model cache. Most tests first load a small POZ character with cache
 * writing on, then remove, age, patch or cut one of the files and load again with a new character,
 * so that success or failure tells which file was used. A second fixture adds a model reader for
 * CHR files and checks how two of them share one skeleton.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "animation/character/motion_manager.h"
#include "animation/files/character_loader.h"
#include "foundation/streams/binary_writer.h"
#include "platform/files/path.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "testsupport/animation/chr_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Root has the children Hip and Spine, and Hip has the child Leg, so the tree has both a sibling
// and a deeper level to get wrong. Vertex 0 follows Root, 1 and 3 follow Hip, 2 follows Spine, and
// Leg moves none.
const char* const kCachePoz = "Node Root { 0 0 0 0 0 0 0 0 1 0 1 2 3 4 5 6 7\n"
                              "  Node Hip { 0 0 0 50 0 0 0 0 1 0 1 2 3 4 5 6 7\n"
                              "    Node Leg { 0 0 0 -40 0 0 0 0 1 0 1 2 3 4 5 6 7 }\n"
                              "  }\n"
                              "  Node Spine { 0 10 0 60 0 0 0 0 1 0 1 2 3 4 5 6 7 }\n"
                              "}\n"
                              "Material skin { 0 0 0 0.5 0.5 0.5 0 0 0 1 2 3 0 }\n"
                              "Node body { Matrix43 { 1 0 0 0 1 0 0 0 1 0 0 0 } Mesh {\n"
                              "  Vertices { 4 0 0 0 10 0 50 0 10 90 0 0 10 }\n"
                              "  VertexAttributes { 1 0 0 1 0 0 1 1 1 1 }\n"
                              "  FaceGroup { 0 2 0 0 1 0 2 0 1 0 3 0 2 0 }\n"
                              "}\n"
                              "LinkedXform { Root: VertexGroup { 0 } }\n"
                              "LinkedXform { Hip: VertexGroup { 1 3 } }\n"
                              "LinkedXform { Spine: VertexGroup { 2 } }\n"
                              "}\n";

// Taking unsigned char matters: std::tolower is undefined for the negative values a plain char may
// hold.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Installs the renderer and the material factory in their globals for each test. Characters are
// locals of the test bodies, so they are gone before TearDown takes the renderer away.
class CharacterCachesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRenderer.Create(nullptr, 0));
        // The geometry cache reader finds the model cache through this global and refuses to load
        // without it.
        gKvRenderer = &mRenderer;
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mDir.Write("soldier.poz", kCachePoz);
    }
    void TearDown() override {
        gKvMakeSceneMaterial = nullptr;
        // Cleared before the renderer is destroyed, so that nothing can reach it through the
        // global afterwards.
        gKvRenderer = nullptr;
        mRenderer.Destroy();
    }
    std::string Dir() const { return PlatGamePath(mDir.Path()) + "\\"; }
    // The log lines name the cache in lower case, so the expected text has to be lowered as well.
    std::string CacheName(const char* file) const { return Lower(Dir()) + file; }
    // Two geometry slots let a test load the same character twice, with the second load finding a
    // skeleton in place.
    std::unique_ptr<MotionManager> Character() {
        auto character = std::make_unique<MotionManager>(2, KvVector3(0.01f, 0.01f, 0.01f));
        character->SetGeometrySlotCount(2);
        character->SetCurrentGeometry(0);
        return character;
    }
    bool Load(MotionManager& character, bool writeCaches, int32_t slot = 0) {
        return character.LoadCharacter(KvString(Dir().c_str()), KvString("soldier"), slot, writeCaches);
    }
    // Writing the tree out again compares everything a skeleton cache stores in one step. A
    // character without bones gives no bytes.
    static std::vector<uint8_t> TreeBytes(MotionManager& character) {
        KvBinaryWriter out;
        if (SkeletonBone* root = character.FindBoneByIndex(0)) {
            root->WriteTree(out);
        }
        return out.Bytes();
    }
    // Moves the write time back, so a test can make one file older than another without waiting.
    void Age(const char* file, int seconds) {
        const auto path = std::filesystem::path(mDir.File(file));
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) -
                                                   std::chrono::seconds(seconds));
    }
    void SameTime(const char* file, const char* as) {
        std::filesystem::last_write_time(mDir.File(file), std::filesystem::last_write_time(mDir.File(as)));
    }
    // Replaces only the leading version and leaves the rest valid. Writing also renews the file's
    // time, so the cache stays newer than a source that was aged.
    void PatchVersion(const char* file, float version) {
        std::string bytes = mDir.Read(file);
        std::memcpy(bytes.data(), &version, 4);
        mDir.Write(file, bytes);
    }

    TsRecordingRenderer mRenderer;
    TsTempDir mDir;
};

TEST_F(CharacterCachesTest, CachesWrittenFromTheSourceReadBackTheSameCharacter) {
    auto source = Character();
    ASSERT_TRUE(Load(*source, true));
    ASSERT_EQ(source->GetBoneCount(), 4);
    // 2.0f is 0x40000000, stored low byte first. The length is passed because the string would
    // otherwise end at its first zero byte.
    EXPECT_EQ(mDir.Read("soldier.skl").substr(0, 4), std::string("\0\0\0\x40", 4));
    EXPECT_EQ(mDir.Read("soldier.crp").substr(0, 4), std::string("\0\0\0\x40", 4));
    // With the source gone, the second character can only have come from the caches.
    std::filesystem::remove(mDir.File("soldier.poz"));

    auto cached = Character();
    ASSERT_TRUE(Load(*cached, false)) << "caches without a source beside them are used";
    EXPECT_EQ(cached->GetBoneCount(), 4);
    EXPECT_EQ(TreeBytes(*cached), TreeBytes(*source)) << "sibling order, names, indices, transforms, volumes";
    SkeletonBone* hip = cached->GetBone(KvString("Hip"));
    ASSERT_NE(hip, nullptr);
    EXPECT_EQ(hip->bindings[0].vertexIndices, source->GetBone(KvString("Hip"))->bindings[0].vertexIndices);
    EXPECT_EQ(hip->bindings[0].weighted, 0);
    ASSERT_NE(cached->GetCurrentModel(), nullptr);
    EXPECT_EQ(cached->GetCurrentModel()->mPositions, source->GetCurrentModel()->mPositions);
    // The binding must point at the cached character's own model, not merely at equal positions.
    EXPECT_EQ(hip->bindings[0].model, cached->GetCurrentModel());
}

TEST_F(CharacterCachesTest, OldVersionsAreRefusedWithTheirLinesAndTheSourceIsRead) {
    auto writer = Character();
    ASSERT_TRUE(Load(*writer, true));
    // Keeps both caches newer than the source, so that they are turned down for their version and
    // not for their age.
    Age("soldier.poz", 100);
    PatchVersion("soldier.skl", 1.0f);
    PatchVersion("soldier.crp", 1.0f);
    TsLogCapture log;
    auto character = Character();
    // Cache writing is off, so the patched geometry file is still there for the load into slot 1.
    ASSERT_TRUE(Load(*character, false));
    EXPECT_EQ(character->GetBoneCount(), 4);
    EXPECT_TRUE(log.Contains("MOTIONMANAGER: Skeleton file " + CacheName("soldier.skl") +
                             " is an old version; regenerate with an up-to-date .exe"))
        << log.Text();
    ASSERT_TRUE(Load(*character, false, 1)) << "with a skeleton the geometry cache is tried";
    EXPECT_TRUE(log.Contains("MOTIONMANAGER: Character geometry file " + CacheName("soldier.crp") +
                             " is an old version; regenerate with an up-to-date .exe"))
        << log.Text();
}

TEST_F(CharacterCachesTest, OnlyACacheOlderThanItsSourceIsStale) {
    auto writer = Character();
    ASSERT_TRUE(Load(*writer, true));
    // A source that no longer reads shows which file was used.
    mDir.Write("soldier.poz", "garbage");
    // The skeleton cache's time serves for all three files, which makes the comparison a tie.
    SameTime("soldier.poz", "soldier.skl");
    SameTime("soldier.crp", "soldier.skl");
    auto same = Character();
    EXPECT_TRUE(Load(*same, false)) << "a cache as old as its source is used";

    // Now the skeleton cache is 100 seconds older than the source, so the unreadable source is
    // chosen and the load fails.
    Age("soldier.skl", 100);
    auto stale = Character();
    EXPECT_FALSE(Load(*stale, false)) << "the newer source is read, and fails";
    EXPECT_EQ(stale->GetBoneCount(), 0);
}

TEST_F(CharacterCachesTest, AModelTheCacheHoldsTakesOnlyTheBindingsFromTheFile) {
    auto writer = Character();
    ASSERT_TRUE(Load(*writer, true));
    std::filesystem::remove(mDir.File("soldier.poz"));
    auto first = Character();
    ASSERT_TRUE(Load(*first, false));

    // The model part is cut: only the bindings can still be read.
    std::string crp = mDir.Read("soldier.crp");
    // Keeps 4 + 16 + 64 = 84 bytes: the version, then the bindings of four bones and four linked
    // vertices.
    mDir.Write("soldier.crp", crp.substr(0, 4 + 4 * 4 + 4 * 16));
    auto second = Character();
    ASSERT_TRUE(Load(*second, false));
    ASSERT_NE(second->GetCurrentModel(), nullptr);
    // Each character skins its model in place, so two of them sharing one object would overwrite
    // each other's pose.
    EXPECT_NE(second->GetCurrentModel(), first->GetCurrentModel()) << "an instance of its own";
    EXPECT_EQ(second->GetCurrentModel()->mPositions, first->GetCurrentModel()->mPositions);

    // Emptying the cache forces the reader on to the model part, which has been cut off, and there
    // is no source to fall back on.
    mRenderer.GetModelCache()->DestroyAllModels();
    auto uncached = Character();
    EXPECT_FALSE(Load(*uncached, false)) << "without the model in the cache the file must hold it";
}

TEST_F(CharacterCachesTest, DestroyingACharacterGivesItsModelsBackToTheCache) {
    KvModelCache* cache = mRenderer.GetModelCache();
    const uint32_t before = cache->GetModelCount();
    auto character = Character();
    ASSERT_TRUE(Load(*character, true, 0));
    ASSERT_TRUE(Load(*character, false, 1));
    // Each slot counts as one model, even though both were loaded from the same files.
    EXPECT_EQ(cache->GetModelCount(), before + 2);
    character.reset();
    EXPECT_EQ(cache->GetModelCount(), before) << "both slots released, and only once";

    auto orphan = Character();
    ASSERT_TRUE(Load(*orphan, false));
    // The models go first this time, so the character must notice that the cache no longer holds
    // its model.
    cache->DestroyAllModels();
    orphan.reset(); // its model already went with the cache: nothing to release twice
    EXPECT_EQ(cache->GetModelCount(), 0u);
}

TEST_F(CharacterCachesTest, ASkeletonCacheThatBreaksOffLeavesNoSkeleton) {
    auto writer = Character();
    ASSERT_TRUE(Load(*writer, true));
    const std::string skl = mDir.Read("soldier.skl");
    mDir.Write("soldier.skl", skl.substr(0, skl.size() / 2));
    const std::string poz = mDir.Read("soldier.poz");
    // Removed so that the source cannot step in and hide the broken cache.
    std::filesystem::remove(mDir.File("soldier.poz"));

    auto character = Character();
    EXPECT_FALSE(Load(*character, false));
    EXPECT_EQ(character->GetBoneCount(), 0);
    EXPECT_EQ(character->FindBoneByIndex(0), nullptr);
    // The lookup by name has to be empty too: bones from the half that did read must not linger
    // there.
    EXPECT_EQ(character->GetBone(KvString("Hip")), nullptr);

    mDir.Write("soldier.poz", poz);
    ASSERT_TRUE(Load(*character, false)) << "the source load starts clean";
    EXPECT_EQ(character->GetBoneCount(), 4);
    // Indices run depth first, Root 0, Hip 1, Leg 2, Spine 3. Name and index leading to the same
    // bone shows that no entry of the failed read was left behind.
    EXPECT_EQ(character->GetBone(KvString("Leg")), character->FindBoneByIndex(2));
}

} // namespace

namespace {

// Adds the hook that reads model records in CHR files, and takes it out again before the base
// fixture is torn down.
class CharacterChrSlotsTest : public CharacterCachesTest {
protected:
    void SetUp() override {
        CharacterCachesTest::SetUp();
        SetCharacterModelReader(&TsReadTestModelRecord);
    }
    void TearDown() override {
        SetCharacterModelReader(nullptr);
        CharacterCachesTest::TearDown();
    }
    std::string WriteChr(const char* name, const TsBytes& bytes) {
        mDir.Write(name, std::string(bytes.Bytes().begin(), bytes.Bytes().end()));
        return Dir() + name;
    }
};

// The first CHR file gives the skeleton; the next slot's file only finds its bones by name.
TEST_F(CharacterChrSlotsTest, TheFirstFileBuildsTheSkeletonTheNextFindsItsBones) {
    TsChrBuilder::Node root{"Body", {0, 0, 0}, {0, 0, 0, 1}, {0}, {}};
    root.children.push_back({"Hip", {0, 0, 100}, {0, 0, 0, 1}, {1}, {}});
    const std::string body =
        WriteChr("body.kvm", TsChrBuilder().Model({{0, 0, 0}, {0, 0, 100}}).Root(root).Build());
    // Tail exists only in the second file, to show that a later slot adds no bones to the
    // skeleton.
    root.children[0].children.push_back({"Tail", {}, {}, {}, {}});
    const std::string lod = WriteChr(
        "lod.kvm", TsChrBuilder().Model({{0, 0, 50}}).Root(root).SkinMesh({{0, {{"Hip", 1.0f}}}}).Build());

    auto character = Character();
    ASSERT_TRUE(character->LoadCharacterCHR(KvString(body.c_str()), 0, true)) << body;
    ASSERT_TRUE(character->LoadCharacterCHR(KvString(lod.c_str()), 1, true)) << lod;
    // Character() sets up two slots, so 0 and 1 are the only valid ones.
    EXPECT_FALSE(character->LoadCharacterCHR(KvString(lod.c_str()), 2, true)) << "no third slot";
    EXPECT_EQ(character->GetBoneCount(), 2);
    EXPECT_EQ(character->GetBone(KvString("Tail")), nullptr);
    SkeletonBone* hip = character->GetBone(KvString("Hip"));
    ASSERT_NE(hip, nullptr);
    EXPECT_EQ(hip->bindings[0].vertexIndices, std::vector<int32_t>{1});
    // Vertex numbers belong to each slot's own model: Hip moves vertex 1 of the body and vertex 0
    // of the other model.
    EXPECT_EQ(hip->bindings[1].vertexIndices, std::vector<int32_t>{0});
    EXPECT_EQ(hip->bindings[1].weights, std::vector<float>{1.0f});
    character->SetCurrentGeometry(1);
    ASSERT_NE(character->GetCurrentModel(), nullptr);
    EXPECT_STREQ(character->GetCurrentModel()->mName.Chars(), "lod");
    // The file's height of 50 times the character's scale of 0.01.
    EXPECT_FLOAT_EQ(character->GetCurrentModel()->mPositions[0].z, 0.5f);
}

} // namespace
