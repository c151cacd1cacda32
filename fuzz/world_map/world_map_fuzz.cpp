// The world's map records: the first byte chooses a room's record (with the map version), a
// level's record, a room's static object lists (over a small fixed geometry of two meshes), or a
// level's stored grid (its index limits taken from the next bytes). The object lists and the
// grid have writers: what reads is written, read again and written again, and the two must
// match. Rooms and levels are only read; a failed room must keep nothing of what it read.
#include <memory>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "world/rooms/level_grid.h"
#include "world/rooms/map_room_geometry.h"
#include "world/rooms/room_object_lists.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

// Two meshes of two faces each, linked as the map loader links them.
std::unique_ptr<KvMapRoomGeometry> FzGeometry() {
    auto geometry = std::make_unique<KvMapRoomGeometry>();
    geometry->mName = "fuzz room";
    for (int m = 0; m < 2; ++m) {
        KvCollisionMesh mesh;
        mesh.mName = m == 0 ? "floor" : "ramp";
        const float z = static_cast<float>(m);
        mesh.mVertices = {KvVector3(0, 0, z), KvVector3(4, 0, z), KvVector3(4, 4, z), KvVector3(0, 4, z)};
        const uint16_t corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& c : corners) {
            KvCollisionFace face;
            face.mIndexA = c[0];
            face.mIndexB = c[1];
            face.mIndexC = c[2];
            face.mPlaneIndex = static_cast<uint16_t>(mesh.mFaces.size());
            mesh.mPlanes.push_back(KvPlane(0, 0, 1, -z));
            mesh.mFaces.push_back(face);
        }
        geometry->mMeshes.push_back(std::move(mesh));
    }
    geometry->LinkFaces();
    return geometry;
}

void FzRoom(const uint8_t* data, size_t size, uint32_t version) {
    auto geometry = FzGeometry();
    KvSimRoom room;
    room.mMapRoom = geometry.get();
    room.CreatePartitionForName();
    KvBinaryReader in(data, size, "fuzz.map");
    if (!room.LoadFromMap(in, version)) {
        FzCheck(!in.Ok(), "a refused room fails its reader");
        FzCheck(room.mLevels.GetCount() == 0 && room.mPlanFloors.GetCount() == 0,
                "a refused room keeps nothing it read");
    }
    room.mMapRoom = nullptr;
}

void FzLevel(const uint8_t* data, size_t size) {
    KvRoomObjectLists objects;
    KvSimLevel level;
    level.mObjects = &objects;
    KvBinaryReader in(data, size, "fuzz.map");
    if (level.LoadFromMap(in)) {
        level.BuildGrid();
    }
}

void FzObjectLists(const uint8_t* data, size_t size) {
    auto geometry = FzGeometry();
    KvRoomObjectLists lists;
    KvBinaryReader in(data, size, "fuzz.map");
    if (!lists.Read(in, geometry.get())) {
        return;
    }
    KvBinaryWriter out;
    lists.Write(out);
    KvRoomObjectLists again;
    KvBinaryReader back(out.Data(), out.Size(), "written lists");
    FzCheck(again.Read(back, geometry.get()) && back.AtEnd(), "written object lists read back whole");
    KvBinaryWriter outAgain;
    again.Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "object lists write back to the same bytes");
}

void FzGrid(const uint8_t* data, size_t size) {
    KvBinaryReader in(data, size, "fuzz.map");
    // Small limits, so that indices past them are met often.
    KvLevelGridLimits limits;
    limits.mWalls = in.ReadU8();
    limits.mFloors = in.ReadU8();
    limits.mWater = in.ReadU8();
    limits.mCylinders = in.ReadU8();
    limits.mCoverPoints = in.ReadU8();
    if (!in.Ok()) {
        return;
    }
    KvLevelGrid grid;
    if (!grid.Read(in, limits)) {
        FzCheck(!grid.HasCells(), "a refused grid has no cells");
        return;
    }
    KvBinaryWriter out;
    grid.Write(out);
    KvLevelGrid again;
    KvBinaryReader back(out.Data(), out.Size(), "written grid");
    FzCheck(again.Read(back, limits) && back.AtEnd(), "a written grid reads back whole");
    KvBinaryWriter outAgain;
    again.Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a grid writes back to the same bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    gKvSimRoomCounter = 0;
    gKvSimLevelIdCounter = 0;
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;
    switch (data[0] % 5) {
    case 0:
        FzRoom(body, bodySize, 2);
        break;
    case 1:
        FzRoom(body, bodySize, 3);
        break;
    case 2:
        FzLevel(body, bodySize);
        break;
    case 3:
        FzObjectLists(body, bodySize);
        break;
    default:
        FzGrid(body, bodySize);
        break;
    }
    return 0;
}
