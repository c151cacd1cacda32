#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

// The numbering every subsystem shares for a human's motions and bones: missions, the objects,
// the AI, the animation code and the menus all speak of them by these numbers.

inline constexpr int32_t kMotionNameCount = 619;
// The index of no motion: the empty name or one the table does not hold.
inline constexpr int32_t kNoMotion = kMotionNameCount;

extern const char* const MotionNameCheck[kMotionNameCount];

// The index of the first entry equal to the name (bytes, case counts), or kNoMotion.
int32_t MotionIndexOf(const KvString& name);

// Human bone ids (0 is no bone). Wounds are kept per bone, so these ranges are also how a wound
// is told apart: spine, neck, head, arms and legs.
inline constexpr int32_t kHumanBoneSpineFirst = 1;
inline constexpr int32_t kHumanBoneSpineLast = 4;
inline constexpr int32_t kHumanBoneNeckFirst = 5;
inline constexpr int32_t kHumanBoneNeckLast = 6;
inline constexpr int32_t kHumanBoneHead = 7;
inline constexpr int32_t kHumanBoneArmFirst = 8;
inline constexpr int32_t kHumanBoneArmLast = 13;
inline constexpr int32_t kHumanBoneLegFirst = 14;
inline constexpr int32_t kHumanBoneLegLast = 21;
inline constexpr int32_t kHumanBoneCount = 22;
