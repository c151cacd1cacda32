#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/catalogue/effect_animation.h"
#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class EffectManager;
class KvGeometryObject;
class KvProjectorLight;
class KvRenderLayer;
class KvRenderRoom;
class KvTransformObject;
class KvWorldRoom;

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

// How a class projects, besides its texture.
struct DecalSettings {
    uint32_t mMode = 1;
    uint32_t mFrontFacesOnly = 0;
    uint8_t mOwnFacingThreshold = 0;
    float mFacingThreshold = -0.05f;
    uint8_t mPermanent = 0;
    uint8_t mGrow = 0;
    // Only the surfaces whose texture blends take it (water, glass), instead of only the others.
    uint8_t mMarkedSurfacesOnly = 0;
};

// Instance type 6: a texture thrown onto the surfaces in front of a point, once. On a room the
// clipped triangles are the decal's own mesh, which shows the class's frames for its duration;
// on a geometry object they become one more sub-mesh of the object, which keeps it when the
// decal has ended.
class DecalInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 6;
    // The record without the mesh's own stream, which follows its presence byte.
    static constexpr size_t kFieldBytes = 55;
    // An object carries no more decal sub-meshes than this.
    static constexpr uint32_t kMaxObjectDecals = 5;

    DecalInstance();
    ~DecalInstance() override;
    // Only the pool's blocks move instances, and only while none of theirs is live.
    DecalInstance(DecalInstance&&);
    DecalInstance& operator=(DecalInstance&&);

    // Fills a fresh instance. False when it projected at once and has ended: it is back in the
    // pool and must not be used.
    bool Begin(EffectManager& manager, const DecalArgs& args, const EffectClassAnimation& animation,
               const DecalSettings& settings);
    // The frames of its class again, the room by its index, and a loaded mesh's look.
    void Restore(EffectManager& manager, const EffectClassAnimation& animation);

    // Clips once; false when the decal has ended (and is back in the pool).
    bool Project();
    void Update(float timeMs, KvCamera* camera);
    void Draw(KvCamera* camera);
    static void EndDraw(KvCamera* camera);
    void WriteFields(KvBinaryWriter& out) const;
    void ReadFields(KvBinaryReader& in);
    void Clear();

    uint8_t mProjected = 0;
    KvVector3 mPosition;
    // As given, not normalised.
    KvVector3 mDirection;
    KvWorldRoom* mRoom = nullptr;
    uint32_t mRoomIndex = 0xFFFFFFFFu;
    uint32_t mCandidateCount = 0;
    // Not owned; only asked while the decal projects.
    KvTransformObject* mCandidate = nullptr;
    std::unique_ptr<KvGeometryObject> mDecalMesh;
    std::unique_ptr<KvProjectorLight> mProjector;
    KvVector3 mAxisDirection{1.0f, 0.0f, 0.0f};
    KvVector3 mAxisPerpendicular{0.0f, 0.0f, 1.0f};
    uint32_t mBlendSource = 2;
    uint32_t mBlendDestination = 3;
    float mDelay = 0.0f;
    uint8_t mPermanent = 0;
    float mDuration = 1000.0f;
    uint32_t mReserved[2] = {0, 0};
    float mStartTime = -1.0f;
    uint32_t mFrameCount = 1;
    uint8_t mGrow = 0;
    // Each sub-mesh's first texture-coordinate pairs as the clipping made them, for growing.
    std::vector<std::vector<float>> mSavedTexCoords;
    uint8_t mMarkedSurfacesOnly = 0;
    // The class's shared texture states, not owned.
    std::vector<KvRenderLayer*> mFrames;
    EffectManager* mManager = nullptr;

    DecalInstance* mNextFree = nullptr;

private:
    void ApplyLook(KvGeometryObject& mesh, KvRenderLayer* frame, bool depthLayer) const;
    void Grow(float f);
    void End();
};
