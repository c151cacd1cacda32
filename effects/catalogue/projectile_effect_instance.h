#pragma once

#include <cstdint>
#include <vector>

#include "effects/catalogue/effect_animation.h"
#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"
#include "render/images/color.h"

class EffectManager;
class IKvNode;
class KvGeometryObject;
class KvRenderLayer;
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

// Instance type 10: a tracer, a streak whose head runs from the start to the end point at its
// speed, its flat side turned to the camera, gone once the head has arrived.
class ProjectileEffectInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 10;
    // The record without the quad's own stream.
    static constexpr size_t kFieldBytes = 198;

    ProjectileEffectInstance() { mType = kType; }

    void Begin(EffectManager& manager, const ProjectileEffectArgs& args,
               const EffectClassAnimation& animation);
    void Restore(EffectManager& manager, const EffectClassAnimation& animation);

    void Update(float timeMs, KvCamera* camera);
    void Draw(KvCamera* camera);
    void WriteFields(KvBinaryWriter& out) const;
    void ReadFields(KvBinaryReader& in);
    void Clear();

    uint8_t mStarted = 0;
    float mScale = 1.0f;
    KvColor mColor{1.0f, 1.0f, 1.0f, 1.0f};
    KvVector3 mStartPoint;
    KvVector3 mEndPoint{1.0f, 0.0f, 0.0f};
    KvVector3 mStartOffset;
    KvVector3 mEndOffset;
    KvVector3 mStartGiven;
    KvVector3 mEndGiven;
    EffectOwnerId mStartNodeId = kNoEffectOwner;
    EffectOwnerId mEndNodeId = kNoEffectOwner;
    uint32_t mStartRoomIndex = 0xFFFFFFFFu;
    uint32_t mEndRoomIndex = 0xFFFFFFFFu;
    // Owned; built when the tracer begins to show.
    KvGeometryObject* mQuadMesh = nullptr;
    float mHalfWidthStart = 0.125f;
    float mHalfWidthEnd = 0.125f;
    float mHalfLength = 1.25f;
    float mTravelTime = 0.0f;
    float mReservedFloats[2] = {0.0f, 0.0f};
    KvVector3 mDirection{1.0f, 0.0f, 0.0f};
    KvVector3 mInitialSide{0.0f, 1.0f, 0.0f};
    KvVector3 mReservedAxis{0.0f, 0.0f, 1.0f};
    uint32_t mBlendSource = 2;
    uint32_t mBlendDestination = 3;
    float mDelay = 0.0f;
    uint8_t mKeepAlive = 0;
    float mDuration = 1000.0f;
    uint32_t mReserved32[2] = {0, 0};
    float mStartTime = -1.0f;
    uint32_t mFrameCount = 1;
    float mSpeed = 1.0f;
    std::vector<KvRenderLayer*> mFrames;
    EffectManager* mManager = nullptr;

    ProjectileEffectInstance* mNextFree = nullptr;

private:
    void Start();
    // The end points where their nodes stand now; a node that is gone leaves its point where it was.
    void FollowNodes();
    // The quad around the head, `elapsed` ms after the delay, turned to `eye`.
    void Shape(float elapsed, const KvVector3& eye);
};
