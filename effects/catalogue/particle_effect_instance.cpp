/*
 * Runs one particle effect from creation to release, and saves and reloads it. Begin copies the
 * arguments, then Update drives everything: it waits out the delay, calls Start once, follows the
 * owner, scales the emitter for the fades and passes the time to the particle system. An effect
 * whose time is over goes back to the manager's pool from inside Update. The particle system is
 * not stored but looked up in the effect's node tree, so losing the node means losing the system.
 * WriteFields and ReadFields must keep the same order, and ReadFields places the tree without
 * disturbing values the stream has set.
 */
#include "effects/catalogue/particle_effect_instance.h"

#include <cmath>
#include <utility>
#include <vector>

#include "effects/catalogue/effect_animation.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/particles/particle_affectors.h"
#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/point_list.h"
#include "scene/objects/node.h"

namespace {

// Searches depth first in child order and returns the first emitter it meets. The starting node
// itself is not tested, only what hangs below it, and the depth limit keeps a very deep tree from
// running the recursion too far.
ParticleSystem* FirstParticleSystem(const KvNode& node, int depth) {
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        KvTransformObject* child = node.GetChild(i);
        if (auto* system = dynamic_cast<ParticleSystem*>(child)) {
            return system;
        }
        if (const auto* inner = dynamic_cast<const KvNode*>(child); inner && depth < KvNode::kMaxDepth) {
            if (ParticleSystem* system = FirstParticleSystem(*inner, depth + 1)) {
                return system;
            }
        }
    }
    return nullptr;
}

// The vector must not have zero length, since its direction would be undefined.
KvVector3 NormalizedFast(const KvVector3& v) {
    return v * FastInvSqrt(KvVector3::Dot(v, v));
}

} // namespace

ParticleSystem* FindParticleSystem(const KvNode* node) {
    return node ? FirstParticleSystem(*node, 0) : nullptr;
}

namespace {

// What placing a tree recomputes that its stream holds as written.
struct ReadTreeState {
    // Holds raw pointers into the tree, so no object may be added or removed between Collect and
    // Restore.
    std::vector<std::pair<KvTransformObject*, std::pair<KvSphere, KvSphere>>> mSpheres;
    std::vector<std::pair<ParticleSystem*, uint8_t>> mMoved;

    void Keep(KvTransformObject& object) {
        mSpheres.push_back({&object, {object.mLocalSphere, object.mWorldSphere}});
    }
    void Collect(KvTransformObject& object, int depth) {
        Keep(object);
        if (auto* system = dynamic_cast<ParticleSystem*>(&object)) {
            mMoved.push_back({system, system->mTransformUpdated});
            // The drawables and models belong to the emitter and are not children of a node, so
            // the walk has to visit them separately.
            for (KvTransformObject* drawable : {static_cast<KvTransformObject*>(system->GetPointList()),
                                                static_cast<KvTransformObject*>(system->GetEffectMesh())}) {
                if (drawable) {
                    Keep(*drawable);
                }
            }
            for (const std::unique_ptr<KvNode>& model : system->mModels) {
                if (model && depth < KvNode::kMaxDepth) {
                    Collect(*model, depth + 1);
                }
            }
        } else if (auto* node = dynamic_cast<KvNode*>(&object); node && depth < KvNode::kMaxDepth) {
            for (uint32_t i = 0; i < node->GetChildCount(); ++i) {
                Collect(*node->GetChild(i), depth + 1);
            }
        }
    }
    void Restore() const {
        for (const auto& [object, spheres] : mSpheres) {
            object->mLocalSphere = spheres.first;
            object->mWorldSphere = spheres.second;
        }
        for (const auto& [system, moved] : mMoved) {
            system->mTransformUpdated = moved;
        }
    }
};

} // namespace

// UpdateTransform is needed for the world placement, but it also recomputes the spheres and the
// emitters' moved flags. Those are noted first and put back afterwards, so the tree keeps the
// values that were in its record.
void PlaceReadParticleTree(KvNode& node) {
    ReadTreeState written;
    written.Collect(node, 0);
    node.UpdateTransform();
    written.Restore();
}

void AttachSharedParticleAffector(ParticleSystem& system, ParticleAffector& affector) {
    // The affector is passed by address and stays shared among effects. The declared count has to
    // rise with the list because PlaceAffectors relies on it.
    system.AddForce(&affector);
    ++system.mDeclaredForceCount;
}

// Builds a rotation whose third column is the direction. For (0, 0, 1) the other reference is
// taken: the first column becomes (1, 0, 0), the second (0, 1, 0), and the result is the identity.
// The direction must have unit length, because the test for being parallel uses it as given.
KvMatrix33 ParticleEffectInstance::DirectionFrame(const KvVector3& direction) {
    const KvVector3 d = NormalizedFast(direction);
    KvVector3 reference(0.0f, 0.0f, 1.0f);
    // Along the reference the cross products vanish: the frame takes another one.
    if (std::fabs(KvVector3::Dot(reference, direction)) >= 0.99998f) {
        reference = KvVector3(0.0f, -1.0f, 0.0f);
    }
    const KvVector3 s = NormalizedFast(KvVector3::Cross(d, reference));
    const KvVector3 u = NormalizedFast(KvVector3::Cross(d, s));
    KvMatrix33 frame;
    frame.SetColumn(0, s);
    frame.SetColumn(1, u);
    frame.SetColumn(2, d);
    return frame;
}

// Owner and creation positions start out equal. With an owner the point is read in the owner's
// space, without one in the world. Node, lengths and fades are left for the caller to set.
void ParticleEffectInstance::Begin(EffectManager& manager, const ParticleEffectArgs& args) {
    mManager = &manager;
    mOwnerPosition = mCreationPosition = args.mPosition;
    mOwnerDirection = mCreationDirection = args.mDirection;
    // An owner that is not a KvNode becomes null here, and the effect then plays as one without an
    // owner.
    mOwner = dynamic_cast<KvNode*>(args.mOwner);
    mOwnerId = mOwner ? mOwner->mEffectOwnerId : kNoEffectOwner;
    mRoom = args.mRoom;
    mValueA = args.mValueA;
    mDelay = args.mDelay;
    mValueJ = args.mValueJ;
    mValueK = args.mValueK;
    mCreationFlag = args.mFlag;
    // A negative start means the clock has not begun; the first Update sets it.
    mStartTime = -1.0f;
}

// Walks the tree on each call, so callers that need the system several times keep the pointer for
// the length of their own call.
ParticleSystem* ParticleEffectInstance::GetSystem() const {
    return FindParticleSystem(mNode.get());
}

void ParticleEffectInstance::WorldFrame(KvVector3& position, KvMatrix33& rotation, float& scale) const {
    if (!mOwner) {
        position = mCreationPosition;
        rotation = DirectionFrame(mCreationDirection);
        scale = 1.0f;
        return;
    }
    // The direction frame is applied first and the owner's rotation after it, so the effect turns
    // with its owner.
    position = EffectOwnerToWorld(*mOwner, mOwnerPosition);
    Matrix33Multiply(rotation, mOwner->GetWorldRotation(), DirectionFrame(mOwnerDirection));
    scale = mOwner->GetWorldScale();
}

// Expects mNode to be set. It is called once by Start, and then in each Update while there is an
// owner to follow.
void ParticleEffectInstance::PlaceNode() {
    KvMatrix33 rotation;
    float scale = 1.0f;
    WorldFrame(mWorldPosition, rotation, scale);
    mWorldDirection = mOwner ? mOwnerDirection : mCreationDirection;
    mNode->SetLocalPosition(mWorldPosition);
    mNode->SetLocalRotation(rotation);
    mNode->UpdateWorldTransform();
}

void ParticleEffectInstance::PlaceAffectors() {
    ParticleSystem* system = GetSystem();
    // With nothing declared there is nothing to place, and the frame need not be worked out.
    if (!system || (system->mDeclaredForceCount == 0 && system->mDeclaredColliderCount == 0)) {
        return;
    }
    KvVector3 position;
    KvMatrix33 rotation;
    float scale = 1.0f;
    WorldFrame(position, rotation, scale);
    for (ParticleAffector* affector : system->GetForces()) {
        affector->Transform(position, rotation, scale);
    }
    for (ParticleAffector* affector : system->GetColliders()) {
        affector->Transform(position, rotation, scale);
    }
}

// The instance may be reused as soon as this returns, so callers leave their own method straight
// away.
void ParticleEffectInstance::ReleaseSelf() {
    if (mManager) {
        mManager->GetPool<ParticleEffectInstance>().Release(this);
    }
}

void ParticleEffectInstance::Start() {
    // Update calls this in each frame after the delay. An instance read back with mStarted set
    // also stops here, so it does not restart from the beginning, and its captured values stay
    // those of the record.
    if (mStarted) {
        return;
    }
    ParticleSystem* system = GetSystem();
    if (!system) {
        ReleaseSelf();
        return;
    }
    // The next evaluation re-bases the controller on its minimum, so the effect plays from its start.
    system->mController.restartPending = 1;
    system->mController.restartMode = 1;
    system->mController.userFlagC = 1;
    // Keeps the unfaded values. Update scales these and not the system's current ones, since a
    // factor of 0.5 applied in two frames running would otherwise leave a quarter.
    mCaptured[0] = system->mBaseLife;
    mCaptured[1] = system->mLifeVariation;
    mCaptured[2] = system->mBaseSize;
    mCaptured[3] = system->mSizeVariation;
    mCaptured[4] = system->mBaseSpeed;
    mCaptured[5] = system->mSpeedVariation;
    PlaceNode();
    // Model particles are placed after PlaceNode has given the emitter its world position, and the
    // tree is updated again to take in their new places.
    if (system->mDrawableKind == ParticleSystem::kKindModel) {
        system->PlaceParticlesInWorld();
        mNode->UpdateWorldTransform();
    }
    mStarted = 1;
}

void ParticleEffectInstance::Update(float timeMs, KvCamera* camera) {
    (void)camera;
    if (mStartTime < 0.0f) {
        mStartTime = timeMs;
    }
    mElapsed = timeMs - mStartTime;
    if (mElapsed < mDelay) {
        return;
    }
    Start();
    // Start may have released the instance for lack of an emitter. mStarted is then still 0, and
    // nothing more is touched.
    ParticleSystem* system = mStarted ? GetSystem() : nullptr;
    if (!system) {
        return;
    }
    // With a delay of 500 and a length of 2000 the effect still plays at exactly 2500 ms and is
    // released at the first Update after that.
    if (!mEndless && mTotalLength + mDelay < mElapsed) {
        ReleaseSelf();
        return;
    }
    if (mOwner) {
        PlaceNode();
    }
    if (!mEndless && mTotalLength > 0.0f) {
        // Runs from 0 up to, but not including, 1, so a fade-out start of 1 is never reached.
        const float t = std::fmod(mElapsed - mDelay, mTotalLength) / mTotalLength;
        float k = 1.0f;
        // The fade-out divides by its start, not by its span: the factor ends at 1 - (1 - start) / start.
        if (mFadeOutStart != 0.0f && t >= mFadeOutStart) {
            // With a start of 0.75 and t at 0.9 the factor is 1 - 0.15 / 0.75 = 0.8. The fade-out
            // is tested first, so it wins where the two fades overlap.
            k = 1.0f - (t - mFadeOutStart) / mFadeOutStart;
        } else if (mFadeInEnd != 0.0f && t <= mFadeInEnd) {
            // With a fade-in end of 0.25 and t at 0.1 the factor is 0.4.
            k = t / mFadeInEnd;
        }
        system->mBaseLife = k * mCaptured[0];
        system->mLifeVariation = k * mCaptured[1];
        system->mBaseSize = k * mCaptured[2];
        system->mSizeVariation = k * mCaptured[3];
        system->mBaseSpeed = k * mCaptured[4];
        system->mSpeedVariation = k * mCaptured[5];
    }
    const float e = mElapsed - mDelay;
    // The controller takes the time since the delay ended, in seconds and not as a step: 1500 ms
    // elapsed with a delay of 500 gives 1.0.
    system->OnControllerTime((e > 0.0f ? e : 0.0f) * 0.001f);
}

void ParticleEffectInstance::Draw(KvCamera* camera) {
    // During the delay mStarted is 0, so the effect stays invisible until it has been placed.
    if (mStarted && mNode) {
        mNode->Draw(camera, 2);
    }
}

void ParticleEffectInstance::DetachObject(KvNode* node) {
    (void)node;
    // Without an owner Update no longer calls PlaceNode, so the effect stays where it last stood.
    // The owner is cleared before the callback runs, so the callback already sees an effect
    // without one.
    mOwner = nullptr;
    mOwnerId = kNoEffectOwner;
    if (mStopCallback) {
        mStopCallback(*this);
    }
}

// The point is in the owner's space when there is one. Before the start it is only stored, and
// Start places the node there. Both positions are set so that later placing agrees with or without
// an owner.
void ParticleEffectInstance::MoveTo(const KvVector3& point) {
    if (mStarted && mNode) {
        mWorldPosition = mOwner ? EffectOwnerToWorld(*mOwner, point) : point;
        mNode->SetLocalPosition(mWorldPosition);
        mNode->UpdateWorldTransform();
    }
    mOwnerPosition = point;
    mCreationPosition = point;
}

// The record has no field names, so a change of order or type here needs the same change in
// ReadFields. Pointers are not written: the owner goes out as its id and the room as its index.
void ParticleEffectInstance::WriteFields(KvBinaryWriter& out) const {
    out.WriteU8(mStarted);
    out.WriteF32(mValueA);
    WriteVector3(out, mOwnerPosition);
    WriteVector3(out, mCreationPosition);
    WriteVector3(out, mOwnerDirection);
    WriteVector3(out, mCreationDirection);
    out.WriteU32(mOwnerId);
    out.WriteU32(mRoomIndex);
    // Every live instance has its node; an empty one keeps a record readable all the same.
    if (mNode) {
        mNode->Write(out);
    } else {
        KvNode().Write(out);
    }
    for (float value : mCaptured) {
        out.WriteF32(value);
    }
    out.WriteU8(mWindFlag);
    out.WriteU8(mGravityFlag);
    for (float value : {mValueJ, mValueK, mTotalLength, mFadeInEnd, mFadeOutStart, mDelay}) {
        out.WriteF32(value);
    }
    out.WriteU8(mEndless);
    for (float value : mSpare) {
        out.WriteF32(value);
    }
    out.WriteF32(mStartTime);
    out.WriteU32(mSpareWord);
    out.WriteU8(mCreationFlag);
}

void ParticleEffectInstance::ReadFields(KvBinaryReader& in) {
    mStarted = in.ReadU8();
    mValueA = in.ReadF32();
    mOwnerPosition = ReadVector3(in);
    mCreationPosition = ReadVector3(in);
    mOwnerDirection = ReadVector3(in);
    mCreationDirection = ReadVector3(in);
    mOwnerId = in.ReadU32();
    mRoomIndex = in.ReadU32();
    auto node = std::make_unique<KvNode>();
    // A node that stops short leaves the rest of the record unread: the record is damaged.
    if (!in.Ok() || !node->Read(in)) {
        // The remaining reads still run, but the failed state makes the check at the end drop the
        // node.
        in.SetFailed();
    }
    for (float& value : mCaptured) {
        value = in.ReadF32();
    }
    mWindFlag = in.ReadU8();
    mGravityFlag = in.ReadU8();
    for (float* value : {&mValueJ, &mValueK, &mTotalLength, &mFadeInEnd, &mFadeOutStart, &mDelay}) {
        *value = in.ReadF32();
    }
    mEndless = in.ReadU8();
    for (float& value : mSpare) {
        value = in.ReadF32();
    }
    // This is an absolute time on the clock given to Update. A reloaded effect goes on from the
    // right moment only if that clock continues from the saved one.
    mStartTime = in.ReadF32();
    mSpareWord = in.ReadU32();
    mCreationFlag = in.ReadU8();
    // The node is handed over only when the whole record was read. After a failure mNode is what
    // it was before, although the plain fields may already have changed.
    if (in.Ok()) {
        PlaceReadParticleTree(*node);
        mNode = std::move(node);
    }
}

// Brings the instance back to the state Begin expects. mCaptured is left alone because Start fills
// it before Update reads it. The fades of 0.25 and 0.75 are placeholders that creating an effect
// replaces.
void ParticleEffectInstance::Clear() {
    mNode.reset();
    mStarted = 0;
    mEndless = mWindFlag = mGravityFlag = 0;
    mTotalLength = 0.0f;
    mFadeInEnd = 0.25f;
    mFadeOutStart = 0.75f;
    mSpare[0] = 1000.0f;
    mSpare[1] = mSpare[2] = 0.0f;
    // The negative start time makes the next Update begin a new clock.
    mStartTime = mElapsed = -1.0f;
    mSpareWord = 1;
    mCreationFlag = 0;
    mValueJ = mValueK = 0.0f;
    mDelay = 0.0f;
    mValueA = 1.0f;
    mRoom = nullptr;
    mRoomIndex = 0xFFFFFFFFu;
    mOwner = nullptr;
    mOwnerId = kNoEffectOwner;
    mStopCallback = nullptr;
    mOwnerPosition = mCreationPosition = mOwnerDirection = mCreationDirection = KvVector3();
    mWorldPosition = mWorldDirection = KvVector3();
}
