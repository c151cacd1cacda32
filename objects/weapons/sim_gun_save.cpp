// The gun's save form and its rebuild from one.
#include <cmath>

#include "data/files/gun_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/quaternion.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "objects/state_params.h"
#include "objects/weapons/sim_gun.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

bool GunSaveFinite(const KvVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// The order of the writes is the save format, and Read takes the fields in the same order, so the
// two must change together. The target state is left out; Read rebuilds it from the live one.
void SimGun::Write(KvBinaryWriter& out) const {
    OruSimController::Write(out);
    mLiveState.Write(out);
    mCommittedState.Write(out);
    out.WriteU32(mHeatState);
    out.WriteF32(mBarrelHeat);
    out.WriteF32(mOverheatStartTime);
    // The gun data goes out by file name and not by index, and Read looks the index up again among
    // the data loaded at that time.
    WriteKvString(out, mGunData ? KvString(mGunData->mFileName) : KvString(""));
    mFirearm.Write(out);
    WriteStateVector(out, mFacing);
    // With a scene node the placement is saved relative to its parent, otherwise in world terms;
    // the orientation below follows the same choice.
    WriteStateVector(out, mSceneNode ? mSceneNode->GetLocalPosition() : mWorldPosition);
    WriteFloat4(out, mSceneNode ? mSceneNode->GetLocalOrientation() : mWorldOrientation);
    out.WriteU8(mHasSplitPlane);
    // The flag decides the length of the record: when it is set, five floats and a 16-bit room id
    // follow, 22 bytes more.
    if (mHasSplitPlane) {
        out.WriteF32(mSplitPlane.a);
        out.WriteF32(mSplitPlane.b);
        out.WriteF32(mSplitPlane.c);
        out.WriteF32(mSplitPlane.d);
        out.WriteF32(mGunSide);
        out.WriteU16(mSplitRoom ? mSplitRoom->mId : 0);
    }
}

// Works in two stages. The gun's own fields are read into locals and checked first, and members
// are assigned only after that, so a short or rejected record leaves them as they were. The base
// class part has been read by then and is not undone.
void SimGun::Read(KvBinaryReader& in) {
    OruSimController::Read(in);
    if (!in.Ok()) {
        return;
    }
    SimGunState live;
    SimGunState committed;
    live.Read(in);
    committed.Read(in);
    const uint32_t heatState = in.ReadU32();
    const float heat = in.ReadF32();
    const float overheatStart = in.ReadF32();
    KvString gunName;
    ReadKvString(in, gunName);
    KitFirearm firearm;
    if (in.Ok()) {
        firearm.Read(in);
    }
    const KvVector3 facing = ReadStateVector(in);
    const KvVector3 position = ReadStateVector(in);
    KvQuaternion orientation;
    ReadFloat4(in, orientation);
    // Taken before the flag is read, so the log names the offset of the flag itself.
    const size_t flagOffset = in.Position();
    const uint8_t split = in.ReadU8();
    KvPlane plane;
    float side = 0.0f;
    uint16_t splitRoomId = 0;
    // Only a flag of exactly 1 has a plane behind it. A larger value reads nothing more and is
    // rejected below.
    if (in.Ok() && split == 1) {
        plane.a = in.ReadF32();
        plane.b = in.ReadF32();
        plane.c = in.ReadF32();
        plane.d = in.ReadF32();
        side = in.ReadF32();
        splitRoomId = in.ReadU16();
    }
    if (!in.Ok()) {
        return;
    }
    if (split > 1) {
        KvLog("SimGun: save of game object id ", GetId(), " from ", in.Source(), " has split-plane flag ",
              static_cast<int32_t>(split), " at offset ", static_cast<uint32_t>(flagOffset), ", load failed");
        in.SetFailed();
        return;
    }
    // The length test is written as a negated range so that a NaN fails it too. The lower bound
    // also keeps the division by the length further down from blowing up. Without a split plane,
    // side is still 0 and passes.
    if (heatState > kHeatOverheated || !std::isfinite(heat) || !std::isfinite(overheatStart) ||
        !GunSaveFinite(facing) || !(facing.Length() >= 1e-6f && facing.Length() <= 1e6f) ||
        !GunSaveFinite(position) || !std::isfinite(plane.a) || !std::isfinite(plane.b) ||
        !std::isfinite(plane.c) || !std::isfinite(plane.d) || !std::isfinite(side)) {
        KvLog("SimGun: save of game object id ", GetId(), " from ", in.Source(),
              " has a heat state, heat, facing, position or split plane out of range, load failed");
        in.SetFailed();
        return;
    }

    mLiveState.CopyFrom(live);
    mCommittedState.CopyFrom(committed);
    // The target is not in the stream; starting it from the live state leaves the two in
    // agreement.
    mTargetState.CopyFrom(mLiveState);
    mBarrelHeat = heat;
    mOverheatStartTime = overheatStart;
    const uint16_t index = gIOruDataMgr->FindGunIndex(gunName);
    mGunData = gIOruDataMgr->GetGun(index);
    mGunIndex = index;
    // Missing gun data does not fail the load: the gun is still placed in the world.
    if (!mGunData) {
        KvLog("SimGun: game object id ", GetId(), " names gun data ", gunName,
              " that is not loaded; it does not fire");
    }
    // A firearm cannot be copied; its checked record is taken through its own stream.
    KvBinaryWriter firearmBytes;
    firearm.Write(firearmBytes);
    KvBinaryReader firearmIn(firearmBytes.Data(), firearmBytes.Size(), in.Source());
    mFirearm.Read(firearmIn);
    // Normalised only when it is not already, so a loaded gun saves the facing it read.
    const float length = facing.Length();
    // A length of 1.0005 is within the tolerance and kept as read, while a facing of length 2 is
    // halved.
    mFacing = std::fabs(length - 1.0f) > 1e-3f ? facing * (1.0f / length) : facing;
    // Nobody mans a gun that has just been loaded, whatever was the case before.
    mManner = nullptr;
    mMannerId = kUnmanned;
    if (!mLevel && gKvSimScene) {
        mLevel = gKvSimScene->FindLevelAt(position + KvVector3(0.0f, 0.0f, 1.0f));
    }
    if (mLevel) {
        mLevelId = mLevel->mId;
        LoadGunModel(mLevel->mRoom);
    } else {
        KvLog("SimGun: game object id ", GetId(), " stands on no level, it stays out of the world");
    }
    PlaceNode(position, orientation);
    UpdateGunNode();
    mHasSplitPlane = split;
    mSplitPlane = plane;
    mGunSide = side;
    // Rooms are saved by id and looked up again here. If the room cannot be found, the flag is
    // cleared below so that no split plane is used without its room.
    mSplitRoom = split && gKvSimScene ? gKvSimScene->FindRoomById(splitRoomId) : nullptr;
    if (split && !mSplitRoom) {
        mHasSplitPlane = 0;
    }
    // Needed a second time because the split plane, side and room were assigned after the first
    // call.
    UpdateGunNode();
    if (mSound) {
        mSound->MoveTo(GetWorldPosition(), mRoom ? mRoom->mId : kSoundRoomNone);
    }
    ComputeManningPosition();
    ComputeBaseHeading();
    if (mRemoved) {
        SetRoom(nullptr);
        mLevel = nullptr;
    } else {
        SetHeatState(heatState);
        // Assigned again after SetHeatState so that the saved start time stands, whatever that
        // call stores there.
        mOverheatStartTime = overheatStart;
    }
}
