// The simulation's part of a map file: the whole input is the map as the render side leaves it,
// searched for the room list (chunk 11) and the transition-line list (chunk 34). A fixed render
// world reports the rooms "hall" (indoor: a floor, walls and a window) and "1yard" (outdoor: a
// floor and a tree), the window portal between them and the helper nodes of the hall; the rooms
// the list names read their records and derive their data. There is no writer, so the target
// checks what the derivation promises: every index a level keeps names an object of its room.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "world/render/world_interface.h"
#include "world/rooms/map_room_geometry.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

// Gives each triangle three vertices and a plane of its own and shares none with its neighbours,
// so LinkFaces has to be run once the meshes are complete. Indices are 16-bit, so a mesh must stay
// below 65536 vertices.
void FzSimMapTriangle(KvCollisionMesh& mesh, const KvVector3& a, const KvVector3& b, const KvVector3& c) {
    const auto base = static_cast<uint16_t>(mesh.mVertices.size());
    mesh.mVertices.insert(mesh.mVertices.end(), {a, b, c});
    KvCollisionFace face;
    face.mIndexA = base;
    face.mIndexB = static_cast<uint16_t>(base + 1);
    face.mIndexC = static_cast<uint16_t>(base + 2);
    // Taken before the plane is appended, so the count is the new plane's index: the first
    // triangle gets 0, the second 1.
    face.mPlaneIndex = static_cast<uint16_t>(mesh.mPlanes.size());
    mesh.mPlanes.emplace_back(a, b, c);
    mesh.mFaces.push_back(face);
}

// Clockwise from the side it faces.
void FzSimMapQuad(KvCollisionMesh& mesh, const KvVector3& a, const KvVector3& b, const KvVector3& c,
                  const KvVector3& d) {
    // Both halves keep the winding and share the diagonal a to c, so they face the same way. One
    // quad adds six vertices, two planes and two faces.
    FzSimMapTriangle(mesh, a, b, c);
    FzSimMapTriangle(mesh, a, c, d);
}

KvCollisionMesh FzSimMapMesh(const char* name, uint32_t flags) {
    KvCollisionMesh mesh;
    mesh.mName = name;
    mesh.mFlags = flags;
    return mesh;
}

std::unique_ptr<KvMapRoomGeometry> FzSimMapHall() {
    auto hall = std::make_unique<KvMapRoomGeometry>();
    hall->mName = "hall";
    KvCollisionMesh floor = FzSimMapMesh("floor", 0);
    // Seen from above, the corners run up y, along x and back down, which is clockwise, so the
    // floor faces up.
    FzSimMapQuad(floor, {0, 0, 0}, {0, 6, 0}, {6, 6, 0}, {6, 0, 0});
    KvCollisionMesh walls = FzSimMapMesh("walls", 0);
    FzSimMapQuad(walls, {0, 0, 0}, {0, 0, 3}, {6, 0, 3}, {6, 0, 0});
    // The east wall around a window from y 2 to 3, z 1 to 2.
    FzSimMapQuad(walls, {6, 0, 0}, {6, 0, 3}, {6, 2, 3}, {6, 2, 0});
    // Below the window, then above it, then the full-height strip from y 3 to 6. The hole these
    // leave is the outline LoadMap reports for the portal, so change both together.
    FzSimMapQuad(walls, {6, 2, 0}, {6, 2, 1}, {6, 3, 1}, {6, 3, 0});
    FzSimMapQuad(walls, {6, 2, 2}, {6, 2, 3}, {6, 3, 3}, {6, 3, 2});
    FzSimMapQuad(walls, {6, 3, 0}, {6, 3, 3}, {6, 6, 3}, {6, 6, 0});
    KvCollisionMesh post = FzSimMapMesh("staticcylinder", kMeshFlagNotSimulated);
    FzSimMapQuad(post, {1, 1, 0}, {1, 1, 2}, {1.3f, 1, 2}, {1.3f, 1, 0});
    KvCollisionMesh pool = FzSimMapMesh("pool", kMeshFlagNotSimulated);
    pool.mHasMaterial = true;
    pool.mMaterial.mMaterialId = kSurfaceMaterialWater;
    FzSimMapQuad(pool, {4, 4, 0}, {4, 5, 0}, {5, 5, 0}, {5, 4, 0});
    hall->mMeshes = {floor, walls, post, pool};
    // Comes after the mesh list is filled, because it works on the meshes the geometry holds and
    // not on the locals copied into it.
    hall->LinkFaces();
    return hall;
}

std::unique_ptr<KvMapRoomGeometry> FzSimMapYard() {
    auto yard = std::make_unique<KvMapRoomGeometry>();
    yard->mName = "1yard";
    KvCollisionMesh ground = FzSimMapMesh("ground", 0);
    // Starts at x 6, the plane of the hall's east wall, so the two rooms meet at the window.
    FzSimMapQuad(ground, {6, 0, 0}, {6, 6, 0}, {20, 6, 0}, {20, 0, 0});
    yard->mMeshes = {ground};
    yard->LinkFaces();
    return yard;
}

// Stands in for the render side as the global world interface for as long as it lives. It keeps
// the callbacks it is given, answers LoadMap by calling them with its fixed rooms and portal, and
// tells models and rooms apart by handle address alone. It owns the geometry whose raw pointers it
// hands out, so it must outlive whatever holds them.
class FzSimMapWorld final : public IKvWorldInterface {
public:
    FzSimMapWorld()
        : mHall(FzSimMapHall()), mYard(FzSimMapYard()), mTree(std::make_unique<KvCollisionGeometry>()) {
        KvCollisionMesh trunk = FzSimMapMesh("trunk", 0);
        FzSimMapQuad(trunk, {0, 0, 0}, {0, 0, 3}, {0.4f, 0, 3}, {0.4f, 0, 0});
        KvCollisionMesh canopy = FzSimMapMesh("staticfoliage", kMeshFlagNotSimulated);
        FzSimMapQuad(canopy, {-1, -1, 3}, {-1, 1, 3}, {1, 1, 3}, {1, -1, 3});
        mTree->mMeshes = {trunk, canopy};
        mTree->LinkFaces();
        mHall->mRoomModel = Model(0);
        // Moves the tree, whose canopy spans -1 to 1, to the middle of the yard's depth: x 11 to
        // 13 and y 2 to 4, well within the ground.
        mTreeInstance.mPosition = KvVector3(12, 3, 0);
        mTreeInstance.mModel = const_cast<KvRenderModel*>(Model(1));
        mPrevious = gKvWorldInterface;
        gKvWorldInterface = this;
    }
    // Puts back the interface found at construction, so nested worlds must end in reverse order.
    ~FzSimMapWorld() { gKvWorldInterface = mPrevious; }
    // A copy would restore the global a second time, and its handles, built from its own address,
    // would not match those already given out.
    FzSimMapWorld(const FzSimMapWorld&) = delete;
    FzSimMapWorld& operator=(const FzSimMapWorld&) = delete;

    void SetRoomCallback(KvRoomCallback callback) override { mRoomCallback = callback; }
    void SetPortalCallback(KvPortalCallback callback) override { mPortalCallback = callback; }
    void SetPortalLinkCallback(KvPortalLinkCallback callback) override { mLinkCallback = callback; }
    // Ignores the file name and the bytes, so the rooms are the same for every input. All three
    // callbacks must be set beforehand, as none is tested for null. Rooms go first, because the
    // link's 0 and 1 follow the order in which they are reported.
    bool LoadMap(const KvFileName&, KvBinaryReader&, uint32_t& mapHandle, int32_t) override {
        mRoomCallback(mHall.get(), Room(0));
        mRoomCallback(mYard.get(), Room(1));
        mPortalCallback("w_east", nullptr);
        const KvVector3 outline[4] = {{6, 2, 1}, {6, 3, 1}, {6, 3, 2}, {6, 2, 2}};
        mLinkCallback("w_east", 0, 1, outline, 4);
        mapHandle = 1;
        return true;
    }
    const KvCollisionGeometry* GetModelGeometry(const KvRenderModel* model) const override {
        return model == Model(1) ? mTree.get() : nullptr;
    }
    int32_t GetHelperNodeCount(const KvRenderModel* model) const override {
        return model == Model(0) ? static_cast<int32_t>(kNodes.size()) : 0;
    }
    // Does not check the index: it must be below the count GetHelperNodeCount gave for the hall's
    // model.
    void GetHelperNode(const KvRenderModel*, int32_t index, KvVector3& position,
                       KvString& name) const override {
        position = kNodes[static_cast<size_t>(index)].second;
        name = kNodes[static_cast<size_t>(index)].first;
    }
    // Leaves the position untouched when the model is not the hall's or no node has the name.
    bool FindHelperNode(const KvRenderModel* model, const KvString& name,
                        KvVector3& position) const override {
        for (const auto& node : kNodes) {
            if (model == Model(0) && name.EqualsChars(node.first)) {
                position = node.second;
                return true;
            }
        }
        return false;
    }
    KvForest* GetForestObject(const KvRenderRoom* room) const override {
        // The forest is only a non-null marker; the forest methods below ignore it and answer with
        // the single tree.
        return room == Room(1) ? reinterpret_cast<KvForest*>(const_cast<FzSimMapWorld*>(this)) : nullptr;
    }
    uint16_t GetForestKindCount(const KvForest*) const override { return 1; }
    uint16_t GetForestInstanceCount(const KvForest*, uint16_t) const override { return 1; }
    KvForestInstance* GetForestInstance(KvForest*, uint16_t, uint16_t) const override {
        return const_cast<KvForestInstance*>(&mTreeInstance);
    }

private:
    // Handles only: never read through.
    const KvRenderModel* Model(uintptr_t n) const {
        // Model handles lie at offsets 16 and 17 and room handles at 32 and 33, so they are
        // distinct and never null.
        return reinterpret_cast<const KvRenderModel*>(reinterpret_cast<uintptr_t>(this) + 16 + n);
    }
    KvRenderRoom* Room(uintptr_t n) const {
        return reinterpret_cast<KvRenderRoom*>(reinterpret_cast<uintptr_t>(this) + 32 + n);
    }

    const std::vector<std::pair<const char*, KvVector3>> kNodes = {
        {"CoverPt_60_a", {1, 5, 0.5f}}, {"CoverDir_a", {2, 5, 0.5f}}, {"pathpoint1", {3, 3, 1}}};
    std::unique_ptr<KvMapRoomGeometry> mHall;
    std::unique_ptr<KvMapRoomGeometry> mYard;
    std::unique_ptr<KvCollisionGeometry> mTree;
    KvForestInstance mTreeInstance;
    KvRoomCallback mRoomCallback = nullptr;
    KvPortalCallback mPortalCallback = nullptr;
    KvPortalLinkCallback mLinkCallback = nullptr;
    IKvWorldInterface* mPrevious = nullptr;
};

// Indices are unsigned, so the upper bound is the whole test; with an empty object list, a single
// index fails.
void FzSimMapCheckRoom(const KvSimRoom& room) {
    const KvRoomObjectLists& objects = room.mObjects;
    for (const KvSimLevel* level : room.mLevels) {
        for (uint16_t index : level->mFloorTriangles) {
            FzCheck(index < objects.mFloors.GetCount(), "a level's floor index names a floor of its room");
        }
        for (uint16_t index : level->mWaterTriangles) {
            FzCheck(index < objects.mWater.GetCount(), "a level's water index names water of its room");
        }
        for (uint16_t index : level->mWalls) {
            FzCheck(index < objects.mWalls.GetCount(), "a level's wall index names a wall of its room");
        }
    }
    for (const KvWallSegment& wall : objects.mWalls) {
        FzCheck((wall.mFlags & kWallFlagPlaced) != 0, "every wall left in a room is placed on a level");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    // Restarts level ids for each input, so a result does not depend on the inputs run before it.
    gKvSimLevelIdCounter = 0;
    // Declared outside the loader's block, so the room geometry is still alive when the scene is
    // destroyed.
    FzSimMapWorld world;
    {
        KvSimMAPLoader loader;
        FzCheck(loader.LoadMapBytes(KvFileName("fuzz.map"), data, size),
                "the fixed render world always loads");
        for (KvSimRoom* room : gKvSimScene->mRooms) {
            room->BuildBounds();
        }
        loader.LoadRoomsAndTransitionLines();
        // Whatever room list the input carries, it may neither add nor remove a room.
        FzCheck(gKvSimScene->mRooms.GetCount() == 2, "the rooms are those the render world reported");
        for (const KvSimRoom* room : gKvSimScene->mRooms) {
            FzSimMapCheckRoom(*room);
        }
    }
    // Runs after the loader is gone and while the world is still installed, and keeps this input's
    // rooms from reaching the next.
    KvSimScene::Destroy();
    return 0;
}
