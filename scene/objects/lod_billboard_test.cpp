/*
 * Tests nodes whose drawing depends on the camera: level of detail, billboards and the sky box.
 * The fixture puts a recording renderer and a material maker into the globals and takes them out
 * after each test. Level choice is read from counting children, facing from a child's world
 * rotation, and the sky box from the model it loaded. The level and billboard nodes are also
 * written to memory and read back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/ray_query.h"
#include "render/renderer/renderer.h"
#include "scene/objects/billboard_node.h"
#include "scene/objects/lod_node.h"
#include "scene/world/sky_box_node.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"

namespace {

class LodBillboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        // A camera at the origin whose frame point is 1 ahead and whose window is 2 wide; no planes.
        mCamera.mAheadPoint = KvVector3(1, 0, 0);
        mCamera.mLeftExtent = -1.0f;
        mCamera.mRightExtent = 1.0f;
        mCamera.mPlaneCount = 0;
    }
    // The globals are cleared because mRenderer is a fixture member and dies soon after; the
    // render state defaults are reset while the renderer pointer still stands.
    void TearDown() override {
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    KvCamera mCamera;
};

// Counts calls and passes nothing on to the base, so a count of 1 means the parent reached this
// child exactly once.
class LbCountingNode : public KvNode {
public:
    void Draw(KvCamera* /*camera*/, uint32_t /*category*/) override { ++mDraws; }
    void RayQuery(const KvVector3&, const KvVector3&, KvRayQuery&) override { ++mRays; }
    int mDraws = 0;
    int mRays = 0;
};

// Node at 10 with radius 2: size 1 - (2 x 1 / 10) / 2 = 0.9.
TEST_F(LodBillboardTest, LevelOfDetailDrawsTheHighestBandHoldingTheSize) {
    struct Case {
        const char* what;
        uint32_t levels;
        uint32_t children;
        std::vector<float> lower, upper;
        bool hidden;
        KvVector3 at;
        int drawnLevel; // -1: nothing
    };
    // With size 0.9, the bands 0 to 1 and 0.5 to 1 both hold it and the higher level wins; 0 to
    // 0.5 and 0.95 to 1 both miss, which falls back to level 0; a band ending at 0.9 does not hold
    // 0.9. Of three levels the highest match is level 2, and with two children nothing is drawn.
    const Case cases[] = {
        {"overlapping bands", 2, 2, {0.0f, 0.5f}, {1.0f, 1.0f}, false, {10, 0, 0}, 1},
        {"no band holds it", 2, 2, {0.0f, 0.95f}, {0.5f, 1.0f}, false, {10, 0, 0}, 0},
        {"upper bound excluded", 2, 2, {0.0f, 0.5f}, {1.0f, 0.9f}, false, {10, 0, 0}, 0},
        {"hidden", 2, 2, {0.0f, 0.5f}, {1.0f, 1.0f}, true, {10, 0, 0}, -1},
        {"level without a child", 3, 2, {0.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 1.0f}, false, {10, 0, 0}, -1},
        {"camera at the node", 2, 2, {0.0f, 0.5f}, {1.0f, 1.0f}, false, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        KvLodNode lod;
        std::vector<LbCountingNode*> children;
        for (uint32_t i = 0; i < c.children; ++i) {
            auto child = std::make_unique<LbCountingNode>();
            children.push_back(child.get());
            lod.AddChild(std::move(child));
        }
        // Set apart from the child count, which is how a level without a child arises.
        lod.mLevelCount = c.levels;
        lod.mLowerBounds = c.lower;
        lod.mUpperBounds = c.upper;
        lod.mHidden = c.hidden ? 1 : 0;
        lod.mWorldPosition = c.at;
        lod.mWorldSphere = KvSphere(c.at, 2.0f);
        lod.Draw(&mCamera, 0);
        for (uint32_t i = 0; i < c.children; ++i) {
            EXPECT_EQ(children[i]->mDraws, static_cast<int>(i) == c.drawnLevel ? 1 : 0)
                << c.what << " level " << i;
        }
        // Hit tests go to level 0 whatever was drawn.
        KvRayQuery query;
        query.mRoot = &lod;
        // Straight down at x = 10: the ray meets the sphere of radius 2 around (10, 0, 0) but
        // passes the one at the origin 10 away, hence the test on x below.
        query.Run({10, 0, 10}, {0, 0, -1}, 0);
        EXPECT_EQ(children[0]->mRays, c.hidden || c.at.x == 0 ? 0 : 1) << c.what;
        EXPECT_EQ(children[1]->mRays, 0) << c.what;
    }
}

TEST_F(LodBillboardTest, StreamAndPlacementFormsCarryTheOwnFieldsAfterTheNode) {
    KvLodNode lod;
    lod.mName = "tree";
    lod.mLevelCount = 2;
    lod.mLowerBounds = {0.0f, 0.5f};
    lod.mUpperBounds = {0.5f, 1.0f};
    KvBinaryWriter out;
    lod.Write(out);
    KvBinaryWriter nodePart;
    lod.KvNode::Write(nodePart);
    // 4 bytes for the level count, then 16 for two levels with two 4-byte bounds each.
    ASSERT_EQ(out.Size(), nodePart.Size() + 4 + 16);
    EXPECT_TRUE(std::equal(nodePart.Bytes().begin(), nodePart.Bytes().end(), out.Bytes().begin()));
    KvBinaryReader in(out.Data(), out.Size());
    KvLodNode back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.mLevelCount, 2u);
    EXPECT_EQ(back.mUpperBounds, lod.mUpperBounds);

    KvBillboardNode board;
    board.mFacingMode = 2;
    KvBinaryWriter boardOut;
    board.Write(boardOut);
    KvBinaryReader boardIn(boardOut.Data(), boardOut.Size());
    KvBillboardNode boardBack;
    ASSERT_TRUE(boardBack.Read(boardIn));
    EXPECT_TRUE(boardIn.AtEnd());
    EXPECT_EQ(boardBack.mFacingMode, 2u);

    // Placement: model name, 12 floats, then the own fields.
    KvBinaryWriter placement;
    WriteKvString(placement, KvString("tree.qob"));
    // Three rows of the identity rotation, then the position.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    for (float f : identity) {
        placement.WriteF32(f);
    }
    placement.WriteU32(1);
    placement.WriteF32(0.25f);
    placement.WriteF32(0.75f);
    KvBinaryReader placed(placement.Data(), placement.Size());
    KvLodNode fromPlacement;
    ASSERT_TRUE(fromPlacement.ReadPlacement(placed, 0, 0));
    EXPECT_TRUE(placed.AtEnd());
    EXPECT_EQ(fromPlacement.GetLocalPosition(), KvVector3(5, 6, 7));
    EXPECT_FLOAT_EQ(fromPlacement.mUpperBounds[0], 0.75f);

    // Four bytes can't hold the twelve floats, so the read must fail, even with a level count
    // already set on the node.
    const uint8_t cut[] = {0xFF, 0xFF, 0xFF, 0x7F};
    KvBinaryReader huge(cut, sizeof cut, "lod.bin");
    KvLodNode damaged;
    damaged.mLevelCount = 2;
    EXPECT_FALSE(damaged.ReadPlacement(huge, 0, 0));
}

// The children's world rotations after facing: the node's x axis (first column) is where it looks.
TEST_F(LodBillboardTest, BillboardFacingByMode) {
    struct Case {
        const char* what;
        uint32_t mode;
        KvVector3 eye, forward, up, right;
        KvVector3 expectedX;
    };
    const KvVector3 f(1, 0, 0), u(0, 1, 0), r(0, 0, 1);
    // On all axes (3, 0, 4) has length 5, giving (0.6, 0, 0.8). The flat frame has up equal to
    // forward, which leaves neither up nor right a y part, so mode 2 makes no turn. Mode 3 matches
    // no branch.
    const Case cases[] = {
        {"about z, camera up y", 1, {0, 5, 0}, f, u, r, {0, 1, 0}},
        {"about z, camera behind", 1, {-5, 0, 0}, f, u, r, {-1, 0, 0}},
        {"about z, camera at 3 4", 1, {3, 4, 0}, f, u, r, {0.6f, 0.8f, 0}},
        {"about z, camera below", 1, {0, -2, 7}, f, u, r, {0, -1, 0}},
        {"all axes, camera up ahead", 0, {3, 0, 4}, f, u, r, {0.6f, 0, 0.8f}},
        {"all axes, camera at 3 4", 0, {3, 4, 0}, f, u, r, {0.6f, 0.8f, 0}},
        {"camera axes, level frame", 2, {9, 9, 9}, f, u, r, {0, 0, -1}},
        {"camera axes, flat frame", 2, {9, 9, 9}, f, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}},
        {"mode 3 keeps", 3, {0, 5, 0}, f, u, r, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        KvBillboardNode board;
        board.mFacingMode = c.mode;
        auto child = std::make_unique<KvNode>();
        // One unit out, so a pure turn of the board must leave it at distance 1.
        child->mLocalPosition = KvVector3(1, 0, 0);
        KvNode* childPtr = child.get();
        board.AddChild(std::move(child));
        // Fills the saved rotation that FaceCamera starts from.
        board.UpdateTransform();
        board.mLocalPosition = KvVector3(0, 0, 0);
        // Called directly, so frames that no real camera has can be tried too.
        board.FaceCamera(c.eye, c.forward, c.up, c.right);
        const KvVector3 x = childPtr->GetWorldRotation().Column(0);
        EXPECT_NEAR(x.x, c.expectedX.x, 1e-4f) << c.what;
        EXPECT_NEAR(x.y, c.expectedX.y, 1e-4f) << c.what;
        EXPECT_NEAR(x.z, c.expectedX.z, 1e-4f) << c.what;
        // A rotation, never a shear or a mirror.
        EXPECT_NEAR(childPtr->GetWorldRotation().Determinant(), 1.0f, 1e-4f) << c.what;
        EXPECT_NEAR(childPtr->GetWorldPosition().Length(), 1.0f, 1e-4f) << c.what << ": children updated";
    }
    // Mode 0 with the camera at the node: the zero vector stays as it is, and no number that is not
    // one reaches the children.
    KvBillboardNode board;
    auto child = std::make_unique<KvNode>();
    KvNode* childPtr = child.get();
    board.AddChild(std::move(child));
    board.UpdateTransform();
    board.FaceCamera(KvVector3(0, 0, 0), f, u, r);
    // A NaN in the board's rotation would spread through the matrix product into these values.
    for (float value : childPtr->GetWorldRotation().m) {
        EXPECT_TRUE(std::isfinite(value));
    }
}

TEST_F(LodBillboardTest, SkyBoxFollowsTheCameraAndStopsTheColourClear) {
    KvGeometryObject* sky = mRenderer.GetModelCache()->CreateGeometry();
    sky->mName = "sky.qob";
    sky->BuildBox(50, 50, 50);
    sky->mSubMeshes[0]->SetColorAll(KvColor(0.5f, 0.0f, 0.0f, 1.0f));
    // A quarter turn about z with -1 as its second element, which the draws below must not reset.
    sky->mLocalRotation = KvMatrix33(0, -1, 0, 1, 0, 0, 0, 0, 1);
    // Load finds the model by this registered name, and the checks through sky see what the node
    // does because it uses this same object.
    ASSERT_TRUE(mRenderer.GetModelCache()->RegisterModel(sky));
    KvSkyBoxNode node;
    ASSERT_TRUE(node.Load(KvString("sky.qob")));
    EXPECT_EQ(mRenderer.mClearColorTarget, 0);
    EXPECT_FLOAT_EQ(sky->mSubMeshes[0]->GetColor(3)->r, 1.0f);
    const auto* material = dynamic_cast<KvLayeredMaterial*>(sky->GetMaterial());
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->FindLayer(KvRenderLayer::kDepth), nullptr);
    // Two eyes, so a box placed once and left there would fail.
    for (const KvVector3& eye : {KvVector3(3, 4, 5), KvVector3(-30, 0, 2)}) {
        mCamera.mWorldPosition = eye;
        node.Draw(&mCamera, 0);
        EXPECT_EQ(sky->mWorldPosition, eye);
        EXPECT_FLOAT_EQ(sky->mWorldRotation.m[1], -1.0f) << "its rotation stays";
    }

    // The first load set this to 0; setting it to 1 lets the failed load show that it leaves the
    // flag alone.
    mRenderer.mClearColorTarget = 1;
    KvSkyBoxNode empty;
    EXPECT_FALSE(empty.Load(KvString("missing.qob")));
    EXPECT_EQ(empty.GetChildCount(), 0u);
    EXPECT_EQ(mRenderer.mClearColorTarget, 1);
    empty.Draw(&mCamera, 0);
}

} // namespace
