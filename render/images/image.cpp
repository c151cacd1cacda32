/*
 * Derives a texture's memory layout from its channel bit counts and moves the texture to and from
 * its KVB form. SetPixelFormat sets the format and byte sizes, PaletteSize and PixelDataSize
 * compute lengths from them, and allocation, reading and writing all use those lengths, so the
 * format must be settled first. Reading takes header, palette, base pixels, properties and mip
 * levels in that order, checking sizes against the bytes left before it allocates. Writing emits
 * the same order.
 */
#include "render/images/image.h"

#include <algorithm>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

// Writes exactly `size` bytes of `buffer`, zeros where it holds fewer, so a written file always
// has the sizes its header promises.
void WriteSized(KvBinaryWriter& out, const KvImage::Buffer& buffer, uint64_t size) {
    const size_t held = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size));
    out.WriteBytes(buffer.data(), held);
    out.WriteZeros(static_cast<size_t>(size - held));
}

// The next `size` bytes as a buffer of their own, copied once; the size is measured already.
void ReadBuffer(KvBinaryReader& in, KvImage::Buffer& buffer, uint64_t size) {
    const uint8_t* view = in.ReadView(static_cast<size_t>(size));
    if (view) {
        buffer.assign(view, view + size);
    } else {
        // A null view still gives a buffer of the full size, so the lengths stay consistent; the
        // reader's state is checked at the end of Read.
        buffer.assign(static_cast<size_t>(size), 0);
    }
}

} // namespace

bool KvIsPowerOfTwo(uint32_t value) {
    // Subtracting 1 flips the lowest set bit and those below it: 8 & 7 is 0, but 12 & 11 is 8.
    // Zero needs its own test because it would pass the mask.
    return value != 0 && (value & (value - 1)) == 0;
}

uint32_t KvImage::MipChainLength(uint32_t width, uint32_t height) {
    // The shorter side decides: 64 x 16 gives 4 levels, whose short sides are 8, 4, 2 and 1.
    uint32_t side = std::min(width, height);
    uint32_t levels = 0;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

void KvImage::SetPixelFormat(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    mRedBits = red;
    mGreenBits = green;
    mBlueBits = blue;
    mAlphaBits = alpha;
    auto is = [&](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return red == r && green == g && blue == b && alpha == a;
    };
    // mPalettised and mIndexBits must be set before this call, since they choose the branch and
    // the palette length. With a palette the bit counts describe the palette entries, not the
    // pixels.
    if (mPalettised) {
        // 8 index bits give 256 entries and 4 give 16. The guard avoids a shift by the full width
        // of the type, which is undefined.
        mPaletteEntries = mIndexBits < 32 ? 1u << mIndexBits : 0;
        mBytesPerPixel = 1;
        if (is(5, 5, 5, 1)) {
            mBytesPerPaletteEntry = 2;
            mFormat = mIndexBits == 8 ? kKvImageFormat_Index8Pal16 : kKvImageFormat_Index4Pal16;
        } else if (is(8, 8, 8, 8)) {
            mBytesPerPaletteEntry = 4;
            mFormat = mIndexBits == 8 ? kKvImageFormat_Index8Pal32 : kKvImageFormat_Index4Pal32;
        }
        return;
    }
    if (is(5, 6, 5, 0)) {
        mFormat = kKvImageFormat_R5G6B5;
        mBytesPerPixel = 2;
    } else if (is(5, 5, 5, 1)) {
        mFormat = kKvImageFormat_A1R5G5B5;
        mBytesPerPixel = 2;
    } else if (is(4, 4, 4, 4)) {
        mFormat = kKvImageFormat_A4R4G4B4;
        mBytesPerPixel = 2;
    } else if (is(8, 8, 8, 0)) {
        mFormat = kKvImageFormat_R8G8B8;
        mBytesPerPixel = 3;
    } else if (is(8, 8, 8, 8)) {
        mFormat = kKvImageFormat_A8R8G8B8;
        mBytesPerPixel = 4;
    } else {
        return;
    }
    mBytesPerPaletteEntry = mBytesPerPixel;
}

uint64_t KvImage::PaletteSize() const {
    return mPalettised ? uint64_t{mPaletteEntries} * mBytesPerPaletteEntry : 0;
}

uint64_t KvImage::PixelDataSize(uint32_t width, uint32_t height) const {
    const uint64_t pixels = uint64_t{width} * height;
    if (mPalettised) {
        // Two 4-bit indices share a byte, so 16 x 16 pixels take 128 bytes instead of 256.
        return mIndexBits == 4 ? pixels / 2 : pixels;
    }
    return pixels * mBytesPerPixel;
}

void KvImage::GetPaletteColor(uint32_t index, int& red, int& green, int& blue, int& alpha) const {
    const size_t at = size_t{index} * mBytesPerPaletteEntry;
    // An index past the stored palette reads as black with alpha 0 instead of running off the
    // buffer.
    if (at + mBytesPerPaletteEntry > mPalette.size()) {
        red = green = blue = alpha = 0;
        return;
    }
    const uint8_t* entry = mPalette.data() + at;
    if (mBytesPerPaletteEntry == 2) {
        // The low byte comes first. The word 0xFC00 gives red 248, green 0, blue 0 and alpha 255.
        const uint32_t word = static_cast<uint32_t>(entry[0] | (entry[1] << 8));
        red = static_cast<int>(((word >> 10) & 0x1F) << 3);
        green = static_cast<int>(((word >> 5) & 0x1F) << 3);
        blue = static_cast<int>((word & 0x1F) << 3);
        alpha = (word & 0x8000) ? 255 : 0;
    } else {
        alpha = entry[0];
        red = entry[1];
        green = entry[2];
        blue = entry[3];
    }
}

// Needs the format and the dimensions in place, as both lengths come from them. Old contents are
// replaced by zeros.
void KvImage::AllocateBuffers() {
    mPalette.assign(static_cast<size_t>(PaletteSize()), 0);
    mPixels.assign(static_cast<size_t>(PixelDataSize(mWidth, mHeight)), 0);
}

void KvImage::AllocateMipLevels() {
    if (!mProperties.mMipMapped || mProperties.mMipCount == 0) {
        return;
    }
    mMipLevels.assign(mProperties.mMipCount, Buffer());
    uint64_t size = PixelDataSize(mWidth, mHeight);
    for (Buffer& level : mMipLevels) {
        // Halving both sides quarters the bytes: a base of 4096 gives 1024, 256, 64. Read and
        // Write step the same way, and the three must agree or levels shift in the file.
        size >>= 2;
        level.assign(static_cast<size_t>(size), 0);
    }
}

void KvImage::FreeBuffers() {
    // Assigning an empty buffer gives the memory back, which clear() would not do. The header
    // fields stay as they are.
    mPalette = Buffer();
    mPixels = Buffer();
    mMipLevels.clear();
}

bool KvImage::ReadHeader(KvBinaryReader& in) {
    if (in.Failed() || in.AtEnd()) {
        return false;
    }
    mVersion = in.ReadU32();
    if (mVersion > kKvbVersion) {
        return false;
    }
    mWidth = in.ReadU32();
    mHeight = in.ReadU32();
    if (mVersion == 0) {
        // Version 0 has one more 32-bit word after the height; it is read only to keep the later
        // fields aligned.
        in.ReadU32();
    }
    // Older files have no palette fields, so these are reset here; otherwise a reused image would
    // take the palettised branch in SetPixelFormat.
    mPalettised = 0;
    mIndexBits = 0;
    if (mVersion >= 7) {
        mPalettised = in.ReadU8();
        mIndexBits = in.ReadU32();
        mPointSampleIndices = in.ReadU8();
        mSpareFlag = in.ReadU8();
    }
    const uint32_t red = in.ReadU32();
    const uint32_t green = in.ReadU32();
    const uint32_t blue = in.ReadU32();
    const uint32_t alpha = in.ReadU32();
    // Only 4- and 8-bit indices have a layout; any other count would size nothing sensible.
    if (!in.Ok() || (mPalettised && mIndexBits != 4 && mIndexBits != 8)) {
        return false;
    }
    SetPixelFormat(red, green, blue, alpha);
    return true;
}

bool KvImage::Read(KvBinaryReader& in) {
    if (in.Failed() || in.AtEnd()) {
        return false;
    }
    if (!ReadHeader(in)) {
        KvLog("Error reading kvb header.");
        return false;
    }
    FreeBuffers();
    const uint64_t paletteSize = PaletteSize();
    const uint64_t pixelSize = PixelDataSize(mWidth, mHeight);
    // The first test guarantees that the subtraction in the second cannot wrap. With 5000 bytes
    // left and a palette of 1024, pixels of 4096 fail against 3976.
    if (paletteSize > in.Remaining() || pixelSize > in.Remaining() - paletteSize) {
        in.ReportDamage("kvb image size");
        return false;
    }
    ReadBuffer(in, mPalette, paletteSize);
    ReadBuffer(in, mPixels, pixelSize);
    // The properties are stored from version 2 on, and must be read before the mip levels because
    // they hold the flag and count that say how many follow.
    if (mVersion > 1 && !mProperties.Read(in, mVersion)) {
        in.ReportDamage("kvb texture properties");
        FreeBuffers();
        return false;
    }
    if (mProperties.mMipMapped && mProperties.mMipCount > 0) {
        // A stored count past the chain would make levels of no pixels.
        mProperties.mMipCount = std::min(mProperties.mMipCount, MipChainLength(mWidth, mHeight));
        uint64_t levelsSize = 0;
        // All levels are summed before any is allocated. A base of 4096 with 3 levels needs 1024 +
        // 256 + 64 = 1344 bytes.
        for (uint64_t size = pixelSize, i = 0; i < mProperties.mMipCount; ++i) {
            size >>= 2;
            levelsSize += size;
        }
        if (levelsSize > in.Remaining()) {
            in.ReportDamage("kvb mip levels");
            FreeBuffers();
            return false;
        }
        mMipLevels.assign(mProperties.mMipCount, Buffer());
        uint64_t size = pixelSize;
        for (Buffer& level : mMipLevels) {
            size >>= 2;
            ReadBuffer(in, level, size);
        }
    }
    if (!in.Ok()) {
        in.ReportDamage("kvb image");
        FreeBuffers();
        return false;
    }
    return true;
}

bool KvImage::Write(KvBinaryWriter& out) const {
    // The field order must match ReadHeader. The version written is the constant, not mVersion,
    // which may come from an older file.
    out.WriteU32(kKvbVersion);
    out.WriteU32(mWidth);
    out.WriteU32(mHeight);
    out.WriteU8(mPalettised);
    out.WriteU32(mIndexBits);
    out.WriteU8(mPointSampleIndices);
    out.WriteU8(mSpareFlag);
    out.WriteU32(mRedBits);
    out.WriteU32(mGreenBits);
    out.WriteU32(mBlueBits);
    out.WriteU32(mAlphaBits);
    WriteSized(out, mPalette, PaletteSize());
    const uint64_t pixelSize = PixelDataSize(mWidth, mHeight);
    WriteSized(out, mPixels, pixelSize);
    mProperties.Write(out);
    if (mProperties.mMipMapped && mProperties.mMipCount > 0) {
        uint64_t size = pixelSize;
        for (uint32_t i = 0; i < mProperties.mMipCount; ++i) {
            size >>= 2;
            // A level promised by the count but absent from memory goes out as zeros, keeping the
            // file length right.
            WriteSized(out, i < mMipLevels.size() ? mMipLevels[i] : Buffer(), size);
        }
    }
    return true;
}

// Copies all fields except the palette, pixels and mip levels, so until the caller replaces those,
// the buffers may not match the new sizes.
void KvImage::CopyHeader(const KvImage& source) {
    if (this == &source) {
        return;
    }
    mVersion = source.mVersion;
    mProperties = source.mProperties;
    mWidth = source.mWidth;
    mHeight = source.mHeight;
    mPalettised = source.mPalettised;
    mPointSampleIndices = source.mPointSampleIndices;
    mSpareFlag = source.mSpareFlag;
    mIndexBits = source.mIndexBits;
    mPaletteEntries = source.mPaletteEntries;
    mRedBits = source.mRedBits;
    mGreenBits = source.mGreenBits;
    mBlueBits = source.mBlueBits;
    mAlphaBits = source.mAlphaBits;
    mBytesPerPixel = source.mBytesPerPixel;
    mBytesPerPaletteEntry = source.mBytesPerPaletteEntry;
    mFormat = source.mFormat;
    mFileName = source.mFileName;
}

void KvImage::Assign(const KvImage& source) {
    if (this == &source) {
        return;
    }
    CopyHeader(source);
    mPalette = source.mPalette;
    mPixels = source.mPixels;
    // Levels are taken over only when the properties announce them; leftovers in the source are
    // not carried along.
    mMipLevels.clear();
    if (mProperties.mMipMapped && mProperties.mMipCount > 0) {
        mMipLevels = source.mMipLevels;
    }
}
