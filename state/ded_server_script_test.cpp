#include "state/ded_server_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "data/files/game_type_file.h"
#include "foundation/files/file_data.h"
#include "foundation/maths/random.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/recipient_groups.h"
#include "platform/files/path.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// Knows the missions and game types it is given, by bare lower-case file name.
class ScriptTestDataMgr final : public OruDefaultDataMgr {
public:
    // The member initializer keeps the manager installed so far before the body overwrites the
    // global pointer, so one instance can be stacked on another.
    ScriptTestDataMgr(std::set<std::string> missions, std::set<std::string> gameTypes)
        : mMissions(std::move(missions)), mGameTypes(std::move(gameTypes)), mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
    }
    // Stacked instances must go in the reverse order of their making. The sample rotation test
    // relies on this: its local manager covers the fixture's one and uncovers it again at the end
    // of the test.
    ~ScriptTestDataMgr() { gIOruDataMgr = mPrevious; }
    int16_t GetMissionId(const KvString& name) const override { return IdIn(mMissions, name); }
    int16_t GetGameTypeId(const KvString& name) const override { return IdIn(mGameTypes, name); }
    KvString GetMissionFileName(int16_t id) const override {
        // An id outside the set gives an empty name, since stepping the iterator past the end
        // would be undefined. The cast to size_t is reached only for ids that are not negative.
        if (id < 0 || static_cast<size_t>(id) >= mMissions.size()) {
            return KvString("");
        }
        return KvString(std::next(mMissions.begin(), id)->c_str());
    }
    // Each game type as a record under its name.
    GameTypeFile* GetGameType(uint16_t id) const override {
        // The id is unsigned, so the upper bound is the whole check. A "not found" of -1 passed in
        // here arrives as 65535 and gives null for sets as small as these.
        if (id >= mGameTypes.size()) {
            return nullptr;
        }
        // The first request for an id makes an empty slot and fills it; later ones find the same
        // record. The map keeps ownership, and its nodes do not move on insertion, so a pointer
        // handed out stays good for the life of the manager.
        auto& record = mGameTypeRecords[id];
        if (!record) {
            record = std::make_unique<GameTypeFile>();
            record->mFileName = KvFileName(std::next(mGameTypes.begin(), id)->c_str());
        }
        return record.get();
    }

private:
    // An id is the name's position in the sorted set: of a.mis, b.mis and c.mis, "b.mis" gets 1.
    // The match is exact, so a name in upper case is found only if the caller has lowered it
    // first. Unknown names give -1.
    static int16_t IdIn(const std::set<std::string>& names, const KvString& name) {
        const auto it = names.find(TsText(name));
        return it == names.end() ? int16_t{-1} : static_cast<int16_t>(std::distance(names.begin(), it));
    }
    std::set<std::string> mMissions;
    std::set<std::string> mGameTypes;
    // Mutable because the records are made on demand inside a const getter.
    mutable std::map<uint16_t, std::unique_ptr<GameTypeFile>> mGameTypeRecords;
    IOruDataMgr* mPrevious;
};

// The current game record, and the game mode and threat option it is read with.
class ScriptTestStateMgr final : public OruDefaultStateMgr {
public:
    // Takes over the global state manager for its lifetime and remembers the one before, under the
    // same reverse-order rule as the data manager above.
    ScriptTestStateMgr() : mPrevious(gIOruStateMgr) { gIOruStateMgr = this; }
    ~ScriptTestStateMgr() { gIOruStateMgr = mPrevious; }
    OruGameInfo* GetOruGameInfo() const override { return &mInfo; }
    bool IsGameMode1() const override { return mGameMode1; }
    bool IsThreatIndicatorOptionOn() const override { return mThreatOption; }
    bool HasStartupPassword() const override { return mStartupPassword; }

    // Mutable so that the const getter can hand out a writable pointer. Tests change the record in
    // place, and the next read through the getter sees the change.
    mutable OruGameInfo mInfo;
    bool mGameMode1 = false;
    bool mThreatOption = false;
    bool mStartupPassword = false;

private:
    IOruStateMgr* mPrevious;
};

// One posted message as "id(param,...)": bools as t/f, floats with an f, texts quoted.
std::string ScriptMessageText(const TsRecordedMessage& m) {
    std::string text = std::to_string(m.id);
    // A message without parameters is its bare id with no brackets, which keeps it apart from one
    // that carries an empty text, such as 245('').
    if (m.ParamCount() == 0) {
        return text;
    }
    text += "(";
    for (int32_t i = 0; i < m.ParamCount(); ++i) {
        const KvObject* p = m.Param(i);
        text += i ? "," : "";
        switch (p->GetClassId()) {
        case kClassId_KvBool:
            text += p->GetBool() ? "t" : "f";
            break;
        case kClassId_KvInt:
            text += std::to_string(p->GetInt());
            break;
        // The prefix makes the parameter's type part of the comparison: an unsigned short 5 reads
        // u5 and an int 5 reads 5, so a request sent with the wrong type fails even when the
        // number is right.
        case kClassId_KvUShort:
            text += "u" + std::to_string(p->GetUShort());
            break;
        // The fraction is cut off, so 30.0 and 30.9 both read f30. Expectations on float
        // parameters hold for the whole part only.
        case kClassId_KvFloat:
            text += "f" + std::to_string(static_cast<int>(p->GetFloat()));
            break;
        case kClassId_KvStr:
            // A null text reads the same as an empty one, and constructing a std::string from null
            // is avoided.
            text += "'" + std::string(p->GetStr() ? p->GetStr() : "") + "'";
            break;
        // A parameter of another class shows its class id, so it turns up as a readable mismatch
        // in the compared text.
        default:
            text += "class" + std::to_string(p->GetClassId());
        }
    }
    return text + ")";
}

// GoogleTest makes a new fixture for each test, so files, log lines, messages and the save counter
// do not carry over from one test to the next. Within a test they do add up unless cleared.
class DedServerScriptTest : public ::testing::Test {
protected:
    // Gives the file id that Load and Save take. The file need not exist yet: saves register their
    // target first, and the failed-load test registers a name that has no file.
    int32_t Register(const std::string& name) {
        return mFiles.RegisterPath(KvFileName(GamePath(name).c_str()));
    }
    std::string GamePath(const std::string& name) const { return PlatGamePath(mDir.File(name)); }

    // Each call overwrites the same rotation.ass, so a test can load several scripts in turn, and
    // the name the script keeps is the same for all of them.
    bool LoadText(DedServerScript& script, const std::string& text) {
        mDir.Write("rotation.ass", text);
        return script.Load(Register("rotation.ass"));
    }
    // Each save goes to a new name (saved0.ass, saved1.ass and so on), so the text returned cannot
    // be left over from an earlier save in the same test.
    std::string SaveText(DedServerScript& script) {
        const std::string name = "saved" + std::to_string(mSaves++) + ".ass";
        EXPECT_TRUE(script.Save(Register(name)));
        return mDir.Read(name);
    }
    // The messages one advance posts, each as ScriptMessageText, separated by spaces, and the
    // advance's result in front.
    std::string AdvanceText(DedServerScript& script, bool apply) {
        // Clearing first limits the text to this one advance. The result is taken before the
        // messages are read, because the advance is what posts them.
        mMessages.Clear();
        std::string text = script.Advance(apply) ? "true:" : "false:";
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            text += " " + ScriptMessageText(m);
        }
        return text;
    }

    // Declared first, so it is constructed before the other helpers and destroyed after them.
    TsLogCapture mLog;
    TsTempDir mDir;
    KvFileData mFiles;
    TsRecordingMessageMgr mMessages;
    // In sorted order the ids are a.mis 0, b.mis 1 and c.mis 2, with dm.gtf as game type 0. The
    // tests that build rotations from ids depend on these numbers.
    ScriptTestDataMgr mData{{"a.mis", "b.mis", "c.mis"}, {"dm.gtf"}};
    int mSaves = 0;
};

// The attributes belong to the top block, not the root. With none given the block keeps its
// defaults, among them a repeat count of 1: one selection, then exhausted.
std::string Script(const std::string& blockAttributes, const std::string& entries) {
    return "<DedServerScript><Block " + blockAttributes + ">" + entries + "</Block></DedServerScript>";
}

// The script-mods request every advance starts with, for a script of defaults.
constexpr const char* kMods = " 308(0,1)";
// What a short Options entry posts: the password (always), the time limit, the active mods.
constexpr const char* kOptions = " 235(f) 247(600) 245('')";
// The 235(f) expected for this entry holds while no startup password is reported; with one, an
// entry without a password posts no 235 at all.
const std::string kShortOptions = "<Options TimeLimit=\"600\"/>";

// Each row loads a script and lists what its advances must post, one string per advance. A repeat
// count counts selections, not passes through the list: with 2 over a, b and c, the advances lock
// a, then b, then return false with no lock, then lock a again. So c.mis is never reached.
TEST_F(DedServerScriptTest, RotationsRunTheirMapsAsTheirBlocksSay) {
    const std::string lockA = " 384('a.mis',f)";
    const std::string lockB = " 384('b.mis',f)";
    const std::string lockC = " 384('c.mis',f)";
    const struct {
        const char* what;
        std::string script;
        bool apply;
        std::vector<std::string> advances;
    } cases[] = {
        {"options and two maps without limit",
         Script("RepeatCount=\"-1\"", kShortOptions + "<Map MapName=\"a.mis\"/><Map MapName=\"b.mis\"/>"),
         true,
         {std::string("true:") + kMods + kOptions + lockA, std::string("true:") + kMods + lockB,
          std::string("true:") + kMods + kOptions + lockA}},
        {"two selections of three maps, then over again",
         Script("RepeatCount=\"2\"",
                "<Map MapName=\"a.mis\"/><Map MapName=\"b.mis\"/><Map MapName=\"c.mis\"/>"),
         true,
         {std::string("true:") + kMods + lockA, std::string("true:") + kMods + lockB,
          std::string("false:") + kMods, std::string("true:") + kMods + lockA}},
        {"an inner block plays out before the next entry",
         Script("RepeatCount=\"-1\"",
                "<Block RepeatCount=\"2\"><Map MapName=\"a.mis\"/><Map MapName=\"b.mis\"/></Block>"
                "<Map MapName=\"c.mis\"/>"),
         true,
         {std::string("true:") + kMods + lockA, std::string("true:") + kMods + lockB,
          std::string("true:") + kMods + lockC, std::string("true:") + kMods + lockA}},
        {"without apply only the script-mods request goes",
         Script("RepeatCount=\"-1\"", kShortOptions + "<Map MapName=\"a.mis\"/><Map MapName=\"b.mis\"/>"),
         false,
         {std::string("true:") + kMods, std::string("true:") + kMods, std::string("true:") + kMods}},
        {"a random block applies and locks even without apply",
         Script("RepeatCount=\"-1\"",
                "<Block RepeatType=\"1\" RepeatCount=\"-1\"><Map MapName=\"a.mis\"/></Block>"),
         false,
         {std::string("true:") + kMods + lockA, std::string("true:") + kMods + lockA}},
        {"a game type the data knows goes with the lock",
         Script("", "<Map MapName=\"A.MIS\" GameType=\"DM.gtf\"/>"),
         true,
         {std::string("true:") + kMods + " 384('a.mis',t,'dm.gtf')", std::string("false:") + kMods}},
        {"unknown missions and game types are selected but not locked",
         Script("RepeatCount=\"-1\"",
                "<Map MapName=\"gone.mis\"/><Map MapName=\"a.mis\" GameType=\"gone.gtf\"/>"),
         true,
         {std::string("true:") + kMods, std::string("true:") + kMods}},
        {"the root's values travel in the script-mods request",
         "<DedServerScript NextMapType=\"1\" RepeatCount=\"3\"><Block><Map MapName=\"a.mis\"/></Block>"
         "</DedServerScript>",
         true,
         {std::string("true: 308(1,3)") + lockA}},
    };
    for (const auto& c : cases) {
        // A new script per row, so no cursor or selection count is left from the row before. The
        // advances within a row share it, since each one continues from the last.
        DedServerScript script;
        ASSERT_TRUE(LoadText(script, c.script)) << c.what << "\n" << mLog.Text();
        for (size_t i = 0; i < c.advances.size(); ++i) {
            EXPECT_EQ(AdvanceText(script, c.apply), c.advances[i]) << c.what << ", advance " << i + 1;
        }
    }
}

TEST_F(DedServerScriptTest, TheCurrentMapFollowsTheSelection) {
    DedServerScript script;
    ASSERT_TRUE(LoadText(
        script, Script("RepeatCount=\"-1\"",
                       kShortOptions + "<Block><Map MapName=\"a.mis\"/></Block><Map MapName=\"b.mis\"/>")));
    // Loading selects nothing; there is a current map only after the first advance.
    EXPECT_EQ(script.GetCurrentMap(), nullptr);
    // Even without apply the selection moves past the options entry and down into the inner block,
    // so the map reported is the inner block's.
    script.Advance(false);
    ASSERT_NE(script.GetCurrentMap(), nullptr);
    EXPECT_EQ(TsText(script.GetCurrentMap()->mMapName), "a.mis");
    // The inner block has the default repeat count of 1. Its single selection is used up, so this
    // advance moves the outer block on to b.mis.
    script.Advance(false);
    EXPECT_EQ(TsText(script.GetCurrentMap()->mMapName), "b.mis");
}

TEST_F(DedServerScriptTest, OptionsDefaultsPostEveryRequestInTheServersOrderToTheServer) {
    DedServerOptionsEntry options;
    options.SetDefaults();
    // The defaults leave the respawn count unset, so it is given here to make its request, 266(3),
    // appear in the sequence.
    options.mRespawnCount = 3;
    options.mPassword = KvString("join");
    // Above 127 on purpose: the byte 200 read as signed is -56, which as an unsigned short is
    // 65536 - 56 = 65480, the value the 233 request carries below.
    options.mMaxPlayers = 200;
    options.Apply();
    std::string text;
    for (const TsRecordedMessage& m : mMessages.Messages()) {
        text += ScriptMessageText(m) + " ";
        EXPECT_EQ(m.operation, "Post");
        EXPECT_EQ(m.recipients, KvGroupMask(1, 0)) << m.id;
    }
    // The order is part of the contract, not just the set of requests. For the companies the value
    // comes before the slot: defaults of 2, 4, 5 and 5 give 251(2,1), 251(4,2), 251(5,3) and
    // 251(5,4). The times differ in type: the limit goes as the int 900, the setup and
    // after-action times as floats.
    EXPECT_EQ(text, "243(4) 249(0) 251(2,1) 251(4,2) 251(5,3) 251(5,4) 266(3) 268(f) 274(f) 276(f) 264(1) "
                    "233(u65480) 235(t,'join') 247(900) 260(f) 262(f30) 324(f45) 270(t) 272(f) 290(1) 237(t) "
                    "288('No Restrictions.kil') 245('') ");
    // The password has just been posted in clear in request 235, so this shows that applying it
    // writes no trace to the log.
    EXPECT_FALSE(mLog.Contains("join"));
}

// The rows sit at the edges of "not set". Difficulty 255 equals the unset byte and posts nothing.
// A respawn count of 0 posts nothing, nor does 200, which is -56 in a signed byte. AutoStart 2
// counts as set but goes out as false. IFF -2 keeps its sign on the way out. Of a repeated
// attribute the last one wins, and an unknown one is ignored.
TEST_F(DedServerScriptTest, UnsetOptionsPostOnlyTheNoPasswordAndTheMods) {
    const struct {
        const char* attributes;
        const char* posted;
    } cases[] = {
        {"", "235(f) 245('') "},
        {"Password=\"\"", "235(f) 245('') "},
        {"RespawnCount=\"0\"", "235(f) 245('') "},
        {"RespawnCount=\"200\"", "235(f) 245('') "},
        {"AutoStart=\"2\"", "235(f) 260(f) 245('') "},
        {"Difficulty=\"255\"", "235(f) 245('') "},
        {"IFF=\"-2\"", "235(f) 290(-2) 245('') "},
        {"Bogus=\"1\" TimeLimit=\"5\" TimeLimit=\"7\"", "235(f) 247(7) 245('') "},
    };
    for (const auto& c : cases) {
        DedServerScript script;
        ASSERT_TRUE(LoadText(
            script, Script("", std::string("<Options ") + c.attributes + "/><Map MapName=\"x.mis\"/>")));
        mMessages.Clear();
        // Applied directly rather than through an advance, so neither the script-mods request nor
        // a map lock mixes in. The cast relies on the options being the first entry of the script
        // text above.
        static_cast<DedServerOptionsEntry*>(script.mTopBlock.GetEntry(0))->Apply();
        std::string text;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            text += ScriptMessageText(m) + " ";
        }
        EXPECT_EQ(text, c.posted) << c.attributes;
    }
}

// An absent or empty password normally posts 235(f). When the host was started with a password
// that request must stay away, or the rotation would undo it; a script that names its own password
// still posts it.
TEST_F(DedServerScriptTest, AScriptWithoutAPasswordKeepsTheOneTheHostWasStartedWith) {
    // Replaces the state manager until the end of the test; the startup flag is what makes these
    // results differ from those of the test before.
    ScriptTestStateMgr state;
    state.mStartupPassword = true;
    const struct {
        const char* attributes;
        const char* posted;
    } cases[] = {
        {"", "245('') "},
        {"Password=\"\"", "245('') "},
        {"Password=\"other\"", "235(t,'other') 245('') "},
    };
    for (const auto& c : cases) {
        DedServerScript script;
        ASSERT_TRUE(LoadText(
            script, Script("", std::string("<Options ") + c.attributes + "/><Map MapName=\"x.mis\"/>")));
        mMessages.Clear();
        static_cast<DedServerOptionsEntry*>(script.mTopBlock.GetEntry(0))->Apply();
        std::string text;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            text += ScriptMessageText(m) + " ";
        }
        EXPECT_EQ(text, c.posted) << c.attributes;
    }
}

TEST_F(DedServerScriptTest, AnotherMachineThanTheServerPostsNothing) {
    // A client runs no rotation of its own: post-if-owner drops every request there.
    struct ClientGroups final : IKvRecipientGroups {
        int8_t GetLocalPlayerSlot() const override { return 3; }
        int8_t GetGroupOwner(uint8_t) const override { return 0; }
        uint64_t GetGroupMask(uint8_t, uint8_t) const override { return 1; }
        // Owning no group is what makes this machine a client here: the lobby and lock requests
        // are dropped before they reach the recorder.
        bool OwnsGroup(uint8_t) const override { return false; }
    } client;
    IKvRecipientGroups* previous = gKvRecipientGroups;
    gKvRecipientGroups = &client;
    DedServerScript script;
    ASSERT_TRUE(LoadText(script, Script("", kShortOptions + "<Map MapName=\"a.mis\"/>")));
    const std::string posted = AdvanceText(script, true);
    gKvRecipientGroups = previous;
    // The script-mods request still appears, as it does not depend on owning the group. The
    // advance also still returns true, so the selection moves without the options or the lock
    // being posted.
    EXPECT_EQ(posted, std::string("true:") + kMods);
}

TEST_F(DedServerScriptTest, AFreshScriptSavesAsOneEmptyBlock) {
    DedServerScript script;
    // The top block is written even with no entries. The repeat count of 1 and the other values at
    // their defaults leave no attributes behind.
    EXPECT_EQ(SaveText(script), "<DedServerScript>\n\t<Block/>\n</DedServerScript>\n");
}

TEST_F(DedServerScriptTest, DefaultsAreWrittenAsAttributesInTheirOrder) {
    DedServerScript script;
    auto options = std::make_unique<DedServerOptionsEntry>();
    options->SetDefaults();
    // Ownership passes to the block with the move, so the options must be filled in before this
    // line; the local pointer is null afterwards.
    ASSERT_TRUE(script.mTopBlock.InsertEntry(0, std::move(options)));
    auto map = std::make_unique<DedServerMapEntry>();
    map->mMapName = KvFileName("hill_patrol.mis");
    ASSERT_TRUE(script.mTopBlock.InsertEntry(1, std::move(map)));
    // These values differ from the defaults and so show up as attributes. The root's own repeat
    // count stays at 1 and is therefore absent from the text below.
    script.mTopBlock.mRepeatCount = -1;
    script.mNextMapType = 2;
    script.mLoadedScript = true;
    // Password is written as an empty text because the defaults allocate it, which is different
    // from not set. RespawnCount is absent because the defaults leave it at -1.
    EXPECT_EQ(
        SaveText(script),
        "<DedServerScript NextMapType = \"2\" LoadedScript = \"1\">\n"
        "\t<Block RepeatCount = \"-1\">\n"
        "\t\t<Options Password = \"\" KitRestriction = \"No Restrictions.kil\" AutoStart = \"0\" "
        "TimeLimit = \"900\" SetupTime = \"30\" AfterActionTime = \"45\" Difficulty = \"1\" MaxPlayers = "
        "\"16\" "
        "RespawnMode = \"0\" RandomZones = \"0\" AllowObservers = \"1\" ArcadeMode = \"0\" AIBackup = \"0\" "
        "RandomTeams = \"0\" LobbyConfig = \"4\" IFF = \"1\" ThreatIndicator = \"1\" PlatoonCompany1 = \"2\" "
        "PlatoonCompany2 = \"4\" PlatoonCompany3 = \"5\" PlatoonCompany4 = \"5\"/>\n"
        "\t\t<Map MapName = \"hill_patrol.mis\"/>\n"
        "\t</Block>\n"
        "</DedServerScript>\n");
}

// One file gathers the odd inputs: two top-level blocks, unknown elements and attributes, names in
// upper case and numbers too large for their bytes. None of them may make the load fail.
TEST_F(DedServerScriptTest, ReadingKeepsNamesLowerBytesLowAndSkipsWhatItDoesNotKnow) {
    DedServerScript script;
    ASSERT_TRUE(LoadText(
        script, "<DedServerScript LoadedScript=\"2\" Other=\"x\"><Block RepeatCount=\"5\"><Map/></Block>"
                "<Block RepeatType=\"1\"><Map MapName=\"HILL_Patrol.MIS\"/><Note/>"
                "<Options MaxPlayers=\"200\" RespawnCount=\"200\" Difficulty=\"258\"/>"
                "<Map MapName=\"b.mis\" GameType=\"X.GTF\"/></Block><Extra/></DedServerScript>"));
    // The file says 2, and that does not read as true.
    EXPECT_FALSE(script.mLoadedScript);
    EXPECT_EQ(TsText(script.mFileName.GetFileName()), "rotation.ass");
    const DedServerBlockEntry& top = script.mTopBlock;
    // The second block has no RepeatCount, so the 5 read from the first stays, while its
    // RepeatType and its entries take effect.
    EXPECT_EQ(top.mRepeatCount, 5) << "kept from the first block";
    EXPECT_EQ(top.mRepeatType, 1);
    ASSERT_EQ(top.GetEntryCount(), 3) << "the second block's entries replace the first's";
    ASSERT_EQ(top.GetEntry(0)->GetType(), DedServerScriptEntry::kMap);
    EXPECT_EQ(TsText(static_cast<DedServerMapEntry*>(top.GetEntry(0))->mMapName), "hill_patrol.mis");
    ASSERT_EQ(top.GetEntry(1)->GetType(), DedServerScriptEntry::kOptions);
    const auto* options = static_cast<DedServerOptionsEntry*>(top.GetEntry(1));
    EXPECT_EQ(options->mMaxPlayers, 200);
    // The low byte is what is kept: 258 - 256 = 2.
    EXPECT_EQ(options->mDifficulty, 2);
    EXPECT_FALSE(options->mPassword.IsAllocated());
    EXPECT_EQ(TsText(static_cast<DedServerMapEntry*>(top.GetEntry(2))->mGameType), "x.gtf");

    const std::string saved = SaveText(script);
    // Bytes are written signed, so 200 is saved as 200 - 256 = -56, and reading -56 back into the
    // unsigned byte gives 200 again. The respawn count became -56 in its signed byte, which counts
    // as not set, so it is not written.
    EXPECT_NE(saved.find("<Options Difficulty = \"2\" MaxPlayers = \"-56\"/>"), std::string::npos) << saved;
    DedServerScript again;
    mDir.Write("again.ass", saved);
    ASSERT_TRUE(again.Load(Register("again.ass")));
    EXPECT_EQ(static_cast<DedServerOptionsEntry*>(again.mTopBlock.GetEntry(1))->mMaxPlayers, 200);
    // A script that has been saved once must save to the same text from then on, whatever odd
    // input it first came from.
    EXPECT_EQ(SaveText(again), saved);
}

// Covers a file that does not exist, a root of another name and XML that ends early. In each case
// the load returns false and leaves an empty script that still knows which file was asked for.
TEST_F(DedServerScriptTest, FailedLoadsLogTheirLineAndLeaveTheScriptResetWithItsName) {
    const struct {
        const char* file;
        const char* text; // null: no file
        std::string logged;
    } cases[] = {
        {"missing.ass", nullptr, "DedServerScript: Could not find/parse " + mDir.File("missing.ass")},
        {"root.ass", "<Script><Block><Map MapName=\"a.mis\"/></Block></Script>",
         "DedServerScript: Invalid XML root node"},
        {"broken.ass", "<DedServerScript><Block>", "DedServerScript: "},
    };
    for (const auto& c : cases) {
        if (c.text) {
            mDir.Write(c.file, c.text);
        }
        DedServerScript script;
        // Set away from its default, so the check for 0 below proves that a failed load resets the
        // script rather than leaving old values in place.
        script.mNextMapType = 2;
        EXPECT_FALSE(script.Load(Register(c.file))) << c.file;
        EXPECT_TRUE(mLog.Contains(c.logged)) << c.file << "\n" << mLog.Text();
        EXPECT_EQ(TsText(script.mFileName.GetFileName()), c.file);
        EXPECT_EQ(script.mNextMapType, 0);
        EXPECT_EQ(script.mTopBlock.GetEntryCount(), 0);
    }
}

TEST_F(DedServerScriptTest, TheSavedFileIsTheOwnersAloneAndThePasswordStaysOutOfTheLog) {
    DedServerScript script;
    ASSERT_TRUE(LoadText(script, Script("", "<Options Password=\"s3cret\"/><Map MapName=\"a.mis\"/>")));
    // Applying the options posts the password, so the log check at the end covers loading,
    // advancing and saving together.
    script.Advance(true);
    // The target exists beforehand and is made readable to others, to show that saving over an old
    // file narrows its mode too, not only that of a file newly created.
    mDir.Write("kept.ass", "old");
    ::chmod(mDir.File("kept.ass").c_str(), 0644);
    ASSERT_TRUE(script.Save(Register("kept.ass")));
    struct stat info {};
    ASSERT_EQ(::stat(mDir.File("kept.ass").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the nine permission
    // bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(mDir.Read("kept.ass").find("Password = \"s3cret\""), std::string::npos);
    EXPECT_FALSE(mLog.Contains("s3cret"));

    // The folder does not exist, so the file cannot be opened: the save returns false and logs the
    // path.
    EXPECT_FALSE(script.Save(Register("no_such_folder/x.ass")));
    EXPECT_TRUE(mLog.Contains("DedServerScript: Could not open " + mDir.File("no_such_folder/x.ass") +
                              " for saving"));
}

// A repeat count of -1 means no limit and is valid, while 0 and -2 are not. The last rows put the
// fault in an inner block, as one bad level makes the whole script invalid. A map without a name
// still counts as a map: this check does not look the missions up.
TEST_F(DedServerScriptTest, ValidityAsksForAMapOrBlockAndASaneRepeatCountAtEveryLevel) {
    const struct {
        std::string entries;
        const char* attributes;
        bool valid;
    } cases[] = {
        {"<Map MapName=\"a.mis\"/>", "", true},
        {"<Block><Map/></Block>", "RepeatCount=\"-1\"", true},
        {"", "", false},
        {kShortOptions + kShortOptions, "", false},
        {"<Map/>", "RepeatCount=\"0\"", false},
        {"<Map/>", "RepeatCount=\"-2\"", false},
        {"<Block RepeatCount=\"0\"><Map/></Block>", "", false},
        {"<Block>" + kShortOptions + "</Block>", "", false},
    };
    for (const auto& c : cases) {
        DedServerScript script;
        ASSERT_TRUE(LoadText(script, Script(c.attributes, c.entries)));
        EXPECT_EQ(script.IsValid(), c.valid) << c.entries << " " << c.attributes;
    }
}

TEST_F(DedServerScriptTest, OptionsOnlyBlocksStopAdvancingWithALogLine) {
    DedServerScript script;
    // With no limit on selections and no map to stop at, nothing in the block itself would end the
    // search, so the advance has to give up by its own rule.
    ASSERT_TRUE(LoadText(script, Script("RepeatCount=\"-1\"", kShortOptions + kShortOptions)));
    // No 235, 247 or 245 follows the script-mods request: the options are not applied when there
    // is no map to reach.
    EXPECT_EQ(AdvanceText(script, true), std::string("false:") + kMods);
    EXPECT_TRUE(mLog.Contains("DedServerScript: Block holds options only; no map selected"));
    EXPECT_EQ(script.GetCurrentMap(), nullptr);

    // Nested, the inner block gives no map and the outer one goes on.
    ASSERT_TRUE(LoadText(script, Script("RepeatCount=\"-1\"", "<Block>" + kShortOptions + "</Block>")));
    // True here says only that the outer block is not exhausted. No lock is posted, because the
    // inner block yielded no map.
    EXPECT_EQ(AdvanceText(script, true), std::string("true:") + kMods);
}

TEST_F(DedServerScriptTest, DeepBlocksAreCutWithALogLine) {
    std::string nested = "<Map MapName=\"a.mis\"/>";
    // The map ends up inside 40 blocks, far below the limit of 16. The outermost one becomes the
    // top block at depth 1.
    for (int i = 0; i < 40; ++i) {
        nested = "<Block>" + nested + "</Block>";
    }
    DedServerScript script;
    ASSERT_TRUE(LoadText(script, "<DedServerScript>" + nested + "</DedServerScript>"));
    EXPECT_TRUE(mLog.Contains("DedServerScript: Block nested deeper than 16 levels, ignored"));
    int depth = 1;
    // Walks down as long as a block holds a single entry, counting the top block as 1. It stops at
    // the block whose child was dropped, which must be the sixteenth.
    for (const DedServerBlockEntry* block = &script.mTopBlock; block->GetEntryCount() == 1; ++depth) {
        ASSERT_EQ(block->GetEntry(0)->GetType(), DedServerScriptEntry::kBlock);
        block = static_cast<const DedServerBlockEntry*>(block->GetEntry(0));
    }
    EXPECT_EQ(depth, DedServerBlockEntry::kMaxDepth);
    EXPECT_FALSE(script.IsValid()) << "the innermost kept block lost its map";
    EXPECT_EQ(AdvanceText(script, true), std::string("true:") + kMods);
}

TEST_F(DedServerScriptTest, EntriesInsertAndRemoveAtTheirPlaces) {
    DedServerBlockEntry block;
    const auto map = [](const char* name) {
        auto entry = std::make_unique<DedServerMapEntry>();
        entry->mMapName = KvFileName(name);
        return entry;
    };
    // Inserting shifts what stands at and after the position: b, then a in front of it, then c at
    // position 2, which equals the count and so appends.
    EXPECT_TRUE(block.InsertEntry(0, map("b.mis")));
    EXPECT_TRUE(block.InsertEntry(0, map("a.mis")));
    EXPECT_TRUE(block.InsertEntry(2, map("c.mis")));
    // With three entries the positions run from 0 to 3, so 4 is the first one refused at the upper
    // end.
    EXPECT_FALSE(block.InsertEntry(4, map("x.mis")));
    EXPECT_FALSE(block.InsertEntry(-1, map("x.mis")));
    ASSERT_EQ(block.GetEntryCount(), 3);
    block.Advance(false);
    block.Advance(false);
    std::unique_ptr<DedServerScriptEntry> removed = block.RemoveEntry(1);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(TsText(static_cast<DedServerMapEntry&>(*removed).mMapName), "b.mis");
    EXPECT_EQ(block.GetCurrentMap(), nullptr) << "the removed entry was the current one";
    // Two entries are left after the removal, so index 2 is now past the list and gives null.
    EXPECT_EQ(block.RemoveEntry(2), nullptr);
    ASSERT_EQ(block.GetEntryCount(), 2);
    EXPECT_EQ(TsText(static_cast<DedServerMapEntry*>(block.GetEntry(1))->mMapName), "c.mis");
}

// The sample rotation over the sample missions and game types, as a server runs it.
TEST_F(DedServerScriptTest, TheSampleRotationLoadsValidatesAndAdvances) {
    // The sample data lies beside the test data folder, whose path the build passes in as a macro.
    const std::filesystem::path sample = std::filesystem::path(TESS_TESTDATA_DIR) / ".." / "sample" / "data";
    std::set<std::string> missions;
    std::set<std::string> gameTypes;
    for (const auto& file : std::filesystem::directory_iterator(sample / "mission")) {
        // Names are taken as they stand on disk and later matched exactly against the lowered
        // names of the script. Whatever does not end in .mis counts as a game type.
        const std::string name = file.path().filename().string();
        (file.path().extension() == ".mis" ? missions : gameTypes).insert(name);
    }
    // Covers the fixture's three missions for the rest of this test, so the script's names resolve
    // against the sample's own files.
    ScriptTestDataMgr data(missions, gameTypes);
    DedServerScript script;
    // Registered directly, because the fixture's helper would place the name under the temporary
    // folder.
    const int32_t id = mFiles.RegisterPath(
        KvFileName(PlatGamePath((sample / "save" / "script" / "default.ass").string()).c_str()));
    ASSERT_TRUE(script.Load(id)) << mLog.Text();
    EXPECT_EQ(TsText(script.mFileName.GetFileName()), "default.ass");
    EXPECT_TRUE(script.IsValid());
    // Opened as binary so that the comparison with the saved text is byte for byte, line endings
    // included.
    std::ifstream file(sample / "save" / "script" / "default.ass", std::ios::binary);
    std::ostringstream original;
    original << file.rdbuf();
    EXPECT_EQ(SaveText(script), original.str()) << "the sample is as the game writes it";

    std::vector<std::string> locks;
    for (int i = 0; i < 4; ++i) {
        mMessages.Clear();
        EXPECT_TRUE(script.Advance(true));
        ASSERT_EQ(mMessages.Count(384), 1u) << "advance " << i + 1 << "\n" << mLog.Text();
        locks.push_back(ScriptMessageText(*mMessages.Find(384)));
        // Request 245 closes what an options entry posts, so counting it tells whether the options
        // were applied in this advance.
        EXPECT_EQ(mMessages.Count(245), i == 0 ? 1u : 0u) << "the options come once, at the start";
    }
    EXPECT_EQ(locks, (std::vector<std::string>{"384('hill_patrol.mis',t,'elimination.gtf')",
                                               "384('training_yard.mis',t,'hold_base.gtf')",
                                               "384('hill_patrol.mis',t,'elimination.gtf')",
                                               "384('training_yard.mis',t,'hold_base.gtf')"}));
}

// Rotations built from a mission list, run as the server runs them.
class DedServerScriptBuildTest : public DedServerScriptTest {
protected:
    // The missions each advance locks, in order.
    std::vector<std::string> Locks(DedServerScript& script, int advances) {
        // Takes the mission name, the first parameter of each lock request. An advance that locks
        // nothing adds nothing, so the list can be shorter than the number of advances.
        std::vector<std::string> locks;
        for (int i = 0; i < advances; ++i) {
            mMessages.Clear();
            script.Advance(true);
            for (const TsRecordedMessage* lock : mMessages.WithId(384)) {
                locks.push_back(lock->Param(0)->GetStr());
            }
        }
        return locks;
    }
    // Makes itself the state manager for each test of this fixture and supplies the game record
    // from which the builder copies the lobby settings.
    ScriptTestStateMgr mState;
};

TEST_F(DedServerScriptBuildTest, MissionListsBecomeRotationsOfTheirKind) {
    const std::vector<int16_t> ids = {0, 1, 2};
    // The start index wraps around the list: 4 over three missions is 4 % 3 = 1, so the rotation
    // begins with b.mis. From index 1 the order is 1, 2, 0. With next map type 2 the start mission
    // alone comes back each time.
    const struct {
        const char* what;
        int32_t nextMapType;
        int32_t repeatCount;
        int32_t start;
        std::vector<std::string> locks;
    } cases[] = {
        {"in order from the start index", 0, 1, 1, {"b.mis", "c.mis", "a.mis", "b.mis"}},
        {"each mission twice", 0, 2, 0, {"a.mis", "a.mis", "b.mis", "b.mis", "c.mis"}},
        {"the same mission again", 2, 1, 1, {"b.mis", "b.mis", "b.mis"}},
        {"a start past the list wraps", 0, 1, 4, {"b.mis", "c.mis"}},
    };
    for (const auto& c : cases) {
        DedServerScript script;
        script.BuildFromMissionList(c.nextMapType, c.repeatCount, ids, c.start);
        EXPECT_TRUE(script.IsValid()) << c.what;
        // One advance is run per expected lock, so an advance that locks nothing, or more than one
        // mission, makes the lists differ.
        EXPECT_EQ(Locks(script, static_cast<int>(c.locks.size())), c.locks) << c.what;
    }

    DedServerScript random;
    // A fixed seed makes the run repeatable. The sequence itself is not asserted, just that each
    // lock names a mission of the list.
    GetGlobalRandom().Seed(7);
    random.BuildFromMissionList(1, 1, ids, 0);
    // A built rotation holds the lobby options at index 0 and a block with the missions at index
    // 1; the cast depends on that layout.
    const auto* inner = static_cast<const DedServerBlockEntry*>(random.mTopBlock.GetEntry(1));
    EXPECT_EQ(inner->mRepeatType, 1);
    for (const std::string& lock : Locks(random, 6)) {
        EXPECT_TRUE(lock == "a.mis" || lock == "b.mis" || lock == "c.mis") << lock;
    }
}

TEST_F(DedServerScriptBuildTest, ABuiltRotationSavesTheLobbySettingsOfTheGameRecord) {
    OruGameInfo& info = mState.mInfo;
    info.mAutoStart = true;
    // The fractions here and in the game time limit show that times are cut, not rounded: 45.9 is
    // saved as 45 and 1200.5 as 1200.
    info.mSetupTime = 45.9f;
    info.mAfterActionTime = 20.0f;
    info.mGameTimeLimit = 1200.5f;
    info.mDifficulty = 2;
    info.mMaxPlayers = 8;
    info.mRespawnType = 1;
    info.mRespawnCount = 3;
    info.mArcadeMode = true;
    info.mKitRestriction = KvString("standard.kil");
    info.mLobbyConfig = 3;
    // The record's companies are used from index 1 to 4, matching PlatoonCompany1 to
    // PlatoonCompany4 in the file. Slots 2 and 3 keep what the record starts with.
    info.mPlatoonCompany[1] = 1;
    info.mPlatoonCompany[4] = 2;
    info.mThreatIndicator = false;
    info.mGameTypeId = 0;
    // These two values match a script's defaults for next map type and repeat count, so the saved
    // root carries no attributes.
    info.mMapScriptMods[0] = 0;
    info.mMapScriptMods[1] = 1;
    KvGameRulesMgr rules;
    gKvGameRulesMgr = &rules;
    ASSERT_GE(rules.SetPassword(0, KvString("join")), 0);
    // The password is held by the rules manager, not by the record; this flag decides whether it
    // is copied into the options.
    info.mPlayerPasswordRequired = true;

    DedServerScript script;
    script.BuildFromGameInfo({2, 0}, 0);
    // By now the password has been copied into the options entry, so saving no longer needs the
    // rules manager.
    gKvGameRulesMgr = nullptr;
    // The ids 2 and 0 become c.mis and a.mis in the order given, each with the record's game type.
    // The inner block repeats without limit, so the outer one does not come round to the options
    // again and they are applied once, at the start.
    EXPECT_EQ(SaveText(script),
              "<DedServerScript>\n"
              "\t<Block RepeatCount = \"-1\">\n"
              "\t\t<Options Password = \"join\" KitRestriction = \"standard.kil\" AutoStart = \"1\" "
              "TimeLimit = \"1200\" SetupTime = \"45\" AfterActionTime = \"20\" Difficulty = \"2\" "
              "MaxPlayers = \"8\" RespawnMode = \"1\" RespawnCount = \"3\" RandomZones = \"0\" "
              "AllowObservers = \"1\" ArcadeMode = \"1\" AIBackup = \"0\" RandomTeams = \"0\" "
              "LobbyConfig = \"3\" IFF = \"1\" ThreatIndicator = \"0\" PlatoonCompany1 = \"1\" "
              "PlatoonCompany2 = \"4\" PlatoonCompany3 = \"5\" PlatoonCompany4 = \"2\"/>\n"
              "\t\t<Block RepeatCount = \"-1\">\n"
              "\t\t\t<Map MapName = \"c.mis\" GameType = \"dm.gtf\"/>\n"
              "\t\t\t<Map MapName = \"a.mis\" GameType = \"dm.gtf\"/>\n"
              "\t\t</Block>\n"
              "\t</Block>\n"
              "</DedServerScript>\n");
    EXPECT_FALSE(mLog.Contains("join"));

    // Single player asks the options for the threat indicator; no password needed, none copied.
    mState.mGameMode1 = true;
    mState.mThreatOption = true;
    info.mPlayerPasswordRequired = false;
    DedServerOptionsEntry options;
    options.FromGameInfo();
    // The record still says false for the threat indicator, so this 1 can have come only from the
    // option.
    EXPECT_EQ(options.mThreatIndicator, 1);
    // The password is set but empty; an unallocated one would show the fallback text instead.
    EXPECT_EQ(TsText(options.mPassword, "<null>"), "");
}

// Converting a float beyond the range of the integer type is undefined in C++. Values past either
// end therefore take the nearest limit, and NaN, which has no nearest limit, becomes 0.
TEST_F(DedServerScriptBuildTest, TimesOutsideTheIntegersAreClampedNotUndefined) {
    mState.mInfo.mGameTimeLimit = 1e20f;
    mState.mInfo.mSetupTime = -1e20f;
    mState.mInfo.mAfterActionTime = std::numeric_limits<float>::quiet_NaN();
    DedServerOptionsEntry options;
    options.FromGameInfo();
    EXPECT_EQ(options.mTimeLimit, INT32_MAX);
    EXPECT_EQ(options.mSetupTime, INT32_MIN);
    EXPECT_EQ(options.mAfterActionTime, 0);
}

} // namespace
