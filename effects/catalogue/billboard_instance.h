#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class IKvNode;
class KvRenderRoom;

// What a class of the family is made from, the class index aside.
struct BillboardArgs {
    KvVector3 mPosition;
    IKvNode* mOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    float mScale = 1.0f;
    float mDelay = 0.0f;
};

// Instance type 4: a textured quad that faces the camera. For now it keeps only what every instance keeps.
class BillboardInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 4;

    BillboardInstance() { mType = kType; }

    BillboardInstance* mNextFree = nullptr;
};
