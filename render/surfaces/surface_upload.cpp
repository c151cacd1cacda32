/*
 * Turns a surface's images into staging buffers in a format the device takes, can then compress
 * them into DXT blocks, and reads single pixels back. The order matters: CreateStagingTexture
 * sizes zeroed buffers, UploadImages fills them and frees the image buffers, Compress swaps the
 * pixels for blocks, and ReleaseStagingTexture drops it all. The buffers lie in one list, face
 * after face, at index face * levels + level. EffectiveFormat is asked again at each step, and a
 * successful write stores its answer in mFormat so that later steps read the bytes in the layout
 * they were written in.
 */
#include "render/surfaces/surface.h"

#include <algorithm>

#include <squish.h>

#include "foundation/diagnostics/log_stream.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/palette.h"
// The staging copy: each level of each face in the device's layout, rows packed at the pitch
// of the level's width.

namespace {

// Zero marks a format without whole bytes per pixel, such as the DXT formats. Callers treat it as
// a refusal: no staging, no compression, no pixel to read.
uint32_t BytesPerPixel(KvSurfaceFormat format) {
    switch (format) {
    case kKvSurfaceFormat_R8G8B8:
        return 3;
    case kKvSurfaceFormat_A8R8G8B8:
        return 4;
    case kKvSurfaceFormat_R5G6B5:
    case kKvSurfaceFormat_A1R5G5B5:
    case kKvSurfaceFormat_A4R4G4B4:
        return 2;
    case kKvSurfaceFormat_P8:
        return 1;
    default:
        return 0;
    }
}

// A side never drops below 1, so a 256 x 2 surface has a level 3 of 32 x 1. The shift needs a
// level under 32, which the limit of 16 levels in CreateStagingTexture ensures.
uint32_t LevelSide(uint32_t side, uint32_t level) {
    return std::max<uint32_t>(1, side >> level);
}

// Low byte first whatever the processor's byte order, as GetPixelColor reads it back.
void PutWord(uint8_t* out, uint32_t word) {
    out[0] = static_cast<uint8_t>(word);
    out[1] = static_cast<uint8_t>(word >> 8);
}

// Alpha, red, green, blue to blue, green, red, alpha: each word's bytes reversed. Indexed and
// without aliasing, so the compiler shuffles many pixels at once; SSE2 alone has no byte shuffle,
// so a processor that has one gets a copy of its own.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
__attribute__((target_clones("avx2", "ssse3", "default")))
#endif
#endif
void ReverseWordBytes(const uint8_t* __restrict in, uint8_t* __restrict out, uint64_t count) {
    const uint64_t bytes = count * 4;
    for (uint64_t i = 0; i < bytes; i += 4) {
        out[i] = in[i + 3];
        out[i + 1] = in[i + 2];
        out[i + 2] = in[i + 1];
        out[i + 3] = in[i];
    }
}

// Writes `count` pixels of an image format into the layout of a surface format; false for a
// pairing that has no layout.
bool WritePixels(KvSurfaceFormat format, KvImageFormat imageFormat, const uint8_t* in, size_t inSize,
                 uint8_t* out, uint64_t count) {
    // This guards the input alone; the caller must supply an output large enough for count pixels.
    // It is tested before anything is written, so a false result leaves the output untouched.
    const auto need = [inSize](uint64_t bytes) { return bytes <= inSize; };
    switch (format) {
    case kKvSurfaceFormat_R8G8B8:
        if (imageFormat != kKvImageFormat_R8G8B8 || !need(count * 3)) {
            return false;
        }
        for (uint64_t i = 0; i < count; ++i, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        return true;
    case kKvSurfaceFormat_A8R8G8B8:
        if (imageFormat == kKvImageFormat_R8G8B8 && need(count * 3)) {
            for (uint64_t i = 0; i < count; ++i, in += 3, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
            }
            return true;
        }
        if (imageFormat == kKvImageFormat_A8R8G8B8 && need(count * 4)) {
            ReverseWordBytes(in, out, count);
            return true;
        }
        return false;
    case kKvSurfaceFormat_R5G6B5:
    case kKvSurfaceFormat_A1R5G5B5:
    case kKvSurfaceFormat_A4R4G4B4: {
        const KvImageFormat same = format == kKvSurfaceFormat_R5G6B5     ? kKvImageFormat_R5G6B5
                                   : format == kKvSurfaceFormat_A1R5G5B5 ? kKvImageFormat_A1R5G5B5
                                                                         : kKvImageFormat_A4R4G4B4;
        // Equal formats are copied byte for byte, so the image's words must already be stored low
        // byte first.
        if (imageFormat == same && need(count * 2)) {
            std::copy_n(in, count * 2, out);
            return true;
        }
        // Of the 16-bit formats only 4-4-4-4 is converted into, since it is what EffectiveFormat
        // falls back to when the device takes neither 24 nor 32 bits.
        if (format != kKvSurfaceFormat_A4R4G4B4) {
            return false;
        }
        if (imageFormat == kKvImageFormat_R8G8B8 && need(count * 3)) {
            for (uint64_t i = 0; i < count; ++i, in += 3, out += 2) {
                // Each channel keeps its high four bits and alpha is set to full: red 0xA5, green
                // 0x5C, blue 0xFF gives 0xFA5F, stored as 5F FA.
                PutWord(out, 0xF000u | uint32_t(in[0] >> 4) << 8 | uint32_t(in[1] >> 4) << 4 |
                                 uint32_t(in[2] >> 4));
            }
            return true;
        }
        if (imageFormat == kKvImageFormat_A8R8G8B8 && need(count * 4)) {
            for (uint64_t i = 0; i < count; ++i, in += 4, out += 2) {
                PutWord(out, uint32_t(in[0] >> 4) << 12 | uint32_t(in[1] >> 4) << 8 |
                                 uint32_t(in[2] >> 4) << 4 | uint32_t(in[3] >> 4));
            }
            return true;
        }
        return false;
    }
    case kKvSurfaceFormat_P8:
        if ((imageFormat == kKvImageFormat_Index4Pal16 || imageFormat == kKvImageFormat_Index4Pal32) &&
            need((count + 1) / 2)) {
            // Two indices share a byte, high nibble first, and rows are not padded: at width 3 the
            // second row starts at index 3, the low nibble of byte 1. An odd count needs its last
            // half byte too, hence the rounding up above.
            for (uint64_t i = 0; i < count; ++i) {
                const uint8_t byte = in[i / 2];
                out[i] = (i % 2 == 0) ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0x0F);
            }
            return true;
        }
        if ((imageFormat == kKvImageFormat_Index8Pal16 || imageFormat == kKvImageFormat_Index8Pal32) &&
            need(count)) {
            std::copy_n(in, count, out);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// One staging pixel as bytes red, green, blue, alpha.
void DecodeToRgba(KvSurfaceFormat format, const uint8_t* in, uint8_t* out) {
    // Two bytes are read for every format, so P8 must not come here; Compress returns before that.
    const uint32_t word = uint32_t{in[0]} | uint32_t{in[1]} << 8;
    // Repeats the field's high bits in the gap below it, so full scale reaches 255: five bits 0x1F
    // give 0xF8 | 0x07. A plain shift would stop at 248. Fields need at least four bits, or the
    // second shift count would wrap.
    const auto top = [](uint32_t field, uint32_t bits) {
        return static_cast<uint8_t>(field << (8 - bits) | field >> (2 * bits - 8));
    };
    switch (format) {
    case kKvSurfaceFormat_R8G8B8:
        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
        return;
    case kKvSurfaceFormat_A8R8G8B8:
        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
        return;
    case kKvSurfaceFormat_R5G6B5:
        out[0] = top(word >> 11 & 0x1F, 5), out[1] = top(word >> 5 & 0x3F, 6), out[2] = top(word & 0x1F, 5);
        out[3] = 255;
        return;
    case kKvSurfaceFormat_A1R5G5B5:
        out[0] = top(word >> 10 & 0x1F, 5), out[1] = top(word >> 5 & 0x1F, 5), out[2] = top(word & 0x1F, 5);
        out[3] = (word & 0x8000) ? 255 : 0;
        return;
    default:
        out[0] = top(word >> 8 & 0xF, 4), out[1] = top(word >> 4 & 0xF, 4), out[2] = top(word & 0xF, 4);
        out[3] = top(word >> 12 & 0xF, 4);
        return;
    }
}

} // namespace

// True also means there was nothing to do: no image, no request for compression, or palette
// indices. Each false return comes before mFormat and the staging levels are changed, so the
// uncompressed copy stays usable.
bool KvSurface::Compress() {
    if (mImages.empty() || !mImages[0].mProperties.mCompress || EffectiveFormat() == kKvSurfaceFormat_P8) {
        return true;
    }
    if (!mStagingTexture || mStagingLevels.empty()) {
        return false;
    }
    // Taken before mFormat changes below, because the staged bytes are still in this layout.
    const KvSurfaceFormat from = EffectiveFormat();
    const uint32_t bytes = BytesPerPixel(from);
    if (bytes == 0) {
        return false;
    }
    // GL has no premultiplied DXT2 or DXT4: an alpha surface gets DXT3 or DXT5.
    KvSurfaceFormat to = kKvSurfaceFormat_None;
    if (mAlphaBlend || mAlphaTest) {
        for (const KvSurfaceFormat candidate :
             {kKvSurfaceFormat_DXT2, kKvSurfaceFormat_DXT4, kKvSurfaceFormat_DXT3, kKvSurfaceFormat_DXT5}) {
            if (gIKvTextureDevice->SupportsTextureFormat(DeviceFormat(candidate))) {
                to = candidate;
                break;
            }
        }
    } else if (gIKvTextureDevice->SupportsTextureFormat(KvDeviceFormat::DXT1)) {
        to = kKvSurfaceFormat_DXT1;
    }
    // Stays 0 when no format was found, and the call then gives up with the surface unchanged.
    const int flags = to == kKvSurfaceFormat_DXT1   ? squish::kDxt1
                      : to == kKvSurfaceFormat_DXT3 ? squish::kDxt3
                      : to == kKvSurfaceFormat_DXT5 ? squish::kDxt5
                                                    : 0;
    if (flags == 0) {
        return false;
    }
    const uint32_t levels = GetStagingLevelCount();
    std::vector<KvImage::Buffer> blocks(mStagingLevels.size());
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < mStagingLevels.size(); ++i) {
        // Faces follow one another, so the remainder is the level: in a cube of 9 levels, buffer
        // 20 is level 2 of face 2.
        const uint32_t level = static_cast<uint32_t>(i % levels);
        const int width = static_cast<int>(LevelSide(mWidth, level));
        const int height = static_cast<int>(LevelSide(mHeight, level));
        const KvImage::Buffer& source = mStagingLevels[i];
        const size_t count = size_t(width) * size_t(height);
        if (source.size() < count * bytes) {
            return false;
        }
        rgba.resize(count * 4);
        for (size_t p = 0; p < count; ++p) {
            DecodeToRgba(from, &source[p * bytes], &rgba[p * 4]);
        }
        // Blocks cover 4 x 4 pixels and sides are rounded up, so even a 1 x 1 level takes a full
        // block: 8 bytes in DXT1, 16 in DXT3 or DXT5.
        blocks[i].assign(static_cast<size_t>(squish::GetStorageRequirements(width, height, flags)), 0);
        squish::CompressImage(rgba.data(), width, height, blocks[i].data(), flags);
    }
    // The format comes first because ComputeMemorySize counts by it. The new blocks replace the
    // pixels only once every level has been compressed.
    mFormat = to;
    ComputeMemorySize();
    mStagingLevels = std::move(blocks);
    mCompressed = 1;
    return true;
}

// Derived from the buffer count, so it is 0 without a staging copy, and mCubeMap must not change
// while one exists: 54 buffers are 9 levels as a cube but 54 otherwise.
uint32_t KvSurface::GetStagingLevelCount() const {
    return static_cast<uint32_t>(mStagingLevels.size()) / (mCubeMap ? 6u : 1u);
}

// Null when the level or face is out of range or nothing is staged. The pointer is into
// mStagingLevels and does not outlive a new staging copy, a compression or a release.
const KvImage::Buffer* KvSurface::GetStagingLevel(uint32_t level, uint32_t face) const {
    const uint32_t levels = GetStagingLevelCount();
    const size_t index = size_t{face} * levels + level;
    return level < levels && face < (mCubeMap ? 6u : 1u) ? &mStagingLevels[index] : nullptr;
}

bool KvSurface::CreateStagingTexture() {
    const KvSurfaceFormat format = EffectiveFormat();
    const uint32_t bytes = BytesPerPixel(format);
    // Sixteen levels are enough for a side of 32768 down to 1.
    if (bytes == 0 || mWidth == 0 || mHeight == 0 || mLevelCount == 0 || mLevelCount > 16) {
        return false;
    }
    const uint32_t faces = mCubeMap ? 6 : 1;
    // Built aside and moved in at the end, so a failed allocation leaves the previous copy in
    // place. The zero fill is what remains in a level that no image can be written to.
    std::vector<KvImage::Buffer> levels(size_t{faces} * mLevelCount);
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < mLevelCount; ++level) {
            levels[size_t{face} * mLevelCount + level].assign(
                uint64_t{LevelSide(mWidth, level)} * LevelSide(mHeight, level) * bytes, 0);
        }
    }
    mStagingLevels = std::move(levels);
    mStagingTexture = 1;
    return true;
}

// The palette goes back to its owner if it has one; otherwise this drops one reference and deletes
// it at zero. Clearing the pointer lets the next UploadImages make a new palette. The pixels do
// not return to the images, which were freed by the upload.
bool KvSurface::ReleaseStagingTexture() {
    mStagingLevels.clear();
    mStagingTexture = 0;
    mCompressed = 0;
    if (mPalette) {
        if (mPalette->mOwner) {
            mPalette->mOwner->ReleasePalette(mPalette);
        } else if (--mPalette->mReferenceCount < 1) {
            delete mPalette;
        }
        mPalette = nullptr;
    }
    return true;
}

void KvSurface::UploadImages() {
    const uint32_t faces = mCubeMap ? 6 : 1;
    if (mLevelCount > 1) {
        for (uint32_t face = 0; face < faces && face < mImages.size(); ++face) {
            KvImage& image = mImages[face];
            image.mProperties.mMipMapped = 1;
            // mMipCount leaves out the base level, so 9 levels need 8. A chain of the right length
            // is used as it is; otherwise the count is set before GenerateMipMaps, which is passed
            // no length.
            if (image.mProperties.mMipCount != mLevelCount - 1) {
                image.mProperties.mMipCount = mLevelCount - 1;
                image.GenerateMipMaps();
            }
        }
    }
    // The device draws indices through a palette of its own; the image's goes with its pixels.
    if (EffectiveFormat() == kKvSurfaceFormat_P8 && !mPalette && !mImages.empty() && gKvRenderer &&
        gKvRenderer->GetTextureMgr()) {
        const KvImage& image = mImages[0];
        const uint32_t entryBytes = image.mBytesPerPaletteEntry;
        if (entryBytes == 2 || entryBytes == 4) {
            // Whole entries actually held. The smaller of this and the declared count is used, so
            // a short palette is not read past its end.
            const auto stored = static_cast<uint32_t>(image.mPalette.size() / entryBytes);
            // An image without palette bytes gets none: its indices would all draw black.
            mPalette = stored == 0 ? nullptr
                                   : gKvRenderer->GetTextureMgr()->MakePalette(
                                         image.mPalette.data(), std::min(image.mPaletteEntries, stored),
                                         entryBytes == 2 ? 3 : 1);
        }
    }
    // Level 0 must go first: UploadLevel may resample the image there and rebuild the mip levels
    // that the later rounds read.
    for (uint32_t level = 0; level < mLevelCount; ++level) {
        if (mCubeMap) {
            UploadCubeLevel(level);
        } else {
            UploadLevel(level);
        }
    }
    // Both pixels and mip levels are sources above, so they are freed after the last level.
    for (uint32_t face = 0; face < faces && face < mImages.size(); ++face) {
        mImages[face].FreeBuffers();
    }
}

// Level 0 comes from the image's pixels and level n from its mip level n - 1. False means the
// staging buffer was left as it was.
bool KvSurface::WriteStagingLevel(uint32_t level, uint32_t face, const KvImage& image) {
    if (face >= mImages.size() || level >= GetStagingLevelCount()) {
        return false;
    }
    const uint8_t* source = nullptr;
    size_t size = 0;
    if (level == 0) {
        source = image.mPixels.data();
        size = image.mPixels.size();
    } else if (level - 1 < image.mMipLevels.size()) {
        source = image.mMipLevels[level - 1].data();
        size = image.mMipLevels[level - 1].size();
    }
    if (!source) {
        return false;
    }
    const KvSurfaceFormat format = EffectiveFormat();
    KvImage::Buffer& out = mStagingLevels[size_t{face} * GetStagingLevelCount() + level];
    // The count follows the surface's size, not the image's, so an image with too few bytes for it
    // is refused in WritePixels.
    const uint64_t count = uint64_t{LevelSide(mWidth, level)} * LevelSide(mHeight, level);
    if (!WritePixels(format, image.mFormat, source, size, out.data(), count)) {
        return false;
    }
    // Records the fallback that was really written: a 24-bit surface on a device limited to
    // 4-4-4-4 becomes that format here.
    mFormat = format;
    return true;
}

void KvSurface::UploadLevel(uint32_t level) {
    if (mStagingLevels.empty() || mImages.empty()) {
        return;
    }
    KvImage& image = mImages[0];
    // Without this, an image of another size would be read at the wrong pitch. The old mip levels
    // belong to the old size, so they are made again as well.
    if (level == 0 && (image.mWidth != mWidth || image.mHeight != mHeight) && !image.mPixels.empty()) {
        KvImage resized;
        if (image.Resample(resized, mWidth, mHeight)) {
            image.Assign(resized);
            image.GenerateMipMaps();
        }
    }
    WriteStagingLevel(level, 0, image);
}

// Faces are not resampled, unlike a single image. A face that has no image or cannot be converted
// keeps its zero fill.
void KvSurface::UploadCubeLevel(uint32_t level) {
    for (uint32_t face = 0; face < 6 && face < mImages.size(); ++face) {
        WriteStagingLevel(level, face, mImages[face]);
    }
}

void KvSurface::ValueToColor(uint32_t value, KvColor& out) const {
    // The low bits stay zero here, unlike in DecodeToRgba: a five-bit 31 gives 248, not 255. The
    // blue fields do the same by multiplying.
    const auto top = [](uint32_t field, uint32_t bits) { return static_cast<int>(field << (8 - bits)); };
    switch (EffectiveFormat()) {
    case kKvSurfaceFormat_R8G8B8:
        out.SetFromBytes(int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF), 255);
        return;
    case kKvSurfaceFormat_A8R8G8B8:
        out.SetFromBytes(int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF),
                         int(value >> 24 & 0xFF));
        return;
    case kKvSurfaceFormat_R5G6B5:
        out.SetFromBytes(top(value >> 11 & 0x1F, 5), top(value >> 5 & 0x3F, 6), int(value & 0x1F) * 8, 255);
        return;
    case kKvSurfaceFormat_A1R5G5B5:
        out.SetFromBytes(top(value >> 10 & 0x1F, 5), top(value >> 5 & 0x1F, 5), int(value & 0x1F) * 8,
                         (value & 0x8000) ? 255 : 0);
        return;
    case kKvSurfaceFormat_A4R4G4B4:
        out.SetFromBytes(top(value >> 8 & 0xF, 4), top(value >> 4 & 0xF, 4), int(value & 0xF) * 16,
                         top(value >> 12 & 0xF, 4));
        return;
    case kKvSurfaceFormat_P8: {
        // The device palette once the upload made one; before it, the image's.
        int rgba[4] = {0, 0, 0, 0};
        const KvImage* image = mImages.empty() ? nullptr : &mImages[0];
        if (mPalette) {
            uint8_t red = 0, green = 0, blue = 0, alpha = 0;
            mPalette->GetEntry(value, red, green, blue, alpha);
            rgba[0] = red;
            rgba[1] = green;
            rgba[2] = blue;
            rgba[3] = alpha;
        } else if (image && value < image->mPaletteEntries &&
                   (uint64_t{value} + 1) * image->mBytesPerPaletteEntry <= image->mPalette.size()) {
            // Both the declared count and the stored bytes have been checked, in 64 bits so that
            // an index of 0xFFFFFFFF cannot wrap. An index that fails leaves transparent black.
            image->GetPaletteColor(value, rgba[0], rgba[1], rgba[2], rgba[3]);
        }
        out.SetFromBytes(rgba[0], rgba[1], rgba[2], rgba[3]);
        return;
    }
    default:
        // The colour is left as the caller passed it, and a test matches this text exactly.
        KvLog("ColorToValue() : Unknown bit depth\n");
        return;
    }
}

void KvSurface::GetPixelColor(uint32_t x, uint32_t y, KvColor& out) const {
    out = KvColor(0.0f, 0.0f, 0.0f, 0.0f);
    const KvImage::Buffer* level = GetStagingLevel(0, 0);
    const uint32_t bytes = BytesPerPixel(EffectiveFormat());
    // Outside the level there is no pixel: transparent black.
    if (!level || bytes == 0 || x >= mWidth || y >= mHeight) {
        return;
    }
    const uint8_t* p = level->data() + (uint64_t{y} * mWidth + x) * bytes;
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        // Low byte first: the bytes 33 22 11 80 become 0x80112233, the form ValueToColor takes
        // apart.
        value |= uint32_t{p[i]} << (8 * i);
    }
    ValueToColor(value, out);
}
