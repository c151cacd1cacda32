/*
 * Holds the effect type names in one fixed order and turns a name back into its type, which is its
 * position in the table. Macros join the literals at compile time, the texts are copied once into
 * KvString objects, and a lookup searches those from the front. Because the position is the type,
 * inserting, removing or swapping an entry renumbers types.
 */
#include "framework/managers/effect_type_names.h"

#include <iterator>

namespace {

// Adjacent literals join, so one use yields three entries in the order small, medium, large; both
// arguments must be string literals.
#define TESS_SIZES(kind, type) kind "_small_" type, kind "_medium_" type, kind "_large_" type
#define TESS_GENERAL(tens)                                                                                   \
    "general_type" tens "0", "general_type" tens "1", "general_type" tens "2", "general_type" tens "3",      \
        "general_type" tens "4", "general_type" tens "5", "general_type" tens "6", "general_type" tens "7",  \
        "general_type" tens "8", "general_type" tens "9"

// Fire takes types 0 to 8, smoke 9 to 17, general 18 to 67, explosion 68 to 85 and the rest 86 to
// 99, so general_type40 is 18 + 39 = 57.
constexpr const char* kEffectTypeTexts[] = {
    TESS_SIZES("fire", "type1"),
    TESS_SIZES("fire", "type2"),
    TESS_SIZES("fire", "type3"),
    TESS_SIZES("smoke", "type1"),
    TESS_SIZES("smoke", "type2"),
    TESS_SIZES("smoke", "type3"),
    // general_type01 to general_type50: the run of tens starts at 01 and ends at 50.
    "general_type01",
    "general_type02",
    "general_type03",
    "general_type04",
    "general_type05",
    "general_type06",
    "general_type07",
    "general_type08",
    "general_type09",
    TESS_GENERAL("1"),
    TESS_GENERAL("2"),
    TESS_GENERAL("3"),
    TESS_GENERAL("4"),
    "general_type50",
    TESS_SIZES("explosion", "type1"),
    TESS_SIZES("explosion", "type2"),
    TESS_SIZES("explosion", "type3"),
    TESS_SIZES("explosion", "electrical"),
    TESS_SIZES("explosion", "dirt"),
    TESS_SIZES("explosion", "water"),
    "debris_type1",
    "debris_type2",
    "debris_type3",
    "shell_casings",
    "shock_wave_type1",
    "shock_wave_type2",
    "shock_wave_type3",
    "spotlight_type1",
    "decal_type1",
    "decal_type2",
    "decal_type3",
    "lighthalo_type1",
    "lighthalo_type2",
    "lighthalo_type3",
};
// Catches a lost or extra entry, but not two entries that changed places.
static_assert(std::size(kEffectTypeTexts) == kEffectTypeCount);

#undef TESS_GENERAL
#undef TESS_SIZES

} // namespace

const std::array<KvString, kEffectTypeCount> kEffectTypeNames = [] {
    std::array<KvString, kEffectTypeCount> names;
    for (int32_t i = 0; i < kEffectTypeCount; ++i) {
        names[static_cast<size_t>(i)] = KvString(kEffectTypeTexts[i]);
    }
    return names;
}();

int32_t FindEffectTypeName(const KvString& name) {
    for (int32_t i = 0; i < kEffectTypeCount; ++i) {
        if (kEffectTypeNames[static_cast<size_t>(i)] == name) {
            return i;
        }
    }
    return -1;
}
