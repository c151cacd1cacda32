/*
 * Checks the in-memory tokenizer against expected token lists, mostly with the default delimiters.
 * The table drains each text through a helper; the other tests drive a tokenizer by hand, to look
 * at its position between calls or to use texts and delimiters the table cannot express.
 */
#include "foundation/text/wide_string_tokenizer.h"

#include <gtest/gtest.h>

#include "testsupport/foundation/text.h"
#include <string>
#include <vector>

namespace {

// HasMoreTokens has to steer this loop: NextToken returns an empty string both for a pair of empty
// quotes and when nothing is left. The cap of 1000 stops a tokenizer that fails to advance.
std::vector<std::u16string> WideTokens(const KvWString& text) {
    KvWStringTokenizer tok = KvWStringTokenizer::KvWStringTokenizerDefault(text);
    std::vector<std::u16string> out;
    while (tok.HasMoreTokens() && out.size() < 1000) {
        KvWString t;
        out.push_back(TsUnits(tok.NextToken(t)));
    }
    return out;
}

struct WideCase {
    const char* name;
    const char* text;
    std::vector<std::u16string> tokens;
};

} // namespace

// The texts pass through C++ escaping first. The fourth case holds three backslashes and an x
// between its quotes: the first pair gives one backslash, and the third is dropped in front of the
// x.
TEST(KvWStringTokenizer, TokensTable) {
    const std::vector<WideCase> cases = {
        {"number sign separates", "KEY#value", {u"KEY", u"value"}},
        {"quoted words keep their blank", "KEY \"two words\"", {u"KEY", u"two words"}},
        {"escaped quote", "\"a\\\"b\"", {u"a\"b"}},
        {"two backslashes then a unit", "\"a\\\\\\x\"", {u"a\\x"}},
        {"quote after an escaped backslash stays open", "\"a\\\\\" b\" c", {u"a\\\" b", u"c"}},
        {"unclosed quote runs to the end", "\"a b\\\\", {u"a b\\"}},
        {"delimiters only", " \t\r\n#", {}},
        {"empty quotes", "\"\" x", {u"", u"x"}},
        {"quote inside a plain word", "ab\"c d", {u"ab\"c", u"d"}},
        {"backslash outside quotes is kept", "a\\b", {u"a\\b"}},
    };
    for (const WideCase& c : cases) {
        EXPECT_EQ(WideTokens(KvWString(c.text)), c.tokens) << c.name;
    }
}

TEST(KvWStringTokenizer, BackslashAfterDoubleByteUnitIsLeftAlone) {
    // A backslash after a double-byte unit with a high trail byte belongs to that character; the
    // tokenizer must not take it for an escape, nor anything after it.
    const char16_t text[] = {u'"', 0x82A0, u'\\', u'"', u'x', u'"', 0};
    // The scan steps over the quote after the backslash and closes at the last one. The copy then
    // meets the backslash behind 0x82A0 and keeps it, the quote and the x unchanged.
    KvWStringTokenizer tok = KvWStringTokenizer::KvWStringTokenizerDefault(KvWString::KvWStringUnits(text));
    KvWString t;
    const char16_t expected[] = {0x82A0, u'\\', u'"', u'x', 0};
    EXPECT_EQ(TsUnits(tok.NextToken(t)), std::u16string(expected));
}

// After "one" the position is 3, on the blank, and the count from there is 2. The quoted pair
// counts as one token.
TEST(KvWStringTokenizer, CountTokensLeavesThePosition) {
    KvWStringTokenizer tok =
        KvWStringTokenizer::KvWStringTokenizerDefault(KvWString("one \"two three\" four"));
    EXPECT_EQ(tok.CountTokens(), 3);
    EXPECT_EQ(tok.GetPosition(), 0);
    KvWString t;
    EXPECT_EQ(TsUnits(tok.NextToken(t)), u"one");
    EXPECT_EQ(tok.CountTokens(), 2);
    tok.NextToken(t);
    tok.NextToken(t);
    EXPECT_EQ(TsUnits(tok.NextToken(t)), u"") << "nothing left";
    EXPECT_EQ(tok.CountTokens(), 0);
}

// The given delimiters replace the default ones. Neighbouring delimiters are skipped as one run,
// so ";;" makes no empty token and the count is 3, not 4.
TEST(KvWStringTokenizer, CustomDelimiters) {
    KvWStringTokenizer tok(KvWString("a,b;;c"), KvWString(",;"));
    EXPECT_EQ(tok.CountTokens(), 3);
    KvWString t;
    EXPECT_EQ(TsUnits(tok.NextToken(t)), u"a");
    EXPECT_EQ(TsUnits(tok.NextToken(t)), u"b");
    EXPECT_EQ(TsUnits(tok.NextToken(t)), u"c");
    EXPECT_FALSE(tok.HasMoreTokens());
}
