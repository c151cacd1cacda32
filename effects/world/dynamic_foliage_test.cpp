/*
 * Tests the foliage in three steps: reading the helper's name, choosing parts and detail by
 * numbers alone, and drawing real frames off-screen. The drawing fixture swaps in a renderer and a
 * simulation manager with a flat floor, half grass and half stone, and puts the globals back
 * afterwards. Random placement is seeded, and the checks use bounds or ordering where exact
 * positions would matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/world/dynamic_foliage.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "platform/graphics/gl_context.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/png_file.h"
#include "world/primitives/collision_face.h"

namespace {

// Each row isolates one rule of the parser: types clamped from above and below, a name without
// pairs, a model whose weight is missing, and no group at all.
TEST(DynamicFoliageHelper, TheHelpersNameGivesTheTypeAndTheModelWeightPairs) {
    TsLogCapture log;
    const struct {
        const char* mName;
        bool mValid;
        int32_t mType;
        std::vector<std::pair<std::string, float>> mParts;
    } cases[] = {
        {"foliagesetup(5)(grass.qob)(1.0)", true, 2, {{"grass.qob", 1.0f}}},
        {"foliagesetup(-1)(a.qob)(3)(b.qob)(1)", true, 0, {{"a.qob", 3.0f}, {"b.qob", 1.0f}}},
        {"foliagesetup(1)", true, 1, {}},
        {"foliagesetup(1)(a.qob)(2)(b.qob)", true, 1, {{"a.qob", 2.0f}}},
        {"foliagesetup", false, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        // Made anew for each row. The last row expects type 2 because that is the default of
        // HelperSetup, which a failed parse leaves in place.
        DynamicFoliage::HelperSetup setup;
        EXPECT_EQ(DynamicFoliage::ParseHelperName(KvString(c.mName), setup), c.mValid);
        EXPECT_EQ(setup.mType, c.mType);
        EXPECT_EQ(setup.mParts, c.mParts);
    }
    EXPECT_TRUE(
        log.Contains("OruEffectsMgr: Dynamic Foliage helper point is in an invalid format.(foliagesetup)"));
}

// Parts are pushed in by hand with nothing but their running sums, so no model has to load and the
// choice can be tested alone.
TEST(DynamicFoliageParts, PartsArePickedByWeightAndTheDetailSetsHowManyPiecesLive) {
    // FadeAlpha takes its root through FastSqrt, which works from these tables.
    InitFastSqrtTables();
    GetGlobalRandom().Seed(5);
    DynamicFoliage foliage;
    foliage.Setup(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    // Type 1 has 1200 instances at four vertices and six indices each.
    EXPECT_EQ(foliage.mInstances.size(), 1200u);
    EXPECT_EQ(foliage.mVertexCapacity, 4800);
    EXPECT_EQ(foliage.mIndexCapacity, 7200);
    // These are running sums, so the weights behind them are 3 and 1.
    for (const float cumulative : {3.0f, 4.0f}) {
        auto part = std::make_unique<FoliagePart>();
        part->mCumulativeWeight = cumulative;
        foliage.mParts.push_back(std::move(part));
    }
    // AddPart would have kept this total; without it PickPart would draw 0 each time and return
    // the first part.
    foliage.mTotalWeight = 4.0f;
    int first = 0;
    for (int i = 0; i < 4000; ++i) {
        first += foliage.PickPart() == foliage.mParts[0].get() ? 1 : 0;
    }
    // Three quarters of 4000 draws are expected. The standard deviation is about 27, so a margin
    // of 120 is more than four of them.
    EXPECT_NEAR(first, 3000, 120) << "three to one";

    // Set by hand so that the cleared flag below shows SetDetail did it.
    foliage.mPlaced = 1;
    foliage.SetDetail(1);
    EXPECT_EQ(foliage.mInstanceLimit, 600);
    EXPECT_EQ(foliage.mPlaced, 0) << "scattered anew";
    foliage.SetDetail(2);
    EXPECT_EQ(foliage.mInstanceLimit, 1200);
    foliage.SetDetail(0);
    EXPECT_EQ(foliage.mEnabled, 0u);

    // At exactly 14.5 the sloping formula already applies and still gives 255, so there is no step
    // where the fade begins. At 15.5 a third is gone, and 17.5 is the rim.
    const struct {
        float mDistance;
        uint8_t mAlpha;
    } fades[] = {{10.0f, 255}, {14.5f, 255}, {15.5f, 170}, {17.5f, 0}};
    for (const auto& f : fades) {
        EXPECT_EQ(DynamicFoliage::FadeAlpha(f.mDistance * f.mDistance), f.mAlpha) << f.mDistance;
    }
}

// A floor at z = 0 of surface kind 8 ahead of x = 2 and of kind 3 behind it.
class FoliageFloor : public OruDefaultSimulationMgr {
public:
    // Writes the height into the caller's point, as Place expects after probing from far above. A
    // point at exactly x = 2 counts as stone.
    bool FindFloor(KvVector3& point, const KvMaterialRecord*& outMaterial,
                   KvVector3& outNormal) const override {
        point.z = 0.0f;
        outNormal = KvVector3(0.0f, 0.0f, 1.0f);
        outMaterial = point.x > 2.0f ? &mGrass : &mStone;
        return true;
    }
    // The surfaces are members because FindFloor hands out pointers to them that must outlast the
    // call.
    KvMaterialRecord mGrass = SurfaceOfKind(DynamicFoliage::kSurfaceKind);
    KvMaterialRecord mStone = SurfaceOfKind(3);

private:
    static KvMaterialRecord SurfaceOfKind(uint32_t kind) {
        KvMaterialRecord record;
        record.mMaterialId = kind;
        return record;
    }
};

constexpr uint32_t kFoliageSide = 128;
constexpr uint32_t kFoliageBlack = 0xFF000000u;

// Foliage drawn off-screen for a viewer 1.5 above the origin who looks along +x and down a little.
class FoliageDrawTest : public ::testing::Test {
protected:
    // Installs the globals that the foliage reads: gKvRenderer for models, buffers and drawing,
    // and gIOruSimulationMgr for the floor. The previous simulation manager is kept for TearDown.
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        InitFastSqrtTables();
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        ASSERT_NE(context, nullptr) << "no off-screen OpenGL context: " << error;
        mRenderer = std::make_unique<KvGLRenderer>(kFoliageSide, kFoliageSide, context);
        ASSERT_TRUE(mRenderer->Create(nullptr, KvGLRenderer::kOffscreen)) << mLog.Text();
        gKvRenderer = mRenderer.get();
        // Black fails the green test further down, so green pixels can come only from the tufts.
        mRenderer->mClearColor = kFoliageBlack;
        mPrevious = gIOruSimulationMgr;
        gIOruSimulationMgr = &mFloor;
        mCamera = std::make_unique<KvCamera>();
        mCamera->mViewport =
            KvRect(0.0f, static_cast<float>(kFoliageSide), 0.0f, static_cast<float>(kFoliageSide));
        mCamera->mAspect = 1.0f;
        mCamera->mNearClip = 0.1f;
        mCamera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        mCamera->mLocalPosition = KvVector3(0.0f, 0.0f, 1.5f);
        mCamera->mLocalForward = KvVector3(1.0f, 0.0f, -0.15f);
        mCamera->UpdateTransform();
    }
    // A test's own DynamicFoliage is gone before this runs, so it released its buffers while the
    // renderer was alive. gKvRenderer is cleared after the camera and renderer are destroyed and
    // stays set while their destructors run.
    void TearDown() override {
        gIOruSimulationMgr = mPrevious;
        mCamera.reset();
        mRenderer.reset();
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }
    // A green tuft 0.3 wide and 0.4 tall, upright, as the model cache holds it.
    void RegisterTuft(const char* name) {
        KvGeometryObject* tuft = mRenderer->GetModelCache()->CreateGeometry();
        tuft->mName = name;
        // One quad, four corners: the size each piece has room for.
        tuft->mPositions = {
            {0.0f, -0.15f, 0.0f}, {0.0f, 0.15f, 0.0f}, {0.0f, -0.15f, 0.4f}, {0.0f, 0.15f, 0.4f}};
        // With one set of texture coordinates the mesh gets the plain vertex kind that AddPart
        // demands.
        auto mesh = std::make_unique<KvSubMesh>();
        mesh->mTexCoordSetCount = 1;
        mesh->SetCornerCount(4);
        // Corner k uses position k, so the quad keeps four vertices, and its two triangles share
        // the edge from 1 to 2.
        for (uint32_t k = 0; k < 4; ++k) {
            mesh->SetVertexIndex(k, k);
        }
        mesh->AddTriangle(0, 1, 2);
        mesh->AddTriangle(1, 3, 2);
        tuft->mSubMeshes.push_back(std::move(mesh));
        tuft->PointCorners(*tuft->mSubMeshes[0]);
        ASSERT_TRUE(mRenderer->GetModelCache()->RegisterModel(tuft));
    }
    // Draws one frame and returns its pixels row by row, so pixel (x, y) is at y * 128 + x. The
    // viewer stands where the camera is, and because he does not move between calls, a second
    // frame shows the same pieces.
    std::vector<uint32_t> DrawFrame(DynamicFoliage& foliage, const char* tag) {
        EXPECT_TRUE(mRenderer->BeginFrame());
        EXPECT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
        // Zeroed just before the foliage draws, so the counters hold its work alone.
        mRenderer->ZeroFrameCounters();
        foliage.UpdateAndDraw(KvVector3(0.0f, 0.0f, 1.5f), mCamera.get());
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < kFoliageSide; ++y) {
            for (uint32_t x = 0; x < kFoliageSide; ++x) {
                pixels.push_back(mRenderer->ReadPixel(x, y));
            }
        }
        // With this variable set, the frames are also written as images for looking at by eye.
        if (const char* prefix = std::getenv("TESS_FRAME_DUMP")) {
            TsWritePng(std::string(prefix) + tag + ".png", kFoliageSide, kFoliageSide, pixels);
        }
        return pixels;
    }

    TsLogCapture mLog;
    FoliageFloor mFloor;
    IOruSimulationMgr* mPrevious = nullptr;
    std::unique_ptr<KvGLRenderer> mRenderer;
    std::unique_ptr<KvCamera> mCamera;
};

// Draws twice with the same pieces: once with ample room, to check placement, order and colour,
// and once with the vertex room cut down, to check what is left out.
TEST_F(FoliageDrawTest, TuftsStandOnTheGrassAheadFarToNearAndAFullBufferDropsTheNearest) {
    RegisterTuft("tuft.qob");
    GetGlobalRandom().Seed(9);
    DynamicFoliage foliage;
    // The room's light tints the pieces.
    foliage.Setup(2, KvColor(0.2f, 0.8f, 0.2f, 1.0f));
    ASSERT_TRUE(foliage.AddPart(KvString("tuft.qob"), 1.0f));
    // A failed model must leave the parts as they were, which the count of one confirms.
    EXPECT_FALSE(foliage.AddPart(KvString("missing.qob"), 1.0f));
    ASSERT_EQ(foliage.mParts.size(), 1u);
    const FoliagePart& part = *foliage.mParts[0];
    ASSERT_EQ(part.mVertexCount, 4u);
    ASSERT_EQ(part.mIndices.size(), 6u);
    const std::vector<uint32_t> frame = DrawFrame(foliage, "foliage");
    EXPECT_EQ(mRenderer->mFrameCategoryCounters[KvRenderer::kPrimitivesDrawn][2], 1u) << "one draw call";

    // Only the grass grows tufts, and only those ahead are listed, farthest first.
    ASSERT_GT(foliage.mSortList.size(), 20u);
    // Checks the list the draw loop walked: grass positions, with keys that do not grow from one
    // entry to the next.
    for (size_t i = 0; i < foliage.mSortList.size(); ++i) {
        EXPECT_GT(foliage.mSortList[i]->mPosition.x, 2.0f);
        if (i > 0) {
            EXPECT_LE(foliage.mSortList[i]->mSortKey, foliage.mSortList[i - 1]->mSortKey);
        }
    }
    // Instances over stone keep their position but hold no part, so they stay in the array without
    // being drawn.
    for (const FoliageInstance& instance : foliage.mInstances) {
        if (instance.mPosition.x < 2.0f) {
            EXPECT_EQ(instance.mPart, nullptr);
        }
    }
    // Green tufts in the lower half of the picture, where the grass lies; none in the sky above.
    int green = 0;
    int sky = 0;
    for (uint32_t y = 0; y < kFoliageSide; ++y) {
        for (uint32_t x = 0; x < kFoliageSide; ++x) {
            const uint32_t p = frame[y * kFoliageSide + x];
            // Green must be over twice red and above 60. The tint in bytes is 51, 204, 51, so a
            // tuft still passes when partly faded over black.
            const bool isGreen = ((p >> 8) & 0xFF) > 2 * ((p >> 16) & 0xFF) && ((p >> 8) & 0xFF) > 60;
            green += isGreen ? 1 : 0;
            sky += isGreen && y < 30 ? 1 : 0;
        }
    }
    EXPECT_GT(green, 100);
    EXPECT_EQ(sky, 0);

    // A buffer with room for three pieces keeps the three farthest; nothing is written past it.
    foliage.mVertexCapacity = static_cast<int32_t>(3 * part.mVertexCount + 1);
    // The limit is now 13 vertices, while the arrays keep their full size. The count goes 4, 8,
    // 12, and a fourth piece would make 16.
    DrawFrame(foliage, "foliage_full");
    // The list runs far to near and the pieces are equally large, so the three that fit are the
    // farthest, with 12 vertices and 18 indices.
    EXPECT_EQ(foliage.mVertexCount, static_cast<int32_t>(3 * part.mVertexCount));
    EXPECT_EQ(foliage.mIndexCount, static_cast<int32_t>(3 * part.mIndices.size()));
}

} // namespace
