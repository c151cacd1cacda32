#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

// The node names a human character's skeleton uses, by human bone id; id 0 is no bone.
inline constexpr int32_t kHumanBoneIdCount = 22;
extern const KvString HumanBoneNames[kHumanBoneIdCount];
