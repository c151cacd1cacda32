/*
 * Starts the real game on a fake world, saves a running mission through the console and loads it
 * back. SetUp installs the fake world before the game starts, and TearDown removes it after the
 * game is gone. The test sets simulation values, saves, overwrites them and loads, so that a value
 * which matches again must come from the file. At the end it cuts the save inside the simulation's
 * block and checks that the load is refused without changing anything.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_writer.h"
#include "framework/console/console.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_info_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "platform/window/window.h"
#include "simulation/sim_data_mgr.h"
#include "simulation/sim_mini_map.h"
#include "simulation/simulation_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/fake_world_interface.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The real game on the sample data, whose mission's map is a synthetic one of two rooms side by
// side ("room_0" at x 0 to 10, "room_1" at x 10 to 20) that the render side describes.
class SimulationSaveGameTest : public TsRunningGameTest {
protected:
    // The order matters: the sample data is copied before the map is written into it, and the fake
    // world is described and installed before StartGame, so the game never starts on the previous
    // one.
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        const TsSynthMap map = TsSyntheticRoomsMap(2);
        TsWriteSampleMap(mRoot, map);
        TsDescribeSynthMap(map, mWorld);
        mWorld.mLoadResult = true;
        mPreviousWorld = gKvWorldInterface;
        gKvWorldInterface = &mWorld;
        EnterFolder();
        ASSERT_EQ(StartGame(""), 0) << mLog.Text();
    }
    // The base class goes first, while the global still points at mWorld. The member lives on
    // until the fixture is destroyed, so the pointer stays valid throughout.
    void TearDown() override {
        TsRunningGameTest::TearDown();
        gKvWorldInterface = mPreviousWorld;
    }

    TsFakeWorldInterface mWorld;
    IKvWorldInterface* mPreviousWorld = nullptr;
};

TEST_F(SimulationSaveGameTest, TheSimulationsBlockComesBackFromTheConsolesLoadAndTheSceneAnswersItsQueries) {
    OruSimulationMgr* sim = gOruGameMgr->GetManagers().mSimulationMgr.get();
    ASSERT_NE(sim, nullptr);
    // The global interfaces must point at the very objects that the game manager owns.
    EXPECT_EQ(gIOruSimulationMgr, static_cast<IOruSimulationMgr*>(sim));
    EXPECT_EQ(gIOruSimDataMgr, static_cast<IOruSimDataMgr*>(gOruGameMgr->GetManagers().mSimDataMgr.get()));
    EXPECT_TRUE(gOruGameMgr->GetManagers().mSimDataMgr->IsInitialized());

    TsLoadMissionFile("hill_patrol.mis");
    ASSERT_TRUE(sim->IsSimulationReady()) << mLog.Text();
    ASSERT_NE(gKvSimScene, nullptr);
    ASSERT_EQ(gKvSimScene->mRooms.GetCount(), 2);
    KvSimRoom* east = gKvSimScene->mRooms[1];

    // The scene's queries through the wired interface.
    KvVector3 dropped(15.0f, 5.0f, 0.5f);
    // The point is changed in place: from z 0.5 it lands on the floor at 0.
    EXPECT_TRUE(gIOruSimulationMgr->DropToFloor(dropped));
    EXPECT_FLOAT_EQ(dropped.z, 0.0f);
    EXPECT_EQ(gIOruSimulationMgr->GetRoomIdAt(KvVector3(15.0f, 5.0f, 1.0f)), static_cast<int16_t>(east->mId));
    // The two rooms end at x 20, so x 45 lies in none and gives -1.
    EXPECT_EQ(gIOruSimulationMgr->GetRoomIdAt(KvVector3(45.0f, 5.0f, 1.0f)), -1);
    EXPECT_EQ(gIOruSimulationMgr->GetRoomMapLinkByIndex(7), 0u);

    const uint16_t counter = sim->GetControllerCount();
    // The values set here differ from those put in after the save: 0 against 1, zoom 0.6 against
    // the default, filled lists against empty ones.
    sim->SetMessage21Enabled(0);
    sim->GetPlacedMarkers().push_back({0, 42u, KvVector3(15.0f, 5.0f, 0.0f), east});
    sim->GetMarkedPositions() = {KvVector3(3.0f, 4.0f, 0.0f)};
    sim->GetMiniMap()->SetZoom(0.6f);
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame slot1.sav"));
    ASSERT_FALSE(mRoot.Read("data/save/game/slot1.sav").empty()) << mLog.Text();

    sim->SetMessage21Enabled(1);
    sim->GetPlacedMarkers().clear();
    sim->GetMarkedPositions().clear();
    sim->GetMiniMap()->SetZoom(SimMiniMap::kDefaultZoom);
    // Cleared so that the failure check reads only what the load logs.
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame slot1.sav"));
    EXPECT_FALSE(TsSampleRunLoggedFailure(mLog.Text())) << mLog.Text();
    EXPECT_EQ(gOruStateMgr->GetLoadCount(), 1u);
    EXPECT_EQ(sim->GetControllerCount(), counter);
    EXPECT_EQ(sim->GetMessage21Enabled(), 0);
    ASSERT_EQ(sim->GetPlacedMarkers().size(), 1u);
    EXPECT_EQ(sim->GetPlacedMarkers()[0].mValue, 42u);
    ASSERT_NE(gKvSimScene, nullptr);
    EXPECT_EQ(sim->GetPlacedMarkers()[0].mRoom, gKvSimScene->FindRoomById(east->mId));
    ASSERT_NE(sim->GetPlacedMarkers()[0].mRoom, nullptr);
    ASSERT_EQ(sim->GetMarkedPositions().size(), 1u);
    EXPECT_FLOAT_EQ(sim->GetMarkedPositions()[0].y, 4.0f);
    EXPECT_FLOAT_EQ(sim->GetMiniMap()->GetZoom(), 0.6f);

    // The block came back byte for byte: the one written now stands in the save. A save cut
    // inside it is refused whole, and the simulation keeps what it had.
    const std::string saved = mRoot.Read("data/save/game/slot1.sav");
    // Writes the block as it stands after the load. This has to come before the zoom is changed
    // again, or the bytes would no longer match the save.
    KvBinaryWriter block;
    sim->Write(block);
    const size_t at = saved.find(std::string(block.Bytes().begin(), block.Bytes().end()));
    ASSERT_NE(at, std::string::npos);
    // Keeps everything up to three bytes before the block's end: a block of 50 bytes at offset 100
    // leaves 147 bytes.
    mRoot.Write("data/save/game/cut.sav", saved.substr(0, at + block.Size() - 3));
    // Differs from the 0.6 in the save, so a load that applied part of the block could be noticed.
    sim->GetMiniMap()->SetZoom(0.9f);
    mLog.Clear();
    // The command itself still succeeds; the refusal is seen in the log and in the unchanged
    // values.
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame cut.sav"));
    EXPECT_TRUE(mLog.Contains("the simulation section of")) << mLog.Text();
    EXPECT_FLOAT_EQ(sim->GetMiniMap()->GetZoom(), 0.9f);
    EXPECT_EQ(sim->GetPlacedMarkers().size(), 1u);
}

} // namespace
