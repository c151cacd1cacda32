/*
 * Checks three rules of a level: when a wall blocks a walker on the floor under it, how the wall
 * indices shift when one is removed, and when two levels share a plan floor. The wall test needs a
 * built room with floors; the other two fill bare levels by hand.
 */
#include "world/rooms/sim_level.h"

#include <gtest/gtest.h>

#include "testsupport/world/sim_scene_builder.h"

namespace {

TEST(SimLevelTest, AWallIsAnObstacleOnTheFloorItReachesDownTo) {
    TsBuiltScene built(TsBoxRoomScene());
    KvSimLevel& level = *built.Room(0).mLevels[0];
    struct Case {
        float bottom;
        float top;
        bool obstacle;
        bool standsOnFloor;
    } cases[] = {
        {0.0f, 3.0f, true, true},
        {1.0f, 3.0f, true, false},  // a low lintel still blocks a walker
        {0.0f, 0.2f, false, true},  // a kerb is stepped over
        {2.0f, 4.0f, false, false}, // walked under
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bottom);
        TsMapWall source;
        source.mA = KvVector2(3, 5);
        source.mB = KvVector2(7, 5);
        source.mFacing = KvVector2(0, 1);
        source.mBottom = c.bottom;
        source.mTop = c.top;
        KvWallSegment wall = TsBuiltScene::MakeWall(source);
        float height = -1.0f;
        const KvFloorTriangle* floor = level.FindFloorUnderWall(wall, height);
        EXPECT_EQ(floor != nullptr, c.obstacle);
        // The floor's height comes back even for the kerb and the high wall, where the result is
        // null, so the pointer alone tells an obstacle.
        EXPECT_EQ(height, 0.0f);
        EXPECT_EQ((wall.mFlags & kWallFlagOnFloor) != 0, c.standsOnFloor);
    }
}

TEST(SimLevelTest, RemovingAWallIndexLowersOnlyTheIndicesAboveIt) {
    KvSimLevel level;
    for (uint16_t index : {uint16_t{0}, uint16_t{3}, uint16_t{5}, uint16_t{2}}) {
        level.mWalls.Add(index);
    }
    level.RemoveWallIndex(2);
    // 3 and 5 drop to 2 and 4, while the entry equal to the removed 2 stays in the list.
    const uint16_t expected[] = {0, 2, 4, 2};
    for (int32_t n = 0; n < 4; ++n) {
        EXPECT_EQ(level.mWalls[n], expected[n]);
    }
}

TEST(SimLevelTest, LevelsShareAPlanFloorByAnExactTag) {
    KvSimLevel a;
    KvSimLevel b;
    KvSimLevel c;
    a.mPlanFloorTags.Add(2.5f);
    a.mPlanFloorTags.Add(5.0f);
    b.mPlanFloorTags.Add(5.0f);
    b.mPlanFloorTags.Add(7.5f);
    // Near a's 5.0 but not equal, so a comparison with a tolerance would fail here.
    c.mPlanFloorTags.Add(5.0001f);
    EXPECT_TRUE(a.SharesPlanFloorWith(b));
    EXPECT_FALSE(a.SharesPlanFloorWith(c));
}

} // namespace
