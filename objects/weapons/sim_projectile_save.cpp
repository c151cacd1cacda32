// The projectile's save form and its return to the world from one.
#include <cmath>

#include "data/files/projectile_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "objects/state_params.h"
#include "objects/weapons/sim_projectile.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

// Read takes the fields in exactly this order, so a change here needs the same change there. The
// record goes out by file name, and its data id is looked up again on loading.
void SimProjectile::Write(KvBinaryWriter& out) const {
    OruSimController::Write(out);
    mCurrentState.Write(out);
    mPreviousState.Write(out);
    WriteKvString(out, mRecord ? KvString(mRecord->mFileName) : KvString(""));
    out.WriteF32(mLaunchTime);
    out.WriteI32(mLauncherId);
    out.WriteF32(mLastCheckTime);
    out.WriteU8(mTouching);
    WriteStateVector(out, mLastCheckPosition);
    WriteStateVector(out, mLastContactNormal);
    out.WriteF32(mSpareLaunchValue);
    out.WriteU16(mRoom ? mRoom->mId : SimProjectileState::kNoRoom);
    // The effects block carries no mark of its own. Read decides from the record's mType whether
    // it follows, so both conditions must stay the same.
    if (mRecord && mRecord->mType != 0) {
        gIOruEffectsMgr->WriteNodeEffectState(out, mSceneNode);
    }
}

void SimProjectile::Read(KvBinaryReader& in) {
    OruSimController::Read(in);
    if (!in.Ok()) {
        return;
    }
    // Everything is read into locals first, so a short stream or an unknown record leaves the
    // flight's own fields as they were. The controller's part has already been taken by then.
    SimProjectileState current;
    SimProjectileState previous;
    current.Read(in);
    previous.Read(in);
    KvString recordName;
    ReadKvString(in, recordName);
    const float launchTime = in.ReadF32();
    const int32_t launcher = in.ReadI32();
    const float checkTime = in.ReadF32();
    const uint8_t touching = in.ReadU8();
    const KvVector3 checkPosition = ReadStateVector(in);
    const KvVector3 contactNormal = ReadStateVector(in);
    const float spare = in.ReadF32();
    const uint16_t roomId = in.ReadU16();
    if (!in.Ok()) {
        in.ReportDamage("SimProjectile");
        return;
    }
    const ProjectileFile* record = gIOruDataMgr->GetProjectileByName(KvFileName(recordName).GetFileName());
    if (!record) {
        // Without its record neither the flight nor the length of what follows is known.
        KvLog("SimProjectile: saved projectile ", KvSimController::mName, " of the unknown record \"",
              recordName, "\", the saved game cannot be read on");
        in.SetFailed();
        return;
    }
    mRecord = record;
    mDataId = gIOruDataMgr->FindProjectileIndex(KvString(record->mFileName));
    mCurrentState.CopyFrom(current);
    mPreviousState.CopyFrom(previous);
    mLaunchTime = launchTime;
    mLauncherId = launcher;
    mLastCheckTime = checkTime;
    mTouching = touching != 0 ? 1 : 0;
    mLastCheckPosition = checkPosition;
    mLastContactNormal = contactNormal;
    mSpareLaunchValue = spare;

    // Null when no room was saved, no scene is loaded or the scene lacks that id; InitializeModels
    // is called with it all the same.
    KvSimRoom* room =
        gKvSimScene && roomId != SimProjectileState::kNoRoom ? gKvSimScene->FindRoomById(roomId) : nullptr;
    // A failure here does not end the read: the projectile stays out of the world, but the rest of
    // its bytes must still be taken from the stream.
    mInWorld = InitializeModels(room);
    if (!mInWorld) {
        KvLog("SimProjectile: Could not initialize models for projectile index ",
              static_cast<int32_t>(mDataId));
    }
    // The saved body holds a rotation matrix while the node is placed by quaternion. This follows
    // InitializeModels, which makes the node.
    KvQuaternion orientation;
    orientation.SetFromMatrix(mCurrentState.Current().mRotation);
    PlaceNode(mCurrentState.Current().mPosition, orientation);
    if (record->mType != 0) {
        // Called even when the models failed, or the next object in the stream would start reading
        // in the middle of this block.
        gIOruEffectsMgr->ReadNodeEffectState(in, mSceneNode);
        if (mSceneNode) {
            gIOruEffectsMgr->RegisterOwnerTree(mSceneNode);
        }
        if (mInWorld) {
            CreateFlightEffect();
        }
    }
}
