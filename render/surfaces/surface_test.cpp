/*
 * Checks how a surface picks a format, counts its memory, starts out and loads texture files,
 * using fake devices that take a given list of formats. The format expectations depend on the
 * device behind the global gIKvTextureDevice. The load tests write .kvb files into a temporary
 * folder, make it the current one, start the mods system and then load; the fixture's destructor
 * undoes both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/streams/binary_writer.h"
#include "framework/mods/mods_system.h"
#include "platform/files/path.h"
#include "render/surfaces/surface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/render/fake_texture_device.h"

namespace {

using F = KvDeviceFormat;

// Codes 0 and 1 depend on the device: with 24-bit refused, 0 becomes 1, and with 32-bit refused as
// well, both become 4. Codes 2 to 11 come back unchanged, the block formats 6 to 10 even though
// none of the three fakes lists them.
TEST(KvSurface, EffectiveAndDeviceFormatsFallBackToWhatTheDeviceTakes) {
    enum Device { kAll, kNo24Bit, kNeither };
    struct Case {
        Device mDevice;
        uint32_t mCode;
        uint32_t mEffective;
        KvDeviceFormat mDeviceFormat;
    };
    const Case cases[] = {
        {kAll, 0, 0, F::R8G8B8},       {kAll, 1, 1, F::A8R8G8B8},     {kNo24Bit, 0, 1, F::A8R8G8B8},
        {kNo24Bit, 1, 1, F::A8R8G8B8}, {kNeither, 0, 4, F::A4R4G4B4}, {kNeither, 1, 4, F::A4R4G4B4},
        {kNeither, 2, 2, F::R5G6B5},   {kNeither, 3, 3, F::A1R5G5B5}, {kNeither, 4, 4, F::A4R4G4B4},
        {kAll, 5, 5, F::P8},           {kAll, 6, 6, F::DXT1},         {kAll, 7, 7, F::DXT2},
        {kAll, 8, 8, F::DXT3},         {kAll, 9, 9, F::DXT4},         {kAll, 10, 10, F::DXT5},
        {kAll, 11, 11, F::None},       {kNeither, 11, 11, F::None},
    };
    for (const Case& c : cases) {
        TsFakeTextureDevice all({F::R8G8B8, F::A8R8G8B8, F::R5G6B5, F::A1R5G5B5, F::A4R4G4B4});
        TsFakeTextureDevice no24({F::A8R8G8B8, F::R5G6B5, F::A1R5G5B5, F::A4R4G4B4});
        TsFakeTextureDevice neither({F::R5G6B5, F::A1R5G5B5, F::A4R4G4B4});
        gIKvTextureDevice = c.mDevice == kAll       ? static_cast<IKvTextureDevice*>(&all)
                            : c.mDevice == kNo24Bit ? static_cast<IKvTextureDevice*>(&no24)
                                                    : static_cast<IKvTextureDevice*>(&neither);
        KvSurface surface;
        surface.mFormat = static_cast<KvSurfaceFormat>(c.mCode);
        EXPECT_EQ(surface.EffectiveFormat(), c.mEffective) << "code " << c.mCode << " device " << c.mDevice;
        EXPECT_EQ(KvSurface::DeviceFormat(c.mCode), c.mDeviceFormat)
            << "code " << c.mCode << " device " << c.mDevice;
        // Locals are destroyed in reverse order, so this fake goes last. Pointing at it here keeps
        // the global off the two that are destroyed before it.
        gIKvTextureDevice = &all;
    }
}

// The second argument is the answer when the image format has no surface format. The loop passes
// None, code 11, which is not among the expected values, so a format that fell through to the
// fallback would fail. The four palettised image formats, 5 to 8, share surface format 5.
TEST(KvSurface, TheSurfaceFormatOfEachImageFormat) {
    const uint32_t expected[] = {2, 3, 4, 0, 1, 5, 5, 5, 5, 6, 7, 8, 9, 10};
    for (uint32_t format = 0; format < 14; ++format) {
        EXPECT_EQ(KvSurfaceFormatOfImage(static_cast<KvImageFormat>(format), kKvSurfaceFormat_None),
                  expected[format])
            << "image format " << format;
    }
    EXPECT_EQ(KvSurfaceFormatOfImage(kKvImageFormat_None, kKvSurfaceFormat_DXT3), kKvSurfaceFormat_DXT3);
}

// Both sides halve from level to level and a cube counts six times. DXT1 takes half a byte per
// pixel, so 64 x 64 with two levels is 2048 + 512; P8 and DXT5 take a whole byte, and None counts
// as 0.
TEST(KvSurface, MemorySizeCountsEveryLevelAndFace) {
    struct Case {
        uint32_t mFormat;
        uint32_t mWidth;
        uint32_t mHeight;
        uint32_t mLevels;
        bool mCube;
        uint32_t mBytes;
    };
    const uint32_t r5g6b5Chain = 131072 + 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 2;
    const Case cases[] = {
        {2, 256, 256, 9, false, r5g6b5Chain},
        {2, 256, 256, 9, true, 6 * r5g6b5Chain},
        {2, 256, 256, 1, false, 131072},
        // 24-bit falls back to 32-bit on this device, and is counted so.
        {0, 64, 64, 1, false, 64 * 64 * 4},
        {1, 64, 32, 2, false, 8192 + 2048},
        {5, 64, 64, 1, false, 4096},
        {6, 64, 64, 2, false, 2048 + 512},
        {10, 64, 64, 1, false, 4096},
        {11, 64, 64, 3, false, 0},
    };
    TsFakeTextureDevice device({F::A8R8G8B8, F::R5G6B5, F::A1R5G5B5, F::A4R4G4B4});
    for (const Case& c : cases) {
        KvSurface surface;
        surface.mFormat = static_cast<KvSurfaceFormat>(c.mFormat);
        surface.mWidth = c.mWidth;
        surface.mHeight = c.mHeight;
        surface.mLevelCount = c.mLevels;
        surface.mCubeMap = c.mCube ? 1 : 0;
        surface.ComputeMemorySize();
        EXPECT_EQ(surface.mMemorySize, c.mBytes)
            << "format " << c.mFormat << " " << c.mWidth << " x " << c.mHeight;
    }
}

// The ids are compared by their difference because surfaces made earlier have already moved the
// count on. One image exists from the start, so other tests can fill mImages[0] without adding it.
TEST(KvSurface, ANewSurfaceHasTheDefaultsAndTheNextId) {
    KvSurface first;
    KvSurface second;
    EXPECT_EQ(second.mId, first.mId + 1);
    EXPECT_EQ(first.mFormat, kKvSurfaceFormat_None);
    EXPECT_EQ(first.mLevelCount, 1u);
    EXPECT_EQ(first.mPerformanceType, 4u);
    EXPECT_EQ(first.mNeedsUpload, 1);
    EXPECT_EQ(first.mGenByte, 1);
    EXPECT_EQ(first.mGenValue, 1u);
    EXPECT_EQ(first.mColor.a, 1.0f);
    ASSERT_EQ(first.mImages.size(), 1u);
}

// The string carries the binary file, zero bytes included, because it is built from iterators and
// not from a C string. Widening the width first keeps the size from wrapping in 32 bits.
std::string KvbText(uint32_t width, uint32_t height) {
    std::vector<uint8_t> raw(size_t{width} * height * 3, 0x40);
    KvImage image;
    image.SetR5G6B5(raw.data(), 3, width, height);
    KvBinaryWriter out;
    image.Write(out);
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

// Texture files in "\data\textures" of a temporary installation.
class KvSurfaceLoadTest : public ::testing::Test {
protected:
    KvSurfaceLoadTest() : mOld(PlatGetCurrentFolder()) {}
    // This body runs before the members are destroyed, so the process has left the temporary
    // folder by the time mDir goes.
    ~KvSurfaceLoadTest() override {
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(mOld);
    }
    // The folder must be current before the mods system is created and scans. Both tests write
    // their files before calling this, so the files are on disk by then.
    void StartUp() {
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
        KvModsSystem* mods = KvModsSystem::Create();
        mods->AddMod(KvString("origmiss"), true);
        mods->EnableModByName(KvString("origmiss"));
        mods->SetCurrentMod(KvString("origmiss"));
        mods->ScanMods();
    }

    TsTempDir mDir;
    std::string mOld;
    TsLogCapture mLog;
};

// Both sides halve together until neither exceeds the device's limit: 512 x 256 with a limit of 64
// takes three halvings to 64 x 32. The strip takes four, from 256 to 16, while its height stops at
// 1. An image exactly at the limit is left alone.
TEST_F(KvSurfaceLoadTest, AnImageLargerThanTheDeviceIsHalvedKeepingItsShape) {
    struct Case {
        const char* mFile;
        uint32_t mWidth;
        uint32_t mHeight;
        uint32_t mMaxSide;
        uint32_t mFitWidth;
        uint32_t mFitHeight;
    };
    const Case cases[] = {
        {"wide.kvb", 4096, 1024, 2048, 2048, 512},
        {"tall.kvb", 64, 256, 128, 32, 128},
        {"both.kvb", 512, 256, 64, 64, 32},
        // A thin strip keeps one row rather than none.
        {"strip.kvb", 256, 2, 16, 16, 1},
        {"fits.kvb", 128, 64, 128, 128, 64},
    };
    for (const Case& c : cases) {
        mDir.Write(std::string("data/textures/") + c.mFile, KvbText(c.mWidth, c.mHeight));
    }
    StartUp();
    for (const Case& c : cases) {
        TsFakeTextureDevice device({F::R5G6B5}, c.mMaxSide);
        KvSurface surface;
        ASSERT_TRUE(surface.LoadImage(KvFileName((std::string("data\\textures\\") + c.mFile).c_str()), false))
            << c.mFile << mLog.Text();
        EXPECT_EQ(surface.mImages[0].mWidth, c.mFitWidth) << c.mFile;
        EXPECT_EQ(surface.mImages[0].mHeight, c.mFitHeight) << c.mFile;
        EXPECT_EQ(surface.mImages[0].mPixels.size(), size_t{c.mFitWidth} * c.mFitHeight * 2) << c.mFile;
    }
}

// Face 3 is the one not written to disk. Faces before it load, the call fails there, and face 4
// keeps width 0 although its file exists. The image list still holds six entries after the
// failure.
TEST_F(KvSurfaceLoadTest, AMissingImageFailsTheLoadAndACubeStopsAtItsFirstMissingFace) {
    for (const char* face : {"c0.kvb", "c1.kvb", "c2.kvb", "c4.kvb", "c5.kvb"}) {
        mDir.Write(std::string("data/textures/") + face, KvbText(8, 8));
    }
    StartUp();
    KvSurface single;
    EXPECT_FALSE(single.LoadImage(KvFileName("none.kvb"), false));
    EXPECT_EQ(single.mImages[0].mWidth, 0u);

    const KvFileName faces[6] = {KvFileName("data\\textures\\c0.kvb"), KvFileName("data\\textures\\c1.kvb"),
                                 KvFileName("data\\textures\\c2.kvb"), KvFileName("data\\textures\\c3.kvb"),
                                 KvFileName("data\\textures\\c4.kvb"), KvFileName("data\\textures\\c5.kvb")};
    KvSurface cube;
    EXPECT_FALSE(cube.LoadCubeImages(faces, false));
    ASSERT_EQ(cube.mImages.size(), 6u);
    EXPECT_EQ(cube.mImages[2].mWidth, 8u);
    EXPECT_EQ(cube.mImages[4].mWidth, 0u) << "faces after the missing one are not read";
}

// The whole message list is compared, so order, wording and the absence of further lines all
// count. Taking A8R8G8B8 does not make a device take X8R8G8B8.
TEST(KvSurfaceFormats, TheListingNamesTheFiveFormatsWithTheDevicesAnswer) {
    TsLogCapture log;
    TsFakeTextureDevice device({F::A8R8G8B8, F::R5G6B5});
    LogSurfaceFormats();
    const std::vector<std::string> expected = {
        "SURFACE FORMATS\n",
        "Format D3DFMT_R8G8B8 Not Supported\n",
        "Format D3DFMT_X8R8G8B8 Not Supported\n",
        "Format D3DFMT_A8R8G8B8 Supported\n",
        "Format D3DFMT_A4R4G4B4 Not Supported\n",
        "Format D3DFMT_R5G6B5 Supported\n",
    };
    EXPECT_EQ(log.Messages(), expected);
}

} // namespace
