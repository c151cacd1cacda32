/*
 * Builds half-size copies of an image, either as a chain of mip levels or to shrink the image
 * itself. GenerateMipMaps leaves mPixels alone and fills mMipLevels, each level made from the one
 * before; ReduceDetail replaces mPixels and the size, then rebuilds the chain from them. Both pick
 * a Halve method by pixel layout, and those end in a 17-weight kernel or in plain point sampling.
 * Layouts with alpha are point sampled, while palettised pixels are averaged as colours unless
 * mPointSampleIndices is set. Sources are tightly packed rows and must hold the full width by
 * height before a Halve method is called.
 */
#include <algorithm>

#include "foundation/diagnostics/log_stream.h"
#include "render/images/image.h"

namespace {

using Buffer = KvImage::Buffer;

// The half-size kernel around (2x, 2y): weights 1 2 1 / 2 5 2 / 1 2 1 (they add up to 17).
constexpr int kKernel[3][3] = {{1, 2, 1}, {2, 5, 2}, {1, 2, 1}};

// Runs the kernel for one output pixel over `channels` channels read by `fetch(sx, sy, out)`.
// With `wrap` the samples outside the image wrap around; without it they are dropped, weights
// and all.
template <typename Fetch>
void Kernel(uint32_t width, uint32_t height, uint32_t x, uint32_t y, bool wrap, int channels, Fetch fetch,
            int* result) {
    // Four sums serve up to four channels. With 8-bit samples a sum peaks at 17 * 255 = 4335, far
    // inside an int.
    int sums[4] = {0, 0, 0, 0};
    int weights = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        // Signed 64-bit, so that y = 0 gives a row of -1 instead of a huge unsigned number. While
        // y < height / 2, 2y + 1 is at most height - 1, so only the -1 row can fall outside; the
        // same holds for columns.
        int64_t sy = int64_t{2} * y + dy;
        if (sy < 0 || sy >= height) {
            if (!wrap) {
                continue;
            }
            // Adding the height first keeps the left operand positive: row -1 of 4 becomes 3 % 4 =
            // 3, the last row.
            sy = (sy + height) % height;
        }
        for (int dx = -1; dx <= 1; ++dx) {
            int64_t sx = int64_t{2} * x + dx;
            if (sx < 0 || sx >= width) {
                if (!wrap) {
                    continue;
                }
                sx = (sx + width) % width;
            }
            int sample[4];
            fetch(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy), sample);
            const int weight = kKernel[dy + 1][dx + 1];
            for (int c = 0; c < channels; ++c) {
                sums[c] += weight * sample[c];
            }
            // Counts only the weights of samples really taken, so a dropped edge doesn't darken
            // the result. In the unwrapped corner that is 5 + 2 + 2 + 1 = 10.
            weights += weight;
        }
    }
    for (int c = 0; c < channels; ++c) {
        // Integer division drops the fraction: 194 / 17 gives 11.
        result[c] = weights ? sums[c] / weights : 0;
    }
}

// Point sampling of `bytes`-byte pixels: output (x, y) is source (2x, 2y).
Buffer PointSample(const uint8_t* source, uint32_t width, uint32_t height, uint32_t bytes) {
    // An odd size loses its last column or row: 5 pixels across give 2, taken from columns 0 and
    // 2.
    const uint32_t halfWidth = width / 2;
    const uint32_t halfHeight = height / 2;
    Buffer out(size_t{halfWidth} * halfHeight * bytes);
    for (uint32_t y = 0; y < halfHeight; ++y) {
        const uint8_t* row = source + size_t{2} * y * width * bytes;
        uint8_t* to = out.data() + size_t{y} * halfWidth * bytes;
        for (uint32_t x = 0; x < halfWidth; ++x) {
            std::copy_n(row + size_t{2} * x * bytes, bytes, to + size_t{x} * bytes);
        }
    }
    return out;
}

} // namespace

// Reads each pixel as a little-endian word and gives three bytes in the order red, green, blue.
// The fields move to the top of their byte with zeros below, so full red 31 becomes 248, not 255.
// PackRGBToR5G6B5 shifts the same bits back down, which makes the round trip exact.
Buffer ExpandR5G6B5ToRGB(const uint8_t* source, uint32_t width, uint32_t height) {
    const size_t count = size_t{width} * height;
    Buffer out(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = static_cast<uint32_t>(source[2 * i] | (source[2 * i + 1] << 8));
        out[3 * i] = static_cast<uint8_t>(((word >> 11) & 0x1F) << 3);
        out[3 * i + 1] = static_cast<uint8_t>(((word >> 5) & 0x3F) << 2);
        out[3 * i + 2] = static_cast<uint8_t>((word & 0x1F) << 3);
    }
    return out;
}

// Keeps the top 5, 6 and 5 bits of each channel and drops the rest without rounding: red 104
// becomes 104 >> 3 = 13. The low byte goes first, as the expanding function reads it.
Buffer PackRGBToR5G6B5(const uint8_t* source, uint32_t width, uint32_t height) {
    const size_t count = size_t{width} * height;
    Buffer out(count * 2);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word =
            ((source[3 * i] >> 3u) << 11) | ((source[3 * i + 1] >> 2u) << 5) | (source[3 * i + 2] >> 3u);
        out[2 * i] = static_cast<uint8_t>(word);
        out[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
    return out;
}

// Output bytes run alpha, red, green, blue, each nibble in the high half of its byte: word 0xF5A3
// becomes 240, 80, 160, 48. PackARGBToA4R4G4B4 must use the same channel order.
Buffer ExpandA4R4G4B4ToARGB(const uint8_t* source, uint32_t width, uint32_t height) {
    const size_t count = size_t{width} * height;
    Buffer out(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = static_cast<uint32_t>(source[2 * i] | (source[2 * i + 1] << 8));
        out[4 * i] = static_cast<uint8_t>(((word >> 12) & 0xF) << 4);
        out[4 * i + 1] = static_cast<uint8_t>(((word >> 8) & 0xF) << 4);
        out[4 * i + 2] = static_cast<uint8_t>(((word >> 4) & 0xF) << 4);
        out[4 * i + 3] = static_cast<uint8_t>((word & 0xF) << 4);
    }
    return out;
}

// Drops the low nibble of each channel. Values that came from ExpandA4R4G4B4ToARGB have zeros
// there, so point sampling between the two loses nothing.
Buffer PackARGBToA4R4G4B4(const uint8_t* source, uint32_t width, uint32_t height) {
    const size_t count = size_t{width} * height;
    Buffer out(count * 2);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = ((source[4 * i] >> 4u) << 12) | ((source[4 * i + 1] >> 4u) << 8) |
                              ((source[4 * i + 2] >> 4u) << 4) | (source[4 * i + 3] >> 4u);
        out[2 * i] = static_cast<uint8_t>(word);
        out[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
    return out;
}

// The single alpha bit becomes 0 or 255 and the colours move up by three bits: word 0xFC1F gives
// 255, 248, 0, 248.
Buffer ExpandA1R5G5B5ToARGB(const uint8_t* source, uint32_t width, uint32_t height) {
    const size_t count = size_t{width} * height;
    Buffer out(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = static_cast<uint32_t>(source[2 * i] | (source[2 * i + 1] << 8));
        out[4 * i] = (word & 0x8000) ? 255 : 0;
        out[4 * i + 1] = static_cast<uint8_t>(((word >> 10) & 0x1F) << 3);
        out[4 * i + 2] = static_cast<uint8_t>(((word >> 5) & 0x1F) << 3);
        out[4 * i + 3] = static_cast<uint8_t>((word & 0x1F) << 3);
    }
    return out;
}

Buffer PackARGBToA1R5G5B5(const uint8_t* source, uint32_t width, uint32_t height) {
    const size_t count = size_t{width} * height;
    Buffer out(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // Any non-zero alpha sets the bit, so this is not a threshold at half: alpha 1 packs as
        // opaque.
        const uint32_t word = (source[4 * i] != 0 ? 0x8000u : 0u) | ((source[4 * i + 1] >> 3u) << 10) |
                              ((source[4 * i + 2] >> 3u) << 5) | (source[4 * i + 3] >> 3u);
        out[2 * i] = static_cast<uint8_t>(word);
        out[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
    return out;
}

// Pixel i is a whole byte, or half of one with 4-bit indices, where the even pixel sits in the
// high nibble: byte 0xA7 holds 10 and then 7. An i beyond `size` bytes reads as index 0 instead of
// running off the buffer.
uint32_t KvImage::GetIndex(const uint8_t* pixels, uint64_t size, uint64_t i) const {
    if (mIndexBits == 4) {
        if (i / 2 >= size) {
            return 0;
        }
        const uint8_t byte = pixels[i / 2];
        return (i % 2 == 0) ? byte >> 4u : byte & 0x0Fu;
    }
    return i < size ? pixels[i] : 0;
}

// Uses the nibble order of GetIndex and keeps the neighbour's half: writing 5 at i = 1 into 0xA7
// gives 0xA5. There is no bounds check here, so the caller must make sure that the byte exists.
void KvImage::PutIndex(uint8_t* pixels, uint32_t indexBits, uint64_t i, uint32_t index) {
    if (indexBits == 4) {
        uint8_t& byte = pixels[i / 2];
        byte = (i % 2 == 0) ? static_cast<uint8_t>((byte & 0x0F) | ((index & 0xF) << 4))
                            : static_cast<uint8_t>((byte & 0xF0) | (index & 0xF));
    } else {
        pixels[i] = static_cast<uint8_t>(index);
    }
}

Buffer KvImage::HalveIndexed(const uint8_t* source, uint32_t width, uint32_t height, bool filter) const {
    const uint32_t halfWidth = width / 2;
    const uint32_t halfHeight = height / 2;
    // Worked out from the dimensions, not from the real buffer, so GetIndex's bounds check only
    // helps if the caller has already padded the source to this size.
    const uint64_t sourceSize = PixelDataSize(width, height);
    Buffer out(static_cast<size_t>(PixelDataSize(halfWidth, halfHeight)));
    if (out.empty()) {
        return out;
    }
    // Averaging index numbers would mean nothing, as neighbouring palette entries need not have
    // similar colours. So the colours are averaged and matched back to the palette. Images whose
    // exact indices matter set mPointSampleIndices and only get indices that were in the source.
    const bool average = filter && mPointSampleIndices == 0;
    for (uint32_t y = 0; y < halfHeight; ++y) {
        for (uint32_t x = 0; x < halfWidth; ++x) {
            uint32_t index;
            if (average) {
                int rgba[4];
                Kernel(
                    width, height, x, y, mProperties.mWrap != 0, 4,
                    [&](uint32_t sx, uint32_t sy, int* sample) {
                        GetPaletteColor(GetIndex(source, sourceSize, uint64_t{sy} * width + sx), sample[0],
                                        sample[1], sample[2], sample[3]);
                    },
                    rgba);
                index = FindNearestPaletteIndex(rgba[0], rgba[1], rgba[2], rgba[3]);
            } else {
                index = GetIndex(source, sourceSize, uint64_t{2} * y * width + uint64_t{2} * x);
            }
            const uint64_t at = uint64_t{y} * halfWidth + x;
            // Two 4-bit pixels share a byte, so the check is on at / 2; a pixel past the end of
            // the buffer is skipped.
            if (mIndexBits != 4 || at / 2 < out.size()) {
                PutIndex(out.data(), mIndexBits, at, index);
            }
        }
    }
    return out;
}

// Halves 16-bit pixels in one step, expanding and repacking each time, so repeated calls lose low
// bits at every step. GenerateMipMaps avoids that by carrying the expanded pixels along its chain.
Buffer KvImage::HalveR5G6B5(const uint8_t* source, uint32_t width, uint32_t height, bool filter) const {
    // With alpha bits the word is not laid out as 5-6-5, so filtering through that expansion would
    // mix the channels. Whole two-byte words are copied instead.
    if (!filter || mAlphaBits != 0) {
        return PointSample(source, width, height, 2);
    }
    Buffer expanded = ExpandR5G6B5ToRGB(source, width, height);
    Buffer half = HalveRGB24(expanded.data(), width, height, true);
    return PackRGBToR5G6B5(half.data(), width / 2, height / 2);
}

// Gives the same result as Kernel over three channels, but computes pixels away from the left edge
// with row pointers instead of a bounds check per sample. A change to kKernel must be made here
// too, since its weights are written out below.
Buffer KvImage::HalveRGB24(const uint8_t* source, uint32_t width, uint32_t height, bool filter) const {
    if (!filter) {
        return PointSample(source, width, height, 3);
    }
    const uint32_t halfWidth = width / 2;
    const uint32_t halfHeight = height / 2;
    Buffer out(size_t{halfWidth} * halfHeight * 3);
    const bool wrap = mProperties.mWrap != 0;
    const size_t rowBytes = size_t{width} * 3;
    for (uint32_t y = 0; y < halfHeight; ++y) {
        // The kernel is the separable 1 2 1 by 1 2 1 (16) plus one more of the centre; a row
        // outside the image without wrapping takes weight 0.
        const uint8_t* rows[3];
        int rowWeights[3] = {1, 2, 1};
        for (int dy = -1; dy <= 1; ++dy) {
            int64_t sy = int64_t{2} * y + dy;
            if (sy < 0 || sy >= height) {
                if (!wrap) {
                    rowWeights[dy + 1] = 0;
                    // The row's weight is 0, but the inner loop still reads through its pointer,
                    // so it has to point at a real row.
                    sy = 2 * y;
                } else {
                    sy = (sy + height) % height;
                }
            }
            rows[dy + 1] = source + static_cast<size_t>(sy) * rowBytes;
        }
        // Each row's 1 2 1 adds up to 4, plus one for the extra centre: 4 * 4 + 1 = 17, or 4 * 3 +
        // 1 = 13 when the top row is dropped.
        const int interiorWeight = 4 * (rowWeights[0] + rowWeights[1] + rowWeights[2]) + 1;
        uint8_t* to = out.data() + size_t{y} * halfWidth * 3;
        for (uint32_t x = 0; x < halfWidth; ++x, to += 3) {
            // At x = 0 the left neighbour is column -1, which the unsigned offset below can't
            // express, so Kernel handles the wrapping or dropping.
            if (x == 0 || 2 * x + 1 >= width) {
                int rgb[4];
                Kernel(
                    width, height, x, y, wrap, 3,
                    [&](uint32_t sx, uint32_t sy, int* sample) {
                        const uint8_t* p = source + sy * rowBytes + size_t{sx} * 3;
                        sample[0] = p[0];
                        sample[1] = p[1];
                        sample[2] = p[2];
                    },
                    rgb);
                to[0] = static_cast<uint8_t>(rgb[0]);
                to[1] = static_cast<uint8_t>(rgb[1]);
                to[2] = static_cast<uint8_t>(rgb[2]);
                continue;
            }
            // Byte offset of column 2x - 1, so p[0], p[3] and p[6] are the same channel in columns
            // 2x - 1, 2x and 2x + 1.
            const size_t left = (size_t{2} * x - 1) * 3;
            for (int c = 0; c < 3; ++c) {
                // Starts with the extra centre sample. For a centre of 2 with row sums 128, 8 and
                // 48, the total is 2 + 128 + 2 * 8 + 48 = 194, and 194 / 17 = 11.
                int sum = rows[1][left + 3 + static_cast<size_t>(c)];
                for (int r = 0; r < 3; ++r) {
                    const uint8_t* p = rows[r] + left + static_cast<size_t>(c);
                    sum += rowWeights[r] * (p[0] + 2 * p[3] + p[6]);
                }
                to[c] = static_cast<uint8_t>(sum / interiorWeight);
            }
        }
    }
    return out;
}

// The filter flag has no effect: four-byte pixels are always point sampled, so alpha and colour
// stay together as they were in one source pixel.
Buffer KvImage::HalveARGB32(const uint8_t* source, uint32_t width, uint32_t height, bool) const {
    return PointSample(source, width, height, 4);
}

// Fills mMipLevels, where entry 0 is already half the size of mPixels. The early returns leave
// existing levels as they are, so a caller that wants them gone must free them first, as
// ReduceDetail does.
void KvImage::GenerateMipMaps() {
    if (!mProperties.mMipMapped || mProperties.mMipCount == 0) {
        return;
    }
    if (!KvIsPowerOfTwo(mWidth) || !KvIsPowerOfTwo(mHeight)) {
        KvLog("KVB: ", mFileName, ", cannot generate mip maps for non-power of two image.");
        return;
    }
    // Never past the 1-pixel level: a level of no pixels would be written past.
    mProperties.mMipCount = std::min(mProperties.mMipCount, MipChainLength(mWidth, mHeight));
    // All entries are made up front. `source` points into the previous level during the loop, and
    // the vector must not grow under it.
    mMipLevels.assign(mProperties.mMipCount, Buffer());
    // Short pixel data is padded with zeros, because the halving code reads the full width by
    // height.
    if (mPixels.size() < PixelDataSize(mWidth, mHeight)) {
        mPixels.resize(static_cast<size_t>(PixelDataSize(mWidth, mHeight)), 0);
    }
    // A 16-bit chain is computed on expanded pixels, with each level packed only for storage.
    // Filtering from the packed levels would add a rounding loss at every step.
    const bool sixteenBit = !mPalettised && mBytesPerPixel == 2;
    Buffer running;
    const uint8_t* source = mPixels.data();
    if (sixteenBit) {
        if (mAlphaBits == 0) {
            running = ExpandR5G6B5ToRGB(mPixels.data(), mWidth, mHeight);
        } else if (mFormat == kKvImageFormat_A1R5G5B5) {
            running = ExpandA1R5G5B5ToARGB(mPixels.data(), mWidth, mHeight);
        } else {
            running = ExpandA4R4G4B4ToARGB(mPixels.data(), mWidth, mHeight);
        }
        source = running.data();
    }
    uint32_t width = mWidth;
    uint32_t height = mHeight;
    for (uint32_t i = 0; i < mProperties.mMipCount; ++i) {
        Buffer& level = mMipLevels[i];
        if (mPalettised) {
            level = HalveIndexed(source, width, height, true);
            source = level.data();
        } else if (sixteenBit) {
            Buffer half = mAlphaBits == 0 ? HalveRGB24(source, width, height, true)
                                          : HalveARGB32(source, width, height, true);
            if (mAlphaBits == 0) {
                level = PackRGBToR5G6B5(half.data(), width / 2, height / 2);
            } else if (mFormat == kKvImageFormat_A1R5G5B5) {
                level = PackARGBToA1R5G5B5(half.data(), width / 2, height / 2);
            } else {
                level = PackARGBToA4R4G4B4(half.data(), width / 2, height / 2);
            }
            // `source` still points into the old `running`, so it may only be replaced once the
            // level is done, and the pointer must be taken again afterwards.
            running = std::move(half);
            source = running.data();
        } else if (mBytesPerPixel == 3) {
            level = HalveRGB24(source, width, height, true);
            source = level.data();
        } else {
            level = HalveARGB32(source, width, height, true);
            source = level.data();
        }
        width /= 2;
        height /= 2;
    }
}

// Returns false only for sizes that are not powers of two. Stopping early at the size limit still
// counts as success.
bool KvImage::ReduceDetail(uint32_t halvings, bool filter) {
    if (halvings == 0) {
        return true;
    }
    if (!KvIsPowerOfTwo(mWidth) || !KvIsPowerOfTwo(mHeight)) {
        KvLog("KVB: ", mFileName, ", cannot generate mip maps for non-power of two image.");
        return false;
    }
    if (mPixels.size() < PixelDataSize(mWidth, mHeight)) {
        mPixels.resize(static_cast<size_t>(PixelDataSize(mWidth, mHeight)), 0);
    }
    // A side must be at least 16 to be halved, so this loop never takes one below 8. For 64 x 32
    // and three halvings it stops at 16 x 8 after two.
    for (uint32_t i = 0; i < halvings && (mWidth & ~1u) >= 16 && (mHeight & ~1u) >= 16; ++i) {
        Buffer half;
        if (mPalettised) {
            half = HalveIndexed(mPixels.data(), mWidth, mHeight, filter);
        } else if (mBytesPerPixel == 2) {
            half = HalveR5G6B5(mPixels.data(), mWidth, mHeight, filter);
        } else if (mBytesPerPixel == 3) {
            half = HalveRGB24(mPixels.data(), mWidth, mHeight, filter);
        } else {
            half = HalveARGB32(mPixels.data(), mWidth, mHeight, filter);
        }
        mPixels = std::move(half);
        mWidth /= 2;
        mHeight /= 2;
    }
    if (mProperties.mMipMapped && mProperties.mMipCount > 0) {
        uint32_t levels = 0;
        // Counts the levels whose sides both stay at 8 or more: 128 x 128 has 64, 32, 16 and 8, so
        // 4, while 16 x 8 has none.
        while ((mWidth >> (levels + 1)) >= 8 && (mHeight >> (levels + 1)) >= 8) {
            ++levels;
        }
        mProperties.mMipCount = std::min(levels, mProperties.mMipCount);
        // Needed because GenerateMipMaps returns at once when the count has dropped to 0, which
        // would leave levels of the old size behind.
        FreeMipLevels();
        GenerateMipMaps();
    }
    return true;
}
