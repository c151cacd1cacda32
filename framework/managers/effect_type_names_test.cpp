/*
 * Checks the name table against fixed positions, many of them at the edges of its groups, then
 * looks up every stored name.
 */
#include "framework/managers/effect_type_names.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(EffectTypeNames, EachNameIsFoundAtItsTypeAndNothingElseIsFound) {
    // general_type48 must land on 18 + 47 = 65. Among the rows with -1 are the numbers just
    // outside the general run, a name with a suffix and a bare prefix.
    const struct {
        const char* mName;
        int32_t mType;
    } cases[] = {
        {"fire_small_type1", 0},
        {"fire_large_type3", 8},
        {"smoke_small_type1", 9},
        {"general_type01", 18},
        {"general_type10", 27},
        {"general_type48", 65},
        {"general_type50", 67},
        {"explosion_small_type1", 68},
        {"explosion_large_water", 85},
        {"debris_type1", 86},
        {"shell_casings", 89},
        {"shock_wave_type3", 92},
        {"spotlight_type1", 93},
        {"decal_type1", 94},
        {"lighthalo_type3", 99},
        {"general_type00", -1},
        {"general_type51", -1},
        {"general_type48(1000000)", -1},
        {"fire_small", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        EXPECT_EQ(FindEffectTypeName(KvString(c.mName)), c.mType);
    }
    // No name twice: each finds its own type.
    for (int32_t type = 0; type < kEffectTypeCount; ++type) {
        // The search stops at the first match, so a repeated name would answer the lower type and
        // fail at the higher one.
        EXPECT_EQ(FindEffectTypeName(kEffectTypeNames[static_cast<size_t>(type)]), type)
            << kEffectTypeNames[static_cast<size_t>(type)].Chars();
    }
}

} // namespace
