/*
 * Exercises saving, loading, quick saves and journals against real files in a temporary folder.
 * The fixture points the game's global manager pointers at small test managers whose state is
 * three numbers, so a test knows what a save must hold. Tests call the state manager directly or
 * post it messages, then compare file bytes, logged lines, recorded messages and counters. The
 * failure tests take a snapshot of the running game first and demand the same bytes after the
 * refused load. A failed load still counts as a load, so they put the load count back before
 * comparing.
 */
#include "state/saves/save_game.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "platform/files/atomic_file.h"
#include "platform/files/path.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// Three managers' bodies, each a tag and a value. A body whose tag is wrong is damage: the
// reader fails and that manager keeps its value.
class SavesTestGameMgr final : public KvGameMgr {
public:
    // The words are stored low byte first, so 0x4B434C43 lies in the file as 43 4C 43 4B.
    static constexpr uint32_t kTags[3] = {0x4B434C43, 0x204D4953, 0x20204941}; // "CLCK" "SIM " "AI  "

    // Writes three pairs of tag and value, 8 bytes a pair and 24 in all. The damage test relies on
    // that spacing to find the second and third tags.
    void Write(KvBinaryWriter& out) const override {
        for (size_t i = 0; i < 3; ++i) {
            out.WriteU32(kTags[i]);
            out.WriteU32(mValues[i]);
        }
    }
    void Read(KvBinaryReader& in) override {
        // Noted before the first byte is read, so a version set too late would show here. With no
        // state manager installed the entry is -1.
        mReadVersions.push_back(gKvGameStateMgr ? gKvGameStateMgr->GetLoadedSaveVersion() : -1.0f);
        for (size_t i = 0; i < 3; ++i) {
            const uint32_t tag = in.ReadU32();
            const uint32_t value = in.ReadU32();
            // Values before the bad tag have been stored by now: damage in the third body leaves
            // the first two overwritten. Undoing that is the caller's work, and the damage test
            // checks that it happens.
            if (in.Failed() || tag != kTags[i]) {
                in.SetFailed();
                return;
            }
            mValues[i] = value;
        }
    }
    void Reset(uint8_t flag) override {
        // The flag is kept so that a test can tell which kind of reset ran, or that none did.
        mResets.push_back(flag);
        KvGameMgr::Reset(flag);
    }

    uint32_t mValues[3] = {0, 0, 0};
    std::vector<uint8_t> mResets;
    // The version the state manager said it was reading, at each read.
    std::vector<float> mReadVersions;
};

// Puts the game's folders under the temporary directory and opens some inherited fields to the
// tests.
class SavesTestStateMgr final : public OruStateMgr {
public:
    explicit SavesTestStateMgr(const TsTempDir& dir) : mRoot(dir.Path()) {}
    int32_t CreateDirectories() override {
        mDirectories = std::make_unique<OruDirectories>();
        mDirectories->SetRoot(KvString(PlatGamePath(mRoot).c_str()));
        return 0;
    }
    int32_t CreateOptions() override {
        // The options receive a plain pointer to the directories, so CreateDirectories has to run
        // before this and the directories must outlive their use here.
        mOptions = std::make_unique<OruOptions>(KvMachineClass{});
        mOptions->SetDirectories(mDirectories.get());
        return 0;
    }
    // Sets the field directly, so no pause message reaches the recorded list.
    void SetPaused(bool on) { mPaused = on ? 1 : 0; }
    // Also used to undo the count of a failed load, because the counters are part of what Snapshot
    // compares.
    void SetCounts(uint32_t saves, uint32_t loads) {
        mSaveCount = saves;
        mLoadCount = loads;
    }

private:
    std::string mRoot;
};

class SavesTestData final : public OruDefaultDataMgr {
public:
    // This fixed name turns up in the save header, again after the header, and in the message that
    // announces a load.
    KvString GetCurrentMissionFileName() const override { return KvString("m01.xml"); }
};

class SavesTestNetwork final : public OruDefaultNetworkMgr {
public:
    // Reports a plain flag, so a test can choose between the quick load sequences with and without
    // a running journal.
    bool IsJournalRecordingActive() const override { return mRecording; }
    bool IsJournalPlaybackActive() const override { return mPlayback; }
    bool mRecording = false;
    bool mPlayback = false;
};

// The length includes the closing zero: "m01.xml" gives 8, seven letters and a 0, while an empty
// name still takes five bytes, a length of 1 and the 0.
TsBytes& SavesString(TsBytes& bytes, const std::string& text) {
    return bytes.U32(static_cast<uint32_t>(text.size() + 1)).Str(text).U8(0);
}

// Here the length leaves out any terminator and nothing follows the text: "Mine" gives 4 and then
// four bytes.
TsBytes& SavesWide(TsBytes& bytes, const std::string& text) {
    return bytes.I32(static_cast<int32_t>(text.size())).Str(text);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> SavesReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncating matters because the tests reuse one name for files of different lengths; a leftover
// tail would complete a shorter file. The folder must exist already, since a stream does not
// create it.
void SavesWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Holds one complete game for each test, with the global pointers set for as long as the fixture
// lives.
class SaveGameTest : public ::testing::Test {
protected:
    SaveGameTest() {
        mMessages.SetPassThrough(true);
        // The globals are set before Initialize runs, so that whatever it looks up through them is
        // this fixture's.
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        mRules.SetLocalPlayer(0);
        mRules.SetGroupOwner(0, 1);
        gIOruDataMgr = &mData;
        gIOruNetworkMgr = &mNetwork;
        gKvGameMgr = &mGame;
        gKvGameStateMgr = &mState;
        EXPECT_EQ(mState.Initialize(0, ""), 0);
        mGame.AddChild(&mState);
    }
    // The members are destroyed after this body, so the globals must let go of them here. Data and
    // network go back to the default objects and the others to null.
    ~SaveGameTest() override {
        gIOruDataMgr = &OruDefaultDataMgr::Instance();
        gIOruNetworkMgr = &OruDefaultNetworkMgr::Instance();
        gKvGameMgr = nullptr;
        gKvGameStateMgr = nullptr;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
    }

    // A null text posts the message with no parameter at all, which is how the journal messages
    // are sent.
    void Post(uint16_t id, const char* text) {
        KvGameMessage* message = KvGameMessage::Create(id);
        if (text) {
            message->AddStr(text);
        }
        mMessages.PostAndRelease(message);
    }
    void Press(uint16_t id) {
        KvGameMessage* message = KvGameMessage::Create(id);
        // The quick load handler takes a true first parameter as a key going down; a message
        // without it would count as no press.
        message->AddBool(true);
        mMessages.PostAndRelease(message);
    }
    // The running game: map, environment, characters, pause, managers and counters.
    void SetUpGame() {
        // The map name becomes the start of the automatic description, and both names reappear as
        // rows of the save file.
        Post(kMsgID_LoadMap, "map01");
        Post(kMsgID_LoadEnvironment, "env01.xml");
        KvGameMessage* controlled = KvGameMessage::Create(kMsgID_ControlledObject);
        controlled->AddLong(7);
        mMessages.PostAndRelease(controlled);
        KvGameMessage* observed = KvGameMessage::Create(kMsgID_ObservedObject);
        observed->AddLong(9);
        mMessages.PostAndRelease(observed);
        // Starting paused gives the saved flag a value of 1, and lets the load test show that a
        // loaded game does not stay paused.
        mState.SetPaused(true);
        mGame.mValues[0] = 11;
        mGame.mValues[1] = 22;
        mGame.mValues[2] = 33;
        // The next named save raises 4 to 5 before it writes, so the file then holds 5 saves and 2
        // loads.
        mState.SetCounts(4, 2);
        // Drops the messages of the setup, so a test sees what it caused itself.
        mMessages.Clear();
    }
    // Gives the path as the test's own file calls need it; PlatGamePath converts it where the game
    // code expects a game file name.
    std::string SavePath(const std::string& name) const { return mDir.File("data/save/game/" + name); }
    // Everything a load could change, as the body would be written now.
    std::vector<uint8_t> Snapshot() {
        // Writing the body catches the managers' values, the object ids, the pause flag and both
        // counters in one comparison.
        KvBinaryWriter out;
        mState.Write(out);
        std::vector<uint8_t> bytes = out.Take();
        // The loaded version is not taken from the body, so one extra byte records whether a load
        // has set it: 0 before the first load, 1 after.
        bytes.push_back(static_cast<uint8_t>(mState.GetLoadedSaveVersion() > 0.0f));
        return bytes;
    }
    // Counts lines, not occurrences: a line that holds the fragment twice adds one.
    size_t LogCount(const std::string& fragment) const {
        size_t n = 0;
        for (const std::string& line : mLog.Messages()) {
            n += line.find(fragment) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // Members are built in this order and destroyed in reverse. mState comes last because it takes
    // its root from mDir, and so it is gone before the managers and the folder it uses.
    TsLogCapture mLog;
    TsTempDir mDir;
    std::unique_ptr<OruConstants> mConstants = OruConstants::Create("Tessaryne");
    TsRecordingMessageMgr mMessages;
    KvGameRulesMgr mRules;
    SavesTestData mData;
    SavesTestNetwork mNetwork;
    SavesTestGameMgr mGame;
    SavesTestStateMgr mState{mDir};
};

// Builds the expected file by hand from the row numbers below, so a moved, added or resized field
// shows up as a difference in bytes.
TEST_F(SaveGameTest, ASaveHoldsEveryRowOfTheLayoutInOrder) {
    SetUpGame();
    mState.SetSaveDescription(KvWString("Mine"));
    Post(kMsgID_SaveGame, "slot1.sav");

    TsBytes expected;
    SavesWide(expected, "Mine");             // 1 title
    // A map is loaded, so its name is used and not the first three letters of the mission; no play
    // time gives 00:00:00.
    SavesWide(expected, "map01 - 00:00:00"); // 2 automatic description
    SavesString(expected, "m01.xml");        // 3 mission file name
    SavesString(expected, "");               // 4 setup name
    SavesString(expected, "");               // 5 campaign state name
    expected.U32(0);                         // 6 difficulty
    // The mission name comes a second time because the body names the running mission after the
    // header. In this save both are the same.
    SavesString(expected, "m01.xml");        // 7
    SavesString(expected, "");               // 8
    // Bits of the float 1.06: the exponent stands for 1, and the fraction 0x07AE14 / 0x800000 is
    // about 0.06.
    expected.U32(0x3F87AE14);                // 9 version 1.06
    SavesString(expected, "env01.xml");      // 10
    SavesString(expected, "map01");          // 11
    expected.U32(7).U32(9).U8(1);            // 12 to 14
    for (size_t i = 0; i < 3; ++i) {         // 15 the managers' bodies
        expected.U32(SavesTestGameMgr::kTags[i]).U32(mGame.mValues[i]);
    }
    // Row 17 would be the campaign's state. It is present only after a 1 in this byte, so the
    // numbering goes from 16 to 18.
    expected.U8(0); // 16 no campaign
    KvBinaryWriter info;
    // The record writes itself, so this checks its place in the file and leaves its inner layout
    // to its own code.
    mState.GetGameInfo()->Write(info); // 18 game record
    TsBytes tail;
    tail.U32(5).U32(2); // 19, 20: this save counted
    std::vector<uint8_t> want = expected.Bytes();
    want.insert(want.end(), info.Bytes().begin(), info.Bytes().end());
    want.insert(want.end(), tail.Bytes().begin(), tail.Bytes().end());

    const std::vector<uint8_t> file = SavesReadFile(SavePath("slot1.sav"));
    // Compared as hex text so that a failure shows the bytes that differ.
    EXPECT_EQ(TsHex(file), TsHex(want));
    EXPECT_EQ(mState.GetLastSaveName(), "slot1.sav");
    EXPECT_FALSE(mState.IsSaving());
    // The description is used once.
    EXPECT_EQ(mState.GetSaveDescription().Length(), 0);

    SaveGameHeader header;
    ASSERT_TRUE(mState.LoadSaveGameHeader(KvFileName(PlatGamePath(SavePath("slot1.sav")).c_str()), header));
    EXPECT_EQ(header.mMissionFileName, "m01.xml");
    EXPECT_EQ(header.mTitle.Length(), 4);
}

// A read that ran before the version was known would record 0, so the list of versions proves the
// order and not just the final value.
TEST_F(SaveGameTest, EveryReadOfALoadKnowsTheVersionItReadsEvenOnTheFirstLoad) {
    SetUpGame();
    ASSERT_TRUE(mState.SaveGame(KvFileName("slot1.sav")));
    ASSERT_EQ(mState.GetLoadedSaveVersion(), 0.0f) << "nothing loaded yet";
    // Leaves only the reads of the load below in the list.
    mGame.mReadVersions.clear();
    Post(kMsgID_LoadGame, "slot1.sav");
    // The trial of the file, the running game put back, and the load itself.
    EXPECT_EQ(mGame.mReadVersions, (std::vector<float>{1.06f, 1.06f, 1.06f}));
    EXPECT_FLOAT_EQ(mState.GetLoadedSaveVersion(), 1.06f);
}

TEST_F(SaveGameTest, ALoadBringsBackTheSavedStateAndAnnouncesIt) {
    SetUpGame();
    ASSERT_TRUE(mState.SaveGame(KvFileName("slot1.sav")));

    // The running values are moved away from the saved ones, so a load that did nothing could not
    // pass.
    mGame.mValues[0] = 0;
    mGame.mValues[1] = 0;
    mGame.mValues[2] = 0;
    mState.SetCounts(0, 0);
    Post(kMsgID_LoadGame, "slot1.sav");

    EXPECT_EQ(mGame.mValues[0], 11u);
    EXPECT_EQ(mGame.mValues[1], 22u);
    EXPECT_EQ(mGame.mValues[2], 33u);
    // The setup's 4 and the save itself, which is counted before the file is written.
    EXPECT_EQ(mState.GetSaveCount(), 5u);
    // The file's 2 replaces the 0 set above, and the load is added after that. Counting it first
    // would lose it to the stored value.
    EXPECT_EQ(mState.GetLoadCount(), 3u); // the saved 2, and this load
    EXPECT_EQ(mState.GetControlledObjectId(), 7u);
    EXPECT_EQ(mState.GetObservedObjectId(), 9u);
    EXPECT_FALSE(mState.IsPaused()); // a loaded game starts unpaused
    EXPECT_FALSE(mState.IsLoading());
    EXPECT_FLOAT_EQ(mState.GetLoadedSaveVersion(), 1.06f);
    EXPECT_EQ(mState.GetLoadedMissionFileName(), "m01.xml");
    // The same map: a quick reset.
    EXPECT_EQ(mGame.mResets, (std::vector<uint8_t>{1}));

    std::vector<uint16_t> ids;
    for (const TsRecordedMessage& m : mMessages.Messages()) {
        // Other messages may lie in between; what matters is that the mission comes first, then
        // the environment, then the two objects.
        if (m.id == kMsgID_LoadMission || m.id == kMsgID_LoadEnvironment || m.id == kMsgID_ControlledObject ||
            m.id == kMsgID_ObservedObject) {
            ids.push_back(m.id);
        }
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{kMsgID_LoadMission, kMsgID_LoadEnvironment, kMsgID_ControlledObject,
                                          kMsgID_ObservedObject}));
    const TsRecordedMessage* mission = mMessages.Find(kMsgID_LoadMission);
    ASSERT_NE(mission, nullptr);
    EXPECT_STREQ(mission->Param(0)->GetStr(), "m01.xml");
    // The setup name in the file is empty, so the flag is false and no setup name follows it.
    EXPECT_FALSE(mission->Param(1)->GetBool());
}

// Patches the version inside an otherwise good save, so the version is the sole reason for the
// refusal.
TEST_F(SaveGameTest, VersionsOutsideTheReadableRangeAreRefusedWithTheirLogLines) {
    SetUpGame();
    ASSERT_TRUE(mState.SaveGame(KvFileName("slot1.sav")));
    const std::vector<uint8_t> file = SavesReadFile(SavePath("slot1.sav"));
    // The version sits after the header and the two names, whose lengths the file gives.
    KvBinaryReader in(file.data(), file.size());
    SaveGameHeader header;
    ASSERT_TRUE(ReadSaveGameHeader(in, header));
    // The two names are read just to move the reader past them; their text is not used.
    KvString skip;
    ReadKvString(in, skip);
    ReadKvString(in, skip);
    const size_t versionAt = in.Position();
    // Proves the offset before it is patched. A field added in front of the version stops the test
    // here.
    ASSERT_EQ(in.ReadU32(), 0x3F87AE14u);

    // One version lies below the range 1 to 1.06 and one above it. The log prints numbers in short
    // form, so 1.0 appears as 1.
    const struct {
        float version;
        const char* line;
    } cases[] = {
        {0.5f, " KvGameStateMgr: Cannot load save game version # 0.5, min version is 1"},
        {2.0f, " KvGameStateMgr: Cannot load save game version # 2, max version is 1.06"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> changed = file;
        const TsBytes version = TsBytes().F32(c.version);
        std::copy(version.Bytes().begin(), version.Bytes().end(),
                  changed.begin() + static_cast<long>(versionAt));
        SavesWriteFile(SavePath("old.sav"), changed);
        // The file holds 11 here, so a load that went through in part would show in the snapshot.
        mGame.mValues[0] = 99;
        const std::vector<uint8_t> before = Snapshot();
        const uint32_t loads = mState.GetLoadCount();
        mLog.Clear();
        mMessages.Clear();
        EXPECT_FALSE(mState.LoadGame(KvFileName("old.sav"))) << c.version;
        // The count rises although the load failed, because the state manager adds to it whatever
        // the result.
        EXPECT_EQ(mState.GetLoadCount(), loads + 1);
        mState.SetCounts(mState.GetSaveCount(), loads);
        EXPECT_EQ(LogCount(c.line), 1u) << c.version;
        EXPECT_EQ(LogCount("KvGameStateMgr::LoadGameFromStream( std::ifstream ) Could not read stream "), 1u);
        EXPECT_EQ(Snapshot(), before) << c.version;
        EXPECT_TRUE(mMessages.Messages().empty()) << c.version;
    }
}

// Every cut of the file, and a damaged body in each manager, fail the load with one line and
// leave the running game exactly as it was: no reset, no message, no manager changed.
TEST_F(SaveGameTest, ATruncatedOrDamagedFileChangesNothing) {
    SetUpGame();
    ASSERT_TRUE(mState.SaveGame(KvFileName("slot1.sav")));
    const std::vector<uint8_t> file = SavesReadFile(SavePath("slot1.sav"));
    // None of these equals the saved 11, 22 or 33, so one value taken from a damaged file is
    // enough to fail the comparison.
    mGame.mValues[0] = 5;
    mGame.mValues[1] = 6;
    mGame.mValues[2] = 7;
    const std::vector<uint8_t> before = Snapshot();
    const uint32_t loads = mState.GetLoadCount();

    std::vector<std::vector<uint8_t>> damaged;
    // Runs from the empty file to the file short of its last byte. The whole file is left out
    // because it would load.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        damaged.emplace_back(file.begin(), file.begin() + static_cast<long>(cut));
    }
    // Each manager's tag, changed.
    const TsBytes firstTag = TsBytes().U32(SavesTestGameMgr::kTags[0]);
    // Searched for because the names in front of the first body vary in length.
    const auto at = std::search(file.begin(), file.end(), firstTag.Bytes().begin(), firstTag.Bytes().end());
    ASSERT_NE(at, file.end());
    for (long section = 0; section < 3; ++section) {
        std::vector<uint8_t> bad = file;
        // Flips the lowest byte of a tag, 0x43 to 0xBC for the first. Bodies are 8 bytes apart, so
        // the third tag lies 16 bytes after the first.
        bad[static_cast<size_t>(at - file.begin() + section * 8)] ^= 0xFF;
        damaged.push_back(bad);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        SavesWriteFile(SavePath("bad.sav"), damaged[i]);
        mLog.Clear();
        mMessages.Clear();
        mGame.mResets.clear();
        EXPECT_FALSE(mState.LoadGame(KvFileName("bad.sav"))) << i;
        // The load's own line, and at most the reader's note of where the damage is.
        EXPECT_LE(mLog.Messages().size(), 2u) << i << ": " << mLog.Text();
        // With two lines the reader's note comes first, since the damage is met before the load
        // gives up.
        if (mLog.Messages().size() == 2) {
            EXPECT_NE(mLog.Messages()[0].find("bad.sav] at offset "), std::string::npos) << mLog.Text();
        }
        EXPECT_EQ(LogCount("KvGameStateMgr::LoadGameFromStream( std::ifstream ) Could not read stream "), 1u)
            << i;
        EXPECT_TRUE(mMessages.Messages().empty()) << i;
        EXPECT_TRUE(mGame.mResets.empty()) << i;
        // Only the load count moves, as it does for every load.
        EXPECT_EQ(mState.GetLoadCount(), loads + 1) << i;
        mState.SetCounts(mState.GetSaveCount(), loads);
        // Stops at the first difference: once the game has changed, the later files would be
        // compared with a spoilt state.
        ASSERT_EQ(Snapshot(), before) << i;
    }
}

TEST_F(SaveGameTest, QuickSaveAndQuickLoadRunTheirMessageSequences) {
    SetUpGame();
    Press(kMsgID_QuickSave);
    const TsRecordedMessage* saved = mMessages.Find(kMsgID_QuickSaveResult);
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->Param(0)->GetBool());
    EXPECT_EQ(mState.GetLastSaveName(), "quick_save.sav");
    // Untitled quick saves carry the automatic description as their title.
    SaveGameHeader header;
    // The titles can be compared by length because no description was set before the quick save.
    ASSERT_TRUE(
        mState.LoadSaveGameHeader(KvFileName(PlatGamePath(SavePath("quick_save.sav")).c_str()), header));
    EXPECT_EQ(header.mTitle.Length(), header.mAutomaticDescription.Length());

    // With a journal running, the load is framed by two more messages: the recording is ended
    // before the result is announced and started again after it.
    const struct {
        bool recording;
        std::vector<uint16_t> sequence;
    } cases[] = {
        {false, {kMsgID_QuickLoad, kMsgID_QuickLoadBegins, kMsgID_RestartTimeLimit}},
        {true,
         {kMsgID_QuickLoad, kMsgID_QuickLoadBegins, kMsgID_RemoveSlot61, kMsgID_RestartTimeLimit,
          kMsgID_StartJournalRecording}},
    };
    for (const auto& c : cases) {
        mNetwork.mRecording = c.recording;
        mMessages.Clear();
        // Taken afresh in each round. The file holds 2 loads, yet the second quick load goes from
        // 3 to 4, because the quick load handler counts on from the running game and not from the
        // file.
        const uint32_t loads = mState.GetLoadCount();
        Press(kMsgID_QuickLoad);
        std::vector<uint16_t> sequence;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            if (m.id == kMsgID_QuickLoad || m.id == kMsgID_QuickLoadBegins || m.id == kMsgID_RemoveSlot61 ||
                m.id == kMsgID_RestartTimeLimit || m.id == kMsgID_StartJournalRecording) {
                sequence.push_back(m.id);
            }
        }
        EXPECT_EQ(sequence, c.sequence) << c.recording;
        const TsRecordedMessage* loaded = mMessages.Find(kMsgID_RestartTimeLimit);
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(loaded->Param(0)->GetBool());
        EXPECT_EQ(mState.GetLoadCount(), loads + 1);
        // The round with recording on starts a journal, which must not stay open for what follows.
        mState.CloseJournalOutputStream();
    }
}

// Nothing has been saved, so the last save name is still none.sav and there is no such file. The
// result message is still sent, with false in it.
TEST_F(SaveGameTest, AQuickLoadBeforeAnySaveFailsAndIsStillCounted) {
    Press(kMsgID_QuickLoad);
    EXPECT_TRUE(mLog.Contains("KvGameStateMgr::LoadGame( filename ) Could not open file "));
    EXPECT_TRUE(mLog.Contains("none.sav to load the game"));
    const TsRecordedMessage* loaded = mMessages.Find(kMsgID_RestartTimeLimit);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->Param(0)->GetBool());
    EXPECT_EQ(mState.GetLoadCount(), 1u);
}

TEST_F(SaveGameTest, MultiplayerQuickSaveAndLoadDoNothing) {
    KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
    request->AddULong(0x00020001);
    mMessages.PostAndRelease(request);
    // Drained here so that the requested state is in force before the keys are pressed; the
    // assertion below confirms it.
    mMessages.DrainFrameQueue();
    ASSERT_TRUE(mState.Level2Is2Or3());
    mMessages.Clear();
    Press(kMsgID_QuickSave);
    Press(kMsgID_QuickLoad);
    EXPECT_EQ(mMessages.Messages().size(), 2u); // only the two key messages
    EXPECT_NE(access(SavePath("quick_save.sav").c_str(), F_OK), 0);
    // No file is read, but the quick load handler adds one for the key press alone, so the count
    // goes from 0 to 1.
    EXPECT_EQ(mState.GetLoadCount(), 1u);
}

// A name from the console or a peer cannot reach outside the save folder.
TEST_F(SaveGameTest, NamesWithFoldersOrDotsAreRefused) {
    SetUpGame();
    mDir.Write("outside.sav", "keep");
    // Covers both kinds of slash, a drive letter, a leading slash, names of dots alone and the
    // empty name.
    const char* names[] = {"..\\outside.sav", "../outside.sav", "..",       ".", "",
                           "c:outside.sav",   "sub\\x.sav",     "\\abs.sav"};
    for (const char* name : names) {
        mLog.Clear();
        Post(kMsgID_SaveGame, name);
        EXPECT_TRUE(mLog.Contains("refused the file name")) << name;
        Post(kMsgID_LoadGame, name);
        // The refusal of the save is still in the log at this point, so the longer text is needed
        // to prove that the load refused as well.
        EXPECT_TRUE(mLog.Contains("KvGameStateMgr::LoadGame( filename ) refused the file name")) << name;
    }
    EXPECT_EQ(mDir.Read("outside.sav"), "keep");
    // A refused name must not become the last save, which is what a quick load would open.
    EXPECT_EQ(mState.GetLastSaveName(), "none.sav");
}

// A save killed part-way left its temporary file; the next save in the folder removes it, but not
// the file of a save still being written.
TEST_F(SaveGameTest, TheNextSaveRemovesTheTemporaryFilesOfKilledSaves) {
    SetUpGame();
    ASSERT_TRUE(mState.SaveGame(KvFileName("slot1.sav")));
    // The child process is the killed save. SIGKILL cannot be caught, so no destructor runs to
    // remove its temporary file.
    const pid_t pid = fork();
    if (pid == 0) {
        PlatAtomicFile file;
        if (!file.Open(PlatGamePath(SavePath("slot2.sav"))) || !file.Write("part", 4)) {
            // The exit codes mark a failed setup or a signal that did not kill. Either way the
            // child ends by exiting, and the check for a signal below stops the test.
            _exit(3);
        }
        raise(SIGKILL);
        _exit(5);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(access(SavePath("slot2.sav.tmp").c_str(), F_OK), 0);
    // Stays open in this process until the test ends, so slot3.sav.tmp belongs to a save still
    // under way during both saves below.
    PlatAtomicFile live;
    ASSERT_TRUE(live.Open(PlatGamePath(SavePath("slot3.sav"))));

    mLog.Clear();
    ASSERT_TRUE(mState.SaveGame(KvFileName("slot1.sav")));
    EXPECT_NE(access(SavePath("slot2.sav.tmp").c_str(), F_OK), 0);
    EXPECT_EQ(access(SavePath("slot3.sav.tmp").c_str(), F_OK), 0);
    // The count is 1 because slot2's file goes and slot3's stays.
    EXPECT_TRUE(
        mLog.Contains("KvGameStateMgr::SaveGame(filename) removed 1 temporary files that unfinished saves "
                      "left in "))
        << mLog.Text();
    mLog.Clear();
    ASSERT_TRUE(mState.SaveGame(KvFileName("slot1.sav")));
    EXPECT_FALSE(mLog.Contains("removed")) << "nothing more to remove";
}

// A disk that fills up part-way through a save reports the failure and keeps the old save.
TEST_F(SaveGameTest, AFullDiskFailsTheSaveAndKeepsTheOldOne) {
    SetUpGame();
    ASSERT_TRUE(mState.SaveGame(KvFileName("slot1.sav")));
    const std::vector<uint8_t> old = SavesReadFile(SavePath("slot1.sav"));
    // The size limit is set in a child process because it holds for the whole process and would
    // break later tests.
    const pid_t pid = fork();
    if (pid == 0) {
        // By default this signal ends the process. Ignored, it lets the write return an error,
        // which is what the save has to handle.
        signal(SIGXFSZ, SIG_IGN);
        // No save fits in 32 bytes: an empty title takes 4, the automatic description 20 and the
        // mission name 12, which makes 36 already.
        rlimit limit{32, 32};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Makes the new save differ from the old one, so a replaced file could not pass for the
        // kept one.
        mGame.mValues[0] = 1234;
        const bool ok = mState.SaveGame(KvFileName("slot1.sav"));
        const bool logged =
            mLog.Contains("KvGameStateMgr::SaveGame( std::ofstream ) Could not save game to stream ");
        // Test failures in the child do not reach the parent, so the outcome travels as the exit
        // code. _exit also skips the fixture's cleanup, which is the parent's to do.
        _exit(!ok && logged ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(SavesReadFile(SavePath("slot1.sav")), old);
}

// A journal is the save game body, then the network records, played back in order.
TEST_F(SaveGameTest, AJournalRecordsASaveThenRecordsAndPlaysThemBackInOrder) {
    SetUpGame();
    mState.SetJournalFileName(KvFileName("match.rpf"));
    Post(kMsgID_StartJournalRecording, nullptr);
    ASSERT_EQ(mMessages.Count(kMsgID_AddSlot61), 1u);
    ASSERT_TRUE(mState.GetJournalOutputStream().IsOpen());

    // Records of six bytes, a 16-bit number and a 32-bit value. Two share the number 131 but not
    // the value, so a swapped or repeated record is noticed.
    const std::vector<std::vector<uint8_t>> records = {
        TsBytes().U16(131).U32(0xA1A2A3A4).Bytes(),
        TsBytes().U16(132).U32(0xB1B2B3B4).Bytes(),
        TsBytes().U16(131).U32(0xC1C2C3C4).Bytes(),
    };
    for (const auto& record : records) {
        ASSERT_TRUE(mState.GetJournalOutputStream().Append(record.data(), record.size()));
    }
    // Closed before playback so that the same file can be opened for reading with its records
    // complete.
    EXPECT_TRUE(mState.GetJournalOutputStream().Close());

    // Cleared so that the 22 expected below can come only from the body in the journal.
    mGame.mValues[1] = 0;
    mMessages.Clear();
    mState.SetReplayFileName(KvFileName("match.rpf"));
    Post(kMsgID_StartJournalPlayback, nullptr);
    EXPECT_EQ(mGame.mValues[1], 22u);
    EXPECT_TRUE(mState.IsJournalLoad());
    EXPECT_TRUE(mState.IsPaused());
    std::vector<uint16_t> ids;
    for (const TsRecordedMessage& m : mMessages.Messages()) {
        if (m.id == kMsgID_AddSlot62 || m.id == kMsgID_GamePaused) {
            ids.push_back(m.id);
        }
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{kMsgID_AddSlot62, kMsgID_GamePaused}));

    KvJournalInputStream* input = mState.GetJournalInputStream();
    ASSERT_NE(input, nullptr);
    // Playback has read the save body, so the reader stands at the first record.
    KvBinaryReader& in = input->Reader();
    for (const auto& record : records) {
        std::vector<uint8_t> read(record.size());
        ASSERT_TRUE(in.ReadBytes(read.data(), read.size()));
        EXPECT_EQ(TsHex(read), TsHex(record));
    }
    EXPECT_TRUE(in.AtEnd());
    // Has to come before ReadReplayVersion, which opens and closes the manager's own input stream.
    mState.CloseJournalInputStream();
    EXPECT_FLOAT_EQ(mState.ReadReplayVersion(KvFileName("match.rpf")), 1.06f);
    EXPECT_EQ(mState.ReadReplayVersion(KvFileName("missing.rpf")), 0.0f);
}

TEST_F(SaveGameTest, ToggleRecordingStartsTheDefaultJournalThenStopsIt) {
    // Toggling must replace this name with the default one, so the choice made here does not last.
    mState.SetJournalFileName(KvFileName("other.rpf"));
    Press(kMsgID_ToggleJournalRecording);
    EXPECT_EQ(mState.GetJournalFileName(), "defaultreplay.rpf");
    EXPECT_EQ(mMessages.Count(kMsgID_AddSlot61), 1u);
    Press(kMsgID_ToggleJournalRecording);
    EXPECT_EQ(mMessages.Count(kMsgID_RemoveSlot61), 1u);
    mState.CloseJournalOutputStream();

    // Only the server records.
    mRules.SetLocalPlayer(2);
    // Clears the AddSlot61 counted above; otherwise the zero expected below could not hold.
    mMessages.Clear();
    Post(kMsgID_StartJournalRecording, nullptr);
    Press(kMsgID_ToggleJournalRecording);
    EXPECT_EQ(mMessages.Count(kMsgID_AddSlot61), 0u);
}

// The replay list reads a replay's head from the file it lists, wherever it lies, and never
// from the journal the manager may be playing.
TEST_F(SaveGameTest, AFilesHeadGivesItsMissionAndVersionAndADamagedOneGivesNone) {
    SetUpGame();
    mState.SetJournalFileName(KvFileName("match.rpf"));
    // Started and closed at once, so the file holds a save body and no network records.
    Post(kMsgID_StartJournalRecording, nullptr);
    mState.CloseJournalOutputStream();
    const std::vector<uint8_t> whole = SavesReadFile(mDir.File("data/save/replay/match.rpf"));
    ASSERT_FALSE(whole.empty()) << mLog.Text();
    // Header, the mission and game type, then the version: its four bytes end the head.
    OruFileHead head;
    ASSERT_TRUE(OruStateMgr::ReadFileHead(
        KvFileName(PlatGamePath(mDir.File("data/save/replay/match.rpf")).c_str()), head))
        << mLog.Text();
    EXPECT_EQ(head.mMissionFileName, KvString("m01.xml"));
    EXPECT_FLOAT_EQ(head.mVersion, 1.06f);
    size_t headBytes = 0;
    // Finds the shortest piece of the file that yields a version. Shorter cuts give 0, so the
    // first success marks the byte just after the version.
    for (size_t n = 1; n <= whole.size() && headBytes == 0; ++n) {
        SavesWriteFile(mDir.File("cut.rpf"), std::vector<uint8_t>(whole.begin(), whole.begin() + n));
        if (OruStateMgr::GetFileVersion(KvFileName(PlatGamePath(mDir.File("cut.rpf")).c_str())) != 0.0f) {
            headBytes = n;
        }
    }
    // Keeps the subtraction of 4 below from wrapping, and fails if no cut gave a version.
    ASSERT_GT(headBytes, 4u);

    std::vector<uint8_t> later = whole;
    const uint32_t bits = 0x3F8CCCCDu; // 1.1
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: CD, CC, 8C, 3F replace the four version bytes.
        later[headBytes - 4 + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    // The head alone is enough, and one byte less is not. A version of 1.1 is reported as it
    // stands, although a load refuses versions above 1.06.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes; // empty: no file
        float version;
    } cases[] = {
        {"the whole journal", whole, 1.06f},
        {"its head alone", std::vector<uint8_t>(whole.begin(), whole.begin() + headBytes), 1.06f},
        {"cut inside the version", std::vector<uint8_t>(whole.begin(), whole.begin() + headBytes - 1), 0.0f},
        {"a later version", later, 1.1f},
        {"no file", {}, 0.0f},
    };
    for (const auto& c : cases) {
        // Without this the case with no file would read the one left by the case before it.
        std::remove(mDir.File("listed.rpf").c_str());
        if (!c.bytes.empty()) {
            SavesWriteFile(mDir.File("listed.rpf"), c.bytes);
        }
        mLog.Clear();
        EXPECT_FLOAT_EQ(
            OruStateMgr::GetFileVersion(KvFileName(PlatGamePath(mDir.File("listed.rpf")).c_str())), c.version)
            << c.what;
        // A result of 0 must come with a log line and a good version without one.
        EXPECT_EQ(mLog.Contains("OruStateMgr::ReadFileHead()"), c.version == 0.0f) << c.what << mLog.Text();
    }
    // Reading a listed file's head must leave the manager's own replay name alone, unlike
    // ReadReplayVersion.
    EXPECT_EQ(mState.GetReplayFileName(), KvString("defaultreplay.rpf")) << "the manager's replay stays";
}

} // namespace
