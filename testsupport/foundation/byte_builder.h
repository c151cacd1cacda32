/*
 * Gathers the bytes a test expects in one growing vector. The append methods add at the end and
 * return the same object, so a chain of calls reads in field order. Signed and floating values are
 * turned into the unsigned type of their size first, and no padding is added between fields.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Builds expected byte images field by field, little-endian, for byte-exact format tests:
//   TsBytes().U32(4).Str("abc").U8(0)
class TsBytes {
public:
    TsBytes() = default;
    TsBytes(std::initializer_list<uint8_t> bytes) : mBytes(bytes) {}

    TsBytes& U8(uint8_t v) {
        mBytes.push_back(v);
        return *this;
    }
    TsBytes& U16(uint16_t v) { return LE(v, 2); }
    TsBytes& U32(uint32_t v) { return LE(v, 4); }
    TsBytes& U64(uint64_t v) { return LE(v, 8); }
    TsBytes& I8(int8_t v) { return U8(static_cast<uint8_t>(v)); }
    // The cast keeps the two's complement bits, so I16(-2) appends FE FF.
    TsBytes& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    TsBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    TsBytes& I64(int64_t v) { return U64(static_cast<uint64_t>(v)); }
    TsBytes& F32(float f) {
        uint32_t b;
        // Copies the bit pattern instead of converting the value: F32(1.0f) becomes 0x3F800000 and
        // is appended as 00 00 80 3F.
        std::memcpy(&b, &f, 4);
        return U32(b);
    }
    TsBytes& F64(double d) {
        uint64_t b;
        std::memcpy(&b, &d, 8);
        return U64(b);
    }
    // Raw characters, no terminator and no length.
    TsBytes& Str(std::string_view s) {
        mBytes.insert(mBytes.end(), s.begin(), s.end());
        return *this;
    }
    TsBytes& Zeros(size_t n) {
        mBytes.insert(mBytes.end(), n, 0);
        return *this;
    }
    TsBytes& Raw(std::initializer_list<uint8_t> bytes) {
        mBytes.insert(mBytes.end(), bytes);
        return *this;
    }
    TsBytes& Append(const TsBytes& other) {
        // The other builder must be a different object, since a vector cannot insert a range of
        // its own elements.
        mBytes.insert(mBytes.end(), other.mBytes.begin(), other.mBytes.end());
        return *this;
    }

    const std::vector<uint8_t>& Bytes() const { return mBytes; }
    const uint8_t* Data() const { return mBytes.data(); }
    size_t Size() const { return mBytes.size(); }
    // Lets a builder be passed where a byte vector is expected. The reference is valid only as
    // long as the builder.
    operator const std::vector<uint8_t>&() const { return mBytes; }

private:
    // Appends the low n bytes of v, lowest first, with n at most 8: U16(0x1234) gives 34 12.
    TsBytes& LE(uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            mBytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    std::vector<uint8_t> mBytes;
};

// "04 00 00 00 61" form, for readable failure messages.
std::string TsHex(const std::vector<uint8_t>& bytes);
// The bytes of "42 03 00" text: pairs of hex digits, spaces between them ignored.
std::vector<uint8_t> TsFromHex(std::string_view text);
