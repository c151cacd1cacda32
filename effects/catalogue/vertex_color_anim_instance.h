#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"

// Instance type 2: a sub-mesh's vertex-colour animation. For now it keeps only what every instance keeps.
class VertexColorAnimInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 2;

    VertexColorAnimInstance() { mType = kType; }

    VertexColorAnimInstance* mNextFree = nullptr;
};
