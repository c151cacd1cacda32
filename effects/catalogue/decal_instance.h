#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class KvRenderRoom;
class KvTransformObject;

// What a class of the family is made from, the class index aside.
struct DecalArgs {
    KvVector3 mPosition;
    KvVector3 mDirection;
    KvRenderRoom* mRoom = nullptr;
    uint32_t mCandidateCount = 0;
    // The first candidate, or null.
    KvTransformObject* mCandidate = nullptr;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mNearDistance = 0.0f;
    float mFarDistance = 0.0f;
    float mDelay = 0.0f;
};

// Instance type 6: a texture projected onto the surfaces at a point. For now it keeps only what every
// instance keeps.
class DecalInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 6;

    DecalInstance() { mType = kType; }

    DecalInstance* mNextFree = nullptr;
};
