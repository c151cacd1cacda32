#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/materials/material.h"
#include "scene/objects/geometry_object.h"
#include "scene/world/map_geometry_node.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/scene/scene_builder.h"

namespace {

class WorldSceneGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruGameMgr->Start();
    }

    // The room's floor stands ten units ahead of the camera, facing it, `side` units to its right.
    void FaceTheCamera(KvWorldRoom& room, const KvCamera& camera, float side) {
        KvGeometryObject& floor = *room.mGeometry;
        floor.mLocalPosition = camera.mWorldPosition + 10.0f * camera.mDirection + side * camera.mRightAxis;
        floor.mLocalRotation.SetColumn(0, camera.mRightAxis);
        floor.mLocalRotation.SetColumn(1, camera.mUp);
        floor.mLocalRotation.SetColumn(2, camera.mDirection.Negated());
        floor.GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
        floor.UpdateTransform();
    }

    uint32_t PixelAt(const KvCamera& camera, const KvVector3& point) {
        float screen[4];
        camera.ProjectToScreen(point, screen);
        return mRenderer->ReadPixel(static_cast<uint32_t>(std::lround(screen[0])),
                                    static_cast<uint32_t>(std::lround(screen[1])));
    }

    void DrawRooms(KvWorldScene& scene, KvCamera& camera) {
        mRenderer->Clear(0);
        camera.ApplyToRenderer();
        for (KvWorldRoom* room : scene.mRooms) {
            room->Draw(&camera);
        }
    }

    KvGLRenderer* mRenderer = nullptr;
};

// Two rooms joined by a doorway: the one with a red map light on its switch reads back red on
// its floor, the other keeps white; switched off and relit, the first goes dark.
TEST_F(WorldSceneGameTest, ARoomLitByARedMapLightReadsBackRedAndDarkensWhenSwitchedOff) {
    KvCamera& camera = *gOruDisplayMgr->GetMainCamera();
    gOruGameMgr->Update();

    TsSceneBuilder build;
    EXPECT_EQ(gKvWorldScene, &build.Scene());
    KvWorldRoom* lit = build.Room("lit01", {}, 1.5f);
    KvWorldRoom* plain = build.Room("plain01", {}, 1.5f);
    FaceTheCamera(*lit, camera, -2.0f);
    FaceTheCamera(*plain, camera, 2.0f);
    const KvVector3 litCentre = lit->mGeometry->mWorldPosition;
    const KvVector3 plainCentre = plain->mGeometry->mWorldPosition;
    build.Portal(lit, plain,
                 {litCentre + KvVector3(0, 0, 50), litCentre + KvVector3(0, 1, 50),
                  litCentre + KvVector3(1, 1, 50), litCentre + KvVector3(1, 0, 50)});
    LightData* red = build.Light(lit, LightData::kPoint, litCentre - 2.0f * camera.mDirection, 5.0f,
                                 KvColor(1.0f, 0.0f, 0.0f, 1.0f));
    red->mAttenuate = 0;
    red->mSwitchKind = 1;
    build.Finish();
    EXPECT_EQ(plain->mMapLights.GetCount(), 0) << "the doorway is beyond the light's reach";

    build.Scene().UpdateAllLighting(KvColor(0.0f, 0.0f, 0.0f, 1.0f), 1);
    DrawRooms(build.Scene(), camera);
    EXPECT_EQ(PixelAt(camera, litCentre), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(camera, plainCentre), 0xFFFFFFFFu) << "a room without lights is white";

    lit->ToggleLights();
    EXPECT_EQ(red->mEnabled, 0);
    ASSERT_EQ(lit->mRelight, 1);
    lit->UpdateLighting(KvColor(0.0f, 0.0f, 0.0f, 1.0f), 1);
    DrawRooms(build.Scene(), camera);
    EXPECT_EQ(PixelAt(camera, litCentre), 0xFF000000u);
    EXPECT_EQ(PixelAt(camera, plainCentre), 0xFFFFFFFFu);

    for (KvWorldRoom* room : build.Scene().mRooms) {
        room->mGeometry->ReleaseDeviceBuffers();
    }
}

// The tree detail option chooses how the map's small models switch their level of detail.
TEST_F(WorldSceneGameTest, SetUpTakesTheLevelOfDetailModeFromTheOptions) {
    OruOptions* options = gIOruStateMgr->GetOruOptions();
    ASSERT_NE(options, nullptr);
    options->mTreeModelDetail = 1;
    gOruGameMgr->Setup();
    EXPECT_EQ(gKvMapLodMode, 1u);
    options->mTreeModelDetail = 2;
    gOruGameMgr->Setup();
    EXPECT_EQ(gKvMapLodMode, 0u);
}

} // namespace
