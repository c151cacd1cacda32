/*
 * Checks the load and save frame that the data records share, the conversions between text and
 * numbers or flags, and the binary form that carries a version and a file name. One table of
 * record types goes through the same set of broken inputs, so a record's prefix and messages are
 * compared with what was really logged. The fixture supplies the captured log, the file registry
 * and the helpers that load, save and stream a record. Frame checks clear the log just before the
 * call under test, so that older lines cannot satisfy or spoil them. The conversion tests need no
 * fixture and run as plain tests.
 */
#include "data/files/xml_data_file.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "data/files/combat_model_file.h"
#include "data/files/environment_file.h"
#include "data/files/game_type_file.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/inventory.h"
#include "data/files/kit_restriction.h"
#include "data/files/outfit_file.h"
#include "data/files/projectile_file.h"
#include "data/files/toe_file.h"
#include "data/files/vehicle_file.h"
#include "testsupport/data/data_file_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/platform/full_disk.h"

namespace {

// One record type and the texts its frame has to log. The factory returns a base pointer, so the
// loop works through the XMLDataFile interface alone.
struct FrameCase {
    const char* mRoot;
    const char* mPrefix;
    std::function<std::unique_ptr<XMLDataFile>()> mMake;
    // Rows that leave this out expect the base class's open failure text.
    const char* mOpenFail = "Could not open file ";
};

// A record type added here gets all the failure checks below. The root name needs at least one
// upper-case letter, or the lower-cased root in the broken documents would be the valid one.
const FrameCase kFrameCases[] = {
    {"GunFile", "GunFile: ", [] { return std::make_unique<GunFile>(); }},
    {"ProjectileFile", "ProjectileFile: ", [] { return std::make_unique<ProjectileFile>(); }},
    {"HandHeldItemFile", "HandHeldItemFile: ", [] { return std::make_unique<HandHeldItemFile>(); }},
    {"VehicleFile", "VehicleFile: ", [] { return std::make_unique<VehicleFile>(); }},
    {"CombatModelFile", "CombatModelFile: ", [] { return std::make_unique<CombatModelFile>(); }},
    {"OutfitFile", "OutfitFile: ", [] { return std::make_unique<OutfitFile>(); }},
    {"GameTypeFile", "GameTypeFile: ", [] { return std::make_unique<GameTypeFile>(); }},
    {"EnvironmentFile", "EnvironmentFile: ", [] { return std::make_unique<EnvironmentFile>(); }},
    {"TOEFile", "TOEFile: ", [] { return std::make_unique<TOEFile>(); }, "Could not find/parse "},
    {"KitRestriction", "KitRestriction: ", [] { return std::make_unique<KitRestriction>(); },
     "Could not find/parse "},
};

} // namespace

class XMLDataFileTest : public DataFileTest {};

TEST_F(XMLDataFileTest, EveryRecordReportsTheFrameFailuresWithItsPrefix) {
    for (const FrameCase& c : kFrameCases) {
        // Names the record in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.mRoot);
        const std::string prefix = c.mPrefix;
        std::unique_ptr<XMLDataFile> record = c.mMake();

        mLog.Clear();
        // The name is registered but has no file behind it, so the id resolves and the open itself
        // fails.
        EXPECT_FALSE(record->Load(mFiles.Register("nowhere.dat")));
        EXPECT_TRUE(mLog.Contains(prefix + c.mOpenFail + "nowhere.dat\n")) << mLog.Text();

        // A document and the log line it must cause, without prefix and line end.
        struct Broken {
            std::string mText;
            const char* mLine;
        };
        // The parser takes neither an XML declaration nor a comment ahead of the root, and a file
        // cut off inside an element gets its own message. The last two documents parse, but fail
        // the root check: one has another root name, the other differs only in case.
        const Broken broken[] = {
            {"<?xml version=\"1.0\"?>\n<" + std::string(c.mRoot) + "/>\n", "XML Parse Error - syntax error"},
            {"<!-- a comment -->\n<" + std::string(c.mRoot) + "/>\n", "XML Parse Error - syntax error"},
            {"<" + std::string(c.mRoot) + ">\n\t<VersionNumber>1",
             "XML Parse Error - unexpected end of file"},
            {"<KitFile>\n\t<VersionNumber>1.0</VersionNumber>\n</KitFile>\n", "Invalid XML root node"},
            {"<" + PlatLowerAscii(c.mRoot) + "/>\n", "Invalid XML root node"},
        };
        for (const Broken& b : broken) {
            mLog.Clear();
            EXPECT_FALSE(LoadText(*record, b.mText, std::string(c.mRoot) + ".bad")) << b.mText;
            // Exactly one line per failure. This must be an ASSERT, because the next check indexes
            // the first message and would read past an empty list.
            ASSERT_EQ(mLog.Messages().size(), 1u) << mLog.Text();
            EXPECT_EQ(mLog.Messages()[0], prefix + b.mLine + "\n");
        }

        mLog.Clear();
        // The folder does not exist, so the save cannot create its output. The expected line
        // spells the path as this machine does, although it was registered in the game's form.
        const std::string unwritable = mDir.File("no_such_folder/out.xml");
        const int32_t id = mFiles.RegisterPath(KvFileName(PlatGamePath(unwritable).c_str()));
        EXPECT_FALSE(record->Save(id));
        EXPECT_EQ(mLog.Text(), prefix + "Could not open " + unwritable + " for saving\n");
    }
}

TEST_F(XMLDataFileTest, FileNameSurvivesLoadResetAndSave) {
    OutfitFile outfit;
    outfit.mFileName = KvFileName("woodland.off");
    ASSERT_TRUE(LoadText(outfit, Document("OutfitFile", "\t<NameToken>A</NameToken>\n")));
    outfit.Reset();
    SaveText(outfit);
    EXPECT_STREQ(outfit.mFileName.Chars(), "woodland.off");
}

// Both exact matches store their value, 2 and then 3, so 3 remains. The unknown element is passed
// over without a log line.
TEST_F(XMLDataFileTest, ElementNamesMatchExactlyAndTheLastOccurrenceWins) {
    CombatModelFile model;
    ASSERT_TRUE(
        LoadText(model, Document("CombatModelFile", "\t<BallisticHeadFactor>2</BallisticHeadFactor>\n"
                                                    "\t<ballisticheadfactor>9</ballisticheadfactor>\n"
                                                    "\t<Unknown>7</Unknown>\n"
                                                    "\t<BallisticHeadFactor>3</BallisticHeadFactor>\n")));
    EXPECT_EQ(model.mBallisticHeadFactor, 3.0f);
    EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
}

TEST(XMLDataConversionTest, NumbersTakeTheLongestDecimalPrefix) {
    struct FloatCase {
        const char* mText;
        float mValue;
    };
    // An exponent without digits is dropped, so "1e+" gives 1, and "0x10" stops at the x and gives
    // 0. Values beyond float range clamp to FLT_MAX with their sign, whether they still fit a
    // double (1e39) or not (1e400).
    const FloatCase floats[] = {
        {"", 0.0f},    {"abc", 0.0f},     {" \t2.5  ", 2.5f},  {"2.5abc", 2.5f},   {"-1e3", -1000.0f},
        {"1e", 1.0f},  {"1e+", 1.0f},     {".5", 0.5f},        {"+3", 3.0f},       {"0x10", 0.0f},
        {"inf", 0.0f}, {"nan", 0.0f},     {"1.5e+2x", 150.0f}, {"-.25", -0.25f},   {".", 0.0f},
        {"7.", 7.0f},  {"1e39", FLT_MAX}, {"-1e39", -FLT_MAX}, {"1e400", FLT_MAX},
    };
    for (const FloatCase& c : floats) {
        EXPECT_EQ(XMLDataFloat(KvString(c.mText)), c.mValue) << '"' << c.mText << '"';
    }
    // A default-built string, as opposed to one built from "".
    EXPECT_EQ(XMLDataFloat(KvString()), 0.0f);

    struct IntCase {
        const char* mText;
        int32_t mValue;
    };
    // Parsing stops at the decimal point, so "-3.7" gives -3, and a blank after the sign leaves no
    // number. Out-of-range values clamp to the int32_t limits; the lowest is spelled as a
    // subtraction because 2147483648 does not fit an int.
    const IntCase ints[] = {
        {"", 0},
        {"abc", 0},
        {"-3.7", -3},
        {"70000", 70000},
        {"  12", 12},
        {"+5", 5},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"12abc", 12},
        {"- 4", 0},
    };
    for (const IntCase& c : ints) {
        EXPECT_EQ(XMLDataInt(KvString(c.mText)), c.mValue) << '"' << c.mText << '"';
    }
}

TEST(XMLDataConversionTest, EachFlagFormHasItsOwnTruth) {
    struct FlagCase {
        const char* mText;
        bool mInt;
        bool mWord;
        bool mOne;
    };
    // Only the integer form forgives extra characters: "1 " and "01" are true there and false in
    // the "1" form, while "TRUE " fails all three.
    const FlagCase flags[] = {
        {"TRUE", false, true, false}, {"true", false, false, false},  {"1", true, false, true},
        {"1 ", true, false, false},   {"01", true, false, false},     {"2", true, false, false},
        {"0", false, false, false},   {"TRUE ", false, false, false}, {"", false, false, false},
    };
    for (const FlagCase& c : flags) {
        const KvString text(c.mText);
        EXPECT_EQ(XMLDataFlagInt(text), c.mInt) << '"' << c.mText << '"';
        EXPECT_EQ(XMLDataFlagWord(text), c.mWord) << '"' << c.mText << '"';
        EXPECT_EQ(XMLDataFlagOne(text), c.mOne) << '"' << c.mText << '"';
    }
}

TEST(XMLDataConversionTest, NumberTextsFollowTheirFormats) {
    EXPECT_STREQ(XMLDataFormatF(1.1f).Chars(), "1.100000");
    EXPECT_STREQ(XMLDataFormatG(1.1f).Chars(), "1.1");
    EXPECT_STREQ(XMLDataFormatG(100000.0f).Chars(), "100000");
    EXPECT_STREQ(XMLDataFormatG(0.0001f).Chars(), "0.0001");
    EXPECT_STREQ(XMLDataFormatD(-3).Chars(), "-3");
    EXPECT_STREQ(XMLDataFormatU(4464).Chars(), "4464");
}

TEST_F(XMLDataFileTest, TheFrameStreamsVersionAndFileName) {
    OutfitFile outfit;
    outfit.mVersionNumber = 1.5f;
    outfit.mFileName = KvFileName("Woodland.off");
    outfit.mNameToken = "not streamed";
    const std::vector<uint8_t> bytes = Bytes(outfit);
    // Four bytes of version, a length of 13 (12 characters and the closing zero), then the name in
    // lower case: 21 bytes in all.
    EXPECT_EQ(bytes, TsBytes().F32(1.5f).U32(13).Str("woodland.off").U8(0).Bytes()) << TsHex(bytes);
    EXPECT_EQ(outfit.GetStreamSize(), bytes.size());

    OutfitFile empty;
    // An empty name is a zero length with no buffer after it, not even a closing zero, hence 8
    // bytes.
    EXPECT_EQ(Bytes(empty), TsBytes().F32(1.0f).U32(0).Bytes());
    EXPECT_EQ(empty.GetStreamSize(), 8u);

    OutfitFile copy;
    ReadBack(bytes, copy);
    EXPECT_EQ(copy.mVersionNumber, 1.5f);
    EXPECT_STREQ(copy.mFileName.Chars(), "woodland.off");
    EXPECT_EQ(copy.GetClassId(), 0);
}

// On a full disk a save fails, says so naming the file, and the old file stays whole: the data
// records and the kits alike.
TEST_F(XMLDataFileTest, ASaveOnAFullDiskFailsAndKeepsTheOldFile) {
    // Each case builds its own object inside the lambda, so the loop needs no common base type.
    // The 8000-character texts make the new file too large for the filled disk.
    struct Case {
        const char* mName;
        const char* mLine;
        std::function<bool(int32_t)> mSave;
    } cases[] = {
        {"woodland.off", "OutfitFile: Could not write ",
         [](int32_t id) {
             OutfitFile outfit;
             outfit.mNameToken = KvString(std::string(8000, 'n').c_str());
             return outfit.Save(id);
         }},
        {"rifleman.kit", "Inventory: Could not write ",
         [](int32_t id) {
             Inventory kit;
             kit.SetKitTexture(KvFileName(std::string(8000, 't').c_str()));
             return kit.Save(id);
         }},
    };
    for (const Case& c : cases) {
        TsFullDisk disk;
        const std::string old = "<old>" + std::string(5000, 'o') + "</old>\n";
        // The old file has to be written before Fill uses up the space.
        disk.Write(c.mName, old);
        const int32_t id = mFiles.RegisterPath(KvFileName(PlatGamePath(disk.File(c.mName)).c_str()));
        disk.Fill();
        mLog.Clear();
        EXPECT_FALSE(c.mSave(id)) << c.mName;
        EXPECT_EQ(mLog.Text(), c.mLine + disk.File(c.mName) + "\n") << c.mName;
        EXPECT_EQ(disk.Read(c.mName), old) << c.mName;
        // The failed save must also remove its temporary file.
        EXPECT_FALSE(std::filesystem::exists(disk.File(std::string(c.mName) + ".tmp"))) << c.mName;
    }
}
