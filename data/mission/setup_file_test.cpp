/*
 * Checks how a SetupFile reads unit and zone elements from XML and writes them back, and how its
 * zones travel as a binary section. Most tests feed text through SetupReadEngine, look at the flat
 * arrays it fills, then compare the text from SetupWriteEngine. Parents hold lists of child ids
 * rather than the children, so several tests turn on how such an id is looked up at write time.
 * The expected text is exact, down to tabs, attribute order and two-decimal floats, so a change to
 * the writer's format shows up here.
 */
#include "data/mission/setup_file.h"

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/data/setup_test_support.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Serves both as input and as expected output, so it has to stay in the writer's own form: tab
// indents, spaces around the equals sign, the writer's attribute order, two-decimal floats and no
// attribute that the writer would leave out. Adding Hard = "1" to an actor, for example, would
// still read well but break the comparison, because a set difficulty flag is the default and is
// not written.
const char* const kSetupUnits =
    "<Engine>\n"
    "\t<Units>\n"
    "\t\t<Company VaskId = \"1\" ScriptId = \"100\" Name = \"Alpha\" Allied = \"1\">\n"
    "\t\t\t<Platoon VaskId = \"10\" ScriptId = \"110\" Name = \"Red\">\n"
    "\t\t\t\t<Team VaskId = \"20\" ScriptId = \"120\" Name = \"Red 1\" Plan = \"40\">\n"
    "\t\t\t\t\t<Actor VaskId = \"30\" ScriptId = \"130\" Name = \"Lead\" File = \"rifleman.atr\" "
    "Kit = \"rifle.kit\" Pos = \"1.50;-2.25;3.00;\" Lvl = \"2\" Facing = \"1.57\" Stance = \"1\" Idle = "
    "\"3\" "
    "Hard = \"0\" Hidden = \"1\" CampaignLoad = \"1\" Owner = \"4\" PlatoonLeader = \"1\"/>\n"
    "\t\t\t\t\t<Actor VaskId = \"31\" ScriptId = \"131\" Name = \"\" File = \"camo.atr\" Kit = "
    "\"default.kit\" "
    "Easy = \"0\" Normal = \"0\"/>\n"
    "\t\t\t\t</Team>\n"
    "\t\t\t\t<Team VaskId = \"21\" ScriptId = \"0\" Name = \"Red 2\"/>\n"
    "\t\t\t</Platoon>\n"
    "\t\t\t<Platoon VaskId = \"11\" ScriptId = \"-1\" Name = \"Blue\"/>\n"
    "\t\t\t<Vehicle VaskId = \"50\" ScriptId = \"150\" Name = \"Truck\" File = \"\\data\\actor\\truck.vcl\" "
    "Pos = \"10.00;0.00;-4.50;\" Facing = \"-3.14\" Easy = \"0\" Hidden = \"1\" Plan = \"41\"/>\n"
    "\t\t\t<Vehicle VaskId = \"51\" ScriptId = \"0\" Name = \"\" File = \"\"/>\n"
    "\t\t</Company>\n"
    "\t\t<Company VaskId = \"2\" ScriptId = \"0\" Name = \"Enemy\"/>\n"
    "\t</Units>\n"
    "</Engine>\n";

} // namespace

// The tree is flattened: two companies, two platoons, two teams, two actors and two vehicles sit
// in separate arrays whatever their parent, and only the id lists keep the nesting.
TEST(SetupFileTest, AUnitTreeReadsIntoItsArraysAndWritesBackAsItWas) {
    SetupFile setup;
    ASSERT_TRUE(SetupReadEngine(setup, kSetupUnits));
    ASSERT_EQ(setup.mCompanies.GetCount(), 2);
    ASSERT_EQ(setup.mPlatoons.GetCount(), 2);
    ASSERT_EQ(setup.mTeams.GetCount(), 2);
    ASSERT_EQ(setup.mActors.GetCount(), 2);
    ASSERT_EQ(setup.mVehicles.GetCount(), 2);

    const SetupFileCompanyEntry& alpha = setup.mCompanies[0];
    EXPECT_EQ(alpha.mAllied, 1);
    ASSERT_EQ(alpha.mPlatoonIds.GetCount(), 2);
    // Child ids are kept in file order, so index 1 is Blue, the second platoon under Alpha.
    EXPECT_EQ(alpha.mPlatoonIds[1], 11);
    EXPECT_EQ(alpha.mVehicleIds[0], 50);
    const SetupFileTeamEntry* red1 = setup.FindTeam(20);
    ASSERT_NE(red1, nullptr);
    // A separate flag records that the Plan attribute was present. Red 2 has no Plan and keeps the
    // flag at 0.
    EXPECT_EQ(red1->mHasPlan, 1);
    EXPECT_EQ(red1->mPlan, 40);
    EXPECT_EQ(setup.FindTeam(21)->mHasPlan, 0);

    const SetupFileActorEntry* lead = setup.FindActor(30);
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->mHasPosition, 1);
    // Exact float comparison works here because -2.25 is a binary fraction; 1.57 below relies on
    // the text being parsed to the same nearest float as the literal.
    EXPECT_EQ(lead->mPos.y, -2.25f);
    EXPECT_EQ(lead->mLvl, 2);
    EXPECT_EQ(lead->mFacing, 1.57f);
    EXPECT_EQ(lead->mHard, 0);
    // Lead's element has no Easy attribute, so this is the default of 1, while Hard was cleared by
    // its "0".
    EXPECT_EQ(lead->mEasy, 1);
    EXPECT_EQ(lead->mOwner, 4);
    EXPECT_EQ(lead->mPlatoonLeader, 1);
    const SetupFileVehicleEntry* truck = setup.FindVehicle(50);
    ASSERT_NE(truck, nullptr);
    // The vehicle keeps its directories, unlike an actor's file, which is written as a bare name.
    EXPECT_STREQ(truck->mFile.Chars(), "\\data\\actor\\truck.vcl");
    EXPECT_EQ(truck->mHasPlan, 1);
    EXPECT_EQ(setup.FindVehicle(51)->mHasPosition, 0);

    // Covers what the checks above leave out, such as Stance, Idle and the second actor's flags: a
    // value lost on the way in or out changes the text.
    EXPECT_EQ(SetupWriteEngine(setup), kSetupUnits);
}

TEST(SetupFileTest, AnActorWithoutAttributesHasTheDefaults) {
    SetupFile setup;
    ASSERT_TRUE(SetupReadEngine(setup, "<Engine><Units><Company><Platoon><Team><Actor/></Team></Platoon>"
                                       "</Company></Units></Engine>"));
    ASSERT_EQ(setup.mActors.GetCount(), 1);
    const SetupFileActorEntry& actor = setup.mActors[0];
    EXPECT_EQ(actor.mVaskId, 0);
    EXPECT_STREQ(actor.mFile.Chars(), "camo.atr");
    EXPECT_STREQ(actor.mKit.Chars(), "default.kit");
    EXPECT_EQ(actor.mHasPosition, 0);
    // The flags are bytes that promote to int when added. With flags of 0 or 1, a sum of 3 means
    // that all three difficulties are on.
    EXPECT_EQ(actor.mEasy + actor.mNormal + actor.mHard, 3);
    EXPECT_EQ(actor.mHidden + actor.mCampaignLoad + actor.mPlatoonLeader, 0);
    // The default owner is -1, not 0, so an owner of 0 can be told apart from none given.
    EXPECT_EQ(actor.mOwner, -1);
    const std::string written = SetupWriteEngine(setup);
    // Ids, name, file and kit are written even at their defaults. The "/>" directly after Kit
    // shows that nothing else was added, neither the owner of -1 nor the flags.
    EXPECT_NE(written.find("<Actor VaskId = \"0\" ScriptId = \"0\" Name = \"\" File = \"camo.atr\" "
                           "Kit = \"default.kit\"/>"),
              std::string::npos)
        << written;
}

// Easy is used because its default is 1: a value that was merely ignored would leave 1 behind, so
// a result of 0 proves that the text was taken and cleared the flag.
TEST(SetupFileTest, OnlyTheTextOneSetsAFlag) {
    struct FlagCase {
        const char* mValue;
        uint8_t mEasy;
    };
    // The flag is compared as text and not parsed as a number: "01" and "1 " would both give 1 as
    // integers, yet both clear it.
    for (const FlagCase& c : {FlagCase{"1", 1}, FlagCase{"0", 0}, FlagCase{"false", 0}, FlagCase{"", 0},
                              FlagCase{"true", 0}, FlagCase{"1 ", 0}, FlagCase{"01", 0}}) {
        SetupFile setup;
        ASSERT_TRUE(
            SetupReadEngine(setup, std::string("<Engine><Units><Company><Platoon><Team><Actor Easy = \"") +
                                       c.mValue + "\"/></Team></Platoon></Company></Units></Engine>"));
        EXPECT_EQ(setup.mActors[0].mEasy, c.mEasy) << '"' << c.mValue << '"';
    }
}

// Platoon 9, team 8 and actor 7 each sit one level too high. They are skipped without failing the
// read, and their correctly nested neighbours, such as team 20, are still taken.
TEST(SetupFileTest, UnitsAreReadOnlyWhereTheyBelong) {
    SetupFile setup;
    ASSERT_TRUE(SetupReadEngine(setup,
                                "<Engine>\n<Units>\n"
                                "<Platoon VaskId = \"9\"/>\n"
                                "<Company VaskId = \"1\">\n"
                                "<Vehicle VaskId = \"50\"/>\n"
                                "<Team VaskId = \"8\"/>\n"
                                "<Platoon VaskId = \"10\"><Actor VaskId = \"7\"/><Team VaskId = \"20\"/>"
                                "</Platoon>\n"
                                "</Company>\n</Units>\n</Engine>\n"));
    EXPECT_EQ(setup.mCompanies.GetCount(), 1);
    EXPECT_EQ(setup.FindPlatoon(9), nullptr);
    EXPECT_EQ(setup.FindTeam(8), nullptr);
    EXPECT_EQ(setup.FindActor(7), nullptr);
    EXPECT_NE(setup.FindTeam(20), nullptr);
    // Platoons are written before the vehicles, whatever the file's order.
    const std::string written = SetupWriteEngine(setup);
    // Vehicle 50 stands before platoon 10 in the input, so this order can only come from the
    // writer. A platoon missing from the text would give npos, the largest size_t, and fail as
    // well.
    EXPECT_LT(written.find("<Platoon"), written.find("<Vehicle")) << written;
}

// Reading adds to what the setup already holds. Nothing is cleared first and duplicate ids are not
// merged, so a caller that wants a fresh setup has to clear it.
TEST(SetupFileTest, ASecondUnitsElementAppends) {
    SetupFile setup;
    ASSERT_TRUE(SetupReadEngine(setup, kSetupUnits));
    ASSERT_TRUE(SetupReadEngine(setup, kSetupUnits));
    EXPECT_EQ(setup.mCompanies.GetCount(), 4);
    EXPECT_EQ(setup.mActors.GetCount(), 4);
    const std::string written = SetupWriteEngine(setup);
    size_t alphas = 0;
    // Companies are written from their own array and not through an id lookup, so both copies of
    // Alpha appear although they share id 1. Stepping on by one character from the last match
    // keeps the search from finding it again.
    for (size_t at = written.find("Name = \"Alpha\""); at != std::string::npos;
         at = written.find("Name = \"Alpha\"", at + 1)) {
        ++alphas;
    }
    EXPECT_EQ(alphas, 2u);

    setup.ClearForcesAndNotes();
    // Counts are not negative, so a sum of 0 means that each array is empty.
    EXPECT_EQ(setup.mCompanies.GetCount() + setup.mActors.GetCount() + setup.mVehicles.GetCount(), 0);
    // With no companies left the Units element is omitted altogether, not written empty.
    EXPECT_EQ(SetupWriteEngine(setup), "<Engine/>\n");
}

// Calls the actor's writer directly on a bare element, without a SetupFile around it.
TEST(SetupFileTest, TheActorWriterDropsWhatReadsBackTheSame) {
    SetupFileActorEntry actor;
    // The path loses its directories and its capitals, so "\Data\Actor\Sniper.ATR" ends up as
    // "sniper.atr".
    actor.mFile = KvFileName("\\Data\\Actor\\Sniper.ATR");
    actor.mHasPosition = 1;
    // Not zero, but too small to be worth writing: with two decimals it would only print as 0.00.
    // The position is set, so the facing is dropped for its size and not for lack of a place.
    actor.mFacing = 0.0000005f;
    KvXMLDocument document("Actor");
    actor.WriteAttributes(*document.GetRoot());
    const KvXMLTag& element = *document.GetRoot();
    EXPECT_STREQ(element.FindAttribute("File")->Chars(), "sniper.atr");
    // A position at the origin is still written, since mHasPosition decides and not the
    // coordinates.
    EXPECT_STREQ(element.FindAttribute("Pos")->Chars(), "0.00;0.00;0.00;");
    EXPECT_EQ(element.FindAttribute("Facing"), nullptr);
    EXPECT_EQ(element.FindAttribute("Lvl"), nullptr);
    EXPECT_EQ(element.FindAttribute("Owner"), nullptr);

    // Without a position neither level nor facing is kept.
    actor.mHasPosition = 0;
    actor.mLvl = 3;
    actor.mFacing = 2.0f;
    KvXMLDocument unplaced("Actor");
    actor.WriteAttributes(*unplaced.GetRoot());
    EXPECT_EQ(unplaced.GetRoot()->FindAttribute("Lvl"), nullptr);
    EXPECT_EQ(unplaced.GetRoot()->FindAttribute("Facing"), nullptr);
}

TEST(SetupFileTest, AListedIdThatNamesNoEntryIsLoggedAndSkipped) {
    // The capture has to exist before the write, which is when the missing ids are reported.
    TsLogCapture log;
    SetupFile setup;
    SetupFileCompanyEntry company;
    company.mVaskId = 1;
    // Builds a setup by hand with ids 99, 98 and 97 that match no entry; only platoon 10 can be
    // resolved.
    company.mPlatoonIds.Add(10);
    company.mPlatoonIds.Add(99);
    company.mVehicleIds.Add(98);
    setup.mCompanies.Add(company);
    SetupFilePlatoonEntry platoon;
    platoon.mVaskId = 10;
    platoon.mTeamIds.Add(97);
    setup.mPlatoons.Add(platoon);

    // A bad id costs only itself. Platoon 10 closes as an empty element because its one listed
    // team was skipped.
    EXPECT_EQ(SetupWriteEngine(setup), "<Engine>\n"
                                       "\t<Units>\n"
                                       "\t\t<Company VaskId = \"1\" ScriptId = \"0\" Name = \"\">\n"
                                       "\t\t\t<Platoon VaskId = \"10\" ScriptId = \"0\" Name = \"\"/>\n"
                                       "\t\t</Company>\n"
                                       "\t</Units>\n"
                                       "</Engine>\n");
    // The log follows the walk through the tree: platoon 10 is written, children included, before
    // the company's list reaches 99, and vehicles come after all platoons. Team 97 is therefore
    // reported first.
    EXPECT_EQ(log.Text(),
              "SetupFile::WriteUnits: platoon 10 lists team 97, which is not in the setup; skipped\n"
              "SetupFile::WriteUnits: company 1 lists platoon 99, which is not in the setup; skipped\n"
              "SetupFile::WriteUnits: company 1 lists vehicle 98, which is not in the setup; skipped\n");
}

TEST(SetupFileTest, AListedIdSharedByTwoEntriesWritesTheFirst) {
    // Every level lists its child's id twice, and a second entry with that id follows the first.
    SetupFile setup;
    ASSERT_TRUE(SetupReadEngine(setup, "<Engine><Units><Company VaskId = \"1\">"
                                       "<Platoon VaskId = \"10\" Name = \"First\">"
                                       "<Team VaskId = \"20\" Name = \"First\">"
                                       "<Actor VaskId = \"30\" Name = \"First\"/>"
                                       "<Actor VaskId = \"30\" Name = \"Second\"/></Team>"
                                       "<Team VaskId = \"20\" Name = \"Second\"/></Platoon>"
                                       "<Platoon VaskId = \"10\" Name = \"Second\"/>"
                                       "<Vehicle VaskId = \"50\" Name = \"First\"/>"
                                       "<Vehicle VaskId = \"50\" Name = \"Second\"/>"
                                       "</Company></Units></Engine>"));
    // Both actors are stored; the duplicate id only matters later, when the writer looks the id
    // up.
    ASSERT_EQ(setup.mActors.GetCount(), 2);
    const std::string written = SetupWriteEngine(setup);
    // Looking up an id stops at the first match, so the second entry is unreachable by id and the
    // first is written in its place.
    EXPECT_EQ(written.find("Second"), std::string::npos) << written;
    // Two platoons, each with two teams of two actors, and two vehicles.
    size_t firsts = 0;
    // The quotes are part of the search text, so only whole attribute values are counted.
    for (size_t at = written.find("\"First\""); at != std::string::npos;
         at = written.find("\"First\"", at + 1)) {
        ++firsts;
    }
    // Duplicates multiply going down: platoon 10 is written twice, team 20 twice in each of those,
    // and actor 30 twice in each of the four teams, giving 8. With the two vehicles that makes 16.
    EXPECT_EQ(firsts, 2u + 4u + 8u + 2u) << written;
}

TEST(SetupFileTest, ZonesWriteWhatTheirKindUses) {
    struct ZoneCase {
        const char* mIn;
        const char* mOut;
    };
    // Type, level and flags are left out when 0, while both corners are written even at the
    // origin. A lone Facing of 90 is dropped, but the same attribute stays for a zone with Point =
    // "3". Point = "0" is kept because its unset value is -1. EnvTag depends on Sound: alone it is
    // dropped, and with Sound a zone that gave none writes the default 19.
    const ZoneCase cases[] = {
        {"<Zone VaskId = \"5\"/>", "<Zone VaskId = \"5\" ScriptId = \"0\" Name = \"\" Pos0 = "
                                   "\"0.00;0.00;0.00;\" Pos1 = \"0.00;0.00;0.00;\"/>"},
        {"<Zone VaskId = \"5\" Facing = \"90\"/>", "<Zone VaskId = \"5\" ScriptId = \"0\" Name = \"\" Pos0 = "
                                                   "\"0.00;0.00;0.00;\" Pos1 = \"0.00;0.00;0.00;\"/>"},
        {"<Zone Name = \"In\" Type = \"2\" Pos0 = \"1;2;3;\" Pos1 = \"4.5;5;6;\" Lvl = \"1\" Facing = \"90\" "
         "Insertion = \"1\" Extraction = \"1\" Point = \"0\" Base = \"2\" CentralArea = \"1\" ReconIn = "
         "\"1\" "
         "ReconOut = \"1\"/>",
         "<Zone VaskId = \"0\" ScriptId = \"0\" Name = \"In\" Type = \"2\" Pos0 = \"1.00;2.00;3.00;\" "
         "Pos1 = \"4.50;5.00;6.00;\" Lvl = \"1\" Facing = \"90.00\" Insertion = \"1\" Extraction = \"1\" "
         "Point = \"0\" Base = \"2\" CentralArea = \"1\" ReconIn = \"1\" ReconOut = \"1\"/>"},
        {"<Zone Point = \"3\" Facing = \"-1.5\"/>", "<Zone VaskId = \"0\" ScriptId = \"0\" Name = \"\" Pos0 "
                                                    "= \"0.00;0.00;0.00;\" Pos1 = \"0.00;0.00;0.00;\" "
                                                    "Facing = \"-1.50\" Point = \"3\"/>"},
        {"<Zone Sound = \"1\"/>",
         "<Zone VaskId = \"0\" ScriptId = \"0\" Name = \"\" Pos0 = \"0.00;0.00;0.00;\" "
         "Pos1 = \"0.00;0.00;0.00;\" Sound = \"1\" EnvTag = \"19\"/>"},
        {"<Zone Sound = \"1\" EnvTag = \"0\"/>", "<Zone VaskId = \"0\" ScriptId = \"0\" Name = \"\" "
                                                 "Pos0 = \"0.00;0.00;0.00;\" Pos1 = \"0.00;0.00;0.00;\" "
                                                 "Sound = \"1\"/>"},
        {"<Zone EnvTag = \"7\"/>",
         "<Zone VaskId = \"0\" ScriptId = \"0\" Name = \"\" Pos0 = \"0.00;0.00;0.00;\" "
         "Pos1 = \"0.00;0.00;0.00;\"/>"},
    };
    for (const ZoneCase& c : cases) {
        SetupFile setup;
        // The Other element checks that a ZoneList skips children that are not zones; exactly one
        // zone must result.
        ASSERT_TRUE(SetupReadEngine(setup, std::string("<Engine><ZoneList><Other/>") + c.mIn +
                                               "</ZoneList></Engine>"));
        ASSERT_EQ(setup.mZones.GetCount(), 1) << c.mIn;
        EXPECT_EQ(SetupWriteEngine(setup),
                  std::string("<Engine>\n\t<ZoneList>\n\t\t") + c.mOut + "\n\t</ZoneList>\n</Engine>\n")
            << c.mIn;
    }
    // These defaults are checked in memory because the writer leaves them out for a plain zone, so
    // the text cannot show them.
    SetupFile defaults;
    ASSERT_TRUE(SetupReadEngine(defaults, "<Engine><ZoneList><Zone/></ZoneList></Engine>"));
    EXPECT_EQ(defaults.mZones[0].mPoint, -1);
    EXPECT_EQ(defaults.mZones[0].mBase, -1);
    EXPECT_EQ(defaults.mZones[0].mEnvTag, 19);
}

// ReadZoneElement takes a ZoneList and turns down the Units beside it, which is how a Shell can
// contribute zones without forces.
TEST(SetupFileTest, ShellAndLobbyGiveOnlyZones) {
    SetupFile setup;
    KvXMLDocument document;
    std::istringstream in(
        "<Shell><ZoneList><Zone VaskId = \"4\"/></ZoneList><Units><Company/></Units></Shell>");
    ASSERT_TRUE(document.Load(in));
    // These pointers lead into the document's tree, so the document has to stay alive while they
    // are used.
    const KvXMLTag* zones = document.GetRoot()->mFirstChild;
    EXPECT_TRUE(setup.ReadZoneElement(*zones));
    EXPECT_FALSE(setup.ReadZoneElement(*zones->mNextSibling));
    // The reader expects one section element, so a Shell root is refused and its children are not
    // searched: the zone count stays at 1.
    EXPECT_FALSE(setup.ReadEngineElement(*document.GetRoot()));
    EXPECT_EQ(setup.mZones.GetCount(), 1);
    EXPECT_EQ(setup.mCompanies.GetCount(), 0);
}

// Fixes the byte layout of the zone section, then checks that a count too large for the data is
// refused.
TEST(SetupFileTest, TheZoneSectionIsPinnedAndItsCountBounded) {
    SetupFile setup;
    SetupFileZoneEntry zone;
    zone.mVaskId = 7;
    zone.mType = 2;
    zone.mPos0 = {1.0f, 2.0f, 3.0f};
    zone.mPos1 = {4.0f, 5.0f, 6.0f};
    zone.mLvl = 1;
    zone.mFacing = 0.5f;
    zone.mInsertion = 1;
    zone.mPoint = 3;
    zone.mReconOut = 1;
    setup.mZones.Add(zone);
    // Reuses the same variable for a second zone. The first entry keeps its own copy without
    // sound, as the expected bytes show.
    zone.mSound = 1;
    zone.mEnvTag = 12;
    setup.mZones.Add(zone);

    // The part both zones share, in stream order. It is 53 bytes: 40 for ids, corners, level and
    // facing, then 13 for five flag bytes and the two integers for point and base.
    TsBytes record;
    record.I32(7).I32(2).F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f).F32(5.0f).F32(6.0f).I32(1).F32(0.5f);
    record.U8(1).U8(0).I32(3).I32(-1).U8(0).U8(0).U8(1);
    TsBytes expected = TsBytes().U32(2);
    // Each record ends in a sound byte, and the environment tag follows only when that byte is 1.
    // The reader has to test the byte before it takes the next four.
    expected.Append(record).U8(0).Append(record).U8(1).I32(12);
    KvBinaryWriter out;
    setup.WriteZoneSection(out);
    EXPECT_EQ(out.Bytes(), expected.Bytes()) << TsHex(out.Bytes());
    EXPECT_EQ(setup.GetZoneSectionSize(), out.Size());
    // A count of 4 bytes, a silent zone of 53 + 1 = 54 and a sounding one of 53 + 1 + 4 = 58, so
    // 116 in total. The size function has to change along with the writer.
    EXPECT_EQ(setup.GetZoneSectionSize(), 4u + 54u + 58u);

    SetupFile copy;
    KvBinaryReader in(out.Data(), out.Size(), "test");
    ASSERT_TRUE(copy.ReadZoneSection(in));
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(copy.mZones.GetCount(), 2);
    // The silent zone's tag was not in the stream, so 19 is the default of a new entry.
    EXPECT_EQ(copy.mZones[0].mEnvTag, 19);
    EXPECT_EQ(copy.mZones[1].mEnvTag, 12);
    KvBinaryWriter again;
    copy.WriteZoneSection(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    TsLogCapture log;
    // After the count there are 112 bytes, and three zones need at least 3 * 54 = 162. The larger
    // counts also cover values that would ask for a huge array, or wrap around if multiplied in 32
    // bits.
    for (uint32_t count : {3u, 1000000u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> damaged = out.Bytes();
        const TsBytes word = TsBytes().U32(count);
        // Overwrites just the leading count and leaves the two valid records behind it.
        std::copy(word.Bytes().begin(), word.Bytes().end(), damaged.begin());
        SetupFile other;
        KvBinaryReader bad(damaged.data(), damaged.size(), "peer 2");
        EXPECT_FALSE(other.ReadZoneSection(bad)) << count;
        // A refused section must leave no zones behind, not even those that could have been read.
        EXPECT_EQ(other.mZones.GetCount(), 0) << count;
    }
    // The name given to the reader, "peer 2", appears in the message, so the log tells which
    // source was damaged.
    EXPECT_TRUE(log.Contains("KvBinaryReader: damaged SetupFile zones in [peer 2]")) << log.Text();
}
