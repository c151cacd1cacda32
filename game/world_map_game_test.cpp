#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/mission/setup_file.h"
#include "display/oru_display_mgr.h"
#include "foundation/xml/xml_document.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_interface.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/mission/map_scene_load.h"
#include "simulation/simulation_mgr.h"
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

// The setup of a mission file's "Engine" section, as the data manager reads it.
bool ReadMissionSetup(const std::string& path, SetupFile& setup) {
    KvXMLDocument document;
    std::ifstream in(path, std::ios::binary);
    const KvXMLTag* root = document.Load(in) ? document.GetRootIfNamed("MissionFile") : nullptr;
    for (const KvXMLTag* section = root ? root->mFirstChild : nullptr; section;
         section = section->mNextSibling) {
        if (section->mName.EqualsChars("Engine")) {
            for (const KvXMLTag* child = section->mFirstChild; child; child = child->mNextSibling) {
                setup.ReadEngineElement(*child);
            }
            return true;
        }
    }
    return false;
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
    gIOruDisplayMgr->SetCameraLookDirection(KvVector3(1.0f, 0.0f, -0.3f));
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetFieldOfView(0.7853982f);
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

// A map of more rooms than the simulation's room-name table holds loads whole in the running
// game: the rooms past the table are found by their names all the same, and the log says once
// that the table is full.
TEST_F(WorldMapGameTest, AMapOfMoreRoomsThanTheNameTableHoldsLoadsEveryRoom) {
    EnterFolder();
    const int32_t rooms = KvSimScene::kRoomTableSize + 1;
    const std::vector<uint8_t> bytes = TsWholeMapBytes(TsSyntheticRoomsMap(rooms, 2001));
    const std::string path = mRoot.File("rooms.map");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(StartGame("-autoserve"), 0) << mLog.Text();
    gOruGameMgr->Start();
    ASSERT_TRUE(LoadMapScene(KvString(path.c_str()))) << mLog.Text();
    ASSERT_EQ(gKvWorldScene->GetRoomCount(), rooms);
    ASSERT_EQ(gKvSimScene->mRooms.GetCount(), rooms);
    for (int32_t k = 0; k < rooms; ++k) {
        const std::string name = std::to_string(2001 + k);
        KvSimRoom* room = gKvSimScene->FindRoom(KvString(name.c_str()));
        ASSERT_EQ(room, gKvSimScene->mRooms[k]) << name;
        ASSERT_EQ(room->mRenderRoom, static_cast<KvRenderRoom*>(gKvWorldScene->mRooms[k])) << name;
    }
    const std::string full =
        "the room table is full at 300; room 2301 and any later ones are found by a slower search";
    EXPECT_EQ(std::count_if(mLog.Messages().begin(), mLog.Messages().end(),
                            [&](const std::string& line) { return line.find(full) != std::string::npos; }),
              1)
        << mLog.Text();
}

// The training mission on the sample data, drawn off-screen: its map is the shipped woodland
// valley, read into both scenes. From room "3" the world camera sees its textured floor and the
// yard through the gate, and room "4", with no portal in view, is not reached. The game then
// shuts down with the mission's crate still standing in the world scene.
TEST_F(WorldMapGameTest, TheTrainingMissionLoadsTheSampleMapAndTheWorldCameraShowsItsRooms) {
    TsCopySampleData(mRoot);
    EnterFolder();
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    gOruGameMgr->Start();
    gOruGameMgr->Reset(0);
    TsLoadMissionFile("training_yard.mis");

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
    gIOruDisplayMgr->SetCameraLookDirection(KvVector3(1.0f, 0.0f, -0.25f));
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetFieldOfView(0.7853982f);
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
    const OruSimController* crate = gOruSimulationMgr->FindController(KvString("Crate"));
    ASSERT_NE(crate, nullptr);
    EXPECT_NE(crate->mWorldObject, nullptr) << "the crate stands in the world scene as the game goes";
}

// What the sample missions place lies over the sample map's floors: each zone's foot, every
// waypoint, plan point, station, object, effect and sound point. A position with its height
// second, or one beside the rooms, lies over none.
TEST_F(WorldMapGameTest, TheSampleMissionsPlaceTheirZonesAndWaypointsOverTheSampleMapsFloors) {
    TsCopySampleData(mRoot);
    EnterFolder();
    ASSERT_EQ(StartGame("-autoserve"), 0) << mLog.Text();
    gOruGameMgr->Start();
    ASSERT_TRUE(LoadMapScene(KvString(mRoot.File("data/maps/woodland_valley.map").c_str()))) << mLog.Text();
    for (const char* mission : {"training_yard.mis", "hill_patrol.mis", "river_crossing.mis"}) {
        SCOPED_TRACE(mission);
        SetupFile setup;
        ASSERT_TRUE(ReadMissionSetup(mRoot.File(std::string("data/mission/") + mission), setup));
        std::vector<std::pair<std::string, KvVector3>> placed;
        for (const SetupFileZoneEntry& zone : setup.mZones) {
            const float foot = std::fmin(zone.mPos0.z, zone.mPos1.z);
            for (const float x : {zone.mPos0.x, zone.mPos1.x}) {
                for (const float y : {zone.mPos0.y, zone.mPos1.y}) {
                    placed.emplace_back("zone " + std::string(zone.mName.Chars()), KvVector3(x, y, foot));
                }
            }
        }
        for (const SetupFileWaypointEntry& waypoint : setup.mWaypoints) {
            placed.emplace_back("waypoint " + std::to_string(waypoint.mVaskId), waypoint.mPos);
        }
        for (const SetupFileDefaultPlanEntry& plan : setup.mDefaultPlans) {
            for (const SetupFileDefaultPlanPoint& point : plan.mPoints) {
                placed.emplace_back("plan point", point.mPos);
            }
        }
        for (const SetupFileStationEntry& station : setup.mStations) {
            placed.emplace_back("station", station.mPos0);
        }
        for (const SetupFileObjectEntry& object : setup.mObjects) {
            placed.emplace_back("object", object.mPos);
        }
        for (const SetupFileEffectEntry& effect : setup.mEffects) {
            placed.emplace_back("effect", effect.mPos);
        }
        for (const SetupFileSoundEntry& sound : setup.mSounds) {
            for (const SetupFilePoint& point : sound.mPoints) {
                placed.emplace_back("sound point", point.mPos);
            }
        }
        EXPECT_GE(placed.size(), 4u + 3u);
        for (const auto& [what, at] : placed) {
            EXPECT_NE(gKvSimScene->FindLevelAt(at), nullptr)
                << what << " at " << at.x << " " << at.y << " " << at.z << " lies over no floor";
        }
    }
}

} // namespace
