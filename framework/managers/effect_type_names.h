#pragma once

#include <array>
#include <cstdint>

#include "foundation/strings/string.h"

// The effect types by name, in the order the map's helper points and the effects name them:
// "fire_small_type1" is type 0, "lighthalo_type3" type 99.
inline constexpr int32_t kEffectTypeCount = 100;
extern const std::array<KvString, kEffectTypeCount> kEffectTypeNames;

// The type the name is exactly, or -1.
int32_t FindEffectTypeName(const KvString& name);
