// The vehicle in a saved game: what it holds, and the model, turret, seats and room rebuilt from it.
#include <cmath>
#include <cstdio>

#include "data/files/vehicle_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_exception.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "objects/vehicles/sim_vehicle.h"
#include "simulation/mission/tagged_objects.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The room and level are looked for this far above the saved position.
constexpr float kVehicleLoadLift = 1.0f;

void WriteVehicleVector(KvBinaryWriter& out, const KvVector3& v) {
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    out.WriteF32(v.z);
}

KvVector3 ReadVehicleVector(KvBinaryReader& in) {
    KvVector3 v;
    v.x = in.ReadF32();
    v.y = in.ReadF32();
    v.z = in.ReadF32();
    return v;
}

// One infinite or undefined component is enough to refuse the vector.
bool VehicleSaveFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// Read takes the fields back in exactly this order, and nothing in the record names them, so a
// change here needs the same change there.
void SimVehicle::Write(KvBinaryWriter& out) const {
    OruSimController::Write(out);
    out.WriteU32(mCompanyVehicleIndex);
    out.WriteU8(mDerivedFlag1);
    out.WriteU8(mDerivedFlag2);
    WriteKvString(out, mVehicleFileName);
    out.WriteF32(mHitPoints);
    out.WriteF32(mArmour);
    mInventory.Write(out);
    out.WriteU32(static_cast<uint32_t>(mLights.GetCount()));
    for (IKvNode* light : mLights) {
        // A null light still writes a name, which keeps the number of names equal to the count
        // before them.
        WriteKvString(out, light ? light->GetName() : KvString(""));
    }
    // The record does not say whether there is a turret. Read goes by the turret that the rebuilt
    // model has, so both must agree for the fields after it to line up.
    if (mTurret) {
        mTurret->Write(out);
    }
    out.WriteU8(mAuxFlag);
    WriteVehicleVector(out, mAuxVector);
    WriteVehicleVector(out, mForward);
    mCurrentState.Write(out);
    mPreviousState.Write(out);
    WriteVehicleVector(out, mSceneNode ? mSceneNode->GetLocalPosition() : mWorldPosition);
    WriteFloat4(out, mSceneNode ? mSceneNode->GetLocalOrientation() : mWorldOrientation);
    out.WriteU8(mAnimationActive);
    // The name and start time are there only when the flag is set, and Read tests the flag in the
    // same way.
    if (mAnimationActive) {
        WriteKvString(out, mAnimationName);
        out.WriteF32(mAnimationStartTime);
    }
    // No seat count is written: Read loops over the seats of the rebuilt vehicle and needs as many
    // as there were here. The id follows only for a taken seat.
    for (const VehicleSeat& seat : mSeats) {
        out.WriteU8(seat.mOccupied);
        if (seat.mOccupied) {
            out.WriteU32(seat.mOccupantId);
        }
    }
    gIOruDisplayMgr->WriteNodeAnimationState(out, mSceneNode);
    gIOruEffectsMgr->WriteNodeEffectState(out, mSceneNode);
}

// Runs in stages: the plain fields and the inventory, then the models, then the parts that hang on
// the model, then the place in the world, and last the seats, animation and effects. Damage is
// logged and marked on the reader, while a missing model, room or level throws. Until the place
// has been read and checked, nothing is put into the world; a failure after that has to go through
// UndoLoadPlacement.
void SimVehicle::Read(KvBinaryReader& in) {
    const auto damaged = [&](const char* what) {
        KvLog("SimVehicle: ", KvSimController::mName, ": my saved record in ", in.Source(),
              " is damaged at offset ", static_cast<uint32_t>(in.Position()), ": ", what, "\n");
        in.SetFailed();
    };
    OruSimController::Read(in);
    const uint32_t companyVehicleIndex = in.ReadU32();
    const uint8_t flag1 = in.ReadU8();
    const uint8_t flag2 = in.ReadU8();
    KvString fileName;
    ReadKvString(in, fileName);
    const float hitPoints = in.ReadF32();
    const float armour = in.ReadF32();
    // Checked before the inventory reads on, and the values wait in locals, so a short record
    // leaves the vehicle's own fields as they were.
    if (!in.Ok()) {
        damaged("it ends before its inventory");
        return;
    }
    mInventory.Read(in);
    if (!in.Ok()) {
        damaged("its inventory");
        return;
    }
    mCompanyVehicleIndex = companyVehicleIndex;
    mDerivedFlag1 = flag1;
    mDerivedFlag2 = flag2;
    mVehicleFileName = fileName;
    mVehicleData = gIOruDataMgr->GetVehicleByName(fileName);
    // Must come before the lights, weapon effects, turret and seats, since they are looked up in
    // the model or sized by it.
    if (!InitializeModels()) {
        KvLog("SimVehicle: ", KvSimController::mName, ": Could not load my models\n");
        throw KvFileException();
    }
    // What the vehicle had suffered stands, whatever the model set-up gives a new one.
    mHitPoints = std::isfinite(hitPoints) ? hitPoints : mHitPoints;
    mArmour = std::isfinite(armour) ? armour : mArmour;

    const uint32_t lightCount = in.ReadU32();
    // Tested before the loop, so a damaged count cannot drive it.
    if (!in.CheckCount(lightCount, 4, kMaxLights)) {
        damaged("its light count is more than the record holds");
        return;
    }
    mLights.SetSize(0);
    for (uint32_t i = 0; i < lightCount && in.Ok(); ++i) {
        KvString name;
        ReadKvString(in, name);
        // The name has been read by now, so a light that the model lacks is dropped without
        // upsetting the names after it.
        if (IKvNode* light = mSceneNode ? mSceneNode->FindNamedNode(name) : nullptr) {
            mLights.Add(light);
        }
    }
    // Weapon effects are not in the record. They are rebuilt for each slot that holds an item and
    // has a helper point in the model, so slot 3 looks for "WeaponFX3". The limit of 100 slots
    // keeps the index within its one byte.
    mWeaponFx.SetSize(0);
    for (int32_t slot = 0; slot < mInventory.GetSlotCount() && slot < 100; ++slot) {
        VehicleWeaponFx fx;
        fx.mWeaponIndex = static_cast<uint8_t>(slot);
        char helper[24];
        std::snprintf(helper, sizeof(helper), "WeaponFX%d", slot);
        if (mInventory.GetItem(static_cast<int8_t>(slot)) && mSceneNode &&
            mSceneNode->FindHelperPoint(KvString(helper), fx.mPosition, fx.mOrientation)) {
            fx.mHelperNode = mSceneNode;
            mWeaponFx.Add(fx);
        }
    }
    if (mTurret) {
        mTurret->Read(in);
    }
    const uint8_t auxFlag = in.ReadU8();
    const KvVector3 auxVector = ReadVehicleVector(in);
    const KvVector3 forward = ReadVehicleVector(in);
    // Read into copies and taken over only when the whole block has arrived and its positions are
    // finite; a failure before that leaves both states alone.
    SimVehicleState current(mCurrentState);
    SimVehicleState previous(mPreviousState);
    current.Read(in);
    previous.Read(in);
    const KvVector3 nodePosition = ReadVehicleVector(in);
    KvQuaternion nodeOrientation;
    ReadFloat4(in, nodeOrientation);
    if (!in.Ok()) {
        damaged("it ends before its place");
        return;
    }
    if (!VehicleSaveFinite(current.mPosition) || !VehicleSaveFinite(nodePosition) ||
        !VehicleSaveFinite(forward)) {
        damaged("its place is not a number");
        return;
    }
    mAuxFlag = auxFlag;
    mAuxVector = auxVector;
    mForward = forward;
    mCurrentState = current;
    mPreviousState = previous;

    KvVector3 probe = mCurrentState.mPosition;
    probe.z += kVehicleLoadLift;
    KvSimRoom* room = gKvSimScene ? gKvSimScene->FindRoomAt(probe) : nullptr;
    if (!room) {
        KvLog("SimVehicle: ", KvSimController::mName, ": Could not find my room for location ",
              mCurrentState.mPosition, "\n");
        throw KvFileException();
    }
    KvSimLevel* level = room->FindLevelAt(probe);
    if (!level) {
        KvLog("SimVehicle: ", KvSimController::mName, ": Could not find a level in room ",
              room->GetSourceName(), " at point ", mCurrentState.mPosition, "\n");
        throw KvFileException();
    }
    SetRoom(room);
    mEyeRoom = room;
    mWeaponRoom = room;
    mLevel = level;
    MarkTransformDirty();
    mWorldPosition = nodePosition;
    if (mSceneNode) {
        mSceneNode->SetLocalTransform(nodePosition, nodeOrientation, 1.0f);
    }
    // The received state starts out equal to the loaded one, so nothing left over from before the
    // load stands in it as an update.
    mReceivedState.Copy(mCurrentState);
    SelectWeapon(mCurrentState.mWeapon);
    if (mSceneNode) {
        CreateTaggedMapObject(mWorldObject, mSceneNode, false, this);
    }

    const uint8_t animating = in.ReadU8();
    KvString animation;
    float animationStart = 0.0f;
    if (animating) {
        ReadKvString(in, animation);
        animationStart = in.ReadF32();
    }
    // A seat gets back only its occupant's id, as the soldier may not be loaded yet. mSeatsPending
    // leaves it to a later update to find him, and the pointer stays null until then.
    for (VehicleSeat& seat : mSeats) {
        seat.mOccupied = in.ReadU8() ? 1 : 0;
        seat.mOccupant = nullptr;
        seat.mOccupantId = seat.mOccupied ? in.ReadU32() : 0xFFFFFFFFu;
        if (seat.mOccupied) {
            mSeatsPending = 1;
        }
    }
    if (!in.Ok()) {
        // The vehicle already has its room, level and some seats by now, so these are taken back
        // before the failure is reported.
        UndoLoadPlacement();
        damaged("it ends before its seats");
        return;
    }
    // Cleared first, so the flag does not survive from before the load when no animation was saved
    // or it cannot be played. A start time that is not finite leaves the one that stands after
    // PlayModelAnimation.
    mAnimationActive = 0;
    if (animating && PlayModelAnimation(animation)) {
        mAnimationStartTime = std::isfinite(animationStart) ? animationStart : mAnimationStartTime;
    }
    gIOruDisplayMgr->ReadNodeAnimationState(in, mSceneNode);
    gIOruEffectsMgr->ReadNodeEffectState(in, mSceneNode);
    if (!in.Ok()) {
        UndoLoadPlacement();
        damaged("its model's animation or effects");
        return;
    }
    // Left until all reads have succeeded, so a damaged record does not get its tree registered.
    if (mSceneNode) {
        gIOruEffectsMgr->RegisterOwnerTree(mSceneNode);
    }
    // A vehicle marked as removed goes through the handler for message 336 and is not linked into
    // the voxels.
    if (mRemoved) {
        HandleMessage336();
    } else {
        RelinkToVoxels();
    }
}

// Takes back what Read set up once the place was accepted: voxel links, room, level, seats and
// effect instances. The states and the model stay, so the vehicle still exists but stands nowhere.
void SimVehicle::UndoLoadPlacement() {
    UnlinkFromVoxels();
    SetRoom(nullptr);
    mEyeRoom = nullptr;
    mWeaponRoom = nullptr;
    mLevel = nullptr;
    for (VehicleSeat& seat : mSeats) {
        seat.mOccupied = 0;
        seat.mOccupant = nullptr;
        seat.mOccupantId = 0xFFFFFFFFu;
    }
    // Without this a later update would go looking for occupants in seats that have just been
    // emptied.
    mSeatsPending = 0;
    if (mSceneNode) {
        gIOruEffectsMgr->ReleaseTreeInstances(mSceneNode, nullptr);
    }
}
