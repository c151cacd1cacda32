#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/streams/binary_reader.h"

// The one writer under every binary save, packet and cache: little-endian fields appended to a
// growable byte buffer. Clear() keeps the capacity, so a reused writer allocates nothing.
//
// The vector holds the capacity as zeroed slack past the written length, so a field is one
// bounds check and one store; a vector grown field by field paid a call per field. Bytes() cuts
// the slack off again and stays valid until the next write.
class KvBinaryWriter {
public:
    KvBinaryWriter() = default;
    explicit KvBinaryWriter(size_t reserve) { mBytes.reserve(reserve); }
    KvBinaryWriter(const KvBinaryWriter&) = default;
    KvBinaryWriter& operator=(const KvBinaryWriter&) = default;
    KvBinaryWriter(KvBinaryWriter&& other) noexcept
        : mBytes(std::move(other.mBytes)), mSize(std::exchange(other.mSize, 0)) {
        other.mBytes.clear();
    }
    KvBinaryWriter& operator=(KvBinaryWriter&& other) noexcept {
        mBytes = std::move(other.mBytes);
        mSize = std::exchange(other.mSize, 0);
        other.mBytes.clear();
        return *this;
    }

    const std::vector<uint8_t>& Bytes() const {
        mBytes.resize(mSize);
        return mBytes;
    }
    const uint8_t* Data() const { return mBytes.data(); }
    size_t Size() const { return mSize; }
    void Clear() { mSize = 0; }
    std::vector<uint8_t> Take() {
        mBytes.resize(mSize);
        mSize = 0;
        return std::move(mBytes);
    }
    // Room for n bytes in all, so a caller that sizes its own growth allocates once per step.
    void Reserve(size_t n) { mBytes.reserve(n); }

    void WriteBytes(const void* src, size_t n) {
        if (n == 0) {
            return;
        }
        std::memcpy(Extend(n), src, n);
    }
    void WriteZeros(size_t n) {
        if (n == 0) {
            return;
        }
        std::memset(Extend(n), 0, n);
    }

    [[gnu::always_inline]] void WriteU8(uint8_t v) { *Extend(1) = v; }
    [[gnu::always_inline]] void WriteU16(uint16_t v) { WriteLE(v); }
    [[gnu::always_inline]] void WriteU32(uint32_t v) { WriteLE(v); }
    void WriteU64(uint64_t v) { WriteLE(v); }
    void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
    void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
    void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
    void WriteBool(bool v) { WriteU8(v ? 1 : 0); }
    void WriteF32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        WriteU32(bits);
    }
    void WriteF64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        WriteU64(bits);
    }

    // Overwrites a u32 written earlier (a length or count known only after its body).
    void PatchU32(size_t offset, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) {
            mBytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    // The same for a u16.
    void PatchU16(size_t offset, uint16_t v) {
        for (size_t i = 0; i < 2; ++i) {
            mBytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    // Drops what was written after `size` bytes; a larger size changes nothing.
    void Truncate(size_t size) { mSize = std::min(mSize, size); }

private:
    template <typename T> [[gnu::always_inline]] void WriteLE(T v) {
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
            v = KvSwapBytes(v);
        }
        std::memcpy(Extend(sizeof(T)), &v, sizeof(T));
    }
    // The n bytes just past the written ones, now counted as written. Always inline: it is a
    // compare and an add, and a call to it per field doubled what a field costs.
    [[gnu::always_inline]] uint8_t* Extend(size_t n) {
        if (mBytes.size() - mSize < n) {
            Grow(n);
        }
        uint8_t* at = mBytes.data() + mSize;
        mSize += n;
        return at;
    }
    // Out of line of every field: at least doubles, the new room zeroed.
    [[gnu::noinline]] void Grow(size_t n) {
        const size_t needed = mSize + n;
        mBytes.resize(mSize);
        if (mBytes.capacity() < needed) {
            mBytes.reserve(std::max(needed, std::max<size_t>(2 * mBytes.capacity(), 64)));
        }
        mBytes.resize(mBytes.capacity());
    }

    mutable std::vector<uint8_t> mBytes;
    size_t mSize = 0;
};
