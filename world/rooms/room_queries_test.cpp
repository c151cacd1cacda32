#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/maths/intersection.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/world/crate_rooms_map.h"
#include "testsupport/world/grid_doorway.h"
#include "testsupport/world/portal_world.h"
#include "testsupport/world/room_grid.h"
#include "testsupport/world/sim_scene_builder.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/voxel_contents.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr float kQueryNaN = std::numeric_limits<float>::quiet_NaN();

// A solid box that rays and spheres strike.
class SolidBox final : public KvVoxelOccupant {
public:
    SolidBox(const KvVector3& min, const KvVector3& max) : mBox(min, max) {}

    KvVoxelLinkShape GetVoxelLinkShape(KvBoundingBox& box, KvVector3&, float&, float&) override {
        box = mBox;
        return KvVoxelLinkShape::kBox;
    }
    bool TestRay(const KvRay& ray, const KvVector3&, uint32_t, uint32_t, KvVector3& point,
                 KvVector3& worldPoint, KvVector3& normal, KvVector3& worldNormal, float& distance,
                 uint8_t& polygon, const KvCollisionFace*& face, uint32_t& hitCode) override {
        ++mRayTests;
        float tNear = 0.0f;
        float tFar = 0.0f;
        if (!IntersectRayBox(ray.mOrigin, ray.mDirection, mBox, tNear, tFar) || tNear < 0.0f) {
            return false;
        }
        point = worldPoint = ray.mOrigin + ray.mDirection * tNear;
        normal = worldNormal = -ray.mDirection;
        distance = tNear;
        polygon = 0;
        face = nullptr;
        hitCode = 7;
        return true;
    }
    bool TestSweep(float radius, const KvVector3& start, const KvVector3& end, bool, uint32_t, uint32_t,
                   KvVector3& contact, KvVector3& normal, float& distance) override {
        KvBoundingBox grown = mBox;
        grown.Inflate(KvVector3(radius, radius, radius));
        float tNear = 0.0f;
        float tFar = 0.0f;
        const KvVector3 path = end - start;
        if (!IntersectRayBox(start, path, grown, tNear, tFar) || tNear < 0.0f || tNear > 1.0f) {
            return false;
        }
        contact = start + path * tNear;
        normal = -path;
        distance = tNear * path.Length();
        return true;
    }

    KvBoundingBox mBox;
    int32_t mRayTests = 0;
};

int32_t VoxelsHolding(const KvSimRoom& room, const KvVoxelOccupant* occupant) {
    int32_t count = 0;
    for (KvVoxelIterator it = room.mPartition->IterateAll(); it.Current(); it.Advance()) {
        for (const KvVoxelControllerLink* link = it.Current()->mControllers.mFirst; link;
             link = link->mNextOfVoxel) {
            count += link->mController == occupant ? 1 : 0;
        }
    }
    return count;
}

// "house" and the outdoor "1yard" joined by the door "d_front" at x 6, y 2.5 to 3.5.
class DoorQueryTest : public ::testing::Test {
protected:
    TsBuiltScene mBuilt{TsIndoorOutdoorDoorScene()};
    TsPortalWorld mWorld{mBuilt.Scene()};
    KvSimRoom& House() { return mBuilt.Room(0); }
    KvSimRoom& Yard() { return mBuilt.Room(1); }
    KvSimPortal* Door() { return mBuilt.Scene().mPortals[0]; }
};

TEST_F(DoorQueryTest, ARayThroughTheDoorReportsTheHitBeyondAndTheFirstPortal) {
    ASSERT_TRUE(mBuilt.AllPartitioned());
    SolidBox target(KvVector3(14, 2, 0), KvVector3(15, 4, 2));
    Yard().LinkController(&target);
    KvRayHitInfo hit;
    ASSERT_TRUE(
        House().CastRay(KvRay({1, 3, 1}, {1, 0, 0}), hit, 100.0f, nullptr, kQueryRecordPortals, 0, 0));
    EXPECT_EQ(hit.mController, &target);
    EXPECT_EQ(hit.mRoom, &Yard());
    EXPECT_EQ(hit.mFirstPortal, Door());
    EXPECT_FLOAT_EQ(hit.mDistance, 13.0f);
    EXPECT_EQ(hit.mPoint, KvVector3(14, 3, 1));
    EXPECT_EQ(hit.mControllerResult, 7u);
    ASSERT_EQ(hit.mList.GetCount(), 1);
    EXPECT_EQ(hit.mList[0].mPortal, Door());
    EXPECT_FLOAT_EQ(hit.mList[0].mPoint.x, 6.0f);
}

TEST_F(DoorQueryTest, AHitBeforeTheDoorEndsTheRayInItsRoom) {
    SolidBox near(KvVector3(3, 2, 0), KvVector3(4, 4, 2));
    SolidBox beyond(KvVector3(14, 2, 0), KvVector3(15, 4, 2));
    House().LinkController(&near);
    Yard().LinkController(&beyond);
    KvRayHitInfo hit;
    ASSERT_TRUE(House().CastRay(KvRay({1, 3, 1}, {1, 0, 0}), hit, 100.0f, nullptr, 0, 0, 0));
    EXPECT_EQ(hit.mController, &near);
    EXPECT_EQ(hit.mRoom, &House());
    EXPECT_EQ(hit.mFirstPortal, nullptr);
    EXPECT_FLOAT_EQ(hit.mDistance, 2.0f);
    EXPECT_EQ(beyond.mRayTests, 0);
}

TEST_F(DoorQueryTest, TheModeDecidesWhetherOccupantsAreTested) {
    // Beside the door the ray strikes the wall at x 6 unless the box is seen first.
    SolidBox box(KvVector3(3, 0.5f, 0), KvVector3(4, 1.5f, 2));
    House().LinkController(&box);
    struct Case {
        uint32_t mode;
        bool occupant;
        float distance;
    } cases[] = {{0, true, 2.0f}, {0x810, true, 2.0f}, {0x818, false, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        KvRayHitInfo hit;
        ASSERT_TRUE(House().CastRay(KvRay({1, 1, 1}, {1, 0, 0}), hit, 100.0f, nullptr, c.mode, 0, 0));
        EXPECT_EQ(hit.mController != nullptr, c.occupant);
        EXPECT_EQ(hit.mFace != nullptr, !c.occupant);
        EXPECT_FLOAT_EQ(hit.mDistance, c.distance);
    }
    // The ignored occupant is never struck.
    KvRayHitInfo hit;
    ASSERT_TRUE(House().CastRay(KvRay({1, 1, 1}, {1, 0, 0}), hit, 100.0f, &box, 0, 0, 0));
    EXPECT_EQ(hit.mController, nullptr);
}

TEST_F(DoorQueryTest, AnOccupantInTheDoorwayIsLinkedIntoBothRooms) {
    SolidBox standing(KvVector3(5.6f, 2.8f, 0), KvVector3(6.4f, 3.2f, 1.8f));
    SolidBox inside(KvVector3(2, 2, 0), KvVector3(2.5f, 2.5f, 1.8f));
    House().LinkController(&standing);
    House().LinkController(&inside);
    EXPECT_GT(VoxelsHolding(House(), &standing), 0);
    EXPECT_GT(VoxelsHolding(Yard(), &standing), 0);
    EXPECT_GT(VoxelsHolding(House(), &inside), 0);
    EXPECT_EQ(VoxelsHolding(Yard(), &inside), 0);
    // Seen from the yard it is there.
    KvRayHitInfo hit;
    ASSERT_TRUE(Yard().CastRay(KvRay({10, 3, 1}, {-1, 0, 0}), hit, 100.0f, nullptr, 0, 0, 0));
    EXPECT_EQ(hit.mController, &standing);
    EXPECT_EQ(hit.mRoom, &Yard());
    EXPECT_FLOAT_EQ(hit.mDistance, 3.6f);
    // Each link is in the occupant's own list, and unlinking leaves no voxel holding it.
    KvPartitionGroup::UnlinkAllOfController(standing.mVoxelLinks);
    EXPECT_EQ(VoxelsHolding(House(), &standing) + VoxelsHolding(Yard(), &standing), 0);
}

TEST_F(DoorQueryTest, AnOccupantSpanningTwoVoxelsIsTestedOnce) {
    SolidBox wide(KvVector3(1.5f, 0.5f, 0), KvVector3(2.5f, 1.5f, 2));
    House().LinkController(&wide);
    ASSERT_GT(VoxelsHolding(House(), &wide), 1);
    KvRayHitInfo hit;
    ASSERT_TRUE(House().CastRay(KvRay({0.5f, 1, 1}, {1, 0, 0}), hit, 100.0f, nullptr, 0, 0, 0));
    EXPECT_EQ(wide.mRayTests, 1);
}

TEST_F(DoorQueryTest, TestRayFindsTheDoorOnlyWithinItsLength) {
    KvSimPortal* portal = nullptr;
    EXPECT_TRUE(House().TestRay(KvRay({1, 3, 1}, {1, 0, 0}), 10.0f, portal));
    EXPECT_EQ(portal, Door());
    EXPECT_FALSE(House().TestRay(KvRay({1, 3, 1}, {1, 0, 0}), 4.0f, portal));
    EXPECT_EQ(portal, nullptr);
}

TEST_F(DoorQueryTest, ASphereSweptThroughTheDoorStopsAtTheFirstContactBeyond) {
    SolidBox near(KvVector3(9, 2, 0), KvVector3(10, 4, 2));
    SolidBox far(KvVector3(12, 2, 0), KvVector3(13, 4, 2));
    Yard().LinkController(&near);
    Yard().LinkController(&far);
    KvHitInfo hit;
    ASSERT_TRUE(House().SweepSphere({3, 3, 1}, {16, 3, 1}, 0.2f, hit, nullptr, 0, 0, 0));
    EXPECT_EQ(hit.mController, &near);
    EXPECT_EQ(hit.mRoom, &Yard());
    EXPECT_EQ(hit.mFirstPortal, Door());
    EXPECT_NEAR(hit.mPoint.x, 8.8f, 1e-4f);
}

TEST_F(DoorQueryTest, QueriesThatAreNotFiniteStrikeNothing) {
    SolidBox box(KvVector3(3, 2, 0), KvVector3(4, 4, 2));
    House().LinkController(&box);
    const KvRay rays[] = {KvRay({kQueryNaN, 3, 1}, {1, 0, 0}), KvRay({1, 3, 1}, {kQueryNaN, 0, 0}),
                          KvRay({1, 3, 1}, {std::numeric_limits<float>::infinity(), 0, 0})};
    for (const KvRay& ray : rays) {
        KvRayHitInfo hit;
        EXPECT_FALSE(House().CastRay(ray, hit, 100.0f, nullptr, 0, 0, 0));
        EXPECT_EQ(hit.mController, nullptr);
        KvSimPortal* portal = nullptr;
        EXPECT_FALSE(House().TestRay(ray, 100.0f, portal));
    }
    KvHitInfo sweep;
    EXPECT_FALSE(House().SweepSphere({kQueryNaN, 3, 1}, {8, 3, 1}, 0.2f, sweep, nullptr, 0, 0, 0));
    EXPECT_FALSE(House().SweepSphere({1, 3, 1}, {8, 3, 1}, kQueryNaN, sweep, nullptr, 0, 0, 0));
    SolidBox lost(KvVector3(kQueryNaN, 2, 0), KvVector3(4, kQueryNaN, 2));
    House().LinkController(&lost);
    EXPECT_TRUE(lost.mVoxelLinks.IsEmpty());
}

// Four rooms 6 long in a row along x, each joined to the next by a door at y 1 to 2.
TsMapScene RowOfRooms() {
    const TsMapScene pair = TsWideDoorScene(1.0f);
    TsMapScene row;
    for (int n = 0; n < 4; ++n) {
        TsMapRoom room = pair.mRooms[0];
        const float dx = 6.0f * static_cast<float>(n);
        room.mName = std::string("room") + static_cast<char>('a' + n);
        for (TsMapMesh& mesh : room.mMeshes) {
            for (KvVector3& v : mesh.mVertices) {
                v.x += dx;
            }
        }
        for (KvMapRoomRecord::Level& level : room.mRecord.mLevels) {
            for (KvMapRoomRecord::Volume& volume : level.mVolumes) {
                volume.mMin.x += dx;
                volume.mMax.x += dx;
            }
        }
        row.mRooms.push_back(room);
        if (n > 0) {
            TsMapPortal door = pair.mPortals[0];
            door.mRoomA = n - 1;
            door.mRoomB = n;
            for (KvVector3& corner : door.mCorners) {
                corner.x = dx;
            }
            door.mCentre.x = dx;
            row.mPortals.push_back(door);
        }
    }
    return row;
}

TEST(RoomLinkTest, AnOccupantReachingThroughTwoDoorsIsLinkedInBothRoomsButNoFurther) {
    TsBuiltScene built(RowOfRooms());
    ASSERT_TRUE(built.AllPartitioned());
    // Stands in the second room, reaching back through its door at x 6 and on past the door at
    // x 12 to the door at x 18 of the third room.
    SolidBox reaching(KvVector3(5.9f, 1.2f, 0), KvVector3(18.5f, 1.8f, 1.8f));
    built.Room(1).LinkController(&reaching);
    EXPECT_GT(VoxelsHolding(built.Room(0), &reaching), 0);
    EXPECT_GT(VoxelsHolding(built.Room(1), &reaching), 0);
    EXPECT_GT(VoxelsHolding(built.Room(2), &reaching), 0);
    EXPECT_EQ(VoxelsHolding(built.Room(3), &reaching), 0);
}

// "box": a 10 x 10 floor at z 0 inside four walls 3 high, each facing into the room.
class BoxQueryTest : public ::testing::Test {
protected:
    TsBuiltScene mBuilt{TsBoxRoomScene()};
    KvSimRoom& Room() { return mBuilt.Room(0); }
};

TEST_F(BoxQueryTest, ARayWalksOnToTheVoxelOfItsHitAndANearerOccupantOnTheWayWins) {
    // Falling gently: it meets the floor at x 7, voxels after the first one that lists the floor.
    const KvRay ray({1, 5, 0.3f}, {1, 0, -0.05f});
    KvRayHitInfo floor;
    ASSERT_TRUE(Room().CastRay(ray, floor, 100.0f, nullptr, 0, 0, 0));
    EXPECT_NE(floor.mFace, nullptr);
    EXPECT_FLOAT_EQ(floor.mDistance, 6.0f);
    EXPECT_NEAR(floor.mPoint.x, 7.0f, 1e-5f);

    SolidBox box(KvVector3(4, 4.5f, 0), KvVector3(4.5f, 5.5f, 1));
    Room().LinkController(&box);
    KvRayHitInfo hit;
    ASSERT_TRUE(Room().CastRay(ray, hit, 100.0f, nullptr, 0, 0, 0));
    EXPECT_EQ(hit.mController, &box);
    EXPECT_FLOAT_EQ(hit.mDistance, 3.0f);
}

TEST_F(BoxQueryTest, FacesCountFromTheFrontUnlessTheQueryIsTwoSided) {
    // From just outside the wall at x 0, which faces into the room.
    const KvRay ray({-1, 5, 1}, {1, 0, 0});
    struct Case {
        uint32_t mode;
        float distance;
    } cases[] = {{0, 11.0f}, {kQueryTwoSided, 1.0f}};
    for (const Case& c : cases) {
        KvRayHitInfo hit;
        ASSERT_TRUE(Room().CastRay(ray, hit, 100.0f, nullptr, c.mode, 0, 0));
        EXPECT_FLOAT_EQ(hit.mDistance, c.distance);
    }
}

TEST_F(BoxQueryTest, IgnoredSurfacesAreOnlyCountedOrRecorded) {
    for (KvCollisionFace& face : mBuilt.Scene().mRooms[0]->mMapRoom->mMeshes[1].mFaces) {
        face.mSurface = 0x4;
    }
    const KvRay ray({5, 5, 1}, {1, 0, 0});
    KvRayHitInfo plain;
    EXPECT_FALSE(Room().CastRay(ray, plain, 100.0f, nullptr, 0, 0x4, 0x4));
    EXPECT_EQ(plain.mList.GetCount(), 0);

    KvRayHitInfo recorded;
    EXPECT_FALSE(Room().CastRay(ray, recorded, 100.0f, nullptr, kQueryRecordHits, 0x4, 0x4));
    ASSERT_EQ(recorded.mList.GetCount(), 1);
    EXPECT_FLOAT_EQ(recorded.mList[0].mDistance, 5.0f);
    EXPECT_EQ(recorded.mFace, nullptr);

    KvRayHitInfo counted;
    EXPECT_FALSE(Room().CastRay(ray, counted, 100.0f, nullptr, kQueryCountHits, 0x4, 0x4));
    EXPECT_EQ(counted.mHitCount, 1u);
}

// Running along the wall at x 10, the ray meets it two voxels after the first one that lists it:
// the wall is still counted and recorded once, whether the voxels were built or read from the cache.
TEST_F(BoxQueryTest, AFaceListedByEveryVoxelOnTheWayIsCountedAndRecordedOnce) {
    for (KvCollisionMesh& mesh : mBuilt.Scene().mRooms[0]->mMapRoom->mMeshes) {
        for (KvCollisionFace& face : mesh.mFaces) {
            face.mSurface = 0x1;
        }
    }
    const KvRay ray({9.8f, 1, 1}, {0.05f, 1, 0});
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "read from the cache" : "built");
        if (cached) {
            KvBinaryWriter out;
            Room().WritePartition(out);
            KvBinaryReader in(out.Bytes().data(), out.Bytes().size());
            ASSERT_TRUE(Room().ReadPartition(in));
        }
        KvRayHitInfo hit;
        ASSERT_TRUE(Room().CastRay(ray, hit, 100.0f, nullptr, kQueryCountHits | kQueryRecordHits, 0, 0x1));
        EXPECT_NEAR(hit.mDistance, 4.0f, 1e-4f);
        EXPECT_NEAR(hit.mPoint.y, 5.0f, 1e-4f);
        EXPECT_EQ(hit.mHitCount, 1u);
        ASSERT_EQ(hit.mList.GetCount(), 1);
        EXPECT_EQ(hit.mList[0].mFace, hit.mFace);
        EXPECT_NEAR(hit.mList[0].mDistance, 4.0f, 1e-4f);
    }
}

TEST_F(BoxQueryTest, SweepsStopAtTheFirstContact) {
    SolidBox box(KvVector3(7, 4, 0), KvVector3(7.5f, 6, 2));
    struct Case {
        KvVector3 to;
        bool occupant;
        float distance;
    } cases[] = {
        {{20, 5, 1}, true, 1.8f},  // the box before the wall at x 10
        {{5, 20, 1}, false, 5.0f}, // the wall at y 10
        {{5, 5, -3}, false, 1.0f}, // the floor
    };
    Room().LinkController(&box);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        KvHitInfo hit;
        ASSERT_TRUE(Room().SweepSphere({5, 5, 1}, c.to, 0.2f, hit, nullptr, 0, 0, 0));
        EXPECT_EQ(hit.mController != nullptr, c.occupant);
        EXPECT_NEAR(hit.mDistance, c.distance, 1e-4f);
        EXPECT_EQ(hit.mRoom, &Room());
    }
    KvHitInfo still;
    still.mDistance = 42.0f;
    EXPECT_FALSE(Room().SweepSphere({5, 5, 1}, {5, 5, 1}, 0.2f, still, nullptr, 0, 0, 0));
    EXPECT_EQ(still.mDistance, 0.0f);
}

TEST_F(BoxQueryTest, TheRayCostProbeFiresTheSameRaysFromEyeHeightOverTheFloors) {
    KvArray<KvRay> first;
    KvArray<KvRay> second;
    Room().BuildRayCostRays(50, first);
    Room().BuildRayCostRays(50, second);
    ASSERT_EQ(first.GetCount(), 50);
    ASSERT_EQ(second.GetCount(), 50);
    for (int32_t n = 0; n < first.GetCount(); ++n) {
        EXPECT_EQ(first[n].mOrigin, second[n].mOrigin);
        EXPECT_EQ(first[n].mDirection, second[n].mDirection);
        const KvVector3& o = first[n].mOrigin;
        EXPECT_FLOAT_EQ(o.z, 1.75f);
        EXPECT_TRUE(o.x >= 0 && o.x <= 10 && o.y >= 0 && o.y <= 10);
        EXPECT_NEAR(first[n].mDirection.Length(), 1.0f, 1e-5f);
        // Within 45 degrees of level, turned up to half a turn from the forward axis.
        EXPECT_LE(std::fabs(first[n].mDirection.z), 0.7072f);
        EXPECT_GE(first[n].mDirection.y, -1e-5f);
    }
    double milliseconds = -1.0;
    Room().MeasureRayCost(20, milliseconds);
    EXPECT_GE(milliseconds, 0.0);

    // A room without floors is not measured.
    TsMapScene description = TsBoxRoomScene();
    description.mRooms[0].mFloors.clear();
    TsBuiltScene bare(description);
    milliseconds = -1.0;
    bare.Room(0).MeasureRayCost(20, milliseconds);
    EXPECT_EQ(milliseconds, -1.0);
}

// A room as the map loader builds it from a map's faces: one-sided rays strike its walls and
// floor from inside, the fronts the map gives them, and pass through them from outside.
class LoadedRoomQueryTest : public ::testing::Test {
protected:
    LoadedRoomQueryTest() {
        const TsSynthMap map = TsSyntheticRoomsMap(1);
        TsDescribeSynthMap(map, mWorld);
        mBytes = TsSynthMapBytes(map);
        mLoad = TsLoadSynthMap(mLoader, mBytes);
    }
    ~LoadedRoomQueryTest() override { KvSimScene::Destroy(); }

    TsFakeWorldInterface mWorld;
    KvSimMAPLoader mLoader;
    std::vector<uint8_t> mBytes;
    TsSynthLoadResult mLoad;
};

TEST_F(LoadedRoomQueryTest, OneSidedRaysStrikeTheMapsFacesFromTheirFrontOnly) {
    ASSERT_TRUE(mLoad.mMapLoaded);
    ASSERT_TRUE(mLoad.mListsRead);
    ASSERT_EQ(gKvSimScene->mRooms.GetCount(), 1);
    KvSimRoom& room = *gKvSimScene->mRooms[0];
    struct Case {
        const char* what;
        KvVector3 origin;
        KvVector3 direction;
        uint32_t mode;
        bool hit;
        float distance;
        KvVector3 normal;
    } cases[] = {
        {"inside, at the floor", {5, 5, 1.5f}, {0, 0, -1}, 0, true, 1.5f, {0, 0, 1}},
        {"inside, at the south wall", {5, 5, 1.5f}, {0, -1, 0}, 0, true, 5.0f, {0, 1, 0}},
        {"inside, at the west wall", {5, 5, 1.5f}, {-1, 0, 0}, 0, true, 5.0f, {1, 0, 0}},
        {"below, at the floor's back", {5, 5, -1}, {0, 0, 1}, 0, false, 0, {}},
        {"below, two-sided", {5, 5, -1}, {0, 0, 1}, kQueryTwoSided, true, 1.0f, {0, 0, 1}},
        {"outside, at the south wall's back", {5, -0.05f, 1.5f}, {0, 1, 0}, 0, true, 10.05f, {0, -1, 0}},
        {"outside, two-sided", {5, -0.05f, 1.5f}, {0, 1, 0}, kQueryTwoSided, true, 0.05f, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvRayHitInfo hit;
        ASSERT_EQ(room.CastRay(KvRay(c.origin, c.direction), hit, 100.0f, nullptr, c.mode, 0, 0), c.hit);
        if (!c.hit) {
            continue;
        }
        EXPECT_NEAR(hit.mDistance, c.distance, 1e-4f);
        EXPECT_NEAR(hit.mNormal.x, c.normal.x, 1e-4f);
        EXPECT_NEAR(hit.mNormal.y, c.normal.y, 1e-4f);
        EXPECT_NEAR(hit.mNormal.z, c.normal.z, 1e-4f);
    }
}

// What a ray should stop at, found without the voxels: every face of every room the ray's line
// meets and every soldier, in double precision.
struct NearestOnRay {
    double mDistance = kTsCrateRoomsRayLength;
    const KvCollisionFace* mFace = nullptr;
    const KvVoxelOccupant* mSoldier = nullptr;
    // Faces within a hair of the nearest, which the walk may take instead: both halves of a
    // quad along its diagonal, or two faces meeting at an edge.
    std::vector<const KvCollisionFace*> mTies;
};

struct DVec {
    double x, y, z;
    DVec(const KvVector3& v) : x(v.x), y(v.y), z(v.z) {}
    DVec(double a, double b, double c) : x(a), y(b), z(c) {}
    DVec operator-(const DVec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    double Dot(const DVec& o) const { return x * o.x + y * o.y + z * o.z; }
};

// Front faces only: the plane's normal must face the ray. The point must fall inside the face
// by its barycentric weights.
bool FrontFaceDistance(const KvCollisionFace& face, const KvRay& ray, double& t) {
    const DVec n(face.mPlane->Normal());
    const DVec o(ray.mOrigin);
    const DVec d(ray.mDirection);
    const double facing = n.Dot(d);
    if (!(facing < -1e-9)) {
        return false;
    }
    const DVec v0(*face.mVertices[0]);
    t = n.Dot(v0 - o) / facing;
    if (t < 0.0) {
        return false;
    }
    const DVec p(o.x + d.x * t, o.y + d.y * t, o.z + d.z * t);
    const DVec e1 = DVec(*face.mVertices[1]) - v0;
    const DVec e2 = DVec(*face.mVertices[2]) - v0;
    const DVec w = p - v0;
    const double d00 = e1.Dot(e1);
    const double d01 = e1.Dot(e2);
    const double d11 = e2.Dot(e2);
    const double d20 = w.Dot(e1);
    const double d21 = w.Dot(e2);
    const double area = d00 * d11 - d01 * d01;
    const double b1 = (d11 * d20 - d01 * d21) / area;
    const double b2 = (d00 * d21 - d01 * d20) / area;
    constexpr double kEdge = 1e-6;
    return b1 >= -kEdge && b2 >= -kEdge && b1 + b2 <= 1.0 + kEdge;
}

NearestOnRay NearestByEveryFace(const TsCrateRoomsMap& map, const KvRay& ray) {
    NearestOnRay nearest;
    constexpr double kTie = 1e-4;
    std::vector<std::pair<double, const KvCollisionFace*>> hits;
    for (const KvSimRoom* room : map.mScene->mRooms) {
        float tNear = 0.0f;
        float tFar = 0.0f;
        if (!IntersectRayBox(ray.mOrigin, ray.mDirection, room->mBounds, tNear, tFar) || tFar < 0.0f ||
            tNear > kTsCrateRoomsRayLength) {
            continue;
        }
        for (const KvCollisionMesh& mesh : room->mMapRoom->mMeshes) {
            for (const KvCollisionFace& face : mesh.mFaces) {
                double t = 0.0;
                if (FrontFaceDistance(face, ray, t) && t < kTsCrateRoomsRayLength) {
                    hits.emplace_back(t, &face);
                }
            }
        }
    }
    for (const auto& [t, face] : hits) {
        if (t < nearest.mDistance) {
            nearest.mDistance = t;
            nearest.mFace = face;
        }
    }
    for (const auto& [t, face] : hits) {
        if (t < nearest.mDistance + kTie) {
            nearest.mTies.push_back(face);
        }
    }
    for (const auto& soldier : map.mSoldiers) {
        float tNear = 0.0f;
        float tFar = 0.0f;
        if (IntersectRayBox(ray.mOrigin, ray.mDirection, soldier->Box(), tNear, tFar) && tNear >= 0.0f &&
            tNear < nearest.mDistance) {
            nearest.mDistance = tNear;
            nearest.mSoldier = soldier.get();
            nearest.mFace = nullptr;
            nearest.mTies.clear();
        }
    }
    return nearest;
}

// The ray benchmark's own map and rays: each ray stops at the nearest front face or soldier on its
// line, however many voxels list that face and whichever rooms and doors the ray passes.
TEST(CrateRoomsRayTest, EveryBenchmarkRayStopsAtTheNearestFaceOrSoldierOnItsLine) {
    TsCrateRoomsMap map;
    const std::vector<TsCrateRoomsRay> rays = TsCrateRoomsRays(map, 4096);
    int32_t soldiers = 0;
    int32_t beyondTheFirstRoom = 0;
    for (size_t n = 0; n < rays.size(); ++n) {
        SCOPED_TRACE("ray " + std::to_string(n));
        const KvRay& ray = rays[n].mRay;
        const NearestOnRay expected = NearestByEveryFace(map, ray);
        ASSERT_TRUE(expected.mFace || expected.mSoldier) << "every ray ends on a wall, a crate or a soldier";
        KvRayHitInfo hit;
        ASSERT_TRUE(rays[n].mRoom->CastRay(ray, hit, kTsCrateRoomsRayLength, nullptr, 0, 0, 0));
        EXPECT_NEAR(hit.mDistance, expected.mDistance, 1e-3);
        const KvVector3 point = ray.mOrigin + ray.mDirection * hit.mDistance;
        EXPECT_NEAR(hit.mPoint.x, point.x, 1e-4f);
        EXPECT_NEAR(hit.mPoint.y, point.y, 1e-4f);
        EXPECT_NEAR(hit.mPoint.z, point.z, 1e-4f);
        if (expected.mSoldier) {
            EXPECT_EQ(hit.mController, expected.mSoldier);
            EXPECT_EQ(hit.mFace, nullptr);
            ++soldiers;
        } else {
            EXPECT_EQ(hit.mController, nullptr);
            EXPECT_NE(std::find(expected.mTies.begin(), expected.mTies.end(), hit.mFace),
                      expected.mTies.end());
            EXPECT_EQ(hit.mNormal, hit.mFace ? hit.mFace->mPlane->Normal() : KvVector3());
        }
        beyondTheFirstRoom += hit.mRoom != rays[n].mRoom ? 1 : 0;
    }
    // The rays must reach through doors and strike soldiers for the comparison to mean much.
    EXPECT_GT(soldiers, 10);
    EXPECT_GT(beyondTheFirstRoom, 100);
}

// Everything a cast reports, bit for bit, so that two casts of one ray can be compared.
std::string CastRecord(bool found, const KvRayHitInfo& hit) {
    std::string out = found ? "found" : "none";
    auto bits = [&out](float value) {
        uint32_t word = 0;
        std::memcpy(&word, &value, sizeof word);
        out += " " + std::to_string(word);
    };
    auto vector = [&bits](const KvVector3& v) {
        bits(v.x);
        bits(v.y);
        bits(v.z);
    };
    auto pointer = [&out](const void* p) { out += " " + std::to_string(reinterpret_cast<uintptr_t>(p)); };
    out += " kind " + std::to_string(hit.mKind);
    vector(hit.mNormal);
    vector(hit.mPoint);
    vector(hit.mWorldNormal);
    vector(hit.mWorldPoint);
    bits(hit.mDistance);
    pointer(hit.mController);
    pointer(hit.mFace);
    pointer(hit.mRoom);
    pointer(hit.mFirstPortal);
    out += " code " + std::to_string(hit.mControllerResult) + " count " + std::to_string(hit.mHitCount);
    for (const KvHitListEntry& entry : hit.mList) {
        out += " |";
        vector(entry.mPoint);
        pointer(entry.mPortal);
        pointer(entry.mFace);
    }
    return out;
}

// Whether the last cast tested any face of the room's voxels: the voxel walk stamps each face it
// tests, the face tree does not.
bool VoxelFacesTested(const KvSimRoom& room) {
    const KvPartitionGroup& group = *room.mPartition;
    for (int32_t n = 0; n < group.GetTriangleCount(); ++n) {
        if (group.GetTriangles()[n].mStamp == gKvVoxelQueryStamps.mFaces) {
            return true;
        }
    }
    return false;
}

// One ray cast plainly from `room`, then walked over the voxels (a counting cast that counts
// nothing), with the same length, occupant left out, mode and ignore mask.
struct PlainAndWalked {
    KvRayHitInfo mPlain;
    KvRayHitInfo mWalked;
    bool mPlainFound = false;
    bool mWalkedFound = false;
    // The plain cast tested no voxel face of `room` nor of `beyond`: it took the face trees.
    bool mTookTrees = false;

    std::string Plain() const { return CastRecord(mPlainFound, mPlain); }
    std::string Walked() const { return CastRecord(mWalkedFound, mWalked); }
};

PlainAndWalked CastPlainAndWalked(KvSimRoom& room, const KvRay& ray, float length,
                                  const KvVoxelOccupant* ignored, uint32_t mode, uint32_t ignoreMask,
                                  const KvSimRoom* beyond = nullptr) {
    PlainAndWalked out;
    out.mPlainFound = room.CastRay(ray, out.mPlain, length, ignored, mode, ignoreMask, 0);
    out.mTookTrees = !VoxelFacesTested(room) && !(beyond && VoxelFacesTested(*beyond));
    out.mWalkedFound = room.CastRay(ray, out.mWalked, length, ignored, mode | kQueryCountHits, ignoreMask, 0);
    return out;
}

// A plain cast takes the rooms' face trees where it can; whatever it takes, it reports what the
// walk over the voxels reports (a counting cast that counts nothing walks them), to the bit.
// Soldiers stand on the rays at every distance, some of them where the rays strike faces, and
// some faces are of a surface the casts ignore.
TEST(CrateRoomsRayTest, PlainCastsReportWhatTheVoxelWalkReports) {
    TsCrateRoomsMap map;
    const std::vector<TsCrateRoomsRay> rays = TsCrateRoomsRays(map, 4096);
    constexpr uint32_t kIgnoredSurface = 0x40;
    int32_t face = 0;
    for (const auto& geometry : map.mGeometries) {
        for (KvCollisionFace& each : geometry->mMeshes[0].mFaces) {
            each.mSurface = (face++ % 3 == 0) ? kIgnoredSurface : 0;
        }
    }
    std::vector<std::unique_ptr<TsCrateRoomsSoldier>> soldiers;
    for (size_t n = 0; n < rays.size(); n += 3) {
        const KvRay& ray = rays[n].mRay;
        KvRayHitInfo hit;
        rays[n].mRoom->CastRay(ray, hit, kTsCrateRoomsRayLength, nullptr, 0, 0, 0);
        // Before the hit, about at it, or past it.
        const float along[] = {0.3f, 0.7f, 1.0f, 1.4f};
        const KvVector3 at = ray.mOrigin + ray.mDirection * (hit.mDistance * along[(n / 3) % 4] + 0.3f);
        const int i = static_cast<int>(at.x / TsCrateRoomsMap::kRoomSide);
        const int j = static_cast<int>(at.y / TsCrateRoomsMap::kRoomSide);
        if (i < 0 || j < 0 || i >= TsCrateRoomsMap::kGridX || j >= TsCrateRoomsMap::kGridY) {
            continue;
        }
        auto soldier = std::make_unique<TsCrateRoomsSoldier>();
        soldier->mRoom = map.Room(i, j);
        soldier->mPosition = KvVector3(at.x, at.y, 0.0f);
        soldier->mRoom->LinkController(soldier.get());
        soldiers.push_back(std::move(soldier));
    }
    struct Case {
        uint32_t mMode;
        uint32_t mIgnoreMask;
        float mLength;
        bool mIgnoreASoldier;
    };
    const Case cases[] = {
        {0, 0, kTsCrateRoomsRayLength, false},
        {kQueryTwoSided, 0, kTsCrateRoomsRayLength, false},
        {kQuerySkipControllers, 0, kTsCrateRoomsRayLength, false},
        {kQueryRecordPortals, 0, kTsCrateRoomsRayLength, false},
        {0, kIgnoredSurface, kTsCrateRoomsRayLength, false},
        {kQueryTwoSided | kQueryRecordPortals, kIgnoredSurface, kTsCrateRoomsRayLength, true},
        {0, 0, 2.5f, false},
        {0, 0, 6.0f, true},
    };
    int32_t quick = 0;
    int32_t casts = 0;
    for (const Case& c : cases) {
        int32_t mismatches = 0;
        for (size_t n = 0; n < rays.size(); ++n) {
            const KvRay& ray = rays[n].mRay;
            const KvVoxelOccupant* ignored =
                c.mIgnoreASoldier ? soldiers[n % soldiers.size()].get() : nullptr;
            const PlainAndWalked cast =
                CastPlainAndWalked(*rays[n].mRoom, ray, c.mLength, ignored, c.mMode, c.mIgnoreMask);
            quick += cast.mTookTrees ? 1 : 0;
            ++casts;
            const std::string expected = cast.Walked();
            const std::string actual = cast.Plain();
            if (expected != actual && ++mismatches <= 3) {
                ADD_FAILURE() << "mode " << c.mMode << " mask " << c.mIgnoreMask << " length " << c.mLength
                              << " ray " << n << "\n walked: " << expected << "\n  plain: " << actual;
            }
        }
        EXPECT_EQ(mismatches, 0) << "mode " << c.mMode << " mask " << c.mIgnoreMask << " length "
                                 << c.mLength;
    }
    // Nearly every plain cast must have taken the trees, or the comparison shows little.
    EXPECT_GT(quick, casts * 9 / 10);
}

// An occupant that every ray strikes at one distance, however it is linked.
class FixedRangeOccupant final : public KvVoxelOccupant {
public:
    FixedRangeOccupant(const KvBoundingBox& links, float distance) : mLinks(links), mDistance(distance) {}

    KvVoxelLinkShape GetVoxelLinkShape(KvBoundingBox& box, KvVector3&, float&, float&) override {
        box = mLinks;
        return KvVoxelLinkShape::kBox;
    }
    bool TestRay(const KvRay& ray, const KvVector3&, uint32_t, uint32_t, KvVector3& point,
                 KvVector3& worldPoint, KvVector3& normal, KvVector3& worldNormal, float& distance,
                 uint8_t& polygon, const KvCollisionFace*& face, uint32_t& hitCode) override {
        point = worldPoint = ray.mOrigin + ray.mDirection * mDistance;
        normal = worldNormal = -ray.mDirection;
        distance = mDistance;
        polygon = 0;
        face = nullptr;
        hitCode = 7;
        return true;
    }
    bool TestSweep(float, const KvVector3&, const KvVector3&, bool, uint32_t, uint32_t, KvVector3&,
                   KvVector3&, float&) override {
        return false;
    }

private:
    KvBoundingBox mLinks;
    float mDistance;
};

// Where the walk's order decides, a plain cast still reports what the walk does: an occupant
// struck exactly as far as the face (the walk meets it first and keeps it), and one struck on the
// ray but linked only in a voxel beside it (the walk never tests it).
TEST(CrateRoomsRayTest, OccupantsTheWalkMeetsOrMissesByItsOrderAreReportedAsItDoes) {
    TsCrateRoomsMap map;
    const std::vector<TsCrateRoomsRay> rays = TsCrateRoomsRays(map, 600);
    int32_t ties = 0;
    int32_t beside = 0;
    for (size_t n = 0; n < rays.size(); ++n) {
        KvSimRoom& room = *rays[n].mRoom;
        const KvRay& ray = rays[n].mRay;
        KvRayHitInfo first;
        if (!room.CastRay(ray, first, kTsCrateRoomsRayLength, nullptr, 0, 0, 0) || first.mRoom != &room ||
            first.mController) {
            continue;
        }
        const KvVector3 end = ray.mOrigin + ray.mDirection * first.mDistance;
        auto compare = [&](FixedRangeOccupant& occupant, const char* what) {
            room.LinkController(&occupant);
            const PlainAndWalked cast = CastPlainAndWalked(room, ray, kTsCrateRoomsRayLength, nullptr, 0, 0);
            EXPECT_EQ(cast.Plain(), cast.Walked()) << what << ", ray " << n;
            KvPartitionGroup::UnlinkAllOfController(occupant.mVoxelLinks);
            return cast.mWalked.mController == &occupant;
        };
        KvBoundingBox path;
        path.ExtendByPoint(ray.mOrigin);
        path.ExtendByPoint(end);
        path.Inflate(KvVector3(0.05f, 0.05f, 0.05f));
        FixedRangeOccupant tie(path, first.mDistance);
        ties += compare(tie, "an occupant as far as the face") ? 1 : 0;
        // A voxel in the box of the ray's voxels that the ray does not pass through.
        const KvPartitionGroup& group = *room.mPartition;
        int32_t a[3];
        int32_t b[3];
        group.VoxelIndicesAt(ray.mOrigin, a[0], a[1], a[2]);
        group.VoxelIndicesAt(end, b[0], b[1], b[2]);
        if (a[0] == b[0] || a[1] == b[1]) {
            continue;
        }
        bool walkedThrough = false;
        for (KvVoxelIterator it = group.IterateSegment(ray, ray.mOrigin, first.mDistance); it.Current();
             it.Advance()) {
            walkedThrough = walkedThrough || (it.mI == a[0] && it.mJ == b[1] && it.mK == a[2]);
        }
        if (walkedThrough) {
            continue;
        }
        KvBoundingBox cell = group.GetVoxelBox(a[0], b[1], a[2]);
        cell.Inflate(KvVector3(-0.1f, -0.1f, -0.1f));
        FixedRangeOccupant aside(cell, first.mDistance * 0.5f);
        EXPECT_FALSE(compare(aside, "an occupant linked beside the ray"));
        ++beside;
    }
    EXPECT_GT(ties, 100);
    EXPECT_GT(beside, 50);
}

// A face taken out of a room's voxels is struck no more: the room's face tree is made again.
TEST(CrateRoomsRayTest, AFaceTakenOutOfTheVoxelsIsStruckNoMore) {
    TsCrateRoomsMap map;
    const std::vector<TsCrateRoomsRay> rays = TsCrateRoomsRays(map, 64);
    int32_t removed = 0;
    for (const TsCrateRoomsRay& each : rays) {
        KvRayHitInfo before;
        if (!each.mRoom->CastRay(each.mRay, before, kTsCrateRoomsRayLength, nullptr, kQuerySkipControllers, 0,
                                 0) ||
            !before.mFace || before.mRoom != each.mRoom) {
            continue;
        }
        each.mRoom->mPartition->RemoveTriangle(const_cast<KvCollisionFace*>(before.mFace));
        const PlainAndWalked cast = CastPlainAndWalked(*each.mRoom, each.mRay, kTsCrateRoomsRayLength,
                                                       nullptr, kQuerySkipControllers, 0);
        EXPECT_NE(cast.mPlain.mFace, before.mFace);
        EXPECT_EQ(cast.Plain(), cast.Walked());
        ++removed;
    }
    EXPECT_GT(removed, 40);
}

// Two rooms 8 x 8 x 3 side by side whose shared wall at x 8 has six doorways, so that each room
// lists more portals than one block of portal boxes holds.
class ManyDoorsScene {
public:
    static constexpr int kDoors = 6;
    static constexpr float kDoorWidth = 0.5f;
    static constexpr float kDoorTop = 2.2f;
    static float DoorLow(int n) { return 0.75f + 1.1f * static_cast<float>(n); }

    ManyDoorsScene() : mScene(std::make_unique<KvSimScene>()) {
        AddRoom(0);
        AddRoom(1);
        for (int n = 0; n < kDoors; ++n) {
            mDoors.push_back(TsAddGridDoorway(*mScene, mScene->mRooms[0], mScene->mRooms[1], "door", 0, 0, 1,
                                              0, 8.0f, DoorLow(n), DoorLow(n) + kDoorWidth, kDoorTop));
        }
        for (KvSimRoom* room : mScene->mRooms) {
            room->BuildPartition();
        }
        mWorld = std::make_unique<TsPortalWorld>(*mScene);
    }

    KvSimRoom& Room(int n) const { return *mScene->mRooms[n]; }

    std::vector<std::unique_ptr<KvMapRoomGeometry>> mGeometries;
    std::unique_ptr<KvSimScene> mScene;
    std::unique_ptr<TsPortalWorld> mWorld;
    std::vector<KvSimPortal*> mDoors;

private:
    void AddRoom(int i) {
        const float x0 = 8.0f * static_cast<float>(i);
        const float x1 = x0 + 8.0f;
        auto geometry = std::make_unique<KvMapRoomGeometry>();
        geometry->mName = "room";
        geometry->mMeshes.resize(1);
        TsRoomMesh mesh(geometry->mMeshes[0]);
        mesh.Quad({x0, 0, 0}, {x1, 0, 0}, {x1, 8, 0}, {x0, 8, 0});
        mesh.Quad({x0, 8, 3}, {x1, 8, 3}, {x1, 0, 3}, {x0, 0, 3});
        mesh.Upright({x0, 0}, {x1, 0}, 0.0f, 3.0f, {0, 1});
        mesh.Upright({x0, 8}, {x1, 8}, 0.0f, 3.0f, {0, -1});
        // The outer wall, and the shared one in pieces between the doorways.
        const float outer = i == 0 ? x0 : x1;
        const KvVector2 inward(i == 0 ? 1.0f : -1.0f, 0.0f);
        mesh.Upright({outer, 0}, {outer, 8}, 0.0f, 3.0f, inward);
        float from = 0.0f;
        for (int n = 0; n < kDoors; ++n) {
            mesh.Upright({8, from}, {8, DoorLow(n)}, 0.0f, 3.0f, -inward);
            mesh.Upright({8, DoorLow(n)}, {8, DoorLow(n) + kDoorWidth}, kDoorTop, 3.0f, -inward);
            from = DoorLow(n) + kDoorWidth;
        }
        mesh.Upright({8, from}, {8, 8}, 0.0f, 3.0f, -inward);
        TsAddIndoorRoom(*mScene, *geometry);
        mGeometries.push_back(std::move(geometry));
    }
};

// Rays through each of six doorways, from both sides, report the doorway they pass and the hit
// beyond it as the walk over the voxels does.
TEST(ManyDoorsRayTest, RaysThroughEveryDoorwayReportWhatTheVoxelWalkReports) {
    ManyDoorsScene scene;
    ASSERT_EQ(scene.Room(0).mPortals.GetCount(), ManyDoorsScene::kDoors);
    int32_t quick = 0;
    int32_t casts = 0;
    for (int side = 0; side < 2; ++side) {
        KvSimRoom& from = scene.Room(side);
        KvSimRoom& beyond = scene.Room(1 - side);
        for (int n = 0; n < ManyDoorsScene::kDoors; ++n) {
            const float y = ManyDoorsScene::DoorLow(n) + 0.5f * ManyDoorsScene::kDoorWidth;
            const KvVector3 through(8.0f, y, 1.0f);
            for (const KvVector3& origin : {KvVector3(side == 0 ? 2.0f : 14.0f, 4.0f, 1.5f),
                                            KvVector3(side == 0 ? 5.0f : 11.0f, y + 0.7f, 0.8f)}) {
                KvVector3 direction = through - origin;
                direction.Normalize();
                const KvRay ray(origin, direction);
                const PlainAndWalked cast = CastPlainAndWalked(from, ray, 100.0f, nullptr, 0, 0, &beyond);
                quick += cast.mTookTrees ? 1 : 0;
                ++casts;
                EXPECT_EQ(cast.Plain(), cast.Walked()) << side << " " << n;
                EXPECT_TRUE(cast.mPlainFound);
                EXPECT_EQ(cast.mPlain.mFirstPortal, scene.mDoors[static_cast<size_t>(n)]) << side << " " << n;
                EXPECT_EQ(cast.mPlain.mRoom, &beyond) << side << " " << n;
            }
        }
    }
    EXPECT_GT(quick, casts * 3 / 4);
}

// A room far from the origin, its walls and floor joined by faces at every slant, and rays that
// all but graze those faces at their edges and corners: the face tree's boxes, however tight,
// lose no face the walk over the voxels strikes.
TEST(SlantedFacesRayTest, GrazingRaysAtEdgesReportWhatTheVoxelWalkReports) {
    constexpr float kX = 150.0f;
    constexpr float kY = 110.0f;
    constexpr int kSlanted = 60;
    // The geometry outlives the scene's rooms.
    KvMapRoomGeometry geometry;
    KvSimScene scene;
    geometry.mName = "room";
    geometry.mMeshes.resize(1);
    TsRoomMesh mesh(geometry.mMeshes[0]);
    mesh.Quad({kX, kY, 0}, {kX + 8, kY, 0}, {kX + 8, kY + 8, 0}, {kX, kY + 8, 0});
    mesh.Quad({kX, kY + 8, 3}, {kX + 8, kY + 8, 3}, {kX + 8, kY, 3}, {kX, kY, 3});
    mesh.Upright({kX, kY}, {kX + 8, kY}, 0.0f, 3.0f, {0, 1});
    mesh.Upright({kX, kY + 8}, {kX + 8, kY + 8}, 0.0f, 3.0f, {0, -1});
    mesh.Upright({kX, kY}, {kX, kY + 8}, 0.0f, 3.0f, {1, 0});
    mesh.Upright({kX + 8, kY}, {kX + 8, kY + 8}, 0.0f, 3.0f, {-1, 0});
    KvRandom random(7);
    auto unit = [&random]() {
        KvVector3 v;
        do {
            v = KvVector3(random.RangeFloat(-1, 1), random.RangeFloat(-1, 1), random.RangeFloat(-1, 1));
        } while (v.LengthSquared() > 1.0f || v.LengthSquared() < 0.01f);
        v.Normalize();
        return v;
    };
    // Parallelograms from a corner along two sides.
    struct Slanted {
        KvVector3 mCorner;
        KvVector3 mA;
        KvVector3 mB;
    };
    std::vector<Slanted> slanted;
    for (int n = 0; n < kSlanted; ++n) {
        const KvVector3 a = unit() * random.RangeFloat(0.05f, 2.5f);
        KvVector3 b = KvVector3::Cross(a, unit());
        b.Normalize();
        b = b * random.RangeFloat(0.05f, 2.5f);
        const KvVector3 corner(random.RangeFloat(kX + 0.5f, kX + 5.0f),
                               random.RangeFloat(kY + 0.5f, kY + 5.0f), random.RangeFloat(0.2f, 1.0f));
        mesh.Quad(corner, corner + a, corner + a + b, corner + b);
        slanted.push_back({corner, a, b});
    }
    KvSimRoom* room = TsAddIndoorRoom(scene, geometry);
    room->BuildPartition();
    TsPortalWorld world(scene);
    // On a side or a corner, a hair either way, or anywhere across.
    auto across = [&random]() {
        const int32_t where = random.RangeInt(0, 2);
        const float at = where == 0 ? 0.0f : where == 1 ? 1.0f : random.NextUnit();
        return at + random.RangeFloat(-1e-5f, 1e-5f);
    };
    const float tilts[] = {1e-5f, 1e-4f, 1e-3f, 1e-2f, 0.1f};
    int32_t casts = 0;
    int32_t quick = 0;
    int32_t mismatches = 0;
    for (int r = 0; r < 8000; ++r) {
        const Slanted& face = slanted[static_cast<size_t>(random.RangeInt(0, kSlanted - 1))];
        KvVector3 normal = KvVector3::Cross(face.mA, face.mB);
        normal.Normalize();
        const KvVector3 target = face.mCorner + face.mA * across() + face.mB * across();
        KvVector3 along = KvVector3::Cross(normal, unit());
        along.Normalize();
        const float tilt = tilts[r % 5];
        // Onto the front and onto the back.
        for (const float side : {1.0f, -1.0f}) {
            KvVector3 direction = along + normal * (side * tilt);
            direction.Normalize();
            const KvRay ray(target - direction * random.RangeFloat(0.3f, 8.0f), direction);
            if (!room->mBounds.ContainsPoint(ray.mOrigin)) {
                continue;
            }
            for (const uint32_t mode : {0u, static_cast<uint32_t>(kQueryTwoSided)}) {
                const PlainAndWalked cast = CastPlainAndWalked(*room, ray, 100.0f, nullptr, mode, 0);
                quick += cast.mTookTrees ? 1 : 0;
                ++casts;
                const std::string expected = cast.Walked();
                const std::string actual = cast.Plain();
                if (expected != actual && ++mismatches <= 3) {
                    ADD_FAILURE() << "ray " << r << " tilt " << tilt << " mode " << mode
                                  << "\n walked: " << expected << "\n  plain: " << actual;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(quick, casts * 9 / 10);
}

} // namespace
