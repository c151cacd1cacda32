#include "render/images/tga_image.h"

#include <cstring>

#include "foundation/streams/binary_reader.h"

namespace {

constexpr uint8_t kTrueColorType = 2;
constexpr uint8_t kRunLengthOffset = 8;

// File bytes blue, green, red, alpha to memory bytes alpha, blue, green, red.
inline void StorePixel(uint8_t* to, const uint8_t* from) {
    to[0] = from[3];
    to[1] = from[0];
    to[2] = from[1];
    to[3] = from[2];
}

} // namespace

bool KvTgaImage::ReadHeader(KvBinaryReader& in) {
    const uint8_t idLength = in.ReadU8();
    const uint8_t colorMapType = in.ReadU8();
    uint8_t imageType = in.ReadU8();
    const uint16_t firstEntry = in.ReadU16();
    const uint16_t mapLength = in.ReadU16();
    const uint8_t mapEntryBits = in.ReadU8();
    in.ReadU16(); // origin, not used
    in.ReadU16();
    const uint16_t width = in.ReadU16();
    const uint16_t height = in.ReadU16();
    const uint8_t depth = in.ReadU8();
    const uint8_t descriptor = in.ReadU8();
    if (!in.Ok() || colorMapType > 1 || depth < 8 || depth % 8 != 0 || depth > 32 || (descriptor & 0xC0) != 0) {
        return false;
    }
    mBottomUp = (descriptor & 0x20) == 0;
    mRunLength = imageType > kRunLengthOffset;
    if (mRunLength) {
        imageType = static_cast<uint8_t>(imageType - kRunLengthOffset);
    }
    mBytesPerPixel = depth / 8u;
    if (imageType != kTrueColorType || mBytesPerPixel != 4) {
        return false;
    }
    mPixelReader = kTrueColorReader;
    in.Skip(idLength);
    if (mapLength == 0) {
        if (colorMapType != 0) {
            return false;
        }
    } else if (mapLength <= 256 && firstEntry == 0 && mapEntryBits == 24) {
        for (uint32_t i = 0; i < mapLength; ++i) {
            uint8_t bgr[3];
            in.ReadBytes(bgr, 3);
            mColorMap[i][0] = bgr[2];
            mColorMap[i][1] = bgr[1];
            mColorMap[i][2] = bgr[0];
        }
        mColorMapLength = mapLength;
    } else {
        return false;
    }
    mWidth = width;
    mHeight = height;
    return in.Ok();
}

bool KvTgaImage::ReadPixels(KvBinaryReader& in) {
    const uint64_t count = uint64_t{mWidth} * mHeight;
    // Measured before allocating: a plain picture stores every pixel, a run-length one at least
    // one header and one pixel for every 128.
    const uint64_t least = mRunLength ? (count + 127) / 128 * 5 : count * 4;
    if (least > in.Remaining()) {
        in.SetFailed();
        return false;
    }
    mPixels.assign(static_cast<size_t>(count * 4), 0);
    if (count == 0) {
        return true;
    }
    // Pixels run on across row ends: a packet longer than its row carries on into the next one
    // and stops at the end of the picture.
    uint64_t at = 0;
    auto put = [&](const uint8_t* filePixel) {
        const uint64_t row = at / mWidth;
        const uint64_t column = at % mWidth;
        const uint64_t memoryRow = mBottomUp ? mHeight - 1 - row : row;
        StorePixel(mPixels.data() + (memoryRow * mWidth + column) * 4, filePixel);
        ++at;
    };
    while (at < count) {
        if (!mRunLength) {
            const uint8_t* filePixel = in.ReadView(4);
            if (!filePixel) {
                return false;
            }
            put(filePixel);
            continue;
        }
        const uint8_t header = in.ReadU8();
        mRunCount = (header & 0x7Fu) + 1;
        const bool repeated = (header & 0x80) != 0;
        const uint8_t* filePixels = in.ReadView(repeated ? 4 : size_t{mRunCount} * 4);
        if (!filePixels) {
            return false;
        }
        for (uint32_t i = 0; i < mRunCount && at < count; ++i) {
            put(repeated ? filePixels : filePixels + size_t{i} * 4);
        }
    }
    mRow = mHeight;
    mColumn = 0;
    return true;
}

bool KvTgaImage::Read(KvBinaryReader& in) {
    mPixels.clear();
    if (in.Failed() || !ReadHeader(in)) {
        return false;
    }
    if (!ReadPixels(in)) {
        mPixels.clear();
        return false;
    }
    return true;
}
