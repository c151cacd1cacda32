/*
 * Checks the listing compiler from both sides: a good listing is compared byte for byte with the
 * script it must give, and bad ones with the exact text of their error. Each compile gets a writer
 * and an error string, and the tests judge it by the return value together with the bytes or the
 * message. A change to the record layout, to a limit or to the wording of an error therefore shows
 * up here.
 */
#include "script/compiled/script_listing.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/compiled/compiled_script_writer.h"

TEST(OruScriptListingTest, ALineBecomesItsRecordByteForByte) {
    OruCompiledScriptWriter out;
    std::string error;
    // The CRLF ending, the blank line and the spaces before "block" belong to the test: none of
    // them may leave a trace in the bytes.
    ASSERT_TRUE(OruCompileScriptListing("# a comment\r\n"
                                        "string 2 ?Hi there\n"
                                        "\n"
                                        "  block -1 15 s2 f1.5 : 7 f-2 b1 s2 nop a17 v99\n",
                                        out, error))
        << error;
    // Numbers are 32 bits wide, lowest byte first, so 1.5 (0x3FC00000) stands as 00 00 C0 3F.
    const std::vector<uint8_t> expected = {
        1,    0,    0,    0, // one string
        2,    0,    0,    0,    9,    0,    0,    0,    '?',
        'H',  'i',  ' ',  't',  'h',  'e',  'r',  'e',  // id 2, 9 bytes
        1,    0,    0,    0,                            // one block
        0xFF, 0xFF, 0xFF, 0xFF, 15,   0,    0,    0,    // id -1, event type 15
        2,    0,    0,    0,    0x00, 0x00, 0xC0, 0x3F, // s2, the bits of 1.5
        7,    0,    0,    0,                            // seven code items
        1,    0,    0,    0,    7,    0,    0,    0,    // integer 7
        2,    0,    0,    0,    0x00, 0x00, 0x00, 0xC0, // float -2
        3,    0,    0,    0,    1,    0,    0,    0,    // true
        4,    0,    0,    0,    2,    0,    0,    0,    // string 2
        5,    0,    0,    0,    0,    0,    0,    0,    // nothing
        6,    0,    0,    0,    17,   0,    0,    0,    // action 17
        7,    0,    0,    0,    99,   0,    0,    0,    // function 99
    };
    EXPECT_EQ(out.Bytes(), expected);
}

TEST(OruScriptListingTest, AFaultyLineIsNamedWithItsFault) {
    // Some cases sit just past a limit, such as event type 42 or 4294967296, which is 2 to the
    // power 32. The case with a leading newline shows that skipped lines still count in the line
    // number.
    const struct {
        const char* mListing;
        const char* mError;
    } cases[] = {
        {"block 1 15 3 : a1", "line 1: event type 15 takes 2 parameter words, not 1"},
        {"\nblock 1 0 7 :", "line 2: event type 0 takes 0 parameter words, not 1"},
        {"block 1 42 :", "line 1: a block needs an id, an event type from 0 to 41, its words and a ':'"},
        {"block 1 0 a1", "line 1: a block needs an id, an event type from 0 to 41, its words and a ':'"},
        {"block 1 0 : a144", "line 1: 'a144' is not a code item"},
        {"block 1 0 : v100", "line 1: 'v100' is not a code item"},
        {"block 1 0 : 4294967296", "line 1: '4294967296' is not a code item"},
        {"block 1 0 : b2", "line 1: 'b2' is not a code item"},
        {"block 1 0 : fnan", "line 1: 'fnan' is not a code item"},
        {"block 1 1 a3 :", "line 1: 'a3' is not a parameter word"},
        {"string x text", "line 1: a string needs an integer id"},
        {"text 1 2", "line 1: 'text' is neither string nor block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mListing);
        OruCompiledScriptWriter out;
        std::string error;
        EXPECT_FALSE(OruCompileScriptListing(c.mListing, out, error));
        EXPECT_EQ(error, c.mError);
    }
    OruCompiledScriptWriter out;
    std::string error;
    // The limit is tried from both sides: 512 bytes fail, 511 pass.
    EXPECT_FALSE(OruCompileScriptListing("string 1 " + std::string(512, 'x'), out, error));
    EXPECT_EQ(error, "line 1: a string's text is longer than 511 bytes or holds a NUL");
    EXPECT_TRUE(OruCompileScriptListing("string 1 " + std::string(511, 'x'), out, error)) << error;
}
