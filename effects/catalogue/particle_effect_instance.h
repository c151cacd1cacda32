#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class IKvNode;
class KvRenderRoom;

// What a particle class is made from, the class index aside. The nine values are the callers'
// creation values in their order.
struct ParticleEffectArgs {
    KvVector3 mPosition;
    KvVector3 mDirection;
    IKvNode* mOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    float mValues[9] = {};
};

// Instance type 8: a particle effect playing a copy of its class's model. Until its particles
// play it keeps what it was made with and what its makers set on it.
class ParticleEffectInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 8;

    ParticleEffectInstance() { mType = kType; }

    void Fill(const ParticleEffectArgs& args);
    void Clear() { Fill(ParticleEffectArgs()); }

    uint8_t mStarted = 0;
    KvVector3 mCreationPosition;
    KvVector3 mCreationDirection;
    // Not owned: the node it follows, and its room.
    IKvNode* mOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    float mValues[9] = {};
    // The two rates it emits at; (0, 0) holds it.
    float mEmission[2] = {1.0f, 1.0f};
    // Milliseconds after its delay; 0 until one is set.
    float mTotalLength = 0.0f;
    ParticleEffectInstance* mNextFree = nullptr;
};

inline void ParticleEffectInstance::Fill(const ParticleEffectArgs& args) {
    mStarted = 0;
    mCreationPosition = args.mPosition;
    mCreationDirection = args.mDirection;
    mOwner = args.mOwner;
    mRoom = args.mRoom;
    for (int i = 0; i < 9; ++i) {
        mValues[i] = args.mValues[i];
    }
    mEmission[0] = mEmission[1] = 1.0f;
    mTotalLength = 0.0f;
}
