/*
 * Saves and restores a room's static geometry as four counted lists in a fixed order: floors,
 * water, walls, cylinders. Write and Read must keep the same order, as nothing in the stream marks
 * which list comes next. A triangle's source face is stored as a mesh index beside the triangle's
 * own face index, and is looked up again in the geometry given to Read. A read that fails empties
 * all four lists.
 */
#include "world/rooms/room_object_lists.h"

#include <utility>

namespace {

// A list read from the cache takes exactly the elements it holds: the lists' growth step would
// make (and construct) sixty elements for the few that most rooms have.
template <typename T> bool RoomListsResize(KvArray<T>& list, uint32_t count) {
    KvArray<T> sized;
    if (!sized.SetSize(static_cast<int32_t>(count))) {
        return false;
    }
    list = std::move(sized);
    return true;
}

void WriteTriangles(KvBinaryWriter& out, const KvArray<KvFloorTriangle>& triangles) {
    out.WriteU32(static_cast<uint32_t>(triangles.GetCount()));
    for (const KvFloorTriangle& triangle : triangles) {
        triangle.Write(out);
        // 0xFFFF stands for no source face; ReadTriangles then finds no mesh under it and refuses
        // the list.
        out.WriteU16(triangle.mSourceFace ? triangle.mSourceFace->mMeshIndex : uint16_t{0xFFFF});
    }
}

bool ReadTriangles(KvBinaryReader& in, const KvCollisionGeometry* geometry,
                   KvArray<KvFloorTriangle>& triangles) {
    const uint32_t count = in.ReadU32();
    // The extra 2 is the mesh index after each triangle: 53 + 2 = 55 bytes, so a count of 6 needs
    // 330 bytes left.
    if (!in.CheckCount(count, KvFloorTriangle::kStoredSize + 2, kMaxRoomObjects) ||
        !RoomListsResize(triangles, count)) {
        return false;
    }
    for (KvFloorTriangle& triangle : triangles) {
        triangle.Read(in);
        const uint16_t meshIndex = in.ReadU16();
        const KvCollisionMesh* mesh = geometry ? geometry->GetMesh(meshIndex) : nullptr;
        // The reader's state is part of the test, so indices from a short stream are not used to
        // pick a face.
        if (!in.Ok() || !mesh || triangle.mFaceIndex >= mesh->mFaces.size()) {
            in.SetFailed();
            return false;
        }
        triangle.mSourceFace = &mesh->mFaces[triangle.mFaceIndex];
    }
    return in.Ok();
}

} // namespace

void KvRoomObjectLists::Clear() {
    mFloors.SetSize(0);
    mWater.SetSize(0);
    mWalls.SetSize(0);
    mCylinders.SetSize(0);
    mQueryCounter = 0;
}

bool KvRoomObjectLists::Read(KvBinaryReader& in, const KvCollisionGeometry* geometry) {
    Clear();
    if (!ReadTriangles(in, geometry, mFloors) || !ReadTriangles(in, geometry, mWater)) {
        Clear();
        return false;
    }
    const uint32_t wallCount = in.ReadU32();
    if (!in.CheckCount(wallCount, KvWallSegment::kStoredSize, kMaxRoomObjects) ||
        !RoomListsResize(mWalls, wallCount)) {
        Clear();
        return false;
    }
    for (KvWallSegment& wall : mWalls) {
        wall.Read(in);
    }
    const uint32_t cylinderCount = in.ReadU32();
    if (!in.CheckCount(cylinderCount, KvStaticCylinder::kStoredSize, kMaxRoomObjects) ||
        !RoomListsResize(mCylinders, cylinderCount)) {
        Clear();
        return false;
    }
    // mQueryStamp is not stored. It starts at 0, as does the counter after Clear, so the first
    // stamp handed out, 1, matches no cylinder.
    for (KvStaticCylinder& cylinder : mCylinders) {
        ReadVector3(in, cylinder.mBase);
        cylinder.mRadius = in.ReadF32();
        cylinder.mCanopyRadius = in.ReadF32();
        cylinder.mHeight = in.ReadF32();
    }
    if (!in.Ok()) {
        Clear();
        return false;
    }
    return true;
}

void KvRoomObjectLists::Write(KvBinaryWriter& out) const {
    WriteTriangles(out, mFloors);
    WriteTriangles(out, mWater);
    out.WriteU32(static_cast<uint32_t>(mWalls.GetCount()));
    for (const KvWallSegment& wall : mWalls) {
        wall.Write(out);
    }
    out.WriteU32(static_cast<uint32_t>(mCylinders.GetCount()));
    for (const KvStaticCylinder& cylinder : mCylinders) {
        WriteVector3(out, cylinder.mBase);
        out.WriteF32(cylinder.mRadius);
        out.WriteF32(cylinder.mCanopyRadius);
        out.WriteF32(cylinder.mHeight);
    }
}
