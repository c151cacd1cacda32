/*
 * Checks how the int, float, bool and string console types read, change and print the variables
 * bound to them. Static records tie four global variables to console names; a test sets a global
 * directly, runs a line such as "TsInt += 3", and then reads the global or the newest history
 * entry. The globals keep their values from one test to the next, so a test must set those whose
 * old value matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/console/console_variable.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// The records below hold the addresses of these variables, so they have to live as long as the
// records do.
int32_t sTypesTestInt = 0;
float sTypesTestFloat = 0.0f;
bool sTypesTestBool = false;
KvString sTypesTestName;
KvConsoleVariable sTypesTestIntVariable("TsInt", &sTypesTestInt, "int", 0);
KvConsoleVariable sTypesTestFloatVariable("TsFloat", &sTypesTestFloat, "float", 0);
KvConsoleVariable sTypesTestBoolVariable("TsBool", &sTypesTestBool, "bool", 0);
KvConsoleVariable sTypesTestNameVariable("TsName", &sTypesTestName, "KvConsoleString", 0);

class ConsoleTypesTest : public testing::Test {
protected:
    void SetUp() override {
        KvConsole::Destroy();
        KvConsole::Create();
        mConsole = KvConsole::Get();
        mConsole->BuildMaps();
    }
    void TearDown() override { KvConsole::Destroy(); }

    // The assertion leaves only this helper when it fails; the calling test carries on with its
    // next statement.
    void Run(const std::string& line) { ASSERT_TRUE(mConsole->ExecuteText(false, line.c_str())) << line; }
    std::string Newest() const { return mConsole->GetHistoryCount() ? mConsole->GetHistoryLine(0) : ""; }

    KvConsole* mConsole = nullptr;
};

// Division truncates towards zero, so -7 / 2 gives -3 and -7 % 3 gives -1. A word that is no
// number reads as 0, and a number too large is held at INT32_MAX. The last three rows need care in
// the handler: plain int32_t arithmetic is undefined for INT32_MAX + 1 and INT32_MIN / -1, yet the
// results here must wrap to INT32_MIN, with a remainder of 0.
TEST_F(ConsoleTypesTest, IntOperatorsAndWords) {
    struct Case {
        int32_t before;
        const char* arguments;
        int32_t after;
    } cases[] = {
        {0, "= 5", 5},
        {0, "7", 7},
        {7, "tog", 0},
        {0, "TOG", 1},
        {4, "+= 3", 7},
        {4, "-= 10", -6},
        {4, "*= -2", -8},
        {12, "/= 5", 2},
        {-7, "/= 2", -3},
        {-7, "%= 3", -1},
        {12, "&= 6", 4},
        {12, "|= 3", 15},
        {12, "^= 5", 9},
        {0, "On", 1},
        {9, "off", 0},
        {3, "abc", 0},
        {0, "= 99999999999", INT32_MAX},
        {INT32_MAX, "+= 1", INT32_MIN},
        {INT32_MIN, "/= -1", INT32_MIN},
        {INT32_MIN, "%= -1", 0},
    };
    for (const Case& c : cases) {
        sTypesTestInt = c.before;
        Run(std::string("TsInt ") + c.arguments);
        EXPECT_EQ(sTypesTestInt, c.after) << c.before << " " << c.arguments;
    }
    sTypesTestInt = 5;
    // A name without arguments prints the value, using the registered spelling rather than the
    // typed one.
    Run("tsint");
    EXPECT_EQ(Newest(), " TsInt = 5\n");
}

// The refused line still counts as executed, so Run succeeds, and the variable keeps its value.
// The log shows the operand after parsing: "zero" and "0.0" both appear as 0.
TEST_F(ConsoleTypesTest, DivisionByZeroIsRefusedWithALogLine) {
    struct Case {
        const char* line;
        const char* log;
    } cases[] = {
        {"TsInt /= 0", "KvConsole: TsInt /= 0 refused: division by zero\n"},
        {"TsInt %= 0", "KvConsole: TsInt %= 0 refused: division by zero\n"},
        {"TsInt /= zero", "KvConsole: TsInt /= 0 refused: division by zero\n"},
        {"TsFloat /= 0.0", "KvConsole: TsFloat /= 0 refused: division by zero\n"},
    };
    for (const Case& c : cases) {
        // Made anew for each case so that exactly one message is expected.
        TsLogCapture log;
        sTypesTestInt = 17;
        sTypesTestFloat = 2.5f;
        Run(c.line);
        EXPECT_EQ(sTypesTestInt, 17) << c.line;
        EXPECT_EQ(sTypesTestFloat, 2.5f) << c.line;
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.log});
        EXPECT_NE(Newest().find("division by zero refused"), std::string::npos) << c.line;
    }
}

// A lone "=" leaves a bool alone, unlike the string type, where it assigns the empty string.
TEST_F(ConsoleTypesTest, OperatorWithoutOperandChangesNothing) {
    sTypesTestInt = 4;
    sTypesTestBool = true;
    Run("TsInt +=");
    EXPECT_EQ(sTypesTestInt, 4);
    EXPECT_EQ(Newest(), "[?] TsInt += value\n");
    Run("TsBool =");
    EXPECT_TRUE(sTypesTestBool);
}

// The ordinary values are exact in binary, so they can be compared without a tolerance. 1e300 does
// not fit a float and is held at the largest finite one instead of becoming infinity.
TEST_F(ConsoleTypesTest, FloatOperators) {
    struct Case {
        float before;
        const char* arguments;
        float after;
    } cases[] = {{0.0f, "= 1.5", 1.5f},
                 {1.5f, "+= 0.25", 1.75f},
                 {1.5f, "-= 2", -0.5f},
                 {1.5f, "*= 2", 3.0f},
                 {3.0f, "/= 4", 0.75f},
                 {0.0f, "2.5", 2.5f},
                 {0.0f, "= 1e300", 3.40282347e38f}};
    for (const Case& c : cases) {
        sTypesTestFloat = c.before;
        Run(std::string("TsFloat ") + c.arguments);
        EXPECT_EQ(sTypesTestFloat, c.after) << c.arguments;
    }
    sTypesTestFloat = 2.5f;
    Run("TSFLOAT");
    EXPECT_EQ(Newest(), " TsFloat = 2.5000\n");
}

// Numbers count by being zero or not, so 5 and 3 both give true. "^= 1" flips the value and "^= 0"
// keeps it.
TEST_F(ConsoleTypesTest, BoolWordsAndOperators) {
    struct Case {
        bool before;
        const char* arguments;
        bool after;
    } cases[] = {{false, "TRUE", true}, {true, "False", false}, {false, "on", true},   {true, "OFF", false},
                 {false, "= 5", true},  {true, "= 0", false},   {true, "^= 1", false}, {false, "^= 1", true},
                 {true, "^= 0", true},  {true, "tog", false},   {false, "3", true},    {true, "0", false}};
    for (const Case& c : cases) {
        sTypesTestBool = c.before;
        Run(std::string("TsBool ") + c.arguments);
        EXPECT_EQ(sTypesTestBool, c.after) << c.before << " " << c.arguments;
    }
    sTypesTestBool = true;
    Run("tsbool");
    EXPECT_EQ(Newest(), " TsBool = true\n");
}

// Blanks between words shrink to one, but those inside quotes survive: "a  b" c becomes a  b c.
TEST_F(ConsoleTypesTest, StringJoinsWordsWithSingleBlanks) {
    Run("TsName = two    words");
    EXPECT_EQ(sTypesTestName, KvString("two words"));
    Run("TsName hello");
    EXPECT_EQ(sTypesTestName, KvString("hello"));
    Run("tsname");
    EXPECT_EQ(Newest(), " TsName = \"hello\"\n");
    Run("TsName \"a  b\" c");
    EXPECT_EQ(sTypesTestName, KvString("a  b c"));
    Run("TsName =");
    EXPECT_EQ(sTypesTestName, KvString(""));
}

TEST_F(ConsoleTypesTest, ListvarsPrintsMatchingVariablesInNameOrder) {
    sTypesTestBool = false;
    sTypesTestFloat = 1.0f;
    sTypesTestInt = 3;
    sTypesTestName = "n";
    Run("listvars TSB");
    EXPECT_EQ(Newest(), " TsBool = false\n");
    const int32_t before = mConsole->GetHistoryCount();
    Run("listvars ts");
    std::vector<std::string> ours;
    // Only the entries added since `before` are visited, oldest first: with 1 entry before and 5
    // now, i runs from 3 to 0.
    for (int32_t i = mConsole->GetHistoryCount() - before - 1; i >= 0; --i) {
        const std::string line = mConsole->GetHistoryLine(i);
        for (const char* name : {" TsBool ", " TsFloat ", " TsInt ", " TsName "}) {
            // A prefix test. Other variables starting with "ts" may be listed too, and the blank
            // after each name keeps longer names from matching.
            if (line.rfind(name, 0) == 0) {
                ours.push_back(line);
            }
        }
    }
    EXPECT_EQ(ours, (std::vector<std::string>{" TsBool = false\n", " TsFloat = 1.0000\n", " TsInt = 3\n",
                                              " TsName = \"n\"\n"}));
}

} // namespace
