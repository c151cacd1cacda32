#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

inline uint16_t KvSwapBytes(uint16_t v) {
    return __builtin_bswap16(v);
}
inline uint32_t KvSwapBytes(uint32_t v) {
    return __builtin_bswap32(v);
}
inline uint64_t KvSwapBytes(uint64_t v) {
    return __builtin_bswap64(v);
}

// The little-endian value at p, for a reader that has already measured the bytes it walks.
template <typename T> T KvLoadLE(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        v = KvSwapBytes(v);
    }
    return v;
}

// The one bounded reader under every binary load (files, saves, journals, packets, caches).
// It knows the bytes left and keeps a sticky error: once a read falls short every later read
// yields zeros, so a caller checks Ok() once at the end of a record instead of after each field.
// Fields are little-endian.
class KvBinaryReader {
public:
    // `source` names the file or peer in the damage report; it must outlive the reader.
    KvBinaryReader(const void* data, size_t size, std::string_view source = "stream")
        : mData(static_cast<const uint8_t*>(data)), mSize(size), mSource(source) {}

    bool Ok() const { return !mFailed; }
    bool Failed() const { return mFailed; }
    size_t Position() const { return mPos; }
    size_t Remaining() const { return mSize - mPos; }
    size_t Size() const { return mSize; }
    bool AtEnd() const { return mPos == mSize; }
    std::string_view Source() const { return mSource; }

    // Copies n bytes; on a short read copies nothing, zero-fills dst and sets the error.
    bool ReadBytes(void* dst, size_t n) {
        if (!Take(n)) {
            if (n > 0) {
                std::memset(dst, 0, n);
            }
            return false;
        }
        std::memcpy(dst, mData + mPos - n, n);
        return true;
    }
    // n little-endian u16 values in one go; on a short read fills dst with zeros and sets the
    // error, as ReadBytes does.
    bool ReadU16Array(uint16_t* dst, size_t n) {
        if (n > SIZE_MAX / sizeof(uint16_t)) {
            mFailed = true;
            return false;
        }
        if (n == 0) {
            return Take(0);
        }
        if (!ReadBytes(dst, n * sizeof(uint16_t))) {
            return false;
        }
        if constexpr (std::endian::native == std::endian::big) {
            for (size_t i = 0; i < n; ++i) {
                dst[i] = KvSwapBytes(dst[i]);
            }
        }
        return true;
    }
    // A view of the next n bytes (valid while the underlying data is), or empty on a short read.
    const uint8_t* ReadView(size_t n) { return Take(n) ? mData + mPos - n : nullptr; }
    bool Skip(size_t n) { return Take(n); }

    uint8_t ReadU8() { return ReadLE<uint8_t>(); }
    uint16_t ReadU16() { return ReadLE<uint16_t>(); }
    uint32_t ReadU32() { return ReadLE<uint32_t>(); }
    uint64_t ReadU64() { return ReadLE<uint64_t>(); }
    int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
    int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
    int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
    int64_t ReadI64() { return static_cast<int64_t>(ReadU64()); }
    bool ReadBool() { return ReadU8() != 0; }
    float ReadF32() {
        uint32_t bits = ReadU32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    double ReadF64() {
        uint64_t bits = ReadU64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    // True when `count` elements of at least `minElementSize` bytes can still follow and the
    // count is within `cap`; otherwise sets the error. Check every count read from the stream
    // before sizing a buffer or a loop with it.
    bool CheckCount(uint64_t count, size_t minElementSize, uint64_t cap) {
        if (mFailed) {
            return false;
        }
        if (count > cap || (minElementSize > 0 && count > Remaining() / minElementSize)) {
            mFailed = true;
            return false;
        }
        return true;
    }

    // Sets the error without reading (a field held a value the record cannot take).
    void SetFailed() { mFailed = true; }

    // Logs, once per reader, that `record` is damaged, naming the source and the offset.
    void ReportDamage(std::string_view record);
    // Whether a record has been reported damaged: a caller need not say it again.
    bool DamageReported() const { return mReported; }

private:
    bool Take(size_t n) {
        if (mFailed || n > mSize - mPos) {
            mFailed = true;
            return false;
        }
        mPos += n;
        return true;
    }
    // One bounds check and one copy: every cache load reads millions of these.
    template <typename T> T ReadLE() {
        if (!Take(sizeof(T))) {
            return 0;
        }
        return KvLoadLE<T>(mData + mPos - sizeof(T));
    }

    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
    bool mFailed = false;
    bool mReported = false;
    std::string_view mSource;
};
