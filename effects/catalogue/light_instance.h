#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/catalogue/effect_animation.h"
#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class EffectManager;
class IKvNode;
class KvDeviceBinding;
class KvLayeredMaterial;
class KvNode;
class KvProjectorLight;
class KvRenderLayer;
class KvRenderRoom;
class KvWorldRoom;

// What a class of the family is made from, the class index aside.
struct LightArgs {
    KvVector3 mPosition;
    KvVector3 mAimPoint;
    IKvNode* mPositionOwner = nullptr;
    IKvNode* mTargetOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    // Three words the light does not use.
    uint32_t mWords[3] = {};
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mNearDistance = 0.0f;
    float mFarDistance = 0.0f;
    float mDelay = 0.0f;
};

// The part the lights and the projectile lights share: a projector whose two points follow
// their owners, that clips its room's geometry (and its neighbours' when asked) to its volume
// every frame and draws the clipped triangles again with its frame texture. The clip arrays and
// the device buffers stay with the pooled object and only ever grow.
class ProjectedLightInstance : public EffectInstance {
public:
    // The fields after the projector's record, up to the blend codes, that both types write.
    static constexpr size_t kSharedFieldBytes = 87;

    ProjectedLightInstance();
    ~ProjectedLightInstance() override;
    // Only the pool's blocks move instances, and only while none of theirs is live.
    ProjectedLightInstance(ProjectedLightInstance&&);
    ProjectedLightInstance& operator=(ProjectedLightInstance&&);

    // Both points from their owners (or the fixed points without one).
    void ComputePoints();
    // The frame of the flip-book at `elapsed` ms after the delay, the blend layer, and the state
    // snapshot the draw applies.
    void ApplyFrame(float elapsed, float framePeriod, uint32_t frameCount);
    // Clips again; the buffers grow on the type's device when they are too small.
    void BuildGeometry(KvDeviceBinding& binding, std::vector<ProjectedLightInstance*>& tracked);
    void DrawGeometry(KvDeviceBinding& binding);
    void ReleaseBuffers(KvDeviceBinding& binding);
    // Frozen where its owner last put it, when the node is one of its owners.
    void FreezeOwner(KvNode* node);
    // The owners and the room, from their saved ids.
    void RestoreLinks(EffectManager& manager);
    void Begin(EffectManager& manager, const KvVector3& position, const KvVector3& target,
               IKvNode* positionOwner, IKvNode* targetOwner, KvRenderRoom* room, float width, float height,
               float nearDistance, float farDistance);
    void SetFrames(EffectManager& manager, const EffectClassAnimation& animation);
    // What both types reset when they end; the buffers and arrays stay for the next use.
    void ClearShared();
    void WriteLeading(KvBinaryWriter& out) const;
    void ReadLeading(KvBinaryReader& in);
    void WriteAxes(KvBinaryWriter& out) const;
    void ReadAxes(KvBinaryReader& in);
    void SetRoom(KvWorldRoom* room);
    // The room while it is still one of the world's; a room is never asked anything before this.
    KvWorldRoom* LiveRoom() const;

    uint8_t mOriented = 0;
    uint8_t mHasGeometry = 0;
    KvVector3 mPosition;
    KvVector3 mTarget{1.0f, 0.0f, 0.0f};
    KvVector3 mPositionOffset;
    KvVector3 mTargetOffset;
    KvVector3 mFixedPosition;
    KvVector3 mFixedTarget;
    // Not owned: followed until they go (DetachObject). The position owner as it was given names
    // the light's node even when it is no scene node whose place the light can follow.
    IKvNode* mPositionOwnerKey = nullptr;
    KvNode* mPositionOwner = nullptr;
    EffectOwnerId mPositionOwnerId = kNoEffectOwner;
    KvNode* mTargetOwner = nullptr;
    EffectOwnerId mTargetOwnerId = kNoEffectOwner;
    KvWorldRoom* mRoom = nullptr;
    uint32_t mRoomIndex = 0xFFFFFFFFu;
    uint8_t mIncludeAdjacentRooms = 0;
    std::vector<uint8_t> mVertices;
    uint32_t mVertexCount = 0;
    std::vector<uint16_t> mIndices;
    uint32_t mIndexCount = 0;
    std::unique_ptr<KvLayeredMaterial> mMaterial;
    uint32_t mVertexBuffer = 0;
    uint32_t mIndexBuffer = 0;
    uint32_t mVertexCapacity = 0;
    uint32_t mIndexCapacity = 0;
    // Said once until the device makes its buffers again.
    uint8_t mBufferRefused = 0;
    // The light that is projected; a spotlight's also lights its room.
    std::unique_ptr<KvProjectorLight> mLight;
    KvVector3 mDirection{1.0f, 0.0f, 0.0f};
    KvVector3 mUp{0.0f, 1.0f, 0.0f};
    KvVector3 mSide{0.0f, 0.0f, 1.0f};
    uint32_t mBlendSource = 2;
    uint32_t mBlendDest = 3;
    uint32_t mFrameCount = 0;
    // The class's shared texture states, not owned.
    std::vector<KvRenderLayer*> mFrames;
    EffectManager* mManager = nullptr;
};

// Instance type 7: a light painted by projection, made from a map's helper points. It aims from
// its position at its target, both following their owners, and loops until it is released or an
// owner goes.
class LightInstance : public ProjectedLightInstance {
public:
    static constexpr uint32_t kType = 7;
    // Lights come fewer at a time: a smaller pool, grown a block at a time.
    static constexpr int32_t kPoolBlocks = 4;
    static constexpr int32_t kPoolGrowth = 1;
    static constexpr size_t kRecordBytesAfterProjector = 160;
    // The least a record holds after its header: the projector with an empty name, then the rest.
    static constexpr size_t kFieldBytes = 133 + kRecordBytesAfterProjector;

    LightInstance() { mType = kType; }
    ~LightInstance() override;
    LightInstance(LightInstance&&);
    LightInstance& operator=(LightInstance&&);

    // Fills a fresh instance; the class sets the projector, the timing and the frames after.
    void Begin(EffectManager& manager, const LightArgs& args);
    void Restore(EffectManager& manager, const EffectClassAnimation& animation, bool spot);

    void Update(float timeMs, KvCamera* camera);
    void Draw(KvCamera* camera);
    void DetachObject(KvNode* node) override;
    void SetRelatedObject(KvRenderRoom* room) override;
    void WriteFields(KvBinaryWriter& out) const;
    void ReadFields(KvBinaryReader& in);
    void Clear();
    // The direction, side and up from the two points, then the light turned along them.
    void Orient(float timeMs);

    static void ReleaseDeviceBuffersAll();
    static KvDeviceBinding sDeviceBinding;
    static std::vector<ProjectedLightInstance*> sDeviceBufferList;

    float mDelay = 0.0f;
    uint8_t mLooping = 0;
    float mPeriod = 600.0f;
    uint32_t mReserved[2] = {0, 0};
    float mStartTime = -1.0f;
    float mAge = -1.0f;

    LightInstance* mNextFree = nullptr;
};
