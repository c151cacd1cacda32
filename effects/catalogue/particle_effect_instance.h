#pragma once

#include <cstdint>
#include <memory>

#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/matrix33.h"
#include "foundation/maths/vector.h"

class EffectManager;
class IKvNode;
class KvNode;
class KvRenderRoom;
class ParticleAffector;
class ParticleSystem;

// The first particle system of the tree, depth first; null for a null node or one without.
ParticleSystem* FindParticleSystem(const KvNode* node);
// Places a tree read from a save: its world transforms follow its local ones, while its spheres
// and its emitters' moved marks stay as written. The emitter's sphere follows the fade, which runs
// after the tree was placed, so a tree placed anew would save other bytes than it loaded.
void PlaceReadParticleTree(KvNode& node);
// One of the catalogue's shared forces, which the system uses and never deletes nor saves.
void AttachSharedParticleAffector(ParticleSystem& system, ParticleAffector& affector);

// What a particle class is made from, the class index aside. Times are milliseconds; a caller
// that gives no lifetime and no fades plays the prototype's own length.
struct ParticleEffectArgs {
    KvVector3 mPosition;
    KvVector3 mDirection;
    IKvNode* mOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    float mValueA = 1.0f;
    float mDelay = 0.0f;
    float mLifetime = 0.0f;
    float mFadeIn = 0.0f;
    float mFadeOut = 0.0f;
    float mValueJ = 0.0f;
    float mValueK = 0.0f;
    uint8_t mFlag = 0;
};

// Instance type 8: a particle effect playing its own copy of its class's model, at a point or
// following an owner node, after a delay, with its emitter faded in and out over its length.
class ParticleEffectInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 8;
    // The record without the node's own stream.
    static constexpr size_t kFieldBytes = 1 + 4 + 4 * 12 + 4 + 4 + 6 * 4 + 2 + 6 * 4 + 1 + 3 * 4 + 4 + 4 + 1;

    using StopCallback = void (*)(ParticleEffectInstance& instance);

    ParticleEffectInstance() { mType = kType; }

    // Takes what the creator was given; the class sets the node and the times after.
    void Begin(EffectManager& manager, const ParticleEffectArgs& args);
    // The node's shared and own affectors placed once in the effect's frame.
    void PlaceAffectors();
    // The node's first particle system, or null.
    ParticleSystem* GetSystem() const;
    // The instance lets go of its owner; with a stop callback it is told so.
    void DetachObject(KvNode* node) override;
    // Where it stands (local to the owner when it follows one).
    void MoveTo(const KvVector3& point);

    void Update(float timeMs, KvCamera* camera);
    void Draw(KvCamera* camera);
    void WriteFields(KvBinaryWriter& out) const;
    void ReadFields(KvBinaryReader& in);
    void Clear();

    // The rotation whose z axis points along the direction.
    static KvMatrix33 DirectionFrame(const KvVector3& direction);

    StopCallback mStopCallback = nullptr;
    uint8_t mStarted = 0;
    float mValueA = 1.0f;
    KvVector3 mWorldPosition;
    KvVector3 mWorldDirection;
    KvVector3 mOwnerPosition;
    KvVector3 mOwnerDirection;
    KvVector3 mCreationPosition;
    KvVector3 mCreationDirection;
    // Not owned: the node it follows, and its room.
    KvNode* mOwner = nullptr;
    EffectOwnerId mOwnerId = kNoEffectOwner;
    KvRenderRoom* mRoom = nullptr;
    uint32_t mRoomIndex = 0xFFFFFFFFu;
    std::unique_ptr<KvNode> mNode;
    // Base life and variation, base size and variation, base speed and variation, as the
    // system held them at the start: the fades scale these.
    float mCaptured[6] = {};
    uint8_t mWindFlag = 0;
    uint8_t mGravityFlag = 0;
    float mValueJ = 0.0f;
    float mValueK = 0.0f;
    float mTotalLength = 0.0f;
    float mFadeInEnd = 0.25f;
    float mFadeOutStart = 0.75f;
    float mDelay = 0.0f;
    uint8_t mEndless = 0;
    float mSpare[3] = {1000.0f, 0.0f, 0.0f};
    float mStartTime = -1.0f;
    float mElapsed = -1.0f;
    uint32_t mSpareWord = 1;
    uint8_t mCreationFlag = 0;
    EffectManager* mManager = nullptr;

    ParticleEffectInstance* mNextFree = nullptr;

private:
    void Start();
    void PlaceNode();
    // Where and how the effect stands in the world now, with the owner's scale.
    void WorldFrame(KvVector3& position, KvMatrix33& rotation, float& scale) const;
    void ReleaseSelf();
};
