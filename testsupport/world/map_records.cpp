/*
 * Builds small map scenes from floor rectangles, wall quads and portals, along with the level
 * records that describe them. Many scenes start from FlatRoom and then adjust its result in place,
 * so they rely on its layout: mesh 0 is the floor, its faces 0 and 1 belong to level 0, and that
 * level has a single volume. Each rectangle or quad adds four vertices and two faces, so the
 * mFloors entries, which begin with mesh, face and level, must be kept in step by hand with the
 * order of the AddFloor calls.
 */
#include "testsupport/world/map_records.h"

#include <algorithm>

#include "foundation/streams/binary_writer.h"

namespace {

// A floor rectangle [x0, x1] x [y0, y1] at height z (or rising along x from z to z1), as two
// faces counter-clockwise from above.
void AddFloor(TsMapMesh& mesh, float x0, float y0, float x1, float y1, float z, float zAtX1) {
    // Indices start from the vertices already there, so one mesh can hold several rectangles: the
    // second one uses 4 to 7. They are 16 bits wide, which limits a mesh to 65536 vertices. The
    // upward winding needs x0 < x1 and y0 < y1.
    const auto base = static_cast<uint16_t>(mesh.mVertices.size());
    mesh.mVertices.push_back({x0, y0, z});
    mesh.mVertices.push_back({x1, y0, zAtX1});
    mesh.mVertices.push_back({x1, y1, zAtX1});
    mesh.mVertices.push_back({x0, y1, z});
    mesh.mFaces.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    mesh.mFaces.push_back({base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
}

// The wall's quad as two faces whose normal is the wall's facing.
void AddWallQuad(TsMapMesh& mesh, const TsMapWall& wall) {
    const auto base = static_cast<uint16_t>(mesh.mVertices.size());
    KvVector2 a = wall.mA;
    KvVector2 b = wall.mB;
    // Counter-clockwise seen from the front: with the facing on the left of A->B, swap.
    const float side = (b.x - a.x) * wall.mFacing.y - (b.y - a.y) * wall.mFacing.x;
    // For A (0, 0), B (10, 0) and facing (0, 1), side is 10 * 1 - 0 * 0 = 10, so the ends swap.
    // The quad then runs from (10, 0) to (0, 0) and up, which gives a normal along +y as asked.
    // Callers may therefore list the ends in either order.
    if (side > 0.0f) {
        std::swap(a, b);
    }
    mesh.mVertices.push_back({a.x, a.y, wall.mBottom});
    mesh.mVertices.push_back({b.x, b.y, wall.mBottom});
    mesh.mVertices.push_back({b.x, b.y, wall.mTop});
    mesh.mVertices.push_back({a.x, a.y, wall.mTop});
    mesh.mFaces.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    mesh.mFaces.push_back({base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
}

KvMapRoomRecord::Volume Volume(KvVector3 min, KvVector3 max) {
    KvMapRoomRecord::Volume volume;
    volume.mMin = min;
    volume.mMax = max;
    return volume;
}

KvMapRoomRecord::Level Level(const std::string& name, std::vector<KvMapRoomRecord::Volume> volumes,
                             std::vector<float> tags) {
    KvMapRoomRecord::Level level;
    level.mName = name.c_str();
    level.mVolumes = std::move(volumes);
    level.mPlanFloorTags = std::move(tags);
    return level;
}

// A room with one floor mesh (faces to level 0) and one wall mesh.
TsMapRoom FlatRoom(const std::string& name, float x0, float y0, float x1, float y1,
                   const std::vector<TsMapWall>& walls) {
    TsMapRoom room;
    room.mName = name;
    TsMapMesh floor;
    floor.mName = "floor";
    floor.mHasMaterial = true;
    floor.mMaterialId = 2;
    // The floor has to be the first mesh: the entries in mFloors below and the scenes that extend
    // this room address it as mesh 0.
    AddFloor(floor, x0, y0, x1, y1, 0.0f, 0.0f);
    TsMapMesh wallMesh;
    wallMesh.mName = "walls";
    for (const TsMapWall& wall : walls) {
        AddWallQuad(wallMesh, wall);
    }
    room.mMeshes.push_back(floor);
    // A room without walls gets no wall mesh at all, so mesh 1 exists only when walls were given.
    if (!walls.empty()) {
        room.mMeshes.push_back(wallMesh);
    }
    room.mFloors = {{0, 0, 0, false}, {0, 1, 0, false}};
    room.mWalls = walls;
    // The volume reaches 0.1 past the floor on each side, and from 0.5 below it to 2.0 above. A 10
    // x 10 room at the origin gets -0.1 to 10.1 in x and y, so the volumes of rooms that share an
    // edge overlap by 0.2.
    room.mRecord.mLevels.push_back(
        Level("ground", {Volume({x0 - 0.1f, y0 - 0.1f, -0.5f}, {x1 + 0.1f, y1 + 0.1f, 2.0f})}, {0.0f}));
    room.mRecord.mPlanFloors.push_back({0.0f, 0.0f});
    room.mRecord.mMarkedTags.push_back(0.0f);
    return room;
}

TsMapWall Wall(KvVector2 a, KvVector2 b, KvVector2 facing, float bottom = 0.0f, float top = 3.0f) {
    TsMapWall wall;
    wall.mA = a;
    wall.mB = b;
    wall.mFacing = facing;
    wall.mBottom = bottom;
    wall.mTop = top;
    return wall;
}

} // namespace

std::vector<uint8_t> TsRoomRecordBytes(const KvMapRoomRecord& record) {
    KvBinaryWriter out;
    KvMapRoomRecordWriter::Write(out, record);
    return out.Take();
}

// The four walls run round the square with their facings turned inward, closing it completely.
TsMapScene TsBoxRoomScene() {
    TsMapScene scene;
    scene.mRooms.push_back(FlatRoom("box", 0, 0, 10, 10,
                                    {Wall({0, 0}, {10, 0}, {0, 1}), Wall({10, 0}, {10, 10}, {-1, 0}),
                                     Wall({10, 10}, {0, 10}, {0, -1}), Wall({0, 10}, {0, 0}, {1, 0})}));
    return scene;
}

TsMapScene TsIndoorOutdoorDoorScene() {
    TsMapScene scene;
    // The east wall is left open from y = 2.5 to 3.5, and the portal below fills exactly that gap.
    // No wall quad is made above the door's top at 2.2, although the walls beside it go up to 3.
    scene.mRooms.push_back(FlatRoom("house", 0, 0, 6, 6,
                                    {Wall({0, 0}, {6, 0}, {0, 1}), Wall({6, 0}, {6, 2.5f}, {-1, 0}),
                                     Wall({6, 3.5f}, {6, 6}, {-1, 0}), Wall({6, 6}, {0, 6}, {0, -1}),
                                     Wall({0, 6}, {0, 0}, {1, 0})}));
    scene.mRooms.push_back(FlatRoom("1yard", 6, 0, 20, 6, {}));
    TsMapPortal door;
    door.mName = "d_front";
    // Rooms are named by their position in mRooms, so the order of the two calls above matters.
    door.mRoomA = 0;
    door.mRoomB = 1;
    door.mCorners = {KvVector3(6, 2.5f, 0), KvVector3(6, 3.5f, 0), KvVector3(6, 3.5f, 2.2f),
                     KvVector3(6, 2.5f, 2.2f)};
    door.mCentre = KvVector3(6, 3, 1.1f);
    scene.mPortals.push_back(door);
    return scene;
}

TsMapScene TsTwoLevelStairScene() {
    TsMapScene scene;
    TsMapRoom room;
    room.mName = "stairwell";
    TsMapMesh floors;
    floors.mName = "floors";
    AddFloor(floors, 0, 0, 8, 4, 0.0f, 0.0f);
    // Goes into the same mesh as the ground floor, so its faces are 2 and 3. It lies over the
    // eastern half of the ground floor, 3 above it.
    AddFloor(floors, 4, 0, 8, 4, 3.0f, 3.0f);
    TsMapMesh ramp;
    ramp.mName = "ramp";
    // Rises from 0 at x = 0 to 3 at x = 4, so it passes 1.5 at x = 2. Its edge along y = 4 meets
    // the ground floor at (0, 4) and the corner of the upper floor at (4, 4).
    AddFloor(ramp, 0, 4, 4, 6, 0.0f, 3.0f);
    room.mMeshes = {floors, ramp};
    // The ramp, mesh 1, counts as part of the upper level, which is why that level has a second
    // volume reaching from -0.5 to 3.5 in height.
    room.mFloors = {{0, 0, 0, false}, {0, 1, 0, false}, {0, 2, 1, false},
                    {0, 3, 1, false}, {1, 0, 1, false}, {1, 1, 1, false}};
    room.mRecord.mLevels.push_back(
        Level("ground", {Volume({-0.1f, -0.1f, -0.5f}, {8.1f, 4.1f, 0.5f})}, {0.0f}));
    room.mRecord.mLevels.push_back(Level(
        "upper",
        {Volume({3.9f, -0.1f, 2.5f}, {8.1f, 4.1f, 3.5f}), Volume({-0.1f, 3.9f, -0.5f}, {4.1f, 6.1f, 3.5f})},
        {3.0f}));
    room.mRecord.mPlanFloors = {{0.0f, 0.0f}, {3.0f, 3.0f}};
    room.mRecord.mMarkedTags = {0.0f};
    scene.mRooms.push_back(room);
    return scene;
}

TsMapScene TsWallWithWindowScene() {
    TsMapScene scene;
    // The wall is one unbroken quad from y = 0 to 4 and 0 to 3 high. The window's portal lies in
    // its plane, from 1 to 2 in both y and height, and no hole is cut for it in the mesh.
    scene.mRooms.push_back(FlatRoom("office", 0, 0, 4, 4, {Wall({4, 0}, {4, 4}, {-1, 0})}));
    scene.mRooms.push_back(FlatRoom("1street", 4, 0, 12, 4, {}));
    TsMapPortal window;
    window.mName = "w_front";
    window.mRoomA = 0;
    window.mRoomB = 1;
    window.mCorners = {KvVector3(4, 1, 1), KvVector3(4, 2, 1), KvVector3(4, 2, 2), KvVector3(4, 1, 2)};
    window.mCentre = KvVector3(4, 1.5f, 1.5f);
    scene.mPortals.push_back(window);
    return scene;
}

TsMapScene TsLShapedWallScene() {
    TsMapScene scene;
    // Both walls stand free on the floor, meet at (8, 2) and face the inside of the corner they
    // form.
    scene.mRooms.push_back(
        FlatRoom("court", 0, 0, 10, 10, {Wall({2, 2}, {8, 2}, {0, 1}), Wall({8, 2}, {8, 8}, {-1, 0})}));
    return scene;
}

// The opening starts at y = 1 and ends at 1 + width, so a width of 4 spans 1 to 5 with its centre
// at 3. The shared edge is 14 long, which leaves room for widths up to 13. Neither room has walls.
TsMapScene TsWideDoorScene(float width) {
    TsMapScene scene;
    scene.mRooms.push_back(FlatRoom("hall", 0, 0, 6, 14, {}));
    scene.mRooms.push_back(FlatRoom("1lawn", 6, 0, 20, 14, {}));
    TsMapPortal door;
    door.mName = "d_wide";
    door.mRoomA = 0;
    door.mRoomB = 1;
    // Corners in this order give a normal from the hall into the lawn.
    door.mCorners = {KvVector3(6, 1 + width, 0), KvVector3(6, 1, 0), KvVector3(6, 1, 2.2f),
                     KvVector3(6, 1 + width, 2.2f)};
    door.mCentre = KvVector3(6, 1 + width * 0.5f, 1.1f);
    scene.mPortals.push_back(door);
    return scene;
}

TsMapScene TsFlatRoomScene(const std::string& name, float x0, float y0, float x1, float y1,
                           const std::vector<TsMapWall>& walls) {
    TsMapScene scene;
    scene.mRooms.push_back(FlatRoom(name, x0, y0, x1, y1, walls));
    return scene;
}

TsMapScene TsSplitLevelScene(float eastHeight, const std::vector<TsMapWall>& walls) {
    TsMapScene scene;
    TsMapRoom room = FlatRoom("split", 0, 0, 5, 10, walls);
    // Added to the existing floor mesh, so the eastern half gets faces 2 and 3, listed below under
    // level 1.
    AddFloor(room.mMeshes[0], 5, 0, 10, 10, eastHeight, eastHeight);
    room.mFloors.push_back({0, 2, 1, false});
    room.mFloors.push_back({0, 3, 1, false});
    room.mRecord.mLevels[0].mName = "west";
    room.mRecord.mLevels.push_back(
        Level("east", {Volume({5.0f, -0.1f, eastHeight - 0.5f}, {10.1f, 10.1f, eastHeight + 2.0f})}, {0.0f}));
    // FlatRoom's volume ended at 5.1; pulling it back to 5 makes the two levels' volumes meet at
    // the step without overlapping.
    room.mRecord.mLevels[0].mVolumes[0].mMax.x = 5.0f;
    scene.mRooms.push_back(room);
    return scene;
}

TsMapWall TsWall(KvVector2 a, KvVector2 b, KvVector2 facing, float bottom, float top, int32_t level,
                 uint16_t flags) {
    TsMapWall wall = Wall(a, b, facing, bottom, top);
    wall.mLevel = level;
    wall.mFlags = flags;
    return wall;
}

TsMapScene TsLedgeScene(float drop) {
    TsMapScene scene;
    TsMapRoom room = FlatRoom("ledge", 5, 0, 10, 10, {});
    // The western half lies at height drop and the eastern half at 0, so with a positive drop the
    // fall is from west to east. Both belong to level 0.
    AddFloor(room.mMeshes[0], 0, 0, 5, 10, drop, drop);
    room.mFloors.push_back({0, 2, 0, false});
    room.mFloors.push_back({0, 3, 0, false});
    // One volume has to cover both halves now. Its top follows the raised one: a drop of 1.5 gives
    // 3.5.
    room.mRecord.mLevels[0].mVolumes[0] = Volume({-0.1f, -0.1f, -0.5f}, {10.1f, 10.1f, drop + 2.0f});
    scene.mRooms.push_back(room);
    return scene;
}

// Needs at least one tile: the bounds start inside out so that the first tile sets both, and with
// an empty list they would stay that way.
TsMapScene TsFloorTileScene(const std::vector<TsFloorTile>& tiles) {
    TsMapScene scene;
    TsMapRoom room;
    room.mName = "tiles";
    TsMapMesh floor;
    floor.mName = "floor";
    floor.mHasMaterial = true;
    floor.mMaterialId = 2;
    KvVector3 lo(1e9f, 1e9f, 1e9f);
    KvVector3 hi(-1e9f, -1e9f, -1e9f);
    for (const TsFloorTile& tile : tiles) {
        // Taken before AddFloor, this is the index of the tile's first face; the third tile gets
        // faces 4 and 5.
        const auto face = static_cast<int32_t>(floor.mFaces.size());
        AddFloor(floor, tile.x0, tile.y0, tile.x1, tile.y1, tile.z, tile.z);
        room.mFloors.push_back({0, face, 0, false});
        room.mFloors.push_back({0, face + 1, 0, false});
        lo = KvVector3(std::min(lo.x, tile.x0), std::min(lo.y, tile.y0), std::min(lo.z, tile.z));
        hi = KvVector3(std::max(hi.x, tile.x1), std::max(hi.y, tile.y1), std::max(hi.z, tile.z));
    }
    // The mesh is copied here, so it is added only after the loop has filled it.
    room.mMeshes.push_back(floor);
    room.mRecord.mLevels.push_back(Level(
        "ground", {Volume({lo.x - 0.1f, lo.y - 0.1f, lo.z - 0.5f}, {hi.x + 0.1f, hi.y + 0.1f, hi.z + 2.5f})},
        {0.0f}));
    room.mRecord.mPlanFloors.push_back({0.0f, 0.0f});
    room.mRecord.mMarkedTags.push_back(0.0f);
    scene.mRooms.push_back(room);
    return scene;
}

TsMapScene TsWaterBankScene() {
    TsMapScene scene;
    const TsMapWall bank = Wall({8, 0}, {8, 10}, {-1, 0}, -2.0f, 3.0f);
    TsMapRoom room = FlatRoom("pond", 0, 0, 10, 10, {bank});
    TsMapMesh& mesh = room.mMeshes[0];
    // Vertices and faces are cleared together, because AddFloor counts its indices from the number
    // of vertices. The wall mesh made by FlatRoom is kept.
    mesh.mVertices.clear();
    mesh.mFaces.clear();
    // The bed climbs from -2 at x = 0 to -0.5 at x = 10, which puts it at -0.8 under the bank at x
    // = 8. The bank starts at -2, so it leaves no gap above the bed.
    AddFloor(mesh, 0, 0, 10, 10, -2.0f, -0.5f);
    AddFloor(mesh, 0, 0, 10, 10, 0.0f, 0.0f);
    // Replaces FlatRoom's list: faces 0 and 1 are the sloping bed, while 2 and 3, the flat sheet
    // at 0, carry the flag.
    room.mFloors = {{0, 0, 0, false}, {0, 1, 0, false}, {0, 2, 0, true}, {0, 3, 0, true}};
    room.mRecord.mLevels[0].mVolumes[0] = Volume({-0.1f, -0.1f, -2.5f}, {10.1f, 10.1f, 2.5f});
    scene.mRooms.push_back(room);
    return scene;
}

TsMapScene TsHallBesideFieldScene() {
    TsMapScene scene = TsFlatRoomScene("hall", 0, 0, 20, 20, {});
    // The two floors share the edge x = 20, but no portal or wall is made between the rooms.
    scene.mRooms.push_back(TsFlatRoomScene("1field", 20, 0, 120, 20, {}).mRooms[0]);
    return scene;
}
