#include "tools/sample_textures/sample_maps.h"

#include <cmath>

#include "render/objects/sub_mesh.h"
#include "scene/world/light_data.h"
#include "testsupport/effects/glass_panes.h"
#include "testsupport/scene/map_builder.h"
#include "testsupport/world/synthetic_map.h"
#include "tools/sample_textures/sample_models.h"
#include "world/primitives/collision_face.h"

namespace {

// The surfaces of the map, in the order of its shader list: a room's sub-mesh k is textured with
// surface k. The map's own models (the gate, the crate) draw with the first.
enum MapSurface : uint32_t {
    kBoards,
    kGrass,
    kRoad,
    kBricks,
    kPlaster,
    kRoof,
    kGlass,
    kBark,
    kLeaves,
    kCrate,
    kEarth,
    kWater,
    kSurfaceCount
};
const char* const kSurfaceTextures[kSurfaceCount] = {
    "floorboards.kvb", "grass.kvb", "road.kvb",   "bricks.kvb", "plaster.kvb", "roof.kvb",
    "glass.kvb",       "bark.kvb",  "leaves.kvb", "crate.kvb",  "earth.kvb",   "water.kvb"};

// The surface sound record each surface is heard as (its surface id plus one; 0 for none):
// boards and crates are wood, grass is grass, the road asphalt, brick, plaster and the yard's
// earth concrete, the roof metal, bark wood and leaves brush.
const uint32_t kSurfaceSoundRecords[kSurfaceCount] = {3, 7, 5, 2, 2, 4, 0, 11, 8, 3, 2, 0};

TsMapMesh& Mesh(TsSynthRoom& room, const char* name, MapSurface surface) {
    TsMapMesh mesh;
    mesh.mName = name;
    mesh.mSurface = surface;
    mesh.mHasMaterial = kSurfaceSoundRecords[surface] != 0;
    mesh.mMaterialId = kSurfaceSoundRecords[surface];
    room.mMeshes.push_back(mesh);
    return room.mMeshes.back();
}

// An upright wall from a to b with a doorway from u0 to u1 along it (metres from a), `high` tall:
// the wall beside the doorway on both sides and the lintel over it.
void WallWithDoorway(TsMapMesh& mesh, KvVector2 a, KvVector2 b, float top, KvVector2 facing, float u0,
                     float u1, float high) {
    const KvVector2 d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    const KvVector2 along(d.x / length, d.y / length);
    const KvVector2 p0(a.x + along.x * u0, a.y + along.y * u0);
    const KvVector2 p1(a.x + along.x * u1, a.y + along.y * u1);
    TsAddWall(mesh, a, p0, 0.0f, top, facing);
    TsAddWall(mesh, p1, b, 0.0f, top, facing);
    TsAddWall(mesh, p0, p1, high, top, facing);
}

// A box standing on z0, its sides facing out and its top up.
void Box(TsMapMesh& mesh, float x0, float y0, float x1, float y1, float z0, float z1) {
    TsAddWall(mesh, {x0, y0}, {x1, y0}, z0, z1, {0.0f, -1.0f});
    TsAddWall(mesh, {x1, y0}, {x1, y1}, z0, z1, {1.0f, 0.0f});
    TsAddWall(mesh, {x1, y1}, {x0, y1}, z0, z1, {0.0f, 1.0f});
    TsAddWall(mesh, {x0, y1}, {x0, y0}, z0, z1, {-1.0f, 0.0f});
    TsAddFloorRect(mesh, x0, y0, x1, y1, z1);
}

void Tree(TsSynthRoom& room, float x, float y, float size) {
    Box(Mesh(room, "trunk", kBark), x - 0.2f * size, y - 0.2f * size, x + 0.2f * size, y + 0.2f * size, 0.0f,
        2.5f * size);
    Box(Mesh(room, "crown", kLeaves), x - 1.5f * size, y - 1.5f * size, x + 1.5f * size, y + 1.5f * size,
        2.0f * size, 5.0f * size);
}

// The hill the patrol holds: a round rise of 2.5 m about (13, 13), 8 m across its foot.
constexpr float kHillX = 13.0f;
constexpr float kHillY = 13.0f;
float HillHeight(float x, float y) {
    const float dx = x - kHillX;
    const float dy = y - kHillY;
    const float t = 1.0f - (dx * dx + dy * dy) / 64.0f;
    return t > 0.0f ? 2.5f * t * t : 0.0f;
}

// The open ground of [x0, x1] x [y0, y1] over the hill, in cells of `cell` metres, as one grid
// whose neighbouring cells share their corners: the cells whose middle lies within the road's
// band [roadY0, roadY1] go to `road`, the rest to `grass`.
void Ground(TsMapMesh& grass, TsMapMesh& road, float x0, float y0, float x1, float y1, float cell,
            float roadY0, float roadY1) {
    const int nx = static_cast<int>(std::lround((x1 - x0) / cell));
    const int ny = static_cast<int>(std::lround((y1 - y0) / cell));
    const auto at = [&](int i, int j) {
        const float x = x0 + cell * static_cast<float>(i);
        const float y = y0 + cell * static_cast<float>(j);
        return KvVector3(x, y, HillHeight(x, y));
    };
    const KvVector3 up(0.0f, 0.0f, 1.0f);
    for (int j = 0; j < ny; ++j) {
        const float middle = y0 + cell * (static_cast<float>(j) + 0.5f);
        TsMapMesh& mesh = middle > roadY0 && middle < roadY1 ? road : grass;
        for (int i = 0; i < nx; ++i) {
            TsAddFacingTriangle(mesh, at(i, j), at(i + 1, j), at(i + 1, j + 1), up);
            TsAddFacingTriangle(mesh, at(i, j), at(i + 1, j + 1), at(i, j + 1), up);
        }
    }
}

TsSynthRoom Room(const char* name, float x0, float y0, float x1, float y1, float height) {
    TsSynthRoom room = TsFloorRoom(name, x0, y0, x1, y1);
    room.mMeshes.clear();
    room.mRecord.mLevels[0].mVolumes[0].mMax.z = height;
    return room;
}

// The house window's inner pane, 2 m wide and 1 m high round its node at `centre`, facing into the
// house (-x): two triangles a face, as glass is modelled, with one collision mesh over its front,
// which for an object of the map lies where the pane stands in the world.
const KvGeometryObject& WindowPane(TsMapBuilder& map, const KvVector3& centre) {
    // The rectangle's corners mirrored in y turn its front from +x to -x.
    std::vector<std::array<float, 2>> corners = TsGlassRectangle(2.0f, 1.0f);
    for (auto& corner : corners) {
        corner[0] = -corner[0];
    }
    std::unique_ptr<KvGeometryObject> glass = TsGlassPaneGeometry(corners, TsGlassFan(corners.size()));
    glass->mName = "window_pane";
    // Glass shows what lies behind it: the house's lights do not bake it.
    glass->mModelFlags[0] = 1;
    TsSynthRoom collision;
    TsAddWall(Mesh(collision, "pane", kGlass), {centre.x, centre.y + 1.0f}, {centre.x, centre.y - 1.0f},
              centre.z - 0.5f, centre.z + 0.5f, {-1.0f, 0.0f});
    return map.Model(std::move(glass), {map.mFile.mShaders.mSubMeshHeaders[kGlass]},
                     TsCollisionExtension(collision.mMeshes));
}

// The box builder's corner normals face into the box; the map's boxes are lit from outside.
void TurnNormalsOut(KvGeometryObject& box) {
    for (const auto& mesh : box.mSubMeshes) {
        for (uint32_t corner = 0; corner < mesh->GetCornerCount(); ++corner) {
            mesh->SetNormal(corner, mesh->mCorners[corner].mNormal.Negated());
        }
    }
}

// The afternoon sun over the training ground, shining down from the south-east at half a right
// angle. The baking turns the light's direction with its orientation, so both say the same.
void Sun(TsMapBuilder& map, const char* name) {
    LightData& sun =
        map.Light(name, LightData::kDirectional, {10.0f, 0.0f, 30.0f}, 100.0f, {0.7f, 0.67f, 0.58f, 1.0f});
    const KvVector3 towards(-0.6f, 0.35f, -0.7f);
    sun.mOrientation.SetRotationArc(kVector3UnitX, towards * (1.0f / towards.Length()));
    sun.mOrientation.RotateVector(sun.mDirection, kVector3UnitX);
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleMapFiles() {
    // z is up. Both missions' zones, waypoints and plans lie on these floors. West of x 0 the
    // walled court "3" and the house "4" north of it; east of it the open ground "101": a road
    // from the court's gate, the hill, trees and crates.
    TsSynthMap rooms;
    rooms.mRooms.push_back(Room("3", -22.0f, -22.0f, 0.0f, 1.0f, 3.0f));
    rooms.mRooms.push_back(Room("4", -22.0f, 1.0f, 0.0f, 20.0f, 3.4f));
    rooms.mRooms.push_back(Room("101", 0.0f, -22.0f, 40.0f, 40.0f, 8.0f));
    TsSynthRoom& court = rooms.mRooms[0];
    TsSynthRoom& house = rooms.mRooms[1];
    TsSynthRoom& ground = rooms.mRooms[2];

    // The court: earth, a wall 3 m high round it with the gate east (y -1.5 to 0.5) and the
    // house's door north (x -12 to -10), and crates in its corner.
    TsAddFloorRect(Mesh(court, "floor", kEarth), -22.0f, -22.0f, 0.0f, 1.0f, 0.0f);
    TsMapMesh& courtWalls = Mesh(court, "walls", kBricks);
    TsAddWall(courtWalls, {-22.0f, -22.0f}, {0.0f, -22.0f}, 0.0f, 3.0f, {0.0f, 1.0f});
    TsAddWall(courtWalls, {-22.0f, 1.0f}, {-22.0f, -22.0f}, 0.0f, 3.0f, {1.0f, 0.0f});
    WallWithDoorway(courtWalls, {0.0f, -22.0f}, {0.0f, 1.0f}, 3.0f, {-1.0f, 0.0f}, 20.5f, 22.5f, 2.5f);
    WallWithDoorway(courtWalls, {-22.0f, 1.0f}, {0.0f, 1.0f}, 4.0f, {0.0f, -1.0f}, 10.0f, 12.0f, 2.2f);
    Box(Mesh(court, "crates", kCrate), -2.5f, -21.0f, -1.3f, -19.8f, 0.0f, 1.2f);
    Box(Mesh(court, "crates", kCrate), -4.0f, -21.0f, -3.0f, -20.0f, 0.0f, 1.0f);
    // A puddle in the court's south-west, just over the earth.
    TsAddFloorRect(Mesh(court, "puddle", kWater), -19.0f, -18.0f, -16.0f, -15.0f, 0.02f);
    court.mHelperNodes.push_back({"CoverPt_90_1", KvVector3(-4.0f, -4.0f, 0.0f)});
    // Beside the mission's campfire: a short fire, a lamp low over the earth and an orange
    // halo facing the sky, so it swells for no one on the ground.
    court.mHelperNodes.push_back({"fire_small_type1(5)(1)(1)", KvVector3(-7.0f, -5.0f, 0.0f)});
    court.mHelperNodes.push_back(
        {"lighthalo_type2(1)(10)(255)(128)(0)(255)(1)", KvVector3(-4.0f, -6.0f, 2.0f)});

    // The house: boards underfoot, plaster inside, a ceiling at 3.4 m, its door south and a
    // glazed window east over the ground (y 5 to 7, 1 to 2 m up), whose inner pane is an object
    // of its own that shots crack.
    TsAddFloorRect(Mesh(house, "floor", kBoards), -22.0f, 1.0f, 0.0f, 20.0f, 0.0f);
    TsMapMesh& inside = Mesh(house, "walls", kPlaster);
    TsAddWall(inside, {0.0f, 20.0f}, {-22.0f, 20.0f}, 0.0f, 3.4f, {0.0f, -1.0f});
    TsAddWall(inside, {-22.0f, 20.0f}, {-22.0f, 1.0f}, 0.0f, 3.4f, {1.0f, 0.0f});
    TsAddWallWithWindow(inside, {0.0f, 1.0f}, {0.0f, 20.0f}, 0.0f, 3.4f, {-1.0f, 0.0f}, 4.0f, 6.0f, 1.0f,
                        2.0f);
    WallWithDoorway(inside, {0.0f, 1.0f}, {-22.0f, 1.0f}, 3.4f, {0.0f, 1.0f}, 10.0f, 12.0f, 2.2f);
    TsMapMesh& ceiling = Mesh(house, "ceiling", kPlaster);
    TsAddFacingTriangle(ceiling, {-22.0f, 1.0f, 3.4f}, {0.0f, 1.0f, 3.4f}, {0.0f, 20.0f, 3.4f},
                        {0.0f, 0.0f, -1.0f});
    TsAddFacingTriangle(ceiling, {-22.0f, 1.0f, 3.4f}, {0.0f, 20.0f, 3.4f}, {-22.0f, 20.0f, 3.4f},
                        {0.0f, 0.0f, -1.0f});
    Box(Mesh(house, "table", kBoards), -16.0f, 8.0f, -13.0f, 10.0f, 0.0f, 0.8f);
    // A lamp under the ceiling shining down by the table.
    house.mHelperNodes.push_back({"spotlight_type1(2)(3)(0.5)(50)(1)", KvVector3(-10.0f, 9.0f, 3.0f),
                                  KvQuaternion(1.0f, 0.0f, 0.0f, 0.0f)});

    // The open ground: grass, the road east from the gate, the hill, the house's brick front and
    // roof edge, trees and crates.
    // The ground rises over the hill above the height up to which a room's floors are found
    // untagged, so its faces are floors at any height.
    TsMapMesh& grass = Mesh(ground, "grass", kGrass);
    grass.mFlags = kMeshFlagFloorAnyHeight;
    // Tufts of foliage grow on this surface kind, which is heard as brush.
    grass.mHasMaterial = true;
    grass.mMaterialId = 8;
    Mesh(ground, "road", kRoad).mFlags = kMeshFlagFloorAnyHeight;
    const size_t road = ground.mMeshes.size() - 1;
    Ground(ground.mMeshes[road - 1], ground.mMeshes[road], 0.0f, -22.0f, 40.0f, 40.0f, 2.0f, -2.0f, 2.0f);
    TsMapMesh& front = Mesh(ground, "front", kBricks);
    WallWithDoorway(front, {0.0f, 1.0f}, {0.0f, -22.0f}, 3.0f, {1.0f, 0.0f}, 0.5f, 2.5f, 2.5f);
    TsAddWallWithWindow(front, {0.0f, 20.0f}, {0.0f, 1.0f}, 0.0f, 4.0f, {1.0f, 0.0f}, 13.0f, 15.0f, 1.0f,
                        2.0f);
    TsAddWall(front, {0.0f, 40.0f}, {0.0f, 20.0f}, 0.0f, 1.0f, {1.0f, 0.0f});
    TsAddWall(Mesh(ground, "roof", kRoof), {0.0f, 20.0f}, {0.0f, 1.0f}, 4.0f, 4.6f, {1.0f, 0.0f});
    TsAddWall(Mesh(ground, "window", kGlass), {0.05f, 7.0f}, {0.05f, 5.0f}, 1.0f, 2.0f, {1.0f, 0.0f});
    Tree(ground, 30.0f, -12.0f, 1.0f);
    Tree(ground, 35.0f, 8.0f, 1.2f);
    Tree(ground, 8.0f, 32.0f, 1.0f);
    Tree(ground, 30.0f, 33.0f, 1.3f);
    Tree(ground, 18.0f, -17.0f, 0.8f);
    Box(Mesh(ground, "crates", kCrate), 6.0f, 3.0f, 7.0f, 4.0f, 0.0f, 1.0f);
    Box(Mesh(ground, "crates", kCrate), 24.0f, 24.0f, 25.2f, 25.2f, 0.0f, 1.2f);
    ground.mHelperNodes.push_back({"pathpoint_1", KvVector3(8.0f, 6.0f, 0.0f)});
    ground.mHelperNodes.push_back({"foliagesetup(1)(grass_tuft.qob)(1.0)", KvVector3(10.0f, 10.0f, 0.0f)});
    // A burst of dirt two seconds into every mission on the hill, and helpers of effects that
    // only the game makes, which make nothing here.
    ground.mHelperNodes.push_back({"explosion_large_dirt(2)(1.5)", KvVector3(20.0f, 10.0f, 0.0f)});
    ground.mHelperNodes.push_back({"debris_type1", KvVector3(21.0f, 10.0f, 0.0f)});
    ground.mHelperNodes.push_back({"shell_casings", KvVector3(22.0f, 10.0f, 0.0f)});

    TsMapPortal gate;
    gate.mName = "gate_main";
    gate.mRoomA = 0;
    gate.mRoomB = 2;
    gate.mCorners = {KvVector3(0.0f, 0.5f, 0.0f), KvVector3(0.0f, -1.5f, 0.0f), KvVector3(0.0f, -1.5f, 2.5f),
                     KvVector3(0.0f, 0.5f, 2.5f)};
    rooms.mPortals.push_back(gate);
    TsMapPortal door;
    door.mName = "door_house";
    door.mRoomA = 0;
    door.mRoomB = 1;
    door.mCorners = {KvVector3(-12.0f, 1.0f, 0.0f), KvVector3(-10.0f, 1.0f, 0.0f),
                     KvVector3(-10.0f, 1.0f, 2.2f), KvVector3(-12.0f, 1.0f, 2.2f)};
    rooms.mPortals.push_back(door);
    rooms.mLines.push_back({"gate_main", KvVector3(0.0f, 0.5f, 0.0f), KvVector3(0.0f, -1.5f, 0.0f)});

    TsMapBuilder map("BeginMap4.0");
    map.mFile.mShaders = SampleSurfaceParts({std::begin(kSurfaceTextures), std::end(kSurfaceTextures)});
    map.AddSynthMap(rooms, 3.0f);
    KvGeometryObject& gate3d = map.Model("gate", 0.5f);
    KvGeometryObject& crate = map.Model("crate", 0.5f);
    TurnNormalsOut(gate3d);
    TurnNormalsOut(crate);
    map.mFile.mPortals[0].mHasModel = 1;
    map.mFile.mPortals[0].mModel = "gate";
    map.mFile.mPortals[1].mHasModel = 1;
    map.mFile.mPortals[1].mModel = "gate";
    map.PolygonOccluder("yard_wall", 1, 101, {{0.1f, -22, 0}, {0.1f, -3, 0}, {0.1f, -3, 3}, {0.1f, -22, 3}});
    map.Light("light3_lamp", LightData::kPoint, {-6.0f, -6.0f, 2.5f}, 8.0f, {1.0f, 0.9f, 0.7f, 1.0f});
    map.Light("light4_lamp", LightData::kPoint, {-11.0f, 10.0f, 3.0f}, 14.0f, {1.0f, 0.9f, 0.7f, 1.0f});
    Sun(map, "light101_sun");
    // The sky's light from every side: without it a soldier's back, which no lamp or sun
    // reaches, would draw black.
    for (const char* ambient : {"light3_ambient", "light4_ambient", "light101_ambient"}) {
        map.Light(ambient, LightData::kAmbient, {0.0f, 0.0f, 0.0f}, 1000.0f, {0.3f, 0.3f, 0.32f, 1.0f});
    }
    Sun(map, "light3_sun");
    map.Object("3_gate_main<door>", &gate3d).mLocalPosition = KvVector3(0.0f, -0.5f, 1.25f);
    map.Object("3_door_house<door>", &gate3d).mLocalPosition = KvVector3(-11.0f, 1.0f, 1.1f);
    map.Object("101_crate", &crate).mLocalPosition = KvVector3(2.0f, 1.0f, 0.5f);
    const KvVector3 paneCentre(-0.05f, 6.0f, 1.5f);
    KvNode& pane = map.Object("4_window_pane<glass>", &WindowPane(map, paneCentre));
    pane.mLocalPosition = paneCentre;
    pane.mPropertyText = "collision3d=polygon\r\n";
    return {{"woodland_valley.map", map.Bytes()}};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleShellMapFiles() {
    // The yard behind the main menu, seen through the menu's scene view: earth, a brick wall
    // across the back and crates before it, lit from every side and by a low sun. The camera's
    // two points look along x at the crates, the first from further back and higher.
    TsSynthMap rooms;
    rooms.mRooms.push_back(Room("1", -12.0f, -8.0f, 8.0f, 8.0f, 7.0f));
    TsSynthRoom& yard = rooms.mRooms[0];
    TsAddFloorRect(Mesh(yard, "floor", kEarth), -12.0f, -8.0f, 8.0f, 8.0f, 0.0f);
    TsAddWall(Mesh(yard, "wall", kBricks), {6.0f, 8.0f}, {6.0f, -8.0f}, 0.0f, 6.0f, {-1.0f, 0.0f});
    Box(Mesh(yard, "crates", kCrate), 2.0f, -1.6f, 3.2f, -0.4f, 0.0f, 1.2f);
    Box(Mesh(yard, "crates", kCrate), 2.4f, 0.6f, 3.4f, 1.6f, 0.0f, 1.0f);
    yard.mHelperNodes.push_back({"MAIN0", KvVector3(-5.0f, -0.5f, 1.8f)});
    yard.mHelperNodes.push_back({"MAIN1", KvVector3(-3.0f, 0.0f, 1.4f)});

    TsMapBuilder map("BeginMap4.0");
    map.mFile.mShaders = SampleSurfaceParts({std::begin(kSurfaceTextures), std::end(kSurfaceTextures)});
    map.AddSynthMap(rooms, 3.0f);
    map.Light("light1_ambient", LightData::kAmbient, {0.0f, 0.0f, 0.0f}, 1000.0f,
              {0.45f, 0.45f, 0.48f, 1.0f});
    map.Light("light1_sun", LightData::kDirectional, {-10.0f, 6.0f, 12.0f}, 100.0f);

    // The ground the multiplayer pregame's soldier stands on, before a brick wall, lit as the
    // yard is. It has no camera points: the pregame looks at the soldier through its own preset,
    // along x at the middle of the room.
    TsSynthMap lobby;
    // Its room is numbered apart from the yard's: the renderer keeps room geometry by name.
    lobby.mRooms.push_back(Room("7", -12.0f, -6.0f, 4.0f, 6.0f, 6.0f));
    TsSynthRoom& ground = lobby.mRooms[0];
    TsAddFloorRect(Mesh(ground, "floor", kEarth), -12.0f, -6.0f, 4.0f, 6.0f, 0.0f);
    TsAddWall(Mesh(ground, "wall", kBricks), {3.0f, 6.0f}, {3.0f, -6.0f}, 0.0f, 5.0f, {-1.0f, 0.0f});
    TsMapBuilder pregame("BeginMap4.0");
    pregame.mFile.mShaders = SampleSurfaceParts({std::begin(kSurfaceTextures), std::end(kSurfaceTextures)});
    pregame.AddSynthMap(lobby, 3.0f);
    pregame.Light("light7_ambient", LightData::kAmbient, {0.0f, 0.0f, 0.0f}, 1000.0f,
                  {0.45f, 0.45f, 0.48f, 1.0f});
    pregame.Light("light7_sun", LightData::kDirectional, {-10.0f, 6.0f, 12.0f}, 100.0f);

    // The ground the briefing's squad of three stands on, two to three metres before the camera's
    // preset, with the brick wall far enough behind them that no figure stands in it. Its one
    // camera point sits where the preset puts the camera, looking level along x, so the view
    // looks at the squad whatever menu turned it before.
    TsSynthMap squad;
    squad.mRooms.push_back(Room("8", -12.0f, -6.0f, 8.0f, 6.0f, 6.0f));
    TsSynthRoom& yardOfSquad = squad.mRooms[0];
    TsAddFloorRect(Mesh(yardOfSquad, "floor", kEarth), -12.0f, -6.0f, 8.0f, 6.0f, 0.0f);
    TsAddWall(Mesh(yardOfSquad, "wall", kBricks), {6.0f, 6.0f}, {6.0f, -6.0f}, 0.0f, 5.0f, {-1.0f, 0.0f});
    yardOfSquad.mHelperNodes.push_back({"BRIEFING0", KvVector3(-4.8f, 0.0f, 0.912f)});
    TsMapBuilder briefing("BeginMap4.0");
    briefing.mFile.mShaders = SampleSurfaceParts({std::begin(kSurfaceTextures), std::end(kSurfaceTextures)});
    briefing.AddSynthMap(squad, 3.0f);
    briefing.Light("light8_ambient", LightData::kAmbient, {0.0f, 0.0f, 0.0f}, 1000.0f,
                   {0.45f, 0.45f, 0.48f, 1.0f});
    briefing.Light("light8_sun", LightData::kDirectional, {-10.0f, 6.0f, 12.0f}, 100.0f);
    return {{"MAIN.map", map.Bytes()}, {"PREGAME.map", pregame.Bytes()}, {"BRIEFING.map", briefing.Bytes()}};
}
