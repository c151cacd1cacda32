#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

class IKvNode;
class KvRenderRoom;

// One effect instance the effects manager made: its kind and asset, what it hangs on and the
// values it was made with. Until the particles and lights draw, it only keeps them.
class OruEffect {
public:
    bool mLinked = false;
    int32_t mKind = 0;
    // The catalogue's model or texture of the kind.
    const char* mAsset = "";
    IKvNode* mNode = nullptr;
    IKvNode* mTarget = nullptr;
    KvRenderRoom* mRoom = nullptr;
    KvVector3 mFirst;
    KvVector3 mSecond;
    float mValues[9] = {};
    bool mStarted = false;
    int32_t mStartValue = 0;
    // Until the particles bring their own rates an effect emits at the full rate.
    float mEmission[2] = {1.0f, 1.0f};
    // Milliseconds after its delay; 0 until one is set.
    float mDuration = 0.0f;
};
