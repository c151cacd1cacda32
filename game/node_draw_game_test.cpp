#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "animation/nodes/animated_node.h"
#include "display/oru_display_mgr.h"
#include "effects/particles/morph_geometry.h"
#include "effects/particles/spline_weight_key.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/images/color.h"
#include "render/materials/material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "scene/files/anm_loader.h"
#include "scene/objects/billboard_node.h"
#include "scene/objects/lod_node.h"
#include "scene/objects/node.h"
#include "scene/world/sky.h"
#include "scene/world/sky_box_node.h"
#include "testsupport/game/frame_dump.h"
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

    // The camera stands at `eye` and looks at `target`, world z up.
    void LookAt(const KvVector3& eye, const KvVector3& target) {
        mCamera->mLocalPosition = eye;
        mCamera->mLocalRotation = KvMatrix33();
        mCamera->mLocalForward = target - eye;
        mCamera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        mCamera->UpdateTransform();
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

// A triangle whose second corner the second morph target raises to (0, 0, 4), with two keys.
std::unique_ptr<KvMorphGeometryObject> MorphTriangle() {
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
        auto key = std::make_unique<KvSplineWeightKey>();
        key->mWeightCount = 2;
        key->mTime = 10.0f * static_cast<float>(target);
        key->mWeightIndex = target;
        key->mValue = static_cast<float>(target);
        morph->mKeys.push_back(std::move(key));
    }
    return morph;
}

// The game reads a node stream's morph geometry child as morph geometry: keys, targets and their
// spheres come back, and the stream stays in step for the camera written after it.
TEST_F(NodeDrawGameTest, ANodeStreamCarriesItsMorphGeometryChild) {
    KvNode node;
    auto morph = MorphTriangle();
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

// A billboard turns its flat square towards the camera wherever the camera stands: seen from in
// front, from the side and from above at a slant, the square covers the same shape around its
// centre. Unturned, the side view would see it edge on.
TEST_F(NodeDrawGameTest, ABillboardKeepsFacingTheCameraFromEverySide) {
    const KvVector3 at(0.0f, 0.0f, 30.0f);
    KvBillboardNode node;
    // A square 1 unit across in the node's y-z plane, the node's x axis its facing.
    auto square = std::make_unique<KvGeometryObject>();
    square->BuildBox(0.01f, 0.5f, 0.5f);
    square->SetCornerColors(KvColor(0.0f, 0.0f, 1.0f, 1.0f), true);
    square->GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
    node.AddChild(std::move(square));
    node.SetLocalPosition(at);
    const uint32_t blue = 0xFF0000FFu;
    const KvVector3 eyes[] = {at + KvVector3(10.0f, 0.0f, 0.0f), at + KvVector3(0.0f, 10.0f, 0.0f),
                              at + KvVector3(-6.0f, 6.0f, 5.0f)};
    for (const KvVector3& eye : eyes) {
        SCOPED_TRACE(testing::Message() << "eye " << eye.x << " " << eye.y << " " << eye.z);
        LookAt(eye, at);
        mRenderer->Clear(0);
        const uint32_t background = mRenderer->ReadPixel(2, 2);
        ASSERT_NE(background, blue);
        DrawAlone(node);
        EXPECT_EQ(PixelAt(at), blue);
        for (const KvVector3& axis : {mCamera->mRightAxis, mCamera->mUp}) {
            for (float side : {-1.0f, 1.0f}) {
                EXPECT_EQ(PixelAt(at + (side * 0.35f) * axis), blue) << "inside the square";
                EXPECT_EQ(PixelAt(at + (side * 0.8f) * axis), background) << "beyond its edge";
            }
        }
    }
}

// The sample sky box: once loaded, the renderer stops clearing colour; the sky is drawn first
// around the camera and fills the whole background, and a box drawn after it shows in front
// whatever the depths, since the sky neither tests nor writes depth. Moving the camera takes the
// sky with it, unturned.
TEST_F(NodeDrawGameTest, TheSampleSkyBoxFillsTheBackgroundBehindABox) {
    mRenderer->Clear(0);
    const uint32_t cleared = mRenderer->ReadPixel(2, 2);
    KvSkyBoxNode sky;
    ASSERT_TRUE(sky.Load(KvString("sky.qob"))) << mLog.Text();
    EXPECT_EQ(mRenderer->mClearColorTarget, 0u);
    for (const auto& mesh : sky.FindFirstDrawable(1)->mSubMeshes) {
        EXPECT_EQ(mesh->GetPackedColor(0), 0xFFFFFFFFu) << "every sub-mesh is white";
    }
    KvNode box;
    ASSERT_TRUE(box.LoadModel(KvString("box.qob"), 0)) << mLog.Text();
    const KvVector3 eyes[] = {KvVector3(0.0f, 0.0f, 0.0f), KvVector3(20.0f, -5.0f, 3.0f)};
    for (const KvVector3& eye : eyes) {
        SCOPED_TRACE(eye.x);
        LookAt(eye, eye + KvVector3(1.0f, 0.0f, 0.0f));
        mCamera->ApplyToRenderer();
        sky.Draw(mCamera, 0);
        const KvGeometryObject* model = sky.FindFirstDrawable(1);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->mWorldPosition, eye) << "the sky stands at the eye";
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(model->mWorldRotation.m[i], KvMatrix33().m[i]) << "and is not turned";
        }
        // The sky is textured: each place has its own colour, and none is the cleared one.
        const uint32_t skyPixel = mRenderer->ReadPixel(2, 2);
        EXPECT_NE(skyPixel, cleared) << "the sky covers the corner of the screen";
        EXPECT_NE(mRenderer->ReadPixel(637, 477), cleared) << "and the opposite one";
        const KvVector3 ahead = eye + KvVector3(6.0f, 0.0f, 0.0f);
        const uint32_t skyAhead = PixelAt(ahead);
        EXPECT_NE(skyAhead, cleared);

        box.SetLocalPosition(ahead);
        box.UpdateTransform();
        box.ComputeWorldBounds();
        box.Draw(mCamera, 0);
        EXPECT_NE(PixelAt(ahead), skyAhead) << "the box shows in front of it";
        EXPECT_EQ(mRenderer->ReadPixel(2, 2), skyPixel);
    }
}

// The game's display hands out model nodes: a model file's node holds the cache's model and
// draws it, a missing file gives none and says so, a character model is not its to give, and
// nodes hung under one another go in either order of release without either destroying the
// other.
TEST_F(NodeDrawGameTest, TheDisplayHandsOutModelNodesAndTakesThemBackInAnyOrder) {
    KvModelCache* cache = mRenderer->GetModelCache();
    const uint32_t models = cache->GetModelCount();
    EXPECT_EQ(gIOruDisplayMgr->LoadPobModel(KvString("missing.qob")), nullptr);
    EXPECT_TRUE(mLog.Contains("KvNode: Could not load model missing.qob"));
    mLog.Clear();
    EXPECT_EQ(gIOruDisplayMgr->LoadPobModel(KvString("soldier_woodland.kvm")), nullptr);
    EXPECT_EQ(mLog.Text(), "") << "no failed load";

    const uint32_t nodes = gOruDisplayMgr->GetModelNodeCount();
    for (bool childFirst : {true, false}) {
        SCOPED_TRACE(childFirst);
        IKvNode* boxNode = gIOruDisplayMgr->LoadPobModel(KvString("box.qob"));
        ASSERT_NE(boxNode, nullptr) << mLog.Text();
        IKvNode* item = gIOruDisplayMgr->LoadPobModel(KvString("mounts.qob"));
        ASSERT_NE(item, nullptr) << mLog.Text();
        boxNode->AddChild(item);
        auto* node = dynamic_cast<KvNode*>(boxNode);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetChild(0), cache->Find(KvString("box.qob")));
        EXPECT_EQ(node->GetChild(1), dynamic_cast<KvNode*>(item)) << "hung below it";
        node->SetLocalPosition(Ahead(6.0f));
        mRenderer->Clear(0);
        const uint32_t background = mRenderer->ReadPixel(2, 2);
        DrawAlone(*node);
        EXPECT_NE(PixelAt(Ahead(6.0f)), background) << "the node shows its model";

        gIOruDisplayMgr->ReleaseModelNode(childFirst ? item : boxNode);
        gIOruDisplayMgr->ReleaseModelNode(childFirst ? boxNode : item);
        EXPECT_EQ(gOruDisplayMgr->GetModelNodeCount(), nodes);
        EXPECT_EQ(cache->GetModelCount(), models) << "the model went back to the cache";
    }
    KvNode stranger;
    gIOruDisplayMgr->ReleaseModelNode(&stranger);
    EXPECT_TRUE(
        mLog.Contains("OruDisplayMgr::ReleaseModelNode: a node not made by the display is left alone"));
}

// The woodland's sample sky in the running game: its box fills the screen's corners and its sun
// quad covers the point the sun's mount point names, seen straight on.
TEST_F(NodeDrawGameTest, TheSampleSkyDrawsItsBoxAndItsSunWhereTheSunPointLies) {
    mRenderer->Clear(0);
    const uint32_t cleared = mRenderer->ReadPixel(2, 2);
    KvSky sky;
    ASSERT_TRUE(sky.Load(KvString("sky_overcast.sky"), 0, 0, 0, 0, 1.0f, 1.0f)) << mLog.Text();
    ASSERT_EQ(sky.mBody, KvSky::kSun);
    // The sample sun stands at (30, -20, 35) from the centre: the camera looks straight at it.
    const KvVector3 eye(0.0f, 0.0f, 0.0f);
    LookAt(eye, KvVector3(30.0f, -20.0f, 35.0f));
    mCamera->ApplyToRenderer();
    sky.Draw(mCamera, 0);
    TsDumpFrame(*mRenderer, "sky");
    const uint32_t sun = PixelAt(KvVector3(30.0f, -20.0f, 35.0f));
    // The sun adds its glow's colour to the sky behind it: at least that bright in every channel.
    EXPECT_GE(static_cast<int>((sun >> 16) & 0xFF), 252) << std::hex << sun;
    EXPECT_GE(static_cast<int>((sun >> 8) & 0xFF), 237) << std::hex << sun;
    EXPECT_GE(static_cast<int>(sun & 0xFF), 197) << std::hex << sun;
    const uint32_t corner = mRenderer->ReadPixel(2, 2);
    EXPECT_NE(corner, cleared) << "the box fills the background";
    EXPECT_NE(corner, sun);
    // Four units across at 55 away: a pixel well off the quad is sky again.
    EXPECT_NE(PixelAt(KvVector3(30.0f, -20.0f, 35.0f) + 12.0f * mCamera->mRightAxis), sun);
}

// The sample sky's cloud layer seen from the ground: straight up, white puffs over the sky with
// clear sky between them and nowhere darker than the bare sky; towards the layer's rim, the cover
// thins to nothing, so the square the layer lies on shows no edge.
TEST_F(NodeDrawGameTest, TheSampleCloudLayerShowsPuffsOverTheSkyAndNoEdgeAtItsRim) {
    KvSky sky;
    ASSERT_TRUE(sky.Load(KvString("sky_overcast.sky"), 0, 0, 0, 0, 1.0f, 1.0f)) << mLog.Text();
    ASSERT_NE(sky.mCloudNode, nullptr);
    ASSERT_NE(sky.mCloudTexture, nullptr) << "the layer wears its own picture";
    // Each frame twice, with the clouds and with the bare sky behind them, pixel for pixel.
    auto draw = [&](bool clouds, const char* tag) {
        KvNode* layer = sky.mCloudNode;
        if (!clouds) {
            sky.mCloudNode = nullptr;
        }
        mRenderer->Clear(0);
        mCamera->ApplyToRenderer();
        sky.Draw(mCamera, 0);
        sky.mCloudNode = layer;
        TsDumpFrame(*mRenderer, tag);
        std::vector<uint32_t> frame;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                frame.push_back(mRenderer->ReadPixel(x, y));
            }
        }
        return frame;
    };
    auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
    // How much brighter the clouded pixel is than the bare one, over the three channels: a white
    // puff takes some blue from a deep blue sky but gives more red and green.
    auto gain = [&](uint32_t clouded, uint32_t bare) {
        int sum = 0;
        for (int shift : {16, 8, 0}) {
            sum += channel(clouded, shift) - channel(bare, shift);
        }
        return sum;
    };
    auto largest = [&](uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift : {16, 8, 0}) {
            most = std::max(most, std::abs(channel(a, shift) - channel(b, shift)));
        }
        return most;
    };

    // The layer lies 29 units up; the camera stands under its centre and looks up.
    LookAt(KvVector3(0.0f, 0.0f, 0.0f), KvVector3(0.0f, 0.001f, 30.0f));
    const std::vector<uint32_t> up = draw(true, "clouds_up");
    const std::vector<uint32_t> upBare = draw(false, "clouds_up_bare");
    int puffs = 0;
    int gaps = 0;
    int darker = 0;
    for (size_t i = 0; i < up.size(); ++i) {
        const int g = gain(up[i], upBare[i]);
        puffs += g >= 90 ? 1 : 0;
        gaps += largest(up[i], upBare[i]) <= 8 ? 1 : 0;
        darker += g < -3 ? 1 : 0;
    }
    const int total = static_cast<int>(up.size());
    EXPECT_GT(puffs, total / 10) << "white puffs cover a good part of the sky overhead";
    EXPECT_GT(gaps, total / 20) << "with clear sky between them";
    EXPECT_EQ(darker, 0) << "white blended over the sky never darkens it";

    // Towards the rim of the layer, straight out along x: the points just inside and outside
    // the rim, and the whole line across it, show the sky as it is.
    const KvVector3 rim(45.0f, 0.0f, 29.0f);
    LookAt(KvVector3(0.0f, 0.0f, 0.0f), rim);
    const std::vector<uint32_t> out = draw(true, "clouds_rim");
    const std::vector<uint32_t> outBare = draw(false, "clouds_rim_bare");
    auto at = [&](const std::vector<uint32_t>& frame, const KvVector3& world) {
        float screen[4];
        mCamera->ProjectToScreen(world, screen);
        const auto x = static_cast<size_t>(std::clamp(std::lround(screen[0]), 0L, 639L));
        const auto y = static_cast<size_t>(std::clamp(std::lround(screen[1]), 0L, 479L));
        return frame[y * 640 + x];
    };
    for (float offset : {-6.0f, -3.0f, -1.0f, 1.0f, 3.0f}) {
        for (float side : {-20.0f, 0.0f, 20.0f}) {
            const KvVector3 point(45.0f + offset, side, 29.0f);
            EXPECT_LE(largest(at(out, point), at(outBare, point)), 6)
                << "the cover is gone near the rim, " << offset << " from it at " << side;
        }
    }
    EXPECT_LE(largest(at(out, rim - KvVector3(1.0f, 0.0f, 0.0f)), at(out, rim + KvVector3(1.0f, 0.0f, 0.0f))),
              6)
        << "just inside and outside the rim look alike";
}

// The training mission's crate as the game loads it: the display reads the POB file into a node
// tree, the lid an animated node that the crate's animation file moves, and the crate draws.
TEST_F(NodeDrawGameTest, TheSampleCrateLoadsAsANodeTreeAndItsAnimationMovesTheLid) {
    IKvNode* loaded = gIOruDisplayMgr->LoadPobModel(KvString("\\data\\objects\\crate.pob"));
    ASSERT_NE(loaded, nullptr) << mLog.Text();
    auto* crate = dynamic_cast<KvNode*>(loaded);
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(crate->mName.EqualsChars("crate"));
    EXPECT_EQ(crate->FindFirstDrawable(0), mRenderer->GetModelCache()->Find(KvString("crate_box")));
    auto* lid = dynamic_cast<AnimatedNode*>(crate->FindNodeByName(KvString("crate_lid")));
    ASSERT_NE(lid, nullptr) << "the game makes animated nodes for the reader";
    ANMLoader animation;
    ASSERT_TRUE(animation.Load(KvFileName("crate.anm"), crate)) << mLog.Text();
    EXPECT_EQ(lid->GetPositionKeyCount(), 2u);

    mRenderer->Clear(0);
    const uint32_t background = mRenderer->ReadPixel(2, 2);
    crate->SetLocalPosition(Ahead(6.0f));
    DrawAlone(*crate);
    TsDumpFrame(*mRenderer, "crate");
    EXPECT_NE(PixelAt(Ahead(6.0f)), background) << "the crate shows";
    gIOruDisplayMgr->ReleaseModelNode(loaded);

    // The crate as a ROB model, through the model cache by its bare name.
    KvModelCache* cache = mRenderer->GetModelCache();
    KvGeometryObject* rob = cache->AcquireModel(KvString("crate.rob"), 0);
    ASSERT_NE(rob, nullptr) << mLog.Text();
    EXPECT_EQ(rob->mPositions.size(), 8u);
    EXPECT_EQ(rob->GetSubMeshCount(), 1u);
    cache->ReleaseModel(rob);
}

// A node copy in the game makes its morph child through the game's model cache: morph geometry
// again, with its keys and its target spheres computed, held by the cache until the copy goes.
TEST_F(NodeDrawGameTest, ANodeCopyMakesItsMorphChildInTheModelCache) {
    KvModelCache* cache = mRenderer->GetModelCache();
    const uint32_t models = cache->GetModelCount();
    KvNode node;
    node.AddChild(MorphTriangle());
    {
        std::unique_ptr<KvNode> copy = node.Clone();
        ASSERT_EQ(copy->GetChildCount(), 1u) << mLog.Text();
        const auto* morph = dynamic_cast<const KvMorphGeometryObject*>(copy->GetChild(0));
        ASSERT_NE(morph, nullptr) << "the copy is morph geometry";
        EXPECT_TRUE(cache->Owns(morph));
        EXPECT_EQ(cache->GetModelCount(), models + 1);
        EXPECT_EQ(morph->mKeys.size(), 2u);
        ASSERT_EQ(morph->mTargetSpheres.size(), 2u);
        EXPECT_GE(morph->mTargetSpheres[1].mRadius, 2.0f) << "the raised target is sized";
        EXPECT_GT(morph->mLocalSphere.mRadius, 0.0f) << "its bounds are computed";
    }
    EXPECT_EQ(cache->GetModelCount(), models) << "the copy gave its child back";
}

} // namespace
