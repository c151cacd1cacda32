/*
 * Checks the BMP reader on hand-built files and the screenshot writer by a round trip. Refused
 * pictures must give the right code and leave no pixels behind, accepted ones must come out top
 * row first without padding, and a written screenshot must match its headers byte for byte and
 * read back the same.
 */
#include "render/images/bmp_image.h"

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/image_bytes.h"

namespace {

uint32_t ReadBmp(const TsBytes& bytes, KvBmpImage& bmp) {
    KvBinaryReader in(bytes.Data(), bytes.Size(), "test.bmp");
    return bmp.Read(in);
}

TEST(KvBmpImage, RefusedPicturesGiveTheirErrorCodes) {
    TsLogCapture log;
    struct Case {
        const char* what;
        TsBytes bytes;
        uint32_t code;
    };
    // Each row passes the checks before the one it is meant to fail: the compressed picture has 8
    // bits, for instance, so the bit count does not refuse it first. In the last row 18 pixel
    // bytes fit in 20, but row 0 and its padding use 12 and leave 8 for the 9 of row 1.
    const Case cases[] = {
        {"empty stream", TsBytes(), 1},
        {"header cut short", TsBytes().U16(0x4D42).U32(0), 1},
        {"two planes", TsBmpHeaders(2, 2, 2, 24, 0, 0, 0), 1},
        {"16-bit", TsBmpHeaders(2, 2, 1, 16, 0, 0, 0), 2},
        {"32-bit", TsBmpHeaders(2, 2, 1, 32, 0, 0, 0), 2},
        {"run-length compressed", TsBmpHeaders(2, 2, 1, 8, 1, 0, 0), 3},
        {"more pixels than bytes", TsBmpHeaders(30000, 30000, 1, 24, 0, 0, 0), 4},
        {"300 used colours", TsBmpHeaders(1, 1, 1, 8, 0, 0, 300), 4},
        {"top-down rows", TsBmpHeaders(2, -2, 1, 24, 0, 0, 0), 4},
        {"fewer bytes than pixels", TsBytes(TsBmpHeaders(2, 2, 1, 24, 0, 0, 0)).Zeros(8), 4},
        // Enough bytes for the pixels, but the padding of row 0 leaves row 1 short.
        {"last row cut short", TsBytes(TsBmpHeaders(3, 2, 1, 24, 0, 0, 0)).Zeros(20), 1},
    };
    for (const Case& c : cases) {
        KvBmpImage bmp;
        EXPECT_EQ(ReadBmp(c.bytes, bmp), c.code) << c.what;
        EXPECT_EQ(bmp.mLoaded, 0) << c.what;
        EXPECT_TRUE(bmp.mPixels.empty()) << c.what;
    }
}

TEST(KvBmpImage, An8BitPictureReadsItsUsedColoursAndThenItsPixels) {
    std::vector<uint8_t> palette;
    for (uint8_t i = 0; i < 16; ++i) {
        // Entry 15 is therefore 15, 16, 17, 0, which the checks below read back.
        palette.insert(palette.end(), {i, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 2), 0});
    }
    // Rows of 5 bytes are padded to 8 in the file, so a reader that kept the padding would not
    // match.
    const std::vector<uint8_t> indices = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}; // 5 x 3
    KvBmpImage bmp;
    ASSERT_EQ(ReadBmp(TsBmp8File(5, 3, palette, indices), bmp), 0u);
    EXPECT_EQ(bmp.mLoaded, 1);
    EXPECT_EQ(bmp.mPaletteEntries, 16u);
    EXPECT_EQ(bmp.mPalette[15][0], 15);
    EXPECT_EQ(bmp.mPalette[15][2], 17);
    EXPECT_EQ(bmp.mPixels, indices) << "top row first, padding skipped";
}

TEST(KvBmpImage, A24BitPictureSkipsItsRowPaddingEvenWithImageSize0) {
    const std::vector<uint8_t> pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                         10, 11, 12, 13, 14, 15, 16, 17, 18}; // 3 x 2
    // With 0 the reader works out the size itself, 4 * 2 * 3 = 24; both files must end with the
    // same value.
    for (uint32_t imageSize : {0u, 24u}) {
        const TsBytes file = TsBmp24File(3, 2, pixels, imageSize);
        ASSERT_EQ(file.Size(), 54u + 2 * (9 + 3));
        KvBmpImage bmp;
        ASSERT_EQ(ReadBmp(file, bmp), 0u);
        EXPECT_EQ(bmp.mPixels, pixels) << imageSize;
        EXPECT_EQ(bmp.mImageSize, 24u);
    }
}

TEST(KvBmpImage, ScreenshotsAreWrittenAMultipleOf4WideAndReadBack) {
    // 799 x 2 back buffer of 4-byte pixels blue, green, red, unused.
    const uint32_t width = 799, height = 2, pitch = 800 * 4;
    // The filler stays in the unused fourth bytes and in the 4 spare bytes after each row, so it
    // would show up in the picture if pitch or pixel size were misapplied.
    std::vector<uint8_t> back(size_t{pitch} * height, 0x77);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = back.data() + y * pitch + x * 4;
            // Blue and red together hold x and green holds y, so a misplaced pixel can be
            // recognised.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x >> 8);
        }
    }
    KvBmpImage shot;
    shot.FromX8R8G8B8(back.data(), width, height, pitch);
    KvBinaryWriter out;
    ASSERT_EQ(shot.Write(out), 0u);
    TsBytes expectedHeaders;
    // Rows are 800 * 3 = 2400 bytes, as 799 is rounded up.
    expectedHeaders.U16(0x4D42).U32(54 + 2400 * 2).U16(0).U16(0).U32(54);
    expectedHeaders.U32(40).I32(800).I32(2).U16(1).U16(24).U32(0).U32(4800).I32(4740).I32(4740).U32(0).U32(0);
    ASSERT_EQ(out.Size(), 54u + 4800);
    EXPECT_EQ(TsHex(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + 54)),
              TsHex(expectedHeaders));
    // The file's first row is the bottom one.
    EXPECT_EQ(out.Bytes()[54 + 1], 1);
    EXPECT_EQ(out.Bytes()[54 + 2400 + 1], 0);

    KvBmpImage back2;
    KvBinaryReader in(out.Data(), out.Size(), "shot.bmp");
    ASSERT_EQ(back2.Read(in), 0u);
    EXPECT_EQ(back2.GetWidth(), 800u);
    EXPECT_EQ(back2.mPixels, shot.mPixels);
    // Row 1 starts at 2400. Pixel 798 is 0x31E, so blue is 0x1E = 30, green is 1 and red is 3.
    const uint8_t* last = back2.mPixels.data() + 2400 + 798 * 3;
    EXPECT_EQ((std::vector<uint8_t>(last, last + 6)), (std::vector<uint8_t>{30, 1, 3, 0, 0, 0}))
        << "pixel 798 of row 1, then the black extra pixel";

    // 5-6-5 words: each field in the top bits of its byte.
    const uint8_t word[2] = {0x5F, 0x8D}; // red 0x11, green 0x2A, blue 0x1F
    KvBmpImage small;
    small.FromR5G6B5(word, 1, 1, 2);
    EXPECT_EQ(small.GetWidth(), 4u);
    EXPECT_EQ((std::vector<uint8_t>(small.mPixels.begin(), small.mPixels.begin() + 3)),
              (std::vector<uint8_t>{0x1F << 3, 0x2A << 2, 0x11 << 3}));
}

} // namespace
