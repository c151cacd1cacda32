#pragma once

#include <cstdint>

#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class IKvNode;
class KvRenderRoom;

// What a projectile light class is made from, the class index aside.
struct ProjectileLightArgs {
    KvVector3 mStart;
    KvVector3 mEnd;
    IKvNode* mStartOwner = nullptr;
    IKvNode* mEndOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    // Three words the light does not use, then width, height, near and far distance, delay and
    // speed.
    float mValues[9] = {};
};

// Instance type 11: a light travelling from a start to an end point. Until it lights anything
// it keeps what it was made with and what its makers set on it.
class ProjectileLightInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 11;

    ProjectileLightInstance() { mType = kType; }

    void Fill(const ProjectileLightArgs& args);
    void Clear() { Fill(ProjectileLightArgs()); }

    KvVector3 mStart;
    KvVector3 mEnd;
    // Not owned: the nodes its two points follow, and its room.
    IKvNode* mStartOwner = nullptr;
    IKvNode* mEndOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    float mValues[9] = {};
    uint8_t mStarted = 0;
    // Milliseconds; 0 until one is set.
    float mTravelPeriod = 0.0f;
    ProjectileLightInstance* mNextFree = nullptr;
};

inline void ProjectileLightInstance::Fill(const ProjectileLightArgs& args) {
    mStart = args.mStart;
    mEnd = args.mEnd;
    mStartOwner = args.mStartOwner;
    mEndOwner = args.mEndOwner;
    mRoom = args.mRoom;
    for (int i = 0; i < 9; ++i) {
        mValues[i] = args.mValues[i];
    }
    mStarted = 0;
    mTravelPeriod = 0.0f;
}
