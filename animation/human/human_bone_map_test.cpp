/*
 * Builds small skeletons from bone names, gives them to a MotionManager and checks what
 * HumanBoneMap makes of them in both directions. The cases cover names that match, differ only in
 * case or are missing, two nodes with one name, and a map that is built again or given a character
 * it cannot use.
 */
#include "animation/human/human_bone_map.h"

#include <gtest/gtest.h>

#include <string>

#include "animation/character/motion_manager.h"
#include "testsupport/animation/skeleton_builder.h"

namespace {

// The character takes over the skeleton's root, so the bone count is read before the move and the
// local skeleton may end with the function.
std::unique_ptr<MotionManager> BoneMapCharacter(const TsSkeletonBuilder& builder) {
    auto character = std::make_unique<MotionManager>(2, KvVector3(0.01f, 0.01f, 0.01f));
    character->SetGeometrySlotCount(1);
    TsSkeleton skeleton;
    builder.Build(skeleton);
    const int32_t count = skeleton.boneCount;
    character->AdoptSkeleton(std::move(skeleton.root), count);
    return character;
}

TEST(HumanBoneMapTest, LooksUpBothWays) {
    // Nodes: 0 Body, 1 SpineRoot01, 2 head, 3 Head, 4 Tail; no "LThigh".
    TsSkeletonBuilder builder;
    builder.Bone("Body", nullptr, {0, 0, 0})
        .Bone("SpineRoot01", "Body", {0, 0, 1})
        .Bone("head", "SpineRoot01", {0, 0, 0.5f})
        .Bone("Head", "SpineRoot01", {0, 0, 0.6f})
        .Bone("Tail", "Body", {0, -1, 0});
    auto character = BoneMapCharacter(builder);
    HumanBoneMap map;
    ASSERT_TRUE(map.Build(character.get()));

    // Matching minds the case: "Head" at node 3 is bone 7, while "head" at node 2 joins no bone.
    const struct {
        int32_t bone;
        const char* nodeName;
    } names[] = {{7, "Head"}, {1, "SpineRoot01"}, {18, ""}, {0, ""}, {22, ""}, {-1, ""}};
    for (const auto& c : names) {
        EXPECT_STREQ(map.GetBoneNodeName(c.bone).Chars(), c.nodeName) << c.bone;
    }
    const struct {
        int32_t node;
        int32_t bone;
    } bones[] = {{3, 7}, {2, 0}, {4, 0}, {0, 0}, {1, 1}, {5, 0}, {-1, 0}};
    for (const auto& c : bones) {
        EXPECT_EQ(map.GetBoneOfNode(c.node), c.bone) << c.node;
    }
}

TEST(HumanBoneMapTest, LaterNodeOfTheSameNameWinsTheBone) {
    TsSkeletonBuilder builder;
    builder.Bone("Body", nullptr, {0, 0, 0}).Bone("Neck", "Body", {0, 0, 1}).Bone("Neck", "Body", {0, 0, 2});
    auto character = BoneMapCharacter(builder);
    HumanBoneMap map;
    ASSERT_TRUE(map.Build(character.get()));
    EXPECT_EQ(map.GetBoneOfNode(1), 6);
    EXPECT_EQ(map.GetBoneOfNode(2), 6);
    // The name comes back by reference to the stored string, so two calls give the same address.
    EXPECT_EQ(&map.GetBoneNodeName(6), &map.GetBoneNodeName(6));
    EXPECT_STREQ(map.GetBoneNodeName(6).Chars(), "Neck");
}

TEST(HumanBoneMapTest, SecondBuildReplacesTheFirstAndBadCharactersLeaveItEmpty) {
    auto human = BoneMapCharacter(TsSkeletonBuilder::Human());
    TsSkeletonBuilder small;
    small.Bone("Body", nullptr, {0, 0, 0}).Bone("LHand", "Body", {0, 1, 0});
    auto other = BoneMapCharacter(small);
    HumanBoneMap map;
    ASSERT_TRUE(map.Build(human.get()));
    EXPECT_STREQ(map.GetBoneNodeName(18).Chars(), "LThigh");
    ASSERT_TRUE(map.Build(other.get()));
    EXPECT_EQ(map.GetNodeCount(), 2);
    // The first skeleton had LThigh as bone 18 and the second lacks it, so an entry left over from
    // the first build would show here.
    EXPECT_STREQ(map.GetBoneNodeName(18).Chars(), "");
    EXPECT_EQ(map.GetBoneOfNode(1), 13);

    EXPECT_FALSE(map.Build(nullptr));
    EXPECT_EQ(map.GetNodeCount(), 2);
    MotionManager empty(2, KvVector3(1, 1, 1));
    // This character was given no skeleton, so the build fails after the old map is cleared,
    // whereas the null character above left its two nodes in place.
    EXPECT_FALSE(map.Build(&empty));
    EXPECT_EQ(map.GetNodeCount(), 0);
    EXPECT_STREQ(map.GetBoneNodeName(13).Chars(), "");
    EXPECT_EQ(map.GetBoneOfNode(0), 0);
}

} // namespace
