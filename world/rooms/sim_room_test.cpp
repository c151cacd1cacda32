/*
 * Builds small synthetic rooms and checks KvSimRoom in the order its data comes about: the map
 * record is read first, bounds and partition are derived from the geometry, and then portals,
 * floor lookups, rays and unloading work on the result. The record and bounds tests drive a bare
 * room through RecordFixture and call each step by hand. Tests that need finished rooms take them
 * from TsBuiltScene. Coordinates in the expectations come from the scene builders, so a change to
 * a sample scene moves the expected numbers here too.
 */
#include "world/rooms/sim_room.h"

#include <limits>

#include <gtest/gtest.h>

#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// A room of the given description whose map record is read from `bytes`, before any data is
// derived from it.
struct RecordFixture {
    // The room receives only a raw pointer to the geometry, so the fixture has to keep the
    // geometry alive for as long as the room is used.
    explicit RecordFixture(const TsMapRoom& source) : geometry(TsBuiltScene::MakeGeometry(source)) {
        room.mMapRoom = geometry.get();
        room.CreatePartitionForName();
    }
    bool Load(const std::vector<uint8_t>& bytes, uint32_t version) {
        // The reader is given a name because the damage message quotes it in brackets, and the
        // damaged record test searches for exactly "[test.map]".
        KvBinaryReader in(bytes.data(), bytes.size(), "test.map");
        return room.LoadFromMap(in, version);
    }
    // Declared before the room so that it is destroyed after it; the room's mMapRoom pointer
    // therefore stays valid until the room is gone.
    std::unique_ptr<KvMapRoomGeometry> geometry;
    KvSimRoom room;
};

TEST(SimRoomTest, RoomsAreNumberedInCreationOrder) {
    // The counter is global and other tests also create rooms, so without this reset the ids 0 and
    // 1 would depend on which tests ran before.
    gKvSimRoomCounter = 0;
    KvSimRoom first;
    KvSimRoom second;
    EXPECT_EQ(first.mId, 0);
    EXPECT_EQ(second.mId, 1);
    EXPECT_EQ(first.mNeedsData, 1);
}

TEST(SimRoomTest, MapRecordGivesLevelsAndPlanFloors) {
    const TsMapScene scene = TsTwoLevelStairScene();
    RecordFixture f(scene.mRooms[0]);
    KvMapRoomRecord record = scene.mRooms[0].mRecord;
    record.mMapValue = 0xABCD;
    record.mMapBox = true;
    record.mMapBoxMin = {1, 2, 3};
    record.mMapBoxMax = {4, 5, 6};
    // The appended entry must come back last, at index 2, with 3.0 as its elevation tag and 9.0 as
    // its base height.
    record.mPlanFloors.push_back({3.0f, 9.0f});
    ASSERT_TRUE(f.Load(TsRoomRecordBytes(record), 3));
    EXPECT_EQ(f.room.mMapValue, 0xABCDu);
    EXPECT_EQ(f.room.mMapBoxPresent, 1);
    EXPECT_EQ(f.room.mMapBoxMax, KvVector3(4, 5, 6));
    ASSERT_EQ(f.room.mLevels.GetCount(), 2);
    EXPECT_EQ(f.room.FindLevelByName("upper"), f.room.mLevels[1]);
    // Level names are matched with case, so a differently capitalised name gives null rather than
    // the nearest match.
    EXPECT_EQ(f.room.FindLevelByName("Upper"), nullptr);
    EXPECT_EQ(f.room.mLevels[1]->mVolumes.GetCount(), 2);
    EXPECT_TRUE(f.room.mLevels[1]->HasPlanFloor(3.0f));
    // A level does not hold objects of its own here: it points at the room's store, and the
    // address itself is compared to show that it is shared.
    EXPECT_EQ(f.room.mLevels[0]->mObjects, &f.room.mObjects);
    EXPECT_EQ(f.room.mLevels[0]->mRoom, &f.room);
    ASSERT_EQ(f.room.mPlanFloors.GetCount(), 3);
    EXPECT_EQ(f.room.mPlanFloors[0].mMarked, 1);
    EXPECT_EQ(f.room.mPlanFloors[1].mMarked, 0);
    EXPECT_EQ(f.room.mPlanFloors[2].mElevationTag, 3.0f);
    EXPECT_EQ(f.room.mPlanFloors[2].mBaseHeight, 9.0f);
}

TEST(SimRoomTest, OlderRecordsStartWithBytesThatAreSkipped) {
    const TsMapScene scene = TsBoxRoomScene();
    // Both a zero and a nonzero first byte are tried, so that the reader cannot pass by treating
    // one of them as meaningful data.
    for (uint8_t first : {uint8_t{0}, uint8_t{5}}) {
        SCOPED_TRACE(static_cast<int>(first));
        RecordFixture f(scene.mRooms[0]);
        KvMapRoomRecord record = scene.mRooms[0].mRecord;
        record.mVersion = 2;
        record.mLegacyBytes = {first, 7, 8};
        const std::vector<uint8_t> bytes = TsRoomRecordBytes(record);
        KvBinaryReader in(bytes.data(), bytes.size());
        ASSERT_TRUE(f.room.LoadFromMap(in, 2));
        // Reaching the end exactly shows that the three extra bytes were consumed; one byte too
        // few or too many would shift every field after them.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(f.room.mMapValue, 0u);
        EXPECT_EQ(f.room.mLevels.GetCount(), 1);
    }
}

TEST(SimRoomTest, ADamagedMapRecordFailsWithOneLineNamingTheRoom) {
    const TsMapScene scene = TsTwoLevelStairScene();
    const std::vector<uint8_t> good = TsRoomRecordBytes(scene.mRooms[0].mRecord);
    // Overwrites four bytes of a fresh copy in little-endian order, leaving the good record intact
    // for the other cases. The value 1000 (0x3E8) is written as E8 03 00 00.
    auto withU32At = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) {
            bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        }
        return bytes;
    };
    // Map value (4), map box flag (1), then the level count.
    const size_t levelCount = 5;
    // The first level's name ("ground": 4 + 7 bytes), then its volume count.
    const size_t volumeCount = levelCount + 4 + 11;
    // The level count sits at offset 5, the length of the first name at 9 and the first volume
    // count at 5 + 4 + 11 = 20. Keeping 9 bytes thus ends the record right after the level count.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"a level count beyond the bytes left", withU32At(levelCount, 1000)},
        {"a huge level count", withU32At(levelCount, 0xFFFFFFFF)},
        {"a volume count beyond the bytes left", withU32At(volumeCount, 50)},
        {"a level name longer than the record", withU32At(levelCount + 4, 0x7FFFFFFF)},
        {"only the header", std::vector<uint8_t>(good.begin(), good.begin() + 9)},
    };
    // Each case gets its own log and room, so neither messages nor half-read levels can carry over
    // from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsLogCapture log;
        RecordFixture f(scene.mRooms[0]);
        EXPECT_FALSE(f.Load(c.bytes, 3));
        // A failed load must leave no partial result, even when the damage comes late, as in the
        // record that lacks only its last byte.
        EXPECT_EQ(f.room.mLevels.GetCount(), 0);
        EXPECT_EQ(f.room.mPlanFloors.GetCount(), 0);
        int naming = 0;
        for (const std::string& line : log.Messages()) {
            // The comparison adds 0 or 1 for each message, so other log lines are tolerated but
            // the line naming the room must appear exactly once.
            naming +=
                line.find("KvSimRoom::LoadFromMap: damaged map record of room stairwell in [test.map]") !=
                std::string::npos;
        }
        EXPECT_EQ(naming, 1) << log.Text();
    }
}

TEST(SimRoomTest, BoundsCarryTheMarginOfTheRoomsKind) {
    struct Case {
        const char* name;
        float zMargin;
        bool outdoor;
    } cases[] = {{"box", 1.5f, false}, {"1field", 1000.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsMapRoom source = TsBoxRoomScene().mRooms[0];
        // The name alone separates the two cases: "1field" makes the room outdoor, while the
        // geometry stays the same.
        source.mName = c.name;
        RecordFixture f(source);
        EXPECT_EQ(f.room.IsOutdoor(), c.outdoor);
        f.room.BuildBounds();
        // The box spans 0 to 10 in x and y and 0 to 3 in z. Sideways the margin is 1.5 for both
        // kinds; upwards the limit is 3 + 1.5 = 4.5 indoors and 3 + 1000 = 1003 outdoors.
        EXPECT_EQ(f.room.mBounds.mMin, KvVector3(-1.5f, -1.5f, -c.zMargin));
        EXPECT_EQ(f.room.mBounds.mMax, KvVector3(11.5f, 11.5f, 3.0f + c.zMargin));
        f.room.BuildPartition();
        // BuildPartition opens an outdoor room's own bounds to the full float range in z, which is
        // why the finite margin has to be checked before that call.
        EXPECT_EQ(f.room.mBounds.mMin.z, c.outdoor ? -FLT_MAX : -1.5f);
        EXPECT_EQ(f.room.mBounds.mMax.z, c.outdoor ? FLT_MAX : 4.5f);
        // The partition keeps finite bounds even outdoors, 0.05 above the room's earlier top: 4.55
        // for the box and 1003.05 for the field.
        EXPECT_EQ(f.room.mPartition->mBounds.mMax.z, 3.0f + c.zMargin + 0.05f);
    }
}

TEST(SimRoomTest, BoundsLeaveOutFlaggedMeshesAndVerticesThatAreNotFinite) {
    TsMapRoom source = TsBoxRoomScene().mRooms[0];
    TsMapMesh far;
    far.mFlags = kMeshFlagOutOfBoundsA | kMeshFlagOutOfBoundsB;
    // If this mesh were counted, the upper bound in x and y would move from 11.5 to beyond 100.
    far.mVertices = {{100, 100, 100}, {101, 100, 100}, {100, 101, 100}};
    far.mFaces = {{0, 1, 2}};
    TsMapMesh broken;
    // The two finite vertices lie within the box, so only the infinite one could disturb the
    // expected bounds.
    broken.mVertices = {{std::numeric_limits<float>::infinity(), 0, 0}, {1, 0, 0}, {0, 1, 0}};
    broken.mFaces = {{0, 1, 2}};
    source.mMeshes.push_back(far);
    source.mMeshes.push_back(broken);
    TsLogCapture log;
    RecordFixture f(source);
    f.room.BuildBounds();
    EXPECT_EQ(f.room.mBounds.mMax, KvVector3(11.5f, 11.5f, 4.5f));
    EXPECT_TRUE(log.Contains("KvSimRoom::BuildBounds: a vertex of room box is not finite")) << log.Text();

    // Without any geometry the margin is not added, so the room does not become all of space.
    KvSimRoom empty;
    KvMapRoomGeometry nothing;
    empty.mMapRoom = &nothing;
    empty.BuildBounds();
    EXPECT_FALSE(empty.ContainsPoint({0, 0, 0}));
}

TEST(SimRoomTest, PortalsMakeNeighbours) {
    TsBuiltScene built(TsIndoorOutdoorDoorScene());
    KvSimRoom& house = built.Room(0);
    KvSimRoom& yard = built.Room(1);
    EXPECT_FALSE(house.IsOutdoor());
    EXPECT_TRUE(yard.IsOutdoor());
    ASSERT_EQ(house.mNeighbours.GetCount(), 1);
    EXPECT_EQ(house.mNeighbours[0], &yard);
    ASSERT_EQ(yard.mNeighbours.GetCount(), 1);
    EXPECT_EQ(yard.mNeighbours[0], &house);
    KvSimPortal* door = built.Scene().FindPortal("d_front");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->mDoor, 1);

    // A portal joining a room to itself makes it its own neighbour once.
    KvSimPortal loop;
    loop.mRoomA = &house;
    loop.mRoomB = &house;
    // The same portal is added twice on purpose: the portal list keeps both entries, giving 3 with
    // the door, while the neighbour list gains the room only once.
    house.AddPortal(&loop);
    house.AddPortal(&loop);
    EXPECT_EQ(house.mPortals.GetCount(), 3);
    ASSERT_EQ(house.mNeighbours.GetCount(), 2);
    EXPECT_EQ(house.mNeighbours[1], &house);
    // There are two entries to remove, yet the third call returns 1 as well, so the result does
    // not tell whether the portal was still listed.
    EXPECT_EQ(house.RemovePortal(&loop), 1);
    EXPECT_EQ(house.RemovePortal(&loop), 1);
    EXPECT_EQ(house.RemovePortal(&loop), 1);
    EXPECT_EQ(house.mPortals.GetCount(), 1);
    // Removing a portal leaves the neighbour list as it was; it still holds the yard and the house
    // itself.
    EXPECT_EQ(house.mNeighbours.GetCount(), 2);
}

TEST(SimRoomTest, FindFloorAtTakesTheHighestFloorBelowThePoint) {
    TsBuiltScene built(TsTwoLevelStairScene());
    KvSimRoom& room = built.Room(0);
    // The first two points share x and y, so only their height decides the level. The ramp rises
    // 1.5 per unit of y from its foot at y 4, which gives 1.5 at y 5.
    struct Case {
        KvVector3 point;
        const char* level;
        float height;
    } cases[] = {
        {{6, 2, 5}, "upper", 3.0f},  // above the landing over the ground floor
        {{6, 2, 1}, "ground", 0.0f}, // under the landing
        {{2, 2, 5}, "ground", 0.0f}, // no landing here
        {{2, 5, 5}, "upper", 1.5f},  // on the ramp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const KvFloorTriangle* triangle = nullptr;
        float height = 0;
        KvSimLevel* level = room.FindFloorAt(c.point, triangle, height);
        ASSERT_NE(level, nullptr);
        EXPECT_STREQ(level->mName.Chars(), c.level);
        EXPECT_NEAR(height, c.height, 1e-5f);
        EXPECT_NE(triangle, nullptr);
    }
    // An address that is only compared and never read. It shows that a failed search leaves the
    // triangle argument alone, while the height is still overwritten with -FLT_MAX.
    const KvFloorTriangle* untouched = reinterpret_cast<const KvFloorTriangle*>(0x8);
    float height = 0;
    EXPECT_EQ(room.FindFloorAt({6, 2, -1}, untouched, height), nullptr);
    EXPECT_EQ(height, -FLT_MAX);
    EXPECT_EQ(untouched, reinterpret_cast<const KvFloorTriangle*>(0x8));
}

TEST(SimRoomTest, EqualFloorsKeepTheEarlierLevel) {
    TsMapScene scene = TsBoxRoomScene();
    TsMapRoom& source = scene.mRooms[0];
    // The second level gets floors at the same height as the first, so the lookup has a tie that
    // must go to the level earlier in the list.
    source.mRecord.mLevels.push_back(source.mRecord.mLevels[0]);
    source.mRecord.mLevels[1].mName = "copy";
    source.mFloors.push_back({0, 0, 1, false});
    source.mFloors.push_back({0, 1, 1, false});
    TsBuiltScene built(scene);
    EXPECT_STREQ(built.Room(0).FindLevelAt({5, 5, 1})->mName.Chars(), "ground");
}

TEST(SimRoomTest, IntersectRayGeometryFindsTheNearestFaceFacingTheRay) {
    TsBuiltScene built(TsBoxRoomScene());
    KvSimRoom& room = built.Room(0);
    KvVector3 point;
    float distance = 0;
    ASSERT_TRUE(room.IntersectRayGeometry(KvRay({3, 4, 2}, {0, 0, -1}), point, distance));
    EXPECT_NEAR(distance, 2.0f, 1e-5f);
    EXPECT_NEAR(point.z, 0.0f, 1e-5f);
    // Towards the wall at x 10, which faces -x.
    ASSERT_TRUE(room.IntersectRayGeometry(KvRay({3, 4, 1}, {2, 0, 0}), point, distance));
    // The distance counts lengths of the direction vector, not world units: from x 3 to x 10 is 7,
    // and a direction of length 2 gives 7 / 2 = 3.5.
    EXPECT_NEAR(distance, 3.5f, 1e-5f);
    // Up: nothing faces down, and a ray that misses the bounds tests nothing.
    EXPECT_FALSE(room.IntersectRayGeometry(KvRay({3, 4, 1}, {0, 0, 1}), point, distance));
    EXPECT_FALSE(room.IntersectRayGeometry(KvRay({50, 50, 50}, {1, 0, 0}), point, distance));
    // A miss resets the distance to FLT_MAX, so the value of the previous hit does not survive.
    EXPECT_EQ(distance, FLT_MAX);
}

TEST(SimRoomTest, ReferencePointLiesInsideTheRoom) {
    TsBuiltScene built(TsIndoorOutdoorDoorScene());
    // The centroid of the first floor face (0, 0), (6, 0), (6, 6).
    EXPECT_NEAR(built.Room(0).mReference.x, 4.0f, 1e-5f);
    // The y values average to (0 + 0 + 6) / 3 = 2.
    EXPECT_NEAR(built.Room(0).mReference.y, 2.0f, 1e-5f);

    // Without floors, just beside the first portal on the room's own side.
    KvSimRoom bare;
    KvSimPortal* door = built.Scene().FindPortal("d_front");
    // A copy is used so that the scene's own door keeps its two rooms; here the bare room takes
    // the second side.
    KvSimPortal copy;
    copy.mRoomA = door->mRoomA;
    copy.mRoomB = &bare;
    copy.mCentre = door->mCentre;
    copy.mPlane = door->mPlane;
    bare.AddPortal(&copy);
    bare.ComputeReference();
    // The bare room is on the second side, so the expected point steps 0.01 against the plane
    // normal.
    const KvVector3 away = door->mCentre - door->mPlane.Normal() * 0.01f;
    EXPECT_NEAR(bare.mReference.x, away.x, 1e-6f);
    EXPECT_NEAR(bare.mReference.z, away.z, 1e-6f);
}

TEST(SimRoomTest, ControllersAreListedOnce) {
    KvSimRoom room;
    // Made-up addresses suffice because the list only stores and compares these pointers; nothing
    // may dereference them.
    auto* a = reinterpret_cast<KvSimController*>(0x10);
    auto* b = reinterpret_cast<KvSimController*>(0x20);
    room.AddController(a);
    room.AddController(b);
    // Removing a controller that was never added must leave the list unchanged.
    room.RemoveController(reinterpret_cast<KvSimController*>(0x30));
    room.RemoveController(a);
    ASSERT_EQ(room.mControllers.GetCount(), 1);
    EXPECT_EQ(*room.mControllers.Begin(), b);
}

TEST(SimRoomTest, UnloadOfARoomStillWaitingForDataDropsIt) {
    TsBuiltScene built(TsBoxRoomScene());
    KvSimRoom& room = built.Room(0);
    room.Unload();
    EXPECT_EQ(room.mLevels.GetCount(), 1);
    // The first Unload kept the level; setting the flag is what makes the second one drop levels,
    // floors and plan floors and let go of the map geometry.
    room.mNeedsData = 1;
    room.Unload();
    EXPECT_EQ(room.mLevels.GetCount(), 0);
    EXPECT_EQ(room.mObjects.mFloors.GetCount(), 0);
    EXPECT_EQ(room.mPlanFloors.GetCount(), 0);
    EXPECT_EQ(room.mMapRoom, nullptr);
    EXPECT_EQ(room.mObjects.mQueryCounter, 0u);
}

} // namespace
