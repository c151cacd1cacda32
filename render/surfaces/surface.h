#pragma once

#include <cstdint>
#include <vector>

#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"
#include "render/device/texture_device.h"
#include "render/images/color.h"
#include "render/images/image.h"
#include "render/images/image_format.h"

class KvPalette;

// The pixel format of a surface.
enum KvSurfaceFormat : uint32_t {
    kKvSurfaceFormat_R8G8B8 = 0,
    kKvSurfaceFormat_A8R8G8B8 = 1,
    kKvSurfaceFormat_R5G6B5 = 2,
    kKvSurfaceFormat_A1R5G5B5 = 3,
    kKvSurfaceFormat_A4R4G4B4 = 4,
    kKvSurfaceFormat_P8 = 5,
    kKvSurfaceFormat_DXT1 = 6,
    kKvSurfaceFormat_DXT2 = 7,
    kKvSurfaceFormat_DXT3 = 8,
    kKvSurfaceFormat_DXT4 = 9,
    kKvSurfaceFormat_DXT5 = 10,
    kKvSurfaceFormat_None = 11,
};

// The surface format a surface filled from an image of `format` takes; the no-format image
// leaves `current`.
KvSurfaceFormat KvSurfaceFormatOfImage(KvImageFormat format, KvSurfaceFormat current);

// One texture of the renderer: the images it is made from (one, or six faces of a cube map),
// its format on the device, the device textures that hold it, and what the texture manager,
// the material state and the streaming queue keep on it. Made and destroyed by the texture
// manager and the device layer, which release the textures and the palette first.
class KvSurface {
public:
    KvSurface();
    KvSurface(const KvSurface&) = delete;
    KvSurface& operator=(const KvSurface&) = delete;

    // The process-wide id counter every new surface takes its id from; the texture manager
    // numbers surfaces again from 1 before a map loads.
    static uint32_t TakeNextId();
    static void ResetIdCounter();

    // 24-bit becomes 32-bit and 32-bit becomes 4-4-4-4 where the device lacks them.
    KvSurfaceFormat EffectiveFormat() const;
    // The device format of `code` after the same fallbacks; None above the compressed codes.
    static KvDeviceFormat DeviceFormat(uint32_t code);
    static KvSurfaceFormat ResolveFormat(uint32_t code);

    // Loads the first image and shrinks it, keeping its shape, until it fits the device.
    bool LoadImage(const KvFileName& fileName, bool refresh);
    // Face i from name i; false at the first face that fails.
    bool LoadCubeImages(const KvFileName fileNames[6], bool refresh);

    // Halves the image, keeping its shape, until the device can hold it.
    static bool FitToDevice(KvImage& image);

    // The staging copy: every level of every face in the device's layout (surface_upload.cpp).
    // False for a format without a layout or a size of nothing.
    bool CreateStagingTexture();
    bool ReleaseStagingTexture();
    // Writes every level of the images into the staging copy, then frees their pixels.
    void UploadImages();
    void UploadLevel(uint32_t level);
    void UploadCubeLevel(uint32_t level);
    // Turns the staging copy into DXT blocks when the first image asks for it: DXT1, or for an
    // alpha surface the first of DXT2, DXT4, DXT3 and DXT5 the device takes. False, with the
    // surface unchanged, when there is no staging copy or the device takes none of them.
    bool Compress();
    uint32_t GetStagingLevelCount() const;
    // Null for a level or face the staging copy does not have.
    const KvImage::Buffer* GetStagingLevel(uint32_t level, uint32_t face = 0) const;
    // For what writes the texels itself (a movie's pictures); mNeedsUpload tells the device.
    KvImage::Buffer* GetStagingLevel(uint32_t level, uint32_t face = 0) {
        return const_cast<KvImage::Buffer*>(
            static_cast<const KvSurface*>(this)->GetStagingLevel(level, face));
    }
    // A pixel value of the effective format as a colour.
    void ValueToColor(uint32_t value, KvColor& out) const;
    // The colour of a pixel of level 0; transparent black outside it or without a staging copy.
    void GetPixelColor(uint32_t x, uint32_t y, KvColor& out) const;

    // May resample the first image and change the size to one that has a category.
    uint32_t GetTextureCategory();
    void ComputeMemorySize();

    KvSurfaceFormat mFormat = kKvSurfaceFormat_None;
    KvFileName mFileName;
    KvString mName;
    uint32_t mId;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint8_t mMipMapped = 0;
    uint32_t mLevelCount = 1;
    uint8_t mAlphaBlend = 0;
    uint8_t mAlphaTest = 0;
    uint8_t mCompressed = 0;
    uint8_t mReservedFlag = 0;
    KvColor mColor{0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t mCubeMap = 0;
    uint8_t mProcedural = 0;
    uint8_t mGenByte = 1;
    uint32_t mGenValue = 1;
    uint32_t mGenWords[3] = {0, 0, 0};
    uint8_t mRenderTarget = 0;
    uint8_t mGenerated = 0;
    uint32_t mMemorySize = 0;
    uint8_t mQueued = 0;
    uint32_t mCategory = 0;
    // 0 level, 1 actor or character, 2 effects, 3 interface; 4 not set.
    uint32_t mPerformanceType = 4;
    uint32_t mReservedValue = 0;
    uint32_t mReferenceCount = 0;
    // The first record is always there; a cube map has six.
    std::vector<KvImage> mImages;
    KvPalette* mPalette = nullptr;
    // 1 while the staging copy is held; 0 for none.
    uint32_t mStagingTexture = 0;
    // The GL texture name; 0 for none.
    uint32_t mDeviceTexture = 0;
    // A render target's staging copy lives on the device: a GL texture on a framebuffer of its own,
    // drawn into and then copied to the device texture. 0 for none.
    uint32_t mTargetTexture = 0;
    uint32_t mTargetFramebuffer = 0;
    uint8_t mNeedsUpload = 1;
    // The top left part of level 0 a writer of its own texels (a movie's pictures) changed since the
    // last upload; 0 for all of it. Such a four-byte surface goes up as its bytes lie, red and blue
    // swapped back when it is sampled, and then only the part written.
    uint32_t mWrittenWidth = 0;
    uint32_t mWrittenHeight = 0;
    // Used by a texture pass D layer, the surface asks the geometry for vertex normals.
    uint8_t mVertexNormals = 0;
    KvSurface* mNext = nullptr;
    KvSurface* mPrevious = nullptr;

private:
    bool WriteStagingLevel(uint32_t level, uint32_t face, const KvImage& image);

    // Face-major: face f, level l at f x levels + l.
    std::vector<KvImage::Buffer> mStagingLevels;
    // Makes the size a square that has a category, resampling the first image to it.
    void ResizeToCategorySquare();
};

// "SURFACE FORMATS" and, for the five formats the game cares about, whether the device takes
// them; one log line each.
void LogSurfaceFormats();
