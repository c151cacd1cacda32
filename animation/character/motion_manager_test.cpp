/*
 * Checks a character in its empty state, its bone look-ups, its motion channels, its skinning and
 * what its destruction does to the models it was given. Most cases get their bones from skeletons
 * built in memory and handed over through AdoptSkeleton, so they need no character file. The
 * posing cases run in a fixed order: PlayMotion starts a clip, AdvanceMotions moves it on,
 * UpdatePose places the bones, and then UpdateBounds or UpdateSkin works from those bones. Models
 * belong to the test and outlive the character.
 */
#include "animation/character/motion_manager.h"

#include <gtest/gtest.h>

#include "animation/motion/motion_table.h"
#include "render/batches/render_batch.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "testsupport/animation/clip_builder.h"
#include "testsupport/animation/known_model.h"
#include "testsupport/animation/skeleton_builder.h"

namespace {

const KvString kRootName; // never given text: the root bone

// A character with the human skeleton already adopted and an empty motion table of its own. Tests
// register the clips they need in motions and then play them by name.
struct MotionManagerHuman {
    MotionManager character{2, KvVector3(0.01f, 0.01f, 0.01f)};
    MotionTable motions;

    explicit MotionManagerHuman(int32_t slots = 1) {
        character.SetMotionTable(&motions);
        character.SetGeometrySlotCount(slots);
        TsSkeleton skeleton;
        // The builder gets the same slot count as the character, so that both agree on the number
        // of geometry slots.
        TsSkeletonBuilder::Human().Build(skeleton, slots);
        const int32_t count = skeleton.boneCount;
        character.AdoptSkeleton(std::move(skeleton.root), count);
    }
};

TEST(MotionManagerTest, FreshObjectAnswersNothing) {
    MotionManager fresh(2, KvVector3(0.01f, 0.01f, 0.01f));
    const KvString head("Head");
    // Starts away from zero, so that the zero velocity expected further down must have been
    // written by a call and cannot be a leftover.
    KvVector3 pos(1, 2, 3);
    KvQuaternion rot;
    int32_t boneIndex = 5;
    float fraction = 0.5f;
    EXPECT_EQ(fresh.GetCurrentGeometry(), -1);
    EXPECT_EQ(fresh.GetCurrentModel(), nullptr);
    EXPECT_EQ(fresh.GetBoneCount(), 0);
    EXPECT_EQ(fresh.GetBoneName(0), nullptr);
    EXPECT_EQ(fresh.GetBone(head), nullptr);
    EXPECT_EQ(fresh.FindBoneByIndex(0), nullptr);
    // These updates run with no skeleton, motion table or model. Getting through them is most of
    // the check; the bounding box must also still be empty afterwards.
    fresh.AdvanceMotions(0.1f);
    fresh.UpdatePose();
    fresh.UpdateAnchors(0.1f);
    fresh.UpdateBounds();
    fresh.UpdateSkin();
    fresh.UpdateAllSkins();
    EXPECT_TRUE(fresh.GetBoundingBox()->IsEmpty());
    EXPECT_FALSE(
        fresh.IntersectRay(KvRay(KvVector3(0, 0, 5), KvVector3(0, 0, -1)), boneIndex, fraction, pos));
    EXPECT_FALSE(fresh.GetBoneTransform(head, pos, rot));
    EXPECT_EQ(fresh.GetChannelMotion(kRootName), nullptr);
    EXPECT_EQ(fresh.GetChannelQueuedMotion(head), nullptr);
    EXPECT_EQ(fresh.GetChannelTime(kRootName), 0.0f);
    EXPECT_EQ(fresh.GetChannelFrameTime(kRootName), 0.0f);
    fresh.GetBoneVelocity(pos, kRootName);
    EXPECT_EQ(pos.LengthSquared(), 0.0f);
    EXPECT_FALSE(fresh.SetBoneScale(KvVector3(2, 2, 2), head, true));
    EXPECT_EQ(fresh.GetMotionFlags(nullptr), 0u);
}

// The first count holds: the second call reports false and must leave the 3 in place.
TEST(MotionManagerTest, SlotCountIsSetOnce) {
    MotionManager character(2, KvVector3(1, 1, 1));
    EXPECT_TRUE(character.SetGeometrySlotCount(3));
    EXPECT_FALSE(character.SetGeometrySlotCount(5));
    EXPECT_EQ(character.GetGeometrySlotCount(), 3);
}

TEST(MotionManagerTest, LoadOutsideTheSlotsFails) {
    MotionManager character(2, KvVector3(1, 1, 1));
    character.SetGeometrySlotCount(2);
    // With two slots the valid numbers are 0 and 1, so -1 lies just below the range and 2 is the
    // first number past it.
    for (int32_t slot : {-1, 2, 7}) {
        EXPECT_FALSE(character.LoadCharacter(KvString("/nonexistent"), KvString("soldier"), slot, true))
            << slot;
    }
}

// The character has a motion table but no skeleton yet. Registration must be refused without
// leaving an entry behind in the table, which other characters may share.
TEST(MotionManagerTest, RegisteringBeforeALoadAddsNothing) {
    MotionTable motions;
    MotionManager character(2, KvVector3(0.01f, 0.01f, 0.01f));
    character.SetMotionTable(&motions);
    EXPECT_FALSE(character.RegisterMotion(KvString("walk"), 0, 1, KvString(), false, 1, 0, 5, 0));
    EXPECT_EQ(motions.GetCount(), 0u);
}

TEST(MotionManagerTest, SecondCharacterSharesTheClipAndRewritesItsFlags) {
    MotionManagerHuman first;
    const TsSkeleton& shape = TsSharedHumanSkeleton();
    // Puts the clip straight into the shared table, so that the registrations below can find it by
    // name.
    MotionClip* clip =
        first.motions.Register(KvString("idle"), TsClipBuilder::BindPose(shape, 4).Build("idle"));
    ASSERT_NE(clip, nullptr);
    MotionManager second(2, KvVector3(0.01f, 0.01f, 0.01f));
    second.SetMotionTable(&first.motions);
    second.SetGeometrySlotCount(1);
    TsSkeleton skeleton;
    TsSkeletonBuilder::Human().Build(skeleton);
    const int32_t count = skeleton.boneCount;
    second.AdoptSkeleton(std::move(skeleton.root), count);
    // The motion folder does not exist: a file read would fail.
    second.SetMotionDirectory(KvString("/nonexistent/motion"));
    EXPECT_TRUE(second.RegisterMotion(KvString("idle"), 0, 1, KvString(), false, 1, 0, 0x21u, 0));
    EXPECT_EQ(first.motions.GetCount(), 1u);
    EXPECT_EQ(second.GetMotionFlags(clip), 0x21u);
    // The flags belong to the shared clip, so the last registration decides for both characters.
    // They are replaced, not merged: merging 0x21 and 0x4 would give 0x25.
    EXPECT_TRUE(first.character.RegisterMotion(KvString("idle"), 0, 1, KvString(), false, 1, 0, 0x4u, 0));
    EXPECT_EQ(second.GetMotionFlags(clip), 0x4u);
}

TEST(MotionManagerTest, FrameTimeIsClamped) {
    MotionManagerHuman human;
    // Values are held between 0.01 and 100, with exactly zero as the one exception that is stored
    // unchanged. So 0.001 and -3 both become 0.01, and 250 becomes 100.
    const struct {
        float given;
        float stored;
    } cases[] = {{0.001f, 0.01f}, {250.0f, 100.0f}, {100.0f, 100.0f},
                 {0.0f, 0.0f},    {-3.0f, 0.01f},   {0.5f, 0.5f}};
    for (const auto& c : cases) {
        human.character.SetChannelFrameTime(c.given, kRootName);
        EXPECT_EQ(human.character.GetChannelFrameTime(kRootName), c.stored) << c.given;
    }
}

TEST(MotionManagerTest, BoneNamesByIndex) {
    MotionManagerHuman human;
    const int32_t count = human.character.GetBoneCount();
    // With 22 bones the indices run from 0 to 21, so count itself is the first index without a
    // name.
    ASSERT_EQ(count, 22);
    ASSERT_NE(human.character.GetBoneName(7), nullptr);
    EXPECT_STREQ(human.character.GetBoneName(7)->Chars(), "Head");
    EXPECT_EQ(human.character.GetBoneName(count), nullptr);
    EXPECT_EQ(human.character.GetBoneName(-1), nullptr);
}

TEST(MotionManagerTest, QueueingTwiceKeepsOneRecord) {
    MotionManagerHuman human;
    human.motions.Register(KvString("walk"),
                           TsClipBuilder::BindPose(TsSharedHumanSkeleton(), 8).Build("walk"));
    human.motions.Register(KvString("run"), TsClipBuilder::BindPose(TsSharedHumanSkeleton(), 8).Build("run"));
    human.character.PlayMotion(KvString("walk"), true, false, 0.0f, kRootName, 0.0f, false, 0.0f);
    // One step runs before the queueing, so run is queued behind a motion that has already been
    // advanced.
    human.character.AdvanceMotions(0.01f);
    human.character.QueueMotion(KvString("run"), false, 2.0f, kRootName, 0.0f, 0.0f);
    human.character.QueueMotion(KvString("run"), false, 2.0f, kRootName, 0.0f, 0.0f);
    SkeletonBone* root = human.character.FindBoneByIndex(0);
    ASSERT_NE(root, nullptr);
    // Walk and a single run make two records; a repeated request that added its own would make
    // three.
    EXPECT_EQ(root->playList.GetCount(), 2u);
    EXPECT_EQ(human.character.GetChannelQueuedMotion(kRootName), human.motions.FindMotion(KvString("run")));
    EXPECT_EQ(human.character.GetChannelMotion(kRootName), human.motions.FindMotion(KvString("walk")));
}

TEST(MotionManagerTest, UnallocatedNameIsTheRootExceptForLookUps) {
    MotionManagerHuman human;
    KvVector3 pos;
    KvQuaternion rot;
    float radius = 0.0f;
    // These take the root for an unallocated name...
    EXPECT_TRUE(human.character.GetBoneVolumeRadius(kRootName, radius));
    human.character.SetChannelFrameTime(0.5f, kRootName);
    // Reads the field on bone 0 itself, which proves that the call without a name reached the
    // root.
    EXPECT_EQ(human.character.FindBoneByIndex(0)->frameTime, 0.5f);
    // ...these always look it up and find nothing.
    const KvQuaternion q;
    EXPECT_EQ(human.character.GetBone(kRootName), nullptr);
    EXPECT_FALSE(human.character.GetBoneTransform(kRootName, pos, rot));
    EXPECT_FALSE(human.character.SetBoneTransform(kRootName, pos, rot));
    EXPECT_FALSE(human.character.SetBoneBlendRotation(kRootName, q, 1.0f));
    EXPECT_FALSE(human.character.PreRotateBone(kRootName, q));
    EXPECT_FALSE(human.character.PostRotateBone(kRootName, q));
    EXPECT_FALSE(human.character.SetBoneScale(KvVector3(2, 2, 2), kRootName, false));
    // The refused scaling just above must not mark the scale as changed; the accepted one on the
    // head below must.
    EXPECT_FALSE(human.character.IsScaleChanged());
    EXPECT_TRUE(human.character.SetBoneScale(KvVector3(2, 2, 2), KvString("Head"), false));
    EXPECT_TRUE(human.character.IsScaleChanged());
}

// Runs a whole frame in order. The clip holds the bind pose, so the bones stay where the skeleton
// puts them however far the time moves, and the expected heights are those of the skeleton.
TEST(MotionManagerTest, PlayAdvancePoseAndBounds) {
    MotionManagerHuman human;
    human.motions.Register(KvString("idle"),
                           TsClipBuilder::BindPose(TsSharedHumanSkeleton(), 8).Build("idle"));
    human.character.PlayMotion(KvString("idle"), true, true, 0.0f, kRootName, 0.0f, true, 0.0f);
    human.character.AdvanceMotions(0.05f);
    human.character.UpdatePose();
    human.character.UpdateAnchors(0.05f);
    human.character.UpdateBounds();
    EXPECT_GT(human.character.GetChannelTime(kRootName), 0.0f);
    KvVector3 head;
    KvQuaternion rot;
    ASSERT_TRUE(human.character.GetBoneTransform(KvString("Head"), head, rot));
    EXPECT_NEAR(head.z, 1.6f, 1e-3f);
    const KvBoundingBox* box = human.character.GetBoundingBox();
    // The box ends exactly at the head bone's own position, with no margin added, and reaches down
    // to the ground.
    EXPECT_NEAR(box->mMax.z, 1.6f, 1e-3f);
    EXPECT_NEAR(box->mMin.z, 0.0f, 1e-3f);
}

// A root at (1, 0, 0) with a tip 2 above it and an arm 3 beside it. Vertex 0 hangs on the root
// by half its weight, vertex 1 on the tip, vertex 2 on no bone.
struct MotionManagerSkinned {
    // The model outlives the character that skins it.
    std::unique_ptr<KvGeometryObject> model = TsKnownModel({{1, 0, 1}, {1, 0, 2.5f}, {4, 4, 4}});
    // Declared before the character, so it is destroyed after it and the pointer given to
    // SetMotionTable stays valid throughout.
    MotionTable motions;
    MotionManager character{2, KvVector3(1.0f, 1.0f, 1.0f)};

    // The flag chooses how the bones write the vertices: weighted bones add their shares together,
    // rigid ones write whole positions.
    explicit MotionManagerSkinned(bool weighted) {
        character.SetMotionTable(&motions);
        character.SetGeometrySlotCount(1);
        character.SetCurrentGeometry(0);
        TsSkeleton skeleton;
        // Offsets are relative to the parent, which puts the root at (1, 0, 0), the tip at (1, 0,
        // 2) and the arm at (1, 3, 0).
        TsSkeletonBuilder()
            .Bone("Root", nullptr, {1, 0, 0})
            .Bone("Tip", "Root", {0, 0, 2})
            .Bone("Arm", "Root", {0, 3, 0})
            .Build(skeleton);
        // The rigid form passes a weight of 0 and its vertex is still expected at its full
        // position, so the weight counts only in the weighted form.
        skeleton.Find("Root")->AddBoundVertex(0, 0, weighted, weighted ? 0.5f : 0.0f);
        skeleton.Find("Tip")->AddBoundVertex(1, 0, weighted, 1.0f);
        // Has to come after the vertices are hung on the bones and while the model still holds its
        // bind positions. Skinning later gives these positions back even though the test has
        // overwritten them in the model.
        skeleton.root->Bind(model.get(), 0, weighted);
        // Built while the skeleton still has its root, because the move into the character below
        // takes it away.
        motions.Register(KvString("bind"), TsClipBuilder::BindPose(skeleton, 4).Build("bind"));
        const int32_t count = skeleton.boneCount;
        character.AdoptSkeleton(std::move(skeleton.root), count);
        character.SetSlotModel(0, model.get());
    }
};

TEST(MotionManagerTest, AWeightedRootClearsTheVerticesBeforeTheBonesAddIntoThem) {
    struct Case {
        bool weighted;
        KvVector3 halfHung, onTheTip, onNoBone;
    };
    // In the rigid case the vertex on no bone is never written and keeps its 7s. In the weighted
    // case the positions are cleared first: half of (1, 0, 1) gives (0.5, 0, 0.5), and the vertex
    // on no bone ends at zero.
    const Case cases[] = {
        {false, {1, 0, 1}, {1, 0, 2.5f}, {7, 7, 7}},
        {true, {0.5f, 0, 0.5f}, {1, 0, 2.5f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weighted ? "weighted" : "rigid");
        MotionManagerSkinned human(c.weighted);
        // The 7s show up any vertex that was not written or not cleared. Without the clearing, the
        // half-hung vertex would come out at (7.5, 7, 7.5).
        for (KvVector3& v : human.model->mPositions) {
            v.Set(7, 7, 7);
        }
        human.character.PlayMotion(KvString("bind"), true, true, 0.0f, kRootName, 0.0f, false, 0.0f);
        human.character.AdvanceMotions(0.0f);
        human.character.UpdatePose();
        // Taken after the pose update, so that the increase of one is due to UpdateSkin alone.
        const uint32_t revision = human.model->mVertexRevision;
        human.character.UpdateSkin();
        const std::vector<KvVector3>& p = human.model->mPositions;
        const KvVector3 expected[3] = {c.halfHung, c.onTheTip, c.onNoBone};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR((p[i] - expected[i]).Length(), 0.0f, 1e-5f)
                << "vertex " << i << " at " << p[i].x << ", " << p[i].y << ", " << p[i].z;
        }
        EXPECT_EQ(human.model->mVertexRevision, revision + 1);
        EXPECT_EQ(human.model->mSceneFlag1, 1);
        // The sphere is fitted to the bones, not to the vertices. From the root the tip is 2 away
        // and the arm 3, so the radius is 3, although in the rigid case the vertex at (7, 7, 7)
        // lies much farther out.
        EXPECT_EQ(human.model->mLocalSphere.mCenter, KvVector3(1, 0, 0)) << "around the root";
        EXPECT_NEAR(human.model->mLocalSphere.mRadius, 3.0f, 1e-5f) << "the arm, the farthest bone";
    }
}

// Sub-meshes a user of the model added for itself go with the character, from the last one back
// to the first the model had of its own; the rest stays.
TEST(MotionManagerTest, DestructionDeletesTheOwnedSubMeshesFromTheLastOneBack) {
    struct Case {
        std::vector<uint8_t> owned;
        size_t left;
    };
    // In {1, 0, 1, 1} the last two go and the removal stops at the 0, so the owned one in front of
    // it stays and two are left. The empty list checks that a model without sub-meshes is
    // accepted.
    const Case cases[] = {
        {{0, 0}, 2}, {{0, 1, 1}, 1}, {{1, 0, 1, 1}, 2}, {{1, 1}, 0}, {{}, 0},
    };
    for (const Case& c : cases) {
        auto model = TsKnownModel({{0, 0, 0}});
        std::vector<KvSubMesh*> meshes;
        for (uint8_t owned : c.owned) {
            model->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
            model->mSubMeshes.back()->mOwned = owned;
            // The addresses are kept to show that the survivors are the same objects in the same
            // order, not just the right number.
            meshes.push_back(model->mSubMeshes.back().get());
        }
        {
            // The inner scope destroys the character while the model is still alive to be
            // inspected. Slot 0 is left without a model, so destruction also has to pass over an
            // empty slot.
            MotionManager character(2, KvVector3(0.01f, 0.01f, 0.01f));
            character.SetGeometrySlotCount(2);
            character.SetSlotModel(1, model.get());
        }
        ASSERT_EQ(model->GetSubMeshCount(), c.left);
        for (size_t i = 0; i < c.left; ++i) {
            EXPECT_EQ(model->mSubMeshes[i].get(), meshes[i]) << "the first ones stay in their places";
        }
    }
}

// A batch holds its members by address: an owned sub-mesh that goes leaves its batch first.
TEST(MotionManagerTest, AnOwnedSubMeshLeavesItsBatchBeforeItIsDeleted) {
    auto model = TsKnownModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    KvRenderBatch batch;
    // The first sub-mesh is the model's own and the second an added one, so only the second may
    // go.
    for (const uint8_t owned : {uint8_t{0}, uint8_t{1}}) {
        model->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
        KvSubMesh& mesh = *model->mSubMeshes.back();
        mesh.mSceneFlag0 = 0;
        mesh.SetCornerCount(3);
        ASSERT_TRUE(mesh.AddTriangle(0, 1, 2));
        mesh.mOwned = owned;
        batch.AddMesh(&mesh, model.get());
    }
    // Both must be in the batch beforehand, or finding one member afterwards would prove nothing.
    ASSERT_EQ(batch.mMembers.size(), 2u);
    {
        MotionManager character(2, KvVector3(0.01f, 0.01f, 0.01f));
        character.SetGeometrySlotCount(1);
        character.SetSlotModel(0, model.get());
    }
    ASSERT_EQ(model->GetSubMeshCount(), 1u);
    ASSERT_EQ(batch.mMembers.size(), 1u);
    // The remaining entry must point at the sub-mesh that still exists, not at the deleted one.
    EXPECT_EQ(batch.mMembers[0], model->mSubMeshes[0].get());
    // One mesh of three corners remains, so the batch's total must have shrunk along with its
    // member list.
    EXPECT_EQ(batch.mVertexCount, 3u);
}

} // namespace
