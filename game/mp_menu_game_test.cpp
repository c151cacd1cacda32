// The multiplayer menu in the running game: a dedicated server run by the built executable in a
// child answers on the loopback as on a LAN; the player finds it in the menu's list, picks it and
// joins, or types its address, and lands in its lobby.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_info_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/game_copy.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/platform/free_port.h"
#include "testsupport/platform/sdl_events.h"
#include "ui/controls/text_box.h"
#include "ui/framework/component.h"

namespace {

constexpr const char* kMpgPassword = "moss-harbour-4";
constexpr const char* kMpgWrongPassword = "reed-lantern-9";
// The text of the sample font.
constexpr uint32_t kMpgWhite = 0xFFFFFFu;
// The lock: the sample panel's outer ring under the icon's white.
constexpr uint32_t kMpgLock = 0xE8E8E8u;

using Names = std::vector<std::string>;

class MPMenuGameTest : public TsRunningGameTest {
protected:
    void TearDown() override {
        mDriver.reset();
        TsRunningGameTest::TearDown();
        mServer.reset();
    }
    // A dedicated server in a child, asking `password` when one is given, and this process's
    // game in its main menu, its multiplayer menu opened by a click.
    void StartServerAndMenu(const char* password) {
        mJoinPort = TsFreeLoopbackPort();
        ASSERT_NE(mJoinPort, 0);
        mServer = std::make_unique<TsGameCopy>(TESS_GAME_EXECUTABLE, "Host", mJoinPort, TsFreeLoopbackPort());
        ASSERT_TRUE(mServer->mWritten);
        mServer->mPassword = password ? password : "";
        ASSERT_NO_FATAL_FAILURE(mServer->UseSampleData("join.ass", {}));
        ASSERT_TRUE(mServer->Start({"-autoserve", "-serverscript", "join.ass"}));
        ASSERT_TRUE(mServer->WaitForLog("OruNetworkMgr: server ready", 60)) << mServer->Log();

        TsCopySampleData(mRoot);
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen(""));
        gOruStateMgr->GetOruOptions()->SetPlayerName(KvString("Cli"));
        // The LAN's own ports, where the server describes itself and hears queries.
        gKvGameInfoMgr->SetLanTarget("127.0.0.1", KvGameInfoMgr::kLanBrowserPort,
                                     KvGameInfoMgr::kLanAnnouncerPort);
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        mDriver = std::make_unique<TsScreenDriver>(mClock);
        ASSERT_TRUE(mDriver->IsReady());
        ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MAIN"}; })) << Logs();
        ASSERT_TRUE(mDriver->Click({"MAIN", "MULTI_PLAYER"}));
        ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_SETUP"}; })) << Logs();
    }
    // Frames with a pause between them, for the child to answer, until `done`; bounded.
    template <class F> bool Until(F done) {
        for (int tries = 0; tries < TsGameCopy::kTries; ++tries) {
            mDriver->Frame();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(TsGameCopy::kPauseMs));
        }
        return false;
    }
    std::string Row(int32_t row) const {
        return TsScreenDriver::TextOf(
            mDriver->Find({"MULTI_SETUP", "SERVERBOX", ("SERVERS" + std::to_string(row)).c_str()}));
    }
    bool Enabled(std::initializer_list<const char*> path) const {
        const KvComponent* control = mDriver->Find(path);
        return control && control->HasState(KvComponent::kEnabled);
    }
    void Type(std::initializer_list<const char*> path, const std::string& text) const {
        auto* field = dynamic_cast<UITextBox*>(mDriver->Find(path));
        ASSERT_NE(field, nullptr);
        field->SetText(KvWString(text.c_str()));
    }
    std::string OpenList() const {
        std::string open;
        for (const std::string& name : mDriver->OpenScreens()) {
            open += name + " ";
        }
        return open + "(" + std::to_string(gOruStateMgr->GetState()) + ")\n";
    }
    std::string Logs() const { return "server:\n" + mServer->Log() + "\nclient:\n" + mLog.Text(); }

    uint16_t mJoinPort = 0;
    std::unique_ptr<TsGameCopy> mServer;
    std::unique_ptr<TsScreenDriver> mDriver;
};

TEST_F(MPMenuGameTest, AServerOnTheLanIsListedInTheMultiplayerMenuAndJoinReachesItsLobby) {
    ASSERT_NO_FATAL_FAILURE(StartServerAndMenu(kMpgPassword));
    // The LAN's ports are fixed: a server copy of a test running beside this one in the same
    // namespace may hold them, and then neither side can hear the other.
    if (mServer->Log().find("UDP not open") != std::string::npos ||
        mLog.Contains("KvLanBrowser: could not open")) {
        GTEST_SKIP() << "the LAN's ports are taken by another game on this loopback\n" << Logs();
    }
    // Listed once it answered, by the name its answer gives.
    ASSERT_TRUE(Until([this] { return Row(0) == "---"; })) << Row(0) << "\n" << Logs();
    EXPECT_EQ(Row(1), "");
    EXPECT_FALSE(Enabled({"MULTI_SETUP", "JOINGAME"})) << "no row picked yet";
    mDriver->Frame();
    mDriver->WritePng("mp_menu_lan");
    const KvComponent* first = mDriver->Find({"MULTI_SETUP", "SERVERBOX", "SERVERS0"});
    const KvComponent* second = mDriver->Find({"MULTI_SETUP", "SERVERBOX", "SERVERS1"});
    EXPECT_GT(mDriver->CountPixels(first->GetX(), first->GetY(), first->GetX() + first->GetWidth(),
                                   first->GetY() + first->GetHeight(), kMpgWhite),
              0)
        << "the server's name drawn in its row";
    EXPECT_EQ(mDriver->CountPixels(second->GetX(), second->GetY(), second->GetX() + second->GetWidth(),
                                   second->GetY() + second->GetHeight(), kMpgWhite),
              0);
    // The server asks a password: its row carries the lock.
    const KvComponent* lock = mDriver->Find({"MULTI_SETUP", "SERVERBOX", "PWRDICON0"});
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->HasState(KvComponent::kVisible));
    EXPECT_EQ(mDriver->CountPixels(lock->GetX(), lock->GetY(), lock->GetX() + lock->GetWidth(),
                                   lock->GetY() + lock->GetHeight(), kMpgLock),
              lock->GetWidth() * lock->GetHeight())
        << "the lock drawn";
    EXPECT_FALSE(mDriver->Find({"MULTI_SETUP", "SERVERBOX", "PWRDICON1"})->HasState(KvComponent::kVisible));

    // A wrong password first: the server turns it away, and the menu asks for it again.
    ASSERT_TRUE(mDriver->Click({"MULTI_SETUP", "SERVERBOX", "SERVERS0"}));
    EXPECT_TRUE(Enabled({"MULTI_SETUP", "JOINGAME"}));
    ASSERT_NO_FATAL_FAILURE(Type({"MULTI_SETUP", "JOINPWRD"}, kMpgWrongPassword));
    ASSERT_TRUE(mDriver->Click({"MULTI_SETUP", "JOINGAME"}));
    ASSERT_TRUE(Until([this] {
        return mDriver->OpenScreens() == Names{"MULTI_SETUP", "DIALOG_EDIT"};
    })) << OpenList()
        << Logs();
    EXPECT_TRUE(mLog.Contains("MPPCHostJoinMenu::ReportConnectResult - the join ended with code 4"))
        << Logs();
    EXPECT_EQ(TsScreenDriver::TextOf(mDriver->Find({"DIALOG_EDIT", "TEXT1"})),
              "The server asks for a password.");
    mDriver->Frame();
    mDriver->WritePng("mp_menu_password");
    // Typed as a player types it, into the dialog's box, and tried on the same server.
    TsPushSdlText(kMpgPassword);
    mDriver->Frame();
    EXPECT_EQ(TsScreenDriver::TextOf(mDriver->Find({"DIALOG_EDIT", "EDIT"})), kMpgPassword);
    // The server makes a refused address wait on its own clock before it checks another password;
    // a player typing takes longer than that, the test waits it out.
    ASSERT_TRUE(mServer->WaitForLog("its address waits 1000 ms before its next try", 10)) << Logs();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_TRUE(mDriver->Click({"DIALOG_EDIT", "YES"}));
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_PREGAME"}; })) << Logs();
    EXPECT_TRUE(mLog.Contains("OruNetworkMgr: joined the server as Cli in slot")) << Logs();
    for (const char* password : {kMpgPassword, kMpgWrongPassword}) {
        EXPECT_FALSE(mLog.Contains(password));
        EXPECT_EQ(mServer->EveryLog().find(password), std::string::npos);
    }
    mDriver->Frame();
    mDriver->WritePng("mp_menu_lobby");
}

// The typed list joins the address typed, listed or not, with no row to pick, and the password
// typed beside it; its addresses are kept in the options, the password with none of them.
TEST_F(MPMenuGameTest, AnAddressTypedIntoTheMultiplayerMenuJoinsThatServer) {
    ASSERT_NO_FATAL_FAILURE(StartServerAndMenu(kMpgPassword));
    ASSERT_TRUE(mDriver->Click({"MULTI_SETUP", "INDICATOR1"}));
    ASSERT_TRUE(mDriver->Find({"MULTI_SETUP", "SERVERBOX", "IP"})->HasState(KvComponent::kVisible));
    EXPECT_EQ(TsScreenDriver::TextOf(mDriver->Find({"MULTI_SETUP", "SERVERBOX", "IP"})),
              "000.000.000.000:0000");
    EXPECT_TRUE(Enabled({"MULTI_SETUP", "JOINGAME"}));

    // A deletion moves the later entries up; the next addition takes the free place at the end
    // without overwriting one.
    const std::pair<const char*, const char*> edits[] = {
        {"10.1.0.1", "ADD"},         {"10.1.0.2:2400", "ADD"}, {"10.1.0.3", "ADD"},
        {"10.1.0.2:2400", "DELETE"}, {"10.1.0.4", "ADD"},
    };
    for (const auto& [text, button] : edits) {
        ASSERT_NO_FATAL_FAILURE(Type({"MULTI_SETUP", "SERVERBOX", "IP"}, text));
        ASSERT_TRUE(mDriver->Click({"MULTI_SETUP", "SERVERBOX", button})) << button;
    }
    const OruOptions* options = gOruStateMgr->GetOruOptions();
    std::string stored;
    for (int32_t i = 0; i < OruOptions::kAddressCount; ++i) {
        stored += std::string(options->mAddresses[i].Chars() ? options->mAddresses[i].Chars() : "") + ";";
    }
    EXPECT_EQ(stored, "10.1.0.1;10.1.0.3;10.1.0.4;;;;;;;;;;");
    EXPECT_EQ(Row(2), "10.1.0.4");
    EXPECT_EQ(Row(3), "");

    ASSERT_NO_FATAL_FAILURE(
        Type({"MULTI_SETUP", "SERVERBOX", "IP"}, "127.0.0.1:" + std::to_string(mJoinPort)));
    ASSERT_NO_FATAL_FAILURE(Type({"MULTI_SETUP", "JOINPWRD"}, kMpgPassword));
    mDriver->Frame();
    mDriver->WritePng("mp_menu_typed");
    ASSERT_TRUE(mDriver->Click({"MULTI_SETUP", "JOINGAME"}));
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_PREGAME"}; })) << Logs();
    EXPECT_TRUE(mLog.Contains("OruNetworkMgr: joined the server as Cli in slot")) << Logs();
    EXPECT_FALSE(mLog.Contains(kMpgPassword));
    EXPECT_EQ(stored.find(kMpgPassword), std::string::npos);
}

} // namespace
