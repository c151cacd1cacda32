/*
 * Builds small node trees and checks what a node does with them: its stream bytes and how damaged
 * ones are refused, the placement record, world placement and spheres, name searches, cached
 * models, copying and ray queries. The fixture points process-wide globals at a recording renderer
 * before each test and clears them afterwards, so nodes and models have to be made inside a test
 * body, between those two steps. Locals of a test body die before TearDown runs, so a node that
 * releases a shared model still finds the renderer and its cache.
 */
#include "scene/objects/node.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/light.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/ray_query.h"
#include "render/renderer/renderer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Node streams carry a material for every object; the renderer's model cache shares models.
class KvNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    }
    void TearDown() override {
        // The globals are cleared here because mRenderer dies with the fixture right after, and a
        // pointer left behind would dangle into the next test.
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }
    // A cached box of half size `half`, one reference held by the cache's creation.
    KvGeometryObject* CachedBox(const char* name, float half) {
        // The caller gets a plain pointer and owns nothing. The name has to be set before
        // RegisterModel, which receives only the object and has no other source for the name
        // LoadModel asks for.
        KvGeometryObject* box = mRenderer.GetModelCache()->CreateGeometry();
        box->mName = name;
        box->BuildBox(half, half, half);
        return box;
    }

    // Declared before the renderer and so destroyed after it: whatever the renderer logs while it
    // goes down is still captured.
    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
};

std::vector<uint8_t> TransformPart(const KvTransformObject& object) {
    KvBinaryWriter out;
    // The qualified call goes round the virtual Write, so a node gives only its transform part
    // here, without child count and children.
    object.KvTransformObject::Write(out);
    return out.Take();
}

TEST_F(KvNodeTest, StreamIsTheTransformPartThenTheChildren) {
    KvNode root;
    root.mName = "root";
    auto child = std::make_unique<KvNode>();
    child->mName = "arm";
    child->mLocalPosition = KvVector3(1, 2, 3);
    // Taken before the move, since `child` is null once the root owns the node.
    const std::vector<uint8_t> leaf = TransformPart(*child);
    root.AddChild(std::move(child));
    KvBinaryWriter out;
    root.Write(out);
    std::vector<uint8_t> expected = TransformPart(root);
    // One child, then type code 6, KvNode::kTypeCode, in front of the child's body.
    const TsBytes counts = TsBytes().U32(1).U32(6);
    expected.insert(expected.end(), counts.Bytes().begin(), counts.Bytes().end());
    expected.insert(expected.end(), leaf.begin(), leaf.end());
    // The leaf's own child count: four zero bytes for a u32 of 0. The whole stream is thus the
    // root's part, 8 bytes, the leaf's part and 4 bytes.
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(out.Bytes(), expected);

    KvBinaryReader in(out.Data(), out.Size());
    KvNode back;
    ASSERT_TRUE(back.Read(in));
    // Reading must use up exactly what was written; a byte left over would shift whatever follows
    // a node in a larger stream.
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(back.GetChildCount(), 1u);
    EXPECT_TRUE(back.GetChild(0)->mName.EqualsChars("arm"));
    EXPECT_EQ(back.GetChild(0)->mParent, &back);
    EXPECT_EQ(back.GetChild(0)->mLocalPosition, KvVector3(1, 2, 3));
}

// Cameras, geometry and nodes come back by their codes whatever the type field said; any other
// code fails the read, logged, since its body cannot be skipped.
TEST_F(KvNodeTest, ChildrenReadByTheirCodesAndAnUnknownCodeFailsTheRead) {
    KvNode root;
    auto node = std::make_unique<KvNode>();
    // The code written in front of the child comes from GetNodeKind, which still answers 6, so the
    // wrong field value does not stop the child from coming back as a node.
    node->mTypeCode = 99;
    root.AddChild(std::move(node));
    auto geometry = std::make_unique<KvGeometryObject>();
    geometry->BuildBox(1, 1, 1);
    root.AddChild(std::move(geometry));
    root.AddChild(std::make_unique<KvCamera>());
    KvBinaryWriter out;
    root.Write(out);
    KvBinaryReader in(out.Data(), out.Size(), "node.bin");
    KvNode back;
    ASSERT_TRUE(back.Read(in)) << mLog.Text();
    ASSERT_EQ(back.GetChildCount(), 3u);
    EXPECT_TRUE(back.GetChild(0)->IsNode());
    ASSERT_TRUE(back.GetChild(1)->IsDrawable());
    EXPECT_EQ(static_cast<KvGeometryObject*>(back.GetChild(1))->mRefCount, 1u);
    EXPECT_NE(dynamic_cast<KvCamera*>(back.GetChild(2)), nullptr);

    // The light is written without complaint; it is the reading side that has no way to make one.
    // The failed read must also leave the node without children rather than with a partial list.
    KvNode withLight;
    withLight.AddChild(std::make_unique<KvLight>());
    KvBinaryWriter lit;
    withLight.Write(lit);
    KvBinaryReader litIn(lit.Data(), lit.Size(), "node.bin");
    KvNode failed;
    EXPECT_FALSE(failed.Read(litIn));
    EXPECT_EQ(failed.GetChildCount(), 0u);
    EXPECT_TRUE(mLog.Contains("KvBinaryReader: damaged KvNode child in [node.bin] at offset"));

    // A count of 2147483647 lies far beyond kMaxChildren, 4096, and has to be refused as damage to
    // the node itself. The expected message therefore says "KvNode" and not "KvNode child".
    std::vector<uint8_t> bytes = TransformPart(KvNode());
    const TsBytes count = TsBytes().U32(0x7FFFFFFF).Zeros(64);
    bytes.insert(bytes.end(), count.Bytes().begin(), count.Bytes().end());
    KvBinaryReader hugeIn(bytes.data(), bytes.size(), "node.bin");
    EXPECT_FALSE(KvNode().Read(hugeIn));
    EXPECT_TRUE(mLog.Contains("KvBinaryReader: damaged KvNode in [node.bin] at offset"));
}

// The 8 counts the seven letters of the file name and the zero byte after them. The next nine
// floats are the rows (0, 2, 0), (-2, 0, 0) and (0, 0, 2), each of length 2, which is where the
// scale of 2 comes from; the last three are the translation.
TEST_F(KvNodeTest, PlacementGivesPositionScaleAndRotation) {
    // A quarter turn about z, scaled by 2, at (1, 2, 3).
    const TsBytes bytes = TsBytes()
                              .U32(8)
                              .Str("gun.qob")
                              .U8(0)
                              .F32(0)
                              .F32(2)
                              .F32(0)
                              .F32(-2)
                              .F32(0)
                              .F32(0)
                              .F32(0)
                              .F32(0)
                              .F32(2)
                              .F32(1)
                              .F32(2)
                              .F32(3);
    KvBinaryReader in(bytes.Data(), bytes.Size());
    KvNode node;
    // Record version 0 is below kPropertyTextRecordVersion, so the record ends after the matrix
    // and no property text is expected.
    ASSERT_TRUE(node.ReadPlacement(in, 0, 0));
    EXPECT_TRUE(node.mModelName.EqualsChars("gun.qob"));
    EXPECT_EQ(node.GetLocalPosition(), KvVector3(1, 2, 3));
    EXPECT_FLOAT_EQ(node.GetLocalScale(), 2.0f);
    KvQuaternion q;
    node.GetLocalRotationQuat(q);
    // Half of 90 degrees is 45, and sine and cosine of 45 degrees are both 0.7071. Magnitudes are
    // compared because q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(q.z), 0.70710678f, 1e-5f);
    EXPECT_NEAR(std::fabs(q.w), 0.70710678f, 1e-5f);
}

TEST_F(KvNodeTest, ChildWorldPlacementFollowsTheParent) {
    KvNode root;
    root.SetLocalPosition({10, 0, 0});
    root.SetLocalScale(2.0f);
    auto owned = std::make_unique<KvNode>();
    KvNode* child = owned.get();
    child->SetLocalPosition({1, 0, 0});
    root.AddChild(std::move(owned));
    // Only the root is updated, so the child's values prove that the update travels down: 10 + 2 *
    // 1 = 12 for x, and 2 * 1 for the scale.
    root.UpdateTransform();
    EXPECT_EQ(child->GetWorldPosition(), KvVector3(12, 0, 0));
    EXPECT_FLOAT_EQ(child->GetWorldScale(), 2.0f);
}

TEST_F(KvNodeTest, WorldSphereOfTheChildren) {
    // `lights` runs parallel to `children`; true makes that child a light. In the "apart" case the
    // spheres span x from -3 to 3, which gives centre 0 and radius 3.
    struct Case {
        const char* what;
        std::vector<KvSphere> children;
        std::vector<bool> lights;
        KvSphere expected;
    };
    const Case cases[] = {
        {"childless", {}, {}, KvSphere(KvVector3(5, 0, 0), 0.0f)},
        {"lights only: the last",
         {KvSphere({1, 0, 0}, 1), KvSphere({0, 2, 0}, 3)},
         {true, true},
         KvSphere({0, 2, 0}, 3)},
        {"enclosed",
         {KvSphere({0, 0, 0}, 5), KvSphere({1, 0, 0}, 1)},
         {false, false},
         KvSphere({0, 0, 0}, 5)},
        {"encloses",
         {KvSphere({1, 0, 0}, 1), KvSphere({0, 0, 0}, 5)},
         {false, false},
         KvSphere({0, 0, 0}, 5)},
        {"apart", {KvSphere({-2, 0, 0}, 1), KvSphere({2, 0, 0}, 1)}, {false, false}, KvSphere({0, 0, 0}, 3)},
        {"light skipped",
         {KvSphere({-2, 0, 0}, 1), KvSphere({50, 0, 0}, 1)},
         {false, true},
         KvSphere({-2, 0, 0}, 1)},
    };
    for (const Case& c : cases) {
        KvNode node;
        node.mLocalPosition = KvVector3(5, 0, 0);
        // The childless case expects a point at the node's world position, so that position must
        // be computed before the bounds.
        node.ComputeWorldTransform();
        for (size_t i = 0; i < c.children.size(); ++i) {
            std::unique_ptr<KvTransformObject> child;
            if (c.lights[i]) {
                child = std::make_unique<KvLight>();
            } else {
                child = std::make_unique<KvNode>();
            }
            // The child spheres are set directly in world space, and ComputeWorldBounds is called
            // on its own, so the node's offset of 5 does not show in the cases with children.
            child->mWorldSphere = c.children[i];
            node.AddChild(std::move(child));
        }
        node.ComputeWorldBounds();
        EXPECT_NEAR(node.mWorldSphere.mRadius, c.expected.mRadius, 1e-4f) << c.what;
        EXPECT_NEAR(node.mWorldSphere.mCenter.x, c.expected.mCenter.x, 1e-4f) << c.what;
        EXPECT_NEAR(node.mWorldSphere.mCenter.y, c.expected.mCenter.y, 1e-4f) << c.what;
    }
}

TEST_F(KvNodeTest, FindersByPrefixAndCase) {
    KvNode root;
    auto inner = std::make_unique<KvNode>();
    inner->mName = "Turret";
    auto barrel = std::make_unique<KvGeometryObject>();
    barrel->mName = "BarrelLeft";
    barrel->mMountPoints.push_back({KvString("muzzle"), KvVector3(0, 0, 4), KvQuaternion(), nullptr});
    KvGeometryObject* barrelPtr = barrel.get();
    inner->AddChild(std::move(barrel));
    KvNode* innerPtr = inner.get();
    root.AddChild(std::move(inner));
    struct Case {
        const char* text;
        // The columns share a base type so that one table can hold both geometry and nodes.
        KvSceneObject* byName;
        KvSceneObject* containing;
        KvSceneObject* nodeByName;
    };
    const Case cases[] = {
        {"barrel", barrelPtr, nullptr, nullptr},
        {"Barrel", barrelPtr, nullptr, nullptr},
        {"Left", nullptr, nullptr, nullptr},
        {"turr", nullptr, nullptr, innerPtr},
        // A node child answers with the nodes below it, not with itself.
        {"Turret", nullptr, nullptr, innerPtr},
        {"rret", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(root.FindDrawableByName(KvString(c.text)), c.byName) << c.text;
        EXPECT_EQ(root.FindDrawableContaining(KvString(c.text)), c.containing) << c.text;
        EXPECT_EQ(root.FindNodeByName(KvString(c.text)), c.nodeByName) << c.text;
    }
    // Asked directly, the inner node has the barrel as its own child and finds it; the root got
    // null above because its only child is a node.
    EXPECT_EQ(innerPtr->FindDrawableContaining(KvString("Left")), barrelPtr);
    EXPECT_EQ(innerPtr->FindDrawableContaining(KvString("left")), nullptr) << "case-sensitive";
    KvVector3 position;
    KvQuaternion rotation;
    EXPECT_TRUE(root.GetMountPointPlacement(KvString("muzzle"), position, rotation));
    EXPECT_EQ(position, KvVector3(0, 0, 4));
    EXPECT_FALSE(root.GetMountPointPlacement(KvString("Muzzle"), position, rotation));
    std::vector<KvMountPoint*> points;
    // The text is matched against the drawable's name, "BarrelLeft", not against the mount
    // point's, "muzzle".
    root.CollectMountPointsByName(KvString("BARREL"), points, 1);
    EXPECT_EQ(points.size(), 1u);
    // Without the recursive flag only direct children count, and the barrel sits one level further
    // down.
    EXPECT_EQ(root.FindFirstDrawable(0), nullptr);
    EXPECT_EQ(root.FindFirstDrawable(1), barrelPtr);
}

TEST_F(KvNodeTest, LoadModelSharesTheCachedModelAndLogsAMissingFile) {
    KvNode node;
    EXPECT_FALSE(node.LoadModel(KvString("missing.qob"), 0));
    EXPECT_EQ(node.GetChildCount(), 0u);
    EXPECT_TRUE(mLog.Contains("KvNode: Could not load model missing.qob\n")) << mLog.Text();

    KvGeometryObject* box = CachedBox("crate.qob", 1.0f);
    ASSERT_TRUE(mRenderer.GetModelCache()->RegisterModel(box));
    ASSERT_TRUE(node.LoadModel(KvString("crate.qob"), 1));
    ASSERT_EQ(node.GetChildCount(), 1u);
    EXPECT_EQ(node.GetChild(0), box);
    EXPECT_EQ(box->mShared, 1);
    // A shared model can hang below several nodes at once, so it names none of them as its parent.
    EXPECT_EQ(box->mParent, nullptr);
    // One reference from the cache's creation and one for this node.
    EXPECT_EQ(box->mRefCount, 2u);
    EXPECT_FLOAT_EQ(box->mSubMeshes[0]->GetColor(0)->g, 1.0f);
    node.UnloadModel();
    EXPECT_EQ(box->mRefCount, 1u) << "handed back to the cache";
    // Unloading a node that has no children left must do nothing.
    node.UnloadModel();
    EXPECT_EQ(node.GetChildCount(), 0u);
}

TEST_F(KvNodeTest, CopyDropsLightsAndOtherNodeClasses) {
    class OtherNode : public KvNode {
    public:
        // Any code other than KvNode's own makes this a class the copy leaves out, although it
        // derives from KvNode.
        uint32_t GetNodeKind() const override { return 9; }
    };
    KvNode source;
    source.mLocalPosition = KvVector3(1, 2, 3);
    source.AddChild(std::make_unique<KvLight>());
    source.AddChild(std::make_unique<OtherNode>());
    auto plain = std::make_unique<KvNode>();
    plain->mName = "plain";
    source.AddChild(std::move(plain));
    auto geometry = std::make_unique<KvGeometryObject>();
    geometry->BuildBox(1, 1, 1);
    source.AddChild(std::move(geometry));
    std::unique_ptr<KvNode> copy = source.Clone();
    ASSERT_EQ(copy->GetChildCount(), 2u);
    EXPECT_TRUE(copy->GetChild(0)->mName.EqualsChars("plain"));
    ASSERT_TRUE(copy->GetChild(1)->IsDrawable());
    EXPECT_EQ(static_cast<KvGeometryObject*>(copy->GetChild(1))->GetSubMeshCount(), 1u);
    EXPECT_EQ(copy->GetLocalPosition(), KvVector3(1, 2, 3));
    // The copied geometry has to belong to the cache, since that is where a node returns its
    // drawables on release.
    EXPECT_TRUE(mRenderer.GetModelCache()->Owns(static_cast<KvGeometryObject*>(copy->GetChild(1))));
}

// Hidden nodes answer nothing; shared children are hit where the node stands.
TEST_F(KvNodeTest, RayQueriesSkipHiddenNodesAndPlaceSharedModels) {
    KvGeometryObject* box = CachedBox("crate.qob", 1.0f);
    box->mShared = 1;
    KvNode a;
    KvNode b;
    a.mLocalPosition = KvVector3(-10, 0, 0);
    b.mLocalPosition = KvVector3(10, 0, 0);
    // One reference for the creation and one for each of the two nodes, set by hand because
    // AddChild is used here in place of LoadModel.
    box->mRefCount = 3;
    a.AddChild(box);
    b.AddChild(box);
    a.UpdateTransform();
    b.UpdateTransform();
    for (KvNode* node : {&a, &b}) {
        // Radius 2 encloses the box, whose corners lie about 1.73 from its centre.
        node->mWorldSphere = KvSphere(node->mWorldPosition, 2.0f);
    }
    struct Case {
        KvNode* node;
        float x;
        bool hidden;
        bool hit;
    };
    // The rays run down z from 10. The third case sends one through b's place but asks a, 20 units
    // away; the fourth would hit if b were not hidden.
    for (const Case& c : {Case{&a, -10, false, true}, Case{&b, 10, false, true}, Case{&a, 10, false, false},
                          Case{&b, 10, true, false}}) {
        c.node->mHidden = c.hidden ? 1 : 0;
        KvRayQuery query;
        query.mRoot = c.node;
        query.mClosestOnly = 1;
        EXPECT_EQ(query.Run({c.x, 0, 10}, {0, 0, -1}, 0), c.hit) << c.x << " hidden " << c.hidden;
    }
}

} // namespace
