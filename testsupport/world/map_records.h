#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths/vector.h"
#include "world/rooms/room_record_writer.h"

// Hand-made map rooms for the world's tests: the room records as the map file stores them, the
// meshes the map loader hands over, and what the room's derivation is to make of them (floor
// faces per level, walls), so that each later stage can be tested on the same scenes.

// The room record's bytes, as its writer makes them.
std::vector<uint8_t> TsRoomRecordBytes(const KvMapRoomRecord& record);

struct TsMapMesh {
    std::string mName;
    uint32_t mFlags = 0;
    bool mHasMaterial = false;
    // The surface record's index, which is its surface id plus one.
    uint32_t mMaterialId = 0;
    // Which of the map's shader list sub-mesh headers (so which texture) the faces draw with,
    // when the map has more than one.
    uint32_t mSurface = 0;
    std::vector<KvVector3> mVertices;
    // The built scene (sim_scene_builder.h) takes corners counter-clockwise seen from the front
    // and stores each face reversed, as the map does; the synthetic map's helpers write them
    // clockwise from the front already (synthetic_map.h).
    std::vector<std::array<uint16_t, 3>> mFaces;
};

// A floor face of a mesh and the level that takes it.
struct TsFloorRef {
    int32_t mMesh = 0;
    int32_t mFace = 0;
    int32_t mLevel = 0;
    bool mWater = false;
};

// An upright wall from A to B, facing the side its normal names, on one level.
struct TsMapWall {
    KvVector2 mA;
    KvVector2 mB;
    float mBottom = 0.0f;
    float mTop = 3.0f;
    KvVector2 mFacing;
    uint16_t mFlags = 0;
    int32_t mLevel = 0;
};

struct TsMapRoom {
    std::string mName;
    std::vector<TsMapMesh> mMeshes;
    KvMapRoomRecord mRecord;
    std::vector<TsFloorRef> mFloors;
    std::vector<TsMapWall> mWalls;
};

struct TsMapPortal {
    std::string mName;
    int32_t mRoomA = 0;
    int32_t mRoomB = 0;
    std::array<KvVector3, 4> mCorners;
    KvVector3 mCentre;
};

struct TsMapScene {
    std::vector<TsMapRoom> mRooms;
    std::vector<TsMapPortal> mPortals;
};

// One room "box": a 10 x 10 floor at z 0 (x, y in [0, 10]) inside four walls 3 high.
TsMapScene TsBoxRoomScene();
// "house" (indoor, x in [0, 6]) and "1yard" (outdoor, x in [6, 20]), both 6 deep (y in [0, 6])
// with floors at z 0, joined by the door "d_front" in the house's wall at x 6 (y 2.5 to 3.5,
// z 0 to 2.2).
TsMapScene TsIndoorOutdoorDoorScene();
// "stairwell": level "ground" a floor at z 0 over x in [0, 8], y in [0, 4]; level "upper" a
// landing at z 3 over x in [4, 8] (above the ground floor) and a ramp from (0, 4, 0) up to
// (4, 6, 3). Plan floors tagged 0 and 3, the first of them marked.
TsMapScene TsTwoLevelStairScene();
// "office" (x in [0, 4]) and "1street" (x in [4, 12]), y in [0, 4], split by a wall at x 4 with
// the window "w_front" (y 1 to 2, z 1 to 2).
TsMapScene TsWallWithWindowScene();
// "court": a 10 x 10 floor and an L of two walls, (2, 2)-(8, 2) facing +y and (8, 2)-(8, 8)
// facing -x, meeting at (8, 2).
TsMapScene TsLShapedWallScene();
// "hall" (indoor, x in [0, 6]) and "1lawn" (outdoor, x in [6, 20]), y in [0, 14], floors at z
// 0, joined by the door "d_wide" at x 6 from y 1 to 1 + width (z 0 to 2.2); no walls.
TsMapScene TsWideDoorScene(float width);

// One room `name` with a floor at z 0 over [x0, x1] x [y0, y1] on its level "ground", and the
// given walls (as faces of its "walls" mesh too, so rays meet them).
TsMapScene TsFlatRoomScene(const std::string& name, float x0, float y0, float x1, float y1,
                           const std::vector<TsMapWall>& walls);
// An indoor hall (x 0 to 20) beside an open field "1field" (x 20 to 120), both 20 deep.
TsMapScene TsHallBesideFieldScene();
// "split": level "west" a floor at z 0 over x in [0, 5], level "east" a floor at z eastHeight
// over x in [5, 10], both y in [0, 10]; walls as given (each on its own level, faces too). The
// two levels meet at x 5, where a test lays its transition lines (at a z above both floors and
// within the room's bounds).
TsMapScene TsSplitLevelScene(float eastHeight, const std::vector<TsMapWall>& walls);
// "ledge": one level "ground" with a floor at z `drop` over x in [0, 5] and one at z 0 over x in
// [5, 10], both y in [0, 10]; the edge between them at x 5 is no wall.
TsMapScene TsLedgeScene(float drop);
// "pond": one level "ground" whose bed slopes from z -2 at x 0 to z -0.5 at x 10 under water
// standing at z 0, both over [0, 10] x [0, 10], and a bank wall at x 8 facing -x.
TsMapScene TsWaterBankScene();
// "tiles": one level "ground" holding a level floor rectangle at each tile's height; where no
// tile lies there is no floor.
struct TsFloorTile {
    float x0, y0, x1, y1, z;
};
TsMapScene TsFloorTileScene(const std::vector<TsFloorTile>& tiles);
// An upright wall from a to b facing `facing`, from bottom to top, on level `level`.
TsMapWall TsWall(KvVector2 a, KvVector2 b, KvVector2 facing, float bottom, float top, int32_t level = 0,
                 uint16_t flags = 0);
