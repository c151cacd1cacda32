/*
 * Runs AIPath searches over small hand-built scenes and compares the walks, the expansion order
 * and the failure flags with known answers. A test builds a scene, adds path points and links to a
 * level, calls Start, then calls Update with a budget until it reports done or fails, and reads
 * the resulting behaviour stacks through PathTargets. Searches leave route records on the level's
 * points, so a path is reset or cleared before the same level is searched again. One test sets the
 * open heap against a full scan of the open points, and the last checks the detour around a
 * vehicle without any search.
 */
#include "ai/core/ai_path.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/location_behavior.h"
#include "ai/core/ai_behavior.h"
#include "foundation/maths/random.h"
#include "simulation/oru_sim_controller.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"

namespace {

// Walks the stack from the top along mNext, so the points come out in the order they are walked. A
// null stack gives an empty list. A behaviour that is not a LocationBehavior adds (-1, -1, -1)
// instead of being skipped, so an unexpected entry shows up as a wrong point or a wrong size.
std::vector<KvVector3> PathTargets(const AIBehaviorStack* stack) {
    std::vector<KvVector3> points;
    for (const AIBehavior* b = stack ? stack->GetTop() : nullptr; b; b = b->mNext) {
        const auto* at = dynamic_cast<const LocationBehavior*>(b);
        points.push_back(at ? at->mTarget : KvVector3(-1, -1, -1));
    }
    return points;
}

// The size check must come first because the loop indexes both lists by the expected size.
// ASSERT_EQ leaves only this helper, so the calling test carries on after a mismatch.
void ExpectPoints(const std::vector<KvVector3>& actual, const std::vector<KvVector3>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3f);
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3f);
        EXPECT_NEAR(actual[i].z, expected[i].z, 1e-3f);
    }
}

// A 10 x 10 yard whose wall along x 5 from y 3 to y 7 hides (8, 5) from (2, 5).
struct PathYard {
    // The wall crosses the straight line y 5 between start and goal, so a walled yard forces a
    // search through path points. Without the wall the goal is in plain sight.
    explicit PathYard(bool walled = true)
        : built(TsFlatRoomScene("yard", 0, 0, 10, 10,
                                walled ? std::vector<TsMapWall>{TsWall({5, 3}, {5, 7}, {-1, 0}, 0, 3)}
                                       : std::vector<TsMapWall>{}),
                true) {}
    // The yard is one room, and the tests use its first level for both the start and the goal.
    KvSimLevel* Level() { return built.Room(0).mLevels[0]; }
    void AddPoint(float x, float y) { Level()->AddPathPoint(KvVector3(x, y, 0)); }
    TsBuiltScene built;
};

// Both ends lie on y 5, so the straight walk meets x 5 in the middle of the wall, which spans y 3
// to 7.
const KvVector3 kPathStart(2, 5, 0);
const KvVector3 kPathGoal(8, 5, 0);

TEST(AIPathTest, SearchesOnHandMadeLevelsKeepTheirBudgetsAndOrder) {
    TsLogCapture log;
    struct Case {
        const char* name;
        bool walled;
        // Points of the level; the first two are linked both ways when `linked`.
        std::vector<KvVector2> points;
        // Handed unchanged to each Update call of the case. The clear-sight case uses 0 to show
        // that such a search needs no budget at all.
        int32_t budget;
        // Calls that leave the search working, then whether the last call finishes.
        int32_t workingCalls;
        // The whole walk, with the start and the goal included.
        std::vector<KvVector3> path;
        // Indices of the path points in the order the search expands them. It stays empty when no
        // point has to be expanded.
        std::vector<int32_t> expanded;
    } cases[] = {
        {"start and goal in clear sight: done at once, at no cost",
         false,
         {},
         0,
         0,
         {kPathStart, kPathGoal},
         {}},
        {"two points of equal g + h: the lower index goes first",
         true,
         {{5, 8.5f}, {5, 1.5f}},
         100,
         0,
         {kPathStart, KvVector3(5, 8.5f, 0), kPathGoal},
         {0}},
        {"the same two points listed the other way round",
         true,
         {{5, 1.5f}, {5, 8.5f}},
         100,
         0,
         {kPathStart, KvVector3(5, 1.5f, 0), kPathGoal},
         {0}},
    };
    // The points (5, 8.5) and (5, 1.5) mirror each other about y 5. Either way round costs about
    // 4.61 to the point and 4.61 on to the goal, so the sums tie at about 9.22. Listing them in
    // the opposite order must flip the chosen side, which shows that the index decides and not the
    // position.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathYard yard(c.walled);
        for (const KvVector2& p : c.points) {
            yard.AddPoint(p.x, p.y);
        }
        AIPath path;
        std::vector<int32_t> expanded;
        // The path writes to this list through a raw pointer, so the list has to outlive the
        // searches that log to it.
        path.mExpansionLog = &expanded;
        KvSimLevel* goalLevel = yard.Level();
        ASSERT_TRUE(path.Start(kPathStart, kPathGoal, yard.Level(), goalLevel, 7));
        bool done = false;
        for (int32_t i = 0; i < c.workingCalls; ++i) {
            ASSERT_TRUE(path.Update(c.budget, done));
            ASSERT_FALSE(done);
        }
        // True from Update means only that the search has not failed. Whether it has finished is
        // told by done, so both are checked.
        ASSERT_TRUE(path.Update(c.budget, done)) << log.Text();
        EXPECT_TRUE(done);
        ExpectPoints(PathTargets(path.GetFirstStack()), c.path);
        EXPECT_EQ(expanded, c.expanded);
        EXPECT_FALSE(path.IsStartUnreachable());
        path.Reset();
    }
}

// With 26 points the single call reaches the last one, index 25. With 27 points index 26 is left
// for the second call. In both cases the search itself is still unfinished after the first call.
TEST(AIPathTest, ABudgetOf50InitialisesTwentySixPointsInOneCall) {
    for (int32_t count : {26, 27}) {
        SCOPED_TRACE(count);
        PathYard yard;
        // A column of points west of the start, each in its sight.
        for (int32_t i = 0; i < count; ++i) {
            // The column runs from y 0.2 upwards in steps of 0.3. The 27th point lands at y 8.0,
            // so all of them stay inside the 10 x 10 yard.
            yard.AddPoint(1.0f, 0.2f + 0.3f * static_cast<float>(i));
        }
        AIPath path;
        KvSimLevel* goalLevel = yard.Level();
        ASSERT_TRUE(path.Start(kPathStart, kPathGoal, yard.Level(), goalLevel, 0));
        bool done = false;
        ASSERT_TRUE(path.Update(50, done));
        EXPECT_FALSE(done);
        // Route records on the points are looked up by search ID, so this key finds only what this
        // search has left there.
        const auto key = static_cast<uint32_t>(path.GetSearchId());
        EXPECT_NE(yard.Level()->mPathPoints[25].FindRouteRecord(key), nullptr);
        if (count == 27) {
            EXPECT_EQ(yard.Level()->mPathPoints[26].FindRouteRecord(key), nullptr);
            ASSERT_TRUE(path.Update(50, done));
            EXPECT_NE(yard.Level()->mPathPoints[26].FindRouteRecord(key), nullptr);
        }
        EXPECT_FALSE(path.IsStartUnreachable());
        // Clear has to take the search's records off the level's points as well, which the loop
        // below checks point by point.
        path.Clear();
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(yard.Level()->mPathPoints[i].GetRouteRecordCount(), 0) << i;
        }
    }
}

// Update reports failure by returning false, which differs from returning true with done still
// false, where the search wants more calls. The blocks also tell the two failure flags apart:
// IsStartUnreachable when nothing can be opened from the start, HasNoRoute when the levels cannot
// be joined.
TEST(AIPathTest, BadOrMissingWorldDataEndsTheSearchWithoutARoute) {
    TsLogCapture log;
    // A level without path points behind a wall: nothing is open.
    {
        PathYard yard;
        AIPath path;
        KvSimLevel* goalLevel = yard.Level();
        ASSERT_TRUE(path.Start(kPathStart, kPathGoal, yard.Level(), goalLevel, 0));
        bool done = false;
        // The budget is far larger than this yard needs, so the failure cannot be mistaken for a
        // search that ran out of budget.
        EXPECT_FALSE(path.Update(100000, done));
        EXPECT_FALSE(done);
        EXPECT_TRUE(path.IsStartUnreachable());
    }
    // A link to a point the level does not have.
    {
        PathYard yard;
        yard.AddPoint(2, 9);
        // The level has one point, index 0, so a link to index 40 points past its end. The search
        // must log this and fail instead of reading there.
        yard.Level()->mPathPoints[0].AddLink(40, 1.0f);
        AIPath path;
        KvSimLevel* goalLevel = yard.Level();
        ASSERT_TRUE(path.Start(kPathStart, kPathGoal, yard.Level(), goalLevel, 0));
        bool done = false;
        EXPECT_FALSE(path.Update(100000, done));
        EXPECT_TRUE(log.Contains("links to 40, which the level does not have")) << log.Text();
    }
    // Two rooms that no transition line joins.
    {
        TsMapScene description = TsFlatRoomScene("east", 0, 0, 10, 10, {});
        // The second room spans x 20 to 30 and the first ends at x 10, so a gap of ten separates
        // them and no line is added to bridge it.
        description.mRooms.push_back(TsFlatRoomScene("west", 20, 0, 30, 10, {}).mRooms[0]);
        TsBuiltScene built(description, true);
        KvSimLevel* start = built.Room(0).mLevels[0];
        KvSimLevel* goal = built.Room(1).mLevels[0];
        AIPath path;
        ASSERT_TRUE(path.Start(KvVector3(5, 5, 0), KvVector3(25, 5, 0), start, goal, 0));
        bool done = false;
        EXPECT_FALSE(path.Update(50, done));
        EXPECT_TRUE(path.HasNoRoute());
        // A search that is still held refuses a new start until it is reset.
        EXPECT_FALSE(path.Start(KvVector3(5, 5, 0), KvVector3(25, 5, 0), start, goal, 0));
        path.Reset();
        EXPECT_TRUE(path.Start(KvVector3(5, 5, 0), KvVector3(25, 5, 0), start, goal, 0));
    }
    // A route of the level beyond the first line that names a line the level does not have.
    {
        // The start is on the west level, and the goal is in a separate north room. The seam leads
        // onto the east level, and from there only the route table can lead further, so the search
        // has to read the broken route.
        TsMapScene description = TsSplitLevelScene(0.0f, {});
        description.mRooms.push_back(TsFlatRoomScene("north", 0, 20, 10, 30, {}).mRooms[0]);
        TsBuiltScene built(description, true);
        built.Scene().AddTransitionLine("seam", KvVector3(5, 0, 1.0f), KvVector3(5, 10, 1.0f));
        KvSimLevel* west = built.Room(0).mLevels[0];
        KvSimLevel* east = built.Room(0).mLevels[1];
        west->AddPathPoint(KvVector3(4.5f, 5, 0));
        east->AddPathPoint(KvVector3(5.5f, 5, 0));
        // The lines below index the list at 0, so a seam that was not added has to stop the test
        // here.
        ASSERT_EQ(built.Scene().mTransitionLines.GetCount(), 1);
        built.Scene().mTransitionLines[0]->SetPathPoint(west, 0);
        built.Scene().mTransitionLines[0]->SetPathPoint(east, 0);
        const int32_t route = east->mRouteTable.AddRoute();
        ASSERT_TRUE(east->mRouteTable.SetRouteEnds(route, 0, 5));
        ASSERT_TRUE(east->mRouteTable.SetRouteCost(route, 1.0f));
        AIPath path;
        KvSimLevel* goal = built.Room(1).mLevels[0];
        ASSERT_TRUE(path.Start(KvVector3(1, 5, 0), KvVector3(5, 25, 0), west, goal, 0));
        bool done = false;
        EXPECT_FALSE(path.Update(50, done));
        EXPECT_TRUE(path.HasNoRoute());
        EXPECT_TRUE(log.Contains("names transition line 5, which the level does not have")) << log.Text();
    }
}

TEST(AIPathTest, OneTransitionLineJoinsTheFirstAndLastLegsDirectly) {
    TsLogCapture log;
    TsBuiltScene built(TsSplitLevelScene(0.0f, {}), true);
    built.Scene().AddTransitionLine("seam", KvVector3(5, 0, 1.0f), KvVector3(5, 10, 1.0f));
    KvSimLevel* west = built.Room(0).mLevels[0];
    KvSimLevel* east = built.Room(0).mLevels[1];
    ASSERT_EQ(built.Scene().mTransitionLines.GetCount(), 1);
    KvTransitionLine* seam = built.Scene().mTransitionLines[0];
    // Both points lie at y 6, one off the straight walk along y 5. A join left at the points
    // themselves would therefore fail the checks on the legs.
    west->AddPathPoint(KvVector3(4.5f, 6, 0));
    east->AddPathPoint(KvVector3(5.5f, 6, 0));
    ASSERT_TRUE(seam->SetPathPoint(west, 0));
    ASSERT_TRUE(seam->SetPathPoint(east, 0));
    AIPath path;
    KvSimLevel* goalLevel = east;
    ASSERT_TRUE(path.Start(KvVector3(1, 5, 0), KvVector3(8, 5, 0), west, goalLevel, 0));
    bool done = false;
    ASSERT_TRUE(path.Update(100000, done)) << log.Text();
    ASSERT_TRUE(done);
    // One line on the route means there is no level to cross between two lines, so the middle
    // stack stays empty.
    ASSERT_EQ(path.GetRoute().size(), 1u);
    EXPECT_TRUE(path.GetMiddleStack()->IsEmpty());
    const std::vector<KvVector3> first = PathTargets(path.GetFirstStack());
    const std::vector<KvVector3> last = PathTargets(path.GetLastStack());
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(last.size(), 2u);
    // Each leg walks straight to or from the seam's point on its side; the join moves both ends to
    // half a metre either side of where the walk from the start to the goal crosses the seam.
    ExpectPoints(first, {KvVector3(1, 5, 0), KvVector3(4.5f, 5, 0)});
    // The walk from (1, 5) to (8, 5) crosses the seam, x 5, at y 5. The first leg therefore ends
    // at (4.5, 5) and the last begins at (5.5, 5), not at y 6 where the points are.
    ExpectPoints(last, {KvVector3(5.5f, 5, 0), KvVector3(8, 5, 0)});
    EXPECT_NEAR(last.back().x, 8.0f, 1e-3f);
}

// A 20 x 20 yard with random walls over a grid of points one apart, each linked to its grid
// neighbours at cost 1 unless the random draw drops the link: many sums tie.
struct PathRandomYard {
    // Description draws the walls from random while built is being constructed, and the links are
    // drawn afterwards from the same generator. One seed therefore fixes the whole yard.
    explicit PathRandomYard(uint32_t seed) : random(seed), built(Description(random), true) {
        KvSimLevel* level = built.Room(0).mLevels[0];
        for (int32_t y = 1; y < 20; ++y) {
            for (int32_t x = 1; x < 20; ++x) {
                level->AddPathPoint(KvVector3(static_cast<float>(x), static_cast<float>(y), 0));
            }
        }
        for (int32_t y = 1; y < 20; ++y) {
            for (int32_t x = 1; x < 20; ++x) {
                // Rows of 19 points follow each other, so grid point (3, 2) has index 1 * 19 + 2 =
                // 21. The link targets below use the same formula.
                KvPathPoint& point = level->mPathPoints[(y - 1) * 19 + (x - 1)];
                const int32_t steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& step : steps) {
                    const int32_t nx = x + step[0];
                    const int32_t ny = y + step[1];
                    // The bounds are tested before the draw, so a neighbour outside the grid uses
                    // up no random number. Each direction is drawn on its own, which means two
                    // neighbours may be linked one way only.
                    if (nx >= 1 && nx < 20 && ny >= 1 && ny < 20 && random.RangeInt(0, 9) > 1) {
                        point.AddLink((ny - 1) * 19 + (nx - 1), 1.0f);
                    }
                }
            }
        }
    }
    static TsMapScene Description(KvRandom& random) {
        std::vector<TsMapWall> walls;
        for (int32_t i = 0; i < 6; ++i) {
            // The added half puts each wall midway between two columns of points, at x 3.5 for a
            // draw of 3, so no point lies on a wall.
            const float x = static_cast<float>(random.RangeInt(3, 16)) + 0.5f;
            const float y = static_cast<float>(random.RangeInt(0, 12));
            walls.push_back(TsWall({x, y}, {x, y + 7.0f}, {-1, 0}, 0, 3));
        }
        return TsFlatRoomScene("maze", 0, 0, 20, 20, walls);
    }
    // Must stay declared before built: members are constructed in declaration order, and building
    // the scene already draws from this generator.
    KvRandom random;
    TsBuiltScene built;
};

// Each seed's level is searched twice, first with the heap and then with the scan. Unit link costs
// make many sums equal, so the orders match only if both break ties alike. Failed searches count
// too, as the results are compared as well as the paths.
TEST(AIPathTest, TheOpenHeapExpandsInTheOrderOfTheFullScan) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        PathRandomYard yard(seed);
        KvSimLevel* level = yard.built.Room(0).mLevels[0];
        std::vector<int32_t> orders[2];
        std::vector<KvVector3> paths[2];
        bool results[2] = {false, false};
        for (int32_t scan = 0; scan < 2; ++scan) {
            AIPath path;
            path.mScanOpenPoints = scan == 1;
            path.mExpansionLog = &orders[scan];
            KvSimLevel* goalLevel = level;
            ASSERT_TRUE(
                path.Start(KvVector3(0.5f, 0.5f, 0), KvVector3(19.5f, 19.5f, 0), level, goalLevel, 0));
            bool done = false;
            // The cap of 1000 calls keeps a search that never finishes from hanging the test.
            for (int32_t call = 0; call < 1000 && !done; ++call) {
                results[scan] = path.Update(3000, done);
                if (!results[scan]) {
                    break;
                }
            }
            paths[scan] = PathTargets(path.GetFirstStack());
            // The second search runs on the same level, so the first has to let go of it
            // beforehand.
            path.Reset();
        }
        // With at most one expansion, any two orders would agree and the comparison would prove
        // nothing.
        EXPECT_GT(orders[1].size(), 1u);
        EXPECT_EQ(orders[0], orders[1]);
        EXPECT_EQ(results[0], results[1]);
        ExpectPoints(paths[0], paths[1]);
    }
}

// A vehicle of the given facing whose box reaches 2 either way along it and 1 to each side.
class DetourTruck final : public OruSimController {
public:
    // The box is given in the truck's own frame. At (10, 10), facing x covers x 8 to 12 and y 9 to
    // 11, and facing y swaps the two extents.
    DetourTruck(const KvVector3& position, const KvVector3& facing) : mAt(position), mFacing(facing) {
        mBox.SetFromCorners(KvVector3(-2, -1, 0), KvVector3(2, 1, 2));
    }
    KvVector3 GetPosition() override { return mAt; }
    KvVector3 GetFacingDirection() override { return mFacing; }

    KvVector3 mAt;
    KvVector3 mFacing;
};

// The expected corners are those of the box grown by 1 on each side. Facing x, the corner nearest
// (5, 7) is (7, 8). Its neighbours are (13, 8) and (7, 12), about 5.8 and 9.1 from the goal (16,
// 13), so the detour goes on to (13, 8). A goal inside the grown box needs only the first corner.
TEST(AIPathTest, ADetourGoesToTheNearestGrownCornerAndOnToItsNeighbourNearerTheGoal) {
    struct Case {
        const char* name;
        KvVector3 facing;
        KvVector3 goal;
        bool inside;
        std::vector<KvVector3> corners;
    } cases[] = {
        {"facing x, goal inside", {1, 0, 0}, {10, 10.5f, 0}, true, {{7, 8, 5}}},
        {"facing x, goal beyond", {1, 0, 0}, {16, 13, 0}, false, {{7, 8, 5}, {13, 8, 5}}},
        {"facing y, goal inside", {0, 1, 0}, {10, 10, 0}, true, {{8, 7, 5}}},
        {"facing y, goal beyond", {0, 1, 0}, {16, 13, 0}, false, {{8, 7, 5}, {12, 7, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetourTruck truck(KvVector3(10, 10, 0), c.facing);
        AIBehaviorStack* stack = AIBehaviorStack::Take();
        // Starts as the opposite of the expected answer, so the check passes only if the call
        // really writes it.
        bool inside = !c.inside;
        EXPECT_TRUE(DetourAroundVehicle(stack, KvVector3(5, 7, 0), c.goal, &truck, inside));
        EXPECT_EQ(inside, c.inside);
        ExpectPoints(PathTargets(stack), c.corners);
        AIBehaviorStack::GiveBack(stack);
    }
    TsLogCapture log;
    bool inside = true;
    AIBehaviorStack* stack = AIBehaviorStack::Take();
    // Without a vehicle the call must fail and leave the stack as empty as it was.
    EXPECT_FALSE(DetourAroundVehicle(stack, KvVector3(), KvVector3(), nullptr, inside));
    EXPECT_TRUE(stack->IsEmpty());
    AIBehaviorStack::GiveBack(stack);
}

} // namespace
