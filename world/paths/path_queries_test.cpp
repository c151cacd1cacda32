/*
 * Exercises the path queries on small rooms: tracing walks against walls, finding the first wall
 * on a way, pushing points out of walls and choosing cover. Scenes are either one flat 10 x 10
 * level or two levels joined at x 5, and the tests hand a level pointer from the built scene to
 * the query. The case tables name expected walls and cover points by their index in the order they
 * were added, with -1 for no result, and results are compared by address. SCOPED_TRACE puts the
 * case in a failure message, since the cases of a table share one loop body.
 */
#include "world/paths/path_queries.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"

namespace {

// A 10 x 10 room on one level with the given walls.
TsMapScene PathQueryRoom(const std::vector<TsMapWall>& walls) {
    return TsFlatRoomScene("yard", 0, 0, 10, 10, walls);
}

// The split room's two levels joined along x 5 by one line from y 0 to y 10.
struct PathSplitScene {
    explicit PathSplitScene(float eastHeight, const std::vector<TsMapWall>& walls = {})
        : built(TsSplitLevelScene(eastHeight, walls)) {
        // The line has one height along its whole length, 1.0 above the east floor. For an
        // eastHeight of 2 it lies at z 3, while its x and y stay the same.
        built.Scene().AddTransitionLine("seam", KvVector3(5, 0, eastHeight + 1.0f),
                                        KvVector3(5, 10, eastHeight + 1.0f));
    }
    // Level 0 of the room is the west half and level 1 the east half; walls passed to the
    // constructor pick their half by the same index.
    KvSimLevel* West() { return built.Room(0).mLevels[0]; }
    KvSimLevel* East() { return built.Room(0).mLevels[1]; }
    TsBuiltScene built;
};

TEST(PathQueriesTest, TraceLevelPathTestsWallsByTheirHeightsAboveTheFloors) {
    // The wall stands on x 5 from y 2 to y 8, and the walker has radius 0.4 and height 1.8.
    // Walking along y 8.3 passes 0.3 from the wall's end, less than the radius, so it is blocked;
    // y 9 leaves 1.0 and is free. A bottom edge at 2.0 clears the walker's head at 1.8. The front
    // faces -x, so a one-sided test stops a walk towards +x and lets one towards -x through.
    struct Case {
        const char* name;
        float bottom;
        float top;
        uint16_t flags;
        KvVector2 from;
        KvVector2 to;
        uint8_t oneSided;
        uint8_t heightCheck;
        bool blocked;
        uint8_t climb;
    } cases[] = {
        {"full wall without height check", 0, 3, 0, {3, 5}, {7, 5}, 0, 0, true, 0},
        {"kerb 0.5 high is stepped over", 0, 0.5f, 0, {3, 5}, {7, 5}, 0, 1, false, 0},
        {"ledge 0.8 high is climbed", 0, 0.8f, 0, {3, 5}, {7, 5}, 0, 1, false, 1},
        {"ledge 1.2 high blocks", 0, 1.2f, 0, {3, 5}, {7, 5}, 0, 1, true, 0},
        {"wall above the walker's head", 2.0f, 3, 0, {3, 5}, {7, 5}, 0, 1, false, 0},
        {"low walls are left to other tests", 0, 3, kWallFlagLow, {3, 5}, {7, 5}, 0, 0, false, 0},
        {"passing 1.0 beside the end", 0, 3, 0, {3, 9}, {7, 9}, 0, 0, false, 0},
        {"passing 0.3 beside the end", 0, 3, 0, {3, 8.3f}, {7, 8.3f}, 0, 0, true, 0},
        {"one-sided from the front", 0, 3, 0, {3, 5}, {7, 5}, 1, 0, true, 0},
        {"one-sided from behind", 0, 3, 0, {7, 5}, {3, 5}, 1, 0, false, 0},
        {"no movement", 0, 3, 0, {5, 5}, {5, 5}, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsBuiltScene built(PathQueryRoom({TsWall({5, 2}, {5, 8}, {-1, 0}, c.bottom, c.top, 0, c.flags)}));
        KvSimLevel* level = built.Room(0).mLevels[0];
        // Starts at a value that no case expects, so an unblocked trace passes only if it writes
        // climb itself, even when the result is 0.
        uint8_t climb = 7;
        EXPECT_EQ(TraceLevelPath(KvVector3(c.from.x, c.from.y, 0), KvVector3(c.to.x, c.to.y, 0), level, 0.4f,
                                 1.8f, climb, c.oneSided, nullptr, c.heightCheck),
                  c.blocked);
        // For a blocked walk the value of climb is left open; the table's 0 in those rows is not
        // compared.
        if (!c.blocked) {
            EXPECT_EQ(climb, c.climb);
        }
    }
}

TEST(PathQueriesTest, TraceLevelPathFollowsTransitionLinesToTheEndLevel) {
    // The last argument puts the wall on the east level at x 8. A walk to x 7 stops 1.0 short of
    // it, more than the radius 0.4, while a walk to x 9 runs into it after changing level at x 5.
    PathSplitScene scene(0.0f, {TsWall({8, 2}, {8, 8}, {-1, 0}, 0, 3, 1)});
    ASSERT_EQ(scene.West()->mTransitionLines.GetCount(), 1);
    const KvVector3 west(3, 5, 0);
    const KvVector3 east(7, 5, 0);
    uint8_t climb = 0;
    struct Case {
        const char* name;
        KvVector3 to;
        const KvSimLevel* target;
        bool blocked;
    } cases[] = {
        {"into the east level", east, nullptr, false},
        {"ending on the named level", east, scene.East(), false},
        {"ending on another level than named", east, scene.West(), true},
        {"on to a wall of the east level", KvVector3(9, 5, 0), nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TraceLevelPath(west, c.to, scene.West(), 0.4f, 1.8f, climb, 0, c.target, 1), c.blocked);
    }
    // This level belongs to no scene. The walk from x 3 to x 4 meets no wall and stays on the west
    // level, so only the mismatch with the target can block it.
    KvSimLevel elsewhere;
    EXPECT_TRUE(TraceLevelPath(west, KvVector3(4, 5, 0), scene.West(), 0.4f, 1.8f, climb, 0, &elsewhere, 1));
    // Without a start level the trace reports not blocked, so false alone does not prove that a
    // way exists.
    EXPECT_FALSE(TraceLevelPath(west, east, nullptr, 0.4f, 1.8f, climb, 0, nullptr, 1));
}

TEST(PathQueriesTest, TheNearestWallAlongAPathPrefersALowWallOnATie) {
    const TsMapWall high = TsWall({5, 2}, {5, 8}, {-1, 0}, 0, 3);
    const TsMapWall low = TsWall({5, 3}, {5, 7}, {-1, 0}, 0, 0.3f, 0, kWallFlagLow);
    const TsMapWall nearer = TsWall({4, 2}, {4, 8}, {-1, 0}, 0, 3);
    const TsMapWall overhead = TsWall({4, 2}, {4, 8}, {-1, 0}, 2.0f, 3);
    // The walk starts at x 3, so a wall on x 5 is met at distance 2.0 and one on x 4 at 1.0. The
    // tied pair is listed in both orders to show that the low wall wins by its flag and not by its
    // place in the list. The overhead wall starts at 2.0, above the height 1.8, so the farther
    // wall is returned.
    struct Case {
        const char* name;
        std::vector<TsMapWall> walls;
        int32_t expected;
        float distance;
    } cases[] = {
        {"high wall listed first", {high, low}, 1, 2.0f},
        {"low wall listed first", {low, high}, 0, 2.0f},
        {"the nearer of two", {high, nearer}, 1, 1.0f},
        {"a wall over the walker's head is passed", {high, overhead}, 0, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsBuiltScene built(PathQueryRoom(c.walls));
        KvSimLevel* level = built.Room(0).mLevels[0];
        KvVector2 hit;
        float distance = 0.0f;
        KvSimLevel* found = nullptr;
        const KvWallSegment* wall = FindNearestWallAlongPath(KvVector3(3, 5, 0), KvVector3(8, 5, 0), level,
                                                             1.8f, hit, distance, found);
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(wall, &built.Room(0).mObjects.mWalls[c.expected]);
        EXPECT_FLOAT_EQ(distance, c.distance);
        EXPECT_FLOAT_EQ(hit.y, 5.0f);
        EXPECT_EQ(found, level);
    }
}

TEST(PathQueriesTest, TheNearestWallAlongAPathIsFoundOnTheLevelsItCrosses) {
    PathSplitScene scene(0.0f, {TsWall({8, 2}, {8, 8}, {-1, 0}, 0, 3, 1)});
    KvVector2 hit;
    float distance = 0.0f;
    KvSimLevel* found = nullptr;
    const KvWallSegment* wall = FindNearestWallAlongPath(KvVector3(3, 5, 0), KvVector3(9, 5, 0), scene.West(),
                                                         1.8f, hit, distance, found);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(found, scene.East());
    EXPECT_FLOAT_EQ(hit.x, 8.0f);
    // The same way cut short at x 7 still crosses onto the east level but ends before the wall on
    // x 8, so the result is null.
    EXPECT_EQ(FindNearestWallAlongPath(KvVector3(3, 5, 0), KvVector3(7, 5, 0), scene.West(), 1.8f, hit,
                                       distance, found),
              nullptr);
}

TEST(PathQueriesTest, AdjustPointToLevelPushesAPointOutOfAWall) {
    TsBuiltScene built(PathQueryRoom({TsWall({5, 2}, {5, 8}, {-1, 0}, 0, 3)}));
    KvSimLevel* level = built.Room(0).mLevels[0];
    // The point is 0.2 in front of the wall. It is moved straight back along x to 4.645, which
    // leaves 0.355 between it and the wall, and y must stay exactly as it was.
    KvVector3 near(4.8f, 5, 0);
    EXPECT_TRUE(AdjustPointToLevel(near, level));
    EXPECT_NEAR(near.x, 5.0f - 0.355f, 1e-4f);
    EXPECT_EQ(near.y, 5.0f);
    KvVector3 free(2, 5, 0);
    // True does not mean that the point was moved: a free point also returns true and keeps its
    // place.
    EXPECT_TRUE(AdjustPointToLevel(free, level));
    EXPECT_EQ(free.x, 2.0f);
    EXPECT_FALSE(AdjustPointToLevel(free, nullptr));
}

TEST(PathQueriesTest, SegmentCrossesLevelWallsCountsCrossingsNotOverlaps) {
    TsBuiltScene built(PathQueryRoom({TsWall({5, 2}, {5, 8}, {-1, 0}, 0, 3)}));
    const KvSimLevel& level = *built.Room(0).mLevels[0];
    EXPECT_TRUE(SegmentCrossesLevelWalls({4, 5}, {6, 5}, level));
    // Ending exactly on the wall's end point (5, 8) counts as a crossing.
    EXPECT_TRUE(SegmentCrossesLevelWalls({4, 8}, {5, 8}, level));
    EXPECT_FALSE(SegmentCrossesLevelWalls({4, 9}, {6, 9}, level));
    // This segment lies along the wall from y 3 to y 8, so it shares a stretch with it but does
    // not cross.
    EXPECT_FALSE(SegmentCrossesLevelWalls({5, 3}, {5, 9}, level));
}

// Cover that faces threats towards +x, towards -x, and a round one.
struct PathCoverRoom {
    PathCoverRoom() : built(PathQueryRoom({})) {
        level = built.Room(0).mLevels[0];
        // The two directions bound the protected side. From (2, 2) they are the diagonals towards
        // +x, so a threat at (9, 2) lies between them and one at (0, 2) does not.
        level->AddCoverPoint({2, 2, 0}, {1, 1}, {1, -1}, 0, 0);
        level->AddCoverPoint({6, 2, 0}, {-1, -1}, {-1, 1}, 0, 0);
        level->AddCoverPoint({3, 8, 0}, {}, {}, 0, 0);
        // This point has no directions; its spread makes it protect from the threat at (0, 2) used
        // by the collecting test as well.
        level->mCoverPoints[2].mSpread = 0.5f;
    }
    const KvCoverPoint* Cover(int32_t index) const { return level->GetCoverPoint(index); }
    TsBuiltScene built;
    KvSimLevel* level = nullptr;
    KvPathSearchCounters counters;
};

TEST(PathQueriesTest, TheNearestCoverPointIsOneThatProtectsFromTheThreat) {
    // From (3, 2) the covers are 1.0, 3.0 and 6.0 away, so the first wins unless it is ruled out.
    // A threat at (3, 2.5) is about 1.12 from the first, under the limit of 1.5, and the choice
    // falls on the second. From (3, 5) the closest is 3.0 away, outside the radius of 2.
    struct Case {
        const char* name;
        KvVector3 position;
        bool hasThreat;
        KvVector3 threat;
        float maxRadius;
        bool excludeFirst;
        int32_t expected;
    } cases[] = {
        {"nearest without a threat", {3, 2, 0}, false, {}, 20, false, 0},
        {"threat beyond the first", {3, 2, 0}, true, {9, 2, 0}, 20, false, 0},
        {"threat on the other side", {3, 2, 0}, true, {0, 2, 0}, 20, false, 1},
        {"threat too close to the first", {3, 2, 0}, true, {3, 2.5f, 0}, 20, false, 1},
        {"the first excluded", {3, 2, 0}, false, {}, 20, true, 1},
        {"nothing within the radius", {3, 5, 0}, false, {}, 2, false, -1},
        {"no radius", {3, 2, 0}, false, {}, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case because the exclusion flag is written into the level's cover
        // point.
        PathCoverRoom room;
        room.level->mCoverPoints[0].mExcluded = c.excludeFirst ? 1 : 0;
        KvSimLevel* found = nullptr;
        const KvCoverPoint* cover = nullptr;
        const bool ok = FindNearestCoverPoint(c.position, room.level, c.hasThreat ? &c.threat : nullptr,
                                              room.counters, found, cover, c.maxRadius);
        EXPECT_EQ(ok, c.expected >= 0);
        if (ok && c.expected >= 0) {
            EXPECT_EQ(cover, room.Cover(c.expected));
            EXPECT_EQ(found, room.level);
        }
    }
}

TEST(PathQueriesTest, CoverAcrossATransitionLineIsFoundUnlessTheLineIsSteep) {
    for (const bool steep : {false, true}) {
        SCOPED_TRACE(steep);
        PathSplitScene scene(steep ? 2.0f : 0.0f);
        const float eastFloor = steep ? 2.0f : 0.0f;
        scene.East()->AddCoverPoint({7, 5, eastFloor}, {}, {}, 0, 0);
        scene.East()->mCoverPoints[0].mSpread = 0.5f;
        KvTransitionLine* line = scene.West()->mTransitionLines[0];
        // Each level gets a path point 0.6 from the line, and the line is then told its index on
        // either side. Both are the first point of their level, hence index 0 twice.
        scene.West()->AddPathPoint({4.4f, 5, 0});
        scene.East()->AddPathPoint({5.6f, 5, eastFloor});
        line->SetPathPoint(scene.West(), 0);
        line->SetPathPoint(scene.East(), 0);
        ASSERT_EQ(line->IsSteep(), steep);
        // Both searches below draw on the same counters, so the second runs under a new stamp and
        // is not held back by cells the first one marked.
        KvPathSearchCounters counters;
        KvSimLevel* found = nullptr;
        const KvCoverPoint* cover = nullptr;
        EXPECT_EQ(FindNearestCoverPoint({4.5f, 5, 0}, scene.West(), nullptr, counters, found, cover, 20.0f),
                  !steep);
        if (!steep) {
            EXPECT_EQ(found, scene.East());
            EXPECT_EQ(cover, scene.East()->GetCoverPoint(0));
        }
        const KvCoverPoint* collected[4] = {};
        EXPECT_EQ(CollectCoverPoints({4.5f, 5, 0}, scene.West(), nullptr, counters, collected, 4, 20.0f),
                  steep ? 0 : 1);
    }
}

TEST(PathQueriesTest, CollectedCoverStopsAtTheCountAndHonoursTheThreat) {
    PathCoverRoom room;
    const KvCoverPoint* out[3] = {};
    EXPECT_EQ(CollectCoverPoints({5, 5, 0}, room.level, nullptr, room.counters, out, 3, 20.0f), 3);
    // All three covers are in reach, but the count stops at the room given for them.
    EXPECT_EQ(CollectCoverPoints({5, 5, 0}, room.level, nullptr, room.counters, out, 2, 20.0f), 2);
    const KvVector3 threat(0, 2, 0);
    // The threat lies behind the first cover, which leaves two. The array still holds pointers
    // from the calls above, so its entries mean something only up to the returned count, and the
    // test stops here if that is not 2.
    ASSERT_EQ(CollectCoverPoints({5, 5, 0}, room.level, &threat, room.counters, out, 3, 20.0f), 2);
    // The two may come in either order.
    EXPECT_TRUE(out[0] == room.Cover(1) || out[1] == room.Cover(1));
    EXPECT_TRUE(out[0] == room.Cover(2) || out[1] == room.Cover(2));
    EXPECT_EQ(CollectCoverPoints({5, 5, 0}, room.level, nullptr, room.counters, out, 3, 0.0f), 0);
}

TEST(PathQueriesTest, CoverNearALineOfFireIsFoundWhicheverWayTheThreatLies) {
    // The band is 2.0 wide to each side and the minimum distance 1.0. For the line between (1, 1)
    // and (8, 8), a cover at (4.5, 4) is about 0.35 off it, and one at (2, 8) about 4.2, outside
    // the band. A cover at (7.5, 7.5) is only 0.71 from the end at (8, 8). In the last case (6,
    // 5.5) is 3.2 from the position and (3, 3.5) is 6.7, so the second is chosen.
    struct Case {
        const char* name;
        KvVector3 position;
        KvVector3 threat;
        std::vector<KvVector3> covers;
        int32_t expected;
    } cases[] = {
        {"threat to the upper right", {1, 1, 0}, {8, 8, 0}, {{4.5f, 4, 0}}, 0},
        {"threat to the lower left", {8, 8, 0}, {1, 1, 0}, {{4.5f, 4, 0}}, 0},
        {"threat to the lower right", {1, 8, 0}, {8, 1, 0}, {{4.5f, 5, 0}}, 0},
        {"too close to the position", {8, 8, 0}, {1, 1, 0}, {{7.5f, 7.5f, 0}}, -1},
        {"too close to the threat", {8, 8, 0}, {1, 1, 0}, {{1.5f, 1.5f, 0}}, -1},
        {"outside the band", {8, 8, 0}, {1, 1, 0}, {{2, 8, 0}}, -1},
        {"the one nearer the position", {8, 8, 0}, {1, 1, 0}, {{3, 3.5f, 0}, {6, 5.5f, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsBuiltScene built(PathQueryRoom({}));
        KvSimLevel* level = built.Room(0).mLevels[0];
        for (const KvVector3& at : c.covers) {
            level->AddCoverPoint(at, {}, {}, 0, 0);
            // With a spread and no directions the covers suit threats from the different sides in
            // the table, so only their place decides.
            level->mCoverPoints[level->mCoverPoints.GetCount() - 1].mSpread = 0.5f;
        }
        KvPathSearchCounters counters;
        KvSimLevel* found = nullptr;
        const KvCoverPoint* cover =
            FindCoverPointNearSegment(counters, c.position, level, c.threat, 2.0f, 1.0f, found);
        if (c.expected < 0) {
            EXPECT_EQ(cover, nullptr);
        } else {
            EXPECT_EQ(cover, level->GetCoverPoint(c.expected));
            EXPECT_EQ(found, level);
        }
    }
}

} // namespace
