// The sample main menu's picture and tabs in the running game: the picture box holds its first
// frame, cross-fades to the next on the game clock and holds that; the tab under the cursor turns
// amber and fades back once the cursor leaves.
#include <cstdint>

#include <gtest/gtest.h>

#include "framework/managers/game_mgr.h"
#include "framework/managers/input_mgr.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/controls/image_box.h"
#include "ui/controls/skinned_text.h"
#include "ui/ui_mgr.h"

namespace {

// The sample strip's first two frames and the tab skin's corner, as the sample tool writes them.
constexpr uint32_t kFrame0 = 0x6B8E23u;
constexpr uint32_t kFrame1 = 0xC2B280u;
constexpr uint32_t kTabCorner = 0xE0E0E0u;
// The corner tinted amber (0xFFBF40).
constexpr uint32_t kTabCornerLit = 0xE0A838u;

class UISkinsGameTest : public TsRunningGameTest {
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
    // Frames of 100 ms, the most the clock moves in one.
    void RunFor(uint32_t ms) {
        for (uint32_t i = 0; i < ms / 100; ++i) {
            Frame(100);
        }
    }
    uint32_t Shown(uint32_t x, uint32_t y) const { return mRenderer->ReadPresentedPixel(x, y) & 0xFFFFFFu; }
    static bool Near(uint32_t shown, uint32_t expected) {
        for (int shift : {16, 8, 0}) {
            const int d =
                static_cast<int>((shown >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF);
            if (d > 3 || d < -3) {
                return false;
            }
        }
        return true;
    }

    KvGLRenderer* mRenderer = nullptr;
    KvRootContainer* mScreens = nullptr;
};

TEST_F(UISkinsGameTest, TheMainMenuPictureCrossFadesOnTheClockAndItsTabsLightUnderTheCursor) {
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
    EXPECT_TRUE(Near(Shown(px, py), kFrame0)) << std::hex << Shown(px, py);
    RunFor(3500);
    EXPECT_TRUE(Near(Shown(px, py), kFrame0)) << "still the first frame at 3.5 s";
    RunFor(1200);
    TsDumpPresentedPng(*mRenderer, "ui_skins_picture_fade");
    EXPECT_EQ(picture->GetPhase(), UIImageBox::kFading);
    const uint32_t fading = Shown(px, py);
    EXPECT_FALSE(Near(fading, kFrame0) || Near(fading, kFrame1))
        << "both frames at once: " << std::hex << fading;
    RunFor(1500);
    TsDumpPresentedPng(*mRenderer, "ui_skins_picture1");
    EXPECT_TRUE(Near(Shown(px, py), kFrame1)) << std::hex << Shown(px, py);

    // The first tab at 10, 310 inside MAIN, 78 x 36; its top-left corner piece is 6 x 6.
    auto* tab = dynamic_cast<UITabFrameText*>(main->FindChildA("TAB_SQUAD"));
    ASSERT_NE(tab, nullptr);
    const uint32_t cx = 40 + 10 + 2;
    const uint32_t cy = 60 + 310 + 2;
    EXPECT_TRUE(Near(Shown(cx, cy), kTabCorner)) << std::hex << Shown(cx, cy);
    gKvInputMgr->SetCursorPosition(40 + 10 + 39, 60 + 310 + 18);
    Frame();
    Frame();
    TsDumpPresentedPng(*mRenderer, "ui_skins_tab_lit");
    EXPECT_TRUE(Near(Shown(cx, cy), kTabCornerLit))
        << "amber under the cursor: " << std::hex << Shown(cx, cy);
    EXPECT_TRUE(Near(Shown(cx + 82, cy), kTabCorner)) << "the next tab stays as it was";
    gKvInputMgr->SetCursorPosition(600, 450);
    RunFor(1000);
    EXPECT_TRUE(Near(Shown(cx, cy), kTabCorner)) << "faded back: " << std::hex << Shown(cx, cy);
}

} // namespace
