#include "foundation/xml/xml_parser.h"

#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/mapped_file.h"
#include "foundation/xml/xml_attribute_store.h"
#include "foundation/xml/xml_tag.h"
#include "foundation/xml/xml_tag_store.h"
#include "foundation/xml/xml_text_arena.h"

namespace {

constexpr int kXmlEof = std::char_traits<char>::eof();

int32_t gXmlMaxTags = KvXMLParser::kDefaultMaxTags;

// Name characters by byte, one table look-up each on the scanning loops.
enum : uint8_t { kXmlNameStart = 1, kXmlNamePart = 2 };

struct KvXmlCharClasses {
    uint8_t mClass[256] = {};
    constexpr KvXmlCharClasses() {
        for (int c = 0; c < 256; ++c) {
            const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            uint8_t bits = 0;
            if (alnum || c == '_' || c == ':') {
                bits |= kXmlNameStart;
            }
            if (alnum || c == '.' || c == '-' || c == '_' || c == ':') {
                bits |= kXmlNamePart;
            }
            mClass[c] = bits;
        }
    }
};

constexpr KvXmlCharClasses kXmlCharClasses;

bool XmlCharIs(int c, uint8_t bits) {
    return c >= 0 && (kXmlCharClasses.mClass[c] & bits) != 0;
}

bool IsXmlNameStart(int c) {
    return XmlCharIs(c, kXmlNameStart);
}

// The byte tests of the scanning loops, on a byte that exists: no end-of-input case to rule out.
// A blank is one shift and test, no table.
[[gnu::always_inline]] inline bool XmlByteIsBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((0x100002600ull >> u) & 1) != 0;
}

[[gnu::always_inline]] inline bool XmlByteIs(char c, uint8_t bits) {
    return (kXmlCharClasses.mClass[static_cast<unsigned char>(c)] & bits) != 0;
}

// The scanning loops test one byte after another, each test a branch that predicts well: the
// next scan starts where this one ends, and a branch lets it start before the bytes are in, where
// a test of many bytes at once would hold it up until they are. Where the input has room for a
// whole run of kXmlScanRun bytes, the run is tested without a bounds check each.
constexpr ptrdiff_t kXmlScanRun = 8;

// The first byte in [p, limit) that is not blank, or limit.
[[gnu::always_inline]] inline const char* XmlSkipBlanks(const char* p, const char* limit) {
    while (limit - p >= kXmlScanRun) {
#pragma GCC unroll 8
        for (ptrdiff_t i = 0; i < kXmlScanRun; ++i) {
            if (!XmlByteIsBlank(p[i])) {
                return p + i;
            }
        }
        p += kXmlScanRun;
    }
    while (p < limit && XmlByteIsBlank(*p)) {
        ++p;
    }
    return p;
}

// The first byte in [p, limit) that cannot be part of a name, or limit.
[[gnu::always_inline]] inline const char* XmlSkipNameParts(const char* p, const char* limit) {
    while (limit - p >= kXmlScanRun) {
#pragma GCC unroll 8
        for (ptrdiff_t i = 0; i < kXmlScanRun; ++i) {
            if (!XmlByteIs(p[i], kXmlNamePart)) {
                return p + i;
            }
        }
        p += kXmlScanRun;
    }
    while (p < limit && XmlByteIs(*p, kXmlNamePart)) {
        ++p;
    }
    return p;
}

// Whether the n bytes at a and b are the same, compared a word at a time instead of through a
// call; both must be readable for n rounded up to a multiple of eight.
[[gnu::always_inline]] inline bool XmlSameBytesPadded(const char* a, const char* b, size_t n) {
    while (n >= 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
            return false;
        }
        a += 8;
        b += 8;
        n -= 8;
    }
    if (n == 0) {
        return true;
    }
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return ((x ^ y) & ((uint64_t{1} << (8 * n)) - 1)) == 0;
}

// The searches below take eight bytes at a time where the input has that many left, then one:
// texts are short, and a call to memchr costs more than such a search. (Sixteen at a time, with
// SSE2, took fewer instructions but ran slower.)

// Finds the first `stop` byte in [p, limit); `entities` tells whether an "&" comes before it (or
// before limit, when there is none). Returns limit when there is none.
[[gnu::always_inline]] inline const char* XmlFindStop(const char* p, const char* limit, char stop,
                                                      bool& entities) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const uint64_t stops = kOnes * static_cast<unsigned char>(stop);
    const uint64_t ampersands = kOnes * static_cast<unsigned char>('&');
    while (limit - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t s = word ^ stops;
        const uint64_t a = word ^ ampersands;
        // The lowest flagged byte of each is exact: the first stop and the first "&".
        const uint64_t atStop = (s - kOnes) & ~s & kHighs;
        const uint64_t atAmpersand = (a - kOnes) & ~a & kHighs;
        if (atStop) {
            entities |= atAmpersand != 0 && __builtin_ctzll(atAmpersand) < __builtin_ctzll(atStop);
            return p + __builtin_ctzll(atStop) / 8;
        }
        entities |= atAmpersand != 0;
        p += 8;
    }
    while (p < limit && *p != stop) {
        entities |= *p == '&';
        ++p;
    }
    return p;
}

// The first `a` or `b` byte in [p, limit), or limit.
[[gnu::always_inline]] inline const char* XmlFindEither(const char* p, const char* limit, char a, char b) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const uint64_t as = kOnes * static_cast<unsigned char>(a);
    const uint64_t bs = kOnes * static_cast<unsigned char>(b);
    while (limit - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t x = word ^ as;
        const uint64_t y = word ^ bs;
        // The lowest flagged byte of either is exact, so the lowest of both is the first match.
        const uint64_t at = ((x - kOnes) & ~x & kHighs) | ((y - kOnes) & ~y & kHighs);
        if (at) {
            return p + __builtin_ctzll(at) / 8;
        }
        p += 8;
    }
    while (p < limit && *p != a && *p != b) {
        ++p;
    }
    return p;
}

// The first "&" in [p, limit), or limit; a long run goes to memchr.
[[gnu::always_inline]] inline const char* XmlFindAmpersand(const char* p, const char* limit) {
    constexpr ptrdiff_t kShortRun = 64;
    if (limit - p > kShortRun) {
        const void* found = std::memchr(p, '&', static_cast<size_t>(limit - p));
        return found ? static_cast<const char*>(found) : limit;
    }
    return XmlFindEither(p, limit, '&', '&');
}

// The length of the entity at p (an "&" with `left` bytes from it on) and its character in
// `value`; 0 when none of the four starts there. Their second bytes differ, so one test picks.
[[gnu::always_inline]] inline size_t XmlEntityAt(const char* p, size_t left, char& value) {
    if (left < 4) {
        return 0;
    }
    switch (p[1]) {
    case 'a':
        value = '&';
        return left >= 5 && p[2] == 'm' && p[3] == 'p' && p[4] == ';' ? 5 : 0;
    case 'l':
        value = '<';
        return p[2] == 't' && p[3] == ';' ? 4 : 0;
    case 'g':
        value = '>';
        return p[2] == 't' && p[3] == ';' ? 4 : 0;
    case 'q':
        value = '"';
        return left >= 6 && p[2] == 'u' && p[3] == 'o' && p[4] == 't' && p[5] == ';' ? 6 : 0;
    default:
        return 0;
    }
}

// Decodes [in, end), which starts at an "&" or is empty, to out and terminates it; out may lie
// in the input as long as it is not ahead of it (the output never passes the input). Between
// ampersands the bytes move as whole runs, a short run byte by byte from the front. Returns the
// end of the output.
char* XmlDecodeFromAmpersand(char* out, const char* in, const char* end) {
    while (in < end) {
        char value = '&';
        const size_t matched = XmlEntityAt(in, static_cast<size_t>(end - in), value);
        *out++ = matched ? value : '&';
        in += matched ? matched : 1;
        const char* next = XmlFindAmpersand(in, end);
        const size_t run = static_cast<size_t>(next - in);
        if (run <= 16) {
            for (size_t i = 0; i < run; ++i) {
                out[i] = in[i];
            }
        } else {
            std::memmove(out, in, run);
        }
        out += run;
        in = next;
    }
    *out = '\0';
    return out;
}

} // namespace

size_t DecodeXMLEntities(char* text, size_t length) {
    const char* const end = text + length;
    const char* first = XmlFindAmpersand(text, end);
    if (first == end) {
        return length;
    }
    const size_t before = static_cast<size_t>(first - text);
    return static_cast<size_t>(XmlDecodeFromAmpersand(text + before, first, end) - text);
}

int32_t KvXMLParser::SetMaxTags(int32_t maxTags) {
    const int32_t previous = gXmlMaxTags;
    gXmlMaxTags = maxTags < 1 ? 1 : maxTags;
    return previous;
}

KvXMLParser::KvXMLParser() = default;

KvXMLParser::~KvXMLParser() = default;

int KvXMLParser::Get() {
    return mPos < mEnd ? static_cast<unsigned char>(*mPos++) : kXmlEof;
}

void KvXMLParser::RaiseSyntaxError() {
    if (!mError) {
        mError = 1;
        mErrorText = "XML Parse Error - syntax error";
    }
}

void KvXMLParser::RaiseEndOfFileError() {
    if (!mError) {
        mError = 1;
        mErrorText = "XML Parse Error - unexpected end of file";
    }
}

// The small steps below run once per token; as calls they cost a tenth of the parse.
[[gnu::always_inline]] inline void KvXMLParser::SetToken(int32_t kind, const char* text, size_t length) {
    mTokenKind = kind;
    mToken.mText = text;
    mToken.mLength = length;
    mToken.mEntities = false;
}

void KvXMLParser::TokenTooLong() {
    KvLog("KvXMLParser: token longer than ", kMaxTokenLength, " characters");
    SetToken(kTokenError, "", 0);
}

[[gnu::always_inline]] inline void KvXMLParser::NextToken(bool content) {
    const char* p = XmlSkipBlanks(mPos, mEnd);
    mPos = p;
    if (p == mEnd) {
        SetToken(kTokenEnd, "", 0);
        return;
    }
    const int c = static_cast<unsigned char>(*p);
    // The common tokens are tested one by one before the rest: as one switch they would be an
    // indirect jump each token, which predicts poorly.
    if (c == '<') {
        ++mPos;
        ReadMarkup();
        return;
    }
    if (content) {
        // Text is taken as it stands: read as tokens, a leading quote or apostrophe would be
        // dropped or run on to the next one in the file, and a leading "/" would be an error,
        // so values the writer wrote could not be read back.
        ReadText();
        return;
    }
    if (IsXmlNameStart(c)) {
        ReadName();
        return;
    }
    if (c == '>') {
        ++mPos;
        SetToken(kTokenClose, ">", 1);
        return;
    }
    NextRareToken(c);
}

void KvXMLParser::NextRareToken(int c) {
    switch (c) {
    case '"':
    case '\'':
        ++mPos;
        ReadQuoted(c);
        return;
    case '=':
        ++mPos;
        SetToken(kTokenEquals, "=", 1);
        return;
    case '/':
        ++mPos;
        if (mPos < mEnd && *mPos == '>') {
            ++mPos;
            SetToken(kTokenEmptyClose, "/>", 2);
        } else {
            SetToken(kTokenError, "", 0);
        }
        return;
    default:
        SetToken(kTokenNone, "", 0);
    }
}

[[gnu::always_inline]] inline void KvXMLParser::ReadName() {
    const char* begin = mPos;
    const char* p = XmlSkipNameParts(begin + 1, mEnd);
    mPos = p;
    const size_t length = static_cast<size_t>(p - begin);
    if (length > kMaxTokenLength) {
        TokenTooLong();
        return;
    }
    SetToken(kTokenName, begin, length);
}

// After "<".
[[gnu::always_inline]] inline void KvXMLParser::ReadMarkup() {
    const int c = mPos < mEnd ? static_cast<unsigned char>(*mPos) : kXmlEof;
    if (c == '/') {
        ++mPos;
        SetToken(kTokenEndTag, "</", 2);
        return;
    }
    if (c != '!') {
        SetToken(kTokenStartTag, "<", 1);
        return;
    }
    ++mPos;
    SetToken(kTokenNone, "", 0);
    if (Get() != '-') {
        mTokenKind = kTokenDeclaration;
    } else if (Get() == '-') {
        ReadComment();
    }
}

// Quoted texts are short: one pass over the bytes finds the closing quote and any "&" quicker
// than two searches would. No further than one byte past the longest token is looked at.
void KvXMLParser::ReadQuoted(int quote) {
    const char* begin = mPos;
    const size_t left = static_cast<size_t>(mEnd - mPos);
    const char* limit = begin + (left > kMaxTokenLength ? kMaxTokenLength + 1 : left);
    const char* close = begin;
    bool entities = false;
    while (close < limit && *close != quote) {
        entities |= *close == '&';
        ++close;
    }
    if (close == limit) {
        if (left > kMaxTokenLength) {
            mPos = begin + kMaxTokenLength;
            TokenTooLong();
            return;
        }
        // Without this the search for the closing quote would run past the end forever.
        KvLog("KvXMLParser: quoted text not closed before the end of the input");
        mPos = mEnd;
        SetToken(kTokenError, "", 0);
        return;
    }
    mPos = close + 1;
    SetToken(kTokenQuoted, begin, static_cast<size_t>(close - begin));
    mToken.mEntities = entities;
}

void KvXMLParser::ReadComment() {
    // Nobody reads a comment's text, so it is not kept and a comment has no length limit. A
    // hyphen takes the byte after it along, whatever it is.
    const char* p = mPos;
    const char* const end = mEnd;
    for (;;) {
        p = XmlFindEither(p, end, '-', '<');
        if (p == end || *p == '<') {
            mPos = p == end ? end : p + 1;
            mTokenKind = kTokenError;
            return;
        }
        if (++p == end) {
            mPos = end;
            mTokenKind = kTokenError;
            return;
        }
        if (*p++ == '-') {
            const bool closed = p < end && *p == '>';
            mPos = p < end ? p + 1 : end;
            mTokenKind = closed ? kTokenComment : kTokenError;
            return;
        }
    }
}

// The token before a run in content never has a text of its own (only a declaration or a
// broken comment opener reach here), so the run starts afresh. Most runs are short values, which
// one pass over their bytes finds quicker than a call to memchr; long ones go to memchr.
void KvXMLParser::ReadText() {
    constexpr size_t kShortRun = 64;
    const char* begin = mPos;
    const size_t left = static_cast<size_t>(mEnd - mPos);
    const char* shortEnd = begin + (left < kShortRun ? left : kShortRun);
    bool entities = false;
    const char* p = XmlFindStop(begin, shortEnd, '<', entities);
    const char* open =
        p < shortEnd ? p : static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(mEnd - p)));
    const size_t length = open ? static_cast<size_t>(open - begin) : left;
    if (length > kMaxTextLength) {
        mPos = begin + kMaxTextLength;
        KvLog("KvXMLParser: text longer than ", kMaxTextLength, " characters");
        SetToken(kTokenError, "", 0);
        return;
    }
    if (!open) {
        mPos = mEnd;
        SetToken(kTokenEnd, "", 0);
        return;
    }
    mPos = open;
    SetToken(kTokenText, begin, length);
    mToken.mEntities =
        entities ||
        (open > shortEnd && std::memchr(shortEnd, '&', static_cast<size_t>(open - shortEnd)) != nullptr);
}

// Most texts are short: a fixed 16- or 64-byte copy (the bytes past the text are overwritten by
// the next text or never read) is cheaper than a call to memcpy. A text with entities is
// decoded as it is copied.
[[gnu::always_inline]] inline void KvXMLParser::Keep(const Token& token, KvString& s, bool borrower) {
    constexpr size_t kShortCopy = 16;
    constexpr size_t kMediumCopy = 64;
    const size_t length = token.mLength;
    const auto lend = [&](const char* kept, size_t keptLength) {
        if (borrower) {
            KvXMLTextArena::LendToBorrower(s, kept, static_cast<uint32_t>(keptLength));
        } else {
            KvXMLTextArena::Lend(s, kept, static_cast<uint32_t>(keptLength));
        }
    };
    if (length == 0) {
        lend("", 0);
        return;
    }
    if (token.mEntities) {
        char* text = mTexts->Allocate(length + 1);
        const char* first = XmlFindAmpersand(token.mText, token.mText + length);
        const size_t before = static_cast<size_t>(first - token.mText);
        std::memcpy(text, token.mText, before);
        lend(text,
             static_cast<size_t>(XmlDecodeFromAmpersand(text + before, first, token.mText + length) - text));
        return;
    }
    const auto at = reinterpret_cast<uintptr_t>(token.mText);
    char* text;
    if (length < kMediumCopy && at >= reinterpret_cast<uintptr_t>(mBegin) &&
        at + kMediumCopy <= reinterpret_cast<uintptr_t>(mEnd)) {
        if (length < kShortCopy) {
            text = mTexts->AllocatePadded(length + 1, kShortCopy);
            std::memcpy(text, token.mText, kShortCopy);
        } else {
            text = mTexts->AllocatePadded(length + 1, kMediumCopy);
            std::memcpy(text, token.mText, kMediumCopy);
        }
    } else if (length < kShortCopy && at >= reinterpret_cast<uintptr_t>(mBegin) &&
               at + kShortCopy <= reinterpret_cast<uintptr_t>(mEnd)) {
        text = mTexts->AllocatePadded(length + 1, kShortCopy);
        std::memcpy(text, token.mText, kShortCopy);
    } else {
        text = mTexts->Allocate(length + 1);
        std::memcpy(text, token.mText, length);
    }
    text[length] = '\0';
    lend(text, length);
}

// A document uses few names, again and again: a small table of the last ones found saves most
// look-ups in the store of all names.
[[gnu::always_inline]] inline const char* KvXMLParser::KeepTagName(const char* text, size_t length) {
    uint64_t word = 0;
    if (mEnd - text >= 8) {
        std::memcpy(&word, text, 8);
        if (length < 8) {
            word &= (uint64_t{1} << (8 * length)) - 1;
        }
    } else {
        for (size_t i = 0; i < length && i < 8; ++i) {
            word |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
        }
    }
    NameSlot& slot = mNames[((word ^ length) * 0x9E3779B97F4A7C15ull) >> (64 - kNameSlotBits)];
    // Kept names are readable for eight bytes past their end, so a longer one is compared a word
    // at a time where the input has room for that too.
    if (slot.mKept && slot.mLength == length && slot.mWord == word &&
        (length <= 8 || (static_cast<size_t>(mEnd - text) >= length + 8
                             ? XmlSameBytesPadded(slot.mKept + 8, text + 8, length - 8)
                             : std::memcmp(slot.mKept + 8, text + 8, length - 8) == 0))) {
        return slot.mKept;
    }
    const char* kept = KvXMLTextArena::KeepName(text, length);
    if (kept) {
        slot = NameSlot{word, kept, length};
    }
    return kept;
}

// As NewXMLTag without a name: the caller names it.
[[gnu::always_inline]] inline KvXMLTag* KvXMLParser::NewTag() {
    // The pool's free tags first; then the store's, and when the store has no memory the pool
    // grows by a block of its own.
    if (!mPool->HasFree()) {
        if (KvXMLTag* tag = mTagStore->NewTag(*mPool)) {
            return tag;
        }
    }
    KvXMLTag* tag = mPool->Get();
    tag->Reset();
    return tag;
}

[[gnu::always_inline]] inline bool KvXMLParser::Expect(int32_t kind, bool contentNext) {
    if (mTokenKind != kind) {
        RaiseSyntaxError();
        return false;
    }
    NextToken(contentNext);
    if (mTokenKind == kTokenError) {
        RaiseSyntaxError();
        return false;
    }
    return true;
}

// The common form after an attribute's name: blanks, "=", blanks and a closed quoted text, read
// at once instead of token by token. False, with nothing taken, for anything else: the tokens
// then take it as they always have.
[[gnu::always_inline]] inline bool KvXMLParser::ReadAttributeValue(Token& value) {
    // The writer's own ' = "' is one compare.
    constexpr uint32_t kSpacedEquals = ' ' | '=' << 8 | ' ' << 16 | uint32_t{'"'} << 24;
    const char* p = mPos;
    uint32_t spaced = 0;
    if (mEnd - p >= 4) {
        std::memcpy(&spaced, p, 4);
    }
    if (spaced == kSpacedEquals) {
        p += 3;
    } else {
        p = XmlSkipBlanks(p, mEnd);
        if (p == mEnd || *p != '=') {
            return false;
        }
        ++p;
        p = XmlSkipBlanks(p, mEnd);
        if (p == mEnd || (*p != '"' && *p != '\'')) {
            return false;
        }
    }
    const char quote = *p++;
    const size_t left = static_cast<size_t>(mEnd - p);
    const char* limit = p + (left > kMaxTokenLength ? kMaxTokenLength + 1 : left);
    bool entities = false;
    const char* close = XmlFindStop(p, limit, quote, entities);
    if (close == limit) {
        return false;
    }
    value.mText = p;
    value.mLength = static_cast<size_t>(close - p);
    value.mEntities = entities;
    mPos = close + 1;
    return true;
}

// Whole attributes of that form, as many as follow, read straight from the input into the
// pending ones; stops, with nothing taken, before anything else or at the most one tag may have.
// Returns the first byte that is not blank from where it stopped.
[[gnu::always_inline]] inline const char* KvXMLParser::ReadAttributes() {
    while (mPendingCount < static_cast<size_t>(kMaxAttributes)) {
        const char* p = XmlSkipBlanks(mPos, mEnd);
        if (p == mEnd || !IsXmlNameStart(static_cast<unsigned char>(*p))) {
            return p;
        }
        const char* name = p++;
        p = XmlSkipNameParts(p, mEnd);
        const size_t length = static_cast<size_t>(p - name);
        if (length > kMaxTokenLength) {
            return name;
        }
        const char* before = mPos;
        mPos = p;
        if (mPendingCount == mPendingCapacity) {
            GrowPending();
        }
        // Read into the next slot, which counts only once the value is there.
        PendingAttribute& pending = mPending[mPendingCount];
        if (!ReadAttributeValue(pending.mValue)) {
            mPos = before;
            return name;
        }
        pending.mName = Token{name, length, false};
        pending.mHasValue = true;
        ++mPendingCount;
    }
    return XmlSkipBlanks(mPos, mEnd);
}

// Collected first and stored at once, so the tag's storage grows once; false when the start
// tag ended in an error (the attributes read so far are kept, as they stood).
bool KvXMLParser::ParseAttributes(KvXMLTag* tag) {
    while (!mError && mTokenKind != kTokenClose && mTokenKind != kTokenEmptyClose) {
        if (mPendingCount == static_cast<size_t>(kMaxAttributes)) {
            CommitAttributes(tag, mPendingCount);
            KvLog("KvXMLParser: more than ", kMaxAttributes, " attributes in one element");
            RaiseSyntaxError();
            return false;
        }
        if (mPendingCount == mPendingCapacity) {
            GrowPending();
        }
        PendingAttribute& pending = mPending[mPendingCount++];
        pending = PendingAttribute{};
        pending.mName = mToken;
        if (mTokenKind == kTokenName && ReadAttributeValue(pending.mValue)) {
            pending.mHasValue = true;
            ReadAttributes();
            NextToken();
            continue;
        }
        NextToken();
        if (!Expect(kTokenEquals)) {
            CommitAttributes(tag, mPendingCount);
            return false;
        }
        mPending[mPendingCount - 1].mValue = mToken;
        mPending[mPendingCount - 1].mHasValue = true;
        ReadAttributes();
        NextToken();
    }
    CommitAttributes(tag, mPendingCount);
    return !mError;
}

void KvXMLParser::GrowPending() {
    const size_t capacity = mPendingCapacity ? mPendingCapacity * 2 : 16;
    auto grown = std::make_unique<PendingAttribute[]>(capacity);
    for (size_t i = 0; i < mPendingCount; ++i) {
        grown[i] = mPending[i];
    }
    mPending = std::move(grown);
    mPendingCapacity = capacity;
}

[[gnu::always_inline]] inline void KvXMLParser::CommitAttributes(KvXMLTag* tag, size_t count) {
    if (count == 0) {
        return;
    }
    KvXMLAttribute* attributes = mAttributeStore->Allocate(static_cast<int32_t>(count));
    tag->mAttributes.UseLentStorage(attributes, static_cast<int32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        KvXMLAttribute& attribute = attributes[i];
        // The store lent them empty texts.
        Keep(mPending[i].mName, attribute.mName, true);
        if (mPending[i].mHasValue) {
            Keep(mPending[i].mValue, attribute.mValue, true);
        }
    }
}

// The common end tag after "</": blanks, a name (most often that of the start tag, which is
// compared instead of scanned), blanks and ">", taken at once. False, with
// nothing taken, for anything else, which the tokens then take as they always have.
[[gnu::always_inline]] inline bool KvXMLParser::ReadEndTag(const KvString& startName) {
    const char* p = XmlSkipBlanks(mPos, mEnd);
    const size_t expected = startName.Length();
    const size_t left = static_cast<size_t>(mEnd - p);
    // A lent name is a kept one, readable past its end (see KeepTagName).
    if (expected > 0 && left > expected &&
        (KvXMLTextArena::IsLent(startName) && left >= expected + 8
             ? XmlSameBytesPadded(p, startName.Chars(), expected)
             : std::memcmp(p, startName.Chars(), expected) == 0) &&
        !XmlByteIs(p[expected], kXmlNamePart)) {
        // The start tag's name, a name itself: the scan below would end at the same byte.
        p += expected;
    } else {
        if (p == mEnd || !IsXmlNameStart(static_cast<unsigned char>(*p))) {
            return false;
        }
        const char* name = p++;
        p = XmlSkipNameParts(p, mEnd);
        if (static_cast<size_t>(p - name) > kMaxTokenLength) {
            return false;
        }
    }
    p = XmlSkipBlanks(p, mEnd);
    if (p == mEnd || *p != '>') {
        return false;
    }
    mPos = p + 1;
    NextToken(true);
    if (mTokenKind == kTokenError) {
        RaiseSyntaxError();
    }
    return true;
}

void KvXMLParser::ParseElement(KvXMLTag* tag, int32_t depth) {
    if (depth > kMaxDepth) {
        KvLog("KvXMLParser: elements nested deeper than ", kMaxDepth, " levels");
        RaiseSyntaxError();
        return;
    }
    if (mTokenKind != kTokenStartTag) {
        RaiseSyntaxError();
        return;
    }
    // The name nearly always follows the "<" at once: it is read here, as the token reader would.
    size_t nameLength = 0;
    if (mPos < mEnd && XmlByteIs(*mPos, kXmlNameStart) &&
        (nameLength = static_cast<size_t>(XmlSkipNameParts(mPos + 1, mEnd) - mPos)) <= kMaxTokenLength) {
        SetToken(kTokenName, mPos, nameLength);
        mPos += nameLength;
    } else {
        NextToken();
        if (mTokenKind != kTokenName) {
            RaiseSyntaxError();
            return;
        }
    }
    if (mStopTag && mToken.mLength == mStopTagLength &&
        std::memcmp(mToken.mText, mStopTag, mStopTagLength) == 0) {
        mStop = 1;
        mDiscard = 1;
        return;
    }
    if (const char* name = KeepTagName(mToken.mText, mToken.mLength)) {
        KvXMLTextArena::Lend(tag->mName, name, static_cast<uint32_t>(mToken.mLength));
    } else {
        Keep(mToken, tag->mName, false);
        tag->mName = KvString(tag->mName.Chars());
    }
    mPendingCount = 0;
    // Most start tags end right after their attributes, in ">" or "/>", which is taken here;
    // anything else goes through the tokens.
    const char* close = ReadAttributes();
    if (close < mEnd && (*close == '>' || (*close == '/' && close + 1 < mEnd && close[1] == '>'))) {
        CommitAttributes(tag, mPendingCount);
        const bool empty = *close == '/';
        mPos = close + (empty ? 2 : 1);
        NextToken(true);
        if (mTokenKind == kTokenError) {
            RaiseSyntaxError();
            return;
        }
        if (empty) {
            return;
        }
    } else {
        if (mPendingCount == 0) {
            if (!Expect(kTokenName)) {
                return;
            }
        } else {
            // As after an attribute in ParseAttributes: that token is not checked for an error.
            NextToken();
        }
        if (!ParseAttributes(tag)) {
            return;
        }
        if (mTokenKind == kTokenEmptyClose) {
            Expect(kTokenEmptyClose, true);
            return;
        }
        if (!Expect(kTokenClose, true)) {
            return;
        }
    }

    // Children, the end tag and texts are tested first and one by one: as one switch on the kind
    // they would be an indirect jump each token, which predicts poorly.
    for (;;) {
        const int32_t kind = mTokenKind;
        if (kind == kTokenStartTag && !mError) {
            if (++mTagCount > gXmlMaxTags) {
                KvLog("KvXMLParser: more than ", gXmlMaxTags, " elements");
                RaiseSyntaxError();
                return;
            }
            KvXMLTag* child = NewTag();
            ParseElement(child, depth + 1);
            if (mDiscard) {
                mDiscard = 0;
                break;
            }
            // As AddChild: a new tag's own sibling link is null, so the last child ends the list.
            if (tag->mFirstChild) {
                tag->mLastChild->mNextSibling = child;
            } else {
                tag->mFirstChild = child;
            }
            tag->mLastChild = child;
            if (mStop) {
                break;
            }
            continue;
        }
        if (kind == kTokenEndTag) {
            break;
        }
        if (mError) {
            return;
        }
        if (kind != kTokenText) {
            if (kind == kTokenComment) {
                NextToken(true);
                continue;
            }
            if (kind == kTokenEnd) {
                RaiseEndOfFileError();
                return;
            }
            if (kind == kTokenError) {
                RaiseSyntaxError();
                return;
            }
            ReadText();
            if (mTokenKind != kTokenText) {
                continue;
            }
        }
        if (mToken.mLength > 0) {
            // A new or reset tag's value is a lent text.
            Keep(mToken, tag->mValue.mText, true);
        }
        // A text runs up to a "<", where the token reader would start markup.
        ++mPos;
        ReadMarkup();
    }
    if (mError || mStop) {
        return;
    }
    if (ReadEndTag(tag->mName)) {
        return;
    }
    if (Expect(kTokenEndTag) && Expect(kTokenName)) {
        Expect(kTokenClose, true);
    }
}

namespace {

// Most bytes a stream that is not in memory may bring; it is read whole before the parse.
constexpr size_t kXmlMaxStreamBytes = size_t{1} << 30;

// Reads the rest of the stream into `copy`; false (logged) when it is implausibly long.
bool ReadXmlStream(std::streambuf& in, std::unique_ptr<char[]>& copy, size_t& size) {
    const std::streamsize hint = in.in_avail();
    size_t capacity = hint > 0 ? static_cast<size_t>(hint) + 1 : 64 * 1024;
    if (capacity > kXmlMaxStreamBytes) {
        capacity = kXmlMaxStreamBytes;
    }
    copy.reset(new char[capacity]);
    size = 0;
    for (;;) {
        if (size == capacity) {
            if (capacity == kXmlMaxStreamBytes) {
                // One byte more tells a stream of exactly the limit from a longer one.
                if (in.sgetc() == kXmlEof) {
                    return true;
                }
                KvLog("KvXMLParser: input longer than ", kXmlMaxStreamBytes, " bytes");
                return false;
            }
            const size_t grown = capacity * 2 < kXmlMaxStreamBytes ? capacity * 2 : kXmlMaxStreamBytes;
            std::unique_ptr<char[]> bigger(new char[grown]);
            std::memcpy(bigger.get(), copy.get(), size);
            copy = std::move(bigger);
            capacity = grown;
        }
        const std::streamsize got =
            in.sgetn(copy.get() + size, static_cast<std::streamsize>(capacity - size));
        if (got <= 0) {
            return true;
        }
        size += static_cast<size_t>(got);
    }
}

} // namespace

bool KvXMLParser::Parse(std::istream& in, const char* stopTag) {
    mError = 0;
    mStop = 0;
    mDiscard = 0;
    mErrorText = "";
    mRoot = nullptr;
    mStopTag = stopTag;
    mStopTagLength = stopTag ? std::strlen(stopTag) : 0;
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) {
        RaiseSyntaxError();
        return false;
    }
    const char* data = nullptr;
    size_t size = 0;
    auto* view = dynamic_cast<KvViewInputStream*>(&in);
    const bool inPlace = view && view->GetUnread(data, size);
    if (!inPlace) {
        if (!ReadXmlStream(*buffer, mCopy, size)) {
            RaiseSyntaxError();
            return false;
        }
        data = mCopy.get();
    }
    if (!data) {
        data = "";
        size = 0;
    }
    mBegin = mPos = data;
    mEnd = data + size;
    mPool = &GetXMLTagPool();
    mTexts = &GetXMLTextArena();
    mAttributeStore = &GetXMLAttributeStore();
    mTagStore = &GetXMLTagStore();
    mTexts->Reserve(size + 64);

    NextToken();
    mTagCount = 1;
    mRoot = NewTag();
    ParseElement(mRoot, 1);
    if (mDiscard) {
        mRoot = nullptr;
    }
    if (inPlace) {
        view->Consume(static_cast<size_t>(mPos - data));
    }
    // Every kept text was copied out: the stream's bytes are not needed any more.
    mCopy.reset();
    mBegin = mPos = mEnd = nullptr;
    return !mError;
}
