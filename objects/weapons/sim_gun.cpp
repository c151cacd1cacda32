/*
 * Runs a gun that stands at a fixed place and is aimed by the person who mans it. Initialize
 * places it from a set-up message, and its yaw and pitch are then kept relative to the heading it
 * was placed with. UpdateGunNode derives the muzzle, camera point and muzzle room from the live
 * state, so it has to follow a change of aim. Under local authority the aim comes through SetYaw
 * and SetPitch; elsewhere aim messages fill a target state, and Update moves the live state
 * towards it. Manning and heat messages from the network are accepted only from the server.
 */
#include "objects/weapons/sim_gun.h"

#include <cmath>

#include "data/files/gun_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/angles.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/network_status.h"
#include "objects/object_parts.h"
#include "simulation/controllers/property_lines.h"
#include "world/primitives/floor_triangle.h"
#include "world/primitives/hit_info.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr uint8_t kGunServerGroup = 1;
constexpr uint32_t kBarrelProbeMode = 0x838;
constexpr int32_t kGunObjectMode = 2;
constexpr uint16_t kGunMagazines = 100;
const KvVector3 kGunUp(0.0f, 0.0f, 1.0f);
const KvVector3 kGunForward(1.0f, 0.0f, 0.0f);
const KvVector3 kGunPitchAxis(0.0f, -1.0f, 0.0f);

float GunNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

bool GunFiniteVector(const float* v) {
    return v && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

KvVector3 GunRotate(const KvQuaternion& q, const KvVector3& v) {
    KvVector3 out;
    q.RotateVector(out, v);
    return out;
}

// The unit direction from one point to another; the forward axis when they coincide.
KvVector3 GunDirection(const KvVector3& from, const KvVector3& to) {
    KvVector3 d = to - from;
    const float length = d.Length();
    return length > 1e-6f ? d * (1.0f / length) : kGunForward;
}

// The sign tells on which side of the plane the point lies, zero being on it. FindSplitPlane keeps
// the gun's value and UpdateGunNode compares the muzzle's with it.
float GunPlaneValue(const KvPlane& plane, const KvVector3& p) {
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

// Into (-π, π] from any heading difference, in one step.
float GunRelativeYaw(float heading, float base) {
    // A heading that is not finite would pass through fmod as NaN and fail both comparisons, so it
    // counts as no turn.
    if (!std::isfinite(heading)) {
        return 0.0f;
    }
    // fmod keeps the sign of the difference, so the result can lie anywhere between -2π and 2π
    // before the two corrections. A heading of 0.1 with a base of 6.2 gives -6.1, then about 0.18
    // after 2π is added.
    float a = std::fmod(heading - base, kTwoPi);
    if (a < 0.0f) {
        a += kTwoPi;
    }
    if (a > kPi) {
        a -= kTwoPi;
    }
    return a;
}

} // namespace

SimGun::SimGun() : OruSimController(KvString("")) {
    mCollision2DKind = kCollisionNone;
    mCollision3DKind = kCollisionNone;
    // The history starts out stale: at time 0 or later the newest entry is already kAimHistoryAge
    // old, so the first aim update makes RecordAimUpdateTime refill it.
    for (float& t : mAimTimes) {
        t = -kAimHistoryAge;
    }
}

// The flash hangs on the gun node, so it is stopped before the model is released. The smoke effect
// is not removed but only told to be endless no longer, and the pointer to it is dropped.
SimGun::~SimGun() {
    ReleaseSimSound(mSound);
    if (mGunNode) {
        gIOruEffectsMgr->StopMuzzleFlash(mGunNode, false);
    }
    if (mSmokeEffect) {
        gIOruEffectsMgr->SetEffectEndless(mSmokeEffect, 0);
        mSmokeEffect = nullptr;
    }
    ReleaseSimModel(*this);
}

int32_t SimGun::GetKitItemDataId(int32_t index) const {
    (void)index;
    return mGunData ? mGunIndex : -1;
}

// Only the first option of the gun is used. The pointer leads into the gun's data, so callers
// should not keep it beyond that data.
const SelectiveOption* SimGun::GetFireOption() const {
    return mGunData && mGunData->mSelectiveOptions.GetCount() > 0 ? &mGunData->mSelectiveOptions[0] : nullptr;
}

// Seconds between shots: 600 rounds a minute give 0.1. With no option or no rate the answer is 0,
// unlike the vehicle's FLT_MAX.
float SimGun::GetShotInterval() const {
    const SelectiveOption* option = GetFireOption();
    return option && option->mRateOfFire > 0
               ? 1.0f / (static_cast<float>(option->mRateOfFire) * (1.0f / 60.0f))
               : 0.0f;
}

// The message carries the name, gun index, position, facing and level id, in that order. They are
// checked together before the gun data, level or placing is stored, so a refused set-up leaves
// only the name behind.
void SimGun::Initialize(KvObject* data) {
    static const char* const kOrigin = "SimGun::Initialize";
    const auto* init = dynamic_cast<const KvGameMessage*>(data);
    if (!KvHasParams(
            init,
            {kClassId_KvStr, kClassId_KvUShort, kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvUShort},
            kOrigin)) {
        KvLog("SimGun: object id ", GetId(), " has no set-up, it stays out of the world");
        return;
    }
    KvSimController::mName = KvString(init->GetParam(0)->GetStr() ? init->GetParam(0)->GetStr() : "");
    const uint16_t index = init->GetParam(1)->GetUShort();
    const float* position = init->GetParam(2)->GetFloat3();
    const float* facing = init->GetParam(3)->GetFloat3();
    const uint16_t levelId = init->GetParam(4)->GetUShort();
    const GunFile* gun = gIOruDataMgr->GetGun(index);
    KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelById(levelId) : nullptr;
    KvVector3 forward = GunFiniteVector(facing) ? KvVector3(facing[0], facing[1], facing[2]) : KvVector3();
    // The facing is divided by its length further down, so one that is nearly zero is refused
    // here.
    if (!gun || !level || !GunFiniteVector(position) || forward.Length() < 1e-6f) {
        KvLog("SimGun: gun ", KvSimController::mName, " with gun index ", static_cast<int32_t>(index),
              " on level ", static_cast<int32_t>(levelId),
              " has no gun data, level or placing, it stays out of the world");
        return;
    }
    mGunData = gun;
    mGunIndex = index;
    mFirearm.SetItemId(index);
    mFirearm.SetMagazineCount(kGunMagazines);
    mLevelId = levelId;
    mLevel = level;
    if (!LoadGunModel(level->mRoom)) {
        // The gun stands and fires all the same; only nothing shows it.
        KvLog("SimGun: Could not initialize models for gun index ", static_cast<int32_t>(index));
    }
    // The facing may come in with another length, (0, 3, 0) becoming (0, 1, 0). The angle tests
    // and ComputeBaseHeading need a unit vector.
    mFacing = forward * (1.0f / forward.Length());
    // The order of these calls matters. The manning point and the gun node need the world placing,
    // and FindSplitPlane needs the muzzle point that UpdateGunNode works out.
    PlaceNode(KvVector3(position[0], position[1], position[2]), KvQuaternion(kGunForward, mFacing));
    ComputeManningPosition();
    ComputeBaseHeading();
    UpdateGunNode();
    FindSplitPlane();
    if (mSound) {
        mSound->MoveTo(GetWorldPosition(), mRoom ? mRoom->mId : kSoundRoomNone);
    }
    // Copied once the live state is complete, so the committed and target states start out equal
    // to it and a following machine has nothing to catch up with.
    mCommittedState.CopyFrom(mLiveState);
    mTargetState.CopyFrom(mLiveState);
}

// Can run again: an existing world object, sound and model are kept. The rooms and the sound are
// set up before the model is loaded, so they are in place even when it returns false.
bool SimGun::LoadGunModel(KvSimRoom* room) {
    if (!mWorldObject) {
        mWorldObject = GetWorldInterface().CreateWorldObject();
        if (mWorldObject) {
            mWorldObject->SetMode(kGunObjectMode);
            mWorldObject->SetName(KvSimController::mName);
        }
    }
    SetRoom(room);
    mEyeRoom = room;
    mMuzzleRoom = room;
    if (!mSound) {
        mSound = gIOruSoundMgr->CreateSound3D(true);
    }
    const KvString file = mGunData ? KvString(mGunData->mModelFileName) : KvString("");
    IKvNode* model = mSceneNode ? mSceneNode : gIOruDisplayMgr->LoadPobModel(file);
    if (!model) {
        KvLog("SimGun: Couldn't load gun ", file);
        return false;
    }
    mSceneNode = model;
    mSceneNode->SetDynamic(true);
    IKvNode* gunNode = model->FindNamedNode(KvString("<gun>"));
    // Without a node of its own for the gun, the whole model stands in for it. UpdateGunNode and
    // GunNodeFrame recognise this case by mGunNode being equal to mSceneNode.
    mGunNode = gunNode ? gunNode : model;
    KvQuaternion unused;
    if (!mGunNode->FindHelperPoint(KvString("MuzzleFlashPoint"), mMuzzlePoint, mMuzzleOrientation)) {
        KvLog("SimGun: Gun node ", KvSimController::mName, " has no muzzle flash helper point.\n");
        // Without the helper point, the muzzle is taken to be at the gun node's origin, unturned.
        mMuzzlePoint = KvVector3();
        mMuzzleOrientation = KvQuaternion();
    }
    if (!mGunNode->FindHelperPoint(KvString("CameraPoint"), mCameraPoint, unused)) {
        KvLog("SimGun: Gun node ", KvSimController::mName, " has no camera offset helper point.\n");
        // The fallback camera point is 0.4 behind the node's origin, forward being +x, and 0.44
        // above it.
        mCameraPoint = KvVector3(-0.4f, 0.0f, 0.44f);
    }
    if (mWorldObject) {
        mWorldObject->Attach(model);
    }
    KvString line;
    const KvString key("collision2d=");
    mCollision2DKind = FindPropertyLine(key, model->GetPropertyText(), line, 0)
                           ? CollisionKindFromName(GetPropertyValue(key.Length(), line))
                           : kCollisionNone;
    BuildCollisionShape(model);
    return true;
}

// Builds the 2D shape from the model's bounding box, and collects the collision meshes whichever
// 2D kind applies. A model that gives no bounding box loses its 2D kind, so no shape is used that
// was not filled in.
void SimGun::BuildCollisionShape(IKvNode* model) {
    mParts.SetSize(0);
    KvBoundingBox box;
    if (mCollision2DKind == kCollisionNone || !model->GetBoundingBox(box)) {
        mCollision2DKind = kCollisionNone;
        CollectCollisionMeshes(model, false);
        return;
    }
    mBox = box;
    if (mCollision2DKind == kCollisionBox) {
        Part part;
        part.mNode = model;
        part.mBox = box;
        mParts.Add(part);
    } else {
        const KvVector3 size = box.mMax - box.mMin;
        // The radius is half the longer horizontal side: a box of 2 by 1 gives 1, which covers the
        // sides' middles but not the corners.
        mCylinder2DRadius = 0.5f * (size.x > size.y ? size.x : size.y);
        mCylinder2DHeight = size.z;
    }
    CollectCollisionMeshes(model, false);
}

// The world placing is stored in the gun as well as the node, so a gun whose model failed to load
// still has a position. The voxel links are renewed last, when the new placing is in force.
void SimGun::PlaceNode(const KvVector3& position, const KvQuaternion& orientation) {
    if (mSceneNode) {
        mSceneNode->SetLocalTransform(position, orientation, 1.0f);
    }
    mWorldPosition = position;
    mWorldOrientation = orientation;
    mWorldScale = 1.0f;
    MarkTransformDirty();
    RelinkToVoxels();
}

void SimGun::ComputeManningPosition() {
    // The search starts kManningOffset behind the gun and 2 units up, so that a floor somewhat
    // higher than the gun's origin is still found below the point.
    const KvVector3 raised = GetWorldPosition() - mFacing * kManningOffset + KvVector3(0.0f, 0.0f, 2.0f);
    mManningPosition = raised;
    const KvFloorTriangle* triangle = nullptr;
    float height = 0.0f;
    if (mLevel && mLevel->FindFloorBelow(raised, triangle, height)) {
        // Only the height is taken from the floor; x and y stay where the offset put them. If no
        // floor is found, the raised point remains as the manning position.
        mManningPosition.z = height;
        if (triangle && triangle->mSourceFace && triangle->mSourceFace->GetMaterial()) {
            mFloorMaterial = triangle->mSourceFace->GetMaterial();
        }
        return;
    }
    KvLog("SimGun: ", KvSimController::mName, ", Cannot find floor for human manning position <", raised.x,
          ", ", raised.y, ", ", raised.z, ">");
}

void SimGun::ComputeBaseHeading() {
    // acos covers only 0 to π, so a facing with negative y is mirrored into the other half: (0,
    // -1, 0) gives π/2 and then 3π/2. Rounding can push x just past 1, where acos has no result,
    // and the heading is then 0.
    const float a = std::acos(mFacing.x);
    mBaseHeading = std::isnan(a) ? 0.0f : a;
    if (mFacing.y < 0.0f) {
        mBaseHeading = kTwoPi - mBaseHeading;
    }
}

// Gives the world frame in which the muzzle and camera points are local. The position takes in the
// gun node's own offset when there is a separate node, while the rotation takes in the aim in
// either case. The points therefore follow the aim even on a model that is not turned.
void SimGun::GunNodeFrame(KvQuaternion& rotation, float& scale, KvVector3& position) {
    const KvQuaternion base = GetWorldOrientation();
    scale = GetWorldScale();
    position = GetWorldPosition();
    if (mGunNode && mGunNode != mSceneNode) {
        position = position + GunRotate(base, mGunNode->GetLocalPosition()) * scale;
    }
    QuaternionMultiply(rotation, base, mGunNodeOrientation);
}

// Brings everything derived from the live yaw and pitch up to date. Code that writes either angle,
// or places the gun anew, has to call this before it reads the muzzle or camera values.
void SimGun::UpdateGunNode() {
    mLiveState.UpdateDirection();
    const KvQuaternion yaw(kGunUp, mLiveState.mYaw);
    const KvQuaternion pitch(kGunPitchAxis, -mLiveState.mPitch);
    QuaternionMultiply(mGunNodeOrientation, yaw, pitch);
    // A model without its own gun node is not turned: its frame is the gun's placing.
    if (mGunNode && mGunNode != mSceneNode) {
        mGunNode->SetLocalTransform(mGunNode->GetLocalPosition(), mGunNodeOrientation,
                                    mGunNode->GetLocalScale());
    }
    MarkTransformDirty();
    KvQuaternion r;
    float s = 1.0f;
    KvVector3 p;
    GunNodeFrame(r, s, p);
    mMuzzleWorldPoint = GunRotate(r, mMuzzlePoint) * s + p;
    KvVector3 forward = GunRotate(r, kGunForward);
    const float lengthSquared = forward.LengthSquared();
    // The direction is made a unit vector because BarrelBlocked uses it as a step of length 1.
    mMuzzleDirection = lengthSquared > 0.0f ? forward * FastInvSqrt(lengthSquared) : kGunForward;
    mCameraWorldPoint = GunRotate(r, mCameraPoint) * s + p;
    mMuzzleRoom = mRoom;
    // Opposite signs mean that the barrel reaches through the portal: with the gun at 0.5 and the
    // muzzle at -0.2 the product is -0.1, and the muzzle belongs to the other room.
    if (mHasSplitPlane && GunPlaneValue(mSplitPlane, mMuzzleWorldPoint) * mGunSide < 0.0f) {
        mMuzzleRoom = mSplitRoom;
    }
}

// Looks for a portal between the gun's pivot and its muzzle, at the aim it has when called. The
// old result is cleared first, so an early return leaves no split.
void SimGun::FindSplitPlane() {
    mHasSplitPlane = 0;
    mSplitRoom = nullptr;
    KvQuaternion r;
    float s = 1.0f;
    KvVector3 p;
    GunNodeFrame(r, s, p);
    const KvVector3 d = mMuzzleWorldPoint - p;
    // A muzzle that coincides with the pivot gives no direction for the ray, and its length could
    // not be divided by.
    if (!mRoom || (std::fabs(d.x) <= 1e-6f && std::fabs(d.y) <= 1e-6f && std::fabs(d.z) <= 1e-6f)) {
        return;
    }
    const float length = d.Length();
    KvSimPortal* portal = nullptr;
    if (!mRoom->TestRay(KvRay(p, d * (1.0f / length)), length, portal) || !portal) {
        return;
    }
    // The portal joins two rooms and may list the gun's own as either, so the other one is picked.
    KvSimRoom* other = portal->mRoomA == mRoom ? portal->mRoomB : portal->mRoomA;
    if (!other) {
        return;
    }
    mHasSplitPlane = 1;
    mSplitRoom = other;
    mSplitPlane = portal->mPlane;
    mGunSide = GunPlaneValue(mSplitPlane, p);
    // The muzzle room was chosen before the plane was known, so the node is updated once more.
    UpdateGunNode();
}

// Casts a ray along the last unit of length up to the muzzle, so it reports something standing in
// the barrel and not something in front of it. A gun without a room is not blocked.
bool SimGun::BarrelBlocked() {
    if (!mRoom) {
        return false;
    }
    KvRayHitInfo hit;
    return mRoom->CastRay(KvRay(mMuzzleWorldPoint - mMuzzleDirection, mMuzzleDirection), hit, 1.0f, this,
                          kBarrelProbeMode, 1, 0);
}

// Takes a heading in the world and stores it relative to the base heading, clamped. The new yaw is
// tried out first, because BarrelBlocked tests the muzzle that UpdateGunNode derives; if it is
// blocked, the old yaw is restored and derived again.
void SimGun::SetYaw(float heading) {
    const float a = GunRelativeYaw(heading, mBaseHeading);
    const float previous = mLiveState.mYaw;
    mLiveState.mYaw = SimGunState::ClampYaw(a);
    UpdateGunNode();
    if (BarrelBlocked()) {
        mLiveState.mYaw = previous;
        UpdateGunNode();
    }
    // The circle is split into 48 steps of 7.5 degrees, and the update time is reset only when the
    // step changes, not at each small movement. A yaw of 0.3 gives 2.29, which is step 2.
    const auto step = static_cast<int8_t>(mLiveState.mYaw * (48.0f / kTwoPi));
    if (step != mYawStep) {
        mYawStep = step;
        ResetUpdateTime();
    }
}

// Works like SetYaw, but the pitch is used as given, with no base to subtract.
void SimGun::SetPitch(float pitch) {
    const float previous = mLiveState.mPitch;
    mLiveState.mPitch = SimGunState::ClampPitch(pitch);
    UpdateGunNode();
    if (BarrelBlocked()) {
        mLiveState.mPitch = previous;
        UpdateGunNode();
    }
    // Pitch steps are coarser, 40 degrees wide: 0.5 gives 0.72 and stays in step 0, 0.8 gives 1.15
    // and is step 1.
    const auto step = static_cast<int8_t>(mLiveState.mPitch * (9.0f / kTwoPi));
    if (step != mPitchStep) {
        mPitchStep = step;
        ResetUpdateTime();
    }
}

void SimGun::CommitAim() {
    mCommittedState.CopyFrom(mLiveState);
    // Under local authority no aim messages are followed, so the target is kept equal to the live
    // aim here.
    if (IsLocalAuthority()) {
        mTargetState.CopyFrom(mLiveState);
    }
}

// The person must be human, near enough and behind the gun, and the gun unmanned. The casts are
// there because GetPosition cannot be called on a const object.
bool SimGun::IsInManningRange(const OruSimController* human) const {
    if (!human || !human->IsHuman() || IsManned()) {
        return false;
    }
    auto* self = const_cast<SimGun*>(this);
    auto* other = const_cast<OruSimController*>(human);
    const KvVector3 g = self->GetPosition();
    const KvVector3 h = other->GetPosition();
    const KvVector3 d = h - g;
    if (d.LengthSquared() > kManningDistanceSquared) {
        return false;
    }
    // Measures how far the person stands from the line straight behind the gun: 0 is directly
    // behind, π directly in front. An angle equal to the limit still passes.
    const float back = AngleBetweenUnitVectors(mFacing * -1.0f, GunDirection(g, h));
    return !(back > kManningBackAngle);
}

// Adds to the range test that the person looks towards the gun.
bool SimGun::CanBeMannedBy(const OruSimController* human) const {
    if (!IsInManningRange(human)) {
        return false;
    }
    auto* self = const_cast<SimGun*>(this);
    auto* other = const_cast<OruSimController*>(human);
    const float facing = AngleBetweenUnitVectors(other->GetFacingDirection(),
                                                 GunDirection(other->GetPosition(), self->GetPosition()));
    return !(facing > kManningFacingAngle);
}

// The gun takes over the person's company and, in a local game, the owner too; in a network game
// the owner is the network slot. The activation state is 2 for a person whom the local player does
// not own, otherwise 1 or 0 by whether that person is active.
void SimGun::BeginManning(OruSimController* human) {
    if (!human) {
        return;
    }
    mManner = human;
    mMannerId = human->GetId();
    mCompanyIndex = human->GetCompanyIndex();
    const bool network = !gIOruNetworkMgr->IsLocalGame();
    SetOwner(network ? kNetworkOwnerSlot : human->GetOwner());
    if (human->GetOwner() != KvLocalPlayerSlot()) {
        SetActivationState(2);
    } else {
        SetActivationState(human->IsActive() ? 1 : 0);
    }
    KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
    replicate->AddBool(true);
    KvPostToLocalPlayer(replicate);
}

// Undoes BeginManning. Outside a network game, ownership returns to the holder of the server
// group, and the activation state depends on whether this machine holds that group. The held
// trigger is cleared only under local authority.
void SimGun::EndManning() {
    StopFireEffects();
    if (IsLocalAuthority()) {
        mLiveState.mTriggerHeld = 0;
    }
    mManner = nullptr;
    mMannerId = kUnmanned;
    mCompanyIndex = -1;
    const bool network = !gIOruNetworkMgr->IsLocalGame();
    SetOwner(network ? kNetworkOwnerSlot : KvGroupOwner(kGunServerGroup));
    SetActivationState(KvOwnsGroup(kGunServerGroup) ? 1 : 2);
    KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
    replicate->AddBool(true);
    KvPostToLocalPlayer(replicate);
}

void SimGun::HandleMessage336() {
    // Only the machine with authority over the person asks the server to let go of the gun, so the
    // other machines do not repeat the request. The manning fields are left as they are here.
    if (IsManned() && mManner && mManner->IsLocalAuthority() && gKvGameMessageMgr) {
        KvGameMessage* leave = KvGameMessage::Create(kMsgID_LeaveGun);
        leave->AddLong(mMannerId);
        leave->SetRecipientsMode1(kGunServerGroup);
        gKvGameMessageMgr->PostAndRelease(leave);
    }
    OruSimController::HandleMessage336();
}

// ---- messages ----

void SimGun::RegisterHandlers() {
    OruSimController::RegisterHandlers();
    RegisterObjectHandler<SimGun>(kMsgID_GunAim, this, &SimGun::HandleAimMessage);
    RegisterObjectHandler<SimGun>(kMsgID_ManGun, this, &SimGun::HandleManMessage);
    RegisterObjectHandler<SimGun>(kMsgID_GunHeatState, this, &SimGun::HandleHeatMessage);
}

void SimGun::UnregisterHandlers() {
    OruSimController::UnregisterHandlers();
    UnregisterObjectHandler(kMsgID_GunAim);
    UnregisterObjectHandler(kMsgID_ManGun);
    UnregisterObjectHandler(kMsgID_GunHeatState);
}

void SimGun::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_GunAim:
        HandleAimMessage(message);
        break;
    case kMsgID_ManGun:
        HandleManMessage(message);
        break;
    case kMsgID_GunHeatState:
        HandleHeatMessage(message);
        break;
    default:
        OruSimController::ProcessMessage(message);
        break;
    }
}

namespace {

// Manning and heat are the server's word.
bool GunFromServer(const KvGameMessage& message, const char* origin) {
    // A message raised on this machine passes without a look at its sender; one from the network
    // must come from the slot that holds the server group.
    if (!message.IsFromNetwork() || message.GetSender() == KvGroupOwner(kGunServerGroup)) {
        return true;
    }
    KvLog(origin, ": message ", static_cast<int32_t>(message.GetId()), " from slot ",
          static_cast<int32_t>(message.GetSender()), ", which is not the server, dropped");
    return false;
}

} // namespace

void SimGun::HandleAimMessage(KvGameMessage* message) {
    if (!message || IsLocalAuthority() || !IsStateSenderAllowed(*message)) {
        return;
    }
    // The stamp is kept so that an update which is accepted but does not move it can be told apart
    // below. Such a message must not count as an arrival, or it would shorten the average
    // interval.
    const float time = mTargetState.GetTimeStamp();
    if (!mTargetState.ApplyUpdate(*message, 1)) {
        KvLog("SimGun: damaged aim update for game object id ", GetId(), ", dropped");
        return;
    }
    if (mTargetState.GetTimeStamp() == time) {
        return;
    }
    // The arrival is recorded first, because ComputeAimRates divides by the average interval it
    // produces.
    RecordAimUpdateTime(GunNow());
    ComputeAimRates();
}

// Ignored while the gun is manned, so a second person cannot replace the first. It stores only the
// id and posts the mount message; the pointer to the person is set in BeginManning.
void SimGun::HandleManMessage(KvGameMessage* message) {
    static const char* const kOrigin = "SimGun::HandleManMessage";
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong}, kOrigin) ||
        !GunFromServer(*message, kOrigin)) {
        return;
    }
    if (IsManned()) {
        return;
    }
    mMannerId = message->GetParam(1)->GetLong();
    if (gKvGameMessageMgr) {
        KvGameMessage* mount = KvGameMessage::Create(kMsgID_MountGun);
        mount->AddLong(mMannerId);
        mount->AddLong(GetId());
        mount->SetRecipientsMode0(kGunServerGroup);
        gKvGameMessageMgr->PostAndRelease(mount);
    }
    // Yaw is relative to the base heading, so zero turns the gun back to the way it was placed.
    mLiveState.mYaw = 0.0f;
    mLiveState.mPitch = 0.0f;
    UpdateGunNode();
    if (IsLocalAuthority()) {
        ResetUpdateTime();
    }
}

void SimGun::HandleHeatMessage(KvGameMessage* message) {
    static const char* const kOrigin = "SimGun::HandleHeatMessage";
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvUChar}, kOrigin) ||
        !GunFromServer(*message, kOrigin)) {
        return;
    }
    const uint8_t state = message->GetParam(1)->GetUChar();
    // The state arrives as a plain byte, so values beyond the last known state are dropped before
    // SetHeatState sees them.
    if (state > kHeatOverheated) {
        KvLog(kOrigin, ": heat state ", static_cast<int32_t>(state), " for game object id ", GetId(),
              ", dropped");
        return;
    }
    SetHeatState(state);
}

// ---- following the aim of another machine ----

void SimGun::RecordAimUpdateTime(float now) {
    // After a long silence the old times would make the average far too large. The history is
    // rewritten as if updates had come at the default interval up to now.
    if (now - mAimTimes[kAimHistory - 1] >= kAimHistoryAge) {
        for (int32_t i = 0; i < kAimHistory; ++i) {
            mAimTimes[kAimHistory - 1 - i] = now - static_cast<float>(i) * kDefaultAimInterval;
        }
    }
    for (int32_t i = 0; i + 1 < kAimHistory; ++i) {
        mAimTimes[i] = mAimTimes[i + 1];
    }
    mAimTimes[kAimHistory - 1] = now;
    // The factor is one fifteenth: a span of 1.5 s from the oldest entry to now gives an average
    // of 0.1 s. A clock that stepped back makes the span negative, and the default interval is
    // used instead.
    mAverageInterval = (now - mAimTimes[0]) * 0.06666667f;
    if (mAverageInterval < 0.0f) {
        mAverageInterval = kDefaultAimInterval;
    }
    // Lets FollowAim snap again if the next update does not come by the expected time.
    mSnapped = 0;
    mExpectedAimTime = now + mAverageInterval;
}

void SimGun::ComputeAimRates() {
    // Written so that zero and NaN are caught along with negative values, none of which can be
    // divided by.
    if (!(mAverageInterval > 0.0f)) {
        mLiveState.ClearRates();
        return;
    }
    // The rate is chosen to reach the target when the next update is expected: from 0.2 to 0.5
    // with an interval of 0.1 s it is 3 radians a second.
    mLiveState.mYawRate = (mTargetState.mYaw - mLiveState.mYaw) / mAverageInterval;
    mLiveState.mPitchRate = (mTargetState.mPitch - mLiveState.mPitch) / mAverageInterval;
}

void SimGun::FollowAim(float now) {
    // When the next update is overdue, the live aim jumps to the last known target and stops
    // there, so it does not run on past it. The flag makes this happen once per received update.
    if (now > mExpectedAimTime && !mSnapped) {
        mSnapped = 1;
        mLiveState.ClearRates();
        mLiveState.mYaw = mTargetState.mYaw;
        mLiveState.mPitch = mTargetState.mPitch;
    }
    mLiveState.Advance(now);
    UpdateGunNode();
}

// Heat is updated on every machine, but the aim is followed only without local authority; with it,
// following would overwrite the angles set by SetYaw and SetPitch.
void SimGun::Update() {
    UpdateHeat();
    if (!IsLocalAuthority()) {
        FollowAim(GunNow());
    }
}
