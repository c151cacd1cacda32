// The pregame's soldier page, server access and kick votes in the running game: a dedicated
// server run by the built executable in a child, with remote access allowed; this process's game
// joining it from the main menu as a player does; two scripted peers beside it. The player picks
// his soldier and kit and sees the figure, takes part in voting a peer out, is given server access
// and opens the settings, and his choice reaches the lobby when the mission starts. Voted out
// himself, he is back on the multiplayer menu and told why.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/mission/mission_file.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_packet.h"
#include "render/device/gl_renderer.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/text.h"
#include "testsupport/game/game_copy.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/net/joining_peer.h"
#include "testsupport/platform/free_port.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/component.h"
#include "ui/framework/container.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/managers/ui_human.h"
#include "ui/managers/ui_scene_view.h"
#include "ui/screens/mp_pregame.h"

namespace {

using Names = std::vector<std::string>;

constexpr const char* kPkPassword = "gatekeeper";

class PregameKitsGameTest : public TsRunningGameTest {
protected:
    void TearDown() override {
        mPeers.clear();
        mDriver.reset();
        TsRunningGameTest::TearDown();
        mServer.reset();
    }
    // Frames with a pause between them, for the child and the peers to answer, until `done`;
    // bounded by `rounds` times the copy's tries. Each frame moves the game's clock by `ms`.
    template <class F> bool Until(F done, uint32_t ms = 20, int rounds = 1) {
        for (int tries = 0; tries < rounds * TsGameCopy::kTries; ++tries) {
            mDriver->Frame(ms);
            for (const std::unique_ptr<TsJoiningPeer>& peer : mPeers) {
                peer->Update();
                peer->Poll();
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
    std::string Page(const char* name) const {
        return Text({"MULTI_PREGAME", "ROSTERBOX", "SOLDIER_VIEW", name});
    }
    std::string Logs() const { return "server:\n" + mServer->Log() + "\nclient:\n" + mLog.Text(); }
    // A request of the peer's own, as its game would send it to the server.
    void PeerSends(TsJoiningPeer& peer, KvGameMessage* message) {
        message->SetRecipient(0);
        KvGameMessagePacket packet;
        packet.SetMessage(message);
        message->RemoveRef();
        ASSERT_TRUE(peer.SendToServer(packet));
    }
    void PeerVotes(TsJoiningPeer& peer, int32_t vote) {
        KvGameMessage* message = KvGameMessage::Create(313);
        message->AddChar(peer.mSlot);
        message->AddInt(vote);
        PeerSends(peer, message);
    }
    MPPCPregame* Pregame() const { return dynamic_cast<MPPCPregame*>(mDriver->Find({"MULTI_PREGAME"})); }
    // The presented frame's pixels inside the view's small rectangle.
    std::vector<uint32_t> ViewPixels() const {
        std::vector<uint32_t> pixels;
        const UISceneView::Rect& r = UISceneView::kSmallRect;
        for (auto y = static_cast<uint32_t>(r.mTop); y < static_cast<uint32_t>(r.mBottom); ++y) {
            for (auto x = static_cast<uint32_t>(r.mLeft); x < static_cast<uint32_t>(r.mRight); ++x) {
                pixels.push_back(mDriver->Pixel(x, y));
            }
        }
        return pixels;
    }

    // The server, with remote access for the password, and this game joined to it from "MAIN";
    // the auto start waits past the test, so only the players' readiness starts the mission.
    void StartAndJoin() {
        mJoinPort = TsFreeLoopbackPort();
        ASSERT_NE(mJoinPort, 0);
        mServer = std::make_unique<TsGameCopy>(TESS_GAME_EXECUTABLE, "Host", mJoinPort, TsFreeLoopbackPort());
        ASSERT_TRUE(mServer->AllowRemoteAccess(kPkPassword));
        ASSERT_NO_FATAL_FAILURE(
            mServer->UseSampleData("pregame.ass", {{"SetupTime = \"60\"", "SetupTime = \"900\""}}));
        ASSERT_TRUE(mServer->Start({"-autoserve", "-serverscript", "pregame.ass"}));
        ASSERT_TRUE(mServer->WaitForLog("OruNetworkMgr: server ready", 60)) << mServer->Log();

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
        // The lobby's settings and the server's data are in once the mission is.
        ASSERT_TRUE(Until([&] {
            const MissionFile* mission = gIOruDataMgr->GetCurrentMission();
            return mission && mission->mLoaded && gIOruDataMgr->IsSelectionSyncEnabled() &&
                   Pregame()->GetKitRestriction() != nullptr;
        })) << Logs();
        ASSERT_TRUE(mDriver->MoveTo(630, 470));
    }
    // Peers beside the player, each given its slot by the server.
    void JoinPeers(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            mPeers.push_back(std::make_unique<TsJoiningPeer>(name, ""));
            TsJoiningPeer& peer = *mPeers.back();
            peer.mAnswerSynchs = true;
            bool attempting = false;
            size_t failures = 0;
            ASSERT_TRUE(Until([&] {
                if (peer.GetLocalId() >= 1 && peer.IsIn()) {
                    return true;
                }
                if (!attempting || peer.mFailed.size() > failures) {
                    failures = peer.mFailed.size();
                    attempting = peer.Connect(KvAddress(KvAddress::kTcpIp, "127.0.0.1", mJoinPort));
                }
                return false;
            })) << name
                << "\n"
                << Logs();
        }
        // The player's own game knows them all.
        ASSERT_TRUE(Until([this] {
            int32_t known = 0;
            for (const std::unique_ptr<TsJoiningPeer>& peer : mPeers) {
                known += gIOruNetworkMgr->GetPlayerBySlot(peer->mSlot) ? 1 : 0;
            }
            return known == static_cast<int32_t>(mPeers.size());
        })) << Logs();
    }

    uint16_t mJoinPort = 0;
    std::unique_ptr<TsGameCopy> mServer;
    std::unique_ptr<TsScreenDriver> mDriver;
    std::vector<std::unique_ptr<TsJoiningPeer>> mPeers;
};

TEST_F(PregameKitsGameTest, ThePlayerPicksHisKitVotesAPeerOutTakesServerAccessAndHisChoiceReachesTheLobby) {
    ASSERT_NO_FATAL_FAILURE(StartAndJoin());
    ASSERT_NO_FATAL_FAILURE(JoinPeers({"Pia", "Quin"}));
    TsJoiningPeer& pia = *mPeers[0];
    TsJoiningPeer& quin = *mPeers[1];

    // The soldier's page: the first soldier of the lobby's first list, his first kit, the figure.
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "ROSTERTAB1"}));
    MPPCPregame& pregame = *Pregame();
    ASSERT_TRUE(Until([&] {
        return pregame.GetSoldierModel() && pregame.GetSoldierModel()->IsInitialized() &&
               Page("SOLDIERNUMBER") == "Rifleman";
    })) << Page("SOLDIERNUMBER")
        << "\n"
        << Logs();
    EXPECT_EQ(Page("KITNUMBER"), "Kit 1");
    EXPECT_EQ(Page("PRIMARY"), "AR7 Rifle");
    EXPECT_EQ(Page("PRIMARYAMMO"), "180/6");
    EXPECT_EQ(Page("SECONDARY"), "GL1 Grenade Launcher");
    // The figure against the same page without him.
    UIHuman& figure = *pregame.GetSoldierModel();
    figure.Shutdown();
    mDriver->Frame();
    const std::vector<uint32_t> empty = ViewPixels();
    mDriver->WritePng("pregame_kits_empty");
    pregame.ShowSoldier();
    mDriver->Frame();
    mDriver->Frame();
    const std::vector<uint32_t> shown = ViewPixels();
    mDriver->WritePng("pregame_kits_figure");
    int32_t changed = 0;
    for (size_t i = 0; i < empty.size(); ++i) {
        changed += empty[i] != shown[i] ? 1 : 0;
    }
    EXPECT_GT(changed, 2000) << "the figure's pixels";

    // Stepping: the second soldier and back, then the first soldier's second kit.
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "ROSTERBOX", "SOLDIER_VIEW", "RIGHTSOLDIER"}));
    EXPECT_EQ(Page("SOLDIERNUMBER"), "Marksman");
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "ROSTERBOX", "SOLDIER_VIEW", "LEFTSOLDIER"}));
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "ROSTERBOX", "SOLDIER_VIEW", "RIGHTKIT"}));
    mDriver->Frame();
    mDriver->WritePng("pregame_kits_breacher");
    EXPECT_EQ(Page("SOLDIERNUMBER"), "Rifleman");
    EXPECT_EQ(Page("KITNUMBER"), "Kit 2");
    EXPECT_EQ(Page("PRIMARYAMMO"), "120/4") << "the breacher's kit";
    EXPECT_EQ(Page("SECONDARY"), "");
    EXPECT_EQ(Page("ITEM2"), "Breaching Charge");
    EXPECT_EQ(Page("ITEM2AMMO"), "1");
    const OruOptions& options = *gOruStateMgr->GetOruOptions();
    EXPECT_EQ(options.mCharIndex, 0);
    EXPECT_EQ(options.mKitIndex, 1);

    // The vote: the player calls it on Quin from the kick list and votes for it, Pia too.
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "REQUEST_KICK"}));
    ASSERT_TRUE(Until([this] {
        return Text({"DIALOG_SECURITY", "KICK_LIST", "KICK_2"}) == "Quin";
    })) << Logs();
    ASSERT_TRUE(mDriver->Click({"DIALOG_SECURITY", "KICK_LIST", "KICK_2"}));
    ASSERT_TRUE(mDriver->Click({"DIALOG_SECURITY", "KICK"}));
    ASSERT_TRUE(Until([this] { return Text({"MULTI_PREGAME", "REQUEST_KICK"}) == "Vote now"; })) << Logs();
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "REQUEST_KICK"}));
    ASSERT_TRUE(Until([this] { return Text({"DIALOG_YESNO_LCD", "TEXT1"}) == "Kick Quin?"; })) << Logs();
    mDriver->Frame();
    mDriver->WritePng("pregame_kits_vote");
    ASSERT_TRUE(mDriver->Click({"DIALOG_YESNO_LCD", "YES"}));
    ASSERT_NO_FATAL_FAILURE(PeerVotes(pia, 0));
    // The server counts every 15 s: two of three for the kick drop Quin. Every machine forgets
    // his slot, and his own is told so, which ends his connection.
    ASSERT_TRUE(Until(
        [&] { return quin.HeardMessage(kMsgID_PlayerLeft) && !gIOruNetworkMgr->GetPlayerBySlot(quin.mSlot); },
        20, 4))
        << "Quin heard the kick " << quin.HeardMessage(kMsgID_KickPlayer) << ", still known "
        << (gIOruNetworkMgr->GetPlayerBySlot(quin.mSlot) != nullptr) << "\n"
        << Logs();
    EXPECT_TRUE(mServer->WaitForLog("OruNetworkMgr: Quin left slot " + std::to_string(quin.mSlot) + "\n", 10))
        << Logs();
    EXPECT_TRUE(gIOruNetworkMgr->GetPlayerBySlot(pia.mSlot)) << "Pia stays";
    EXPECT_TRUE(quin.HeardMessage(kMsgID_KickPlayer));
    ASSERT_TRUE(Until([this] { return Text({"MULTI_PREGAME", "REQUEST_KICK"}) == "Kick vote"; })) << Logs();

    // Server access: the password asked for, given, and the settings screen opens.
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "EDIT_SERVER"}));
    ASSERT_TRUE(Until([this] { return mDriver->Find({"DIALOG_EDIT"})->HasState(KvComponent::kVisible); }))
        << "dialog state " << pregame.GetDialogState() << ", access requests "
        << gOruStateMgr->GetOruGameInfo()->mServerAccessPasswordRequired << ", open "
        << ::testing::PrintToString(mDriver->OpenScreens()) << "\n"
        << Logs();
    EXPECT_EQ(Text({"DIALOG_EDIT", "TEXT1"}), "Server access password:");
    auto* password = dynamic_cast<UITextField*>(mDriver->Find({"DIALOG_EDIT", "EDIT"}));
    ASSERT_NE(password, nullptr);
    password->SetText(KvWString(kPkPassword));
    ASSERT_TRUE(mDriver->Click({"DIALOG_EDIT", "YES"}));
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_SERVER_SETUP"}; })) << Logs();
    EXPECT_EQ(gOruStateMgr->GetOruGameInfo()->mServerAccessHolder, gKvGameRulesMgr->GetLocalPlayer());
    EXPECT_TRUE(pia.HeardMessage(kMsgID_AccessAssigned));
    mDriver->Frame();
    mDriver->WritePng("pregame_kits_settings");
    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "CANCEL"}));
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_PREGAME"}; })) << Logs();

    // Ready, both: the mission starts, and the choice travels to the server, which assigns it.
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "INFOBOX", "MAP_INFO_VIEW", "READY"}));
    pia.SendReady();
    const int8_t local = gKvGameRulesMgr->GetLocalPlayer();
    ASSERT_TRUE(Until([&] {
        const OruPlayerInfo* record = gIOruNetworkMgr->GetPlayerBySlot(local);
        return record && TsText(record->mActorFile) == "mp_plt1_leader.atr" &&
               TsText(record->mKitFile) == "breacher_woodland.kit";
    })) << Logs();
    EXPECT_TRUE(Until([&] {
        return pia.HeardMessage(kMsgID_ActorAssignment, "mp_plt1_leader.atr") &&
               pia.HeardMessage(kMsgID_KitAssignment, "breacher_woodland.kit");
    })) << "the other players see it";
}

// Voted out by the two peers, the player's game is back on the multiplayer menu, told why.
TEST_F(PregameKitsGameTest, APlayerVotedOutIsBackOnTheMultiplayerMenuWithTheReason) {
    ASSERT_NO_FATAL_FAILURE(StartAndJoin());
    ASSERT_NO_FATAL_FAILURE(JoinPeers({"Pia", "Quin"}));
    KvGameMessage* call = KvGameMessage::Create(298);
    call->AddStr("Cli");
    ASSERT_NO_FATAL_FAILURE(PeerSends(*mPeers[0], call));
    ASSERT_TRUE(Until([this] { return Text({"MULTI_PREGAME", "REQUEST_KICK"}) == "Vote now"; })) << Logs();
    ASSERT_NO_FATAL_FAILURE(PeerVotes(*mPeers[0], 0));
    ASSERT_NO_FATAL_FAILURE(PeerVotes(*mPeers[1], 0));
    // Back on the multiplayer menu, the reason on top of it.
    ASSERT_TRUE(Until(
        [this] {
            const Names open = mDriver->OpenScreens();
            return std::find(open.begin(), open.end(), "MULTI_SETUP") != open.end() &&
                   open.back() == "DIALOG_INFO_LCD" &&
                   mDriver->Find({"DIALOG_INFO_LCD"})->HasState(KvComponent::kVisible);
        },
        20, 4))
        << ::testing::PrintToString(mDriver->OpenScreens()) << "\n"
        << Logs();
    EXPECT_EQ(Text({"DIALOG_INFO_LCD", "TEXT1"}), "--- has removed you from the game");
    mDriver->Frame();
    mDriver->WritePng("pregame_kits_kicked");
}

} // namespace
