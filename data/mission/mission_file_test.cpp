/*
 * Checks which sections each load depth reads, where a shallow parse ends, what saving rewrites
 * and how the binary stream round-trips. The file-based tests write XML text, load it through a
 * registered file id and compare the mission's public fields. Saving and streaming are checked on
 * their output as well, as text to search or bytes to compare. The last test builds its mission in
 * memory and damages the stream by hand, so it needs no file.
 */
#include "data/mission/mission_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/data/data_file_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// Shell, an Engine that sets briefing and a zone, an Editor with a note; the Lobby comes after
// the Engine, so only the deeper loads see it.
const char* const kMission = "<MissionFile>\n"
                             "<Shell><Name>Raid</Name><MapNameId>7</MapNameId><Coop>1</Coop></Shell>\n"
                             "<Engine><BriefingText>Go</BriefingText><Rain>1</Rain>"
                             "<ZoneList><Zone VaskId = \"5\" Point = \"3\"/></ZoneList></Engine>\n"
                             "<Lobby><Team>1</Team></Lobby>\n"
                             "<Editor><NoteList><Note VaskId = \"9\" Text = \"n\"/></NoteList></Editor>\n"
                             "</MissionFile>\n";

class MissionFileTest : public DataFileTest {};

// The same file is loaded at each depth, so a field still at its default shows that its section
// was skipped. The engine depth has to read past "Engine" to reach "Lobby", which is where Team
// comes from.
TEST_F(MissionFileTest, TheThreeDepthsReadExactlyTheirSections) {
    struct Case {
        int level;
        bool engine;
        bool lobby;
        bool editor;
    };
    for (const Case& c :
         {Case{2, false, false, false}, Case{3, true, true, false}, Case{4, true, true, true}}) {
        SCOPED_TRACE(c.level);
        mDir.Write("m.mis", kMission);
        MissionFile mission;
        const int32_t id = Register("m.mis");
        const bool ok = c.level == 2   ? mission.LoadShell(id)
                        : c.level == 3 ? mission.LoadEngine(id)
                                       : mission.Load(id);
        // ASSERT rather than EXPECT: the field checks below mean nothing after a failed load, so
        // the test ends here with the captured log.
        ASSERT_TRUE(ok) << mLog.Text();
        EXPECT_EQ(mission.mLoadLevel, c.level);
        EXPECT_EQ(mission.mLoaded, 1);
        EXPECT_STREQ(mission.mName.Chars(), "Raid");
        EXPECT_EQ(mission.mMapNameId, 7);
        EXPECT_EQ(mission.mCoop, 1);
        EXPECT_EQ(mission.mRain, c.engine ? 1 : 0);
        EXPECT_STREQ(mission.mBriefingText.Chars(), c.engine ? "Go" : "");
        EXPECT_EQ(mission.mSetup->mZones.GetCount(), c.engine ? 1 : 0);
        EXPECT_EQ(mission.mTeam, c.lobby ? 1 : 0);
        // Notes sit under "Editor", so level 3 leaves this list empty although it has filled the
        // zones of the same setup object.
        EXPECT_EQ(mission.mSetup->mNotes.GetCount(), c.editor ? 1 : 0);
    }
}

// The calls build on each other: the LoadText calls that fail here also leave a.mis and b.mis in
// place for the shallow loads further down.
TEST_F(MissionFileTest, TheShallowDepthsStopReadingAtTheirStopElement) {
    // Nothing after the stop element is even XML: only a parse that ends there succeeds.
    const std::string head = "<MissionFile><Shell><Name>Cut</Name></Shell>";
    MissionFile mission;
    EXPECT_FALSE(LoadText(mission, head + "<Engine><<< not xml &&&", "a.mis"));
    // The damage in a.mis begins inside "Engine", which this depth needs, so it fails just as the
    // full load does.
    EXPECT_FALSE(mission.LoadEngine(Register("a.mis")));
    // b.mis is well formed up to the end of "Engine" and breaks inside "Editor": the engine depth
    // can succeed where the full depth cannot.
    EXPECT_FALSE(LoadText(mission, head + "<Engine><Wind>0.25</Wind></Engine><Editor>< broken", "b.mis"));
    ASSERT_TRUE(mission.LoadShell(Register("a.mis"))) << mLog.Text();
    EXPECT_STREQ(mission.mName.Chars(), "Cut");
    ASSERT_TRUE(mission.LoadEngine(Register("b.mis"))) << mLog.Text();
    EXPECT_FLOAT_EQ(mission.mWind, 0.25f);
    // The object holds a good engine-depth mission at this point. The failed full load must clear
    // that state, not leave the earlier load marked as valid.
    EXPECT_FALSE(mission.Load(Register("b.mis")));
    EXPECT_EQ(mission.mLoaded, 0);
    EXPECT_EQ(mission.mLoadLevel, 0);

    // The earlier failures have logged lines of their own; clearing them ties the message below to
    // the wrong root.
    mLog.Clear();
    ASSERT_FALSE(LoadText(mission, "<Engine><Wind>1</Wind></Engine>", "c.mis"));
    EXPECT_FALSE(mission.LoadShell(Register("c.mis")));
    EXPECT_TRUE(mLog.Contains("MissionFile: Invalid XML root node")) << mLog.Text();
}

// "TRUE" and "1 " with a trailing space both read as 0, since nothing but the exact text "1" sets
// a flag. Solo is 1 in "Shell", yet ends at 0 because LobbyCfg is 2, while SinglePlayer keeps its
// value.
TEST_F(MissionFileTest, FlagsTakeOnlyTheTextOneAndLobbyCfgDecidesSolo) {
    MissionFile mission;
    ASSERT_TRUE(LoadText(mission, "<MissionFile><Shell><Coop>TRUE</Coop><Team>1 </Team><Solo>1</Solo>"
                                  "<SinglePlayer>1</SinglePlayer></Shell>"
                                  "<Lobby><LobbyCfg>2</LobbyCfg><RequiresUnlocking>1</RequiresUnlocking>"
                                  "</Lobby></MissionFile>"));
    EXPECT_EQ(mission.mCoop, 0);
    EXPECT_EQ(mission.mTeam, 0);
    EXPECT_EQ(mission.mSolo, 0);
    EXPECT_EQ(mission.mSinglePlayer, 1);
    EXPECT_EQ(mission.mRequiresUnlocking, 1);
}

// The file claims Points and Recon, but its one zone has just CentralArea set. Saving recomputes
// the flags from that zone, so CentralArea appears and the two claims vanish.
TEST_F(MissionFileTest, SaveWritesVersionTwoAndRecomputesTheGameTypeFlags) {
    MissionFile mission;
    ASSERT_TRUE(LoadText(mission, "<MissionFile><VersionNumber>3.5</VersionNumber>"
                                  "<Shell><Points>1</Points><Recon>1</Recon></Shell><Engine>"
                                  "<ZoneList><Zone VaskId = \"1\" CentralArea = \"1\"/></ZoneList>"
                                  "<Weather>0.9</Weather></Engine></MissionFile>"));
    // Loading keeps the version found in the file; the 2.0 appears only in the saved text.
    EXPECT_FLOAT_EQ(mission.mVersionNumber, 3.5f);
    const std::string saved = SaveText(mission);
    EXPECT_NE(saved.find("<VersionNumber>2.000000</VersionNumber>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<CentralArea>1</CentralArea>"), std::string::npos) << saved;
    // A cleared flag is left out of the text altogether, so the search is for the tag and not for
    // a value of 0.
    EXPECT_EQ(saved.find("<Points>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("<Recon>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("<Weather>"), std::string::npos) << saved;
    // An empty outfit list still writes its element.
    EXPECT_NE(saved.find("<AvailableOutfits/>"), std::string::npos) << saved;
}

// The two levels are crossed with a shell that carries a text name and one that carries string
// ids, because both choices can change the number of bytes.
TEST_F(MissionFileTest, TheStreamSizeIsTheBytesWrittenAndTheFormReadsBack) {
    struct Case {
        int level;
        const char* shell;
    };
    for (const Case& c : {Case{2, "<Name>A</Name>"}, Case{2, "<NameId>4</NameId><MapNameId>5</MapNameId>"},
                          Case{4, "<Name>A</Name>"}, Case{4, "<NameId>4</NameId><MapNameId>5</MapNameId>"}}) {
        SCOPED_TRACE(std::to_string(c.level) + c.shell);
        mDir.Write("s.mis", std::string("<MissionFile><Shell>") + c.shell +
                                "<Environment>Env.ENV</Environment></Shell><Engine><DateText>d</DateText>"
                                "<SoundList><Sound VaskId = \"3\" File = \"w.wav\"/></SoundList>"
                                "<Objectives><Objective ScriptId = \"1\" Text = \"t\"/></Objectives>"
                                "</Engine></MissionFile>");
        MissionFile mission;
        ASSERT_TRUE(c.level == 2 ? mission.LoadShell(Register("s.mis")) : mission.Load(Register("s.mis")));
        mission.mFileName = KvFileName("s.mis");
        const std::vector<uint8_t> bytes = Bytes(mission);
        EXPECT_EQ(mission.GetStreamSize(), bytes.size());
        MissionFile copy;
        ReadBack(bytes, copy);
        EXPECT_EQ(copy.mLoaded, 1);
        // Writing the copy again and comparing bytes covers the streamed fields without naming
        // each one.
        EXPECT_EQ(Bytes(copy), bytes);
        // "Environment" stands in "Shell", so the level 2 load did read it, but the stream carries
        // it with the engine fields and the copy gets none. At level 4 it arrives in lower case.
        EXPECT_STREQ(copy.mEnvironment.Chars(), c.level == 2 ? "" : "env.env");
        EXPECT_STREQ(copy.mDateText.Chars(), c.level == 2 ? "" : "d");
    }
}

TEST(MissionFileStreamTest, ADamagedSetupBlockFailsWithOneLineAndLeavesNoMission) {
    MissionFile mission;
    // Set by hand because no file is loaded; below level 3 the stream would leave out the setup
    // block this test damages.
    mission.mLoadLevel = MissionFile::kLevel_Engine;
    SetupFileRoomEntry room;
    // One room makes the stored count 1, which the patch below turns into a huge one.
    mission.mSetup->mRooms.Add(room);
    KvBinaryWriter out;
    mission.Write(out);
    std::vector<uint8_t> bytes = out.Bytes();
    // The room count sits right after the engine fields: 4 ids with texts and the weather index.
    const size_t roomCount =
        bytes.size() - mission.mSetup->GetBinarySize() - mission.mScript->GetBinarySize();
    // The count is little-endian, 01 00 00 00. Setting its third byte gives 01 00 01 00, which is
    // 65536 + 1 = 65537.
    bytes[roomCount + 2] = 0x01; // 65537 rooms
    TsLogCapture log;
    MissionFile copy;
    KvBinaryReader in(bytes.data(), bytes.size(), "peer 3");
    copy.Read(in);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(copy.mLoaded, 0);
    EXPECT_EQ(copy.mSetup->mRooms.GetCount(), 0);
    // One damaged block must give one message, not a further line for each read after the failure.
    EXPECT_EQ(log.Messages().size(), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("KvBinaryReader: damaged SetupFile in [peer 3]")) << log.Text();
}

} // namespace
