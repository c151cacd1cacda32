#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class IKvNode;
class KvRenderRoom;

// What a class of the family is made from, the class index aside.
struct ModelShatterArgs {
    KvVector3 mPosition;
    KvVector3 mDirection;
    IKvNode* mModel = nullptr;
    IKvNode* mOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    float mDelay = 0.0f;
};

// Instance type 13: a model breaking into flying pieces. For now it keeps only what every instance keeps.
class ModelShatterInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 13;

    ModelShatterInstance() { mType = kType; }

    ModelShatterInstance* mNextFree = nullptr;
};
