/*
 * Checks the line search and the value cut together: each line the table finds goes on to the
 * value step with the key's length as start. A second test covers a start past the end of the
 * line.
 */
#include "simulation/controllers/property_lines.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(PropertyLines, TheLineOfTheNthKeyAndItsValue) {
    const std::string twoLines = "collision3d=box\r\ncollision2d=cylinder";
    const struct {
        const char* what;
        std::string text;
        const char* key;
        int32_t n;
        bool found;
        std::string line;
        std::string value;
    } cases[] = {
        {"first line, carriage return kept in the line", twoLines, "collision3d=", 0, true,
         "collision3d=box\r", "box"},
        {"the second line runs to the end", twoLines, "collision2d=", 0, true, "collision2d=cylinder",
         "cylinder"},
        {"one occurrence only", twoLines, "collision3d=", 1, false, "", ""},
        {"a key at the very end is not found", "a=1\ncollision3d=", "collision3d=", 0, false, "", ""},
        {"a key inside a longer word counts", "xcollision3d=sphere\n", "collision3d=", 0, true,
         "collision3d=sphere", "sphere"},
        {"the second occurrence", "k=1\nk=2\n", "k=", 1, true, "k=2", "2"},
        {"no carriage return: up to the line feed", "k=polygon\nz=1", "k=", 0, true, "k=polygon", "polygon"},
        {"case matters", "Collision3d=box\n", "collision3d=", 0, false, "", ""},
        {"an empty text", "", "k=", 0, false, "", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const KvString key(row.key);
        // The marker lets rows without a match show that a failed search leaves the caller's line
        // as it was.
        KvString line("untouched");
        // A mismatch here ends the whole test, because the checks below depend on whether a line
        // was found; a failed EXPECT lets the remaining rows run.
        ASSERT_EQ(FindPropertyLine(key, KvString(row.text.c_str()), line, row.n), row.found);
        if (!row.found) {
            EXPECT_STREQ(line.Chars(), "untouched");
            continue;
        }
        EXPECT_EQ(std::string(line.Chars()), row.line);
        EXPECT_EQ(std::string(GetPropertyValue(key.Length(), line).Chars()), row.value);
    }
}

TEST(PropertyLines, AValueStartBeyondTheLineIsEmpty) {
    // "k=1" has 3 characters, so 12 must return before the unsigned subtraction, which would wrap.
    EXPECT_STREQ(GetPropertyValue(12, KvString("k=1")).Chars(), "");
}

} // namespace
