/*
 * Settles the form in which a surface can live on the device: which pixel format it really gets,
 * what size its images are shrunk to, which texture category it falls into and how much memory it
 * takes. Loading fills the images and fits them to the device's limits; the category search may
 * then shrink the surface to a square. Format questions go through ResolveFormat, so the memory
 * size is worked out for the format the device takes, not the one asked for. The global texture
 * device must be set before formats are resolved or images fitted.
 */
#include "render/surfaces/surface.h"

#include <algorithm>
#include <limits>

#include "foundation/diagnostics/log_stream.h"
#include "render/surfaces/texture_category.h"

namespace {

// Shared by the constructor and TakeNextId, so ids drawn by hand leave gaps in those of new
// surfaces. Resetting it does not touch living surfaces, whose ids may then be given out a second
// time.
uint32_t sNextSurfaceId = 1;

bool Supports(KvDeviceFormat format) {
    return gIKvTextureDevice->SupportsTextureFormat(format);
}

// Comparing p with half the value, rather than doubling p first, keeps the multiplication from
// overflowing. 100 gives 64, since 32 <= 50 doubles once more and 64 does not; 0 and 1 both give
// 1.
uint32_t LargestPowerOfTwoUpTo(uint32_t value) {
    uint32_t p = 1;
    while (value >= 2 && p <= value / 2) {
        p *= 2;
    }
    return p;
}

} // namespace

KvSurfaceFormat KvSurfaceFormatOfImage(KvImageFormat format, KvSurfaceFormat current) {
    switch (format) {
    case kKvImageFormat_R5G6B5:
        return kKvSurfaceFormat_R5G6B5;
    case kKvImageFormat_A1R5G5B5:
        return kKvSurfaceFormat_A1R5G5B5;
    case kKvImageFormat_A4R4G4B4:
        return kKvSurfaceFormat_A4R4G4B4;
    case kKvImageFormat_R8G8B8:
        return kKvSurfaceFormat_R8G8B8;
    case kKvImageFormat_A8R8G8B8:
        return kKvSurfaceFormat_A8R8G8B8;
    case kKvImageFormat_Index4Pal16:
    case kKvImageFormat_Index8Pal16:
    case kKvImageFormat_Index4Pal32:
    case kKvImageFormat_Index8Pal32:
        return kKvSurfaceFormat_P8;
    case kKvImageFormat_DXT1:
    case kKvImageFormat_DXT2:
    case kKvImageFormat_DXT3:
    case kKvImageFormat_DXT4:
    case kKvImageFormat_DXT5:
        // Relies on both enums listing the five DXT formats in the same unbroken order: DXT3 lies
        // two after DXT1 and becomes 6 + 2 = 8.
        return static_cast<KvSurfaceFormat>(kKvSurfaceFormat_DXT1 + (format - kKvImageFormat_DXT1));
    case kKvImageFormat_None:
        break;
    }
    return current;
}

KvSurface::KvSurface() : mId(sNextSurfaceId++), mImages(1) {}

uint32_t KvSurface::TakeNextId() {
    return sNextSurfaceId++;
}

void KvSurface::ResetIdCounter() {
    sNextSurfaceId = 1;
}

// The fallbacks chain: a 24-bit code the device lacks is tried as 32-bit and may end as 4-4-4-4,
// which is taken without asking the device. Other codes pass through unchecked.
KvSurfaceFormat KvSurface::ResolveFormat(uint32_t code) {
    if (code == kKvSurfaceFormat_R8G8B8) {
        if (Supports(KvDeviceFormat::R8G8B8)) {
            return kKvSurfaceFormat_R8G8B8;
        }
        code = kKvSurfaceFormat_A8R8G8B8;
    }
    if (code == kKvSurfaceFormat_A8R8G8B8) {
        return Supports(KvDeviceFormat::A8R8G8B8) ? kKvSurfaceFormat_A8R8G8B8 : kKvSurfaceFormat_A4R4G4B4;
    }
    return static_cast<KvSurfaceFormat>(code);
}

KvSurfaceFormat KvSurface::EffectiveFormat() const {
    return ResolveFormat(mFormat);
}

KvDeviceFormat KvSurface::DeviceFormat(uint32_t code) {
    // Indexed by the surface format, so the order must follow KvSurfaceFormat from 0 to 10. The
    // no-format code 11 falls past the end and yields None.
    static constexpr KvDeviceFormat kDeviceFormats[] = {
        KvDeviceFormat::R8G8B8,   KvDeviceFormat::A8R8G8B8, KvDeviceFormat::R5G6B5, KvDeviceFormat::A1R5G5B5,
        KvDeviceFormat::A4R4G4B4, KvDeviceFormat::P8,       KvDeviceFormat::DXT1,   KvDeviceFormat::DXT2,
        KvDeviceFormat::DXT3,     KvDeviceFormat::DXT4,     KvDeviceFormat::DXT5,
    };
    const uint32_t resolved = ResolveFormat(code);
    return resolved < std::size(kDeviceFormats) ? kDeviceFormats[resolved] : KvDeviceFormat::None;
}

bool KvSurface::FitToDevice(KvImage& image) {
    // A device that reports no size still holds one pixel; without the floor the halving
    // would never reach it.
    const uint32_t maxWidth = std::max<uint32_t>(gIKvTextureDevice->GetMaxTextureWidth(), 1);
    const uint32_t maxHeight = std::max<uint32_t>(gIKvTextureDevice->GetMaxTextureHeight(), 1);
    uint32_t width = image.mWidth;
    uint32_t height = image.mHeight;
    if (width <= maxWidth && height <= maxHeight) {
        return true;
    }
    // A very thin picture keeps one row or column rather than none.
    while (width > maxWidth) {
        width = std::max<uint32_t>(width / 2, 1);
        height = std::max<uint32_t>(height / 2, 1);
    }
    // Both sides are halved in each loop to keep the shape. With a limit of 1024 by 1024, a 4096
    // by 1024 image leaves the first loop as 1024 by 256 and skips this one.
    while (height > maxHeight) {
        width = std::max<uint32_t>(width / 2, 1);
        height = std::max<uint32_t>(height / 2, 1);
    }
    return image.Resample(image, width, height);
}

bool KvSurface::LoadImage(const KvFileName& fileName, bool refresh) {
    KvImage& image = mImages[0];
    if (!image.Load(fileName, refresh)) {
        return false;
    }
    FitToDevice(image);
    return true;
}

bool KvSurface::LoadCubeImages(const KvFileName fileNames[6], bool refresh) {
    if (mImages.size() < 6) {
        mImages.resize(6);
    }
    for (int face = 0; face < 6; ++face) {
        // Faces before the failing one stay loaded, so a caller that gets false may hold a mixture
        // of new and old images.
        if (!mImages[face].Load(fileNames[face], refresh)) {
            return false;
        }
        FitToDevice(mImages[face]);
    }
    return true;
}

// The smaller side decides: 300 by 200 becomes a square of 128, the largest power of two within
// 200.
void KvSurface::ResizeToCategorySquare() {
    // A square above the largest side keeps its size when resampled to a power-of-two square,
    // so it is halved down to that side.
    uint32_t side = LargestPowerOfTwoUpTo(std::min(mWidth, mHeight));
    side = std::min<uint32_t>(side, KvDefaultTextureDevice::kKvMaxTextureSide);
    KvImage& image = mImages[0];
    if (image.mWidth != 0 && image.mHeight != 0 && (image.mWidth != side || image.mHeight != side)) {
        image.Resample(image, side, side);
    }
    // The size is the square's even when the image could not be resampled (it has no pixels, or
    // a 4-bit image refuses the odd side 1), so the search always ends.
    mWidth = side;
    mHeight = side;
}

uint32_t KvSurface::GetTextureCategory() {
    if (!KvIsPowerOfTwo(mWidth) || !KvIsPowerOfTwo(mHeight)) {
        ResizeToCategorySquare();
    }
    uint32_t category = KvFindTextureCategory(mWidth, mHeight, mMipMapped != 0);
    // A power-of-two size can still lack a category, so it is squared and looked up once more. The
    // surface's size may have changed on return, and mMemorySize is not brought up to date here.
    if (category == kKvNoTextureCategory) {
        ResizeToCategorySquare();
        category = KvFindTextureCategory(mWidth, mHeight, mMipMapped != 0);
    }
    return category;
}

void KvSurface::ComputeMemorySize() {
    // Computed in 64 bits, because the product of two large sides would wrap in 32.
    const uint64_t pixels = uint64_t{mWidth} * mHeight;
    uint64_t level = 0;
    switch (EffectiveFormat()) {
    case kKvSurfaceFormat_R8G8B8:
        level = pixels * 3;
        break;
    case kKvSurfaceFormat_A8R8G8B8:
        level = pixels * 4;
        break;
    case kKvSurfaceFormat_R5G6B5:
    case kKvSurfaceFormat_A1R5G5B5:
    case kKvSurfaceFormat_A4R4G4B4:
        level = pixels * 2;
        break;
    case kKvSurfaceFormat_DXT1:
        level = pixels / 2;
        break;
    case kKvSurfaceFormat_P8:
    case kKvSurfaceFormat_DXT2:
    case kKvSurfaceFormat_DXT3:
    case kKvSurfaceFormat_DXT4:
    case kKvSurfaceFormat_DXT5:
        level = pixels;
        break;
    case kKvSurfaceFormat_None:
        break;
    }
    uint64_t total = level;
    // Each level has a quarter of the pixels of the one before. A 256 by 256 DXT1 surface with
    // three levels takes 32768 + 8192 + 2048 = 43008 bytes. Division drops remainders, and the
    // loop ends early once a level counts as nothing.
    for (uint32_t i = 1; i < mLevelCount && level != 0; ++i) {
        level /= 4;
        total += level;
    }
    if (mCubeMap) {
        total *= 6;
    }
    // A total beyond 32 bits is held at the maximum, since wrapping would make a huge surface look
    // small.
    mMemorySize = static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
}

void LogSurfaceFormats() {
    static constexpr KvDeviceFormat kListed[] = {KvDeviceFormat::R8G8B8, KvDeviceFormat::X8R8G8B8,
                                                 KvDeviceFormat::A8R8G8B8, KvDeviceFormat::A4R4G4B4,
                                                 KvDeviceFormat::R5G6B5};
    KvLog("SURFACE FORMATS");
    for (KvDeviceFormat format : kListed) {
        KvLog("Format ", KvDeviceFormatName(format), Supports(format) ? " Supported" : " Not Supported");
    }
}
