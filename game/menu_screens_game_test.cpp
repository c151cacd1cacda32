// The shell's menus as a player meets them: the intro falls through to the main menu, whose quick
// mission lists the sample missions and starts one, and whose saved games load a save the game
// wrote, each screen in its own colour with its texts drawn, all through SDL events.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "data/files/campaign_state_file.h"
#include "data/files/toe_file.h"
#include "data/mission/setup_file.h"
#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/text/str_mgr.h"
#include "framework/console/console.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/mods/mods_system.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "render/objects/geometry_object.h"
#include "scene/world/world_object.h"
#include "scene/world/world_scene.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/sound_mgr.h"
#include "sound/sound_track.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/platform/loopback_audio.h"
#include "ui/controls/selector.h"
#include "ui/framework/root_container.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/managers/ui_human.h"
#include "ui/managers/ui_scene_view.h"
#include "ui/screens/load_menu.h"
#include "ui/screens/quick_mission.h"
#include "ui/screens/root_container.h"
#include "ui/screens/sp_after_action.h"
#include "ui/screens/ui_screen.h"

namespace {

class MenuScreensGameTest : public TsRunningGameTest {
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
    std::string Text(std::initializer_list<const char*> path) const {
        return TsScreenDriver::TextOf(mDriver->Find(path));
    }
    bool Enabled(std::initializer_list<const char*> path) const {
        const KvComponent* c = mDriver->Find(path);
        return c && c->HasState(KvComponent::kEnabled);
    }
    // The screen's panel half way down its left edge: the outer ring of the grey panel, tinted.
    uint32_t PanelEdge() const { return mDriver->Pixel(45, 240); }
    // White glyph pixels inside the component's rectangle.
    int32_t Glyphs(std::initializer_list<const char*> path) const {
        const KvComponent* c = mDriver->Find(path);
        if (!c) {
            return 0;
        }
        return mDriver->CountPixels(static_cast<uint32_t>(c->GetX()), static_cast<uint32_t>(c->GetY()),
                                    static_cast<uint32_t>(c->GetX() + c->GetWidth()),
                                    static_cast<uint32_t>(c->GetY() + c->GetHeight()), 0xFFFFFFu);
    }
    // The level of the left channel over the next `seconds` of the sound device.
    static double Heard(double seconds) {
        const auto frames = static_cast<size_t>(kTsLoopbackRate * seconds);
        const std::vector<float> mixed = TsRenderLoopback(*KvSoundMgrPC::Instance().GetDevice(), frames);
        return TsLevels(mixed, frames / 2, frames).left;
    }
    std::string TableText(uint32_t entry) const {
        KvWString text;
        GetStrMgr()->GetString(text, (38u << 20) | entry);
        return text.ToKvString().Chars();
    }

    SimHuman* SoldierById(int32_t id) const {
        return dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
    }
    SimHuman* FirstSoldier() const {
        for (int32_t id = 0; id <= 64; ++id) {
            if (SimHuman* soldier = SoldierById(id)) {
                return soldier;
            }
        }
        return nullptr;
    }

    // The world objects of the scene that carry the soldier's name: his body's, and no other.
    static int32_t BodiesNamedAs(SimHuman& soldier) {
        const auto* body = dynamic_cast<const KvWorldObject*>(soldier.GetModel());
        int32_t named = 0;
        for (KvWorldObject* object : gKvWorldScene->mObjects) {
            named += body && object && object->mName == body->mName ? 1 : 0;
        }
        return named;
    }
    // How tall the soldier's shown body stands, as his skeleton skinned it.
    static float BodyHeight(SimHuman& soldier) {
        IMotionManager* character = soldier.GetMotion().GetCharacter();
        const KvGeometryObject* body = character ? character->GetCurrentModel() : nullptr;
        if (!body || body->mPositions.empty()) {
            return 0.0f;
        }
        float low = body->mPositions.front().z, high = low;
        for (const KvVector3& p : body->mPositions) {
            low = std::min(low, p.z);
            high = std::max(high, p.z);
        }
        return high - low;
    }
    // Pixels of the upper middle of the presented frame, where a soldier three metres out stands,
    // that moved well away from `before`'s; the grass beside him sways.
    int32_t ChangedAboutTheMiddle(const std::vector<uint32_t>& before) const {
        const std::vector<uint32_t> now = Shown();
        int32_t changed = 0;
        for (uint32_t y = 0; y < 240; ++y) {
            for (uint32_t x = 240; x < 400; ++x) {
                const uint32_t a = before[y * 640 + x], b = now[y * 640 + x];
                for (int shift = 0; shift <= 16; shift += 8) {
                    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) >
                        0x30) {
                        ++changed;
                        break;
                    }
                }
            }
        }
        return changed;
    }
    // Two per cent of that part of the frame: what a soldier's held item may change.
    static constexpr int32_t kFewPixels = 160 * 240 / 50;
    // Pure black pixels of the presented frame: nothing of the lit, textured world draws so.
    int32_t BlackPixels() const {
        int32_t black = 0;
        for (const uint32_t rgb : Shown()) {
            black += (rgb & 0xFFFFFFu) == 0 ? 1 : 0;
        }
        return black;
    }

    // The presented frame, 640 x 480.
    std::vector<uint32_t> Shown() const {
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                pixels.push_back(mDriver->Pixel(x, y));
            }
        }
        return pixels;
    }

    std::unique_ptr<TsScreenDriver> mDriver;
};

// Which of red, green and blue leads: the marker colours are blue, green and purple.
char Leading(uint32_t rgb) {
    const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    return b > r && b > g ? 'b' : g > r && g > b ? 'g' : r > g && r > b ? 'r' : '?';
}

TEST_F(MenuScreensGameTest, TheQuickMissionListsTheSampleMissionsByNameAndStartsTheOneChosen) {
    ASSERT_NO_FATAL_FAILURE(StartShell());
    mDriver->Frame();
    mDriver->WritePng("menu_main");
    EXPECT_EQ(Leading(PanelEdge()), 'b') << std::hex << PanelEdge();
    const std::string version = Text({"MAIN", "VERSION"});
    EXPECT_EQ(version.rfind("v1.", 0), 0u) << version;
    EXPECT_NE(version.find("  "), std::string::npos) << version << ": two blanks before the build date";
    EXPECT_GT(Glyphs({"MAIN", "VERSION"}), 20) << "the version line drawn in its rectangle";
    EXPECT_TRUE(Enabled({"MAIN", "CUSTOM_MISSION"})) << "the sample has single-player missions";
    EXPECT_FALSE(Enabled({"MAIN", "REPLAYS"})) << "and no replay";

    // Behind the menu the yard of its shell map, through the scene view: the menu runs its
    // camera path in no time, which the view holds on the map's first point, and the yard changes
    // the frame inside the view's rectangle only.
    auto* main = dynamic_cast<UIScreen*>(mDriver->Find({"MAIN"}));
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->GetShellScene(), nullptr) << mLog.Text();
    UISceneView& view = *gOruUIDataMgr->GetSceneView();
    EXPECT_EQ(view.mScene, main->GetShellScene()->mScene.get());
    EXPECT_EQ(view.mPositionKeys.size(), 2u) << "the map's two camera points";
    EXPECT_FLOAT_EQ(view.mPosition.x, -5.0f);
    EXPECT_FLOAT_EQ(view.mPosition.z, 1.8f);
    EXPECT_EQ(gKvWorldScene, nullptr) << "the menu's yard is no mission's world";
    const std::vector<uint32_t> withYard = Shown();
    view.mScene = nullptr;
    mDriver->Frame();
    const std::vector<uint32_t> withoutYard = Shown();
    main->AttachShellScene();
    int32_t inside = 0;
    int32_t outside = 0;
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            const UISceneView::Rect& r = UISceneView::kNormalRect;
            const bool in = static_cast<float>(x) >= r.mLeft && static_cast<float>(x) < r.mRight &&
                            static_cast<float>(y) >= r.mTop && static_cast<float>(y) < r.mBottom;
            const bool changed = withYard[y * 640 + x] != withoutYard[y * 640 + x];
            (in ? inside : outside) += changed ? 1 : 0;
        }
    }
    EXPECT_GT(inside, 10000) << "the yard fills much of the view";
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(Enabled({"MAIN", "CUSTOM_MISSION"})) << "the controls stay over the yard";

    ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
    ASSERT_EQ(Open(), std::vector<std::string>{"QUICK_MISSION"}) << mLog.Text();
    mDriver->Frame();
    EXPECT_EQ(gOruUIDataMgr->GetShellSceneCount(), 0) << "the menu gave its yard back as it closed";
    mDriver->WritePng("menu_quick_mission");
    EXPECT_EQ(Leading(PanelEdge()), 'g') << std::hex << PanelEdge();
    // The single-player row, then the lobby's one plain game type; the missions by name.
    EXPECT_EQ(Text({"QUICK_MISSION", "GTFBOX", "GAME_TYPE_LIST", "GTF_0"}), TableText(424));
    EXPECT_EQ(Text({"QUICK_MISSION", "GTFBOX", "GAME_TYPE_LIST", "GTF_1"}), "TEAM ELIMINATION");
    EXPECT_EQ(Text({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_0"}), "Hill Patrol");
    EXPECT_EQ(Text({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_1"}), "Training Yard");
    EXPECT_EQ(Text({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_2"}), "Valley River Crossing");
    EXPECT_EQ(Text({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_3"}), "");
    EXPECT_GT(Glyphs({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_1"}), 20);
    EXPECT_TRUE(Enabled({"QUICK_MISSION", "ACCEPT"}));
    EXPECT_FALSE(Enabled({"QUICK_MISSION", "SAVED_GAMES"})) << "no quick-mission save yet";

    // BACK leaves for the menu, which finds the replay saved meanwhile.
    mRoot.Write("data/save/replay/last.rpf", "journal");
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BACK"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"MAIN"}; }, 5))
        << mLog.Text();
    EXPECT_TRUE(Enabled({"MAIN", "REPLAYS"}));
    ASSERT_TRUE(mDriver->Click({"MAIN", "REPLAYS"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"REPLAY"}; }, 5))
        << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"REPLAY", "BACK"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"MAIN"}; }, 5))
        << mLog.Text();

    ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_1"}));
    EXPECT_EQ(Text({"QUICK_MISSION", "BOX", "TEXT"}), "Training Yard");
    mLog.Clear();
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "ACCEPT"}));
    EXPECT_TRUE(mLog.Contains("SPQuickMission::Accept: Could not set save path")) << "the sample is no mod";
    EXPECT_EQ(gIOruDataMgr->GetCurrentMissionFileName(), KvString("training_yard.mis"))
        << "the server locked the mission chosen" << mLog.Text();

    // The briefing of the mission chosen: its name, its briefing, the voice asked for, then back
    // to the choice and in again.
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"SINGLE_BRIEFING"}; }, 5))
        << mLog.Text();
    mDriver->Frame();
    mDriver->WritePng("menu_briefing");
    EXPECT_EQ(Leading(PanelEdge()), 'r') << std::hex << PanelEdge();
    EXPECT_EQ(Text({"SINGLE_BRIEFING", "SUBTITLE"}), "Training Yard");
    EXPECT_GT(Glyphs({"SINGLE_BRIEFING", "SUBTITLE"}), 20);
    const std::string briefing = Text({"SINGLE_BRIEFING", "DETAILBOX", "BRIEFING_VIEW", "TEXT"});
    EXPECT_FALSE(briefing.empty()) << "the sample mission has a briefing";
    EXPECT_GT(Glyphs({"SINGLE_BRIEFING", "DETAILBOX", "BRIEFING_VIEW", "TEXT"}), 40);
    // The yard's briefing speaks, heard on the device, until PLAY stops it.
    ASSERT_TRUE(gIOruSoundMgr->IsSpeechPlaying()) << mLog.Text();
    EXPECT_EQ(Text({"SINGLE_BRIEFING", "DETAILBOX", "BRIEFING_VIEW", "PLAY"}), TableText(21));
    const double speaking = Heard(0.2);
    EXPECT_GT(speaking, 0.05) << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "DETAILBOX", "BRIEFING_VIEW", "PLAY"}));
    EXPECT_FALSE(gIOruSoundMgr->IsSpeechPlaying());
    EXPECT_EQ(Text({"SINGLE_BRIEFING", "DETAILBOX", "BRIEFING_VIEW", "PLAY"}), TableText(20));
    EXPECT_LT(Heard(0.2), speaking / 10.0) << "the voice stopped";
    EXPECT_TRUE(Enabled({"SINGLE_BRIEFING", "CONTINUE"}));
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "DETAILTAB_OBJECTIVES"}));
    mDriver->Frame();
    mDriver->WritePng("menu_briefing_objectives");
    EXPECT_TRUE(
        mDriver->Find({"SINGLE_BRIEFING", "DETAILBOX", "OBJECTIVE_VIEW"})->HasState(KvComponent::kVisible));
    EXPECT_FALSE(
        mDriver->Find({"SINGLE_BRIEFING", "DETAILBOX", "BRIEFING_VIEW"})->HasState(KvComponent::kVisible));
    // The equipment: the yard's woodland outfit, each member's first item named with its rounds
    // and magazines, the outfit's and each kind of item's text under them.
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "DETAILTAB_EQUIPMENT"}));
    mDriver->Frame();
    mDriver->WritePng("menu_briefing_equipment");
    EXPECT_EQ(Text({"SINGLE_BRIEFING", "DETAILBOX", "EQUIPMENT_VIEW", "OUTFIT_LIST", "OUTFIT_0"}),
              "Woodland");
    EXPECT_EQ(Text({"SINGLE_BRIEFING", "DETAILBOX", "EQUIPMENT_VIEW", "PRIMARY_NAME0"}), "AR7 Rifle");
    EXPECT_EQ(Text({"SINGLE_BRIEFING", "DETAILBOX", "EQUIPMENT_VIEW", "PRIMARY_COUNT0"}), "180/6");
    EXPECT_GT(Glyphs({"SINGLE_BRIEFING", "DETAILBOX", "EQUIPMENT_VIEW", "PRIMARY_NAME0"}), 20);
    EXPECT_GT(Glyphs({"SINGLE_BRIEFING", "DETAILBOX", "EQUIPMENT_VIEW", "OUTFIT_LIST", "OUTFIT_0"}), 20);
    const std::string kitText = Text({"SINGLE_BRIEFING", "DETAILBOX", "EQUIPMENT_VIEW", "TEXT"});
    EXPECT_EQ(kitText.rfind("Camouflage for forest and field.", 0), 0u) << kitText;
    EXPECT_NE(kitText.find("A 5.56 mm assault rifle"), std::string::npos) << kitText;
    EXPECT_TRUE(Enabled({"SINGLE_BRIEFING", "CONTINUE"}));
    // The team: three different recruits of the sample's pool, ready, without statistics, each
    // dressed as his menu soldier.
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "TEAM_SWITCH"}));
    mDriver->Frame();
    mDriver->WritePng("menu_briefing_team");
    std::set<std::string> recruits;
    for (const char* k : {"0", "1", "2"}) {
        const std::string nameRow = "ACTOR_NAME" + std::string(k);
        const std::string statusRow = "STATUS_VALUE" + std::string(k);
        const std::string hitsRow = "HITSTATS_VALUE" + std::string(k);
        const std::string name = Text({"SINGLE_BRIEFING", "DETAILBOX", "TEAM_VIEW", nameRow.c_str()});
        EXPECT_TRUE(name == "Adams" || name == "Brook" || name == "Cole" || name == "Drake") << name;
        recruits.insert(name);
        EXPECT_EQ(Text({"SINGLE_BRIEFING", "DETAILBOX", "TEAM_VIEW", statusRow.c_str()}), TableText(96));
        EXPECT_EQ(Text({"SINGLE_BRIEFING", "DETAILBOX", "TEAM_VIEW", hitsRow.c_str()}), "-/-/-");
    }
    EXPECT_EQ(recruits.size(), 3u) << "never the same recruit twice";
    EXPECT_GT(Glyphs({"SINGLE_BRIEFING", "DETAILBOX", "TEAM_VIEW", "ACTOR_NAME0"}), 10);
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "EQUIPMENT_SWITCH"}));
    // A squad of three without a game type, each member's menu soldier held while the briefing shows.
    for (const char* name : {"UI_Soldier", "UI_Soldier1", "UI_Soldier2"}) {
        const UIHuman* soldier = gOruUIDataMgr->FindHuman(KvString(name));
        ASSERT_NE(soldier, nullptr) << name;
        EXPECT_TRUE(soldier->IsInitialized()) << name << " stands as his recruit" << mLog.Text();
    }
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "BACK"}));
    ASSERT_EQ(Open(), std::vector<std::string>{"QUICK_MISSION"}) << mLog.Text();
    EXPECT_EQ(gOruUIDataMgr->GetHumanCount(), 0) << "the soldiers go with the briefing";
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_1"}));
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "ACCEPT"}));
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"SINGLE_BRIEFING"}; }, 5))
        << mLog.Text();
    EXPECT_TRUE(
        mDriver->Find({"SINGLE_BRIEFING", "DETAILBOX", "BRIEFING_VIEW"})->HasState(KvComponent::kVisible))
        << "every show opens on the briefing";

    // CONTINUE: the game goes to its loading state, the loading screen shows the mission chosen
    // (what it draws is read back below for a saved game), and the mission runs. The screen keeps
    // its texts once hidden.
    std::vector<std::string> squad;
    for (int32_t k = 0; k < 3; ++k) {
        const std::string row = "ACTOR_NAME" + std::to_string(k);
        squad.push_back(Text({"SINGLE_BRIEFING", "DETAILBOX", "TEAM_VIEW", row.c_str()}));
    }
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "CONTINUE"}));
    EXPECT_EQ(Text({"LOADING", "MISSION"}), "TRAINING YARD") << mLog.Text();
    // The squad as the mission reads it: one company, platoon and fire team, the members in
    // order with their outfit's kits, the first one the player's.
    TOEFile setup;
    const auto* folders = dynamic_cast<const OruDirectories*>(gOruStateMgr->GetDirectories());
    ASSERT_NE(folders, nullptr);
    ASSERT_TRUE(setup.Load(GetFileData()->RegisterPath(KvFileName(folders->mTemporary + "\\avatar.toe"))))
        << mLog.Text();
    ASSERT_EQ(setup.mSetup->mActors.GetCount(), 3);
    // As the reader keeps file names: in lower case.
    const char* const kits[] = {"rifleman_woodland.kit", "marksman_woodland.kit", "breacher_woodland.kit"};
    for (int32_t k = 0; k < 3; ++k) {
        const SetupFileActorEntry& actor = setup.mSetup->mActors[k];
        EXPECT_EQ(actor.mVaskId, 4 + k);
        EXPECT_EQ(std::string(actor.mName.Chars()), "_" + squad[static_cast<size_t>(k)]);
        EXPECT_EQ(std::string(actor.mKit.GetFileName().Chars()), kits[k]);
        EXPECT_EQ(actor.mOwner, k == 0 ? KvLocalPlayerSlot() : -1);
        EXPECT_EQ(actor.mCampaignLoad, 0);
        EXPECT_EQ(std::string(actor.mFile.GetFileName().Chars()).rfind("recruit_", 0), 0u);
    }
    ASSERT_EQ(setup.mSetup->mTeams.GetCount(), 1);
    EXPECT_EQ(setup.mSetup->mTeams[0].mActorIds.GetCount(), 3);
    const std::string hint = Text({"LOADING", "RANDOMTEXTBOX", "RANDOMTEXT"});
    EXPECT_TRUE(hint.rfind("Keep your fire team", 0) == 0 || hint.rfind("Move from cover", 0) == 0) << hint;
    // The mission's state is heard a frame after the load that the loading screen's update ran.
    ASSERT_TRUE(mDriver->FramesUntil([this] { return gOruStateMgr->GetLevel3() == 6 && Open().empty(); }, 40))
        << mLog.Text();
    EXPECT_NE(gKvWorldScene, nullptr);
    // The squad chosen stands in the mission.
    std::set<std::string> fielded;
    for (int32_t id = 0; id <= 64; ++id) {
        if (const SimHuman* soldier = SoldierById(id); soldier && soldier->GetActorData()) {
            const KvString name = soldier->GetActorData()->mActorName;
            fielded.insert(name.Chars() ? name.Chars() : "");
        }
    }
    for (const std::string& member : squad) {
        EXPECT_EQ(fielded.count(member), 1u) << member << mLog.Text();
    }
    mDriver->Frame();
    mDriver->WritePng("menu_quick_mission_started");
}

TEST_F(MenuScreensGameTest, TheSavedGamesListTheSaveTheGameWroteAndLoadItThroughTheLoadingScreen) {
    ASSERT_NO_FATAL_FAILURE(StartShell());
    // A mission played, a soldier moved, the game saved there.
    gOruGameMgr->Reset(0);
    TsLoadMissionFile("hill_patrol.mis");
    ASSERT_NE(gKvWorldScene, nullptr) << mLog.Text();
    mDriver->Frame();
    const int32_t freshObjects = gKvWorldScene->mObjects.GetCount();
    SimHuman* soldier = FirstSoldier();
    ASSERT_NE(soldier, nullptr) << mLog.Text();
    const int32_t soldierId = soldier->GetId();
    const KvVector3 start = soldier->GetPosition();
    ASSERT_TRUE(soldier->TeleportTo(KvVector3(start.x + 1.5f, start.y - 1.0f, start.z))) << mLog.Text();
    const KvVector3 saved = soldier->GetPosition();
    ASSERT_NE(saved.x, start.x) << "moved off its start, which a fresh load would give back";
    ASSERT_TRUE(KvConsole::Get()->ExecuteText(false, "SaveGame first.sav"));
    ASSERT_FALSE(mRoot.Read("data/save/game/first.sav").empty()) << mLog.Text();
    // Beside it a checkpoint and a damaged save, neither of which is listed.
    mRoot.Write("data/save/game/checkpoint.sav", mRoot.Read("data/save/game/first.sav"));
    mRoot.Write("data/save/game/broken.sav", "not a save");
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"MAIN"}; }, 10))
        << mLog.Text();

    ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
    ASSERT_EQ(Open(), std::vector<std::string>{"QUICK_MISSION"});
    mLog.Clear();
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "SAVED_GAMES"})) << "a quick-mission save exists";
    ASSERT_EQ(Open(), std::vector<std::string>{"SAVED_GAMES"}) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("broken.sav")) << mLog.Text();
    mDriver->Frame();
    mDriver->WritePng("menu_saved_games");
    EXPECT_EQ(Leading(PanelEdge()), 'r') << std::hex << PanelEdge();
    auto* screen = dynamic_cast<SPLoadGame*>(mDriver->Find({"SAVED_GAMES"}));
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetEntries().size(), 1u);
    KvWString title = screen->GetEntries()[0].mHeader.mTitle;
    title.MakeUpper();
    EXPECT_EQ(Text({"SAVED_GAMES", "BOX", "SAVE_LIST", "SAVE0"}), title.ToKvString().Chars());
    EXPECT_EQ(Text({"SAVED_GAMES", "BOX", "TEXT"}), title.ToKvString().Chars()) << "the newest selected";
    EXPECT_GT(Glyphs({"SAVED_GAMES", "BOX", "SAVE_LIST", "SAVE0"}), 20);
    EXPECT_TRUE(Enabled({"SAVED_GAMES", "DELETE"}));

    // BACK returns to the quick mission, and it leads here again.
    ASSERT_TRUE(mDriver->Click({"SAVED_GAMES", "BACK"}));
    ASSERT_EQ(Open(), std::vector<std::string>{"QUICK_MISSION"});
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "SAVED_GAMES"}));
    ASSERT_EQ(Open(), std::vector<std::string>{"SAVED_GAMES"});

    // The load goes ahead for the save chosen through the loading screen: its mission locked, its
    // world loaded, the save read into it, and the mission runs on from where it was saved.
    const uint32_t loads = gOruStateMgr->GetLoadCount();
    mLog.Clear();
    // What ACCEPT does, here between two frames, so the frame that shows the loading screen is
    // the one read back.
    screen->Accept();
    ASSERT_EQ(Open(), std::vector<std::string>{"LOADING"});
    mDriver->Frame();
    EXPECT_EQ(Text({"LOADING", "MISSION"}), "HILL PATROL");
    // On the display before the load: the title and the hint drawn, the frame from the sample
    // atlas (its title's left piece red, the upper side block yellow).
    EXPECT_EQ(gOruStateMgr->GetLoadCount(), loads) << "the save waits for the screen to show";
    mDriver->WritePng("menu_saved_game_loading");
    EXPECT_GT(Glyphs({"LOADING", "MISSION"}), 20) << "the title drawn";
    EXPECT_GT(Glyphs({"LOADING", "RANDOMTEXTBOX", "RANDOMTEXT"}), 20) << "the hint drawn";
    EXPECT_EQ(Leading(mDriver->Pixel(100, 10)), 'r') << std::hex << mDriver->Pixel(100, 10);
    const uint32_t side = mDriver->Pixel(100, 100);
    EXPECT_TRUE((side >> 16 & 0xFF) > 0x80 && (side >> 8 & 0xFF) > 0x80 && (side & 0xFF) < 0x60)
        << std::hex << side;
    EXPECT_EQ(mDriver->Pixel(450, 300), 0x404040u) << "opaque: nothing of the menu or the old mission shows";
    ASSERT_TRUE(mDriver->FramesUntil([] { return gOruStateMgr->GetLevel3() == 6; }, 40)) << mLog.Text();
    EXPECT_EQ(gOruStateMgr->GetLoadCount(), loads + 1) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("Could not load mission")) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("first.sav")) << "read without a complaint" << mLog.Text();
    EXPECT_EQ(gIOruDataMgr->GetCurrentMissionFileName(), KvString("hill_patrol.mis"));
    ASSERT_NE(gKvWorldScene, nullptr) << "the mission's world loaded" << mLog.Text();
    SimHuman* loaded = SoldierById(soldierId);
    ASSERT_NE(loaded, nullptr) << mLog.Text();
    EXPECT_EQ(loaded->GetPosition().x, saved.x);
    EXPECT_EQ(loaded->GetPosition().y, saved.y);
    for (int i = 0; i < 5; ++i) {
        mDriver->Frame();
    }
    EXPECT_TRUE(Open().empty()) << "every screen closed for the mission";
    EXPECT_EQ(gOruStateMgr->GetLevel3(), 6u) << "the mission runs on";
    mDriver->WritePng("menu_saved_game_loaded");
    // The load sets the soldiers up more than once (the mission's, the save tried on them, the
    // game put back, the save's own): each shows one body, and none left behind by an earlier
    // set-up stands unposed and black at the map's origin, in the player's face.
    for (int32_t id = 0; id <= 64; ++id) {
        if (SimHuman* member = SoldierById(id)) {
            EXPECT_EQ(BodiesNamedAs(*member), 1) << id;
        }
    }
    EXPECT_EQ(gKvWorldScene->mObjects.GetCount(), freshObjects);
    EXPECT_LT(BlackPixels(), 200) << "no black silhouette";
}

TEST_F(MenuScreensGameTest, ASaveRefusedInTheMissionLeavesEverySoldierHisOneBodyInHisRoom) {
    ASSERT_NO_FATAL_FAILURE(StartShell());
    gOruGameMgr->Reset(0);
    TsLoadMissionFile("hill_patrol.mis");
    ASSERT_NE(gKvWorldScene, nullptr) << mLog.Text();
    // One soldier three metres before the view, which looks out from the map's origin.
    SimHuman* shown = FirstSoldier();
    ASSERT_NE(shown, nullptr) << mLog.Text();
    ASSERT_TRUE(shown->TeleportTo(KvVector3(3.0f, 0.0f, shown->GetPosition().z))) << mLog.Text();
    for (int i = 0; i < 5; ++i) {
        mDriver->Frame();
    }
    const int32_t objects = gKvWorldScene->mObjects.GetCount();
    std::map<int32_t, float> heights;
    for (int32_t id = 0; id <= 64; ++id) {
        if (SimHuman* member = SoldierById(id)) {
            heights[id] = BodyHeight(*member);
            ASSERT_GT(heights[id], 1.0f) << id;
        }
    }
    const std::vector<uint32_t> before = Shown();
    mDriver->WritePng("refused_save_before");
    ASSERT_TRUE(KvConsole::Get()->ExecuteText(false, "SaveGame whole.sav"));
    const std::string whole = mRoot.Read("data/save/game/whole.sav");
    ASSERT_GT(whole.size(), 100u) << mLog.Text();
    // Whole up to its last soldier's record: tried on the running soldiers, refused, and the
    // running game put back on them.
    mRoot.Write("data/save/game/cut.sav", whole.substr(0, whole.size() - 40));
    mLog.Clear();
    KvConsole::Get()->ExecuteText(false, "LoadGame cut.sav");
    EXPECT_TRUE(mLog.Contains("Could not read stream")) << mLog.Text();
    for (int i = 0; i < 5; ++i) {
        mDriver->Frame();
    }
    mDriver->WritePng("refused_save_mission");
    int32_t soldiers = 0;
    for (int32_t id = 0; id <= 64; ++id) {
        if (SimHuman* member = SoldierById(id)) {
            ++soldiers;
            EXPECT_EQ(BodiesNamedAs(*member), 1) << id;
            const auto* body = dynamic_cast<const KvWorldObject*>(member->GetModel());
            ASSERT_NE(body, nullptr) << id;
            EXPECT_NE(body->GetRoom(), nullptr) << id << ": drawn in his room";
            EXPECT_NEAR(BodyHeight(*member), heights[id], 0.05f) << id << ": skinned once, as tall as he was";
        }
    }
    EXPECT_GT(soldiers, 0);
    EXPECT_EQ(gKvWorldScene->mObjects.GetCount(), objects);
    EXPECT_LT(BlackPixels(), 200) << "no black silhouette";
    EXPECT_LT(ChangedAboutTheMiddle(before), kFewPixels) << "the soldier where he stood, at his size";

    // The whole save then loads over it: the soldiers it makes stand as they were saved.
    mLog.Clear();
    KvConsole::Get()->ExecuteText(false, "LoadGame whole.sav");
    for (int i = 0; i < 5; ++i) {
        mDriver->Frame();
    }
    mDriver->WritePng("refused_save_then_whole");
    EXPECT_FALSE(mLog.Contains("Could not read stream")) << mLog.Text();
    for (const auto& [id, height] : heights) {
        SimHuman* member = SoldierById(id);
        ASSERT_NE(member, nullptr) << id << mLog.Text();
        EXPECT_EQ(BodiesNamedAs(*member), 1) << id;
        EXPECT_NEAR(BodyHeight(*member), height, 0.05f) << id;
    }
    EXPECT_EQ(gKvWorldScene->mObjects.GetCount(), objects);
    EXPECT_LT(ChangedAboutTheMiddle(before), kFewPixels) << "the saved soldier where he was saved";
}

// The yard played from the menu to its debriefing and back, twice: won by its script, then
// ended lost.
class AfterActionGameTest : public MenuScreensGameTest {
protected:
    // From the choice of mission (its row) through the briefing: the loading screen shows the
    // mission until it runs; with a title, the loading screen's first frame is looked at.
    void PlayFromQuickMission(const char* row, const char* title = nullptr) {
        ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BOX", "MISSION_LIST", row}));
        ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "ACCEPT"}));
        ASSERT_TRUE(
            mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"SINGLE_BRIEFING"}; }, 5))
            << mLog.Text();
        ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "CONTINUE"}));
        if (title) {
            // The frame the click ended on: the sample atlas's frame (its title's left piece red,
            // the upper side block yellow), the mission's title and a hint drawn.
            ASSERT_EQ(Open(), std::vector<std::string>{"LOADING"}) << mLog.Text();
            EXPECT_LT(gOruStateMgr->GetLevel3(), 6u);
            mDriver->WritePng(std::string(title) == "TRAINING YARD" ? "after_action_loading"
                                                                    : "river_crossing_loading");
            EXPECT_EQ(Text({"LOADING", "MISSION"}), title);
            EXPECT_GT(Glyphs({"LOADING", "MISSION"}), 20) << "the title drawn";
            EXPECT_FALSE(Text({"LOADING", "RANDOMTEXTBOX", "RANDOMTEXT"}).empty());
            EXPECT_GT(Glyphs({"LOADING", "RANDOMTEXTBOX", "RANDOMTEXT"}), 20) << "the hint drawn";
            EXPECT_EQ(Leading(mDriver->Pixel(100, 10)), 'r') << std::hex << mDriver->Pixel(100, 10);
            const uint32_t side = mDriver->Pixel(100, 100);
            EXPECT_TRUE((side >> 16 & 0xFF) > 0x80 && (side >> 8 & 0xFF) > 0x80 && (side & 0xFF) < 0x60)
                << std::hex << side;
        }
        for (int32_t frame = 0; frame < 40 && gOruStateMgr->GetLevel3() != 6; ++frame) {
            ASSERT_EQ(Open(), std::vector<std::string>{"LOADING"}) << frame << mLog.Text();
            mDriver->Frame();
        }
        ASSERT_EQ(gOruStateMgr->GetLevel3(), 6u) << mLog.Text();
        ASSERT_TRUE(mDriver->FramesUntil([this] { return Open().empty(); }, 5));
    }
    std::vector<SimHuman*> Soldiers() const {
        std::vector<SimHuman*> soldiers;
        for (int32_t id = 0; id <= 64; ++id) {
            if (SimHuman* soldier = SoldierById(id)) {
                soldiers.push_back(soldier);
            }
        }
        return soldiers;
    }
    // The debriefing's panel colour: red and blue over little green.
    static bool IsDebriefingTint(uint32_t rgb) {
        const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
        return r > 2 * g && b > 2 * g && b > r;
    }
    // The music's pitch as its rising zero crossings over half a second tell, once its fade in is
    // nearly done, with the game stepped beside the device.
    double HeardPitch(double* level) {
        PlatAudioDevice& mixer = *KvSoundMgrPC::Instance().GetDevice();
        for (int32_t step = 0; step < 18; ++step) {
            mClock.AdvanceMs(100);
            gOruGameMgr->Update();
            TsRenderLoopback(mixer, static_cast<size_t>(kTsLoopbackRate / 10));
        }
        const auto frames = static_cast<size_t>(kTsLoopbackRate / 2);
        const std::vector<float> mixed = TsRenderLoopback(mixer, frames);
        *level = TsLevels(mixed, 0, frames).left;
        return RisingCrossings(mixed, 2) / 0.5;
    }
    // A wave file's pitch the same way: 8-bit samples round 128, one channel.
    double FilePitch(const char* name) const {
        std::ifstream in(mRoot.Path() + "/data/sound/" + name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> samples;
        for (size_t i = 44; i < bytes.size(); ++i) {
            samples.push_back((static_cast<float>(static_cast<uint8_t>(bytes[i])) - 128.0f) / 128.0f);
        }
        return RisingCrossings(samples, 1) / (static_cast<double>(samples.size()) / 11025.0);
    }
    static double RisingCrossings(const std::vector<float>& samples, size_t stride) {
        int32_t count = 0;
        for (size_t i = stride; i < samples.size(); i += stride) {
            count += samples[i - stride] < 0.0f && samples[i] >= 0.0f ? 1 : 0;
        }
        return count;
    }
    std::string ReadReport() const {
        std::ifstream in(mRoot.Path() + "/spmissionstats.htm", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static std::string BestTimesFile(const std::string& root) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.path().filename() == "best_times.xml") {
                std::ifstream in(entry.path());
                return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        }
        return "";
    }
    // Outlive the game, whose soldiers point at them.
    PersistentActor mRecords[5];
};

TEST_F(AfterActionGameTest, TheYardWonShowsItsDebriefingWithVictoryMusicAndEndedLostShowsLost) {
    ASSERT_NO_FATAL_FAILURE(StartShell());
    // A journal recorded for the replay, whose close makes the replay available afterwards.
    gOruStateMgr->GetOruOptions()->mRecordGame = 1;
    const std::string bestBefore = BestTimesFile(mRoot.Path());
    ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
    ASSERT_NO_FATAL_FAILURE(PlayFromQuickMission("MISSION_1", "TRAINING YARD"));

    // The yard's own fire team and the squad the briefing sent, each soldier a campaign soldier
    // with twenty kills behind him, walk into the start zone: the script's first objective, and
    // its win three seconds later.
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_EQ(soldiers.size(), 5u) << "the yard's two and the briefing's three" << mLog.Text();
    for (size_t i = 0; i < soldiers.size(); ++i) {
        mRecords[i].mKills = 20;
        soldiers[i]->mCampaignRecord = &mRecords[i];
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(-7.0f - static_cast<float>(i), -7.0f, 0.0f)));
    }
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"AFTER_ACTION"}; }, 400))
        << mLog.Text();
    mDriver->Frame();
    mDriver->WritePng("after_action_won");
    EXPECT_TRUE(IsDebriefingTint(PanelEdge())) << std::hex << PanelEdge();
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"}), TableText(595));
    EXPECT_GT(Glyphs({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"}), 20) << "the result drawn";
    EXPECT_EQ(Text({"AFTER_ACTION", "MISSIONNAME"}), TableText(448) + "Training Yard");
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "OBJS0"}), "Open the gate");
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "OBJSTATE0"}), TableText(376)) << "done";
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "OBJS1"}), "Reach the yard");
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "OBJSTATE1"}), TableText(375)) << "open";
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "OBJS2"}), "");
    const std::string elapsed = Text({"AFTER_ACTION", "INFO_BOX", "ELAPSEDTIME"});
    EXPECT_EQ(elapsed.rfind(TableText(436) + "00:0", 0), 0u) << elapsed;
    EXPECT_GT(Glyphs({"AFTER_ACTION", "INFO_BOX", "ELAPSEDTIME"}), 20);
    KvString player;
    gOruStateMgr->GetOruOptions()->GetPlayerName(player);
    EXPECT_EQ(Text({"AFTER_ACTION", "INFO_BOX", "FASTESTPLAYER"}), TableText(450) + player.Chars())
        << "the first win holds the best time";
    EXPECT_TRUE(Enabled({"AFTER_ACTION", "CONTINUE"}));
    EXPECT_TRUE(Enabled({"AFTER_ACTION", "SAVE"})) << "the mission's journal is closed and whole";
    EXPECT_TRUE(Enabled({"AFTER_ACTION", "VIEW"}));
    // The player's fire team in the soldier rows, with this mission's figures, drawn; a quick
    // mission has no career to toggle to.
    const std::string leader = Text({"AFTER_ACTION", "SOLDIER_BOX", "ACTOR_NAME0"});
    EXPECT_FALSE(leader.empty()) << mLog.Text();
    EXPECT_GT(Glyphs({"AFTER_ACTION", "SOLDIER_BOX", "ACTOR_NAME0"}), 20) << "the name drawn";
    EXPECT_EQ(Text({"AFTER_ACTION", "SOLDIER_BOX", "STATUS_VALUE0"}), TableText(96));
    EXPECT_EQ(Text({"AFTER_ACTION", "SOLDIER_BOX", "MISSIONCOUNT_VALUE0"}), "1");
    EXPECT_EQ(Text({"AFTER_ACTION", "SOLDIER_BOX", "HITSTATS_VALUE0"}), "0/0/0%");
    EXPECT_GT(Glyphs({"AFTER_ACTION", "SOLDIER_BOX", "HITSTATS_VALUE0"}), 20);
    EXPECT_FALSE(Text({"AFTER_ACTION", "SOLDIER_BOX", "ACTOR_NAME2"}).empty());
    EXPECT_FALSE(Enabled({"AFTER_ACTION", "SOLDIER_BOX", "STATS_TOGGLE"}));
    // The report in the game's folder names every soldier of the mission, the squad among them.
    const std::string report = ReadReport();
    EXPECT_EQ(report.rfind("<HTML>\r\n", 0), 0u) << report;
    EXPECT_NE(report.find(") (Training Yard)</CAPTION>\r\n"), std::string::npos) << report;
    for (SimHuman* soldier : soldiers) {
        const std::string name = soldier->GetControllerName().Chars();
        EXPECT_FALSE(name.empty());
        EXPECT_NE(report.find("<TD>" + name + "</TD>\r\n"), std::string::npos) << name << "\n" << report;
    }
    for (const char* row : {"ACTOR_NAME0", "ACTOR_NAME1", "ACTOR_NAME2"}) {
        const std::string member = Text({"AFTER_ACTION", "SOLDIER_BOX", row});
        EXPECT_NE(report.find(member + "</TD>\r\n<TD>"), std::string::npos) << member << "\n" << report;
    }
    // Each campaign soldier's kill medal, once, though the screen is shown again; the best time
    // reaches its file as the screen goes, and only then.
    EXPECT_EQ(gOruRulesMgr->GetTripleCount(), soldiers.size()) << mLog.Text();
    EXPECT_EQ(BestTimesFile(mRoot.Path()), bestBefore);
    gOruUIMgr->GetRootContainer()->CloseScreenByName("AFTER_ACTION");
    const std::string best = BestTimesFile(mRoot.Path());
    EXPECT_NE(best.find("filename = \"training_yard.mis\""), std::string::npos) << best;
    EXPECT_NE(best.find(std::string("player = \"") + player.Chars()), std::string::npos) << best;
    gOruUIMgr->GetRootContainer()->OpenScreenByName("AFTER_ACTION");
    mDriver->Frame();
    EXPECT_EQ(gOruRulesMgr->GetTripleCount(), soldiers.size());

    // The victory music, heard: the pitch of its file.
    const SoundTrack* music = gOruSoundMgr->GetTracks().GetCurrent();
    ASSERT_NE(music, nullptr) << mLog.Text();
    EXPECT_EQ(std::string(music->GetName().Chars()), SPAfterAction::kVictoryMusic);
    double level = 0.0;
    const double pitch = HeardPitch(&level);
    EXPECT_GT(level, 0.05) << mLog.Text();
    EXPECT_NEAR(pitch, FilePitch(SPAfterAction::kVictoryMusic), 15.0);
    EXPECT_GT(std::abs(pitch - FilePitch(SPAfterAction::kLossMusic)), 100.0);

    // CONTINUE: back to the choice of mission; the best time was written once.
    ASSERT_TRUE(mDriver->Click({"AFTER_ACTION", "CONTINUE"}));
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"QUICK_MISSION"}; }, 5))
        << mLog.Text();
    EXPECT_EQ(BestTimesFile(mRoot.Path()), best);

    // The yard again, ended lost: the debriefing says so to the loss music, and keeps the best
    // time the win set.
    ASSERT_NO_FATAL_FAILURE(PlayFromQuickMission("MISSION_1"));
    KvGameMessage* result = KvGameMessage::Create(kMsgID_MissionResult);
    result->AddInt(2);
    result->AddInt(-1);
    result->AddStr("");
    KvPostToLocalPlayer(result);
    KvGameMessage* ended = KvGameMessage::Create(kMsgID_StateChangeRequest);
    ended->AddULong((gOruStateMgr->GetState() & 0x00FFFFFFu) | 0x07000000u);
    KvPostToLocalPlayer(ended);
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"AFTER_ACTION"}; }, 10))
        << mLog.Text();
    mDriver->Frame();
    mDriver->WritePng("after_action_lost");
    EXPECT_TRUE(IsDebriefingTint(PanelEdge())) << std::hex << PanelEdge();
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"}), TableText(596));
    EXPECT_GT(Glyphs({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"}), 20);
    EXPECT_EQ(Text({"AFTER_ACTION", "INFO_BOX", "FASTESTPLAYER"}), TableText(450) + player.Chars());
    music = gOruSoundMgr->GetTracks().GetCurrent();
    ASSERT_NE(music, nullptr) << mLog.Text();
    EXPECT_EQ(std::string(music->GetName().Chars()), SPAfterAction::kLossMusic);
    EXPECT_NEAR(HeardPitch(&level), FilePitch(SPAfterAction::kLossMusic), 15.0);
    EXPECT_GT(level, 0.05);
    ASSERT_TRUE(mDriver->Click({"AFTER_ACTION", "CONTINUE"}));
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"QUICK_MISSION"}; }, 5))
        << mLog.Text();
    EXPECT_EQ(BestTimesFile(mRoot.Path()), best) << "a loss records nothing";

    // Back on the menu, QUIT ends the game: the managers stop, and the game shuts down cleanly.
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BACK"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"MAIN"}; }, 5))
        << mLog.Text();
    ASSERT_TRUE(gOruGameMgr->IsRunning());
    ASSERT_TRUE(mDriver->Click({"MAIN", "QUIT"}));
    EXPECT_TRUE(mDriver->FramesUntil([] { return !gOruGameMgr->IsRunning(); }, 5)) << mLog.Text();
}

// The river crossing from the menu, twice: its squad left standing at the start loses when the
// script's five minutes run out; sent to the crossing in time, it wins. Each ending reaches the
// debriefing with its music and the report rewritten for it.
TEST_F(AfterActionGameTest, TheRiverCrossingLeftStandingIsLostAtFiveMinutesAndReachedInTimeIsWon) {
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
    ASSERT_EQ(Text({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_2"}), "Valley River Crossing");
    ASSERT_NO_FATAL_FAILURE(PlayFromQuickMission("MISSION_2", "VALLEY RIVER CROSSING"));
    ASSERT_EQ(Soldiers().size(), 5u) << "the crossing's fire team and the briefing's squad" << mLog.Text();
    // Five minutes are three thousand drawn frames and none of them is looked at: the mission is
    // drawn small so the test stays quick; the debriefing comes back at the menus' own size.
    ASSERT_TRUE(gIOruDisplayMgr->ApplyVideoSettings(320, 240));
    const std::string before = ReadReport();

    // Frames of 100 ms, the most the clock takes in one: nothing comes up before the timer runs
    // out, and the loss follows within the end's short countdown.
    int32_t frames = 0;
    int32_t firstShown = -1;
    for (; frames < 3200 && Open() != std::vector<std::string>{"AFTER_ACTION"}; ++frames) {
        mDriver->Frame(100);
        if (firstShown < 0 && !Open().empty()) {
            firstShown = frames;
        }
    }
    ASSERT_EQ(Open(), std::vector<std::string>{"AFTER_ACTION"}) << frames << mLog.Text();
    EXPECT_GE(firstShown, 2995) << "not before the five minutes";
    EXPECT_LT(frames, 3060) << "the end's countdown is a few seconds";
    mDriver->Frame();
    mDriver->WritePng("river_crossing_lost");
    EXPECT_TRUE(IsDebriefingTint(PanelEdge())) << std::hex << PanelEdge();
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"}), TableText(596));
    EXPECT_GT(Glyphs({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"}), 20) << "the result drawn";
    EXPECT_EQ(Text({"AFTER_ACTION", "MISSIONNAME"}), TableText(448) + "Valley River Crossing");
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "OBJS0"}), "Reach the crossing");
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "OBJSTATE0"}), TableText(377)) << "failed";
    const std::string elapsed = Text({"AFTER_ACTION", "INFO_BOX", "ELAPSEDTIME"});
    EXPECT_EQ(elapsed.rfind(TableText(436) + "05:0", 0), 0u) << elapsed;
    const SoundTrack* music = gOruSoundMgr->GetTracks().GetCurrent();
    ASSERT_NE(music, nullptr) << mLog.Text();
    EXPECT_EQ(std::string(music->GetName().Chars()), SPAfterAction::kLossMusic);
    double level = 0.0;
    EXPECT_NEAR(HeardPitch(&level), FilePitch(SPAfterAction::kLossMusic), 15.0);
    EXPECT_GT(level, 0.05);
    std::string report = ReadReport();
    EXPECT_NE(report, before);
    EXPECT_NE(report.find(") (Valley River Crossing)</CAPTION>\r\n"), std::string::npos) << report;
    for (const char* row : {"ACTOR_NAME0", "ACTOR_NAME1", "ACTOR_NAME2"}) {
        const std::string member = Text({"AFTER_ACTION", "SOLDIER_BOX", row});
        EXPECT_FALSE(member.empty());
        EXPECT_NE(report.find(member + "</TD>\r\n<TD>"), std::string::npos) << member << "\n" << report;
    }
    ASSERT_TRUE(mDriver->Click({"AFTER_ACTION", "CONTINUE"}));
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"QUICK_MISSION"}; }, 5))
        << mLog.Text();

    // Again, the fire team and the squad sent down the road to the crossing twenty seconds in: won,
    // the timer stopped.
    ASSERT_NO_FATAL_FAILURE(PlayFromQuickMission("MISSION_2"));
    ASSERT_TRUE(gIOruDisplayMgr->ApplyVideoSettings(320, 240));
    for (int32_t frame = 0; frame < 200; ++frame) {
        mDriver->Frame(100);
    }
    ASSERT_TRUE(Open().empty()) << "still running twenty seconds in";
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_EQ(soldiers.size(), 5u);
    for (size_t i = 0; i < soldiers.size(); ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(30.5f + 0.7f * static_cast<float>(i), 0.0f, 0.0f)));
    }
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"AFTER_ACTION"}; }, 400))
        << mLog.Text();
    mDriver->Frame();
    mDriver->WritePng("river_crossing_won");
    EXPECT_TRUE(IsDebriefingTint(PanelEdge())) << std::hex << PanelEdge();
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"}), TableText(595));
    EXPECT_GT(Glyphs({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"}), 20);
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "OBJSTATE0"}), TableText(376)) << "done";
    EXPECT_EQ(Text({"AFTER_ACTION", "INFO_BOX", "ELAPSEDTIME"}).rfind(TableText(436) + "00:2", 0), 0u)
        << Text({"AFTER_ACTION", "INFO_BOX", "ELAPSEDTIME"});
    music = gOruSoundMgr->GetTracks().GetCurrent();
    ASSERT_NE(music, nullptr) << mLog.Text();
    EXPECT_EQ(std::string(music->GetName().Chars()), SPAfterAction::kVictoryMusic);
    EXPECT_NEAR(HeardPitch(&level), FilePitch(SPAfterAction::kVictoryMusic), 15.0);
    EXPECT_GT(level, 0.05);
    const std::string won = ReadReport();
    EXPECT_NE(won, report) << "the won mission's report replaces the lost one's";
    EXPECT_NE(won.find(") (Valley River Crossing)</CAPTION>\r\n"), std::string::npos) << won;
    for (SimHuman* soldier : soldiers) {
        const std::string name = soldier->GetControllerName().Chars();
        EXPECT_NE(won.find("<TD>" + name + "</TD>\r\n"), std::string::npos) << name << "\n" << won;
    }
    ASSERT_TRUE(mDriver->Click({"AFTER_ACTION", "CONTINUE"}));
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"QUICK_MISSION"}; }, 5))
        << mLog.Text();
}

// A campaign of the sample mod begun in NEW_CAMPAIGN wins its first mission, the training yard:
// the debriefing offers the career view, CONTINUE commits the squad's mission into the state
// file, and the hill patrol's briefing shows the same three soldiers with one mission each.
TEST_F(AfterActionGameTest, ANewCampaignsFirstWinIsCommittedAndTheNextBriefingShowsTheSameSquad) {
    KvModsSystem* mods = GetModsSystem();
    ASSERT_NE(mods, nullptr);
    mods->EnableModByName(KvString("sample_campaign"));
    mods->SortByOrder();
    ASSERT_NO_FATAL_FAILURE(StartShell());
    const auto reach = [this](const char* name) {
        return mDriver->FramesUntil([this, name] { return Open() == std::vector<std::string>{name}; }, 10);
    };
    ASSERT_TRUE(mDriver->Click({"MAIN", "CAMPAIGN"}));
    ASSERT_TRUE(reach("SINGLE_SETUP")) << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"SINGLE_SETUP", "BOX", "NEW_CAMPAIGN"}));
    ASSERT_TRUE(reach("NEW_CAMPAIGN")) << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"NEW_CAMPAIGN", "ACCEPT"}));
    ASSERT_TRUE(reach("SINGLE_BRIEFING")) << mLog.Text();
    const std::vector<std::string> team = {
        Text({"SINGLE_BRIEFING", "DETAILBOX", "TEAM_VIEW", "ACTOR_NAME0"}),
        Text({"SINGLE_BRIEFING", "DETAILBOX", "TEAM_VIEW", "ACTOR_NAME1"}),
        Text({"SINGLE_BRIEFING", "DETAILBOX", "TEAM_VIEW", "ACTOR_NAME2"})};
    for (const std::string& name : team) {
        ASSERT_FALSE(name.empty()) << mLog.Text();
    }

    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "CONTINUE"}));
    ASSERT_TRUE(mDriver->FramesUntil([] { return gOruStateMgr->GetLevel3() == 6; }, 60)) << mLog.Text();
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Open().empty(); }, 5));
    const std::vector<SimHuman*> soldiers = Soldiers();
    int32_t campaignSoldiers = 0;
    for (size_t i = 0; i < soldiers.size(); ++i) {
        campaignSoldiers += soldiers[i]->GetCampaignRecord() ? 1 : 0;
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(-7.0f - static_cast<float>(i), -7.0f, 0.0f)));
    }
    EXPECT_EQ(campaignSoldiers, 3) << "the briefing's squad, each with his place in the campaign";
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return Open() == std::vector<std::string>{"AFTER_ACTION"}; }, 400))
        << mLog.Text();
    mDriver->Frame();
    mDriver->WritePng("after_action_campaign_won");
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"}), TableText(595));
    ASSERT_TRUE(Enabled({"AFTER_ACTION", "SOLDIER_BOX", "STATS_TOGGLE"})) << "a campaign has careers";
    EXPECT_EQ(Text({"AFTER_ACTION", "SOLDIER_BOX", "STATS_TOGGLE"}), TableText(593));
    ASSERT_TRUE(mDriver->Click({"AFTER_ACTION", "SOLDIER_BOX", "STATS_TOGGLE"}));
    mDriver->Frame();
    EXPECT_EQ(Text({"AFTER_ACTION", "SOLDIER_BOX", "STATS_TOGGLE"}), TableText(594));
    for (int32_t r = 0; r < 3; ++r) {
        const std::string k = std::to_string(r);
        EXPECT_EQ(Text({"AFTER_ACTION", "SOLDIER_BOX", ("ACTOR_NAME" + k).c_str()}), team[r]);
        EXPECT_EQ(Text({"AFTER_ACTION", "SOLDIER_BOX", ("MISSIONCOUNT_VALUE" + k).c_str()}), "1")
            << "no mission before this one";
    }
    CampaignStateFile* state = gIOruDataMgr->GetCurrentCampaignState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->mMissionIndex, 0);

    ASSERT_TRUE(mDriver->Click({"AFTER_ACTION", "CONTINUE"}));
    ASSERT_TRUE(mDriver->FramesUntil(
        [this] {
            return Open() == std::vector<std::string>{"SINGLE_BRIEFING"} &&
                   Text({"SINGLE_BRIEFING", "SUBTITLE"}) == "Hill Patrol";
        },
        20))
        << Text({"SINGLE_BRIEFING", "SUBTITLE"}) << mLog.Text();
    mDriver->Frame();
    mDriver->WritePng("campaign_second_briefing");
    EXPECT_EQ(gIOruDataMgr->GetCurrentMissionFileName(), KvString("hill_patrol.mis"));
    EXPECT_EQ(state->mMissionIndex, 1);
    for (int32_t r = 0; r < 3; ++r) {
        const std::string k = std::to_string(r);
        EXPECT_EQ(Text({"SINGLE_BRIEFING", "DETAILBOX", "TEAM_VIEW", ("ACTOR_NAME" + k).c_str()}), team[r]);
        EXPECT_EQ(Text({"SINGLE_BRIEFING", "DETAILBOX", "TEAM_VIEW", ("MISSIONCOUNT_VALUE" + k).c_str()}),
                  "1");
    }
    // The state file in the mod's save folder reads back moved on, its squad one mission older.
    const std::string written = mRoot.Read("mods/sample_campaign/save/game/campaign.csf");
    ASSERT_FALSE(written.empty()) << mLog.Text();
    CampaignStateFile back;
    KvBinaryReader in(reinterpret_cast<const uint8_t*>(written.data()), written.size(), "campaign.csf");
    ASSERT_TRUE(back.ReadBin(in, true)) << mLog.Text();
    EXPECT_EQ(back.mMissionIndex, 1);
    ASSERT_GE(back.mHistory.GetCount(), 2);
    for (const PersistentActor& place : back.mHistory[1].mActors) {
        EXPECT_EQ(place.mMissions, 1);
    }
}

} // namespace
