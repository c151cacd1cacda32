/*
 * Saves and restores a dynamic object's state, hit points, destruction, animation, room and
 * collision kinds. The record has no field names, so Read must take the values in exactly the
 * order Write puts them out, including the parts that depend on a flag or on having a parent. Read
 * works block by block: it takes a group of values, checks the stream and the ranges, and then
 * applies them. A damaged record stops it with a log line and leaves earlier blocks applied, while
 * a missing room, level or animation is only logged.
 */
#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "objects/scenery/sim_dynamic.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

void DynamicSaveDamaged(const KvBinaryReader& in, const char* what) {
    KvLog("SimDynamic: damaged record in [", in.Source(), "] at offset ",
          static_cast<uint32_t>(in.Position()), ": ", what);
}

} // namespace

SimDynamicState* SimDynamic::CreateState() const {
    return new SimDynamicState();
}

// Both states are made together, so testing the current one is enough. Read needs them before it
// can fill them.
void SimDynamic::EnsureStates() {
    if (!mCurrentState) {
        mCurrentState.reset(CreateState());
        mPreviousState.reset(CreateState());
    }
}

void SimDynamic::Write(KvBinaryWriter& out) const {
    OruSimController::Write(out);
    out.WriteU8(mFirstUpdatePending);
    // An object that never set up still writes two fresh states, so the record keeps its shape.
    const std::unique_ptr<SimDynamicState> fresh(mCurrentState ? nullptr : CreateState());
    (mCurrentState ? *mCurrentState : *fresh).Write(out);
    (mPreviousState ? *mPreviousState : *fresh).Write(out);
    out.WriteF32(mHitPoints);
    out.WriteU8(mDestroyed);
    out.WriteF32(mAnimationStartTime);
    out.WriteF32(mLastUnblockedTime);
    out.WriteF32(mPausedTime);
    out.WriteF32(mBlockedTime);
    out.WriteU8(mReversed);
    WriteKvString(out, mCurrentAnimationFile);
    gIOruDisplayMgr->WriteNodeAnimationState(out, mSceneNode);
    // This byte tells Read whether the two names follow; without it an object in no room would
    // shift everything after it.
    out.WriteU8(mRoom ? 1 : 0);
    if (mRoom) {
        WriteKvString(out, mRoom->GetSourceName());
        // No level reads back as no level.
        WriteKvString(out, mLevel ? mLevel->mName : KvString(""));
    }
    out.WriteU32(static_cast<uint32_t>(mCollision2DKind));
    out.WriteU32(static_cast<uint32_t>(mCollision3DKind));
    // Read makes the same test, so the object must have its parent again, or still have none,
    // before it is read.
    if (!mParentController) {
        gIOruEffectsMgr->WriteNodeEffectState(out, mSceneNode);
    }
}

void SimDynamic::Read(KvBinaryReader& in) {
    OruSimController::Read(in);
    EnsureStates();
    const uint8_t firstUpdate = in.ReadU8();
    mCurrentState->Read(in);
    mPreviousState->Read(in);
    const float hitPoints = in.ReadF32();
    const uint8_t destroyed = in.ReadU8();
    if (!in.Ok()) {
        DynamicSaveDamaged(in, "the record ends early");
        return;
    }
    // Comparisons with NaN are false, so an object with such hit points would never reach the
    // destroy test.
    if (!std::isfinite(hitPoints)) {
        DynamicSaveDamaged(in, "the hit points are not a number");
        // The stream itself was long enough, so the failure is set by hand for the caller to see.
        in.SetFailed();
        return;
    }
    mFirstUpdatePending = firstUpdate ? 1 : 0;
    mHitPoints = hitPoints;
    const bool wasDestroyed = mDestroyed != 0;
    mDestroyed = destroyed ? 1 : 0;
    // Acts only on the change from intact to destroyed. The result is restored without debris,
    // sounds, messages or a script call, which belong to the moment of destruction.
    if (mDestroyed && !wasDestroyed) {
        DetachFromPortals();
        if (mDestroyedModel && mSceneNode && mSceneNode != mDestroyedModel) {
            SwitchToDestroyedModel();
        } else if (!mDestroyedModel && !mHasDestructionAnimation && mSceneNode) {
            mSceneNode->SetHidden(true);
        }
    }

    // In the order written: start, last unblocked, paused, blocked.
    float times[4];
    for (float& t : times) {
        t = in.ReadF32();
    }
    const uint8_t reversed = in.ReadU8();
    KvString file;
    ReadKvString(in, file);
    if (!in.Ok()) {
        DynamicSaveDamaged(in, "the animation ends early");
        return;
    }
    for (const float t : times) {
        if (!std::isfinite(t)) {
            DynamicSaveDamaged(in, "an animation time is not a number");
            in.SetFailed();
            return;
        }
    }
    mReversed = reversed ? 1 : 0;
    if (!mSceneNode) {
        KvLog("SimDynamic: object id ", GetId(), " has no model node, its saved pose is not shown");
    }
    if (file.Length() > 0 && mSceneNode) {
        // Loading the file starts it anew; the saved times say where it was.
        if (!PlayAnimationFile(file)) {
            KvLog("SimDynamic: the saved animation [", file, "] of [", KvSimController::mName,
                  "] does not load, it stays as it was");
        }
    }
    // Must follow PlayAnimationFile, which starts the file anew and would otherwise replace the
    // saved times.
    mAnimationStartTime = times[0];
    mLastUnblockedTime = times[1];
    mPausedTime = times[2];
    mBlockedTime = times[3];
    gIOruDisplayMgr->ReadNodeAnimationState(in, mSceneNode);
    if (mCurrentState->IsAnimating() && mSceneNode) {
        mSceneNode->SetAnimationPlayback(true);
    }

    const uint8_t hasRoom = in.ReadU8();
    KvString roomName;
    KvString levelName;
    if (hasRoom) {
        ReadKvString(in, roomName);
        ReadKvString(in, levelName);
    }
    const uint32_t kind2D = in.ReadU32();
    const uint32_t kind3D = in.ReadU32();
    if (!in.Ok()) {
        DynamicSaveDamaged(in, "the room ends early");
        return;
    }
    // kCollisionNone is the highest value accepted, and the check comes before the cast to a
    // signed kind.
    if (kind2D > static_cast<uint32_t>(kCollisionNone) || kind3D > static_cast<uint32_t>(kCollisionNone)) {
        DynamicSaveDamaged(in, "a collision kind is unknown");
        in.SetFailed();
        return;
    }
    KvSimRoom* room = hasRoom && gKvSimScene ? gKvSimScene->FindRoom(roomName) : nullptr;
    if (hasRoom && !room) {
        KvLog("SimDynamic: the saved room [", roomName, "] of [", KvSimController::mName,
              "] is not in the scene, it stays in no room");
    }
    if (room) {
        SetRoom(room);
        mEyeRoom = room;
        // An empty saved name means the object was on no level, so only a name that is not found
        // is logged.
        mLevel = room->FindLevelByName(levelName);
        if (!mLevel && levelName.Length() > 0) {
            KvLog("SimDynamic: the saved level [", levelName, "] of [", KvSimController::mName,
                  "] is not in room [", roomName, "], it stays on no level");
        }
    } else {
        UnlinkFromVoxels();
        SetRoom(nullptr);
        mEyeRoom = nullptr;
        mLevel = nullptr;
    }
    // Set after any change of model, which reads its own kinds from the node, so that the saved
    // ones win. The shapes are then built from them.
    mCollision2DKind = static_cast<int32_t>(kind2D);
    mCollision3DKind = static_cast<int32_t>(kind3D);
    BuildCollisionShapes();
    if (!mParentController) {
        gIOruEffectsMgr->ReadNodeEffectState(in, mSceneNode);
    }
    if (mSceneNode) {
        gIOruEffectsMgr->RegisterOwnerTree(mSceneNode);
    }
    // Marked before relinking, so the voxel links are made with the restored transform.
    MarkTransformDirty();
    if (mRoom) {
        RelinkToVoxels();
    }
}
