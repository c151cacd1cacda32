/*
 * Pins how a game type is read from XML, written back and carried in its binary form. Each test
 * loads a small document through the fixture and checks the fields; where the exact form matters,
 * the saved text or the bytes are compared as a whole, so a change in element order or field width
 * fails at once. The script is reached through mScript, and its elements are expected directly
 * under the root.
 */
#include "data/files/game_type_file.h"

#include <gtest/gtest.h>

#include "testsupport/data/data_file_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// A string without a buffer may give a null Chars(), from which a std::string must not be built,
// so it is turned into empty text. A string without a buffer and an empty one therefore compare
// alike in these tests.
std::string GtStr(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// What a save writes for a script that holds nothing: all five elements still appear, with -1 as
// the table. It is the tail of the expected text in the tests whose input has no script elements.
const char* const kEmptyScript = "\t<DependencyList/>\n"
                                 "\t<Table>-1</Table>\n"
                                 "\t<ScriptCompiled/>\n"
                                 "\t<Objectives/>\n"
                                 "\t<ScriptSource/>\n";

} // namespace

class GameTypeFileTest : public DataFileTest {};

TEST_F(GameTypeFileTest, ARootAloneGivesTheDefaultsAndWritesTheAlwaysWrittenElements) {
    GameTypeFile type;
    ASSERT_TRUE(LoadText(type, "<GameTypeFile/>"));
    EXPECT_EQ(type.mLoaded, 1);
    EXPECT_EQ(type.mLobbyCfg, 1);
    EXPECT_EQ(type.mMaxNumberSinglePlayerMembers, 3);
    EXPECT_EQ(type.mNameId, -1);
    EXPECT_EQ(type.mCommentId, -1);
    EXPECT_EQ(type.mPoints + type.mBases + type.mCentralArea + type.mRecon + type.HasDependencies, 0);
    // The two ids at -1 and the four zone flags at 0 leave no element, while LobbyCfg,
    // MaxNumberSinglePlayerMembers and Insertion are written even at their defaults.
    EXPECT_EQ(SaveText(type),
              Document("GameTypeFile", std::string("\t<VersionNumber>1.000000</VersionNumber>\n"
                                                   "\t<Name/>\n"
                                                   "\t<Comment/>\n"
                                                   "\t<LobbyCfg>1</LobbyCfg>\n"
                                                   "\t<MaxNumberSinglePlayerMembers>3</"
                                                   "MaxNumberSinglePlayerMembers>\n"
                                                   "\t<Insertion>0</Insertion>\n") +
                                           kEmptyScript));
}

TEST_F(GameTypeFileTest, OptionalElementsAreWrittenOnlyWhenTheyHoldSomething) {
    GameTypeFile type;
    // The input order differs from the saved order: the save puts Name before NameId and Points
    // before Recon wherever they stood. CommentId is given as -1, the same value as when it is
    // absent, so it has to vanish from the saved text.
    ASSERT_TRUE(LoadText(type, Document("GameTypeFile", "\t<Recon>1</Recon>\n"
                                                        "\t<NameId>7</NameId>\n"
                                                        "\t<MaxNumberSinglePlayerMembers>0</"
                                                        "MaxNumberSinglePlayerMembers>\n"
                                                        "\t<Name>Sweep</Name>\n"
                                                        "\t<Points>1</Points>\n"
                                                        "\t<CommentId>-1</CommentId>\n"
                                                        "\t<Insertion>2</Insertion>\n")));
    const std::string saved = SaveText(type);
    EXPECT_EQ(saved, Document("GameTypeFile", std::string("\t<VersionNumber>1.000000</VersionNumber>\n"
                                                          "\t<Name>Sweep</Name>\n"
                                                          "\t<NameId>7</NameId>\n"
                                                          "\t<Comment/>\n"
                                                          "\t<LobbyCfg>1</LobbyCfg>\n"
                                                          "\t<MaxNumberSinglePlayerMembers>0</"
                                                          "MaxNumberSinglePlayerMembers>\n"
                                                          "\t<Insertion>2</Insertion>\n"
                                                          "\t<Points>1</Points>\n"
                                                          "\t<Recon>1</Recon>\n") +
                                                  kEmptyScript));
    // A member count of 0 survives the save: a missing element would load as 3.
    GameTypeFile again;
    ASSERT_TRUE(LoadText(again, saved));
    EXPECT_EQ(again.mMaxNumberSinglePlayerMembers, 0);
    EXPECT_EQ(again.mNameId, 7);
    EXPECT_EQ(again.mInsertion, 2);
}

TEST_F(GameTypeFileTest, AZoneFlagIsSetOnlyByTheExactTextOne) {
    // The table separates an exact text match from looser readings: 2 would pass a test for
    // nonzero, and a 1 with a trailing blank would pass many integer parsers.
    const struct {
        const char* mText;
        uint8_t mSet;
    } cases[] = {{"1", 1}, {"TRUE", 0}, {"2", 0}, {"1 ", 0}, {"true", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mText);
        GameTypeFile type;
        const std::string text = c.mText;
        ASSERT_TRUE(
            LoadText(type, Document("GameTypeFile", "\t<Points>" + text + "</Points>\n\t<Bases>" + text +
                                                        "</Bases>\n\t<CentralArea>" + text +
                                                        "</CentralArea>\n\t<Recon>" + text + "</Recon>\n")));
        EXPECT_EQ(type.mPoints, c.mSet);
        EXPECT_EQ(type.mBases, c.mSet);
        EXPECT_EQ(type.mCentralArea, c.mSet);
        EXPECT_EQ(type.mRecon, c.mSet);
    }
}

TEST_F(GameTypeFileTest, EveryDependencyKindButDoorsGivesDependencies) {
    // Doors give 0 however many there are, but a door next to an effect does not cancel the
    // effect. Room is not among the kinds that count, so it leaves the flag at 0 just as an empty
    // list does.
    const struct {
        const char* mList;
        uint8_t mHas;
    } cases[] = {
        {"", 0},
        {"<Door Tag = \"gate\" Id = \"70\"/>", 0},
        {"<Door Tag = \"gate\" Id = \"70\"/><Door Tag = \"back\" Id = \"71\"/>", 0},
        {"<Actor Tag = \"vip\" Id = \"3\"/>", 1},
        {"<Team Tag = \"t\" Id = \"3\"/>", 1},
        {"<Platoon Tag = \"t\" Id = \"3\"/>", 1},
        {"<Company Tag = \"t\" Id = \"3\"/>", 1},
        {"<Vehicle Tag = \"t\" Id = \"3\"/>", 1},
        {"<Plan Tag = \"t\" Id = \"3\"/>", 1},
        {"<Zone Tag = \"t\" Id = \"3\"/>", 1},
        {"<Object Tag = \"t\" Id = \"3\"/>", 1},
        {"<Effect Tag = \"t\" Id = \"3\"/><Door Tag = \"gate\" Id = \"70\"/>", 1},
        {"<Room Tag = \"t\" Id = \"3\"/>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mList);
        GameTypeFile type;
        ASSERT_TRUE(LoadText(type, Document("GameTypeFile", std::string("\t<DependencyList>") + c.mList +
                                                                "</DependencyList>\n")));
        EXPECT_EQ(type.HasDependencies, c.mHas);
    }
    // A second load starts from nothing.
    GameTypeFile type;
    ASSERT_TRUE(
        LoadText(type, Document("GameTypeFile", "\t<DependencyList><Zone Id = \"1\"/></DependencyList>\n")));
    ASSERT_TRUE(LoadText(type, "<GameTypeFile/>"));
    EXPECT_EQ(type.HasDependencies, 0);
}

TEST_F(GameTypeFileTest, TheScriptElementsStandAtTheRootAndOtherNamesAreIgnored) {
    GameTypeFile type;
    // Three rules meet in this input. Table counts only directly under the root, so 4 stands and
    // the 9 inside Engine is passed over; of two ScriptCompiled elements the last wins; and a
    // child of Objectives that is not an Objective is skipped.
    ASSERT_TRUE(LoadText(type, Document("GameTypeFile", "\t<Table>4</Table>\n"
                                                        "\t<Engine><Table>9</Table></Engine>\n"
                                                        "\t<ScriptSource>src</ScriptSource>\n"
                                                        "\t<ScriptCompiled>one</ScriptCompiled>\n"
                                                        "\t<ScriptCompiled>two</ScriptCompiled>\n"
                                                        "\t<DependencyList><Door Tag = \"gate\" Id = "
                                                        "\"70\"/><Zone Tag = \"z\" Id = \"4000000000\"/>"
                                                        "<Zone Tag = \"y\"/></DependencyList>\n"
                                                        "\t<Objectives><Objective ScriptId = \"2\" Text = "
                                                        "\"t\" AddPregame = \"TRUE\" StringId = \"5\"/>"
                                                        "<Other/></Objectives>\n")));
    EXPECT_EQ(type.mScript->mTable, 4);
    EXPECT_EQ(GtStr(type.mScript->mScriptCompiled), "two");
    ASSERT_EQ(type.mScript->mObjectives.GetCount(), 1);
    EXPECT_EQ(type.mScript->mObjectives[0].mAddPregame, 0);
    // Dependencies are saved by kind, not in input order: the zones come out before the door that
    // preceded them, while the two zones keep their own order. The id 4000000000 is above
    // 2147483647, so it survives only if it is not held as a signed 32-bit value. Attributes that
    // were missing come back filled in, as Id 0 and an empty Description.
    EXPECT_EQ(SaveText(type),
              Document("GameTypeFile", "\t<VersionNumber>1.000000</VersionNumber>\n"
                                       "\t<Name/>\n"
                                       "\t<Comment/>\n"
                                       "\t<LobbyCfg>1</LobbyCfg>\n"
                                       "\t<MaxNumberSinglePlayerMembers>3</MaxNumberSinglePlayerMembers>\n"
                                       "\t<Insertion>0</Insertion>\n"
                                       "\t<DependencyList>\n"
                                       "\t\t<Zone Tag = \"z\" Id = \"4000000000\"/>\n"
                                       "\t\t<Zone Tag = \"y\" Id = \"0\"/>\n"
                                       "\t\t<Door Tag = \"gate\" Id = \"70\"/>\n"
                                       "\t</DependencyList>\n"
                                       "\t<Table>4</Table>\n"
                                       "\t<ScriptCompiled>two</ScriptCompiled>\n"
                                       "\t<Objectives>\n"
                                       "\t\t<Objective ScriptId = \"2\" Text = \"t\" Description = \"\" "
                                       "StringId = \"5\"/>\n"
                                       "\t</Objectives>\n"
                                       "\t<ScriptSource>src</ScriptSource>\n"));
}

TEST_F(GameTypeFileTest, TheBinaryFormIsPinnedAndCarriesNeitherInsertionNorScript) {
    GameTypeFile type;
    ASSERT_TRUE(
        LoadText(type, Document("GameTypeFile", "\t<VersionNumber>1.5</VersionNumber>\n"
                                                "\t<Name>Sweep</Name>\n"
                                                "\t<NameId>7</NameId>\n"
                                                "\t<Comment>Go</Comment>\n"
                                                "\t<LobbyCfg>3</LobbyCfg>\n"
                                                "\t<MaxNumberSinglePlayerMembers>2</"
                                                "MaxNumberSinglePlayerMembers>\n"
                                                "\t<Insertion>2</Insertion>\n"
                                                "\t<Bases>1</Bases>\n"
                                                "\t<Recon>1</Recon>\n"
                                                "\t<DependencyList><Actor Id = \"1\"/></DependencyList>\n"
                                                "\t<ScriptCompiled>code</ScriptCompiled>\n")));
    type.mFileName = KvFileName("sweep.gtf");
    // Each string is a 32-bit length that counts the ending zero byte, then the characters and
    // that byte: sweep.gtf has 9 characters and is stored with length 10. The CommentId left out
    // of the document travels as -1. The last five bytes are Points, Bases, CentralArea, Recon and
    // HasDependencies, here 0, 1, 0, 1, 1.
    const TsBytes expected = TsBytes()
                                 .F32(1.5f)
                                 .U32(10)
                                 .Str("sweep.gtf")
                                 .U8(0)
                                 .U32(6)
                                 .Str("Sweep")
                                 .U8(0)
                                 .I32(7)
                                 .U32(3)
                                 .Str("Go")
                                 .U8(0)
                                 .I32(-1)
                                 .I32(3)
                                 .I32(2)
                                 .Raw({0, 1, 0, 1, 1});
    const std::vector<uint8_t> bytes = Bytes(type);
    EXPECT_EQ(bytes, expected.Bytes());
    // The 37 fixed bytes are the version (4), three string lengths (12), four 32-bit integers (16)
    // and five flag bytes (5). With the strings' 10, 6 and 3 bytes the record takes 56.
    EXPECT_EQ(type.GetStreamSize(), 37u + 10u + 6u + 3u);
    EXPECT_EQ(type.GetStreamSize(), bytes.size());

    GameTypeFile copy;
    ReadBack(bytes, copy);
    EXPECT_EQ(Bytes(copy), bytes);
    // The sender had 2 here; the receiver keeps its default because the value is not in the
    // stream.
    EXPECT_EQ(copy.mInsertion, 0);
    EXPECT_EQ(copy.mLoaded, 0);
    EXPECT_EQ(copy.HasDependencies, 1) << "the sender's verdict travels";
    // The actor that caused the flag is not sent, so the receiver could not work the verdict out
    // again from its own empty list.
    EXPECT_EQ(copy.mScript->mDependencies[ScriptData::kDependency_Actor].GetCount(), 0);
    EXPECT_EQ(GtStr(copy.mScript->mScriptCompiled), "");

    // Every cut of the stream fails the reader; none reads past the end.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        GameTypeFile other;
        // The reader is told of only the first cut bytes. The loop runs from no bytes at all up to
        // 55 of 56, where just the HasDependencies byte is lacking.
        KvBinaryReader in(bytes.data(), cut, "peer 1");
        other.Read(in);
        EXPECT_TRUE(in.Failed()) << cut;
    }
}

TEST_F(GameTypeFileTest, ResetKeepsTheFileNameAndTheLoadedFlagAndAFailedLoadClearsIt) {
    GameTypeFile type;
    ASSERT_TRUE(LoadText(type, Document("GameTypeFile", "\t<Name>A</Name>\n\t<Table>3</Table>\n")));
    type.mFileName = KvFileName("a.gtf");
    // The loaded flag was 1 and the table 3 before this call, so the checks below tell what Reset
    // keeps from what it clears.
    type.Reset();
    EXPECT_EQ(type.mLoaded, 1);
    EXPECT_EQ(GtStr(type.mFileName), "a.gtf");
    EXPECT_EQ(GtStr(type.mName), "");
    EXPECT_EQ(type.mScript->mTable, -1);

    mLog.Clear();
    EXPECT_FALSE(type.Load(Register("missing.gtf")));
    // The flag was still 1 when Load began, so 0 shows that the failing load cleared it.
    EXPECT_EQ(type.mLoaded, 0);
    EXPECT_EQ(mLog.Text(), "GameTypeFile: Could not open file " + LoggedPath("missing.gtf") + "\n");
}
