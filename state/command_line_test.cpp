/*
 * Pins down how one start-up line becomes mode flags, names, voxel test values and a password, and
 * how an argument vector is joined, cut and masked around that. Most tests walk a table and give
 * each row a new OruCommandLine, because Parse adds to what the object already holds and a reused
 * one would carry flags over. Many rows compare the captured log exactly, so the wording and
 * number of messages count as behaviour here. The password tests share a fixture that clears the
 * environment variable before and after, and searches the log for the secret at the end.
 */
#include "state/command_line.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "framework/managers/state_flags.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// Compared as a whole message, newline included, so a row that lists it once also proves that a
// failed parse logs it once.
const char* const kParseFailureLine = "OruStateMgr: Could not parse command-line; boy are we in trouble!\n";

// One line and everything it should leave behind. An empty name means that the option stored
// nothing, or stored an empty word.
struct CmdLineCase {
    const char* name;
    const char* line;
    uint32_t flags;
    const char* mission;
    const char* toe;
    const char* client;
    const char* replay;
    const char* modset;
    const char* serverScript;
    // Kept apart from the flags because a failed parse can still set some: "-server -client" ends
    // with both flags set and this true.
    bool failed;
    // The full list of messages in order, so an empty list demands silence.
    std::vector<std::string> log;
};

} // namespace

// The order in which the parser compares a word with its option names is fixed by two rows. In
// "-mission -server" the value is also compared with later names, so it becomes the mission name
// and sets the server flag as well. In "-toe -mission" the value is not compared with names that
// come before its option, so it stays a plain value. Reordering the parser's comparisons would
// break one of them.
TEST(OruCommandLine, OptionsTable) {
    // A missing value is not handled alike everywhere: a trailing "-client" sets its flag before
    // the fault is found, while a trailing "-mission" or "-toe" sets nothing. In the replay row,
    // "-replay x" leaves "Demo.rpf" in place because the option is spelled without a minus.
    const std::vector<CmdLineCase> cases = {
        {"empty", "", 0, "", "", "", "", "", "", false, {}},
        {"mission then server",
         "-mission x -server",
         kStateFlag_Mission | kStateFlag_Server,
         "x",
         "",
         "",
         "",
         "",
         "",
         false,
         {}},
        {"an argument is compared with the rest of the table",
         "-mission -server",
         kStateFlag_Mission | kStateFlag_Server,
         "-server",
         "",
         "",
         "",
         "",
         "",
         false,
         {}},
        {"but not with the names before its option",
         "-toe -mission",
         kStateFlag_TOE,
         "",
         "-mission",
         "",
         "",
         "",
         "",
         false,
         {}},
        {"names in any case, values as typed",
         "-SERVER -Mission M01.XML -tOe Alpha.Toe",
         kStateFlag_Server | kStateFlag_Mission | kStateFlag_TOE,
         "M01.XML",
         "Alpha.Toe",
         "",
         "",
         "",
         "",
         false,
         {}},
        {"quoted name with a blank",
         "-mission \"my mission.xml\" -autoserve",
         kStateFlag_Mission | kStateFlag_AutoServe,
         "my mission.xml",
         "",
         "",
         "",
         "",
         "",
         false,
         {}},
        {"unterminated quote runs to the end",
         "-toe \"two words",
         kStateFlag_TOE,
         "",
         "two words",
         "",
         "",
         "",
         "",
         false,
         {}},
        {"a quote inside a word is a character",
         "-mission a\"b -server",
         kStateFlag_Mission | kStateFlag_Server,
         "a\"b",
         "",
         "",
         "",
         "",
         "",
         false,
         {}},
        {"empty quoted word is a word",
         "\"\" -buildbinary",
         kStateFlag_BuildBinary,
         "",
         "",
         "",
         "",
         "",
         "",
         false,
         {}},
        {"client with its address",
         "-client 127.0.0.1:2346",
         kStateFlag_Client,
         "",
         "",
         "127.0.0.1:2346",
         "",
         "",
         "",
         false,
         {}},
        {"trailing client: flag set, no address, parse fails",
         "-server -client",
         kStateFlag_Server | kStateFlag_Client,
         "",
         "",
         "",
         "",
         "",
         "",
         true,
         {kParseFailureLine}},
        {"trailing mission sets nothing", "-mission", 0, "", "", "", "", "", "", true, {kParseFailureLine}},
        {"what was read before the fault stays",
         "-mission a.xml -toe",
         kStateFlag_Mission,
         "a.xml",
         "",
         "",
         "",
         "",
         "",
         true,
         {kParseFailureLine}},
        {"// ends the line",
         "-autoserve // -server -mission",
         kStateFlag_AutoServe,
         "",
         "",
         "",
         "",
         "",
         "",
         false,
         {}},
        {"/* */ comment", "/* -server */ +stencil", kStateFlag_Stencil, "", "", "", "", "", "", false, {}},
        {"a slash alone begins a word", "/x -server", kStateFlag_Server, "", "", "", "", "", "", false, {}},
        {"replay and stencil need no minus",
         "replay Demo.rpf +STENCIL -replay x",
         kStateFlag_Replay | kStateFlag_Stencil,
         "",
         "",
         "",
         "Demo.rpf",
         "",
         "",
         false,
         {}},
        {"mods setting file is logged",
         "-modset MyMods.txt",
         kStateFlag_ModSet,
         "",
         "",
         "",
         "",
         "MyMods.txt",
         "",
         false,
         {"Mods setting file specified: MyMods.txt\n"}},
        {"server script file is logged",
         "-serverscript \"dm rotation.xml\"",
         kStateFlag_ServerScript,
         "",
         "",
         "",
         "",
         "",
         "dm rotation.xml",
         false,
         {"Server script file specified: dm rotation.xml\n"}},
        {"unknown words are skipped",
         "-port 2346 -nwmsgdump memdump -autoserve",
         kStateFlag_AutoServe,
         "",
         "",
         "",
         "",
         "",
         "",
         false,
         {}},
        {"tabs, carriage returns and line feeds separate",
         "-server\t-autoserve\r-buildbinary\n+stencil",
         kStateFlag_Server | kStateFlag_AutoServe | kStateFlag_BuildBinary | kStateFlag_Stencil,
         "",
         "",
         "",
         "",
         "",
         "",
         false,
         {}},
    };
    for (const CmdLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up before Parse so that it catches what Parse logs, and anew in each row so that an
        // earlier failure message does not count against the next one.
        TsLogCapture log;
        OruCommandLine line;
        line.Parse(c.line);
        EXPECT_EQ(line.GetModeFlags(), c.flags);
        EXPECT_EQ(TsText(line.GetMissionFileName()), c.mission);
        EXPECT_EQ(TsText(line.GetTOEFileName()), c.toe);
        EXPECT_EQ(TsText(line.GetClientAddress()), c.client);
        EXPECT_EQ(TsText(line.GetReplayFileName()), c.replay);
        EXPECT_EQ(TsText(line.GetModsSettingFileName()), c.modset);
        EXPECT_EQ(TsText(line.GetServerScriptFileName()), c.serverScript);
        EXPECT_EQ(line.HasFailed(), c.failed);
        // No row gives a password, so one found here would mean that another option's word was
        // taken for it.
        EXPECT_FALSE(line.HasPassword());
        EXPECT_EQ(log.Messages(), c.log);
    }
}

// A null line behaves like an empty one: no flags, no fault and no message.
TEST(OruCommandLine, NullLineReadsNothing) {
    TsLogCapture log;
    OruCommandLine line;
    line.Parse(nullptr);
    EXPECT_EQ(line.GetModeFlags(), 0u);
    EXPECT_FALSE(line.HasFailed());
    EXPECT_TRUE(log.Messages().empty());
}

// The option takes seven words in the order of the struct's fields. A word that is no number reads
// as 0 and is not a fault; only a missing word is.
TEST(OruCommandLine, VoxelTestArguments) {
    struct VoxelCase {
        const char* line;
        OruVoxelTestParams want;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // In the third row "-2.5x" stops at the x and gives -2.5, "12abc" gives 12, and the last word
    // "3" turns the cache flag on, as a value other than 0 does. In the fourth, "0x10" stops after
    // its first 0, and "1e" gives 1 because no digits follow the e.
    const std::vector<VoxelCase> cases = {
        {"voxeltest 0.5 0.25 2 1 4 100 0", {0.5f, 0.25f, 2.0f, 1.0f, 4, 100, false}},
        {"voxeltest a b c d e f g", {0.0f, 0.0f, 0.0f, 0.0f, 0, 0, false}},
        // Longest valid prefixes: no hexadecimal, no inf or nan, a bare exponent mark is not part.
        {"VoxelTest 1e3 -2.5x .5 5.e1 12abc -7 3", {1000.0f, -2.5f, 0.5f, 50.0f, 12, -7, true}},
        {"voxeltest 0x10 inf nan 1e +3 +4 -0", {0.0f, 0.0f, 0.0f, 1.0f, 3, 4, false}},
        // Beyond the ranges: a real becomes infinite or zero, an integer stops at the 32-bit limits.
        {"voxeltest 1e400 -1e400 1e-400 0.1 99999999999 -99999999999 1",
         {inf, -inf, 0.0f, 0.1f, 2147483647, -2147483647 - 1, true}},
    };
    for (const VoxelCase& c : cases) {
        SCOPED_TRACE(c.line);
        OruCommandLine line;
        line.Parse(c.line);
        // The whole mask is compared, so none of the seven words may set a flag of its own.
        EXPECT_EQ(line.GetModeFlags(), kStateFlag_VoxelTest);
        const OruVoxelTestParams& got = line.GetVoxelTest();
        // Exact equality is wanted, not a tolerance: "0.1" must read to the same float as 0.1f,
        // infinity equals itself, and a NaN would fail because it equals nothing.
        EXPECT_EQ(got.mIndoorStart, c.want.mIndoorStart);
        EXPECT_EQ(got.mIndoorStep, c.want.mIndoorStep);
        EXPECT_EQ(got.mOutdoorStart, c.want.mOutdoorStart);
        EXPECT_EQ(got.mOutdoorStep, c.want.mOutdoorStep);
        EXPECT_EQ(got.mIncrements, c.want.mIncrements);
        EXPECT_EQ(got.mLineChecks, c.want.mLineChecks);
        EXPECT_EQ(got.mWriteCache, c.want.mWriteCache);
    }
}

// Six words where seven are needed. The values are stored all together or not at all: the first
// word is a good 1, yet the indoor start stays 0. The server flag read earlier remains.
TEST(OruCommandLine, VoxelTestShortOfArgumentsSetsNothing) {
    TsLogCapture log;
    OruCommandLine line;
    line.Parse("-server voxeltest 1 2 3 4 5 6");
    EXPECT_EQ(line.GetModeFlags(), kStateFlag_Server);
    EXPECT_TRUE(line.HasFailed());
    EXPECT_EQ(line.GetVoxelTest().mIndoorStart, 0.0f);
    EXPECT_TRUE(log.Contains("Could not parse command-line"));
}

// The password travels on; it must never reach the log, whichever way it came.
class OruCommandLinePassword : public ::testing::Test {
protected:
    // The shell that runs the tests may have the variable exported, so it is cleared before the
    // test body as well as after it.
    void SetUp() override { unsetenv(OruCommandLine::kPasswordVariable); }
    // Runs after the body of every test in this fixture. The search is for the word "Sesame", so a
    // test is covered by it only when its password contains that word.
    void TearDown() override {
        unsetenv(OruCommandLine::kPasswordVariable);
        EXPECT_FALSE(mLog.Contains("Sesame")) << mLog.Text();
    }

    // The default mode lets only the owner read the file, which avoids the warning that 0644
    // brings. The file name is fixed, so a second call within one test replaces the first
    // contents.
    std::string WritePasswordFile(const std::string& contents, mode_t mode = 0600) {
        const std::string path = mDir.File("pw.txt");
        mDir.Write("pw.txt", contents);
        // Set explicitly because the mode a new file gets also depends on the umask of the
        // process.
        chmod(path.c_str(), mode);
        return path;
    }

    // Lives for the whole test, so messages of several parses add up in order and one check at the
    // end covers them all.
    TsLogCapture mLog;
    TsTempDir mDir;
};

// The value is consumed with its option and the parse goes on to "-server". Not even the fact that
// a password was given is logged.
TEST_F(OruCommandLinePassword, FromTheCommandLine) {
    OruCommandLine line;
    line.Parse("-password Sesame -server");
    ASSERT_TRUE(line.HasPassword());
    EXPECT_EQ(TsText(line.GetPassword()), "Sesame");
    EXPECT_EQ(line.GetModeFlags(), kStateFlag_Server);
    EXPECT_TRUE(mLog.Messages().empty());
}

TEST_F(OruCommandLinePassword, TrailingPasswordOptionFailsWithoutOne) {
    OruCommandLine line;
    line.Parse("-server -password");
    EXPECT_FALSE(line.HasPassword());
    EXPECT_TRUE(line.HasFailed());
    EXPECT_EQ(mLog.Messages(), std::vector<std::string>{kParseFailureLine});
}

TEST_F(OruCommandLinePassword, FromTheEnvironmentWhichIsThenRemoved) {
    setenv(OruCommandLine::kPasswordVariable, "Sesame", 1);
    OruCommandLine line;
    EXPECT_TRUE(line.TakePasswordFromEnvironment());
    // Parse adds to the object, so a password taken earlier survives a line that does not mention
    // one.
    line.Parse("-server");
    EXPECT_EQ(TsText(line.GetPassword()), "Sesame");
    EXPECT_EQ(std::getenv(OruCommandLine::kPasswordVariable), nullptr);

    // The variable belongs to the process and not to the object. Once the first object has taken
    // it, a second finds nothing, and the password exists only in the first.
    OruCommandLine without;
    EXPECT_FALSE(without.TakePasswordFromEnvironment());
    EXPECT_FALSE(without.HasPassword());
}

TEST_F(OruCommandLinePassword, FromTheFirstLineOfAFile) {
    struct FileCase {
        const char* name;
        std::string contents;
        std::string want;
    };
    // Only the line end is stripped: "\n" or "\r\n" goes, while blanks at either end belong to the
    // password. The longest row has exactly kMaxPasswordChars characters before its newline, the
    // last length that is accepted.
    const std::vector<FileCase> cases = {
        {"newline stripped", "Sesame\n", "Sesame"},
        {"carriage return too", "Sesame\r\nsecond line\n", "Sesame"},
        {"no newline at all", "Sesame", "Sesame"},
        {"blanks are part of it", " Open Sesame \n", " Open Sesame "},
        {"longest accepted", std::string(OruCommandLine::kMaxPasswordChars, 'S') + "\n",
         std::string(OruCommandLine::kMaxPasswordChars, 'S')},
        {"empty file", "", ""},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WritePasswordFile(c.contents);
        OruCommandLine line;
        // The path is quoted so that a temporary folder with a blank in its name still makes one
        // word. The "-server" behind it shows that the parse continues after the file was read.
        line.Parse(("-passwordfile \"" + path + "\" -server").c_str());
        // Holds for the empty file too: it sets an empty password and reports a fault. A caller
        // therefore cannot rely on HasPassword alone and has to look at the fault text as well.
        ASSERT_TRUE(line.HasPassword());
        EXPECT_EQ(TsText(line.GetPassword()), c.want);
        EXPECT_EQ(line.GetModeFlags(), kStateFlag_Server);
        EXPECT_EQ(line.GetPasswordFileFault(), c.want.empty() ? path + " has an empty first line" : "");
    }
    // Checked after all rows, so the empty file must stay silent too; its fault is reported
    // through GetPasswordFileFault only.
    EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
}

TEST_F(OruCommandLinePassword, TheLastOneGivenWinsOverTheEnvironment) {
    const std::string path = WritePasswordFile("FromFile\n");
    setenv(OruCommandLine::kPasswordVariable, "FromEnvironment", 1);
    OruCommandLine fileLast;
    // Taken before Parse, which is what makes the environment count as given first.
    fileLast.TakePasswordFromEnvironment();
    fileLast.Parse(("-password FromLine -passwordfile " + path).c_str());
    EXPECT_EQ(TsText(fileLast.GetPassword()), "FromFile");

    // Has to be set again, because the first object removed it when it took the password.
    setenv(OruCommandLine::kPasswordVariable, "FromEnvironment", 1);
    OruCommandLine lineLast;
    lineLast.TakePasswordFromEnvironment();
    lineLast.Parse(("-passwordfile " + path + " -password FromLine").c_str());
    EXPECT_EQ(TsText(lineLast.GetPassword()), "FromLine");
}

TEST_F(OruCommandLinePassword, UnusableFilesKeepWhatWasGivenBefore) {
    // One character over the limit, 256 against 255, so the file is refused rather than cut to
    // length.
    const std::string tooLong =
        WritePasswordFile(std::string(OruCommandLine::kMaxPasswordChars + 1, 'S') + "\n");
    OruCommandLine line;
    line.Parse(
        ("-password Sesame -passwordfile " + tooLong + " -passwordfile " + mDir.File("missing.txt")).c_str());
    EXPECT_EQ(TsText(line.GetPassword()), "Sesame");
    // An unusable password file is not a parse fault. Whoever starts the game has to ask for the
    // file fault separately.
    EXPECT_FALSE(line.HasFailed());
    EXPECT_EQ(line.GetPasswordFileFault(), tooLong + " has a first line that is too long")
        << "the first fault";
    // Both files are logged although only the first is kept as the fault. The 255 is spelled out
    // here, apart from kMaxPasswordChars.
    EXPECT_EQ(mLog.Messages(),
              (std::vector<std::string>{"OruStateMgr: The first line of the password file is longer than 255 "
                                        "characters; the file is ignored: " +
                                            tooLong + "\n",
                                        "OruStateMgr: Could not open the password file " +
                                            mDir.File("missing.txt") + "\n"}));
}

// A fifo given as the password file used to hold start-up in open() until something wrote to it.
TEST_F(OruCommandLinePassword, AFifoOrAFolderAsThePasswordFileIsNamedAndSkipped) {
    const std::string fifo = mDir.File("pw.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    OruCommandLine line;
    line.Parse(("-password Sesame -passwordfile " + fifo + " -passwordfile " + mDir.Path()).c_str());
    EXPECT_EQ(TsText(line.GetPassword()), "Sesame");
    // The fault text says only that the file could not be opened. The log has two lines for each
    // path, the first with the reason and the second with the failure.
    EXPECT_EQ(line.GetPasswordFileFault(), fifo + " could not be opened");
    const std::string notRegular = " is not a regular file (a folder, fifo or device); not read\n";
    EXPECT_EQ(mLog.Messages(), (std::vector<std::string>{
                                   "OruStateMgr: The password file " + fifo + notRegular,
                                   "OruStateMgr: Could not open the password file " + fifo + "\n",
                                   "OruStateMgr: The password file " + mDir.Path() + notRegular,
                                   "OruStateMgr: Could not open the password file " + mDir.Path() + "\n"}));
}

// Mode 0644 lets other users read the file. That brings a warning, but the password is still
// taken.
TEST_F(OruCommandLinePassword, AFileOthersCanReadIsUsedWithAWarning) {
    const std::string path = WritePasswordFile("Sesame\n", 0644);
    OruCommandLine line;
    line.Parse(("-passwordfile " + path).c_str());
    EXPECT_EQ(TsText(line.GetPassword()), "Sesame");
    EXPECT_EQ(mLog.Messages(),
              std::vector<std::string>{"OruStateMgr: The password file can be read by other users: " + path +
                                       "\n"});
}

TEST(OruJoinCommandLine, ArgumentsBecomeOneLine) {
    struct JoinCase {
        std::vector<const char*> argv;
        std::string want;
    };
    // Quotes go on only where they are needed: a"b holds no blank, so it stays bare and keeps its
    // own quote, while the text with blanks loses its inner ones. A "//" is passed on as it is,
    // and the parser then ends the line there.
    const std::vector<JoinCase> cases = {
        {{"tessaryne"}, ""},
        {{"tessaryne", "-mission", "m01.xml", "-server"}, "-mission m01.xml -server"},
        {{"tessaryne", "-mission", "my mission.xml"}, "-mission \"my mission.xml\""},
        {{"tessaryne", "a\tb", "c\nd", ""}, "\"a\tb\" \"c\nd\" \"\""},
        {{"tessaryne", "say \"hi\" now", "a\"b"}, "\"say hi now\" a\"b"},
        {{"tessaryne", "//", "-server"}, "// -server"},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.want);
        // These vectors have no null pointer at the end, unlike the one main receives, so the join
        // has to stop by the count.
        EXPECT_EQ(OruJoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.want);
    }
}

// Joining and parsing must agree on quoting. If the empty "-toe" argument were not written as two
// quotes, the parser would take "-client" as the file name instead.
TEST(OruJoinCommandLine, TheParserReadsBackEveryArgument) {
    const std::vector<const char*> argv = {"tessaryne", "-mission", "C:\\Missions\\My Op.xml",
                                           "-toe",      "",         "-client",
                                           "127.0.0.1", "-modset",  "a\tb.txt"};
    const std::string joined = OruJoinCommandLine(static_cast<int>(argv.size()), argv.data());
    OruCommandLine line;
    line.Parse(joined.c_str());
    EXPECT_FALSE(line.HasFailed());
    EXPECT_EQ(line.GetModeFlags(),
              kStateFlag_Mission | kStateFlag_TOE | kStateFlag_Client | kStateFlag_ModSet);
    EXPECT_EQ(TsText(line.GetMissionFileName()), "C:\\Missions\\My Op.xml");
    EXPECT_EQ(TsText(line.GetTOEFileName()), "");
    EXPECT_EQ(TsText(line.GetClientAddress()), "127.0.0.1");
    EXPECT_EQ(TsText(line.GetModsSettingFileName()), "a\tb.txt");
}

TEST(OruCommandLineCutLength, CutsOnlyWhereAWordEnds) {
    struct CutCase {
        const char* text;
        size_t max;
        size_t want;
    };
    // "-server -autoserve" has 18 characters: a limit of 18 keeps it all, 17 falls back to the 7
    // of "-server", and 6 leaves nothing. With the quoted value a limit of 15 falls back to 8,
    // because the blanks inside the quotes do not end a word.
    const std::vector<CutCase> cases = {
        {"-server", 254, 7},
        {"-server -autoserve", 18, 18},
        {"-server -autoserve", 17, 7},
        {"-server -autoserve", 7, 7},
        {"-server -autoserve", 6, 0},
        {"-mission \"a b c\" -server", 16, 16},
        {"-mission \"a b c\" -server", 15, 8},
        {"-mission \"a b c\"x -server", 16, 16}, // the closing quote ends the word
        {"a\tb c", 3, 3},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.max));
        EXPECT_EQ(OruCommandLineCutLength(c.text, c.max), c.want);
    }
    EXPECT_EQ(OruCommandLineCutLength(nullptr, 10), 0u);
}

TEST(OruHideCommandLinePassword, OverwritesOnlyThePasswordValues) {
    // Arrays and not literals, since the function writes into the texts themselves.
    char a0[] = "tessaryne", a1[] = "-PassWord", a2[] = "Sesame", a3[] = "-password", a4[] = "x y",
         a5[] = "-passwordfile", a6[] = "pw.txt", a7[] = "-password";
    char* argv[] = {a0, a1, a2, a3, a4, a5, a6, a7};
    // The last "-password" has no value and nothing follows it in the array, so the function must
    // not look past the count.
    OruHideCommandLinePassword(8, argv);
    // One star for each character, so the text keeps its length. The option before it is matched
    // in any letter case.
    EXPECT_STREQ(argv[2], "******");
    EXPECT_STREQ(argv[4], "***");
    EXPECT_STREQ(argv[6], "pw.txt");
    EXPECT_STREQ(argv[7], "-password");
    EXPECT_STREQ(argv[1], "-PassWord");
}
