/*
 * Tests the map loader on synthetic maps, with a fake world interface in the place of the render
 * side. TsDescribeSynthMap tells the fake which rooms, portals and links to report,
 * TsSynthMapBytes supplies the chunks for the list pass, and TsLoadSynthMap runs both passes and
 * returns their results separately. Since the scene is global, the tests that load several maps
 * destroy it before each one, and a fake world is made before the loader that uses it.
 */
#include "world/scene/sim_map_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/synthetic_map.h"
#include "world/scene/oru_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

// A level record bounded by one box, with a single plan-floor tag of 0.
KvMapRoomRecord::Level MapLoaderLevel(const std::string& name, KvVector3 min, KvVector3 max) {
    KvMapRoomRecord::Level level;
    level.mName = name.c_str();
    KvMapRoomRecord::Volume volume;
    volume.mMin = min;
    volume.mMax = max;
    level.mVolumes.push_back(volume);
    level.mPlanFloorTags.push_back(0.0f);
    return level;
}

// The mesh has no triangles yet; the callers add them. Only the pool overrides the material, which
// is what makes it count as water.
TsMapMesh MapLoaderMesh(const char* name, uint32_t flags = 0, uint32_t material = 2) {
    TsMapMesh mesh;
    mesh.mName = name;
    mesh.mFlags = flags;
    mesh.mHasMaterial = true;
    mesh.mMaterialId = material;
    return mesh;
}

// The indoor room "house" (x 0 to 6, y 0 to 6) with four walls 3 high, the east one with the
// window "w_front" (y 2 to 3, z 0.9 to 1.6), a pool of water, a post and a cover and a path
// node; the outdoor room "1yard" (x 6 to 20) with one tree; one transition line across the
// house's south-east corner. The room records have version 3, or with `tags` false no version
// tag anywhere and version 0 records.
TsSynthMap ShowcaseMap(bool tags) {
    TsSynthMap map;
    map.mChunkVersionTag = tags;
    TsSynthRoom house;
    house.mName = "house";
    house.mVersionTag = tags;
    house.mRecord.mVersion = tags ? 3 : 0;
    TsMapMesh floor = MapLoaderMesh("floor");
    // A rectangle becomes two triangles, hence the two floors that the tests expect of each room.
    TsAddFloorRect(floor, 0, 0, 6, 6, 0);
    TsMapMesh walls = MapLoaderMesh("walls");
    // The last argument is the wall's normal, which points into the room: the wall at y 0 faces
    // {0, 1} and the one at y 6 faces {0, -1}.
    TsAddWall(walls, {0, 0}, {6, 0}, 0, 3, {0, 1});
    TsAddWall(walls, {0, 6}, {6, 6}, 0, 3, {0, -1});
    TsAddWall(walls, {0, 0}, {0, 6}, 0, 3, {1, 0});
    // The opening splits this wall into four pieces: one on each side, one below z 0.9 and one
    // above z 1.6.
    TsAddWallWithWindow(walls, {6, 0}, {6, 6}, 0, 3, {-1, 0}, 2, 3, 0.9f, 1.6f);
    // Out of the simulation's own meshes, but still water.
    TsMapMesh pool = MapLoaderMesh("pool", kMeshFlagNotSimulated, kSurfaceMaterialWater);
    TsAddFloorRect(pool, 4, 4, 5, 5, -0.3f);
    TsMapMesh post = MapLoaderMesh("staticcylinder_post", kMeshFlagNotSimulated);
    // Two opposite faces 0.3 apart, centred on (1, 1), make up the post: half the distance gives
    // its radius of about 0.15.
    TsAddWall(post, {0.85f, 0.85f}, {1.15f, 0.85f}, 0, 2.5f, {0, -1});
    TsAddWall(post, {0.85f, 1.15f}, {1.15f, 1.15f}, 0, 2.5f, {0, 1});
    house.mMeshes = {floor, walls, pool, post};
    // The box reaches 0.1 beyond the walls and down to -0.5, so that it also takes in the pool at
    // -0.3.
    house.mRecord.mLevels.push_back(MapLoaderLevel("ground", {-0.1f, -0.1f, -0.5f}, {6.1f, 6.1f, 2}));
    house.mRecord.mPlanFloors.push_back({0, 0});
    // The direction node lies 0.5 further along y than the cover node, so the cover faces +y. Both
    // stand at z 0.5, above the floor.
    house.mHelperNodes = {{"CoverPt_45_a", KvVector3(1, 5, 0.5f)},
                          {"CoverDir_a", KvVector3(1, 5.5f, 0.5f)},
                          {"pathpoint01", KvVector3(3, 3, 1)}};
    map.mRooms.push_back(house);

    TsSynthRoom yard;
    yard.mName = "1yard";
    // This header has no tag in either variant, so the yard's version is the one carried over from
    // the house. The record below must therefore be written in the house's version.
    yard.mVersionTag = false;
    yard.mRecord.mVersion = house.mRecord.mVersion;
    TsMapMesh ground = MapLoaderMesh("ground");
    TsAddFloorRect(ground, 6, 0, 20, 6, 0);
    yard.mMeshes = {ground};
    yard.mRecord.mLevels.push_back(MapLoaderLevel("yard", {5.9f, -0.1f, -0.5f}, {20.1f, 6.1f, 2}));
    yard.mTrees.push_back({0, 0, KvVector3(12, 3, 0), 1.0f});
    map.mRooms.push_back(yard);

    TsMapMesh trunk = MapLoaderMesh("trunk");
    // Trunk faces 0.4 apart give a radius of about 0.2, and the canopy's 3 by 3 square gives one
    // of about 1.5.
    TsAddWall(trunk, {-0.2f, -0.2f}, {0.2f, -0.2f}, 0, 3, {0, -1});
    TsAddWall(trunk, {-0.2f, 0.2f}, {0.2f, 0.2f}, 0, 3, {0, 1});
    TsMapMesh canopy = MapLoaderMesh("staticfoliage", kMeshFlagNotSimulated);
    TsAddFloorRect(canopy, -1.5f, -1.5f, 1.5f, 1.5f, 3);
    map.mTreeModels.push_back({trunk, canopy});

    TsMapPortal window;
    window.mName = "w_front";
    // Positions in the room list: 0 is the house and 1 the yard. The corners below match the
    // opening cut into the east wall at x 6.
    window.mRoomA = 0;
    window.mRoomB = 1;
    window.mCorners = {KvVector3(6, 2, 0.9f), KvVector3(6, 3, 0.9f), KvVector3(6, 3, 1.6f),
                       KvVector3(6, 2, 1.6f)};
    map.mPortals.push_back(window);
    map.mLines.push_back({"step_a", KvVector3(6, 0.5f, 0), KvVector3(6, 1.5f, 0)});
    return map;
}

class SimMapLoaderTest : public testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the scene goes while the fake world and
    // its geometry still exist.
    void TearDown() override { KvSimScene::Destroy(); }

    TsSynthLoadResult Load(const TsSynthMap& map) {
        TsDescribeSynthMap(map, mWorld);
        // Held by the fixture because the loader's stream points into these bytes and does not
        // copy them.
        mBytes = TsSynthMapBytes(map);
        return TsLoadSynthMap(mLoader, mBytes);
    }

    TsLogCapture mLog;
    // Declared before the loader, so it is built first and destroyed last: the loader calls the
    // world interface in both its constructor and its destructor.
    TsFakeWorldInterface mWorld;
    KvSimMAPLoader mLoader;
    std::vector<uint8_t> mBytes;
};

TEST_F(SimMapLoaderTest, SyntheticMapYieldsRoomsAndTheirDerivedData) {
    // Both variants must give the same scene. Without tags the records have version 0, which is
    // the value LoadMapBytes starts from.
    for (bool tags : {true, false}) {
        SCOPED_TRACE(tags ? "with version tags" : "without version tags");
        KvSimScene::Destroy();
        // A world and a loader of its own for each round, so that no report or record of the first
        // round reaches the second.
        TsFakeWorldInterface world;
        KvSimMAPLoader loader;
        TsSynthMap map = ShowcaseMap(tags);
        TsDescribeSynthMap(map, world);
        const std::vector<uint8_t> bytes = TsSynthMapBytes(map);
        const TsSynthLoadResult result = TsLoadSynthMap(loader, bytes);
        ASSERT_TRUE(result.mMapLoaded);
        EXPECT_TRUE(result.mListsRead);
        ASSERT_NE(gKvSimScene, nullptr);
        EXPECT_EQ(gKvSimScene->mMapHandle, world.mMapHandle);
        ASSERT_EQ(gKvSimScene->mRooms.GetCount(), 2);
        KvSimRoom& house = *gKvSimScene->FindRoom("house");
        KvSimRoom& yard = *gKvSimScene->FindRoom("1yard");
        // Ids follow the order in which the rooms were reported, and start at 0 again in the
        // second round because the load resets the counter.
        EXPECT_EQ(house.mId, 0);
        EXPECT_EQ(yard.mId, 1);
        EXPECT_FALSE(house.IsOutdoor());
        EXPECT_TRUE(yard.IsOutdoor());
        EXPECT_EQ(house.mRenderRoom, world.RenderRoom(0));

        EXPECT_EQ(house.mObjects.mFloors.GetCount(), 2);
        EXPECT_EQ(yard.mObjects.mFloors.GetCount(), 2);
        ASSERT_EQ(house.mLevels.GetCount(), 1);
        EXPECT_EQ(house.mLevels[0]->mFloorTriangles.GetCount(), 2);
        // The pool is water only: its mesh is out of the simulation's floors.
        EXPECT_EQ(house.mObjects.mWater.GetCount(), 2);
        EXPECT_EQ(house.mLevels[0]->mWaterTriangles.GetCount(), 2);
        EXPECT_EQ(yard.mObjects.mWater.GetCount(), 0);

        // Three plain walls and the window wall in four pieces, two of them across the window.
        EXPECT_EQ(house.mObjects.mWalls.GetCount(), 7);
        EXPECT_EQ(house.mLevels[0]->mWalls.GetCount(), 7);
        int acrossWindow = 0;
        for (const KvWallSegment& wall : house.mObjects.mWalls) {
            // The pieces below and above the window are the ones whose footprint runs from y 2 to
            // y 3.
            const bool inWindow = std::fabs(wall.mFootprint.mMin.y - 2) < 1e-3f &&
                                  std::fabs(wall.mFootprint.mMax.y - 3) < 1e-3f;
            acrossWindow += inWindow ? 1 : 0;
            EXPECT_TRUE(wall.mFlags & kWallFlagPlaced);
        }
        EXPECT_EQ(acrossWindow, 2);
        EXPECT_EQ(yard.mObjects.mWalls.GetCount(), 0);

        ASSERT_EQ(house.mObjects.mCylinders.GetCount(), 1);
        // The measured values are slightly larger than the mesh: the radius is 0.15 plus 0.001,
        // and the height is 2.5 plus 0.001 at each end.
        const KvStaticCylinder& post = house.mObjects.mCylinders[0];
        EXPECT_NEAR(post.mBase.x, 1.0f, 1e-4f);
        EXPECT_NEAR(post.mRadius, 0.151f, 1e-4f);
        EXPECT_NEAR(post.mHeight, 2.502f, 1e-4f);
        ASSERT_EQ(yard.mObjects.mCylinders.GetCount(), 1);
        // The tree model is moved to its place at x 12. The same margin puts its base at z -0.001,
        // which makes the height 3 plus 0.002, and widens trunk and canopy by 0.001 each.
        const KvStaticCylinder& tree = yard.mObjects.mCylinders[0];
        EXPECT_NEAR(tree.mBase.x, 12.0f, 1e-4f);
        EXPECT_NEAR(tree.mBase.z, -0.001f, 1e-4f);
        EXPECT_NEAR(tree.mRadius, 0.201f, 1e-4f);
        EXPECT_NEAR(tree.mCanopyRadius, 1.501f, 1e-4f);
        EXPECT_NEAR(tree.mHeight, 3.002f, 1e-4f);

        // The cover node, and the post thick and tall enough to hide behind.
        const KvSimLevel& ground = *house.mLevels[0];
        ASSERT_EQ(ground.mCoverPoints.GetCount(), 2);
        const KvCoverPoint* node = nullptr;
        for (const KvCoverPoint& point : ground.mCoverPoints) {
            // Picks the directional point, which comes from the node, wherever it stands in the
            // list; the post's point has no direction.
            node = point.mDirectional ? &point : node;
        }
        ASSERT_NE(node, nullptr);
        // The node was placed at z 0.5 and has been brought down to the floor.
        EXPECT_NEAR(node->mPosition.z, 0.0f, 1e-5f);
        // The edges are the facing (0, 1) turned by 45 degrees to either side, which gives x of
        // -0.7071 and 0.7071 with y 0.7071 for both.
        EXPECT_NEAR(node->mFirstEdge.x, -0.70710677f, 1e-4f);
        EXPECT_NEAR(node->mFirstEdge.y, 0.70710677f, 1e-4f);
        EXPECT_NEAR(node->mSecondEdge.x, 0.70710677f, 1e-4f);
        EXPECT_NEAR(node->mSecondEdge.y, 0.70710677f, 1e-4f);
        // The yard has no helper nodes, so its one cover point comes from the tree.
        EXPECT_EQ(yard.mLevels[0]->mCoverPoints.GetCount(), 1);

        ASSERT_EQ(house.mLevels[0]->mPathPoints.GetCount(), 1);
        EXPECT_NEAR(house.mLevels[0]->mPathPoints[0].mPosition.x, 3.0f, 1e-5f);
        // The path node also drops to the floor, from z 1 to 0.
        EXPECT_NEAR(house.mLevels[0]->mPathPoints[0].mPosition.z, 0.0f, 1e-5f);

        ASSERT_EQ(gKvSimScene->mPortals.GetCount(), 1);
        const KvSimPortal& window = *gKvSimScene->mPortals[0];
        EXPECT_EQ(window.mRoomA, &house);
        EXPECT_EQ(window.mRoomB, &yard);
        EXPECT_EQ(window.mWindow, 1);
        EXPECT_EQ(window.mRenderPortal, world.RenderPortal(0));
        EXPECT_EQ(house.mPortals.GetCount(), 1);
        EXPECT_EQ(yard.mPortals.GetCount(), 1);
        // The window is the only link between the two rooms, so each is in the other's reach
        // through one portal.
        ASSERT_EQ(house.mNeighbours.GetCount(), 1);
        EXPECT_EQ(house.mNeighbours[0], &yard);

        ASSERT_EQ(gKvSimScene->mTransitionLines.GetCount(), 1);
        EXPECT_TRUE(gKvSimScene->mTransitionLines[0]->mName.EqualsChars("step_a"));
    }
}

TEST_F(SimMapLoaderTest, LoaderRegistersItsCallbacksAndReleasesTheRenderLoader) {
    {
        TsFakeWorldInterface world;
        {
            // The inner scope ends the loader before the calls are compared; otherwise
            // DestroyMapLoader would not be in the list yet. The expected order also shows that
            // the render loader is created before the callbacks are set, and that these are set
            // before the map is read.
            KvSimMAPLoader loader;
            EXPECT_TRUE(loader.LoadMapBytes(KvFileName("maps\\x.map"), nullptr, 0));
        }
        const std::vector<std::string> expected = {"CreateMapLoader",       "SetPortalCallback",
                                                   "SetRoomCallback",       "SetPortalLinkCallback",
                                                   "LoadMap maps\\x.map 0", "DestroyMapLoader"};
        EXPECT_EQ(world.mCalls, expected);
    }
}

TEST_F(SimMapLoaderTest, FailedMapLoadDeletesTheScene) {
    // Makes the world interface refuse the map, the first of two ways to fail. The second, below,
    // is a file that cannot be opened, where the loader returns before it asks the world interface
    // at all.
    mWorld.mLoadResult = false;
    TsDescribeSynthMap(ShowcaseMap(true), mWorld);
    EXPECT_FALSE(mLoader.LoadMapBytes(KvFileName("x.map"), nullptr, 0));
    EXPECT_EQ(gKvSimScene, nullptr);

    TsTempDir dir;
    OruMAPLoader engineLoader;
    // The directory exists but holds no such file, so the failure comes from opening it.
    EXPECT_FALSE(engineLoader.Load(KvString((dir.Path() + "/missing.map").c_str())));
    EXPECT_EQ(gKvSimScene, nullptr);
    EXPECT_TRUE(mLog.Contains("KvSimMAPLoader: Could not open map file "));
}

TEST_F(SimMapLoaderTest, EngineLoaderReadsTheMapFile) {
    mWorld.mLoadResult = true;
    TsSynthMap map = ShowcaseMap(true);
    TsDescribeSynthMap(map, mWorld);
    const std::vector<uint8_t> bytes = TsSynthMapBytes(map);
    TsTempDir dir;
    const std::string path = dir.Path() + "/house.map";
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the loader opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    OruMAPLoader loader;
    ASSERT_TRUE(loader.Load(KvString(path.c_str())));
    // This test does not go through TsLoadSynthMap, so it builds the bounds itself, between the
    // map load and the list pass.
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        room->BuildBounds();
    }
    EXPECT_TRUE(loader.LoadRoomsAndTransitionLines());
    EXPECT_EQ(gKvSimScene->FindRoom("house")->mObjects.mFloors.GetCount(), 2);
}

// A map whose room list only names "house", with a record of version 3 and one level.
TsSynthMap OneRoomMap() {
    TsSynthMap map = ShowcaseMap(true);
    // Only the house stays. The window has to go with the yard, because its link names room 1.
    map.mRooms.resize(1);
    map.mPortals.clear();
    // The list of lines is then empty but its chunk is still written, and a count of 0 loads as a
    // success.
    map.mLines.clear();
    return map;
}

// Each case puts different bytes in front of, or in place of, the two lists. The fake world
// reports the same room each time, so the map load itself succeeds and only the list pass can
// differ.
TEST_F(SimMapLoaderTest, ChunksBeforeTheRoomListAreSkippedOrEndTheLoadCleanly) {
    const TsSynthMap map = OneRoomMap();
    const TsBytes roomList = TsMapChunk(11, TsRoomListBody(map), false, "RoomList");
    const TsBytes lines = TsMapChunk(34, TsTransitionLineBody(map), false, "Lines");
    // A chunk of id 8 whose size counts from the byte after its id, but too small for the rest of
    // its header (the tag "big" takes 8 bytes).
    const TsBytes underflow = TsBytes().U32(8).U32(3).U32(4).Str("big").U8(0);
    struct Case {
        const char* mWhat;
        TsBytes mBytes;
        bool mListsRead;
        const char* mLog;
    };
    // In the case of the overlong room list the id does match, yet the size check comes first and
    // refuses it. In the cut header the tag claims 20 bytes where only 2 follow. A null mLog means
    // that no log line is looked for.
    const Case cases[] = {
        {"chunk 8 skipped by its adjusted size",
         TsBytes().Append(TsMapChunk(8, TsBytes().Zeros(10), true, "big")).Append(roomList).Append(lines),
         true, nullptr},
        {"other chunk skipped by its size",
         TsBytes().Append(TsMapChunk(5, TsBytes().Zeros(7), false, "render")).Append(roomList).Append(lines),
         true, nullptr},
        {"chunk 8 too small for its header", TsBytes().Append(underflow).Append(roomList).Append(lines),
         false,
         "KvSimMAPLoader: chunk 8 in [synthetic.map] at offset 0 has size 3, too small for its own header"},
        {"chunk longer than the file", TsBytes().U32(5).U32(1000).U32(1).U8(0).Append(roomList), false,
         "KvSimMAPLoader: chunk 5 in [synthetic.map] at offset 0 has size 1000, more than the"},
        {"room list longer than the file",
         TsBytes().U32(11).U32(static_cast<uint32_t>(roomList.Size())).U32(1).U8(0).U32(1), false,
         "KvSimMAPLoader: chunk 11 in [synthetic.map] at offset 0 has size"},
        {"header cut short", TsBytes().U32(5).U32(0).U32(20).Str("ab"), false,
         "KvSimMAPLoader: chunk header in [synthetic.map] at offset 0 runs past the end"},
        {"no room list", TsBytes().Append(lines), false, "KvSimMAPLoader: Couldn't find Room List ID\n"},
        {"no transition-line list", roomList, false,
         "KvSimMAPLoader: Couldn't find KvTransitionLine List ID\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        KvSimScene::Destroy();
        mLog.Clear();
        TsFakeWorldInterface world;
        TsDescribeSynthMap(map, world);
        KvSimMAPLoader loader;
        const TsSynthLoadResult result = TsLoadSynthMap(loader, c.mBytes.Bytes());
        ASSERT_TRUE(result.mMapLoaded);
        EXPECT_EQ(result.mListsRead, c.mListsRead);
        if (c.mLog) {
            EXPECT_TRUE(mLog.Contains(c.mLog)) << mLog.Text();
        }
        // With no transition lines the list pass fails only after the rooms were read, so the
        // house has its 2 floors although mListsRead is false. In the other failing cases the room
        // has none.
        const bool roomsRead = c.mListsRead || std::string(c.mWhat) == "no transition-line list";
        EXPECT_EQ(gKvSimScene->mRooms[0]->mObjects.mFloors.GetCount(), roomsRead ? 2 : 0);
    }
}

TEST_F(SimMapLoaderTest, DamagedRoomListEndsTheLoadAndKeepsTheRoomsBeforeIt) {
    TsSynthMap map = ShowcaseMap(true);
    const TsBytes good = TsRoomListBody(map);
    struct Case {
        const char* mWhat;
        TsBytes mBody;
        int32_t mHouseFloors;
        int32_t mYardFloors;
        std::vector<const char*> mLog;
    };
    TsBytes wrongType;
    // One room is claimed, but its header type is 13 where the loader wants 12.
    wrongType.U32(1).U32(13);
    TsBytes unknownRoom;
    // The length 7 counts the six letters and the closing zero byte. No record follows, because
    // the lookup of the name fails before one would be read.
    unknownRoom.U32(1).U32(12).U32(7).Str("garden").U8(0);
    std::vector<uint8_t> cut = good.Bytes();
    // The cut takes 3 bytes off the last record only, and the body is wrapped in a new chunk
    // below. The chunk size is therefore right, and it is the yard's record that ends too early.
    cut.resize(cut.size() - 3);
    TsBytes cutShort;
    for (uint8_t byte : cut) {
        cutShort.U8(byte);
    }
    // An empty list of log lines also stands for a load that should succeed. That holds for the
    // case without rooms, where a count of 0 is accepted and both rooms simply stay without
    // floors.
    const Case cases[] = {
        {"no rooms", TsBytes().U32(0), 0, 0, {}},
        {"wrong header type",
         wrongType,
         0,
         0,
         {"KvSimMAPLoader: Invalid room chunk type.\n",
          "KvSimMAPLoader: Failed to read room header for room\n"}},
        {"room the map does not hold",
         unknownRoom,
         0,
         0,
         {"******************************************************************************\n"
          "******************************************************************************\n"
          "KvSimMAPLoader ERROR: Room garden not found.\n"
          "    Possible causes: \n"
          "\t1) Room is listed in the room list.txt file, but not in the map.\n"
          "\t2) Room is not connected to any other room in the map.\n"
          "******************************************************************************\n"
          "******************************************************************************\n"}},
        {"count beyond the bytes", TsBytes().U32(1000000), 0, 0, {"claims 1000000 rooms"}},
        // At the end of the file: records are not bounded by their chunk, so a cut record
        // would otherwise read on into the next chunk.
        {"second room cut short",
         cutShort,
         2,
         0,
         {"KvSimRoom::LoadFromMap: damaged map record of room 1yard"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        KvSimScene::Destroy();
        mLog.Clear();
        TsFakeWorldInterface world;
        TsDescribeSynthMap(map, world);
        KvSimMAPLoader loader;
        TsBytes bytes = TsMapChunk(11, c.mBody, false, "RoomList");
        // Recognises the last case by its address, so a new case must be added before it to keep
        // this meaning. The short bodies with one room get past the count check because it looks
        // at all the bytes left, including this second chunk.
        if (&c != &cases[std::size(cases) - 1]) {
            bytes.Append(TsMapChunk(34, TsTransitionLineBody(map), false, "Lines"));
        }
        const TsSynthLoadResult result = TsLoadSynthMap(loader, bytes.Bytes());
        ASSERT_TRUE(result.mMapLoaded);
        EXPECT_EQ(result.mListsRead, c.mLog.empty());
        for (const char* line : c.mLog) {
            EXPECT_TRUE(mLog.Contains(line)) << mLog.Text();
        }
        // In the last case the house keeps its 2 floors, since it was read in full before the
        // yard's record failed.
        EXPECT_EQ(gKvSimScene->FindRoom("house")->mObjects.mFloors.GetCount(), c.mHouseFloors);
        EXPECT_EQ(gKvSimScene->FindRoom("1yard")->mObjects.mFloors.GetCount(), c.mYardFloors);
    }
}

TEST_F(SimMapLoaderTest, RoomHeaderWithoutVersionTagKeepsThePreviousVersion) {
    // The second header has no tag; its record is of version 2, as the first header said.
    TsSynthMap map = ShowcaseMap(true);
    // Version 2 instead of the 3 that ShowcaseMap uses, so the yard can only be read correctly if
    // the number from the house's header is carried over.
    map.mRooms[0].mRecord.mVersion = 2;
    map.mRooms[1].mRecord.mVersion = 2;
    map.mRooms[1].mRecord.mLegacyBytes = {0, 5, 6};
    ASSERT_TRUE(Load(map).mListsRead);
    EXPECT_EQ(gKvSimScene->FindRoom("1yard")->mMapValue, 0u);
    // The floors show that the yard's record was accepted and its derived data built.
    EXPECT_EQ(gKvSimScene->FindRoom("1yard")->mObjects.mFloors.GetCount(), 2);
}

TEST_F(SimMapLoaderTest, RoomReportedTwiceIsOneRoomAndSelfPortalIsListedOnce) {
    TsSynthMap map = ShowcaseMap(true);
    // The copy of the house becomes room 2 for the fake world, while the scene already has a room
    // of that name.
    map.mRooms.push_back(map.mRooms[0]);
    TsMapPortal loop = map.mPortals[0];
    loop.mName = "arch";
    // Both ends name the yard, which makes this portal a loop.
    loop.mRoomA = 1;
    loop.mRoomB = 1;
    map.mPortals.push_back(loop);
    TsDescribeSynthMap(map, mWorld);
    // The rooms and links come from the fake's reports alone, so no bytes are needed.
    ASSERT_TRUE(mLoader.LoadMapBytes(KvFileName("x.map"), nullptr, 0));
    ASSERT_EQ(gKvSimScene->mRooms.GetCount(), 2);
    // The scene still has two rooms, but the house now points to the geometry reported last, and
    // the fake was given the existing room as the answer to its second report.
    EXPECT_EQ(gKvSimScene->mRooms[0]->mMapRoom, mWorld.GetRoom(2).mGeometry.get());
    EXPECT_EQ(mWorld.GetRoom(2).mSimRoom, gKvSimScene->mRooms[0]);
    KvSimRoom& yard = *gKvSimScene->mRooms[1];
    // The window and the arch, the latter once although both of its ends are the yard.
    EXPECT_EQ(yard.mPortals.GetCount(), 2);
    // Each of the two portals contributes one neighbour entry.
    EXPECT_EQ(yard.mNeighbours.GetCount(), 2);
}

TEST_F(SimMapLoaderTest, PortalLinkNamingNoRoomOrTooFewCornersIsRefusedSafely) {
    TsSynthMap map = ShowcaseMap(true);
    TsDescribeSynthMap(map, mWorld);
    mWorld.AddPortal("d_back");
    // Three links with different flaws: room 9 does not exist among two rooms, "ghost" was never
    // reported as a portal, and "d_side" has only 2 of the 4 corners that an outline needs.
    mWorld.AddPortalLink("d_back", 0, 9, {});
    mWorld.AddPortalLink("ghost", 0, 1, {});
    mWorld.AddPortal("d_side");
    mWorld.AddPortalLink("d_side", 0, 1, {KvVector3(6, 0, 0), KvVector3(6, 1, 0)});
    ASSERT_TRUE(mLoader.LoadMapBytes(KvFileName("x.map"), nullptr, 0));
    EXPECT_TRUE(mLog.Contains("KvSimMAPLoader: portal link d_back names rooms 0 and 9 of 2; not linked"));
    EXPECT_TRUE(
        mLog.Contains("KvSimMAPLoader: portal link ghost names rooms 0 and 1 of 2 and no known portal"));
    EXPECT_TRUE(mLog.Contains("KvSimMAPLoader: portal d_side has 2 outline corners; it keeps no outline"));
    // The refused link returns before either room is set, even though its first index was valid.
    EXPECT_EQ(gKvSimScene->FindPortal("d_back")->mRoomA, nullptr);
    // Too few corners cost the portal its outline only; both rooms are still joined.
    EXPECT_EQ(gKvSimScene->FindPortal("d_side")->mRoomB, gKvSimScene->mRooms[1]);
    // The window and d_side; neither d_back nor ghost was added to the house.
    EXPECT_EQ(gKvSimScene->mRooms[0]->mPortals.GetCount(), 2);
}

TEST_F(SimMapLoaderTest, SyntheticRoomsMapJoinsItsRowsThroughDoors) {
    const TsSynthLoadResult result = Load(TsSyntheticRoomsMap(25));
    ASSERT_TRUE(result.mListsRead);
    ASSERT_EQ(gKvSimScene->mRooms.GetCount(), 25);
    // Twenty to a row: 19 doors in the first row and 4 in the second.
    EXPECT_EQ(gKvSimScene->mPortals.GetCount(), 23);
    // The map has one transition line for each door.
    EXPECT_EQ(gKvSimScene->mTransitionLines.GetCount(), 23);
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        EXPECT_EQ(room->mObjects.mFloors.GetCount(), 2);
        // Only a lower bound, because a wall with an opening counts once for each of its pieces.
        EXPECT_GE(room->mObjects.mWalls.GetCount(), 4);
        EXPECT_EQ(room->mLevels[0]->mCoverPoints.GetCount(), 1);
        EXPECT_EQ(room->mLevels[0]->mPathPoints.GetCount(), 1);
    }
}

} // namespace
