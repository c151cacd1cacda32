#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "foundation/strings/string.h"

class KvBinaryReader;
class KvBinaryWriter;

// The shared body of wide strings. Bodies are owned by the strings that share them, through
// mRefCount; only KvWString creates and frees them.
struct KvWStringBody {
    // Units allocated, terminator included; 0 for a body without units. Wider than a stored
    // field needs so that a long text can never wrap it.
    uint32_t mUnitCount = 0;
    // Strings sharing the body. One byte: a string that would be the 256th holder takes a copy.
    uint8_t mRefCount = 1;
    std::unique_ptr<char16_t[]> mUnits;

    // Packs 8-bit text (a byte above 128 takes the next byte with it); null gives no units.
    static KvWStringBody* KvWStringBodyChars(const char* bytes);
    static KvWStringBody* KvWStringBodyUnits(const char16_t* units);
    // Room for n units, text empty; 0 gives a body without units.
    static KvWStringBody* KvWStringBodySized(uint32_t n);
    void Free();
};

// String of 16-bit units in the game's double-byte convention (not Unicode): every text the
// player sees. Copies share one body, which is copied before a shared string is written.
class KvWString {
public:
    KvWString();
    // Null gives a string without units.
    KvWString(const char* bytes);
    explicit KvWString(const KvString& text);
    KvWString(const KvWString& other);
    virtual ~KvWString();

    static KvWString KvWStringUnits(const char16_t* units);
    static KvWString KvWStringSized(int32_t n);

    KvWString& operator=(const KvWString& other) { return AssignString(other); }
    KvWString& operator=(const char* bytes) { return AssignChars(bytes); }
    KvWString& operator=(const char16_t* units) { return AssignUnits(units); }

    void Clear();
    KvWString& AssignChars(const char* bytes);
    KvWString& AssignUnits(const char16_t* units);
    KvWString& AssignString(const KvWString& other);

    int32_t Length() const;
    // The units, or null for a string without units.
    const char16_t* Units() const { return mBody->mUnits.get(); }
    // Units allocated in the body, terminator included.
    uint32_t UnitCapacity() const { return mBody->mUnitCount; }
    // Writable unit i of a body of its own; i may reach up to the allocated units (a sized
    // string is filled this way). Null beyond them.
    char16_t* UnitAt(uint32_t i);
    // Upper-cases a..z in place on a body of its own; returns the units.
    char16_t* MakeUpper();

    KvWString& AppendUnit(char16_t c);
    KvWString& AppendChars(const char* bytes);
    KvWString& AppendUnits(const char16_t* units);
    KvWString& AppendString(const KvWString& other) { return AppendUnits(other.Units()); }
    KvWString& operator+=(const KvWString& other) { return AppendString(other); }
    KvWString& operator+=(const char16_t* units) { return AppendUnits(units); }
    KvWString& operator+=(char16_t c) { return AppendUnit(c); }

    // In-place growth for building a text of unknown length on an unshared string.
    void Reserve(int32_t extra, bool onlyIfNeeded);
    int32_t AppendUnitsInPlace(const char16_t* units);
    int32_t AppendUnitInPlace(char16_t c);

    bool EqualsUnits(const char16_t* units) const;
    bool EqualsString(const KvWString& other) const { return EqualsUnits(other.Units()); }
    bool NotEqualsUnits(const char16_t* units) const { return !EqualsUnits(units); }
    bool NotEqualsString(const KvWString& other) const { return !EqualsString(other); }
    // A string without units orders before every string with units.
    bool LessThan(const KvWString& other) const;
    bool GreaterThan(const KvWString& other) const;

    bool operator==(const KvWString& other) const { return EqualsString(other); }
    bool operator==(const char16_t* units) const { return EqualsUnits(units); }
    bool operator<(const KvWString& other) const { return LessThan(other); }
    bool operator>(const KvWString& other) const { return GreaterThan(other); }

    // Units [start, end) into out, which is returned. Bounds are clamped to the text.
    KvWString& Substring(int32_t start, int32_t end, KvWString& out) const;
    KvWString& MidFrom(int32_t start, KvWString& out) const { return Substring(start, Length(), out); }
    KvWString& Mid(int32_t start, int32_t count, KvWString& out) const;
    KvWString& Left(int32_t n, KvWString& out) const { return Substring(0, n, out); }
    KvWString& Right(int32_t n, KvWString& out) const;
    // Index of the first c at or after start, or -1.
    int32_t FindUnitFrom(char16_t c, int32_t start) const;
    bool FindUnit(int32_t start, char16_t c, int32_t* index) const;
    int32_t IndexOfUnit(char16_t c) const { return FindUnitFrom(c, 0); }
    bool StartsWith(const KvWString& other) const;

    static KvWString FromInt(int32_t value);
    // "%*.*f"; width and precision are clamped to a sane range.
    static KvWString FromFloat(float value, int32_t width, int32_t precision);
    int32_t ToInt() const { return UnitsToInt(Units()); }
    // Leading blanks, sign, digits; 0 when there is no number; saturates at the 32-bit range.
    static int32_t UnitsToInt(const char16_t* units);
    // The 8-bit bytes of the text: a unit above 128 as two bytes, high first.
    KvString ToKvString() const;

private:
    explicit KvWString(KvWStringBody* body) : mBody(body) {}
    void TakeBody(KvWStringBody* body);
    void MakeOwnBody();

    KvWStringBody* mBody;
};

KvWString ConcatWStringChars(const KvWString& left, const char* right);
KvWString ConcatCharsWString(const char* left, const KvWString& right);
KvWString ConcatWStrings(const KvWString& left, const KvWString& right);
inline KvWString operator+(const KvWString& left, const char* right) {
    return ConcatWStringChars(left, right);
}
inline KvWString operator+(const char* left, const KvWString& right) {
    return ConcatCharsWString(left, right);
}
inline KvWString operator+(const KvWString& left, const KvWString& right) {
    return ConcatWStrings(left, right);
}

// Writes units up to 255 as bytes; a unit above 255 ends the text. Nothing without units.
std::ostream& PrintKvWString(std::ostream& out, const KvWString& s);
inline std::ostream& operator<<(std::ostream& out, const KvWString& s) {
    return PrintKvWString(out, s);
}

// HH:MM:SS (hours modulo 100) in one static buffer that every call overwrites.
const char16_t* FormatTimeHMS(int32_t seconds);

// Binary form: i32 byte count N, then the text as bytes (a unit above 128 as two bytes, high
// first), no terminator. N may be odd: units up to 128 take one byte. Reading N = 0 gives a
// string without units; a negative N, or one over the bytes left or over kMaxStoredStringBytes,
// fails the reader (damage to "KvWString") and leaves a string without units.
bool WriteKvWString(KvBinaryWriter& out, const KvWString& s);
// False when the reader has failed.
bool ReadKvWString(KvBinaryReader& in, KvWString& s);
