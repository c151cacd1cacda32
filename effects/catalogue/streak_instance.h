#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"

// What a class of the family would be made from; the family has no class yet.
struct StreakArgs {};

// Instance type 3: a camera-facing ribbon between two end points. For now it keeps only what every instance
// keeps.
class StreakInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 3;

    StreakInstance() { mType = kType; }

    StreakInstance* mNextFree = nullptr;
};
