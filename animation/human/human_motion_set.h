#pragma once

#include <cstddef>
#include <cstdint>

// Every motion a soldier can play, with what its registration gives it: the flag word the
// queries test, frames per stored key, and which of the three root-motion option sets it is
// read with ('A' drift taken out across the ground, 'B' the climbs, also lifted, 'C' the root
// left as recorded).
struct HumanMotionSetRow {
    const char* name;
    uint32_t flags;
    int32_t keyStep;
    char optionSet;
};

inline constexpr size_t kHumanMotionSetSize = 533;
extern const HumanMotionSetRow kHumanMotionSet[kHumanMotionSetSize];

// Bits of a motion's flag word.
inline constexpr uint32_t kMotionFlagStanding = 1u << 0;
inline constexpr uint32_t kMotionFlagCrouched = 1u << 1;
inline constexpr uint32_t kMotionFlagProne = 1u << 2;
// Falls, climbs and the stance changes between standing and crouched.
inline constexpr uint32_t kMotionFlagEyeFollowsHead = 1u << 3;
inline constexpr uint32_t kMotionFlagProneTransition = 1u << 4;
inline constexpr uint32_t kMotionFlagHitDeathOrPeek = 1u << 5;
inline constexpr uint32_t kMotionFlagHitOrDeath = 1u << 6;
inline constexpr uint32_t kMotionFlagHit = 1u << 7;
inline constexpr uint32_t kMotionFlagDeath = 1u << 8;
inline constexpr uint32_t kMotionFlagGrenadeThrow = 1u << 12;
inline constexpr uint32_t kMotionFlagSeated = 1u << 15;
inline constexpr uint32_t kMotionFlagPostureTransition = 1u << 16;
inline constexpr uint32_t kMotionFlagPeek = 1u << 18;
inline constexpr uint32_t kMotionFlagWalkCycle = 1u << 21;
