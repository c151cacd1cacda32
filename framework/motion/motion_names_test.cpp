#include "framework/motion/motion_names.h"

#include <gtest/gtest.h>

namespace {

TEST(MotionIndexOf, FindsNamesByExactBytes) {
    struct Case {
        KvString name;
        int32_t index;
    };
    const Case cases[] = {
        {KvString("MotionNameCheck_0"), 0},
        {KvString("001_tum_base"), 1},
        {KvString("MotionNameCheck_1"), 84},
        {KvString("MotionNameCheck_2"), 176},
        {KvString("MotionNameCheck_3"), 190},
        {KvString("2416_tca_flashbang"), 617},
        {KvString("MotionNameCheck_End"), 618},
        // Case counts, and a name only starting like an entry is not that entry.
        {KvString("001_TUM_BASE"), 619},
        {KvString("2108_tua_clmc_b"), 619},
        {KvString("001_tum_bas"), 619},
        {KvString("001_tum_base "), 619},
        {KvString(""), 619},
        {KvString(), 619},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.Chars() ? c.name.Chars() : "(none)");
        EXPECT_EQ(MotionIndexOf(c.name), c.index);
    }
    EXPECT_LT(MotionIndexOf(KvString("1063__eua_pullup_rfl")), kNoMotion);
    EXPECT_LT(MotionIndexOf(KvString("2108_tua_clmc_B")), kNoMotion);
}

// Every entry is found at its own index, so no name is listed twice.
TEST(MotionIndexOf, EveryEntryIsItsOwnFirstMatch) {
    for (int32_t i = 0; i < kMotionNameCount; ++i) {
        ASSERT_EQ(MotionIndexOf(KvString(MotionNameCheck[i])), i) << MotionNameCheck[i];
    }
}

} // namespace
