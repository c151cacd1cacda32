/*
 * Manages a zero-terminated 8-bit text whose buffer size is itself stored data, so each change
 * follows fixed rules on when a buffer is reused. Assignments end in SetText and appends in
 * AppendText. Both either edit an owned buffer that has room, or fill a new one and only then call
 * Free. The in-place editors first call OwnBuffer, because a borrowed buffer belongs to its
 * lender. The length kept in mLengthBits must match the text, since comparison, hashing and
 * writing rely on it instead of scanning.
 */
#include "foundation/strings/string.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <ostream>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

const KvString kEmptyString("");
const KvString kBlankString(" ");

namespace {

// Borrowed texts are rare and let go rarer still, but strings live on every thread.
std::atomic<uint64_t> gKvStringBorrowsEnded{0};

char KvStringAsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char KvStringAsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

KvString::KvString(const char* text) {
    if (text) {
        SetChars(text);
    }
}

// The new string has no buffer yet, so SetText allocates length + 1. Slack in the source is
// dropped and a borrowed source yields an owned copy.
KvString::KvString(const KvString& other) {
    if (other.mData) {
        SetText(other.mData, other.Length());
    }
}

KvString::KvString(KvString&& other) noexcept {
    if (!other.mData) {
        return;
    }
    // Only an owned buffer without slack can be taken over. A borrowed or roomier source is copied
    // and keeps its text, while a robbed one becomes unallocated.
    if (!other.IsBorrowed() && other.mCapacity == other.Length() + 1) {
        mData = other.mData;
        mCapacity = other.mCapacity;
        mLengthBits = other.mLengthBits;
        other.mData = nullptr;
        other.mCapacity = 0;
        other.mLengthBits = 0;
    } else {
        SetText(other.mData, other.Length());
    }
}

KvString& KvString::operator=(KvString&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    if (other.mData) {
        uint32_t needed = other.Length() + 1;
        // Stealing is limited to the case where a copy would have to allocate exactly this size.
        // With capacity 11 here and "xyz" coming in, 4 bytes fit, so the text is copied and the
        // capacity stays 11.
        if ((!mData || needed > mCapacity) && other.mCapacity == needed && !other.IsBorrowed()) {
            Free();
            mData = other.mData;
            mCapacity = other.mCapacity;
            mLengthBits = other.mLengthBits;
            other.mData = nullptr;
            other.mCapacity = 0;
            other.mLengthBits = 0;
            return *this;
        }
        SetText(other.mData, other.Length());
        return *this;
    }
    Free();
    return *this;
}

KvString& KvString::AssignChars(const char* text) {
    // Being given its own text is no change, so a borrowed buffer stays borrowed. A pointer
    // further into the buffer does go on to SetChars.
    if (text != mData) {
        SetChars(text);
    }
    return *this;
}

KvString& KvString::AssignString(const KvString& other) {
    if (this != &other) {
        if (other.mData) {
            SetText(other.mData, other.Length());
        } else {
            Free();
        }
    }
    return *this;
}

void KvString::SetChars(const char* text) {
    if (!text) {
        Free();
        return;
    }
    SetText(text, static_cast<uint32_t>(std::strlen(text)));
}

void KvString::SetText(const char* text, uint32_t n) {
    const uint32_t needed = n + 1;
    if (mData && needed <= mCapacity && !IsBorrowed()) {
        // The text may lie inside our own buffer.
        std::memmove(mData, text, n);
        mData[n] = '\0';
        SetLength(n);
        return;
    }
    // A borrowed buffer that would have been reused keeps its capacity in the owned one.
    const uint32_t capacity = mData && needed <= mCapacity ? mCapacity : needed;
    // Filled before Free, because the text may be a tail of the buffer about to be dropped. Free
    // also counts the end of a borrow and resets the borrowed bit.
    char* buffer = new char[capacity];
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    Free();
    mData = buffer;
    mCapacity = capacity;
    mLengthBits = n;
}

// The relaxed load gives a count but orders no other memory, so it can't be used to publish data
// between threads.
uint64_t KvString::GetBorrowsEnded() {
    return gKvStringBorrowsEnded.load(std::memory_order_relaxed);
}

void KvString::OwnBuffer(bool keep) {
    if (!IsBorrowed()) {
        return;
    }
    // The old buffer is not deleted here, as it belongs to the lender. Storing the plain length at
    // the end clears the borrowed bit, so a later Free deletes the new buffer and doesn't count
    // the same borrow twice.
    gKvStringBorrowsEnded.fetch_add(1, std::memory_order_relaxed);
    const uint32_t length = keep ? Length() : 0;
    char* buffer = new char[mCapacity];
    std::memcpy(buffer, mData, length);
    buffer[length] = '\0';
    mData = buffer;
    mLengthBits = length;
}

void KvString::Allocate(uint32_t n) {
    Free();
    if (n == 0) {
        return;
    }
    mData = new char[n];
    mData[0] = '\0';
    mCapacity = n;
}

// Leaves the string unallocated in either case, but deletes only a buffer it owns. Callers that
// still need the old text must copy it first.
void KvString::Free() {
    if (!IsBorrowed()) {
        delete[] mData;
    } else {
        gKvStringBorrowsEnded.fetch_add(1, std::memory_order_relaxed);
    }
    mData = nullptr;
    mCapacity = 0;
    mLengthBits = 0;
}

void KvString::Clear() {
    if (mData) {
        // The old text is about to go, so it isn't copied. An unallocated string never gets here
        // and stays unallocated.
        OwnBuffer(false);
        mData[0] = '\0';
        SetLength(0);
    }
}

KvString& KvString::AppendChars(const char* text) {
    // Adding nothing must leave the capacity alone. Passed on to AppendText, it would give an
    // unallocated string a 1-byte buffer and so change its stored form.
    if (!text || text[0] == '\0') {
        return *this;
    }
    AppendText(text, static_cast<uint32_t>(std::strlen(text)));
    return *this;
}

KvString& KvString::AppendString(const KvString& other) {
    if (other.mData && other.Length() > 0) {
        AppendText(other.mData, other.Length());
    }
    return *this;
}

void KvString::AppendText(const char* text, uint32_t added) {
    const uint32_t length = Length();
    const size_t total = static_cast<size_t>(length) + added + 1;
    // With "abc" in 10 bytes, adding "def" needs 3 + 3 + 1 = 7 and is done in place. The
    // terminator is written anew because the added bytes cover the old one, also when a string is
    // appended to itself.
    if (total < mCapacity && !IsBorrowed()) {
        std::memmove(mData + length, text, added);
        mData[length + added] = '\0';
        SetLength(length + added);
        return;
    }
    // Equal to the capacity still reallocates, to the same size: stored buffers depend on it.
    const uint32_t capacity = total < mCapacity ? mCapacity : static_cast<uint32_t>(total);
    char* buffer = new char[capacity];
    if (length > 0) {
        std::memcpy(buffer, mData, length);
    }
    std::memcpy(buffer + length, text, added);
    buffer[length + added] = '\0';
    // Comes after both copies, since the added text may be this string's own.
    Free();
    mData = buffer;
    mCapacity = capacity;
    mLengthBits = length + added;
}

bool KvString::EqualsChars(const char* text) const {
    // Also covers null against an unallocated string. Null and an allocated empty text are not
    // equal.
    if (text == mData) {
        return true;
    }
    if (!text || !mData) {
        return false;
    }
    return mData[0] == text[0] && std::strcmp(mData, text) == 0;
}

bool KvString::EqualsString(const KvString& other) const {
    if (other.mData == mData) {
        return true;
    }
    if (!other.mData || !mData) {
        return false;
    }
    const uint32_t length = Length();
    return length == other.Length() && std::memcmp(mData, other.mData, length) == 0;
}

namespace {

// Unsigned byte order, a proper prefix first.
int KvStringCompare(const char* left, uint32_t leftLength, const char* right, uint32_t rightLength) {
    // For "ab" and "abc" the first two bytes tie, so the lengths decide and "ab" comes first.
    const int order = std::memcmp(left, right, leftLength < rightLength ? leftLength : rightLength);
    if (order != 0) {
        return order;
    }
    return leftLength < rightLength ? -1 : (leftLength > rightLength ? 1 : 0);
}

} // namespace

// An unallocated string sorts before every allocated one, even an empty one, and two unallocated
// strings are neither less nor greater.
bool KvString::LessThan(const KvString& other) const {
    if (!other.mData) {
        return false;
    }
    if (!mData) {
        return true;
    }
    return KvStringCompare(mData, Length(), other.mData, other.Length()) < 0;
}

bool KvString::GreaterThan(const KvString& other) const {
    if (!other.mData) {
        return mData != nullptr;
    }
    if (!mData) {
        return false;
    }
    return KvStringCompare(mData, Length(), other.mData, other.Length()) > 0;
}

KvString KvString::Mid(uint32_t start, uint32_t count) const {
    // The part is cut from a copy of the whole text, so its capacity is the source's length + 1.
    KvString result(*this);
    uint32_t length = Length();
    if (start < length && count != 0) {
        // Summed in 64 bits: a pair past the 32-bit range counts as reaching beyond the text.
        if (static_cast<uint64_t>(start) + count <= length) {
            std::memmove(result.mData, result.mData + start, count);
            result.mData[count] = '\0';
            result.SetLength(count);
        }
    } else {
        result.Clear();
    }
    return result;
}

// The index found counts from the start of the text, not from `start`. On a miss *index is left
// untouched, and a null `index` asks only whether the character occurs.
bool KvString::FindChar(uint32_t start, char c, uint32_t* index) const {
    uint32_t length = Length();
    if (start >= length) {
        return false;
    }
    for (uint32_t i = start; i < length; ++i) {
        if (mData[i] == c) {
            if (index) {
                *index = i;
            }
            return true;
        }
    }
    return false;
}

void KvString::ReplaceChar(char from, char to) {
    // Checked before OwnBuffer, so a borrowed text without a match stays borrowed. Replacing the
    // terminator is refused.
    if (!mData || from == '\0' || !std::memchr(mData, from, Length())) {
        return;
    }
    OwnBuffer(true);
    for (char* p = mData; *p; ++p) {
        if (*p == from) {
            *p = to;
        }
    }
    if (to == '\0') {
        // A zero cuts the text at its first place.
        SetLength(static_cast<uint32_t>(std::strlen(mData)));
    }
}

// An unallocated string counts as empty here, so an empty prefix matches it, whereas StartsWith
// returns false. Letters are folded by std::tolower, which follows the C locale and needs the
// unsigned cast for bytes above 0x7F.
bool KvString::StartsWithNoCase(const char* prefix) const {
    const char* n = mData ? mData : "";
    for (const char* p = prefix ? prefix : ""; *p; ++n, ++p) {
        if (!*n ||
            std::tolower(static_cast<unsigned char>(*n)) != std::tolower(static_cast<unsigned char>(*p))) {
            return false;
        }
    }
    return true;
}

bool KvString::StartsWith(const char* prefix) const {
    if (!mData) {
        return false;
    }
    size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    if (Length() < prefixLength) {
        return false;
    }
    // The zero test keeps a null prefix away from memcmp.
    return prefixLength == 0 || std::memcmp(mData, prefix, prefixLength) == 0;
}

bool KvString::EndsWith(const char* suffix) const {
    if (!mData) {
        return false;
    }
    size_t suffixLength = suffix ? std::strlen(suffix) : 0;
    size_t length = Length();
    if (length < suffixLength) {
        return false;
    }
    return suffixLength == 0 || std::memcmp(mData + length - suffixLength, suffix, suffixLength) == 0;
}

bool KvString::Contains(const char* part) const {
    if (!mData) {
        return false;
    }
    return !part || std::strstr(mData, part) != nullptr;
}

// Only the ASCII letters change, whatever locale the process runs in.
void KvString::MakeUpper() {
    OwnBuffer(true);
    for (char* p = mData; p && *p; ++p) {
        *p = KvStringAsciiUpper(*p);
    }
}

void KvString::MakeLower() {
    OwnBuffer(true);
    for (char* p = mData; p && *p; ++p) {
        *p = KvStringAsciiLower(*p);
    }
}

uint32_t KvString::Hash(uint32_t tableSize) const {
    if (tableSize == 0) {
        return 0;
    }
    uint32_t length = Length();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        // The signed cast fixes the result on platforms where plain char is unsigned. "abc" gives
        // 97 + 98 + 99 = 294, times 3 is 882, and 882 % 300 = 282.
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(mData[i])));
    }
    return (length * sum) % tableSize;
}

// The copy of `left` has no slack, so any non-empty addition reallocates to the exact total: "ab"
// + "c" ends with capacity 4.
KvString ConcatStringChars(const KvString& left, const char* right) {
    KvString temp(left);
    temp.AppendChars(right);
    return KvString(temp);
}

KvString ConcatCharsString(const char* left, const KvString& right) {
    KvString temp(left);
    temp.AppendString(right);
    return KvString(temp);
}

KvString ConcatStrings(const KvString& left, const KvString& right) {
    KvString temp(left);
    temp.AppendString(right);
    return KvString(temp);
}

std::ostream& PrintKvString(std::ostream& out, const KvString& s) {
    if (s.Chars()) {
        // An unformatted write, so a width or fill set on the stream has no effect.
        out.write(s.Chars(), static_cast<std::streamsize>(s.Length()));
    }
    return out;
}

KvBinaryWriter& WriteKvString(KvBinaryWriter& out, const KvString& s) {
    out.WriteU32(s.mCapacity);
    if (s.mCapacity == 0) {
        return out;
    }
    // The slack may still hold an earlier, longer text (a password, a name): it goes out as zeros.
    size_t text = s.Length() + 1;
    // The count includes the terminator. "ab" in a 7-byte buffer goes out as 3 bytes and then 4
    // zeros.
    out.WriteBytes(s.mData, text);
    out.WriteZeros(s.mCapacity - text);
    return out;
}

KvBinaryReader& ReadKvString(KvBinaryReader& in, KvString& s) {
    bool wasOk = in.Ok();
    uint32_t n = in.ReadU32();
    if (in.Ok() && n != 0) {
        in.CheckCount(n, 1, kMaxStoredStringBytes);
    }
    if (in.Failed()) {
        // Damage is reported only if this read broke the stream, so a run of reads on a failed
        // reader doesn't repeat the message.
        if (wasOk) {
            in.ReportDamage("KvString");
        }
        s.Clear();
        return in;
    }
    if (n == 0) {
        s.Clear();
        return in;
    }
    const uint8_t* bytes = in.ReadView(n);
    // Bytes without a terminator are all text: the buffer gets one byte more to end it, so
    // nothing read is lost and the capacity still covers length + 1.
    const void* terminator = std::memchr(bytes, 0, n);
    uint32_t needed = terminator ? n : n + 1;
    // Must precede the capacity test and the copy, which would otherwise write into the lender's
    // buffer. Its contents are overwritten next, so the text isn't kept.
    s.OwnBuffer(false);
    if (needed > s.mCapacity) {
        s.Free();
        s.mData = new char[needed];
        s.mCapacity = needed;
    }
    std::memcpy(s.mData, bytes, n);
    if (!terminator) {
        s.mData[n] = '\0';
    }
    // The text ends at the first zero. Stored bytes after it are copied too, but count as slack.
    s.mLengthBits = terminator ? static_cast<uint32_t>(static_cast<const uint8_t*>(terminator) - bytes) : n;
    return in;
}
