#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"

// What a class of the family would be made from; the family has no class yet.
struct BatchedModelArgs {};

// Instance type 12: a model drawn through shared render batches. For now it keeps only what every instance
// keeps.
class BatchedModelInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 12;

    BatchedModelInstance() { mType = kType; }

    BatchedModelInstance* mNextFree = nullptr;
};
