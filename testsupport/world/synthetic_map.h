#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/foundation/byte_builder.h"
#include "testsupport/world/fake_world_interface.h"
#include "testsupport/world/map_records.h"
#include "world/scene/sim_map_writer.h"

class KvSimMAPLoader;

// Whole maps made by hand for the map loader: what the render side reports (rooms with their
// meshes, helper nodes and foliage, portals and their links), through a fake world interface,
// and the bytes of the simulation's part of the map file (the room list, chunk 11, and the
// transition-line list, chunk 34). Faces are clockwise seen from their front, as the map
// stores them; each face's plane faces that way.

// The triangle a, b, c turned so that it faces `front`.
void TsAddFacingTriangle(TsMapMesh& mesh, const KvVector3& a, const KvVector3& b, const KvVector3& c,
                         const KvVector3& front);
// [x0, x1] x [y0, y1] at height z, facing up, as two triangles.
void TsAddFloorRect(TsMapMesh& mesh, float x0, float y0, float x1, float y1, float z);
// An upright wall from a to b between the two heights, facing `facing`, as two triangles.
void TsAddWall(TsMapMesh& mesh, KvVector2 a, KvVector2 b, float bottom, float top, KvVector2 facing);
// The same wall with a window from u0 to u1 along it (metres from a) and from z0 to z1, as the
// eight triangles between the outline and the window.
void TsAddWallWithWindow(TsMapMesh& mesh, KvVector2 a, KvVector2 b, float bottom, float top, KvVector2 facing,
                         float u0, float u1, float z0, float z1);
// The meshes as linked collision geometry, each face's plane from its corners.
std::unique_ptr<KvMapRoomGeometry> TsSynthGeometry(const std::string& name,
                                                   const std::vector<TsMapMesh>& meshes);

struct TsSynthTree {
    uint16_t mKind = 0;
    int32_t mModel = 0;
    KvVector3 mPosition;
    float mScale = 1.0f;
};

struct TsSynthRoom {
    std::string mName;
    std::vector<TsMapMesh> mMeshes;
    // The room's record in the room list; its version goes into the room header.
    KvMapRoomRecord mRecord;
    // Without it the header carries no "Version" tag and the room reads with the version of the
    // header before it.
    bool mVersionTag = true;
    std::vector<TsFakeWorldInterface::HelperNode> mHelperNodes;
    std::vector<TsSynthTree> mTrees;
};

struct TsSynthLine {
    std::string mName;
    KvVector3 mFirst;
    KvVector3 mSecond;
};

struct TsSynthMap {
    std::vector<TsSynthRoom> mRooms;
    // Reported and linked in this order.
    std::vector<TsMapPortal> mPortals;
    // Models of the foliage, by index.
    std::vector<std::vector<TsMapMesh>> mTreeModels;
    std::vector<TsSynthLine> mLines;
    // Whether the chunk headers carry the "Version" tag.
    bool mChunkVersionTag = false;
    bool mWithTransitionLines = true;
};

// The map's room records and transition lines, as the simulation's sections hold them.
KvSimMapSections TsSimMapSections(const TsSynthMap& map);
// Through the simulation's writer: one chunk around a body (a chunk of id 8 counts its size from
// the byte after its id), the two bodies, and chunk 11 followed by chunk 34 when the map has it.
TsBytes TsMapChunk(uint32_t id, const TsBytes& body, bool versionTag = false,
                   const std::string& tag = "chunk");
TsBytes TsRoomListBody(const TsSynthMap& map);
TsBytes TsTransitionLineBody(const TsSynthMap& map);
std::vector<uint8_t> TsSynthMapBytes(const TsSynthMap& map);
// Rooms, helper nodes, foliage, portals and links, for the fake world to report.
void TsDescribeSynthMap(const TsSynthMap& map, TsFakeWorldInterface& world);
// A room of one level named `name` over its floor at z 0, [x0, x1] x [y0, y1], 3 m of volume above.
TsSynthRoom TsFloorRoom(const char* name, float x0, float y0, float x1, float y1);
// The sample mission's map: one open field "1field", 120 m square, its floor at z 0 on one level.
TsSynthMap TsSampleFieldMap();

// The sample mission's map on two levels: one open room "1yard", y in [-10, 10]; level "ground" a
// floor at z 0 over x in [-40, 0]; level "upper" a ramp from x 0 (z 0) up to x 12 (z 2) and a
// deck at z 2 over x in [12, 40], closed by a wall 3 high across x 36 facing -x. The transition
// line lies across the foot of the ramp.
TsSynthMap TsRampDeckMap();

struct TsSynthLoadResult {
    bool mMapLoaded = false;
    bool mListsRead = false;
};
// The load as the scene build runs it: the render part through the world interface, the
// bounds of every room, then the room and transition-line lists.
TsSynthLoadResult TsLoadSynthMap(KvSimMAPLoader& loader, const std::vector<uint8_t>& bytes,
                                 const char* fileName = "synthetic.map");

// `roomCount` indoor rooms "room_<k>" of 10 x 10, twenty to a row, each with a floor at z 0, four
// walls 3 high, a cover node "CoverPt_90_<k>" facing +y and a node "pathpoint_<k>"; rooms side
// by side in a row are joined by the door "d_<k>" (y 4.5 to 5.5 of the east wall, 2.2 high) with
// a transition line across it. With a first number the rooms are named by number from it
// instead, as a whole map file's rooms must be for its portals to find them.
// With the yard, the open field "1yard" (x in [-40, 0], y in [-30, 40], a floor at z 0 on one
// level) lies west of room 0 and comes last in the room list; room 0's west wall has the doorway
// "d_yard" into it, with its transition line, so the rooms make one building of the scene.
enum class TsRoomsYard { kNone, kWest };
TsSynthMap TsSyntheticRoomsMap(int32_t roomCount, int32_t firstNumber = 0,
                               TsRoomsYard yard = TsRoomsYard::kNone);
