/*
 * Decodes a 32-bit true-colour TGA stream into a pixel buffer with the top row first. Read runs
 * two steps in a fixed order: ReadHeader checks the header, steps over the id and colour map, and
 * leaves the size, row order and encoding in members, which ReadPixels then uses to place the
 * rows. Both draw on the same reader, so the header step must end exactly where the pixel data
 * starts. A failed read leaves the pixel buffer empty.
 */
#include "render/images/tga_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/streams/binary_reader.h"

namespace {

constexpr uint8_t kTrueColorType = 2;
constexpr uint8_t kRunLengthOffset = 8;

// File bytes blue, green, red, alpha to memory bytes alpha, blue, green, red: the little-endian
// word rotated left by 8 bits.
inline void StorePixel(uint8_t* to, const uint8_t* from) {
    to[0] = from[3];
    to[1] = from[0];
    to[2] = from[1];
    to[3] = from[2];
}

void StorePixels(uint8_t* to, const uint8_t* from, uint32_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        // Whole words, which the compiler turns into vector shuffles.
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t word;
            std::memcpy(&word, from + size_t{i} * 4, 4);
            // Pixel bytes 10 40 70 A0 load as 0xA0704010, rotate to 0x704010A0 and are stored as
            // A0 10 40 70.
            word = std::rotl(word, 8);
            std::memcpy(to + size_t{i} * 4, &word, 4);
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            StorePixel(to + size_t{i} * 4, from + size_t{i} * 4);
        }
    }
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
    if (!in.Ok() || colorMapType > 1 || depth < 8 || depth % 8 != 0 || depth > 32 ||
        (descriptor & 0xC0) != 0) {
        return false;
    }
    mBottomUp = (descriptor & 0x20) == 0;
    // Type 10 becomes 2 and passes; type 11 becomes 3 and is refused below, as is 8, which is not
    // above the offset.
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
        // The entries are read although true-colour pixels do not use them, because they stand
        // between the id and the pixels. The limit of 256 matches the size of mColorMap.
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
    // 15 pixels need at least 60 bytes plain, or (15 + 127) / 128 * 5 = 5 bytes run-length
    // encoded.
    if (least > in.Remaining()) {
        in.SetFailed();
        return false;
    }
    mPixels.resize(static_cast<size_t>(count * 4));
    // A picture without width or height is accepted with no pixels. Leaving here also keeps the
    // packet loop from taking zero pixels for ever when the width is 0.
    if (count == 0) {
        return true;
    }
    const size_t rowBytes = size_t{mWidth} * 4;
    auto memoryRow = [&](uint32_t row) {
        return mPixels.data() + (mBottomUp ? mHeight - 1 - row : row) * rowBytes;
    };
    if (!mRunLength) {
        for (mRow = 0; mRow < mHeight; ++mRow) {
            const uint8_t* from = in.ReadView(rowBytes);
            if (!from) {
                return false;
            }
            StorePixels(memoryRow(mRow), from, mWidth);
        }
        return true;
    }
    // A packet longer than what is left of its row carries on into the next row and stops at
    // the end of the picture.
    mRow = 0;
    mColumn = 0;
    uint8_t* to = memoryRow(0);
    while (mRow < mHeight) {
        const uint8_t header = in.ReadU8();
        // The low seven bits hold the length less one: 0x83 means 4 copies of one pixel, 0x03
        // means 4 raw pixels.
        mRunCount = (header & 0x7Fu) + 1;
        const bool repeated = (header & 0x80) != 0;
        const uint8_t* from = in.ReadView(repeated ? 4 : size_t{mRunCount} * 4);
        if (!from) {
            return false;
        }
        uint32_t left = mRunCount;
        while (left > 0 && mRow < mHeight) {
            const uint32_t take = std::min(left, mWidth - mColumn);
            uint8_t* at = to + size_t{mColumn} * 4;
            if (repeated) {
                uint8_t pixel[4];
                StorePixel(pixel, from);
                for (uint32_t i = 0; i < take; ++i) {
                    std::memcpy(at + size_t{i} * 4, pixel, 4);
                }
            } else {
                StorePixels(at, from, take);
                from += size_t{take} * 4;
            }
            left -= take;
            mColumn += take;
            if (mColumn == mWidth) {
                mColumn = 0;
                // memoryRow is not asked for the row past the last, where the bottom-up index
                // mHeight - 1 - row would wrap below zero.
                if (++mRow < mHeight) {
                    to = memoryRow(mRow);
                }
            }
        }
    }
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
