// The shell as a player meets it: the intro gives way to the main menu, the mouse arrow follows
// the pointer and lights the button under it, and the multiplayer button leads to the host-or-join
// menu and back, all through SDL events into the running game.
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "display/hud/message_list.h"
#include "display/oru_display_mgr.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/console/console.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/input_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "render/device/gl_renderer.h"
#include "render/objects/sub_mesh.h"
#include "scene/world/world_scene.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/text.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/sdl_events.h"
#include "ui/framework/text_component.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

class UIFlowGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        mScreens = gOruUIMgr->GetRootContainer();
        ASSERT_NE(mScreens, nullptr);
    }
    void Frame(uint32_t ms = 20) {
        mClock.AdvanceMs(ms);
        gOruGameMgr->Update();
        PumpGameEvents();
    }
    // The mouse moved by SDL motion until the pointer is there (the input manager scales what the
    // device reports).
    void MoveTo(int32_t x, int32_t y) {
        for (int step = 0; step < 40 && (gOruUIMgr->GetCursorX() != x || gOruUIMgr->GetCursorY() != y);
             ++step) {
            TsPushSdlMotion(x - gOruUIMgr->GetCursorX(), y - gOruUIMgr->GetCursorY());
            Frame();
        }
        Frame();
        ASSERT_EQ(gOruUIMgr->GetCursorX(), x);
        ASSERT_EQ(gOruUIMgr->GetCursorY(), y);
    }
    void ClickHere() {
        // Past the double-click time first (the clock takes at most 100 ms a frame).
        for (int i = 0; i < 6; ++i) {
            Frame(100);
        }
        TsPushSdlButton(SDL_BUTTON_LEFT, true);
        Frame();
        TsPushSdlButton(SDL_BUTTON_LEFT, false);
        Frame();
        Frame();
    }
    std::vector<std::string> OpenNames() const {
        std::vector<std::string> names;
        for (const KvComponent* screen : mScreens->GetOpenScreens()) {
            names.push_back(screen->GetName().ToKvString().Chars());
        }
        return names;
    }
    const UITextButton* Button(const char* screen, const char* name) const {
        const KvContainer* parent = mScreens->FindChildA(screen)->AsContainer();
        return parent ? dynamic_cast<const UITextButton*>(parent->FindChildA(name)) : nullptr;
    }
    uint32_t Shown(uint32_t x, uint32_t y) const { return mRenderer->ReadPresentedPixel(x, y) & 0xFFFFFFu; }
    void Dump(const char* tag) const { TsDumpFrame(*mRenderer, tag, true); }

    KvGLRenderer* mRenderer = nullptr;
    KvRootContainer* mScreens = nullptr;
};

bool IsAmber(uint32_t shown) {
    const uint32_t red = (shown >> 16) & 0xFF;
    const uint32_t green = (shown >> 8) & 0xFF;
    const uint32_t blue = shown & 0xFF;
    return red > 0xC0 && green > 0x80 && blue < 0x80;
}

TEST_F(UIFlowGameTest, TheIntroGivesWayToTheMenuWhoseMultiplayerButtonLeadsThereAndBackUnderTheArrow) {
    // As the game starts: the intro first, with nothing to play.
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    Frame();
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"INTRO_MOVIE"});
    Frame();
    Frame();
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"MAIN"})
        << "no movie, so the intro hands over at once" << mLog.Text();
    EXPECT_EQ(gOruStateMgr->GetState(), kGameState_Shell) << "the single-player shell, where missions load";
    EXPECT_TRUE(gOruUIMgr->IsCursorVisible()) << "a menu shows the arrow";

    // MAIN at (40, 60); its MULTI_PLAYER button at 20, 280 inside it, 220 x 20: (60, 340) - (280, 360).
    const UITextButton* multi = Button("MAIN", "MULTI_PLAYER");
    ASSERT_NE(multi, nullptr);
    // Over MAIN's panel, clear of its buttons.
    ASSERT_NO_FATAL_FAILURE(MoveTo(250, 380));
    EXPECT_FALSE(multi->HasState(KvComponent::kHighlighted));
    Dump("ui_flow_arrow");
    // The arrow's point on the pointer's pixel: its rim there, white inside, the panel left of it
    // and above it. Five rows down the arrow is five pixels wide.
    const uint32_t panel = Shown(249, 385);
    const auto rim = [&](uint32_t x, uint32_t y) { return Shown(x, y) != panel && Shown(x, y) != 0xFFFFFFu; };
    EXPECT_TRUE(rim(250, 380)) << std::hex << Shown(250, 380) << " the point, over " << panel;
    EXPECT_TRUE(rim(250, 385)) << "its rim";
    EXPECT_EQ(Shown(251, 385), 0xFFFFFFu) << std::hex << Shown(251, 385);
    EXPECT_EQ(Shown(253, 385), 0xFFFFFFu);
    EXPECT_TRUE(rim(254, 385)) << "its slanted rim";
    EXPECT_EQ(Shown(255, 385), panel) << "the panel past it";
    EXPECT_EQ(Shown(250, 379), panel) << "and above its point";
    EXPECT_EQ(Shown(249, 380), panel) << "and left of it";

    ASSERT_NO_FATAL_FAILURE(MoveTo(150, 350));
    Frame();
    Frame();
    EXPECT_TRUE(multi->HasState(KvComponent::kHighlighted)) << "the button under the arrow lights up";
    Dump("ui_flow_lit");
    int32_t amber = 0;
    for (uint32_t y = 340; y < 360; ++y) {
        for (uint32_t x = 60; x < 280; ++x) {
            amber += IsAmber(Shown(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(amber, 20) << "its text drawn in the highlight colour";

    ClickHere();
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"MULTI_SETUP"});
    Dump("ui_flow_setup");
    // MULTI_SETUP at 20, 40; its BACK at 240, 348 inside it: (260, 388) - (460, 404).
    ASSERT_NO_FATAL_FAILURE(MoveTo(300, 396));
    const UITextButton* back = Button("MULTI_SETUP", "BACK");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->HasState(KvComponent::kHighlighted));
    ClickHere();
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"MAIN"}) << "back where it came from";
    Dump("ui_flow_back");
}

// CREATEGAME in the multiplayer menu makes this machine a listening server, its player in the lobby.
TEST_F(UIFlowGameTest, HostInTheMultiplayerMenuServesAGameFromThisMachineAndOpensTheLobby) {
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    ASSERT_EQ(OpenNames(), std::vector<std::string>{"MAIN"}) << mLog.Text();
    ASSERT_NO_FATAL_FAILURE(MoveTo(150, 350));
    ClickHere();
    ASSERT_EQ(OpenNames(), std::vector<std::string>{"MULTI_SETUP"});
    ASSERT_FALSE(gOruNetworkMgr->IsServerRunning());
    // CREATEGAME at 240, 324 inside MULTI_SETUP: (260, 364) - (460, 380).
    ASSERT_NO_FATAL_FAILURE(MoveTo(300, 372));
    EXPECT_TRUE(Button("MULTI_SETUP", "CREATEGAME")->HasState(KvComponent::kHighlighted));
    ClickHere();
    EXPECT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    EXPECT_EQ(gOruStateMgr->GetState() & 0xFFFFFF00u, 0x03021000u) << std::hex << gOruStateMgr->GetState();
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"MULTI_PREGAME"});
}

// The interface's console commands typed at the game's console: the options' counters they set,
// the interface hidden and shown again, and quitting.
TEST_F(UIFlowGameTest, TheInterfacesConsoleCommandsSetTheCountersHideTheMenusAndQuit) {
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    Frame();
    Frame();
    Frame();
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    OruOptions* options = gOruStateMgr->GetOruOptions();
    ASSERT_NE(options, nullptr);
    const struct {
        const char* line;
        uint8_t OruOptions::*flag;
        uint8_t value;
    } cases[] = {
        {"ShowPlayerPosition", &OruOptions::mDisplayFlag2, 1},
        {"HidePlayerPosition", &OruOptions::mDisplayFlag2, 0},
        {"ShowGameCounters", &OruOptions::mManagerTimingFlag, 1},
        {"HideGameCounters", &OruOptions::mManagerTimingFlag, 0},
        {"ShowFrameCounter", &OruOptions::mShowFrameRate, 1},
        {"HideFrameCounter", &OruOptions::mShowFrameRate, 0},
        {"ShowRendererCounters", &OruOptions::mDisplayFlag1, 1},
        {"HideRendererCounters", &OruOptions::mDisplayFlag1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        options->*c.flag = static_cast<uint8_t>(1 - c.value);
        ASSERT_TRUE(console->ExecuteText(false, c.line));
        EXPECT_EQ(options->*c.flag, c.value);
    }

    // The frame-rate toggle flips the renderer's own flag and the option, each from where it was.
    for (const uint8_t option : {uint8_t{0}, uint8_t{1}}) {
        options->mShowFrameRate = option;
        const uint8_t renderer = mRenderer->mShowFrameRate;
        ASSERT_TRUE(console->ExecuteText(false, "ToggleShowFrameRate"));
        EXPECT_EQ(options->mShowFrameRate, 1 - option);
        EXPECT_EQ(mRenderer->mShowFrameRate, 1 - renderer);
    }

    // Gamma as a decimal number, anything else 0; the trees' switches flip and flip back.
    const struct {
        const char* line;
        float gamma;
    } gammas[] = {
        {"SetGama 0.7", 0.7f}, {"SetGama 1e-1", 0.1f}, {"SetGama bright", 0.0f}, {"SetGama 0.5", 0.5f}};
    for (const auto& c : gammas) {
        ASSERT_TRUE(console->ExecuteText(false, c.line));
        EXPECT_FLOAT_EQ(mRenderer->GetGamma(), c.gamma) << c.line;
    }
    ASSERT_TRUE(console->ExecuteText(false, "SetGama"));
    EXPECT_FLOAT_EQ(mRenderer->GetGamma(), 0.5f) << "no value changes nothing";
    const KvTreeSwitches before = gKvTreeSwitches;
    ASSERT_TRUE(console->ExecuteText(false, "ToggleMoveTrees"));
    EXPECT_NE(gKvTreeSwitches.mMoveTrunks, before.mMoveTrunks);
    EXPECT_NE(gKvTreeSwitches.mMoveBranches, before.mMoveBranches);
    EXPECT_EQ(gKvTreeSwitches.mInterleave, before.mInterleave);
    ASSERT_TRUE(console->ExecuteText(false, "ToggleUseTreeInterleave"));
    EXPECT_NE(gKvTreeSwitches.mInterleave, before.mInterleave);
    ASSERT_TRUE(console->ExecuteText(false, "ToggleMoveTrees"));
    ASSERT_TRUE(console->ExecuteText(false, "ToggleUseTreeInterleave"));
    EXPECT_EQ(gKvTreeSwitches.mMoveTrunks, before.mMoveTrunks);
    EXPECT_EQ(gKvTreeSwitches.mInterleave, before.mInterleave);

    // MAIN at (40, 60): its blue panel, gone while the interface is off.
    const uint32_t panel = Shown(45, 410);
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(console->ExecuteText(false, "ToggleUI"));
    Frame();
    EXPECT_FALSE(mScreens->IsEnabled());
    EXPECT_EQ(Shown(45, 410), 0u) << "nothing of the menu is drawn";
    ASSERT_TRUE(console->ExecuteText(false, "ToggleUI"));
    Frame();
    EXPECT_EQ(Shown(45, 410), panel);

    // With the drawing stopped (170) no frame is drawn at all: the last one stays on the screen
    // although the menu is off by then.
    const auto rendering = [](bool on) {
        KvGameMessage* message = KvGameMessage::Create(170);
        message->AddBool(on);
        KvPostToLocalPlayer(message);
    };
    rendering(false);
    ASSERT_TRUE(console->ExecuteText(false, "ToggleUI"));
    Frame();
    EXPECT_FALSE(gOruUIMgr->IsRenderingEnabled());
    EXPECT_EQ(Shown(45, 410), panel) << "no new frame";
    rendering(true);
    Frame();
    EXPECT_EQ(Shown(45, 410), 0u) << "drawn again, without the menu";

    EXPECT_TRUE(gOruGameMgr->IsRunning());
    ASSERT_TRUE(console->ExecuteText(false, "Quit"));
    EXPECT_FALSE(gOruGameMgr->IsRunning());
}

// Chat and server lines reach the HUD: an announcement as it is, in the palette's first colour; a
// team line after the sender's name, in the palette's second; and the UI keeps both, newest first.
TEST_F(UIFlowGameTest, MessageLinesReachTheHudInTheirKindsColours) {
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    Frame();
    const auto post = [](int8_t kind, const char* text) {
        KvGameMessage* line = KvGameMessage::Create(kMsgID_LocalChatLine);
        line->AddChar(KvLocalPlayerSlot());
        line->AddChar(0);
        line->AddParam(KvUIStr::CreateWith(KvWString(text)));
        line->AddChar(kind);
        KvPostToLocalPlayer(line);
    };
    OruHudMessageList& hud = gOruDisplayMgr->GetHudMessages();
    const auto find = [&hud](const char* text) {
        for (int32_t i = 0; i < hud.GetLineCount(); ++i) {
            if (hud.GetLine(i).ToKvString().Chars() == std::string(text)) {
                return i;
            }
        }
        return -1;
    };
    post(0, "Game saved");
    const int32_t saved = find("Game saved");
    ASSERT_GE(saved, 0) << "an announcement has no name before it";
    // The sample palette: white, blue (0xFF4080FF), amber.
    EXPECT_EQ(KvPackColor(hud.GetLineColor(saved)), 0xFFFFFFFFu);
    post(2, "Hold the ridge");
    std::string named;
    for (int32_t i = 0; i < hud.GetLineCount(); ++i) {
        const std::string line = hud.GetLine(i).ToKvString().Chars();
        if (line.size() > 14 && line.compare(line.size() - 16, 16, ": Hold the ridge") == 0) {
            named = line;
            EXPECT_EQ(KvPackColor(hud.GetLineColor(i)), 0xFF4080FFu);
        }
    }
    EXPECT_FALSE(named.empty()) << "a team line follows its sender's name";
    EXPECT_EQ(gOruUIMgr->GetMessageLineCount(), 2);
    EXPECT_EQ(gOruUIMgr->GetMessageLine(0)->mText, KvWString("Hold the ridge"));
    EXPECT_EQ(gOruUIMgr->GetMessageLine(1)->mText, KvWString("Game saved"));
}

// The sample's string tables come up with the interface; the keyed texts of the shell folder are
// read again whenever the data sources change, the old ones gone.
TEST_F(UIFlowGameTest, TheSampleTextsLoadAtStartUpAndTheShellsKeyedTextsReloadWithTheSources) {
    const KvStrMgr* strings = GetStrMgr();
    ASSERT_NE(strings, nullptr);
    KvWString text;
    EXPECT_EQ(TsUnits(strings->GetString(text, (38u << 20) | 136u)), u"Alpha: ") << mLog.Text();
    EXPECT_EQ(TsUnits(strings->GetString(text, (38u << 20) | 426u)), u"Game saved.");
    EXPECT_FALSE(mLog.Contains("could not load strings.res")) << mLog.Text();
    EXPECT_EQ(TsUnits(gIOruUIMgr->LookUpText(KvString("RADIO_CHECK"))), u"!find key [RADIO_CHECK]");

    mRoot.Write("data/shell/strings.txt", "RADIO_CHECK \"Loud and clear\"\n");
    gIOruUIMgr->ReloadStringTables();
    EXPECT_EQ(TsUnits(gIOruUIMgr->LookUpText(KvString("RADIO_CHECK"))), u"Loud and clear");
    mRoot.Write("data/shell/strings.txt", "OTHER x\n");
    gIOruUIMgr->ReloadStringTables();
    EXPECT_FALSE(GetStrMgr()->HasKey("RADIO_CHECK"));
    EXPECT_TRUE(GetStrMgr()->HasKey("OTHER"));
    EXPECT_EQ(TsUnits(strings->GetString(text, (38u << 20) | 137u)), u"Bravo: ") << "the tables stay";

    // A notice by its text id shows in its framed box, centred near the top of the shell, over the
    // menu that was open before it: the box (170, 40, 300 x 60) overlaps MAIN (40, 60, 260 x 360)
    // in x 170 .. 300, y 60 .. 100, and its amber rim shows there, drawn after the menu.
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    ASSERT_EQ(OpenNames(), std::vector<std::string>{"MAIN"}) << mLog.Text();
    const auto amberOverMain = [this] {
        int32_t count = 0;
        for (uint32_t y = 60; y < 100; ++y) {
            for (uint32_t x = 170; x < 300; ++x) {
                count += IsAmber(Shown(x, y)) ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(amberOverMain(), 0) << "MAIN's panel alone";
    const uint32_t before = Shown(175, 60);
    KvGameMessage* notice = KvGameMessage::Create(kMsgID_StatusLine);
    notice->AddUInt((38u << 20) | 426u);
    notice->AddStr("");
    notice->AddFloat(3.0f);
    notice->AddBool(false);
    notice->AddBool(false);
    KvPostToLocalPlayer(notice);
    Frame();
    EXPECT_TRUE(gOruUIMgr->IsRootChildVisible("ACTION_INFO"));
    Dump("ui_flow_notice");
    EXPECT_NE(Shown(175, 60), before) << "the box's frame over the shell";
    // The rim's left edge runs down the overlap and its bottom edge across it.
    EXPECT_GT(amberOverMain(), 100) << "the box's rim over the menu's panel";
}

} // namespace
