// The lobby settings screen in the running game: a host started with "-server" off-screen, a
// scripted peer joined to it on the loopback, and the host's player working the screens with the
// pointer: from the pregame into the settings, a few options changed, "OK", and the server's rules
// apply them, every player hears the assignments and the screen hands back to the pregame.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/mission/mission_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "net/library/server.h"
#include "state/records/game_records.h"
#include "state/state_mgr.h"
#include "testsupport/game/game_copy.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/net/joining_peer.h"
#include "testsupport/platform/sdl_events.h"
#include "ui/controls/selector.h"
#include "ui/framework/component.h"
#include "ui/screens/mp_server_setup.h"

namespace {

using Names = std::vector<std::string>;

// The sample font's glyphs.
constexpr uint32_t kSsWhite = 0xFFFFFFu;

// Fixture for a host game with an optional peer. A test calls StartHost first, since Until runs
// its frames through mDriver, and JoinPeer after it, since that needs the host's server. The
// second test leaves the peer out.
class ServerSetupGameTest : public TsRunningGameTest {
protected:
    void TearDown() override {
        // Both helpers go before the base class takes its own part down, the peer first, so
        // neither is still alive during the base teardown.
        mPeer.reset();
        mDriver.reset();
        TsRunningGameTest::TearDown();
    }
    // Frames with a pause between them for the peer's packets, until `done`; bounded.
    template <class F> bool Until(F done) {
        // Each round runs a frame, serves the peer and only then asks `done`, so even a condition
        // that already holds costs one frame. After kTries rounds without success the answer is
        // false, which turns a hang into a failed assertion with the log attached.
        for (int tries = 0; tries < TsGameCopy::kTries; ++tries) {
            mDriver->Frame();
            // mPeer stays null until JoinPeer has run, and for the whole of a test without a peer;
            // the host's frames then run alone.
            if (mPeer) {
                mPeer->Update();
                mPeer->Poll();
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void StartHost() {
        TsCopySampleData(mRoot);
        EnterFolder();
        // A fatal assertion inside a helper only returns from that helper. This wrapper, used by
        // the tests around StartHost and JoinPeer too, makes the caller stop as well.
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen("-server"));
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        // Has to exist before the first Until, which dereferences it without a check.
        mDriver = std::make_unique<TsScreenDriver>(mClock);
        ASSERT_TRUE(mDriver->IsReady());
        // The list of open screens is compared whole, so the pregame must be the only one open.
        // The mission may still be null in the first rounds; the pointer is tested before mLoaded
        // is read, and the wait goes on.
        ASSERT_TRUE(Until([this] {
            const MissionFile* mission = gIOruDataMgr->GetCurrentMission();
            return mDriver->OpenScreens() == Names{"MULTI_PREGAME"} && mission && mission->mLoaded;
        })) << mLog.Text();
    }
    void JoinPeer() {
        ASSERT_NE(gOruNetworkMgr->GetServer(), nullptr);
        mPeer = std::make_unique<TsJoiningPeer>("Pia", "");
        bool attempting = false;
        size_t failures = 0;
        // The first round finds `attempting` false and connects. After that a new attempt is made
        // only when Connect returned false or mFailed has grown: with one failure logged, 1 > 0
        // holds, `failures` becomes 1, and the next rounds wait for that second attempt instead of
        // starting another each millisecond.
        ASSERT_TRUE(Until([&] {
            if (mPeer->IsIn()) {
                return true;
            }
            if (!attempting || mPeer->mFailed.size() > failures) {
                failures = mPeer->mFailed.size();
                attempting = mPeer->Connect(gOruNetworkMgr->GetServer()->GetListenAddress());
            }
            return false;
        })) << mLog.Text();
    }
    std::string Text(std::initializer_list<const char*> path) const {
        return TsScreenDriver::TextOf(mDriver->Find(path));
    }
    // Counts the white pixels inside the component's rectangle, from its top left corner to that
    // corner plus width and height. A component that isn't found counts 0, so a "greater than 20"
    // check fails instead of dereferencing null. Run a frame after the last change before calling
    // it, as the tests do, so that the new text has been drawn.
    int32_t GlyphsIn(std::initializer_list<const char*> path) const {
        const KvComponent* c = mDriver->Find(path);
        return c ? mDriver->CountPixels(c->GetX(), c->GetY(), c->GetX() + c->GetWidth(),
                                        c->GetY() + c->GetHeight(), kSsWhite)
                 : 0;
    }
    // Looked up again at each call, so a wait that calls it sees the current values. Needs the
    // running game, because the pointer is dereferenced unchecked.
    const OruGameInfo& Record() const { return *gOruStateMgr->GetOruGameInfo(); }

    std::unique_ptr<TsScreenDriver> mDriver;
    std::unique_ptr<TsJoiningPeer> mPeer;
};

// Changes two options through the screen, the player limit by one and the mode from 4 to 2, then
// waits until the host's record holds both and the peer has heard the messages.
TEST_F(ServerSetupGameTest, TheHostChangesTheSettingsThroughTheScreenAndEveryPlayerHearsThem) {
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_NO_FATAL_FAILURE(JoinPeer());
    // Read before anything is clicked, so that the expected limit is this value plus one, whatever
    // the sample data sets.
    const uint32_t players = Record().mMaxPlayers;
    ASSERT_EQ(Record().mLobbyConfig, 4) << "the sample rotation's mode";

    // The host asks for the settings and the server hands them to him at once.
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "EDIT_SERVER"}));
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_SERVER_SETUP"}; }))
        << mLog.Text();
    mDriver->Frame();
    // "OK" starts disabled; the same check is made the other way round once an option has changed.
    EXPECT_FALSE(mDriver->Find({"MULTI_SERVER_SETUP", "OK"})->HasState(KvComponent::kEnabled));
    // Two views show the mode, and they must agree without the test knowing the mode's name.
    EXPECT_EQ(Text({"MULTI_SERVER_SETUP", "INFOBOX", "GAMEPLAY_VIEW", "MODETEXT"}),
              Text({"MULTI_SERVER_SETUP", "INFOBOX", "SUMMARY_VIEW", "MODETEXT"}));
    mDriver->WritePng("server_setup_shown");

    // The tab is clicked before its view's buttons: INFOTAB2 for SERVER_VIEW, INFOTAB0 for
    // GAMEPLAY_VIEW, and INFOTAB1 for MAP_VIEW in the next test.
    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "INFOTAB2"}));
    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "INFOBOX", "SERVER_VIEW", "MAXPLAYERSRIGHT"}));
    EXPECT_EQ(Text({"MULTI_SERVER_SETUP", "INFOBOX", "SERVER_VIEW", "MAXPLAYERSTEXT"}),
              std::to_string(players + 1));
    EXPECT_TRUE(mDriver->Find({"MULTI_SERVER_SETUP", "OK"})->HasState(KvComponent::kEnabled));
    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "INFOTAB0"}));
    const std::string teams = Text({"MULTI_SERVER_SETUP", "INFOBOX", "GAMEPLAY_VIEW", "MODETEXT"});
    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "INFOBOX", "GAMEPLAY_VIEW", "MODERIGHT"}));
    const std::string coop = Text({"MULTI_SERVER_SETUP", "INFOBOX", "GAMEPLAY_VIEW", "MODETEXT"});
    EXPECT_NE(coop, teams);
    EXPECT_EQ(Text({"MULTI_SERVER_SETUP", "INFOBOX", "GAMEPLAY_VIEW", "GAMETYPETEXT"}), "None")
        << "mode 2 offers the co-op mission without a game type";
    mDriver->Frame();
    mDriver->WritePng("server_setup_changed");
    // A text held by the component doesn't prove it was drawn, so the pixels of the last frame are
    // counted as well.
    EXPECT_GT(GlyphsIn({"MULTI_SERVER_SETUP", "INFOBOX", "GAMEPLAY_VIEW", "MODETEXT"}), 20);

    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "OK"}));
    // All four conditions have to hold in the same round: the two values in the host's record and
    // the two messages at the peer.
    ASSERT_TRUE(Until([&] {
        return Record().mMaxPlayers == players + 1 && Record().mLobbyConfig == 2 &&
               mPeer->HeardMessage(234) && mPeer->HeardMessage(244);
    })) << mLog.Text();
    // -1 means that no player holds the access.
    EXPECT_EQ(Record().mServerAccessHolder, -1) << "the access was given back";
    // The server's answer to 301 closes the screen for the pregame.
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_PREGAME"}; })) << mLog.Text();
    EXPECT_TRUE(mPeer->HeardMessage(kMsgID_ServerAccessAssigned));
    for (int i = 0; i < 3; ++i) {
        mDriver->Frame();
    }
    mDriver->WritePng("server_setup_back_in_pregame");
    EXPECT_GT(GlyphsIn({"MULTI_PREGAME", "CONTINUE"}), 20) << "the pregame's launch button is drawn";
}

// The host picks the lobby game type and a mission, saves the settings under a typed name,
// changes an option and loads the file back: the options and the script's texts are the saved
// ones again.
TEST_F(ServerSetupGameTest, SettingsSavedUnderATypedNameLoadBackWithTheirOptions) {
    // No peer joins here, so Until only runs the host's frames.
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_TRUE(mDriver->Click({"MULTI_PREGAME", "EDIT_SERVER"}));
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_SERVER_SETUP"}; }))
        << mLog.Text();
    // Taken before an option is touched: this is the limit that goes into the file and must come
    // back from it.
    const uint32_t players = Record().mMaxPlayers;

    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "INFOBOX", "GAMEPLAY_VIEW", "GAMETYPERIGHT"}));
    EXPECT_EQ(Text({"MULTI_SERVER_SETUP", "INFOBOX", "GAMEPLAY_VIEW", "GAMETYPETEXT"}), "Elimination");
    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "INFOTAB1"}));
    EXPECT_EQ(Text({"MULTI_SERVER_SETUP", "INFOBOX", "MAP_VIEW", "MISSIONBOX", "MISSION_LIST", "MISSION_0"}),
              "Hill Patrol");
    // The second row is picked, not the first, so the mission saved is a deliberate choice; the
    // summary has to follow it without "OK".
    ASSERT_TRUE(mDriver->Click(
        {"MULTI_SERVER_SETUP", "INFOBOX", "MAP_VIEW", "MISSIONBOX", "MISSION_LIST", "MISSION_1"}));
    EXPECT_EQ(Text({"MULTI_SERVER_SETUP", "INFOBOX", "SUMMARY_VIEW", "MAPTEXT"}), "Training Yard");

    // Saved under a name typed into the dialog.
    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "SAVE"}));
    // The dialog opens on top of the settings, which stay first in the list of open screens.
    ASSERT_TRUE(Until([this] {
        return mDriver->OpenScreens() == (Names{"MULTI_SERVER_SETUP", "DIALOG_EDIT_LCD"});
    })) << mLog.Text();
    // The text goes in as an SDL event and reaches the edit field only when a frame handles it.
    // Without the wait below, "YES" could be clicked while the name is still incomplete.
    TsPushSdlText("mine");
    ASSERT_TRUE(Until([this] {
        return Text({"DIALOG_EDIT_LCD", "EDIT"}) == "mine";
    })) << Text({"DIALOG_EDIT_LCD", "EDIT"});
    mDriver->Frame();
    mDriver->WritePng("server_setup_save");
    ASSERT_TRUE(mDriver->Click({"DIALOG_EDIT_LCD", "YES"}));
    // The typed name becomes the file's name, with the extension .ass in the script folder.
    const std::string saved = mRoot.File("data/save/script/mine.ass");
    ASSERT_TRUE(Until([&] { return std::filesystem::exists(saved); })) << mLog.Text();
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_SERVER_SETUP"}; }));
    // "OK" was never clicked in this test, yet the record already holds the chosen mission. The
    // expected id is looked up by file name and narrowed to the record's 16 bits.
    EXPECT_EQ(Record().mMissionId,
              static_cast<uint16_t>(gIOruDataMgr->GetMissionId(KvString("training_yard.mis"))))
        << "the save asked for the settings on the screen";

    // Another option, then the file back.
    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "INFOTAB2"}));
    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "INFOBOX", "SERVER_VIEW", "MAXPLAYERSRIGHT"}));
    EXPECT_EQ(Text({"MULTI_SERVER_SETUP", "INFOBOX", "SERVER_VIEW", "MAXPLAYERSTEXT"}),
              std::to_string(players + 1));
    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "LOAD"}));
    ASSERT_TRUE(Until([this] {
        return mDriver->OpenScreens() == (Names{"MULTI_SERVER_SETUP", "DIALOG_LAS"});
    }));
    // The row is found by its text, because other saved settings may be listed too. Without a
    // match `row` stays -1, and the assertion stops the test before a button name is built from
    // it.
    auto* list = dynamic_cast<UISelector*>(mDriver->Find({"DIALOG_LAS", "AS_LIST"}));
    ASSERT_NE(list, nullptr);
    int32_t row = -1;
    for (int32_t i = 0; i < list->GetItemCount(); ++i) {
        if (TsScreenDriver::TextOf(list->GetSlot(i)) == "mine") {
            row = i;
        }
    }
    ASSERT_GE(row, 0) << "the saved settings are listed";
    mDriver->Frame();
    mDriver->WritePng("server_setup_load");
    // Row 0 gives "ASBTN0". The string is a named variable because Click receives only a pointer
    // into it.
    const std::string slot = "ASBTN" + std::to_string(row);
    ASSERT_TRUE(mDriver->Click({"DIALOG_LAS", "AS_LIST", slot.c_str()}));
    ASSERT_TRUE(mDriver->Click({"DIALOG_LAS", "LOADAS"}));
    ASSERT_TRUE(Until([this] { return mDriver->OpenScreens() == Names{"MULTI_SERVER_SETUP"}; }));
    EXPECT_EQ(Text({"MULTI_SERVER_SETUP", "INFOBOX", "SERVER_VIEW", "MAXPLAYERSTEXT"}),
              std::to_string(players));
    EXPECT_EQ(Text({"MULTI_SERVER_SETUP", "INFOBOX", "GAMEPLAY_VIEW", "GAMETYPETEXT"}), "Elimination");
    EXPECT_EQ(Text({"MULTI_SERVER_SETUP", "INFOBOX", "SUMMARY_VIEW", "MAPTEXT"}), "Training Yard");
    // With a script loaded, the map view names the script and hides the mission list that was used
    // above.
    ASSERT_TRUE(mDriver->Click({"MULTI_SERVER_SETUP", "INFOTAB1"}));
    EXPECT_EQ(Text({"MULTI_SERVER_SETUP", "INFOBOX", "MAP_VIEW", "MISSIONBOX", "SCRIPT_TXT"}),
              "Script: mine");
    EXPECT_FALSE(mDriver->Find({"MULTI_SERVER_SETUP", "INFOBOX", "MAP_VIEW", "MISSIONBOX", "MISSION_LIST"})
                     ->HasState(KvComponent::kVisible));
    mDriver->Frame();
    mDriver->WritePng("server_setup_loaded");
    EXPECT_GT(GlyphsIn({"MULTI_SERVER_SETUP", "INFOBOX", "MAP_VIEW", "MISSIONBOX", "SCRIPT_TXT"}), 20);
    EXPECT_GT(GlyphsIn({"MULTI_SERVER_SETUP", "INFOBOX", "MAP_VIEW", "MISSIONBOX", "SCRIPT_TXT2"}), 20);
    EXPECT_TRUE(std::filesystem::exists(mRoot.File("data/save/script/temp.but"))) << "the backup";
}

} // namespace
