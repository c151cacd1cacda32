/*
 * Runs the path data builder on small hand-made scenes and checks what it leaves in the levels:
 * path points, links, route tables and cover points. Some tests call a single stage on points,
 * links or lines they set by hand, so that one rule decides the result, while others call Run for
 * the whole sequence. The stages share their data through the level and the transition lines: an
 * index kept in a link, a line or a route names a place in the level's point list. Expected
 * positions and costs follow from the scene's coordinates, so a change to a wall or a line here
 * changes the numbers below it.
 */
#include "world/paths/path_data_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testsupport/foundation/log_capture.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"
#include "world/scene/sim_settings.h"

namespace {

// The split room with its two levels and the lines a test lays along x 5 (ends at y0 and y1).
struct PathBuildScene {
    explicit PathBuildScene(const std::vector<TsMapWall>& walls = {}, float eastHeight = 0.0f)
        : built(TsSplitLevelScene(eastHeight, walls)), builder(built.Scene().mRooms, counters) {}

    // The count taken before the call is the index the new line will have. If the scene refused
    // the line, that index would lie past the end, which the count check reports.
    KvTransitionLine* AddLine(const char* name, float y0, float y1) {
        const int32_t before = built.Scene().mTransitionLines.GetCount();
        built.Scene().AddTransitionLine(name, KvVector3(5, y0, 1.0f), KvVector3(5, y1, 1.0f));
        EXPECT_EQ(built.Scene().mTransitionLines.GetCount(), before + 1);
        return built.Scene().mTransitionLines[before];
    }
    KvSimLevel* West() { return built.Room(0).mLevels[0]; }
    KvSimLevel* East() { return built.Room(0).mLevels[1]; }

    // The order of these members matters: the builder is constructed from the scene's rooms and
    // the counters, so both have to exist before it.
    TsBuiltScene built;
    KvPathSearchCounters counters;
    KvPathDataBuilder builder;
};

// A single level without transition lines, for the rules that depend on walls and floor alone. The
// floor spans 0 to 10 both ways.
struct PathFlatScene {
    explicit PathFlatScene(const std::vector<TsMapWall>& walls)
        : built(TsFlatRoomScene("yard", 0, 0, 10, 10, walls)), builder(built.Scene().mRooms, counters) {}
    KvSimLevel* Level() { return built.Room(0).mLevels[0]; }

    TsBuiltScene built;
    KvPathSearchCounters counters;
    KvPathDataBuilder builder;
};

// Takes a point within 0.01 of the place as a match, since 1e-4 is the square of that. It doesn't
// look at the index, so callers are free of the order in which points were added, but have to
// compare the count themselves to notice extra points.
bool HasPointNear(const KvSimLevel& level, const KvVector3& at) {
    return std::any_of(level.mPathPoints.begin(), level.mPathPoints.end(), [&](const KvPathPoint& point) {
        return (point.mPosition - at).LengthSquared() < 1e-4f;
    });
}

TEST(PathDataBuilderTest, ALinePointIsPlacedInsetFromTheLineOnEachSide) {
    // The wall covers y 6 to 9 and so stands beside the north line alone. The south line shows the
    // plain inset, the north one the correction for a wall.
    PathBuildScene scene({TsWall({5.3f, 6}, {5.3f, 9}, {1, 0}, 0, 3, 1)});
    KvTransitionLine* open = scene.AddLine("south", 1, 4);
    KvTransitionLine* nearWall = scene.AddLine("north", 6, 9);
    // West has to be the line's first level, because the blocked-line tests further down read
    // mFirstPathPoint as the west side's index.
    ASSERT_EQ(open->mFirstLevel, scene.West());
    scene.builder.PlacePathPoints();

    int32_t west = -1;
    int32_t east = -1;
    ASSERT_TRUE(open->GetPathPoint(scene.West(), west));
    ASSERT_TRUE(open->GetPathPoint(scene.East(), east));
    ASSERT_EQ(west, 0);
    ASSERT_EQ(east, 0);
    // The point lies level with the middle of the line: y 1 to 4 gives 2.5, and the inset of
    // 0.6076 is taken straight across the line, west on one side and east on the other.
    EXPECT_NEAR(scene.West()->mPathPoints[0].mPosition.x, 5.0f - 0.6076f, 1e-3f);
    EXPECT_NEAR(scene.West()->mPathPoints[0].mPosition.y, 2.5f, 1e-3f);
    EXPECT_EQ(scene.West()->mPathPoints[0].mPosition.z, 0.0f);
    EXPECT_NEAR(scene.East()->mPathPoints[0].mPosition.x, 5.0f + 0.6076f, 1e-3f);

    // Within 0.42 of the east wall, the east point is pushed out in front of it.
    ASSERT_TRUE(nearWall->GetPathPoint(scene.East(), east));
    // Index 1, because the south line was added first and its point already holds index 0 of the
    // east level.
    ASSERT_EQ(east, 1);
    // The plain inset would put the point at x 5.6076, just 0.3076 from the wall at 5.3. It is
    // moved along x to 5.725 and keeps its y.
    EXPECT_NEAR(scene.East()->mPathPoints[1].mPosition.x, 5.3f + 0.42f + 0.005f, 1e-3f);
    EXPECT_NEAR(scene.East()->mPathPoints[1].mPosition.y, 7.5f, 1e-3f);
}

TEST(PathDataBuilderTest, LinePointsCloserThanATenthAreLoggedAndBothKept) {
    TsLogCapture log;
    PathBuildScene scene;
    KvTransitionLine* a = scene.AddLine("a", 4, 6);
    // The middles of the two lines are at y 5 and y 5.05, so their points come out 0.05 apart on
    // both sides.
    KvTransitionLine* b = scene.AddLine("b", 4.05f, 6.05f);
    // Building the scene and adding the lines may log too, and the comparison below is with the
    // whole log.
    log.Clear();
    scene.builder.PlacePathPoints();
    // The message comes twice, once for the pair of points on each level, and names the later
    // line.
    const std::vector<std::string> expected(2, "Transition Line b may be duplicated.\n");
    EXPECT_EQ(log.Messages(), expected);
    int32_t index = -1;
    EXPECT_TRUE(a->GetPathPoint(scene.West(), index) && index == 0);
    EXPECT_TRUE(b->GetPathPoint(scene.West(), index) && index == 1);
    EXPECT_TRUE(b->GetPathPoint(scene.East(), index) && index == 1);
}

TEST(PathDataBuilderTest, WallEndsGetPointsWhereTheyAreClearAndOverAFloor) {
    // A wall end gets its point 0.6 out along the wall's facing and 0.6 past the end. This wall
    // faces +x from x 2, so its ends at y 3 and 7 give (2.6, 2.4) and (2.6, 7.6). In the second
    // case the wall faces -x from 0.3, which puts both points at x -0.3, off the floor. In the
    // corner case (2.6, 7.6) is 0.3 from the wall at 2.9 and (2.3, 6.6) is 0.3 from the wall at 2,
    // so one end of each wall drops out.
    const TsMapWall wall = TsWall({2, 3}, {2, 7}, {1, 0}, 0, 3);
    struct Case {
        const char* name;
        std::vector<TsMapWall> walls;
        std::vector<KvVector3> points;
    } cases[] = {
        {"both ends of a free wall", {wall}, {{2.6f, 2.4f, 0}, {2.6f, 7.6f, 0}}},
        {"ends beyond the floor", {TsWall({0.3f, 3}, {0.3f, 7}, {-1, 0}, 0, 3)}, {}},
        {"ends within sight of earlier points",
         {wall, TsWall({2.1f, 3}, {2.1f, 7}, {1, 0}, 0, 3)},
         {{2.6f, 2.4f, 0}, {2.6f, 7.6f, 0}}},
        {"an end in a corner",
         {wall, TsWall({2.9f, 7.2f}, {2.9f, 8.0f}, {-1, 0}, 0, 3)},
         {{2.6f, 2.4f, 0}, {2.3f, 8.6f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathFlatScene scene(c.walls);
        scene.builder.PlacePathPoints();
        const KvSimLevel& level = *scene.Level();
        // The equal count is what proves that no further point was placed; the loop below looks
        // just for the expected ones.
        ASSERT_EQ(level.mPathPoints.GetCount(), static_cast<int32_t>(c.points.size()));
        for (const KvVector3& at : c.points) {
            EXPECT_TRUE(HasPointNear(level, at)) << at.x << ", " << at.y;
        }
    }
}

// The points lie 4 apart with the wall halfway between them, so a plain link costs 4 and a climbed
// one 4 + 3 = 7. The wall tops bracket two limits: stepping over turns into climbing somewhere
// between 0.5 and 0.8, and climbing into no link between 0.8 and 1.2.
TEST(PathDataBuilderTest, LinksCostTheirLengthAndThreeMoreForAClimb) {
    struct Case {
        const char* name;
        float wallTop;
        bool linked;
        float cost;
    } cases[] = {
        {"no wall", 0.0f, true, 4.0f},
        {"a kerb stepped over", 0.5f, true, 4.0f},
        {"a ledge climbed", 0.8f, true, 7.0f},
        {"a wall too high", 1.2f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TsMapWall> walls;
        // A top of 0 stands for no wall at all in the table above.
        if (c.wallTop > 0.0f) {
            walls.push_back(TsWall({5, 2}, {5, 8}, {-1, 0}, 0, c.wallTop));
        }
        PathFlatScene scene(walls);
        KvSimLevel* level = scene.Level();
        // The points are added by hand and PlacePathPoints is not called, so the wall's ends add
        // no points that could be linked as well.
        level->AddPathPoint({3, 5, 0});
        level->AddPathPoint({7, 5, 0});
        scene.builder.LinkPathPoints();
        ASSERT_EQ(level->mPathPoints[0].GetLinkCount(), c.linked ? 1 : 0);
        ASSERT_EQ(level->mPathPoints[1].GetLinkCount(), c.linked ? 1 : 0);
        if (c.linked) {
            EXPECT_EQ(level->mPathPoints[0].mLinks[0].mNeighbour, 1);
            EXPECT_EQ(level->mPathPoints[1].mLinks[0].mNeighbour, 0);
            EXPECT_NEAR(level->mPathPoints[0].mLinks[0].mCost, c.cost, 1e-2f);
            // The two directions have to agree exactly, not just within the tolerance: a link is
            // one cost seen from both ends.
            EXPECT_EQ(level->mPathPoints[0].mLinks[0].mCost, level->mPathPoints[1].mLinks[0].mCost);
        }
    }
}

TEST(PathDataBuilderTest, PointsAreNotLinkedAcrossATransitionLine) {
    PathBuildScene scene;
    // The line runs the full depth of the room, so there is no way past its end.
    scene.AddLine("seam", 0, 10);
    scene.West()->AddPathPoint({4, 5, 0});
    // This point lies beyond the line but is put in the west level's list on purpose. The crossing
    // is then the one thing that can keep it from being linked to the first point, 2 away over
    // open floor.
    scene.West()->AddPathPoint({6, 5, 0});
    scene.West()->AddPathPoint({4, 8, 0});
    scene.builder.LinkPathPoints();
    EXPECT_EQ(scene.West()->mPathPoints[0].GetLinkCount(), 1);
    EXPECT_EQ(scene.West()->mPathPoints[1].GetLinkCount(), 0);
}

// Of the five points, 0 and 2 have no links and go. Point 4 has none either but stays, because the
// line names it. The survivors 1, 3 and 4 move down to 0, 1 and 2, and both the link targets and
// the line's index have to follow.
TEST(PathDataBuilderTest, PruningDropsUnlinkedPointsAndRenumbersLinksAndLines) {
    PathBuildScene scene;
    KvTransitionLine* line = scene.AddLine("seam", 0, 10);
    KvSimLevel* west = scene.West();
    for (const KvVector3& at : {KvVector3(1, 1, 0), KvVector3(2, 2, 0), KvVector3(2.5f, 2.5f, 0),
                                KvVector3(3, 3, 0), KvVector3(4.4f, 5, 0)}) {
        west->AddPathPoint(at);
    }
    west->mPathPoints[1].AddLink(3, 1.4f);
    west->mPathPoints[3].AddLink(1, 1.4f);
    line->SetPathPoint(west, 4);
    scene.builder.PrunePathPoints();

    ASSERT_EQ(west->mPathPoints.GetCount(), 3);
    EXPECT_EQ(west->mPathPoints[0].mPosition.x, 2.0f);
    EXPECT_EQ(west->mPathPoints[1].mPosition.x, 3.0f);
    EXPECT_EQ(west->mPathPoints[2].mPosition.x, 4.4f);
    // The link from old 1 to old 3 now has to run from 0 to 1, and its partner from 1 to 0. An
    // index left as it was would name a point past the end of the list or the wrong one.
    EXPECT_EQ(west->mPathPoints[0].mLinks[0].mNeighbour, 1);
    EXPECT_EQ(west->mPathPoints[1].mLinks[0].mNeighbour, 0);
    int32_t index = -1;
    ASSERT_TRUE(line->GetPathPoint(west, index));
    EXPECT_EQ(index, 2);
}

// Two lines, south and north, with their points on both levels; the west points joined only
// through two others, so that a route has to go round.
struct PathRouteScene : PathBuildScene {
    PathRouteScene(float viaCloseCost, const std::vector<TsMapWall>& walls = {}) : PathBuildScene(walls) {
        south = AddLine("south", 1, 3);
        north = AddLine("north", 7, 9);
        // Index 0 is the south line's point and 1 the north line's, 2 lies far out to the west and
        // 3 close by. There is no link between 0 and 1.
        for (const KvVector3& at :
             {KvVector3(4.4f, 2, 0), KvVector3(4.4f, 8, 0), KvVector3(2, 5, 0), KvVector3(4.4f, 3, 0)}) {
            West()->AddPathPoint(at);
        }
        East()->AddPathPoint({5.6f, 2, 0});
        East()->AddPathPoint({5.6f, 8, 0});
        // The costs are the distances between the points: from (4.4, 2) to (2, 5) it is the root
        // of 2.4 squared plus 3 squared, 3.84. Only the link between 3 and 1 takes its cost from
        // the test, whose true length would be 5.
        Link(0, 2, 3.84f);
        Link(2, 1, 3.84f);
        Link(0, 3, 1.0f);
        Link(3, 1, viaCloseCost);
        south->SetPathPoint(West(), 0);
        south->SetPathPoint(East(), 0);
        north->SetPathPoint(West(), 1);
        north->SetPathPoint(East(), 1);
    }
    // Adds both directions, since AddLink stores a link on one point alone.
    void Link(int32_t a, int32_t b, float cost) {
        West()->mPathPoints[a].AddLink(b, cost);
        West()->mPathPoints[b].AddLink(a, cost);
    }
    // A point that can't be read shows up as -1 in the result, and a missing route, whose length
    // is -1, gives an empty list.
    std::vector<int32_t> RoutePoints(const KvLevelRouteTable& table, int32_t route) {
        std::vector<int32_t> points;
        for (int32_t i = 0; i < table.GetRouteLength(route); ++i) {
            int32_t point = -1;
            table.GetRoutePoint(route, i, point);
            points.push_back(point);
        }
        return points;
    }
    KvTransitionLine* south = nullptr;
    KvTransitionLine* north = nullptr;
};

// With 5 on the last link the way through point 3 costs 1 + 5 = 6 and beats 7.68. With 10 it costs
// 11, and the far point wins. The cost stored for a route is larger than the sum of its links: it
// equals the running costs at its points added together, 0 + 1 + 6 = 7 in the first case and 0 +
// 3.84 + 7.68 = 11.52 in the second.
TEST(PathDataBuilderTest, RoutesFollowTheSearchAndSumItsCosts) {
    struct Case {
        const char* name;
        float viaCloseCost;
        std::vector<int32_t> points;
        float cost;
    } cases[] = {
        {"through the close point", 5.0f, {0, 3, 1}, 6.0f + 1.0f},
        {"round the far point", 10.0f, {0, 2, 1}, 7.68f + 3.84f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathRouteScene scene(c.viaCloseCost);
        scene.builder.BuildRoutes();
        const KvLevelRouteTable& table = scene.West()->mRouteTable;
        ASSERT_EQ(table.GetRouteCount(), 1);
        EXPECT_EQ(scene.RoutePoints(table, 0), c.points);
        float cost = 0.0f;
        ASSERT_TRUE(table.GetRouteCost(0, cost));
        EXPECT_NEAR(cost, c.cost, 1e-2f);
        int32_t first = -1;
        int32_t second = -1;
        ASSERT_TRUE(table.GetRouteEnds(0, first, second));
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 1);
        // The east points have no links: no route, and no search left records behind.
        EXPECT_EQ(scene.East()->mRouteTable.GetRouteCount(), 0);
        // A record left on a point would still hold this search's cost and previous point, and
        // would keep a pool entry in use until the point goes.
        for (const KvPathPoint& point : scene.West()->mPathPoints) {
            EXPECT_EQ(point.GetRouteRecordCount(), 0);
        }
    }
}

TEST(PathDataBuilderTest, ALineBlockedBetweenItsPointsLosesThemAndItsRoutes) {
    // The wall stands at x 5.3 across y 1 to 3, between the south line's two points at x 4.4 and
    // 5.6. The north line is out of its reach.
    PathRouteScene scene(5.0f, {TsWall({5.3f, 1}, {5.3f, 3}, {1, 0}, 0, 3, 1)});
    scene.builder.BuildRoutes();
    EXPECT_EQ(scene.south->mFirstPathPoint, -1);
    EXPECT_EQ(scene.south->mSecondPathPoint, -1);
    EXPECT_EQ(scene.north->mFirstPathPoint, 1);
    // The north line keeps its points, but a route needs two usable lines on the level and just
    // one is left.
    EXPECT_EQ(scene.West()->mRouteTable.GetRouteCount(), 0);
}

// The mirror of the test before: here the first line is fine and its partner is blocked. It fails
// if a line is tested only when its turn as a starting line comes, after routes to it were already
// made.
TEST(PathDataBuilderTest, NoRouteEndsAtALaterLineThatIsBlocked) {
    PathRouteScene scene(5.0f, {TsWall({5.3f, 7}, {5.3f, 9}, {1, 0}, 0, 3, 1)});
    scene.builder.BuildRoutes();
    EXPECT_EQ(scene.north->mFirstPathPoint, -1);
    EXPECT_EQ(scene.south->mFirstPathPoint, 0);
    EXPECT_EQ(scene.West()->mRouteTable.GetRouteCount(), 0);
}

TEST(PathDataBuilderTest, ALevelWithThreeUsableLinesGetsThreeRoutes) {
    PathBuildScene scene;
    scene.AddLine("south", 1, 3);
    scene.AddLine("middle", 4, 6);
    scene.AddLine("north", 7, 9);
    scene.builder.Run();
    for (KvSimLevel* level : {scene.West(), scene.East()}) {
        const KvLevelRouteTable& table = level->mRouteTable;
        ASSERT_EQ(table.GetRouteCount(), 3);
        // The ends are positions in the level's list of lines, and the pairs come in the order 0
        // with 1, 0 with 2, 1 with 2.
        const int32_t ends[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        // The lines' middles are at y 2, 5 and 8 and their points share one x, so neighbours are 3
        // apart and the outer two 6.
        const float costs[3] = {3.0f, 6.0f, 3.0f};
        for (int32_t r = 0; r < 3; ++r) {
            int32_t first = -1;
            int32_t second = -1;
            ASSERT_TRUE(table.GetRouteEnds(r, first, second));
            EXPECT_EQ(first, ends[r][0]);
            EXPECT_EQ(second, ends[r][1]);
            EXPECT_EQ(table.GetRouteLength(r), 2);
            float cost = 0.0f;
            table.GetRouteCost(r, cost);
            EXPECT_NEAR(cost, costs[r], 1e-2f);
        }
    }
}

TEST(PathDataBuilderTest, WithoutThePathDataSwitchNothingIsDerived) {
    KvSimSettings& settings = KvSimSettings::Get();
    // The settings are one object shared by all tests in the process, so the switch has to be
    // turned on again before this test ends.
    settings.mDerivePathData = 0;
    PathBuildScene scene({TsWall({2, 3}, {2, 7}, {1, 0}, 0, 3)});
    scene.AddLine("south", 1, 3);
    scene.builder.Run();
    // Set back before the checks, so that no failed check can leave the switch off for the tests
    // that follow.
    settings.mDerivePathData = 1;
    EXPECT_EQ(scene.West()->mPathPoints.GetCount(), 0);
    EXPECT_EQ(scene.West()->mCoverPoints.GetCount(), 0);
}

// The wall starts at x 3 on y 5 and faces -y, so cover stands 0.6 in front of it at y 4.4. A wall
// of 0.9 gets one point at its middle, 3 + 0.45 = 3.45. One of 2.0 gets two, each 0.4 in from an
// end: 3.4 and 4.6. A top of 1.2 still gives cover but with state 1, while 2.0 and 3.0 give state
// 0.
TEST(PathDataBuilderTest, WallsGetCoverPointsByTheirLengthAndHeight) {
    struct Case {
        const char* name;
        float length;
        float top;
        std::vector<float> xs;
        uint8_t state;
    } cases[] = {
        {"short wall: one in the middle", 0.9f, 2.0f, {3.45f}, 0},
        {"too short", 0.6f, 2.0f, {}, 0},
        {"too low", 2.0f, 1.0f, {}, 0},
        {"long and high: one near each end", 2.0f, 3.0f, {3.4f, 4.6f}, 0},
        {"covers only a crouching soldier", 2.0f, 1.2f, {3.4f, 4.6f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathFlatScene scene({TsWall({3, 5}, {3 + c.length, 5}, {0, -1}, 0, c.top)});
        scene.builder.PlaceWallCoverPoints();
        const KvSimLevel& level = *scene.Level();
        ASSERT_EQ(level.mCoverPoints.GetCount(), static_cast<int32_t>(c.xs.size()));
        for (const KvCoverPoint& cover : level.mCoverPoints) {
            EXPECT_TRUE(std::any_of(c.xs.begin(), c.xs.end(),
                                    [&](float x) { return std::fabs(cover.mPosition.x - x) < 1e-3f; }));
            EXPECT_NEAR(cover.mPosition.y, 4.4f, 1e-3f);
            EXPECT_EQ(cover.mPosition.z, 0.0f);
            EXPECT_EQ(cover.mState, c.state);
            EXPECT_EQ(cover.mSpread, 0.0f);
            EXPECT_EQ(cover.mDirectional, 0);
            // The wall stands between the cover and a threat beyond it, not one behind the soldier.
            EXPECT_TRUE(cover.Protects({cover.mPosition.x, 9}));
            EXPECT_FALSE(cover.Protects({cover.mPosition.x, 0}));
        }
    }
}

// The three pieces form one straight wall from x 1 to 6. Standing alone, the outer pieces would
// also get points at 2.6 and 4.3 and the middle one at 3.45. An end that continues into another
// piece gives a soldier nothing to lean round, so just the outermost ends count: 1 + 0.4 and 6 -
// 0.4.
TEST(PathDataBuilderTest, AWallPieceWithWallOnBothSidesGetsNoCover) {
    PathFlatScene scene({TsWall({1, 5}, {3, 5}, {0, -1}, 0, 3), TsWall({3, 5}, {3.9f, 5}, {0, -1}, 0, 3),
                         TsWall({3.9f, 5}, {6, 5}, {0, -1}, 0, 3)});
    scene.builder.PlaceWallCoverPoints();
    const KvSimLevel& level = *scene.Level();
    std::vector<float> xs;
    for (const KvCoverPoint& cover : level.mCoverPoints) {
        xs.push_back(cover.mPosition.x);
    }
    // Sorted because the test is about the places, not the order in which the walls were handled.
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0], 1.4f, 1e-3f);
    EXPECT_NEAR(xs[1], 5.6f, 1e-3f);
}

} // namespace
