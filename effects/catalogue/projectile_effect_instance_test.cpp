/*
 * Drives a real EffectManager with chosen times and reads back the quad that a tracer builds. The
 * first Update a tracer sees only records its start time, so each test spends one Update on that
 * before the one it measures. The tests cover corner positions, the end of life, a start node that
 * moves and goes, lines without speed or length, and a save and load. The renderer and the
 * material factory are globals, which SetUp points at test versions and TearDown clears.
 */
#include "effects/catalogue/projectile_effect_instance.h"

#include <memory>

#include <gtest/gtest.h>

#include "effects/catalogue/effect_manager.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// A catalogue over fake textures: the tracer's class has one frame over 1000 ms.
class TracerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both globals are set before the catalogue is built and loaded, so whatever it makes
        // finds the fake textures.
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mRenderer.Create(nullptr, 0);
        mRenderer.UseFakeTextures();
        gKvRenderer = &mRenderer;
        mCatalogue = std::make_unique<EffectManager>();
        ASSERT_TRUE(mCatalogue->RegisterAll());
        mCatalogue->LoadSharedResources();
        mCamera.mWorldPosition = KvVector3(50.0f, 10.0f, 0.0f);
    }

    void TearDown() override {
        // The catalogue goes first, while gKvRenderer still points at a live renderer; in the
        // other order its destructor would run with a null one.
        mCatalogue.reset();
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }

    // From (0, 0, 0) to (100, 0, 0) at 100 units a second: a travel time of 1000 ms.
    ProjectileEffectInstance* Create(IKvNode* startNode = nullptr, KvVector3 start = KvVector3()) {
        ProjectileEffectArgs args;
        args.mStart = start;
        args.mEnd = KvVector3(100.0f, 0.0f, 0.0f);
        args.mStartNode = startNode;
        args.mSpeed = 100.0f;
        return static_cast<ProjectileEffectInstance*>(mCatalogue->CreateProjectileEffect(0, args));
    }

    // The pointer may belong to a tracer already released, so tests ask this before they read its
    // fields.
    bool IsLive(const ProjectileEffectInstance* tracer) {
        return mCatalogue->GetPool<ProjectileEffectInstance>().IsLive(tracer);
    }

    // Corners 0 and 3 are at the trailing end, 1 and 2 at the leading end. The quad must exist,
    // which takes a second Update.
    static const KvVector3& Corner(const ProjectileEffectInstance& tracer, int k) {
        return tracer.mQuadMesh->mPositions[static_cast<size_t>(k)];
    }

    TsRecordingRenderer mRenderer;
    std::unique_ptr<EffectManager> mCatalogue;
    KvCamera mCamera;
};

void ExpectNear(const KvVector3& actual, const KvVector3& expected, float within) {
    EXPECT_NEAR(actual.x, expected.x, within);
    EXPECT_NEAR(actual.y, expected.y, within);
    EXPECT_NEAR(actual.z, expected.z, within);
}

// The streak is a quad of 2.5 by 0.25 centred on its head, across the line and across the view,
// full grown a hundredth of its frame period after it starts.
TEST_F(TracerTest, TheStreakRunsAlongTheLineFacingTheCamera) {
    // At 500 ms the head is at x = 50, so half the length, 1.25, gives 48.75 and 51.25. The small
    // remainders fit a start point shifted by 0.0001 on each axis: half way along, half of it is
    // left, 0.00005, and at 5 ms 0.995 of it, 0.0000995.
    const struct {
        float mElapsed;
        KvVector3 mEye;
        KvVector3 mCorners[4];
    } cases[] = {
        {500.0f,
         KvVector3(50.0f, 10.0f, 0.0f),
         {KvVector3(48.75005f, 0.00005f, 0.12505f), KvVector3(51.25005f, 0.00005f, 0.12505f),
          KvVector3(51.25005f, 0.00005f, -0.12495f), KvVector3(48.75005f, 0.00005f, -0.12495f)}},
        // Half grown: half as long around a head one two-hundredth of the way along.
        {5.0f,
         KvVector3(50.0f, 10.0f, 0.0f),
         {KvVector3(0.5001f - 0.625f, 0.0000995f, 0.1250995f),
          KvVector3(0.5001f + 0.625f, 0.0000995f, 0.1250995f),
          KvVector3(0.5001f + 0.625f, 0.0000995f, -0.1249005f),
          KvVector3(0.5001f - 0.625f, 0.0000995f, -0.1249005f)}},
        // Seen from the other side of the line, the side axis turns round.
        {500.0f,
         KvVector3(50.0f, -10.0f, 0.0f),
         {KvVector3(48.75005f, 0.00005f, -0.12495f), KvVector3(51.25005f, 0.00005f, -0.12495f),
          KvVector3(51.25005f, 0.00005f, 0.12505f), KvVector3(48.75005f, 0.00005f, 0.12505f)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "e " << c.mElapsed << " eye y " << c.mEye.y);
        ProjectileEffectInstance* tracer = Create();
        EXPECT_FLOAT_EQ(tracer->mTravelTime, 1000.0f);
        mCamera.mWorldPosition = c.mEye;
        // Starting at 2000 rather than 0 shows that elapsed time counts from the first update.
        mCatalogue->Update(2000.0f, &mCamera);
        EXPECT_EQ(tracer->mQuadMesh, nullptr) << "the first update only notes the time";
        mCatalogue->Update(2000.0f + c.mElapsed, &mCamera);
        ASSERT_NE(tracer->mQuadMesh, nullptr);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            ExpectNear(Corner(*tracer, k), c.mCorners[k], 0.00001f);
        }
        // The triangles' normals turn with the side axis, so an eye at y = 10 expects +1 and one
        // at y = -10 expects -1.
        const float facing = c.mEye.y > 0.0f ? 1.0f : -1.0f;
        for (const KvMeshTriangle& triangle : tracer->mQuadMesh->mSubMeshes.front()->mTriangles) {
            ExpectNear(KvVector3(triangle.mPlane.a, triangle.mPlane.b, triangle.mPlane.c),
                       KvVector3(0.0f, facing, 0.0f), 0.00001f);
        }
        EXPECT_TRUE(tracer->mQuadMesh->mSorted) << "drawn through the queue";
        // The queue measures it from here.
        ExpectNear(tracer->mQuadMesh->mWorldSphere.mCenter, (c.mCorners[0] + c.mCorners[2]) * 0.5f, 0.001f);
        // The next case goes back to time 2000, so no tracer of this one may be left to step.
        mCatalogue->ReleaseAllInstances(false);
    }
}

TEST_F(TracerTest, AtItsTravelTimeTheHeadIsBackAtTheStartAndJustAfterTheTracerIsGone) {
    ProjectileEffectInstance* tracer = Create();
    mCatalogue->Update(0.0f, &mCamera);
    // Elapsed equals the travel time here, so the position has wrapped to the start while the
    // tracer still lives; it ends only once the time is exceeded. Corners 0 and 1 share one x
    // because the growth has started over too, leaving no length.
    mCatalogue->Update(1000.0f, &mCamera);
    ASSERT_TRUE(IsLive(tracer));
    EXPECT_NEAR(Corner(*tracer, 0).x, 0.0001f, 0.00001f);
    EXPECT_NEAR(Corner(*tracer, 1).x, 0.0001f, 0.00001f);
    mCatalogue->Update(1000.5f, &mCamera);
    EXPECT_FALSE(IsLive(tracer));
}

TEST_F(TracerTest, AStartNodeCarriesTheLineWithItUntilItGoes) {
    auto node = std::make_unique<KvNode>();
    node->mEffectOwnerId = 3;
    node->SetLocalPosition(KvVector3(0.0f, 0.0f, 0.0f));
    node->UpdateTransform();
    mCatalogue->AddOwner(node.get());
    ProjectileEffectInstance* tracer = Create(node.get());
    mCatalogue->Update(0.0f, &mCamera);
    // The line is now about 101.98 long, which at 100 a second would take 1019.8 ms; the travel
    // time below must still be 1000.
    node->SetLocalPosition(KvVector3(0.0f, 0.0f, 20.0f));
    node->UpdateTransform();
    mCatalogue->Update(500.0f, &mCamera);
    EXPECT_EQ(tracer->mStartPoint, KvVector3(0.0f, 0.0f, 20.0f));
    EXPECT_FLOAT_EQ(tracer->mTravelTime, 1000.0f) << "fixed when it was made";

    // The owner is removed while the node still exists, so the tracer can keep the last position
    // and drop its pointer before the node is destroyed.
    mCatalogue->RemoveOwner(node.get());
    node.reset();
    mCatalogue->Update(600.0f, &mCamera);
    ASSERT_TRUE(IsLive(tracer));
    EXPECT_EQ(tracer->mStartPoint, KvVector3(0.0f, 0.0f, 20.0f)) << "where the node last stood";
}

TEST_F(TracerTest, NoSpeedNeverArrivesAndOneStartAndEndPointEndsAtOnce) {
    ProjectileEffectArgs still;
    still.mEnd = KvVector3(10.0f, 0.0f, 0.0f);
    auto* waiting = static_cast<ProjectileEffectInstance*>(mCatalogue->CreateProjectileEffect(0, still));
    ProjectileEffectArgs point;
    point.mStart = point.mEnd = KvVector3(5.0f, 5.0f, 5.0f);
    point.mSpeed = 150.0f;
    auto* instant = static_cast<ProjectileEffectInstance*>(mCatalogue->CreateProjectileEffect(0, point));
    mCatalogue->Update(0.0f, &mCamera);
    // Start and end coincide, so one millisecond is already past the travel time.
    mCatalogue->Update(1.0f, &mCamera);
    EXPECT_FALSE(IsLive(instant));
    // A long wait shows that the tracer without speed does not expire, and the finite corners that
    // its endless trip puts no NaN or infinity into the quad.
    mCatalogue->Update(100000.0f, &mCamera);
    ASSERT_TRUE(IsLive(waiting));
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(std::isfinite(Corner(*waiting, k).x)) << k;
    }
}

TEST_F(TracerTest, AnEnabledTracerIsSavedAndReadBackWithItsQuad) {
    ProjectileEffectInstance* tracer = Create();
    tracer->SetEnabled(1);
    mCatalogue->Update(0.0f, &mCamera);
    mCatalogue->Update(500.0f, &mCamera);
    KvBinaryWriter out;
    mCatalogue->WriteInstances(out);
    const std::vector<uint8_t> bytes = out.Take();
    // The original is released first, so the single live tracer found below can only come from the
    // stream.
    mCatalogue->ReleaseAllInstances(false);
    KvBinaryReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(mCatalogue->ReadInstances(in));
    const EffectLiveList& live = mCatalogue->GetPool<ProjectileEffectInstance>().GetLive();
    ASSERT_EQ(live.GetCount(), 1);
    auto* read = static_cast<ProjectileEffectInstance*>(live.Begin());
    ASSERT_NE(read->mQuadMesh, nullptr);
    EXPECT_FLOAT_EQ(read->mTravelTime, 1000.0f);
    EXPECT_EQ(read->mFrames.size(), 1u);
    // The clock carries on from the saved start time: at 750 ms the head is at 75 and the trailing
    // corner 1.25 behind it.
    mCatalogue->Update(750.0f, &mCamera);
    EXPECT_NEAR(Corner(*read, 0).x, 75.0f - 1.25f, 0.001f);
}

} // namespace
