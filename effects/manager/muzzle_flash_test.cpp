/*
 * Drives muzzle flashes through the effects manager with a fake clock, a recording renderer and a
 * box standing in as the flash model. The fixture swaps the globals the manager reads and puts
 * them back or clears them afterwards; the tests show flashes on nodes, move time in milliseconds
 * and look at the active list, the node's children and the record itself. They cover the flicker's
 * timing, the reuse of records, both ways of stopping, and the taking down of many flashes at
 * once.
 */
#include "effects/manager/muzzle_flash_record.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/manager/oru_effects_mgr.h"
#include "framework/objects/clock.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/light.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "state/default_state_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Answers true when at least one of the asked bits is set, so a test chooses the stop behaviour by
// writing mModes.
class ModeState final : public OruDefaultStateMgr {
public:
    bool IsModeFlagSet(uint32_t bits) const override { return (mModes & bits) != 0; }
    uint32_t mModes = 0;
};

// The effects manager on a clock the test moves, with "muzzle_flash.qob" in the model cache.
class MuzzleFlashTest : public ::testing::Test {
protected:
    void SetUp() override {
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mState;
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        gKvRenderer = &mRenderer;
        // The renderer is created and the model registered before the effects load, so the name is
        // in the cache by the time a flash is prepared.
        mRenderer.Create(nullptr, 0);
        KvGeometryObject* model = mRenderer.GetModelCache()->CreateGeometry();
        model->mName = "muzzle_flash.qob";
        model->BuildBox(0.1f, 0.1f, 0.1f);
        ASSERT_TRUE(mRenderer.GetModelCache()->RegisterModel(model));
        gKvClock = &mClock;
        mClock.Update();
        mEffects.LoadResources();
    }
    void TearDown() override {
        // Comes first, while gKvRenderer is still set: a record's destructor reaches the model
        // cache through it.
        mEffects.Reset(false, true);
        gKvClock = nullptr;
        gKvRenderer = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
        gIOruStateMgr = mPreviousState;
    }
    // The order matters: the clock has to take in the new time before the effects are updated from
    // it.
    void Advance(uint64_t ms) {
        mTime.AdvanceMs(ms);
        mClock.Update();
        mEffects.Update(&mCamera);
    }
    // The record stays readable after its flash ends, as the pool keeps it, but a null result here
    // is what tells that nothing shows.
    MuzzleFlashRecord* Showing(const KvNode& node) {
        for (MuzzleFlashRecord* flash : mEffects.GetActiveMuzzleFlashes()) {
            if (flash->mNode == &node) {
                return flash;
            }
        }
        return nullptr;
    }
    // The scale of 0.4 is the factor behind the model sizes expected below.
    void Show(KvNode& node, float period, uint32_t cycles) {
        const KvVector3 muzzle(0.5f, 0.0f, 0.0f);
        const KvQuaternion turn;
        mEffects.ShowMuzzleFlash(&node, 0.4f, period, cycles, &muzzle, &turn);
    }

    IOruStateMgr* mPreviousState = nullptr;
    ModeState mState;
    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    TsRecordingRenderer mRenderer;
    KvCamera mCamera;
    OruEffectsMgr mEffects;
    KvNode mGun;
};

TEST_F(MuzzleFlashTest, AFlashFlickersOnTheClockAndEndsAtTheBoundaryOfItsLastCycle) {
    struct Step {
        uint64_t mMs;
        bool mShowing;
        float mBrightness;
    };
    // Steps are milliseconds since the step before. The short case reads 25 ms (the peak), 40 ms
    // (0.8 of the cycle, so 0.4) and 55 ms, past its only boundary. The long one is dark from 100
    // ms to 200 ms, peaks again at 250 ms, which is 50 ms into the second cycle, and is gone at
    // 410 ms.
    const struct {
        const char* mName;
        float mPeriod;
        uint32_t mCycles;
        std::vector<Step> mSteps;
    } cases[] = {
        {"short, one cycle", 0.05f, 1, {{25, true, 1.0f}, {15, true, 0.4f}, {15, false, 0.0f}}},
        {"long, two cycles",
         0.2f,
         2,
         {{50, true, 1.0f},
          {25, true, 0.5f},
          {50, true, 0.0f},
          {25, true, 0.0f},
          {100, true, 1.0f},
          {100, true, 0.0f},
          {60, false, 0.0f}}},
        {"a zero period ends at once", 0.0f, 3, {{10, false, 0.0f}}},
    };
    // The cases share one gun, so each also relies on the one before having left no flash or child
    // behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        Show(mGun, c.mPeriod, c.mCycles);
        MuzzleFlashRecord* flash = Showing(mGun);
        ASSERT_NE(flash, nullptr);
        ASSERT_NE(flash->mModel, nullptr);
        EXPECT_EQ(mGun.GetChildCount(), 2u) << "the model and the light hang under the gun";
        float seconds = 0.0f;
        for (const Step& step : c.mSteps) {
            Advance(step.mMs);
            seconds += static_cast<float>(step.mMs) / 1000.0f;
            SCOPED_TRACE("at " + std::to_string(seconds));
            ASSERT_EQ(Showing(mGun) != nullptr, step.mShowing);
            if (step.mShowing) {
                // Light and model follow the same brightness; the model's is multiplied by the
                // scale it was shown with.
                EXPECT_NEAR(flash->mLight->mDiffuseScale, step.mBrightness, 1e-3f);
                EXPECT_NEAR(flash->mModel->mLocalScale, 0.4f * step.mBrightness, 1e-3f);
            }
        }
        EXPECT_EQ(mGun.GetChildCount(), 0u);
        EXPECT_EQ(mEffects.GetActiveMuzzleFlashes().GetCount(), 0);
    }
}

TEST_F(MuzzleFlashTest, ANodeShowsOneFlashAndReusedRecordsKeepTheirModel) {
    Show(mGun, 0.05f, 4);
    MuzzleFlashRecord* first = Showing(mGun);
    ASSERT_NE(first, nullptr);
    const KvGeometryObject* model = first->mModel;
    const KvLight* light = first->mLight;
    // Counted once the first flash has its model, so a later rise could only come from the second
    // showing.
    const uint32_t models = mRenderer.GetModelCache()->GetModelCount();
    // The first flash has cycles left, so it is this call that ends it and frees its record.
    Show(mGun, 0.05f, 4);
    EXPECT_EQ(mEffects.GetActiveMuzzleFlashes().GetCount(), 1);
    EXPECT_EQ(mGun.GetChildCount(), 2u);
    MuzzleFlashRecord* second = Showing(mGun);
    EXPECT_EQ(second, first) << "the record given back is the next one taken";
    EXPECT_EQ(second->mModel, model);
    EXPECT_EQ(second->mLight, light);
    EXPECT_EQ(mRenderer.GetModelCache()->GetModelCount(), models) << "no second load of the model";

    // The gun's flash is still active here, so the stop has an entry to pass over.
    KvNode other;
    mEffects.StopMuzzleFlash(&other, false);
    EXPECT_EQ(mEffects.GetActiveMuzzleFlashes().GetCount(), 1) << "a node without a flash changes nothing";
}

TEST_F(MuzzleFlashTest, AGentleStopWaitsForTheCycleUnlessTheModeSaysAtOnce) {
    // Ten cycles of 50 ms would last half a second, so a flash gone by 60 ms was ended by the
    // stop. Under mode 32 the gentle stop takes the same path as the one at once.
    const struct {
        const char* mName;
        bool mGently;
        uint32_t mModes;
        bool mShowingAfterStop;
    } cases[] = {
        {"gently", true, 0, true},
        {"gently under mode 32", true, 32, false},
        {"at once", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        mState.mModes = c.mModes;
        Show(mGun, 0.05f, 10);
        Advance(10);
        mEffects.StopMuzzleFlash(&mGun, c.mGently);
        EXPECT_EQ(Showing(mGun) != nullptr, c.mShowingAfterStop);
        EXPECT_EQ(mGun.GetChildCount(), c.mShowingAfterStop ? 2u : 0u);
        // Now 30 ms into the first cycle; the next step reaches 60 ms and crosses its boundary at
        // 50 ms.
        Advance(20);
        EXPECT_EQ(Showing(mGun) != nullptr, c.mShowingAfterStop) << "still inside the cycle";
        Advance(30);
        EXPECT_EQ(Showing(mGun), nullptr) << "gone at the boundary";
        EXPECT_EQ(mGun.GetChildCount(), 0u);
    }
}

TEST_F(MuzzleFlashTest, AnEmptyPoolGrowsByABlockAndAResetTakesEveryFlashDown) {
    // Sized once and never grown, because the records keep pointers to these nodes. No time passes
    // between the showings, so all seventeen records are in use together.
    std::vector<KvNode> guns(17);
    for (KvNode& gun : guns) {
        Show(gun, 0.05f, 1);
    }
    EXPECT_EQ(mEffects.GetActiveMuzzleFlashes().GetCount(), 17);
    EXPECT_EQ(mEffects.GetMuzzleFlashPool()->GetBlockCount(), 5);
    // The nodes outlive the reset, so their child counts can show that each model and light was
    // taken off.
    mEffects.Reset(false, false);
    EXPECT_EQ(mEffects.GetActiveMuzzleFlashes().GetCount(), 0);
    for (const KvNode& gun : guns) {
        EXPECT_EQ(gun.GetChildCount(), 0u);
    }
}

} // namespace
