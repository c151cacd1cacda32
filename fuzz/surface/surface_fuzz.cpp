// A texture file as a surface takes it: the first byte is the log2 of the device's largest side
// (0 to 15, above that a device that reports none), the second the mip flag (bit 0) and whether
// the device lacks 24-bit (bit 1) and 32-bit (bit 2) textures; the rest is a KVB file. The image
// is fitted to the device and its category found, which must end with a size that has one.
#include "foundation/streams/binary_reader.h"
#include "fuzz/fuzz_support.h"
#include "render/device/texture_device.h"
#include "render/images/image.h"
#include "render/surfaces/surface.h"
#include "render/surfaces/texture_category.h"

namespace {

class FzTextureDevice : public IKvTextureDevice {
public:
    FzTextureDevice(uint32_t maxSide, uint8_t flags) : mMaxSide(maxSide), mFlags(flags) {}
    bool SupportsTextureFormat(KvDeviceFormat format) const override {
        if (format == KvDeviceFormat::R8G8B8) {
            return (mFlags & 2) == 0;
        }
        if (format == KvDeviceFormat::A8R8G8B8) {
            return (mFlags & 4) == 0;
        }
        return format != KvDeviceFormat::None;
    }
    uint32_t GetMaxTextureWidth() const override { return mMaxSide; }
    uint32_t GetMaxTextureHeight() const override { return mMaxSide; }

private:
    uint32_t mMaxSide;
    uint8_t mFlags;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 2) {
        return 0;
    }
    const uint32_t maxSide = data[0] < 16 ? 1u << data[0] : 0u;
    const uint8_t flags = data[1];
    FzTextureDevice device(maxSide, flags);
    IKvTextureDevice* previous = gIKvTextureDevice;
    gIKvTextureDevice = &device;

    KvBinaryReader in(data + 2, size - 2, "fuzz.kvb");
    KvSurface surface;
    KvImage& image = surface.mImages[0];
    if (image.Read(in)) {
        const uint32_t limit = maxSide ? maxSide : 1;
        const bool tooLarge = image.mWidth > limit || image.mHeight > limit;
        if (KvSurface::FitToDevice(image) && tooLarge) {
            FzCheck(image.mWidth <= limit && image.mHeight <= limit, "a fitted image fits the device");
            FzCheck(image.mWidth > 0 && image.mHeight > 0, "fitting never empties a side");
        }
        surface.mWidth = image.mWidth;
        surface.mHeight = image.mHeight;
        surface.mMipMapped = (flags & 1) ? 1 : 0;
        surface.mLevelCount = image.mProperties.mMipCount + 1;
        surface.mFormat = KvSurfaceFormatOfImage(image.mFormat, surface.mFormat);
        const uint32_t category = surface.GetTextureCategory();
        FzCheck(category < kKvTextureCategoryCount, "every surface finds a category");
        FzCheck(KvFindTextureCategory(surface.mWidth, surface.mHeight, surface.mMipMapped != 0) == category,
                "the category is that of the size the surface ends with");
        surface.ComputeMemorySize();
        KvSurface::DeviceFormat(surface.mFormat);
    }
    gIKvTextureDevice = previous;
    return 0;
}
