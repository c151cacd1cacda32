/*
 * Starts the real game manager in a temporary copy of the sample data and checks how start-up and
 * the mission journal treat the files there. The first test damages one file or folder per case,
 * starts the game and looks for the exact log line, then for the rest of the data. The second
 * records a journal under one mission, selects another and plays the journal back. Relative paths
 * depend on the process's working folder, so each start enters the copy and each stop returns to
 * the first folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "data/data_mgr.h"
#include "data/mission/mission_file.h"
#include "display/oru_display_mgr.h"
#include "foundation/files/file_name.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_info_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "platform/files/path.h"
#include "platform/window/window.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/game/running_game.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The real game manager started on a copy of the sample data in a folder of its own, which the
// test may change first. A start-up that waits for ever is ended by the alarm, failing the test.
class StartUpFilesTest : public ::testing::Test {
protected:
    // The starting folder is remembered before anything else changes it, as StopGame returns
    // there. The alarm covers one whole test, all its cases together, and TearDown cancels it;
    // left to its default action, the signal ends the process.
    void SetUp() override {
        PlatClearEvents();
        ASSERT_NE(getcwd(mStartFolder, sizeof mStartFolder), nullptr);
        alarm(120);
        // One off-screen context for every game of the process: each making its own costs a second.
        OruDisplayMgr::UseOffscreenContext(TsSharedGLContext(nullptr));
    }
    void TearDown() override {
        // The game is stopped before the shared context is withdrawn, so it never runs on without
        // one.
        StopGame();
        OruDisplayMgr::UseOffscreenContext(nullptr);
        alarm(0);
        PlatClearEvents();
    }
    // A fresh game folder holding the sample data.
    void NewRoot() {
        // Also called when no game has run yet. The old game must be stopped and its folder left
        // first, because assigning mRoot deletes that folder.
        StopGame();
        mRoot = std::make_unique<TsTempDir>();
        TsCopySampleData(*mRoot);
    }
    int32_t StartGame() {
        // EXPECT is used since ASSERT returns without a value and cannot stand in a function that
        // returns one.
        EXPECT_EQ(chdir(mRoot->Path().c_str()), 0);
        return TsStartGame(mClock, "");
    }
    void StopGame() {
        TsStopGame();
        EXPECT_EQ(chdir(mStartFolder), 0);
    }
    std::unique_ptr<TsTempDir> mRoot;
    char mStartFolder[4096] = {};
    TsFakeTimeSource mClock{1000000000ull};
    TsLogCapture mLog;
};

// Goes to the game's form of the path and back to the host's, so that the result is spelled the
// way the log lines spell it.
std::string HostOf(const TsTempDir& root, const std::string& relative) {
    return PlatHostPath(PlatGamePath(root.File(relative)));
}

// Whatever has the name is removed first, as mkfifo fails on an existing path. Opening a fifo for
// plain reading waits until someone writes to it, which is how a careless loader would hang.
void MakeFifo(const std::string& path) {
    std::filesystem::remove_all(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

void MakeFolder(const std::string& path) {
    std::filesystem::remove_all(path);
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
}

// The parent folders are made as needed: mods/tanks, for one, need not be in the sample data. The
// old entry is removed because symlink does not replace one.
void LinkTo(const char* target, const std::string& path) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(symlink(target, path.c_str()), 0) << path;
}

// Each thing put where the game expects a data file, a list or a folder is named in the log and
// passed over; the rest of the data loads and the game starts.
TEST_F(StartUpFilesTest, AFifoFolderDeviceOrLinkedRootInPlaceOfDataIsLoggedAndStartUpGoesOn) {
    const std::string notRegular = " is not a regular file (a folder, fifo or device); not read";
    // Each case pairs the damage with the log line expected for it. The line is built by a
    // function because most of them contain the host path of a folder that exists only once the
    // case runs. The guns tell what was lost: replacing one gun file leaves 3 of the 4, and the
    // other cases keep all 4.
    struct Case {
        const char* mWhat;
        std::function<void(const TsTempDir&)> mMake;
        std::function<std::string(const TsTempDir&)> mLine;
        int32_t mGuns;
    } cases[] = {
        {"a fifo for a gun", [](const TsTempDir& t) { MakeFifo(t.File("data/equip/rifle_ar7.gun")); },
         [&](const TsTempDir& t) {
             return "KvMappedFile: " + HostOf(t, "data/equip/rifle_ar7.gun") + notRegular;
         },
         3},
        {"/dev/zero linked in as a gun",
         [](const TsTempDir& t) { LinkTo("/dev/zero", t.File("data/equip/marksman_dm2.gun")); },
         [&](const TsTempDir& t) {
             return "KvMappedFile: " + HostOf(t, "data/equip/marksman_dm2.gun") + notRegular;
         },
         3},
        {"a folder for the combat model",
         [](const TsTempDir& t) { MakeFolder(t.File("data/actor/CmbtModl.xml")); },
         [&](const TsTempDir& t) {
             return "KvMappedFile: " + HostOf(t, "data/actor/CmbtModl.xml") + notRegular;
         },
         4},
        {"a fifo for the options", [](const TsTempDir& t) { MakeFifo(t.File("options.xml")); },
         [&](const TsTempDir& t) { return "KvMappedFile: " + HostOf(t, "options.xml") + notRegular; }, 4},
        {"a fifo for the best times", [](const TsTempDir& t) { MakeFifo(t.File("best_times.xml")); },
         [&](const TsTempDir& t) { return "KvMappedFile: " + HostOf(t, "best_times.xml") + notRegular; }, 4},
        {"a fifo for the mods list", [](const TsTempDir& t) { MakeFifo(t.File("ModsSet.txt")); },
         [&](const TsTempDir&) { return "KvModsSystem::ReadModsSet: ModsSet.txt" + notRegular; }, 4},
        {"a fifo for a mod's description",
         [](const TsTempDir& t) {
             std::filesystem::create_directories(t.File("mods/tanks"));
             MakeFifo(t.File("mods/tanks/ModsCont.txt"));
         },
         [&](const TsTempDir&) { return "KvModContainer: mods/tanks/ModsCont.txt" + notRegular; }, 4},
        {"a mod folder holding a link to /",
         [](const TsTempDir& t) {
             // The list names the mod so that its folder is in use, with the link to the root
             // inside it. Followed, that link would lead the indexing through the entire file
             // system.
             LinkTo("/", t.File("mods/tanks/root"));
             t.Write("ModsSet.txt", "tanks\r\n");
         },
         [&](const TsTempDir& t) {
             return "KvModsSystem::CollectFolders: folder links outside the game's folder, not indexed [" +
                    HostOf(t, "mods/tanks") + "/root]";
         },
         4},
    };
    for (const Case& c : cases) {
        // Every case gets undamaged data, so the damage of one cannot reach the next.
        NewRoot();
        c.mMake(*mRoot);
        mLog.Clear();
        ASSERT_EQ(StartGame(), 0) << c.mWhat << "\n" << mLog.Text();
        // The added line end makes the match fail if the message goes on after the expected text.
        EXPECT_TRUE(mLog.Contains(c.mLine(*mRoot) + "\n")) << c.mWhat << "\n" << mLog.Text();
        ASSERT_NE(gOruDataMgr, nullptr);
        EXPECT_EQ(gOruDataMgr->GetGunCount(), c.mGuns) << c.mWhat;
        // One outfit is looked up as a sample of the data that no case touches.
        EXPECT_EQ(gIOruDataMgr->FindOutfitIndex(KvString("woodland.off")), 0) << c.mWhat;
        EXPECT_TRUE(gOruGameMgr->IsInitialized()) << c.mWhat;
    }
}

// A journal started with no save before it takes the mission from the data manager, and playing
// it back names that mission.
TEST_F(StartUpFilesTest, AJournalWrittenAfterSelectingAMissionPlaysBackNamingIt) {
    NewRoot();
    ASSERT_EQ(StartGame(), 0) << mLog.Text();
    // The selection is checked straight after posting, with no update between, and it is this name
    // that the recording has to pick up.
    KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
    select->AddStr("training_yard.mis");
    select->AddBool(false);
    KvPostToLocalPlayer(select);
    ASSERT_EQ(gIOruDataMgr->GetCurrentMissionFileName(), KvString("training_yard.mis"));

    gOruStateMgr->SetJournalFileName(KvFileName("first.rpf"));
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_StartJournalRecording));
    ASSERT_TRUE(gOruStateMgr->GetJournalOutputStream().IsOpen()) << mLog.Text();
    // The stream is closed before the file is read back, so that nothing is still held in a
    // buffer.
    gOruStateMgr->CloseJournalOutputStream();
    ASSERT_FALSE(mRoot->Read("data/save/replay/first.rpf").empty()) << mLog.Text();

    // A different mission is selected before the playback. If training_yard.mis is named
    // afterwards, the name came from the journal and not from the current selection.
    KvGameMessage* other = KvGameMessage::Create(kMsgID_LoadMission);
    other->AddStr("hill_patrol.mis");
    other->AddBool(false);
    KvPostToLocalPlayer(other);
    // Cleared so that the search for "Could not" sees the playback's lines alone.
    mLog.Clear();
    gOruStateMgr->SetReplayFileName(KvFileName("first.rpf"));
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_StartJournalPlayback));
    EXPECT_FALSE(mLog.Contains("Could not")) << mLog.Text();
    EXPECT_EQ(gOruStateMgr->GetLoadedMissionFileName(), KvString("training_yard.mis"));
    gOruStateMgr->CloseJournalInputStream();
}

} // namespace
