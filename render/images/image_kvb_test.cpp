/*
 * Checks KvImage::Read and KvImage::Write against .kvb bytes that TsKvbFile builds separately for
 * a chosen version. FullImage supplies an image with recognisable values, and Expected reduces it
 * to what a given version can hold. Results are mostly compared by writing the image again and
 * matching the hex text, so one comparison covers the stored fields. The later tests damage a good
 * file or its counts and require a clean refusal or a clamped count.
 */
#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/images/image.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/image_bytes.h"

namespace {

// The check is a non-fatal EXPECT because a fatal ASSERT cannot be used in a function that returns
// a value.
std::vector<uint8_t> Written(const KvImage& image) {
    KvBinaryWriter out;
    EXPECT_TRUE(image.Write(out));
    return out.Take();
}

// A 4 x 4 image with every field away from its default, so a field read from the wrong place
// shows. Palettised images are 4-bit with 16-bit palette entries.
KvImage FullImage(bool palettised) {
    // The order matters: the palette flag and index width come before SetPixelFormat, the size
    // before AllocateBuffers, and the mip count before AllocateMipLevels.
    KvImage image;
    image.mWidth = 4;
    image.mHeight = 4;
    if (palettised) {
        image.mPalettised = 1;
        image.mIndexBits = 4;
        image.mPointSampleIndices = 1;
        image.mSpareFlag = 1;
        image.SetPixelFormat(5, 5, 5, 1);
    } else {
        image.SetPixelFormat(5, 6, 5, 0);
    }
    image.AllocateBuffers();
    // The fills use separate ranges, so bytes read from the wrong section stand out. The palette
    // has 16 entries of 2 bytes, 0x80 to 0x9F. Pixels count up from 1, to 8 for the 4-bit image
    // and 32 for R5G6B5. The mip levels are solid 0xE0 and 0xE1.
    for (size_t i = 0; i < image.mPalette.size(); ++i) {
        image.mPalette[i] = static_cast<uint8_t>(0x80 + i);
    }
    for (size_t i = 0; i < image.mPixels.size(); ++i) {
        image.mPixels[i] = static_cast<uint8_t>(i + 1);
    }
    KvTextureProperties& p = image.mProperties;
    p.mAlphaBlend = 1;
    p.mAlphaTest = 2;
    p.mMipMapped = 1;
    p.mFlipBook = 3;
    p.mUvAnimation = 4;
    // Zero is the unusual value here, since the default is 1.
    p.mWrap = 0;
    p.mCompress = 5;
    p.mExtraFlag3 = 6;
    p.mWorldValue = 70;
    p.mSrcBlend = 8;
    p.mDestBlend = 9;
    p.mAlphaFunc = 10;
    p.mAlphaRef = 11;
    p.mFrameNames = {KvString("a.tga"), KvString("b.tga")};
    p.mWord5 = 12;
    p.mFrameTime = -0.25f;
    p.mUvAnimationMode = 1;
    p.mUvPeriods[0] = 2.5f;
    p.mUvPeriods[1] = 4.0f;
    p.mDetailClass = 2;
    // A 4 x 4 image has two smaller levels, 2 x 2 and 1 x 1. The full size is held in mPixels and
    // is not counted.
    p.mMipCount = 2;
    p.mHasLinkedName = 1;
    p.mLinkedName = KvString("glow.tga");
    p.mSurfaceSound = 7;
    p.mGroups = {KvTextureGroup{KvString("g"), {1, 2, 3, 4, 5, 6, 7, 8}}};
    p.mBlob = {0xB1, 0xB2, 0xB3};
    image.AllocateMipLevels();
    image.mMipLevels[0].assign(image.mMipLevels[0].size(), 0xE0);
    image.mMipLevels[1].assign(image.mMipLevels[1].size(), 0xE1);
    return image;
}

// What a fresh image holds after reading `full` from a file of `version`: the fields that
// version does not store keep their defaults.
KvImage Expected(uint32_t version, const KvImage& full) {
    // Starts from the full image and resets what the version lacks. Version 4, for example, keeps
    // wrap, compress and the linked name, but loses both blend values, the extra flag, the groups
    // and the blob.
    KvImage e = full;
    KvTextureProperties& p = e.mProperties;
    const KvTextureProperties d;
    e.mVersion = version;
    if (version < 7) {
        e.mPointSampleIndices = 0;
        e.mSpareFlag = 0;
    }
    if (version < 6) {
        p.mGroups.clear();
        p.mBlob.clear();
    }
    // Before version 2 there are no properties at all, so the whole structure goes back to its
    // defaults and the later property resets change nothing more.
    if (version < 2) {
        p = d;
        e.mMipLevels.clear();
    }
    if (version < 3) {
        p.mHasLinkedName = d.mHasLinkedName;
        p.mLinkedName = d.mLinkedName;
        p.mSurfaceSound = d.mSurfaceSound;
    }
    if (version < 4) {
        p.mWrap = d.mWrap;
        p.mCompress = d.mCompress;
    }
    if (version < 5) {
        p.mSrcBlend = d.mSrcBlend;
        p.mDestBlend = d.mDestBlend;
    }
    if (version < 8) {
        p.mExtraFlag3 = d.mExtraFlag3;
    }
    return e;
}

TEST(KvImageKvb, EachVersionReadsTheFieldsItStores) {
    struct Case {
        uint32_t version;
        bool palettised;
        bool groups;
    };
    // Version 6 is the first with groups, so it runs both with and without them. The palettised
    // cases use versions 7 and 8, which store the two flags FullImage sets only for such images.
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, false, false}, {3, false, false},
                          {4, false, false}, {5, false, false}, {6, false, true},  {6, false, false},
                          {7, true, true},   {8, true, true},   {8, false, false}};
    for (const Case& c : cases) {
        KvImage full = FullImage(c.palettised);
        if (!c.groups) {
            // Group count 0 stores no blob size: the next byte is alphaBlend.
            full.mProperties.mGroups.clear();
            full.mProperties.mBlob.clear();
        }
        const TsBytes file = TsKvbFile(c.version, full);
        KvBinaryReader in(file.Data(), file.Size(), "test.kvb");
        KvImage image;
        ASSERT_TRUE(image.Read(in)) << "version " << c.version;
        // A reader that skipped a trailing field could still return true, so the whole file must
        // be used up.
        EXPECT_TRUE(in.AtEnd()) << "version " << c.version;
        // The version needs its own check, because the comparison of written bytes below shows 8
        // whatever was read.
        EXPECT_EQ(image.mVersion, c.version);
        const KvImage expected = Expected(c.version, full);
        EXPECT_EQ(image.mFormat, c.palettised ? kKvImageFormat_Index4Pal16 : kKvImageFormat_R5G6B5);
        // Written back, every field shows in the version-8 bytes.
        EXPECT_EQ(TsHex(Written(image)), TsHex(TsKvbFile(8, expected))) << "version " << c.version;
    }
}

TEST(KvImageKvb, AVersion1FileKeepsTheDefaultsAndVersion9IsRefusedBeforeItsSize) {
    KvImage full = FullImage(false);
    const TsBytes v1 = TsKvbFile(1, full);
    KvBinaryReader in1(v1.Data(), v1.Size());
    KvImage image;
    ASSERT_TRUE(image.Read(in1));
    // The source image held 0, 8, 9 and 7 in these fields, so these values can only be the
    // defaults.
    EXPECT_EQ(image.mProperties.mWrap, 1);
    EXPECT_EQ(image.mProperties.mSrcBlend, 2u);
    EXPECT_EQ(image.mProperties.mDestBlend, 3u);
    EXPECT_EQ(image.mProperties.mSurfaceSound, -1);
    EXPECT_TRUE(image.mMipLevels.empty());

    TsLogCapture log;
    // Plenty of bytes follow the 9, so the refusal cannot come from running out of data. Position
    // 4 means only the version word was consumed.
    const TsBytes v9 = TsBytes().U32(9).Append(TsKvbFile(8, full)); // a whole header after it
    KvBinaryReader in9(v9.Data(), v9.Size());
    KvImage refused;
    EXPECT_FALSE(refused.Read(in9));
    EXPECT_EQ(in9.Position(), 4u) << "nothing after the version is read";
    EXPECT_EQ(refused.mWidth, 0u);
    EXPECT_TRUE(refused.mPixels.empty());
    EXPECT_EQ(log.Text(), "Error reading kvb header.\n");
}

// The palette is 256 entries of 4 bytes. Each level halves both sides, from 128 x 128 down to 1 x
// 1, and the eight levels add up to 21845 bytes.
TEST(KvImageKvb, A256SquarePalettisedImageHasThePinnedSizes) {
    KvImage image;
    image.mWidth = 256;
    image.mHeight = 256;
    image.mPalettised = 1;
    image.mIndexBits = 8;
    image.SetPixelFormat(8, 8, 8, 8);
    image.mProperties.mMipMapped = 1;
    image.mProperties.mMipCount = 8;
    EXPECT_EQ(image.mFormat, kKvImageFormat_Index8Pal32);
    image.AllocateBuffers();
    image.AllocateMipLevels();
    EXPECT_EQ(image.mPalette.size(), 1024u);
    EXPECT_EQ(image.mPixels.size(), 65536u);
    std::vector<size_t> levels;
    for (const KvImage::Buffer& level : image.mMipLevels) {
        levels.push_back(level.size());
    }
    EXPECT_EQ(levels, (std::vector<size_t>{16384, 4096, 1024, 256, 64, 16, 4, 1}));
    // A 35-byte header and a 66-byte block without names.
    EXPECT_EQ(Written(image).size(), 35u + 1024 + 65536 + 66 + 21845);
}

TEST(KvImageKvb, WritingIsAlwaysVersion8AndAVersion2ImageReadsBackEqual) {
    const TsBytes v2 = TsKvbFile(2, FullImage(false));
    KvBinaryReader in(v2.Data(), v2.Size());
    KvImage image;
    ASSERT_TRUE(image.Read(in));
    const std::vector<uint8_t> once = Written(image);
    ASSERT_GE(once.size(), 4u);
    // The version is stored low byte first, so the first byte alone shows it.
    EXPECT_EQ(once[0], 8);
    KvBinaryReader back(once.data(), once.size());
    KvImage again;
    ASSERT_TRUE(again.Read(back));
    EXPECT_TRUE(back.AtEnd());
    EXPECT_EQ(again.mVersion, 8u);
    // Puts the old version number back before writing again. The bytes must still match, which
    // shows that Write does not store mVersion.
    again.mVersion = image.mVersion;
    EXPECT_EQ(TsHex(Written(again)), TsHex(once));
    EXPECT_EQ(again.mPixels, image.mPixels);
    EXPECT_EQ(again.mMipLevels, image.mMipLevels);
}

TEST(KvImageKvb, SizesAndCountsBeyondTheBytesLeftFailTheReadBeforeAllocating) {
    const KvImage full = FullImage(true);
    // The offsets follow the file's order: a 4-byte version, the width at 4, a 35-byte header, 32
    // bytes of palette, 8 bytes of pixels, then the group count at 75. They hold only for this
    // image, so a change to FullImage can move them.
    const std::vector<uint8_t> good = TsKvbFile(8, full).Bytes();
    // Offsets within the version-8 file of the palettised 4 x 4 image.
    const size_t width = 4, palette = 35, pixels = palette + 32, groups = pixels + 8;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value; // stored over the u32 at `at`, or the file cut at `at` when 0
    };
    // A width of 0x40000000 times the height 4 is 2^32, which wraps to 0 in 32 bits and would look
    // like a tiny image. The size check has to survive that product.
    const Case cases[] = {
        {"width x height", width, 0x40000000},
        {"height", width + 4, 0xFFFFFFFF},
        {"group count", groups, 0x10000000},
        {"blob size", groups + 4, 0x7FFFFFFF},
        {"item count", groups + 17, 0x20000000},
        {"cut in the palette", palette + 3, 0},
        {"cut in the pixels", pixels + 3, 0},
        {"cut in the block", groups + 20, 0},
        {"cut in the last mip level", good.size() - 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.value == 0) {
            bytes.resize(c.at);
        } else {
            for (size_t i = 0; i < 4; ++i) {
                bytes[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
            }
        }
        TsLogCapture log;
        KvBinaryReader in(bytes.data(), bytes.size(), "bad.kvb");
        KvImage image;
        EXPECT_FALSE(image.Read(in)) << c.what;
        // Even when the damage lies behind intact pixels, as with the cut block, a failed read
        // must leave no buffers behind.
        EXPECT_TRUE(image.mPixels.empty() && image.mPalette.empty() && image.mMipLevels.empty()) << c.what;
        EXPECT_TRUE(log.Contains("[bad.kvb]")) << c.what << ": " << log.Text();
    }
}

TEST(KvImageKvb, AStoredMipCountPastTheChainIsClampedToIt) {
    KvImage image = FullImage(false);
    image.mProperties.mMipCount = 9;
    // The levels are cleared so that the ten zero bytes appended below are the only mip data.
    // Reaching the end of the file then proves that the reader took two levels and not nine.
    image.mMipLevels.clear();
    // 4 x 4 has two levels below it (2 x 2 and 1 x 1): 8 and 2 bytes.
    TsBytes file = TsKvbFile(8, image);
    file.Zeros(8 + 2);
    KvBinaryReader in(file.Data(), file.Size());
    KvImage read;
    ASSERT_TRUE(read.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.mProperties.mMipCount, 2u);
    ASSERT_EQ(read.mMipLevels.size(), 2u);
    EXPECT_EQ(read.mMipLevels[1].size(), 2u);
}

} // namespace
