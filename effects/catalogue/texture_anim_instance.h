#pragma once

#include <cstdint>
#include <vector>

#include "effects/catalogue/effect_instance.h"
#include "render/objects/scene_object.h"

class EffectManager;
class KvRenderLayer;
class KvSubMesh;
class KvSurface;

// The flip-book frames and the scrolling or turning texture coordinates of one sub-mesh, driven
// by the properties of one of its textures. The sub-mesh steps it before each draw; it is not
// saved. The frames' layers are made once at creation, so a step that changes frame only swaps a
// layer. Instance types 0 and 1 differ only in the layer whose texture drives them.
class SubMeshTextureAnim : public EffectInstance, public KvSceneAnimInstance {
public:
    enum UvMode : uint32_t { kUvScroll = 0, kUvRotate = 1 };

    // What the sub-mesh's texture asks for; nothing when it has none or asks for no animation.
    void Begin(EffectManager& manager, KvSubMesh& mesh, float delay);
    // The texture that drives the animation: the pass-C texture, or the first of the texture list.
    static KvSurface* DrivingSurface(const KvSubMesh& mesh, bool textureList);
    // Whether that texture asks for a flip-book or moving coordinates.
    static bool DrivesAnimation(const KvSurface* surface);

    // The effect manager's frame time, which every step of this type reads.
    static void BeginUpdate(float timeMs) { sModuleTime = timeMs; }
    using EffectInstance::Update;
    void Update() override;
    // A new flip-book period; the frame shown now stays, and the cycle goes on from it.
    void SetFramePeriod(float milliseconds) override;
    void Clear();

    // The frame shown `elapsed` ms into the cycle; a negative period plays backwards. 0 when
    // there are no frames or no period.
    static uint32_t FrameAt(float elapsed, float framePeriod, uint32_t frameCount);

    static float sModuleTime;

    EffectManager* mManager = nullptr;
    KvSubMesh* mSubMesh = nullptr;
    uint8_t mFlipBook = 0;
    uint8_t mUvAnim = 0;
    uint32_t mUvMode = kUvScroll;
    float mUPeriod = 0.0f;
    float mVPeriod = 0.0f;
    float mRotationPeriod = 0.0f;
    float mUOffset = 0.0f;
    float mVOffset = 0.0f;
    float mAngle = 0.0f;
    // The sub-mesh's untouched coordinates of the animated set, two floats a corner: every step
    // writes from them, so no error piles up.
    std::vector<float> mBaseUVs;
    float mDelay = 0.0f;
    float mFramePeriod = 0.0f;
    float mStartTime = 0.0f;
    uint32_t mFrameCount = 0;
    float mLastTime = -1.0f;
    uint32_t mUvSet = 0;
    std::vector<KvSurface*> mFrameSurfaces;
    std::vector<KvRenderLayer*> mFrameLayers;
    // The frame the material shows; the layer is swapped only when it changes.
    int32_t mShownFrame = -1;

protected:
    explicit SubMeshTextureAnim(bool textureList) : mTextureList(textureList ? 1 : 0) {}
    KvSceneAnimSlot& Slot(KvSubMesh& mesh) const;

    // Type 1: driven by the texture list, timed from its first step whatever it animates, and
    // always on the first coordinate set.
    uint8_t mTextureList;
};

// Instance type 0: driven by the sub-mesh's texture-pass-C texture; the world can change its
// flip-book period.
class TextureAnimInstance : public SubMeshTextureAnim {
public:
    static constexpr uint32_t kType = 0;

    TextureAnimInstance() : SubMeshTextureAnim(false) { mType = kType; }
    void ReturnToPool() override;

    TextureAnimInstance* mNextFree = nullptr;
};
