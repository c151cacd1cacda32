// The multiplayer statistics in the running game: the sample mission on a dedicated server ends,
// its statistics screen opens, the report lands in the game's folder, and the after-action time
// sends the players on.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "state/records/game_records.h"
#include "state/state_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "ui/framework/root_container.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/mission_stats.h"

namespace {

class StatsGameTap {
public:
    void OnMessage(KvGameMessage* message) { mIds.push_back(message->GetId()); }
    std::vector<uint16_t> mIds;
};

class MissionStatsGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    std::vector<std::string> OpenScreens() const {
        std::vector<std::string> names;
        for (const KvComponent* screen : gOruUIMgr->GetRootContainer()->GetOpenScreens()) {
            names.push_back(screen->GetName().ToKvString().Chars());
        }
        return names;
    }
    std::string Report() const {
        std::ifstream in(mRoot.File(MPPCMissionStats::kReportFile), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    StatsGameTap mTap;
};

TEST_F(MissionStatsGameTest, TheSampleMissionsEndShowsItsStatisticsWritesTheReportAndMovesOnInTime) {
    LoadMission();
    ASSERT_TRUE(gOruStateMgr->IsMultiplayer()) << mLog.Text();
    ASSERT_FALSE(Soldiers().empty()) << mLog.Text();
    gOruStateMgr->GetOruGameInfo()->mAfterActionTime = 2.0f;
    for (uint16_t id : {kMsgID_AutoContinue, kMsgID_OpenScreen, kMsgID_CloseAllScreens}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<StatsGameTap>(&mTap, &StatsGameTap::OnMessage), 0, 1);
    }

    PostAndRun(KvGameMessage::Create(kMsgID_EndMissionA));
    for (int frame = 0; frame < 4 && OpenScreens() != std::vector<std::string>{"MPAFTER_ACTION"}; ++frame) {
        RunFrame();
    }
    ASSERT_EQ(OpenScreens(), std::vector<std::string>{"MPAFTER_ACTION"}) << mLog.Text();
    auto* stats =
        dynamic_cast<MPPCMissionStats*>(gOruUIMgr->GetRootContainer()->FindChildA("MPAFTER_ACTION"));
    ASSERT_NE(stats, nullptr) << "the sample's screen is the statistics screen";
    mTap.mIds.clear();
    const std::string report = Report();
    ASSERT_FALSE(report.empty()) << "missionstats.htm in the game's folder\n" << mLog.Text();
    EXPECT_EQ(report.rfind("<HTML>\r\n", 0), 0u);
    size_t rows = 0;
    for (size_t at = report.find("<TR>\r\n\r\n"); at != std::string::npos;
         at = report.find("<TR>\r\n\r\n", at + 1)) {
        ++rows;
    }
    EXPECT_GE(rows, 1u) << "the mission's soldiers with actor records have rows\n" << report;
    RunFrame();
    EXPECT_EQ(mTap.mIds, std::vector<uint16_t>{}) << "nothing moves on before the after-action time";

    // Two seconds of frames: the server queues the continue and everyone goes back.
    for (int frame = 0; frame < 60 && OpenScreens() == std::vector<std::string>{"MPAFTER_ACTION"}; ++frame) {
        RunFrame();
    }
    EXPECT_EQ(std::count(mTap.mIds.begin(), mTap.mIds.end(), kMsgID_AutoContinue), 1) << mLog.Text();
    EXPECT_NE(std::find(mTap.mIds.begin(), mTap.mIds.end(), kMsgID_CloseAllScreens), mTap.mIds.end());
    EXPECT_EQ(OpenScreens(), std::vector<std::string>{"CLIENT_JOIN"}) << "a dedicated server's own screen";
    EXPECT_EQ(gOruStateMgr->GetState() >> 24, 3u) << "the shell again";
    EXPECT_EQ((gOruStateMgr->GetState() >> 8) & 0xFFu, 16u);
}

} // namespace
