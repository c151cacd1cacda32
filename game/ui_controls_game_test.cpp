// The sample menus' controls in the running game: the main menu's description wraps, the player
// clicks its name field and types a name that is drawn in it with the caret, and the sample
// dialog opens over the menus in its frame, shows the cursor and closes on its answer; the main
// menu's picture cross-fades on the game clock and its tabs light under the cursor.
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
#include "ui/controls/image_box.h"
#include "ui/controls/skinned_text.h"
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
    // Frames of 100 ms, the most the clock moves in one.
    void RunFor(uint32_t ms) {
        for (uint32_t i = 0; i < ms / 100; ++i) {
            Frame(100);
        }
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

// The sample strip's first two frames and the tab skin's corner, as the sample tool writes them;
// the corner tinted amber (0xFFBF40).
constexpr uint32_t kPictureFrame0 = 0x6B8E23u;
constexpr uint32_t kPictureFrame1 = 0xC2B280u;
constexpr uint32_t kTabCorner = 0xE0E0E0u;
constexpr uint32_t kTabCornerLit = 0xE0A838u;

// Within rounding of the colour, channel by channel.
bool NearColour(uint32_t shown, uint32_t expected) {
    for (int shift : {16, 8, 0}) {
        const int d =
            static_cast<int>((shown >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF);
        if (d > 3 || d < -3) {
            return false;
        }
    }
    return true;
}

TEST_F(UIControlsGameTest, TheMainMenuPictureCrossFadesOnTheClockAndItsTabsLightUnderTheCursor) {
    TsPostOpenScreen("MAIN");
    gKvInputMgr->SetCursorPosition(600, 450);
    Frame();
    Frame();
    KvContainer* main = mScreens->FindChildA("MAIN")->AsContainer();
    ASSERT_NE(main, nullptr);
    auto* picture = dynamic_cast<UIImageBox*>(main->FindChildA("PICTURE"));
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(picture->IsEmpty()) << "the record's picture is the sample strip";

    // MAIN at (40, 60); the picture at 290, -40 inside it, 185 x 140.
    const uint32_t px = 40 + 290 + 92;
    const uint32_t py = 60 - 40 + 70;
    TsDumpPresentedPng(*mRenderer, "ui_skins_picture0");
    EXPECT_TRUE(NearColour(Shown(px, py), kPictureFrame0)) << std::hex << Shown(px, py);
    RunFor(3500);
    EXPECT_TRUE(NearColour(Shown(px, py), kPictureFrame0)) << "still the first frame at 3.5 s";
    RunFor(1200);
    TsDumpPresentedPng(*mRenderer, "ui_skins_picture_fade");
    EXPECT_EQ(picture->GetPhase(), UIImageBox::kFading);
    const uint32_t fading = Shown(px, py);
    EXPECT_FALSE(NearColour(fading, kPictureFrame0) || NearColour(fading, kPictureFrame1))
        << "both frames at once: " << std::hex << fading;
    RunFor(1500);
    TsDumpPresentedPng(*mRenderer, "ui_skins_picture1");
    EXPECT_TRUE(NearColour(Shown(px, py), kPictureFrame1)) << std::hex << Shown(px, py);

    // The first tab at 10, 310 inside MAIN, 78 x 36; its top-left corner piece is 6 x 6.
    auto* tab = dynamic_cast<UITabFrameText*>(main->FindChildA("TAB_SQUAD"));
    ASSERT_NE(tab, nullptr);
    const uint32_t cx = 40 + 10 + 2;
    const uint32_t cy = 60 + 310 + 2;
    EXPECT_TRUE(NearColour(Shown(cx, cy), kTabCorner)) << std::hex << Shown(cx, cy);
    gKvInputMgr->SetCursorPosition(40 + 10 + 39, 60 + 310 + 18);
    Frame();
    Frame();
    TsDumpPresentedPng(*mRenderer, "ui_skins_tab_lit");
    EXPECT_TRUE(NearColour(Shown(cx, cy), kTabCornerLit))
        << "amber under the cursor: " << std::hex << Shown(cx, cy);
    EXPECT_TRUE(NearColour(Shown(cx + 82, cy), kTabCorner)) << "the next tab stays as it was";
    gKvInputMgr->SetCursorPosition(600, 450);
    RunFor(1000);
    EXPECT_TRUE(NearColour(Shown(cx, cy), kTabCorner)) << "faded back: " << std::hex << Shown(cx, cy);
}

} // namespace
