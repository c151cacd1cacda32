#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// The one writer under every binary save, packet and cache: little-endian fields appended to a
// growable byte buffer. Clear() keeps the capacity, so a reused writer allocates nothing.
class KvBinaryWriter {
public:
    KvBinaryWriter() = default;
    explicit KvBinaryWriter(size_t reserve) { mBytes.reserve(reserve); }

    const std::vector<uint8_t>& Bytes() const { return mBytes; }
    const uint8_t* Data() const { return mBytes.data(); }
    size_t Size() const { return mBytes.size(); }
    void Clear() { mBytes.clear(); }
    std::vector<uint8_t> Take() { return std::move(mBytes); }
    // Room for n bytes in all, so a caller that sizes its own growth allocates once per step.
    void Reserve(size_t n) { mBytes.reserve(n); }

    void WriteBytes(const void* src, size_t n) {
        if (n == 0) {
            return;
        }
        const auto* p = static_cast<const uint8_t*>(src);
        mBytes.insert(mBytes.end(), p, p + n);
    }
    void WriteZeros(size_t n) { mBytes.resize(mBytes.size() + n, 0); }

    void WriteU8(uint8_t v) { mBytes.push_back(v); }
    void WriteU16(uint16_t v) { WriteLE(v, 2); }
    void WriteU32(uint32_t v) { WriteLE(v, 4); }
    void WriteU64(uint64_t v) { WriteLE(v, 8); }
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

private:
    void WriteLE(uint64_t v, size_t n) {
        const size_t at = mBytes.size();
        mBytes.resize(at + n);
        for (size_t i = 0; i < n; ++i) {
            mBytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }

    std::vector<uint8_t> mBytes;
};
