/*
 * Converts raw picture pixels into the texture formats and rescales finished textures. The picture
 * loaders choose a setter by load mode; each setter fixes the format, allocates, packs the pixels
 * and then has the mip maps generated. Resampling unpacks source pixels to four channels, averages
 * them and packs them again, while enlarging copies stored pixels or indices unchanged. Both build
 * their result in separate buffers and touch the destination last, so the destination may be the
 * source image itself.
 */
#include <algorithm>
#include <cstdlib>

#include "foundation/diagnostics/log_stream.h"
#include "render/images/bmp_image.h"
#include "render/images/image.h"
#include "render/images/tga_image.h"

namespace {

using Buffer = KvImage::Buffer;

// Raw picture pixel i as red, green, blue, alpha: 3 bytes blue, green, red (alpha 255) or
// 4 bytes alpha, blue, green, red.
inline void RawPixel(const uint8_t* raw, uint32_t bytes, size_t i, int& r, int& g, int& b, int& a) {
    const uint8_t* p = raw + i * bytes;
    // Any count other than 3 is read as the 4-byte layout, so callers must pass 3 or 4.
    if (bytes == 3) {
        b = p[0];
        g = p[1];
        r = p[2];
        a = 255;
    } else {
        a = p[0];
        b = p[1];
        g = p[2];
        r = p[3];
    }
}

// One step of the integer walk from a destination index to the source index range start.
inline uint32_t SourceStart(uint32_t destination, uint32_t sourceSize, uint32_t destinationSize) {
    // Going from 5 source pixels to 2, the starts are 0 and 2 and the end is 5, so the ranges are
    // 0..1 and 2..4 with no gap or overlap. The product is taken in 64 bits so that large sizes
    // don't overflow.
    return static_cast<uint32_t>(uint64_t{destination} * sourceSize / destinationSize);
}

} // namespace

// Changes only the pixels and dimensions; the caller must already have set a format and palette
// that fit them.
void KvImage::TakePixels(Buffer pixels, uint32_t width, uint32_t height) {
    mPixels = std::move(pixels);
    mWidth = width;
    mHeight = height;
}

void KvImage::SetPixel(int red, int green, int blue, int alpha, uint8_t* destination) const {
    auto word = [&](uint32_t w) {
        destination[0] = static_cast<uint8_t>(w);
        destination[1] = static_cast<uint8_t>(w >> 8);
    };
    // The mask wraps rather than clamps: 256 becomes 0. Callers must pass values already within
    // 0..255.
    const uint32_t r = static_cast<uint32_t>(red) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(green) & 0xFF;
    const uint32_t b = static_cast<uint32_t>(blue) & 0xFF;
    const uint32_t a = static_cast<uint32_t>(alpha) & 0xFF;
    switch (mFormat) {
    case kKvImageFormat_R5G6B5:
        // Red 255, green 128, blue 0 packs to 0xF800 | 0x0400 = 0xFC00, stored as bytes 00 FC.
        word(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        break;
    case kKvImageFormat_A1R5G5B5:
        // One bit of alpha remains, and any alpha other than 0 sets it, so even alpha 1 comes back
        // as 255.
        word((a != 0 ? 0x8000u : 0u) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        break;
    case kKvImageFormat_A4R4G4B4:
        word(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
        break;
    case kKvImageFormat_R8G8B8:
        destination[0] = static_cast<uint8_t>(r);
        destination[1] = static_cast<uint8_t>(g);
        destination[2] = static_cast<uint8_t>(b);
        break;
    case kKvImageFormat_A8R8G8B8:
        destination[0] = static_cast<uint8_t>(a);
        destination[1] = static_cast<uint8_t>(r);
        destination[2] = static_cast<uint8_t>(g);
        destination[3] = static_cast<uint8_t>(b);
        break;
    default:
        break;
    }
}

void KvImage::GetPixel(const uint8_t* source, int& red, int& green, int& blue, int& alpha) const {
    // Two bytes are read before the format is looked at, so the source must hold at least two even
    // if the format turns out to be unknown.
    const uint32_t w = static_cast<uint32_t>(source[0] | (source[1] << 8));
    red = green = blue = alpha = 0;
    switch (mFormat) {
    case kKvImageFormat_R5G6B5:
        red = static_cast<int>(((w >> 11) & 0x1F) << 3);
        // Green has 6 bits, hence the shift by 2 where the others use 3: 0xFC00 gives red 248,
        // green 128, blue 0.
        green = static_cast<int>(((w >> 5) & 0x3F) << 2);
        blue = static_cast<int>((w & 0x1F) << 3);
        break;
    case kKvImageFormat_A1R5G5B5:
        alpha = (w & 0x8000) ? 255 : 0;
        red = static_cast<int>(((w >> 10) & 0x1F) << 3);
        green = static_cast<int>(((w >> 5) & 0x1F) << 3);
        blue = static_cast<int>((w & 0x1F) << 3);
        break;
    case kKvImageFormat_A4R4G4B4:
        // Full alpha comes back as 240, not 255, since the low four bits stay zero.
        alpha = static_cast<int>(((w >> 12) & 0xF) << 4);
        red = static_cast<int>(((w >> 8) & 0xF) << 4);
        green = static_cast<int>(((w >> 4) & 0xF) << 4);
        blue = static_cast<int>((w & 0xF) << 4);
        break;
    case kKvImageFormat_R8G8B8:
        red = source[0];
        green = source[1];
        blue = source[2];
        break;
    case kKvImageFormat_A8R8G8B8:
        alpha = source[0];
        red = source[1];
        green = source[2];
        blue = source[3];
        break;
    default:
        break;
    }
}

uint32_t KvImage::FindNearestPaletteIndex(int red, int green, int blue, int alpha) const {
    // The count follows the index width, not the palette's real length; GetPaletteColor gives
    // zeros for entries the buffer lacks.
    const uint32_t entries = mIndexBits < 32 ? 1u << mIndexBits : 0;
    uint32_t best = 0;
    // -1 means no entry has been measured yet, so the first one is taken whatever its distance.
    int bestDistance = -1;
    for (uint32_t i = 0; i < entries; ++i) {
        int r, g, b, a;
        GetPaletteColor(i, r, g, b, a);
        const int distance =
            std::abs(r - red) + std::abs(g - green) + std::abs(b - blue) + std::abs(a - alpha);
        // The strict comparison keeps the earlier entry on a tie. Red 255 against an entry of red
        // 248, other channels equal, has distance 7.
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
            if (distance == 0) {
                break;
            }
        }
    }
    return best;
}

void KvImage::GetColorAt(const uint8_t* pixels, uint64_t size, uint64_t i, int rgba[4]) const {
    if (mPalettised) {
        GetPaletteColor(GetIndex(pixels, size, i), rgba[0], rgba[1], rgba[2], rgba[3]);
        return;
    }
    // Testing the end of the pixel, not its start, also turns a pixel cut off by the buffer's end
    // into zeros.
    if ((i + 1) * mBytesPerPixel > size) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        return;
    }
    GetPixel(pixels + i * mBytesPerPixel, rgba[0], rgba[1], rgba[2], rgba[3]);
}

bool KvImage::SetIndexed16(const uint8_t* indices, const uint8_t* palette, uint32_t entries,
                           uint32_t entryBytes, uint32_t width, uint32_t height) {
    // The palette fields come first because SetPixelFormat branches on them; AllocateBuffers in
    // turn needs the entry size and the dimensions.
    mPalettised = 1;
    mIndexBits = 8;
    mPointSampleIndices = 0;
    mSpareFlag = 0;
    SetPixelFormat(5, 5, 5, 1);
    FreeBuffers();
    mWidth = width;
    mHeight = height;
    AllocateBuffers();
    // An 8-bit palette holds 256 entries, so further source entries are ignored. With fewer, the
    // rest keep the zeros from allocation, which read as transparent black.
    for (uint32_t i = 0; i < std::min(entries, 256u); ++i) {
        const uint8_t* e = palette + size_t{i} * entryBytes;
        // The top bit makes each copied entry opaque. Source bytes 0, 0, 255 in blue, green, red
        // order give 0x8000 | 0x7C00 = 0xFC00.
        const uint32_t word = 0x8000u | ((e[2] >> 3u) << 10) | ((e[1] >> 3u) << 5) | (e[0] >> 3u);
        mPalette[2 * i] = static_cast<uint8_t>(word);
        mPalette[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
    // The source must supply one index byte per pixel, width x height in all.
    std::copy_n(indices, mPixels.size(), mPixels.begin());
    GenerateMipMaps();
    return true;
}

bool KvImage::SetIndexed32(const uint8_t* indices, const uint8_t* palette, uint32_t entries,
                           uint32_t entryBytes, uint32_t width, uint32_t height) {
    mPalettised = 1;
    mIndexBits = 8;
    mPointSampleIndices = 0;
    mSpareFlag = 0;
    SetPixelFormat(8, 8, 8, 8);
    FreeBuffers();
    mWidth = width;
    mHeight = height;
    AllocateBuffers();
    // Entries the source does not supply stay opaque white here, unlike the zeros left by the
    // 16-bit version.
    std::fill(mPalette.begin(), mPalette.end(), 255);
    for (uint32_t i = 0; i < std::min(entries, 256u); ++i) {
        const uint8_t* e = palette + size_t{i} * entryBytes;
        uint8_t* to = mPalette.data() + size_t{4} * i;
        // The order is reversed to alpha, red, green, blue, as GetPaletteColor reads it, and a
        // fourth source byte is ignored.
        to[0] = 255;
        to[1] = e[2];
        to[2] = e[1];
        to[3] = e[0];
    }
    std::copy_n(indices, mPixels.size(), mPixels.begin());
    GenerateMipMaps();
    return true;
}

namespace {

// The common body of the true-colour converters: set the format, size the buffers, pack.
template <typename Image>
bool ConvertTrueColor(Image& image, const uint8_t* raw, uint32_t rawBytes, uint32_t width, uint32_t height,
                      uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // Clearing the palette fields sends SetPixelFormat down its true-colour branch, which sets the
    // mBytesPerPixel that allocation and the packing loop rely on. The palette then comes out
    // empty.
    image.mPalettised = 0;
    image.mIndexBits = 0;
    image.SetPixelFormat(r, g, b, a);
    image.FreeBuffers();
    image.mWidth = width;
    image.mHeight = height;
    image.AllocateBuffers();
    const size_t count = size_t{width} * height;
    uint8_t* to = image.mPixels.data();
    for (size_t i = 0; i < count; ++i, to += image.mBytesPerPixel) {
        int red, green, blue, alpha;
        RawPixel(raw, rawBytes, i, red, green, blue, alpha);
        image.SetPixel(red, green, blue, alpha, to);
    }
    image.GenerateMipMaps();
    return true;
}

} // namespace

// The four counts must match a combination SetPixelFormat knows, since SetPixel packs by the
// format it derives.
bool KvImage::SetR5G6B5(const uint8_t* raw, uint32_t rawBytes, uint32_t width, uint32_t height) {
    return ConvertTrueColor(*this, raw, rawBytes, width, height, 5, 6, 5, 0);
}
bool KvImage::SetA1R5G5B5(const uint8_t* raw, uint32_t rawBytes, uint32_t width, uint32_t height) {
    return ConvertTrueColor(*this, raw, rawBytes, width, height, 5, 5, 5, 1);
}
bool KvImage::SetA4R4G4B4(const uint8_t* raw, uint32_t rawBytes, uint32_t width, uint32_t height) {
    return ConvertTrueColor(*this, raw, rawBytes, width, height, 4, 4, 4, 4);
}
bool KvImage::SetR8G8B8(const uint8_t* raw, uint32_t rawBytes, uint32_t width, uint32_t height) {
    return ConvertTrueColor(*this, raw, rawBytes, width, height, 8, 8, 8, 0);
}
bool KvImage::SetA8R8G8B8(const uint8_t* raw, uint32_t rawBytes, uint32_t width, uint32_t height) {
    return ConvertTrueColor(*this, raw, rawBytes, width, height, 8, 8, 8, 8);
}

bool KvImage::FromTga(const KvTgaImage& tga, uint32_t loadMode) {
    const uint8_t* raw = tga.mPixels.data();
    const uint32_t w = tga.mWidth;
    const uint32_t h = tga.mHeight;
    // The raw pixels are taken as 4 bytes each, so 16 x 16 needs 1024 bytes.
    if (tga.mPixels.size() < size_t{w} * h * 4) {
        return true;
    }
    switch (loadMode) {
    case 0:
        return SetR5G6B5(raw, 4, w, h);
    case 1:
        return SetA1R5G5B5(raw, 4, w, h);
    case 2:
        return SetA4R4G4B4(raw, 4, w, h);
    case 3:
        return SetR8G8B8(raw, 4, w, h);
    case 4:
        return SetA8R8G8B8(raw, 4, w, h);
    default:
        return true;
    }
}

bool KvImage::FromBmp(const KvBmpImage& bmp, uint32_t loadMode) {
    const uint32_t w = bmp.GetWidth();
    const uint32_t h = bmp.GetHeight();
    const uint8_t* raw = bmp.mPixels.data();
    // Whole bytes per pixel: 8 bits need 1 and 24 bits need 3, so a 16 x 16 picture needs 256 or
    // 768 bytes.
    if (bmp.mPixels.size() < size_t{w} * h * (bmp.GetBitCount() / 8u)) {
        return true;
    }
    if (bmp.GetBitCount() == 8) {
        if (loadMode == 0) {
            // The palette is passed as a flat run of bytes, 4 per entry, starting at the first
            // entry's first byte.
            return SetIndexed16(raw, &bmp.mPalette[0][0], bmp.mPaletteEntries, 4, w, h);
        }
        if (loadMode == 3) {
            return SetIndexed32(raw, &bmp.mPalette[0][0], bmp.mPaletteEntries, 4, w, h);
        }
    } else if (bmp.GetBitCount() == 24) {
        if (loadMode == 0) {
            return SetR5G6B5(raw, 3, w, h);
        }
        if (loadMode == 3) {
            return SetR8G8B8(raw, 3, w, h);
        }
    }
    // True is also the result when the bit count and mode select no conversion, and the image then
    // keeps its earlier contents.
    return true;
}

bool KvImage::Resample(KvImage& destination, uint32_t width, uint32_t height) const {
    // Two 4-bit indices share a byte, so odd sides are refused.
    if (mPalettised && mIndexBits == 4 && (width % 2 != 0 || height % 2 != 0)) {
        KvLog("Can't sub-sample to non-even dimension in 4bit indexed format.");
        return false;
    }
    // The box filter would divide by a count of no pixels.
    if (mWidth == 0 || mHeight == 0) {
        KvLog("KvImage::Resample: ", mFileName, " has no pixels to resample (", mWidth, " x ", mHeight, ")");
        return false;
    }
    // One growing side is enough to switch to plain copying for both: 64 x 64 to 128 x 32 is not
    // averaged.
    if (width > mWidth || height > mHeight) {
        return Enlarge(destination, width, height);
    }
    // Taking the smaller of the stored and the computed size keeps reads within both; pixels
    // beyond it count as zeros.
    const uint64_t sourceSize = std::min<uint64_t>(mPixels.size(), PixelDataSize(mWidth, mHeight));
    const size_t count = size_t{width} * height;
    // Five counters per destination pixel: four channel sums, then the number of source pixels
    // added.
    std::vector<uint32_t> sums(count * 5, 0);
    for (uint32_t y = 0; y < height; ++y) {
        // Neither side grows here, so each range holds at least one source pixel. Halving 4 rows
        // to 2 gives rows 0..1 and 2..3.
        const uint32_t rowEnd = SourceStart(y + 1, mHeight, height);
        for (uint32_t sy = SourceStart(y, mHeight, height); sy < rowEnd; ++sy) {
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t* sum = sums.data() + (size_t{y} * width + x) * 5;
                const uint32_t columnEnd = SourceStart(x + 1, mWidth, width);
                for (uint32_t sx = SourceStart(x, mWidth, width); sx < columnEnd; ++sx) {
                    int rgba[4];
                    GetColorAt(mPixels.data(), sourceSize, uint64_t{sy} * mWidth + sx, rgba);
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += static_cast<uint32_t>(rgba[c]);
                    }
                    ++sum[4];
                }
            }
        }
    }
    KvImage result;
    result.CopyHeader(*this);
    result.mPalette = mPalette;
    result.mWidth = width;
    result.mHeight = height;
    Buffer pixels(static_cast<size_t>(result.PixelDataSize(width, height)), 0);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t* sum = sums.data() + i * 5;
        const uint32_t n = sum[4] ? sum[4] : 1;
        // Division drops the fraction: 255 and 0 average to 127. Packing to a narrower format then
        // drops low bits as well.
        const int r = static_cast<int>(sum[0] / n);
        const int g = static_cast<int>(sum[1] / n);
        const int b = static_cast<int>(sum[2] / n);
        const int a = static_cast<int>(sum[3] / n);
        if (mPalettised) {
            // An average is often no palette colour, so the nearest entry is searched for each
            // pixel.
            PutIndex(pixels.data(), mIndexBits, i, FindNearestPaletteIndex(r, g, b, a));
        } else {
            result.SetPixel(r, g, b, a, pixels.data() + i * mBytesPerPixel);
        }
    }
    result.mPixels = std::move(pixels);
    result.mMipLevels.clear();
    // From here on this image's own fields are no longer read, which is what allows it to be the
    // destination.
    destination.CopyHeader(result);
    destination.mPalette = std::move(result.mPalette);
    destination.mMipLevels.clear();
    destination.TakePixels(std::move(result.mPixels), width, height);
    destination.GenerateMipMaps();
    return true;
}

bool KvImage::Enlarge(KvImage& destination, uint32_t width, uint32_t height) const {
    const bool nibbles = mPalettised && mIndexBits == 4;
    if (nibbles && (width % 2 != 0 || height % 2 != 0)) {
        KvLog("Can't sub-sample to non-even dimension in 4bit indexed format.");
        return false;
    }
    if (mWidth == 0 || mHeight == 0) {
        KvLog("KvImage::Enlarge: ", mFileName, " has no pixels to enlarge (", mWidth, " x ", mHeight, ")");
        return false;
    }
    const uint64_t sourceSize = std::min<uint64_t>(mPixels.size(), PixelDataSize(mWidth, mHeight));
    KvImage result;
    result.CopyHeader(*this);
    Buffer pixels(static_cast<size_t>(PixelDataSize(width, height)), 0);
    const uint32_t bytes = mPalettised ? 1 : mBytesPerPixel;
    for (uint32_t y = 0; y < height; ++y) {
        // Each destination pixel takes the source pixel at its range start: 2 columns widened to 4
        // read columns 0, 0, 1, 1.
        const uint64_t sy = SourceStart(y, mHeight, height);
        for (uint32_t x = 0; x < width; ++x) {
            const uint64_t sx = SourceStart(x, mWidth, width);
            const uint64_t from = sy * mWidth + sx;
            const uint64_t to = uint64_t{y} * width + x;
            if (mPalettised) {
                // Copying the index keeps the palette colour exact and needs no search.
                PutIndex(pixels.data(), mIndexBits, to, GetIndex(mPixels.data(), sourceSize, from));
            } else if ((from + 1) * bytes <= sourceSize) {
                // Pixels the source buffer does not fully hold are skipped and keep the zeros they
                // were allocated with.
                std::copy_n(mPixels.data() + from * bytes, bytes, pixels.data() + to * bytes);
            }
        }
    }
    // Copied before the destination changes, because the destination may be this image.
    Buffer palette = mPalette;
    destination.CopyHeader(result);
    destination.mPalette = std::move(palette);
    destination.mMipLevels.clear();
    destination.TakePixels(std::move(pixels), width, height);
    destination.GenerateMipMaps();
    return true;
}

bool KvImage::ResizeToPowerOfTwoSquare(KvImage& destination) const {
    const uint32_t side = std::min(mWidth, mHeight);
    uint32_t p = 1;
    // Finds the largest power of two not above the shorter side: 100 x 60 gives 32. Comparing with
    // half the side avoids overflow in p. A side of 0 leaves p at 1, and Resample then refuses the
    // empty image.
    while (side >= 2 && p <= side / 2) {
        p *= 2;
    }
    return Resample(destination, p, p);
}
