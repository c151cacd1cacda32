#pragma once

#include <cstdint>
#include <vector>

#include "effects/catalogue/effect_animation.h"
#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"
#include "render/images/color.h"

class EffectManager;
class IKvNode;
class KvBillboardNode;
class KvRenderLayer;
class KvRenderRoom;
class KvWorldRoom;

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

// Instance type 14: the glow round a lamp, a quad turned to the camera and drawn over everything.
// It grows with the camera's distance and more when the camera looks down its axis; what hides
// it is its room going unseen, the camera's culling and the occlusion fade, tested now and then.
class LightHaloInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 14;
    static constexpr size_t kFieldBytes = 75;
    static constexpr const char* kModelFile = "halo_billboard.qob";
    // The widest angle between the axis and the camera at which the halo still grows.
    static constexpr float kMaxBoostAngle = 0.5235988f;
    // At most this often (ms of its age) a halo asks how hidden it is.
    static constexpr float kTestInterval = 200.0f;
    using OcclusionTest = float (*)(const KvVector3& point);

    LightHaloInstance() { mType = kType; }
    ~LightHaloInstance() override;

    void Begin(EffectManager& manager, const LightHaloArgs& args, const EffectClassAnimation& animation);
    void Restore(EffectManager& manager, const EffectClassAnimation& animation);

    void Update(float timeMs, KvCamera* camera);
    void Draw(KvCamera* camera);
    // Its owner goes: so does the halo, which cannot stand anywhere without it.
    void DetachObject(KvNode* node) override;
    void WriteFields(KvBinaryWriter& out) const;
    void ReadFields(KvBinaryReader& in);
    void Clear();
    // What a partial release leaves a kept halo: a fresh occlusion test at its next update.
    void ForgetTest();

    // The size before the maximum, `distance` from the camera, with the camera at `eye` looking
    // along `view`.
    float SizeFor(float distance, const KvVector3& eye, const KvVector3& view) const;

    // The fraction of a world point hidden from the camera; null until the effects manager sets it.
    static OcclusionTest sOcclusionTest;

    uint8_t mBuilt = 0;
    uint8_t mShown = 1;
    float mScale = 1.0f;
    float mMaxSize = 1.0f;
    float mOcclusionFade = 1.0f;
    KvColor mColor{0.0f, 0.0f, 0.0f, 0.0f};
    KvVector3 mOffset;
    KvVector3 mPosition;
    uint8_t mHasDirection = 0;
    KvVector3 mDirection;
    KvNode* mOwner = nullptr;
    EffectOwnerId mOwnerId = kNoEffectOwner;
    KvWorldRoom* mRoom = nullptr;
    uint32_t mRoomIndex = 0xFFFFFFFFu;
    // Owned, with the model under it.
    KvBillboardNode* mNode = nullptr;
    uint32_t mBlendSource = 2;
    uint32_t mBlendDest = 3;
    float mDelay = 0.0f;
    uint8_t mLooping = 0;
    float mDuration = 1000.0f;
    float mStartTime = -1.0f;
    uint32_t mFrameCount = 0;
    float mLastTestAge = -100.0f;
    uint8_t mTestDue = 0;
    std::vector<KvRenderLayer*> mFrames;
    EffectManager* mManager = nullptr;

    LightHaloInstance* mNextFree = nullptr;

private:
    // False when there is no model: the halo is gone.
    bool Build();
    void Follow();
    void SetNodeScale(float scale);
};
