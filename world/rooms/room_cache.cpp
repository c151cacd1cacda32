// The stored forms of a room's derived data in the scene cache: its object lists, levels, plan
// floors, partition and the transition lines of its levels.

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/transition_line.h"

namespace {

// Shortest level record: two empty names, two boxes, four empty lists, an empty grid, and no
// path points, cover points or routes.
constexpr size_t kSmallestCachedLevel = 8 + 48 + 16 + 33 + 12;
constexpr uint64_t kMaxCachedLevels = 4096;
// Two floats and a byte, 4 + 4 + 1, as KvSimRoom::WriteCache stores a plan floor.
constexpr size_t kCachedPlanFloorSize = 9;
constexpr uint64_t kMaxCachedPlanFloors = 4096;
constexpr uint64_t kMaxCachedPathPoints = 65536;
constexpr uint64_t kMaxCachedLevelLines = 65536;
// Face, portal and foliage counts, the tag and the top.
constexpr size_t kSmallestCachedVoxel = 14;
constexpr uint64_t kMaxCachedVoxels = 512 * 512;

// How far ahead of the voxel being measured the stored bytes are asked for.
constexpr size_t kVoxelReadAhead = 512;

// The bytes of `voxels` stored voxel records and the faces and portals they list, counted
// ahead so that the voxels are read from one view and one block of each holds every list;
// false when the records do not fit the bytes left.
bool RoomCacheMeasureVoxels(KvBinaryReader in, uint64_t voxels, size_t& bytes, size_t& faces,
                            size_t& portals) {
    // `in` is a copy, so measuring leaves the caller's position alone and KvPartitionGroup::Read
    // can then take exactly `bytes` from its own reader.
    const size_t size = in.Remaining();
    const uint8_t* const start = in.ReadView(size);
    if (!start) {
        return false;
    }
    // `at` never passes `size`: each step first compares what it needs with `size - at`, which
    // therefore cannot wrap below zero.
    size_t at = 0;
    faces = 0;
    portals = 0;
    // A list's bytes are at most 4 * 65535, so no sum below can wrap.
    for (uint64_t n = 0; n < voxels; ++n) {
        // Each count gives the place of the next, so without reading ahead every cache line
        // would be waited for in turn.
        __builtin_prefetch(start + at + kVoxelReadAhead);
        if (size - at < 2) {
            return false;
        }
        const size_t faceCount = KvLoadLE<uint16_t>(start + at);
        at += 2;
        // A face takes four bytes, two for its index and two for its mesh, and the extra two are
        // the portal count read next. A voxel with 2 faces, 1 portal and no foliage measures 2 + 8
        // + 2 + 2 + 2 + 8 = 24 bytes.
        if (size - at < faceCount * 4 + 2) {
            return false;
        }
        at += faceCount * 4;
        const size_t portalCount = KvLoadLE<uint16_t>(start + at);
        at += 2;
        // Portals and foliage are mostly absent: branching on that lets the next count be read
        // before this one has arrived.
        if (portalCount != 0) {
            if (size - at < portalCount * 2) {
                return false;
            }
            at += portalCount * 2;
        }
        if (size - at < 2) {
            return false;
        }
        const size_t foliage = KvLoadLE<uint16_t>(start + at);
        at += 2;
        if (foliage != 0) {
            if (size - at < foliage * 4) {
                return false;
            }
            at += foliage * 4;
        }
        if (size - at < 8) {
            return false;
        }
        at += 8;
        faces += faceCount;
        portals += portalCount;
    }
    bytes = at;
    return true;
}

// Replaces the block with one of n elements, or with none when n is 0, which counts as success.
// Running out of memory gives false, not an exception. Plain numbers and pointers in a new block
// start unset.
template <typename T> bool RoomCacheMakeBlock(std::unique_ptr<T[]>& block, size_t n) {
    block.reset(n > 0 ? new (std::nothrow) T[n] : nullptr);
    return n == 0 || block;
}

void RoomCacheWriteBox(KvBinaryWriter& out, const KvBoundingBox& box) {
    WriteVector3(out, box.mMin);
    WriteVector3(out, box.mMax);
}

void RoomCacheReadBox(KvBinaryReader& in, KvBoundingBox& box) {
    ReadVector3(in, box.mMin);
    ReadVector3(in, box.mMax);
}

void RoomCacheWriteIndices(KvBinaryWriter& out, const KvArray<uint16_t>& list) {
    out.WriteU32(static_cast<uint32_t>(list.GetCount()));
    for (uint16_t index : list) {
        out.WriteU16(index);
    }
}

// `limit` is the length of the list the indices point into, so with 6 floors only 0 to 5 pass.
// Repeated indices are accepted. A bad index fails the reader but leaves the list filled, so a
// caller must not use it after false.
bool RoomCacheReadIndices(KvBinaryReader& in, KvArray<uint16_t>& list, int32_t limit) {
    list.SetSize(0);
    const uint32_t count = in.ReadU32();
    if (!in.CheckCount(count, 2, kMaxRoomObjects) || !list.SetSize(static_cast<int32_t>(count))) {
        in.SetFailed();
        return false;
    }
    if (!in.ReadU16Array(list.GetData(), count)) {
        return false;
    }
    for (uint16_t index : list) {
        if (index >= limit) {
            in.SetFailed();
            return false;
        }
    }
    return true;
}

// The index of the face within its mesh of `geometry`; false when it is none of them.
bool RoomCacheFaceIndex(const KvCollisionFace* face, const KvCollisionGeometry* geometry, uint16_t& faceIndex,
                        uint16_t& meshIndex) {
    // The face names its own mesh, but a face of another geometry may carry the same mesh index,
    // so its address must also lie within that mesh's array.
    const KvCollisionMesh* mesh = geometry && face ? geometry->GetMesh(face->mMeshIndex) : nullptr;
    if (!mesh || mesh->mFaces.empty() || face < mesh->mFaces.data() ||
        face >= mesh->mFaces.data() + mesh->mFaces.size()) {
        return false;
    }
    faceIndex = static_cast<uint16_t>(face - mesh->mFaces.data());
    meshIndex = face->mMeshIndex;
    return true;
}

} // namespace

// ---- level ---------------------------------------------------------------------------------

void KvSimLevel::WriteCache(KvBinaryWriter& out) const {
    // The order of the fields is the format, and ReadCache must take them in the same order.
    // Transition lines are left to WriteCacheLinks, because their indices need the full list of
    // lines to be resolved.
    WriteKvString(out, mName);
    WriteKvString(out, mRoom ? mRoom->GetSourceName() : KvString());
    RoomCacheWriteBox(out, mFloorBox);
    RoomCacheWriteBox(out, mWaterBox);
    out.WriteU32(static_cast<uint32_t>(mPlanFloorTags.GetCount()));
    for (float tag : mPlanFloorTags) {
        out.WriteF32(tag);
    }
    RoomCacheWriteIndices(out, mFloorTriangles);
    RoomCacheWriteIndices(out, mWaterTriangles);
    RoomCacheWriteIndices(out, mWalls);
    mGrid.Write(out);
    out.WriteU32(static_cast<uint32_t>(mPathPoints.GetCount()));
    for (const KvPathPoint& point : mPathPoints) {
        point.Write(out);
    }
    out.WriteU32(static_cast<uint32_t>(mCoverPoints.GetCount()));
    for (const KvCoverPoint& point : mCoverPoints) {
        point.Write(out);
    }
    mRouteTable.Write(out);
}

// The room's object lists must already be loaded, since their counts bound the indices read here.
// Failure leaves the level partly filled; it stays in the room's mLevels until the levels are
// destroyed.
bool KvSimLevel::ReadCache(KvBinaryReader& in, KvSimRoom* room, KvRoomObjectLists* objects) {
    mObjects = objects;
    mRoom = room;
    mGrid.mObjects = objects;
    KvString roomName;
    ReadKvString(in, mName);
    ReadKvString(in, roomName);
    // A level stored under another room means the cache was made from another map.
    if (!in.Ok() || !room || !objects || !roomName.EqualsString(room->GetSourceName())) {
        in.SetFailed();
        return false;
    }
    RoomCacheReadBox(in, mFloorBox);
    RoomCacheReadBox(in, mWaterBox);
    const uint32_t tagCount = in.ReadU32();
    if (!in.CheckCount(tagCount, 4, kMaxCachedPlanFloors)) {
        return false;
    }
    if (!mPlanFloorTags.SetSize(static_cast<int32_t>(tagCount))) {
        in.SetFailed();
        return false;
    }
    for (float& tag : mPlanFloorTags) {
        tag = in.ReadF32();
    }
    if (!RoomCacheReadIndices(in, mFloorTriangles, objects->mFloors.GetCount()) ||
        !RoomCacheReadIndices(in, mWaterTriangles, objects->mWater.GetCount()) ||
        !RoomCacheReadIndices(in, mWalls, objects->mWalls.GetCount())) {
        return false;
    }
    // Cover points follow the grid, so its cover indices are checked once they are known.
    const KvLevelGridLimits limits{objects->mWalls.GetCount(), objects->mFloors.GetCount(),
                                   objects->mWater.GetCount(), objects->mCylinders.GetCount(),
                                   kMaxRoomObjects};
    // The limit for cover indices is only the 16-bit range at this point; the real count is
    // compared below through GetStoredCoverCeiling.
    if (!mGrid.Read(in, limits)) {
        in.SetFailed();
        return false;
    }
    const uint32_t pointCount = in.ReadU32();
    if (!in.CheckCount(pointCount, KvPathPoint::kStoredSize, kMaxCachedPathPoints)) {
        return false;
    }
    // Each point's read replaces all it holds, so the points are read where they stay.
    if (!mPathPoints.SetSize(static_cast<int32_t>(pointCount))) {
        in.SetFailed();
        return false;
    }
    for (KvPathPoint& point : mPathPoints) {
        if (!point.Read(in, static_cast<int32_t>(pointCount))) {
            in.SetFailed();
            return false;
        }
    }
    const uint32_t coverCount = in.ReadU32();
    if (!in.CheckCount(coverCount, KvCoverPoint::kStoredSize, kMaxRoomObjects)) {
        return false;
    }
    if (!mCoverPoints.SetSize(static_cast<int32_t>(coverCount))) {
        in.SetFailed();
        return false;
    }
    for (KvCoverPoint& point : mCoverPoints) {
        point = KvCoverPoint();
        point.Read(in);
    }
    if (!in.Ok()) {
        return false;
    }
    // The cover check put off while the grid was read: a ceiling equal to the number of cover
    // points passes, and one above it fails the level.
    if (mGrid.GetStoredCoverCeiling() > mCoverPoints.GetCount()) {
        in.SetFailed();
        return false;
    }
    mRouteTable.Clear();
    // Route ends refer to transition lines, which are not linked yet, so INT32_MAX leaves them
    // unbounded here and ReadCacheLinks checks them with EndsWithin.
    return mRouteTable.Read(in, static_cast<int32_t>(pointCount), INT32_MAX) && in.Ok();
}

void KvSimLevel::WriteCacheLinks(KvBinaryWriter& out) const {
    out.WriteU32(static_cast<uint32_t>(mTransitionLines.GetCount()));
    for (const KvTransitionLine* line : mTransitionLines) {
        out.WriteU32(static_cast<uint32_t>(line->mIndex));
    }
}

// Runs after ReadCache, whose route table it finishes checking. The level only borrows the lines:
// it holds pointers taken from `lines`, so the lines must outlive the level's use of them.
bool KvSimLevel::ReadCacheLinks(KvBinaryReader& in, const KvArray<KvTransitionLine*>& lines) {
    mTransitionLines.SetSize(0);
    const uint32_t count = in.ReadU32();
    if (!in.CheckCount(count, 4, kMaxCachedLevelLines) ||
        !mTransitionLines.SetSize(static_cast<int32_t>(count))) {
        in.SetFailed();
        return false;
    }
    for (KvTransitionLine*& line : mTransitionLines) {
        const uint32_t index = in.ReadU32();
        // The comparison is unsigned, so an mIndex of -1, stored as 4294967295, is refused along
        // with indices past the end.
        if (!in.Ok() || index >= static_cast<uint32_t>(lines.GetCount())) {
            in.SetFailed();
            mTransitionLines.SetSize(0);
            return false;
        }
        line = lines[static_cast<int32_t>(index)];
    }
    if (!mRouteTable.EndsWithin(mTransitionLines.GetCount())) {
        in.SetFailed();
        return false;
    }
    return true;
}

// ---- room ----------------------------------------------------------------------------------

void KvSimRoom::WriteCache(KvBinaryWriter& out) const {
    // Objects go first because the levels' indices are checked against them on reading. The
    // partition and the transition lines have write methods of their own.
    mObjects.Write(out);
    out.WriteU32(static_cast<uint32_t>(mLevels.GetCount()));
    for (const KvSimLevel* level : mLevels) {
        level->WriteCache(out);
    }
    out.WriteU32(static_cast<uint32_t>(mPlanFloors.GetCount()));
    for (const KvPlanFloor& floor : mPlanFloors) {
        out.WriteF32(floor.mElevationTag);
        out.WriteF32(floor.mBaseHeight);
        out.WriteU8(floor.mMarked);
    }
}

void KvSimRoom::WritePartition(KvBinaryWriter& out) const {
    if (mPartition) {
        mPartition->Write(out, mMapRoom);
        return;
    }
    // A room without a partition stores an empty one.
    out.WriteZeros(12 + 24);
    // The built flag. With the zeros that makes 37 bytes, which KvPartitionGroup::Read recognises
    // by the three zero counts and takes as a group without voxels.
    out.WriteU8(0);
}

// No level count is stored: reading relies on ReadCache having rebuilt the same levels in the same
// order.
void KvSimRoom::WriteCacheLinks(KvBinaryWriter& out) const {
    for (const KvSimLevel* level : mLevels) {
        level->WriteCacheLinks(out);
    }
}

bool KvSimRoom::ReadCache(KvBinaryReader& in) {
    // Levels from an earlier load point at mObjects, so they go before its contents are replaced.
    DestroyLevels();
    if (!mObjects.Read(in, mMapRoom)) {
        in.SetFailed();
        return false;
    }
    const uint32_t levelCount = in.ReadU32();
    if (!in.CheckCount(levelCount, kSmallestCachedLevel, kMaxCachedLevels)) {
        return false;
    }
    for (uint32_t n = 0; n < levelCount; ++n) {
        auto* level = new KvSimLevel();
        // The level joins mLevels before it is read, so if its read fails the room still holds it
        // and DestroyLevels can reach it. Only a failed Add leaves it to be deleted here.
        if (mLevels.Add(level) < 0) {
            delete level;
            in.SetFailed();
            return false;
        }
        if (!level->ReadCache(in, this, &mObjects)) {
            return false;
        }
    }
    const uint32_t floorCount = in.ReadU32();
    if (!in.CheckCount(floorCount, kCachedPlanFloorSize, kMaxCachedPlanFloors)) {
        return false;
    }
    if (!mPlanFloors.SetSize(static_cast<int32_t>(floorCount))) {
        in.SetFailed();
        return false;
    }
    for (KvPlanFloor& floor : mPlanFloors) {
        floor = KvPlanFloor();
        floor.mElevationTag = in.ReadF32();
        floor.mBaseHeight = in.ReadF32();
        floor.mMarked = in.ReadU8();
    }
    return in.Ok();
}

// Needs the room's portals in place, because the stored voxels name them by index. When the
// partition's read fails, the portals' cell lists keep what they held.
bool KvSimRoom::ReadPartition(KvBinaryReader& in) {
    if (!mPartition) {
        CreatePartitionForName();
    }
    if (!mPartition->Read(in, mMapRoom, mPortals.GetCount())) {
        in.SetFailed();
        return false;
    }
    // Each portal learns the voxels it passes through, as the partition's build tells it.
    for (KvSimPortal* portal : mPortals) {
        // Both sides are tested separately, since a portal can have this room on both. Emptying
        // the lists first keeps a repeated read from adding the same cells twice.
        if (portal->mRoomA == this) {
            portal->mRoomACells.SetSize(0);
        }
        if (portal->mRoomB == this) {
            portal->mRoomBCells.SetSize(0);
        }
    }
    KvPartitionGroup& group = *mPartition;
    // n follows the nested loops with k fastest, which must match the order of GetVoxelInOrder:
    // with counts 2, 3 and 4, voxel (1, 0, 0) is n = 12.
    int32_t n = 0;
    for (int32_t i = 0; i < group.mCount[0]; ++i) {
        for (int32_t j = 0; j < group.mCount[1]; ++j) {
            for (int32_t k = 0; k < group.mCount[2]; ++k) {
                for (uint16_t index : group.GetVoxelInOrder(n++).mPortals) {
                    mPortals[index]->AddCell(this, i, j, k);
                }
            }
        }
    }
    if (IsOutdoor()) {
        mBounds.mMin.z = -FLT_MAX;
        mBounds.mMax.z = FLT_MAX;
    }
    // Comes last because it builds the face tree from the partition just read, and boxes from the
    // portals.
    PrepareRays();
    return true;
}

bool KvSimRoom::ReadCacheLinks(KvBinaryReader& in, const KvArray<KvTransitionLine*>& lines) {
    for (KvSimLevel* level : mLevels) {
        if (!level->ReadCacheLinks(in, lines)) {
            return false;
        }
    }
    return in.Ok();
}

// Drops whatever ReadCache, ReadPartition and ReadCacheLinks managed to load, complete or not, and
// marks the room as needing its data again. The partition object and the portals themselves stay.
void KvSimRoom::DiscardCacheData() {
    DestroyLevels();
    mObjects.Clear();
    mPlanFloors.SetSize(0);
    if (mPartition) {
        mPartition->Reset();
    }
    for (KvSimPortal* portal : mPortals) {
        portal->ClearCells();
    }
    // An outdoor room's read opened its bounds up and down; the map's partition needs them closed.
    mBounds.Reset();
    BuildBounds();
    mNeedsData = 1;
}

// ---- partition -----------------------------------------------------------------------------

void KvPartitionGroup::Write(KvBinaryWriter& out, const KvCollisionGeometry* geometry) const {
    // Without allocated voxels the counts are written as zero whatever mCount says, since other
    // counts would make Read look for voxel records that are not there.
    const int32_t total = mVoxels ? GetVoxelCount() : 0;
    for (int axis = 0; axis < 3; ++axis) {
        out.WriteU32(total > 0 ? static_cast<uint32_t>(mCount[axis]) : 0u);
    }
    RoomCacheWriteBox(out, mBounds);
    for (int32_t n = 0; n < total; ++n) {
        const KvVoxel& voxel = mVoxels[static_cast<size_t>(n)];
        // Indices are gathered first because the count precedes them and faces may be skipped.
        // Both lists grow together, so entry i of each describes one face.
        KvArray<uint16_t> faces(16);
        KvArray<uint16_t> meshes(16);
        for (const KvCollisionFace* face : voxel.mFaces) {
            uint16_t faceIndex = 0;
            uint16_t meshIndex = 0;
            // Only the map room's own faces are listed; anything else could not be found again.
            if (RoomCacheFaceIndex(face, geometry, faceIndex, meshIndex) && faces.GetCount() < 65535) {
                faces.Add(faceIndex);
                meshes.Add(meshIndex);
            }
        }
        out.WriteU16(static_cast<uint16_t>(faces.GetCount()));
        for (uint16_t index : faces) {
            out.WriteU16(index);
        }
        for (uint16_t index : meshes) {
            out.WriteU16(index);
        }
        const int32_t portals = voxel.mPortals.GetCount() < 65535 ? voxel.mPortals.GetCount() : 65535;
        out.WriteU16(static_cast<uint16_t>(portals));
        for (int32_t p = 0; p < portals; ++p) {
            out.WriteU16(voxel.mPortals[p]);
        }
        // Voxels list no foliage of their own: foliage reaches the rooms as static cylinders.
        out.WriteU16(0);
        out.WriteI32(voxel.mTag);
        out.WriteF32(voxel.mTop);
    }
    out.WriteU8(mBuilt ? 1 : 0);
}

// Rebuilds the grid from the stored bounds, then fills the voxels' lists in shared blocks. A
// failure resets the group, so no half-read grid is left behind. `portalCount` bounds the portal
// indices.
bool KvPartitionGroup::Read(KvBinaryReader& in, const KvCollisionGeometry* geometry, int32_t portalCount) {
    uint32_t counts[3];
    for (uint32_t& count : counts) {
        count = in.ReadU32();
    }
    KvBoundingBox bounds;
    RoomCacheReadBox(in, bounds);
    if (!in.Ok()) {
        Reset();
        return false;
    }
    if (counts[0] == 0 && counts[1] == 0 && counts[2] == 0) {
        Reset();
        mBuilt = in.ReadU8() != 0;
        return in.Ok();
    }
    const uint64_t total = uint64_t{counts[0]} * counts[1] * counts[2];
    if (!in.CheckCount(total, kSmallestCachedVoxel, kMaxCachedVoxels)) {
        Reset();
        return false;
    }
    // The counts must be the ones these bounds give, or the voxel walks would leave the grid.
    const KvVector3 growth(0.05f, 0.05f, 0.05f);
    if (Setup(bounds.mMin + growth, bounds.mMax - growth) == 0 ||
        static_cast<uint32_t>(mCount[0]) != counts[0] || static_cast<uint32_t>(mCount[1]) != counts[1] ||
        static_cast<uint32_t>(mCount[2]) != counts[2]) {
        Reset();
        in.SetFailed();
        return false;
    }
    // Puts back the stored box exactly, since Setup was given one drawn in by 0.05 on each side:
    // an extent of 0 to 10 went in as 0.05 to 9.95.
    mBounds = bounds;
    SizeVoxels();
    size_t bytes = 0;
    size_t faceTotal = 0;
    size_t portalTotal = 0;
    const uint8_t* view = nullptr;
    // The measured totals size the view and the three blocks, so measuring comes first. The view
    // ends with the last voxel, which leaves the built flag as the reader's next byte. Faces and
    // slots run in parallel, hence one total for both.
    if (!RoomCacheMeasureVoxels(in, total, bytes, faceTotal, portalTotal) || !(view = in.ReadView(bytes)) ||
        !RoomCacheMakeBlock(mFaceBlock, faceTotal) || !RoomCacheMakeBlock(mSlotBlock, faceTotal) ||
        !RoomCacheMakeBlock(mPortalBlock, portalTotal)) {
        Reset();
        in.SetFailed();
        return false;
    }
    // Each face's triangle is at its place among all the geometry's faces, the same whichever
    // voxels list it.
    std::vector<size_t> meshBase;
    // Running total of faces, recorded as each mesh's base. Meshes of 10, 4 and 6 faces get bases
    // 0, 10 and 14, so face 2 of mesh 2 has its triangle at slot 16.
    size_t geometryFaces = 0;
    for (int32_t m = 0; geometry && m < geometry->GetMeshCount(); ++m) {
        meshBase.push_back(geometryFaces);
        geometryFaces += geometry->GetMesh(m)->mFaces.size();
    }
    // A triangle's position shares 32 bits with the facing code, so it must fit the index mask.
    // When no voxel lists a face, no triangles are made.
    if (geometryFaces > size_t{kVoxelSlotIndexMask} ||
        !RoomCacheMakeBlock(mTriangles, faceTotal > 0 ? geometryFaces : 0)) {
        Reset();
        in.SetFailed();
        return false;
    }
    if (faceTotal > 0) {
        mTriangleCount = mTriangleCapacity = static_cast<int32_t>(geometryFaces);
    }
    KvCollisionFace** nextFace = mFaceBlock.get();
    uint32_t* nextSlot = mSlotBlock.get();
    uint16_t* nextPortal = mPortalBlock.get();
    // A voxel's faces mostly come from one mesh, so the mesh last looked up is kept.
    int32_t meshIndex = -1;
    const KvCollisionFace* meshFaces = nullptr;
    size_t meshFaceCount = 0;
    // Every count and length was checked by the measuring; what is left to check are the faces
    // and portals the indices name.
    for (uint64_t n = 0; n < total; ++n) {
        KvVoxel& voxel = mVoxels[static_cast<size_t>(n)];
        const uint16_t faceCount = KvLoadLE<uint16_t>(view);
        const uint8_t* faceIndices = view + 2;
        // All face indices come before all mesh indices. With 3 faces the face indices start at
        // byte 2, the mesh indices at 8 and the portal count at 14.
        const uint8_t* meshIndices = faceIndices + size_t{faceCount} * 2;
        view = meshIndices + size_t{faceCount} * 2;
        for (uint16_t f = 0; f < faceCount; ++f) {
            const uint16_t faceMesh = KvLoadLE<uint16_t>(meshIndices + 2 * f);
            if (faceMesh != meshIndex) {
                const KvCollisionMesh* mesh = geometry ? geometry->GetMesh(faceMesh) : nullptr;
                meshIndex = faceMesh;
                meshFaces = mesh ? mesh->mFaces.data() : nullptr;
                meshFaceCount = mesh ? mesh->mFaces.size() : 0;
            }
            const uint16_t faceIndex = KvLoadLE<uint16_t>(faceIndices + 2 * f);
            // A missing mesh has a face count of 0, so it yields no face and the read fails before
            // meshBase is indexed.
            const KvCollisionFace* face = faceIndex < meshFaceCount ? meshFaces + faceIndex : nullptr;
            if (!face || !face->mVertices[0] || !face->mVertices[1] || !face->mVertices[2]) {
                Reset();
                in.SetFailed();
                return false;
            }
            const KvVector3& a = *face->mVertices[0];
            const size_t slot = meshBase[faceMesh] + faceIndex;
            nextFace[f] = const_cast<KvCollisionFace*>(face);
            // A face listed by several voxels has its triangle worked out again with the same
            // result, as the slot depends only on mesh and face. Triangles that no voxel lists are
            // not filled in.
            mTriangles[slot] = KvVoxelTriangle::Of(*nextFace[f], a, *face->mVertices[1], *face->mVertices[2]);
            // The shift binds tighter than the or: the facing code goes above the index bits, so a
            // face's facing can be told from its slot without loading the triangle.
            nextSlot[f] = static_cast<uint32_t>(slot) | mTriangles[slot].FacingCode()
                                                            << kVoxelSlotFacingShift;
        }
        if (faceCount > 0) {
            // The voxel borrows its run of the shared blocks, so these must live as long as its
            // lists. Voxels with 3, 0 and 2 faces take places 0 to 2, none, and 3 to 4.
            voxel.mFaces.Lend(nextFace, faceCount);
            voxel.mSlots = nextSlot;
            nextFace += faceCount;
            nextSlot += faceCount;
        }
        const uint16_t portalCountHere = KvLoadLE<uint16_t>(view);
        view += 2;
        for (uint16_t p = 0; p < portalCountHere; ++p, view += 2) {
            const uint16_t portal = KvLoadLE<uint16_t>(view);
            // KvSimRoom::ReadPartition uses these as indices into mPortals without a check of its
            // own, so the bound is enforced here.
            if (portal >= portalCount) {
                Reset();
                in.SetFailed();
                return false;
            }
            nextPortal[p] = portal;
        }
        if (portalCountHere > 0) {
            voxel.mPortals.Lend(nextPortal, portalCountHere);
            nextPortal += portalCountHere;
        }
        // Foliage pairs are accepted and passed over: the voxels keep none.
        view += 2 + size_t{KvLoadLE<uint16_t>(view)} * 4;
        voxel.mTag = static_cast<int32_t>(KvLoadLE<uint32_t>(view));
        const uint32_t top = KvLoadLE<uint32_t>(view + 4);
        std::memcpy(&voxel.mTop, &top, sizeof voxel.mTop);
        view += 8;
    }
    mBuilt = in.ReadU8() != 0;
    if (!in.Ok()) {
        Reset();
        return false;
    }
    return true;
}

// ---- transition line -----------------------------------------------------------------------

void KvTransitionLine::Write(KvBinaryWriter& out) const {
    out.WriteU32(mKind);
    WriteKvString(out, mName);
    out.WriteI32(mIndex);
    out.WriteF32(mHeight);
    out.WriteU8(mLadder);
    WriteVector2(out, mA);
    WriteVector2(out, mB);
    const KvSimLevel* levels[2] = {mFirstLevel, mSecondLevel};
    for (const KvSimLevel* level : levels) {
        WriteKvString(out, level ? level->mName : KvString());
        WriteKvString(out, level && level->mRoom ? level->mRoom->GetSourceName() : KvString());
    }
    for (float value : mLine) {
        out.WriteF32(value);
    }
    WriteVector2(out, mNormal);
    WriteVector3(out, mFirstFloorPoint);
    WriteVector3(out, mSecondFloorPoint);
    out.WriteI32(mFirstPathPoint);
    out.WriteI32(mSecondPathPoint);
}

// Hands the names of the two levels and their rooms back for the caller to look up; mFirstLevel
// and mSecondLevel are not set here. The fields are read without checks in between, so they must
// not be relied on when the result is false.
bool KvTransitionLine::Read(KvBinaryReader& in, KvString levelNames[2], KvString roomNames[2]) {
    mKind = in.ReadU32();
    ReadKvString(in, mName);
    mIndex = in.ReadI32();
    mHeight = in.ReadF32();
    mLadder = in.ReadU8();
    ReadVector2(in, mA);
    ReadVector2(in, mB);
    for (int side = 0; side < 2; ++side) {
        ReadKvString(in, levelNames[side]);
        ReadKvString(in, roomNames[side]);
    }
    for (float& value : mLine) {
        value = in.ReadF32();
    }
    ReadVector2(in, mNormal);
    ReadVector3(in, mFirstFloorPoint);
    ReadVector3(in, mSecondFloorPoint);
    mFirstPathPoint = in.ReadI32();
    mSecondPathPoint = in.ReadI32();
    // The length is not stored but worked out from the end points: (0, 0) to (3, 4) has a dot
    // product of 25 and a length of 5.
    mLength = FastSqrt(KvVector2::Dot(mB - mA, mB - mA));
    return in.Ok();
}
