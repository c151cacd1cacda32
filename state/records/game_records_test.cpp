/*
 * These tests pin the binary layout of the player and game records and check how they reset, copy,
 * dump and refuse bad input. Most build a record, turn it into bytes through RecordBytes, and
 * compare hex dumps or read the bytes into a second record and write that out again. The expected
 * default layouts are put together by hand, so the writer and reader cannot agree on a changed
 * format unnoticed. Game records depend on a shared environment holding the build version, which
 * is why those tests pin it first. The last tests cover player slots and the messages that slot
 * and fire team records accept.
 */
#include "state/records/game_records.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/objects/object_factory.h"
#include "state/records/mp_organisation.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// A KvString as a freshly built one is stored: capacity length + 1, text, terminator.
TsBytes& RecordsStr(TsBytes& b, const char* text) {
    // The text "abc" becomes the number 4, three characters and a zero, eight bytes in all. The
    // terminator counts towards the stored capacity.
    const std::string s(text);
    return b.U32(static_cast<uint32_t>(s.size() + 1)).Str(s).U8(0);
}

// Gives the record's own fields only. The class id seen in the factory test is put in front by
// WriteObject, not by Write, so these bytes can be compared with the hand-built layouts.
std::vector<uint8_t> RecordBytes(const KvObject& record) {
    KvBinaryWriter out;
    record.Write(out);
    return out.Take();
}

// Pins the build version for the game record's version text and restores it afterwards.
class RecordsVersionScope {
public:
    // The whole environment is copied before anything is changed, so tests may also alter ports or
    // the saved game flag inside the scope.
    RecordsVersionScope() : mSaved(OruGameInfo::Environment()) {
        OruGameInfoEnvironment& env = OruGameInfo::Environment();
        env.mVersionMajor = 1;
        env.mVersionMinor = 2;
        env.mVersionLetter = 'b';
        // Must be off here: while a saved game loads, a record with a different version text is
        // read in full, and the mismatch test would see no difference.
        env.mLoadingSavedGame = false;
    }
    // Runs even when an ASSERT leaves the test early, so a changed version cannot leak into the
    // next test.
    ~RecordsVersionScope() { OruGameInfo::Environment() = mSaved; }

private:
    OruGameInfoEnvironment mSaved;
};

// Expected bytes of a record straight from its constructor, without Reset. Reset fills in the user
// name and kit file, which would change the layout below from zero capacities to full texts.
TsBytes DefaultOruPlayerInfoBytes() {
    TsBytes b;
    // An unallocated string is a bare zero capacity of four bytes, with neither characters nor a
    // terminator after it.
    b.I8(-1).U32(0); // system id, unallocated user name
    // The version text divides the base fields from the player's own ones. A reader that finds
    // another text here stops, having filled only the system id and user name.
    RecordsStr(b, "OruPlayerInfo Development: 1.5");
    b.I32(0).I32(0).I32(0).U8(0); // platoon, fire team, position, assigned
    b.U32(0);                     // kit file, unallocated at construction
    RecordsStr(b, "mp_plt1_male.atr");
    b.I32(-1).U8(0).U8(0).U8(0).I32(2); // leader vote widened, observer, ready, eligible, vote
    return b;
}

// Expected bytes of a newly constructed game record under the pinned version. It needs
// RecordsVersionScope in the calling test, because the version text in the middle is built from
// the environment.
TsBytes DefaultOruGameInfoBytes() {
    TsBytes b;
    RecordsStr(b, "[unnamed game]");
    RecordsStr(b, "[unnamed map]");
    RecordsStr(b, "[unnamed mission]");
    RecordsStr(b, "[unnamed type]");
    // A list is its count followed by that many names, so a zero count is all that an empty list
    // leaves in the stream.
    b.U8(0).U8(0).U32(16).U32(0); // in game, password, max players, no names
    b.U8(0).U32(0).U32(0);        // observer password, max observers, no names
    b.U16(0).U16(0).U16(0).U16(0);
    // Version 1.2 with letter b: the minor number 2 is written in binary as 10, which gives
    // "1.10b".
    RecordsStr(b, "1.10b");
    b.U32(0).U8(0).F32(0.0f).I32(0).I32(4); // active mod, dedicated, elapsed, status, lobby config
    b.U32(0).I32(0).F32(900.0f);            // host message, respawn type, time limit
    b.U32(0).U8(0);                         // player count again, voting
    // Each platoon stores its company and then its value, so the five pairs take 40 bytes. The
    // companies are the defaults that Reset brings back; the values start at 0.
    for (int32_t company : {5, 2, 4, 5, 5}) {
        b.I32(company).I32(0);
    }
    b.U8(0).F32(0.0f).F32(0.0f).I32(1).I32(1);   // auto start, setup, after action, difficulty, respawns
    b.U8(0).U8(1).U8(0).U8(0).U8(0).U8(0).U8(0); // zones, observers, auto target .. random teams
    b.F32(0.0f).U8(1).U8(1).U16(0xFFFF).U16(0xFFFF).U8(0); // remaining, IFF, threat, ids, access pw
    RecordsStr(b, "no_restrictions.kil");
    b.I8(-1).I32(0).I32(1).U8(0).I8(-1); // access holder, map script mods, vote kick
    b.I32(-1).I32(-1).I32(-1).U8(0);     // name ids, start countdown
    return b;
}

// Sets the fields to values that differ from the defaults, so a field that the writer or reader
// skips shows up as a difference. A new streamed field should get a non-default value here too, or
// the round trip test proves nothing about it.
void FillOruGameInfo(OruGameInfo& g) {
    g.mInGame = true;
    g.mGameName = "Night raid on the southern docks";
    g.mMapName = "docks_of_the_southern_harbour";
    g.mMissionName = "m03_night_raid_on_the_docks";
    g.mMultiplayerGameType = "cooperative with respawns";
    g.mPlayerPasswordRequired = true;
    g.mMaxPlayers = 12;
    g.AddPlayer(KvString("alpha_team_leader_one"), 2, 1);
    g.AddPlayer(KvString("bravo_team_leader_two"), 4, 0);
    g.mObserverPasswordRequired = true;
    g.mMaxObservers = 3;
    g.mNumObservers = 1;
    g.mObserverName[0] = "watcher_in_the_tower_1";
    // Four different numbers, so swapped ports would be noticed. The reset test also relies on
    // 2349 in the second place, the one port that Reset leaves alone.
    g.mPorts[0] = 2346;
    g.mPorts[1] = 2349;
    g.mPorts[2] = 2348;
    g.mPorts[3] = 2347;
    g.mActiveMod = "mymod;othermod;";
    g.mDedicatedServer = true;
    g.mElapsedGameTime = 12.5f;
    g.mServerStatus = 3;
    g.mLobbyConfig = 2;
    g.mHostMessage = "welcome to the night raid";
    g.mRespawnType = 2;
    g.mGameTimeLimit = 600.0f;
    g.mPlayerVoting = true;
    for (int p = 0; p < 5; ++p) {
        // Company p differs from the default at all five places (5, 2, 4, 5, 5). The values run
        // from 10 to 14, and later tests check 12 at index 2 and 14 at index 4.
        g.mPlatoonCompany[p] = p;
        g.mPlatoonValue[p] = 10 + p;
    }
    g.mAutoStart = true;
    g.mSetupTime = 30.0f;
    g.mSetupTimeRemaining = 11.0f;
    g.mAfterActionTime = 20.0f;
    g.mDifficulty = 2;
    g.mRespawnCount = 3;
    g.mRandomZones = true;
    g.mAllowObservers = false;
    g.mAllowAutoTarget = true;
    g.mHeartbeatOn = true;
    g.mArcadeMode = true;
    g.mAIBackup = true;
    g.mRandomTeams = true;
    g.mKitRestriction = "pistols_and_knives_only.kil";
    g.mGameTypeId = 4;
    g.mMissionId = 7;
    // A negative value on purpose: the layout gives this field one byte, and it has to come back
    // as -2, not as 254.
    g.mIFF = -2;
    g.mThreatIndicator = false;
    g.mServerAccessPasswordRequired = true;
    g.mVoteKickActive = true;
    g.mVoteKickTarget = 5;
    g.mServerAccessHolder = 3;
    g.mMapScriptMods[0] = 2;
    g.mMapScriptMods[1] = 4;
    g.mMapNameId = 100;
    g.mMissionNameId = 101;
    g.mGameTypeNameId = 102;
    g.mStartCountdownActive = true;
}

} // namespace

TEST(OruPlayerInfoTest, DefaultRecordMatchesLayoutAndReadsBack) {
    OruPlayerInfo written;
    EXPECT_EQ(TsHex(RecordBytes(written)), TsHex(DefaultOruPlayerInfoBytes()));

    OruPlayerInfo read;
    // Both fields are moved off their defaults first, so finding -1 and 2 afterwards shows that
    // Read stored them and not that they were left untouched.
    read.mPlatoonLeaderVote = 9;
    read.mVote = 0;
    std::vector<uint8_t> bytes = RecordBytes(written);
    KvBinaryReader in(bytes.data(), bytes.size());
    read.Read(in);
    EXPECT_TRUE(in.Ok());
    // Reading has to use up the exact length. Leftover bytes would shift whatever record comes
    // next in the same stream.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.mPlatoonLeaderVote, -1);
    EXPECT_EQ(read.mVote, 2);
    EXPECT_FALSE(read.mKitFile.IsAllocated());
    EXPECT_EQ(TsHex(RecordBytes(read)), TsHex(bytes));
}

TEST(OruPlayerInfoTest, FieldsRoundTripAndFileNamesStayAsStored) {
    OruPlayerInfo a;
    a.Reset();
    a.mSystemId = 7;
    a.mUserName = "Sgt Rock";
    a.mPlatoon = 2;
    a.mFireTeam = 3;
    a.mPosition = 4;
    a.mAssigned = true;
    a.mObserver = true;
    a.mPlatoonLeaderVote = 12;
    a.mReady = true;
    // Mixed case on purpose: the path must come back letter for letter, with no change of case on
    // the way through the stream.
    a.mKitFile.SetPath(KvString("Assault_02.KIT"));
    a.mActorFile.SetPath(KvString("MP_Plt2_Female.atr"));
    a.mEligible = true;
    a.mVote = 1;
    std::vector<uint8_t> bytes = RecordBytes(a);

    OruPlayerInfo b;
    KvBinaryReader in(bytes.data(), bytes.size());
    b.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(TsHex(RecordBytes(b)), TsHex(bytes));
    EXPECT_STREQ(b.mKitFile.Chars(), "Assault_02.KIT");
    EXPECT_EQ(b.mPlatoonLeaderVote, 12);
}

// The base fields come before the version text, so they are taken over even though the rest is
// refused. Unlike the game record, a player record with a foreign version puts the reader itself
// into the failed state.
TEST(OruPlayerInfoTest, AnotherVersionTextStopsReadingAfterTheBase) {
    TsLogCapture log;
    TsBytes b;
    b.I8(4);
    RecordsStr(b, "newbie");
    RecordsStr(b, "OruPlayerInfo Development: 1.6");
    // Plausible data after the foreign version. A reader that carried on would turn mPlatoon from
    // 1 into 9.
    b.I32(9).I32(9).I32(9);

    OruPlayerInfo record;
    record.mPlatoon = 1;
    record.mVote = 0;
    KvBinaryReader in(b.Data(), b.Size());
    record.Read(in);

    EXPECT_EQ(record.mSystemId, 4);
    EXPECT_STREQ(record.mUserName.Chars(), "newbie");
    EXPECT_EQ(record.mPlatoon, 1);
    EXPECT_EQ(record.mVote, 0);
    EXPECT_TRUE(in.Failed());
    EXPECT_TRUE(
        log.Contains("OruPlayerInfo::ReadBin() - wrong development version OruPlayerInfo Development: 1.6"));
}

// The constructor and Reset give different states: a new record has no kit file and no user name,
// while Reset supplies a default for both. CopyFrom then replaces the fields, including the actor
// file, which matches because the source still has its default.
TEST(OruPlayerInfoTest, ResetAndCopyFrom) {
    OruPlayerInfo record;
    EXPECT_TRUE(record.mKitFile.IsEmpty());
    EXPECT_STREQ(record.mActorFile.Chars(), "mp_plt1_male.atr");
    EXPECT_FALSE(record.mUserName.IsAllocated());
    record.Reset();
    EXPECT_STREQ(record.mKitFile.Chars(), "multi_01.kit");
    EXPECT_STREQ(record.mUserName.Chars(), "[unnamed player]");
    EXPECT_EQ(record.mSystemId, -1);

    OruPlayerInfo source;
    source.mSystemId = 3;
    source.mUserName = "x";
    source.mFireTeam = 2;
    source.mKitFile = "k.kit";
    source.mVote = 0;
    record.CopyFrom(source);
    EXPECT_EQ(record.mSystemId, 3);
    EXPECT_STREQ(record.mUserName.Chars(), "x");
    EXPECT_EQ(record.mFireTeam, 2);
    EXPECT_STREQ(record.mKitFile.Chars(), "k.kit");
    EXPECT_STREQ(record.mActorFile.Chars(), "mp_plt1_male.atr");
    EXPECT_EQ(record.mVote, 0);
}

// Writes two records of different classes one after the other and lets the factory choose the
// class from the id in front of each. Both classes must be registered before ReadObject can create
// them.
TEST(OruPlayerInfoTest, TravelsByClassIdThroughTheFactory) {
    RecordsVersionScope version;
    KvObjectFactory factory;
    factory.Register(kClassId_OruPlayerInfo, &OruPlayerInfo::CreateObject);
    factory.Register(kClassId_OruGameInfo, &OruGameInfo::CreateObject);
    OruPlayerInfo player;
    player.Reset();
    player.mUserName = "Sgt Rock of the 2nd";
    OruGameInfo game;
    FillOruGameInfo(game);
    KvBinaryWriter out;
    factory.WriteObject(&player, out);
    factory.WriteObject(&game, out);
    // The class id leads the object, low byte first: 162 and then 0.
    EXPECT_EQ(out.Bytes()[0], 162);
    EXPECT_EQ(out.Bytes()[1], 0);

    KvBinaryReader in(out.Data(), out.Size());
    KvObject* readPlayer = factory.ReadObject(in);
    KvObject* readGame = factory.ReadObject(in);
    ASSERT_NE(readPlayer, nullptr);
    ASSERT_NE(readGame, nullptr);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(readPlayer->GetClassId(), kClassId_OruPlayerInfo);
    EXPECT_EQ(RecordBytes(*readPlayer), RecordBytes(player));
    EXPECT_EQ(RecordBytes(*readGame), RecordBytes(game));
    // Each object read by the factory comes with a reference that belongs to the caller, so the
    // test gives both back.
    readPlayer->RemoveRef();
    readGame->RemoveRef();
}

TEST(KvPlayerInfoTest, DumpWritesOneLine) {
    OruPlayerInfo record;
    record.mSystemId = -1;
    record.mUserName = "Ann";
    std::ostringstream out;
    record.Dump(out);
    EXPECT_EQ(out.str(), "[ KvPlayerInfo:  username: Ann systemID: -1 ]\n");
}

// Major and minor are written in binary without leading zeros, so 5 becomes 101 and 255 becomes
// eight ones. A zero letter adds nothing to the text, as in "0.0".
TEST(OruGameInfoTest, VersionTextIsBinaryNumbersAndLetter) {
    struct Case {
        uint8_t major, minor;
        char letter;
        const char* text;
    };
    const Case cases[] = {
        {1, 2, 'b', "1.10b"}, {0, 0, '\0', "0.0"}, {255, 5, 'a', "11111111.101a"}, {1, 0, 'z', "1.0z"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(OruGameInfo::BuildVersionText(c.major, c.minor, c.letter).Chars(), c.text) << c.text;
    }
}

TEST(OruGameInfoTest, DefaultRecordMatchesLayout) {
    RecordsVersionScope version;
    OruGameInfo record;
    EXPECT_EQ(TsHex(RecordBytes(record)), TsHex(DefaultOruGameInfoBytes()));
}

// Comparing the bytes of both records covers the streamed fields at once. The single checks below
// catch what equal bytes could hide, such as a sign lost in memory.
TEST(OruGameInfoTest, EveryStreamedFieldRoundTrips) {
    RecordsVersionScope version;
    OruGameInfo a;
    FillOruGameInfo(a);
    std::vector<uint8_t> bytes = RecordBytes(a);

    OruGameInfo b;
    b.mVersionCompatible = false;
    KvBinaryReader in(bytes.data(), bytes.size());
    b.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(TsHex(RecordBytes(b)), TsHex(bytes));
    EXPECT_EQ(b.mIFF, -2);
    EXPECT_EQ(b.mPlayerCompany[1], 4u);
    EXPECT_EQ(b.mPlatoonValue[4], 14);
    // The reader never sets it back to true.
    EXPECT_FALSE(b.mVersionCompatible);
}

// A foreign version is not damage for a game record: the reader stays good, mVersionCompatible
// turns false and reading ends. The game name precedes the version text and is taken over, while
// the mod and difficulty after it keep their defaults. With mLoadingSavedGame set, the same bytes
// are read to the end.
TEST(OruGameInfoTest, AnotherVersionStopsReadingUnlessASavedGameLoads) {
    RecordsVersionScope version;
    OruGameInfo a;
    FillOruGameInfo(a);
    std::vector<uint8_t> bytes = RecordBytes(a);
    OruGameInfo::Environment().mVersionMinor = 3; // this build is 1.11b now

    OruGameInfo b;
    KvBinaryReader in(bytes.data(), bytes.size());
    b.Read(in);
    EXPECT_FALSE(b.mVersionCompatible);
    EXPECT_TRUE(in.Ok());
    EXPECT_STREQ(b.mGameName.Chars(), "Night raid on the southern docks");
    EXPECT_FALSE(b.mActiveMod.IsAllocated());
    EXPECT_EQ(b.mDifficulty, 1);

    OruGameInfo::Environment().mLoadingSavedGame = true;
    OruGameInfo c;
    KvBinaryReader saved(bytes.data(), bytes.size());
    c.Read(saved);
    EXPECT_TRUE(c.mVersionCompatible);
    EXPECT_TRUE(saved.AtEnd());
    EXPECT_EQ(c.mDifficulty, 2);
}

// The list holds 36 players. Both the derived AddPlayer and the base one must refuse the next,
// leaving the count at 36. The loop index serves as the company, so the last entry, 35, shows that
// the final place is really filled.
TEST(OruGameInfoTest, ThirtySeventhPlayerIsRefused) {
    OruGameInfo record;
    for (uint32_t i = 0; i < kMaxListedPlayers; ++i) {
        ASSERT_TRUE(record.AddPlayer(KvString("p"), i, 1));
    }
    EXPECT_FALSE(record.AddPlayer(KvString("late"), 99, 1));
    EXPECT_FALSE(record.KvGameInfo::AddPlayer(KvString("late")));
    EXPECT_EQ(record.mNumPlayers, kMaxListedPlayers);
    EXPECT_EQ(record.mPlayerCompany[35], 35u);

    record.ClearPlayers();
    EXPECT_EQ(record.mNumPlayers, 0u);
    // ClearPlayers puts the placeholder back into the name entries too, beyond setting the count
    // to zero.
    EXPECT_STREQ(record.mPlayerName[35].Chars(), "[unnamed player]");
}

TEST(OruGameInfoTest, StoredListCountsAboveTheListAreDamage) {
    RecordsVersionScope version;
    struct Case {
        const char* name;
        bool observers;
        uint32_t count;
    };
    // The value 37 is one more than the list holds. 0xFFFFFFFF would be -1 if the count were taken
    // as signed, so it must not slip under the limit.
    const Case cases[] = {
        {"37 players", false, 37}, {"huge players", false, 0xFFFFFFFF}, {"37 observers", true, 37}};
    for (const Case& c : cases) {
        TsLogCapture log;
        TsBytes b;
        for (const char* s : {"g", "m", "n", "t"}) {
            RecordsStr(b, s);
        }
        b.U8(0).U8(0).U32(16);
        // The observer count lies further on, so this case first passes an empty player list, the
        // password flag and the maximum. That maximum of 40 shows that a generous limit in the
        // data does not widen the list.
        if (c.observers) {
            b.U32(0).U8(0).U32(40);
        }
        b.U32(c.count);
        // Enough names to satisfy any bound on the bytes left.
        for (int i = 0; i < 40; ++i) {
            RecordsStr(b, "name");
        }
        OruGameInfo record;
        // The reader's name is expected in the log in square brackets, so a damage report can be
        // traced to the stream it came from.
        KvBinaryReader in(b.Data(), b.Size(), "ping reply");
        record.Read(in);
        EXPECT_TRUE(in.Failed()) << c.name;
        EXPECT_EQ(record.mNumPlayers, 0u) << c.name;
        EXPECT_EQ(record.mNumObservers, 0u) << c.name;
        EXPECT_TRUE(log.Contains("[ping reply]")) << c.name;
    }
}

// The player count is stored twice, once with the names and once ahead of the players' values. The
// test changes only the second from 1 to 30, and the reader must treat the disagreement as damage.
TEST(OruGameInfoTest, RepeatedPlayerCountMustMatch) {
    RecordsVersionScope version;
    OruGameInfo a;
    a.AddPlayer(KvString("one"), 1, 1);
    std::vector<uint8_t> bytes = RecordBytes(a);
    // The repeated count sits right after the time limit; find it behind the host message.
    KvBinaryWriter head;
    // Writing the base part alone gives the length of everything before the version text, whatever
    // names the record holds.
    a.KvGameInfo::Write(head);
    size_t offset = head.Size();
    // The version takes 10 bytes and the fields up to the time limit 29, so the count lies 39
    // bytes after the base part. This holds only while the mod and host message are unallocated,
    // four bytes each.
    offset += 4 + 6;                         // version text "1.10b"
    offset += 4 + 1 + 4 + 4 + 4 + 4 + 4 + 4; // mod .. time limit
    // Guards the sum above: if the layout moves, the test stops here and does not corrupt some
    // other field.
    ASSERT_EQ(bytes[offset], 1);
    bytes[offset] = 30;

    TsLogCapture log;
    OruGameInfo b;
    KvBinaryReader in(bytes.data(), bytes.size());
    b.Read(in);
    EXPECT_TRUE(in.Failed());
    EXPECT_TRUE(log.Contains("OruGameInfo player values"));
}

TEST(OruGameInfoTest, ResetKeepsVersionsPlatoonValuesAndOnePort) {
    RecordsVersionScope version;
    OruGameInfo record;
    FillOruGameInfo(record);
    record.mVersion = "v";
    record.mRequiredVersion = "r";
    record.mPingTime = 40;
    record.mVersionCompatible = false;
    // Three different port settings, so the check below shows which one goes where: first options
    // port to 0, network port to 2, second options port to 3.
    OruGameInfo::Environment().mOptionsFirstPort = 5000;
    OruGameInfo::Environment().mOptionsSecondPort = 5001;
    OruGameInfo::Environment().mNetworkFirstPort = 5002;
    record.Reset();

    EXPECT_STREQ(record.mVersion.Chars(), "v");
    EXPECT_STREQ(record.mRequiredVersion.Chars(), "r");
    EXPECT_EQ(record.mPingTime, 0u);
    // Left from the filled record, 10 + 2. Reset brings back the platoon companies but does not
    // touch the platoon values.
    EXPECT_EQ(record.mPlatoonValue[2], 12);
    const uint16_t ports[4] = {5000, 2349, 5002, 5001};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(record.mPorts[i], ports[i]) << i;
    }
    EXPECT_TRUE(record.mVersionCompatible);

    const std::pair<const KvString*, const char*> texts[] = {
        {&record.mGameName, "[unnamed game]"},           {&record.mMapName, "[unnamed map]"},
        {&record.mMissionName, "[unnamed mission]"},     {&record.mMultiplayerGameType, "[unnamed type]"},
        {&record.mPlayerName[0], "[unnamed player]"},    {&record.mObserverName[0], "[unnamed observer]"},
        {&record.mKitRestriction, "no_restrictions.kil"}};
    for (const auto& [text, expected] : texts) {
        EXPECT_STREQ(text->Chars(), expected);
    }
    EXPECT_FALSE(record.mHostMessage.IsAllocated());
    EXPECT_FALSE(record.mActiveMod.IsAllocated());
    EXPECT_EQ(record.mNumPlayers, 0u);
    EXPECT_EQ(record.mNumObservers, 0u);
    EXPECT_EQ(record.mMaxPlayers, 16u);
    EXPECT_EQ(record.mPlayerCompany[0], 0u);
    EXPECT_EQ(record.mPlatoonCompany[1], 2);
    EXPECT_EQ(record.mGameTimeLimit, 900.0f);
    EXPECT_EQ(record.mIFF, 1);
    EXPECT_EQ(record.mServerAccessHolder, -1);
    EXPECT_EQ(record.mMapScriptMods[1], 1);
    EXPECT_EQ(record.mGameTypeId, 0xFFFF);
    EXPECT_TRUE(record.mAllowObservers);
    EXPECT_FALSE(record.mStartCountdownActive);
}

// CopyFrom takes over the record except for the platoon values, so index 1 is still 0 where the
// source has 11. Once those five are copied by hand, both records stream to the same bytes.
TEST(OruGameInfoTest, CopyFromAndCloneSkipPlatoonValues) {
    RecordsVersionScope version;
    OruGameInfo source;
    FillOruGameInfo(source);
    source.mVersion = "v1";
    source.mReserved = 9;
    OruGameInfo copy;
    copy.CopyFrom(source);
    EXPECT_STREQ(copy.mVersion.Chars(), "v1");
    EXPECT_EQ(copy.mReserved, 9);
    EXPECT_EQ(copy.mPlatoonValue[1], 0);
    copy.CopyFrom(source); // the same twice changes nothing
    for (int p = 0; p < 5; ++p) {
        copy.mPlatoonValue[p] = source.mPlatoonValue[p];
    }
    EXPECT_EQ(RecordBytes(copy), RecordBytes(source));

    KvGameInfo* clone = source.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetClassId(), kClassId_OruGameInfo);
    // Clone gives a new record of the same class in its default state: its bytes equal those of a
    // fresh OruGameInfo, not those of the filled source. The caller owns the reference.
    EXPECT_EQ(RecordBytes(*clone), RecordBytes(OruGameInfo()));
    clone->RemoveRef();
}

// Dump lists names up to the current counts, so the empty record shows none of its placeholder
// names. The expected text fixes the spacing exactly, including the missing blank before each
// listed name.
TEST(KvGameInfoTest, DumpListsOnlyTheListedNames) {
    OruGameInfo record;
    std::ostringstream empty;
    record.Dump(empty);
    EXPECT_EQ(empty.str(),
              "[ KvGameInfo:  mGameName = [unnamed game] mVersion =  mRequiredVersion = [unknown]"
              " mPingTime = 0 mMapName = [unnamed map] mMissionName = [unnamed mission]"
              " mMultiplayerGameType = [unnamed type] mInGame = 0 mPlayerPasswordRequired = 0"
              " mMaxPlayers = 16 mNumPlayers = 0 mObserverPasswordRequired = 0 mMaxObservers = 0"
              " mNumObservers = 0  ]\n");

    record.AddPlayer(KvString("a"), 0, 0);
    record.AddPlayer(KvString("b"), 0, 0);
    record.mNumObservers = 1;
    record.mObserverName[0] = "o";
    std::ostringstream listed;
    record.Dump(listed);
    EXPECT_NE(listed.str().find(" mNumPlayers = 2mPlayerName[0] = amPlayerName[1] = b mObserver"),
              std::string::npos);
    EXPECT_NE(listed.str().find(" mNumObservers = 1mObserverName[0] = o  ]\n"), std::string::npos);
}

TEST(KvPlayerSlotTest, UserNameAndReferences) {
    KvPlayerSlot slot;
    EXPECT_STREQ(slot.GetUserName().Chars(), "<ERROR>");
    EXPECT_FALSE(slot.IsOccupied());
    slot.SetSlot(3);
    EXPECT_STREQ(slot.GetUserName().Chars(), " ??? ");

    auto* first = new OruPlayerInfo();
    first->mUserName = "first";
    slot.SetPlayer(first);
    EXPECT_TRUE(slot.IsOccupied());
    // One reference belongs to the test, which created the record, and one to the slot.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_STREQ(slot.GetUserName().Chars(), "first");

    // A second record is copied into the attached one, not attached.
    OruPlayerInfo second;
    second.mUserName = "second";
    second.mPlatoon = 4;
    slot.SetPlayer(&second);
    EXPECT_EQ(slot.GetPlayer(), first);
    EXPECT_EQ(first->mPlatoon, 4);
    EXPECT_EQ(second.GetRefCount(), 1);

    slot.SetValue(12);
    slot.Clear();
    // Clear gives back only the slot's own reference, so the record is still valid and can be
    // attached again below.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(slot.GetSlot(), KvPlayerSlot::kEmpty);
    EXPECT_EQ(slot.GetValue(), -1);
    EXPECT_EQ(slot.GetPlayer(), nullptr);

    {
        KvPlayerSlot holder;
        holder.SetSlot(1);
        holder.SetPlayer(first);
        // The holder is destroyed at the end of this block without a Clear. The count falling back
        // to 1 shows that its destructor releases the player.
        EXPECT_EQ(first->GetRefCount(), 2);
    }
    EXPECT_EQ(first->GetRefCount(), 1);
    first->RemoveRef();
}

TEST(KvSlotRecordTest, MessagesSetTextsAndPosition) {
    MPFireTeamInfo record;
    record.Reset();
    record.SetSlot(4);
    record.SetMachineSlot(2);
    record.SetLocalIndex(1);

    KvGameMessage* first = KvGameMessage::Create(134);
    first->AddStr("Hawk");
    KvGameMessage* second = KvGameMessage::Create(135);
    second->AddStr("callsign");
    KvGameMessage* position = KvGameMessage::Create(136);
    position->AddFloat3(1.0f, 2.0f, 3.0f);
    // Same message id as the first text but with a number inside. It is sent last, so "Hawk"
    // surviving shows that a parameter of the wrong type is ignored.
    KvGameMessage* wrong = KvGameMessage::Create(134);
    wrong->AddInt(5);
    for (KvGameMessage* m : {first, second, position, wrong}) {
        record.HandleMessage(m);
        m->RemoveRef();
    }
    EXPECT_STREQ(record.GetFirstText().Chars(), "Hawk");
    EXPECT_STREQ(record.GetSecondText().Chars(), "callsign");
    EXPECT_EQ(record.GetPosition()[2], 3.0f);
    // Local index 1 counts as a local player, but not as the first one.
    EXPECT_TRUE(record.HasLocalIndex());
    EXPECT_FALSE(record.IsFirstLocalPlayer());

    MPFireTeamInfo other;
    other.Reset();
    other.SetSlot(9);
    other.CopyFrom(record);
    // CopyFrom carries texts and position across but leaves the slot number, so the target stays 9
    // and does not become 4.
    EXPECT_EQ(other.GetSlot(), 9);
    EXPECT_STREQ(other.GetFirstText().Chars(), "Hawk");
    EXPECT_EQ(other.GetPosition()[0], 1.0f);
}

// Valid member indexes run from 0 to 4. The cases take both ends, the first index past each end
// and the largest value an int8_t can hold; bad ones are logged and change nothing.
TEST(MPFireTeamInfoTest, MemberMessagesStayInsideTheFiveMembers) {
    TsLogCapture log;
    MPFireTeamInfo record;
    record.Reset();
    struct Case {
        int8_t index;
        uint32_t object;
    };
    const Case cases[] = {{0, 77}, {4, 0}, {5, 1}, {-1, 1}, {127, 1}};
    for (const Case& c : cases) {
        KvGameMessage* m = KvGameMessage::Create(377);
        m->AddParam(KvChar::CreateWith(c.index));
        m->AddUShort(10);
        m->AddUShort(30);
        m->AddULong(c.object);
        record.HandleMessage(m);
        m->RemoveRef();
    }
    EXPECT_EQ(record.GetMember(0).mOccupied, 1);
    EXPECT_EQ(record.GetMember(0).mObject, 77u);
    EXPECT_EQ(record.GetMember(0).mFirstValue, 10);
    EXPECT_EQ(record.GetMember(0).mThirdValue, 30);
    EXPECT_EQ(record.GetMember(0).mSecondValue, 0u);
    // Object 0 marks the member as not occupied, yet the values sent with it are still stored.
    EXPECT_EQ(record.GetMember(4).mOccupied, 0);
    EXPECT_EQ(record.GetMember(4).mFirstValue, 10);
    // Member 1 got no message and still has its reset value, so the refused indexes did not spill
    // into a neighbour.
    EXPECT_EQ(record.GetMember(1).mThirdValue, 0xFFFF);
    EXPECT_TRUE(log.Contains("member index 5 out of range"));
    EXPECT_TRUE(log.Contains("member index -1 out of range"));

    KvGameMessage* text = KvGameMessage::Create(378);
    text->AddStr("Alpha");
    record.HandleMessage(text);
    text->RemoveRef();
    EXPECT_STREQ(record.GetText().Chars(), "Alpha");

    record.Reset();
    EXPECT_TRUE(record.GetText().IsEmpty());
    EXPECT_EQ(record.GetMember(0).mObject, 0xFFFFFFFFu);
    EXPECT_EQ(record.GetSlot(), KvSlotRecord::kNoSlot);
}
