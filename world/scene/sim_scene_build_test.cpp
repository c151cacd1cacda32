/*
 * Builds small synthetic maps into scenes and checks that a scene read back from its cache file
 * equals the one derived from the map. The fixture prepares a map, its bytes and a temporary
 * folder, and BuildScene runs one build and tells from the log which path it took. SceneBuildTake
 * copies the result into plain tables that outlive the scene, so later builds can be held against
 * an earlier one. The scene, the state manager, the level ids and the registry are globals, which
 * makes the order of set-up and tear-down matter. Other tests cover the registry, exact cache
 * bytes and the console's debug switches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console.h"
#include "framework/managers/state_flags.h"
#include "state/default_state_mgr.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/synthetic_map.h"
#include "world/scene/sim_level_registry.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

// Both texts are matched against the captured log, so rewording either message in the scene code
// fails these tests.
const char* const kMapText = "KvSimScene::Build() - Loading room data from .MAP";
const char* const kNoWriteText = "KvSimScene: Couldn't open SHT file for writing.";

// A state manager that answers only the command line's "-buildbinary".
class SceneBuildStateMgr : public OruDefaultStateMgr {
public:
    // One shared bit is enough for a yes. With mFlags at 0 every query answers false, which stands
    // for a run without the flag.
    bool IsModeFlagSet(uint32_t bits) const override { return (bits & mFlags) != 0; }
    uint32_t mFlags = 0;
};

// What the build gives that the cache does not hold: level ids, the voxels' face corners, the
// portals' cells and the levels on both sides of each line.
struct SceneBuildTables {
    std::vector<uint8_t> mCache;
    std::vector<uint16_t> mLevelIds;
    std::vector<float> mVoxelCorners;
    // Portal index, then the cell's x, y and z. Cells on the second room's side carry the index
    // plus 10000.
    std::vector<std::tuple<int, int, int, int>> mPortalCells;
    // Two entries for each line, first side before second, as "room/level" or "none".
    std::vector<std::string> mLineSides;
    // Three kinds of value in one list: each room's lowest and highest z, then each line's length,
    // then the scene's x range. With four rooms the lengths start at index 8 and the x range is
    // the last pair.
    std::vector<float> mBounds;
    std::vector<float> mElevations;
    size_t mStructures = 0;
};

// Takes values and names instead of pointers, because rooms and levels are new objects after each
// build and the old ones go with the old scene.
SceneBuildTables SceneBuildTake(const KvSimScene& scene) {
    SceneBuildTables tables;
    KvBinaryWriter out;
    // Serialising the live scene, not reading the file, lets a test see whether a scene rebuilt
    // from the cache would write the same bytes again.
    scene.WriteCacheBytes(out);
    tables.mCache = out.Bytes();
    for (const KvSimRoom* room : scene.mRooms) {
        for (const KvSimLevel* level : room->mLevels) {
            tables.mLevelIds.push_back(level->mId);
        }
        const KvPartitionGroup& group = *room->mPartition;
        for (int32_t n = 0; n < group.GetVoxelCount(); ++n) {
            // Voxels are visited in the group's own order and left unsorted, so a change in voxel
            // or face order counts as a difference too.
            const KvVoxel& voxel = group.GetVoxelInOrder(n);
            for (int32_t f = 0; f < voxel.mFaces.GetCount(); ++f) {
                const KvVoxelTriangle& t = group.GetVoxelTriangle(voxel, f);
                for (const KvVector3& v : {t.mV0, t.mE1, t.mE2}) {
                    // Nine floats go in for each triangle, three for each of its vectors.
                    tables.mVoxelCorners.insert(tables.mVoxelCorners.end(), {v.x, v.y, v.z});
                }
            }
        }
        tables.mBounds.insert(tables.mBounds.end(), {room->mBounds.mMin.z, room->mBounds.mMax.z});
    }
    for (int32_t p = 0; p < scene.mPortals.GetCount(); ++p) {
        for (const KvVoxelCell& cell : scene.mPortals[p]->mRoomACells) {
            tables.mPortalCells.emplace_back(p, cell.mX, cell.mY, cell.mZ);
        }
        for (const KvVoxelCell& cell : scene.mPortals[p]->mRoomBCells) {
            // The offset keeps the two sides apart once everything is sorted into one list: for
            // portal 2 the first room's cells are filed under 2 and the second room's under 10002.
            // A cell that moved to the other side therefore shows up as a difference.
            tables.mPortalCells.emplace_back(p + 10000, cell.mX, cell.mY, cell.mZ);
        }
    }
    // Sorting leaves the order in which a portal's cells were gathered out of the comparison; only
    // the set of cells and their repeats count.
    std::sort(tables.mPortalCells.begin(), tables.mPortalCells.end());
    for (const KvTransitionLine* line : scene.mTransitionLines) {
        for (const KvSimLevel* level : {line->mFirstLevel, line->mSecondLevel}) {
            // A side without a level is a valid state and gets a word of its own, which keeps two
            // entries for each line and the lists aligned.
            tables.mLineSides.push_back(level ? std::string(level->mRoom->GetSourceName().Chars()) + "/" +
                                                    level->mName.Chars()
                                              : "none");
        }
        tables.mBounds.push_back(line->mLength);
    }
    tables.mBounds.insert(tables.mBounds.end(), {scene.mBounds.mMin.x, scene.mBounds.mMax.x});
    for (float e : scene.mElevations) {
        tables.mElevations.push_back(e);
    }
    tables.mStructures = static_cast<size_t>(scene.mStructures.GetCount());
    return tables;
}

// Floats are compared exactly, without a tolerance, as the cache stores them bit for bit and a
// rebuilt scene has no reason to drift. EXPECT is used so that one run reports each table that
// differs.
void SceneBuildExpectSame(const SceneBuildTables& a, const SceneBuildTables& b) {
    EXPECT_EQ(a.mCache, b.mCache);
    EXPECT_EQ(a.mLevelIds, b.mLevelIds);
    EXPECT_EQ(a.mVoxelCorners, b.mVoxelCorners);
    EXPECT_EQ(a.mPortalCells, b.mPortalCells);
    EXPECT_EQ(a.mLineSides, b.mLineSides);
    EXPECT_EQ(a.mBounds, b.mBounds);
    EXPECT_EQ(a.mElevations, b.mElevations);
    EXPECT_EQ(a.mStructures, b.mStructures);
}

// Three rooms in a row and an outdoor yard east of them through a door; each build loads the
// map's bytes afresh, as a new game would.
class SimSceneBuildTest : public ::testing::Test {
protected:
    SimSceneBuildTest() {
        // The old manager is kept so the destructor can put it back; otherwise the global would
        // point at mState after the fixture is gone.
        mPrevious = gIOruStateMgr;
        gIOruStateMgr = &mState;
        mWorld.mLoadResult = true;
        mMap = TsSyntheticRoomsMap(3);
        TsSynthRoom yard;
        yard.mName = "1yard";
        TsMapMesh ground;
        ground.mName = "ground";
        ground.mHasMaterial = true;
        ground.mMaterialId = 2;
        // The ground covers x 30 to 50 and y 0 to 10 at height 0, so it begins at the plane x = 30
        // where the door stands.
        TsAddFloorRect(ground, 30, 0, 50, 10, 0.0f);
        yard.mMeshes = {ground};
        KvMapRoomRecord::Level level;
        level.mName = "outside";
        KvMapRoomRecord::Volume volume;
        // The volume reaches 0.1 past the ground on each side and from 0.5 below it to 2.0 above,
        // so floor lying exactly on the edge is still inside.
        volume.mMin = KvVector3(29.9f, -0.1f, -0.5f);
        volume.mMax = KvVector3(50.1f, 10.1f, 2.0f);
        level.mVolumes.push_back(volume);
        yard.mRecord.mLevels.push_back(level);
        mMap.mRooms.push_back(yard);
        TsMapPortal door;
        door.mName = "d_yard";
        // Indices into mMap.mRooms: the generated rooms are 0 to 2, and the yard, pushed just
        // before, is 3. Adding a room ahead of the yard would make these wrong.
        door.mRoomA = 2;
        door.mRoomB = 3;
        // An upright opening in the plane x = 30, 1.0 wide (y 4.5 to 5.5) and 2.2 high, whose
        // middle is (30, 5, 1.1) as given below.
        door.mCorners = {KvVector3(30, 4.5f, 0), KvVector3(30, 5.5f, 0), KvVector3(30, 5.5f, 2.2f),
                         KvVector3(30, 4.5f, 2.2f)};
        door.mCentre = KvVector3(30, 5, 1.1f);
        mMap.mPortals.push_back(door);
        // The world description and the bytes are both made from mMap, so they have to follow the
        // last change to it.
        TsDescribeSynthMap(mMap, mWorld);
        mBytes = TsSynthMapBytes(mMap);
        mMapPath = mDir.File("rooms.map");
        mCachePath = mDir.File("rooms.sht");
        // Builds read the map from mBytes; the file on disk is there for its write time, which
        // AgeCache measures from. The temporary stream closes at the end of the statement, so the
        // file is complete before a test starts.
        std::ofstream(mMapPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(mBytes.data()), static_cast<std::streamsize>(mBytes.size()));
    }
    ~SimSceneBuildTest() override {
        // The scene goes first, while the state manager and the fake world it was built with still
        // exist; members are destroyed only after this body.
        KvSimScene::Destroy();
        gIOruStateMgr = mPrevious;
    }

    // Loads the map and builds the scene; true when the build took the map's path.
    bool BuildScene(const std::string& mapPath) {
        // The old scene has to go before the counter is reset, so that ids counted from 0 again
        // cannot meet levels that still hold them.
        KvSimScene::Destroy();
        gKvSimLevelIdCounter = 0;
        // Without this, the map message of an earlier build would still be in the log and a build
        // from the cache would be taken for a derived one.
        mLog.Clear();
        KvSimMAPLoader loader;
        EXPECT_TRUE(loader.LoadMapBytes(KvFileName(mapPath.c_str()), mBytes.data(), mBytes.size()));
        gKvSimScene->Build(loader, KvFileName(mapPath.c_str()), false);
        return mLog.Contains(kMapText);
    }
    // A file that cannot be opened gives an empty vector, which then fails the comparison with the
    // good bytes.
    std::vector<uint8_t> ReadCacheFile() const {
        std::ifstream in(mCachePath, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteCacheFile(const std::vector<uint8_t>& bytes) const {
        std::ofstream(mCachePath, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Sets the cache's write time relative to the map's: 5 makes it five seconds newer, -5 five
    // seconds older. Tests need no waiting and do not depend on how finely the file system keeps
    // time.
    void AgeCache(int seconds) const {
        std::filesystem::last_write_time(mCachePath, std::filesystem::last_write_time(mMapPath) +
                                                         std::chrono::seconds(seconds));
    }

    IOruStateMgr* mPrevious = nullptr;
    SceneBuildStateMgr mState;
    TsLogCapture mLog;
    TsFakeWorldInterface mWorld;
    TsTempDir mDir;
    TsSynthMap mMap;
    std::vector<uint8_t> mBytes;
    std::string mMapPath;
    std::string mCachePath;
};

TEST_F(SimSceneBuildTest, SceneRebuiltFromItsCacheEqualsTheDerivedScene) {
    // The temporary folder holds no cache yet, so the first build has to derive; it also writes
    // the cache that the second build reads.
    ASSERT_TRUE(BuildScene(mMapPath));
    const SceneBuildTables derived = SceneBuildTake(*gKvSimScene);
    // The derivation gave path data worth comparing.
    ASSERT_GE(gKvSimScene->mTransitionLines.GetCount(), 2);
    // Two empty tables would compare equal, so these checks make sure there are path points and
    // routes to compare.
    ASSERT_GT(gKvSimScene->mRooms[0]->mLevels[0]->mPathPoints.GetCount(), 1);
    ASSERT_GT(gKvSimScene->mRooms[0]->mLevels[0]->mRouteTable.GetRouteCount() +
                  gKvSimScene->mRooms[1]->mLevels[0]->mRouteTable.GetRouteCount(),
              0);
    EXPECT_EQ(ReadCacheFile(), derived.mCache);

    EXPECT_FALSE(BuildScene(mMapPath));
    const SceneBuildTables rebuilt = SceneBuildTake(*gKvSimScene);
    SceneBuildExpectSame(derived, rebuilt);
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        EXPECT_EQ(room->mNeedsData, 0);
    }
    EXPECT_EQ(gKvSimScene->mStructures.GetCount(), 1);
    // Three of the map's four rooms form the one structure. These values are checked on the scene
    // built from the cache, which does not store structures.
    EXPECT_EQ(gKvSimScene->GetStructure(0)->mRooms.GetCount(), 3);
    EXPECT_EQ(gKvSimScene->GetStructure(0)->GetOpeningCount(0), 1);
}

// Each build, from the map or from its cache, leaves the registry holding exactly the scene's
// levels under ids counted again from 0; what it held before the build is gone.
TEST_F(SimSceneBuildTest, LevelRegistryHoldsExactlyTheBuiltScenesLevels) {
    // The order matters: the first pass finds no cache and writes one, and the second pass reads
    // it.
    for (const bool fromMap : {true, false}) {
        SCOPED_TRACE(fromMap ? "from the map" : "from the cache");
        KvSimScene::Destroy();
        EXPECT_EQ(KvGetSimLevelRegistry().GetCount(), 0);
        // A level outside the scene, registered before the build, stands for an entry left over
        // from earlier. It lives until the end of the pass, so its address cannot be reused by a
        // scene level during the checks.
        KvSimLevel stale;
        const uint16_t staleId = stale.mId;
        ASSERT_EQ(KvGetSimLevelRegistry().Find(staleId), &stale);

        ASSERT_EQ(BuildScene(mMapPath), fromMap);
        int32_t levels = 0;
        for (KvSimRoom* room : gKvSimScene->mRooms) {
            for (KvSimLevel* level : room->mLevels) {
                // Ids follow the order of rooms and of levels within a room: if room 0 has one
                // level, the first level of room 1 has id 1.
                EXPECT_EQ(level->mId, levels);
                EXPECT_EQ(KvGetSimLevelRegistry().Find(level->mId), level);
                ++levels;
            }
        }
        ASSERT_GE(levels, 4);
        EXPECT_EQ(KvGetSimLevelRegistry().GetCount(), levels);
        // The id itself may be in use again by now, so the test asks only that it no longer leads
        // to the old level.
        EXPECT_NE(KvGetSimLevelRegistry().Find(staleId), &stale);
    }
    KvSimScene::Destroy();
    EXPECT_EQ(KvGetSimLevelRegistry().GetCount(), 0);
}

// A level that gives up its id, or goes, takes only its own entry with it.
TEST(SimLevelRegistryTest, ALevelLeavesOnlyItsOwnEntry) {
    KvResetSimLevelIds();
    KvSimLevelRegistry& registry = KvGetSimLevelRegistry();
    // Held by pointer so that it can be destroyed in the middle of the test, while the second
    // level lives on.
    auto first = std::make_unique<KvSimLevel>();
    KvSimLevel second;
    ASSERT_EQ(first->mId, 0);
    ASSERT_EQ(second.mId, 1);
    // Both levels now carry id 0, but the entry belongs to the one that took it last, and entry 1
    // is given up.
    second.SetId(0);
    EXPECT_EQ(registry.Find(0), &second);
    EXPECT_EQ(registry.Find(1), nullptr);
    // The first level still carries id 0 when it goes. Removing by id alone, without asking whose
    // entry it is, would drop the second level here.
    first.reset();
    EXPECT_EQ(registry.Find(0), &second);
    second.SetId(7);
    EXPECT_EQ(registry.Find(0), nullptr);
    EXPECT_EQ(registry.Find(7), &second);
    EXPECT_EQ(registry.GetCount(), 1);
    // The reset empties the registry while a level is still alive, so that level's later
    // destruction finds no entry of its own.
    KvResetSimLevelIds();
    EXPECT_EQ(registry.GetCount(), 0);
}

TEST_F(SimSceneBuildTest, CacheIsUsedOnlyWhenItsVersionAndAgeFitTheMap) {
    ASSERT_TRUE(BuildScene(mMapPath));
    const std::vector<uint8_t> good = ReadCacheFile();
    struct Case {
        const char* mWhat;
        uint32_t mFlags;
        float mVersion;
        int mAge;
        bool mDerived;
    };
    // Each version and age that matters is tried with and without the flag, to show that the flag
    // changes nothing. A cache exactly as old as the map is still used.
    const Case cases[] = {
        {"current, no flag", 0, 2.907f, 5, false},
        {"current, flag", kStateFlag_BuildBinary, 2.907f, 5, false},
        {"same age as the map", 0, 2.907f, 0, false},
        {"other version, no flag", 0, 2.906f, 5, true},
        {"other version, flag", kStateFlag_BuildBinary, 2.906f, 5, true},
        {"older than the map, no flag", 0, 2.907f, -5, true},
        {"older than the map, flag", kStateFlag_BuildBinary, 2.907f, -5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        std::vector<uint8_t> bytes = good;
        KvBinaryWriter version;
        version.WriteF32(c.mVersion);
        // The version is the first word of the file, so overwriting the first four bytes changes
        // it and nothing else.
        std::copy(version.Bytes().begin(), version.Bytes().end(), bytes.begin());
        WriteCacheFile(bytes);
        AgeCache(c.mAge);
        mState.mFlags = c.mFlags;
        EXPECT_EQ(BuildScene(mMapPath), c.mDerived);
        // A cache that is not used is written again, whole and current.
        EXPECT_EQ(ReadCacheFile(), good);
        EXPECT_EQ(SceneBuildTake(*gKvSimScene).mCache, good);
    }
    // A cache that is not there at all is derived and written like one that was refused.
    std::filesystem::remove(mCachePath);
    EXPECT_TRUE(BuildScene(mMapPath));
    EXPECT_EQ(ReadCacheFile(), good);
}

TEST(SimSceneCacheDecisionTest, VersionAndAgeDecideWhateverTheFlag) {
    struct Case {
        bool mFlag;
        bool mExists;
        bool mOlder;
        float mVersion;
        bool mUse;
    };
    // The same question put to the decision alone, without files. The rows come in pairs that
    // differ only in the flag; 2.9 against 2.907 shows that a near version is not enough.
    const Case cases[] = {
        {false, true, false, 2.907f, true},   {true, true, false, 2.907f, true},
        {false, true, true, 2.907f, false},   {true, true, true, 2.907f, false},
        {false, true, false, 2.9f, false},    {true, true, false, 2.9f, false},
        {false, false, false, 2.907f, false}, {true, false, false, 2.907f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KvSimScene::ShouldUseCache(c.mFlag, c.mExists, c.mOlder, c.mVersion), c.mUse)
            << c.mFlag << c.mExists << c.mOlder << c.mVersion;
    }
}

TEST_F(SimSceneBuildTest, DamagedCacheIsDiscardedAndTheSceneDerived) {
    ASSERT_TRUE(BuildScene(mMapPath));
    const std::vector<uint8_t> good = ReadCacheFile();
    const SceneBuildTables derived = SceneBuildTake(*gKvSimScene);
    // The first room record's length sits after the header, the section length and "RoomData".
    const size_t firstRecord = 8 + 4 + 4 + 9;
    struct Case {
        const char* mWhat;
        size_t mOffset;
        std::vector<uint8_t> mBytes;
        size_t mCut;
    };
    // Offsets stay at 8 or beyond, so the version still matches and the file gets as far as the
    // section checks. A cut of 0 leaves the size alone, and one past the end adds a zero byte.
    const std::vector<Case> cases = {
        {"cut in the first room", 0, {}, 200},
        {"cut in the last section", 0, {}, good.size() - 3},
        {"one byte too many", 0, {}, good.size() + 1},
        {"wrong first tag", 8 + 4 + 4, {'X'}, 0},
        {"section length short", 8, {0x01, 0, 0, 0}, 0},
        {"record length too long", firstRecord, {0xFF, 0xFF, 0, 0}, 0},
        {"record length one short", firstRecord, {static_cast<uint8_t>(good[firstRecord] - 1)}, 0},
        {"floor count beyond the bytes", firstRecord + 4, {0xFF, 0xFF, 0xFF, 0x0F}, 0},
        {"floor source face", firstRecord + 8, {0xFF, 0xFF}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        std::vector<uint8_t> bytes = good;
        std::copy(c.mBytes.begin(), c.mBytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.mOffset));
        if (c.mCut != 0) {
            bytes.resize(c.mCut, 0);
        }
        WriteCacheFile(bytes);
        // The cache must be newer than the map, or it would be refused for its age and the damage
        // would never be read.
        AgeCache(5);
        EXPECT_TRUE(BuildScene(mMapPath));
        EXPECT_TRUE(mLog.Contains("is damaged at offset"));
        SceneBuildExpectSame(derived, SceneBuildTake(*gKvSimScene));
        EXPECT_EQ(ReadCacheFile(), good);
    }
}

TEST_F(SimSceneBuildTest, IndicesOutsideTheirListsAreDamage) {
    ASSERT_TRUE(BuildScene(mMapPath));
    const std::vector<uint8_t> good = ReadCacheFile();
    const SceneBuildTables derived = SceneBuildTake(*gKvSimScene);
    // Each index the cache holds names an entry of a list; every u32 of the last section is one
    // of a level's line indices, and the line section's path point indices come last in a line.
    KvBinaryReader probe(good.data(), good.size());
    probe.Skip(8);
    const uint32_t roomData = probe.ReadU32();
    const size_t lineSection = 8 + 4 + 13 + roomData;
    const size_t lineBody = lineSection + 4 + 4 + 19;
    const size_t firstLineEnd = lineBody + 4 + 4 + [&] {
        KvBinaryReader at(good.data() + lineBody + 4, 4);
        return at.ReadU32();
    }();
    KvBinaryReader lineLength(good.data() + lineSection, 4);
    const size_t lastSection = lineSection + 4 + 23 + lineLength.ReadU32();
    struct Case {
        const char* mWhat;
        size_t mOffset;
    };
    const Case cases[] = {
        {"a line's second path point", firstLineEnd - 4},
        {"a line's first path point", firstLineEnd - 8},
        {"a level's first line", lastSection + 4 + 27 + 4 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        std::vector<uint8_t> bytes = good;
        // Little-endian 0x7000, or 28672: positive, so it cannot pass for the -1 that means no
        // path point, and far beyond the lists of this map.
        const uint8_t huge[4] = {0x00, 0x70, 0x00, 0x00};
        std::copy(std::begin(huge), std::end(huge), bytes.begin() + static_cast<std::ptrdiff_t>(c.mOffset));
        WriteCacheFile(bytes);
        AgeCache(5);
        EXPECT_TRUE(BuildScene(mMapPath));
        SceneBuildExpectSame(derived, SceneBuildTake(*gKvSimScene));
    }
}

TEST_F(SimSceneBuildTest, UnwritableCacheIsLoggedAndTheSceneGoesOn) {
    // The folder does not exist, so the cache cannot be created there. The map needs no file at
    // this path either, because its bytes come from memory.
    const std::string elsewhere = mDir.File("missing/folder/rooms.map");
    EXPECT_TRUE(BuildScene(elsewhere));
    EXPECT_TRUE(mLog.Contains(kNoWriteText));
    EXPECT_GT(gKvSimScene->mRooms[0]->mLevels[0]->mPathPoints.GetCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(mDir.File("missing/folder/rooms.sht")));
}

TEST(SimSceneCacheBytesTest, SmallSceneWritesItsFramesAndPatchedLengths) {
    KvSimScene scene;
    auto* room = new KvSimRoom();
    room->mPlanFloors.Add(KvPlanFloor{2.5f, 1.0f, 1});
    scene.AddRoom(room);
    auto* line = new KvTransitionLine(KvVector2(1, 2), KvVector2(1, 4));
    line->mName = "door";
    line->mIndex = 0;
    line->mHeight = 0.5f;
    scene.mTransitionLines.Add(line);
    KvBinaryWriter out;
    scene.WriteCacheBytes(out);

    TsBytes roomRecord;
    // 20 bytes of zeros, the floor count of 1 and 9 bytes of floor make 33; the empty partition's
    // 37 bring the record to 70.
    roomRecord.U32(0).U32(0).U32(0).U32(0).U32(0).U32(1).F32(2.5f).F32(1.0f).U8(1);
    // A room without a partition stores an empty one.
    roomRecord.Zeros(36).U8(0);
    TsBytes lineRecord;
    lineRecord.U32(2).U32(5).Str("door").U8(0).I32(0).F32(0.5f).U8(0);
    lineRecord.F32(1).F32(2).F32(1).F32(4).U32(0).U32(0).U32(0).U32(0);
    // The line through (1, 2) and (1, 4) is 1x + 0y - 1 = 0, with normal (-1, 0). The two -1 at
    // the end are path points not set.
    lineRecord.F32(1).F32(0).F32(-1).F32(-1).F32(0).Zeros(24).I32(-1).I32(-1);
    TsBytes expected;
    expected.Raw({0x4A, 0x0C, 0x3A, 0x40}).F32(1.0f);
    // A section's length leaves out its own word and the tag: 4 for the record's length and 70 for
    // the record.
    expected.U32(4 + 70).U32(9).Str("RoomData").U8(0).U32(70).Append(roomRecord);
    expected.U32(4 + 4 + 106).U32(19).Str("TransitionLineData").U8(0).U32(1).U32(106).Append(lineRecord);
    // The room has no levels, yet it still gets a record, an empty one, as the reader expects one
    // for each room.
    expected.U32(4).U32(23).Str("RoomTransitionLineData").U8(0).U32(0);
    ASSERT_EQ(roomRecord.Size(), 70u);
    ASSERT_EQ(lineRecord.Size(), 106u);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
}

} // namespace

namespace {

TEST(SimSettingsConsoleTest, EachDebugCommandFlipsItsOwnSwitch) {
    // The settings outlive a single test, so they are dropped here to start with all switches off,
    // and again at the end.
    KvSimSettings::Destroy();
    KvConsole::Create();
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    console->BuildMaps();
    const char* const names[4] = {"PathPointLinks", "PathPoints", "CoverPoints", "LevelMaps"};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(names[n]);
        console->Execute(false, "%s", names[n]);
        for (int k = 0; k < 4; ++k) {
            // Switches add up as the loop goes on: after "PathPoints" (n = 1) they read 1, 1, 0,
            // 0. A command that moved a neighbour's switch would break the pattern.
            EXPECT_EQ(KvSimSettings::Get().mDebugSwitches[k], k <= n ? 1 : 0);
        }
    }
    // The second call turns the switch off again, which tells a flip from a plain set.
    console->Execute(false, "PathPoints");
    EXPECT_EQ(KvSimSettings::Get().mDebugSwitches[1], 0);
    KvConsole::Destroy();
    KvSimSettings::Destroy();
}

} // namespace
