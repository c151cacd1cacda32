// The joining screens in the running game: the real game as a client, drawing off-screen, joins a
// dedicated server run by the built executable in a child over the loopback. It waits on the
// connect screen, lands in the lobby, or, when the server's mission runs already, on the client
// join screen, and leaves from there for the menus.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "state/state_mgr.h"
#include "testsupport/game/game_copy.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/free_port.h"
#include "testsupport/render/png_file.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_box.h"
#include "ui/framework/text_component.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/connect_screen.h"
#include "ui/screens/root_container.h"

namespace {

constexpr const char* kCjPassword = "reed-lantern-9";
// The sample frame texture's title piece, as the connect screen draws it.
constexpr uint32_t kCjTitleLeft = 0xFF803828u;

std::string CjgNarrow(const KvWString& text) {
    const KvString narrow = text.ToKvString();
    return narrow.Chars() ? narrow.Chars() : "";
}

class ConnectJoinGameTest : public TsRunningGameTest {
protected:
    void TearDown() override {
        TsRunningGameTest::TearDown();
        mPlayer.reset();
        mServer.reset();
    }
    // The dedicated server of the sample set with the script's changes, asking `password` when
    // one is given.
    void StartServer(const std::vector<std::pair<std::string, std::string>>& changes, const char* password) {
        mJoinPort = TsFreeLoopbackPort();
        ASSERT_NE(mJoinPort, 0);
        mServer = std::make_unique<TsGameCopy>(TESS_GAME_EXECUTABLE, "Host", mJoinPort, TsFreeLoopbackPort());
        ASSERT_TRUE(mServer->mWritten);
        mServer->mPassword = password ? password : "";
        ASSERT_NO_FATAL_FAILURE(mServer->UseSampleData("join.ass", changes));
        ASSERT_TRUE(mServer->Start({"-autoserve", "-serverscript", "join.ass"}));
        ASSERT_TRUE(mServer->WaitForLog("OruNetworkMgr: server ready", 60)) << mServer->Log();
    }
    // This process's game, started with "-client" at the server as a player starts it.
    void StartClient(const char* name) {
        TsCopySampleData(mRoot);
        EnterFolder();
        const std::string host = "-client 127.0.0.1:" + std::to_string(mJoinPort);
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen(host.c_str()));
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruStateMgr->GetOruOptions()->SetPlayerName(KvString(name));
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
    }
    void Frame() {
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
        PumpGameEvents();
    }
    // Frames with a pause between them until `done`, at most the copy's bound of tries.
    template <class F> bool Until(F done) {
        for (int tries = 0; tries < TsGameCopy::kTries; ++tries) {
            Frame();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(TsGameCopy::kPauseMs));
        }
        return false;
    }
    // The root's open screens, bottom first.
    static std::string Open() {
        std::string open;
        for (const KvComponent* screen : gOruUIMgr->GetRootContainer()->GetOpenScreens()) {
            open += (open.empty() ? "" : " ") + CjgNarrow(screen->GetName());
        }
        return open;
    }
    // The frame last shown, as "<tag>.png" in the folder TESS_UI_FRAME_DUMP names.
    void Dump(const char* tag) const {
        const char* folder = std::getenv("TESS_UI_FRAME_DUMP");
        if (!folder) {
            return;
        }
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                pixels.push_back(mRenderer->ReadPresentedPixel(x, y));
            }
        }
        TsWritePng(std::string(folder) + "/" + tag + ".png", 640, 480, pixels);
    }
    // A click on the screen's control, as the root hands one over.
    static void Click(const char* screen, const char* control) {
        KvComponent* target =
            gOruUIMgr->GetRootContainer()->FindChildA(screen)->AsContainer()->FindChildA(control);
        ASSERT_NE(target, nullptr) << control;
        KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
        click->AddParam(KvUIStr::CreateWith(KvWString(screen)));
        click->AddBool(false);
        click->AddBool(true);
        TsDeliver(*target, click);
    }
    std::string Logs() const { return "server:\n" + mServer->Log() + "\nclient:\n" + mLog.Text(); }

    uint16_t mJoinPort = 0;
    std::unique_ptr<TsGameCopy> mServer;
    std::unique_ptr<TsGameCopy> mPlayer;
    KvGLRenderer* mRenderer = nullptr;
};

TEST_F(ConnectJoinGameTest, AClientWaitsOnTheConnectScreenAndLandsInTheLobby) {
    ASSERT_NO_FATAL_FAILURE(StartServer({}, kCjPassword));
    // The password comes from the player's environment, as the server's does.
    ASSERT_EQ(setenv("TESS_PASSWORD", kCjPassword, 1), 0);
    ASSERT_NO_FATAL_FAILURE(StartClient("Cli"));
    unsetenv("TESS_PASSWORD");
    ASSERT_TRUE(Until([] { return Open() == "CONNECTING DIALOG_CONNECT"; })) << Open() << "\n" << Logs();
    UIConnectScreen* connect = gOruUIMgr->GetConnectScreen();
    ASSERT_NE(connect, nullptr);
    EXPECT_TRUE(connect->IsConnecting()) << "the host given with -client was selected";
    Frame();
    Dump("join_connecting");
    EXPECT_EQ(mRenderer->ReadPresentedPixel(10, 10), kCjTitleLeft) << "the frame's title bar";
    EXPECT_EQ(CjgNarrow(static_cast<UITextBox*>(gOruUIMgr->GetRootContainer()
                                                    ->FindChildA("DIALOG_CONNECT")
                                                    ->AsContainer()
                                                    ->FindChildA("TEXT1"))
                            ->GetText()),
              "Connecting to the server...");

    ASSERT_TRUE(Until([] { return Open() == "MULTI_PREGAME"; })) << Open() << "\n" << Logs();
    EXPECT_TRUE(mLog.Contains("OruNetworkMgr: joined the server as Cli in slot")) << Logs();
    EXPECT_EQ(mServer->EveryLog().find(kCjPassword), std::string::npos);
    EXPECT_FALSE(mLog.Contains(kCjPassword));
    Frame();
    Dump("join_lobby");
}

TEST_F(ConnectJoinGameTest, AWrongPasswordIsRefusedAndTheConnectScreenLetsGo) {
    ASSERT_NO_FATAL_FAILURE(StartServer({}, kCjPassword));
    ASSERT_EQ(setenv("TESS_PASSWORD", "not-the-one", 1), 0);
    ASSERT_NO_FATAL_FAILURE(StartClient("Cli"));
    unsetenv("TESS_PASSWORD");
    ASSERT_TRUE(Until([] { return Open() == "CONNECTING DIALOG_CONNECT"; })) << Open() << "\n" << Logs();
    ASSERT_TRUE(Until([this] {
        return mLog.Contains("KvDisconnectPacket: peer -1 disconnects with reason 4");
    })) << Logs();
    ASSERT_TRUE(Until([] { return Open().find("CONNECTING") == std::string::npos; })) << Open() << "\n"
                                                                                      << Logs();
    Frame();
    Dump("join_refused");
    EXPECT_FALSE(mLog.Contains("OruNetworkMgr: joined the server as Cli")) << Logs();
}

TEST_F(ConnectJoinGameTest, JoiningAGameInPlayShowsTheClientJoinScreenAndBackLeadsToTheMenus) {
    // A short setup: the mission starts as soon as the first player is in.
    ASSERT_NO_FATAL_FAILURE(StartServer({{"SetupTime = \"60\"", "SetupTime = \"2\""}}, nullptr));
    mPlayer = std::make_unique<TsGameCopy>(TESS_GAME_EXECUTABLE, "Early", TsFreeLoopbackPort(),
                                           TsFreeLoopbackPort());
    ASSERT_TRUE(mPlayer->mWritten);
    ASSERT_NO_FATAL_FAILURE(mPlayer->UseSampleData());
    ASSERT_TRUE(mPlayer->Start({"-client", "127.0.0.1:" + std::to_string(mJoinPort)}));
    ASSERT_TRUE(mServer->WaitForLog("OruRootContainer: mission ", 90)) << mServer->Log() << mPlayer->Log();

    ASSERT_NO_FATAL_FAILURE(StartClient("Late"));
    ASSERT_TRUE(Until([] { return Open() == "CLIENT_JOIN"; })) << Open() << "\n" << Logs();
    MPPCClientJoin* join = gOruUIMgr->GetClientJoinScreen();
    ASSERT_NE(join, nullptr);
    const auto text = [join](const char* name) {
        const KvComponent* c = join->AsContainer()->FindChildPath(u"SERVERINFO", KvWString(name).Units());
        if (const auto* box = dynamic_cast<const UITextBox*>(c)) {
            return CjgNarrow(box->GetText());
        }
        const auto* label = dynamic_cast<const UITextComponent*>(c);
        return label ? CjgNarrow(label->GetText()) : std::string("<none>");
    };
    // Both players listed, the dedicated server in neither list; the row once the record came.
    const auto listed = [join] {
        std::string names;
        for (UISelector* list : {join->GetAssignedList(), join->GetUnassignedList()}) {
            for (int32_t i = 0; i < list->GetItemCount(); ++i) {
                names += CjgNarrow(list->GetItem(i)) + ";";
            }
        }
        return names;
    };
    // The screen refreshes every 2 s: until then it may show the record from before the server's
    // came in.
    ASSERT_TRUE(Until([&] {
        const std::string names = listed();
        return names.find("Early;") != std::string::npos && names.find("Late;") != std::string::npos &&
               text("STATUS0") == "Playing";
    })) << listed()
        << " " << text("STATUS0") << "\n"
        << Logs();
    EXPECT_EQ(listed().find("Host;"), std::string::npos) << listed();
    EXPECT_EQ(text("MAPNAME2").rfind("Elapsed: 00:", 0), 0u) << text("MAPNAME2");
    EXPECT_EQ(text("MAPNAME3").rfind("Remaining: ", 0), 0u) << text("MAPNAME3");
    EXPECT_NE(text("MAPNAME3"), "Remaining: --:--:--") << "the mission's time runs";
    EXPECT_EQ(text("SERVERS0"), "---") << "the server's name, its options' default";
    EXPECT_EQ(text("PLAYERS0").substr(text("PLAYERS0").find('/')), "/12") << "the script's most players";
    Frame();
    Dump("join_client_join");

    Click("CLIENT_JOIN", "BACK");
    ASSERT_TRUE(Until([] { return Open() == "MULTI_SETUP"; })) << Open() << "\n" << Logs();
    Frame();
    Dump("join_back_setup");
    Click("MULTI_SETUP", "BACK");
    ASSERT_TRUE(Until([] { return Open() == "MAIN"; })) << Open() << "\n" << Logs();
    Frame();
    Dump("join_back_main");
}

} // namespace

namespace {

// A host that takes the stream and never answers: after 300 s of the clock the connect screen
// gives up, says so, and its OK leads to the multiplayer menu.
TEST_F(ConnectJoinGameTest, AHostThatNeverAnswersTimesOutAfter300Seconds) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    mJoinPort = ntohs(address.sin_port);
    ASSERT_NO_FATAL_FAILURE(StartClient("Cli"));
    ASSERT_TRUE(Until([] { return Open() == "CONNECTING DIALOG_CONNECT"; })) << Open() << "\n" << mLog.Text();
    // Frames of 100 ms, the most the clock takes in one.
    for (int i = 0; i < 3100 && Open() == "CONNECTING DIALOG_CONNECT"; ++i) {
        mClock.AdvanceMs(100);
        gOruGameMgr->Update();
    }
    close(listener);
    EXPECT_EQ(Open(), "CONNECTING DIALOG_INFO") << mLog.Text();
    EXPECT_TRUE(mLog.Contains("UIConnectScreen: the server gave no answer in 300 seconds; joining stopped"));
    Frame();
    Dump("join_timed_out");
    EXPECT_EQ(
        CjgNarrow(
            static_cast<UITextBox*>(
                gOruUIMgr->GetRootContainer()->FindChildA("DIALOG_INFO")->AsContainer()->FindChildA("TEXT1"))
                ->GetText()),
        "The server did not answer.");
    Click("DIALOG_INFO", "OK");
    ASSERT_TRUE(Until([] { return Open() == "MULTI_SETUP"; })) << Open() << "\n" << mLog.Text();
}

// A dedicated server of this process shows the client join screen from its start, has its
// start-up run by it once, and shows it again each time a mission starts running.
TEST_F(ConnectJoinGameTest, ADedicatedServerShowsTheClientJoinScreenAndAgainWhenItsMissionRuns) {
    TsCopySampleData(mRoot);
    EnterFolder();
    ASSERT_NO_FATAL_FAILURE(StartLoopbackServer());
    EXPECT_EQ(Open(), "CLIENT_JOIN");
    MPPCClientJoin* join = gOruUIMgr->GetClientJoinScreen();
    ASSERT_NE(join, nullptr);
    EXPECT_TRUE(join->HasStartedServer());
    EXPECT_EQ(CjgNarrow(static_cast<UITextBox*>(join->FindChildA("TITLE_TEXT_2"))->GetText()),
              "Dedicated server");
    EXPECT_TRUE(join->FindChildA("EDITSERVER")->HasState(KvComponent::kVisible)) << "the server's own window";

    gOruUIMgr->GetRootContainer()->CloseAllScreens();
    KvGameMessage* running = KvGameMessage::Create(kMsgID_GameStateChanged);
    running->AddULong(0x06021600u);
    running->AddULong(0x05021600u);
    gOruUIMgr->GetRootContainer()->HandleGameStateChange(running);
    running->RemoveRef();
    Frame();
    EXPECT_EQ(Open(), "CLIENT_JOIN") << mLog.Text();
}

} // namespace
