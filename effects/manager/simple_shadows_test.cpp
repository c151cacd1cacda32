/*
 * Checks what the effects manager makes of queued shadow requests, with a recording renderer in
 * place of a real one. The tests queue foot or vehicle shadows, call DrawWorldEffects to consume
 * them, then read the queues, the strip geometry, the projector or the log of device calls.
 * Requests are kept only while the manager's resources are loaded, so the fixture loads them
 * before a test starts. It also points globals at its own members, so set-up and tear-down have to
 * stay paired.
 */
#include "effects/manager/simple_shadows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "effects/catalogue/projectile_light_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/geometry_drawer.h"
#include "scene/objects/node.h"
#include "testsupport/render/recording_renderer.h"

namespace {

class ShadowQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        gKvRenderer = &mRenderer;
        mRenderer.Create(nullptr, 0);
        ASSERT_TRUE(mEffects.GetEffectManager().RegisterAll());
        mEffects.LoadResources();
        KvGeometryDrawer::Install();
    }
    // The effects are reset first, while the renderer global is still set. The globals are then
    // cleared so that no later test reaches this fixture's renderer after it is destroyed.
    void TearDown() override {
        mEffects.Reset(false, true);
        KvGeometryObject::SetRenderHooks(KvGeometryRenderHooks{});
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }
    // Queues one foot shadow per soldier, the i-th with its ground point and both feet at (i, 0,
    // 0), then a single vehicle shadow whatever the count. The foot requests share one node, so
    // only their points tell them apart.
    void QueueBoth(int soldiers) {
        for (int i = 0; i < soldiers; ++i) {
            const KvVector3 at(static_cast<float>(i), 0.0f, 0.0f);
            mEffects.QueueSimpleShadow(&mSoldier, at, KvVector3(0.0f, 0.0f, 1.0f), at, at);
        }
        const KvQuaternion upright;
        mEffects.QueueProjectedShadow(KvVector3(), &upright, 3.0f, 6.0f, nullptr);
    }

    // Counts the logged device calls that start with "indexed" and empties the log, so a count
    // covers only what was drawn since the last one. Searching backwards from position 0 can match
    // only at the start, which makes it a prefix test.
    int TakeDraws() {
        const auto draws =
            std::count_if(mRenderer.mDevice.mCalls.begin(), mRenderer.mDevice.mCalls.end(),
                          [](const std::string& call) { return call.rfind("indexed", 0) == 0; });
        mRenderer.mDevice.mCalls.clear();
        return static_cast<int>(draws);
    }

    TsRecordingRenderer mRenderer;
    OruEffectsMgr mEffects;
    KvNode mSoldier;
};

// A request lives for one frame: the world-effects draw empties both queues, and after the final
// reset nothing is kept that no shadow geometry could draw.
TEST_F(ShadowQueueTest, RequestsLastOneFrameAndNoneIsKeptAfterTheFinalReset) {
    QueueBoth(3);
    ASSERT_EQ(mEffects.GetShadowQueue().GetCount(), 3);
    EXPECT_EQ(mEffects.GetShadowQueue()[1].mGroundPoint, KvVector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(mEffects.GetShadowQueue()[2].mNode, &mSoldier);
    ASSERT_EQ(mEffects.GetProjectedShadowQueue().GetCount(), 1);
    EXPECT_EQ(mEffects.GetProjectedShadowQueue()[0].mHeight, 6.0f);
    KvCamera camera;
    mEffects.DrawWorldEffects(&camera);
    EXPECT_EQ(mEffects.GetShadowQueue().GetCount(), 0);
    EXPECT_EQ(mEffects.GetProjectedShadowQueue().GetCount(), 0);

    // With the resources released, two more requests are made and both counts must stay at 0. The
    // draw after that has to cope with empty queues and nothing loaded.
    mEffects.Reset(false, true);
    QueueBoth(2);
    EXPECT_EQ(mEffects.GetShadowQueue().GetCount(), 0);
    EXPECT_EQ(mEffects.GetProjectedShadowQueue().GetCount(), 0);
    mEffects.DrawWorldEffects(&camera);

    mEffects.LoadResources();
    QueueBoth(1);
    EXPECT_EQ(mEffects.GetShadowQueue().GetCount(), 1) << "kept again once the resources are back";
}

} // namespace

namespace {

// Each foot's strip runs from 0.1 behind the soldier to 0.1 past the foot, 0.4 wide, and lies on
// the ground just over the point under him, turned into the ground's plane.
TEST_F(ShadowQueueTest, EachFootGetsAStripFromTheSoldierOutToItInTheGroundsPlane) {
    const float s = std::sqrt(0.5f);
    // Corners 0 to 3 belong to the left foot and 4 to 7 to the right, in the strip's own frame
    // with the soldier at the origin. A left foot at x 6 is 1 ahead of him at x 5, so its strip
    // spans -0.1 to 1.1 in x and -0.2 to 0.2 in y. The slope repeats the flat corners because the
    // tilt is carried by the world rotation alone. Feet right under him are expected to collapse
    // every corner to zero.
    const struct {
        const char* mName;
        KvVector3 mLeft;
        KvVector3 mRight;
        KvVector3 mNormal;
        KvVector3 mCorners[8];
    } cases[] = {
        {"both feet under him",
         KvVector3(5.0f, 5.0f, 0.3f),
         KvVector3(5.0f, 5.0f, 0.0f),
         KvVector3(0.0f, 0.0f, 1.0f),
         {}},
        {"a foot ahead and one to the side",
         KvVector3(6.0f, 5.0f, 0.2f),
         KvVector3(5.0f, 4.5f, 0.0f),
         KvVector3(0.0f, 0.0f, 1.0f),
         {{-0.1f, 0.2f, 0.0f},
          {-0.1f, -0.2f, 0.0f},
          {1.1f, -0.2f, 0.0f},
          {1.1f, 0.2f, 0.0f},
          {0.2f, 0.1f, 0.0f},
          {-0.2f, 0.1f, 0.0f},
          {-0.2f, -0.6f, 0.0f},
          {0.2f, -0.6f, 0.0f}}},
        {"on a slope",
         KvVector3(6.0f, 5.0f, 0.2f),
         KvVector3(5.0f, 4.5f, 0.0f),
         KvVector3(0.0f, -s, s),
         {{-0.1f, 0.2f, 0.0f},
          {-0.1f, -0.2f, 0.0f},
          {1.1f, -0.2f, 0.0f},
          {1.1f, 0.2f, 0.0f},
          {0.2f, 0.1f, 0.0f},
          {-0.2f, 0.1f, 0.0f},
          {-0.2f, -0.6f, 0.0f},
          {0.2f, -0.6f, 0.0f}}},
    };
    mSoldier.mLocalPosition = KvVector3(5.0f, 5.0f, 0.0f);
    mSoldier.UpdateTransform();
    KvCamera camera;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        const KvVector3 ground(5.0f, 5.0f, -0.5f);
        mEffects.QueueSimpleShadow(&mSoldier, ground, c.mNormal, c.mLeft, c.mRight);
        mEffects.DrawWorldEffects(&camera);
        EXPECT_EQ(TakeDraws(), 1);
        const KvGeometryObject& geometry = *mEffects.GetShadowRenderer()->GetGeometry();
        for (uint32_t k = 0; k < 8; ++k) {
            // A foot right under him lies at distance 0, where scaling the direction to unit
            // length would divide by zero. This stops the test if such a result reaches the
            // corners.
            ASSERT_TRUE(std::isfinite(geometry.mPositions[k].x) && std::isfinite(geometry.mPositions[k].y));
            EXPECT_NEAR(geometry.mPositions[k].x, c.mCorners[k].x, 1e-3f) << k;
            EXPECT_NEAR(geometry.mPositions[k].y, c.mCorners[k].y, 1e-3f) << k;
            EXPECT_EQ(geometry.mPositions[k].z, 0.0f) << k;
        }
        for (uint32_t k = 8; k < 12; ++k) {
            EXPECT_EQ(geometry.mPositions[k], KvVector3()) << "the third quad covers nothing";
        }
        EXPECT_NEAR(geometry.mWorldPosition.z, -0.48f, 1e-6f) << "0.02 over the ground";
        // The strip's own up is the ground's normal.
        KvVector3 up;
        Matrix33TimesVector3(up, geometry.mWorldRotation, KvVector3(0.0f, 0.0f, 1.0f));
        EXPECT_NEAR(up.y, c.mNormal.y, 1e-5f);
        EXPECT_NEAR(up.z, c.mNormal.z, 1e-5f);
    }
}

// A hidden soldier ends the frame's foot shadows: he and those queued after him go without.
TEST_F(ShadowQueueTest, AHiddenSoldierEndsTheFramesFootShadows) {
    KvNode soldiers[3];
    KvCamera camera;
    // With the second of three hidden, one draw is expected and not two: that tells ending at the
    // hidden soldier from merely skipping him.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "the second hidden" : "none hidden");
        soldiers[1].SetHidden(hidden);
        for (KvNode& soldier : soldiers) {
            const KvVector3 foot = soldier.mWorldPosition + KvVector3(0.5f, 0.0f, 0.0f);
            mEffects.QueueSimpleShadow(&soldier, soldier.mWorldPosition, KvVector3(0.0f, 0.0f, 1.0f), foot,
                                       foot);
        }
        // Throws away whatever was logged before, so the count below is of this draw alone.
        TakeDraws();
        mEffects.DrawWorldEffects(&camera);
        EXPECT_EQ(TakeDraws(), hidden ? 1 : 3);
    }
}

// The shadow projector hangs over each vehicle and points along the vehicle's down: an upright
// one throws its shadow to the ground, one on its roof up into the air.
TEST_F(ShadowQueueTest, AVehiclesShadowIsProjectedAlongItsOwnDown) {
    ProjectileLightInstance* projector = mEffects.GetShadowProjector();
    ASSERT_NE(projector, nullptr);
    // mDown is the z of the vehicle's down axis once rotated. The quaternion (1, 0, 0, 0) is a
    // half turn about x, which carries (0, 0, -1) to (0, 0, 1).
    const struct {
        const char* mName;
        KvQuaternion mRotation;
        float mDown;
    } cases[] = {
        {"upright", KvQuaternion(), -1.0f},
        {"on its roof", KvQuaternion(1.0f, 0.0f, 0.0f, 0.0f), 1.0f},
    };
    KvCamera camera;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        const KvVector3 centre(3.0f, 4.0f, 1.0f);
        mEffects.QueueProjectedShadow(centre, &c.mRotation, 2.0f, 5.0f, nullptr);
        mEffects.DrawWorldEffects(&camera);
        // The target lies 4 from the centre along the vehicle's down: from z 1 that is 1 - 4 = -3
        // when upright and 1 + 4 = 5 on its roof.
        EXPECT_NEAR(projector->mFixedTarget.z, centre.z + 4.0f * c.mDown, 1e-5f);
        const KvMatrix33& r = projector->mLight->mLocalRotation;
        EXPECT_NEAR(r(2, 0), c.mDown, 1e-5f) << "the projector looks down its first axis";
        EXPECT_EQ(projector->mLight->mWidth, 2.0f);
        EXPECT_EQ(projector->mLight->mHeight, 5.0f);
        EXPECT_EQ(projector->mLight->mFarDistance, 4.0f);
    }
}

} // namespace
