/*
 * Checks transition lines on built scenes and on bare geometry. A line given by the map is placed
 * by looking for a floor on each side of its midpoint, and is kept only if the two sides give
 * different levels; the same scene then answers crossing queries through the levels. Portal lines
 * are derived from the opening instead and may be several for one door. The floor query tests come
 * first because placing a line relies on such heights.
 */
#include "world/rooms/transition_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "testsupport/foundation/log_capture.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// The scene is built anew for each test, so lines added in one test are not seen by another.
class TransitionLineTest : public ::testing::Test {
protected:
    TsBuiltScene mBuilt{TsTwoLevelStairScene()};
    KvSimLevel& Ground() { return *mBuilt.Room(0).mLevels[0]; }
    KvSimLevel& Upper() { return *mBuilt.Room(0).mLevels[1]; }
};

TEST_F(TransitionLineTest, FloorQueriesOnTheStairFindTheRightLevelAndHeight) {
    ASSERT_TRUE(mBuilt.AllRecordsRead());
    struct Case {
        KvVector3 point;
        const char* level;
        float height;
    } cases[] = {
        {{6, 2, 5}, "upper", 3.0f},  // above the landing
        {{6, 2, 2}, "ground", 0.0f}, // under the landing
        {{2, 5, 2}, "upper", 1.5f},  // halfway up the ramp
        {{2, 2, 0.5f}, "ground", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const KvFloorTriangle* triangle = nullptr;
        float height = 0.0f;
        KvSimLevel* level = mBuilt.Room(0).FindFloorAt(c.point, triangle, height);
        ASSERT_NE(level, nullptr);
        EXPECT_STREQ(level->mName.Chars(), c.level);
        EXPECT_FLOAT_EQ(height, c.height);
    }
}

TEST_F(TransitionLineTest, NearestFloorAcceptsAFloorUpToFiveCentimetresAbove) {
    // The floor is at 3.0. From 2.951 it lies 0.049 above the point and is accepted; from 2.9 it
    // lies 0.1 above and is refused.
    struct Case {
        float z;
        bool found;
    } cases[] = {{3.5f, true}, {2.951f, true}, {2.9f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        float height = -1.0f;
        const KvFloorTriangle* triangle = nullptr;
        EXPECT_EQ(Upper().FindFloorNearest(KvVector3(6, 2, c.z), height, triangle), c.found);
        // A failed search leaves the height as the caller set it, here -1, unlike the room's
        // FindFloorAt, which writes -FLT_MAX.
        EXPECT_EQ(height, c.found ? 3.0f : -1.0f);
        EXPECT_EQ(triangle != nullptr, c.found);
    }
    // Only x and y matter to this query, so a point far below the floor still counts.
    EXPECT_TRUE(Ground().HasFloorUnderXY(KvVector3(7, 3, -10)));
    EXPECT_FALSE(Ground().HasFloorUnderXY(KvVector3(7, 5, 0)));
}

TEST_F(TransitionLineTest, AMapLineJoinsTheLevelsOnItsTwoSides) {
    KvSimScene& scene = mBuilt.Scene();
    TsLogCapture log;
    // Along the foot of the ramp: its normal points up the ramp.
    scene.AddTransitionLine("ramp_ladder", KvVector3(0.5f, 4, 1), KvVector3(1.5f, 4, 1));
    EXPECT_TRUE(log.Messages().empty());
    ASSERT_EQ(scene.mTransitionLines.GetCount(), 1);
    const KvTransitionLine& line = *scene.mTransitionLines[0];
    EXPECT_EQ(line.mIndex, 0);
    EXPECT_EQ(line.mLadder, 1);
    // The ends run in +x, so the normal is +y and the first side is the ramp.
    EXPECT_EQ(line.mFirstLevel, &Upper());
    EXPECT_EQ(line.mSecondLevel, &Ground());
    EXPECT_FLOAT_EQ(line.mHeight, 0.75f);
    // The floor points are taken half a unit to each side of the midpoint (1, 4). At y 4.5 the
    // ramp has risen 0.5 * 1.5 = 0.75, and at y 3.5 the ground is at 0.
    EXPECT_FLOAT_EQ(line.mFirstFloorPoint.z, 0.75f);
    EXPECT_FLOAT_EQ(line.mSecondFloorPoint.z, 0.0f);
    ASSERT_EQ(Upper().mTransitionLines.GetCount(), 1);
    ASSERT_EQ(Ground().mTransitionLines.GetCount(), 1);
    // Walking across it leads to the other level; a walk beside it stays.
    EXPECT_EQ(Ground().GetLevelAcross(KvVector2(1, 3.5f), KvVector2(1, 4.5f)), &Upper());
    // The line ends at x 1.5, so a walk at x 3 changes sides of the endless line but misses the
    // segment.
    EXPECT_EQ(Ground().GetLevelAcross(KvVector2(3, 3.5f), KvVector2(3, 4.5f)), &Ground());
    KvSimRoom* room = nullptr;
    KvSimLevel* across = nullptr;
    // The point is 0.2 from the line at y 4, within the radius of 0.3, so no actual crossing is
    // needed.
    EXPECT_TRUE(Ground().FindLevelAcrossNear(KvVector2(1, 3.8f), 0.3f, room, across));
    EXPECT_EQ(across, &Upper());
    EXPECT_EQ(room, &mBuilt.Room(0));
}

TEST_F(TransitionLineTest, RefusedMapLinesSayWhyAndAreDropped) {
    // "flat" finds ground on both sides, "lost" finds nothing at y 50.5 or 49.5, and "edge" finds
    // ground at y 0.5 but nothing at -0.5. The messages report the side the normal points to
    // first.
    struct Case {
        const char* name;
        KvVector3 p;
        KvVector3 q;
        const char* message;
    } cases[] = {
        {"flat",
         {1, 1, 1},
         {2, 1, 1},
         "SIMSCENE ERROR: KvTransitionLine flat found the same level ground on both sides\n"},
        {"lost",
         {50, 50, 1},
         {51, 50, 1},
         "SIMSCENE ERROR: KvTransitionLine lost cannot find a point on one of its levels: point <50.5, 50.5, "
         "1> bad "
         "point <50.5, 49.5, 1> bad\n"},
        {"edge",
         {1, 0, 1},
         {2, 0, 1},
         "SIMSCENE ERROR: KvTransitionLine edge cannot find a point on one of its levels: found level ground "
         "point "
         "<1.5, -0.5, 1> bad\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsLogCapture log;
        mBuilt.Scene().AddTransitionLine(c.name, c.p, c.q);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], c.message);
    }
    // All three cases used the same scene, so this shows that none of the refused lines stayed in
    // the scene or in the level's list.
    EXPECT_EQ(mBuilt.Scene().mTransitionLines.GetCount(), 0);
    EXPECT_EQ(Ground().mTransitionLines.GetCount(), 0);
}

TEST(TransitionLineGeometryTest, EndsGiveTheLineNormalAndLength) {
    // The direction (0, 3) turned a quarter left is (-3, 0), which gives the unit normal (-1, 0).
    KvTransitionLine upright(KvVector2(2, 1), KvVector2(2, 4));
    EXPECT_EQ(upright.mLine[0], 1.0f);
    EXPECT_EQ(upright.mLine[1], 0.0f);
    EXPECT_EQ(upright.mLine[2], -2.0f);
    EXPECT_FLOAT_EQ(upright.mNormal.x, -1.0f);
    EXPECT_FLOAT_EQ(upright.mNormal.y, 0.0f);
    EXPECT_FLOAT_EQ(upright.mLength, 3.0f);
    EXPECT_TRUE(upright.IsCrossedBy(KvVector2(1, 2), KvVector2(3, 2)));
    // Both points are beyond the end at y 4, so opposite sides alone are not enough.
    EXPECT_FALSE(upright.IsCrossedBy(KvVector2(1, 5), KvVector2(3, 5)));

    KvTransitionLine near(KvVector2(2.5f, 1), KvVector2(2.5f, 4));
    // The height is part of the midpoint and starts as FLT_MAX, so it is set to 0 to leave only
    // the distance in the plane. The midpoints are then 0.5 apart, below the limit of 1.0.
    upright.mHeight = near.mHeight = 0.0f;
    EXPECT_EQ(upright.MidpointDistance(near), FLT_MAX);
    KvTransitionLine far(KvVector2(5, 1), KvVector2(5, 4));
    far.mHeight = 0.0f;
    EXPECT_FLOAT_EQ(upright.MidpointDistance(far), 3.0f);
}

TEST(TransitionLineGeometryTest, OnlyALowerCaseLadderIsALadder) {
    TsBuiltScene built(TsTwoLevelStairScene());
    built.Scene().AddTransitionLine("Ladder", KvVector3(0.5f, 4, 1), KvVector3(1.5f, 4, 1));
    ASSERT_EQ(built.Scene().mTransitionLines.GetCount(), 1);
    // The line itself is accepted; only the ladder mark is missing, because the name is matched
    // with case.
    EXPECT_EQ(built.Scene().mTransitionLines[0]->mLadder, 0);
}

TEST(PortalTransitionLineTest, WideDoorsAreCutIntoPiecesOfAtMostTheLineDepth) {
    // The pieces of one door are equally long: 8.0 is cut into two of 4.0 and 11.9 into two of
    // 5.95, while 3.9 stays whole.
    struct Case {
        float width;
        int32_t lines;
        float length;
    } cases[] = {{3.9f, 1, 3.9f}, {8.0f, 2, 4.0f}, {11.9f, 2, 5.95f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TsBuiltScene built(TsWideDoorScene(c.width));
        KvSimScene& scene = built.Scene();
        scene.AddPortalTransitionLines(scene.mPortals[0]);
        ASSERT_EQ(scene.mTransitionLines.GetCount(), c.lines);
        std::vector<float> starts;
        for (int32_t n = 0; n < c.lines; ++n) {
            const KvTransitionLine& line = *scene.mTransitionLines[n];
            EXPECT_EQ(line.mIndex, n);
            EXPECT_STREQ(line.mName.Chars(), "d_wide");
            EXPECT_NEAR(line.mLength, c.length, 1e-4f);
            // The lower end is taken so that the check does not depend on which way a piece runs.
            starts.push_back(std::fmin(line.mA.y, line.mB.y));
            EXPECT_FLOAT_EQ(line.mA.x, 6.0f);
            // The normal points into the hall, the first side.
            EXPECT_FLOAT_EQ(line.mNormal.x, -1.0f);
            EXPECT_EQ(line.mFirstLevel, built.Room(0).mLevels[0]);
            EXPECT_EQ(line.mSecondLevel, built.Room(1).mLevels[0]);
            EXPECT_FLOAT_EQ(line.mHeight, 0.0f);
        }
        // Side by side over the whole opening.
        std::sort(starts.begin(), starts.end());
        for (size_t n = 0; n < starts.size(); ++n) {
            // The opening starts at y 1, so the pieces of the 8.0 door must start at 1 and 5; a
            // gap or an overlap would shift the second.
            EXPECT_NEAR(starts[n], 1.0f + static_cast<float>(n) * c.length, 1e-4f);
        }
    }
}

TEST(PortalTransitionLineTest, AnOpeningWithoutAFloorOnOneSideGetsNoLine) {
    TsMapScene description = TsWideDoorScene(2.0f);
    // The floors are removed from the description before the scene is built, so the second room
    // never has one to offer.
    description.mRooms[1].mFloors.clear();
    TsBuiltScene built(description);
    built.Scene().AddPortalTransitionLines(built.Scene().mPortals[0]);
    EXPECT_EQ(built.Scene().mTransitionLines.GetCount(), 0);
}

} // namespace
