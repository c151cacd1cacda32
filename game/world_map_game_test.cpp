#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_interface.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/map_scene_load.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/scene/map_builder.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/map_room_geometry.h"
#include "world/scene/sim_scene.h"

namespace {

// Indoor room "3" (x in [-10, 0]) opens on the yard "101" (x in [0, 20]) through the door "gate"
// in x = 0; room "4" lies far ahead beyond the yard, joined to "3" only by a doorway behind the
// camera.
TsSynthMap YardMap() {
    TsSynthMap map;
    map.mRooms.push_back(TsFloorRoom("3", -10.0f, -5.0f, 0.0f, 5.0f));
    map.mRooms.push_back(TsFloorRoom("101", 0.0f, -5.0f, 20.0f, 5.0f));
    map.mRooms.push_back(TsFloorRoom("4", 24.0f, -5.0f, 34.0f, 5.0f));
    map.mRooms[0].mHelperNodes.push_back({"CoverPt_90_1", KvVector3(-5.0f, 0.0f, 0.0f)});
    TsMapPortal gate;
    gate.mName = "gate";
    gate.mRoomA = 0;
    gate.mRoomB = 1;
    gate.mCorners = {KvVector3(0, 2, 0), KvVector3(0, -2, 0), KvVector3(0, -2, 2.5f), KvVector3(0, 2, 2.5f)};
    map.mPortals.push_back(gate);
    TsMapPortal back;
    back.mName = "back";
    back.mRoomA = 2;
    back.mRoomB = 0;
    back.mCorners = {KvVector3(-10, 1, 0), KvVector3(-10, -1, 0), KvVector3(-10, -1, 2),
                     KvVector3(-10, 1, 2)};
    map.mPortals.push_back(back);
    map.mWithTransitionLines = true;
    return map;
}

class WorldMapGameTest : public TsRunningGameTest {
protected:
    std::string WriteMap() {
        const std::vector<uint8_t> bytes = TsWholeMapBytes(YardMap());
        const std::string path = mRoot.File("woodland_valley.map");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Both scenes hold the map's rooms, the simulation's joined to the render side's.
    void ExpectBothScenes() {
        ASSERT_NE(gKvSimScene, nullptr) << mLog.Text();
        ASSERT_NE(gKvWorldScene, nullptr) << mLog.Text();
        ASSERT_EQ(gKvWorldScene->GetRoomCount(), 3);
        ASSERT_EQ(gKvSimScene->mRooms.GetCount(), 3);
        EXPECT_EQ(gKvWorldScene->GetPortalCount(), 2);
        for (int32_t i = 0; i < 3; ++i) {
            KvSimRoom* room = gKvSimScene->mRooms[i];
            EXPECT_EQ(room->mRenderRoom, static_cast<KvRenderRoom*>(gKvWorldScene->mRooms[i])) << i;
            EXPECT_EQ(gKvWorldScene->mRooms[i]->mUserData, room) << i;
            ASSERT_NE(room->mMapRoom, nullptr) << i;
            ASSERT_EQ(room->mMapRoom->GetMeshCount(), 1) << i;
            EXPECT_EQ(room->mMapRoom->GetMesh(0)->mFaces.size(), 2u)
                << i << ": the collision section's faces";
        }
        KvSimRoom* indoor = gKvSimScene->FindRoom(KvString("3"));
        ASSERT_NE(indoor, nullptr);
        KvVector3 cover;
        EXPECT_TRUE(GetWorldInterface().FindHelperNode(indoor->mMapRoom->mRoomModel, KvString("CoverPt_90_1"),
                                                       cover));
        EXPECT_EQ(cover, KvVector3(-5.0f, 0.0f, 0.0f));
    }
};

TEST_F(WorldMapGameTest, TheGameLoadsAWholeMapIntoBothScenesAndShowsItThroughTheWorldCamera) {
    EnterFolder();
    const std::string path = WriteMap();
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    gOruGameMgr->Start();
    ASSERT_EQ(gKvWorldInterface, static_cast<IKvWorldInterface*>(gOruDisplayMgr->GetKvWorldInterface()))
        << "the display's world interface is the one the simulation asks";
    ASSERT_TRUE(LoadMapScene(KvString(path.c_str()))) << mLog.Text();
    ASSERT_NO_FATAL_FAILURE(ExpectBothScenes());

    KvSimRoom* indoor = gKvSimScene->FindRoom(KvString("3"));
    const KvVector3 eye(-8.0f, 0.0f, 3.0f);
    gIOruDisplayMgr->SetCameraPosition(eye);
    gIOruDisplayMgr->SetCameraDirection(KvVector3(1.0f, 0.0f, -0.3f));
    gIOruDisplayMgr->SetCameraUp(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetCameraFov(0.7853982f);
    gIOruDisplayMgr->SetCameraRoom(indoor->mRenderRoom);
    gOruGameMgr->Update();
    TsDumpFrame(*renderer, "yard", true);
    KvWorldCamera& camera = *gOruDisplayMgr->GetWorldCamera();
    ASSERT_EQ(camera.mCurrentRoom, static_cast<KvWorldRoom*>(indoor->mRenderRoom));
    const auto presented = [&](const KvVector3& point) {
        float screen[4];
        camera.ProjectToScreen(point, screen);
        return renderer->ReadPresentedPixel(static_cast<uint32_t>(std::lround(screen[0])),
                                            static_cast<uint32_t>(std::lround(screen[1])));
    };
    // The frame again on the world camera alone: room 3's and the yard's floors, two triangles
    // each; room 4 issues no draw.
    renderer->Clear(0);
    renderer->ZeroFrameCounters();
    camera.VisibilityPass();
    camera.Render();
    EXPECT_EQ(renderer->mFrameTotals[KvRenderer::kTrianglesDrawn], 2u + 2u);
    const uint32_t white = 0xFFFFFFFFu;
    EXPECT_EQ(presented({-2.0f, 0.0f, 0.0f}), white) << "room 3's floor";
    EXPECT_EQ(presented({6.0f, 0.0f, 0.0f}), white) << "the yard through the gate";
    EXPECT_NE(presented({28.0f, 0.0f, 0.0f}), white) << "room 4 is not drawn";
    const KvPortalViewList& seen = gKvWorldScene->GetViewList(0);
    ASSERT_EQ(seen.GetRecordCount(), 2);
    EXPECT_EQ(seen.mRecords[1].mRoom->GetName(), KvString("101"));
}

// A dedicated server draws nothing, and builds both scenes all the same.
TEST_F(WorldMapGameTest, AHeadlessServerBuildsBothScenesOfTheMap) {
    EnterFolder();
    const std::string path = WriteMap();
    ASSERT_EQ(StartGame("-autoserve"), 0) << mLog.Text();
    gOruGameMgr->Start();
    ASSERT_TRUE(LoadMapScene(KvString(path.c_str()))) << mLog.Text();
    ASSERT_NO_FATAL_FAILURE(ExpectBothScenes());
    gOruGameMgr->Update();
}

// The training mission on the sample data, drawn off-screen: its map is the shipped woodland
// valley, read into both scenes. From room "3" the world camera sees its textured floor and the
// yard through the gate, and room "4", with no portal in view, is not reached. At shutdown the
// mission's crate goes after the scenes, which took its world object with them.
TEST_F(WorldMapGameTest, TheTrainingMissionLoadsTheSampleMapAndTheWorldCameraShowsItsRooms) {
    TsCopySampleData(mRoot);
    std::filesystem::copy_file(mRoot.File("data/maps/woodland_valley.map"),
                               mRoot.File("woodland_valley.map"));
    EnterFolder();
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    gOruGameMgr->Start();
    gOruGameMgr->Reset(0);
    KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
    select->AddStr("training_yard.mis");
    select->AddBool(false);
    KvPostToLocalPlayer(select);
    KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMissionFile);
    load->AddStr("training_yard.mis");
    KvPostToLocalPlayer(load);

    ASSERT_NE(gKvSimScene, nullptr) << mLog.Text();
    ASSERT_NE(gKvWorldScene, nullptr) << mLog.Text();
    EXPECT_EQ(gKvWorldScene->GetRoomCount(), 3);
    for (const char* name : {"3", "4", "101"}) {
        KvSimRoom* room = gKvSimScene->FindRoom(KvString(name));
        ASSERT_NE(room, nullptr) << name;
        ASSERT_NE(room->mMapRoom, nullptr) << name;
        EXPECT_EQ(static_cast<KvWorldRoom*>(room->mRenderRoom)->mUserData, room) << name;
    }
    KvSimRoom* indoor = gKvSimScene->FindRoom(KvString("3"));
    gIOruDisplayMgr->SetCameraPosition(KvVector3(-8.0f, -0.5f, 2.0f));
    gIOruDisplayMgr->SetCameraDirection(KvVector3(1.0f, 0.0f, -0.25f));
    gIOruDisplayMgr->SetCameraUp(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetCameraFov(0.7853982f);
    gIOruDisplayMgr->SetCameraRoom(indoor->mRenderRoom);
    gOruGameMgr->Update();
    TsDumpFrame(*renderer, "training_yard", true);
    KvWorldCamera& camera = *gOruDisplayMgr->GetWorldCamera();
    const KvPortalViewList& seen = gKvWorldScene->GetViewList(0);
    ASSERT_EQ(seen.GetRecordCount(), 2);
    EXPECT_EQ(seen.mRecords[0].mRoom->GetName(), KvString("3"));
    EXPECT_EQ(seen.mRecords[1].mRoom->GetName(), KvString("101"));
    const auto presented = [&](const KvVector3& point) {
        float screen[4];
        camera.ProjectToScreen(point, screen);
        return renderer->ReadPresentedPixel(static_cast<uint32_t>(std::lround(screen[0])),
                                            static_cast<uint32_t>(std::lround(screen[1])));
    };
    // The panel's rings of greys repeat every 4 m: a strip of floor shows several of them, in
    // room 3 and in the yard through the gate.
    for (const float x0 : {-5.0f, 1.0f}) {
        std::set<uint32_t> floor;
        for (float x = x0; x < x0 + 4.0f; x += 0.25f) {
            floor.insert(presented({x, -0.5f, 0.0f}));
        }
        EXPECT_GE(floor.size(), 3u) << "the textured floor from x " << x0;
    }
}

} // namespace
