/*
 * Checks SkeletonBone and BoneVolume against results worked out by hand on small skeletons and
 * models with known vertices. The posing tests follow one path: vertices are attached to bones,
 * Bind turns them into offsets in each bone's frame, a clip is started on the root, the channels
 * advance, PoseTree places the bones and SkinModel writes the vertices back. That order matters,
 * since each step reads what the one before it left in the bones. The later tests write bone trees
 * and bindings as bytes, read them back, and feed in damaged records to see that the read fails
 * and leaves nothing behind. Each test builds its own skeleton, so no state passes from one to the
 * next.
 */
#include "animation/skeleton/skeleton_bone.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/animation/clip_builder.h"
#include "testsupport/animation/known_model.h"
#include "testsupport/animation/skeleton_builder.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

const KvVector3 kNoScale(1, 1, 1);

// Allows 1e-5 on each axis, for results that go through square roots or inexact rotations. Where a
// test demands the exact value it compares with EXPECT_EQ instead.
void ExpectNear(const KvVector3& actual, const KvVector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Plays `clip` on the root at once and poses the skeleton from its first frame.
void PoseFromFirstFrame(TsSkeleton& skeleton, MotionClip* clip) {
    skeleton.root->StartMotionNow(clip, true, false, 0, 0, false, 0);
    // A step of zero time lets the channels take up the clip without leaving its first frame. It
    // has to come between starting the motion and PoseTree, which poses from what the channels
    // hold.
    skeleton.root->AdvanceChannels(0.0f, nullptr);
    skeleton.root->PoseTree(nullptr, nullptr, 1.0f, false, kNoScale);
}

TEST(SkeletonBone, BindPoseReproducesTheModelExactly) {
    // Turns whose rotation terms are exact, so every step of bind and pose is exact too.
    TsSkeleton skeleton;
    TsSkeletonBuilder()
        .Bone("Upper", nullptr, {1, 2, 0}, {0.5f, 0.5f, 0.5f, 0.5f})
        .Bone("Lower", "Upper", {0, 0, 3}, {0, 0, 1, 0})
        .Build(skeleton);
    const std::vector<KvVector3> vertices = {{1, 2, 0.5f}, {2, 3, 1}, {4, 1, 2}, {-1, 0.5f, 3}};
    auto model = TsKnownModel(vertices);
    SkeletonBone* upper = skeleton.Find("Upper");
    SkeletonBone* lower = skeleton.Find("Lower");
    upper->AddBoundVertex(0, 0, false, 0);
    upper->AddBoundVertex(1, 0, false, 0);
    lower->AddBoundVertex(2, 0, false, 0);
    lower->AddBoundVertex(3, 0, false, 0);
    // Bind measures the offsets from the positions the model has at this moment, so the vertices
    // must be attached and the model intact by now. Its last argument matches the weighted flag
    // given to AddBoundVertex, here and in the other tests.
    skeleton.root->Bind(model.get(), 0, false);

    TsMotionTable motions;
    MotionClip* bind = motions.Add("bind", TsClipBuilder::BindPose(skeleton, 3).Build("bind"));
    // The offsets are already taken, so wiping the positions costs nothing and proves that
    // SkinModel writes each vertex: one it skipped would still read 99.
    for (KvVector3& v : model->mPositions) {
        v.Set(99, 99, 99);
    }
    PoseFromFirstFrame(skeleton, bind);
    // Read just before skinning, so the rise of exactly one below belongs to this single SkinModel
    // call.
    const uint32_t revision = model->mVertexRevision;
    ASSERT_TRUE(skeleton.root->SkinModel(0));
    for (size_t i = 0; i < vertices.size(); ++i) {
        EXPECT_EQ(model->mPositions[i], vertices[i]) << "vertex " << i;
    }
    EXPECT_EQ(model->mVertexRevision, revision + 1) << "the model hears that its vertices moved";
    // The sphere is centred on the root bone and reaches to Lower, 3 units away. It spans bones,
    // not vertices: vertex 2 at (4, 1, 2) is sqrt(14), about 3.74, from the centre, yet the radius
    // stays 3.
    EXPECT_EQ(model->mLocalSphere.mCenter, KvVector3(1, 2, 0));
    EXPECT_NEAR(model->mLocalSphere.mRadius, 3.0f, 1e-5f) << "the farthest bone from the root";
}

TEST(SkeletonBone, AVertexWeightedToTwoBonesEndsAtTheirMean) {
    TsSkeleton skeleton;
    TsSkeletonBuilder().Bone("Root", nullptr, {0, 0, 0}).Bone("Tip", "Root", {0, 0, 1}).Build(skeleton);
    auto model = TsKnownModel({{1, 0, 1}});
    // The two weights for vertex 0 add up to 1. Skinning sums weight times place over the bones,
    // so a total other than 1 would pull the vertex towards the origin or push it away.
    skeleton.Find("Root")->AddBoundVertex(0, 0, true, 0.5f);
    skeleton.Find("Tip")->AddBoundVertex(0, 0, true, 0.5f);
    skeleton.root->Bind(model.get(), 0, true);

    // The tip turns a quarter about z: its offset (1, 0, 0) goes to (0, 1, 0) above (0, 0, 1).
    TsMotionTable motions;
    // The sine and cosine of 45 degrees, half the turn, as a quaternion for 90 degrees needs.
    const float h = std::sqrt(0.5f);
    MotionClip* bend = motions.Add("bend", TsClipBuilder(2, 2).Rotation(1, {0, 0, h, h}).Build("bend"));
    // Weighted skinning adds up shares, so the old value must be cleared first. Root gives 0.5 x
    // (1, 0, 1) and Tip 0.5 x (0, 1, 1), in sum (0.5, 0.5, 1); with the 7s left in, the result
    // would be (7.5, 7.5, 8).
    model->mPositions[0].Set(7, 7, 7);
    PoseFromFirstFrame(skeleton, bend);
    ASSERT_TRUE(skeleton.root->SkinModel(0));
    ExpectNear(model->mPositions[0], {0.5f, 0.5f, 1.0f}, "cleared, then half of each bone's place");
}

TEST(SkeletonBone, BindingDropsVerticesOutsideTheModel) {
    TsLogCapture log;
    TsSkeleton skeleton;
    TsSkeletonBuilder().Bone("Root", nullptr, {0, 0, 0}).Build(skeleton);
    auto model = TsKnownModel({{1, 0, 0}, {0, 1, 0}});
    SkeletonBone& root = *skeleton.root;
    // AddBoundVertex has no model to check against, so the range check waits for Bind. With two
    // vertices only 0 and 1 are valid: index 1 stays, while 2 (one past the end), -1 and 1000000
    // are dropped together with their weights.
    for (int32_t vertex : {1, 2, -1, 1000000}) {
        root.AddBoundVertex(vertex, 0, true, 1.0f);
    }
    EXPECT_FALSE(root.AddBoundVertex(0, 1, false, 0)) << "no slot 1";
    root.Bind(model.get(), 0, true);
    EXPECT_EQ(root.bindings[0].vertexIndices, std::vector<int32_t>{1});
    EXPECT_EQ(root.bindings[0].weights.size(), 1u);
    EXPECT_TRUE(log.Contains("3 vertices of bone Root lie outside the model's 2"));

    // A model that loses vertices after binding is not written at all.
    model->mPositions.resize(1);
    // The binding still holds index 1, which was valid when it was checked against two vertices
    // but lies past the end now that one is left. Skinning therefore has to compare with the
    // model's current size as well.
    root.Skin(0);
    EXPECT_EQ(model->mPositions.size(), 1u);

    // Indices read with no model yet are checked when the model comes.
    root.bindings[0].vertexIndices = {0, 5};
    root.bindings[0].localOffsets = {{1, 1, 1}, {2, 2, 2}};
    root.bindings[0].weighted = 0;
    root.bindings[0].indicesChecked = false;
    root.SetBindingModel(model.get(), 0);
    EXPECT_EQ(root.bindings[0].vertexIndices, std::vector<int32_t>{0});
    // Indices and offsets are parallel arrays, so dropping index 5 must drop (2, 2, 2) too. The
    // unweighted write then replaces the old position with the bone's origin plus (1, 1, 1).
    ASSERT_EQ(root.bindings[0].localOffsets.size(), 1u);
    root.Skin(0);
    EXPECT_EQ(model->mPositions[0], KvVector3(1, 1, 1));
}

TEST(SkeletonBone, OwnScaleWithChildrenLeavesTheFollowingSiblings) {
    struct Case {
        bool withSiblings;
        bool withChildren;
        bool armScaled, handScaled, legScaled, footScaled;
    };
    // Arm is the bone being scaled in each row. The children flag alone reaches Hand, the siblings
    // flag alone reaches Leg but not Leg's child, and Foot is scaled only when both are on. Body,
    // the parent, is left alone in each row.
    const Case cases[] = {{false, false, true, false, false, false},
                          {false, true, true, true, false, false},
                          {true, false, true, false, true, false},
                          {true, true, true, true, true, true}};
    for (const Case& c : cases) {
        TsSkeleton skeleton;
        TsSkeletonBuilder()
            .Bone("Body", nullptr, {0, 0, 0})
            .Bone("Arm", "Body", {0, 1, 0})
            .Bone("Hand", "Arm", {0, 1, 0})
            .Bone("Leg", "Body", {0, -1, 0})
            .Bone("Foot", "Leg", {0, -1, 0})
            .Build(skeleton);
        skeleton.Find("Arm")->SetOwnScale({2, 2, 2}, c.withSiblings, c.withChildren);
        const std::string what = std::string("siblings ") + (c.withSiblings ? "on" : "off") + ", children " +
                                 (c.withChildren ? "on" : "off");
        EXPECT_FALSE(skeleton.Find("Body")->ownScaleOn) << what;
        EXPECT_EQ(skeleton.Find("Arm")->ownScaleOn, c.armScaled) << what;
        EXPECT_EQ(skeleton.Find("Hand")->ownScaleOn, c.handScaled) << what;
        EXPECT_EQ(skeleton.Find("Leg")->ownScaleOn, c.legScaled) << what;
        EXPECT_EQ(skeleton.Find("Foot")->ownScaleOn, c.footScaled) << what;
    }
}

TEST(SkeletonBone, ScalesPositionsAndSkinOffsets) {
    TsSkeleton skeleton;
    TsSkeletonBuilder().Bone("Root", nullptr, {0, 0, 0}).Bone("Tip", "Root", {0, 0, 1}).Build(skeleton);
    auto model = TsKnownModel({{1, 0, 1}});
    skeleton.Find("Tip")->AddBoundVertex(0, 0, false, 0);
    skeleton.root->Bind(model.get(), 0, false);
    // Set after Bind, so the stored offset is the unscaled (1, 0, 0) and the factor of 3 shows up
    // only when skinning.
    skeleton.Find("Tip")->SetOwnScale({3, 1, 1}, false, false);
    TsMotionTable motions;
    skeleton.root->StartMotionNow(motions.Add("still", TsClipBuilder(2, 2).Build("still")), true, false, 0, 0,
                                  false, 0);
    skeleton.root->AdvanceChannels(0.0f, nullptr);
    // Unlike PoseFromFirstFrame, this passes true along with a real scale, so the character's
    // scale takes effect: z is doubled for the bone's position and for the skin offsets.
    skeleton.root->PoseTree(nullptr, nullptr, 1.0f, true, {1, 1, 2});
    skeleton.root->SkinModel(0);
    // The tip stands at (0, 0, 1 x 2); its offset (1, 0, 0) is scaled by 3 and by the character.
    EXPECT_EQ(skeleton.Find("Tip")->worldPosition, KvVector3(0, 0, 2));
    EXPECT_EQ(model->mPositions[0], KvVector3(3, 0, 2));
}

TEST(SkeletonBone, VolumesAtBind) {
    TsSkeleton skeleton;
    TsSkeletonBuilder()
        .Bone("Hip", nullptr, {0, 0, 0})
        .Bone("Left", "Hip", {2, 4, 0})
        .Bone("Right", "Hip", {-2, 4, 0})
        .Bone("Toe", "Left", {0, 1, 0})
        .Build(skeleton);
    // Left sits at (2, 4, 0); its vertices lie at offsets (1, 0, 0) and (-1, 2, 0.5).
    auto model = TsKnownModel({{3, 4, 0}, {1, 6, 0.5f}});
    skeleton.Find("Left")->AddBoundVertex(0, 0, false, 0);
    skeleton.Find("Left")->AddBoundVertex(1, 0, false, 0);
    skeleton.root->Bind(model.get(), 0, false);

    const BoneVolume& hip = skeleton.Find("Hip")->volume;
    // The children's mean is (0, 4, 0), so the centre is (0, 2, 0). Each child lies 2 across and 2
    // up from there, which gives the radius sqrt(8).
    ExpectNear(hip.volumeCentre, {0, 2, 0}, "half the children's mean");
    EXPECT_NEAR(hip.volumeRadius, std::sqrt(8.0f), 1e-5f);
    // The box behind the segment takes in the bone's own origin besides the children, so it starts
    // at y 0 although both children stand at y 4. The segment runs up the middle of that box.
    ExpectNear(hip.segmentStart, {0, 0, 0}, "from the lowest child");
    ExpectNear(hip.segmentEnd, {0, 4, 0}, "to the highest");
    EXPECT_EQ(hip.capsuleRadius, 0.0f) << "no vertices";

    const BoneVolume& toe = skeleton.Find("Toe")->volume;
    EXPECT_EQ(toe.volumeRadius, 0.0f) << "a leaf without vertices";
    EXPECT_EQ(toe.volumeCentre, kVector3Zero);
    EXPECT_EQ(toe.segmentStart, toe.segmentEnd);
    EXPECT_EQ(toe.capsuleRadius, 0.0f);

    // Left has one child at (0, 1, 0): the box of it, the offsets and the origin runs from
    // (-1, 0, 0) to (1, 2, 0.5), centre (0, 1, 0.25).
    const BoneVolume& left = skeleton.Find("Left")->volume;
    ExpectNear(left.volumeCentre, {0, 0.5f, 0}, "half the one child");
    ExpectNear(left.segmentStart, {0, 0, 0.25f}, "box bottom");
    ExpectNear(left.segmentEnd, {0, 2, 0.25f}, "box top");
    // The segment stands at x 0, z 0.25. Both vertex offsets are 1 away from it in x and 0.25 in
    // z, so sqrt(1.0625), about 1.031, and the capsule takes 0.85 of that, about 0.876.
    EXPECT_NEAR(left.capsuleRadius, 0.85f * std::sqrt(1.0f + 0.0625f), 1e-5f);
}

TEST(SkeletonBone, VolumeNormal) {
    BoneVolume volume;
    volume.segmentStart = {0, 0, 0};
    volume.segmentEnd = {0, 1, 0};
    struct Case {
        KvVector3 point;
        KvVector3 normal;
    };
    // A point at or below the start gives straight down, and one at or above the end straight up;
    // y exactly 0 or 1 already counts as an end. In between, the normal is the direction from the
    // origin to the point with its y kept, so (0, 0.5, 0) gives (0, 1, 0) and points of unit
    // length come back unchanged.
    const Case cases[] = {{{0.3f, -0.5f, 0}, {0, -1, 0}},    {{0.2f, 0, 0.1f}, {0, -1, 0}},
                          {{0.2f, 1.5f, 0}, {0, 1, 0}},      {{0.2f, 1, 0}, {0, 1, 0}},
                          {{0, 0.5f, 0}, {0, 1, 0}},         {{0.48f, 0.6f, 0.64f}, {0.48f, 0.6f, 0.64f}},
                          {{0, 0.6f, 0.8f}, {0, 0.6f, 0.8f}}};
    for (const Case& c : cases) {
        ExpectNear(volume.GetNormal(c.point), c.normal, "normal");
    }
}

TEST(SkeletonBone, VolumeRayCases) {
    BoneVolume volume;
    volume.segmentStart = {0, 0, 0};
    volume.segmentEnd = {0, 1, 0};
    volume.capsuleRadius = 0.5f;
    struct Case {
        const char* what;
        KvVector3 origin;
        KvVector3 direction;
        KvVector3 worldDirection;
        bool hit;
        float fraction;
        KvVector3 point;
    };
    // The fraction is not a distance along the ray but how far the hit lies from the axis, as a
    // share of the radius. On the side that is 0.5 / 0.5 = 1; through the lower end, the ray
    // crosses y 0 at z 0.45, giving 0.45 / 0.5 = 0.9; at x 0.2 it is 0.4. For a ray parallel to
    // the axis, worldDirection decides: (0, 0, 1) hits, while (0, 1, 0) misses with the same
    // origin and direction.
    const Case cases[] = {
        {"the side", {0, 0.5f, -2}, {0, 0, 1}, {0, 0, 1}, true, 1.0f, {0, 0.5f, -0.5f}},
        {"above the side", {0, 1.5f, -2}, {0, 0, 1}, {0, 0, 1}, false, 0, {}},
        {"beside", {2, 0.5f, -2}, {0, 0, 1}, {0, 0, 1}, false, 0, {}},
        {"behind the ray", {0, 0.5f, 2}, {0, 0, 1}, {0, 0, 1}, false, 0, {}},
        {"up through the lower end",
         {0, -1, -0.3f},
         {0, 0.8f, 0.6f},
         {0, 0.8f, 0.6f},
         true,
         0.9f,
         {0, 0, 0.45f}},
        {"straight up from below, rising", {0.2f, -1, 0}, {0, 1, 0}, {0, 0, 1}, true, 0.4f, {0.2f, 0, 0}},
        {"straight up from below, not rising", {0.2f, -1, 0}, {0, 1, 0}, {0, 1, 0}, false, 0, {}},
        {"straight up, beyond the end's radius", {0.6f, -1, 0}, {0, 1, 0}, {0, 0, 1}, false, 0, {}},
    };
    for (const Case& c : cases) {
        float fraction = -1;
        KvVector3 point;
        ASSERT_EQ(volume.IntersectRay(c.origin, c.direction, c.worldDirection, fraction, point), c.hit)
            << c.what;
        // On a miss the fraction and the point are not checked, so the zeros in those rows are
        // only fillers.
        if (c.hit) {
            EXPECT_NEAR(fraction, c.fraction, 1e-5f) << c.what;
            ExpectNear(point, c.point, c.what);
        }
    }
}

TEST(SkeletonBone, RayReportsTheFirstBoneVisited) {
    TsSkeleton skeleton;
    TsSkeletonBuilder()
        .Bone("Root", nullptr, {0, 0, 0})
        .Bone("Child", "Root", {5, 0, 0})
        .Bone("Twin", "Root", {5, 0, 0})
        .Build(skeleton);
    // Sets by hand what Bind and PoseTree would supply. Local positions serve as world positions
    // here because the root stands at the origin unturned. Child and Twin share one place, so only
    // the order of the visit can tell them apart.
    for (const char* name : {"Root", "Child", "Twin"}) {
        SkeletonBone* bone = skeleton.Find(name);
        bone->worldPosition = bone->localPosition;
        bone->volume.segmentEnd = {0, 1, 0};
        bone->volume.capsuleRadius = 0.5f;
    }
    int32_t index = -1;
    float fraction = 0;
    KvVector3 point;
    const KvRay pastRoot({5, 0.5f, -3}, {0, 0, 1});
    ASSERT_TRUE(skeleton.root->IntersectRay(pastRoot, index, fraction, point, true, true));
    EXPECT_EQ(index, skeleton.Find("Child")->index) << "missing the root, the ray meets its first child";
    EXPECT_FALSE(skeleton.root->IntersectRay(pastRoot, index, fraction, point, false, false))
        << "the root alone";

    skeleton.Find("Child")->volume.capsuleRadius = -1.0f;
    ASSERT_TRUE(skeleton.root->IntersectRay(pastRoot, index, fraction, point, true, true));
    EXPECT_EQ(index, skeleton.Find("Twin")->index) << "a negative radius leaves a bone out";
}

TEST(SkeletonBone, ExtendBoundsAndVelocity) {
    TsSkeleton skeleton;
    TsSkeletonBuilder().Bone("Root", nullptr, {0, 0, 0}).Bone("Tip", "Root", {0, 0, 1}).Build(skeleton);
    TsMotionTable motions;
    MotionClip* walk = motions.Add("walk", TsClipBuilder(20, 2).Displacement({0.02f, 0, 0}).Build("walk"));
    MotionClip* run = motions.Add("run", TsClipBuilder(20, 2).Displacement({0.06f, 0, 0}).Build("run"));
    skeleton.root->StartMotionNow(walk, true, false, 0, 0, false, 0);
    skeleton.root->AdvanceChannels(1 / 60.0f, nullptr);
    skeleton.root->StartMotionNow(run, true, false, 2, 0, false, 0);
    // The blend lasts 2 frames, so this one step of a sixtieth brings it to the middle. Walk had
    // to be advanced first to be the motion blended from.
    skeleton.root->AdvanceChannels(1 / 60.0f, nullptr);

    // Half way through the blend: 0.5 x 0.02 + 0.5 x 0.06 a frame; the tip asks its channel.
    KvVector3 velocity;
    skeleton.Find("Tip")->SetOwnScale({2, 1, 1}, false, false);
    // The velocity comes from the channels, so it is available before PoseTree has run. Tip's own
    // x scale of 2 doubles the blended 0.04, and dividing by the frame time turns a step per frame
    // into one per second.
    skeleton.Find("Tip")->GetVelocity(velocity);
    EXPECT_NEAR(velocity.x, 0.04f * 2 / SkeletonBone::kDefaultFrameTime, 1e-3f)
        << "blended, scaled, per second";
    EXPECT_EQ(velocity.y, 0.0f);

    skeleton.root->PoseTree(nullptr, nullptr, 1.0f, false, kNoScale);
    KvBoundingBox box;
    skeleton.root->ExtendBounds(box);
    ExpectNear(box.mMax, {0, 0, 1}, "up to the tip");
}

// Records.

TsBytes OneBoneRecord() {
    TsBytes b;
    // Two flag bytes open the record, both 0 here for a bone with no sibling or child record
    // nested in it. The second is the child flag, which NestedChain sets.
    b.U8(0).U8(0);
    b.F32(1).F32(2).F32(3);
    b.F32(0).F32(0).F32(0).F32(1);
    // The bind matrix: nine floats of axes, here the identity, then the translation, so 7 lands in
    // m[9].
    for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 7.f, 8.f, 9.f}) {
        b.F32(f);
    }
    b.F32(4).F32(5).F32(6);
    b.F32(0).F32(1).F32(0).F32(0);
    b.F32(0).F32(0).F32(1).F32(0);
    // The stored length counts the closing zero, so the three letters of Hip give 4.
    b.U32(4).Str("Hip").U8(0);
    b.U32(3);
    // Tells the reader that a volume follows: 11 floats, 44 bytes, ending with the capsule radius.
    b.U8(1);
    b.F32(0.5f).F32(0).F32(0).F32(0.25f).F32(0).F32(-0.1f).F32(0).F32(0).F32(0.9f).F32(0).F32(0.2f);
    return b;
}

TEST(SkeletonBone, RecordBytesArePinned) {
    const TsBytes bytes = OneBoneRecord();
    SkeletonBoneTable table(KvString(""), nullptr, kSkeletonBoneTableSize);
    KvBinaryReader in(bytes.Data(), bytes.Size(), "hip.skl");
    std::unique_ptr<SkeletonBone> bone = SkeletonBone::ReadTree(in, table);
    ASSERT_TRUE(bone);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(table.Get(KvString("Hip")), bone.get());
    EXPECT_EQ(bone->index, 3);
    EXPECT_EQ(bone->localPosition, KvVector3(1, 2, 3));
    EXPECT_EQ(bone->bindMatrix.m[9], 7.0f);
    EXPECT_EQ(bone->worldPosition, KvVector3(4, 5, 6));
    EXPECT_EQ(bone->sampledRotation, KvQuaternion(0, 1, 0, 0));
    EXPECT_EQ(bone->worldRotation, KvQuaternion(0, 0, 1, 0));
    EXPECT_EQ(bone->volume.volumeCentre, KvVector3(0.5f, 0, 0));
    EXPECT_EQ(bone->volume.capsuleRadius, 0.2f);
    // The inverse rotation is ready: the world point one unit along x from the bone lies at
    // -x in its frame, turned half about z.
    ExpectNear(bone->ToLocalPoint({5, 5, 6}), {-1, 0, 0}, "in the bone's frame");
    KvBinaryWriter out;
    bone->WriteTree(out);
    EXPECT_EQ(TsHex(out.Bytes()), TsHex(bytes.Bytes()));

    // Without a volume the bone keeps the one it had; the writer always writes one.
    TsBytes noVolume = OneBoneRecord();
    // Cutting the 44 bytes of the volume makes its flag the last byte, which the next line clears
    // so that the record is whole without a volume.
    std::vector<uint8_t> shortened(noVolume.Bytes().begin(), noVolume.Bytes().end() - 44);
    shortened.back() = 0;
    SkeletonBoneTable other(KvString(""), nullptr, kSkeletonBoneTableSize);
    KvBinaryReader shortIn(shortened.data(), shortened.size(), "short.skl");
    ASSERT_TRUE(SkeletonBone::ReadTree(shortIn, other));
}

TEST(SkeletonBone, TreeRoundTrip) {
    TsSkeleton skeleton;
    TsSkeletonBuilder::Human().Build(skeleton);
    auto model = TsSpreadModel(200);
    for (int32_t v = 0; v < 200; ++v) {
        skeleton.Find(v % 2 ? "Head" : "LToe")->AddBoundVertex(v, 0, false, 0);
    }
    skeleton.root->Bind(model.get(), 0, false);
    KvBinaryWriter out;
    skeleton.root->WriteTree(out);

    SkeletonBoneTable table(KvString(""), nullptr, kSkeletonBoneTableSize);
    KvBinaryReader in(out.Data(), out.Size(), "human.skl");
    std::unique_ptr<SkeletonBone> root = SkeletonBone::ReadTree(in, table);
    ASSERT_TRUE(root);
    EXPECT_TRUE(in.AtEnd());
    // Same tree: walk both in step.
    std::vector<std::pair<const SkeletonBone*, const SkeletonBone*>> pending = {
        {skeleton.root.get(), root.get()}};
    int32_t bones = 0;
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        ASSERT_EQ(!a, !b);
        if (!a) {
            continue;
        }
        ++bones;
        EXPECT_TRUE(a->name.EqualsString(b->name));
        EXPECT_EQ(a->index, b->index);
        EXPECT_EQ(a->localPosition, b->localPosition);
        EXPECT_EQ(a->localRotation, b->localRotation);
        EXPECT_EQ(a->worldPosition, b->worldPosition);
        EXPECT_EQ(a->worldRotation, b->worldRotation);
        EXPECT_EQ(a->volume.segmentEnd, b->volume.segmentEnd);
        EXPECT_EQ(a->volume.capsuleRadius, b->volume.capsuleRadius);
        EXPECT_EQ(table.Get(b->name), b);
        EXPECT_EQ(b->parent ? b->parent->name.Chars() : std::string("-"),
                  a->parent ? a->parent->name.Chars() : std::string("-"));
        pending.push_back({a->nextSibling.get(), b->nextSibling.get()});
        pending.push_back({a->firstChild.get(), b->firstChild.get()});
    }
    // Shows that the walk covered the whole skeleton, since comparing two trees cut short in the
    // same way would pass too.
    EXPECT_EQ(bones, 22);

    // The bindings of slot 0 come back unweighted, in the same order.
    KvBinaryWriter bindings;
    skeleton.root->WriteBindings(bindings, 0);
    // Each of the 22 bones writes a 4-byte count even with no vertices, and each vertex takes 16
    // bytes: a 4-byte index and a 12-byte offset. That makes 88 + 3200 = 3288 bytes, with no room
    // for weights.
    EXPECT_EQ(bindings.Size(), 22u * 4 + 200u * 16);
    // The slot has to exist before ReadBindings can fill it. The model is attached last, and
    // SetBindingModel then checks the indices that were read without one.
    root->AllocateBindings(1);
    KvBinaryReader bindingsIn(bindings.Data(), bindings.Size(), "human.crp");
    ASSERT_TRUE(root->ReadBindings(bindingsIn, 0));
    EXPECT_TRUE(bindingsIn.AtEnd());
    root->SetBindingModel(model.get(), 0);
    const SkeletonBone* head = table.Get(KvString("Head"));
    EXPECT_EQ(head->bindings[0].vertexIndices, skeleton.Find("Head")->bindings[0].vertexIndices);
    EXPECT_EQ(head->bindings[0].localOffsets, skeleton.Find("Head")->bindings[0].localOffsets);
    EXPECT_EQ(head->bindings[0].model, model.get());
}

// Nested records: every bone the first child of the one before.
std::vector<uint8_t> NestedChain(int32_t depth) {
    TsBytes bone = OneBoneRecord();
    std::vector<uint8_t> tail(bone.Bytes().begin() + 2, bone.Bytes().end());
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < depth; ++i) {
        bytes.push_back(0);
        bytes.push_back(i + 1 < depth ? 1 : 0);
    }
    for (int32_t i = 0; i < depth; ++i) {
        bytes.insert(bytes.end(), tail.begin(), tail.end());
    }
    return bytes;
}

TEST(SkeletonBone, DamagedRecordsReadNothing) {
    TsLogCapture log;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    std::vector<uint8_t> cut = OneBoneRecord().Bytes();
    // Takes one byte off the capsule radius, the last field, so the read fails only after the
    // bone's name has gone by; the table must still come out without Hip.
    cut.resize(cut.size() - 1);
    const Case cases[] = {
        {"nested deeper than the cap", NestedChain(SkeletonBone::kMaxRecordDepth + 2), "damaged bone record"},
        {"cut short", cut, "damaged"},
        {"a name longer than the file", TsBytes().U8(0).U8(0).Zeros(120).U32(1000000).Zeros(20).Bytes(),
         "damaged"},
    };
    for (const Case& c : cases) {
        log.Clear();
        SkeletonBoneTable table(KvString(""), nullptr, kSkeletonBoneTableSize);
        KvBinaryReader in(c.bytes.data(), c.bytes.size(), "bad.skl");
        EXPECT_FALSE(SkeletonBone::ReadTree(in, table)) << c.what;
        EXPECT_FALSE(in.Ok()) << c.what;
        EXPECT_EQ(table.Get(KvString("Hip")), nullptr) << c.what << ": the table is as it was";
        EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << log.Text();
    }
    // Just under the cap reads.
    const std::vector<uint8_t> deep = NestedChain(SkeletonBone::kMaxRecordDepth);
    // A read can also fail for lack of table slots, so this table gets 2048 of them in place of
    // the usual size.
    SkeletonBoneTable table(KvString(""), nullptr, 2048);
    KvBinaryReader in(deep.data(), deep.size(), "deep.skl");
    EXPECT_TRUE(SkeletonBone::ReadTree(in, table));
}

TEST(SkeletonBone, AFullBoneTableFailsTheRead) {
    TsLogCapture log;
    TsSkeletonBuilder builder;
    builder.Bone("B0", nullptr, {0, 0, 0});
    for (int32_t i = 1; i < 4; ++i) {
        builder.Bone(("B" + std::to_string(i)).c_str(), "B0", {0, 0, 1});
    }
    TsSkeleton skeleton;
    builder.Build(skeleton);
    KvBinaryWriter out;
    skeleton.root->WriteTree(out);
    // Three slots for four bones. Nested records are finished before their parent's name is read,
    // so B1, B2 and B3 take the slots and the root B0 is the one left without, as the message
    // says. The failed read must then release the three it took.
    SkeletonBoneTable small(KvString(""), nullptr, 3);
    KvBinaryReader in(out.Data(), out.Size(), "big.skl");
    EXPECT_FALSE(SkeletonBone::ReadTree(in, small));
    EXPECT_TRUE(log.Contains("no free slot in the bone table for bone B0 of [big.skl]")) << log.Text();
    for (int32_t slot = 0; slot < small.GetSize(); ++slot) {
        EXPECT_EQ(small.GetKeyAt(slot).Length(), 0u) << "slot " << slot << " is given back";
    }
}

TEST(SkeletonBone, BindingCountsAreCheckedAgainstTheBytesLeft) {
    TsLogCapture log;
    TsSkeleton skeleton;
    TsSkeletonBuilder().Bone("Root", nullptr, {0, 0, 0}).Bone("Tip", "Root", {0, 0, 1}).Build(skeleton);
    // Root claims no vertices and Tip claims 0x10000000, while 64 bytes hold only four entries of
    // 16. Times 16 that count is exactly 2 to the 32nd, which wraps to 0 in 32 bits, so the check
    // must not rest on a 32-bit product.
    const TsBytes claimsMore = TsBytes().U32(0).U32(0x10000000).Zeros(64);
    KvBinaryReader in(claimsMore.Data(), claimsMore.Size(), "bad.crp");
    EXPECT_FALSE(skeleton.root->ReadBindings(in, 0));
    EXPECT_TRUE(skeleton.Find("Tip")->bindings[0].vertexIndices.empty());
    EXPECT_TRUE(log.Contains("damaged binding record in [bad.crp]"));

    // Two zero counts are a valid record for these two bones, so the failure can only come from
    // slot 1, which the skeleton does not have.
    const TsBytes badSlot = TsBytes().U32(0).U32(0);
    KvBinaryReader slotIn(badSlot.Data(), badSlot.Size(), "slot.crp");
    EXPECT_FALSE(skeleton.root->ReadBindings(slotIn, 1));
}

} // namespace
