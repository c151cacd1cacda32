/*
 * Numbers the power-of-two texture sizes so that a size and its mip flag turn into a category by
 * one table lookup. The first valid lookup path builds the table: nested loops number the sizes
 * below area 16384, then the listed runs carry on from the same counter. Cells that neither step
 * reaches keep kKvNoTextureCategory, so the lookup needs no special case for them.
 */
#include "render/surfaces/texture_category.h"

#include <array>
#include <initializer_list>

namespace {

constexpr uint32_t kSides = 12; // 1 to 2048

// From area 16384 on, the sizes with a 2048 side break the plain order: each run lists the
// widths of one area and mip flag in category order.
struct KvCategoryRun {
    uint32_t mArea;
    bool mMipMapped;
    std::initializer_list<uint32_t> mWidths;
};

// The order of the rows and of the widths within them is the numbering itself: the 90 widths take
// categories 186 to 275, so moving one entry renumbers others.
const KvCategoryRun kLargeRuns[] = {
    {16384, false, {2048, 8, 16, 32, 64, 128, 256, 512, 1024}},
    {16384, true, {16, 32, 64, 128, 256, 512, 1024, 8, 2048}},
    {32768, false, {32, 64, 128, 256, 512, 1024, 16, 2048}},
    {32768, true, {32, 64, 128, 256, 512, 1024, 16, 2048}},
    {65536, false, {64, 128, 256, 512, 1024, 2048, 32}},
    {65536, true, {64, 128, 256, 512, 1024, 32, 2048}},
    {131072, false, {2048, 128, 256, 512, 1024, 64}},
    {131072, true, {2048, 128, 256, 512, 1024, 64}},
    {262144, false, {256, 512, 1024, 128, 2048}},
    {262144, true, {256, 512, 1024, 128, 2048}},
    {524288, false, {256, 512, 1024, 2048}},
    {524288, true, {512, 1024, 256, 2048}},
    {1048576, false, {1024, 2048, 512}},
    {1048576, true, {1024, 512, 2048}},
    {2097152, false, {1024, 2048}},
    {2097152, true, {1024, 2048}},
    {4194304, false, {2048}},
    {4194304, true, {2048}},
};

uint32_t Log2(uint32_t value) {
    uint32_t n = 0;
    while (value > 1) {
        value >>= 1;
        ++n;
    }
    return n;
}

using KvCategoryTable = std::array<std::array<std::array<uint32_t, 2>, kSides>, kSides>;

KvCategoryTable BuildTable() {
    KvCategoryTable table;
    for (auto& row : table) {
        for (auto& cell : row) {
            cell = {kKvNoTextureCategory, kKvNoTextureCategory};
        }
    }
    uint32_t next = 0;
    // Below area 16384 no size has a side of 2048 or more that has a category: by area, plain
    // before mip-mapped, width ascending.
    for (uint32_t areaLog = 0; areaLog < 14; ++areaLog) {
        for (uint32_t mip = 0; mip < 2; ++mip) {
            for (uint32_t widthLog = 0; widthLog <= areaLog; ++widthLog) {
                const uint32_t heightLog = areaLog - widthLog;
                // The bound first matters at areaLog 11, where width 1 would need height 2048;
                // such cells stay without a category. The loops hand out 0 to 185.
                if (widthLog <= 10 && heightLog <= 10) {
                    table[widthLog][heightLog][mip] = next++;
                }
            }
        }
    }
    for (const KvCategoryRun& run : kLargeRuns) {
        for (uint32_t width : run.mWidths) {
            table[Log2(width)][Log2(run.mArea / width)][run.mMipMapped ? 1 : 0] = next++;
        }
    }
    return table;
}

bool IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

uint32_t KvFindTextureCategory(uint32_t width, uint32_t height, bool mipMapped) {
    static const KvCategoryTable kTable = BuildTable();
    // Must come before the lookup: 2048 gives index 11, the last of kSides, and a larger side
    // would index past the table.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || width > 2048 || height > 2048) {
        return kKvNoTextureCategory;
    }
    return kTable[Log2(width)][Log2(height)][mipMapped ? 1 : 0];
}
