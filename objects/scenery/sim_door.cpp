/*
 * Swings a door by playing its scene animation forwards to open and backwards to shut. Close
 * shots, blasts and a long block go through PostOperate, whose message comes back to
 * HandleOperate; that and HandleClose lead to SwingTo, and Update then carries the swing on frame
 * by frame. The machine with authority writes the open and blocked flags and the hold time into
 * the state, while the others play the same swing and snap to those flags. Changes are found by
 * comparing the current state with the previous one, which Update overwrites as its last step.
 */
#include "objects/scenery/sim_door.h"

#include <cmath>

#include "data/files/explosion_data.h"
#include "data/files/gun_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "simulation/mission/portal_attachment.h"
#include "world/rooms/partition_group.h"
#include "world/rooms/voxel_contents.h"

namespace {

// Orders are posted only by this group's owner, and DoorFromServer takes network orders from that
// owner alone.
constexpr uint8_t kDoorServerGroup = 1;
// Seconds of unbroken blocking before the door turns back; a single clear frame starts the count
// again.
constexpr float kDoorBlockedReverseTime = 5.0f;

float DoorGameTime() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float DoorFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// Only the server moves a door: a peer's 457 would unlock any door, its 462 lock any.
bool DoorFromServer(const KvGameMessage* message) {
    // A local game has no peers, and a message raised on this machine never crossed the network,
    // so only the remaining ones have their sender checked.
    if (gIOruNetworkMgr->IsLocalGame() || !message->IsFromNetwork() ||
        message->GetSender() == KvGroupOwner(kDoorServerGroup)) {
        return true;
    }
    KvLog("SimDoor: message ", static_cast<int32_t>(message->GetId()), " from system ID ",
          static_cast<int32_t>(message->GetSender()), " refused, only the server sends it");
    return false;
}

} // namespace

// ---- the state ----

void SimDoorState::Read(KvBinaryReader& in) {
    // Everything is read into locals and stored only when the whole record came through, so a cut
    // stream leaves the state as it was. The hold time comes after the base fields, as Write puts
    // it.
    uint32_t word = 0;
    uint8_t flags = 0;
    ReadBase(in, word, flags);
    const float hold = in.ReadF32();
    if (!in.Ok()) {
        return;
    }
    mBaseWord = word;
    mFlags = flags;
    mHoldTime = hold;
}

void SimDoorState::Write(KvBinaryWriter& out) const {
    SimDynamicState::Write(out);
    out.WriteF32(mHoldTime);
}

// Takes the flags at `first` and the hold time right after them, the order AppendTo writes. Both
// are checked before either is stored, so a refused update leaves the two as they were.
bool SimDoorState::ApplyUpdate(const KvGameMessage& message, int32_t first) {
    uint8_t flags = 0;
    const KvObject* hold = message.GetParam(first + 1);
    if (!ReadFlagsParam(message, first, flags) || !hold || hold->GetTypedClassId() != kClassId_KvFloat ||
        !std::isfinite(hold->GetFloat())) {
        return false;
    }
    mFlags = flags;
    mHoldTime = hold->GetFloat();
    return KvGameObjectState::ApplyUpdate(message, first);
}

void SimDoorState::AppendTo(KvGameMessage* message) const {
    SimDynamicState::AppendTo(message);
    message->AddFloat(mHoldTime);
}

bool SimDoorState::UpdateFrom(const KvGameObjectState& other) {
    const auto* door = dynamic_cast<const SimDoorState*>(&other);
    if (!door || !SimDynamicState::UpdateFrom(other)) {
        return false;
    }
    mHoldTime = door->mHoldTime;
    return true;
}

// A state of another kind still passes on its base part; the hold time then keeps its old value.
void SimDoorState::CopyFrom(const SimDynamicState& other) {
    SimDynamicState::CopyFrom(other);
    if (const auto* door = dynamic_cast<const SimDoorState*>(&other)) {
        mHoldTime = door->mHoldTime;
    }
}

// ---- the door ----

bool SimDoor::IsDoorLocked() const {
    return DoorState() && DoorState()->Has(SimDoorState::kLocked);
}

void SimDoor::SetDoorAttributes(bool first, bool locked) {
    // Has to come first, because DoorState() is used below without a null check.
    EnsureStates();
    DoorState()->Set(SimDoorState::kMissionAttribute, first);
    DoorState()->Set(SimDoorState::kLocked, locked);
}

bool SimDoor::IsSwinging() const {
    return mCurrentState && mCurrentState->IsAnimating();
}

void SimDoor::Initialize(KvObject* data) {
    EnsureStates();
    SimDynamic::Initialize(data);
    mAutomatic = KvSimController::mName.Contains("<adoor>") ? 1 : 0;
}

void SimDoor::ResetForMission() {
    SimDynamic::ResetForMission();
    mOpen = 0;
    mSelfOperated = 0;
    // The reset took it out of its doorway; the map is not loaded again to put it back.
    if (mMapPlaced) {
        AttachToNearbyPortals(*this);
    }
}

void SimDoor::Write(KvBinaryWriter& out) const {
    SimDynamic::Write(out);
    out.WriteU8(mOpen);
}

void SimDoor::Read(KvBinaryReader& in) {
    SimDynamic::Read(in);
    // Stored only after a good read, and any value but zero counts as open, so mOpen stays 0 or 1.
    const uint8_t open = in.ReadU8();
    if (in.Ok()) {
        mOpen = open ? 1 : 0;
    }
}

// A message added here needs its matching line in UnregisterHandlers.
void SimDoor::RegisterHandlers() {
    SimDynamic::RegisterHandlers();
    RegisterObjectHandler<SimDoor>(kMsgID_OperateDoor, this, &SimDoor::HandleOperate);
    RegisterObjectHandler<SimDoor>(kMsgID_SetDoorLocked, this, &SimDoor::HandleSetLocked);
    RegisterObjectHandler<SimDoor>(kMsgID_CloseDoor, this, &SimDoor::HandleClose);
}

void SimDoor::UnregisterHandlers() {
    UnregisterObjectHandler(kMsgID_OperateDoor);
    UnregisterObjectHandler(kMsgID_SetDoorLocked);
    UnregisterObjectHandler(kMsgID_CloseDoor);
    SimDynamic::UnregisterHandlers();
}

// Sends the order as a message even on the server, so the door starts to move in HandleOperate and
// not here. Passing the door's own id as operator marks the swing as self-operated. The last
// RemoveRef gives up the reference held since Create, whether or not the message was posted.
void SimDoor::PostOperate(int32_t operatorId, bool open, uint8_t postFlag) {
    KvGameMessage* operate = KvGameMessage::Create(kMsgID_OperateDoor);
    operate->AddLong(GetId());
    operate->AddLong(operatorId);
    operate->AddBool(open);
    operate->SetRecipientsMode1(kDoorServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kDoorServerGroup, operate, postFlag);
    }
    operate->RemoveRef();
}

void SimDoor::HandleOperate(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong, kClassId_KvBool},
                     "SimDoor::HandleOperate") ||
        !DoorFromServer(message) || IsDead() || !DoorState()) {
        return;
    }
    SwingTo(message->GetParam(1)->GetLong(), message->GetParam(2)->GetBool());
}

void SimDoor::HandleClose(KvGameMessage* message) {
    // The third value must be present and a bool for the message to pass, though it is then
    // ignored.
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong, kClassId_KvBool}, "SimDoor::HandleClose") ||
        !DoorFromServer(message) || IsDead() || !DoorState()) {
        return;
    }
    SwingTo(message->GetParam(1)->GetLong(), false);
}

void SimDoor::SwingTo(int32_t operatorId, bool open) {
    // Remembered so that Update on a machine without authority also snaps when the animating flag
    // changes, not just the open flag.
    if (operatorId == GetId()) {
        mSelfOperated = 1;
    }
    // The lock is not consulted here: an order swings a locked door too, and unlocks it.
    DoorState()->Set(SimDoorState::kMissionAttribute | SimDoorState::kLocked, false);
    mReversed = open ? 0 : 1;
    if (IsSwinging()) {
        // The other way from the same pose: the time left becomes the time gone.
        const float now = DoorGameTime();
        // With a length of 2, a start at 10 and a turn at 10.5, 0.5 has been played; the start
        // moves to 9, so 1.5 counts as gone and 0.5 is left to run back. Time spent blocked is
        // taken out first, since the pose did not move during it.
        const float elapsed = now - mPausedTime - mAnimationStartTime;
        mAnimationStartTime = now - (mAnimationLength - elapsed);
        mLastUnblockedTime = mAnimationStartTime;
        mPausedTime = 0.0f;
        mBlockedTime = 0.0f;
        return;
    }
    SetAnimating(true, true);
}

void SimDoor::HandleSetLocked(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong, kClassId_KvBool},
                     "SimDoor::HandleSetLocked") ||
        !DoorFromServer(message) || IsDead() || !DoorState()) {
        return;
    }
    // Only the flag changes, so a swing already under way runs on to its end.
    DoorState()->Set(SimDoorState::kLocked, message->GetParam(2)->GetBool());
}

void SimDoor::ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                           const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                           const KvVector3& direction, float& energy) {
    // A locked door takes no damage and uses up the shot's energy, so nothing is left to carry on
    // behind it.
    if (IsDoorLocked()) {
        energy = 0.0f;
        return;
    }
    SimDynamic::ApplyShotHit(shooter, gunId, part, distance, point, normal, muzzle, direction, energy);
    // The base call may have destroyed the door, so this is asked again after it. Written as a
    // negated less-than, the range test also turns away a distance that is not a number.
    if (IsDead() || IsSwinging() || mOpen || !(distance < kMultiProjectileRange)) {
        return;
    }
    // The id is checked before the cast to 16 bits, which would otherwise turn 65536 into gun 0.
    const GunFile* gun =
        gunId >= 0 && gunId <= 0xFFFF ? gIOruDataMgr->GetGun(static_cast<uint16_t>(gunId)) : nullptr;
    if (gun && gun->mProjectileCount > 1) {
        PostOperate(shooter ? shooter->GetId() : GetId(), true, 1);
    }
}

void SimDoor::ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode,
                               bool direct, bool directional, bool frontSide, bool inZone,
                               const KvPlane* planes, float distance, const KvVector3& origin,
                               const KvVector3& direction, bool first) {
    if (data.mStunOnly || IsDoorLocked()) {
        return;
    }
    SimDynamic::ApplyBlastDamage(source, data, hitCode, direct, directional, frontSide, inZone, planes,
                                 distance, origin, direction, first);
    // Only a door that is shut and at rest is blown open; an order during a swing would turn it
    // round.
    if (!IsDead() && !IsSwinging() && !mOpen) {
        PostOperate(GetId(), true, 1);
    }
}

void SimDoor::OnAnimatingChanged(bool on, bool playSounds) {
    // The previous state still holds the flags from the end of the last Update, so it tells
    // whether this call really starts or ends a swing.
    const bool wasSwinging = mPreviousState && mPreviousState->IsAnimating();
    if (on == wasSwinging) {
        if (mLoopingSound) {
            mLoopingSound->Stop();
        }
        return;
    }
    // Start sounds as it begins to open, stop sounds once it has closed.
    if (!playSounds || (on ? mReversed != 0 : mReversed == 0)) {
        return;
    }
    for (const SoundRecord& record : on ? mStartSounds : mStopSounds) {
        // Sounds from before the first Update are put aside, and that Update plays them through
        // FlushDeferredSounds.
        if (mFirstUpdatePending) {
            mPendingSounds.Add(&record);
        } else {
            PlaySoundRecord(record);
        }
    }
}

void SimDoor::Update() {
    SimDoorState* state = DoorState();
    SimDoorState* previous = PreviousDoorState();
    if (!state || !mSceneNode) {
        return;
    }
    if (mFirstUpdatePending) {
        FlushDeferredSounds();
    }
    const bool authority = IsLocalAuthority();
    if (state->IsAnimating()) {
        const float now = DoorGameTime();
        const float dt = DoorFrameTime();
        if (!authority && state->Has(SimDoorState::kBlocked)) {
            // Chosen so that the time played equals the server's hold time: with a start at 100, a
            // hold of 0.5 and a clock at 103, the pause becomes 2.5 and the pose stands at 100.5.
            mPausedTime = now - mAnimationStartTime - state->mHoldTime;
        }
        SetAnimationTime(now - mPausedTime);
        // The door is moved first and tested in its new pose. If someone is in the way it goes
        // back to the last clear pose, and the frame's time is added to the pause, so the next
        // frame tries the same small step again.
        if (IsBlocked()) {
            SetAnimationTime(mLastUnblockedTime);
            mPausedTime += dt;
            mBlockedTime += dt;
            const float elapsed = now - mPausedTime - mAnimationStartTime;
            // Done just on the first blocked frame, because the previous state carries the flag
            // from then on. ResetUpdateTime follows each change the other machines have to hear
            // of.
            if (authority && !previous->Has(SimDoorState::kBlocked)) {
                state->Set(SimDoorState::kBlocked, true);
                state->mHoldTime = elapsed;
                ResetUpdateTime();
            }
            if (authority && mBlockedTime >= kDoorBlockedReverseTime) {
                // Already counted for the way back, as SwingTo will count it: 0.5 played out of 2
                // becomes 1.5.
                state->mHoldTime = mAnimationLength - elapsed;
                ResetUpdateTime();
                // Asks for the opposite of the present direction: a closing door opens and an
                // opening one shuts. SwingTo clears mBlockedTime, which ends the asking.
                PostOperate(GetId(), mReversed != 0, 0);
            }
        } else {
            if (authority && previous->Has(SimDoorState::kBlocked)) {
                state->Set(SimDoorState::kBlocked, false);
                state->mHoldTime = 0.0f;
                ResetUpdateTime();
            }
            // The state was animating at the top of this branch, so finding it stopped means the
            // swing has just reached its end, and mReversed tells which end.
            if (!state->IsAnimating()) {
                mSelfOperated = 0;
                mOpen = mReversed ? 0 : 1;
                if (authority) {
                    state->Set(SimDoorState::kOpen, mOpen != 0);
                }
                if (mOpen) {
                    gIOruScriptMgr->DoorOpened(GetId());
                } else {
                    gIOruScriptMgr->DoorClosed(GetId());
                }
            }
            // The pose to return to when a later frame is blocked, kept as clock time less the
            // pauses.
            mLastUnblockedTime = now - mPausedTime;
            mBlockedTime = 0.0f;
        }
    }
    if (!authority) {
        // Without authority the server's flags win over the local swing, even one that has not
        // finished.
        const uint8_t changed = static_cast<uint8_t>(previous->mFlags ^ state->mFlags);
        if ((changed & SimDoorState::kOpen) || (mSelfOperated && (changed & SimDoorState::kAnimating))) {
            // Must be forwards before the pose is set, so that the end of the animation is the
            // open pose and its start the shut one.
            mReversed = 0;
            mSceneNode->SetAnimationPlayback(true);
            mOpen = state->Has(SimDoorState::kOpen) ? 1 : 0;
            SetAnimationTime(mOpen ? mAnimationStartTime + mAnimationLength : mAnimationStartTime);
            SetAnimating(false, false);
            mSelfOperated = 0;
        }
    }
    // Has to stay last: the checks above and OnAnimatingChanged find changes by what this copy
    // held before.
    previous->CopyFrom(*state);
}

bool SimDoor::IsBlocked() {
    gKvVoxelQueryStamps.Next();
    const uint32_t stamp = gKvVoxelQueryStamps.mControllers;
    // The door stamps itself as already seen, since it is listed in its own voxels too.
    mQueryStamp = stamp;
    for (KvVoxelControllerLink* own = mVoxelLinks.mFirst; own; own = own->mNextOfController) {
        for (KvVoxelControllerLink* link = own->mVoxel ? own->mVoxel->mControllers.mFirst : nullptr; link;
             link = link->mNextOfVoxel) {
            KvVoxelOccupant* occupant = link->mController;
            if (!occupant || occupant->mQueryStamp == stamp) {
                continue;
            }
            // Someone who shares several voxels with the door is therefore tested once per query.
            occupant->mQueryStamp = stamp;
            auto* other = dynamic_cast<OruSimController*>(occupant);
            // Vehicles and other objects do not hold a door up, nor does a human without 2D
            // collision.
            if (!other || !other->IsHuman() || other->mCollision2DKind == kCollisionNone) {
                continue;
            }
            KvVector3 at = other->GetWorldPosition();
            const ISimHuman* human = other->GetHuman();
            // Sweeping from the human's state position to the present one also catches someone who
            // crossed the door's path between the two; without a human interface the sweep shrinks
            // to a single point.
            const KvVector3 from = human ? human->GetStatePosition() : at;
            if (other->SweepAgainstController(*this, at, from, false)) {
                return true;
            }
        }
    }
    return false;
}
