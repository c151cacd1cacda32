/*
 * Checks the bookkeeping of the base renderer through a headless one: the statistics page mask,
 * the memory totals per category, the defaults and the frame counters. No test calls Create, so
 * all of this has to work without a device.
 */
#include <gtest/gtest.h>

#include "render/device/headless_renderer.h"
#include "render/models/model_cache.h"

namespace {

TEST(KvRenderer, ThePageMaskIsRebuiltFromAllEightToggles) {
    using Toggle = void (KvRenderer::*)();
    struct Case {
        Toggle mToggle;
        uint32_t mBit;
    };
    // The order is that of the bits, with texture memory before system memory; the steps below
    // pick entries by index and depend on it.
    const Case cases[] = {
        {&KvRenderer::ToggleShowTotalStats, 0x01},          {&KvRenderer::ToggleShowLevelStats, 0x02},
        {&KvRenderer::ToggleShowActorCharacterStats, 0x04}, {&KvRenderer::ToggleShowInterfaceStats, 0x08},
        {&KvRenderer::ToggleShowEffectsStats, 0x10},        {&KvRenderer::ToggleShowTextureMemoryStats, 0x20},
        {&KvRenderer::ToggleShowSystemMemoryStats, 0x40},   {&KvRenderer::ToggleShowSceneStats, 0x80},
    };
    KvHeadlessRenderer renderer;
    uint32_t expected = 0;
    for (const Case& c : cases) {
        (renderer.*c.mToggle)();
        expected |= c.mBit;
        EXPECT_EQ(renderer.mStatsPageMask, expected);
    }
    (renderer.*cases[5].mToggle)();
    EXPECT_EQ(renderer.mStatsPageMask, 0xDFu) << "toggling the texture page again clears its bit only";
    // A direct write leaves the mask stale until the next toggle rebuilds it: 0xDF loses 0x02 for
    // this field and 0x01 for the toggle below, giving 0xDC.
    renderer.mShowLevelStats = 0;
    (renderer.*cases[0].mToggle)();
    EXPECT_EQ(renderer.mStatsPageMask, 0xDCu) << "the mask follows every toggle, also one set directly";
}

TEST(KvRenderer, MemoryByCategoryIgnoresCategoriesOutsideTheFour) {
    KvHeadlessRenderer renderer;
    for (int32_t category = -1; category <= 5; ++category) {
        // The amounts differ by category so that mixed-up slots would show. For -1 the unsigned
        // sum wraps round to 99, still not zero, so an amount wrongly kept would be seen.
        renderer.AddTextureMemory(category, 100 + static_cast<uint32_t>(category));
        renderer.AddCategoryCount(category, 200 + static_cast<uint32_t>(category));
    }
    renderer.SubtractTextureMemory(2, 2);
    renderer.SubtractCategoryCount(3, 3);
    // Indexed by category + 1. Category 2 holds 102 - 2 = 100 here, and category 3 holds 203 - 3 =
    // 200 in the row below.
    const uint32_t texture[] = {0, 100, 101, 100, 103, 0, 0};
    const uint32_t system[] = {0, 200, 201, 202, 200, 0, 0};
    for (int32_t category = -1; category <= 5; ++category) {
        EXPECT_EQ(renderer.GetTextureMemory(category), texture[category + 1]) << "category " << category;
        EXPECT_EQ(renderer.GetCategoryCount(category), system[category + 1]) << "category " << category;
    }
}

TEST(KvRenderer, ANewRendererHasItsDefaultsAndOwnsAModelCache) {
    KvHeadlessRenderer renderer;
    EXPECT_EQ(renderer.mClearColorTarget, 1);
    EXPECT_EQ(renderer.mShowFrameRate, 1);
    EXPECT_EQ(renderer.mStatsOption, 1);
    EXPECT_EQ(renderer.mCompressTextures, 1);
    EXPECT_EQ(renderer.mAmbient.a, 1.0f);
    ASSERT_NE(renderer.GetModelCache(), nullptr);
    EXPECT_TRUE(renderer.BeginFrame());
    EXPECT_TRUE(renderer.BeginFrame());
    EXPECT_EQ(renderer.mFrameCounter, 2u);
    renderer.Count(KvRenderer::kTrianglesDrawn, 1, 12);
    // Category 4 has no row, so its 5 goes into the total alone: 12 + 5 = 17.
    renderer.Count(KvRenderer::kTrianglesDrawn, 4, 5);
    EXPECT_EQ(renderer.mFrameTotals[KvRenderer::kTrianglesDrawn], 17u);
    EXPECT_EQ(renderer.mFrameCategoryCounters[KvRenderer::kTrianglesDrawn][1], 12u);
    renderer.ZeroFrameCounters();
    EXPECT_EQ(renderer.mFrameTotals[KvRenderer::kTrianglesDrawn], 0u);
}

} // namespace
