/*
 * Builds KVB, TGA and BMP files for tests by appending fields in file order, so moving a call
 * moves a field. The KVB builder lets the version decide which image fields are written. The TGA
 * and BMP builders write a header through a shared function and then the rows in stored order.
 * Their pixel arguments must cover the full width and height, because rows are indexed without a
 * check.
 */
#include "testsupport/render/image_bytes.h"

#include <cstring>

#include "render/images/image.h"

namespace {

// Stores the capacity as the length, then that many bytes: the text first and zeros after it. A
// capacity of 8 holding "wall" gives the number 8, four letters and four zeros. A capacity of 0
// gives the number alone.
void KvbString(TsBytes& out, const KvString& s) {
    out.U32(s.Capacity());
    if (s.Capacity() > 0) {
        std::vector<uint8_t> bytes(s.Capacity(), 0);
        std::memcpy(bytes.data(), s.Chars(), s.Length());
        for (uint8_t b : bytes) {
            out.U8(b);
        }
    }
}

void Raw(TsBytes& out, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
        out.U8(b);
    }
}

} // namespace

TsBytes TsKvbFile(uint32_t version, const KvImage& image) {
    TsBytes out;
    out.U32(version).U32(image.mWidth).U32(image.mHeight);
    // Only version 0 has this extra word between the size and the channel bits.
    if (version == 0) {
        out.U32(0xDEADBEEF);
    }
    if (version >= 7) {
        out.U8(image.mPalettised).U32(image.mIndexBits).U8(image.mPointSampleIndices).U8(image.mSpareFlag);
    }
    out.U32(image.mRedBits).U32(image.mGreenBits).U32(image.mBlueBits).U32(image.mAlphaBits);
    // Palette and pixels go out without a byte count, so a reader must derive their sizes from the
    // fields before them.
    Raw(out, image.mPalette);
    Raw(out, image.mPixels);
    const KvTextureProperties& p = image.mProperties;
    // Versions 0 and 1 end after the pixels; the mip levels are inside this block too, so those
    // versions never carry them.
    if (version >= 2) {
        if (version >= 6) {
            out.U32(static_cast<uint32_t>(p.mGroups.size()));
            // Without groups only the zero count is written, and the blob is left out together
            // with its size.
            if (!p.mGroups.empty()) {
                out.U32(static_cast<uint32_t>(p.mBlob.size()));
                Raw(out, p.mBlob);
                for (const KvTextureGroup& group : p.mGroups) {
                    KvbString(out, group.mName);
                    // The count is in items of four words: 8 words are announced as 2 and then
                    // written one by one.
                    out.U32(static_cast<uint32_t>(group.mItems.size() / 4));
                    for (uint32_t word : group.mItems) {
                        out.U32(word);
                    }
                }
            }
        }
        out.U8(p.mAlphaBlend).U8(p.mAlphaTest).U8(p.mMipMapped).U8(p.mFlipBook).U8(p.mUvAnimation);
        if (version >= 4) {
            out.U8(p.mWrap).U8(p.mCompress);
        }
        // The version 8 flag sits in the middle of the block, so every later field shifts by one
        // byte from version 7.
        if (version >= 8) {
            out.U8(p.mExtraFlag3);
        }
        out.U32(p.mWorldValue);
        if (version >= 5) {
            out.U32(p.mSrcBlend).U32(p.mDestBlend);
        }
        out.U32(p.mAlphaFunc).U8(p.mAlphaRef);
        out.U32(p.mUvAnimationMode).F32(p.mUvPeriods[0]).F32(p.mUvPeriods[1]);
        out.U32(p.mWord5).F32(p.mFrameTime);
        out.U32(static_cast<uint32_t>(p.mFrameNames.size()));
        for (const KvString& name : p.mFrameNames) {
            KvbString(out, name);
        }
        out.U32(p.mMipCount).U32(p.mDetailClass);
        if (version >= 3) {
            out.U8(p.mHasLinkedName);
            if (p.mHasLinkedName) {
                KvbString(out, p.mLinkedName);
            }
            out.I32(p.mSurfaceSound);
        }
        if (p.mMipMapped && p.mMipCount > 0) {
            // The loop follows the buffers present, not mMipCount, so the two must agree for the
            // file to be consistent.
            for (const KvImage::Buffer& level : image.mMipLevels) {
                Raw(out, level);
            }
        }
    }
    return out;
}

TsBytes TsTgaHeaderBytes(const TsTgaHeader& h) {
    TsBytes out;
    out.U8(h.mIdLength).U8(h.mColorMapType).U8(h.mImageType).U16(h.mFirstEntry).U16(h.mMapLength);
    // The two zero words are the image origin.
    out.U8(h.mMapEntryBits).U16(0).U16(0).U16(h.mWidth).U16(h.mHeight).U8(h.mDepth).U8(h.mDescriptor);
    return out;
}

TsBytes TsTgaFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, bool runLength,
                  bool bottomUp) {
    TsTgaHeader header;
    // Type 10 is run-length true colour and type 2 is the uncompressed form.
    header.mImageType = runLength ? 10 : 2;
    header.mWidth = static_cast<uint16_t>(width);
    header.mHeight = static_cast<uint16_t>(height);
    // Bit 0x20 marks the top row as first; the 0x08 in both values declares 8 alpha bits.
    header.mDescriptor = bottomUp ? 0x08 : 0x28;
    TsBytes out = TsTgaHeaderBytes(header);
    auto pixel = [&](uint32_t x, uint32_t y) { return pixels.data() + (size_t{y} * width + x) * 4; };
    auto same = [&](uint32_t x, uint32_t y, uint32_t x2) {
        return std::memcmp(pixel(x, y), pixel(x2, y), 4) == 0;
    };
    for (uint32_t i = 0; i < height; ++i) {
        const uint32_t y = bottomUp ? height - 1 - i : i;
        if (!runLength) {
            for (uint32_t x = 0; x < width; ++x) {
                out.Raw({pixel(x, y)[0], pixel(x, y)[1], pixel(x, y)[2], pixel(x, y)[3]});
            }
            continue;
        }
        for (uint32_t x = 0; x < width;) {
            uint32_t run = 1;
            // A packet stores its length minus one in seven bits, hence the limit of 128; five
            // equal pixels give the header 0x84. Runs also stop at the row's end.
            while (x + run < width && run < 128 && same(x, y, x + run)) {
                ++run;
            }
            if (run > 1) {
                out.U8(static_cast<uint8_t>(0x80 | (run - 1)));
                out.Raw({pixel(x, y)[0], pixel(x, y)[1], pixel(x, y)[2], pixel(x, y)[3]});
                x += run;
                continue;
            }
            uint32_t raw = 1;
            // The raw packet stops before a pixel that equals its successor, leaving that pair to
            // start a run. The row A B C C becomes header 0x01 with A and B, then header 0x81 with
            // C.
            while (x + raw < width && raw < 128 && !(x + raw + 1 < width && same(x + raw, y, x + raw + 1))) {
                ++raw;
            }
            out.U8(static_cast<uint8_t>(raw - 1));
            for (uint32_t k = 0; k < raw; ++k) {
                out.Raw({pixel(x + k, y)[0], pixel(x + k, y)[1], pixel(x + k, y)[2], pixel(x + k, y)[3]});
            }
            x += raw;
        }
    }
    return out;
}

TsBytes TsBmpHeaders(int32_t width, int32_t height, uint16_t planes, uint16_t bitCount, uint32_t compression,
                     uint32_t imageSize, uint32_t usedColors) {
    TsBytes out;
    // The first word spells "BM" in the file, and the file size is left at 0. Pixels start after
    // the 54 header bytes and 4 per palette entry, so 256 colours put them at 1078.
    out.U16(0x4D42).U32(0).U16(0).U16(0).U32(54 + usedColors * 4);
    out.U32(40).I32(width).I32(height).U16(planes).U16(bitCount).U32(compression).U32(imageSize);
    out.I32(2835).I32(2835).U32(usedColors).U32(0);
    return out;
}

TsBytes TsBmp8File(uint32_t width, uint32_t height, const std::vector<uint8_t>& palette,
                   const std::vector<uint8_t>& indices) {
    // Rounds up to a multiple of 4: a width of 5 becomes 8, and 8 stays 8.
    const uint32_t padded = (width + 3) & ~3u;
    const auto entries = static_cast<uint32_t>(palette.size() / 4);
    TsBytes out = TsBmpHeaders(static_cast<int32_t>(width), static_cast<int32_t>(height), 1, 8, 0,
                               padded * height, entries);
    Raw(out, palette);
    for (uint32_t i = 0; i < height; ++i) {
        const uint32_t y = height - 1 - i;
        for (uint32_t x = 0; x < width; ++x) {
            out.U8(indices[size_t{y} * width + x]);
        }
        out.Zeros(padded - width);
    }
    return out;
}

TsBytes TsBmp24File(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, uint32_t imageSize) {
    const uint32_t rowBytes = width * 3;
    // The outer remainder turns a padding of 4 into 0: a width of 3 has 9 bytes and needs 3 more,
    // while a width of 4 has 12 and needs none.
    const uint32_t padding = (4 - rowBytes % 4) % 4;
    TsBytes out =
        TsBmpHeaders(static_cast<int32_t>(width), static_cast<int32_t>(height), 1, 24, 0, imageSize, 0);
    for (uint32_t i = 0; i < height; ++i) {
        // A BMP with positive height stores its bottom row first, so the last input row is written
        // first.
        const uint32_t y = height - 1 - i;
        for (uint32_t k = 0; k < rowBytes; ++k) {
            out.U8(pixels[size_t{y} * rowBytes + k]);
        }
        out.Zeros(padding);
    }
    return out;
}
