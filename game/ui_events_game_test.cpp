// The player's mouse and keys reaching the screens in the running game: SDL's events through the
// game's one event pump, the input manager's menu keys and the window events to the root of the
// screens, which opens them by message and draws the open ones.
#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/memory/typed_values.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/input_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/platform/sdl_events.h"
#include "testsupport/ui/ui_builder.h"
#include "testsupport/ui/ui_probe.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

class UIEventsGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
    }
    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruGameMgr->Start();
        Frame();
        mScreens = gOruUIMgr->GetRootContainer();
        ASSERT_NE(mScreens, nullptr);
    }
    // A pass of the main loop: the game's frame, then the window's events.
    void Frame(uint32_t ms = 20) {
        mClock.AdvanceMs(ms);
        gOruGameMgr->Update();
        PumpGameEvents();
    }
    uint32_t Shown(uint32_t x, uint32_t y) const { return mRenderer->ReadPresentedPixel(x, y) & 0xFFFFFFu; }
    std::vector<std::string> TakeNotes() {
        std::vector<std::string> notes;
        notes.swap(mNotes);
        return notes;
    }

    KvGLRenderer* mRenderer = nullptr;
    KvRootContainer* mScreens = nullptr;
    std::vector<std::string> mNotes;
};

// The sample's tints over the panel's rings of grey: MAIN's blue, GALLERY's amber, whichever ring.
bool LooksBlue(uint32_t shown) {
    const uint32_t red = (shown >> 16) & 0xFF;
    const uint32_t blue = shown & 0xFF;
    return blue > 0x30 && blue > 2 * red;
}
bool LooksAmber(uint32_t shown) {
    const uint32_t red = (shown >> 16) & 0xFF;
    const uint32_t blue = shown & 0xFF;
    return red > 0x30 && red > 2 * blue;
}

TEST_F(UIEventsGameTest, TheMouseClicksTheFirstScreenKeysReachTheTopScreenAndAnOpenedScreenDrawsOnTop) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const uint32_t background = Shown(320, 10);
    // MAIN covers x 40-299, GALLERY 220-479, both y 60-419; both start closed. The panels are
    // read below the menu's scene view (71-301 x 150-379), where MAIN shows its yard.
    EXPECT_EQ(Shown(100, 412), background);
    EXPECT_EQ(Shown(260, 412), background);

    TsPostOpenScreen("MAIN");
    Frame();
    TsDumpFrame(*mRenderer, "ui_events_main", true);
    EXPECT_TRUE(LooksBlue(Shown(100, 412))) << std::hex << Shown(100, 412);
    EXPECT_TRUE(LooksBlue(Shown(260, 412))) << std::hex << Shown(260, 412);
    EXPECT_EQ(Shown(400, 412), background);
    KvContainer* main = mScreens->FindChildA("MAIN")->AsContainer();
    ASSERT_NE(main, nullptr);

    // A button of the player's under the sample's title bar, at 60-119 x 360-399 of the frame.
    auto probe = std::make_unique<TsUIProbe>(&mNotes, "PROBE", KvComponent::kDefaultState);
    probe->SetRelativePosition(20, 300);
    probe->SetSize(60, 40);
    KvComponent* button = probe.get();
    main->AddChild(std::move(probe));
    mScreens->UpdateLayout();

    // The title bar (60-279 x 80-119) takes the press's look while the button is down.
    KvComponent* title = main->FindChildA("TITLE");
    ASSERT_NE(title, nullptr);
    gKvInputMgr->SetCursorPosition(100, 100);
    TsPushSdlButton(SDL_BUTTON_LEFT, true);
    Frame();
    EXPECT_TRUE(title->HasState(KvComponent::kPressed));
    TsPushSdlButton(SDL_BUTTON_LEFT, false);
    Frame();
    EXPECT_FALSE(title->HasState(KvComponent::kPressed));
    EXPECT_EQ(mScreens->GetPressedComponent(), nullptr);
    // Past the double-click time (the clock takes at most 100 ms a frame), so the next press is a
    // click of its own.
    for (int i = 0; i < 6; ++i) {
        Frame(100);
    }

    gKvInputMgr->SetCursorPosition(80, 380);
    TsPushSdlButton(SDL_BUTTON_LEFT, true);
    Frame();
    EXPECT_EQ(mScreens->GetPressedComponent(), button);
    TsPushSdlButton(SDL_BUTTON_LEFT, false);
    Frame();
    // The pointer moving onto it gives it the focus first.
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"PROBE focus", "PROBE +pressed", "PROBE -pressed",
                                                     "PROBE 179(MAIN,0,1)"}));

    // Typed into MAIN, the top screen: its text-input child has the characters.
    KvGameMessage* takeInput = KvGameMessage::Create(kMsgID_ComponentState);
    takeInput->AddInt(KvContainer::kSetTextInput);
    KvUIAddComponentParam(takeInput, button);
    main->ProcessMessage(takeInput);
    takeInput->RemoveRef();
    TsPushSdlKeyOfLayout(SDL_SCANCODE_O, SDLK_o, true);
    TsPushSdlText("ok");
    TsPushSdlKeyOfLayout(SDL_SCANCODE_O, SDLK_o, false);
    TsPushSdlKeyOfLayout(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
    TsPushSdlKeyOfLayout(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false);
    Frame();
    EXPECT_EQ(TakeNotes(),
              (std::vector<std::string>{"PROBE 187(111,1)", "PROBE 187(107,1)", "PROBE 187(8,1)"}));

    // A screen of the test's opened on top hears the keys themselves.
    auto keys = std::make_unique<TsUIProbeScreen>(&mNotes, "KEYS", 0x92);
    mScreens->AddChild(std::move(keys));
    TsPostOpenScreen("KEYS");
    Frame();
    TsPushSdlKeyOfLayout(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
    TsPushSdlKeyOfLayout(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
    TsPushSdlText("z");
    Frame();
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"KEYS 185(13,1)", "KEYS 187(13,1)", "KEYS 186(13,1)",
                                                     "KEYS 187(122,1)"}));

    // GALLERY opened by message draws over MAIN's right side, and takes the keys from then on.
    TsPostOpenScreen("GALLERY");
    Frame();
    TsDumpFrame(*mRenderer, "ui_events_gallery", true);
    EXPECT_EQ(mScreens->TopVisibleChild(), mScreens->FindChildA("GALLERY"));
    EXPECT_TRUE(LooksBlue(Shown(100, 412))) << std::hex << Shown(100, 412);
    EXPECT_TRUE(LooksAmber(Shown(260, 412))) << std::hex << Shown(260, 412);
    EXPECT_TRUE(LooksAmber(Shown(400, 412))) << std::hex << Shown(400, 412);
    TsPushSdlKeyOfLayout(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
    Frame();
    EXPECT_TRUE(TakeNotes().empty());
    EXPECT_EQ(mScreens->GetOpenScreens().size(), 3u);
}

} // namespace
