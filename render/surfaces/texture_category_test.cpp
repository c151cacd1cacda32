/*
 * Checks the category numbering from both ends and then its use by surfaces. Sizes below area
 * 16384 are compared with an order worked out here by sorting, larger ones with a list of expected
 * places, and a last sweep shows that the numbers cover the whole range without a gap or a repeat.
 * The surface test feeds in sizes with and without a category and checks the number, the final
 * size and the resampled image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "render/images/image.h"
#include "render/surfaces/surface.h"
#include "render/surfaces/texture_category.h"

namespace {

struct CategorySize {
    uint32_t mWidth;
    uint32_t mHeight;
    bool mMip;
};

// One line of the placement of the large sizes: the widths from `first` to `last` (doubling) of
// one area and mip flag take consecutive categories from `category` on.
struct ListedRun {
    uint32_t mArea;
    bool mMip;
    uint32_t mFirst;
    uint32_t mLast;
    uint32_t mCategory;
};

const ListedRun kListedRuns[] = {
    {16384, false, 2048, 2048, 186},   {16384, false, 8, 8, 187},        {16384, false, 16, 1024, 188},
    {16384, true, 16, 1024, 195},      {16384, true, 8, 8, 202},         {16384, true, 2048, 2048, 203},
    {32768, false, 32, 1024, 204},     {32768, false, 16, 16, 210},      {32768, false, 2048, 2048, 211},
    {32768, true, 32, 1024, 212},      {32768, true, 16, 16, 218},       {32768, true, 2048, 2048, 219},
    {65536, false, 64, 1024, 220},     {65536, false, 2048, 2048, 225},  {65536, false, 32, 32, 226},
    {65536, true, 64, 1024, 227},      {65536, true, 32, 32, 232},       {65536, true, 2048, 2048, 233},
    {131072, false, 2048, 2048, 234},  {131072, false, 128, 1024, 235},  {131072, false, 64, 64, 239},
    {131072, true, 2048, 2048, 240},   {131072, true, 128, 1024, 241},   {131072, true, 64, 64, 245},
    {262144, false, 256, 1024, 246},   {262144, false, 128, 128, 249},   {262144, false, 2048, 2048, 250},
    {262144, true, 256, 1024, 251},    {262144, true, 128, 128, 254},    {262144, true, 2048, 2048, 255},
    {524288, false, 256, 256, 256},    {524288, false, 512, 512, 257},   {524288, false, 1024, 1024, 258},
    {524288, false, 2048, 2048, 259},  {524288, true, 512, 512, 260},    {524288, true, 1024, 1024, 261},
    {524288, true, 256, 256, 262},     {524288, true, 2048, 2048, 263},  {1048576, false, 1024, 1024, 264},
    {1048576, false, 2048, 2048, 265}, {1048576, false, 512, 512, 266},  {1048576, true, 1024, 1024, 267},
    {1048576, true, 512, 512, 268},    {1048576, true, 2048, 2048, 269}, {2097152, false, 1024, 1024, 270},
    {2097152, false, 2048, 2048, 271}, {2097152, true, 1024, 1024, 272}, {2097152, true, 2048, 2048, 273},
    {4194304, false, 2048, 2048, 274}, {4194304, true, 2048, 2048, 275},
};

TEST(KvTextureCategory, SmallAreasFollowTheOrderRuleAndLargeOnesTheListedPlaces) {
    // Every power-of-two size below area 16384 with no side above 1024, ordered by area, plain
    // before mip-mapped, then by width.
    std::vector<CategorySize> small;
    for (uint32_t w = 1; w <= 1024; w *= 2) {
        for (uint32_t h = 1; h <= 1024; h *= 2) {
            if (w * h < 16384) {
                small.push_back({w, h, false});
                small.push_back({w, h, true});
            }
        }
    }
    std::sort(small.begin(), small.end(), [](const CategorySize& a, const CategorySize& b) {
        // Area, flag and width together fix the height, so no two entries compare equal and the
        // sort has one possible result. False sorts before true, which puts plain sizes first.
        return std::make_tuple(a.mWidth * a.mHeight, a.mMip, a.mWidth) <
               std::make_tuple(b.mWidth * b.mHeight, b.mMip, b.mWidth);
    });
    // 186 is also the first category in kListedRuns, so the two halves of the numbering meet here
    // without a gap.
    ASSERT_EQ(small.size(), 186u);
    for (uint32_t i = 0; i < small.size(); ++i) {
        EXPECT_EQ(KvFindTextureCategory(small[i].mWidth, small[i].mHeight, small[i].mMip), i)
            << small[i].mWidth << " x " << small[i].mHeight << (small[i].mMip ? " mip-mapped" : " plain");
    }

    uint32_t listed = 0;
    for (const ListedRun& run : kListedRuns) {
        uint32_t category = run.mCategory;
        // Width and category advance together. For area 65536, plain, from 64 at 220, the steps
        // check 64 x 1024 as 220, 128 x 512 as 221 and so on up to 1024 x 64 as 224.
        for (uint32_t w = run.mFirst; w <= run.mLast; w *= 2, ++category, ++listed) {
            EXPECT_EQ(KvFindTextureCategory(w, run.mArea / w, run.mMip), category)
                << w << " x " << run.mArea / w << (run.mMip ? " mip-mapped" : " plain");
        }
    }
    EXPECT_EQ(listed, 90u);

    // Every category belongs to exactly one size.
    std::vector<int> owners(kKvTextureCategoryCount, 0);
    // The sweep visits 12 x 12 x 2 = 288 combinations. Twelve have no category, those pairing 2048
    // with 1, 2 or 4 in either direction, which leaves 276 to be counted.
    for (uint32_t w = 1; w <= 2048; w *= 2) {
        for (uint32_t h = 1; h <= 2048; h *= 2) {
            for (bool mip : {false, true}) {
                const uint32_t category = KvFindTextureCategory(w, h, mip);
                if (category != kKvNoTextureCategory) {
                    // An assertion that ends the test, because the number is used as an index into
                    // owners on the next line.
                    ASSERT_LT(category, kKvTextureCategoryCount);
                    ++owners[category];
                }
            }
        }
    }
    // Counting the entries equal to 1 catches both faults at once: a category nobody owns stays at
    // 0 and a shared one reaches 2, and either lowers the count.
    EXPECT_EQ(std::count(owners.begin(), owners.end(), 1), 276);
}

TEST(KvTextureCategory, SizesWithoutACategory) {
    // Each reason for having no category appears: 2048 beside a side below 8, a side above 2048, a
    // side that is no power of two, and zero.
    const CategorySize cases[] = {{1, 2048, false}, {2, 2048, true}, {4, 2048, false}, {2048, 1, true},
                                  {2048, 2, false}, {2048, 4, true}, {4096, 8, false}, {8, 4096, false},
                                  {3, 4, false},    {0, 4, false},   {4, 0, true},     {2049, 2048, false}};
    for (const CategorySize& size : cases) {
        EXPECT_EQ(KvFindTextureCategory(size.mWidth, size.mHeight, size.mMip), kKvNoTextureCategory)
            << size.mWidth << " x " << size.mHeight;
    }
}

// A w x h R5G6B5 image whose pixels are all one colour.
KvImage FlatImage(uint32_t width, uint32_t height) {
    // Three bytes are supplied for each pixel. The size_t operand widens the product before it is
    // multiplied.
    std::vector<uint8_t> raw(size_t{width} * height * 3, 0x80);
    KvImage image;
    image.SetR5G6B5(raw.data(), 3, width, height);
    return image;
}

TEST(KvSurface, TheCategoryOfASurfaceRepairsItsSizeFirst) {
    struct Case {
        uint32_t mWidth;
        uint32_t mHeight;
        bool mMip;
        bool mWithImage;
        uint32_t mFinalSide; // 0: the size stays
        uint32_t mCategory;
    };
    // The expected numbers follow from the tables above. 300 x 200 ends as 128 x 128, plain, area
    // 16384: width 16 is 188, so 128 is 191. 4 x 2048 ends as 4 x 4: areas 1 to 8 use 2 + 4 + 6 +
    // 8 = 20 numbers, and width 4 is the third plain size of area 16, hence 22.
    const Case cases[] = {
        {256, 256, false, true, 0, 222},
        {256, 256, true, true, 0, 229},
        {256, 128, true, true, 0, 215},
        {300, 200, false, true, 128, 191},
        {4, 2048, false, true, 4, 22},
        // Squares above the largest side have no category and keep their size when resampled
        // to a power-of-two square; they are halved instead.
        {4096, 4096, false, false, 2048, 274},
        {16384, 16384, true, false, 2048, 275},
        // A surface without pixels still ends with a size that has a category.
        {0, 0, false, false, 1, 0},
        {3, 5, true, false, 2, 10},
    };
    for (const Case& c : cases) {
        KvSurface surface;
        surface.mWidth = c.mWidth;
        surface.mHeight = c.mHeight;
        surface.mMipMapped = c.mMip ? 1 : 0;
        if (c.mWithImage) {
            surface.mImages[0] = FlatImage(c.mWidth, c.mHeight);
        }
        // This call has to precede the size checks below, since it is what changes the surface's
        // width and height.
        EXPECT_EQ(surface.GetTextureCategory(), c.mCategory) << c.mWidth << " x " << c.mHeight;
        const uint32_t width = c.mFinalSide ? c.mFinalSide : c.mWidth;
        const uint32_t height = c.mFinalSide ? c.mFinalSide : c.mHeight;
        EXPECT_EQ(surface.mWidth, width) << c.mWidth << " x " << c.mHeight;
        EXPECT_EQ(surface.mHeight, height) << c.mWidth << " x " << c.mHeight;
        if (c.mWithImage) {
            EXPECT_EQ(surface.mImages[0].mWidth, width) << "the image is resampled with the surface";
            EXPECT_EQ(surface.mImages[0].mHeight, height);
        }
    }
}

} // namespace
