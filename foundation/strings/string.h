#pragma once

#include <cstdint>
#include <iosfwd>

class KvBinaryReader;
class KvBinaryWriter;
class KvXMLTextArena;

// The owning 8-bit string. Either unallocated (no buffer, capacity 0) or allocated with a buffer
// of exactly mCapacity bytes holding a zero-terminated text. The capacity is stored in the binary
// form, so the buffer policy is part of every file and packet that carries a string: buffers are
// sized exactly to what an operation needs and reused while a new text fits.
//
// The length is kept beside the text, so Length() and comparisons cost no scan. A string may
// also borrow its buffer from a parsed document's text store (see KvXMLTextArena): it then
// reads like any other, is never written through, and the first change moves it to a buffer of
// its own of the same capacity, so the capacity rules hold either way.
class KvString {
public:
    KvString() = default;
    // Null gives an unallocated string.
    KvString(const char* text);
    KvString(const KvString& other);
    // Behaves exactly like the copy (the result's capacity is its length + 1); it only saves the
    // allocation when the source buffer already has that size.
    KvString(KvString&& other) noexcept;
    // Inline: most strings that go hold no buffer of their own (unallocated, or lent by a parsed
    // document), and a call each is a large part of dropping a parsed tree.
    virtual ~KvString() {
        if (mData && !IsBorrowed()) {
            delete[] mData;
        }
    }

    KvString& operator=(const char* text) { return AssignChars(text); }
    KvString& operator=(const KvString& other) { return AssignString(other); }
    // Same result as the copy assignment; steals the buffer only where that would be allocated.
    KvString& operator=(KvString&& other) noexcept;

    KvString& AssignChars(const char* text);
    KvString& AssignString(const KvString& other);
    void SetChars(const char* text);
    // Replaces the buffer with n bytes holding the empty text; 0 leaves the string unallocated.
    void Allocate(uint32_t n);
    void Free();
    // Empties the text but keeps the buffer.
    void Clear();

    // How many strings have stopped borrowing (freed, or moved to a buffer of their own) in the
    // whole run. Every way out of a borrowed buffer passes Free or OwnBuffer, so a lender that
    // finds the count unchanged knows that none of its borrowers owns a buffer.
    static uint64_t GetBorrowsEnded();

    uint32_t Length() const { return mLengthBits & ~kBorrowedBit; }
    uint32_t Capacity() const { return mCapacity; }
    // The text, or null when unallocated.
    const char* Chars() const { return mData; }
    bool IsAllocated() const { return mData != nullptr; }
    bool IsEmpty() const { return mData == nullptr || mData[0] == '\0'; }

    KvString& AppendChars(const char* text);
    KvString& AppendString(const KvString& other);
    KvString& operator+=(const char* text) { return AppendChars(text); }
    KvString& operator+=(const KvString& other) { return AppendString(other); }

    bool EqualsChars(const char* text) const;
    bool EqualsString(const KvString& other) const;
    bool NotEqualsChars(const char* text) const { return !EqualsChars(text); }
    bool NotEqualsString(const KvString& other) const { return !EqualsString(other); }
    bool LessThan(const KvString& other) const;
    bool GreaterThan(const KvString& other) const;

    bool operator==(const KvString& other) const { return EqualsString(other); }
    bool operator==(const char* text) const { return EqualsChars(text); }
    bool operator<(const KvString& other) const { return LessThan(other); }
    bool operator>(const KvString& other) const { return GreaterThan(other); }

    KvString Mid(uint32_t start, uint32_t count) const;
    KvString Left(uint32_t n) const { return Mid(0, n); }
    KvString Right(uint32_t n) const { return Mid(Length() - n, n); }
    bool FindChar(uint32_t start, char c, uint32_t* index) const;
    void ReplaceChar(char from, char to);
    bool StartsWith(const char* prefix) const;
    bool StartsWith(const KvString& prefix) const { return StartsWith(prefix.mData); }
    // The same test in any letter case; an empty prefix begins every text.
    bool StartsWithNoCase(const char* prefix) const;
    bool EndsWith(const char* suffix) const;
    bool EndsWith(const KvString& suffix) const { return EndsWith(suffix.mData); }
    bool Contains(const char* part) const;
    bool Contains(const KvString& part) const { return Contains(part.mData); }
    void MakeUpper();
    void MakeLower();

    // Bucket of a name-keyed hash table: (length * sum of the signed bytes) mod tableSize, in
    // unsigned 32-bit arithmetic. Stored tables depend on it, so it must never change.
    uint32_t Hash(uint32_t tableSize) const;

    friend KvBinaryWriter& WriteKvString(KvBinaryWriter& out, const KvString& s);
    friend KvBinaryReader& ReadKvString(KvBinaryReader& in, KvString& s);

protected:
    uint32_t mCapacity = 0;

private:
    friend class KvXMLTextArena;
    static constexpr uint32_t kBorrowedBit = 0x80000000u;

    bool IsBorrowed() const { return (mLengthBits & kBorrowedBit) != 0; }
    void SetLength(uint32_t length) { mLengthBits = (mLengthBits & kBorrowedBit) | length; }
    // The text of n bytes at `text` (which may lie in this string's own buffer).
    void SetText(const char* text, uint32_t n);
    void AppendText(const char* text, uint32_t added);
    // Moves a borrowed text into an owned buffer of the same capacity; `keep` copies the text.
    void OwnBuffer(bool keep);

    // Text length below 2 GiB; the top bit marks a borrowed buffer.
    uint32_t mLengthBits = 0;

protected:
    char* mData = nullptr;
};

extern const KvString kEmptyString;
extern const KvString kBlankString;

// Results are exact copies: capacity length + 1.
KvString ConcatStringChars(const KvString& left, const char* right);
KvString ConcatCharsString(const char* left, const KvString& right);
KvString ConcatStrings(const KvString& left, const KvString& right);
inline KvString operator+(const KvString& left, const char* right) {
    return ConcatStringChars(left, right);
}
inline KvString operator+(const char* left, const KvString& right) {
    return ConcatCharsString(left, right);
}
inline KvString operator+(const KvString& left, const KvString& right) {
    return ConcatStrings(left, right);
}

// Writes the text; nothing for an unallocated string.
std::ostream& PrintKvString(std::ostream& out, const KvString& s);
inline std::ostream& operator<<(std::ostream& out, const KvString& s) {
    return PrintKvString(out, s);
}

// Binary form: u32 capacity N (0 when unallocated), then N bytes: the text, its terminator and
// the slack, which is written as zeros.
KvBinaryWriter& WriteKvString(KvBinaryWriter& out, const KvString& s);
// Reads the binary form. A count over the bytes left or over kMaxStoredStringBytes fails the
// reader (reported as damage to "KvString") and leaves the string cleared.
KvBinaryReader& ReadKvString(KvBinaryReader& in, KvString& s);

// Largest stored string buffer a reader accepts.
inline constexpr uint32_t kMaxStoredStringBytes = 1u << 20;
