#include "effects/manager/simple_shadows.h"

#include <gtest/gtest.h>

#include "effects/manager/oru_effects_mgr.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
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
    }
    void TearDown() override {
        mEffects.Reset(false, true);
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }
    void QueueBoth(int soldiers) {
        for (int i = 0; i < soldiers; ++i) {
            const KvVector3 at(static_cast<float>(i), 0.0f, 0.0f);
            mEffects.QueueSimpleShadow(&mSoldier, at, KvVector3(0.0f, 0.0f, 1.0f), at, at);
        }
        const KvQuaternion upright;
        mEffects.QueueProjectedShadow(KvVector3(), &upright, 3.0f, 6.0f, nullptr);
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
