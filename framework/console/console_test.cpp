/*
 * Checks how the console splits, limits and runs command lines, and how it keeps its history. The
 * fixture makes a new console and builds its name maps; a test then executes lines and compares
 * the printed history, the calls that reached a recording command and, in some tests, the captured
 * log. TsRec and TsLocked share one handler, which appends its arguments to a global list that
 * SetUp empties. Two tests call SetUp again midway to start from an empty history, which works
 * because it destroys the current console first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "framework/console/console_variable.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Global because the handler is a plain function with no access to the fixture. It outlives each
// test, so counts are right only after SetUp has cleared it.
std::vector<std::vector<std::string>> sConsoleRecordedCalls;

// Stands in for a real command and keeps one entry per call, argument 0 included. A plain command
// has no variable behind it, so the first parameter must be null. The arguments are copied into
// strings, so the record does not depend on how long the console keeps its argument storage.
uint8_t ConsoleTestRecord(KvConsoleVariable* variable, int32_t argc, const char** argv) {
    EXPECT_EQ(variable, nullptr);
    std::vector<std::string> call;
    for (int32_t i = 0; i < argc; ++i) {
        call.emplace_back(argv[i]);
    }
    sConsoleRecordedCalls.push_back(call);
    return 1;
}

KvConsoleCommand sConsoleTestRecordCommand("TsRec", ConsoleTestRecord, 0, false);
// Same handler as TsRec but with access flag 1, so a recorded call shows that the access check let
// the line through.
KvConsoleCommand sConsoleTestLockedCommand("TsLocked", ConsoleTestRecord, 1, false);
int32_t sConsoleTestOddValue = 0;
// No type is registered under this name, so running the variable reaches the console's
// unknown-type message.
KvConsoleVariable sConsoleTestOddVariable("TsOdd", &sConsoleTestOddValue, "nosuchtype", 0);

// A fresh console over every static registration, as the game manager makes it.
class ConsoleLineTest : public testing::Test {
protected:
    void SetUp() override {
        KvConsole::Destroy();
        KvConsole::Create();
        mConsole = KvConsole::Get();
        mConsole->BuildMaps();
        sConsoleRecordedCalls.clear();
    }
    void TearDown() override { KvConsole::Destroy(); }

    // First line of every history entry, oldest first: what was printed, line by line.
    std::vector<std::string> Printed() const {
        std::vector<std::string> lines;
        // Index 0 is the newest entry, so counting down from the last index gives the order of
        // printing.
        for (int32_t i = mConsole->GetHistoryCount() - 1; i >= 0; --i) {
            const std::string entry = mConsole->GetHistoryLine(i);
            // An entry runs on to the end of the text it was printed with, so later lines are cut
            // off here. Without a line break, find gives npos and substr keeps the whole entry.
            lines.push_back(entry.substr(0, entry.find('\n')));
        }
        return lines;
    }

    KvConsole* mConsole = nullptr;
};

// A semicolon or // inside quotes is plain text, and a comment swallows the rest of the line,
// semicolons included. An empty command ends the line with false: "echo one;; echo two" prints
// only "one". A closing quote also ends the argument, so "quoted"next becomes two arguments, which
// echo joins with a blank. A backtick within quotes turns into a quote character, and a tab does
// not separate words.
TEST_F(ConsoleLineTest, SeparatorsCommentsAndQuotes) {
    struct Case {
        const char* line;
        bool result;
        std::vector<std::string> printed;
    } cases[] = {
        {"echo one; echo two", true, {"one", "two"}},
        {"echo one // echo two", true, {"one"}},
        {"echo one // x; echo two", true, {"one"}},
        {"echo \"a;b // c\"", true, {"a;b // c"}},
        {"; echo two", false, {}},
        {"echo one;; echo two", false, {"one"}},
        {"echo  spaced   words ", true, {"spaced words"}},
        {"echo \"it`s\"", true, {"it\"s"}},
        {"echo \"quoted\"next", true, {"quoted next"}},
        {"echo mid\"quote", true, {"mid\"quote"}},
        {"echo", true, {}},
        {"", false, {}},
        {"   ", false, {}},
        {"echo\tx", true, {"Unknown variable/cmd: echo\tx"}},
    };
    for (const Case& c : cases) {
        // Each case needs its own console, or Printed() would also return the lines of the cases
        // before it.
        SetUp();
        EXPECT_EQ(mConsole->ExecuteText(false, c.line), c.result) << c.line;
        EXPECT_EQ(Printed(), c.printed) << c.line;
    }
}

// The unknown name is reported in lower case, while a command that is found receives its name
// exactly as typed.
TEST_F(ConsoleLineTest, NamesAreFoundInAnyCaseAndArgumentZeroIsAsTyped) {
    mConsole->Execute(false, "ECHO %s", "hi");
    mConsole->Execute(false, "tSrEc a \"b c\" d");
    mConsole->Execute(false, "NoSuchThing 1 2");
    EXPECT_EQ(Printed(), (std::vector<std::string>{"hi", "Unknown variable/cmd: nosuchthing"}));
    ASSERT_EQ(sConsoleRecordedCalls.size(), 1u);
    EXPECT_EQ(sConsoleRecordedCalls[0], (std::vector<std::string>{"tSrEc", "a", "b c", "d"}));
}

// The name and 31 "a" words fill the 32 argument places, so "x" is the 33rd. It is dropped
// together with "echo z", yet the command still runs and the line succeeds.
TEST_F(ConsoleLineTest, TheThirtyThirdArgumentAndTheRestOfTheLineAreDropped) {
    std::string line = "TsRec";
    for (int i = 1; i < 32; ++i) {
        line += " a";
    }
    line += " x;echo z";
    // The line has 5 + 62 + 9 = 76 characters. At 80 or more it would be refused for its length
    // and the argument limit would not be reached.
    ASSERT_LT(line.size(), 80u);
    EXPECT_TRUE(mConsole->ExecuteText(false, line.c_str()));
    ASSERT_EQ(sConsoleRecordedCalls.size(), 1u);
    EXPECT_EQ(sConsoleRecordedCalls[0].size(), 32u);
    EXPECT_EQ(sConsoleRecordedCalls[0].back(), "a");
    EXPECT_TRUE(Printed().empty());
}

// The first argument of ExecuteText marks a restricted line. With mask 1, TsLocked (flag 1) is
// refused only on such a line, while TsRec (flag 0) runs on it too. The refusal prints the
// registered spelling, not the typed one.
TEST_F(ConsoleLineTest, RestrictedLinesRespectTheAccessMask) {
    mConsole->SetAccessMask(1);
    mConsole->ExecuteText(true, "tslocked now");
    EXPECT_TRUE(sConsoleRecordedCalls.empty());
    mConsole->ExecuteText(false, "tslocked now");
    EXPECT_EQ(sConsoleRecordedCalls.size(), 1u);
    mConsole->ExecuteText(true, "tsrec fine");
    EXPECT_EQ(sConsoleRecordedCalls.size(), 2u);
    EXPECT_EQ(Printed(), std::vector<std::string>{"Access to TsLocked is restricted"});
}

TEST_F(ConsoleLineTest, AliasesRunReplaceAndIgnoreCase) {
    mConsole->ExecuteText(false, "alias Greet echo hi  there");
    mConsole->ExecuteText(false, "greet");
    mConsole->ExecuteText(false, "GREET");
    // The quotes keep the semicolon in the alias body; without them the line would end the alias
    // at "echo a" and run "echo b" at once. The name differs from Greet only in case, so this
    // replaces the first body.
    mConsole->ExecuteText(false, "alias greet \"echo a; echo b\"");
    mConsole->ExecuteText(false, "Greet");
    mConsole->ExecuteText(false, "alias lonely");
    EXPECT_EQ(Printed(), (std::vector<std::string>{"hi there", "hi there", "a", "b",
                                                   "[?] ALIAS <aliasname> <command string>"}));
}

TEST_F(ConsoleLineTest, AliasCyclesStopAtTheDepthCapWithALogLine) {
    TsLogCapture log;
    mConsole->ExecuteText(false, "alias loop \"echo x; loop\"");
    mConsole->ExecuteText(false, "loop");
    // Each of the 16 permitted levels prints one x before it calls loop again; the 17th call is
    // refused.
    std::vector<std::string> expected(16, "x");
    expected.push_back("Alias loop nested too deeply");
    EXPECT_EQ(Printed(), expected);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "KvConsole::Execute: alias loop nested deeper than 16 aliases; refused\n"});

    SetUp();
    log.Clear();
    mConsole->ExecuteText(false, "alias ping pong");
    mConsole->ExecuteText(false, "alias pong ping");
    mConsole->ExecuteText(false, "ping");
    // The two aliases take turns, and the check accepts either name as the one refused.
    EXPECT_TRUE(log.Contains("alias p"));
    // The depth unwinds: the console still works afterwards.
    mConsole->ExecuteText(false, "echo after");
    EXPECT_EQ(Printed().back(), "after");
}

// Every level has three more calls waiting after its first. The single message shows that a
// refusal ends all the enclosing levels, as otherwise the waiting calls would be refused and
// logged too.
TEST_F(ConsoleLineTest, ASelfNamingAliasStopsAtOnceWithOneLogLine) {
    TsLogCapture log;
    mConsole->ExecuteText(false, "alias a \"a;a;a;a\"");
    mConsole->ExecuteText(false, "a");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "KvConsole::Execute: alias a nested deeper than 16 aliases; refused\n"});
    EXPECT_EQ(Printed(), std::vector<std::string>{"Alias a nested too deeply"});
    mConsole->ExecuteText(false, "echo after");
    EXPECT_EQ(Printed().back(), "after");
}

TEST_F(ConsoleLineTest, OneLineRunsAtMostTheCommandBudget) {
    // x3 is 585 commands (512 records and 73 alias calls); x4 would be 4681.
    mConsole->ExecuteText(false, "alias x1 \"TsRec;TsRec;TsRec;TsRec;TsRec;TsRec;TsRec;TsRec\"");
    mConsole->ExecuteText(false, "alias x2 \"x1;x1;x1;x1;x1;x1;x1;x1\"");
    mConsole->ExecuteText(false, "alias x3 \"x2;x2;x2;x2;x2;x2;x2;x2\"");
    mConsole->ExecuteText(false, "alias x4 \"x3;x3;x3;x3;x3;x3;x3;x3\"");

    // Alias calls count as well as the commands they lead to: 1 + 8 + 64 = 73 calls and 512
    // records. With the final TsRec that makes 586, well inside the budget, so 513 records are
    // expected.
    mConsole->ExecuteText(false, "x3; TsRec last");
    ASSERT_EQ(sConsoleRecordedCalls.size(), 513u);
    EXPECT_EQ(sConsoleRecordedCalls.back(), (std::vector<std::string>{"TsRec", "last"}));

    TsLogCapture log;
    sConsoleRecordedCalls.clear();
    // Running out of budget also drops the rest of the top-level line. Had "TsRec last" still run,
    // there would be 3585 records instead of 3584.
    mConsole->ExecuteText(false, "x4; TsRec last");
    // x4 and seven whole x3 take 1 + 7 * 585 = 4096 commands: the eighth x3 is refused.
    EXPECT_EQ(sConsoleRecordedCalls.size(), 7u * 512u);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"KvConsole::Execute: more than 4096 commands from "
                                                       "one line or file; stopped at x3\n"});
    EXPECT_EQ(Printed().back(), "Too many commands; stopped at x3");

    // The budget belongs to one top-level line: the next one starts afresh.
    sConsoleRecordedCalls.clear();
    mConsole->ExecuteText(false, "x3");
    EXPECT_EQ(sConsoleRecordedCalls.size(), 512u);
}

TEST_F(ConsoleLineTest, LinesLongerThanTheLineBufferAreRefused) {
    TsLogCapture log;
    const std::string word(74, 'w'); // "echo " + 74 = 79, the longest line
    EXPECT_TRUE(mConsole->Execute(false, "echo %s", word.c_str()));
    // With "echo " this makes 100 characters. Both the formatting and the plain entry point must
    // refuse it, hence two log messages, each quoting at most the start of the line: 40 characters
    // in the one compared below.
    const std::string longer(95, 'w');
    EXPECT_FALSE(mConsole->Execute(false, "echo %s", longer.c_str()));
    EXPECT_FALSE(mConsole->ExecuteText(false, ("echo " + longer).c_str()));
    EXPECT_EQ(Printed(), std::vector<std::string>{word});
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[0], "KvConsole::Execute: line of 100 characters refused (at most 79): echo " +
                                     std::string(35, 'w') + "...\n");
}

// Two lines in one text make two entries, and the older one still contains the second line. An
// index outside the history gives null.
TEST_F(ConsoleLineTest, PrintAddsOneEntryPerLineNewestFirst) {
    mConsole->Print("first %d\nsecond\n", 1);
    ASSERT_EQ(mConsole->GetHistoryCount(), 2);
    EXPECT_STREQ(mConsole->GetHistoryLine(0), "second\n");
    EXPECT_STREQ(mConsole->GetHistoryLine(1), "first 1\nsecond\n");
    EXPECT_EQ(mConsole->GetHistoryLine(2), nullptr);
    EXPECT_EQ(mConsole->GetHistoryLine(-1), nullptr);
    // These two calls add one entry between them: neither the leading line break nor the empty
    // text gets an entry of its own.
    mConsole->Print("\nlead");
    mConsole->Print("%s", "");
    EXPECT_EQ(mConsole->GetHistoryCount(), 3);
    mConsole->SetKeepHistory(false);
    mConsole->Print("hidden\n");
    EXPECT_EQ(mConsole->GetHistoryCount(), 3);
}

TEST_F(ConsoleLineTest, LongPrintIsCutAndTheHistoryIsBounded) {
    TsLogCapture log;
    mConsole->Print("%s", std::string(3000, 'p').c_str());
    EXPECT_EQ(std::string(mConsole->GetHistoryLine(0)).size(), 2047u);
    EXPECT_TRUE(log.Contains("KvConsole::Print: text of 3000 characters cut to 2047"));
    for (int i = 0; i < KvConsole::kMaxHistoryLines + 5; ++i) {
        mConsole->Print("line %d\n", i);
    }
    EXPECT_EQ(mConsole->GetHistoryCount(), KvConsole::kMaxHistoryLines);
    EXPECT_STREQ(mConsole->GetHistoryLine(0), "line 1028\n");
    EXPECT_STREQ(mConsole->GetHistoryLine(KvConsole::kMaxHistoryLines - 1), "line 5\n");
}

TEST_F(ConsoleLineTest, ListingsFollowNameOrderAndPrefixInAnyCase) {
    mConsole->ExecuteText(false, "Listcmds LIST");
    mConsole->ExecuteText(false, "listtypes K");
    mConsole->ExecuteText(false, "help");
    const std::vector<std::string> printed = Printed();
    // Must stop the test here on a short list, since begin() + 6 below would then lie past the
    // end.
    ASSERT_GE(printed.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.begin() + 6),
              (std::vector<std::string>{"  Listcmds", "  Listtypes", "  Listvars", "  KvConsoleString",
                                        "Help: Executing \"listcmds\"", "  Alias"}));
    // TsRec is expected to sort last among all commands linked into this program; a command with a
    // later name breaks this check.
    EXPECT_EQ(printed.back(), "  TsRec");
}

TEST_F(ConsoleLineTest, UnknownTypeAndMapsBuiltOnlyOnRequest) {
    mConsole->ExecuteText(false, "tsodd");
    EXPECT_EQ(Printed(), std::vector<std::string>{"Unknown data type nosuchtype"});

    // Made by hand because SetUp would build the maps. Until BuildMaps runs, even a built-in
    // command is unknown.
    KvConsole::Destroy();
    KvConsole::Create();
    mConsole = KvConsole::Get();
    mConsole->ExecuteText(false, "echo early");
    mConsole->BuildMaps();
    mConsole->ExecuteText(false, "echo later");
    EXPECT_EQ(Printed(), (std::vector<std::string>{"Unknown variable/cmd: echo", "later"}));
}

TEST_F(ConsoleLineTest, CommandsAreKeptInRegistrationOrder) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < KvConsole::GetCommandCount(); ++i) {
        names.emplace_back(KvConsole::GetCommandName(i));
    }
    const std::vector<std::string> builtIns = {"Rem",   "Echo",     "Help",     "Exec",
                                               "Alias", "Listvars", "Listcmds", "Listtypes"};
    auto at = names.begin();
    for (const std::string& name : builtIns) {
        // The search goes on from the previous match, so the built-ins must appear in this order
        // but other commands may stand between them.
        at = std::find(at, names.end(), name);
        ASSERT_NE(at, names.end()) << name;
    }
    EXPECT_EQ(KvConsole::GetCommandName(KvConsole::GetCommandCount()), nullptr);
}

} // namespace
