#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"

// Instance type 1: a sub-mesh's texture-set animation. For now it keeps only what every instance keeps.
class TextureSetAnimInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 1;

    TextureSetAnimInstance() { mType = kType; }

    TextureSetAnimInstance* mNextFree = nullptr;
};
