#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "effects/particles/morph_geometry.h"
#include "effects/particles/morph_key.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/images/color.h"
#include "render/materials/material.h"
#include "render/models/model_cache.h"
#include "scene/objects/geometry_object.h"
#include "scene/objects/lod_node.h"
#include "scene/objects/node.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

// The real game drawing off-screen on the sample data, its main camera placed by one frame.
class NodeDrawGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruGameMgr->Start();
        gOruGameMgr->Update();
        mCamera = gOruDisplayMgr->GetMainCamera();
        ASSERT_NE(mCamera, nullptr);
    }

    // Where a point ahead of the camera lands on the screen.
    KvVector3 Ahead(float distance) const { return mCamera->mWorldPosition + distance * mCamera->mDirection; }
    uint32_t PixelAt(const KvVector3& world) const {
        float screen[4];
        mCamera->ProjectToScreen(world, screen);
        return mRenderer->ReadPixel(static_cast<uint32_t>(std::lround(screen[0])),
                                    static_cast<uint32_t>(std::lround(screen[1])));
    }
    void DrawAlone(KvNode& node) {
        node.UpdateTransform();
        node.ComputeWorldBounds();
        mCamera->ApplyToRenderer();
        mRenderer->ZeroFrameCounters();
        node.Draw(mCamera, 0);
    }
    // A cube of one colour that shows from either side.
    std::unique_ptr<KvGeometryObject> Cube(const KvColor& color) const {
        auto cube = std::make_unique<KvGeometryObject>();
        cube->BuildBox(1.0f, 1.0f, 1.0f);
        cube->SetCornerColors(color, true);
        cube->GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
        return cube;
    }

    KvGLRenderer* mRenderer = nullptr;
    KvCamera* mCamera = nullptr;
};

// A node takes its model from the game's model cache and draws it where the node stands: the
// sample box covers the point it is placed at, the node behind the camera draws nothing, and the
// node gives its use of the model back.
TEST_F(NodeDrawGameTest, ANodesCachedModelDrawsWhereTheNodeStands) {
    KvModelCache* cache = mRenderer->GetModelCache();
    const uint32_t models = cache->GetModelCount();
    const uint32_t background = mRenderer->ReadPixel(2, 2);
    {
        KvNode node;
        ASSERT_TRUE(node.LoadModel(KvString("box.qob"), 0)) << mLog.Text();
        node.SetLocalPosition(Ahead(6.0f));
        DrawAlone(node);
        EXPECT_EQ(mRenderer->mFrameTotals[KvRenderer::kModelsDrawn], 1u);
        EXPECT_NE(PixelAt(Ahead(6.0f)), background) << "the box covers its centre";
        EXPECT_EQ(mRenderer->ReadPixel(2, 2), background) << "and not the corner of the screen";
        EXPECT_EQ(cache->GetModelCount(), models + 1);

        node.SetLocalPosition(Ahead(-6.0f));
        DrawAlone(node);
        EXPECT_EQ(mRenderer->mFrameTotals[KvRenderer::kModelsDrawn], 0u) << "behind the camera it is culled";
    }
    EXPECT_EQ(cache->GetModelCount(), models) << "the node held the only use";
    EXPECT_EQ(cache->Find(KvString("box.qob")), nullptr);
}

// A level-of-detail node draws the child whose band holds its size on the screen: the near cube
// is the red level 0, the same node far away the green level 1, never both.
TEST_F(NodeDrawGameTest, ALevelOfDetailNodeDrawsTheLevelItsDistanceSelects) {
    KvLodNode node;
    node.AddChild(Cube(KvColor(1.0f, 0.0f, 0.0f, 1.0f)));
    node.AddChild(Cube(KvColor(0.0f, 1.0f, 0.0f, 1.0f)));
    // The bands split where the node stands 20 units away.
    node.SetLocalPosition(Ahead(20.0f));
    node.UpdateTransform();
    node.ComputeWorldBounds();
    const float e = std::sqrt(DistanceSquaredVector3(mCamera->mAheadPoint, mCamera->mWorldPosition));
    const float window = mCamera->mRightExtent - mCamera->mLeftExtent;
    const float split = 1.0f - (node.mWorldSphere.mRadius * e / 20.0f) / window;
    node.mLevelCount = 2;
    node.mLowerBounds = {-1.0f, split};
    node.mUpperBounds = {split, 2.0f};

    const uint32_t red = 0xFFFF0000u;
    const uint32_t green = 0xFF00FF00u;
    struct Case {
        float distance;
        uint32_t level;
        uint32_t color;
    } cases[] = {{6.0f, 0, red}, {60.0f, 1, green}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        mRenderer->Clear(0);
        node.SetLocalPosition(Ahead(c.distance));
        DrawAlone(node);
        EXPECT_EQ(node.mSelectedLevel, c.level);
        EXPECT_EQ(mRenderer->mFrameTotals[KvRenderer::kModelsDrawn], 1u) << "one level drawn";
        EXPECT_EQ(PixelAt(Ahead(c.distance)), c.color);
    }
}

// The game reads a node stream's morph geometry child as morph geometry: keys, targets and their
// spheres come back, and the stream stays in step for the camera written after it.
TEST_F(NodeDrawGameTest, ANodeStreamCarriesItsMorphGeometryChild) {
    KvNode node;
    auto morph = std::make_unique<KvMorphGeometryObject>();
    morph->mPositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->SetCornerCount(3);
    for (uint32_t k = 0; k < 3; ++k) {
        mesh->SetVertexIndex(k, k);
    }
    morph->PointCorners(*mesh);
    mesh->AddTriangle(0, 1, 2);
    morph->mSubMeshes.push_back(std::move(mesh));
    morph->mTargets = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 4}, {0, 1, 0}}};
    morph->mWeights = {0.0f, 0.0f};
    for (uint32_t target : {0u, 1u}) {
        auto key = std::make_unique<KvMorphKey>();
        key->mWeightCount = 2;
        key->mTime = 10.0f * static_cast<float>(target);
        key->mTarget = target;
        key->mValue = static_cast<float>(target);
        morph->mKeys.push_back(std::move(key));
    }
    node.AddChild(std::move(morph));
    node.AddChild(std::make_unique<KvCamera>());
    KvBinaryWriter out;
    node.Write(out);

    KvNode read;
    KvBinaryReader in(out.Data(), out.Size(), "node");
    ASSERT_TRUE(read.Read(in)) << mLog.Text();
    ASSERT_EQ(read.GetChildCount(), 2u);
    const auto* back = dynamic_cast<const KvMorphGeometryObject*>(read.GetChild(0));
    ASSERT_NE(back, nullptr) << "the child is morph geometry again";
    EXPECT_EQ(back->mKeys.size(), 2u);
    ASSERT_EQ(back->mTargetSpheres.size(), 2u);
    EXPECT_GE(back->mTargetSpheres[1].mRadius, 2.0f) << "the raised target is sized";
    EXPECT_NE(dynamic_cast<const KvCamera*>(read.GetChild(1)), nullptr);
    EXPECT_EQ(in.Remaining(), 0u);
}

} // namespace
