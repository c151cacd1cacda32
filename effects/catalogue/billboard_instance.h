#pragma once

#include <cstdint>
#include <vector>

#include "effects/catalogue/effect_animation.h"
#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class EffectManager;
class IKvNode;
class KvBillboardNode;
class KvRenderLayer;
class KvRenderRoom;

// What a class of the family is made from, the class index aside.
struct BillboardArgs {
    KvVector3 mPosition;
    IKvNode* mOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    float mScale = 1.0f;
    float mDelay = 0.0f;
};

// Instance type 4: a flip-book on a quad that turns to the camera, standing at a world point or
// where its owner stood when it began to show.
class BillboardInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 4;
    // The record without the node's own stream, which follows its presence byte.
    static constexpr size_t kFieldBytes = 51;
    static constexpr const char* kModelFile = "sphere_billboard.qob";

    BillboardInstance() { mType = kType; }

    // Fills a fresh instance: `animation` gives its timing, blending and frames.
    void Begin(EffectManager& manager, const BillboardArgs& args, const EffectClassAnimation& animation);
    // The frames of its class again, and the owner by its id, after a saved record was read.
    void Restore(EffectManager& manager, const EffectClassAnimation& animation);

    void Update(float timeMs, KvCamera* camera);
    void Draw(KvCamera* camera);
    void WriteFields(KvBinaryWriter& out) const;
    void ReadFields(KvBinaryReader& in);
    void Clear();

    uint8_t mStarted = 0;
    float mScale = 1.0f;
    KvVector3 mPosition;
    EffectOwnerId mOwnerId = kNoEffectOwner;
    KvRenderRoom* mRoom = nullptr;
    uint32_t mRoomIndex = 0xFFFFFFFFu;
    // Owned; built when the billboard begins to show.
    KvBillboardNode* mNode = nullptr;
    uint32_t mBlendSource = 2;
    uint32_t mBlendDestination = 3;
    float mDelay = 0.0f;
    uint8_t mReserved8 = 0;
    float mDuration = 1000.0f;
    uint32_t mReserved32[2] = {0, 0};
    float mStartTime = -1.0f;
    uint32_t mFrameCount = 0;
    // The class's shared texture states, not owned.
    std::vector<KvRenderLayer*> mFrames;
    EffectManager* mManager = nullptr;

    BillboardInstance* mNextFree = nullptr;

private:
    // Builds the node; false when there is no model to show, and the instance is gone.
    bool Start();
};
