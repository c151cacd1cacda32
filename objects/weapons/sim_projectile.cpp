/*
 * Flies a launched round from its set-up message to its detonation. Initialize checks the launch,
 * fills the rigid body, loads the model and lets the round into the world as its last step; until
 * then Update does nothing. Update finds a room if one is pending, integrates the body, tests for
 * a hit, moves the node and then decides on detonation, which is left to the owner of the server
 * group. State messages replace the current state between updates. The body holds a current and a
 * next state that are swapped after each step.
 */
#include "objects/weapons/sim_projectile.h"

#include <cfloat>
#include <cmath>

#include "data/files/projectile_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/object_parts.h"
#include "simulation/simulation_mgr.h"
#include "world/primitives/hit_info.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr uint8_t kProjectileServerGroup = 1;
constexpr int32_t kProjectileObjectMode = 2;
const KvVector3 kProjectileUp(0.0f, 0.0f, 1.0f);
const KvVector3 kProjectileForward(1.0f, 0.0f, 0.0f);
// The effect catalogue's kinds: the particles of particle class 20, and the first projectile light.
constexpr int32_t kParticleEffectKind = 19;
constexpr int32_t kProjectileLightKind = 0;
constexpr float kFlightEffectValues[9] = {0.0f, 0.0f, 0.0f, 20.0f, 20.0f, 1.0f, 100.0f, 0.0f, 0.0f};
constexpr float kParticleEffectValues[9] = {1.0f, 0.0f, 30000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};

// Without a clock the time is 0, so callers need no check of their own.
float ProjectileNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// A null pointer counts as not finite; otherwise three floats must be readable at v.
bool ProjectileFinite(const float* v) {
    return v && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Gives the middle of three values. For 4, 1, 2 the smaller of the first pair is 1, the larger is
// 4, min(4, 2) is 2, and max(1, 2) gives 2.
float ProjectileMedian(float a, float b, float c) {
    return std::fmax(std::fmin(a, b), std::fmin(std::fmax(a, b), c));
}

} // namespace

SimProjectile::SimProjectile() : SimProjectile(KvString("")) {}

SimProjectile::SimProjectile(const KvString& name) : OruSimController(name) {
    mCollision2DKind = kCollisionNone;
    mCollision3DKind = kCollisionNone;
    mSound = gIOruSoundMgr->CreateSound3D(true);
}

SimProjectile::~SimProjectile() {
    ReleaseSimSound(mSound);
    // The condition matches Initialize, which registers the node with the effects for types other
    // than 0. These effects hang on the scene node, so they go before the model is released.
    if (mRecord && mRecord->mType != 0 && mSceneNode) {
        gIOruEffectsMgr->DestroyTreeInstances(mSceneNode);
        gIOruEffectsMgr->UnregisterOwnerTree(mSceneNode);
    }
    if (mFlightEffect) {
        gIOruEffectsMgr->DestroyEffect(mFlightEffect, mSceneNode);
        mFlightEffect = nullptr;
    }
    ReleaseSimModel(*this);
}

// Null until a launch has been accepted, and null again after a refused one, so callers must
// check.
const ExplosionData* SimProjectile::GetExplosionData() const {
    return mRecord ? &mRecord->mExplosion : nullptr;
}

// Type 0 falls under full gravity. The other types, and a round without a record, count as light.
bool SimProjectile::IsHeavyFlight() const {
    return mRecord && mRecord->mType == 0;
}

KvSimController* SimProjectile::LauncherController() const {
    if (mLauncherId < 0 || !gKvGameObjectMgr) {
        return nullptr;
    }
    // The cast also gives null when the id belongs to an object that is not such a controller, or
    // to none.
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(mLauncherId));
}

// Gives the rotation that turns +x onto the direction. It is built from a turn about the vertical
// followed by an elevation, because a single shortest turn would also roll the model. For (0, 3,
// 3) the turn takes +x to +y and the elevation then raises +y by 45 degrees.
KvQuaternion SimProjectile::FacingAlong(const KvVector3& direction) {
    const float length = direction.LengthSquared();
    // Written as a negated comparison so that a length that is no number also ends up with the
    // identity, as do too short and infinite directions.
    if (!(length > kShortStep * kShortStep) || !std::isfinite(length)) {
        return KvQuaternion();
    }
    const KvVector3 d = direction * FastInvSqrt(length);
    KvVector3 h(d.x, d.y, 0.0f);
    // Straight up or down has no heading: the elevation alone.
    if (h.LengthSquared() <= kShortStep * kShortStep) {
        return KvQuaternion(kProjectileForward, d);
    }
    h = h * FastInvSqrt(h.LengthSquared());
    const KvQuaternion turn(kProjectileForward, h);
    // The elevation starts from the already turned heading h, so the product below has to apply
    // the turn first.
    const KvQuaternion elevation(h, d);
    KvQuaternion q;
    QuaternionMultiply(q, elevation, turn);
    return q;
}

void SimProjectile::PlaceNode(const KvVector3& position, const KvQuaternion& orientation) {
    if (mSceneNode) {
        mSceneNode->SetLocalTransform(position, orientation, 1.0f);
    }
    // The world values are set here as well as on the node, since a round may fly without any
    // node.
    mWorldPosition = position;
    mWorldOrientation = orientation;
    mWorldScale = 1.0f;
    MarkTransformDirty();
}

// The room may be null when the launch names none; the flight effect then keeps the room it had.
void SimProjectile::EnterRoom(KvSimRoom* room) {
    SetRoom(room);
    mEyeRoom = room;
    if (mFlightEffect && room) {
        gIOruEffectsMgr->SetEffectRoom(mFlightEffect, room->mRenderRoom);
    }
}

// Expects mDataId and mRecord to be set and the parameter types to be checked already. The two
// outputs are written only when the launch is accepted.
bool SimProjectile::ReadLaunch(const KvGameMessage& init, KvVector3& position, KvVector3& velocity) {
    const float* p = init.GetParam(2)->GetFloat3();
    const float* v = init.GetParam(3)->GetFloat3();
    const uint16_t roomId = init.GetParam(7)->GetUShort();
    // The launch time is checked as well: with a time that is no number, the fuse comparison in
    // CheckDetonation would stay false and a timed round would not go off.
    if (!mRecord || !ProjectileFinite(p) || !ProjectileFinite(v) ||
        !std::isfinite(init.GetParam(4)->GetFloat()) || !std::isfinite(init.GetParam(5)->GetFloat())) {
        KvLog("SimProjectile: projectile ", KvSimController::mName, " with projectile index ",
              static_cast<int32_t>(mDataId),
              " has no projectile data or a launch that is not a number, it stays out of the world");
        return false;
    }
    // A launch without a room is accepted, as Update can search for one later; a room id the map
    // does not know is refused.
    if (roomId != SimProjectileState::kNoRoom && gKvSimScene && !gKvSimScene->FindRoomById(roomId)) {
        KvLog("SimProjectile: projectile ", KvSimController::mName, " launched in room ",
              static_cast<int32_t>(roomId), ", which the map does not have, it stays out of the world");
        return false;
    }
    // Initialize divides by the weight for both mass and inertia. The negated test also refuses a
    // weight that is no number.
    if (!(mRecord->mWeight > 0.0f) || !std::isfinite(mRecord->mWeight)) {
        KvLog("SimProjectile: projectile index ", static_cast<int32_t>(mDataId),
              " has no weight, it stays out of the world");
        return false;
    }
    position = KvVector3(p[0], p[1], p[2]);
    velocity = KvVector3(v[0], v[1], v[2]);
    return true;
}

void SimProjectile::Initialize(KvObject* data) {
    static const char* const kOrigin = "SimProjectile::InitializeFromMessage";
    const auto* init = dynamic_cast<const KvGameMessage*>(data);
    if (!KvHasParams(init,
                     {kClassId_KvStr, kClassId_KvUShort, kClassId_KvFloat3, kClassId_KvFloat3,
                      kClassId_KvFloat, kClassId_KvFloat, kClassId_KvLong, kClassId_KvUShort},
                     kOrigin)) {
        KvLog("SimProjectile: object id ", GetId(), " has no set-up, it stays out of the world");
        return;
    }
    KvSimController::mName = KvString(init->GetParam(0)->GetStr() ? init->GetParam(0)->GetStr() : "");
    mDataId = init->GetParam(1)->GetUShort();
    mRecord = gIOruDataMgr->GetProjectile(mDataId);
    KvVector3 position;
    KvVector3 velocity;
    if (!ReadLaunch(*init, position, velocity)) {
        // With the record cleared and mInWorld still false, a refused round neither moves nor
        // detonates.
        mRecord = nullptr;
        return;
    }
    mLaunchTime = init->GetParam(4)->GetFloat();
    mSpareLaunchValue = init->GetParam(5)->GetFloat();
    mLauncherId = init->GetParam(6)->GetLong();
    // The first stretch tested for a hit is thus measured from the launch point.
    mLastCheckPosition = position;
    // The body must be filled before the models, because InitializeModels places the node at the
    // body's current position.
    SetUpBody(position, velocity);

    const uint16_t roomId = init->GetParam(7)->GetUShort();
    KvSimRoom* room =
        gKvSimScene && roomId != SimProjectileState::kNoRoom ? gKvSimScene->FindRoomById(roomId) : nullptr;
    if (!InitializeModels(room)) {
        KvLog("SimProjectile: Could not initialize models for projectile index ",
              static_cast<int32_t>(mDataId));
        return;
    }
    // This comes after the models because the effects attach to the scene node and its room, both
    // set there.
    if (mRecord->mType != 0) {
        StartFlightEffects(true);
    }
    PlaceNode(position, FacingAlong(velocity));
    UpdateWorldTransform();
    KvRigidBodyState& first = mCurrentState.mBody.mStates[0];
    first.mRotation.SetFromQuaternion(GetWorldOrientation());
    if (mRecord->mType == 1) {
        // A rocket: it leaves at rest and its motor pushes it along the launch.
        first.mVelocity = KvVector3();
        mCurrentState.mBody.mExternalForce = velocity;
    }
    const float weight = mRecord->mWeight;
    const float r = mCollisionRadius;
    // The inverse inertia of a thin hollow sphere, whose inertia is 2/3 of mass times radius
    // squared. A radius of 0.1 and a weight of 0.5 give 3 / (2 * 0.01 * 0.5) = 300. Neither
    // divisor can be zero: ReadLaunch checked the weight and InitializeModels the radius.
    const float inertia = 3.0f / (2.0f * r * r * weight);
    mCurrentState.mBody.mInverseMass = 1.0f / weight;
    mCurrentState.mBody.mContactOffset = r;
    mCurrentState.mBody.mInverseBodyInertia.Set(inertia, 0.0f, 0.0f, 0.0f, inertia, 0.0f, 0.0f, 0.0f,
                                                inertia);
    // Both body states and the previous state start out equal, so code that reads any of them
    // before the first step finds the launch.
    mCurrentState.mBody.mStates[1] = first;
    mPreviousState.CopyFrom(mCurrentState);
    // Set once everything above has succeeded, since Update uses the record without checking it.
    mInWorld = true;
    RelinkToVoxels();
}

// Fills the first of the two body states; Initialize copies it into the second once rotation and
// velocity are final.
void SimProjectile::SetUpBody(const KvVector3& position, const KvVector3& velocity) {
    KvRigidBody& body = mCurrentState.mBody;
    body.mRestitution = kRestitution;
    body.mCurrentState = 0;
    body.mNextState = 1;
    KvRigidBodyState& first = body.mStates[0];
    first.mPosition = position;
    first.mVelocity = velocity;
    first.mAngularMomentum = KvVector3();
    first.mAngularVelocity = KvVector3();
    first.mRotation.SetIdentity();
}

void SimProjectile::StartFlightEffects(bool registerModel) {
    if (registerModel && mSceneNode) {
        gIOruEffectsMgr->AssignOwnerIds(mSceneNode);
        gIOruEffectsMgr->RegisterOwnerTree(mSceneNode);
        gIOruEffectsMgr->CreateParticleEffect(KvVector3(), kProjectileUp, kParticleEffectKind, mSceneNode,
                                              mRoom ? mRoom->mRenderRoom : nullptr, kParticleEffectValues);
    }
    CreateFlightEffect();
}

void SimProjectile::CreateFlightEffect() {
    // An effect from an earlier call is destroyed first, so a repeated call leaves a single light.
    if (mFlightEffect) {
        gIOruEffectsMgr->DestroyEffect(mFlightEffect, mSceneNode);
    }
    mFlightEffect = gIOruEffectsMgr->CreateProjectileLight(
        KvVector3(), KvVector3(), kProjectileLightKind, mSceneNode, mSceneNode,
        mRoom ? mRoom->mRenderRoom : nullptr, kFlightEffectValues);
    if (mFlightEffect) {
        gIOruEffectsMgr->StartEffect(mFlightEffect, 0);
    }
}

// A world object or scene node that already exists is reused, so a second call loads nothing
// again. On false the caller must keep the round out of the world.
bool SimProjectile::InitializeModels(KvSimRoom* room) {
    if (!mWorldObject) {
        mWorldObject = GetWorldInterface().CreateWorldObject();
        if (mWorldObject) {
            mWorldObject->SetMode(kProjectileObjectMode);
            mWorldObject->SetName(KvSimController::mName);
        }
    }
    const KvString file = mRecord ? KvString(mRecord->mModelFileName) : KvString("");
    IKvNode* model = mSceneNode ? mSceneNode : gIOruDisplayMgr->LoadPobModel(file);
    // A missing model is an error only where models are shown; elsewhere the round goes on without
    // one.
    if (!model && gIOruDisplayMgr->ShowsModels()) {
        KvLog("SimProjectile: Couldn't load projectile model ", file);
        return false;
    }
    KvBoundingBox box;
    float radius = 0.0f;
    if (!model) {
        // Nothing is shown here: the round still flies, as a small sphere.
        radius = kModellessRadius;
        box = KvBoundingBox(KvVector3(-radius, -radius, -radius), KvVector3(radius, radius, radius));
    } else if (model->GetBoundingBox(box)) {
        const KvVector3 size = box.mMax - box.mMin;
        // Half the middle extent suits long, thin rounds: a box of 0.6 by 0.1 by 0.12 gives 0.06,
        // where the longest side would give 0.3. If the model has no bounding box the radius stays
        // 0 and is refused below.
        radius = 0.5f * ProjectileMedian(size.x, size.y, size.z);
    }
    mSceneNode = model;
    if (model) {
        model->SetDynamic(true);
        if (mWorldObject) {
            mWorldObject->Attach(model);
        }
    }
    // The inverse inertia divides by the radius.
    if (!(radius > 0.0f) || !std::isfinite(radius)) {
        KvLog("SimProjectile: the model ", file, " gives projectile index ", static_cast<int32_t>(mDataId),
              " no size");
        return false;
    }
    EnterRoom(room);
    mCurrentState.mRoomId = room ? room->mId : SimProjectileState::kNoRoom;
    PlaceNode(mCurrentState.Current().mPosition, mWorldOrientation);
    mCollisionRadius = radius;
    mBox = box;
    mCollision3DKind = kCollisionBox;
    mCollision2DKind = kCollisionNone;
    RelinkToVoxels();
    // A round that does not detonate on impact bounces instead.
    mBounces = mRecord && mRecord->mDetonateOnImpact == 0 ? 1 : 0;
    return true;
}

// Links the round afresh to the voxels of its room. The box kind is held just for the linking, and
// the kind is back to none on return.
void SimProjectile::RelinkToVoxels() {
    mCollision3DKind = kCollisionBox;
    UnlinkFromVoxels();
    if (mRoom) {
        mRoom->LinkController(this);
    }
    // No link means there is no room or the round lies outside its voxels, so the next Update
    // searches for a room before flying on.
    if (mVoxelLinks.IsEmpty()) {
        mRoomPending = 1;
    }
    mCollision3DKind = kCollisionNone;
}

// Picks, among the rooms that contain the round, the one whose downward ray hits nearest. Without
// a hit the room stays pending and the server group's owner asks for the round to be deleted.
void SimProjectile::SearchRoom() {
    KvSimRoom* found = nullptr;
    float best = FLT_MAX;
    const KvVector3 position = mCurrentState.Current().mPosition;
    if (gKvSimScene) {
        for (KvSimRoom* room : gKvSimScene->mRooms) {
            if (!room->ContainsPoint(position)) {
                continue;
            }
            KvRayHitInfo hit;
            if (room->CastRay(KvRay(position, -kProjectileUp), hit, kRoomSearchLength, this, kRoomSearchMode,
                              0, 0) &&
                hit.mDistance <= best) {
                best = hit.mDistance;
                // The room comes from the hit, which need not be the room the ray was started in.
                // On equal distances the later room wins.
                found = hit.mRoom;
            }
        }
    }
    if (found) {
        EnterRoom(found);
        mRoomPending = 0;
        return;
    }
    // The id must still lead to this very object; otherwise the message could delete another one
    // that holds the same id.
    if (KvOwnsGroup(kProjectileServerGroup) && gKvGameObjectMgr &&
        gKvGameObjectMgr->GetObject(GetId()) == this) {
        KvGameMessage* deletion = KvGameMessage::Create(kMsgID_DeleteGameObject);
        deletion->AddLong(GetId());
        deletion->SetRecipientsMode1(kProjectileServerGroup);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(kProjectileServerGroup, deletion, 1);
        }
        deletion->RemoveRef();
    }
}

void SimProjectile::Update() {
    if (!mInWorld) {
        return;
    }
    bool impacted = false;
    int32_t hitId = -1;
    if (mRoomPending) {
        SearchRoom();
    }
    // Tested again rather than joined with an else, so a round that has just found its room flies
    // in the same frame. Without a room the body stands still.
    if (!mRoomPending) {
        mPreviousState.CopyFrom(mCurrentState);
        KvRigidBody& body = mCurrentState.mBody;
        const float g = IsHeavyFlight() ? kGravity : kGravity * kLightGravityFactor;
        SetRigidBodyGravity(kProjectileUp * -g);
        EnableRigidBodyGravity(true);
        UseCustomRigidBodyDamping(true);
        SetRigidBodyDamping(mRecord->mAirResistanceConstant, kAngularDamping);
        ComputeRigidBodyForces(body, body.mCurrentState);
        IntegrateRigidBody(body, gKvClock ? gKvClock->GetGameFrameTime() : 0.0f);

        const float now = ProjectileNow();
        // Measured since the last hit test, not since the last frame, so short steps add up until
        // the distance or the time limit calls for a test.
        const KvVector3 moved = body.Next().mPosition - mLastCheckPosition;
        if (mLastCheckTime + kCheckInterval < now || moved.LengthSquared() >= kCheckDistanceSquared) {
            mLastCheckTime = now;
            impacted = TestCollision(hitId);
            mLastCheckPosition = body.Next().mPosition;
        }
        // Up to here the new position is in Next; after the swap it is in Current, which
        // everything below reads.
        body.SwapStates();

        const KvRigidBodyState& current = body.Current();
        KvQuaternion orientation = mWorldOrientation;
        // Rounds that bounce take their orientation from the spinning body; impact rounds point
        // along their flight. When almost at rest they keep the old orientation, which lets a
        // rocket hold its launch facing until the motor has moved it.
        if (mRecord->mDetonateOnImpact == 0) {
            orientation.SetFromMatrix(current.mRotation);
        } else if (std::fabs(current.mVelocity.x) > kShortStep ||
                   std::fabs(current.mVelocity.y) > kShortStep ||
                   std::fabs(current.mVelocity.z) > kShortStep) {
            orientation = FacingAlong(current.mVelocity);
        }
        PlaceNode(current.mPosition, orientation);
        RelinkToVoxels();
        // Machines without authority leave the id alone and take it from the state messages.
        if (mRoom && IsLocalAuthority()) {
            mCurrentState.mRoomId = mRoom->mId;
        }
    }
    if (OruSimulationMgr::mChickenSwitch && mSound) {
        const KvVector3 at = mCurrentState.Current().mPosition;
        if (!mSound->IsPlaying()) {
            mSound->PlayFile("a_luckycluck.wav", at, kSoundRoomNotLookedUp, 0, 0.0f);
        } else {
            mSound->MoveTo(at, kSoundRoomNotLookedUp);
        }
    }
    // Stands outside the flight block, so a fuse can run out even while the round has no room.
    CheckDetonation(impacted, hitId);
}

void SimProjectile::CheckDetonation(bool impacted, int32_t hitId) {
    if (!mRecord || !KvOwnsGroup(kProjectileServerGroup)) {
        return;
    }
    const bool onImpact = mRecord->mDetonateOnImpact != 0;
    // An impact round whose record gives no delay has no fuse; it would go off at the muzzle.
    const bool fused = !onImpact || mRecord->mDelayTime > 0.0f;
    // With a delay of 5 an impact round launched at 10 goes off when it hits, or at 15 at the
    // latest check. With no delay it needs a hit. A round that is not for impact ignores hits and
    // waits for its delay.
    if (!(impacted && onImpact) && !(fused && ProjectileNow() - mLaunchTime >= mRecord->mDelayTime)) {
        return;
    }
    KvGameMessage* detonation = KvGameMessage::Create(kMsgID_ProjectileDetonation);
    detonation->AddLong(GetId());
    detonation->AddLong(mLauncherId);
    // A timed round reports -1 even if it touches something in this very frame.
    detonation->AddLong(onImpact ? hitId : -1);
    detonation->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(detonation, 0);
    }
    detonation->RemoveRef();
}

void SimProjectile::RegisterHandlers() {
    OruSimController::RegisterHandlers();
    RegisterObjectHandler<SimProjectile>(kMsgID_ProjectileState, this, &SimProjectile::HandleStateMessage);
}

void SimProjectile::UnregisterHandlers() {
    OruSimController::UnregisterHandlers();
    UnregisterObjectHandler(kMsgID_ProjectileState);
}

void SimProjectile::ProcessMessage(KvGameMessage* message) {
    if (message && message->GetId() == kMsgID_ProjectileState) {
        HandleStateMessage(message);
        return;
    }
    OruSimController::ProcessMessage(message);
}

void SimProjectile::HandleStateMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    // The server alone flies the projectile for everyone.
    if (message->IsFromNetwork() && message->GetSender() != KvGroupOwner(kProjectileServerGroup)) {
        KvLog("SimProjectile: state of projectile ", GetId(), " from slot ",
              static_cast<int32_t>(message->GetSender()), ", which is not the server, dropped");
        return;
    }
    // The update is tried on a copy, so a damaged message leaves the current and previous states
    // untouched.
    SimProjectileState received;
    received.CopyFrom(mCurrentState);
    if (!received.ApplyUpdate(*message, 1)) {
        KvLog("SimProjectile: damaged state of projectile ", GetId(), ", dropped");
        return;
    }
    mPreviousState.CopyFrom(mCurrentState);
    mCurrentState.CopyFrom(received);
    // The room is changed only when the id differs. An id the scene cannot find leaves the round
    // in the room it has.
    if (mCurrentState.mRoomId != mPreviousState.mRoomId && gKvSimScene) {
        if (KvSimRoom* room = gKvSimScene->FindRoomById(mCurrentState.mRoomId)) {
            EnterRoom(room);
        }
    }
}
