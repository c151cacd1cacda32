/*
 * Checks how a map's placed models are read, written, chosen by distance and drawn. Each placement
 * is built byte by byte, NodeHead first and then the groups it announces, and Load parses it into
 * the node the fixture owns. The tests then look into its groups and instances directly, or run
 * ChooseLevels or Draw against the fixture's camera, queue and recording renderer. Mode, renderer
 * and material maker are globals, so TearDown puts them back; the last test stands outside the
 * fixture and does so itself.
 */
#include "scene/world/map_geometry_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/geometry_drawer.h"
#include "render/renderer/renderer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// The first model's threshold comes back as the instance's mNearDistance, the second's as its
// mFarDistance.
struct MapModelRef {
    const char* name;
    float threshold;
};

// Encodes the name with the engine's own string writer, so the tests hold no second description of
// the string form.
void AppendName(TsBytes& b, const char* text) {
    KvBinaryWriter out;
    WriteKvString(out, KvString(text));
    for (uint8_t byte : out.Bytes()) {
        b.U8(byte);
    }
}

// An instance form: the placement matrix (rotation and scale rows, then the translation) and
// its models.
void AppendInstance(TsBytes& b, const KvVector3& at, std::vector<MapModelRef> models, float scale = 1.0f) {
    // Three rows with the scale on the diagonal, so without rotation, then the translation. The
    // model count must match the pairs that follow it, or the reader goes out of step.
    b.F32(scale).F32(0).F32(0).F32(0).F32(scale).F32(0).F32(0).F32(0).F32(scale);
    b.F32(at.x).F32(at.y).F32(at.z);
    b.U32(static_cast<uint32_t>(models.size()));
    for (const MapModelRef& m : models) {
        AppendName(b, m.name);
        b.F32(m.threshold);
    }
}

void AppendBox(TsBytes& b, float lo, float hi) {
    b.F32(lo).F32(lo).F32(lo).F32(hi).F32(hi).F32(hi);
}

// A name, an identity placement, a box and the group count. The caller appends that many groups,
// each a box, an instance count and its instances.
TsBytes NodeHead(uint32_t groups) {
    TsBytes b;
    AppendName(b, "props");
    b.F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0);
    AppendBox(b, -100.0f, 100.0f);
    b.U32(groups);
    return b;
}

class MapGeometryNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        // The names the forms may use; gone.qob is left unregistered and so serves as the missing
        // model.
        for (const char* name : {"near.qob", "far.qob", "bush.qob"}) {
            KvGeometryObject* model = mRenderer.GetModelCache()->CreateGeometry();
            model->mName = name;
            model->BuildBox(0.5f, 0.5f, 0.5f);
            model->SetCornerColors(KvColor(1.0f, 0.5f, 0.25f, 1.0f), true);
            ASSERT_TRUE(mRenderer.GetModelCache()->RegisterModel(model));
        }
        mCamera.mSortedQueue = &mQueue;
        mCamera.UpdateTransform();
    }
    void TearDown() override {
        // The node goes first, while the renderer and the other globals it was built under are
        // still set.
        mNode.reset();
        gKvMapLodMode = 0;
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }
    // Replaces the node, so references into the former one end here. mLeft keeps the count of
    // unread bytes: 0 means the form was consumed to its end.
    bool Load(const TsBytes& bytes) {
        mNode = std::make_unique<KvMapGeometryNode>();
        KvBinaryReader in(bytes.Data(), bytes.Size());
        const bool ok = mNode->ReadPlacement(in, 0, 0);
        mLeft = in.Remaining();
        return ok;
    }
    // One group of one instance at distance d straight ahead of the camera.
    KvMapInstance& OneAhead(float d, std::vector<MapModelRef> models) {
        TsBytes b = NodeHead(1);
        AppendBox(b, -100.0f, 100.0f);
        b.U32(1);
        AppendInstance(b, {d, 0, 0}, std::move(models));
        EXPECT_TRUE(Load(b));
        return *mNode->mGroups[0]->mInstances[0];
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    KvCamera mCamera;
    KvSortedDrawQueue mQueue;
    std::unique_ptr<KvMapGeometryNode> mNode;
    size_t mLeft = 0;
};

TEST_F(MapGeometryNodeTest, ThePlacementFormRoundTrips) {
    // Three groups with two instances, none and one. The empty one in the middle shows that a zero
    // count does not shift the group after it.
    TsBytes b = NodeHead(3);
    AppendBox(b, -10.0f, 10.0f);
    b.U32(2);
    AppendInstance(b, {1, 2, 3}, {{"near.qob", 20.0f}, {"far.qob", 60.0f}}, 2.0f);
    AppendInstance(b, {4, 5, 6}, {{"near.qob", 30.0f}});
    AppendBox(b, -5.0f, 5.0f);
    b.U32(0);
    AppendBox(b, 0.0f, 5.0f);
    b.U32(1);
    AppendInstance(b, {7, 8, 9}, {{"bush.qob", 15.0f}});
    ASSERT_TRUE(Load(b)) << mLog.Text();
    EXPECT_EQ(mLeft, 0u);
    ASSERT_EQ(mNode->mGroups.size(), 3u);
    EXPECT_TRUE(mNode->IsMapGeometryNode());
    EXPECT_EQ(mNode->mGroups[0]->mLoaded, 1);
    EXPECT_EQ(mNode->mGroups[1]->mLoaded, 0) << "no instances";
    const KvMapInstance& first = *mNode->mGroups[0]->mInstances[0];
    EXPECT_EQ(first.mModelCount, 2u);
    EXPECT_FLOAT_EQ(first.mNearDistance, 20.0f);
    EXPECT_FLOAT_EQ(first.mFadeEnd, 25.0f);
    EXPECT_FLOAT_EQ(first.mFarDistance, 60.0f);
    EXPECT_EQ(first.mWorldPosition, KvVector3(1, 2, 3));
    EXPECT_FLOAT_EQ(first.mWorldScale, 2.0f);
    EXPECT_TRUE(mNode->mGroups[1]->mInstances.empty());
    // Two instances naming one model share one fade model.
    EXPECT_EQ(mNode->mFadeModels.size(), 3u);
    EXPECT_EQ(first.mFadeModels[0], mNode->mGroups[0]->mInstances[1]->mFadeModels[0]);
    // The 9s are neither expected answer, so the matches below show that both outputs were
    // written.
    uint16_t group = 9, index = 9;
    ASSERT_TRUE(mNode->FindInstance(mNode->mGroups[2]->mInstances[0].get(), group, index));
    EXPECT_EQ(group, 2);
    EXPECT_EQ(index, 0);
    KvMapInstance stranger;
    EXPECT_FALSE(mNode->FindInstance(&stranger, group, index));
    // The record the voxel tests see.
    KvForestInstance& record = mNode->mGroups[0]->mInstances[0]->GetRecord();
    EXPECT_EQ(record.mPosition, KvVector3(1, 2, 3));
    EXPECT_FLOAT_EQ(record.mMatrix.m[0], 2.0f);

    KvBinaryWriter out;
    ASSERT_TRUE(mNode->WritePlacement(out));
    // Comparing whole buffers also covers what no check above reads, such as the boxes.
    EXPECT_EQ(out.Bytes(), b.Bytes());
}

TEST_F(MapGeometryNodeTest, AnInstanceWithMoreThanTwoModelsKeepsTwoAndStaysInStep) {
    TsBytes b = NodeHead(1);
    AppendBox(b, -10.0f, 10.0f);
    b.U32(2);
    // The third model is dropped, yet its name and threshold must still be read, or the second
    // instance would begin at those bytes and get a wrong position and distance.
    AppendInstance(b, {1, 0, 0}, {{"near.qob", 20.0f}, {"far.qob", 60.0f}, {"bush.qob", 90.0f}});
    AppendInstance(b, {2, 0, 0}, {{"bush.qob", 10.0f}});
    ASSERT_TRUE(Load(b));
    EXPECT_EQ(mLeft, 0u);
    const KvMapInstance& first = *mNode->mGroups[0]->mInstances[0];
    EXPECT_EQ(first.mModelCount, 2u);
    EXPECT_FLOAT_EQ(first.mFarDistance, 60.0f);
    EXPECT_EQ(mNode->mGroups[0]->mInstances[1]->mWorldPosition, KvVector3(2, 0, 0));
    EXPECT_FLOAT_EQ(mNode->mGroups[0]->mInstances[1]->mNearDistance, 10.0f);
    EXPECT_TRUE(mLog.Contains("KvMapGeometryNode: an instance names 3 models, the first 2 are kept"));
}

TEST_F(MapGeometryNodeTest, DamagedCountsFailTheRead) {
    // A million groups are announced and no bytes follow; the second form does the same with 500
    // instances.
    TsBytes groups = NodeHead(1000000);
    EXPECT_FALSE(Load(groups));
    TsBytes instances = NodeHead(1);
    AppendBox(instances, -1.0f, 1.0f);
    instances.U32(500);
    EXPECT_FALSE(Load(instances));
    EXPECT_TRUE(mLog.Contains("more than its bytes hold")) << mLog.Text();
    // A model that cannot be found is not damage: the load succeeds and the instance stays with a
    // null model slot, so code that walks mModels must allow for null.
    TsBytes missing = NodeHead(1);
    AppendBox(missing, -1.0f, 1.0f);
    missing.U32(1);
    AppendInstance(missing, {0, 0, 0}, {{"gone.qob", 5.0f}});
    EXPECT_TRUE(Load(missing));
    EXPECT_EQ(mNode->mGroups[0]->mInstances[0]->mModels[0], nullptr);
    EXPECT_TRUE(mLog.Contains("model \"gone.qob\" is not there")) << mLog.Text();
}

// Thresholds are 20 for the near model and 60 for the far one. Mode 0 keeps the near model out to
// 60. Mode 1 fades from near to far just past 20 and shows the far one alone at 30; a lone near
// model simply vanishes past 20. Mode 2 uses the far model already at 22, and a lone model as it
// is.
TEST_F(MapGeometryNodeTest, LevelOfDetailByMode) {
    struct Case {
        uint32_t mode;
        bool twoModels;
        float distance;
        bool visible;
        bool faded;
        uint32_t level;
    } cases[] = {
        {1, false, 19.0f, true, false, 0},  {1, false, 21.0f, false, false, 0},
        {1, false, 24.0f, false, false, 0}, {1, true, 19.0f, true, false, 0},
        {1, true, 22.0f, true, true, 0},    {1, true, 30.0f, true, false, 1},
        {1, true, 61.0f, false, false, 0},  {0, true, 22.0f, true, false, 0},
        {0, true, 59.0f, true, false, 0},   {0, true, 61.0f, false, false, 0},
        {2, true, 22.0f, true, false, 1},   {2, false, 10.0f, true, false, 0},
    };
    for (const Case& c : cases) {
        gKvMapLodMode = c.mode;
        std::vector<MapModelRef> models{{"near.qob", 20.0f}};
        if (c.twoModels) {
            models.push_back({"far.qob", 60.0f});
        }
        // Each case loads a new node, so no level carries over; the queue belongs to the fixture
        // and has to be emptied by hand.
        KvMapInstance& instance = OneAhead(c.distance, models);
        mQueue.Reset();
        mNode->mGroups[0]->ChooseLevels(mCamera, 1.0f);
        const std::string what = "mode " + std::to_string(c.mode) + ", " + std::to_string(c.distance);
        EXPECT_EQ(instance.mVisible, c.visible ? 1 : 0) << what;
        EXPECT_EQ(mQueue.GetCount(), c.faded ? 1u : 0u) << what;
        // While fading, both models are drawn, so no single level is expected.
        if (c.visible && !c.faded) {
            EXPECT_EQ(instance.mLevel, c.level) << what;
        }
    }
}

TEST_F(MapGeometryNodeTest, TheCrossFadeSetsBothAlphas) {
    gKvMapLodMode = 1;
    KvMapInstance& instance = OneAhead(22.0f, {{"near.qob", 20.0f}, {"far.qob", 60.0f}});
    mNode->mGroups[0]->ChooseLevels(mCamera, 1.0f);
    ASSERT_EQ(mQueue.GetCount(), 1u);
    // The fade runs from the near distance of 20 to the fade end of 25: (22 - 20) / (25 - 20) =
    // 0.4.
    EXPECT_FLOAT_EQ(instance.FadeFraction(1.0f), 0.4f);
    instance.DrawDirect(&mCamera, 0);
    const KvSubMesh& farMesh = *instance.mFadeModels[1]->mSubMeshes[0];
    const KvSubMesh& nearMesh = *instance.mFadeModels[0]->mSubMeshes[0];
    // The top byte is alpha: 0.4 * 255 = 102 for the far model and the rest, 0.6 * 255 = 153, for
    // the near one. The lower three bytes must stay as in the instance's own model.
    EXPECT_EQ(farMesh.GetPackedColor(0) >> 24, 102u);
    EXPECT_EQ(nearMesh.GetPackedColor(0) >> 24, 153u);
    EXPECT_EQ(nearMesh.GetPackedColor(0) & 0xFFFFFFu,
              instance.mModels[0]->mSubMeshes[0]->GetPackedColor(0) & 0xFFFFFFu);
}

TEST_F(MapGeometryNodeTest, AGroupWithoutInstancesNeverDraws) {
    TsBytes b = NodeHead(1);
    AppendBox(b, -100.0f, 100.0f);
    b.U32(0);
    ASSERT_TRUE(Load(b));
    mNode->Draw(&mCamera, 0);
    EXPECT_EQ(mNode->mGroups[0]->mVisible, 0);
}

// Instances of one model share their group's batch: the seen ones are one draw call, each
// member's vertices placed by its own instance, and no model draws on its own. With the batches
// gone first, no sub-mesh points at one afterwards.
TEST_F(MapGeometryNodeTest, InstancesOfOneMaterialAndKindDrawInOneBatchDraw) {
    // The drawer's hooks are global and TearDown does not touch them, so the last line of this
    // test clears them.
    KvGeometryDrawer::Install();
    gKvMapLodMode = 0;
    TsBytes b = NodeHead(1);
    AppendBox(b, -100.0f, 100.0f);
    b.U32(3);
    for (float y : {-2.0f, 0.0f, 2.0f}) {
        AppendInstance(b, {10.0f, y, 0.0f}, {{"bush.qob", 50.0f}});
    }
    ASSERT_TRUE(Load(b));
    KvMapDrawGroup& group = *mNode->mGroups[0];
    // Drops whatever loading recorded, so that the calls and counters below come from this one
    // Draw.
    mRenderer.mDevice.mCalls.clear();
    mRenderer.ZeroFrameCounters();
    mNode->Draw(&mCamera, 0);
    ASSERT_EQ(group.mBatches.size(), 1u);
    const KvRenderBatch& batch = *group.mBatches[0];
    EXPECT_EQ(batch.mMemberCount, 3u);
    const auto draws = std::count_if(mRenderer.mDevice.mCalls.begin(), mRenderer.mDevice.mCalls.end(),
                                     [](const std::string& call) { return call.rfind("indexed", 0) == 0; });
    EXPECT_EQ(draws, 1) << "three seen members side by side: one call";
    EXPECT_EQ(mRenderer.mFrameTotals[KvRenderer::kPrimitivesDrawn], 1u);
    // Three boxes of 12 triangles each.
    EXPECT_EQ(mRenderer.mFrameTotals[KvRenderer::kTrianglesDrawn], 36u);
    for (const auto& instance : group.mInstances) {
        EXPECT_TRUE(instance->mModels[0]->mDrawnByOwner);
        EXPECT_TRUE(instance->mModels[0]->mBatches.empty()) << "no batches of its own";
    }
    // The third member's first vertex, from its model's first corner, stands at its instance.
    const KvSubMesh& third = *group.mInstances[2]->mModels[0]->mSubMeshes[0];
    const uint32_t stride = KvVertexStride(batch.mVertexKind);
    float xyz[3];
    // A vertex starts with its position, three floats. The third instance stands at (10, 2, 0),
    // which gives the offsets expected below.
    std::memcpy(xyz, batch.GetVertexData().data() + size_t(batch.mFirstVertex[2]) * stride, sizeof xyz);
    EXPECT_FLOAT_EQ(xyz[0], third.mCorners[0].mPosition->x + 10.0f);
    EXPECT_FLOAT_EQ(xyz[1], third.mCorners[0].mPosition->y + 2.0f);

    // Gathered while the batches stand and checked after their release: a mesh still pointing at
    // one would hold a dangling pointer.
    std::vector<const KvSubMesh*> meshes;
    for (const auto& instance : group.mInstances) {
        meshes.push_back(instance->mModels[0]->mSubMeshes[0].get());
    }
    group.ReleaseBatches();
    for (const KvSubMesh* mesh : meshes) {
        EXPECT_EQ(mesh->mBatch, nullptr);
        EXPECT_EQ(mesh->mBatched, 0u);
    }
    KvGeometryObject::SetRenderHooks(KvGeometryRenderHooks{});
}

// Detail runs opposite to the mode: 2, 1 and 0 give modes 0, 1 and 2. Values outside that range,
// here 7 and -1, give mode 2 as detail 0 does.
TEST(KvMapGeometryDetailTest, TheDetailOptionChoosesTheMode) {
    TsLogCapture log;
    const struct {
        int32_t detail;
        uint32_t mode;
    } cases[] = {{2, 0}, {1, 1}, {0, 2}, {7, 2}, {-1, 2}};
    for (const auto& c : cases) {
        KvSetMapGeometryDetail(c.detail);
        EXPECT_EQ(gKvMapLodMode, c.mode) << c.detail;
    }
    EXPECT_TRUE(log.Contains("KvMapGeometryNode: detail 7 is not 0 to 2")) << log.Text();
    // Back to mode 0, which the fixture's TearDown leaves too, since the mode outlives the test.
    KvSetMapGeometryDetail(2);
}

} // namespace
