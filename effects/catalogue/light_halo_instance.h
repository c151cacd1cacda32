#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class IKvNode;
class KvRenderRoom;

// What a class of the family is made from, the class index aside.
struct LightHaloArgs {
    KvVector3 mPosition;
    KvVector3 mDirection;
    IKvNode* mOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    float mScale = 1.0f;
    float mMaxSize = 0.0f;
    float mColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float mDelay = 0.0f;
};

// Instance type 14: a glow around a light. For now it keeps only whether it is shown.
class LightHaloInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 14;

    LightHaloInstance() { mType = kType; }

    // Shown while the effects detail is on.
    uint8_t mShown = 1;

    LightHaloInstance* mNextFree = nullptr;
};
