#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data/files/toe_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/oru_network_mgr.h"
#include "platform/sockets/udp_socket.h"
#include "platform/window/window.h"
#include "simulation/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "state/records/game_records.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The real managers of a dedicated server, run in a folder of their own.
class GameFlowManagersTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatClearEvents();
        ASSERT_NE(getcwd(mStartFolder, sizeof mStartFolder), nullptr);
        ASSERT_EQ(chdir(mRoot.Path().c_str()), 0);
        OruGameMgr::Create()->GetManagers().mNetworkMgr = std::make_unique<TsLobbyNetworkMgr>();
        mClock.SetStepPerRead(1000000);
        const int32_t code =
            OruGameMgr::Create()->Initialize(13, 0x01010000, 0x01010000, kGameTitle, 0, "-autoserve");
        mClock.SetStepPerRead(0);
        ASSERT_EQ(code, 0);
        // The server's query port keeps to the loopback, on a free port.
        gOruNetworkMgr->SetLocalBinding(kPlatLoopbackHost, 0, gOruNetworkMgr->GetSecondGamePort());
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        mSim = gOruGameMgr->GetManagers().mSimulationMgr.get();
        ASSERT_NE(mSim, nullptr);
    }
    void TearDown() override {
        if (gOruGameMgr) {
            gOruGameMgr->Shutdown();
            gOruGameMgr->RemoveRef();
        }
        PlatClearEvents();
        EXPECT_EQ(chdir(mStartFolder), 0);
    }
    void PostAndRun(KvGameMessage* message) {
        gKvGameMessageMgr->Post(message, 0);
        message->RemoveRef();
        gOruGameMgr->Update();
    }

    TsTempDir mRoot;
    char mStartFolder[4096] = {};
    TsFakeTimeSource mClock{1000000000ull};
    TsLogCapture mLog;
    OruSimulationMgr* mSim = nullptr;
};

TEST_F(GameFlowManagersTest, TheTeamFilesAreWrittenIntoTheGamesTemporaryFolderAndLoadAsTOEFiles) {
    // Platoon 1 plays for team 2 unless the lobby says otherwise.
    ASSERT_EQ(gOruStateMgr->GetOruGameInfo()->mLobbyConfig, 4);
    PostAndRun(KvGameMessage::Create(kMsgID_CreateMPToe));

    ASSERT_EQ(mSim->GetTOEFileCount(), 1);
    const KvFileName name = mSim->GetTOEFileName(0);
    TOEFile* toe = gIOruDataMgr->GetTOEByName(name);
    ASSERT_NE(toe, nullptr);
    ASSERT_TRUE(toe->mLoaded) << "the data manager reads the file the mission load is given";
    ASSERT_EQ(toe->mSetup->mCompanies.GetCount(), 1);
    EXPECT_STREQ(toe->mSetup->mCompanies[0].mName.Chars(), "_Blue Team");
    ASSERT_EQ(toe->mSetup->mActors.GetCount(), 1);
    EXPECT_STREQ(toe->mSetup->mActors[0].mName.Chars(), "_Ann");
    EXPECT_EQ(toe->mSetup->mActors[0].mOwner, 1);
    EXPECT_FALSE(mLog.Contains("could not write"));
}

TEST_F(GameFlowManagersTest, TheChickenSwitchAndTheViewAreTheSimulationManagers) {
    OruSimulationMgr::mChickenSwitch = false;
    KvGameMessage* chicken = KvGameMessage::Create(kMsgID_ProjectileSubstitute);
    chicken->AddBool(true);
    PostAndRun(chicken);
    EXPECT_TRUE(OruSimulationMgr::mChickenSwitch) << "the server's own 458 is taken";
    OruSimulationMgr::mChickenSwitch = false;

    gOruGameMgr->Reset(0);
    ASSERT_NE(mSim->GetSimCamera(), nullptr);
    mSim->GetSimCamera()->SetMode(3);
    mSim->GetSimCamera()->SetPosition({1.0f, 2.0f, 3.0f});
    KvVector3 view;
    gIOruSimulationMgr->GetViewPosition(view);
    EXPECT_FLOAT_EQ(view.y, 2.0f);
    EXPECT_EQ(gIOruSimulationMgr->GetViewFlag(), 0);
}

} // namespace
