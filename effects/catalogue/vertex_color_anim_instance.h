#pragma once

#include <cstdint>
#include <vector>

#include "effects/catalogue/effect_instance.h"
#include "render/images/color.h"
#include "render/objects/scene_object.h"

class EffectManager;
class KvSubMesh;

// Instance type 2: keyed colours that tint every vertex colour of one sub-mesh. The sub-mesh
// steps it before each draw; it is not saved. Its creator fills the hold, the duration and the
// keys after creating it.
class VertexColorAnimInstance : public EffectInstance, public KvSceneAnimInstance {
public:
    static constexpr uint32_t kType = 2;

    VertexColorAnimInstance() { mType = kType; }

    // The effect manager's frame time, which every step of this type reads.
    static void BeginUpdate(float timeMs) { sModuleTime = timeMs; }
    using EffectInstance::Update;
    // Tints the sub-mesh by the colour of the module time; without hold it ends once its delay
    // and duration have passed.
    void Update() override;
    void ReturnToPool() override;
    void Clear();

    // The keyed colour k milliseconds after the delay: between the two keys around it, else the
    // first key's.
    KvColor ColorAt(float k) const;

    static float sModuleTime;

    EffectManager* mManager = nullptr;
    KvSubMesh* mSubMesh = nullptr;
    float mDelay = 0.0f;
    uint8_t mHold = 0;
    float mDuration = 0.0f;
    float mStartTime = -1.0f;
    uint32_t mKeyCount = 0;
    std::vector<KvColor> mKeyColors;
    // Milliseconds after the delay, ascending.
    std::vector<float> mKeyTimes;

    VertexColorAnimInstance* mNextFree = nullptr;
};
