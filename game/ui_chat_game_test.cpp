// Chat between players over the loopback: the real game as a client, drawing off-screen, joins a
// dedicated server run by the built executable in a child, beside a scripted peer; what one types
// the other reads, and the pre-game screen lists them both.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/memory/typed_values.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_info_mgr.h"
#include "net/game/game_packet.h"
#include "render/device/gl_renderer.h"
#include "state/state_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/game_copy.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/joining_peer.h"
#include "testsupport/platform/free_port.h"
#include "testsupport/platform/sdl_events.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/controls/chat_box.h"
#include "ui/controls/pager.h"
#include "ui/controls/text_box.h"
#include "ui/framework/text_component.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

std::string ChNarrow(const KvWString& text) {
    const KvString narrow = text.ToKvString();
    return narrow.Chars() ? narrow.Chars() : "";
}

// A text as a message's bytes carry it: 16-bit units, low byte first.
std::string ChUnits(const std::string& text) {
    std::string units;
    for (char c : text) {
        units += c;
        units += '\0';
    }
    return units;
}

class UIChatGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        mJoinPort = TsFreeLoopbackPort();
        ASSERT_NE(mJoinPort, 0);
        mServer = std::make_unique<TsGameCopy>(TESS_GAME_EXECUTABLE, "Host", mJoinPort, TsFreeLoopbackPort());
        ASSERT_TRUE(mServer->mWritten);
        // Its texts: the server writes the lobby's notices of who joins and leaves.
        mServer->UseSampleInterface();
        ASSERT_TRUE(mServer->Start({"-autoserve"}));
        ASSERT_TRUE(mServer->WaitForLog("User's system configuration")) << mServer->Log();

        TsCopySampleData(mRoot);
        EnterFolder();
        const std::string host = "127.0.0.1:" + std::to_string(mJoinPort);
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen(("-client " + host).c_str()));
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruStateMgr->GetOruOptions()->SetPlayerName(KvString("Cli"));
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        Frame();
        // Into the client's lobby phase, as the connect screen has it.
        ASSERT_TRUE(gKvGameInfoMgr->SelectHost(host.c_str()));
        KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
        request->AddULong(0x03031000u);
        KvPostToLocalPlayer(request);
    }
    void TearDown() override {
        mPeer.reset();
        TsRunningGameTest::TearDown();
        mServer.reset();
    }
    void Frame() {
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
        PumpGameEvents();
        if (mPeer) {
            mPeer->Update();
            mPeer->Poll();
        }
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
    KvContainer* Pregame() const {
        KvComponent* screen = gOruUIMgr->GetRootContainer()->FindChildA("MULTI_PREGAME");
        return screen ? screen->AsContainer() : nullptr;
    }
    UIChatBox* Chat() const { return dynamic_cast<UIChatBox*>(Pregame()->FindChildA("CHATBOX")); }
    bool ChatShows(const std::string& text) const {
        for (int32_t i = 0; i < Chat()->GetLineCount(); ++i) {
            if (ChNarrow(Chat()->GetLine(i)->GetText()) == text) {
                return true;
            }
        }
        return false;
    }
    UIPager* Players() const {
        KvComponent* roster = Pregame()->FindChildPath(u"ROSTERBOX", u"ROSTER_VIEW");
        return roster ? dynamic_cast<UIPager*>(roster->AsContainer()->FindChildA("UNASSIGNED_LIST"))
                      : nullptr;
    }
    std::string Listed() const {
        std::string names;
        for (int32_t i = 0; i < Players()->GetShownSlots(); ++i) {
            names += ChNarrow(static_cast<const UITextComponent*>(Players()->GetSlot(i))->GetText()) + ";";
        }
        return names;
    }
    // Near-white pixels of the presented frame in the rectangle: the chat's text on its panel.
    int32_t WhiteIn(const KvComponent& line) const {
        int32_t n = 0;
        for (int32_t y = line.GetY(); y < line.GetY() + line.GetHeight(); ++y) {
            for (int32_t x = line.GetX(); x < line.GetX() + line.GetWidth(); ++x) {
                const uint32_t shown =
                    mRenderer->ReadPresentedPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                n += ((shown >> 16) & 0xFF) > 0xE0 && ((shown >> 8) & 0xFF) > 0xE0 && (shown & 0xFF) > 0xE0
                         ? 1
                         : 0;
            }
        }
        return n;
    }
    // The ids of every message the peer heard.
    std::string HeardIds() const {
        std::string ids;
        for (uint16_t id = 0; id < 1024; ++id) {
            if (mPeer->CountMessages(id) > 0) {
                ids += std::to_string(id) + " ";
            }
        }
        return ids;
    }
    std::string Logs() const { return "server:\n" + mServer->Log() + "\nclient:\n" + mLog.Text(); }
    // This machine in the lobby's pre-game screen, and the peer Pia joined and listed there.
    void EnterLobbyWithPeer() {
        ASSERT_TRUE(Until([this] {
            return mLog.Contains("OruNetworkMgr: joined the server as Cli in slot");
        })) << Logs();
        // The lobby's own screen comes with the join screen's work; the pre-game screen is opened
        // as the game opens any screen.
        TsPostOpenScreen("MULTI_PREGAME");
        ASSERT_TRUE(Until([] { return gOruUIMgr->IsRootChildVisible("MULTI_PREGAME"); })) << Logs();
        ASSERT_NE(Chat(), nullptr);
        ASSERT_NE(Players(), nullptr);

        mPeer = std::make_unique<TsJoiningPeer>("Pia", "");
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
        ASSERT_TRUE(Until([&] { return Listed().find("Pia;") != std::string::npos; })) << Listed() << Logs();
        EXPECT_NE(Listed().find("Cli;"), std::string::npos) << Listed();
    }
    // A line from the peer to everybody, sent through the server.
    void PeerSays(const char* text) {
        KvGameMessage* line = KvGameMessage::Create(kMsgID_RelayedChatLine);
        line->AddChar(mPeer->mSlot);
        line->AddChar(0);
        line->AddParam(KvUIStr::CreateWith(KvWString(text)));
        line->AddChar(1);
        line->SetRecipient(0);
        KvGameMessagePacket packet;
        packet.SetMessage(line);
        line->RemoveRef();
        ASSERT_TRUE(mPeer->SendToServer(packet));
    }

    uint16_t mJoinPort = 0;
    std::unique_ptr<TsGameCopy> mServer;
    std::unique_ptr<TsJoiningPeer> mPeer;
    KvGLRenderer* mRenderer = nullptr;
};

TEST_F(UIChatGameTest, ALineTypedIntoTheChatBoxReachesThePeerAndThePeersLineIsShown) {
    ASSERT_NO_FATAL_FAILURE(EnterLobbyWithPeer());

    // Typing starts with a click on the entry line; Enter sends it.
    auto* edit = Chat()->FindChildA("EDIT");
    ASSERT_NE(edit, nullptr);
    Chat()->ClickChild(edit);
    TsPushSdlText("hello from cli");
    TsPushSdlKeyOfLayout(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
    TsPushSdlKeyOfLayout(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
    ASSERT_TRUE(Until([&] {
        return mPeer->HeardMessage(kMsgID_RelayedChatLine, ChUnits("hello from cli")) ||
               mPeer->HeardMessage(kMsgID_RelayedChatLine, "hello from cli");
    })) << "typed ["
        << ChNarrow(static_cast<UITextBox*>(edit)->GetText()) << "] bottom ["
        << ChNarrow(Chat()->GetLine(5)->GetText()) << "] input "
        << (Pregame()->GetTextInputTarget() ? "set" : "none") << " heard " << HeardIds() << "\n"
        << Logs();

    const KvComponent& bottom = *Chat()->GetLine(Chat()->GetLineCount() - 1);
    Frame();
    const int32_t before = WhiteIn(bottom);
    ASSERT_NO_FATAL_FAILURE(PeerSays("hi from pia"));
    ASSERT_TRUE(Until([&] {
        return ChNarrow(Chat()->GetLine(Chat()->GetLineCount() - 1)->GetText()) == "Pia: hi from pia";
    })) << ChNarrow(Chat()->GetLine(Chat()->GetLineCount() - 1)->GetText())
        << Logs();
    Frame();
    TsDumpFrame(*mRenderer, "chat_pregame", true);
    EXPECT_GT(WhiteIn(bottom), 20) << "the peer's line on the bottom line";
    EXPECT_NE(WhiteIn(bottom), before);
    EXPECT_NE(ChNarrow(Chat()->GetLine(Chat()->GetLineCount() - 2)->GetText()).find("hello from cli"),
              std::string::npos)
        << "the client's own line one up";
}

// The chat key over the pre-game screen opens the chat bar: what is typed there reaches the peer
// when Enter sends it, the peer's line shows in the chat box as the text it is, and a line left
// with Escape goes nowhere.
TEST_F(UIChatGameTest, TheChatKeyOpensTheChatBarWhoseLineReachesThePeer) {
    ASSERT_NO_FATAL_FAILURE(EnterLobbyWithPeer());
    // The server's notice of the peer's coming: his name and the text that follows it.
    ASSERT_TRUE(Until([this] { return ChatShows("Pia joined the game."); })) << Logs();
    const auto press = [this](SDL_Scancode scanCode, SDL_Keycode key) {
        TsPushSdlKeyOfLayout(scanCode, key, true);
        Frame();
        TsPushSdlKeyOfLayout(scanCode, key, false);
        Frame();
        Frame();
    };
    const auto bar = [] { return gOruUIMgr->IsRootChildVisible("CHATBAR"); };
    press(SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON);
    ASSERT_TRUE(Until(bar)) << Logs();
    TsPushSdlText("over the bar");
    Frame();
    Frame();
    TsDumpPresentedPng(*mRenderer, "chat_bar");
    auto* prompt = gOruUIMgr->GetRootContainer()->FindChildA("CHATBAR")->AsContainer();
    EXPECT_EQ(ChNarrow(static_cast<UITextBox*>(prompt->FindChildA("EDIT"))->GetText()), "over the bar");
    EXPECT_GT(WhiteIn(*prompt->FindChildA("EDIT")), 20) << "the typed line drawn on the bar";
    press(SDL_SCANCODE_RETURN, SDLK_RETURN);
    ASSERT_TRUE(Until([&] {
        return mPeer->HeardMessage(kMsgID_RelayedChatLine, ChUnits("over the bar")) ||
               mPeer->HeardMessage(kMsgID_RelayedChatLine, "over the bar");
    })) << "heard "
        << HeardIds() << "\n"
        << Logs();
    EXPECT_FALSE(bar()) << "Enter sent the line and put the bar away";

    // A peer's line that looks like the credits' and the boxes' markup is still only its text.
    ASSERT_NO_FATAL_FAILURE(PeerSays("<title>{br}hi"));
    ASSERT_TRUE(Until([&] {
        return ChNarrow(Chat()->GetLine(Chat()->GetLineCount() - 1)->GetText()) == "Pia: <title>{br}hi";
    })) << ChNarrow(Chat()->GetLine(Chat()->GetLineCount() - 1)->GetText())
        << Logs();

    press(SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON);
    ASSERT_TRUE(Until(bar)) << Logs();
    TsPushSdlText("never sent");
    Frame();
    press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    ASSERT_TRUE(Until([&] { return !bar(); })) << Logs();
    for (int32_t i = 0; i < 20; ++i) {
        Frame();
    }
    EXPECT_FALSE(mPeer->HeardMessage(kMsgID_RelayedChatLine, ChUnits("never sent")) ||
                 mPeer->HeardMessage(kMsgID_RelayedChatLine, "never sent"));
    EXPECT_TRUE(gOruUIMgr->IsRootChildVisible("MULTI_PREGAME"));
    EXPECT_FALSE(gOruUIMgr->IsRootChildVisible("SHELL_MENU")) << "Escape was the bar's alone";
}

} // namespace
