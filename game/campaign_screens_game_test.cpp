// The single-player campaign and training as a player meets them in the running game: the
// campaign select leads to a new campaign of the sample mod, typed a name, whose briefing shows
// its squad; the campaign is listed back and resumed at its missions; the training starts its
// first drill through the loading screen. Each screen in its own colour, its texts drawn.
#include <cstdint>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "data/files/campaign_state_file.h"
#include "data/files/toe_file.h"
#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/mods/mods_system.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "scene/world/world_object.h"
#include "scene/world/world_scene.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/platform/sdl_events.h"
#include "ui/framework/root_container.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/ui_human.h"
#include "ui/screens/campaign_mission.h"
#include "ui/screens/campaign_select.h"
#include "ui/screens/new_campaign.h"
#include "ui/screens/sp_briefing.h"
#include "ui/screens/sp_training.h"

namespace campaign_screens_test {
namespace {

// The text colours of the sample: white, and the amber of the row selected.
constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kAmber = 0xFFBF40u;
constexpr uint32_t kGrey = 0x808080u;
// The first frame of the sample's picture strip.
constexpr uint32_t kPictureFrame0 = 0x6B8E23u;

class CampaignScreensGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mDriver = std::make_unique<TsScreenDriver>(mClock);
        ASSERT_TRUE(mDriver->IsReady());
    }
    void StartShell() {
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        ASSERT_TRUE(mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"MAIN"}; }, 10))
            << mLog.Text();
    }
    std::vector<std::string> Open() const { return mDriver->OpenScreens(); }
    bool OpenIs(const char* name) const { return Open() == std::vector<std::string>{name}; }
    std::string Text(std::initializer_list<const char*> path) const {
        return TsScreenDriver::TextOf(mDriver->Find(path));
    }
    bool Enabled(std::initializer_list<const char*> path) const {
        const KvComponent* c = mDriver->Find(path);
        return c && c->HasState(KvComponent::kEnabled);
    }
    // Pixels of the colour inside the component's rectangle: its glyphs in that colour.
    int32_t Pixels(std::initializer_list<const char*> path, uint32_t rgb) const {
        const KvComponent* c = mDriver->Find(path);
        if (!c) {
            return 0;
        }
        return mDriver->CountPixels(static_cast<uint32_t>(c->GetX()), static_cast<uint32_t>(c->GetY()),
                                    static_cast<uint32_t>(c->GetX() + c->GetWidth()),
                                    static_cast<uint32_t>(c->GetY() + c->GetHeight()), rgb);
    }
    // The screen's panel half way down its left edge: the outer ring of the grey panel, tinted.
    uint32_t PanelEdge() const { return mDriver->Pixel(45, 240); }
    void Type(const char* text) {
        TsPushSdlText(text);
        mDriver->Frame();
    }
    void Backspace(int32_t times) {
        for (int32_t i = 0; i < times; ++i) {
            TsPushSdlKeyOfLayout(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
            mDriver->Frame();
            TsPushSdlKeyOfLayout(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false);
            mDriver->Frame();
        }
    }
    // The pointer off every control, so none shows its highlight.
    void Park() { mDriver->MoveTo(620, 470); }
    bool Reach(const char* name, int32_t frames = 10) {
        return mDriver->FramesUntil([this, name] { return OpenIs(name); }, frames);
    }

    // The menu scene's rectangle of the presented frame, row by row.
    static constexpr uint32_t kSceneLeft = 71;
    static constexpr uint32_t kSceneWidth = 302 - 71;
    std::vector<uint32_t> SceneRect() const {
        std::vector<uint32_t> pixels;
        for (uint32_t y = 150; y < 380; ++y) {
            for (uint32_t x = kSceneLeft; x < kSceneLeft + kSceneWidth; ++x) {
                pixels.push_back(mDriver->Pixel(x, y));
            }
        }
        return pixels;
    }

    std::unique_ptr<TsScreenDriver> mDriver;
};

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

TEST_F(CampaignScreensGameTest, ANewCampaignOfTheSampleModIsBriefedListedAndResumedAtItsMissions) {
    // The sample mod comes with the data, not enabled: the player enables it.
    KvModsSystem* mods = GetModsSystem();
    ASSERT_NE(mods, nullptr);
    mods->EnableModByName(KvString("sample_campaign"));
    mods->SortByOrder();
    ASSERT_NO_FATAL_FAILURE(StartShell());
    mDriver->Frame();
    const uint32_t mainEdge = PanelEdge();

    // No campaign yet: every row blank and off, only a new one to start.
    ASSERT_TRUE(mDriver->Click({"MAIN", "CAMPAIGN"}));
    ASSERT_TRUE(Reach("SINGLE_SETUP")) << mLog.Text();
    mDriver->Frame();
    mDriver->WritePng("campaign_select_empty");
    const uint32_t selectEdge = PanelEdge();
    EXPECT_NE(selectEdge, mainEdge) << "the campaign select in a colour of its own";
    for (const char* row : {"PLAYER0", "PLAYER4"}) {
        EXPECT_EQ(Text({"SINGLE_SETUP", "BOX", row}), "");
        EXPECT_FALSE(Enabled({"SINGLE_SETUP", "BOX", row}));
    }
    EXPECT_FALSE(Enabled({"SINGLE_SETUP", "BOX", "RESUME_CAMPAIGN"}));
    EXPECT_FALSE(Enabled({"SINGLE_SETUP", "BOX", "DELETE_CAMPAIGN"}));
    EXPECT_TRUE(Enabled({"SINGLE_SETUP", "BOX", "NEW_CAMPAIGN"}));
    EXPECT_FALSE(mDriver->Find({"SINGLE_SETUP", "BOX", "DIFFTITLE"})->HasState(KvComponent::kVisible));
    EXPECT_GT(Pixels({"SINGLE_SETUP", "BOX", "NEW_CAMPAIGN"}, kWhite), 20) << "its button drawn";
    EXPECT_EQ(Pixels({"SINGLE_SETUP", "BOX", "RESUME_CAMPAIGN"}, kWhite), 0) << "greyed";
    EXPECT_GT(Pixels({"SINGLE_SETUP", "BOX", "RESUME_CAMPAIGN"}, kGrey), 15);

    // The sample mod's campaign, a name typed over the one first shown, the middle difficulty and
    // no saves.
    ASSERT_TRUE(mDriver->Click({"SINGLE_SETUP", "BOX", "NEW_CAMPAIGN"}));
    ASSERT_TRUE(Reach("NEW_CAMPAIGN")) << mLog.Text();
    mDriver->Frame();
    EXPECT_NE(PanelEdge(), selectEdge);
    EXPECT_EQ(Text({"NEW_CAMPAIGN", "CAMPSETBOX", "SETLIST", "SET0"}), "Sample Campaign");
    EXPECT_EQ(Text({"NEW_CAMPAIGN", "CAMPSETBOX", "SETLIST", "SET1"}), "");
    const std::string first = Text({"NEW_CAMPAIGN", "BOX", "NAME"});
    EXPECT_EQ(first, "Campaign");
    Backspace(static_cast<int32_t>(first.size()));
    EXPECT_EQ(Text({"NEW_CAMPAIGN", "BOX", "NAME"}), "");
    mDriver->Frame();
    EXPECT_FALSE(Enabled({"NEW_CAMPAIGN", "ACCEPT"})) << "no name, no start";
    Type(" ");
    mDriver->Frame();
    EXPECT_FALSE(Enabled({"NEW_CAMPAIGN", "ACCEPT"})) << "a name starting with a blank";
    Backspace(1);
    Type("Vale");
    EXPECT_EQ(Text({"NEW_CAMPAIGN", "BOX", "NAME"}), "Vale");
    ASSERT_TRUE(mDriver->Click({"NEW_CAMPAIGN", "DIFFBOX", "DIFF1"}));
    ASSERT_TRUE(mDriver->Click({"NEW_CAMPAIGN", "OPTIONSBOX", "NOSAVES"}));
    Park();
    mDriver->WritePng("campaign_new");
    EXPECT_TRUE(Enabled({"NEW_CAMPAIGN", "ACCEPT"}));
    EXPECT_GT(Pixels({"NEW_CAMPAIGN", "BOX", "NAME"}, kWhite), 15) << "the name drawn";
    EXPECT_GT(Pixels({"NEW_CAMPAIGN", "CAMPSETBOX", "SETLIST", "SET0"}, kWhite) +
                  Pixels({"NEW_CAMPAIGN", "CAMPSETBOX", "SETLIST", "SET0"}, kAmber),
              20);
    EXPECT_GT(Pixels({"NEW_CAMPAIGN", "OPTIONSBOX", "NOSAVES"}, kAmber), 10) << "the option on, in amber";
    EXPECT_EQ(Pixels({"NEW_CAMPAIGN", "OPTIONSBOX", "NOCASUALTIES"}, kAmber), 0);
    EXPECT_GT(Pixels({"NEW_CAMPAIGN", "DIFFBOX", "DIFF1"}, kAmber), 10) << "the difficulty chosen";
    EXPECT_EQ(Pixels({"NEW_CAMPAIGN", "DIFFBOX", "DIFF0"}, kAmber), 0);

    mLog.Clear();
    ASSERT_TRUE(mDriver->Click({"NEW_CAMPAIGN", "ACCEPT"}));
    ASSERT_TRUE(Reach("SINGLE_BRIEFING")) << mLog.Text();
    // The state written into the mod's save folder reads back as typed and chosen.
    const std::string written = mRoot.Read("mods/sample_campaign/save/game/vale.csf");
    ASSERT_FALSE(written.empty()) << mLog.Text();
    CampaignStateFile state;
    KvBinaryReader in(reinterpret_cast<const uint8_t*>(written.data()), written.size(), "vale.csf");
    ASSERT_TRUE(state.ReadBin(in, true));
    EXPECT_EQ(state.mCampaignName.ToKvString(), KvString("Vale"));
    EXPECT_EQ(state.mDifficulty, 1);
    EXPECT_EQ(state.mOptionFlags[0], 1);
    EXPECT_EQ(state.mOptionFlags[1], 0);
    EXPECT_EQ(gOruRulesMgr->GetDifficultyLevel(), 1);
    EXPECT_TRUE(gIOruDataMgr->IsCampaignActive());
    EXPECT_EQ(gIOruDataMgr->GetCurrentMissionFileName(), KvString("training_yard.mis"))
        << "the campaign's first mission locked" << mLog.Text();

    // The first briefing of the campaign: its mission, and the squad of three on the team view.
    mDriver->Frame();
    mDriver->WritePng("campaign_briefing");
    EXPECT_EQ(Text({"SINGLE_BRIEFING", "SUBTITLE"}), "Training Yard");
    auto* briefing = dynamic_cast<SPBriefing*>(mDriver->Find({"SINGLE_BRIEFING"}));
    ASSERT_NE(briefing, nullptr);
    EXPECT_EQ(briefing->GetMemberCount(), 3);
    EXPECT_FALSE(briefing->ShowsEquipment()) << "a campaign shows its team";
    for (int32_t i = 0; i < SPBriefing::kMaxMembers; ++i) {
        EXPECT_NE(briefing->GetSoldier(i), nullptr) << i;
    }
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "DETAILTAB_EQUIPMENT"}));
    mDriver->Frame();
    mDriver->WritePng("campaign_briefing_team");
    EXPECT_TRUE(
        mDriver->Find({"SINGLE_BRIEFING", "DETAILBOX", "TEAM_VIEW"})->HasState(KvComponent::kVisible));
    // The squad stands on the briefing's shell ground behind the team view, side by side: each
    // man taken out of the picture clears a stretch of the scene's rectangle of his own, the
    // second man's right of the first's and the third's left of it.
    ASSERT_NE(briefing->GetShellScene(), nullptr) << "the briefing's shell map" << mLog.Text();
    float middles[SPBriefing::kMaxMembers] = {};
    for (int32_t i = 0; i < SPBriefing::kMaxMembers; ++i) {
        UIHuman* soldier = briefing->GetSoldier(i);
        ASSERT_TRUE(soldier && soldier->IsInitialized() && soldier->GetCharacter()) << i << mLog.Text();
        const std::vector<uint32_t> shown = SceneRect();
        KvWorldObject& figure = *soldier->GetCharacter();
        const KvVector3 stands = figure.GetPosition();
        figure.SetPosition(KvVector3(-60.0f, 0.0f, 0.0f));
        mDriver->Frame();
        const std::vector<uint32_t> without = SceneRect();
        figure.SetPosition(stands);
        mDriver->Frame();
        int64_t changed = 0;
        int64_t columns = 0;
        for (size_t p = 0; p < shown.size(); ++p) {
            if (shown[p] != without[p]) {
                ++changed;
                columns += static_cast<int64_t>(p % kSceneWidth);
            }
        }
        EXPECT_GT(changed, 2000) << "man " << i << " drawn";
        middles[i] = changed ? static_cast<float>(columns) / static_cast<float>(changed) : 0.0f;
    }
    EXPECT_GT(middles[1], middles[0] + 20.0f);
    EXPECT_LT(middles[2], middles[0] - 20.0f);

    // Back from the briefing to the campaign's missions, and back again to the list, where it is.
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "BACK"}));
    ASSERT_TRUE(Reach("CAMPAIGN_MISSION")) << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"CAMPAIGN_MISSION", "BACK"}));
    ASSERT_TRUE(Reach("SINGLE_SETUP")) << mLog.Text();
    Park();
    mDriver->WritePng("campaign_select_listed");
    EXPECT_EQ(Text({"SINGLE_SETUP", "BOX", "PLAYER0"}), "VALE");
    EXPECT_EQ(Text({"SINGLE_SETUP", "BOX", "PLAYER1"}), "");
    EXPECT_GT(Pixels({"SINGLE_SETUP", "BOX", "PLAYER0"}, kAmber), 15) << "selected, in amber";
    EXPECT_EQ(Text({"SINGLE_SETUP", "BOX", "FANCY"}), "TRAINING YARD");
    EXPECT_EQ(Text({"SINGLE_SETUP", "BOX", "DIFF"}), "Veteran");
    EXPECT_EQ(Text({"SINGLE_SETUP", "BOX", "NOSAVES"}), "No saves");
    EXPECT_TRUE(mDriver->Find({"SINGLE_SETUP", "BOX", "DIFFTITLE"})->HasState(KvComponent::kVisible));
    EXPECT_GT(Pixels({"SINGLE_SETUP", "BOX", "FANCY"}, kWhite), 20);
    EXPECT_TRUE(Enabled({"SINGLE_SETUP", "BOX", "DELETE_CAMPAIGN"}));

    ASSERT_TRUE(mDriver->Click({"SINGLE_SETUP", "BOX", "RESUME_CAMPAIGN"}));
    ASSERT_TRUE(Reach("CAMPAIGN_MISSION")) << mLog.Text();
    Park();
    mDriver->WritePng("campaign_missions");
    const uint32_t missionsEdge = PanelEdge();
    EXPECT_NE(missionsEdge, selectEdge);
    EXPECT_NE(missionsEdge, mainEdge);
    EXPECT_EQ(Text({"CAMPAIGN_MISSION", "BOX", "MISSION_0"}), "Training Yard");
    EXPECT_EQ(Text({"CAMPAIGN_MISSION", "BOX", "MISSION_1"}), "") << "the second mission is not reached";
    EXPECT_EQ(Text({"CAMPAIGN_MISSION", "BOX", "TEXT"}), "Training Yard");
    EXPECT_GT(Pixels({"CAMPAIGN_MISSION", "BOX", "MISSION_0"}, kAmber), 15) << "the next mission selected";
    EXPECT_FALSE(Enabled({"CAMPAIGN_MISSION", "SAVED_GAMES"})) << "no save of the campaign yet";
    EXPECT_FALSE(Enabled({"CAMPAIGN_MISSION", "BOX", "NEXT"}));

    // Leaving the campaign select for the menu.
    ASSERT_TRUE(mDriver->Click({"CAMPAIGN_MISSION", "BACK"}));
    ASSERT_TRUE(Reach("SINGLE_SETUP"));
    ASSERT_TRUE(mDriver->Click({"SINGLE_SETUP", "BACK"}));
    ASSERT_TRUE(Reach("MAIN")) << mLog.Text();
}

TEST_F(CampaignScreensGameTest, TheTrainingStartsItsFirstDrillThroughTheLoadingScreen) {
    ASSERT_NO_FATAL_FAILURE(StartShell());
    mDriver->Frame();
    const uint32_t mainEdge = PanelEdge();
    EXPECT_EQ(gOruStateMgr->GetState() & 0xFFFF0000u, 0x03010000u)
        << "the menu after the intro is played alone";
    mLog.Clear();
    ASSERT_TRUE(mDriver->Click({"MAIN", "TRAINING"}));
    ASSERT_TRUE(Reach("TRAINING")) << mLog.Text();
    // Two drills in the sample; the rest are told missing in one line.
    EXPECT_TRUE(mLog.Contains("SPTraining::SetVisible: not in the data, their rows are off: t03.mis t04.mis "
                              "t05.mis t06.mis t07.mis"))
        << mLog.Text();
    Park();
    mDriver->WritePng("training");
    EXPECT_NE(PanelEdge(), mainEdge);
    EXPECT_EQ(Text({"TRAINING", "BOX", "TRAINING0"}), "Drill One: The Yard");
    EXPECT_EQ(Text({"TRAINING", "BOX", "TRAINING1"}), "Drill Two: The Gate");
    EXPECT_FALSE(Enabled({"TRAINING", "BOX", "TRAINING2"}));
    EXPECT_EQ(Text({"TRAINING", "BOX", "TEXT"}), "Drill One: The Yard") << "the first drill selected";
    EXPECT_GT(Pixels({"TRAINING", "BOX", "TRAINING0"}, kAmber), 15) << "in amber";
    EXPECT_GT(Pixels({"TRAINING", "BOX", "TRAINING1"}, kWhite), 15);
    EXPECT_GT(Pixels({"TRAINING", "BOX", "TEXT"}, kWhite), 20);
    // Its picture beside the panel: the box at 40 + 20 + 250, 60 + 64, 185 x 140.
    const uint32_t px = 40 + 20 + 250 + 92;
    const uint32_t py = 60 + 64 + 70;
    EXPECT_TRUE(NearColour(mDriver->Pixel(px, py), kPictureFrame0)) << std::hex << mDriver->Pixel(px, py);

    ASSERT_TRUE(mDriver->Click({"TRAINING", "ACCEPT"}));
    ASSERT_TRUE(Reach("LOADING")) << mLog.Text();
    mDriver->Frame();
    mDriver->WritePng("training_loading");
    EXPECT_EQ(Text({"LOADING", "MISSION"}), "DRILL ONE: THE YARD");
    EXPECT_EQ(Text({"LOADING", "BOX", "AREA2"}), "") << "a drill has no difficulty";
    EXPECT_TRUE(gOruStateMgr->IsTrainingSession());
    ASSERT_FALSE(mRoot.Read("data/temp/avatar.toe").empty()) << "the training squad in place" << mLog.Text();
    EXPECT_EQ(mRoot.Read("data/temp/avatar.toe"), mRoot.Read("data/mission/training.toe"));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return gOruStateMgr->GetLevel3() == 6 && Open().empty(); }, 60))
        << static_cast<int>(gOruStateMgr->GetLevel3()) << " " << (Open().empty() ? "" : Open()[0])
        << mLog.Text();
    EXPECT_EQ(gIOruDataMgr->GetCurrentMissionFileName(), KvString("t01.mis"));
    EXPECT_NE(gKvWorldScene, nullptr);
    EXPECT_FALSE(mLog.Contains("Could not load toe file")) << mLog.Text();
    // The player is the training squad's soldier.
    auto* player =
        dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(gKvGameStateView->GetControlledObjectId()));
    ASSERT_NE(player, nullptr) << mLog.Text();
    EXPECT_EQ(player->KvSimController::mName, KvString("Trainee"));
    mDriver->Frame();
    mDriver->WritePng("training_started");
}

} // namespace
} // namespace campaign_screens_test
