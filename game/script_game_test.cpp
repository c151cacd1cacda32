// The script manager on the real managers: a sample mission's blocks filed as its script loads,
// and the script's save section in the game's save.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "script/oru_script_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/world/fake_world_interface.h"
#include "testsupport/world/synthetic_map.h"

namespace {

class ScriptGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        // The map the sample environment names: one open field for the camera to stand in.
        TsDescribeSynthMap(TsSampleFieldMap(), mWorld);
        TsWriteSampleMap(mRoot, TsSampleFieldMap());
        EnterFolder();
    }
    void LoadTrainingMission() {
        gOruGameMgr->Reset(0);
        TsLoadMissionFile("training_yard.mis");
    }
    TsFakeWorldInterface mWorld;
};

TEST_F(ScriptGameTest, TheTrainingMissionsBlocksAreFiledUnderTheirEventsAsItsScriptLoads) {
    ASSERT_EQ(StartGame(""), 0) << mLog.Text();
    LoadTrainingMission();
    ASSERT_TRUE(gOruScriptMgr->IsMissionScriptStarted()) << mLog.Text();
    // The start block ran when the scripts started and is gone, and so is the block it called;
    // the loop's block kept itself, and the first-update, timer, door and place blocks wait.
    std::vector<int32_t> types;
    for (Block* block : gOruScriptMgr->GetBlocks()) {
        types.push_back(block->mEventType);
    }
    EXPECT_EQ(types, (std::vector<int32_t>{34, 0, 1, 17, 5}));
    EXPECT_TRUE(gOruScriptMgr->GetFiledBlocks(38).empty());
    const std::vector<Block*> first = gOruScriptMgr->GetFiledBlocks(0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->mEventType, 0);
    // The gate's block names a door this map does not have: it is not filed.
    EXPECT_EQ(gOruSimulationMgr->FindController(KvString("3_gate_main<door>")), nullptr);
    EXPECT_TRUE(gOruScriptMgr->GetFiledBlocks(17).empty());
    // The localised texts are numbered in the mission's table, if it names one.
    EXPECT_LE(gOruScriptMgr->GetStringResources().size(), 4u);
}

TEST_F(ScriptGameTest, TheGamesSaveCarriesTheScriptSectionWhichLoadsBackToTheSameBytes) {
    ASSERT_EQ(StartGame(""), 0) << mLog.Text();
    LoadTrainingMission();
    Block* first = gOruScriptMgr->GetFiledBlocks(0).at(0);
    gOruScriptMgr->QueueBlock(first);
    gOruScriptMgr->GetObjectIds()[5] = 55;
    KvBinaryWriter section;
    gOruScriptMgr->Write(section);
    KvBinaryWriter save;
    gOruGameMgr->Write(save);
    // The script's section stands whole in the game's save.
    const std::vector<uint8_t>& all = save.Bytes();
    const std::vector<uint8_t>& own = section.Bytes();
    EXPECT_NE(std::search(all.begin(), all.end(), own.begin(), own.end()), all.end());

    gOruScriptMgr->Reset();
    KvBinaryReader in(own.data(), own.size(), "save");
    gOruScriptMgr->Read(in);
    ASSERT_TRUE(in.Ok()) << mLog.Text();
    KvBinaryWriter again;
    gOruScriptMgr->Write(again);
    EXPECT_EQ(again.Bytes(), own);
    EXPECT_EQ(gOruScriptMgr->GetQueuedCount(), 1);
    EXPECT_EQ(gOruScriptMgr->GetFiledBlocks(0).size(), 1u);
}

} // namespace
