/*
 * Feeds small handwritten texts through ReadCharacterText and checks what the loader, the bone
 * table and the model cache hold afterwards. The constants and TextNode supply valid pieces that
 * the cases join in different orders, extend or cut short. One test walks a table of texts that
 * load or fail; the others look at faces left out with a log line and at matrices chained through
 * the skeleton. The numbers are small enough for expected values to be worked out by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "animation/files/character_loader.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// The nine colour numbers are ambient, diffuse and specular, followed by three plain numbers and
// the flag. The diffuse 0.5 0.25 1.0 is there to show the rounding down to 255ths.
const char* const kTextMaterial = "Material skin { 0.2 0.2 0.2 0.5 0.25 1.0 0 0 0 1 2 3 1 }\n";

// One mesh node: a Matrix43 translation, vertices, attributes and the given tail (face groups,
// the closing brace of Mesh, linked vertex groups and the closing brace of the node).
std::string TextNode(const char* translation, const char* vertices, const char* tail) {
    // The vertices string begins with its own count, so "1 1 2 3" is one vertex at 1 2 3. The
    // single attribute and the single face are fixed: all three corners name vertex 0 and
    // attribute 0, which means at least one vertex must have been read for the face to be kept.
    return std::string("Node mesh { Matrix43 { 1 0 0 0 1 0 0 0 1 ") + translation + " } Mesh { Vertices { " +
           vertices +
           " } VertexAttributes { 1 0 0 1 0.25 0.5 0.5 0.5 0.5 1 } "
           "FaceGroup { 0 1 0 0 0 0 0 0 } } " +
           tail + " }\n";
}

// Each bone holds a skipped integer, a position, a skipped integer, a quaternion, another skipped
// integer and seven skipped numbers. Hip stands inside Root's braces, which makes it a child.
const char* const kTextSkeleton = "Node Root { 0 0 0 1 0 0 0 0 1 0 1 2 3 4 5 6 7\n"
                                  "  Node Hip { 0 0 0 2 0 0 0.6 0 0.8 0 1 2 3 4 5 6 7 }\n"
                                  "}\n";

class CharacterTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mRenderer.Create(nullptr, 0));
        gKvRenderer = &mRenderer;
    }
    void TearDown() override {
        gKvRenderer = nullptr;
        mRenderer.Destroy();
    }
    // The stream is given the name data\soldier.poz although no file is opened; that name turns up
    // in log lines. The bones go to the fixture's table unless the caller passes its own.
    bool Read(CharacterLoader& loader, const std::string& text, bool readSkeleton,
              SkeletonBoneTable* table = nullptr) {
        std::istringstream in(text);
        return loader.ReadCharacterText(in, KvString("data\\"), KvString("data\\soldier.poz"),
                                        table ? table : &mTable, 0, 1, readSkeleton);
    }
    static bool TableEmpty(const SkeletonBoneTable& table) {
        for (int32_t slot = 0; slot < table.GetSize(); ++slot) {
            if (!table.GetKeyAt(slot).IsEmpty()) {
                return false;
            }
        }
        return true;
    }

    TsRecordingRenderer mRenderer;
    SkeletonBoneTable mTable{KvString(""), nullptr, kSkeletonBoneTableSize};
};

// Each case gives a text, whether a skeleton is asked for, whether loading should succeed, and a
// check to run on success. Failing cases carry no check, because the loop tests the cleanup for
// them itself.
TEST_F(CharacterTextTest, SmallFilesReadAsTheyShould) {
    const struct {
        const char* what;
        std::string text;
        bool readSkeleton;
        bool loads;
        std::function<void(CharacterLoader&, SkeletonBoneTable&)> check;
    } cases[] = {
        {"starts with Material, no skeleton", std::string(kTextMaterial) + TextNode("5 6 7", "1 1 2 3", ""),
         false, true,
         [](CharacterLoader& l, SkeletonBoneTable&) {
             EXPECT_EQ(l.rootBone, nullptr);
             ASSERT_EQ(l.positions.size(), 1u);
             // The vertex 1 2 3 moved by the node's 5 6 7 gives 6 8 10.
             EXPECT_EQ(l.positions[0], KvVector3(6, 8, 10)) << "the node's translation only";
         }},
        {"a skeleton without the flag is skipped",
         std::string(kTextSkeleton) + kTextMaterial + TextNode("0 0 0", "1 0 0 0", ""), false, true,
         [](CharacterLoader& l, SkeletonBoneTable& t) {
             EXPECT_EQ(l.boneCount, 0);
             EXPECT_EQ(t.Get(KvString("Hip")), nullptr);
         }},
        {"no Material without the flag", std::string(kTextSkeleton), false, false, nullptr},
        {"translations add up on the MeshTransform offset",
         std::string("MeshTransform { 0 100 200 300 0 0 0 0 1 0 1 2 3 4 5 6 7 }\n") + kTextMaterial +
             TextNode("1 2 3", "1 0 0 0", "") + TextNode("10 20 30", "1 0 0 0", ""),
         false, true,
         [](CharacterLoader& l, SkeletonBoneTable&) {
             ASSERT_EQ(l.positions.size(), 2u);
             EXPECT_EQ(l.positions[0], KvVector3(101, 202, 303));
             // The offset carries over from node to node: 100 + 1 + 10 = 111 for x, and likewise
             // 222 and 333.
             EXPECT_EQ(l.positions[1], KvVector3(111, 222, 333));
         }},
        {"counts of 0",
         std::string(kTextMaterial) +
             "Node m { Matrix43 { 1 0 0 0 1 0 0 0 1 0 0 0 } Mesh { Vertices { 0 } VertexAttributes { 0 } "
             "FaceGroup { 0 0 } } }\n" +
             TextNode("0 0 0", "1 4 5 6", ""),
         false, true,
         [](CharacterLoader& l, SkeletonBoneTable&) {
             EXPECT_EQ(l.positions.size(), 1u);
             // The empty first node adds nothing to the totals, so the second node's indices start
             // at 0 and its face is kept.
             EXPECT_EQ(l.faces.size(), 1u);
         }},
        {"a LinkedXform naming an unknown bone, and an index outside",
         std::string(kTextSkeleton) + kTextMaterial +
             TextNode(
                 "0 0 0", "2 0 0 0 1 1 1",
                 "LinkedXform { Nobody: VertexGroup { 0 1 } } LinkedXform { Hip: VertexGroup { 1 2 -1 } }"),
         true, true,
         [](CharacterLoader&, SkeletonBoneTable& t) {
             ASSERT_NE(t.Get(KvString("Hip")), nullptr);
             // Of the indices 1, 2 and -1, only 1 lies within the two vertices. The unknown name
             // before it does not stop the reading of Hip's group.
             EXPECT_EQ(t.Get(KvString("Hip"))->bindings[0].vertexIndices, std::vector<int32_t>{1});
         }},
        {"colours kept to 8 bits, ambient white",
         std::string(kTextMaterial) + TextNode("0 0 0", "1 0 0 0", ""), false, true,
         [](CharacterLoader& l, SkeletonBoneTable&) {
             ASSERT_EQ(l.materials.size(), 1u);
             const CharacterMaterialRecord& m = l.materials[0];
             EXPECT_EQ(m.ambient.r, 1.0f);
             EXPECT_EQ(m.ambient.a, 1.0f);
             EXPECT_EQ(m.diffuse.r, 127.0f * (1.0f / 255.0f));
             // 0.25 x 255 is 63.75, cut to 63.
             EXPECT_EQ(m.diffuse.g, 63.0f * (1.0f / 255.0f));
             EXPECT_EQ(m.diffuse.b, 1.0f);
             EXPECT_EQ(m.flag, 1);
             EXPECT_EQ(m.textured, 0);
         }},
        {"a textured material",
         "Material a { 0 0 0 0.1 0.1 0.1 0 0 0 1 2 3 0 TextureFileName { \"maps\\Camo.TGA\" } }\n" +
             TextNode("0 0 0", "1 0 0 0", ""),
         false, true,
         [](CharacterLoader& l, SkeletonBoneTable&) {
             ASSERT_EQ(l.materials.size(), 1u);
             EXPECT_STREQ(l.materials[0].name.Chars(), "Camo.TGA");
             // The maps folder from the text is gone; the file name is joined to the directory
             // passed to the reader.
             EXPECT_STREQ(l.materials[0].texturePath.Chars(), "data\\Camo.TGA");
             EXPECT_EQ(l.materials[0].diffuse.g, 1.0f);
         }},
        {"a skeleton with the flag",
         std::string(kTextSkeleton) + kTextMaterial + TextNode("0 0 0", "1 0 0 0", ""), true, true,
         [](CharacterLoader& l, SkeletonBoneTable& t) {
             ASSERT_NE(l.rootBone, nullptr);
             EXPECT_EQ(l.boneCount, 2);
             SkeletonBone* hip = t.Get(KvString("Hip"));
             ASSERT_EQ(l.rootBone->firstChild.get(), hip);
             // Root was read first and has index 0.
             EXPECT_EQ(hip->index, 1);
             EXPECT_EQ(hip->parent, l.rootBone);
             EXPECT_EQ(hip->localPosition, KvVector3(0, 0, 2));
             EXPECT_EQ(hip->localRotation.y, -0.6f) << "the vector part is negated";
             EXPECT_EQ(hip->localRotation.w, 0.8f);
         }},
        {"a face naming a vertex not read",
         std::string(kTextMaterial) + TextNode("0 0 0", "1 0 0 0", "") +
             "Node b { Matrix43 { 1 0 0 0 1 0 0 0 1 0 0 0 } Mesh { Vertices { 0 } "
             "VertexAttributes { 0 } FaceGroup { 0 1 0 0 0 0 0 0 } } }\n",
         false, true, [](CharacterLoader& l, SkeletonBoneTable&) { EXPECT_EQ(l.faces.size(), 1u); }},
        {"a skeleton broken off", "Node Root { 0 0 0 1 0 0 0 0 1 0 1 2 3 4 5 6 7 Node Hip { 0 0 0 ", true,
         false, nullptr},
        {"a flag without a skeleton", std::string(kTextMaterial), true, false, nullptr},
    };
    for (const auto& c : cases) {
        // A table and loader of its own keep each case from seeing bones left by another.
        SkeletonBoneTable table(KvString(""), nullptr, kSkeletonBoneTableSize);
        CharacterLoader loader(2);
        // The count is taken before reading so that a failed load can be shown to leave no model
        // in the cache.
        const uint32_t modelsBefore = mRenderer.GetModelCache()->GetModelCount();
        const bool loaded = Read(loader, c.text, c.readSkeleton, &table);
        EXPECT_EQ(loaded, c.loads) << c.what;
        if (!loaded) {
            EXPECT_TRUE(TableEmpty(table)) << c.what << ": the bones read before the fault leave the table";
            EXPECT_EQ(mRenderer.GetModelCache()->GetModelCount(), modelsBefore) << c.what;
            continue;
        }
        // TakeRootBone passes the ownership of the bones to this pointer. The loader's rootBone is
        // set again so that the checks can walk the tree while keep holds it alive.
        std::unique_ptr<SkeletonBone> keep = loader.TakeRootBone();
        loader.rootBone = keep.get();
        c.check(loader, table);
    }
}

// The first face group names material 3 where a single material was read. In the second group the
// first face names attribute 1 of a list of one, and the other face is valid. That makes two faces
// rejected and one kept, and the load still succeeds.
TEST_F(CharacterTextTest, MaterialsAndFacesOutsideWhatWasReadAreLeftOutWithALine) {
    TsLogCapture log;
    CharacterLoader loader(2);
    ASSERT_TRUE(Read(loader,
                     std::string(kTextMaterial) +
                         "Node m { Matrix43 { 1 0 0 0 1 0 0 0 1 0 0 0 } Mesh { Vertices { 1 0 0 0 } "
                         "VertexAttributes { 1 0 0 1 0 0 1 1 1 1 } FaceGroup { 3 1 0 0 0 0 0 0 } "
                         "FaceGroup { 0 2 0 0 0 1 0 0 0 0 0 0 0 0 } } }\n",
                     false));
    EXPECT_EQ(loader.faces.size(), 1u);
    EXPECT_TRUE(
        log.Contains("CharacterLoader: 2 faces of data\\soldier.poz name a material, vertex or attribute "
                     "that was not read, and are left out"))
        << log.Text();
}

// Root turns and moves by 1 2 3, Hip moves by 10 along x, and Leg has a matrix that stops after
// ten of its twelve numbers.
TEST_F(CharacterTextTest, BoneMatricesChainFromTheParent) {
    CharacterLoader loader(2);
    ASSERT_TRUE(
        Read(loader,
             "Node Root { 0 0 0 0 0 0 0 0 1 0 1 2 3 4 5 6 7 KvMatrix43 { 0 1 0 -1 0 0 0 0 1 1 2 3 }\n"
             "  Node Hip { 0 0 0 0 0 0 0 0 1 0 1 2 3 4 5 6 7 KvMatrix43 { 1 0 0 0 1 0 0 0 1 10 0 0 } }\n"
             "  Node Leg { 0 0 0 0 0 0 0 0 1 0 1 2 3 4 5 6 7 KvMatrix43 { 1 0 0 0 1 0 0 0 1 0 }\n"
             "}\n" +
                 std::string(kTextMaterial) + TextNode("0 0 0", "1 0 0 0", ""),
             true));
    // The test owns the tree from here on, which keeps the bones that the table lookups return
    // alive.
    std::unique_ptr<SkeletonBone> root = loader.TakeRootBone();
    ASSERT_NE(root, nullptr);
    SkeletonBone* hip = mTable.Get(KvString("Hip"));
    SkeletonBone* leg = mTable.Get(KvString("Leg"));
    ASSERT_NE(hip, nullptr);
    ASSERT_NE(leg, nullptr);
    // The brace after Leg's tenth number ends the matrix early and also serves as Leg's own
    // closing brace, so the next one closes Root and the material is found as usual.
    EXPECT_EQ(hip->nextSibling.get(), leg) << "a block that breaks off still reads on";
    // The rotation is Root's, since Hip's is the identity. Hip's 10 0 0 is added to Root's
    // translation, giving 11 2 3; with the factors swapped it would be turned first and give 1 12
    // 3.
    const float expected[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 11, 2, 3};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(hip->bindMatrix.m[i], expected[i]) << i;
    }
}

} // namespace
