// The multiplayer pregame in the running game: a dedicated server run by the built executable in
// a child, this process's game joining it from the main menu as a player does, and a scripted
// peer beside it. Both take positions and report ready through the server, the pregame shows it,
// and the launch the readiness starts takes the player into the mission.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/mission/mission_file.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_packet.h"
#include "state/records/game_records.h"
#include "state/state_mgr.h"
#include "testsupport/game/game_copy.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/net/joining_peer.h"
#include "testsupport/platform/free_port.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/controls/text_box.h"
#include "ui/framework/component.h"
#include "ui/framework/container.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/mp_pregame.h"

namespace {

using Names = std::vector<std::string>;

// The sample font's glyphs.
constexpr uint32_t kPgWhite = 0xFFFFFFu;

class PregameGameTest : public TsRunningGameTest {
protected:
    void TearDown() override {
        mPeer.reset();
        mDriver.reset();
        TsRunningGameTest::TearDown();
        mServer.reset();
    }
    // Frames with a pause between them, for the child and the peer to answer, until `done`;
    // bounded. Each frame moves the game's clock by `ms`.
    template <class F> bool Until(F done, uint32_t ms = 20) {
        for (int tries = 0; tries < TsGameCopy::kTries; ++tries) {
            mDriver->Frame(ms);
            if (mPeer) {
                mPeer->Update();
                mPeer->Poll();
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(TsGameCopy::kPauseMs));
        }
        return false;
    }
    std::string Text(std::initializer_list<const char*> path) const {
        return TsScreenDriver::TextOf(mDriver->Find(path));
    }
    std::string Row(int32_t row) const {
        const std::string name = "PLAYERS" + std::to_string(row);
        return Text({"MULTI_PREGAME", "ROSTERBOX", "ROSTER_VIEW", name.c_str()});
    }
    std::string Counter() const { return Text({"MULTI_PREGAME", "INFOBOX", "MAP_INFO_VIEW", "READYTXT"}); }
    // A request of the peer's own, as its game would send it to the server.
    void PeerSends(KvGameMessage* message) {
        message->SetRecipient(0);
        KvGameMessagePacket packet;
        packet.SetMessage(message);
        message->RemoveRef();
        ASSERT_TRUE(mPeer->SendToServer(packet));
    }
    int32_t GlyphsIn(std::initializer_list<const char*> path) const {
        const KvComponent* c = mDriver->Find(path);
        return c ? mDriver->CountPixels(c->GetX(), c->GetY(), c->GetX() + c->GetWidth(),
                                        c->GetY() + c->GetHeight(), kPgWhite)
                 : 0;
    }
    uint32_t TopByte() const { return gOruStateMgr ? gOruStateMgr->GetState() >> 24 : 0; }
    std::string Logs() const { return "server:\n" + mServer->Log() + "\nclient:\n" + mLog.Text(); }

    uint16_t mJoinPort = 0;
    std::unique_ptr<TsGameCopy> mServer;
    std::unique_ptr<TsScreenDriver> mDriver;
    std::unique_ptr<TsJoiningPeer> mPeer;
};

TEST_F(PregameGameTest, PlayersTakePositionsReportReadyAndTheLaunchTakesThemIntoTheMission) {
    // The auto start waits past the test; only the players' readiness starts the mission.
    mJoinPort = TsFreeLoopbackPort();
    ASSERT_NE(mJoinPort, 0);
    mServer = std::make_unique<TsGameCopy>(TESS_GAME_EXECUTABLE, "Host", mJoinPort, TsFreeLoopbackPort());
    ASSERT_TRUE(mServer->mWritten);
    ASSERT_NO_FATAL_FAILURE(
        mServer->UseSampleData("pregame.ass", {{"SetupTime = \"60\"", "SetupTime = \"900\""}}));
    ASSERT_TRUE(mServer->Start({"-autoserve", "-serverscript", "pregame.ass"}));
    ASSERT_TRUE(mServer->WaitForLog("OruNetworkMgr: server ready", 60)) << mServer->Log();

    // The player's game, from its main menu through the multiplayer menu to the server's address.
    TsCopySampleData(mRoot);
    EnterFolder();
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen(""));
    gOruStateMgr->GetOruOptions()->SetPlayerName(KvString("Cli"));
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    mDriver = std::make_unique<TsScreenDriver>(mClock);
    ASSERT_TRUE(mDriver->IsReady());
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MAIN"}; })) << Logs();
    ASSERT_TRUE(mDriver->Click({"MAIN", "MULTI_PLAYER"}));
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_SETUP"}; })) << Logs();
    ASSERT_TRUE(mDriver->Click({"MULTI_SETUP", "INDICATOR1"}));
    auto* address = dynamic_cast<UITextBox*>(mDriver->Find({"MULTI_SETUP", "SERVERBOX", "IP"}));
    ASSERT_NE(address, nullptr);
    address->SetText(KvWString(("127.0.0.1:" + std::to_string(mJoinPort)).c_str()));
    ASSERT_TRUE(mDriver->Click({"MULTI_SETUP", "JOINGAME"}));
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_PREGAME"}; })) << Logs();

    // The server's name and its mission, once the mission's data is in.
    const MissionFile* mission = nullptr;
    ASSERT_TRUE(Until([&] {
        mission = gIOruDataMgr->GetCurrentMission();
        return mission && mission->mLoaded &&
               Text({"MULTI_PREGAME", "INFOBOX", "MAP_INFO_VIEW", "INF_TEXT2"}) ==
                   std::string(mission->GetMapName().ToKvString().Chars());
    })) << Text({"MULTI_PREGAME", "INFOBOX", "MAP_INFO_VIEW", "INF_TEXT2"})
        << "\n"
        << Logs();
    EXPECT_EQ(Text({"MULTI_PREGAME", "INFOBOX", "MAP_INFO_VIEW", "INF_TEXT0"}), "Server: ---");
    EXPECT_EQ(Text({"MULTI_PREGAME", "INFOBOX", "BRIEFING_VIEW", "TIMELIMITTXT"}), "20:00");
    // The pointer off the controls, so every text shows in white, and the roster as the next
    // periodic refresh draws it from the settings that came with the join.
    ASSERT_TRUE(mDriver->MoveTo(630, 470));
    ASSERT_TRUE(Until([this] { return Row(0) == "open"; }, 100)) << Row(0) << "\n" << Logs();
    mDriver->Frame();
    mDriver->WritePng("pregame_joined");
    EXPECT_GT(GlyphsIn({"MULTI_PREGAME", "INFOBOX", "MAP_INFO_VIEW", "INF_TEXT0"}), 20)
        << "the server's line drawn";
    EXPECT_GT(GlyphsIn({"MULTI_PREGAME", "INFOBOX", "MAP_INFO_VIEW", "INF_TEXT2"}), 20)
        << "the map's name drawn";
    EXPECT_GT(GlyphsIn({"MULTI_PREGAME", "ROSTERBOX", "ROSTER_VIEW", "PLAYERS0"}), 5)
        << "the open position drawn";

    // A second player beside it, answering the server's synchs as a client's game does.
    mPeer = std::make_unique<TsJoiningPeer>("Pia", "");
    mPeer->mAnswerSynchs = true;
    bool attempting = false;
    size_t failures = 0;
    ASSERT_TRUE(Until([&] {
        if (mPeer->GetLocalId() >= 1 && mPeer->IsIn()) {
            return true;
        }
        if (!attempting || mPeer->mFailed.size() > failures) {
            failures = mPeer->mFailed.size();
            attempting = mPeer->Connect(KvAddress(KvAddress::kTcpIp, "127.0.0.1", mJoinPort));
        }
        return false;
    })) << Logs();

    // Positions: the player clicks the first row of platoon 1, the peer asks for the second.
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "ROSTERBOX", "ROSTER_VIEW", "PLAYERS0"}));
    KvGameMessage* position = KvGameMessage::Create(kMsgID_TeamAssignmentRequest);
    position->AddChar(mPeer->mSlot);
    position->AddInt(1);
    position->AddInt(1);
    position->AddInt(2);
    ASSERT_NO_FATAL_FAILURE(PeerSends(position));
    ASSERT_TRUE(Until([this] { return Row(0) == "Cli" && Row(1) == "Pia"; }, 100))
        << Row(0) << "," << Row(1) << "\n"
        << Logs();
    EXPECT_EQ(Counter(), "00/02 ready");

    // Readiness: the peer first, then the player's own button, which starts the launch.
    mPeer->SendReady();
    ASSERT_TRUE(Until([this] { return Counter() == "01/02 ready"; }, 100)) << Counter() << "\n" << Logs();
    mDriver->Frame();
    mDriver->WritePng("pregame_positions");
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "INFOBOX", "MAP_INFO_VIEW", "READY"}));
    ASSERT_TRUE(Until([this] { return Counter() == "02/02 ready"; }, 100)) << Counter() << "\n" << Logs();
    EXPECT_EQ(mDriver->Find({"MULTI_PREGAME", "INFOBOX", "MAP_INFO_VIEW", "READY"})->GetVariant(), 2u)
        << "the player's own button shows ready";
    mDriver->Frame();
    mDriver->WritePng("pregame_ready");
    EXPECT_GT(GlyphsIn({"MULTI_PREGAME", "INFOBOX", "MAP_INFO_VIEW", "READYTXT"}), 20);
    EXPECT_TRUE(mPeer->HeardMessage(kMsgID_PlayerReadyAssignment))
        << "the server's answers reach every player";

    // The launch: through the loading screen into the mission.
    bool loading = false;
    ASSERT_TRUE(Until([&] {
        loading = loading || mDriver->OpenScreens() == Names{"LOADING"};
        return TopByte() == 6;
    })) << Logs();
    EXPECT_TRUE(loading) << "the loading screen showed on the way";
    mDriver->Frame();
    mDriver->WritePng("pregame_mission");
}

// A host started with "-server" sets its lobby up from "current.but" when its pregame first
// shows, and from "default.ass" after it when that script locked no mission it could load; a
// second showing runs neither again.
class PregameServerGameTest : public TsRunningGameTest {
protected:
    void TearDown() override {
        mDriver.reset();
        TsRunningGameTest::TearDown();
    }
    // The sample's rotation as "current.but", its time limit and maps changed.
    void WriteCurrentScript(const char* timeLimit, const char* map) {
        std::ifstream in(mRoot.File("data/save/script/default.ass"));
        std::stringstream text;
        text << in.rdbuf();
        std::string script = text.str();
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"TimeLimit = \"1200\"", std::string("TimeLimit = \"") + timeLimit + "\""},
                 {"hill_patrol.mis", map},
                 {"training_yard.mis", map}}) {
            const size_t at = script.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            script.replace(at, from.size(), to);
        }
        std::ofstream(mRoot.File("data/save/script/current.but")) << script;
    }
    void StartHost() {
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen("-server"));
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        mDriver = std::make_unique<TsScreenDriver>(mClock);
        ASSERT_TRUE(mDriver->IsReady());
    }
    std::string TimeLimit() const {
        return TsScreenDriver::TextOf(
            mDriver->Find({"MULTI_PREGAME", "INFOBOX", "BRIEFING_VIEW", "TIMELIMITTXT"}));
    }
    MPPCPregame* Pregame() const { return dynamic_cast<MPPCPregame*>(mDriver->Find({"MULTI_PREGAME"})); }

    std::unique_ptr<TsScreenDriver> mDriver;
};

TEST_F(PregameServerGameTest, TheFirstShowingRunsCurrentButAndDefaultAssOnlyWithoutAMission) {
    const struct {
        const char* map;
        const char* limit;
        const char* mission;
    } cases[] = {{"training_yard.mis", "25:00", "training_yard.mis"},
                 {"no_such_map.mis", "20:00", "hill_patrol.mis"}};
    TsCopySampleData(mRoot);
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(WriteCurrentScript("1500", c.map));
        ASSERT_NO_FATAL_FAILURE(StartHost());
        ASSERT_TRUE(mDriver->FramesUntil(
            [&] {
                const MissionFile* mission = gIOruDataMgr->GetCurrentMission();
                return mDriver->OpenScreens() == Names{"MULTI_PREGAME"} && mission && mission->mLoaded &&
                       TimeLimit() == c.limit;
            },
            200))
            << TimeLimit() << "\n"
            << mLog.Text();
        ASSERT_NE(Pregame(), nullptr);
        EXPECT_TRUE(Pregame()->HasStartedServer());
        EXPECT_EQ(std::string(gIOruDataMgr->GetCurrentMission()->mFileName.GetFileName().Chars()), c.mission);
        EXPECT_TRUE(mDriver->Find({"MULTI_PREGAME", "CONTINUE"})->HasState(KvComponent::kVisible))
            << "the host's launch";
        mDriver->WritePng(c.limit[1] == '5' ? "pregame_host" : "pregame_host_default");

        // Shown again, with another script on the disk: nothing runs again.
        ASSERT_NO_FATAL_FAILURE(WriteCurrentScript("1800", "training_yard.mis"));
        gOruUIMgr->GetRootContainer()->CloseAllScreens();
        TsPostOpenScreen("MULTI_PREGAME");
        for (int i = 0; i < 20; ++i) {
            mDriver->Frame();
        }
        EXPECT_EQ(mDriver->OpenScreens(), Names{"MULTI_PREGAME"});
        EXPECT_EQ(TimeLimit(), c.limit);
        mDriver.reset();
        TsStopGame();
    }
}

} // namespace
