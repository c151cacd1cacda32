#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/light_halo_instance.h"
#include "effects/catalogue/light_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "objects/scenery/sim_spotlight.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/lights/light_mgr.h"
#include "render/lights/projector_light.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/objects/node.h"
#include "scene/world/world_object.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/placed_node.h"
#include "world/rooms/sim_room.h"

namespace {

struct LightChannels {
    int r, g, b;
    int Sum() const { return r + g + b; }
};
LightChannels LightSplit(uint32_t argb) {
    return {static_cast<int>((argb >> 16) & 255), static_cast<int>((argb >> 8) & 255),
            static_cast<int>(argb & 255)};
}

// The training mission drawn off-screen by the game's own frame, the camera put where the test
// wants it.
class LightEffectsGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDrawnYard());
        ASSERT_TRUE(gOruEffectsMgr->AreResourcesLoaded()) << mLog.Text();
        RunFrame();
    }

    EffectManager& Catalogue() { return gOruEffectsMgr->GetEffectManager(); }

    // The world object standing nearest the point, and its room.
    KvWorldObject* ObjectNear(const KvVector3& point, KvWorldRoom*& room) {
        KvWorldObject* best = nullptr;
        float bestDistance = 1e30f;
        for (KvWorldRoom* at : gKvWorldScene->mRooms) {
            for (KvWorldObject* object : at->mObjects) {
                if (!object || !object->GetNode()) {
                    continue;
                }
                const float d = (object->GetNode()->mWorldSphere.mCenter - point).LengthSquared();
                if (d < bestDistance) {
                    bestDistance = d;
                    best = object;
                    room = at;
                }
            }
        }
        return best;
    }

    void LookFrom(const KvVector3& eye, const KvVector3& target, KvWorldRoom* room) {
        gIOruDisplayMgr->SetCameraPosition(eye);
        gIOruDisplayMgr->SetCameraLookDirection(target - eye);
        gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
        gIOruDisplayMgr->SetFieldOfView(0.7853982f);
        gIOruDisplayMgr->SetCameraRoom(room);
    }

    void RunFrame() {
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
    }

    LightChannels Presented(const KvVector3& point) const {
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(point, screen);
        return LightSplit(mRenderer->ReadPresentedPixel(static_cast<uint32_t>(std::lround(screen[0])),
                                                        static_cast<uint32_t>(std::lround(screen[1]))));
    }
};

// A spotlight over the crate paints its pool on the yard's floor and is a spot light of the room
// while the crate is drawn; after the device's resources are released and made again it shows
// the same.
TEST_F(LightEffectsGameTest, ASpotlightPaintsTheFloorLightsTheCratesRoomAndSurvivesADeviceReset) {
    KvWorldRoom* room = nullptr;
    KvWorldObject* crate = ObjectNear(KvVector3(2.0f, 1.0f, 0.5f), room);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(room, nullptr);
    const KvVector3 centre = crate->GetNode()->mWorldSphere.mCenter;
    // On the crate's lid, which faces the light.
    const KvVector3 top = centre + KvVector3(0.0f, 0.0f, 0.45f);
    const KvVector3 floor = top + KvVector3(-1.6f, -1.6f, 0.0f) * 1.0f;
    const KvVector3 floorPoint(floor.x, floor.y, 0.0f);
    const KvVector3 eye = centre + KvVector3(-7.0f, -7.0f, 6.0f);
    LookFrom(eye, top, room);
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "spotlight_off", true);
    const LightChannels floorDark = Presented(floorPoint);
    const LightChannels crateDark = Presented(top);

    const float values[8] = {0.0f, 0.0f, 0.0f, 6.0f, 6.0f, 0.1f, 20.0f, 0.0f};
    EffectInstance* made =
        gIOruEffectsMgr->CreateLight(centre + KvVector3(0.0f, 0.0f, 6.0f),
                                     KvVector3(centre.x, centre.y, 0.0f), 3, nullptr, nullptr, room, values);
    ASSERT_NE(made, nullptr);
    auto* spot = static_cast<LightInstance*>(made);
    ASSERT_EQ(spot->mRoom, room);
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "spotlight_on", true);
    EXPECT_GT(spot->mIndexCount, 0u) << mLog.Text();
    EXPECT_NE(spot->mVertexBuffer, 0u);
    const LightChannels floorLit = Presented(floorPoint);
    const LightChannels crateLit = Presented(top);
    EXPECT_GT(floorLit.Sum(), floorDark.Sum() + 60) << floorLit.Sum() << " " << floorDark.Sum();
    // The crate is drawn with its room's lights on: the light manager put the spotlight on a
    // device slot as a spot of 45 degrees over it, aiming down.
    ASSERT_EQ(room->mRendererLights.GetCount(), 1);
    KvLightMgr* lights = gKvRenderer->GetLightMgr();
    ASSERT_NE(lights, nullptr);
    ASSERT_NE(lights->FindEntry(spot->mLight->mId), nullptr);
    const KvDeviceLight& device = lights->GetDeviceLight(0);
    EXPECT_EQ(device.mType, KvDeviceLight::kSpot);
    EXPECT_NEAR(device.mPosition.x, centre.x, 1e-4f);
    EXPECT_NEAR(device.mPosition.z, centre.z + 6.0f, 1e-4f);
    EXPECT_FLOAT_EQ(device.mDirection.z, -1.0f);
    EXPECT_NEAR(device.mTheta, 0.7853982f, 1e-6f);
    EXPECT_EQ(device.mRange, 20.0f);
    EXPECT_EQ(device.mDiffuse.r, 1.0f);
    // The room baked the spot into the crate too: its lid, right under it, is brighter.
    EXPECT_GT(crateLit.Sum(), crateDark.Sum() + 20) << crateLit.Sum() << " " << crateDark.Sum();

    // What the display does round a reset of the device.
    gOruDisplayMgr->ReleaseDeviceResources();
    EXPECT_EQ(spot->mVertexBuffer, 0u) << "released before the reset";
    gOruDisplayMgr->RestoreDeviceResources();
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "spotlight_reset", true);
    EXPECT_NE(spot->mVertexBuffer, 0u) << "made again by the next clip";
    const LightChannels floorAgain = Presented(floorPoint);
    const LightChannels crateAgain = Presented(top);
    EXPECT_NEAR(floorAgain.Sum(), floorLit.Sum(), 3);
    EXPECT_EQ(crateAgain.Sum(), crateLit.Sum());
}

// The map's own crate bakes its room's lights into its faces when the room relights, as the
// yard's floor does: a spotlight in front of its west side brightens that side's own pixels,
// which only the yard's sky lit before, and once the light is gone they are as before.
TEST_F(LightEffectsGameTest, ASpotlightLightsTheMapsOwnCrateOnItsSideWhileItShines) {
    KvWorldRoom* room = nullptr;
    KvWorldObject* crate = ObjectNear(KvVector3(2.0f, 1.0f, 0.5f), room);
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->mName, KvString("101_crate"));
    EXPECT_EQ(crate->mInRoomLighting, 1) << "its model carries no lighting of its own";
    // The box's middle; it is a metre across.
    const KvVector3 centre = crate->GetNode()->mWorldPosition;
    LookFrom(centre + KvVector3(-5.0f, -3.0f, 3.0f), centre, room);
    // The upper part of its west side, above the mission's own crate that stands turned in the
    // same place.
    const KvVector3 side[] = {centre + KvVector3(-0.5f, 0.0f, 0.35f), centre + KvVector3(-0.5f, 0.25f, 0.3f)};
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "crate_spot_off", true);
    LightChannels dark[2];
    for (int i = 0; i < 2; ++i) {
        dark[i] = Presented(side[i]);
    }

    const float values[8] = {0.0f, 0.0f, 0.0f, 6.0f, 6.0f, 0.1f, 20.0f, 0.0f};
    EffectInstance* spot =
        gIOruEffectsMgr->CreateLight(centre + KvVector3(-1.7f, 0.0f, 2.0f),
                                     KvVector3(centre.x, centre.y, 0.0f), 3, nullptr, nullptr, room, values);
    ASSERT_NE(spot, nullptr);
    RunFrame();
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "crate_spot_on", true);
    for (int i = 0; i < 2; ++i) {
        const LightChannels lit = Presented(side[i]);
        EXPECT_GT(lit.Sum(), dark[i].Sum() + 40)
            << "point " << i << ": " << lit.Sum() << " against " << dark[i].Sum();
    }

    gIOruEffectsMgr->DestroyEffect(spot, nullptr);
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "crate_spot_gone", true);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(Presented(side[i]).Sum(), dark[i].Sum(), 3) << "point " << i;
    }
}

// A lamp's halo over the crate glows in the game's own frame while particle detail is on, and
// the same halo made at the lowest detail shows nothing.
TEST_F(LightEffectsGameTest, AHaloGlowsOverTheCourtAndNotAtTheLowestParticleDetail) {
    KvWorldRoom* room = nullptr;
    KvWorldObject* crate = ObjectNear(KvVector3(2.0f, 1.0f, 0.5f), room);
    ASSERT_NE(crate, nullptr);
    const KvVector3 lamp = crate->GetNode()->mWorldSphere.mCenter + KvVector3(0.0f, 0.0f, 2.5f);
    LookFrom(lamp + KvVector3(-7.0f, -7.0f, 1.0f), lamp, room);
    OruOptions* options = gIOruStateMgr->GetOruOptions();
    ASSERT_NE(options, nullptr);
    const int32_t detail = options->mParticleDetail;
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "halo_off", true);
    const LightChannels before = Presented(lamp);

    const float red[4] = {1.0f, 0.2f, 0.2f, 1.0f};
    options->mParticleDetail = 0;
    EffectInstance* hidden =
        gIOruEffectsMgr->CreateLightHalo(lamp, KvVector3(), 0, nullptr, room, 0.5f, 3.0f, red, 0.0f);
    ASSERT_NE(hidden, nullptr);
    RunFrame();
    RunFrame();
    const LightChannels lowest = Presented(lamp);
    EXPECT_EQ(lowest.Sum(), before.Sum()) << "nothing drawn at the lowest detail";
    gIOruEffectsMgr->DestroyEffect(hidden, nullptr);

    options->mParticleDetail = 1;
    EffectInstance* halo =
        gIOruEffectsMgr->CreateLightHalo(lamp, KvVector3(), 0, nullptr, room, 0.5f, 3.0f, red, 0.0f);
    ASSERT_NE(halo, nullptr);
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "halo_on", true);
    const LightChannels glow = Presented(lamp);
    options->mParticleDetail = detail;
    EXPECT_GT(glow.Sum(), before.Sum() + 60) << glow.Sum() << " " << before.Sum() << "\n" << mLog.Text();
    EXPECT_GT(glow.r, glow.b) << "the halo's own colour";
    gIOruEffectsMgr->DestroyEffect(halo, nullptr);
}

// A halo the soldier's eye sees through a wall is faded away by the simulation's occlusion test,
// though it is drawn over everything; the same halo without the test tints the wall its colour.
TEST_F(LightEffectsGameTest, AHaloBehindAWallFromTheSoldiersEyeFadesAway) {
    SimCamera* eyeCamera = gOruSimulationMgr->GetSimCamera();
    ASSERT_NE(eyeCamera, nullptr);
    ASSERT_NE(eyeCamera->GetRoom(), nullptr);
    const KvVector3 eye = eyeCamera->GetPosition();
    KvRenderRoom* room = eyeCamera->GetRoom()->mRenderRoom;
    // The first heading whose point 40 m off lies behind a wall.
    KvVector3 hidden;
    bool found = false;
    for (int heading = 0; heading < 16 && !found; ++heading) {
        const float a = static_cast<float>(heading) * 0.3926991f;
        hidden = eye + KvVector3(std::cos(a), std::sin(a), 0.0f) * 40.0f;
        found = gOruSimulationMgr->GetCameraOcclusion(hidden) == 1.0f;
    }
    ASSERT_TRUE(found) << "no wall round the soldier";
    gIOruDisplayMgr->SetCameraPosition(eye);
    gIOruDisplayMgr->SetCameraLookDirection(hidden - eye);
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    gIOruDisplayMgr->SetCameraRoom(room);
    OruOptions* options = gIOruStateMgr->GetOruOptions();
    const int32_t detail = options->mParticleDetail;
    options->mParticleDetail = 1;
    RunFrame();
    RunFrame();
    const LightChannels wall = Presented(hidden);

    const float blue[4] = {0.2f, 0.5f, 1.0f, 1.0f};
    EffectInstance* halo =
        gIOruEffectsMgr->CreateLightHalo(hidden, KvVector3(), 0, nullptr, room, 1.0f, 8.0f, blue, 0.0f);
    ASSERT_NE(halo, nullptr);
    // It first asks after 150 ms of its age.
    for (int frame = 0; frame < 10; ++frame) {
        RunFrame();
    }
    TsDumpFrame(*mRenderer, "halo_behind_wall", true);
    const LightChannels faded = Presented(hidden);
    EXPECT_EQ(static_cast<LightHaloInstance*>(halo)->mOcclusionFade, 0.0f);
    EXPECT_NEAR(faded.Sum(), wall.Sum(), 3);
    gIOruEffectsMgr->DestroyEffect(halo, nullptr);

    EffectInstance* bare =
        gIOruEffectsMgr->CreateLightHalo(hidden, KvVector3(), 0, nullptr, room, 1.0f, 8.0f, blue, 0.0f);
    ASSERT_NE(bare, nullptr);
    const LightHaloInstance::OcclusionTest test = LightHaloInstance::sOcclusionTest;
    LightHaloInstance::sOcclusionTest = nullptr;
    RunFrame();
    RunFrame();
    TsDumpFrame(*mRenderer, "halo_over_wall", true);
    const LightChannels shown = Presented(hidden);
    LightHaloInstance::sOcclusionTest = test;
    options->mParticleDetail = detail;
    gIOruEffectsMgr->DestroyEffect(bare, nullptr);
    // The halo's blue over the red bricks.
    EXPECT_GT(shown.b - shown.r, wall.b - wall.r + 60)
        << shown.r << " " << shown.b << " over " << wall.r << " " << wall.b;
}

// A searchlight at (20, -20, 1) on the sample field, served by the real managers.
class SpotlightBeamGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        mWorld.AddMapModelNode("1field", &mLampNode);
        StartServer(TsSampleFieldMap());
    }
    TsPlacedNode mLampNode{"lamp<spotlight>", "collision3d=box\r\nbasedirection=(60)(-30)(20)\r\n",
                           KvVector3(20.0f, -20.0f, 1.0f),
                           KvBoundingBox(KvVector3(-0.2f, -0.2f, -0.2f), KvVector3(0.2f, 0.2f, 0.2f))};
};

// The light made on a spotlight's node gives the spotlight its beam: half the light's width across
// and its far distance long.
TEST_F(SpotlightBeamGameTest, ALightOnTheSpotlightsNodeGivesItsBeam) {
    LoadMission();
    SimSpotlight* lamp = FindObject<SimSpotlight>();
    ASSERT_NE(lamp, nullptr) << mLog.Text();
    EXPECT_EQ(lamp->mBeamRadius, SimSpotlight::kDefaultBeamRadius);
    float radius = 0.0f;
    float range = 0.0f;
    EXPECT_FALSE(gIOruEffectsMgr->GetLightInfo(&mLampNode, radius, range)) << "no light on it yet";

    const float values[8] = {0.0f, 0.0f, 0.0f, 7.0f, 7.0f, 0.1f, 45.0f, 0.0f};
    EffectInstance* light = gIOruEffectsMgr->CreateLight(KvVector3(), KvVector3(10.0f, 0.0f, 0.0f), 3,
                                                         &mLampNode, &mLampNode, nullptr, values);
    ASSERT_NE(light, nullptr);
    ASSERT_TRUE(gIOruEffectsMgr->GetLightInfo(&mLampNode, radius, range));
    EXPECT_EQ(radius, 3.5f);
    EXPECT_EQ(range, 45.0f);
    lamp->FlushDeferredSounds();
    EXPECT_EQ(lamp->mBeamRadius, 3.5f);
    EXPECT_EQ(lamp->mRange, 45.0f);
    gIOruEffectsMgr->DestroyEffect(light, &mLampNode);
    EXPECT_FALSE(gIOruEffectsMgr->GetLightInfo(&mLampNode, radius, range));
}

} // namespace
