// The multiplayer menu in the running game: a dedicated server run by the built executable in a
// child answers on the loopback as on a LAN; the player finds it in the menu's list, picks it and
// joins, and lands in its lobby.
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
#include "net/game_info_mgr.h"
#include "render/device/gl_renderer.h"
#include "state/state_mgr.h"
#include "testsupport/game/game_copy.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/free_port.h"
#include "testsupport/render/png_file.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/controls/text_box.h"
#include "ui/framework/text_component.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/mp_host_join.h"
#include "ui/screens/root_container.h"

namespace {

constexpr const char* kMpgPassword = "moss-harbour-4";

std::string MpgNarrow(const KvWString& text) {
    const KvString narrow = text.ToKvString();
    return narrow.Chars() ? narrow.Chars() : "";
}

class MPMenuGameTest : public TsRunningGameTest {
protected:
    void TearDown() override {
        TsRunningGameTest::TearDown();
        mServer.reset();
    }
    void Frame() {
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
        PumpGameEvents();
    }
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
    static std::string Open() {
        std::string open;
        for (const KvComponent* screen : gOruUIMgr->GetRootContainer()->GetOpenScreens()) {
            open += (open.empty() ? "" : " ") + MpgNarrow(screen->GetName());
        }
        return open;
    }
    static KvComponent* Control(const char* screen, const char16_t* box, const char* name) {
        KvContainer* parent = gOruUIMgr->GetRootContainer()->FindChildA(screen)->AsContainer();
        if (box) {
            parent = parent->FindChild(box)->AsContainer();
        }
        return parent->FindChildA(name);
    }
    template <class T> static T* As(const char* screen, const char16_t* box, const char* name) {
        return dynamic_cast<T*>(Control(screen, box, name));
    }
    // A dedicated server in a child, asking `password` when one is given, and this process's
    // game in its main menu, its multiplayer menu opened.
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
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruStateMgr->GetOruOptions()->SetPlayerName(KvString("Cli"));
        // The LAN's own ports, where the server describes itself and hears queries.
        gKvGameInfoMgr->SetLanTarget("127.0.0.1", KvGameInfoMgr::kLanBrowserPort,
                                     KvGameInfoMgr::kLanAnnouncerPort);
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        ASSERT_TRUE(Until([] { return Open() == "MAIN"; })) << Open() << "\n" << Logs();

        Click("MAIN", nullptr, "MULTI_PLAYER");
        ASSERT_TRUE(Until([] { return Open() == "MULTI_SETUP"; })) << Open() << "\n" << Logs();
    }
    static std::string Text(const char* screen, const char16_t* box, const char* name) {
        const KvComponent* control = Control(screen, box, name);
        if (const auto* field = dynamic_cast<const UITextBox*>(control)) {
            return MpgNarrow(field->GetText());
        }
        const auto* label = dynamic_cast<const UITextComponent*>(control);
        return label ? MpgNarrow(label->GetText()) : "<none>";
    }
    static void Click(const char* screen, const char16_t* box, const char* name) {
        KvComponent* target = Control(screen, box, name);
        ASSERT_NE(target, nullptr) << name;
        KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
        click->AddParam(KvUIStr::CreateWith(KvWString(screen)));
        click->AddBool(false);
        click->AddBool(true);
        TsDeliver(*target, click);
    }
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
    // The text pixels (white) in a row of the server table: MULTI_SETUP lies at 40, 60, its
    // table at 20, 86 inside it, a row 17 pixels high.
    int WhiteInRow(int32_t row) const {
        int white = 0;
        for (uint32_t y = 146u + 17u * static_cast<uint32_t>(row);
             y < 162u + 17u * static_cast<uint32_t>(row); ++y) {
            for (uint32_t x = 60; x < 280; ++x) {
                white += mRenderer->ReadPresentedPixel(x, y) == 0xFFFFFFFFu ? 1 : 0;
            }
        }
        return white;
    }
    std::string Logs() const { return "server:\n" + mServer->Log() + "\nclient:\n" + mLog.Text(); }

    uint16_t mJoinPort = 0;
    std::unique_ptr<TsGameCopy> mServer;
    KvGLRenderer* mRenderer = nullptr;
};

TEST_F(MPMenuGameTest, AServerOnTheLanIsListedInTheMultiplayerMenuAndJoinReachesItsLobby) {
    ASSERT_NO_FATAL_FAILURE(StartServerAndMenu(kMpgPassword));
    // Listed once it answered, by the name its answer gives.
    ASSERT_TRUE(Until([] { return Text("MULTI_SETUP", u"SERVERBOX", "SERVERS0") == "---"; }))
        << Text("MULTI_SETUP", u"SERVERBOX", "SERVERS0") << "\n"
        << Logs();
    EXPECT_EQ(Text("MULTI_SETUP", u"SERVERBOX", "SERVERS1"), "");
    EXPECT_FALSE(Control("MULTI_SETUP", nullptr, "JOINGAME")->HasState(KvComponent::kEnabled))
        << "no row picked yet";
    Frame();
    Dump("mp_menu_lan");
    EXPECT_GT(WhiteInRow(0), 0) << "the server's name drawn in its row";
    EXPECT_EQ(WhiteInRow(1), 0);

    Click("MULTI_SETUP", u"SERVERBOX", "SERVERS0");
    Frame();
    EXPECT_TRUE(Control("MULTI_SETUP", nullptr, "JOINGAME")->HasState(KvComponent::kEnabled));
    As<UITextBox>("MULTI_SETUP", nullptr, "JOINPWRD")->SetText(KvWString(kMpgPassword));
    Click("MULTI_SETUP", nullptr, "JOINGAME");
    ASSERT_TRUE(Until([] { return Open() == "MULTI_PREGAME"; })) << Open() << "\n" << Logs();
    EXPECT_TRUE(mLog.Contains("OruNetworkMgr: joined the server as Cli in slot")) << Logs();
    EXPECT_FALSE(mLog.Contains(kMpgPassword));
    EXPECT_EQ(mServer->EveryLog().find(kMpgPassword), std::string::npos);
    Frame();
    Dump("mp_menu_lobby");
}

// The typed list joins the address typed, listed or not, with no row to pick; its addresses are
// kept in the options.
TEST_F(MPMenuGameTest, AnAddressTypedIntoTheMultiplayerMenuJoinsThatServer) {
    ASSERT_NO_FATAL_FAILURE(StartServerAndMenu(nullptr));
    Click("MULTI_SETUP", nullptr, "INDICATOR1");
    Frame();
    ASSERT_TRUE(Control("MULTI_SETUP", u"SERVERBOX", "IP")->HasState(KvComponent::kVisible));
    EXPECT_EQ(Text("MULTI_SETUP", u"SERVERBOX", "IP"), "000.000.000.000:0000");
    EXPECT_TRUE(Control("MULTI_SETUP", nullptr, "JOINGAME")->HasState(KvComponent::kEnabled));

    // A deletion moves the later entries up; the next addition takes the free place at the end
    // without overwriting one.
    const auto type = [](const std::string& text) {
        As<UITextBox>("MULTI_SETUP", u"SERVERBOX", "IP")->SetText(KvWString(text.c_str()));
    };
    for (const char* text : {"10.1.0.1", "10.1.0.2:2400", "10.1.0.3"}) {
        type(text);
        Click("MULTI_SETUP", u"SERVERBOX", "ADD");
    }
    type("10.1.0.2:2400");
    Click("MULTI_SETUP", u"SERVERBOX", "DELETE");
    type("10.1.0.4");
    Click("MULTI_SETUP", u"SERVERBOX", "ADD");
    const OruOptions* options = gOruStateMgr->GetOruOptions();
    std::string stored;
    for (int32_t i = 0; i < OruOptions::kAddressCount; ++i) {
        stored += std::string(options->mAddresses[i].Chars() ? options->mAddresses[i].Chars() : "") + ";";
    }
    EXPECT_EQ(stored, "10.1.0.1;10.1.0.3;10.1.0.4;;;;;;;;;;");
    Frame();
    EXPECT_EQ(Text("MULTI_SETUP", u"SERVERBOX", "SERVERS2"), "10.1.0.4");
    EXPECT_EQ(Text("MULTI_SETUP", u"SERVERBOX", "SERVERS3"), "");

    type("127.0.0.1:" + std::to_string(mJoinPort));
    Frame();
    Dump("mp_menu_typed");
    Click("MULTI_SETUP", nullptr, "JOINGAME");
    ASSERT_TRUE(Until([] { return Open() == "MULTI_PREGAME"; })) << Open() << "\n" << Logs();
    EXPECT_TRUE(mLog.Contains("OruNetworkMgr: joined the server as Cli in slot")) << Logs();
}

} // namespace
