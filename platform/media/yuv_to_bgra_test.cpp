#include "platform/media/yuv_to_bgra.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// A 4:2:0 picture in memory, each plane's rows padded as a decoder pads them.
struct YuvPicture {
    YuvPicture(uint32_t width, uint32_t height) : mWidth(width), mHeight(height) {
        mYPitch = (width + 63) / 64 * 64;
        mCPitch = ((width + 1) / 2 + 63) / 64 * 64;
        mY.assign(static_cast<size_t>(mYPitch) * height, 0);
        mU.assign(static_cast<size_t>(mCPitch) * ((height + 1) / 2), 0);
        mV.assign(mU.size(), 0);
    }
    PlatYuvPlanes Planes() const { return {mY.data(), mU.data(), mV.data(), mYPitch, mCPitch, mCPitch}; }

    uint32_t mWidth;
    uint32_t mHeight;
    ptrdiff_t mYPitch = 0;
    ptrdiff_t mCPitch = 0;
    std::vector<uint8_t> mY, mU, mV;
};

void FillNoise(YuvPicture& picture, uint32_t seed) {
    for (std::vector<uint8_t>* plane : {&picture.mY, &picture.mU, &picture.mV}) {
        for (uint8_t& sample : *plane) {
            seed = seed * 1664525u + 1013904223u;
            sample = static_cast<uint8_t>(seed >> 24);
        }
    }
}

// The rows as swscale writes them and the rows the wide conversion writes. swscale writes whole
// passes: into rows with room past the picture it writes past the last texel, and in rows
// without that room it leaves the last texels of a row unwritten. So it is given rows with room,
// and only each row's texels are compared; ours go into rows of the asked pitch that hold 0x5A
// past the picture's texels.
struct Converted {
    std::vector<uint8_t> mLibrary;
    ptrdiff_t mLibraryPitch = 0;
    std::vector<uint8_t> mOurs;
    bool mOursWritten = false;
};

Converted ConvertBoth(const YuvPicture& picture, ptrdiff_t pitch) {
    Converted c;
    c.mOurs.assign(size_t(pitch) * picture.mHeight, 0x5A);
    c.mLibraryPitch = picture.mWidth * 4 + 256;
    c.mLibrary.assign(size_t(c.mLibraryPitch) * picture.mHeight, 0x5A);
    const int w = static_cast<int>(picture.mWidth);
    const int h = static_cast<int>(picture.mHeight);
    SwsContext* context = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                         nullptr, nullptr, nullptr);
    const uint8_t* planes[4] = {picture.mY.data(), picture.mU.data(), picture.mV.data(), nullptr};
    const int pitches[4] = {static_cast<int>(picture.mYPitch), static_cast<int>(picture.mCPitch),
                            static_cast<int>(picture.mCPitch), 0};
    uint8_t* to[4] = {c.mLibrary.data(), nullptr, nullptr, nullptr};
    const int toPitch[4] = {static_cast<int>(c.mLibraryPitch), 0, 0, 0};
    EXPECT_EQ(sws_scale(context, planes, pitches, 0, h, to, toPitch), h);
    sws_freeContext(context);
    c.mOursWritten =
        PlatConvertYuv420ToBgra(picture.Planes(), picture.mWidth, picture.mHeight, c.mOurs.data(), pitch);
    return c;
}

// Each row's texels the same bytes as the library's, and what lies past them in our rows untouched.
::testing::AssertionResult SameRows(const Converted& c, uint32_t width, uint32_t height, ptrdiff_t pitch) {
    const size_t texels = size_t{width} * 4;
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* ours = c.mOurs.data() + row * size_t(pitch);
        if (std::memcmp(c.mLibrary.data() + row * size_t(c.mLibraryPitch), ours, texels) != 0) {
            return ::testing::AssertionFailure() << "row " << row << " differs";
        }
        for (size_t at = texels; at < size_t(pitch); ++at) {
            if (ours[at] != 0x5A) {
                return ::testing::AssertionFailure() << "row " << row << " written past its texels at " << at;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

bool Wide() {
    YuvPicture probe(2, 2);
    std::vector<uint8_t> out(16);
    return PlatConvertYuv420ToBgra(probe.Planes(), 2, 2, out.data(), 8);
}

} // namespace

TEST(PlatYuvToBgra, EveryChromaPairWithLumaFromDarkToBrightComesOutAsTheLibrarysBytes) {
    if (!Wide()) {
        GTEST_SKIP() << "no AVX2 on this processor; swscale converts every picture";
    }
    // Chroma (U, V) runs through all 65536 pairs; each pair's four texels take luma values that
    // move on from picture to picture, so every luma meets every pair.
    YuvPicture picture(512, 512);
    for (uint32_t cy = 0; cy < 256; ++cy) {
        for (uint32_t cx = 0; cx < 256; ++cx) {
            picture.mU[cy * picture.mCPitch + cx] = static_cast<uint8_t>(cx);
            picture.mV[cy * picture.mCPitch + cx] = static_cast<uint8_t>(cy);
        }
    }
    for (uint32_t shift = 0; shift < 256; shift += 4) {
        for (uint32_t y = 0; y < 512; ++y) {
            for (uint32_t x = 0; x < 512; ++x) {
                const uint32_t texel = (y % 2) * 2 + x % 2;
                picture.mY[y * picture.mYPitch + x] =
                    static_cast<uint8_t>(shift + texel + ((x / 2) % 4) * 64);
            }
        }
        const Converted c = ConvertBoth(picture, 512 * 4);
        ASSERT_TRUE(c.mOursWritten);
        ASSERT_TRUE(SameRows(c, 512, 512, 512 * 4)) << "luma from " << shift;
    }
}

TEST(PlatYuvToBgra, PicturesOfEvenSidesComeOutAsTheLibrarysAndOddOnesAreLeftToIt) {
    if (!Wide()) {
        GTEST_SKIP() << "no AVX2 on this processor; swscale converts every picture";
    }
    struct Case {
        uint32_t mWidth, mHeight;
        ptrdiff_t mPitch;
        bool mOurs;
    };
    const Case cases[] = {
        {640, 480, 1024 * 4, true}, // a movie on its power-of-two surface
        {642, 480, 642 * 4, true},  // a last pass of two texels, rows no wider than the picture
        {650, 482, 1024 * 4, true}, // ten texels left over, the surface's texels beside them
        {30, 6, 30 * 4, true},      // no whole pass at all
        {2, 2, 8, true},
        {352, 288, 352 * 4, true},
        {720, 576, 1024 * 4, true},
        {33, 8, 33 * 4, false}, // odd sides: the library converts them its own way
        {32, 7, 32 * 4, false},
        {1, 1, 4, false},
    };
    for (const Case& test : cases) {
        const std::string what = std::to_string(test.mWidth) + " x " + std::to_string(test.mHeight);
        YuvPicture picture(test.mWidth, test.mHeight);
        FillNoise(picture, test.mWidth * 7919u + test.mHeight);
        const Converted c = ConvertBoth(picture, test.mPitch);
        EXPECT_EQ(c.mOursWritten, test.mOurs) << what;
        if (!test.mOurs) {
            EXPECT_TRUE(c.mOurs == std::vector<uint8_t>(c.mOurs.size(), 0x5A)) << what << ": nothing written";
            continue;
        }
        EXPECT_TRUE(SameRows(c, test.mWidth, test.mHeight, test.mPitch)) << what;
    }
}

TEST(PlatYuvToBgra, PlanesThatCannotBeReadAreRefused) {
    YuvPicture picture(64, 4);
    std::vector<uint8_t> out(64 * 4 * 4, 0x5A);
    PlatYuvPlanes noChroma = picture.Planes();
    noChroma.mV = nullptr;
    PlatYuvPlanes shortRows = picture.Planes();
    shortRows.mUPitch = 31;
    PlatYuvPlanes backwards = picture.Planes();
    backwards.mYPitch = -64;
    EXPECT_FALSE(PlatConvertYuv420ToBgra(noChroma, 64, 4, out.data(), 64 * 4));
    EXPECT_FALSE(PlatConvertYuv420ToBgra(shortRows, 64, 4, out.data(), 64 * 4));
    EXPECT_FALSE(PlatConvertYuv420ToBgra(backwards, 64, 4, out.data(), 64 * 4));
    EXPECT_FALSE(PlatConvertYuv420ToBgra(picture.Planes(), 64, 4, out.data(), 63 * 4)) << "rows overlap";
    EXPECT_FALSE(PlatConvertYuv420ToBgra(picture.Planes(), 0, 4, out.data(), 64 * 4));
    EXPECT_TRUE(out == std::vector<uint8_t>(out.size(), 0x5A));
}
