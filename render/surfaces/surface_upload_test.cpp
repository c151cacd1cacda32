/*
 * Drives the staging path from end to end without files: fill an image by hand, create the staging
 * copy, upload, then look at the bytes, the format or the decoded colours. A fake device limits
 * the formats in the tests where the choice matters. Later tests add compression, which works on
 * the staged bytes, so StageSolid must run the whole upload before Compress is called.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/surfaces/surface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/fake_texture_device.h"

namespace {

using UploadBytes = std::vector<uint8_t>;

// An image of `width` x 1 pixels of the bit counts (palettised with `indexBits`) and bytes.
void FillImage(KvImage& image, uint32_t width, uint32_t r, uint32_t g, uint32_t b, uint32_t a,
               UploadBytes pixels, uint32_t indexBits = 0) {
    image.mWidth = width;
    image.mHeight = 1;
    // The index settings go in before SetPixelFormat, which is handed only the channel bits.
    image.mPalettised = indexBits ? 1 : 0;
    image.mIndexBits = indexBits;
    image.SetPixelFormat(r, g, b, a);
    image.mPixels = std::move(pixels);
}

// Returns a copy, and an empty one when nothing is staged, so a missing level shows up as a
// mismatch and not as a null read.
UploadBytes Staged(const KvSurface& surface) {
    const KvImage::Buffer* level = surface.GetStagingLevel(0);
    return level ? *level : UploadBytes();
}

// mFormat is what the surface asks for and mAfter what it holds once uploaded; they differ where
// the device forces a fallback. In the last case nothing can be converted, so the expected bytes
// are the zeros from CreateStagingTexture.
TEST(KvSurfaceUpload, EachPairingOfFormatsWritesItsLayout) {
    struct Case {
        const char* mName;
        std::initializer_list<KvDeviceFormat> mDevice;
        KvSurfaceFormat mFormat;
        uint32_t mBits[5]; // red, green, blue, alpha, index bits
        UploadBytes mPixels;
        UploadBytes mStaged;
        KvSurfaceFormat mAfter;
    };
    const std::initializer_list<KvDeviceFormat> all = {KvDeviceFormat::R8G8B8,   KvDeviceFormat::A8R8G8B8,
                                                       KvDeviceFormat::X8R8G8B8, KvDeviceFormat::R5G6B5,
                                                       KvDeviceFormat::A1R5G5B5, KvDeviceFormat::A4R4G4B4};
    const Case cases[] = {
        {"32-bit: alpha red green blue to blue green red alpha",
         all,
         kKvSurfaceFormat_A8R8G8B8,
         {8, 8, 8, 8, 0},
         {0x80, 0x11, 0x22, 0x33},
         {0x33, 0x22, 0x11, 0x80},
         kKvSurfaceFormat_A8R8G8B8},
        {"24-bit",
         all,
         kKvSurfaceFormat_R8G8B8,
         {8, 8, 8, 0, 0},
         {0x11, 0x22, 0x33},
         {0x33, 0x22, 0x11},
         kKvSurfaceFormat_R8G8B8},
        {"24-bit image into 32 bits",
         all,
         kKvSurfaceFormat_A8R8G8B8,
         {8, 8, 8, 0, 0},
         {0x11, 0x22, 0x33},
         {0x33, 0x22, 0x11, 0xFF},
         kKvSurfaceFormat_A8R8G8B8},
        {"24-bit where neither 24 nor 32 bits are taken: 0xFRGB",
         {KvDeviceFormat::A4R4G4B4, KvDeviceFormat::R5G6B5},
         kKvSurfaceFormat_R8G8B8,
         {8, 8, 8, 0, 0},
         {0x1F, 0x2F, 0x3F},
         {0x23, 0xF1},
         kKvSurfaceFormat_A4R4G4B4},
        {"32-bit into 4-4-4-4",
         {KvDeviceFormat::A4R4G4B4},
         kKvSurfaceFormat_A8R8G8B8,
         {8, 8, 8, 8, 0},
         {0x80, 0x1F, 0x2F, 0x3F},
         {0x23, 0x81},
         kKvSurfaceFormat_A4R4G4B4},
        {"16-bit words as they are",
         all,
         kKvSurfaceFormat_R5G6B5,
         {5, 6, 5, 0, 0},
         {0x34, 0x12},
         {0x34, 0x12},
         kKvSurfaceFormat_R5G6B5},
        {"4-bit indices: high nibble first",
         all,
         kKvSurfaceFormat_P8,
         {8, 8, 8, 8, 4},
         {0x3A, 0x5F},
         {3, 10, 5, 15},
         kKvSurfaceFormat_P8},
        {"8-bit indices", all, kKvSurfaceFormat_P8, {5, 5, 5, 1, 8}, {7, 200}, {7, 200}, kKvSurfaceFormat_P8},
        {"a pairing without a layout writes nothing",
         all,
         kKvSurfaceFormat_R5G6B5,
         {8, 8, 8, 0, 0},
         {0x11, 0x22, 0x33},
         {0, 0},
         kKvSurfaceFormat_R5G6B5},
    };
    for (const Case& c : cases) {
        TsFakeTextureDevice device(c.mDevice);
        KvSurface surface;
        // The width follows from the expected bytes: four staged P8 bytes make 4 pixels, three
        // 24-bit bytes make 1. It must use the format after the upload, since a fallback changes
        // the pixel size.
        const uint32_t width =
            static_cast<uint32_t>(c.mStaged.size()) / (c.mAfter == kKvSurfaceFormat_P8         ? 1
                                                       : c.mAfter == kKvSurfaceFormat_A8R8G8B8 ? 4
                                                       : c.mAfter == kKvSurfaceFormat_R8G8B8   ? 3
                                                                                               : 2);
        FillImage(surface.mImages[0], width, c.mBits[0], c.mBits[1], c.mBits[2], c.mBits[3], c.mPixels,
                  c.mBits[4]);
        surface.mWidth = width;
        surface.mHeight = 1;
        surface.mFormat = c.mFormat;
        ASSERT_TRUE(surface.CreateStagingTexture()) << c.mName;
        surface.UploadImages();
        EXPECT_EQ(Staged(surface), c.mStaged) << c.mName;
        EXPECT_EQ(surface.mFormat, c.mAfter) << c.mName;
        // This holds for the pairing without a layout too: the upload frees the image whether or
        // not the write succeeded.
        EXPECT_TRUE(surface.mImages[0].mPixels.empty()) << c.mName << ": the image keeps no pixels";
    }
}

// Nine levels run from 256 x 256 to 1 x 1 and need eight mip levels, while the image claims five.
// The upload has to notice the difference and build the chain itself.
TEST(KvSurfaceUpload, AMipChainIsMadeAgainWhenItsLengthDiffersFromTheLevels) {
    KvSurface surface;
    KvImage& image = surface.mImages[0];
    image.mWidth = 256;
    image.mHeight = 256;
    image.SetPixelFormat(8, 8, 8, 8);
    // With every byte equal, averaging gives 0x80 at each level, while a level that was never
    // written would read 0.
    image.mPixels.assign(256 * 256 * 4, 0x80);
    image.mProperties.mMipMapped = 1;
    image.mProperties.mMipCount = 5;
    image.GenerateMipMaps();
    surface.mWidth = 256;
    surface.mHeight = 256;
    surface.mFormat = kKvSurfaceFormat_A8R8G8B8;
    surface.mLevelCount = 9;
    ASSERT_TRUE(surface.CreateStagingTexture());
    ASSERT_EQ(surface.GetStagingLevelCount(), 9u);
    // With the levels gone but the count still at 5, the staged levels can be filled only if the
    // upload makes them again.
    image.FreeMipLevels();
    image.mProperties.mMipCount = 5;
    surface.UploadImages();
    EXPECT_EQ(image.mProperties.mMipCount, 8u);
    for (uint32_t level = 1; level < 9; ++level) {
        const KvImage::Buffer& staged = *surface.GetStagingLevel(level);
        // The size check also makes sure that reading the first byte below is valid.
        ASSERT_EQ(staged.size(), uint64_t{256u >> level} * (256u >> level) * 4) << level;
        EXPECT_EQ(staged[0], 0x80) << "level " << level << " came from a regenerated mip level";
    }
    EXPECT_TRUE(image.mPixels.empty());
    EXPECT_TRUE(image.mMipLevels.empty());
    EXPECT_TRUE(surface.ReleaseStagingTexture());
    EXPECT_EQ(surface.GetStagingLevel(0), nullptr);
    EXPECT_EQ(surface.mStagingTexture, 0u);
}

// Fields are shifted up without filling the low bits, so five bits reach 248 and six reach 252.
// 0x8F21 splits into alpha 8, red 15, green 2 and blue 1, each times 16. The two 1-5-5-5 rows show
// the top bit alone deciding between alpha 0 and 255.
TEST(KvSurfaceUpload, PixelValuesDecodeByTheEffectiveFormat) {
    struct Case {
        KvSurfaceFormat mFormat;
        uint32_t mValue;
        int mRgba[4];
    };
    const Case cases[] = {
        {kKvSurfaceFormat_R8G8B8, 0x00112233, {0x11, 0x22, 0x33, 255}},
        {kKvSurfaceFormat_A8R8G8B8, 0x80112233, {0x11, 0x22, 0x33, 0x80}},
        {kKvSurfaceFormat_R5G6B5, 0xF81F, {248, 0, 248, 255}},
        {kKvSurfaceFormat_R5G6B5, 0x07E0, {0, 252, 0, 255}},
        {kKvSurfaceFormat_A1R5G5B5, 0x7C00, {248, 0, 0, 0}},
        {kKvSurfaceFormat_A1R5G5B5, 0x801F, {0, 0, 248, 255}},
        {kKvSurfaceFormat_A4R4G4B4, 0x8F21, {240, 32, 16, 128}},
    };
    for (const Case& c : cases) {
        KvSurface surface;
        surface.mFormat = c.mFormat;
        KvColor color;
        surface.ValueToColor(c.mValue, color);
        KvColor expected;
        // The expectation goes through the same byte conversion, so the floats can be compared
        // exactly.
        expected.SetFromBytes(c.mRgba[0], c.mRgba[1], c.mRgba[2], c.mRgba[3]);
        EXPECT_EQ(color.r, expected.r) << std::hex << c.mValue;
        EXPECT_EQ(color.g, expected.g) << std::hex << c.mValue;
        EXPECT_EQ(color.b, expected.b) << std::hex << c.mValue;
        EXPECT_EQ(color.a, expected.a) << std::hex << c.mValue;
    }
    // An 8-bit palette of 16-bit entries: index 1 is pure red, opaque.
    KvSurface indexed;
    // No upload is made, so there is no device palette and the lookup uses the image's own.
    indexed.mFormat = kKvSurfaceFormat_P8;
    FillImage(indexed.mImages[0], 1, 5, 5, 5, 1, {1}, 8);
    indexed.mImages[0].mPalette.assign(256 * 2, 0);
    indexed.mImages[0].mPalette[2] = 0x00;
    // Entry 1 takes bytes 2 and 3, low byte first, which makes 0xFC00: alpha bit set, red 31,
    // green and blue 0.
    indexed.mImages[0].mPalette[3] = 0xFC;
    KvColor color;
    indexed.ValueToColor(1, color);
    // The bound is loose, so the test does not fix how five bits are widened.
    EXPECT_GT(color.r, 0.9f);
    EXPECT_EQ(color.a, 1.0f);
    TsLogCapture log;
    KvSurface compressed;
    compressed.mFormat = kKvSurfaceFormat_DXT1;
    // A block format has no single pixel value, so the message is checked and the colour is not.
    compressed.ValueToColor(5, color);
    EXPECT_TRUE(log.Contains("ColorToValue() : Unknown bit depth\n"));
}

TEST(KvSurfaceUpload, APixelOutsideTheLevelIsTransparentBlack) {
    KvSurface surface;
    FillImage(surface.mImages[0], 2, 8, 8, 8, 8, {0xFF, 0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60});
    surface.mWidth = 2;
    surface.mHeight = 1;
    surface.mFormat = kKvSurfaceFormat_A8R8G8B8;
    // Starts as opaque white so that the first read shows the colour being overwritten even when
    // there is no staging copy.
    KvColor color(1, 1, 1, 1);
    surface.GetPixelColor(0, 0, color);
    EXPECT_EQ(color.a, 0.0f) << "no staging copy yet";
    ASSERT_TRUE(surface.CreateStagingTexture());
    surface.UploadImages();
    struct Case {
        uint32_t mX, mY;
        int mRgba[4];
    };
    // Each side is tried at its first invalid value, and the largest x shows that the range is
    // checked before any offset is computed from it.
    const Case cases[] = {{1, 0, {0x40, 0x50, 0x60, 0x80}},
                          {0, 0, {0x10, 0x20, 0x30, 0xFF}},
                          {2, 0, {0, 0, 0, 0}},
                          {0, 1, {0, 0, 0, 0}},
                          {0xFFFFFFFF, 0, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        surface.GetPixelColor(c.mX, c.mY, color);
        KvColor expected;
        expected.SetFromBytes(c.mRgba[0], c.mRgba[1], c.mRgba[2], c.mRgba[3]);
        EXPECT_EQ(color.r, expected.r) << c.mX << ", " << c.mY;
        EXPECT_EQ(color.a, expected.a) << c.mX << ", " << c.mY;
    }
}

} // namespace

namespace {

// A 4 x 4 surface of one colour whose image asks for compression, staged.
void StageSolid(KvSurface& surface, uint8_t alpha, bool alphaBlend) {
    UploadBytes argb;
    for (int i = 0; i < 16; ++i) {
        // Image order is alpha, red, green, blue, so each pixel is pure red with the given alpha.
        argb.insert(argb.end(), {alpha, 0xFF, 0x00, 0x00});
    }
    KvImage& image = surface.mImages[0];
    image.mWidth = 4;
    image.mHeight = 4;
    image.SetPixelFormat(8, 8, 8, 8);
    image.mPixels = argb;
    // The request survives the upload, which frees only the buffers, and Compress reads it from
    // there.
    image.mProperties.mCompress = 1;
    surface.mWidth = 4;
    surface.mHeight = 4;
    surface.mFormat = kKvSurfaceFormat_A8R8G8B8;
    surface.mAlphaBlend = alphaBlend ? 1 : 0;
    // A fatal assertion in a helper ends just the helper; the calling test goes on.
    ASSERT_TRUE(surface.CreateStagingTexture());
    surface.UploadImages();
}

// The surface's alpha flag decides, not the pixels: all cases stage alpha 0x80, yet the opaque one
// takes DXT1. With alpha, DXT3 is preferred to DXT5. One 4 x 4 block is 8 bytes in DXT1 and 16 in
// the other two, against 64 bytes uncompressed, which is what a failed compression must leave.
TEST(KvSurfaceUpload, CompressionPicksTheBlockFormatTheDeviceTakes) {
    struct Case {
        const char* mName;
        std::initializer_list<KvDeviceFormat> mDevice;
        bool mAlpha;
        bool mResult;
        KvSurfaceFormat mFormat;
        uint32_t mBlockBytes;
    };
    const Case cases[] = {
        {"alpha on a device of DXT3 and DXT5",
         {KvDeviceFormat::A8R8G8B8, KvDeviceFormat::DXT3, KvDeviceFormat::DXT5},
         true,
         true,
         kKvSurfaceFormat_DXT3,
         16},
        {"alpha with DXT5 alone",
         {KvDeviceFormat::A8R8G8B8, KvDeviceFormat::DXT5},
         true,
         true,
         kKvSurfaceFormat_DXT5,
         16},
        {"opaque",
         {KvDeviceFormat::A8R8G8B8, KvDeviceFormat::DXT1, KvDeviceFormat::DXT3},
         false,
         true,
         kKvSurfaceFormat_DXT1,
         8},
        {"alpha without an alpha block format",
         {KvDeviceFormat::A8R8G8B8, KvDeviceFormat::DXT1},
         true,
         false,
         kKvSurfaceFormat_A8R8G8B8,
         64},
        {"no block formats at all", {KvDeviceFormat::A8R8G8B8}, false, false, kKvSurfaceFormat_A8R8G8B8, 64},
    };
    for (const Case& c : cases) {
        TsFakeTextureDevice device(c.mDevice);
        KvSurface surface;
        StageSolid(surface, 0x80, c.mAlpha);
        // Computed by hand because staging does not do it; the failing cases need a value to
        // compare with.
        surface.ComputeMemorySize();
        const uint32_t before = surface.mMemorySize;
        EXPECT_EQ(surface.Compress(), c.mResult) << c.mName;
        EXPECT_EQ(surface.mFormat, c.mFormat) << c.mName;
        EXPECT_EQ(surface.GetStagingLevel(0)->size(), c.mBlockBytes) << c.mName;
        EXPECT_EQ(surface.mCompressed, c.mResult ? 1 : 0) << c.mName;
        if (c.mResult) {
            EXPECT_EQ(surface.mMemorySize, c.mBlockBytes) << c.mName;
        } else {
            EXPECT_EQ(surface.mMemorySize, before) << c.mName << ": unchanged";
        }
    }
}

TEST(KvSurfaceUpload, ABlockHoldsTheColourAndAnImageThatAsksNothingStaysAsItIs) {
    TsFakeTextureDevice device({KvDeviceFormat::A8R8G8B8, KvDeviceFormat::DXT3});
    KvSurface surface;
    StageSolid(surface, 0x80, true);
    ASSERT_TRUE(surface.Compress());
    // DXT3 is used because its alpha is stored outright and can be checked byte by byte.
    const UploadBytes& block = *surface.GetStagingLevel(0);
    // DXT3: sixteen explicit 4-bit alphas (8 = 0x80 >> 4), then a colour block of pure red.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(block[size_t(i)], 0x88) << i;
    }
    // The colour half starts with its first endpoint as an R5G6B5 word, low byte first; 0xF800 is
    // red 31 with no green or blue.
    EXPECT_EQ(block[8] | block[9] << 8, 0xF800);

    KvSurface plain;
    StageSolid(plain, 0xFF, false);
    // Cleared after staging, so Compress has pixels to work on and still leaves them alone,
    // returning true.
    plain.mImages[0].mProperties.mCompress = 0;
    EXPECT_TRUE(plain.Compress());
    EXPECT_EQ(plain.mFormat, kKvSurfaceFormat_A8R8G8B8);
    KvSurface unstaged;
    unstaged.mImages[0].mProperties.mCompress = 1;
    unstaged.mFormat = kKvSurfaceFormat_A8R8G8B8;
    // Asking for compression without a staging copy is a failure, unlike not asking at all.
    EXPECT_FALSE(unstaged.Compress());
}

} // namespace
