/*
 * Checks KvTgaImage::Read against TGA files built in memory: both encodings with both row orders,
 * hand-written packets, a table of header variants, and input that is too short. FilePixels makes
 * pixels in file order and MemoryPixels turns the same bytes into the order expected from the
 * reader, so the pixel tests compare whole buffers. ReadTga wraps files held as TsBytes in a
 * reader; the cut files are plain vectors and get their own.
 */
#include "render/images/tga_image.h"

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "testsupport/render/image_bytes.h"

namespace {

// File pixel i (blue, green, red, alpha), all bytes distinct.
std::vector<uint8_t> FilePixels(uint32_t count) {
    std::vector<uint8_t> pixels;
    // The four channels start 0x30 apart, so values stay distinct up to 48 pixels; the tests here
    // use at most 15.
    for (uint32_t i = 0; i < count; ++i) {
        pixels.insert(pixels.end(), {static_cast<uint8_t>(0x10 + i), static_cast<uint8_t>(0x40 + i),
                                     static_cast<uint8_t>(0x70 + i), static_cast<uint8_t>(0xA0 + i)});
    }
    return pixels;
}

// The same pixels as they stand in memory: alpha, blue, green, red.
std::vector<uint8_t> MemoryPixels(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> memory;
    for (size_t i = 0; i < file.size(); i += 4) {
        memory.insert(memory.end(), {file[i + 3], file[i], file[i + 1], file[i + 2]});
    }
    return memory;
}

bool ReadTga(const TsBytes& bytes, KvTgaImage& tga) {
    KvBinaryReader in(bytes.Data(), bytes.Size(), "test.tga");
    return tga.Read(in);
}

TEST(KvTgaImage, PlainAndRunLengthPicturesOfEitherRowOrderReadTopRowFirst) {
    // Rows 0 and 1 hold runs, row 2 distinct pixels, so both packet kinds occur.
    std::vector<uint8_t> pixels = FilePixels(15);
    // Pixels 1 to 4 become copies of pixel 0, so row 0 is a single run of five.
    for (int i = 1; i < 5; ++i) {
        std::copy_n(pixels.begin(), 4, pixels.begin() + i * 4);
    }
    // Byte 20 is pixel 5 and byte 24 is pixel 6: row 1 starts with a run of two and goes on with
    // three distinct pixels.
    std::copy_n(pixels.begin() + 20, 4, pixels.begin() + 24);
    for (bool runLength : {false, true}) {
        for (bool bottomUp : {false, true}) {
            KvTgaImage tga;
            ASSERT_TRUE(ReadTga(TsTgaFile(5, 3, pixels, runLength, bottomUp), tga)) << runLength << bottomUp;
            EXPECT_EQ(tga.mWidth, 5u);
            EXPECT_EQ(tga.mHeight, 3u);
            EXPECT_EQ(tga.mBottomUp, bottomUp ? 1 : 0);
            // The expected bytes do not depend on the encoding or row order: all four files
            // describe the same picture.
            EXPECT_EQ(tga.mPixels, MemoryPixels(pixels))
                << "run-length " << runLength << " bottom-up " << bottomUp;
        }
    }
}

TEST(KvTgaImage, PacketsRepeatOrCarryRawPixelsAndRunOnAcrossRowEnds) {
    TsTgaHeader header;
    header.mImageType = 10;
    header.mWidth = 4;
    header.mHeight = 2;
    const std::vector<uint8_t> p = FilePixels(5);
    const std::vector<uint8_t> m = MemoryPixels(p);
    auto pixel = [&](const std::vector<uint8_t>& from, int i) {
        return std::vector<uint8_t>(from.begin() + i * 4, from.begin() + i * 4 + 4);
    };
    auto concat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& part : parts) {
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    {
        // 0x83 repeats the next pixel 4 times; 0x03 is followed by 4 raw pixels.
        TsBytes file = TsTgaHeaderBytes(header);
        file.U8(0x83).Raw({p[0], p[1], p[2], p[3]}).U8(0x03);
        for (int i = 1; i <= 4; ++i) {
            file.Raw({p[i * 4], p[i * 4 + 1], p[i * 4 + 2], p[i * 4 + 3]});
        }
        KvTgaImage tga;
        ASSERT_TRUE(ReadTga(file, tga));
        const auto first = pixel(m, 0);
        EXPECT_EQ(tga.mPixels,
                  concat({first, first, first, first, pixel(m, 1), pixel(m, 2), pixel(m, 3), pixel(m, 4)}));
    }
    {
        // A run of 6 ends two pixels into row 1; a run of 128 stops at the end of the picture.
        TsBytes file = TsTgaHeaderBytes(header);
        // 0x85 gives 5 + 1 = 6 pixels: four fill row 0 and two go to row 1. 0xFF gives 128, of
        // which two fit and 126 are dropped.
        file.U8(0x85).Raw({p[0], p[1], p[2], p[3]}).U8(0xFF).Raw({p[4], p[5], p[6], p[7]});
        KvTgaImage tga;
        ASSERT_TRUE(ReadTga(file, tga));
        const auto a = pixel(m, 0);
        const auto b = pixel(m, 1);
        EXPECT_EQ(tga.mPixels, concat({a, a, a, a, a, a, b, b}));
    }
}

TEST(KvTgaImage, OnlyTrueColour32BitPicturesAreAccepted) {
    struct Case {
        const char* what;
        TsTgaHeader header;
        bool accepted;
    };
    auto with = [](auto change) {
        // The base is a 1 by 1 picture that is accepted as it stands, so the change a case makes
        // is what decides its result.
        TsTgaHeader h;
        h.mWidth = 1;
        h.mHeight = 1;
        change(h);
        return h;
    };
    const Case cases[] = {
        {"32-bit plain", with([](TsTgaHeader&) {}), true},
        {"24-bit colour map and an image id", with([](TsTgaHeader& h) {
             // Here the pixel follows three id bytes and 2 * 3 = 6 map bytes, which the reader has
             // to step over.
             h.mColorMapType = 1;
             h.mMapLength = 2;
             h.mMapEntryBits = 24;
             h.mIdLength = 3;
         }),
         true},
        {"24-bit", with([](TsTgaHeader& h) { h.mDepth = 24; }), false},
        {"16-bit", with([](TsTgaHeader& h) { h.mDepth = 16; }), false},
        {"depth not a multiple of 8", with([](TsTgaHeader& h) { h.mDepth = 12; }), false},
        {"colour-mapped", with([](TsTgaHeader& h) {
             // The colour map itself is valid here, so the refusal comes from image type 1.
             h.mImageType = 1;
             h.mColorMapType = 1;
             h.mMapLength = 2;
             h.mMapEntryBits = 24;
         }),
         false},
        {"grey-scale", with([](TsTgaHeader& h) { h.mImageType = 3; }), false},
        {"run-length grey-scale", with([](TsTgaHeader& h) { h.mImageType = 11; }), false},
        {"descriptor 0x48 (interleaved)", with([](TsTgaHeader& h) { h.mDescriptor = 0x48; }), false},
        {"descriptor bit 7", with([](TsTgaHeader& h) { h.mDescriptor = 0x88; }), false},
        {"colour-map type 2", with([](TsTgaHeader& h) { h.mColorMapType = 2; }), false},
        {"map type 1 without entries", with([](TsTgaHeader& h) { h.mColorMapType = 1; }), false},
        {"16-bit map entries", with([](TsTgaHeader& h) {
             h.mColorMapType = 1;
             h.mMapLength = 2;
             h.mMapEntryBits = 16;
         }),
         false},
        {"map not from entry 0", with([](TsTgaHeader& h) {
             h.mColorMapType = 1;
             h.mMapLength = 2;
             h.mMapEntryBits = 24;
             h.mFirstEntry = 1;
         }),
         false},
        {"257 map entries", with([](TsTgaHeader& h) {
             // One entry more than mColorMap can hold.
             h.mColorMapType = 1;
             h.mMapLength = 257;
             h.mMapEntryBits = 24;
         }),
         false},
    };
    for (const Case& c : cases) {
        TsBytes file = TsTgaHeaderBytes(c.header);
        // Room for the id, three bytes a map entry and one 4-byte pixel, so that a refused case
        // fails on its header and not for lack of bytes.
        file.Zeros(c.header.mIdLength + size_t{c.header.mMapLength} * 3 + 4);
        KvTgaImage tga;
        EXPECT_EQ(ReadTga(file, tga), c.accepted) << c.what;
        EXPECT_EQ(tga.mPixels.empty(), !c.accepted) << c.what;
    }
}

TEST(KvTgaImage, APictureCutShortOrLargerThanItsBytesIsRefused) {
    const std::vector<uint8_t> pixels = FilePixels(8);
    for (bool runLength : {false, true}) {
        const std::vector<uint8_t> whole = TsTgaFile(4, 2, pixels, runLength, false).Bytes();
        // The plain file fails the size check made before allocating, with 31 of 32 pixel bytes
        // left. The run-length file passes that check, which asks for 5 bytes, and fails when its
        // last packet is read.
        std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
        KvBinaryReader in(cut.data(), cut.size());
        KvTgaImage tga;
        EXPECT_FALSE(tga.Read(in)) << runLength;
        EXPECT_TRUE(tga.mPixels.empty());
    }
    TsTgaHeader header;
    header.mImageType = 10;
    header.mWidth = 65535;
    header.mHeight = 65535;
    TsBytes file = TsTgaHeaderBytes(header);
    // The smallest run-length encoding of 65535 * 65535 pixels takes 33553409 packets of 5 bytes,
    // so the picture is refused before a buffer of nearly 16 GiB is allocated.
    file.U8(0xFF).Zeros(4);
    KvTgaImage tga;
    EXPECT_FALSE(ReadTga(file, tga)) << "4 billion pixels cannot come from five bytes";
    EXPECT_TRUE(tga.mPixels.empty());
}

} // namespace
