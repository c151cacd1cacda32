/*
 * Pins down what KvString promises beyond its text: the exact capacity after each operation, the
 * difference between an unallocated and an empty string, and the bytes of the stored form. Most
 * tests run a table of cases, naming the current one with SCOPED_TRACE so that a failure can be
 * traced to its row. Capacities are checked next to texts because they are written to storage, so
 * a change in buffer reuse alone breaks the format. Reading is tested with hand-built bytes as
 * well as with the writer's own output.
 */
#include "foundation/strings/string.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"

namespace {

// Gives the stored form of one string, so that tests can compare its count and slack, which the
// text alone doesn't show.
std::vector<uint8_t> StringBytes(const KvString& s) {
    KvBinaryWriter w;
    WriteKvString(w, s);
    return w.Bytes();
}

// A null source leaves no buffer at all, while an empty text still takes one byte for its
// terminator. The two are stored differently, so they must not be merged.
TEST(KvString, ConstructionGivesExactBuffers) {
    KvString unallocated(nullptr);
    EXPECT_FALSE(unallocated.IsAllocated());
    EXPECT_EQ(unallocated.Capacity(), 0u);
    EXPECT_EQ(unallocated.Length(), 0u);
    EXPECT_EQ(KvString().Chars(), nullptr);

    KvString empty("");
    EXPECT_TRUE(empty.IsAllocated());
    EXPECT_EQ(empty.Capacity(), 1u);

    KvString abc("abc");
    // Three characters and the terminator.
    EXPECT_EQ(abc.Capacity(), 4u);
    EXPECT_EQ(abc.Length(), 3u);

    EXPECT_EQ(TsText(kEmptyString, "<null>"), "");
    EXPECT_EQ(kEmptyString.Capacity(), 1u);
    EXPECT_EQ(TsText(kBlankString, "<null>"), " ");
}

// Each row is tried through the named methods and the operators, which must agree. Null is equal
// only to null and sorts before the empty text.
TEST(KvString, ComparisonTable) {
    struct Case {
        const char* left;
        const char* right;
        bool equal;
        bool less;
        bool greater;
    };
    const Case cases[] = {
        {nullptr, nullptr, true, false, false}, {nullptr, "", false, true, false},
        {"", nullptr, false, false, true},      {"", "", true, false, false},
        {"abc", "abc", true, false, false},     {"abc", "abd", false, true, false},
        {"ab", "abc", false, true, false},      {"a\x80", "ab", false, false, true}, // bytes compare unsigned
        {"ABC", "abc", false, true, false},                                          // no case folding
        {nullptr, "a", false, true, false},
    };
    for (const Case& c : cases) {
        // Null is replaced by a label here, since a std::string can't be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.left ? c.left : "<null>") + " vs " + (c.right ? c.right : "<null>"));
        KvString left(c.left);
        KvString right(c.right);
        EXPECT_EQ(left.EqualsString(right), c.equal);
        // Passes the raw pointer, null included, where the line before passed a KvString. Both
        // overloads must give the same answer.
        EXPECT_EQ(left.EqualsChars(c.right), c.equal);
        EXPECT_EQ(left == right, c.equal);
        // The class declares no operator!=, so this depends on C++20 deriving it from operator==.
        EXPECT_EQ(left != right, !c.equal);
        EXPECT_EQ(left.NotEqualsChars(c.right), !c.equal);
        EXPECT_EQ(left < right, c.less);
        EXPECT_EQ(left > right, c.greater);
    }
}

// The count is a little-endian u32 of the capacity, not of the text length: "abc" is stored with
// 4. An unallocated string is the count 0 with nothing after it.
TEST(KvString, BinaryFormIsCapacityThenBuffer) {
    struct Case {
        const char* text;
        TsBytes expected;
    };
    const Case cases[] = {
        {"abc", TsBytes{0x04, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x00}},
        {nullptr, TsBytes{0x00, 0x00, 0x00, 0x00}},
        {"", TsBytes().U32(1).U8(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "<null>");
        EXPECT_EQ(TsHex(StringBytes(KvString(c.text))), TsHex(c.expected));
    }
}

TEST(KvString, SlackOfAReusedBufferIsWrittenAsZeros) {
    KvString s("abcdef");
    // Needs 3 bytes and fits the 7 already there, so the buffer stays and still holds "def" behind
    // the new terminator. Those bytes must come out as zeros: 3 bytes of text and terminator, then
    // 7 - 3 = 4 of slack.
    s = "ab";
    EXPECT_EQ(s.Capacity(), 7u);
    TsBytes expected{0x07, 0x00, 0x00, 0x00, 0x61, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(TsHex(StringBytes(s)), TsHex(expected));
}

// `before` sets the buffer the read finds. The stored count decides whether that buffer is kept or
// replaced, and a larger one is never shrunk.
TEST(KvString, ReadKeepsOrReplacesTheBuffer) {
    struct Case {
        const char* before;
        TsBytes stored;
        const char* text;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"abc", TsBytes().U32(0), "", 4},                          // cleared, buffer kept
        {nullptr, TsBytes().U32(0), nullptr, 0},                   // stays unallocated
        {"abcdefghi", TsBytes().U32(3).Str("xy").U8(0), "xy", 10}, // fits: capacity kept
        {"a", TsBytes().U32(6).Str("hello").U8(0), "hello", 6},    // grows to exactly N
        {nullptr, TsBytes().U32(5).Str("ab").U8(0).Str("cd"), "ab", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TsHex(c.stored));
        KvString s(c.before);
        KvBinaryReader r(c.stored.Data(), c.stored.Size());
        ReadKvString(r, s);
        EXPECT_TRUE(r.Ok());
        // The reader must consume all N bytes, even those behind an early terminator as in the
        // last row, or the next value in the stream would be read from the wrong place.
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(TsText(s, "<null>"), c.text ? c.text : "<null>");
        EXPECT_EQ(s.Capacity(), c.capacity);
    }
}

TEST(KvString, RoundTripKeepsTextAndCapacity) {
    KvString original("a longer name");
    // Leaves slack on purpose: the buffer keeps the 14 bytes of the first text, and the read below
    // must bring back 14 rather than the 6 that "short" needs.
    original = "short";
    KvBinaryWriter w;
    WriteKvString(w, original);
    WriteKvString(w, KvString(nullptr));
    KvBinaryReader r(w.Data(), w.Size());
    KvString first;
    // Starts out allocated, so reading a stored count of 0 empties it but doesn't free it.
    KvString second("x");
    ReadKvString(r, first);
    ReadKvString(r, second);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(TsText(first, "<null>"), "short");
    EXPECT_EQ(first.Capacity(), original.Capacity());
    EXPECT_EQ(TsText(second, "<null>"), ""); // a stored unallocated string clears an allocated one
}

// Three stored bytes without a zero need a fourth for the terminator. The string is then written
// back with count 4, so its stored form differs from the one read.
TEST(KvString, StoredBytesWithoutTerminatorAreAllText) {
    TsBytes stored = TsBytes().U32(3).Str("abc");
    KvString s;
    KvBinaryReader r(stored.Data(), stored.Size());
    ReadKvString(r, s);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(TsText(s, "<null>"), "abc");
    EXPECT_EQ(s.Capacity(), 4u);
    EXPECT_EQ(TsHex(StringBytes(s)), TsHex(TsBytes().U32(4).Str("abc").U8(0)));

    // Into a buffer with room for the terminator the capacity stays.
    KvString roomy("0123456789");
    KvBinaryReader again(stored.Data(), stored.Size());
    // Needs 4 bytes and has 11, so nothing is allocated.
    ReadKvString(again, roomy);
    EXPECT_EQ(TsText(roomy, "<null>"), "abc");
    EXPECT_EQ(roomy.Capacity(), 11u);
}

TEST(KvString, ImplausibleCountFailsTheReadCleanly) {
    // All the announced bytes are really present, so only the cap can refuse this count. The other
    // rows fail because bytes are missing.
    std::vector<uint8_t> huge = TsBytes().U32(kMaxStoredStringBytes + 1).Bytes();
    huge.resize(huge.size() + kMaxStoredStringBytes + 1, 'x');
    struct Case {
        const char* name;
        std::vector<uint8_t> stored;
    };
    const Case cases[] = {
        {"count over bytes left", TsBytes().U32(100).Str("abc").U8(0)},
        {"count near 4 GiB", TsBytes().U32(0xFFFFFFF0u).Str("abc")},
        {"count over the cap", huge},
        {"count cut short", TsBytes{0x04, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsLogCapture log;
        // Eight characters and a terminator make the capacity of 9 expected below: a failed read
        // empties the text but keeps the buffer.
        KvString s("previous");
        KvBinaryReader r(c.stored.data(), c.stored.size(), "save.sav");
        ReadKvString(r, s);
        EXPECT_TRUE(r.Failed());
        EXPECT_EQ(TsText(s, "<null>"), "");
        EXPECT_EQ(s.Capacity(), 9u);
        // One message per failure, whichever step of the read found it.
        ASSERT_EQ(log.Messages().size(), 1u);
        // The offset is taken from the reader itself, because the rows fail at different places.
        EXPECT_EQ(log.Messages()[0], "KvBinaryReader: damaged KvString in [save.sav] at offset " +
                                         std::to_string(r.Position()) + "\n");
    }
}

// The cap counts buffer bytes including the terminator, so the longest text accepted with one is a
// byte shorter.
TEST(KvString, CountAtTheCapIsAccepted) {
    std::vector<uint8_t> stored = TsBytes().U32(kMaxStoredStringBytes).Bytes();
    stored.resize(stored.size() + kMaxStoredStringBytes, 'y');
    // Overwrites the last filler byte with the terminator. Without it all the bytes would be text
    // and the buffer would need one more.
    stored.back() = 0;
    KvString s;
    KvBinaryReader r(stored.data(), stored.size());
    ReadKvString(r, s);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(s.Length(), kMaxStoredStringBytes - 1);
}

TEST(KvString, AppendReallocatesToExactlyTheTotal) {
    KvString abc("abc");
    // 3 + 1 + 1 = 5 bytes don't fit into 4, and growth goes to exactly 5, with no reserve for
    // later appends.
    abc += "d";
    EXPECT_EQ(TsText(abc, "<null>"), "abcd");
    EXPECT_EQ(abc.Capacity(), 5u);

    KvString roomy("123456789");
    roomy = "abc";
    // Kept to prove that the append works in the same buffer: 3 + 3 + 1 = 7 is below the capacity
    // of 10.
    const char* buffer = roomy.Chars();
    roomy.AppendChars("def");
    EXPECT_EQ(TsText(roomy, "<null>"), "abcdef");
    EXPECT_EQ(roomy.Capacity(), 10u);
    EXPECT_EQ(roomy.Chars(), buffer); // in place

    KvString full("123456789");
    full = "abc";
    full.AppendChars("defghi"); // total exactly the capacity: still a new buffer
    EXPECT_EQ(TsText(full, "<null>"), "abcdefghi");
    EXPECT_EQ(full.Capacity(), 10u);

    KvString unchanged("abc");
    // Adding an empty, null or unallocated text must not touch the buffer.
    unchanged += "";
    unchanged += static_cast<const char*>(nullptr);
    unchanged += KvString(nullptr);
    EXPECT_EQ(unchanged.Capacity(), 4u);

    KvString fromNothing;
    fromNothing += KvString("xy");
    EXPECT_EQ(TsText(fromNothing, "<null>"), "xy");
    EXPECT_EQ(fromNothing.Capacity(), 3u);

    KvString twice("ab");
    // The source is the very buffer being replaced, so it has to be copied before it is freed.
    twice += twice;
    EXPECT_EQ(TsText(twice, "<null>"), "abab");
}

// A copy, a sum or a moved string gets length + 1 even if its source has room to spare. Here the
// source holds "ab" in 12 bytes.
TEST(KvString, CopiesAndConcatenationsCarryNoSlack) {
    KvString slack("a long text");
    slack = "ab";
    // The move stands last because braced initializers are evaluated in order, and the rows before
    // it still read `slack`.
    const KvString copies[] = {
        KvString(slack), slack + "c", "c" + slack, slack + KvString("cd"), KvString(std::move(slack)),
    };
    for (const KvString& c : copies) {
        SCOPED_TRACE(TsText(c, "<null>"));
        EXPECT_EQ(c.Capacity(), c.Length() + 1);
    }
    EXPECT_EQ(TsText(copies[1], "<null>"), "abc");
    EXPECT_EQ(TsText(copies[2], "<null>"), "cab");
    EXPECT_EQ(TsText(copies[3], "<null>"), "abcd");
    EXPECT_EQ(TsText(copies[4], "<null>"), "ab");

    KvString assigned("0123456789");
    assigned = KvString("xyz"); // same as a copy assignment: the larger buffer stays
    EXPECT_EQ(TsText(assigned, "<null>"), "xyz");
    EXPECT_EQ(assigned.Capacity(), 11u);
}

// Follows one string through a chain of changes, so each capacity expected below depends on the
// steps before it.
TEST(KvString, SetCharsReusesABufferThatFits) {
    KvString s("abcdef");
    s.SetChars(s.Chars() + 2); // text inside its own buffer
    EXPECT_EQ(TsText(s, "<null>"), "cdef");
    EXPECT_EQ(s.Capacity(), 7u);
    s.AssignChars(s.Chars());
    EXPECT_EQ(TsText(s, "<null>"), "cdef");
    // Makes the copy assignment see its own object as the source, which it must leave unchanged.
    const KvString& alias = s;
    s = alias;
    EXPECT_EQ(s.Capacity(), 7u);
    s.SetChars("0123456789");
    EXPECT_EQ(s.Capacity(), 11u);
    s.Clear();
    EXPECT_EQ(TsText(s, "<null>"), "");
    EXPECT_EQ(s.Capacity(), 11u);
    // Replaces the buffer even though the old one was larger, unlike SetChars, which would have
    // reused it.
    s.Allocate(3);
    EXPECT_EQ(TsText(s, "<null>"), "");
    EXPECT_EQ(s.Capacity(), 3u);
    s.SetChars(nullptr);
    EXPECT_FALSE(s.IsAllocated());
    // Clearing must not allocate a buffer for a string that has none.
    s.Clear();
    EXPECT_FALSE(s.IsAllocated());
}

// A part reaching past the end returns the whole text, while a start at or past the end returns an
// empty one. Right(10) belongs to the second kind: 6 - 10 wraps to a huge start. Mid(1,max) would
// sum to 0 in 32 bits and pass for a part that fits.
TEST(KvString, PartsTable) {
    const KvString text("abcdef");
    struct Case {
        const char* name;
        KvString part;
        const char* expected;
    };
    const Case cases[] = {
        {"Mid(2,3)", text.Mid(2, 3), "cde"},
        {"Mid(4,5)", text.Mid(4, 5), "abcdef"},
        {"Mid(6,1)", text.Mid(6, 1), ""},
        {"Mid(0,0)", text.Mid(0, 0), ""},
        {"Mid(0,6)", text.Mid(0, 6), "abcdef"},
        {"Mid(1,max)", text.Mid(1, 0xFFFFFFFFu), "abcdef"},
        {"Left(10)", text.Left(10), "abcdef"},
        {"Left(2)", text.Left(2), "ab"},
        {"Right(2)", text.Right(2), "ef"},
        {"Right(6)", text.Right(6), "abcdef"},
        {"Right(10)", text.Right(10), ""},
        {"Right(0)", text.Right(0), ""},
        {"null Mid", KvString().Mid(0, 1), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TsText(c.part, "<null>"), c.expected ? c.expected : "<null>");
    }
    // Parts are cut from a copy, so the source must be intact after all of them.
    EXPECT_EQ(TsText(text, "<null>"), "abcdef");
}

// The index is absolute: searching "abcabc" from 2 finds 'b' at 4. A start equal to the length is
// allowed and finds nothing.
TEST(KvString, FindCharTable) {
    struct Case {
        const char* text;
        uint32_t start;
        char c;
        bool found;
        uint32_t index;
    };
    const Case cases[] = {
        {"abcabc", 2, 'b', true, 4}, {"abcabc", 0, 'b', true, 1},  {"abcabc", 6, 'b', false, 0},
        {"abcabc", 5, 'c', true, 5}, {"abcabc", 0, 'z', false, 0}, {nullptr, 0, 'a', false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "<null>") + " from " + std::to_string(c.start));
        // A value no row expects, which shows that a miss leaves the output alone.
        uint32_t index = 99;
        EXPECT_EQ(KvString(c.text).FindChar(c.start, c.c, &index), c.found);
        EXPECT_EQ(index, c.found ? c.index : 99u);
    }
}

// The expected buckets are fixed numbers because stored tables depend on them. For the byte 0xFF,
// 2^32 - 1 modulo 300 is 195; read as unsigned, the byte would give 255.
TEST(KvString, HashTable) {
    struct Case {
        const char* text;
        uint32_t buckets;
        uint32_t expected;
    };
    const Case cases[] = {
        {"abc", 300, 282},                                           // 3 * 294
        {"", 300, 0},         {nullptr, 300, 0}, {"\xff", 300, 195}, // 1 * (2^32 - 1): the byte counts as -1
        {"a\xff", 1000, 192},                                        // 2 * 96
        {"abc", 0, 0},                                               // no buckets: no division
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "<null>");
        EXPECT_EQ(KvString(c.text).Hash(c.buckets), c.expected);
    }
}

// A null part counts as empty and matches every allocated text, but an unallocated text matches
// nothing, not even a null part.
TEST(KvString, PrefixSuffixAndContainsTable) {
    struct Case {
        const char* text;
        const char* other;
        bool starts;
        bool ends;
        bool contains;
    };
    const Case cases[] = {
        {"model.pob", "model", true, false, true},
        {"model.pob", "pob", false, true, true},
        {"model.pob", "del", false, false, true},
        {"model.pob", "", true, true, true},
        {"model.pob", nullptr, true, true, true},
        {"ab", "abc", false, false, false},
        {"", "", true, true, true},
        {nullptr, "", false, false, false},
        {nullptr, nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "<null>") + " / " + (c.other ? c.other : "<null>"));
        KvString text(c.text);
        KvString other(c.other);
        // These overloads hand on the other string's pointer, so an unallocated one arrives as
        // null and must give the same result as the raw calls below.
        EXPECT_EQ(text.StartsWith(other), c.starts);
        EXPECT_EQ(text.EndsWith(other), c.ends);
        EXPECT_EQ(text.Contains(other), c.contains);
        EXPECT_EQ(text.StartsWith(c.other), c.starts);
        EXPECT_EQ(text.EndsWith(c.other), c.ends);
        EXPECT_EQ(text.Contains(c.other), c.contains);
    }
}

TEST(KvString, CaseAndReplaceChangeOnlyTheirBytes) {
    // The byte 0xE9 is a letter in some 8-bit code pages but not in ASCII, so both case changes
    // must leave it as it is.
    KvString s("Mixed Case_\xe9.1");
    s.MakeUpper();
    EXPECT_EQ(TsText(s, "<null>"), "MIXED CASE_\xe9.1");
    s.MakeLower();
    EXPECT_EQ(TsText(s, "<null>"), "mixed case_\xe9.1");
    s.ReplaceChar(' ', '_');
    EXPECT_EQ(TsText(s, "<null>"), "mixed_case_\xe9.1");

    KvString none;
    none.MakeUpper();
    none.ReplaceChar('a', 'b');
    EXPECT_FALSE(none.IsAllocated());
}

// The length is kept beside the text: every way of changing the text must leave it true, or
// comparisons, hashing and the binary form go wrong.
TEST(KvString, LengthFollowsEveryChange) {
    // Rebuilds the string from its characters, which measures the length afresh, and compares it
    // with the kept one. The ASSERT leaves only this lambda, before a null pointer could reach
    // std::string.
    auto expectConsistent = [](const KvString& s, const char* what) {
        ASSERT_TRUE(s.IsAllocated()) << what;
        EXPECT_EQ(s.Length(), std::string(s.Chars()).size()) << what;
        EXPECT_TRUE(s == KvString(s.Chars())) << what;
        EXPECT_FALSE(s < KvString(s.Chars()) || s > KvString(s.Chars())) << what;
    };
    KvString s("path\\to\\file");
    // Both backslashes become zeros, and the text ends at the first, so the length drops from 12
    // to 4.
    s.ReplaceChar('\\', '\0');
    expectConsistent(s, "a zero replacing a byte cuts the text");
    EXPECT_EQ(TsText(s, "<null>"), "path");

    KvString twice("ab");
    twice += twice;
    expectConsistent(twice, "appending itself");
    EXPECT_EQ(TsText(twice, "<null>"), "abab");

    KvString mid = KvString("abcdef").Mid(1, 3);
    expectConsistent(mid, "a middle part");
    KvString self("abcdef");
    // The source overlaps the buffer being written, and the length must become 4 although the
    // buffer stays.
    self = self.Chars() + 2;
    expectConsistent(self, "its own tail");
    EXPECT_EQ(TsText(self, "<null>"), "cdef");
    self.Clear();
    expectConsistent(self, "cleared");
    EXPECT_EQ(self.Length(), 0u);

    // Six stored bytes with a zero at offset 2: the length must be 2, not the 5 that the last
    // terminator would suggest.
    const TsBytes stored = TsBytes().U32(6).Str("ab").U8(0).Str("cd").U8(0);
    KvBinaryReader in(stored.Data(), stored.Size());
    KvString read("longer old text");
    ReadKvString(in, read);
    expectConsistent(read, "read with a zero inside the stored bytes");
    EXPECT_EQ(TsText(read, "<null>"), "ab");
}

// Equal lengths but different bytes, and equal prefixes but different lengths.
TEST(KvString, ComparisonsOfNearTexts) {
    struct Case {
        const char* left;
        const char* right;
        bool equal, less;
    } cases[] = {{"soldier_a", "soldier_b", false, true},
                 {"soldier_", "soldier_a", false, true},
                 {"soldier_a", "soldier_", false, false},
                 {"soldier_\xe9", "soldier_z", false, false},
                 {"soldier_a", "soldier_a", true, false}};
    for (const Case& c : cases) {
        const KvString left(c.left), right(c.right);
        EXPECT_EQ(left == right, c.equal) << c.left << " " << c.right;
        EXPECT_EQ(left < right, c.less) << c.left << " " << c.right;
        // Exactly one of equal, less and greater holds for any pair, so the third result follows
        // from the other two.
        EXPECT_EQ(left > right, !c.equal && !c.less) << c.left << " " << c.right;
    }
}

// Unallocated and empty strings both print nothing, so printed output can't tell them apart.
TEST(KvString, PrintWritesOnlyTheText) {
    std::ostringstream out;
    out << KvString("abc") << '|' << KvString() << '|' << KvString("");
    EXPECT_EQ(out.str(), "abc||");
}

} // namespace
