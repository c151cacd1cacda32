/*
 * Runs command files through a live console and compares what it printed, what it logged and what
 * the bound variables hold afterwards. Each test writes its files into a temporary folder that is
 * the current one, then starts them with ExecuteFile or an exec line. Printed output is read back
 * from the console's history, while refusals and skipped lines are checked through a log capture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/console/console_variable.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"

namespace {

int32_t sFileTestInt = 0;
bool sFileTestBool = false;
KvString sFileTestName;
// These records sit at file scope because registration has to precede BuildMaps, which SetUp runs
// for each test.
KvConsoleVariable sFileTestIntVariable("TsFileInt", &sFileTestInt, "int", 0);
KvConsoleVariable sFileTestBoolVariable("TsFileBool", &sFileTestBool, "bool", 0);
KvConsoleVariable sFileTestNameVariable("TsFileName", &sFileTestName, "KvConsoleString", 0);

// Command files are opened relative to the current folder, so each test runs inside its own.
class ConsoleFileTest : public testing::Test {
protected:
    void SetUp() override {
        mPreviousFolder = std::filesystem::current_path();
        std::filesystem::current_path(mFolder.Path());
        // Create builds nothing while a console exists, and registering a record may already have
        // made one, so without this call a test could start with leftover history and aliases.
        KvConsole::Destroy();
        KvConsole::Create();
        mConsole = KvConsole::Get();
        mConsole->BuildMaps();
    }
    void TearDown() override {
        KvConsole::Destroy();
        // Leaves the temporary folder before mFolder is destroyed, which happens after TearDown.
        std::filesystem::current_path(mPreviousFolder);
    }

    std::vector<std::string> Printed() const {
        std::vector<std::string> lines;
        // Entry 0 is the newest, so counting down returns the lines in the order they were
        // printed.
        for (int32_t i = mConsole->GetHistoryCount() - 1; i >= 0; --i) {
            const std::string entry = mConsole->GetHistoryLine(i);
            // An entry without a line break is kept whole, because find then returns npos.
            lines.push_back(entry.substr(0, entry.find('\n')));
        }
        return lines;
    }

    TsTempDir mFolder;
    std::filesystem::path mPreviousFolder;
    KvConsole* mConsole = nullptr;
};

TEST_F(ConsoleFileTest, ExecRunsACommandFileWithItsSeparatorsQuotesAndAliases) {
    mFolder.Write("setup.cfg", "// squad set-up\r\n"
                               "alias Greet \"echo hello; echo world\"\r\n"
                               "greet\r\n"
                               "TsFileInt = 5; TsFileInt += 2 // TsFileInt = 100\r\n"
                               "echo \"a;b // c\"\n"
                               "TsFileName = Alpha   Team\n"
                               "\n"
                               "rem nothing to see\n"
                               "TSFILEBOOL tog");
    sFileTestInt = 0;
    sFileTestBool = false;
    EXPECT_TRUE(mConsole->ExecuteText(false, "Exec setup.cfg"));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"Execing \"setup.cfg\"", "hello", "world", "a;b // c"}));
    // 5 + 2 gives 7; the assignment of 100 stands behind "//" and must not run.
    EXPECT_EQ(sFileTestInt, 7);
    // The three spaces in the unquoted value come back as one.
    EXPECT_EQ(sFileTestName, KvString("Alpha Team"));
    // The toggling line is the last in the file and has no line break, so this also proves that an
    // unterminated line runs.
    EXPECT_TRUE(sFileTestBool);
    // The alias defined by the file stays for later lines.
    mConsole->ExecuteText(false, "GREET");
    EXPECT_EQ(Printed().back(), "world");
}

TEST_F(ConsoleFileTest, MissingFileAndMissingName) {
    EXPECT_FALSE(mConsole->ExecuteFile("missing.cfg"));
    mConsole->ExecuteText(false, "exec missing.cfg");
    mConsole->ExecuteText(false, "exec");
    // A failed exec leaves two entries, one from opening the file and one from the command,
    // whereas calling ExecuteFile directly leaves just the first.
    EXPECT_EQ(Printed(),
              (std::vector<std::string>{"Cannot open \"missing.cfg\"", "Cannot open \"missing.cfg\"",
                                        "EXEC: Unable to execute missing.cfg", "[?] EXEC filename.cfg"}));
}

TEST_F(ConsoleFileTest, OverlongLinesAreSkippedWithALogLineAndTheFileGoesOn) {
    TsLogCapture log;
    // The lines are 105 and 605 characters long: the first fits the 511 of a file line but not the
    // 79 of a command line, the second exceeds both.
    mFolder.Write("long.cfg", "echo " + std::string(100, 'x') + "\n" + "echo " + std::string(600, 'y') +
                                  "\n" + "echo still here\n");
    EXPECT_TRUE(mConsole->ExecuteFile("long.cfg"));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"Execing \"long.cfg\"", "still here"}));
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{
                  "KvConsole::ExecuteFile: [long.cfg] line 1 is longer than 79 characters; skipped\n",
                  "KvConsole::ExecuteFile: [long.cfg] line 2 is longer than 511 characters; skipped\n"}));
}

TEST_F(ConsoleFileTest, AFileThatExecsItselfStopsAtTheNestingCap) {
    TsLogCapture log;
    mFolder.Write("self.cfg", "echo round\nexec self.cfg\n");
    EXPECT_TRUE(mConsole->ExecuteFile("self.cfg"));
    const std::vector<std::string> printed = Printed();
    // Sixteen nested runs each print once; the seventeenth is refused before its first line.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), "round"), KvConsole::kMaxFileDepth);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), "EXEC: Unable to execute self.cfg"), 1);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "KvConsole::ExecuteFile: [self.cfg] nested deeper than 16 command files; refused\n"});
    // The stop lasts only until the outermost file ends, so a later line runs normally.
    mConsole->ExecuteText(false, "echo after");
    EXPECT_EQ(Printed().back(), "after");
}

TEST_F(ConsoleFileTest, AFileThatExecsItselfThreeTimesStopsAtOnce) {
    TsLogCapture log;
    mFolder.Write("self.cfg", "echo round\nexec self.cfg\nexec self.cfg\nexec self.cfg\necho tail\n");
    EXPECT_TRUE(mConsole->ExecuteText(false, "exec self.cfg"));
    const std::vector<std::string> printed = Printed();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), "round"), KvConsole::kMaxFileDepth);
    // No "tail" at any level shows that the refusal ends the outer files too, not just the
    // innermost one; otherwise each level would go on to its remaining exec lines.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), "tail"), 0);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "KvConsole::ExecuteFile: [self.cfg] nested deeper than 16 command files; refused\n"});
    // The next file starts with a whole budget.
    mFolder.Write("plain.cfg", "echo one\necho two\n");
    EXPECT_TRUE(mConsole->ExecuteFile("plain.cfg"));
    EXPECT_EQ(Printed().back(), "two");
}

TEST_F(ConsoleFileTest, OnlyRegularFilesAreRun) {
    TsLogCapture log;
    // This device can be opened but never reaches an end, so it has to be refused before reading.
    EXPECT_FALSE(mConsole->ExecuteFile("/dev/zero"));
    EXPECT_FALSE(mConsole->ExecuteFile("."));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"Cannot open \"/dev/zero\"", "Cannot open \".\""}));
    EXPECT_TRUE(log.Contains("KvConsole::ExecuteFile: [/dev/zero] is not a regular file; refused"));
}

} // namespace
