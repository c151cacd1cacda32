// The menus of a mission as a player meets them: the training yard started from the main menu,
// Escape bringing up the action menu over the soldier's view with the mission's objectives while
// the mission's clock stands, the command key bringing up the team orders whose order reaches the
// fire team's AI and comes back to move the highlight, a save written from the save screen,
// listed there and loaded from the saved games, and the end of the mission.
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "ai/team/ai_fire_team.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/objects/clock.h"
#include "framework/options/directories.h"
#include "game/oru_game_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/platform/sdl_events.h"
#include "ui/framework/root_container.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/action_menu.h"
#include "ui/screens/command_mode.h"
#include "ui/screens/load_menu.h"
#include "ui/screens/save_menu.h"

namespace {

class EscapeMenusGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        // The briefing writes no squad file yet: the yard's squad is the sample organisation's.
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen("-toe alpha_company.toe"));
        mDriver = std::make_unique<TsScreenDriver>(mClock);
        ASSERT_TRUE(mDriver->IsReady());
    }
    std::vector<std::string> Open() const { return mDriver->OpenScreens(); }
    bool OpenIs(std::initializer_list<const char*> names) const {
        return Open() == std::vector<std::string>(names.begin(), names.end());
    }
    std::string Text(std::initializer_list<const char*> path) const {
        return TsScreenDriver::TextOf(mDriver->Find(path));
    }
    // Pixels of the component's rectangle that are not `rgb`.
    int32_t Glyphs(std::initializer_list<const char*> path) const {
        const KvComponent* c = mDriver->Find(path);
        return c ? mDriver->CountPixels(static_cast<uint32_t>(c->GetX()), static_cast<uint32_t>(c->GetY()),
                                        static_cast<uint32_t>(c->GetX() + c->GetWidth()),
                                        static_cast<uint32_t>(c->GetY() + c->GetHeight()), 0xFFFFFFu)
                 : 0;
    }
    // The main menu, the quick mission's training yard, its briefing and the mission running.
    void StartTrainingYardFromMain() {
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        ASSERT_TRUE(mDriver->FramesUntil([this] { return OpenIs({"MAIN"}); }, 10)) << mLog.Text();
        mDriver->Frame();
        ASSERT_EQ(gOruStateMgr->GetState(), kGameState_Shell) << "the intro hands over to the shell";
        ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
        ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_1"}));
        ASSERT_EQ(Text({"QUICK_MISSION", "BOX", "TEXT"}), "Training Yard");
        ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "ACCEPT"}));
        ASSERT_TRUE(mDriver->FramesUntil([this] { return OpenIs({"SINGLE_BRIEFING"}); }, 5)) << mLog.Text();
        ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "CONTINUE"}));
        ASSERT_TRUE(
            mDriver->FramesUntil([this] { return gOruStateMgr->GetLevel3() == 6 && Open().empty(); }, 40))
            << std::hex << gOruStateMgr->GetState() << " " << (Open().empty() ? "" : Open()[0])
            << mLog.Text();
        mDriver->Frame();
    }
    // Escape as the player presses it; the root acts on its release.
    void Escape() {
        mDriver->TypeKey(SDL_SCANCODE_ESCAPE);
        mDriver->Frame();
    }
    // The key the default mapping gives the team orders: the left Ctrl.
    void CommandKey() {
        mDriver->TypeKey(SDL_SCANCODE_LCTRL);
        mDriver->Frame();
    }
    float GameTime() const { return gKvClock->GetGameTime(); }
    // The middle of a choice's mark on the display: amber for the current choice, grey otherwise.
    bool MarkedAmber(const char* mark) const {
        const KvComponent* c = mDriver->Find({"COMMAND_MODE", mark});
        const uint32_t p = mDriver->Pixel(static_cast<uint32_t>(c->GetX() + c->GetWidth() / 2),
                                          static_cast<uint32_t>(c->GetY() + c->GetHeight() / 2));
        return (p >> 16 & 0xFF) > (p & 0xFF) + 0x40;
    }
    // How many pixels of the component's rectangle are within `tolerance` of `rgb` in each channel.
    int32_t NearColour(const KvComponent& c, uint32_t rgb, uint32_t tolerance) const {
        int32_t count = 0;
        for (int32_t y = c.GetY(); y < c.GetY() + c.GetHeight(); ++y) {
            for (int32_t x = c.GetX(); x < c.GetX() + c.GetWidth(); ++x) {
                const uint32_t p = mDriver->Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                bool near = true;
                for (const uint32_t shift : {16u, 8u, 0u}) {
                    const int32_t a = static_cast<int32_t>(p >> shift & 0xFF);
                    const int32_t b = static_cast<int32_t>(rgb >> shift & 0xFF);
                    near = near && static_cast<uint32_t>(a > b ? a - b : b - a) <= tolerance;
                }
                count += near ? 1 : 0;
            }
        }
        return count;
    }

    std::unique_ptr<TsScreenDriver> mDriver;
};

TEST_F(EscapeMenusGameTest, TheMissionsMenusPauseOrderSaveAndEndTheTrainingYard) {
    ASSERT_NO_FATAL_FAILURE(StartTrainingYardFromMain());
    EXPECT_FALSE(gIOruNetworkMgr->IsNetworkGame()) << "single play";
    const float running = GameTime();
    mDriver->Frame();
    ASSERT_GT(GameTime(), running) << "the mission's clock runs";
    mDriver->WritePng("escape_mission");

    // Escape: the action menu over the soldier's view, centred, with the yard's objectives and
    // their states; the clock stands while it is up.
    Escape();
    ASSERT_TRUE(OpenIs({"ACTION_MENU"})) << mLog.Text();
    const auto* menu = dynamic_cast<UIActionMenu*>(mDriver->Find({"ACTION_MENU"}));
    ASSERT_NE(menu, nullptr);
    mDriver->Frame();
    mDriver->WritePng("escape_action_menu");
    EXPECT_EQ(menu->GetX(), (static_cast<int32_t>(gOruDisplayMgr->GetWidth()) - menu->GetWidth()) / 2);
    const uint32_t objectives = gOruRulesMgr->GetObjectiveCount();
    ASSERT_GT(objectives, 0u) << "the yard has objectives";
    const std::string first = gOruRulesMgr->GetObjectiveText(0).ToKvString().Chars();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(Text({"ACTION_MENU", "STATUS_BOX", "OBJ0"}), first);
    EXPECT_EQ(Text({"ACTION_MENU", "STATUS_BOX", "OBJSTATE0"}), "Open");
    EXPECT_GT(Glyphs({"ACTION_MENU", "STATUS_BOX", "OBJ0"}), 20) << "the objective drawn";
    EXPECT_GT(Glyphs({"ACTION_MENU", "CONTINUE"}), 20) << "its buttons drawn";
    if (objectives < 4) {
        EXPECT_EQ(Text({"ACTION_MENU", "STATUS_BOX", "OBJ3"}), "");
    }
    // The menu's opaque middle covers the soldier's view inside its rim, which is in the menu's
    // gold.
    const uint32_t rim = mDriver->Pixel(static_cast<uint32_t>(menu->GetX() + 1),
                                        static_cast<uint32_t>(menu->GetY() + menu->GetHeight() / 2));
    EXPECT_GT(rim >> 16 & 0xFF, (rim & 0xFF) + 0x40) << std::hex << rim << ": the menu's gold";
    const uint32_t middle = mDriver->Pixel(static_cast<uint32_t>(menu->GetX() + menu->GetWidth() - 10),
                                           static_cast<uint32_t>(menu->GetY() + menu->GetHeight() - 10));
    EXPECT_GT(NearColour(*menu, middle, 2), menu->GetWidth() * menu->GetHeight() / 2) << std::hex << middle;
    EXPECT_TRUE(gOruUIMgr->IsCursorVisible());
    const float paused = GameTime();
    for (int i = 0; i < 5; ++i) {
        mDriver->Frame();
    }
    EXPECT_EQ(GameTime(), paused) << "the clock stands while the menu is up";
    Escape();
    ASSERT_TRUE(Open().empty());
    mDriver->Frame();
    EXPECT_GT(GameTime(), paused) << "and runs again once it is closed";
    EXPECT_NE(mDriver->Pixel(static_cast<uint32_t>(menu->GetX() + menu->GetWidth() - 10),
                             static_cast<uint32_t>(menu->GetY() + menu->GetHeight() - 10)),
              middle)
        << "the soldier's view again";

    // The team orders: docked at the foot of the display; an order to spread out reaches the
    // fire team's AI, whose echo marks it.
    CommandKey();
    ASSERT_TRUE(OpenIs({"COMMAND_MODE"})) << mLog.Text();
    auto* panel = dynamic_cast<UICommandMode*>(mDriver->Find({"COMMAND_MODE"}));
    ASSERT_NE(panel, nullptr);
    mDriver->Frame();
    mDriver->WritePng("escape_team_orders");
    EXPECT_TRUE(MarkedAmber("FC_IMAGE")) << "close up is the team's formation";
    EXPECT_FALSE(MarkedAmber("FO_IMAGE"));
    EXPECT_EQ(panel->GetY() + panel->GetHeight(), static_cast<int32_t>(gOruDisplayMgr->GetHeight()) - 4);
    int32_t company = -1, platoon = -1, team = -1;
    ASSERT_TRUE(gOruRulesMgr->GetAlphaTeam(&company, &platoon, &team));
    AIFireTeam* ai = gOruAIMgr->GetFireTeamAI(company, platoon, team);
    ASSERT_NE(ai, nullptr);
    ASSERT_EQ(ai->mOrderedFormationROE, kFormationROEClosed);
    EXPECT_FALSE(panel->IsFormationS());
    EXPECT_TRUE(mDriver->Find({"COMMAND_MODE", "FC_IMAGE_H"})->HasState(KvComponent::kVisible));
    EXPECT_FALSE(mDriver->Find({"COMMAND_MODE", "FO_IMAGE_H"})->HasState(KvComponent::kVisible));
    const float ordering = GameTime();
    mDriver->Frame();
    EXPECT_EQ(GameTime(), ordering) << "the game waits for the orders";
    ASSERT_TRUE(mDriver->Click({"COMMAND_MODE", "FORMATION_S"}));
    EXPECT_EQ(ai->mOrderedFormationROE, kFormationROESpread)
        << "the order reached the fire team" << mLog.Text();
    EXPECT_TRUE(panel->IsFormationS()) << "its echo came back";
    EXPECT_TRUE(mDriver->Find({"COMMAND_MODE", "FO_IMAGE_H"})->HasState(KvComponent::kVisible));
    EXPECT_FALSE(mDriver->Find({"COMMAND_MODE", "FC_IMAGE_H"})->HasState(KvComponent::kVisible));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Open().empty(); }, 3)) << "every click closes it";
    CommandKey();
    ASSERT_TRUE(OpenIs({"COMMAND_MODE"}));
    mDriver->Frame();
    mDriver->WritePng("escape_team_orders_spread");
    EXPECT_TRUE(MarkedAmber("FO_IMAGE")) << "spread out now";
    EXPECT_FALSE(MarkedAmber("FC_IMAGE"));
    // Escape over the orders goes on to the action menu.
    Escape();
    ASSERT_TRUE(OpenIs({"ACTION_MENU"})) << mLog.Text();

    // A save from the save screen under the title typed; the next showing lists it.
    ASSERT_TRUE(mDriver->Click({"ACTION_MENU", "SAVE_GAME"}));
    ASSERT_TRUE(OpenIs({"SAVE_MENU"})) << mLog.Text();
    EXPECT_FALSE(mDriver->Find({"SAVE_MENU", "NEW_SAVE_GAME"})->HasState(KvComponent::kEnabled));
    TsPushSdlText("Yard drill");
    mDriver->Frame();
    EXPECT_EQ(Text({"SAVE_MENU", "GAME_NAME"}), "Yard drill");
    mDriver->WritePng("escape_save_menu");
    const uint32_t saves = gOruStateMgr->GetSaveCount();
    ASSERT_TRUE(mDriver->Click({"SAVE_MENU", "NEW_SAVE_GAME"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Open().empty(); }, 3));
    EXPECT_EQ(gOruStateMgr->GetSaveCount(), saves + 1) << mLog.Text();
    ASSERT_FALSE(mRoot.Read("data/save/game/save0000.sav").empty()) << mLog.Text();
    SaveGameHeader header;
    const KvString folder = gOruStateMgr->GetDirectories()->mCurrentSavedGames;
    ASSERT_TRUE(OruStateMgr::LoadSaveGameHeader(KvFileName(folder + "\\save0000.sav"), header));
    EXPECT_EQ(header.mTitle.ToKvString(), KvString("Yard drill"));
    Escape();
    ASSERT_TRUE(mDriver->Click({"ACTION_MENU", "SAVE_GAME"}));
    EXPECT_EQ(Text({"SAVE_MENU", "BOX", "SAVE_LIST", "SAVE0"}), "YARD DRILL");
    EXPECT_EQ(Text({"SAVE_MENU", "GAME_NAME"}), "Yard drill");
    mDriver->Frame();
    mDriver->WritePng("escape_save_menu_listed");
    ASSERT_TRUE(mDriver->Click({"SAVE_MENU", "CANCEL"}));
    ASSERT_TRUE(Open().empty());

    // The end of the mission: its result and the after-mission state, where the debriefing
    // shows, and Escape there brings up the shell's menu over it, its campaign choice off in a
    // quick mission; CONTINUE goes back to the debriefing.
    Escape();
    mLog.Clear();
    ASSERT_TRUE(mDriver->Click({"ACTION_MENU", "END_MISSION"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return OpenIs({"AFTER_ACTION"}); }, 5)) << mLog.Text();
    EXPECT_EQ(gOruStateMgr->GetLevel3(), 7u);
    EXPECT_EQ(gOruRulesMgr->GetMissionResultCode(), 0);
    EXPECT_FALSE(gOruUIMgr->IsRootChildVisible("ACTION_MENU"));
    mDriver->Frame();
    mDriver->WritePng("escape_after_action");
    Escape();
    ASSERT_TRUE(OpenIs({"AFTER_ACTION", "SHELL_MENU3"})) << mLog.Text();
    EXPECT_FALSE(mDriver->Find({"SHELL_MENU3", "SAVE_CAMPAIGN"})->HasState(KvComponent::kEnabled));
    mDriver->Frame();
    mDriver->WritePng("escape_shell_menu");
    EXPECT_GT(Glyphs({"SHELL_MENU3", "CONTINUE"}), 20) << "the menu drawn over the debriefing";
    ASSERT_TRUE(mDriver->Click({"SHELL_MENU3", "CONTINUE"}));
    EXPECT_TRUE(OpenIs({"AFTER_ACTION"})) << mLog.Text();
}

// The save the mission's save screen wrote loads from the saved games, through the loading
// screen, and the mission runs on.
TEST_F(EscapeMenusGameTest, ASaveMadeInTheMissionLoadsFromTheSavedGames) {
    ASSERT_NO_FATAL_FAILURE(StartTrainingYardFromMain());
    Escape();
    ASSERT_TRUE(mDriver->Click({"ACTION_MENU", "SAVE_GAME"}));
    TsPushSdlText("Before the gate");
    mDriver->Frame();
    ASSERT_TRUE(mDriver->Click({"SAVE_MENU", "NEW_SAVE_GAME"}));
    ASSERT_FALSE(mRoot.Read("data/save/game/save0000.sav").empty()) << mLog.Text();

    Escape();
    ASSERT_TRUE(mDriver->Click({"ACTION_MENU", "QUIT"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return OpenIs({"MAIN"}); }, 10)) << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "SAVED_GAMES"})) << "the save is a quick mission's";
    ASSERT_TRUE(OpenIs({"SAVED_GAMES"}));
    EXPECT_EQ(Text({"SAVED_GAMES", "BOX", "SAVE_LIST", "SAVE0"}), "BEFORE THE GATE");
    const uint32_t loads = gOruStateMgr->GetLoadCount();
    ASSERT_TRUE(mDriver->Click({"SAVED_GAMES", "ACCEPT"}));
    ASSERT_TRUE(mDriver->FramesUntil([] { return gOruStateMgr->GetLevel3() == 6; }, 40)) << mLog.Text();
    EXPECT_EQ(gOruStateMgr->GetLoadCount(), loads + 1) << mLog.Text();
    EXPECT_EQ(gIOruDataMgr->GetCurrentMissionFileName(), KvString("training_yard.mis"));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Open().empty(); }, 10));
    Escape();
    EXPECT_TRUE(OpenIs({"ACTION_MENU"})) << "the loaded mission's menus work as before";
}

// Quit to the main menu, the mission's frame does not stay behind the menu: right of its panels,
// where the menu draws nothing, the frame is the clear colour again, as before the mission, and
// stays so as the menu goes on drawing.
TEST_F(EscapeMenusGameTest, QuittingTheMissionLeavesNoneOfItsFrameBehindTheMainMenu) {
    const auto shownBesideThePanels = [this] {
        int32_t shown = 0;
        for (uint32_t y = 170; y < 480; ++y) {
            for (uint32_t x = 520; x < 640; ++x) {
                shown += (mDriver->Pixel(x, y) & 0xFFFFFFu) != 0 ? 1 : 0;
            }
        }
        return shown;
    };
    ASSERT_NO_FATAL_FAILURE(StartTrainingYardFromMain());
    EXPECT_GT(shownBesideThePanels(), 10000) << "the yard fills the mission's frame";
    Escape();
    ASSERT_TRUE(mDriver->Click({"ACTION_MENU", "QUIT"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return OpenIs({"MAIN"}); }, 10)) << mLog.Text();
    for (int32_t frame = 0; frame < 3; ++frame) {
        mDriver->Frame();
        EXPECT_EQ(shownBesideThePanels(), 0) << "frame " << frame;
    }
    mDriver->WritePng("escape_quit_to_main");
}

} // namespace
