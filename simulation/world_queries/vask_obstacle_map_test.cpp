/*
 * Checks the grid's arithmetic on a map without a scene, then the fit and the room lookup on small
 * built scenes. The expected numbers follow from the default area of 400 by 400 round the origin.
 * In the second test the scene has to be built before the map is asked anything, because the map
 * keeps no pointer to it and reads the global one at each call.
 */
#include "simulation/world_queries/vask_obstacle_map.h"

#include <gtest/gtest.h>

#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

TEST(VaskObstacleMapTest, TheGridKeepsItsCellsWithinTheAreaAndConvertsCellsAndPoints) {
    VaskObstacleMap map;
    KvVector2 min;
    KvVector2 max;
    map.GetBounds(min, max);
    EXPECT_FLOAT_EQ(map.GetCellSize(), 0.2f) << "a new map";
    EXPECT_FLOAT_EQ(min.x, 0.0f);
    EXPECT_FLOAT_EQ(max.y, 0.0f);

    map.SetSize(0, 0);
    EXPECT_EQ(map.GetCellsX(), 1u);
    EXPECT_EQ(map.GetCellsY(), 1u);

    struct Case {
        float asked;
        float taken;
    };
    // With 1000 cells on 400 units the cap is 0.4, so 0.5 is cut down, 0.001 is raised to the
    // minimum and 0.3 is taken as asked.
    const Case sizes[] = {{0.5f, 0.4f}, {0.001f, 0.01f}, {0.3f, 0.3f}};
    map.SetSize(1000, 1000);
    for (const Case& c : sizes) {
        SCOPED_TRACE(c.asked);
        map.SetCellSize(c.asked);
        EXPECT_FLOAT_EQ(map.GetCellSize(), c.taken);
    }

    // The count has to drop first: with 1000 cells a size of 1.0 would be cut to 0.4.
    map.SetSize(10, 10);
    map.SetCellSize(1.0f);
    // Ten cells of 1.0 round (5, 5) put the corners at (0, 0) and (10, 10).
    map.SetCentre({5.0f, 5.0f, 0.0f});
    KvVector3 world;
    EXPECT_FALSE(map.CellToWorld(10.0f, 0.0f, world)) << "one past the last column";
    EXPECT_FALSE(map.CellToWorld(-0.5f, 0.0f, world));
    ASSERT_TRUE(map.CellToWorld(0.0f, 0.0f, world));
    EXPECT_FLOAT_EQ(world.x, 0.5f) << "the first column's middle";
    EXPECT_FLOAT_EQ(world.y, 9.5f) << "row 0 is the top";
    KvVector2 cell;
    map.WorldToCell(world, cell);
    EXPECT_FLOAT_EQ(cell.x, 0.5f);
    EXPECT_FLOAT_EQ(cell.y, 0.5f);

    // The grid cannot leave the 400 x 400 area round the origin.
    map.SetCentre({1000.0f, -1000.0f, 0.0f});
    // Half the area less half the grid, 200 - 5, is the furthest the centre can go.
    EXPECT_FLOAT_EQ(map.GetCentre().x, 195.0f);
    EXPECT_FLOAT_EQ(map.GetCentre().y, -195.0f);
}

TEST(VaskObstacleMapTest, FittingToTheSceneTakesItsLevelsWithAMarginAndAtLeastTheDefault) {
    struct Case {
        float width;
        float extent;
    };
    const Case cases[] = {{100.0f, 400.0f}, {500.0f, 540.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TsBuiltScene scene(TsFlatRoomScene("12field", 0, 0, c.width, 30, {}), true);
        VaskObstacleMap map;
        map.FitToScene();
        // The level's box reaches a little past the floor's edge.
        const KvBoundingBox& level = scene.Room(0).mLevels[0]->mFloorBox;
        const float margin = (level.mMax.x - level.mMin.x) - c.width;
        // The box's overhang shows only above the default; at a width of 100 it disappears in the
        // raise to 400.
        EXPECT_FLOAT_EQ(map.GetExtentX(), c.extent + (c.extent > 400.0f ? margin : 0.0f));
        EXPECT_FLOAT_EQ(map.GetExtentY(), map.GetExtentX());
        EXPECT_NEAR(map.GetExtentCentre().x, c.width / 2.0f, 0.2f);
        EXPECT_EQ(map.GetRoomCount(), 1);
        EXPECT_EQ(map.GetRoomNumber(0), 12);
        KvVector3 centre;
        // Starts at an index the scene does not have, to show that it is replaced.
        int32_t partition = 3;
        ASSERT_TRUE(map.GetRoomCentre(12, centre, partition));
        EXPECT_NEAR(centre.x, c.width / 2.0f, 0.2f);
        EXPECT_EQ(partition, 0) << "no plan floors";
        EXPECT_FALSE(map.GetRoomCentre(13, centre, partition));
    }
}

} // namespace
