#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

// The choices behind the short sounds of combat, apart from the manager that plays them, so that
// a draw handed in gives the same file every time.

// The file of a bullet striking a surface of the material; `r100` is a draw from 1 to 100 and
// `variant` picks between a surface's two plain sounds. Materials nobody lists sound as dirt.
const char* OruBulletImpactFile(int32_t material, int32_t r100, bool variant);

// What an effect of the type sounds like; a type without a sound has a null file.
struct OruEffectSoundChoice {
    enum Kind : uint8_t { kNone, kFire, kOneShot };
    Kind mKind = kNone;
    const char* mFile = nullptr;
    // Seconds added to the caller's delay.
    float mExtraDelay = 0.0f;
    // Raised this much in the third coordinate.
    float mRaise = 0.0f;
};
// `coin` picks between an explosion's two sounds.
OruEffectSoundChoice OruEffectSoundFor(int32_t effectType, bool coin);

// One of the three sounds (`variant` 0 to 2) of a pane of the size breaking.
const char* OruGlassBreakFile(float paneSize, int32_t variant);

// Fly-by whiz files, by a draw of 0 to 3.
const char* OruFlyByFile(int32_t variant);

// Where a shot line from `origin` along `direction` (both ways without end) comes nearest to the
// listener: the crossing of the plane through the listener across the line. A line without a
// direction crosses at its origin.
KvVector3 OruShotCrossing(const KvVector3& origin, const KvVector3& direction, const KvVector3& listener);

// How near a shot passes to be heard whizzing by, and how far from its ends.
inline constexpr float kOruFlyByReachSquared = 6.25f;
inline constexpr float kOruFlyByEndClearanceSquared = 100.0f;
