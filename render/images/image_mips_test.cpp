/*
 * Checks the halving code through KvImage's public calls, on small images whose results can be
 * worked out by hand. One table-driven test covers the filter or point sampling of each pixel
 * layout, a second the length of the chain and the refusal of other sizes, and a third the limits
 * of ReduceDetail. Images are filled after their buffers are allocated, and levels exist only once
 * GenerateMipMaps has run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "render/images/image.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// The format and size are set before AllocateBuffers, and callers write to mPixels only
// afterwards. mipCount is just the number asked for; GenerateMipMaps may lower it.
KvImage MakeImage(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t width,
                  uint32_t height, uint32_t mipCount) {
    KvImage image;
    image.SetPixelFormat(red, green, blue, alpha);
    image.mWidth = width;
    image.mHeight = height;
    image.mProperties.mMipMapped = 1;
    image.mProperties.mMipCount = mipCount;
    image.AllocateBuffers();
    return image;
}

// Takes every `bytes`-th byte starting at `channel`, which gives one channel row by row: bytes 3
// and channel 2 read offsets 2, 5, 8 and so on.
std::vector<int> Channel(const KvImage::Buffer& level, size_t bytes, size_t channel) {
    std::vector<int> out;
    for (size_t i = channel; i < level.size(); i += bytes) {
        out.push_back(level[i]);
    }
    return out;
}

// Red is the top five bits of the little-endian word, so it lies wholly in the second byte: 0x68
// >> 3 = 13.
std::vector<int> Red565(const KvImage::Buffer& level) {
    std::vector<int> out;
    for (size_t i = 0; i + 1 < level.size(); i += 2) {
        out.push_back((level[i + 1] >> 3) & 0x1F);
    }
    return out;
}

TEST(KvImageMips, HalfSizeLevelsFollowTheKernelOrPointSampleByLayout) {
    // Each case owns a copy of its image, so generating levels for one can't affect another.
    struct Case {
        const char* what;
        KvImage image;
        std::vector<int> level0; // the checked channel of level 0, row by row
        std::function<std::vector<int>(const KvImage::Buffer&)> channel;
    };
    std::vector<Case> cases;

    // 4 x 4 R8G8B8 with red = 10 y + x and blue 100 everywhere.
    auto rgb = [](uint8_t wrap) {
        KvImage image = MakeImage(8, 8, 8, 0, 4, 4, 2);
        image.mProperties.mWrap = wrap;
        // The red values differ at each pixel, so a wrong neighbour or weight shows up in the
        // sums.
        for (uint32_t i = 0; i < 16; ++i) {
            image.mPixels[i * 3] = static_cast<uint8_t>(10 * (i / 4) + i % 4);
            image.mPixels[i * 3 + 2] = 100;
        }
        return image;
    };
    // Wrapping: (0, 0) = (5*0 + 2*(30+10+3+1) + 33+31+13+11) / 17 = 176 / 17; (1, 0) = 194 / 17;
    // (0, 1) = 356 / 17; (1, 1) = 374 / 17.
    cases.push_back({"17 weights, wrapping", rgb(1), {10, 11, 20, 22}, [](const KvImage::Buffer& l) {
                         return Channel(l, 3, 0);
                     }});
    // Not wrapping: (0, 0) = (5*0 + 2*1 + 2*10 + 11) / 10 = 3; (1, 0) = (10 + 2*(1+3) + 2*12 + 11+13) / 13;
    // (0, 1) = (100 + 2*(10+30) + 2*21 + 11+31) / 13; (1, 1) has all nine samples.
    cases.push_back(
        {"10 weights in the corner, 13 on the edges", rgb(0), {3, 5, 20, 22}, [](const KvImage::Buffer& l) {
             return Channel(l, 3, 0);
         }});
    cases.push_back(
        {"a constant channel keeps its value", rgb(0), {100, 100, 100, 100}, [](const KvImage::Buffer& l) {
             return Channel(l, 3, 2);
         }});

    // 32-bit and A4R4G4B4 levels are the pixels at (2x, 2y), whatever the filter.
    KvImage argb = MakeImage(8, 8, 8, 8, 4, 4, 1);
    // Byte values equal their offsets, so channel 1 of source pixels 0, 2, 8 and 10 is 4 * pixel +
    // 1: 1, 9, 33 and 41.
    for (uint32_t i = 0; i < 64; ++i) {
        argb.mPixels[i] = static_cast<uint8_t>(i);
    }
    cases.push_back({"A8R8G8B8 point samples", argb, {1, 9, 33, 41}, [](const KvImage::Buffer& l) {
                         return Channel(l, 4, 1);
                     }});
    KvImage argb16 = MakeImage(4, 4, 4, 4, 4, 4, 1);
    for (uint32_t i = 0; i < 16; ++i) {
        // The low byte repeats the pixel number in both nibbles, so pixel 10 reads 0xAA. An
        // averaged or misplaced nibble would break the pattern.
        argb16.mPixels[i * 2] = static_cast<uint8_t>(i | (i << 4));
        argb16.mPixels[i * 2 + 1] = static_cast<uint8_t>(0xF0 | i);
    }
    cases.push_back(
        {"A4R4G4B4 point samples", argb16, {0x00, 0x22, 0x88, 0xAA}, [](const KvImage::Buffer& l) {
             return Channel(l, 2, 0);
         }});

    // R5G6B5, red 8 everywhere but 25 at (0, 0): expanded to 64 and 200, (5*200 + 12*64) / 17 = 104,
    // packed back to 13. A point sample would keep 25.
    KvImage r565 = MakeImage(5, 6, 5, 0, 4, 4, 1);
    for (uint32_t i = 0; i < 16; ++i) {
        r565.mPixels[i * 2 + 1] = static_cast<uint8_t>((i == 0 ? 25 : 8) << 3);
    }
    cases.push_back({"R5G6B5 filtered and packed back", r565, {13, 8, 8, 8}, Red565});

    // Palettised with exact indices: the index at (2x, 2y).
    KvImage indexed;
    indexed.mPalettised = 1;
    indexed.mIndexBits = 8;
    // Makes HalveIndexed copy indices, so the case needs no palette colours.
    indexed.mPointSampleIndices = 1;
    indexed.SetPixelFormat(8, 8, 8, 8);
    indexed.mWidth = 4;
    indexed.mHeight = 4;
    indexed.mProperties.mMipMapped = 1;
    indexed.mProperties.mMipCount = 2;
    indexed.AllocateBuffers();
    for (uint32_t i = 0; i < 16; ++i) {
        indexed.mPixels[i] = static_cast<uint8_t>(200 + i);
    }
    // Must stay the last case, because the check after the loop reads its second level through
    // cases.back().
    cases.push_back({"exact indices", indexed, {200, 202, 208, 210}, [](const KvImage::Buffer& l) {
                         return Channel(l, 1, 0);
                     }});

    for (Case& c : cases) {
        c.image.GenerateMipMaps();
        // Stops the test here, since the next line would index into an empty vector.
        ASSERT_FALSE(c.image.mMipLevels.empty()) << c.what;
        EXPECT_EQ(c.channel(c.image.mMipLevels[0]), c.level0) << c.what;
    }
    // The exact indices carry on down the chain.
    EXPECT_EQ(cases.back().image.mMipLevels[1], (KvImage::Buffer{200}));
}

TEST(KvImageMips, TheChainStopsAtOnePixelAndSkipsImagesThatAreNotPowersOfTwo) {
    // 256 halves eight times down to 1, so all eight levels asked for fit: the first is 128 x 128
    // and the last a single three-byte pixel.
    KvImage image = MakeImage(8, 8, 8, 0, 256, 256, 8);
    image.GenerateMipMaps();
    ASSERT_EQ(image.mMipLevels.size(), 8u);
    EXPECT_EQ(image.mMipLevels[0].size(), 128u * 128 * 3);
    EXPECT_EQ(image.mMipLevels[7].size(), 3u);

    KvImage tooMany = MakeImage(8, 8, 8, 0, 4, 4, 6);
    tooMany.GenerateMipMaps();
    // The lowered count is written back to the properties, so it agrees with the number of levels
    // stored.
    EXPECT_EQ(tooMany.mProperties.mMipCount, 2u) << "4 x 4 has 2 x 2 and 1 x 1 below it";
    ASSERT_EQ(tooMany.mMipLevels.size(), 2u);
    EXPECT_EQ(tooMany.mMipLevels[1].size(), 3u);

    TsLogCapture log;
    KvImage odd = MakeImage(8, 8, 8, 0, 300, 256, 8);
    odd.mFileName = KvFileName("\\data\\odd.kvb");
    odd.GenerateMipMaps();
    EXPECT_TRUE(odd.mMipLevels.empty());
    EXPECT_EQ(log.Text(), "KVB: \\data\\odd.kvb, cannot generate mip maps for non-power of two image.\n");
    // Emptied so that the last check can only be met by ReduceDetail's own message.
    log.Clear();
    EXPECT_FALSE(odd.ReduceDetail(1, true));
    // The refusal comes before any halving, so the size is untouched.
    EXPECT_EQ(odd.mWidth, 300u);
    EXPECT_TRUE(log.Contains("cannot generate mip maps for non-power of two image."));
}

TEST(KvImageMips, ReduceDetailHalvesWhileBothSidesAreAtLeast16) {
    KvImage small = MakeImage(5, 6, 5, 0, 64, 32, 5);
    // Three halvings are asked for but two are done: 64 x 32, 32 x 16, 16 x 8, where the height is
    // under 16. The call still reports success.
    EXPECT_TRUE(small.ReduceDetail(3, true));
    EXPECT_EQ(small.mWidth, 16u);
    EXPECT_EQ(small.mHeight, 8u);
    EXPECT_EQ(small.mPixels.size(), 16u * 8 * 2);
    EXPECT_EQ(small.mProperties.mMipCount, 0u) << "8 x 4 is already below 8";
    EXPECT_TRUE(small.mMipLevels.empty());

    KvImage large = MakeImage(8, 8, 8, 8, 256, 256, 8);
    // Levels are built first, so that the sizes below prove the old chain was replaced and not
    // kept.
    large.GenerateMipMaps();
    EXPECT_TRUE(large.ReduceDetail(1, true));
    EXPECT_EQ(large.mWidth, 128u);
    // The smaller of the 8 asked for and the 4 levels of 128 x 128 that stay at 8 or more.
    EXPECT_EQ(large.mProperties.mMipCount, 4u);
    std::vector<size_t> sizes;
    for (const KvImage::Buffer& level : large.mMipLevels) {
        sizes.push_back(level.size());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{64 * 64 * 4, 32 * 32 * 4, 16 * 16 * 4, 8 * 8 * 4}));

    KvImage same = MakeImage(8, 8, 8, 0, 64, 64, 0);
    // Zero halvings return before any other work.
    EXPECT_TRUE(same.ReduceDetail(0, true));
    EXPECT_EQ(same.mWidth, 64u);
}

} // namespace
