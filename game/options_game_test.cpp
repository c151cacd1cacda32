// The options screen in the running game, worked with the pointer and the keyboard: from the main
// menu each page shows in its colour with its texts; a toggle, a typed name and a volume step
// (heard on the sound device) are accepted into "options.xml", which a restarted game reads back
// and shows; BACK leaves the file as it was. During a mission the pages that cannot change are
// covered, and closing gives the game back.
#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "sound/device/sound_mgr_pc.h"
#include "state/state_mgr.h"
#include "testsupport/game/menu_game_fixture.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/platform/loopback_audio.h"
#include "testsupport/platform/sdl_events.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/root_container.h"
#include "ui/screens/options_screen.h"

namespace {

using Names = std::vector<std::string>;

// The sample font's text.
constexpr uint32_t kOptWhite = 0xFFFFFFu;

class OptionsGameTest : public TsMenuGameTest {
protected:
    void SetUp() override {
        TsMenuGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
    }
    void OpenOptions() {
        ASSERT_TRUE(mDriver->Click({"MAIN", "OPTIONS"}));
        ASSERT_EQ(mDriver->OpenScreens(), Names{"OPTIONS"}) << mLog.Text();
    }
    std::string Text(std::initializer_list<const char*> path) const {
        return TsScreenDriver::TextOf(mDriver->Find(path));
    }
    bool On(std::initializer_list<const char*> path) const {
        return UIOptionsScreen::IsToggleOn(mDriver->Find(path));
    }
    // Glyph pixels of the sample font inside the component.
    int32_t Glyphs(std::initializer_list<const char*> path) const {
        const KvComponent* c = mDriver->Find(path);
        if (!c) {
            return 0;
        }
        return mDriver->CountPixels(static_cast<uint32_t>(c->GetX()), static_cast<uint32_t>(c->GetY()),
                                    static_cast<uint32_t>(c->GetX() + c->GetWidth()),
                                    static_cast<uint32_t>(c->GetY() + c->GetHeight()), kOptWhite);
    }
    // The level of the left channel over the next `seconds` of the sound device.
    static double Heard(double seconds) {
        const auto frames = static_cast<size_t>(kTsLoopbackRate * seconds);
        const std::vector<float> mixed = TsRenderLoopback(*KvSoundMgrPC::Instance().GetDevice(), frames);
        return TsLevels(mixed, 0, frames).left;
    }
    // Typed as the keyboard types it: the old text taken back first.
    void TypeInto(std::initializer_list<const char*> path, const char* text) {
        ASSERT_TRUE(mDriver->Click(path));
        for (size_t i = Text(path).size(); i > 0; --i) {
            TsPushSdlKeyOfLayout(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
            TsPushSdlKeyOfLayout(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false);
        }
        TsPushSdlText(text);
        mDriver->Frame();
    }
};

// Which of red, green and blue leads a pixel; '?' for a grey.
char OptLeading(uint32_t rgb) {
    const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    const auto leads = [](int a, int x, int y) { return a > x + 24 && a > y + 24; };
    return leads(r, g, b) ? 'r' : leads(g, r, b) ? 'g' : leads(b, r, g) ? 'b' : '?';
}

TEST_F(OptionsGameTest, OptionsAcceptedFromTheMainMenuAreSavedReadAgainAndBackChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartToMainMenu());
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    mDriver->Frame();
    mDriver->WritePng("options_input");
    EXPECT_GT(Glyphs({"OPTIONS", "TITLE_TEXT"}), 20) << "the title drawn";
    for (const char* tab :
         {"TAB_GAMEPLAY", "TAB_INPUT", "TAB_MULTIPLAYER", "TAB_GRAPHICS", "TAB_SOUND", "TAB_MODS"}) {
        EXPECT_GT(Glyphs({"OPTIONS", tab}), 10) << tab;
    }
    // Each page in its colour, read at a point of it no control covers.
    const struct {
        const char* tab;
        char colour;
    } pages[] = {{"TAB_INPUT", '?'},    {"TAB_GAMEPLAY", 'g'}, {"TAB_MULTIPLAYER", 'b'},
                 {"TAB_GRAPHICS", '?'}, {"TAB_SOUND", 'r'},    {"TAB_MODS", '?'}};
    for (const auto& page : pages) {
        ASSERT_TRUE(mDriver->Click({"OPTIONS", page.tab})) << page.tab;
        mDriver->Frame();
        const uint32_t pixel = mDriver->Pixel(300, 400);
        EXPECT_EQ(OptLeading(pixel), page.colour) << page.tab << " " << std::hex << pixel;
        mDriver->WritePng((std::string("options_") + (page.tab + 4)).c_str());
        if (std::string(page.tab) == "TAB_SOUND") {
            EXPECT_GT(Glyphs({"OPTIONS", "SOUND", "VOLUME1"}), 5);
            EXPECT_EQ(Text({"OPTIONS", "SOUND", "VOLUME1"}), "10");
        }
    }

    ASSERT_TRUE(mDriver->Click({"OPTIONS", "TAB_GAMEPLAY"}));
    EXPECT_EQ(Text({"OPTIONS", "GAMEPLAY", "IFF_TEXT"}), "Reticle");
    EXPECT_GT(Glyphs({"OPTIONS", "GAMEPLAY", "IFF_TEXT"}), 10);
    EXPECT_EQ(Text({"OPTIONS", "GAMEPLAY", "CAMPAIGN_BOX", "BOX_TITLE"}), "Mission settings");
    // The toggle shows its chosen colour once on.
    const KvComponent* run = mDriver->Find({"OPTIONS", "GAMEPLAY", "ALWAYSRUN"});
    ASSERT_NE(run, nullptr);
    const uint32_t offLook = mDriver->Pixel(run->GetX() + run->GetWidth() - 4, run->GetY() + 8);
    EXPECT_FALSE(On({"OPTIONS", "GAMEPLAY", "ALWAYSRUN"}));
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "GAMEPLAY", "ALWAYSRUN"}));
    EXPECT_TRUE(On({"OPTIONS", "GAMEPLAY", "ALWAYSRUN"}));
    mDriver->Frame();
    const uint32_t onLook = mDriver->Pixel(run->GetX() + run->GetWidth() - 4, run->GetY() + 8);
    EXPECT_NE(onLook, offLook);
    EXPECT_GT(onLook >> 16 & 0xFF, onLook & 0xFF) << "amber " << std::hex << onLook;
    mDriver->WritePng("options_gameplay_toggled");

    ASSERT_TRUE(mDriver->Click({"OPTIONS", "TAB_MULTIPLAYER"}));
    EXPECT_EQ(Text({"OPTIONS", "MULTIPLAYER", "PLAYER_NAME"}), "defPlayr");
    EXPECT_EQ(Text({"OPTIONS", "MULTIPLAYER", "RESTART_BOX", "NICTEXT"}), "Any address")
        << "the loopback alone: nothing to choose";
    ASSERT_NO_FATAL_FAILURE(TypeInto({"OPTIONS", "MULTIPLAYER", "PLAYER_NAME"}, "Hollis"));
    EXPECT_EQ(Text({"OPTIONS", "MULTIPLAYER", "PLAYER_NAME"}), "Hollis");
    mDriver->Frame();
    EXPECT_GT(Glyphs({"OPTIONS", "MULTIPLAYER", "PLAYER_NAME"}), 20);
    mDriver->WritePng("options_multiplayer_typed");

    // A step down of the effects: the shot is heard at once, and stops being heard.
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "TAB_SOUND"}));
    Heard(1.0);
    EXPECT_LT(Heard(0.1), 1e-4) << "the menu music makes way for the samples";
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "SOUND", "VOL_PREV1"}));
    EXPECT_EQ(Text({"OPTIONS", "SOUND", "VOLUME1"}), "9");
    EXPECT_GT(Heard(0.3), 0.01) << mLog.Text();

    ASSERT_TRUE(mDriver->Click({"OPTIONS", "ACCEPT"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return mDriver->OpenScreens() == Names{"MAIN"}; }, 5));
    const std::string saved = mRoot.Read("options.xml");
    EXPECT_NE(saved.find("<PlayerName>Hollis</PlayerName>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<AlwaysRun>TRUE</AlwaysRun>"), std::string::npos);
    EXPECT_NE(saved.find("<EffectsVolume>0.900000</EffectsVolume>"), std::string::npos);

    // BACK drops what was changed; the file keeps its bytes.
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "TAB_GAMEPLAY"}));
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "GAMEPLAY", "SHOWINTRO"}));
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "TAB_MULTIPLAYER"}));
    ASSERT_NO_FATAL_FAILURE(TypeInto({"OPTIONS", "MULTIPLAYER", "PLAYER_NAME"}, "Never"));
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "CANCEL"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return mDriver->OpenScreens() == Names{"MAIN"}; }, 5));
    EXPECT_EQ(mRoot.Read("options.xml"), saved);
    EXPECT_STREQ(gOruStateMgr->GetOruOptions()->mPlayerName.Chars(), "Hollis");

    // A game started again reads them and shows them.
    mDriver.reset();
    TsStopGame();
    ASSERT_NO_FATAL_FAILURE(StartToMainMenu());
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "TAB_MULTIPLAYER"}));
    EXPECT_EQ(Text({"OPTIONS", "MULTIPLAYER", "PLAYER_NAME"}), "Hollis");
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "TAB_GAMEPLAY"}));
    EXPECT_TRUE(On({"OPTIONS", "GAMEPLAY", "ALWAYSRUN"}));
    EXPECT_TRUE(On({"OPTIONS", "GAMEPLAY", "SHOWINTRO"}));
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "TAB_SOUND"}));
    EXPECT_EQ(Text({"OPTIONS", "SOUND", "VOLUME1"}), "9");
    mDriver->Frame();
    mDriver->WritePng("options_restarted_sound");
}

// A damaged "options.xml" is one line in the log, and the game goes on with the defaults, which
// the options show.
TEST_F(OptionsGameTest, ADamagedOptionsFileIsOneLogLineAndTheDefaultsAreShown) {
    mRoot.Write("options.xml", "<OptionsFile><PlayerName>Broken</Play");
    ASSERT_NO_FATAL_FAILURE(StartToMainMenu());
    size_t lines = 0;
    for (size_t at = mLog.Text().find("KvOptions:"); at != std::string::npos;
         at = mLog.Text().find("KvOptions:", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << mLog.Text();
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "TAB_MULTIPLAYER"}));
    EXPECT_EQ(Text({"OPTIONS", "MULTIPLAYER", "PLAYER_NAME"}), "defPlayr");
}

// During a mission the options cover the gameplay and sound settings and the multiplayer ones,
// the HUD is not drawn under them, and closing them gives the mission back to the player. (The
// mission's frame shows the world alone: what the screens over it draw is read in their own
// tests.)
TEST_F(OptionsGameTest, DuringAMissionTheSettingsThatCannotChangeAreCovered) {
    // The training yard from the quick mission, as the player starts it.
    ASSERT_NO_FATAL_FAILURE(StartToMainMenu());
    ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_1"}));
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "ACCEPT"}));
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return mDriver->OpenScreens() == Names{"SINGLE_BRIEFING"}; }, 5))
        << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "CONTINUE"}));
    ASSERT_TRUE(mDriver->FramesUntil(
        [this] { return gOruStateMgr->GetLevel3() == 6 && mDriver->OpenScreens().empty(); }, 40))
        << std::hex << gOruStateMgr->GetState() << " " << mLog.Text();
    // Escape, then the action menu's Options, as the player reaches them.
    mDriver->TypeKey(SDL_SCANCODE_ESCAPE);
    mDriver->Frame();
    ASSERT_EQ(mDriver->OpenScreens(), Names{"ACTION_MENU"}) << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"ACTION_MENU", "OPTIONS"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return mDriver->OpenScreens() == Names{"OPTIONS"}; }, 5));
    EXPECT_FALSE(gOruDisplayMgr->IsHudVisible());
    const struct {
        const char* tab;
        const char* page;
        const char* control;
    } covered[] = {{"TAB_GAMEPLAY", "GAMEPLAY", "ALWAYSRUN"},
                   {"TAB_SOUND", "SOUND", "SWITCH0"},
                   {"TAB_MULTIPLAYER", "MULTIPLAYER", "FIREWALL"}};
    for (const auto& c : covered) {
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(mDriver->Click({"OPTIONS", c.tab}));
        EXPECT_TRUE(mDriver->Find({"OPTIONS", c.page, "HIDE_BOX"})->HasState(KvComponent::kVisible));
        mDriver->Frame();
        mDriver->WritePng((std::string("options_mission_") + c.page).c_str());
        EXPECT_GT(Glyphs({"OPTIONS", c.page, "HIDE_BOX", "TEXT"}), 20)
            << "the cover's words over the mission";
        EXPECT_EQ(Glyphs({"OPTIONS", c.page, c.control}), 0) << "the control under the cover is not seen";
        const bool was = On({"OPTIONS", c.page, c.control});
        const KvComponent* control = mDriver->Find({"OPTIONS", c.page, c.control});
        ASSERT_TRUE(mDriver->MoveTo(control->GetX() + 8, control->GetY() + 8));
        TsPushSdlButton(SDL_BUTTON_LEFT, true);
        mDriver->Frame();
        TsPushSdlButton(SDL_BUTTON_LEFT, false);
        mDriver->Frame();
        EXPECT_EQ(On({"OPTIONS", c.page, c.control}), was) << "a covered control takes no click";
    }
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "CANCEL"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return mDriver->OpenScreens().empty(); }, 5));
    EXPECT_TRUE(gOruDisplayMgr->IsHudVisible());
    EXPECT_EQ(gOruStateMgr->GetLevel3(), 6) << "the mission goes on";
}

} // namespace
