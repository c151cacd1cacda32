/*
 * Runs the stream tokenizer over short in-memory texts and compares the words it yields. A table
 * covers the splitting rules through one helper that drains a tokenizer; separate tests cover
 * changing streams halfway and having no stream.
 */
#include "foundation/text/stream_tokenizer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Drains the tokenizer, then asks once more, so each table case also checks that the end is
// permanent and leaves an empty token. The loop goes by NextToken's result and not by the text,
// because two quotes give a valid empty word.
std::vector<std::string> StreamTokens(const std::string& text) {
    std::istringstream in(text);
    KvStreamTokenizer tok(&in);
    std::vector<std::string> out;
    while (tok.NextToken()) {
        out.push_back(tok.Token());
        if (out.size() > 1000) {
            break; // a loop that never ends is a failure, not a hang
        }
    }
    EXPECT_STREQ(tok.Token(), "");
    EXPECT_FALSE(tok.NextToken()) << "stays at the end";
    return out;
}

struct StreamCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

} // namespace

TEST(KvStreamTokenizer, TokensTable) {
    // The 1,023 letters and the terminator exactly fill the line buffer. The blank that follows no
    // longer fits, which fails the stream, so neither "b" nor "next" may appear.
    const std::string longLine = std::string(1023, 'a') + " b\nnext\n";
    const std::vector<StreamCase> cases = {
        {"comments and quotes",
         "name \"two words\" // note\n/* block\nstill */ last\n",
         {"name", "two words", "last"}},
        {"empty stream", "", {}},
        {"only comments", "// a\n/* b */\n", {}},
        {"last line without line feed", "a b", {"a", "b"}},
        {"slash and quote inside a word", "a/b c\"d x*y", {"a/b", "c\"d", "x*y"}},
        {"unclosed quote takes the rest of its line", "\"open quote\nnext", {"open quote", "next"}},
        {"two quotes give an empty word", "\"\" x", {"", "x"}},
        {"tabs and CRLF separate", "a\tb\r\nc\r\n", {"a", "b", "c"}},
        {"CR ends the line early", "a\rb\nc", {"a", "c"}},
        {"block comment between words on one line", "a/*x*/b", {"a/*x*/b"}},
        {"block comment where a word may start", "a /*x*/b", {"a", "b"}},
        {"comment marks inside a word are part of it", "a// b", {"a//", "b"}},
        {"quote ends at the closing quote", "\"a b\"c", {"a b", "c"}},
        {"unterminated block comment", "x /* never closed\nmore", {"x"}},
        {"lone slash", "/ x", {"/", "x"}},
        {"blank lines", "\n\n  \n x \n\n", {"x"}},
        {"overlong line ends the input after 1023 bytes", longLine, {std::string(1023, 'a')}},
    };
    // The case name is printed on a mismatch, since one loop runs the whole table.
    for (const StreamCase& c : cases) {
        EXPECT_EQ(StreamTokens(c.text), c.tokens) << c.name;
    }
}

// "two" is still unread in the buffered line when the second stream is attached. It must vanish,
// because Attach empties the line; the next word is "three".
TEST(KvStreamTokenizer, AttachRestartsOnANewStream) {
    std::istringstream first("one two");
    KvStreamTokenizer tok = KvStreamTokenizer::KvStreamTokenizerOnStream(&first);
    ASSERT_TRUE(tok.NextToken());
    EXPECT_STREQ(tok.Token(), "one");
    std::istringstream second("three");
    tok.Attach(&second);
    ASSERT_TRUE(tok.NextToken());
    EXPECT_STREQ(tok.Token(), "three");
    EXPECT_FALSE(tok.NextToken());
}

// ReadLine treats a null stream like an exhausted one, so the first call already sets the end
// flag.
TEST(KvStreamTokenizer, WithoutStreamYieldsNothing) {
    KvStreamTokenizer tok;
    EXPECT_FALSE(tok.NextToken());
    EXPECT_TRUE(tok.AtEnd());
}
