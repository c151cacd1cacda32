/*
 * Checks the shatter through the effect manager, first by its data and then by its pixels. Strip
 * builds flat models whose triangle count and facing are known, so fragment counts, spin axes and
 * screen areas can be worked out by hand. The first fixture creates, updates, saves and reloads
 * shatters without a view; the second draws them offscreen and counts lit pixels. Both release all
 * instances at the end, because the batches are static and outlive each test's manager.
 */
#include "effects/catalogue/model_shatter_instance.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/catalogue/effect_manager.h"
#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/batches/triangle_batch.h"
#include "render/materials/layered_material.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/geometry_drawer.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/offscreen_view.h"

namespace {

// A strip of `count` triangles facing `normal` ((0, 0, 1) or (1, 0, 0)), each 1 wide.
std::unique_ptr<KvNode> Strip(uint32_t count, const KvVector3& normal) {
    // The vertices run in a zigzag, two to each unit step: vertex 3 has a = 1 and b = 1. Each
    // triangle uses three vertices in a row, so `count` triangles need count + 2 of them. A strip
    // of 8 therefore has 10 vertices and is 4 units long.
    auto holder = std::make_unique<KvNode>();
    auto* model = new KvGeometryObject();
    holder->AddChild(static_cast<KvTransformObject*>(model));
    const bool flat = normal.z != 0.0f;
    for (uint32_t i = 0; i < count + 2; ++i) {
        const float a = static_cast<float>(i / 2);
        const float b = static_cast<float>(i % 2);
        // A normal along z puts the strip in the xy plane; otherwise it stands in the yz plane at
        // x = 0.
        model->mPositions.push_back(flat ? KvVector3(a, b, 0.0f) : KvVector3(0.0f, a, b));
    }
    model->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
    KvSubMesh& sub = *model->mSubMeshes.front();
    sub.mTexCoordSetCount = 1;
    sub.SetCornerCount(count + 2);
    for (uint32_t k = 0; k < count + 2; ++k) {
        sub.SetVertexIndex(k, k);
    }
    // Corners point at the positions, so the position list must be complete first: growing it
    // afterwards could move what they point to.
    model->PointCorners(sub);
    for (uint32_t t = 0; t < count; ++t) {
        // Wound so that the plane faces the normal asked for.
        if (t % 2 == 0) {
            // Neighbouring triangles in a strip run opposite ways, so the order of the last two
            // corners alternates. Triangle 0 goes (0, 0), (1, 0), (0, 1), which is anticlockwise
            // and faces +z.
            sub.AddTriangle(t, t + 2, t + 1);
        } else {
            sub.AddTriangle(t, t + 1, t + 2);
        }
    }
    // Begin takes the spin axis from the plane of the first triangle, so the planes have to be
    // worked out once the triangles exist.
    KvSubMesh::RecomputeTrianglePlanes(sub);
    return holder;
}

const KvPlane& FirstPlane(const KvNode& holder) {
    return holder.FindFirstDrawable(1)->mSubMeshes[0]->mTriangles[0].mPlane;
}

// Runs without a renderer, so Start adds no cull layer here and nothing is drawn.
class ModelShatterTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFastSqrtTables();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        // Lets a node read from a stream rebuild its particle system child, which the save and
        // reload test depends on.
        KvNode::SetChildReader(ParticleSystem::kTypeCode, &ParticleSystem::ReadNodeChild);
        ASSERT_TRUE(mCatalogue.RegisterAll());
    }
    void TearDown() override {
        // A shatter left live would keep its batch in the static list and upset the batch counts
        // of the next test.
        mCatalogue.ReleaseAllInstances(false);
        gKvMakeSceneMaterial = nullptr;
    }
    // Creates class 0 with no delay, so the first Update starts the shatter. The result is null
    // when Begin refuses the model.
    ModelShatterInstance* Shatter(KvNode* model, KvNode* owner = nullptr) {
        ModelShatterArgs args;
        args.mModel = model;
        args.mOwner = owner;
        return static_cast<ModelShatterInstance*>(mCatalogue.CreateModelShatter(0, args));
    }

    TsLogCapture mLog;
    EffectManager mCatalogue;
};

TEST_F(ModelShatterTest, HalfTheTrianglesBecomeFragmentsFallingSlowlyAboutTheSpinAxis) {
    const struct {
        uint32_t mTriangles;
        uint32_t mFragments;
    } counts[] = {{10, 5}, {1, 0}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.mTriangles);
        auto model = Strip(c.mTriangles, KvVector3(0.0f, 0.0f, 1.0f));
        ModelShatterInstance* shatter = Shatter(model.get());
        ASSERT_NE(shatter, nullptr) << mLog.Text();
        ParticleSystem* system = shatter->GetSystem();
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->mCapacity, c.mFragments);
        EXPECT_EQ(system->mSpawnRecordCount, c.mFragments);
        ASSERT_NE(system->GetEffectMesh(), nullptr);
        EXPECT_EQ(system->GetEffectMesh()->mTriangleCount, c.mFragments);
        EXPECT_FLOAT_EQ(shatter->mTotalLength, 5000.0f);
        for (uint32_t i = 0; i < c.mFragments; ++i) {
            const ParticleSpawnRecord& r = system->mSpawnRecords[i];
            EXPECT_EQ(r.mDirection.x, 0.0f);
            EXPECT_EQ(r.mDirection.y, 0.0f);
            EXPECT_GE(-r.mDirection.z, 0.01f) << "down, between 0.01 and 0.02";
            EXPECT_LE(-r.mDirection.z, 0.02f);
            // This is the rate in the spawn record, which is drawn at random. The live rate comes
            // from the spin period and is checked in the next test.
            EXPECT_GE(r.mValues[0], 3.14159265f / 12.0f - 1e-6f);
            EXPECT_LE(r.mValues[0], 3.14159265f / 6.0f + 1e-6f);
        }
    }
}

TEST_F(ModelShatterTest, TheSpinAxisTurnsAwayFromUpAndEveryFragmentTurnsOnceInFiveSeconds) {
    const struct {
        KvVector3 mNormal;
        KvVector3 mAxis;
    } cases[] = {
        {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
        {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        // Each model is destroyed at the end of its pass while its shatter lives on. That is
        // allowed because the source model is read only in Begin and Start, and both have run by
        // then.
        auto model = Strip(4, c.mNormal);
        // Confirms that the strip really faces the way the case says, as the expected axis follows
        // from it.
        ASSERT_NEAR(FirstPlane(*model).a, c.mNormal.x, 1e-5f);
        ASSERT_NEAR(FirstPlane(*model).c, c.mNormal.z, 1e-5f);
        ModelShatterInstance* shatter = Shatter(model.get());
        ParticleSystem* system = shatter->GetSystem();
        EXPECT_NEAR(system->mSpinAxis.x, c.mAxis.x, 1e-5f);
        EXPECT_NEAR(system->mSpinAxis.y, c.mAxis.y, 1e-5f);
        EXPECT_NEAR(system->mSpinAxis.z, c.mAxis.z, 1e-5f);
        // The first call sets the start time and starts the shatter; the second moves its
        // controller on to 0.1 seconds.
        mCatalogue.Update(0.0f, nullptr);
        mCatalogue.Update(100.0f, nullptr);
        ASSERT_EQ(system->mLiveCount, 2u) << "every fragment flies";
        for (uint32_t i = 0; i < system->mLiveCount; ++i) {
            // The sign is left out because each fragment's sense of turning is random.
            EXPECT_NEAR(std::fabs(system->mSpinRates[i]), 2.0f * 3.14159265f / 5.0f, 1e-4f);
        }
    }
}

TEST_F(ModelShatterTest, TwoShattersOfOneLookShareABatchAndAModelWithoutASubMeshMakesNothing) {
    auto first = Strip(6, KvVector3(0.0f, 0.0f, 1.0f));
    // Three fragments in one shatter and four in the other: the look decides the batch, not the
    // size.
    auto second = Strip(8, KvVector3(0.0f, 0.0f, 1.0f));
    ModelShatterInstance* a = Shatter(first.get());
    ModelShatterInstance* b = Shatter(second.get());
    mCatalogue.Update(0.0f, nullptr);
    ASSERT_EQ(a->mStarted, 1);
    ASSERT_EQ(b->mStarted, 1);
    ASSERT_NE(a->GetBatch(), nullptr);
    EXPECT_EQ(a->GetBatch(), b->GetBatch());
    EXPECT_EQ(ModelShatterInstance::GetBatchCount(), 1);
    EXPECT_EQ(a->GetBatch()->mMembers.size(), 2u);

    // Saved while flying and read back: the fragments are batched again.
    KvBinaryWriter out;
    mCatalogue.WriteInstances(out);
    // Releasing both must empty the batch list, so the batch counted after the reload can only
    // come from ReadFields.
    mCatalogue.ReleaseAllInstances(false);
    EXPECT_EQ(ModelShatterInstance::GetBatchCount(), 0) << "no fragments, no batch";
    KvBinaryReader in(out.Data(), out.Size(), "save");
    ASSERT_TRUE(mCatalogue.ReadInstances(in)) << mLog.Text();
    EXPECT_EQ(mCatalogue.GetPool<ModelShatterInstance>().GetLiveCount(), 2);
    EXPECT_EQ(ModelShatterInstance::GetBatchCount(), 1);
    // The start time of 0 was saved too, so 6000 ms is past the end for both reloaded shatters.
    mCatalogue.Update(6000.0f, nullptr);
    EXPECT_EQ(mCatalogue.GetPool<ModelShatterInstance>().GetLiveCount(), 0) << "gone after 5000 ms";

    mLog.Clear();
    // A drawable with no sub-mesh, so Begin finds the object but has nothing to break.
    KvNode empty;
    empty.AddChild(static_cast<KvTransformObject*>(new KvGeometryObject()));
    EXPECT_EQ(Shatter(&empty), nullptr);
    EXPECT_TRUE(
        mLog.Contains("ModelShatterInstance: the model to shatter has no sub-mesh; no effect is made"))
        << mLog.Text();
    // The refused instance must have gone back to the pool.
    EXPECT_EQ(mCatalogue.GetPool<ModelShatterInstance>().GetLiveCount(), 0);
}

constexpr uint32_t kShatterSide = 64;

class ModelShatterDrawTest : public TsOffscreenViewTest {
protected:
    void SetUp() override {
        InitFastSqrtTables();
        std::string error;
        // The clear colour is opaque black, the value that the pixel count below takes as unlit.
        ASSERT_TRUE(OpenView(kShatterSide, 0xFF000000u, &error)) << error << mLog.Text();
        KvGeometryDrawer::Install();
        KvNode::SetChildReader(ParticleSystem::kTypeCode, &ParticleSystem::ReadNodeChild);
        ASSERT_TRUE(mCatalogue.RegisterAll());
    }
    void TearDown() override {
        mCatalogue.ReleaseAllInstances(false);
        CloseView();
    }
    // Draws one frame from the manager's current state without advancing time, so the caller must
    // call Update first.
    std::vector<uint32_t> DrawFrame(const char* tag) {
        // EXPECT is used because the ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(mRenderer->BeginFrame());
        EXPECT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
        mCatalogue.DrawAll(mCamera.get());
        return ReadFrame(tag);
    }

    TsLogCapture mLog;
    EffectManager mCatalogue;
};

// Two walls of eight triangles facing the camera, side by side, break: the first half of each wall's
// triangles flies as fragments, drawn front and back as they turn, both walls' in one draw call, and
// gone once the five seconds are over. (The emitter's colour ramp paints the fragments white.)
TEST_F(ModelShatterDrawTest, TwoBreakingWallsShowTheirFragmentsInOneDrawTurningBothSidesToTheCamera) {
    // Keeps the models alive until the first Update, when Start copies the layers from them.
    std::vector<std::unique_ptr<KvNode>> walls;
    for (const float side : {-2.0f, 0.0f}) {
        walls.push_back(Strip(8, KvVector3(1.0f, 0.0f, 0.0f)));
        ModelShatterArgs args;
        args.mModel = walls.back().get();
        // The first four of a wall's triangles reach 2 units along y. The fragments of one wall
        // thus begin between -2 and 0 and those of the other between 0 and 2, without overlap.
        args.mPosition = KvVector3(3.0f, side, -0.5f);
        ASSERT_NE(mCatalogue.CreateModelShatter(0, args), nullptr) << mLog.Text();
    }
    mCatalogue.Update(0.0f, mCamera.get());
    mCatalogue.Update(100.0f, mCamera.get());
    ASSERT_EQ(ModelShatterInstance::GetBatchCount(), 1);
    // Counts pixels that differ from the background in the columns from fromX up to but not
    // including toX.
    const auto litIn = [](const std::vector<uint32_t>& pixels, uint32_t fromX, uint32_t toX) {
        int lit = 0;
        for (uint32_t y = 0; y < kShatterSide; ++y) {
            for (uint32_t x = fromX; x < toX; ++x) {
                lit += pixels[y * kShatterSide + x] != 0xFF000000u ? 1 : 0;
            }
        }
        return lit;
    };
    // Turning a fifth of a turn a second from 100 ms: the fronts face the camera at 500 ms, the
    // backs at 3000 ms.
    for (const float t : {500.0f, 3000.0f}) {
        SCOPED_TRACE(t);
        mCatalogue.Update(t, mCamera.get());
        // Zeroed just before the frame, so the total below counts this frame's draws alone.
        mRenderer->ZeroFrameCounters();
        const std::vector<uint32_t> pixels =
            DrawFrame(("shatter_" + std::to_string(static_cast<int>(t))).c_str());
        EXPECT_EQ(mRenderer->mFrameTotals[KvRenderer::kPrimitivesDrawn], 1u) << "both walls in one draw";
        // World +y is screen left: each wall's fragments on its own side of the frame.
        EXPECT_GT(litIn(pixels, 0, kShatterSide / 2), 100);
        EXPECT_GT(litIn(pixels, kShatterSide / 2, kShatterSide), 100);
    }
    // 5200 ms is past the 5000 ms length with no delay, so this call releases both shatters and
    // the next frame must be wholly background.
    mCatalogue.Update(5200.0f, mCamera.get());
    EXPECT_EQ(mCatalogue.GetPool<ModelShatterInstance>().GetLiveCount(), 0);
    EXPECT_EQ(litIn(DrawFrame("shatter_gone"), 0, kShatterSide), 0);
}

} // namespace
