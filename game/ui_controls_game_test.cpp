// The sample menus' controls in the running game: the main menu's description wraps, the player
// clicks its name field and types a name that is drawn in it with the caret, and the sample
// dialog opens over the menus in its frame, shows the cursor and closes on its answer.
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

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
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/framed_container.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

class UIControlsGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruGameMgr->Start();
        Frame();
        mScreens = gOruUIMgr->GetRootContainer();
        ASSERT_NE(mScreens, nullptr);
    }
    void Frame(uint32_t ms = 20) {
        mClock.AdvanceMs(ms);
        gOruGameMgr->Update();
        PumpGameEvents();
    }
    void Click(int32_t x, int32_t y) {
        // Past the double-click time first (the clock takes at most 100 ms a frame).
        for (int i = 0; i < 6; ++i) {
            Frame(100);
        }
        gKvInputMgr->SetCursorPosition(x, y);
        TsPushSdlButton(SDL_BUTTON_LEFT, true);
        Frame();
        TsPushSdlButton(SDL_BUTTON_LEFT, false);
        Frame();
    }
    uint32_t Shown(uint32_t x, uint32_t y) const { return mRenderer->ReadPresentedPixel(x, y) & 0xFFFFFFu; }
    int32_t WhiteIn(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) const {
        int32_t n = 0;
        for (uint32_t y = top; y < bottom; ++y) {
            for (uint32_t x = left; x < right; ++x) {
                n += Shown(x, y) == 0xFFFFFFu ? 1 : 0;
            }
        }
        return n;
    }
    // Rows of the box holding white pixels.
    int32_t WhiteRows(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) const {
        int32_t rows = 0;
        for (uint32_t y = top; y < bottom; ++y) {
            rows += WhiteIn(left, y, right, y + 1) > 0 ? 1 : 0;
        }
        return rows;
    }

    KvGLRenderer* mRenderer = nullptr;
    KvRootContainer* mScreens = nullptr;
};

bool ShowsAmberTint(uint32_t shown) {
    const uint32_t red = (shown >> 16) & 0xFF;
    const uint32_t blue = shown & 0xFF;
    return red > 0x30 && red > 2 * blue;
}

TEST_F(UIControlsGameTest, ThePlayerTypesANameIntoTheMainMenuAndTheSampleDialogOpensInItsFrame) {
    TsPostOpenScreen("MAIN");
    Frame();
    Frame();
    KvContainer* main = mScreens->FindChildA("MAIN")->AsContainer();
    ASSERT_NE(main, nullptr);
    auto* about = dynamic_cast<UITextBox*>(main->FindChildA("ABOUT"));
    ASSERT_NE(about, nullptr);
    EXPECT_GT(about->GetLineCount(), 1) << "the description wraps in the sample font";
    // MAIN at (40, 60); ABOUT at 20, 76 inside it, 220 x 60: lines 10 pixels apart.
    EXPECT_GE(WhiteRows(60, 136, 280, 196), 2 * 6) << "two lines or more of glyphs";

    // The name field at 70, 150 inside MAIN, 170 x 14: (110, 210) - (280, 224).
    auto* name = dynamic_cast<UITextField*>(main->FindChildA("NAME"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(WhiteIn(112, 210, 280, 224), 0) << "empty before the player types";
    Click(150, 216);
    EXPECT_EQ(main->GetTextInputTarget(), name) << "the click takes the field for typing";
    EXPECT_TRUE(name->IsEditing());
    TsPushSdlKeyOfLayout(SDL_SCANCODE_A, SDLK_a, true);
    TsPushSdlText("Ann");
    TsPushSdlKeyOfLayout(SDL_SCANCODE_A, SDLK_a, false);
    TsPushSdlText("?");
    Frame();
    EXPECT_EQ(name->GetText(), KvWString("Ann")) << "typed, and '?' refused in a name";
    // The arrow out of the way of the field's pixels.
    gKvInputMgr->SetCursorPosition(600, 450);
    Frame();
    TsDumpFrame(*mRenderer, "ui_controls_name", true);
    const int32_t caret = name->GetCaretX();
    ASSERT_GT(caret, 112);
    EXPECT_GT(WhiteIn(112, 210, static_cast<uint32_t>(caret) - 1, 224), 20) << "the name's glyphs";
    EXPECT_EQ(WhiteIn(static_cast<uint32_t>(caret) + 10, 210, 280, 224), 0) << "nothing past the caret";
    // Within a second the caret after the name shows and hides again.
    bool shown = false;
    bool hidden = false;
    for (int i = 0; i < 25; ++i) {
        Frame(50);
        const bool lit =
            WhiteIn(static_cast<uint32_t>(caret), 210, static_cast<uint32_t>(caret) + 8, 224) > 0;
        if (lit && !shown) {
            TsDumpFrame(*mRenderer, "ui_controls_caret", true);
        }
        shown = shown || lit;
        hidden = hidden || !lit;
    }
    EXPECT_TRUE(shown && hidden) << "the caret blinks";

    TsPostOpenScreen("DIALOG");
    Frame();
    Frame();
    TsDumpFrame(*mRenderer, "ui_controls_dialog", true);
    auto* dialog = dynamic_cast<UIDialogBox*>(mScreens->FindChildA("DIALOG"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(mScreens->TopVisibleChild(), dialog);
    EXPECT_TRUE(gOruUIMgr->IsCursorVisible()) << "a dialog shows the cursor";
    // The dialog at (170, 190), 300 x 100, amber; its line at 20, 20 inside it.
    EXPECT_TRUE(ShowsAmberTint(Shown(320, 191))) << "its top edge " << std::hex << Shown(320, 191);
    EXPECT_TRUE(ShowsAmberTint(Shown(171, 240))) << "its left edge";
    EXPECT_TRUE(ShowsAmberTint(Shown(171, 191))) << "its corner";
    EXPECT_GT(WhiteIn(190, 210, 430, 224), 20) << "\"Ready, soldier?\"";

    // The answer, OK at 40, 60 inside it, 220 x 20, closes it.
    Click(320, 260);
    Frame();
    EXPECT_FALSE(dialog->HasState(KvComponent::kVisible));
    EXPECT_EQ(mScreens->TopVisibleChild(), main);
    TsDumpFrame(*mRenderer, "ui_controls_answered", true);
    EXPECT_FALSE(ShowsAmberTint(Shown(320, 191))) << "the dialog is gone";
    EXPECT_EQ(name->GetText(), KvWString("Ann"));
}

} // namespace
