/*
 * Moves thrown debris and ejected casings, each a world object whose node carries a model from the
 * model cache as its first child. Launch or Read loads the model, enters the room and sets the
 * starting state. Each Update of a debris piece integrates the body's current state into the next
 * one, lets a timed collision check correct that next state, then swaps the two and places the
 * node. Casings share the model, room and lifetime handling but move by a plain velocity, without
 * the rigid body. Deactivate takes a piece out of its room, which also stops it being drawn.
 */
#include "effects/world/debris_projectile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/maths/bounding_box.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "render/materials/material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"
#include "scene/world/world_object.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/oru_sim_controller.h"

namespace {

const KvVector3 kDebrisUp(0.0f, 0.0f, 1.0f);
// The inverse of a mass of 0.35; the inertia set in Launch is built on the same mass, so the two
// must change together.
constexpr float kDebrisInverseMass = 2.857143f;
constexpr float kDebrisRestitution = 0.1f;
constexpr float kDebrisFriction = 0.75f;
constexpr float kDebrisLinearDamping = 0.25f;
constexpr float kDebrisAngularDamping = 0.1f;
// A piece without a measurable model still needs a sphere to sweep.
constexpr float kDebrisSmallestRadius = 0.01f;
constexpr const char* kCasingModel = "iw_brass.qob";

float DebrisNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float DebrisFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

KvModelCache* DebrisModelCache() {
    return gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
}

KvWorldRoom* DebrisRoomByIndex(int32_t index) {
    if (!gKvWorldScene || index < 0 || index >= gKvWorldScene->GetRoomCount()) {
        return nullptr;
    }
    return gKvWorldScene->mRooms[index];
}

// The first room of that name wins. An empty name or no scene ends the loop before its first step
// and gives null.
KvWorldRoom* DebrisRoomByName(const KvString& name) {
    for (int32_t i = 0; gKvWorldScene && !name.IsEmpty() && i < gKvWorldScene->GetRoomCount(); ++i) {
        if (gKvWorldScene->mRooms[i]->GetName().EqualsChars(name.Chars())) {
            return gKvWorldScene->mRooms[i];
        }
    }
    return nullptr;
}

KvMatrix33 DebrisDiagonal(float value) {
    return KvMatrix33(value, 0.0f, 0.0f, 0.0f, value, 0.0f, 0.0f, 0.0f, value);
}

} // namespace

DebrisProjectile::DebrisProjectile() : DebrisProjectile("DebrisProjectile") {}

DebrisProjectile::DebrisProjectile(const char* objectName) : mWorldObject(std::make_unique<KvWorldObject>()) {
    mWorldObject->SetName(KvString(objectName));
    // The node stands as placed here; the room's own pass leaves the piece to the effects.
    mWorldObject->SetPlacementMode(KvWorldObject::kNodeAsIs);
    mWorldObject->mDrawable = 0;
    mWorldObject->SetNode(new KvNode());
    for (KvRigidBodyState& state : mBody.mStates) {
        state.mRotation.SetIdentity();
        state.mInverseWorldInertia.SetIdentity();
    }
    mBody.mInverseBodyInertia.SetIdentity();
}

// Leaves the room first, so that the room is not left holding an object about to be destroyed.
DebrisProjectile::~DebrisProjectile() {
    if (mWorldObject) {
        mWorldObject->SetRoom(nullptr);
    }
}

KvNode* DebrisProjectile::GetNode() const {
    return mWorldObject->GetNode();
}

KvWorldRoom* DebrisProjectile::GetRoom() const {
    return mWorldObject->GetRoom();
}

// On failure the piece turns inactive but keeps its former model and name. The new model is
// acquired before the old one is released, so a relaunch with the same model takes its new hold
// before giving up the old one.
bool DebrisProjectile::LoadModel(const KvString& fileName, bool needsExtension) {
    const char* name = fileName.Chars() ? fileName.Chars() : "";
    KvModelCache* cache = DebrisModelCache();
    KvGeometryObject* model = nullptr;
    if ((!needsExtension || std::strchr(name, '.')) && cache) {
        model = cache->AcquireModel(fileName, 2);
    }
    if (!model) {
        mActive = 0;
        return false;
    }
    if (KvMaterial* material = model->GetMaterial()) {
        // The renderer can't be null here, since the cache that gave the model came from it.
        material->AddLayer(gKvRenderer->GetBlendLayer(0, 2, 3));
    }
    model->UpdateTransform();
    KvNode* node = GetNode();
    if (KvTransformObject* old = node->GetChild(0)) {
        node->RemoveChild(old);
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(old); geometry && cache->Owns(geometry)) {
            cache->ReleaseModel(geometry);
        }
    }
    // Every piece of one model shares it; each node places it as it draws.
    model->mShared = 1;
    node->AddChild(model);
    mModelName = fileName;
    return true;
}

void DebrisProjectile::PlaceNode(const KvVector3& position) {
    KvNode* node = GetNode();
    node->SetLocalPosition(position);
    node->SetLocalRotationQuat(KvQuaternion());
    node->UpdateTransform();
}

// Sorting the three extents puts the median in the middle: a 0.1 x 0.4 x 1.0 box gives 0.4 and so
// a radius of 0.2. The lower bound also keeps the radius above zero for the division by its square
// in Launch.
float DebrisProjectile::ContactRadius() const {
    const auto* model = dynamic_cast<const KvGeometryObject*>(GetNode()->GetChild(0));
    KvBoundingBox box;
    if (model) {
        model->GetBoundingBox(box);
    }
    if (box.IsEmpty()) {
        return kDebrisSmallestRadius;
    }
    float extents[3] = {box.mMax.x - box.mMin.x, box.mMax.y - box.mMin.y, box.mMax.z - box.mMin.z};
    std::sort(extents, extents + 3);
    return std::max(extents[1] * 0.5f, kDebrisSmallestRadius);
}

bool DebrisProjectile::Launch(const KvString& modelName, KvWorldRoom* room, const KvVector3& position,
                              const KvVector3& velocity, float endTime, float fadeStart) {
    mActive = 1;
    mOnGround = 0;
    mCollisionOff = 0;
    mLaunchTime = DebrisNow();
    // A duration counted from the launch, not a point on the game clock.
    mEndTime = endTime;
    mFadeStart = fadeStart;
    // LoadModel clears the active flag on failure, and it has to come before ContactRadius, which
    // measures the model now on the node.
    if (!LoadModel(modelName, true)) {
        return false;
    }
    mWorldObject->SetRoom(room);
    PlaceNode(position);
    const float r = ContactRadius();
    mBody.mInverseMass = kDebrisInverseMass;
    mBody.mRestitution = kDebrisRestitution;
    mBody.mContactOffset = r;
    mBody.mExternalForce = KvVector3();
    mBody.mBodyPoints.clear();
    mBody.mCurrentState = 0;
    mBody.mNextState = 1;
    KvRigidBodyState& current = mBody.Current();
    current = KvRigidBodyState();
    current.mPosition = position;
    current.mRotation.SetIdentity();
    current.mVelocity = velocity;
    current.mInverseWorldInertia.SetIdentity();
    // A thin spherical shell of the piece's mass and radius.
    mBody.mInverseBodyInertia = DebrisDiagonal(3.0f / (0.7f * r * r));
    mBody.Next() = current;
    // The first sweep starts at the launch point, and the first check waits a full interval from
    // now.
    mLastPosition = position;
    mLastCheckTime = mLaunchTime;
    mCheckCount = 0;
    return true;
}

void DebrisProjectile::Update() {
    if (!mActive) {
        return;
    }
    const float t = DebrisNow();
    // Gravity and damping are settings of the rigid body code, not of one body, so each piece sets
    // them again before it integrates. The ground flag comes from the last check, so gravity stays
    // off until a later sweep misses.
    if (!mOnGround) {
        SetRigidBodyGravity(kDebrisUp * -kGravity);
        EnableRigidBodyGravity(true);
    } else {
        EnableRigidBodyGravity(false);
    }
    UseCustomRigidBodyDamping(true);
    SetRigidBodyDamping(kDebrisLinearDamping, kDebrisAngularDamping);
    ComputeRigidBodyForces(mBody, mBody.mCurrentState);
    IntegrateRigidBody(mBody, DebrisFrameTime());
    // The check time moves to now instead of by one interval, so a long frame is followed by no
    // catch-up checks. With 20 ms frames the checks fall 60 ms apart.
    if (mLastCheckTime + kCheckInterval < t) {
        mLastCheckTime = t;
        CheckCollision();
        // Taken after the check, so the next sweep starts from the corrected position. Movement in
        // frames without a check is covered by that sweep, as it runs from here.
        mLastPosition = mBody.Next().mPosition;
    }
    mBody.SwapStates();
    KvNode* node = GetNode();
    node->SetLocalPosition(mBody.Current().mPosition);
    node->SetLocalRotation(mBody.Current().mRotation);
    node->UpdateTransform();
    if (t - mLaunchTime >= mEndTime) {
        Deactivate();
    }
}

bool DebrisProjectile::CheckCollision() {
    if (mCollisionOff) {
        return false;
    }
    KvRigidBodyState& next = mBody.Next();
    const KvVector3 p = next.mPosition;
    const KvVector3 moved = p - mLastPosition;
    // A piece that has not moved returns before the ground flag is touched. That is what keeps a
    // resting piece grounded, with gravity off and no further sweeps.
    if (std::fabs(moved.x) <= 1e-6f && std::fabs(moved.y) <= 1e-6f && std::fabs(moved.z) <= 1e-6f) {
        return false;
    }
    KvWorldRoom* room = GetRoom();
    if (!room) {
        return false;
    }
    ++mCheckCount;
    KvVector3 point;
    KvVector3 normal;
    float distance = 0.0f;
    uint32_t object = 0;
    const auto link = static_cast<uint32_t>(room->mIndex);
    // Starts as the piece's own room, so a sweep that leaves it alone causes no room change.
    uint32_t reached = link;
    const bool hit = gIOruSimulationMgr->SweepSphereInRoom(link, mLastPosition, p, mBody.mContactOffset,
                                                           point, normal, distance, object, reached, 0, 0);
    if (hit) {
        KvRigidBodyContact contact;
        contact.mPoint = point;
        contact.mNormal = normal;
        contact.mFriction = kDebrisFriction;
        ApplyRigidBodyCollision(mBody, mBody.mNextState, contact);
        // A bounce that gravity takes back before the next check would only fall in again: the
        // piece lies on the surface instead of hopping on it for ever.
        const float away = KvVector3::Dot(next.mVelocity, normal);
        // The limit is 9.8 * 0.05 = 0.49: a rebound of 0.3 loses its part along the normal, one of
        // 0.6 keeps it. Sliding along the surface is left as it is.
        if (away > 0.0f && away <= kGravity * kCheckInterval) {
            next.mVelocity -= normal * away;
        }
        if (next.mVelocity.LengthSquared() <= kRestSpeedSquared) {
            next.mVelocity = KvVector3();
        }
    }
    mOnGround = hit ? 1 : 0;
    // The sweep tells only where it ended, not the plane it crossed: a piece that ended in
    // another room is in that room.
    if (reached != link) {
        if (KvWorldRoom* other = DebrisRoomByIndex(static_cast<int32_t>(reached))) {
            mWorldObject->SetRoom(other);
        }
    }
    return hit;
}

void DebrisProjectile::Draw(KvCamera* camera) {
    KvWorldRoom* room = GetRoom();
    if (room && room->WasSeenThisFrame()) {
        GetNode()->Draw(camera, 2);
    }
}

// The model stays on the node until a later LoadModel replaces it.
void DebrisProjectile::Deactivate() {
    mActive = 0;
    mWorldObject->SetRoom(nullptr);
}

void DebrisProjectile::Write(KvBinaryWriter& out) const {
    WriteKvString(out, mModelName);
    out.WriteF32(mEndTime);
    out.WriteF32(mLaunchTime);
    out.WriteU8(mCollisionOff);
    out.WriteF32(mLastCheckTime);
    out.WriteF32(mLastPosition.x);
    out.WriteF32(mLastPosition.y);
    out.WriteF32(mLastPosition.z);
    mBody.Write(out);
    KvWorldRoom* room = GetRoom();
    WriteKvString(out, room ? room->GetName() : KvString());
}

bool DebrisProjectile::Read(KvBinaryReader& in) {
    mActive = 1;
    KvString modelName;
    ReadKvString(in, modelName);
    if (!in.Ok()) {
        mActive = 0;
        return false;
    }
    // A failed load is only remembered here, because the rest of the record must still be read for
    // the stream to stand at whatever follows it.
    const bool loaded = LoadModel(modelName, true);
    mEndTime = in.ReadF32();
    mLaunchTime = in.ReadF32();
    mCollisionOff = in.ReadU8() != 0 ? 1 : 0;
    mLastCheckTime = in.ReadF32();
    mLastPosition.x = in.ReadF32();
    mLastPosition.y = in.ReadF32();
    mLastPosition.z = in.ReadF32();
    const bool body = in.Ok() && mBody.Read(in);
    KvString roomName;
    ReadKvString(in, roomName);
    if (!body || !in.Ok()) {
        // Marks the reader too, so a body that would not read is seen by whoever goes on with the
        // stream.
        in.SetFailed();
        Deactivate();
        return false;
    }
    mFadeStart = kDebrisFadeStart;
    // The ground flag is not in the stream: a piece saved at rest falls again until a check finds
    // the surface.
    mOnGround = 0;
    if (!loaded) {
        mActive = 0;
        return true;
    }
    mWorldObject->SetRoom(DebrisRoomByName(roomName));
    KvNode* node = GetNode();
    node->SetLocalPosition(mBody.Current().mPosition);
    node->SetLocalRotation(mBody.Current().mRotation);
    node->UpdateTransform();
    return true;
}

// ---- casings ----

BrassProjectile::BrassProjectile() : DebrisProjectile("BrassProjectile") {}

bool BrassProjectile::Launch(IOruSimController* shooter) {
    if (!shooter) {
        return false;
    }
    KvVector3 position;
    if (shooter->IsHuman() && shooter->GetHuman()) {
        position = shooter->GetHuman()->GetBrassEjectionPoint();
        mVelocity = shooter->GetHuman()->GetBrassEjectionDirection();
    } else if (shooter->IsGun() && shooter->GetOruSimController()) {
        position = shooter->GetOruSimController()->GetBrassEjectionPoint();
        mVelocity = shooter->GetOruSimController()->GetBrassEjectionDirection();
    } else {
        return false;
    }
    mActive = 1;
    mOnGround = 0;
    mCollisionOff = 0;
    mLaunchTime = DebrisNow();
    mEndTime = kCasingLife;
    mFadeStart = kCasingFadeStart;
    if (!LoadModel(KvString(kCasingModel), false)) {
        return false;
    }
    // The low 16 bits of the room id are the room's index: 0x70000 gives room 0. An index outside
    // the scene gives no room, and the casing then falls undrawn.
    mWorldObject->SetRoom(DebrisRoomByIndex(shooter->GetRoomId() & 0xFFFF));
    PlaceNode(position);
    return true;
}

void BrassProjectile::Update() {
    if (!mActive) {
        return;
    }
    const float dt = DebrisFrameTime();
    // The velocity changes before the position does, so a first frame of 20 ms adds -0.196 to the
    // vertical speed and already lowers the casing by 0.00392.
    mVelocity += kDebrisUp * (-kGravity * dt);
    KvNode* node = GetNode();
    node->SetLocalPosition(node->GetLocalPosition() + mVelocity * dt);
    node->UpdateTransform();
    if (DebrisNow() - mLaunchTime >= mEndTime) {
        Deactivate();
    }
}
