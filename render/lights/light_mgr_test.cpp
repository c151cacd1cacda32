/*
 * Checks how a light manager spreads lights over a device's eight slots, by switching lights on
 * and off and comparing the slot calls that a recording device keeps as text. A test changes a
 * light, calls UpdateTransform so that its world values and change counter follow, and then hands
 * it to SetLightEnabled. The outcome is read from the call list, for order and count, and from the
 * per-slot records, for positions, directions and colours. Ambient lights take no slot and show up
 * as one summed colour.
 */
#include "render/lights/light_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/layers/render_state_defaults.h"
#include "render/lights/light.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "testsupport/render/recording_renderer.h"

namespace {

using Calls = std::vector<std::string>;

// The renderer's own light manager on the recording device, which keeps the slot calls apart.
class KvLightMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mRenderer.Create(nullptr, 0);
        mLights = mRenderer.GetLightMgr();
        // Create has already recorded the call for the vertex colour material, so the list is
        // emptied to let each test start from nothing.
        LightCalls() = {};
    }
    void TearDown() override {
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
    }
    Calls& LightCalls() { return mRenderer.mDevice.mLightCalls; }
    // The x coordinate doubles as a name tag: a slot's recorded position tells which light sits in
    // it. Lights live on the heap because the manager's entry keeps the light's address in
    // mSource, which must hold while a vector of them grows.
    std::unique_ptr<KvLight> PointLight(float x) {
        auto light = std::make_unique<KvLight>();
        light->mKind = KvLight::kPoint;
        light->mLocalPosition = KvVector3(x, 0.0f, 0.0f);
        light->UpdateTransform();
        return light;
    }

    TsRecordingRenderer mRenderer;
    KvLightMgr* mLights = nullptr;
};

TEST_F(KvLightMgrTest, TheDeviceMakesTheVertexColourTheMaterial) {
    TsRecordingRenderer renderer;
    renderer.Create(nullptr, 0);
    EXPECT_EQ(renderer.mDevice.mLightCalls, (Calls{"vertex colour material"}));
}

TEST_F(KvLightMgrTest, NinePointLightsFillTheEightSlotsAndTheNinthWaitsForOneToFree) {
    std::vector<std::unique_ptr<KvLight>> lights;
    for (int i = 0; i < 9; ++i) {
        lights.push_back(PointLight(static_cast<float>(i)));
        mLights->SetLightEnabled(*lights.back(), true);
    }
    Calls expected;
    // A light that gets a slot makes two calls, enable first and then its record. The list ends at
    // slot 7, so the ninth light must leave no call behind.
    for (int slot = 0; slot < 8; ++slot) {
        expected.push_back("enable " + std::to_string(slot) + " 1");
        expected.push_back("light " + std::to_string(slot) + " type 1");
    }
    EXPECT_EQ(LightCalls(), expected);
    EXPECT_EQ(mLights->GetEnabledCount(), 8u);
    EXPECT_FALSE(mLights->FindEntry(lights[8]->mId)->mEnabled);
    EXPECT_EQ(mRenderer.mDevice.mLights[5].mPosition, KvVector3(5.0f, 0.0f, 0.0f));

    LightCalls() = {};
    // The two calls together must give one release of slot 3 and one new take of it: the record
    // there goes from x = 3 to x = 8, and the other seven slots are left alone.
    mLights->SetLightEnabled(*lights[3], false);
    mLights->SetLightEnabled(*lights[8], true);
    EXPECT_EQ(LightCalls(), (Calls{"enable 3 0", "enable 3 1", "light 3 type 1"}));
    EXPECT_EQ(mRenderer.mDevice.mLights[3].mPosition, KvVector3(8.0f, 0.0f, 0.0f));
    EXPECT_EQ(mLights->GetEnabledHead(), mLights->FindEntry(lights[8]->mId)) << "most recent first";
}

TEST_F(KvLightMgrTest, AmbientLightsSumIntoTheDeviceAmbientColour) {
    KvLight first;
    KvLight second;
    for (KvLight* light : {&first, &second}) {
        light->mKind = KvLight::kAmbient;
        light->mAmbient = KvColor(0.3f, 0.3f, 0.3f, 1.0f);
    }
    // Each switch writes the new sum as a whole: one light gives 0.3 of 255, which is 76.5 and
    // recorded as 4d (77), two give 99 (153), and none gives zero in alpha as well.
    mLights->SetLightEnabled(first, true);
    mLights->SetLightEnabled(second, true);
    EXPECT_EQ(mLights->GetAmbientCount(), 2);
    mLights->SetLightEnabled(first, false);
    mLights->SetLightEnabled(second, false);
    // The summed alpha of 2 clamps to 255; 0.6 of 255 is 153.
    EXPECT_EQ(LightCalls(),
              (Calls{"ambient ff4d4d4d", "ambient ff999999", "ambient ff4d4d4d", "ambient 00000000"}));
    EXPECT_EQ(mLights->GetEnabledCount(), 0u);
}

TEST_F(KvLightMgrTest, OnlyAMovedLightIsWrittenAgain) {
    auto light = PointLight(1.0f);
    mLights->SetLightEnabled(*light, true);
    LightCalls() = {};
    mLights->SetLightEnabled(*light, true);
    EXPECT_TRUE(LightCalls().empty()) << "unchanged";
    light->mLocalPosition = KvVector3(4.0f, 0.0f, 0.0f);
    // UpdateTransform carries the new local position to the world and raises the change counter.
    // The light keeps its slot, so its record goes out alone, with no enable call.
    light->UpdateTransform();
    mLights->SetLightEnabled(*light, true);
    EXPECT_EQ(LightCalls(), (Calls{"light 0 type 1"}));
    EXPECT_EQ(mRenderer.mDevice.mLights[0].mPosition, KvVector3(4.0f, 0.0f, 0.0f));
}

TEST_F(KvLightMgrTest, SwitchingOffAnOffLightChangesNothingEvenAfterItMoved) {
    auto light = PointLight(1.0f);
    mLights->SetLightEnabled(*light, true);
    mLights->SetLightEnabled(*light, false);
    LightCalls() = {};
    light->mLocalPosition = KvVector3(2.0f, 0.0f, 0.0f);
    light->UpdateTransform();
    mLights->SetLightEnabled(*light, false);
    EXPECT_TRUE(LightCalls().empty());
    // The device still holds x = 1, where the light stood when it was last on, and not x = 2.
    EXPECT_EQ(mRenderer.mDevice.mLights[0].mPosition, KvVector3(1.0f, 0.0f, 0.0f));
}

TEST_F(KvLightMgrTest, TheDeviceRecordOfEachKindCarriesTheScaledColoursAndTheCone) {
    KvProjectorLight projector;
    // The cone angle is in degrees and the record holds radians: 30 gives 0.5235988. The diffuse
    // colour is scaled by both factors, 0.5 · 2 · 0.5 = 0.5.
    projector.mConeAngle = 30.0f;
    projector.mDiffuse = KvColor(0.5f, 0.5f, 0.5f, 1.0f);
    projector.mIntensity = 2.0f;
    projector.mDiffuseScale = 0.5f;
    projector.mLocalPosition = KvVector3(0.0f, 0.0f, 3.0f);
    projector.UpdateTransform();
    KvLight spot;
    spot.mKind = KvLight::kSpotQuartic;
    spot.mConeAngle = 90.0f;
    KvLight sun;
    sun.mKind = KvLight::kDirectional;
    sun.mLocalDirection = KvVector3(0.0f, 0.0f, -1.0f);
    sun.UpdateTransform();
    mLights->SetLightEnabled(projector, true);
    mLights->SetLightEnabled(spot, true);
    mLights->SetLightEnabled(sun, true);
    const KvDeviceLight* records = mRenderer.mDevice.mLights;
    EXPECT_EQ(records[0].mType, KvDeviceLight::kSpot) << "a mode-0 projector is a spot";
    EXPECT_FLOAT_EQ(records[0].mTheta, 0.5235988f);
    EXPECT_FLOAT_EQ(records[0].mPhi, 0.5235988f);
    EXPECT_FLOAT_EQ(records[0].mDiffuse.r, 0.5f);
    EXPECT_EQ(records[0].mPosition, KvVector3(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(records[0].mDirection, KvVector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(records[1].mType, KvDeviceLight::kSpot);
    EXPECT_FLOAT_EQ(records[1].mTheta, 1.5707964f);
    EXPECT_EQ(records[2].mType, KvDeviceLight::kDirectional);
    EXPECT_EQ(records[2].mDirection, KvVector3(0.0f, 0.0f, -1.0f));
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(records[slot].mRange, 1000.0f);
        EXPECT_EQ(records[slot].mAttenuation0, 1.0f);
        EXPECT_EQ(records[slot].mAttenuation1, 0.0f);
        EXPECT_EQ(records[slot].mAttenuation2, 0.0f);
        EXPECT_EQ(records[slot].mFalloff, 1.0f);
    }
}

TEST_F(KvLightMgrTest, ProjectorModesBecomeSpotDirectionalAndPointEntries) {
    const struct {
        uint32_t mMode;
        uint32_t mType;
    } cases[] = {{0, KvDeviceLight::kSpot}, {1, KvDeviceLight::kDirectional}, {2, KvDeviceLight::kPoint}};
    for (const auto& c : cases) {
        KvProjectorLight projector;
        projector.mMode = c.mMode;
        projector.UpdateTransform();
        mLights->SetLightEnabled(projector, true);
        EXPECT_EQ(mRenderer.mDevice.mLights[0].mType, c.mType) << c.mMode;
        // This frees slot 0 before the projector goes out of scope, so the next round's light is
        // found in the same slot.
        mLights->SetLightEnabled(projector, false);
    }
}

TEST_F(KvLightMgrTest, ARoomsFrameMovesTheLightsAndRestoringGivesBackTheWorldRecords) {
    auto near = PointLight(2.0f);
    KvLight sun;
    sun.mKind = KvLight::kDirectional;
    sun.UpdateTransform();
    mLights->SetLightEnabled(*near, true);
    mLights->SetLightEnabled(sun, true);
    const KvDeviceLight world[2] = {mRenderer.mDevice.mLights[0], mRenderer.mDevice.mLights[1]};
    // The room stands at (1, 0, 0), turned a quarter about z.
    const KvMatrix33 turn(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    LightCalls() = {};
    mLights->TransformLightsToObject(KvVector3(1.0f, 0.0f, 0.0f), turn);
    // Slot 1 comes first because the enabled list runs from the most recent light back. The point
    // light at x = 2 lies at (1, 0, 0) relative to the room, and the inverse turn makes that (0,
    // -1, 0); the sun's direction is turned the same way but not moved.
    EXPECT_EQ(LightCalls(), (Calls{"light 1 type 3", "light 0 type 1"}));
    EXPECT_EQ(mRenderer.mDevice.mLights[0].mPosition, KvVector3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(mRenderer.mDevice.mLights[1].mDirection, KvVector3(0.0f, -1.0f, 0.0f));
    mLights->RestoreWorldLights();
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(mRenderer.mDevice.mLights[slot].mPosition, world[slot].mPosition) << slot;
        EXPECT_EQ(mRenderer.mDevice.mLights[slot].mDirection, world[slot].mDirection) << slot;
    }
}

TEST_F(KvLightMgrTest, ALightThatTurnedAmbientWhileOnGivesItsSlotBack) {
    auto light = PointLight(1.0f);
    mLights->SetLightEnabled(*light, true);
    // The kind changes while the light holds slot 0. Switching off has to undo what was switched
    // on: going by the new kind would lower an ambient count that never rose and leave the slot
    // lit.
    light->mKind = KvLight::kAmbient;
    light->UpdateTransform();
    mLights->SetLightEnabled(*light, false);
    EXPECT_FALSE(mLights->IsSlotUsed(0));
    EXPECT_EQ(mLights->GetAmbientCount(), 0);
    EXPECT_EQ(mLights->GetEnabledCount(), 0u);
    EXPECT_EQ(LightCalls(), (Calls{"enable 0 1", "light 0 type 1", "enable 0 0"}));
}

TEST_F(KvLightMgrTest, EntriesComeFromBlocksOfSixteenAndAreFoundAgainById) {
    std::vector<std::unique_ptr<KvLight>> lights;
    // Forty entries cross two boundaries if a block holds sixteen, at 16 and at 32. Switching off
    // a light the manager has not met makes its entry without any device call.
    for (int i = 0; i < 40; ++i) {
        lights.push_back(PointLight(1.0f));
        mLights->SetLightEnabled(*lights.back(), false);
    }
    for (const auto& light : lights) {
        const KvLight* entry = mLights->FindEntry(light->mId);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mSource, light.get());
        EXPECT_EQ(entry->mChangeCounter, light->mChangeCounter);
    }
    EXPECT_EQ(mLights->FindOrCreateEntry(lights[7]->mId), mLights->FindEntry(lights[7]->mId));
    EXPECT_TRUE(LightCalls().empty()) << "nothing was switched on";
}

} // namespace
