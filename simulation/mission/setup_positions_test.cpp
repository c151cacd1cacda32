/*
 * Exercises the height pass, the waypoint search and the station cover points on a small built
 * scene with one floor and one loose ledge. A test fills the setup entries, runs the manager on
 * them and reads the outcome from those same entries, the manager's waypoint list or the level's
 * cover points. Entries are recognised by the order in which they were added.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "data/mission/setup_file.h"
#include "foundation/maths/random.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// A 10 x 10 floor at z 0, and beside it a ledge face at z 4 over x 12 to 16 that no level owns:
// only the downward ray finds it.
TsMapScene SetupLedgeScene() {
    TsMapScene scene = TsFlatRoomScene("yard", 0.0f, 0.0f, 10.0f, 10.0f, {});
    TsMapMesh ledge;
    ledge.mName = "ledge";
    // The right angle is at (12, 0), so a point is over the face while (x - 12) + y stays below 4.
    // The test's (13, 1) gives 2.
    ledge.mVertices = {KvVector3(12, 0, 4), KvVector3(16, 0, 4), KvVector3(12, 4, 4)};
    ledge.mFaces = {{0, 1, 2}};
    scene.mRooms[0].mMeshes.push_back(ledge);
    return scene;
}

class SetupPositionsTest : public ::testing::Test {
protected:
    SetupPositionsTest() : mScene(SetupLedgeScene(), true) {}
    // Declared before the manager, so the scene exists first and is destroyed last.
    TsBuiltScene mScene;
    OruSimulationMgr mSim;
    SetupFile mUnits;
};

TEST_F(SetupPositionsTest, HeightsDropOntoTheFloorWithTheRayFallback) {
    struct Case {
        const char* what;
        KvVector3 pos;
        float height;
        float expectZ;
    };
    // Expected heights are surface plus height: 0 + 0.5, 4 + 0.25 and 0 + 0.25. Grounded objects
    // don't get the 0.01 lift that actors and waypoints get.
    const Case cases[] = {
        {"over the floor", KvVector3(5, 5, 7), 0.5f, 0.5f},
        {"over a hole, the ray from z 10000 meets the ledge", KvVector3(13, 1, -3), 0.25f, 4.25f},
        {"nothing below at all", KvVector3(50, 50, 9), 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        SetupFileObjectEntry object;
        object.mPos = c.pos;
        object.mHeight = c.height;
        object.mGrounded = 1;
        mUnits.mObjects.Add(object);
    }
    // Becomes object 3, behind the three cases, and must keep its z of 7.
    SetupFileObjectEntry floating;
    floating.mPos = KvVector3(5, 5, 7);
    floating.mGrounded = 0;
    mUnits.mObjects.Add(floating);

    SetupFileActorEntry placed;
    placed.mHasPosition = 1;
    placed.mPos = KvVector3(3, 3, 2);
    mUnits.mActors.Add(placed);
    // mHasPosition is left at its default, so this actor must stay at z 2 while its twin drops to
    // 0.01.
    SetupFileActorEntry unplaced;
    unplaced.mPos = KvVector3(3, 3, 2);
    mUnits.mActors.Add(unplaced);

    SetupFileWaypointEntry collected;
    collected.mAction = 2;
    collected.mPos = KvVector3(1, 1, 3);
    mUnits.mWaypoints.Add(collected);
    // Action 4 is the lowest value the height pass leaves alone, so this waypoint keeps z 3 and
    // isn't collected.
    SetupFileWaypointEntry other;
    other.mAction = 4;
    other.mPos = KvVector3(2, 2, 3);
    mUnits.mWaypoints.Add(other);

    mSim.AdjustSetupHeights(mUnits);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NEAR(mUnits.mObjects[static_cast<int32_t>(i)].mPos.z, cases[i].expectZ, 1e-4f);
    }
    EXPECT_FLOAT_EQ(mUnits.mObjects[3].mPos.z, 7.0f);
    EXPECT_FLOAT_EQ(mUnits.mActors[0].mPos.z, 0.01f);
    EXPECT_FLOAT_EQ(mUnits.mActors[1].mPos.z, 2.0f);
    EXPECT_FLOAT_EQ(mUnits.mWaypoints[0].mPos.z, 0.01f);
    EXPECT_FLOAT_EQ(mUnits.mWaypoints[1].mPos.z, 3.0f);
    ASSERT_EQ(mSim.GetWaypointPoints().GetCount(), 1);
    KvVector3 near;
    // The stored point is (1, 1, 0.01), so the squared distance is 0.25 + 0.0001, below 1. From
    // (4, 4) it is about 18, and the search fails.
    EXPECT_TRUE(mSim.FindWaypointPointNear(KvVector3(1.5f, 1, 0), near, 1.0f));
    EXPECT_EQ(near, mUnits.mWaypoints[0].mPos);
    EXPECT_FALSE(mSim.FindWaypointPointNear(KvVector3(4, 4, 0), near, 1.0f));
}

TEST_F(SetupPositionsTest, StationsWithoutPlatoonBecomeCoverPoints) {
    // The fixed seed makes the random heading of the first station repeatable.
    GetGlobalRandom().Seed(3);
    SetupFileStationEntry wide;
    wide.mPos0 = KvVector3(5, 5, 0);
    wide.mPos1 = wide.mPos0;
    mUnits.mStations.Add(wide);
    SetupFileStationEntry narrow;
    narrow.mPos0 = KvVector3(1, 1, 0);
    narrow.mPos1 = KvVector3(10, 1, 0);
    mUnits.mStations.Add(narrow);
    // Of the four stations only two may give cover points: this one belongs to a platoon, and the
    // next starts at (60, 60), where there is no level.
    SetupFileStationEntry owned = narrow;
    owned.mPlatoon = 2;
    mUnits.mStations.Add(owned);
    SetupFileStationEntry outside = narrow;
    outside.mPos0 = KvVector3(60, 60, 0);
    mUnits.mStations.Add(outside);

    mSim.AddStationCoverPoints(mUnits);
    const KvSimLevel& level = *mScene.Room(0).mLevels[0];
    ASSERT_EQ(level.mCoverPoints.GetCount(), 2);
    // Both points equal: a random heading, and L clamped to 0.1 gives the half arc 0.01 pi 9.9^2.
    const KvCoverPoint& all = level.mCoverPoints[0];
    // The full arc is 2 * 0.9801 pi, about 6.158, a little short of a full turn.
    const float wide2 = 2.0f * 0.01f * 3.14159265f * 9.9f * 9.9f;
    float between =
        std::atan2(all.mFirstEdge.y, all.mFirstEdge.x) - std::atan2(all.mSecondEdge.y, all.mSecondEdge.x);
    // The difference of two atan2 results may be negative. Adding two full turns before the
    // remainder brings it into 0 to 2 pi, whatever the random heading was.
    between = std::fmod(between + 4.0f * 3.14159265f, 2.0f * 3.14159265f);
    EXPECT_NEAR(between, wide2 - 2.0f * 3.14159265f + 2.0f * 3.14159265f, 1e-3f);
    EXPECT_EQ(all.mDirectional, 1);
    // Nine long (clamped): half arc 0.01 pi either side of +x.
    const KvCoverPoint& thin = level.mCoverPoints[1];
    const float half = 0.01f * 3.14159265f;
    // The half arc is about 0.0314, so the edges are near (0.9995, 0.0314) and (0.9995, -0.0314).
    // The signs of y pin down which edge is stored first.
    EXPECT_NEAR(thin.mFirstEdge.x, std::cos(half), 1e-4f);
    EXPECT_NEAR(thin.mFirstEdge.y, std::sin(half), 1e-4f);
    EXPECT_NEAR(thin.mSecondEdge.y, -std::sin(half), 1e-4f);
    EXPECT_EQ(thin.mPosition, narrow.mPos0);
}

} // namespace
