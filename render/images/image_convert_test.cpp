/*
 * Pins the exact bytes KvImage produces in memory: packing raw pixels into 16-, 24- and 32-bit and
 * 8-bit indexed formats, reading pixels back, matching palette colours, and changing size. Rgb and
 * FourBit build the source images; they set the format and the size before AllocateBuffers, since
 * the buffers depend on both. The size tests fill a source with a pattern whose result can be
 * worked out by hand, then compare the output with it. Refused operations are checked through
 * their return value and the captured log.
 */
#include <gtest/gtest.h>

#include <functional>

#include "render/images/image.h"
#include "testsupport/foundation/log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One pixel red 0xF7, green 0x9A, blue 0x35, alpha 0xC3 as the picture readers give it.
const Bytes kRaw32 = {0xC3, 0x35, 0x9A, 0xF7}; // alpha, blue, green, red
const Bytes kRaw24 = {0x35, 0x9A, 0xF7};       // blue, green, red

TEST(KvImageConvert, EachConverterPacksTheRawPixelsIntoItsFormat) {
    struct Case {
        const char* what;
        std::function<void(KvImage&)> convert;
        KvImageFormat format;
        Bytes pixels;
        Bytes paletteStart;
    };
    // Entries run blue, green, red. The fourth byte of the second table is 0, yet the entries come
    // out with alpha 0xFF, so it is not taken as alpha.
    const Bytes bgrPalette = {0x35, 0x9A, 0xF7, 0x11, 0x22, 0x33};
    const Bytes bgrxPalette = {0x35, 0x9A, 0xF7, 0x00, 0x11, 0x22, 0x33, 0x00};
    const Bytes indices = {1, 0};
    // A 16-bit pixel keeps the top bits of each channel and is stored low byte first. For R5G6B5,
    // red 0xF7 >> 3 is 30, green 0x9A >> 2 is 38 and blue 0x35 >> 3 is 6, which pack to 0xF4C6 and
    // so to the bytes C6, F4. A1R5G5B5 takes the top bit of alpha, 1, and only five bits of green,
    // 19, which gives 0xFA66.
    const Case cases[] = {
        {"R5G6B5 from 32-bit",
         [](KvImage& i) { i.SetR5G6B5(kRaw32.data(), 4, 1, 1); },
         kKvImageFormat_R5G6B5,
         {0xC6, 0xF4},
         {}},
        {"R5G6B5 from 24-bit",
         [](KvImage& i) { i.SetR5G6B5(kRaw24.data(), 3, 1, 1); },
         kKvImageFormat_R5G6B5,
         {0xC6, 0xF4},
         {}},
        {"A1R5G5B5",
         [](KvImage& i) { i.SetA1R5G5B5(kRaw32.data(), 4, 1, 1); },
         kKvImageFormat_A1R5G5B5,
         {0x66, 0xFA},
         {}},
        {"A4R4G4B4",
         [](KvImage& i) { i.SetA4R4G4B4(kRaw32.data(), 4, 1, 1); },
         kKvImageFormat_A4R4G4B4,
         {0x93, 0xCF},
         {}},
        {"R8G8B8 from 32-bit",
         [](KvImage& i) { i.SetR8G8B8(kRaw32.data(), 4, 1, 1); },
         kKvImageFormat_R8G8B8,
         {0xF7, 0x9A, 0x35},
         {}},
        {"A8R8G8B8 from 32-bit",
         [](KvImage& i) { i.SetA8R8G8B8(kRaw32.data(), 4, 1, 1); },
         kKvImageFormat_A8R8G8B8,
         {0xC3, 0xF7, 0x9A, 0x35},
         {}},
        {"A8R8G8B8 from 24-bit is opaque",
         [](KvImage& i) { i.SetA8R8G8B8(kRaw24.data(), 3, 1, 1); },
         kKvImageFormat_A8R8G8B8,
         {0xFF, 0xF7, 0x9A, 0x35},
         {}},
        {"Indexed16 from blue, green, red entries",
         [&](KvImage& i) { i.SetIndexed16(indices.data(), bgrPalette.data(), 2, 3, 2, 1); },
         kKvImageFormat_Index8Pal16,
         indices,
         {0x66, 0xFA, 0x82, 0x98}},
        {"Indexed32 fills the unused entries with 255",
         [&](KvImage& i) { i.SetIndexed32(indices.data(), bgrxPalette.data(), 2, 4, 2, 1); },
         kKvImageFormat_Index8Pal32,
         indices,
         {0xFF, 0xF7, 0x9A, 0x35, 0xFF, 0x33, 0x22, 0x11, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        KvImage image;
        // Set away from 0 so that the check below proves the palettised setters clear it.
        image.mPointSampleIndices = 1;
        c.convert(image);
        EXPECT_EQ(image.mFormat, c.format) << c.what;
        EXPECT_EQ(image.mPixels, c.pixels) << c.what;
        // An unpalettised case has an empty paletteStart, so both sides are empty and its palette
        // is not examined.
        EXPECT_EQ(
            Bytes(image.mPalette.begin(), image.mPalette.begin() + static_cast<long>(c.paletteStart.size())),
            c.paletteStart)
            << c.what;
        // Two entries go in, but the palette still has room for all 256 values an 8-bit index can
        // hold: 512 or 1024 bytes. The last byte belongs to an entry that was not supplied, so it
        // shows the filler.
        if (image.mPalettised) {
            EXPECT_EQ(image.mPointSampleIndices, 0) << c.what;
            EXPECT_EQ(image.mPalette.size(), 256u * image.mBytesPerPaletteEntry) << c.what;
            EXPECT_EQ(image.mPalette.back(), image.mBytesPerPaletteEntry == 4 ? 0xFF : 0x00) << c.what;
        }
    }
}

// A channel is shifted back up without repeating its high bits, so a full 5-bit 31 reads as 248
// and a full 4-bit 15 as 240, not 255. One-bit alpha differs: 0x8000 reads as 255. A format
// without alpha bits gives 0.
TEST(KvImageConvert, GetPixelGivesTheDroppedBitsAsZeroAndTheNearestEntryIsTheLowest) {
    struct Case {
        uint32_t r, g, b, a;
        Bytes pixel;
        int red, green, blue, alpha;
    };
    const Case cases[] = {
        {5, 6, 5, 0, {0xFF, 0xFF}, 248, 252, 248, 0}, {5, 5, 5, 1, {0x00, 0x80}, 0, 0, 0, 255},
        {5, 5, 5, 1, {0xFF, 0x7F}, 248, 248, 248, 0}, {4, 4, 4, 4, {0xFF, 0xFF}, 240, 240, 240, 240},
        {8, 8, 8, 0, {1, 2, 3}, 1, 2, 3, 0},          {8, 8, 8, 8, {4, 1, 2, 3}, 1, 2, 3, 4},
    };
    for (const Case& c : cases) {
        KvImage image;
        image.SetPixelFormat(c.r, c.g, c.b, c.a);
        int red, green, blue, alpha;
        image.GetPixel(c.pixel.data(), red, green, blue, alpha);
        EXPECT_EQ((std::vector<int>{red, green, blue, alpha}),
                  (std::vector<int>{c.red, c.green, c.blue, c.alpha}))
            << c.r << c.g << c.b << c.a;
    }

    KvImage palettised;
    palettised.mPalettised = 1;
    palettised.mIndexBits = 4;
    palettised.SetPixelFormat(8, 8, 8, 8);
    palettised.mWidth = 2;
    palettised.mHeight = 2;
    palettised.AllocateBuffers();
    // Entries 3 and 9 get the same colour, so a search that also accepted an equal distance would
    // answer 9. Entries hold alpha first, while the lookup takes it last.
    for (uint32_t i : {3u, 9u}) {
        uint8_t* e = palettised.PaletteEntry(i);
        e[0] = 255;
        e[1] = 100;
        e[2] = 50;
        e[3] = 10;
    }
    EXPECT_EQ(palettised.FindNearestPaletteIndex(100, 50, 10, 255), 3u) << "the lower of two equal entries";
    EXPECT_EQ(palettised.FindNearestPaletteIndex(0, 0, 0, 0), 0u);
}

// Rows follow each other without padding, three bytes to a pixel. With a zero width or height the
// fill is not called at all.
KvImage Rgb(uint32_t width, uint32_t height, std::function<void(uint32_t, uint32_t, uint8_t*)> fill) {
    KvImage image;
    image.SetPixelFormat(8, 8, 8, 0);
    image.mWidth = width;
    image.mHeight = height;
    image.AllocateBuffers();
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            fill(x, y, image.mPixels.data() + (size_t{y} * width + x) * 3);
        }
    }
    return image;
}

TEST(KvImageConvert, ResamplingAveragesTheSourceBlocksOfEachDestinationPixel) {
    // Red averages to 15 + 30 over every 4 x 4 block; green is the block's column.
    const KvImage large = Rgb(256, 256, [](uint32_t x, uint32_t y, uint8_t* p) {
        p[0] = static_cast<uint8_t>((x % 4) * 10 + (y % 4) * 20);
        p[1] = static_cast<uint8_t>(x / 4);
    });
    KvImage small;
    ASSERT_TRUE(large.Resample(small, 64, 64));
    ASSERT_EQ(small.mPixels.size(), 64u * 64 * 3);
    bool blocks = true;
    // One flag covers all 4096 pixels, so a failure is reported once. The column i % 64 equals the
    // source's x / 4, which catches blocks taken from the wrong place.
    for (uint32_t i = 0; i < 64 * 64; ++i) {
        blocks = blocks && small.mPixels[i * 3] == 45 && small.mPixels[i * 3 + 1] == i % 64;
    }
    EXPECT_TRUE(blocks);

    // 3 x 3 to 2 x 2: rows and columns {0} and {1, 2}.
    KvImage square =
        Rgb(3, 3, [](uint32_t x, uint32_t y, uint8_t* p) { p[0] = static_cast<uint8_t>(30 * y + 3 * x); });
    // Source and destination are one object here, so Resample must not overwrite the size or
    // pixels while it still needs them.
    ASSERT_TRUE(square.Resample(square, 2, 2)) << "into itself";
    EXPECT_EQ(square.mWidth, 2u);
    // The indices pick the red byte of each of the four pixels. Averages are cut, not rounded: 9 /
    // 2 gives 4 and 198 / 4 gives 49.
    EXPECT_EQ((Bytes{square.mPixels[0], square.mPixels[3], square.mPixels[6], square.mPixels[9]}),
              (Bytes{0, (3 + 6) / 2, (30 + 60) / 2, (33 + 36 + 63 + 66) / 4}));

    // The shorter side decides: 128 is the largest power of two within 200, although 256 would fit
    // into 300.
    KvImage wide = Rgb(300, 200, [](uint32_t, uint32_t, uint8_t*) {});
    KvImage power;
    ASSERT_TRUE(wide.ResizeToPowerOfTwoSquare(power));
    EXPECT_EQ(power.mWidth, 128u);
    EXPECT_EQ(power.mHeight, 128u);
}

KvImage FourBit(uint32_t width, uint32_t height) {
    KvImage image;
    image.mPalettised = 1;
    image.mIndexBits = 4;
    image.SetPixelFormat(5, 5, 5, 1);
    image.mWidth = width;
    image.mHeight = height;
    image.AllocateBuffers();
    // The step 0x37 is odd, so the bytes do not repeat within 256 of them, and a misplaced one
    // shows. They start 0x12, 0x49, 0x80.
    for (size_t i = 0; i < image.mPixels.size(); ++i) {
        image.mPixels[i] = static_cast<uint8_t>(i * 0x37 + 0x12);
    }
    return image;
}

TEST(KvImageConvert, FourBitImagesRefuseOddSizesAndEnlargeByNibbles) {
    TsLogCapture log;
    const KvImage sixteen = FourBit(16, 16);
    KvImage out;
    EXPECT_FALSE(sixteen.Resample(out, 15, 16));
    EXPECT_EQ(log.Text(), "Can't sub-sample to non-even dimension in 4bit indexed format.\n");
    EXPECT_TRUE(out.mPixels.empty());

    const KvImage eight = FourBit(8, 8);
    ASSERT_TRUE(eight.Resample(out, 16, 16)) << "a larger size enlarges";
    ASSERT_EQ(out.mPixels.size(), 128u);
    // The even column is the high nibble. The width is even, so each row starts on a whole byte. A
    // source byte 0x12 must therefore become 0x11, 0x22 when enlarged.
    auto nibble = [](const KvImage::Buffer& pixels, uint32_t width, uint32_t x, uint32_t y) {
        const uint8_t byte = pixels[(y * width + x) / 2];
        return x % 2 == 0 ? byte >> 4 : byte & 0xF;
    };
    bool doubled = true;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            doubled = doubled && nibble(out.mPixels, 16, x, y) == nibble(eight.mPixels, 8, x / 2, y / 2);
        }
    }
    EXPECT_TRUE(doubled) << "each source nibble twice in each of two rows";
}

TEST(KvImageConvert, AnImageWithAZeroSideIsRefused) {
    TsLogCapture log;
    const KvImage empty = Rgb(0, 16, [](uint32_t, uint32_t, uint8_t*) {});
    KvImage out;
    // The requested width of 0 matches the source, so this asks for no change in width and must
    // still fail.
    EXPECT_FALSE(empty.Resample(out, 0, 8));
    EXPECT_FALSE(empty.Enlarge(out, 32, 32));
    EXPECT_FALSE(empty.Resample(out, 32, 32));
    EXPECT_TRUE(log.Contains("KvImage::Resample"));
    EXPECT_TRUE(log.Contains("KvImage::Enlarge"));
}

} // namespace
