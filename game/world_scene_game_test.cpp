#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "display/oru_display_mgr.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "scene/world/map_geometry_node.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_object.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/frame_dump.h"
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

// Three floors of their own colours: A (x in [-10, 0]) and B (x in [0, 10]) joined by a doorway
// in x = 0, and C (x in [12, 22]) ahead beyond B, whose only doorway from A is behind the
// camera. B holds an occluder panel at x = 4 with a yellow box behind it and a yellow box beside
// it. The display's world camera stands in A at (-8, 0, 3).
class ThreeRoomsGameTest : public WorldSceneGameTest {
protected:
    void SetUp() override {
        WorldSceneGameTest::SetUp();
        gOruGameMgr->Update();
        mA = Floor("A", {-5.0f, 0.0f, 0.0f}, KvColor(0.0f, 1.0f, 0.0f, 1.0f));
        mB = Floor("B", {5.0f, 0.0f, 0.0f}, KvColor(0.0f, 0.0f, 1.0f, 1.0f));
        mC = Floor("C", {17.0f, 0.0f, 0.0f}, KvColor(1.0f, 0.0f, 0.0f, 1.0f));
        mBuild.DoorwayAlongX(mA, mB, 0.0f);
        mBuild.DoorwayAlongX(mC, mA, -10.0f);
        mBuild.Rectangle(mB, 1, {4.0f, -1.5f, 0.0f}, {0.0f, 0.0f, 1.0f}, 2.0f, 1.0f);
        mHidden = Box(mB, {6.5f, -1.5f, 0.6f});
        mBeside = Box(mB, {6.5f, 1.5f, 0.6f});
        mBuild.Finish();
    }
    void TearDown() override {
        for (KvWorldRoom* room : mBuild.Scene().mRooms) {
            room->mGeometry->ReleaseDeviceBuffers();
        }
        mBuild.Scene().ReleaseBatches();
        WorldSceneGameTest::TearDown();
    }

    KvWorldRoom* Floor(const char* name, const KvVector3& centre, const KvColor& color) {
        KvWorldRoom* room = mBuild.Room(name, centre, 5.0f);
        room->mGeometry->mSubMeshes[0]->SetColorAll(color);
        room->mGeometry->GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
        return room;
    }
    KvWorldObject* Box(KvWorldRoom* room, const KvVector3& at) {
        auto* box = new KvGeometryObject;
        box->BuildBox(0.4f, 0.4f, 0.4f);
        box->mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 0.0f, 1.0f));
        box->GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
        auto* node = new KvNode;
        node->AddChild(box);
        node->mLocalPosition = at;
        node->UpdateTransform();
        KvWorldObject* object = mBuild.Scene().CreateObject();
        object->SetNode(node);
        object->SetPlacementMode(KvWorldObject::kNodeAsIs);
        object->SetRoom(room);
        return object;
    }
    // Hands the display the simulation camera's view, and runs a frame.
    void LookFrom(const KvVector3& direction) {
        gIOruDisplayMgr->SetCameraPosition(mEye);
        gIOruDisplayMgr->SetCameraLookDirection(direction);
        gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
        gIOruDisplayMgr->SetFieldOfView(0.7853982f);
        gIOruDisplayMgr->SetCameraRoom(mA);
        gOruGameMgr->Update();
    }
    // The frame again on the world camera alone, its draws counted.
    uint32_t TrianglesOfAFrame() {
        KvWorldCamera& camera = *gOruDisplayMgr->GetWorldCamera();
        mRenderer->Clear(0);
        mRenderer->ZeroFrameCounters();
        camera.VisibilityPass();
        camera.Render();
        return mRenderer->mFrameTotals[KvRenderer::kTrianglesDrawn];
    }
    uint32_t Presented(const KvVector3& point) {
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(point, screen);
        return mRenderer->ReadPresentedPixel(static_cast<uint32_t>(std::lround(screen[0])),
                                             static_cast<uint32_t>(std::lround(screen[1])));
    }

    TsSceneBuilder mBuild;
    KvWorldRoom* mA = nullptr;
    KvWorldRoom* mB = nullptr;
    KvWorldRoom* mC = nullptr;
    KvWorldObject* mHidden = nullptr;
    KvWorldObject* mBeside = nullptr;
    const KvVector3 mEye{-8.0f, 0.0f, 3.0f};
};

TEST_F(ThreeRoomsGameTest, TheWorldCameraDrawsWhatItSeesThroughTheDoorwayAndNothingElse) {
    const uint32_t green = 0xFF00FF00u;
    const uint32_t blue = 0xFF0000FFu;
    const uint32_t yellow = 0xFFFFFF00u;
    mRenderer->Clear(0);
    const uint32_t background = mRenderer->ReadPixel(2, 2);

    LookFrom(KvVector3(1.0f, 0.0f, -0.3f));
    KvWorldCamera& camera = *gOruDisplayMgr->GetWorldCamera();
    ASSERT_EQ(camera.mCurrentRoom, mA) << "the view's room is the scene's";
    ASSERT_EQ(camera.mScene, &mBuild.Scene());
    TsDumpFrame(*mRenderer, "three_rooms", true);
    EXPECT_EQ(Presented({-2.0f, 0.0f, 0.0f}), green) << "the camera's room";
    EXPECT_EQ(Presented({2.0f, 0.0f, 0.0f}), blue) << "room B through the doorway";
    EXPECT_EQ(Presented({15.0f, 0.0f, 0.0f}), background) << "room C is not drawn";
    EXPECT_EQ(Presented(mBeside->GetNode()->mWorldSphere.mCenter), yellow) << "the box beside the panel";
    EXPECT_EQ(Presented(mHidden->GetNode()->mWorldSphere.mCenter), blue)
        << "the box behind the active occluder is not drawn: B's floor shows there";
    const KvPortalViewList& list = mBuild.Scene().GetViewList(0);
    ASSERT_EQ(list.GetRecordCount(), 2);
    EXPECT_EQ(list.mRecords[1].mObjects.GetCount(), 1) << "only the box beside the panel is collected";

    // Two floors of two triangles each, and the visible box's twelve.
    EXPECT_EQ(TrianglesOfAFrame(), 2u + 2u + 12u);
    // The floors draw from the scene's static batches, only those of the rooms in view.
    EXPECT_FALSE(mBuild.Scene().mBatches.empty());
    for (KvWorldRoom* room : {mA, mB, mC}) {
        EXPECT_EQ(room->mGeometry->mSubMeshes[0]->mBatched, 1) << room->GetName().Chars();
    }
    LookFrom(KvVector3(0.0f, -1.0f, -0.3f));
    EXPECT_EQ(TrianglesOfAFrame(), 2u) << "turned away from the doorway: only A's floor";
    ASSERT_EQ(list.GetRecordCount(), 1);
}

// Drawing every room leaves out the portals but not the camera's view: room C, which no portal in
// view reaches, is drawn, and so is the box behind the panel (no pass activates it); turned away
// from the doorway, only A's floor issues a draw.
TEST_F(ThreeRoomsGameTest, DrawingEveryRoomSkipsThePortalsButNotTheView) {
    const uint32_t red = 0xFFFF0000u;
    const uint32_t blue = 0xFF0000FFu;
    const uint32_t yellow = 0xFFFFFF00u;
    mBuild.Scene().mFlags |= KvWorldScene::kDrawAllRooms;
    LookFrom(KvVector3(1.0f, 0.0f, -0.3f));
    EXPECT_EQ(Presented({15.0f, 0.0f, 0.0f}), red) << "room C";
    EXPECT_EQ(Presented({2.0f, 0.0f, 0.0f}), blue) << "room B";
    EXPECT_EQ(Presented(mHidden->GetNode()->mWorldSphere.mCenter), yellow) << "the box behind the panel";
    EXPECT_EQ(TrianglesOfAFrame(), 2u + 2u + 2u + 12u + 12u) << "three floors and both boxes";
    LookFrom(KvVector3(0.0f, -1.0f, -0.3f));
    EXPECT_EQ(TrianglesOfAFrame(), 2u) << "turned away: B, C and the boxes are out of view";
}

} // namespace
