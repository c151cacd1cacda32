#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class IKvNode;
class KvRenderRoom;

// What a class of the family is made from, the class index aside.
struct LightArgs {
    KvVector3 mPosition;
    KvVector3 mAimPoint;
    IKvNode* mPositionOwner = nullptr;
    IKvNode* mTargetOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    // Three words the light does not use.
    uint32_t mWords[3] = {};
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mNearDistance = 0.0f;
    float mFarDistance = 0.0f;
    float mDelay = 0.0f;
};

// Instance type 7: a projected light. For now it keeps only what every instance keeps.
class LightInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 7;
    // Lights come fewer at a time: a smaller pool, grown a block at a time.
    static constexpr int32_t kPoolBlocks = 4;
    static constexpr int32_t kPoolGrowth = 1;

    LightInstance() { mType = kType; }

    LightInstance* mNextFree = nullptr;
};
