// The fonts in the running game: the UI's font manager loads the sample glyphs at start-up, and
// the renderer's frame-rate line and the sample's text buttons draw as glyph pixels.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "display/hud/weapon_panel.h"
#include "foundation/memory/typed_values.h"
#include "framework/console/console.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "render/device/gl_renderer.h"
#include "state/state_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/running_game_fixture.h"
#include "ui/framework/font_mgr.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

class FontGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruGameMgr->Start();
    }
    void Frame() {
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
        PumpGameEvents();
    }
    // Pixels of the shown frame in the box whose colour passes the test.
    template <typename Test>
    int32_t Count(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, Test test) const {
        int32_t n = 0;
        for (uint32_t y = top; y < bottom; ++y) {
            for (uint32_t x = left; x < right; ++x) {
                n += test(mRenderer->ReadPresentedPixel(x, y) & 0xFFFFFFu) ? 1 : 0;
            }
        }
        return n;
    }

    KvGLRenderer* mRenderer = nullptr;
};

bool IsWhite(uint32_t rgb) {
    return rgb == 0xFFFFFFu;
}

// The frame-rate line's colours: red, yellow or green by the rate.
bool IsRateColour(uint32_t rgb) {
    return rgb == 0xFF0000u || rgb == 0xFFFF00u || rgb == 0x00FF00u;
}

TEST_F(FontGameTest, TheSampleGlyphsDrawTheFrameRateLineAndTheMainMenusButtonLabels) {
    FontMgr* fonts = gOruUIMgr->GetFontMgr();
    EXPECT_EQ(gIKvFontMgr, static_cast<IKvFontMgr*>(fonts)) << "the UI's font manager is wired in";
    ASSERT_EQ(fonts->GetFontCount(), 4) << mLog.Text();
    ASSERT_NE(fonts->GetGlyphSet(0), nullptr);
    EXPECT_EQ(fonts->GetGlyphSet(0)->mGlyphs.size(), 95u);

    KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
    open->AddParam(KvUIStr::CreateWith(KvWString("")));
    open->AddParam(KvUIStr::CreateWith(KvWString("MAIN")));
    open->AddBool(false);
    KvPostToLocalPlayer(open);
    Frame();
    Frame();
    TsDumpFrame(*mRenderer, "font_game_main", true);
    // MAIN at (40, 60), PLAY 20, 200 inside it, 220 x 20: "Play", 18 pixels, centred in it.
    const int32_t label = Count(162, 266, 180, 276, IsWhite);
    EXPECT_GT(label, 20) << "the label's glyphs in white";
    EXPECT_EQ(Count(60, 260, 160, 280, IsWhite), 0) << "nothing left of the label";
    EXPECT_EQ(Count(182, 260, 280, 280, IsWhite), 0) << "nothing right of it";
    EXPECT_GT(Count(162, 306, 180, 316, IsWhite), 20) << "QUIT's label below";

    gOruStateMgr->ChangeState(uint32_t{kKvMainStateInMission} << 24);
    ASSERT_TRUE(KvIsInMission());
    ASSERT_TRUE(KvConsole::Get()->ExecuteText(false, "ToggleShowFrameRate"));
    Frame();
    TsDumpFrame(*mRenderer, "font_game_rate", true);
    // "N fps (640x480x32)" from (4, 0), in its rate's colour.
    EXPECT_GT(Count(4, 0, 140, 10, IsRateColour), 60) << "the frame-rate line's glyphs";
    EXPECT_EQ(Count(4, 12, 140, 30, IsRateColour), 0) << "and nothing below its line";
    ASSERT_TRUE(KvConsole::Get()->ExecuteText(false, "ToggleShowFrameRate"));
}

TEST_F(FontGameTest, TheHudsMessageLineAndRoundsCountDrawAsGlyphsOverTheYard) {
    gOruGameMgr->Reset(0);
    TsLoadMissionFile("training_yard.mis");
    Frame();
    SimHuman* rifleman = nullptr;
    for (int32_t id = 0; id <= 256 && !rifleman; ++id) {
        auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
        rifleman = human && human->GetInventory()->IsFirearm(0) ? human : nullptr;
    }
    ASSERT_NE(rifleman, nullptr) << mLog.Text();
    KvGameMessage* control = KvGameMessage::Create(kMsgID_ControlledObject);
    control->AddLong(rifleman->GetId());
    KvPostToLocalPlayer(control);
    KvGameMessage* line = KvGameMessage::Create(kMsgID_TextLine);
    line->AddUInt(0xFFFFFFFFu);
    line->AddStr("Stand by");
    KvPostToLocalPlayer(line);
    for (int frame = 0; frame < 4; ++frame) {
        Frame();
    }
    TsDumpFrame(*mRenderer, "font_game_hud", true);
    // The message list's first line from (10, 25), in the line colour the game gives it.
    const auto isYellow = [](uint32_t rgb) { return rgb == 0xFFFF00u; };
    EXPECT_GT(Count(10, 25, 90, 35, isYellow), 30) << "\"Stand by\" in yellow glyphs";
    EXPECT_EQ(Count(10, 36, 90, 60, isYellow), 0) << "and nothing below its line";
    // The rounds in font 3, centred on column 453 of the panel's bottom right.
    const uint32_t text = gIOruUIMgr->GetPaletteColor(OruHudWeaponPanel::kTextColorReference) & 0xFFFFFFu;
    const auto isText = [text](uint32_t rgb) { return rgb == text; };
    EXPECT_EQ(text, 0xFFFFFFu) << "the sample palette's colour 3 is white: not invisible";
    EXPECT_GT(Count(435, 420, 472, 445, isText), 10) << "the rounds' glyphs";
}

} // namespace
