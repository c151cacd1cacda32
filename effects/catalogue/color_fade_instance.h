#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"

// What a class of the family would be made from; the family has no class yet.
struct ColorFadeArgs {};

// Instance type 5: a colour and a value fading over a time. For now it keeps only what every instance keeps.
class ColorFadeInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 5;

    ColorFadeInstance() { mType = kType; }

    ColorFadeInstance* mNextFree = nullptr;
};
