/*
 * Reads uncompressed 8-bit and 24-bit BMP pictures into top-row-first pixels, and turns
 * back-buffer memory into 24-bit pictures it can write out. Read fills the header fields, checks
 * them before making any buffer, and flips the rows while loading. The two From methods let
 * BuildScreenshotHeaders set up headers and a black buffer, then copy the texels in. Write emits
 * those headers and flips the rows back.
 */
#include "render/images/bmp_image.h"

#include <algorithm>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

constexpr uint16_t kBmpType = 0x4D42; // "BM"
// 14 bytes of file header and 40 of info header.
constexpr uint32_t kHeadersSize = 54;
constexpr int32_t kScreenshotPixelsPerMetre = 4740;

} // namespace

// Pixels are taken to follow straight after the headers or the palette: mPixelOffset is stored but
// not used to seek. On any error mLoaded stays 0 and mPixels stays empty, though header fields may
// already hold the new values.
uint32_t KvBmpImage::Read(KvBinaryReader& in) {
    mLoaded = 0;
    mPixels.clear();
    if (in.Failed() || in.AtEnd()) {
        return kBmpErrorStream;
    }
    mType = in.ReadU16();
    mFileSize = in.ReadU32();
    mReserved1 = in.ReadU16();
    mReserved2 = in.ReadU16();
    mPixelOffset = in.ReadU32();
    mInfoSize = in.ReadU32();
    mInfoWidth = in.ReadI32();
    mInfoHeight = in.ReadI32();
    mPlanes = in.ReadU16();
    mBitCount = in.ReadU16();
    mCompression = in.ReadU32();
    mImageSize = in.ReadU32();
    mXPixelsPerMetre = in.ReadI32();
    mYPixelsPerMetre = in.ReadI32();
    mUsedColors = in.ReadU32();
    mImportantColors = in.ReadU32();
    if (!in.Ok() || mPlanes != 1) {
        return kBmpErrorStream;
    }
    if (mBitCount != 8 && mBitCount != 24) {
        return kBmpErrorBitCount;
    }
    if (mCompression != 0) {
        return kBmpErrorCompressed;
    }
    // Top-down pictures (negative height) are not read.
    if (mInfoWidth < 0 || mInfoHeight < 0) {
        KvLog("KvBmpImage: negative picture size ", mInfoWidth, " x ", mInfoHeight, " in [", in.Source(),
              "]");
        return kBmpErrorAllocate;
    }
    const uint32_t width = static_cast<uint32_t>(mInfoWidth);
    const uint32_t height = static_cast<uint32_t>(mInfoHeight);
    const uint32_t bytesPerPixel = mBitCount / 8u;
    if (mImageSize == 0) {
        // For 3 x 2 at 24 bits this is 4 * 2 * 3 = 24. It rounds pixels, not bytes, so it can
        // exceed the stored size (24 a row against 16 at width 5), but below it only tells whether
        // rows are padded.
        mImageSize = static_cast<uint32_t>(((uint64_t{width} + 3) & ~uint64_t{3}) * height * bytesPerPixel);
    }
    if (mBitCount == 8) {
        // Zero means the full 256 colours.
        mPaletteEntries = mUsedColors == 0 ? 256 : mUsedColors;
        if (mPaletteEntries > 256 || !in.CheckCount(mPaletteEntries, 4, 256)) {
            KvLog("KvBmpImage: ", mUsedColors, " used colours do not fit in [", in.Source(), "]");
            return kBmpErrorAllocate;
        }
        for (uint32_t i = 0; i < mPaletteEntries; ++i) {
            in.ReadBytes(mPalette[i], 4);
        }
    }
    // In 64 bits the product cannot wrap: both sides are below 2^31 and a pixel has at most 3
    // bytes. Padding is left out of this check; a shortage there shows up as a failed read.
    const uint64_t rowBytes = uint64_t{width} * bytesPerPixel;
    if (rowBytes * height > in.Remaining()) {
        KvLog("KvBmpImage: ", width, " x ", height, " pixels do not fit in [", in.Source(), "]");
        return kBmpErrorAllocate;
    }
    mPixels.assign(static_cast<size_t>(rowBytes * height), 0);
    // 9 bytes need 3 more; the outer % 4 turns 4 into 0 for a row that already fits.
    const uint32_t padding = static_cast<uint32_t>((4 - rowBytes % 4) % 4);
    // A zero width would otherwise spin through every row, and a zero height never reaches the
    // division below.
    for (uint32_t i = 0; i < height && rowBytes > 0; ++i) {
        // The file's first row is the bottom one, so it lands at the end of the buffer.
        in.ReadBytes(mPixels.data() + (height - 1 - i) * rowBytes, static_cast<size_t>(rowBytes));
        if (mImageSize / height > rowBytes) {
            // Some writers leave out the last row's padding.
            in.Skip(std::min<size_t>(padding, in.Remaining()));
        }
    }
    // A picture cut short fails: the fresh buffer holds no picture past the cut.
    if (in.Failed()) {
        mPixels.clear();
        return kBmpErrorStream;
    }
    mLoaded = 1;
    return kBmpOk;
}

// Treats mPixels as 24-bit and writes neither palette nor row padding, so it suits pictures whose
// width is a multiple of 4, as the From methods build them.
uint32_t KvBmpImage::Write(KvBinaryWriter& out) const {
    out.WriteU16(mType);
    out.WriteU32(mFileSize);
    out.WriteU16(mReserved1);
    out.WriteU16(mReserved2);
    out.WriteU32(mPixelOffset);
    out.WriteU32(mInfoSize);
    out.WriteI32(mInfoWidth);
    out.WriteI32(mInfoHeight);
    out.WriteU16(mPlanes);
    out.WriteU16(mBitCount);
    out.WriteU32(mCompression);
    out.WriteU32(mImageSize);
    out.WriteI32(mXPixelsPerMetre);
    out.WriteI32(mYPixelsPerMetre);
    out.WriteU32(mUsedColors);
    out.WriteU32(mImportantColors);
    const size_t rowBytes = static_cast<size_t>(GetWidth()) * 3;
    // Testing before the decrement lets the unsigned counter include row 0 and then stop.
    for (uint32_t row = GetHeight(); row-- > 0;) {
        const size_t at = row * rowBytes;
        // Where the buffer ends early, zeros fill the row so the output keeps the size the
        // dimensions call for.
        const size_t held = at < mPixels.size() ? std::min(rowBytes, mPixels.size() - at) : 0;
        if (held > 0) {
            out.WriteBytes(mPixels.data() + at, held);
        }
        out.WriteZeros(rowBytes - held);
    }
    return kBmpOk;
}

// The width must already be a multiple of 4, which makes every 3-byte row a multiple of 4 too. For
// 800 x 2 the image takes 4800 bytes and the file 4854.
void KvBmpImage::BuildScreenshotHeaders(uint32_t paddedWidth, uint32_t height) {
    const uint32_t imageSize = 3 * paddedWidth * height;
    mType = kBmpType;
    mFileSize = kHeadersSize + imageSize;
    mReserved1 = 0;
    mReserved2 = 0;
    mPixelOffset = kHeadersSize;
    mInfoSize = 40;
    mInfoWidth = static_cast<int32_t>(paddedWidth);
    mInfoHeight = static_cast<int32_t>(height);
    mPlanes = 1;
    mBitCount = 24;
    mCompression = 0;
    mImageSize = imageSize;
    mXPixelsPerMetre = kScreenshotPixelsPerMetre;
    mYPixelsPerMetre = kScreenshotPixelsPerMetre;
    mUsedColors = 0;
    mImportantColors = 0;
    mPaletteEntries = 0;
    mPixels.assign(size_t{imageSize}, 0);
    mLoaded = 1;
}

void KvBmpImage::FromR5G6B5(const uint8_t* source, uint32_t width, uint32_t height, uint32_t pitch) {
    // 799 becomes 800, and 800 stays.
    const uint32_t padded = (width + 3) & ~3u;
    BuildScreenshotHeaders(padded, height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = source + size_t{y} * pitch;
        uint8_t* to = mPixels.data() + size_t{y} * padded * 3;
        for (uint32_t x = 0; x < width; ++x, from += 2, to += 3) {
            const uint32_t word = static_cast<uint32_t>(from[0] | (from[1] << 8));
            // 0x8D5F holds red 0x11, green 0x2A and blue 0x1F, stored as F8, A8, 88. The low bits
            // stay zero, so full blue is 248, not 255.
            to[0] = static_cast<uint8_t>((word & 0x1F) << 3);
            to[1] = static_cast<uint8_t>(((word >> 5) & 0x3F) << 2);
            to[2] = static_cast<uint8_t>(((word >> 11) & 0x1F) << 3);
        }
    }
}

// Same layout as above, but the source bytes are already blue, green, red; the fourth is dropped.
void KvBmpImage::FromX8R8G8B8(const uint8_t* source, uint32_t width, uint32_t height, uint32_t pitch) {
    const uint32_t padded = (width + 3) & ~3u;
    BuildScreenshotHeaders(padded, height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = source + size_t{y} * pitch;
        uint8_t* to = mPixels.data() + size_t{y} * padded * 3;
        for (uint32_t x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
}
