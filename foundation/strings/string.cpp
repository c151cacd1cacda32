#include "foundation/strings/string.h"

#include <cstring>
#include <ostream>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

const KvString kEmptyString("");
const KvString kBlankString(" ");

namespace {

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

KvString::KvString(const KvString& other) {
    SetChars(other.mData);
}

KvString::KvString(KvString&& other) noexcept {
    if (!other.mData) {
        return;
    }
    if (other.mCapacity == other.Length() + 1) {
        mData = other.mData;
        mCapacity = other.mCapacity;
        other.mData = nullptr;
        other.mCapacity = 0;
    } else {
        SetChars(other.mData);
    }
}

KvString::~KvString() {
    Free();
}

KvString& KvString::operator=(KvString&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    if (other.mData) {
        uint32_t needed = other.Length() + 1;
        if ((!mData || needed > mCapacity) && other.mCapacity == needed) {
            Free();
            mData = other.mData;
            mCapacity = other.mCapacity;
            other.mData = nullptr;
            other.mCapacity = 0;
            return *this;
        }
    }
    SetChars(other.mData);
    return *this;
}

KvString& KvString::AssignChars(const char* text) {
    if (text != mData) {
        SetChars(text);
    }
    return *this;
}

KvString& KvString::AssignString(const KvString& other) {
    if (this != &other) {
        SetChars(other.mData);
    }
    return *this;
}

void KvString::SetChars(const char* text) {
    if (!text) {
        Free();
        return;
    }
    size_t needed = std::strlen(text) + 1;
    if (mData && needed <= mCapacity) {
        // The text may lie inside our own buffer.
        std::memmove(mData, text, needed);
        return;
    }
    char* buffer = new char[needed];
    std::memcpy(buffer, text, needed);
    Free();
    mData = buffer;
    mCapacity = static_cast<uint32_t>(needed);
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

void KvString::Free() {
    delete[] mData;
    mData = nullptr;
    mCapacity = 0;
}

void KvString::Clear() {
    if (mData) {
        mData[0] = '\0';
    }
}

uint32_t KvString::Length() const {
    return mData ? static_cast<uint32_t>(std::strlen(mData)) : 0;
}

KvString& KvString::AppendChars(const char* text) {
    if (!text || text[0] == '\0') {
        return *this;
    }
    size_t length = Length();
    size_t added = std::strlen(text);
    size_t total = length + added + 1;
    if (total < mCapacity) {
        std::memmove(mData + length, text, added + 1);
        return *this;
    }
    // Equal to the capacity still reallocates, to the same size: stored buffers depend on it.
    char* buffer = new char[total];
    if (length > 0) {
        std::memcpy(buffer, mData, length);
    }
    std::memcpy(buffer + length, text, added + 1);
    Free();
    mData = buffer;
    mCapacity = static_cast<uint32_t>(total);
    return *this;
}

bool KvString::EqualsChars(const char* text) const {
    if (text == mData) {
        return true;
    }
    if (!text || !mData) {
        return false;
    }
    return std::strcmp(mData, text) == 0;
}

bool KvString::LessThan(const KvString& other) const {
    if (!other.mData) {
        return false;
    }
    if (!mData) {
        return true;
    }
    return std::strcmp(mData, other.mData) < 0;
}

bool KvString::GreaterThan(const KvString& other) const {
    if (!other.mData) {
        return mData != nullptr;
    }
    if (!mData) {
        return false;
    }
    return std::strcmp(mData, other.mData) > 0;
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
        }
    } else {
        result.Clear();
    }
    return result;
}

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
    if (!mData) {
        return;
    }
    for (char* p = mData; *p; ++p) {
        if (*p == from) {
            *p = to;
        }
    }
}

bool KvString::StartsWith(const char* prefix) const {
    if (!mData) {
        return false;
    }
    size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    if (Length() < prefixLength) {
        return false;
    }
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
    for (char* p = mData; p && *p; ++p) {
        *p = KvStringAsciiUpper(*p);
    }
}

void KvString::MakeLower() {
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
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(mData[i])));
    }
    return (length * sum) % tableSize;
}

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
        out << s.Chars();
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
    bool terminated = std::memchr(bytes, 0, n) != nullptr;
    uint32_t needed = terminated ? n : n + 1;
    if (needed > s.mCapacity) {
        s.Free();
        s.mData = new char[needed];
        s.mCapacity = needed;
    }
    std::memcpy(s.mData, bytes, n);
    if (!terminated) {
        s.mData[n] = '\0';
    }
    return in;
}
