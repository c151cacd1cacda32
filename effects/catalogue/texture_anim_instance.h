#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"

// Instance type 0: a sub-mesh's flip-book texture. For now it keeps only what every instance keeps.
class TextureAnimInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 0;

    TextureAnimInstance() { mType = kType; }

    TextureAnimInstance* mNextFree = nullptr;
};
