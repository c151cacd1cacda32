// The running game loads a sample mission's compiled script through its own managers.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/managers/game_mgr.h"
#include "framework/managers/script_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_info_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "platform/window/window.h"
#include "script/oru_script_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/fake_world_interface.h"
#include "testsupport/world/synthetic_map.h"

namespace {

class MissionScriptGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        // The map the sample environment names: one open field for the camera to stand in.
        TsDescribeSynthMap(TsSampleFieldMap(), mWorld);
        TsWriteSampleMap(mRoot, TsSampleFieldMap());
        EnterFolder();
    }
    void TearDown() override { TsRunningGameTest::TearDown(); }
    // No render world is built yet: the map's rooms come from this one.
    TsFakeWorldInterface mWorld;
};

TEST_F(MissionScriptGameTest, TheTrainingMissionLoadsItsBlocksInFileOrderWithTheStartBlocksActive) {
    ASSERT_EQ(StartGame(""), 0) << mLog.Text();
    // A mission reset builds the simulation's scene, which the map load fills.
    gOruGameMgr->Reset(0);
    ASSERT_NE(gOruScriptMgr, nullptr);
    EXPECT_TRUE(gOruScriptMgr->IsInitialized());

    TsLoadMissionFile("training_yard.mis");

    std::vector<std::pair<int32_t, int32_t>> blocks;
    int32_t gate = 0;
    for (Block* block : gOruScriptMgr->GetBlocks()) {
        blocks.emplace_back(block->mBlockId, block->mEventType);
        if (block->mEventType == 17) {
            gate = block->mParams[0];
        }
    }
    // The start block ran as the scripts started, and a block that has run is gone unless it
    // kept itself.
    EXPECT_EQ(blocks,
              (std::vector<std::pair<int32_t, int32_t>>{{10, 34}, {-1, 0}, {-1, 1}, {-1, 17}, {-1, 5}}))
        << mLog.Text();
    EXPECT_EQ(gate, 30) << "the door's block read its one parameter word";
    EXPECT_TRUE(gOruScriptMgr->IsActive(-1));
    EXPECT_EQ(gOruScriptMgr->GetStringCount(), 4);
    EXPECT_TRUE(gOruScriptMgr->IsMissionScriptStarted());
    EXPECT_FALSE(mLog.Contains("damaged")) << mLog.Text();
}

} // namespace
