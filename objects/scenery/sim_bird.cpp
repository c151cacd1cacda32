/*
 * Runs a bird through perching, flying, falling and lying dead. The owner of the server group
 * watches for humans, vehicles and passing shots and posts a take-flight message; the handler for
 * that message is what starts the flight. Destroy ends a perched bird on the spot, but turns a
 * flying one into a falling body whose speed is taken from its flight animation, and UpdateFall
 * then moves it until it lands. In flight only the animated node below the scene node moves, so
 * its position has to be worked out through the node chain. Write and Read carry this state in a
 * fixed order.
 */
#include "objects/scenery/sim_bird.h"

#include <cmath>
#include <cstring>

#include "foundation/containers/array.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "world/primitives/hit_info.h"
#include "world/render/world_interface.h"
#include "world/rooms/partition_group.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_contents.h"

namespace {

constexpr uint8_t kBirdServerGroup = 1;
constexpr float kBirdGravity = -9.8f;
constexpr float kBirdZeroLength = 1e-6f;
constexpr uint32_t kBirdSweepTypes = 0x30;
constexpr uint32_t kBirdSweepMode = 2;

float BirdGameTime() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float BirdFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

bool BirdFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Only the server frightens a bird: a peer's 453 would scatter every flock of the map.
bool BirdFromServer(const KvGameMessage* message) {
    // A local game or a message raised on this machine passes; one from the network must come from
    // the owner of the server group.
    if (gIOruNetworkMgr->IsLocalGame() || !message->IsFromNetwork() ||
        message->GetSender() == KvGroupOwner(kBirdServerGroup)) {
        return true;
    }
    KvLog("SimBird: message ", static_cast<int32_t>(message->GetId()), " from system ID ",
          static_cast<int32_t>(message->GetSender()), " refused, only the server sends it");
    return false;
}

void BirdReadVector(KvBinaryReader& in, KvVector3& v) {
    v.x = in.ReadF32();
    v.y = in.ReadF32();
    v.z = in.ReadF32();
}

void BirdWriteVector(KvBinaryWriter& out, const KvVector3& v) {
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    out.WriteF32(v.z);
}

} // namespace

// Cuts at the first dot, so "crow.anm" with "_fly.anm" gives "crow_fly.anm", and "a.b.anm" gives
// "a_fly.anm". Callers test the length, as an empty result means there is nothing to play.
KvString SimBird::AnimationName(const char* suffix) const {
    if (!mHasDestructionAnimation || !mDestructionAnimationFile.Chars()) {
        return KvString("");
    }
    const char* text = mDestructionAnimationFile.Chars();
    const char* dot = std::strchr(text, '.');
    if (!dot) {
        return KvString("");
    }
    KvString name = mDestructionAnimationFile.Left(static_cast<uint32_t>(dot - text));
    name += suffix;
    return name;
}

IKvNode* SimBird::FindAnimatedNode(IKvNode* node) {
    KvArray<IKvNode*> children(1);
    // A loop in a damaged model must not hold the bird for ever.
    for (int32_t depth = 0; node && depth < kAnimatedNodeDepth; ++depth) {
        children.SetSize(0);
        GetWorldInterface().GetNodeChildren(node, children);
        // The start node itself is not tested for animation, only those below it. A fork or a dead
        // end gives null, and GetFlightPosition then falls back to the bird's own position.
        if (children.GetCount() != 1 || !children[0]) {
            return nullptr;
        }
        node = children[0];
        if (node->IsAnimatedTransform()) {
            return node;
        }
    }
    return nullptr;
}

KvVector3 SimBird::GetFlightPosition() {
    if (!mAnimatedNode || !mSceneNode) {
        return GetWorldPosition();
    }
    // The chain from the animated node up to the scene node, applied from the top down.
    IKvNode* chain[kAnimatedNodeDepth];
    int32_t count = 0;
    // Stops below the scene node, whose own transform is already in the starting position,
    // orientation and scale. The count limit keeps the walk inside the array.
    for (IKvNode* n = mAnimatedNode; n && n != mSceneNode && count < kAnimatedNodeDepth;
         n = n->GetParentNode()) {
        chain[count++] = n;
    }
    KvVector3 position = GetWorldPosition();
    KvQuaternion orientation = GetWorldOrientation();
    float scale = mSceneNode->GetLocalScale();
    for (int32_t i = count - 1; i >= 0; --i) {
        KvVector3 turned;
        // Each offset is scaled and turned by the nodes above it; the node's own rotation and
        // scale are applied afterwards, for the nodes below. Under a scene scale of 2, a child at
        // (1, 0, 0) lies 2 units away.
        orientation.RotateVector(turned, chain[i]->GetLocalPosition() * scale);
        position = position + turned;
        orientation.MultiplyInPlace(chain[i]->GetLocalOrientation());
        scale *= chain[i]->GetLocalScale();
    }
    return position;
}

void SimBird::Initialize(KvObject* data) {
    SimDynamic::Initialize(data);
    // Kept so that ResetForMission can put the bird back on its perch after a flight or a fall.
    mHomePosition = GetPosition();
    mAnimatedNode = FindAnimatedNode(mSceneNode);
    if (mHasDestructionAnimation && mSceneNode) {
        PlayAnimationFile(mDestructionAnimationFile);
    }
    // Birds of one flock do not flap in step.
    const float phase = GetGlobalRandom().RangeFloat(0.0f, kIdlePhaseRange);
    // Moves the start into the past: at time 100 with a phase of 2.5, the animation counts as
    // begun at 97.5.
    mAnimationStartTime = mLastUnblockedTime = BirdGameTime() - phase;
    const KvString name = mSceneNode ? mSceneNode->GetName() : KvString("");
    // A tag in the model's name lets the bird go back to its idle animation once the flight
    // animation has ended; see Update.
    mIdleReset = name.Chars() && std::strstr(name.Chars(), "<idlereset>") ? 1 : 0;
}

void SimBird::ResetForMission() {
    SimDynamic::ResetForMission();
    mFlying = 0;
    mFalling = 0;
    mFallStartTime = 0.0f;
    mFallVelocity = KvVector3();
    PlaceAt(mHomePosition);
}

// Changes the position only, keeping the node's orientation and scale. The transform is marked
// dirty so that later reads do not use the old place.
void SimBird::PlaceAt(const KvVector3& position) {
    if (!mSceneNode) {
        return;
    }
    mSceneNode->SetLocalTransform(position, mSceneNode->GetLocalOrientation(), mSceneNode->GetLocalScale());
    MarkTransformDirty();
}

// Flying, falling and perched exclude each other, and flying is tested first. A bird without a
// room skips everything, the base update included.
void SimBird::Update() {
    if (!mRoom) {
        return;
    }
    if (mFlying) {
        // Without the idle reset tag, a bird that took off stays in the flying state after its
        // animation ends.
        if (mIdleReset && mCurrentState && !mCurrentState->IsAnimating() && mHasDestructionAnimation) {
            PlayAnimationFile(mDestructionAnimationFile);
            mFlying = 0;
        }
    } else if (mFalling) {
        UpdateFall();
    } else if (!IsDestroyed() && KvOwnsGroup(kBirdServerGroup)) {
        CheckForIntruders();
    }
    SimDynamic::Update();
}

// Does not set mFlying itself; the state changes in TakeFlight when the message is handled. The
// reference is dropped even if there is no manager to post to.
void SimBird::PostTakeFlight() {
    KvGameMessage* flight = KvGameMessage::Create(kMsgID_BirdTakeFlight);
    flight->AddLong(GetId());
    flight->SetRecipientsMode1(kBirdServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kBirdServerGroup, flight, 0);
    }
    flight->RemoveRef();
}

void SimBird::CheckForIntruders() {
    if (!mRoom || !mRoom->mPartition) {
        return;
    }
    const KvVector3 at = GetPosition();
    gKvVoxelQueryStamps.Next();
    const uint32_t stamp = gKvVoxelQueryStamps.mControllers;
    // The bird stamps itself first so that it is not found as its own intruder. Others are stamped
    // when met, so one linked in several voxels is examined once per query.
    mQueryStamp = stamp;
    for (KvVoxelIterator it = mRoom->mPartition->IterateSphere(at, std::sqrt(kAlarmRadius2)); it.Current();
         it.Advance()) {
        for (KvVoxelControllerLink* link = it.Current()->mControllers.mFirst; link;
             link = link->mNextOfVoxel) {
            KvVoxelOccupant* occupant = link->mController;
            if (!occupant || occupant->mQueryStamp == stamp) {
                continue;
            }
            occupant->mQueryStamp = stamp;
            auto* other = dynamic_cast<OruSimController*>(occupant);
            if (!other || !(other->IsHuman() || other->IsVehicle())) {
                continue;
            }
            // The voxels only narrow the search, so the true distance is checked too: 36 is the
            // square of a 6-unit radius. One intruder is enough, and the search ends there.
            if ((other->GetWorldPosition() - at).LengthSquared() <= kAlarmRadius2) {
                PostTakeFlight();
                return;
            }
        }
    }
}

// Tests the shot's line against the alarm sphere around the bird. It acts only on the server
// group's owner and only for a live, perched bird.
void SimBird::OnShotNear(const KvVector3& origin, const KvVector3& direction, float range) {
    if (!KvOwnsGroup(kBirdServerGroup) || IsDestroyed() || mFlying || mFalling) {
        return;
    }
    const KvVector3 c = origin - GetPosition();
    const float c2 = c.LengthSquared();
    // The shot must reach farther than the bird's centre is away: a range of 10 is ignored at
    // distance 12, although the sphere begins at 6.
    if (range * range <= c2) {
        return;
    }
    const float inside = c2 - kAlarmRadius2;
    // A shot fired from inside the sphere alarms the bird whatever its direction.
    if (inside <= 0.0f) {
        PostTakeFlight();
        return;
    }
    const float b = 2.0f * KvVector3::Dot(c, direction);
    // Here the origin is outside the sphere, so a shot going away or sideways cannot enter it.
    if (b >= 0.0f) {
        return;
    }
    // This is the discriminant of the line and sphere equation; the direction need not have unit
    // length. From (10, 0, 0) along (-1, 0, 0) to a bird at the origin, b is -20 and inside is 64,
    // so 400 >= 256 and it flies. From (10, 8, 0), inside is 128 and 400 < 512, a miss.
    if (b * b >= 4.0f * direction.LengthSquared() * inside) {
        PostTakeFlight();
    }
}

void SimBird::ProcessMessage(KvGameMessage* message) {
    if (message && message->GetId() == kMsgID_BirdTakeFlight) {
        HandleTakeFlight(message);
        return;
    }
    SimDynamic::ProcessMessage(message);
}

void SimBird::HandleTakeFlight(KvGameMessage* message) {
    // The parameters are checked before the sender, and a message failing either test leaves the
    // bird perched.
    if (!KvHasParams(message, {kClassId_KvLong}, "SimBird::ProcessMessage") || !BirdFromServer(message)) {
        return;
    }
    TakeFlight();
}

// A bird with a destroyed model uses that as its flight model; otherwise it plays the "_fly.anm"
// animation on the model it has. With neither, it stays perched.
void SimBird::TakeFlight() {
    // A dead bird stays where it fell.
    if (IsDestroyed() || !mSceneNode) {
        return;
    }
    if (mDestroyedModel) {
        mFlying = 1;
        SetAnimating(false, true);
        SwitchToDestroyedModel();
        // The flight model has its own animated node.
        mAnimatedNode = FindAnimatedNode(mSceneNode);
        // Zeroed first, so that a tree without an animation leaves the length at 0 and nothing is
        // started.
        mAnimationLength = 0.0f;
        gIOruDisplayMgr->GetTreeAnimationLength(mSceneNode, mAnimationLength);
        if (mAnimationLength > 0.0f) {
            SetAnimating(true, false);
        }
        // Effects are set up after the switch, because they must belong to the new model's nodes.
        gIOruEffectsMgr->AssignOwnerIds(mSceneNode);
        gIOruEffectsMgr->RegisterOwnerTree(mSceneNode);
        gIOruEffectsMgr->StartModelAnimations(mSceneNode);
        gIOruEffectsMgr->SetUpNodeEffects(mSceneNode, CurrentRenderRoom(), 0, 1, nullptr);
    } else if (mHasDestructionAnimation) {
        mFlying = 1;
        const KvString fly = AnimationName("_fly.anm");
        if (fly.Length() > 0) {
            PlayAnimationFile(fly);
        }
    }
}

void SimBird::Destroy(uint8_t flags, const KvVector3& a, const KvVector3& b, const KvVector3& c) {
    (void)flags, (void)a, (void)b, (void)c;
    if (IsDestroyed() || !mSceneNode) {
        return;
    }
    // Set at once, so that a second hit returns at the top. Update also stops looking for
    // intruders from here on.
    mDestroyed = 1;
    gIOruEffectsMgr->ReleaseTreeInstances(mSceneNode, CurrentRenderRoom());
    gIOruEffectsMgr->SetUpNodeEffects(mSceneNode, CurrentRenderRoom(), 0, 1, "[d]");
    const float now = BirdGameTime();
    if (mFlying) {
        mFlying = 0;
        mFalling = 1;
        mFallStartTime = now;
        MarkTransformDirty();
        mLastFallPosition = GetFlightPosition();
        const float elapsed = now - mAnimationStartTime;
        // Limits the window to the time since take-off: 3 seconds in, e1 is 2 and the span is 1;
        // 0.4 seconds in, e1 is 0 and the span is 0.4.
        const float e1 = elapsed - kShotVelocityWindow > 0.0f ? elapsed - kShotVelocityWindow : 0.0f;
        // The flight pose a second back (or at take-off) gives the speed the bird falls with.
        SetAnimationTime(now - kShotVelocityWindow);
        // Needed after the change of animation time, so that the second GetFlightPosition reads
        // the earlier pose and not the one just measured.
        MarkTransformDirty();
        const KvVector3 before = GetFlightPosition();
        const KvVector3 moved = mLastFallPosition - before;
        const float span = elapsed - e1;
        // A move of 2 units over 0.4 seconds gives 5 units per second. The span test avoids a
        // division by zero, and a bird that hardly moved drops straight down.
        mFallVelocity = moved.Length() > kBirdZeroLength && span > 0.0f ? moved * (1.0f / span) : KvVector3();
        SetAnimating(false, true);
        // The flight moved only the animated node, so the scene node is brought to where the bird
        // was seen before the fall begins.
        PlaceAt(mLastFallPosition);
        const KvString falling = AnimationName("_falling.anm");
        if (falling.Length() > 0) {
            PlayAnimationFile(falling);
        }
        // Returns with the collision kinds still set; a falling bird loses them in UpdateFall when
        // it lands.
        return;
    }
    SetAnimating(false, true);
    const KvString dying = AnimationName("_dying.anm");
    if (dying.Length() > 0) {
        PlayAnimationFile(dying);
    }
    mCollision2DKind = kCollisionNone;
    mCollision3DKind = kCollisionNone;
}

void SimBird::UpdateFall() {
    const float dt = BirdFrameTime();
    const KvVector3 p = GetPosition();
    // Speed is updated before position: from rest with a frame of 0.1, the speed becomes -0.98 and
    // the bird drops 0.098 in that frame.
    mFallVelocity.z += kBirdGravity * dt;
    KvVector3 next = p + mFallVelocity * dt;
    // Infinite or NaN positions must not reach the scene node or the sweep, so the bird keeps its
    // last place and stops falling.
    if (!BirdFinite(next)) {
        KvLog("SimBird: the fall of [", KvSimController::mName, "] left the numbers, it lands where it is");
        next = p;
        mFalling = 0;
    }
    KvHitInfo hit;
    if (mRoom && mFalling &&
        mRoom->SweepSphere(mLastFallPosition, next, kFallSweepRadius, hit, this, kBirdSweepTypes,
                           kBirdSweepMode, 0)) {
        const KvString dying = AnimationName("_dying.anm");
        if (dying.Length() > 0) {
            PlayAnimationFile(dying);
        }
        next = hit.mPoint;
        mCollision2DKind = kCollisionNone;
        mCollision3DKind = kCollisionNone;
        mFalling = 0;
    }
    // The room changes only if the one reported by the sweep really contains the new position.
    if (hit.mRoom && hit.mRoom != mRoom && hit.mRoom->ContainsPoint(next)) {
        SetRoom(hit.mRoom);
        mEyeRoom = hit.mRoom;
    }
    PlaceAt(next);
    mLastFallPosition = next;
    // After a landing this returns early, since the 3D collision kind has just been cleared.
    RelinkToVoxels();
}

// Takes the old links away before linking at the new position, so that an empty list afterwards
// means no voxel holds the bird.
void SimBird::RelinkToVoxels() {
    if (!mRoom || mCollision3DKind == kCollisionNone) {
        return;
    }
    UnlinkFromVoxels();
    mRoom->LinkController(this);
    if (mVoxelLinks.IsEmpty()) {
        // Flown out of the map: nothing can reach it any more.
        KvGameMessage* retire = KvGameMessage::Create(kMsgID_RemoveFromWorld);
        retire->AddLong(GetId());
        retire->SetRecipientsMode0(kBirdServerGroup);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(retire, 0);
        }
        retire->RemoveRef();
    }
}

void SimBird::RegisterHandlers() {
    SimDynamic::RegisterHandlers();
    RegisterObjectHandler<SimBird>(kMsgID_BirdTakeFlight, this, &SimBird::ProcessMessage);
}

void SimBird::UnregisterHandlers() {
    UnregisterObjectHandler(kMsgID_BirdTakeFlight);
    SimDynamic::UnregisterHandlers();
}

// The bird's own fields come before the base record, and Read must take them in exactly this
// order. The cast is needed because GetPosition is not const.
void SimBird::Write(KvBinaryWriter& out) const {
    out.WriteU8(mFlying);
    out.WriteU8(mFalling);
    out.WriteF32(mFallStartTime);
    BirdWriteVector(out, mFallVelocity);
    BirdWriteVector(out, mLastFallPosition);
    BirdWriteVector(out, const_cast<SimBird*>(this)->GetPosition());
    SimDynamic::Write(out);
}

void SimBird::Read(KvBinaryReader& in) {
    // Everything is read into locals and checked first, so a damaged record leaves the bird's own
    // fields as they were.
    const uint8_t flying = in.ReadU8();
    const uint8_t falling = in.ReadU8();
    const float start = in.ReadF32();
    KvVector3 velocity, last, position;
    BirdReadVector(in, velocity);
    BirdReadVector(in, last);
    BirdReadVector(in, position);
    if (!in.Ok()) {
        KvLog("SimBird: damaged record in [", in.Source(), "] at offset ",
              static_cast<uint32_t>(in.Position()), ": the bird's fields end early");
        return;
    }
    if (!std::isfinite(start) || !BirdFinite(velocity) || !BirdFinite(last) || !BirdFinite(position)) {
        KvLog("SimBird: damaged record in [", in.Source(), "] at offset ",
              static_cast<uint32_t>(in.Position()), ": a bird's value is not a number");
        // A bad number does not stop the reader by itself, so the stream is marked failed to let
        // the caller notice.
        in.SetFailed();
        return;
    }
    // Any nonzero byte counts as true and is stored as 1.
    mFlying = flying ? 1 : 0;
    mFalling = falling ? 1 : 0;
    mFallStartTime = start;
    mFallVelocity = velocity;
    mLastFallPosition = last;
    PlaceAt(position);
    SimDynamic::Read(in);
    // Looked up after the base record is read, so that it matches the scene node the bird has by
    // then.
    mAnimatedNode = FindAnimatedNode(mSceneNode);
}
