#include "foundation/strings/wide_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"

namespace {

std::vector<uint8_t> WideBytes(const KvWString& s) {
    KvBinaryWriter w;
    EXPECT_TRUE(WriteKvWString(w, s));
    return w.Bytes();
}

// Double-byte units are hard to read in a failure message, so they are compared as hex. Four
// digits, a space and the terminator take 6 of the 8 characters.
std::string WideHex(const std::u16string& units) {
    std::string out;
    char buf[8];
    for (char16_t u : units) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
        out += buf;
    }
    return out;
}

TEST(KvWString, LeadBytePackingTable) {
    struct Case {
        const char* bytes;
        std::u16string units;
        // The whole binary form, with the four-byte count in front.
        TsBytes stored;
    };
    const Case cases[] = {
        {"\x41\x81\x40\x42", u"\x0041\x8140\x0042", TsBytes().I32(4).Raw({0x41, 0x81, 0x40, 0x42})},
        {"\x80", u"\x0080", TsBytes().I32(1).U8(0x80)},
        {"abc", u"abc", TsBytes().I32(3).Str("abc")},
        {"\xff\xfe\x81", u"\xfffe\x8100", TsBytes().I32(4).Raw({0xFF, 0xFE, 0x81, 0x00})}, // last lead
        {"", u"", TsBytes().I32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TsHex(TsBytes().Str(c.bytes)));
        KvWString s(c.bytes);
        EXPECT_EQ(WideHex(TsUnits(s, u"<none>")), WideHex(c.units));
        EXPECT_EQ(s.Length(), static_cast<int32_t>(c.units.size()));
        // Room follows the bytes, not the units: the first case has 4 bytes and 5 units allocated,
        // though its text is only 3 units long.
        EXPECT_EQ(s.UnitCapacity(), std::strlen(c.bytes) + 1);
        // The closing lead byte is stored with the zero it was paired with, so 3 bytes of input
        // give a count of 4.
        EXPECT_EQ(TsHex(WideBytes(s)), TsHex(c.stored));
    }
}

TEST(KvWString, EightBitTextSurvivesTheRoundTrip) {
    // Covers pairs whose second byte is itself above 128, the single byte 0x80 in front of a pair,
    // and texts that end in a lead byte without a partner.
    const char* texts[] = {"\x41\x81\x40\x42", "plain", "\x80\x81\x82\xe0\xa0 x", "\x90\x41\x91",
                           "ends in lead \xfe"};
    for (const char* text : texts) {
        SCOPED_TRACE(TsHex(TsBytes().Str(text)));
        KvWString wide(text);
        KvString back = wide.ToKvString();
        ASSERT_NE(back.Chars(), nullptr);
        EXPECT_EQ(std::string(back.Chars()), text);
        // Packing the 8-bit text again must give the same units, including the zero added to a
        // closing lead byte.
        EXPECT_EQ(wide, KvWString(back));

        std::vector<uint8_t> stored = WideBytes(wide);
        KvBinaryReader r(stored.data(), stored.size());
        KvWString read;
        EXPECT_TRUE(ReadKvWString(r, read));
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(WideHex(TsUnits(read, u"<none>")), WideHex(TsUnits(wide, u"<none>")));
    }
    // The 8-bit side does not keep the difference: a string without units becomes an allocated,
    // empty KvString.
    KvString fromEmpty = KvWString().ToKvString();
    EXPECT_TRUE(fromEmpty.IsAllocated());
    EXPECT_EQ(fromEmpty.Length(), 0u);
}

TEST(KvWString, ReadTable) {
    struct Case {
        const char* name;
        TsBytes stored;
        std::u16string units;
    };
    const Case cases[] = {
        {"zero ends the text", TsBytes().I32(3).Raw({0x81, 0x40, 0x00}), u"\x8140"},
        {"odd count", TsBytes().I32(3).Str("abc"), u"abc"},
        {"empty", TsBytes().I32(0), u"<none>"},
        {"last lead", TsBytes().I32(1).U8(0xC0), u"\xC000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a text so that a read which leaves the string untouched would show, above
        // all in the case with count 0.
        KvWString s("previous");
        KvBinaryReader r(c.stored.Data(), c.stored.Size());
        EXPECT_TRUE(ReadKvWString(r, s));
        EXPECT_TRUE(r.Ok());
        // The stored zero ends the text after one unit, yet all three counted bytes must have been
        // consumed.
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(WideHex(TsUnits(s, u"<none>")), WideHex(c.units));
    }
}

TEST(KvWString, DamagedCountFailsTheReadCleanly) {
    // One byte over the cap, with all those bytes really present, so that only the cap can refuse
    // this count and not the check of the bytes left.
    std::vector<uint8_t> huge = TsBytes().I32(static_cast<int32_t>(kMaxStoredStringBytes + 1)).Bytes();
    huge.resize(huge.size() + kMaxStoredStringBytes + 1, 'x');
    struct Case {
        const char* name;
        std::vector<uint8_t> stored;
    };
    // The last case has one byte where the count needs four, so the reader fails before there is a
    // count to check.
    const Case cases[] = {
        {"negative", TsBytes().I32(-1).Str("abc")},
        {"over bytes left", TsBytes().I32(50).Str("abc")},
        {"largest count", TsBytes().I32(INT32_MAX).Str("abc")},
        {"over the cap", huge},
        {"count cut short", TsBytes{0x03}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsLogCapture log;
        KvWString s("previous");
        KvBinaryReader r(c.stored.data(), c.stored.size(), "strings.res");
        EXPECT_FALSE(ReadKvWString(r, s));
        EXPECT_TRUE(r.Failed());
        EXPECT_EQ(s.Units(), nullptr);
        // One damaged string gives one message, whichever check refused it.
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "KvBinaryReader: damaged KvWString in [strings.res] at offset " +
                                         std::to_string(r.Position()) + "\n");
    }
}

TEST(KvWString, CopiesShareOneBodyUntilWritten) {
    KvWString first("abc");
    KvWString copy(first);
    KvWString assigned;
    assigned = first;
    // The same pointer means the same body; equal text alone would not prove sharing.
    EXPECT_EQ(copy.Units(), first.Units());
    EXPECT_EQ(assigned.Units(), first.Units());

    *copy.UnitAt(0) = u'x';
    EXPECT_EQ(TsUnits(copy, u"<none>"), u"xbc");
    EXPECT_EQ(TsUnits(first, u"<none>"), u"abc");
    // Only the written copy left the body; the other two strings still share it.
    EXPECT_EQ(assigned.Units(), first.Units());

    assigned.MakeUpper();
    EXPECT_EQ(TsUnits(assigned, u"<none>"), u"ABC");
    EXPECT_EQ(TsUnits(first, u"<none>"), u"abc");

    // Equal text: the string keeps its own body.
    KvWString other("abc");
    const char16_t* own = other.Units();
    other.AssignString(first);
    EXPECT_EQ(other.Units(), own);

    KvWString appended(first);
    // Appending builds a new body instead of writing into the shared one, so first must keep its
    // text.
    appended += KvWString("d");
    EXPECT_EQ(TsUnits(appended, u"<none>"), u"abcd");
    EXPECT_EQ(TsUnits(first, u"<none>"), u"abc");
}

TEST(KvWString, AOneByteShareCountNeverWraps) {
    KvWString original("shared");
    std::vector<std::unique_ptr<KvWString>> holders;
    // More copies than the count can hold. The original and copies 0 to 253 make 255 holders, so
    // copy 254 is the first with a body of its own.
    for (int i = 0; i < 300; ++i) {
        holders.push_back(std::make_unique<KvWString>(original));
    }
    // The body holds 255; later copies took bodies of their own.
    EXPECT_EQ(holders[253]->Units(), original.Units());
    EXPECT_NE(holders[254]->Units(), original.Units());
    for (const auto& h : holders) {
        EXPECT_EQ(TsUnits(*h, u"<none>"), u"shared");
    }
    // Brings the shared body back to one holder. A miscounted copy would have freed it too early,
    // and the write below would then touch released memory.
    holders.clear();
    *original.UnitAt(0) = u'S';
    EXPECT_EQ(TsUnits(original, u"<none>"), u"Shared");
}

TEST(KvWString, ComparisonTable) {
    struct Case {
        const char* left;
        const char* right;
        bool equal;
        bool less;
        bool greater;
    };
    // Null and "" differ in both directions. Units compare by value without folding case, so "B"
    // (0x42) comes before "a" (0x61), and 0x8140 comes after "z".
    const Case cases[] = {
        {nullptr, nullptr, true, false, false}, {nullptr, "", false, true, false},
        {"", nullptr, false, false, true},      {"", "", true, false, false},
        {"abc", "abd", false, true, false},     {"ab", "abc", false, true, false},
        {"\x81\x40", "z", false, false, true},  {"B", "a", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left ? c.left : "<null>") + " vs " + (c.right ? c.right : "<null>"));
        KvWString left(c.left);
        KvWString right(c.right);
        EXPECT_EQ(left == right, c.equal);
        // The class declares == but no !=, so C++20 forms this one from ==.
        EXPECT_EQ(left != right, !c.equal);
        EXPECT_EQ(left.EqualsUnits(right.Units()), c.equal);
        EXPECT_EQ(left.NotEqualsString(right), !c.equal);
        EXPECT_EQ(left < right, c.less);
        EXPECT_EQ(left > right, c.greater);
    }
    EXPECT_EQ(KvWString().Length(), 0);
    EXPECT_EQ(KvWString("").Length(), 0);
}

TEST(KvWString, PartsTable) {
    const KvWString text("abcdef");
    struct Case {
        const char* name;
        std::u16string part;
        std::u16string expected;
    };
    // Reused by the calls below. Each result is copied into its case before the next call replaces
    // it, and a braced list is evaluated in order.
    KvWString out;
    const Case cases[] = {
        {"Substring(3,3)", TsUnits(text.Substring(3, 3, out), u"<none>"), u""},
        {"Substring(4,2)", TsUnits(text.Substring(4, 2, out), u"<none>"), u""},
        {"Substring(1,4)", TsUnits(text.Substring(1, 4, out), u"<none>"), u"bcd"},
        {"Substring(-2,99)", TsUnits(text.Substring(-2, 99, out), u"<none>"), u"abcdef"},
        {"MidFrom(4)", TsUnits(text.MidFrom(4, out), u"<none>"), u"ef"},
        {"Mid(2,3)", TsUnits(text.Mid(2, 3, out), u"<none>"), u"cde"},
        {"Mid(2,max)", TsUnits(text.Mid(2, INT32_MAX, out), u"<none>"), u"cdef"},
        {"Left(2)", TsUnits(text.Left(2, out), u"<none>"), u"ab"},
        {"Right(2)", TsUnits(text.Right(2, out), u"<none>"), u"ef"},
        {"Right(10)", TsUnits(text.Right(10, out), u"<none>"), u"abcdef"},
        {"none", TsUnits(KvWString().Left(3, out), u"<none>"), u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.part, c.expected);
    }
    KvWString self("abcdef");
    // The source is also the output, so the part must be copied before the old body is released.
    self.Substring(2, 4, self);
    EXPECT_EQ(TsUnits(self, u"<none>"), u"cd");
}

TEST(KvWString, SearchTable) {
    const KvWString text("abcabc");
    struct Case {
        char16_t c;
        int32_t start;
        int32_t expected;
    };
    // Start 2 skips the first b and finds the one at 4, start 6 equals the length and finds
    // nothing, and a negative start searches from 0.
    const Case cases[] = {{u'b', 0, 1}, {u'b', 2, 4}, {u'b', 6, -1}, {u'z', 0, -1}, {u'a', -3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start));
        EXPECT_EQ(text.FindUnitFrom(c.c, c.start), c.expected);
        // A value that no search here returns, so the check below shows that a miss stores -1
        // instead of leaving the index alone.
        int32_t index = 99;
        EXPECT_EQ(text.FindUnit(c.start, c.c, &index), c.expected != -1);
        EXPECT_EQ(index, c.expected);
    }
    EXPECT_EQ(text.IndexOfUnit(u'c'), 2);
    EXPECT_EQ(KvWString().IndexOfUnit(u'a'), -1);

    EXPECT_TRUE(text.StartsWith(KvWString("abc")));
    // A string without units counts as an empty prefix, which every text starts with.
    EXPECT_TRUE(text.StartsWith(KvWString()));
    EXPECT_FALSE(text.StartsWith(KvWString("abd")));
    EXPECT_FALSE(KvWString("ab").StartsWith(KvWString("abc")));
}

TEST(KvWString, AppendAndConcatenate) {
    KvWString s;
    s.AppendChars("\x81\x40");
    s.AppendChars("b");
    // Null appends nothing and must leave the text as it is, here and for units below.
    s.AppendChars(nullptr);
    s.AppendUnit(u'c');
    s.AppendUnits(u"de");
    s.AppendUnits(nullptr);
    // The literal is split because the letters b to e after \x8140 would be read as more hex
    // digits.
    EXPECT_EQ(WideHex(TsUnits(s, u"<none>")), WideHex(u"\x8140"
                                                      u"bcde"));

    EXPECT_EQ(TsUnits(KvWString("ab") + "c", u"<none>"), u"abc");
    EXPECT_EQ(TsUnits("\x81\x40" + KvWString("c"), u"<none>"), u"\x8140"
                                                               u"c");
    EXPECT_EQ(TsUnits(KvWString("ab") + KvWString("cd"), u"<none>"), u"abcd");
    EXPECT_EQ(TsUnits(KvWString::KvWStringUnits(u"\x4142"), u"<none>"), u"\x4142");
    EXPECT_EQ(KvWString::KvWStringUnits(nullptr).Units(), nullptr);

    KvWString assigned("x");
    assigned = u"units";
    EXPECT_EQ(TsUnits(assigned, u"<none>"), u"units");
    assigned.Clear();
    EXPECT_EQ(assigned.Units(), nullptr);

    // Empty onto empty, as a line of no text gets no sender's name: still the empty text.
    KvWString empty("");
    empty += KvWString("");
    empty.AppendUnits(u"");
    EXPECT_EQ(TsUnits(empty, u"<none>"), u"<none>");
    EXPECT_EQ(empty.Length(), 0);
}

TEST(KvWString, InPlaceAppendsKeepASpareUnit) {
    KvWString built = KvWString::KvWStringSized(2);
    EXPECT_EQ(built.UnitCapacity(), 3u);
    // A second holder, so that the first append below has to move to its own body before writing.
    KvWString shared(built);
    std::u16string expected;
    for (int i = 0; i < 100; ++i) {
        char16_t c = static_cast<char16_t>(u'a' + i % 26);
        expected += c;
        EXPECT_EQ(built.AppendUnitInPlace(c), static_cast<int32_t>(expected.size()));
        // Strictly more than text and terminator: a spare unit must remain after each append. The
        // second one fills the 3 units exactly and makes the body grow to 35.
        EXPECT_GT(built.UnitCapacity(), expected.size() + 1);
    }
    EXPECT_EQ(TsUnits(built, u"<none>"), expected);
    EXPECT_EQ(TsUnits(shared, u"<none>"), u""); // the shared body was left alone

    KvWString parts;
    EXPECT_EQ(parts.AppendUnitsInPlace(u"hello"), 5);
    EXPECT_EQ(parts.AppendUnitsInPlace(nullptr), 5);
    // The source lies in the body that has to grow: 5 + 5 does not fit in 7 units, so the text
    // must be saved before the body is replaced.
    EXPECT_EQ(parts.AppendUnitsInPlace(parts.Units()), 10);
    EXPECT_EQ(TsUnits(parts, u"<none>"), u"hellohello");
    EXPECT_GT(parts.UnitCapacity(), 11u);

    KvWString room("ab");
    room.Reserve(10, false);
    // 2 units of text, 10 extra and the terminator.
    EXPECT_EQ(room.UnitCapacity(), 13u);
    // Asks for 32 more, but spare units are already there, so the room must stay the same.
    room.Reserve(32, true);
    EXPECT_EQ(room.UnitCapacity(), 13u);
    EXPECT_EQ(TsUnits(room, u"<none>"), u"ab");
}

TEST(KvWString, NumbersTable) {
    EXPECT_EQ(TsUnits(KvWString::FromInt(-42), u"<none>"), u"-42");
    EXPECT_EQ(TsUnits(KvWString::FromInt(INT32_MIN), u"<none>"), u"-2147483648");
    EXPECT_EQ(TsUnits(KvWString::FromFloat(2.5f, 6, 2), u"<none>"), u"  2.50");
    EXPECT_EQ(TsUnits(KvWString::FromFloat(1.0f, 0, 0), u"<none>"), u"1");
    // The width is cut to 256 and the precision to 64. The number itself takes 39 + 1 + 64 = 104
    // characters, and padding brings it to 256.
    EXPECT_EQ(KvWString::FromFloat(3.0e38f, INT32_MAX, INT32_MAX).Length(), 256);

    struct Case {
        const char16_t* units;
        int32_t expected;
    };
    // Covers text after the digits, a plus sign, tab and newline as blanks, input without a
    // number, and values held at either end of the 32-bit range.
    const Case cases[] = {
        {u"123", 123},
        {u"  -17x", -17},
        {u"+8", 8},
        {u"abc", 0},
        {u"", 0},
        {nullptr, 0},
        {u"\t\n 5", 5},
        {u"99999999999", INT32_MAX},
        {u"-99999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KvWString::UnitsToInt(c.units), c.expected);
    }
    EXPECT_EQ(KvWString("  250").ToInt(), 250);
}

TEST(KvWString, FormatTimeTable) {
    struct Case {
        int32_t seconds;
        std::u16string expected;
    };
    // 101 hours show as 01 because the hours have two digits and are taken modulo 100; a negative
    // time shows as zero.
    const Case cases[] = {
        {0, u"00:00:00"},  {3725, u"01:02:05"}, {101 * 3600, u"01:00:00"},
        {59, u"00:00:59"}, {-5, u"00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Copied into a string so that the characters are compared and not the address of the
        // static buffer.
        EXPECT_EQ(std::u16string(FormatTimeHMS(c.seconds)), c.expected);
    }
}

TEST(KvWString, PrintStopsAtAUnitAbove255) {
    std::ostringstream out;
    // 0xE9 still fits one byte and is printed, 0x8140 stops the output, and so the d after it is
    // missing. The string without units puts nothing between the bars.
    out << KvWString::KvWStringUnits(u"ab\x00e9"
                                     u"c\x8140"
                                     u"d")
        << '|' << KvWString() << '|';
    EXPECT_EQ(out.str(), "ab\xe9"
                         "c||");
}

} // namespace
