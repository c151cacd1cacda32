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
#include "net/game_info_mgr.h"
#include "net/oru_network_mgr.h"
#include "platform/window/window.h"
#include "script/oru_script_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/fake_world_interface.h"
#include "testsupport/world/synthetic_map.h"

namespace {

class MissionScriptGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatClearEvents();
        ASSERT_NE(getcwd(mStartFolder, sizeof mStartFolder), nullptr);
        std::filesystem::copy(std::filesystem::path(TESS_TESTDATA_DIR) / ".." / "sample" / "data",
                              mRoot.File("data"), std::filesystem::copy_options::recursive);
        // The map the sample environment names, with no rooms.
        const std::vector<uint8_t> map = TsSynthMapBytes(TsSynthMap());
        std::ofstream(mRoot.File("woodland_valley.map"), std::ios::binary)
            .write(reinterpret_cast<const char*>(map.data()), static_cast<std::streamsize>(map.size()));
        ASSERT_EQ(chdir(mRoot.Path().c_str()), 0);
    }
    void TearDown() override {
        if (gOruGameMgr) {
            gOruGameMgr->Shutdown();
            gOruGameMgr->RemoveRef();
        }
        PlatClearEvents();
        EXPECT_EQ(chdir(mStartFolder), 0);
    }
    TsTempDir mRoot;
    char mStartFolder[4096] = {};
    TsFakeTimeSource mClock{1000000000ull};
    TsLogCapture mLog;
    // No render world is built yet: the map's rooms come from this one.
    TsFakeWorldInterface mWorld;
};

TEST_F(MissionScriptGameTest, TheTrainingMissionLoadsItsBlocksInFileOrderWithTheStartBlocksActive) {
    mClock.SetStepPerRead(1000000);
    ASSERT_EQ(OruGameMgr::Create()->Initialize(13, 0x01010000, 0x01010000, kGameTitle, 0, ""), 0)
        << mLog.Text();
    mClock.SetStepPerRead(0);
    // Nothing in a test broadcasts: LAN queries and descriptions stay on the loopback, and a
    // server joins on a free port.
    if (gOruNetworkMgr) {
        gOruNetworkMgr->SetJoinPort(0);
    }
    if (gKvGameInfoMgr) {
        gKvGameInfoMgr->SetLanTarget("127.0.0.1", 0, 0);
    }
    // A mission reset builds the simulation's scene, which the map load fills.
    gOruGameMgr->Reset(0);
    ASSERT_NE(gOruScriptMgr, nullptr);
    EXPECT_TRUE(gOruScriptMgr->IsInitialized());

    KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
    select->AddStr("training_yard.mis");
    select->AddBool(false);
    KvPostToLocalPlayer(select);
    KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMissionFile);
    load->AddStr("training_yard.mis");
    KvPostToLocalPlayer(load);

    std::vector<std::pair<int32_t, int32_t>> blocks;
    int32_t gate = 0;
    for (Block* block : gOruScriptMgr->GetBlocks()) {
        blocks.emplace_back(block->mBlockId, block->mEventType);
        gate = block->mParams[0];
    }
    EXPECT_EQ(blocks, (std::vector<std::pair<int32_t, int32_t>>{{-1, 38}, {-1, 0}, {-1, 17}})) << mLog.Text();
    EXPECT_EQ(gate, 30) << "the door's block read its one parameter word";
    EXPECT_TRUE(gOruScriptMgr->IsActive(-1));
    EXPECT_EQ(gOruScriptMgr->GetStringCount(), 3);
    EXPECT_TRUE(gOruScriptMgr->IsMissionScriptStarted());
    EXPECT_FALSE(mLog.Contains("damaged")) << mLog.Text();
}

} // namespace
