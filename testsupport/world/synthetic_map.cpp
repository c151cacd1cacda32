/*
 * Builds test maps in memory and derives from one TsSynthMap the two halves a load needs: rooms,
 * helper nodes, foliage and portals reported to a fake world, and the bytes of the room and
 * transition-line lists. The mesh helpers append triangles to a TsMapMesh, TsSynthGeometry turns
 * those meshes into linked collision geometry, and the map functions put them together into
 * complete rooms. Portals name their rooms by position in the room list, so the order of the rooms
 * ties the two halves together. TsDescribeSynthMap fills the fake world, which has to happen
 * before TsLoadSynthMap runs a loader that reads from it.
 */
#include "testsupport/world/synthetic_map.h"

#include <cmath>

#include "foundation/maths/plane.h"
#include "foundation/streams/binary_writer.h"
#include "world/primitives/collision_face.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_map_writer.h"
#include "world/scene/sim_scene.h"

namespace {

// Appends without looking for an equal vertex, so triangles made here never share indexes, even
// where their corners coincide. The index is 16 bits wide, which limits a mesh to 65536 vertices,
// or 21845 such triangles.
uint16_t TsSynthVertex(TsMapMesh& mesh, const KvVector3& v) {
    mesh.mVertices.push_back(v);
    return static_cast<uint16_t>(mesh.mVertices.size() - 1);
}

TsBytes TsSynthBytes(const KvBinaryWriter& written) {
    TsBytes bytes;
    for (const uint8_t byte : written.Bytes()) {
        bytes.U8(byte);
    }
    return bytes;
}

// A point of a wall from a to b: u metres along it, at height z.
KvVector3 TsSynthWallPoint(KvVector2 a, KvVector2 b, float u, float z) {
    // The two ends must differ, because their distance is the divisor below. The distance u is not
    // clamped: from (0, 0) to (10, 0), u 4 gives x 4 and u 12 gives a point past the end.
    const KvVector2 d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    return {a.x + d.x / length * u, a.y + d.y / length * u, z};
}

} // namespace

void TsAddFacingTriangle(TsMapMesh& mesh, const KvVector3& a, const KvVector3& b, const KvVector3& c,
                         const KvVector3& front) {
    KvPlane plane;
    plane.SetFromPoints(a, b, c);
    // Only the sign of the dot product counts, so `front` need be neither a unit vector nor the
    // exact normal. A negative sign swaps b and c, which reverses the winding and with it the
    // normal; a stays first. A zero, from a front lying in the triangle's plane, keeps the order
    // as given.
    const bool turned = KvVector3::Dot(plane.Normal(), front) < 0.0f;
    const uint16_t ia = TsSynthVertex(mesh, a);
    const uint16_t ib = TsSynthVertex(mesh, turned ? c : b);
    const uint16_t ic = TsSynthVertex(mesh, turned ? b : c);
    mesh.mFaces.push_back({ia, ib, ic});
}

void TsAddFloorRect(TsMapMesh& mesh, float x0, float y0, float x1, float y1, float z) {
    const KvVector3 up(0, 0, 1);
    // These corners run counter-clockwise seen from above, so under the map's clockwise order they
    // are turned and stored as a, c, b. Both triangles share the diagonal from (x0, y0) to (x1,
    // y1).
    TsAddFacingTriangle(mesh, {x0, y0, z}, {x1, y0, z}, {x1, y1, z}, up);
    TsAddFacingTriangle(mesh, {x0, y0, z}, {x1, y1, z}, {x0, y1, z}, up);
}

// The wall is split along the diagonal from the bottom at a to the top at b. Swapping a and b does
// not turn the wall round, since `facing` alone decides its front; it must therefore not run along
// the wall.
void TsAddWall(TsMapMesh& mesh, KvVector2 a, KvVector2 b, float bottom, float top, KvVector2 facing) {
    const KvVector3 front(facing.x, facing.y, 0.0f);
    const KvVector3 a0(a.x, a.y, bottom);
    const KvVector3 b0(b.x, b.y, bottom);
    const KvVector3 b1(b.x, b.y, top);
    const KvVector3 a1(a.x, a.y, top);
    TsAddFacingTriangle(mesh, a0, b0, b1, front);
    TsAddFacingTriangle(mesh, a0, b1, a1, front);
}

void TsAddWallWithWindow(TsMapMesh& mesh, KvVector2 a, KvVector2 b, float bottom, float top, KvVector2 facing,
                         float u0, float u1, float z0, float z1) {
    const KvVector3 front(facing.x, facing.y, 0.0f);
    const KvVector2 d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    auto at = [&](float u, float z) { return TsSynthWallPoint(a, b, u, z); };
    // Outline and window corners are numbered the same way round, starting at the bottom near a,
    // so each band lies between two outline corners and the window corners of the same numbers.
    // The window has to lie strictly inside the outline, or bands collapse or overlap. For a wall
    // 10 by 3 with a window from u 4 to 6 and z 1 to 2, the bands cover 6 + 8 + 6 + 8 = 28, the
    // wall's 30 less the window's 2.
    const KvVector3 o0 = at(0, bottom), o1 = at(length, bottom), o2 = at(length, top), o3 = at(0, top);
    const KvVector3 i0 = at(u0, z0), i1 = at(u1, z0), i2 = at(u1, z1), i3 = at(u0, z1);
    // Below, beside and above the window, each band as two triangles sharing their corners.
    TsAddFacingTriangle(mesh, o0, o1, i1, front);
    TsAddFacingTriangle(mesh, o0, i1, i0, front);
    TsAddFacingTriangle(mesh, o1, o2, i2, front);
    TsAddFacingTriangle(mesh, o1, i2, i1, front);
    TsAddFacingTriangle(mesh, o2, o3, i3, front);
    TsAddFacingTriangle(mesh, o2, i3, i2, front);
    TsAddFacingTriangle(mesh, o3, o0, i0, front);
    TsAddFacingTriangle(mesh, o3, i0, i3, front);
}

std::unique_ptr<KvMapRoomGeometry> TsSynthGeometry(const std::string& name,
                                                   const std::vector<TsMapMesh>& meshes) {
    auto geometry = std::make_unique<KvMapRoomGeometry>();
    geometry->mName = name.c_str();
    for (const TsMapMesh& source : meshes) {
        KvCollisionMesh mesh;
        mesh.mName = source.mName.c_str();
        mesh.mFlags = source.mFlags;
        mesh.mHasMaterial = source.mHasMaterial;
        mesh.mMaterial.mMaterialId = source.mMaterialId;
        mesh.mVertices = source.mVertices;
        for (const auto& corners : source.mFaces) {
            KvCollisionFace face;
            face.mIndexA = corners[0];
            face.mIndexB = corners[1];
            face.mIndexC = corners[2];
            // Taken before the face is pushed, so it is the index the face is about to get. One
            // plane is pushed per face, which keeps both lists in step; sharing planes between
            // faces would need another way to number them.
            face.mPlaneIndex = static_cast<uint16_t>(mesh.mFaces.size());
            KvPlane plane;
            plane.SetFromPoints(mesh.mVertices[corners[0]], mesh.mVertices[corners[1]],
                                mesh.mVertices[corners[2]]);
            mesh.mPlanes.push_back(plane);
            mesh.mFaces.push_back(face);
        }
        geometry->mMeshes.push_back(std::move(mesh));
    }
    // Linking waits until all meshes, with their faces and planes, have been moved into the
    // geometry.
    geometry->LinkFaces();
    return geometry;
}

KvSimMapSections TsSimMapSections(const TsSynthMap& map) {
    KvSimMapSections sections;
    // Keeps the map's room order, on which the portals' room indexes depend.
    for (const TsSynthRoom& room : map.mRooms) {
        sections.mRooms.push_back({KvString(room.mName.c_str()), room.mRecord, room.mVersionTag});
    }
    for (const TsSynthLine& line : map.mLines) {
        sections.mLines.push_back({KvString(line.mName.c_str()), line.mFirst, line.mSecond});
    }
    sections.mChunkVersionTag = map.mChunkVersionTag;
    sections.mWithTransitionLines = map.mWithTransitionLines;
    return sections;
}

TsBytes TsMapChunk(uint32_t id, const TsBytes& body, bool versionTag, const std::string& tag) {
    // WriteChunk takes the contents as a writer of their own, so the finished body is first copied
    // into one.
    KvBinaryWriter in;
    in.WriteBytes(body.Data(), body.Size());
    KvBinaryWriter out;
    KvSimMAPWriter::WriteChunk(out, id, KvString(tag.c_str()), versionTag, in);
    return TsSynthBytes(out);
}

// Gives the contents alone, without a chunk header, so that a test can alter them before
// TsMapChunk wraps them.
TsBytes TsRoomListBody(const TsSynthMap& map) {
    KvBinaryWriter out;
    KvSimMAPWriter::WriteRoomList(out, TsSimMapSections(map));
    return TsSynthBytes(out);
}

TsBytes TsTransitionLineBody(const TsSynthMap& map) {
    KvBinaryWriter out;
    KvSimMAPWriter::WriteTransitionLines(out, TsSimMapSections(map));
    return TsSynthBytes(out);
}

std::vector<uint8_t> TsSynthMapBytes(const TsSynthMap& map) {
    KvBinaryWriter out;
    KvSimMAPWriter::Write(out, TsSimMapSections(map));
    return out.Take();
}

void TsDescribeSynthMap(const TsSynthMap& map, TsFakeWorldInterface& world) {
    // The models go in first because trees refer to them: a tree's mModel is a position in
    // mTreeModels, and this list translates it into the index the world gave that model. The
    // position must be valid, as it is not checked.
    std::vector<int32_t> models;
    for (const std::vector<TsMapMesh>& model : map.mTreeModels) {
        models.push_back(world.AddModel(TsSynthGeometry("tree", model)));
    }
    for (const TsSynthRoom& room : map.mRooms) {
        const int32_t index = world.AddRoom(TsSynthGeometry(room.mName, room.mMeshes));
        for (const TsFakeWorldInterface::HelperNode& node : room.mHelperNodes) {
            world.AddHelperNode(index, node.mName, node.mPosition);
        }
        for (const TsSynthTree& tree : room.mTrees) {
            world.AddForestInstance(index, tree.mKind, models[static_cast<size_t>(tree.mModel)],
                                    tree.mPosition, tree.mScale);
        }
    }
    for (const TsMapPortal& portal : map.mPortals) {
        world.AddPortal(portal.mName);
    }
    // A second pass, so that every portal has been reported before the first link names one. The
    // room indexes are passed on unchanged and so must equal those AddRoom gave the rooms.
    for (const TsMapPortal& portal : map.mPortals) {
        world.AddPortalLink(portal.mName, portal.mRoomA, portal.mRoomB,
                            std::vector<KvVector3>(portal.mCorners.begin(), portal.mCorners.end()));
    }
}

TsSynthLoadResult TsLoadSynthMap(KvSimMAPLoader& loader, const std::vector<uint8_t>& bytes,
                                 const char* fileName) {
    TsSynthLoadResult result;
    result.mMapLoaded = loader.LoadMapBytes(KvFileName(fileName), bytes.data(), bytes.size());
    // With no global scene there are no rooms to prepare, so mMapLoaded can be true while
    // mListsRead stays false; a test should check both.
    if (!result.mMapLoaded || !gKvSimScene) {
        return result;
    }
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        room->BuildBounds();
    }
    result.mListsRead = loader.LoadRoomsAndTransitionLines();
    return result;
}

TsSynthMap TsSyntheticRoomsMap(int32_t roomCount, int32_t firstNumber, TsRoomsYard yard) {
    constexpr int32_t kColumns = 20;
    TsSynthMap map;
    for (int32_t k = 0; k < roomCount; ++k) {
        // Rooms fill rows of twenty along x, then move up in y: room 23 has its corner at (30,
        // 10).
        const float x0 = static_cast<float>(k % kColumns) * 10.0f;
        const float y0 = static_cast<float>(k / kColumns) * 10.0f;
        const float x1 = x0 + 10.0f;
        const float y1 = y0 + 10.0f;
        // A room has an east door only if the next room exists and is in the same row. Of 25
        // rooms, room 19 ends its row and room 24 is the last, so neither has one. The west test
        // mirrors this, so both sides of a shared wall get an opening; only room 0 can have a west
        // door without a neighbour in the grid.
        const bool eastDoor = k % kColumns != kColumns - 1 && k + 1 < roomCount;
        const bool westDoor = k % kColumns != 0 || (k == 0 && yard == TsRoomsYard::kWest);
        TsSynthRoom room;
        // Only the room's name follows firstNumber: with 100, room 3 is called "103", while its
        // nodes and door still end in 3.
        room.mName = firstNumber > 0 ? std::to_string(firstNumber + k) : "room_" + std::to_string(k);
        TsMapMesh floor;
        floor.mName = "floor";
        floor.mHasMaterial = true;
        floor.mMaterialId = 2;
        TsAddFloorRect(floor, x0, y0, x1, y1, 0.0f);
        TsMapMesh walls;
        walls.mName = "walls";
        TsAddWall(walls, {x0, y0}, {x1, y0}, 0, 3, {0, 1});
        TsAddWall(walls, {x0, y1}, {x1, y1}, 0, 3, {0, -1});
        for (int side = 0; side < 2; ++side) {
            const float x = side == 0 ? x0 : x1;
            const KvVector2 facing(side == 0 ? 1.0f : -1.0f, 0.0f);
            if (!(side == 0 ? westDoor : eastDoor)) {
                TsAddWall(walls, {x, y0}, {x, y1}, 0, 3, facing);
                continue;
            }
            // A doorway leaves a gap between two full-height pieces, with a lintel from 2.2 to 3
            // above it. The portal corners below repeat these measures and must change with them.
            TsAddWall(walls, {x, y0}, {x, y0 + 4.5f}, 0, 3, facing);
            TsAddWall(walls, {x, y0 + 4.5f}, {x, y0 + 5.5f}, 2.2f, 3, facing);
            TsAddWall(walls, {x, y0 + 5.5f}, {x, y1}, 0, 3, facing);
        }
        room.mMeshes = {floor, walls};
        KvMapRoomRecord::Level level;
        level.mName = "ground";
        KvMapRoomRecord::Volume volume;
        // The volume reaches 0.1 beyond the floor, so points on the edge lie inside it and
        // neighbouring rooms overlap by 0.2.
        volume.mMin = KvVector3(x0 - 0.1f, y0 - 0.1f, -0.5f);
        volume.mMax = KvVector3(x1 + 0.1f, y1 + 0.1f, 2.0f);
        level.mVolumes.push_back(volume);
        level.mPlanFloorTags.push_back(0.0f);
        room.mRecord.mLevels.push_back(level);
        room.mRecord.mPlanFloors.push_back({0.0f, 0.0f});
        const std::string n = std::to_string(k);
        room.mHelperNodes = {{"CoverPt_90_" + n, KvVector3(x0 + 2, y0 + 2, 0.5f)},
                             {"CoverDir_" + n, KvVector3(x0 + 2, y0 + 4, 0.5f)},
                             {"pathpoint_" + n, KvVector3(x0 + 5, y0 + 5, 1.0f)}};
        map.mRooms.push_back(room);
        // The western room alone adds the shared door, so each pair gets one portal and one line.
        // Room k + 1 is not in the list yet, but eastDoor guarantees that the loop will add it.
        if (eastDoor) {
            TsMapPortal door;
            door.mName = "d_" + n;
            door.mRoomA = k;
            door.mRoomB = k + 1;
            door.mCorners = {KvVector3(x1, y0 + 4.5f, 0), KvVector3(x1, y0 + 5.5f, 0),
                             KvVector3(x1, y0 + 5.5f, 2.2f), KvVector3(x1, y0 + 4.5f, 2.2f)};
            door.mCentre = KvVector3(x1, y0 + 5, 1.1f);
            map.mPortals.push_back(door);
            map.mLines.push_back({"door_" + n, KvVector3(x1, y0 + 4.5f, 0), KvVector3(x1, y0 + 5.5f, 0)});
        }
    }
    // The yard comes after the grid so that room k keeps index k. Without any rooms it is left
    // out, since its door needs room 0.
    if (yard == TsRoomsYard::kWest && roomCount > 0) {
        TsSynthRoom field;
        field.mName = "1yard";
        TsMapMesh ground;
        ground.mName = "floor";
        ground.mHasMaterial = true;
        ground.mMaterialId = 2;
        TsAddFloorRect(ground, -40.0f, -30.0f, 0.0f, 40.0f, 0.0f);
        field.mMeshes = {ground};
        KvMapRoomRecord::Level level;
        level.mName = "ground";
        KvMapRoomRecord::Volume volume;
        volume.mMin = KvVector3(-40.1f, -30.1f, -0.5f);
        volume.mMax = KvVector3(0.1f, 40.1f, 3.0f);
        level.mVolumes.push_back(volume);
        level.mPlanFloorTags.push_back(0.0f);
        field.mRecord.mLevels.push_back(level);
        field.mRecord.mPlanFloors.push_back({0.0f, 0.0f});
        map.mRooms.push_back(field);
        TsMapPortal door;
        door.mName = "d_yard";
        // The yard's own index: after three rooms, 0 to 2, it is 3.
        door.mRoomA = roomCount;
        door.mRoomB = 0;
        door.mCorners = {KvVector3(0, 4.5f, 0), KvVector3(0, 5.5f, 0), KvVector3(0, 5.5f, 2.2f),
                         KvVector3(0, 4.5f, 2.2f)};
        door.mCentre = KvVector3(0, 5, 1.1f);
        map.mPortals.push_back(door);
        map.mLines.push_back({"door_yard", KvVector3(0, 4.5f, 0), KvVector3(0, 5.5f, 0)});
    }
    return map;
}

// Adds no walls, portals or lines. Rooms laid edge to edge get volumes that overlap by 0.2.
TsSynthRoom TsFloorRoom(const char* name, float x0, float y0, float x1, float y1) {
    TsSynthRoom room;
    room.mName = name;
    TsMapMesh floor;
    floor.mName = "floor";
    TsAddFloorRect(floor, x0, y0, x1, y1, 0.0f);
    room.mMeshes = {floor};
    KvMapRoomRecord::Level level;
    level.mName = "ground";
    KvMapRoomRecord::Volume volume;
    volume.mMin = KvVector3(x0 - 0.1f, y0 - 0.1f, -0.5f);
    volume.mMax = KvVector3(x1 + 0.1f, y1 + 0.1f, 3.0f);
    level.mVolumes.push_back(volume);
    level.mPlanFloorTags.push_back(0.0f);
    room.mRecord.mLevels.push_back(level);
    room.mRecord.mPlanFloors.push_back({0.0f, 0.0f});
    return room;
}

TsSynthMap TsSampleFieldMap() {
    TsSynthRoom room;
    room.mName = "1field";
    TsMapMesh floor;
    floor.mName = "floor";
    floor.mHasMaterial = true;
    floor.mMaterialId = 2;
    TsAddFloorRect(floor, -60.0f, -60.0f, 60.0f, 60.0f, 0.0f);
    room.mMeshes = {floor};
    KvMapRoomRecord::Level level;
    level.mName = "ground";
    KvMapRoomRecord::Volume volume;
    volume.mMin = KvVector3(-60.1f, -60.1f, -0.5f);
    volume.mMax = KvVector3(60.1f, 60.1f, 2.0f);
    level.mVolumes.push_back(volume);
    level.mPlanFloorTags.push_back(0.0f);
    room.mRecord.mLevels.push_back(level);
    room.mRecord.mPlanFloors.push_back({0.0f, 0.0f});
    TsSynthMap map;
    map.mRooms.push_back(room);
    return map;
}

TsSynthMap TsRampDeckMap() {
    TsSynthRoom room;
    room.mName = "1yard";
    TsMapMesh floor;
    floor.mName = "floor";
    floor.mHasMaterial = true;
    floor.mMaterialId = 2;
    // Tagged, so the deck 2 m up counts as floor and not as a ceiling.
    floor.mFlags = kMeshFlagTaggedFloor;
    TsAddFloorRect(floor, -40.0f, -10.0f, 0.0f, 10.0f, 0.0f);
    const KvVector3 up(0, 0, 1);
    // The ramp climbs 2 over 12, and its ends meet the ground floor at x 0 and the deck at x 12
    // without a step.
    TsAddFacingTriangle(floor, {0, -10, 0}, {12, -10, 2}, {12, 10, 2}, up);
    TsAddFacingTriangle(floor, {0, -10, 0}, {12, 10, 2}, {0, 10, 0}, up);
    TsAddFloorRect(floor, 12.0f, -10.0f, 40.0f, 10.0f, 2.0f);
    TsMapMesh walls;
    walls.mName = "walls";
    TsAddWall(walls, {36, -10}, {36, 10}, 2, 5, {-1, 0});
    room.mMeshes = {floor, walls};
    const auto addLevel = [&](const char* name, KvVector3 min, KvVector3 max, float tag) {
        KvMapRoomRecord::Level level;
        level.mName = name;
        KvMapRoomRecord::Volume volume;
        volume.mMin = min;
        volume.mMax = max;
        level.mVolumes.push_back(volume);
        level.mPlanFloorTags.push_back(tag);
        room.mRecord.mLevels.push_back(level);
    };
    // The two volumes overlap from x -0.05 to 0.05, so the foot of the ramp lies in both. The
    // upper one starts below z 0 because the ramp does begin at ground height.
    addLevel("ground", KvVector3(-40.1f, -10.1f, -0.5f), KvVector3(0.05f, 10.1f, 2.0f), 0.0f);
    addLevel("upper", KvVector3(-0.05f, -10.1f, -0.5f), KvVector3(40.1f, 10.1f, 6.0f), 0.0f);
    room.mRecord.mPlanFloors.push_back({0.0f, 0.0f});
    TsSynthMap map;
    map.mRooms.push_back(room);
    // Raised a metre, so the probe beside it on the ramp side lies above the ramp.
    map.mLines.push_back({"ramp_foot", KvVector3(0, -10, 1), KvVector3(0, 10, 1)});
    return map;
}
