// The intro's movies and the replays as a player meets them: the start-up movies play from the
// game folder and keys skip them to the menu; the training yard is played to its debriefing,
// saved as a replay under a typed name, found in the replay list, played back through the
// loading screen and deleted.
#include <SDL2/SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "objects/human/sim_human.h"
#include "sound/device/sound_mgr_pc.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/platform/loopback_audio.h"
#include "testsupport/platform/sdl_events.h"
#include "tools/sample_movies/sample_movies.h"
#include "ui/framework/root_container.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/intro_movie.h"
#include "ui/screens/replay_menu.h"
#include "ui/screens/sp_after_action.h"

namespace {

// The start-up movies, each of one colour: red, green, blue; the first with a tone.
struct ReplayGameMovie {
    const char* name;
    uint32_t rgb;
    double tone;
};
constexpr ReplayGameMovie kReplayGameMovies[] = {
    {UIIntroMovie::kFirstMovie, 0xC02020u, 440.0},
    {UIIntroMovie::kSecondMovie, 0x20C020u, 0.0},
    {UIIntroMovie::kLastMovie, 0x2020C0u, 0.0},
};

class ReplayGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        // Two seconds of each colour, lossless, in the game folder's movies.
        for (const ReplayGameMovie& movie : kReplayGameMovies) {
            SampleMovieSpec spec;
            for (int i = 0; i < 16; ++i) {
                spec.frames.push_back(SampleMovieSolid(spec.width, spec.height, movie.rgb));
            }
            spec.toneHertz = movie.tone;
            std::string error;
            ASSERT_TRUE(WriteSampleMovie(mRoot.File(std::string("data/movies/") + movie.name), spec, &error))
                << error;
        }
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mDriver = std::make_unique<TsScreenDriver>(mClock);
        ASSERT_TRUE(mDriver->IsReady());
    }
    std::vector<std::string> Open() const { return mDriver->OpenScreens(); }
    bool Only(const char* screen) const { return Open() == std::vector<std::string>{screen}; }
    std::string Text(std::initializer_list<const char*> path) const {
        return TsScreenDriver::TextOf(mDriver->Find(path));
    }
    bool Enabled(std::initializer_list<const char*> path) const {
        const KvComponent* c = mDriver->Find(path);
        return c && c->HasState(KvComponent::kEnabled);
    }
    int32_t Glyphs(std::initializer_list<const char*> path) const {
        const KvComponent* c = mDriver->Find(path);
        return c ? mDriver->CountPixels(static_cast<uint32_t>(c->GetX()), static_cast<uint32_t>(c->GetY()),
                                        static_cast<uint32_t>(c->GetX() + c->GetWidth()),
                                        static_cast<uint32_t>(c->GetY() + c->GetHeight()), 0xFFFFFFu)
                 : 0;
    }
    // Within a few steps of the colour: the movie's pictures are lossless, its conversion not.
    static bool Near(uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16}) {
            const int da = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
            if (da > 8 || da < -8) {
                return false;
            }
        }
        return true;
    }
    // The middle of the screen and its corners all show the colour.
    bool Shows(uint32_t rgb) const {
        for (const auto& [x, y] : {std::pair{320u, 240u}, std::pair{5u, 5u}, std::pair{634u, 474u}}) {
            if (!Near(mDriver->Pixel(x, y), rgb)) {
                return false;
            }
        }
        return true;
    }
    std::vector<SimHuman*> Soldiers() const {
        std::vector<SimHuman*> soldiers;
        for (int32_t id = 0; id <= 64; ++id) {
            if (auto* soldier = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id))) {
                soldiers.push_back(soldier);
            }
        }
        return soldiers;
    }
    // The space bar, down and up, a frame each.
    void Space() {
        TsPushSdlKeyOfLayout(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
        mDriver->Frame();
        TsPushSdlKeyOfLayout(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
        mDriver->Frame();
    }
    std::string ReplayFolder() const { return mRoot.File("data/save/replay"); }
    bool ReplayExists(const char* name) const { return std::filesystem::exists(ReplayFolder() + "/" + name); }

    std::unique_ptr<TsScreenDriver> mDriver;
};

TEST_F(ReplayGameTest, TheIntroPlaysItsMoviesThenTheYardIsSavedAsAReplayPlayedBackAndDeleted) {
    // The start-up: the first movie over the whole screen, the arrow hidden, its tone heard.
    gOruStateMgr->GetOruOptions()->mRecordGame = 1;
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return Only("INTRO_MOVIE") && Shows(kReplayGameMovies[0].rgb); }, 40))
        << std::hex << mDriver->Pixel(320, 240) << mLog.Text();
    mDriver->WritePng("replay_intro_first");
    EXPECT_FALSE(gOruUIMgr->IsCursorVisible()) << "no arrow over the movie";
    const std::vector<float> heard =
        TsRenderLoopback(*KvSoundMgrPC::Instance().GetDevice(), kTsLoopbackRate / 5);
    EXPECT_GT(TsLevels(heard, heard.size() / 4, heard.size() / 2).left, 0.05) << "the movie's tone";
    // A key skips to the next movie, and the next; a key on the last leads to the menu.
    for (size_t next = 1; next < 3; ++next) {
        Space();
        ASSERT_TRUE(mDriver->FramesUntil([&] { return Shows(kReplayGameMovies[next].rgb); }, 40))
            << next << " " << std::hex << mDriver->Pixel(320, 240) << mLog.Text();
        EXPECT_TRUE(Only("INTRO_MOVIE"));
    }
    mDriver->WritePng("replay_intro_last");
    Space();
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("MAIN"); }, 10)) << mLog.Text();
    EXPECT_TRUE(gOruUIMgr->IsCursorVisible());
    EXPECT_EQ(gOruStateMgr->GetState(), kGameState_Shell);
    EXPECT_FALSE(Enabled({"MAIN", "REPLAYS"})) << "no replay yet";

    // The yard from the quick mission: the fire team walks into the start zone and wins.
    ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_1"}));
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "ACCEPT"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("SINGLE_BRIEFING"); }, 5)) << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "CONTINUE"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return gOruStateMgr->GetLevel3() == 6 && Open().empty(); }, 60))
        << mLog.Text();
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    for (size_t i = 0; i < soldiers.size(); ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(-7.0f - static_cast<float>(i), -7.0f, 0.0f)));
    }
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("AFTER_ACTION"); }, 400)) << mLog.Text();
    ASSERT_TRUE(ReplayExists("defaultreplay.rpf")) << "the mission's journal" << mLog.Text();
    ASSERT_TRUE(Enabled({"AFTER_ACTION", "SAVE"}));

    // SAVE, the name typed, YES: the journal is the replay "patrol.rpf".
    ASSERT_TRUE(mDriver->Click({"AFTER_ACTION", "SAVE"}));
    ASSERT_EQ(Open().back(), "DIALOG_EDIT_LCD_SHORT") << mLog.Text();
    TsPushSdlText("Patrol");
    mDriver->Frame();
    mDriver->Frame();
    EXPECT_EQ(Text({"DIALOG_EDIT_LCD_SHORT", "EDIT"}), "Patrol");
    EXPECT_GT(Glyphs({"DIALOG_EDIT_LCD_SHORT", "EDIT"}), 20) << "the name drawn as it is typed";
    EXPECT_GT(Glyphs({"DIALOG_EDIT_LCD_SHORT", "TEXT1"}), 20) << "the question drawn";
    mDriver->WritePng("replay_name");
    ASSERT_TRUE(mDriver->Click({"DIALOG_EDIT_LCD_SHORT", "YES"}));
    EXPECT_TRUE(Only("AFTER_ACTION")) << mLog.Text();
    EXPECT_TRUE(ReplayExists("patrol.rpf")) << mLog.Text();
    EXPECT_FALSE(ReplayExists("defaultreplay.rpf"));
    EXPECT_FALSE(Enabled({"AFTER_ACTION", "SAVE"}));
    EXPECT_TRUE(Enabled({"AFTER_ACTION", "VIEW"}));

    // VIEW plays the saved replay through the loading screen and comes back to the debriefing as
    // it was: its result, the awards, SAVE still disabled.
    const std::string result = Text({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"});
    const size_t awards = gOruRulesMgr->GetTripleCount();
    ASSERT_TRUE(mDriver->Click({"AFTER_ACTION", "VIEW"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("LOADING"); }, 5)) << mLog.Text();
    ASSERT_TRUE(mDriver->FramesUntil(
        [] { return gOruStateMgr->GetLevel3() == 6 && gOruNetworkMgr->IsPlayingBack(); }, 60))
        << mLog.Text();
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("AFTER_ACTION"); }, 600)) << mLog.Text();
    mDriver->Frame();
    mDriver->WritePng("replay_viewed");
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"}), result);
    EXPECT_EQ(gOruRulesMgr->GetTripleCount(), awards);
    EXPECT_FALSE(Enabled({"AFTER_ACTION", "SAVE"}));
    EXPECT_TRUE(Enabled({"AFTER_ACTION", "VIEW"}));
    EXPECT_TRUE(ReplayExists("patrol.rpf"));
    EXPECT_FALSE(ReplayExists("defaultreplay.rpf")) << "nothing recorded over the replay";
    // Cut short in its game, its head reads and its body does not: watched again it comes back
    // to the debriefing, which says so and stays as it was.
    const std::string whole = mRoot.Read("data/save/replay/patrol.rpf");
    ASSERT_GT(whole.size(), 400u);
    mRoot.Write("data/save/replay/patrol.rpf", whole.substr(0, 400));
    ASSERT_TRUE(mDriver->Click({"AFTER_ACTION", "VIEW"}));
    ASSERT_TRUE(mDriver->FramesUntil(
        [this] {
            return Open() == std::vector<std::string>{"AFTER_ACTION", "DIALOG_INFO"};
        },
        100))
        << mLog.Text();
    EXPECT_TRUE(mLog.Contains("OruRootContainer: the replay patrol.rpf cannot be played")) << mLog.Text();
    EXPECT_NE(Text({"DIALOG_INFO", "TEXT1"}).find("PATROL"), std::string::npos);
    ASSERT_TRUE(mDriver->Click({"DIALOG_INFO", "OK"}));
    ASSERT_TRUE(Only("AFTER_ACTION")) << mLog.Text();
    EXPECT_EQ(Text({"AFTER_ACTION", "STATUS_BOX", "WINSTATUS"}), result);
    EXPECT_EQ(gOruRulesMgr->GetTripleCount(), awards);
    EXPECT_FALSE(Enabled({"AFTER_ACTION", "SAVE"}));
    EXPECT_TRUE(Enabled({"AFTER_ACTION", "VIEW"}));
    // The whole replay again, and beside it the one cut short.
    mRoot.Write("data/save/replay/patrol.rpf", whole);
    mRoot.Write("data/save/replay/broken.rpf", whole.substr(0, 400));

    // Back to the menu, whose REPLAYS now lead to the list.
    ASSERT_TRUE(mDriver->Click({"AFTER_ACTION", "CONTINUE"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("QUICK_MISSION"); }, 5)) << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BACK"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("MAIN"); }, 5)) << mLog.Text();
    EXPECT_TRUE(Enabled({"MAIN", "REPLAYS"}));
    ASSERT_TRUE(mDriver->Click({"MAIN", "REPLAYS"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("REPLAY"); }, 5)) << mLog.Text();
    mDriver->Frame();
    mDriver->WritePng("replay_list");
    const uint32_t edge = mDriver->Pixel(45, 240);
    EXPECT_TRUE((edge >> 16 & 0xFF) > 2 * (edge & 0xFF) && (edge >> 8 & 0xFF) > 2 * (edge & 0xFF))
        << std::hex << edge << ": the list's own colour";
    EXPECT_EQ(Text({"REPLAY", "BOX", "REPLAY0"}), "BROKEN");
    EXPECT_EQ(Text({"REPLAY", "BOX", "REPLAY1"}), "PATROL");
    EXPECT_GT(Glyphs({"REPLAY", "BOX", "REPLAY1"}), 20) << "its name drawn";
    EXPECT_EQ(Text({"REPLAY", "BOX", "REPLAY2"}), "");
    EXPECT_TRUE(Enabled({"REPLAY", "ACCEPT"}));
    ASSERT_TRUE(mDriver->Click({"REPLAY", "BOX", "REPLAY1"}));
    mLog.Clear();

    // ACCEPT: the loading screen shows the replay's box until the replay plays, which ends back
    // on the list.
    ASSERT_TRUE(mDriver->Click({"REPLAY", "ACCEPT"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("LOADING"); }, 5)) << mLog.Text();
    mDriver->WritePng("replay_loading");
    const KvComponent* replayBox = mDriver->Find({"LOADING", "REPLAYBOX"});
    ASSERT_NE(replayBox, nullptr);
    EXPECT_TRUE(replayBox->HasState(KvComponent::kVisible));
    ASSERT_TRUE(mDriver->FramesUntil(
        [] { return gOruStateMgr->GetLevel3() == 6 && gOruNetworkMgr->IsPlayingBack(); }, 60))
        << mLog.Text();
    EXPECT_EQ(gIOruDataMgr->GetCurrentMissionFileName(), KvString("training_yard.mis"));
    EXPECT_FALSE(ReplayExists("defaultreplay.rpf")) << "nothing recorded over the replay";
    ASSERT_TRUE(mDriver->FramesUntil([this] { return Only("REPLAY"); }, 600)) << mLog.Text();
    EXPECT_FALSE(gOruNetworkMgr->IsPlayingBack());
    EXPECT_FALSE(mLog.Contains("cannot be played")) << mLog.Text();

    // The damaged one loads its mission, fails to play and comes back to the list saying so.
    ASSERT_TRUE(mDriver->Click({"REPLAY", "BOX", "REPLAY0"}));
    ASSERT_TRUE(mDriver->Click({"REPLAY", "ACCEPT"}));
    ASSERT_TRUE(mDriver->FramesUntil(
        [this] {
            return Open() == std::vector<std::string>{"REPLAY", "DIALOG_INFO"};
        },
        100))
        << mLog.Text();
    EXPECT_TRUE(mLog.Contains("OruRootContainer: the replay broken.rpf cannot be played")) << mLog.Text();
    EXPECT_FALSE(gOruNetworkMgr->IsPlayingBack());
    mDriver->Frame();
    mDriver->WritePng("replay_damaged");
    const std::string told = Text({"DIALOG_INFO", "TEXT1"});
    EXPECT_NE(told.find("BROKEN"), std::string::npos) << told;
    EXPECT_GT(Glyphs({"DIALOG_INFO", "TEXT1"}), 20);
    ASSERT_TRUE(mDriver->Click({"DIALOG_INFO", "OK"}));
    ASSERT_TRUE(Only("REPLAY")) << mLog.Text();

    // DELETE, YES, twice: the replays are gone and nothing is left to play.
    for (const char* gone : {"broken.rpf", "patrol.rpf"}) {
        ASSERT_TRUE(mDriver->Click({"REPLAY", "DELETE"})) << gone;
        ASSERT_EQ(Open().back(), "DIALOG_YESNO_SM");
        ASSERT_TRUE(mDriver->Click({"DIALOG_YESNO_SM", "YES"}));
        EXPECT_TRUE(Only("REPLAY")) << mLog.Text();
        EXPECT_FALSE(ReplayExists(gone));
    }
    EXPECT_EQ(Text({"REPLAY", "BOX", "REPLAY0"}), "");
    EXPECT_FALSE(Enabled({"REPLAY", "ACCEPT"}));
    EXPECT_FALSE(Enabled({"REPLAY", "DELETE"}));
}

} // namespace
