#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class IKvNode;
class KvRenderRoom;

// What a class of the family is made from, the class index aside.
struct ProjectileEffectArgs {
    KvVector3 mStart;
    KvVector3 mEnd;
    IKvNode* mStartNode = nullptr;
    IKvNode* mEndNode = nullptr;
    KvRenderRoom* mStartRoom = nullptr;
    KvRenderRoom* mEndRoom = nullptr;
    float mScale = 1.0f;
    float mColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float mDelay = 0.0f;
    float mSpeed = 0.0f;
};

// Instance type 10: a tracer flying from a start to an end point. For now it keeps only what every instance
// keeps.
class ProjectileEffectInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 10;

    ProjectileEffectInstance() { mType = kType; }

    ProjectileEffectInstance* mNextFree = nullptr;
};
