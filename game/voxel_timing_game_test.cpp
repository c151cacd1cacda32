/*
 * Starts a server game with the voxel timing test switched on from the command line, loads a
 * mission and reads back the report that the load leaves in voxeltest.txt. The fixture lays out
 * the sample data and the map before the game starts, and puts two global voxel sizes back once it
 * has ended. The test loads under a clock that moves when read, then walks the report beside the
 * scene's room list, so it relies on both having the same order.
 */
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "simulation/simulation_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "world/rooms/partition_group.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The game started with the voxel test on its command line, over the synthetic field map.
class VoxelTimingGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        // These sizes are globals that outlive the test, so they are read before the game starts
        // and TearDown can put them back.
        mSavedIndoor = gKvIndoorVoxelSize;
        mSavedOutdoor = gKvOutdoorVoxelSize;
        TsCopySampleData(mRoot);
        TsDropSampleRotation(mRoot);
        TsDescribeSynthMap(TsSampleFieldMap(), mWorld);
        TsWriteSampleMap(mRoot, TsSampleFieldMap());
        EnterFolder();
        OruGameMgr::Create()->GetManagers().mNetworkMgr = std::make_unique<TsLobbyNetworkMgr>();
        // The values are, in order, indoor start 3 and step 1, outdoor start 5 and step 1, 2
        // increments, 40 line checks and the switch; the report's header repeats the first six.
        ASSERT_EQ(StartGame("-autoserve voxeltest 3 1 5 1 2 40 1"), 0) << mLog.Text();
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
    }
    void TearDown() override {
        TsSampleMissionServerTest::TearDown();
        gKvIndoorVoxelSize = mSavedIndoor;
        gKvOutdoorVoxelSize = mSavedOutdoor;
    }
    float mSavedIndoor = 0.0f;
    float mSavedOutdoor = 0.0f;
};

TEST_F(VoxelTimingGameTest, TheMapLoadTimesEveryRoomAndWritesTheReport) {
    const OruSimulationMgr::VoxelTest& settings = gOruGameMgr->GetManagers().mSimulationMgr->GetVoxelTest();
    ASSERT_TRUE(settings.mEnabled) << "the command line's seventh value switches it on";
    EXPECT_EQ(settings.mIncrements, 2);

    // The stopwatches gauge the clock against itself: the test's clock must move when read.
    mClock.SetStepPerRead(1000);
    LoadMission();
    mClock.SetStepPerRead(0);

    std::ifstream in(mRoot.File("voxeltest.txt"));
    ASSERT_TRUE(in.good()) << mLog.Text();
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Voxel Performance Test");
    std::getline(in, line);
    EXPECT_EQ(line, "# Increments: 2, # Line Checks: 40");
    std::getline(in, line);
    EXPECT_EQ(line, "Starting indoor voxel size: 3, increment: 1");
    std::getline(in, line);
    EXPECT_EQ(line, "Starting outdoor voxel size: 5, increment: 1");
    std::getline(in, line);
    EXPECT_EQ(line, "");
    ASSERT_NE(gKvSimScene, nullptr);
    ASSERT_GT(gKvSimScene->mRooms.GetCount(), 0);
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        ASSERT_TRUE(std::getline(in, line));
        const std::string head =
            "Room: " + std::string(room->GetSourceName().Chars()) + ", best voxel size: ";
        ASSERT_EQ(line.rfind(head, 0), 0u) << line;
        const float best = std::stof(line.substr(head.size()));
        // With 2 increments of 1 the sizes tried are 3 and 4 indoors, 5 and 6 outdoors. Either may
        // win on time, and such small whole numbers compare exactly as floats.
        const float first = room->IsOutdoor() ? 5.0f : 3.0f;
        EXPECT_TRUE(best == first || best == first + 1.0f) << line;
        EXPECT_NE(line.find(" meters, best time: "), std::string::npos) << line;
        EXPECT_TRUE(room->mPartition && room->mPartition->IsBuilt()) << "the room is left built";
    }
    EXPECT_FALSE(std::getline(in, line)) << "one line a room";
    EXPECT_FALSE(Soldiers().empty()) << "the mission goes on over the rebuilt rooms";
}

} // namespace
