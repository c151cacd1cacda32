/*
 * Exercises the level grid from three sides: cells filled through the grid directly, circle sweeps
 * and floor lookups made through a level of a built scene, and the stored byte form. Direct tests
 * need an order: bounds and counts first, then Build, and only then adds and cell lookups. Sweep
 * tests share a fixture whose scene owns the walls, so changes to a wall are seen by the next
 * sweep. Stored tests feed hand-made bytes to Read, then compare cell lists, the cover ceiling or
 * the bytes Write gives back.
 */
#include "world/rooms/level_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// A 4 x 4 grid of unit cells over [0, 4]^2 (the bounds grow by 0.05 a side).
KvLevelGrid MakeGrid(KvRoomObjectLists& objects) {
    KvLevelGrid grid;
    // The grid keeps this pointer after it is returned, so the caller's lists must outlive the
    // grid.
    grid.mObjects = &objects;
    // 0.05 - 0.05 = 0 and 3.95 + 0.05 = 4, so four columns come out exactly 1 wide and the tests
    // can name cells by whole coordinates.
    grid.SetBounds({0.05f, 0.05f}, {3.95f, 3.95f});
    grid.SetCounts(4, 4);
    // EXPECT, not ASSERT: the fatal form returns without a value, which a function returning a
    // grid cannot do.
    EXPECT_TRUE(grid.Build());
    return grid;
}

TEST(LevelGridTest, BuildNeedsBoundsAndSaneCounts) {
    KvLevelGrid grid;
    grid.SetCounts(4, 4);
    EXPECT_FALSE(grid.Build());
    EXPECT_FALSE(grid.SetBounds({0, std::numeric_limits<float>::quiet_NaN()}, {1, 1}));
    // The refused corners must not count as bounds, so Build still fails although valid counts
    // were set above.
    EXPECT_FALSE(grid.Build());
    ASSERT_TRUE(grid.SetBounds({0, 0}, {1, 1}));
    // 17 is one over the 16 columns the edge arrays have room for, and the 0 below is one under
    // the smallest count.
    grid.SetCounts(17, 4);
    EXPECT_FALSE(grid.Build());
    grid.SetCounts(0, 4);
    EXPECT_FALSE(grid.Build());
    grid.SetCounts(16, 16);
    EXPECT_TRUE(grid.Build());
    // Column 16 is one past the last. GetCell answers null for it, where an unchecked i * mRows +
    // j = 256 would run past the 256 cells.
    EXPECT_EQ(grid.GetCell(16, 0), nullptr);
    EXPECT_EQ(grid.GetCell(-1, 0), nullptr);
    EXPECT_NE(grid.GetCell(15, 15), nullptr);
}

TEST(LevelGridTest, CellOfClampsAndRefusesPointsThatAreNotFinite) {
    KvRoomObjectLists objects;
    KvLevelGrid grid = MakeGrid(objects);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // i and j are the expected cell and matter only where ok is true. The 1e30 row is finite but
    // far beyond int32_t, where converting a float is undefined, so the clamp has to come before
    // the conversion.
    struct Case {
        KvVector2 p;
        bool ok;
        int32_t i;
        int32_t j;
    } cases[] = {
        {{0.5f, 0.5f}, true, 0, 0}, {{2.5f, 1.5f}, true, 2, 1},    {{-7, -7}, true, 0, 0},
        {{99, 2.5f}, true, 3, 2},   {{1e30f, -1e30f}, true, 3, 0}, {{inf, 1}, false, 0, 0},
        {{1, -inf}, false, 0, 0},   {{nan, 1}, false, 0, 0},
    };
    for (const Case& c : cases) {
        // -5 is no valid cell, so a successful call that forgot to write its results would show.
        int32_t i = -5;
        int32_t j = -5;
        ASSERT_EQ(grid.CellOf(c.p, i, j), c.ok) << c.p.x << ", " << c.p.y;
        if (c.ok) {
            EXPECT_EQ(i, c.i);
            EXPECT_EQ(j, c.j);
        }
    }
}

TEST(LevelGridTest, ATriangleCoveringACellWithoutAVertexInItIsListed) {
    TsMapRoom source;
    TsMapMesh mesh;
    // The long edge runs along x + y = 10 and the grid's far corner (4, 4) has a sum of 8, so the
    // whole grid lies inside the triangle. No vertex falls in a cell and no edge crosses one, so
    // only a test for the cell being inside the triangle can list it.
    mesh.mVertices = {{-10, -10, 0}, {20, -10, 0}, {-10, 20, 0}};
    mesh.mFaces = {{0, 1, 2}};
    source.mMeshes = {mesh};
    auto made = TsBuiltScene::MakeGeometry(source);
    KvRoomObjectLists objects;
    KvFloorTriangle triangle;
    // The triangle is set from a face inside the made geometry, which therefore stays alive until
    // the test ends.
    triangle.Set(&made->mMeshes[0].mFaces[0], 0);
    objects.mFloors.Add(triangle);
    KvLevelGrid grid = MakeGrid(objects);
    EXPECT_TRUE(grid.AddFloorTriangle(0, objects.mFloors[0]));
    EXPECT_EQ(grid.GetCell(1, 1)->mFloors().GetCount(), 1);
    EXPECT_EQ(grid.GetCell(3, 3)->mFloors().GetCount(), 1);
    // Adding it again changes nothing but still reports the cells that hold it.
    EXPECT_TRUE(grid.AddFloorTriangle(0, objects.mFloors[0]));
    // Still 1, not 2: an index already in the cell's list is not appended again.
    EXPECT_EQ(grid.GetCell(1, 1)->mFloors().GetCount(), 1);
}

// Listing goes by the cylinder's box, not its circle. With a canopy of 2 around (0.5, 0.5) the box
// ends at 2.5 on both axes and reaches cell (2, 2), although that cell's nearest corner is about
// 2.12 away from the axis. A query may therefore meet cylinders that its own distance test has to
// turn down.
TEST(LevelGridTest, ACylinderIsListedByEveryCellWithinItsCanopy) {
    KvRoomObjectLists objects;
    KvLevelGrid grid = MakeGrid(objects);
    KvStaticCylinder tree;
    tree.mBase.Set(0.5f, 0.5f, 0);
    tree.mRadius = 0.3f;
    tree.mCanopyRadius = 2.0f;
    ASSERT_TRUE(grid.AddStaticCylinder(0, tree));
    EXPECT_EQ(grid.GetCell(2, 2)->mCylinders().GetCount(), 1); // starts at x 1.95, within 2.5
    EXPECT_EQ(grid.GetCell(3, 0)->mCylinders().GetCount(), 0); // starts at x 2.925
    KvStaticCylinder post = tree;
    // Without a canopy the core's radius decides: 0.5 + 0.3 = 0.8 stays inside column 0. The one
    // cylinder found in cell (1, 0) below is thus still the tree, not the post.
    post.mCanopyRadius = 0.0f;
    ASSERT_TRUE(grid.AddStaticCylinder(1, post));
    EXPECT_EQ(grid.GetCell(1, 0)->mCylinders().GetCount(), 1);
}

TEST(LevelGridTest, WallsAreListedByTheCellsTheyCross) {
    KvRoomObjectLists objects;
    KvLevelGrid grid = MakeGrid(objects);
    TsMapWall source;
    // The wall runs along y = 2.5 from column 0 to column 3, through the middle of row 2, so every
    // column lists it in row 2 and none in row 1.
    source.mA = {0.5f, 2.5f};
    source.mB = {3.5f, 2.5f};
    source.mFacing = {0, 1};
    ASSERT_TRUE(grid.AddWall(0, TsBuiltScene::MakeWall(source)));
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(grid.GetCell(i, 2)->mWalls().GetCount(), 1) << i;
        EXPECT_EQ(grid.GetCell(i, 1)->mWalls().GetCount(), 0) << i;
    }
}

// The L of two walls: (2, 2)-(8, 2) facing +y and (8, 2)-(8, 8) facing -x.
class SweepCircleTest : public ::testing::Test {
protected:
    SweepCircleTest() : mBuilt(TsLShapedWallScene()), mLevel(*mBuilt.Room(0).mLevels[0]) {}

    // Moves a walker of radius 0.35 and leaves the contact results in the fixture's members. The
    // first of the three closing flags includes flagged walls; it is off here, so the flagged-wall
    // test calls the level itself to turn it on.
    bool Sweep(KvVector3 start, KvVector3& end, bool slide, float height = 1.8f) {
        return mLevel.WalkFloorSegment(start, end, 0.35f, height, slide, mCanopy, mWallResult, mWall, false,
                                       true, false);
    }

    // Declared before mLevel because members are initialised in declaration order and mLevel
    // refers to a level inside this scene.
    TsBuiltScene mBuilt;
    KvSimLevel& mLevel;
    uint8_t mCanopy = 0;
    uint8_t mWallResult = 0;
    const KvWallSegment* mWall = nullptr;
};

TEST_F(SweepCircleTest, WithoutSlideStopsAtTheFirstWallAndKeepsTheEnd) {
    // The end lies 0.2 from the wall at y = 2, less than the radius of 0.35, so the circle touches
    // although its centre never crosses the wall.
    KvVector3 end(5, 2.2f, 0.0f);
    ASSERT_TRUE(Sweep({5, 4, 0}, end, false));
    EXPECT_EQ(end, KvVector3(5, 2.2f, 0.0f));
    EXPECT_EQ(mWallResult, 1);
    ASSERT_NE(mWall, nullptr);
    // The reported wall points into the room's own list and is not a copy, so it is compared by
    // address.
    EXPECT_EQ(mWall, &mBuilt.Room(0).mObjects.mWalls[0]);
}

TEST_F(SweepCircleTest, WithSlideBothWallsOfACornerPushTheEndAndZStays) {
    // The end is 0.1 from both walls. Each push leaves the radius plus a margin of 0.005 between
    // centre and wall: y goes from 2.1 to 2.355 and x from 7.9 to 7.645. The second push must not
    // undo the first.
    KvVector3 end(7.9f, 2.1f, 0.25f);
    ASSERT_TRUE(Sweep({6, 4, 0.25f}, end, true));
    EXPECT_NEAR(end.x, 8.0f - 0.355f, 1e-5f);
    EXPECT_NEAR(end.y, 2.0f + 0.355f, 1e-5f);
    EXPECT_EQ(end.z, 0.25f);
}

TEST_F(SweepCircleTest, AClearMoveKeepsItsEnd) {
    // The whole path stays at least 3 from both walls. Slide is on, so an end pushed without a
    // contact would show up in the exact comparison.
    KvVector3 end(5, 6, 0);
    EXPECT_FALSE(Sweep({4, 5, 0}, end, true));
    EXPECT_EQ(end, KvVector3(5, 6, 0));
}

TEST_F(SweepCircleTest, WallsOutsideTheMoversHeightBandAreIgnored) {
    KvRoomObjectLists& objects = mBuilt.Room(0).mObjects;
    // The mover stands at z = 0 and is 1.8 tall. A wall blocks when its top is above the step
    // height, which lies between 0.5 and 0.62, and its bottom is below the mover's top. A bottom
    // at exactly 1.8 no longer counts.
    struct Case {
        const char* name;
        float bottom;
        float top;
        bool blocks;
    } cases[] = {
        {"a kerb 0.5 high is stepped over", 0.0f, 0.5f, false},
        {"a wall 0.62 high blocks", 0.0f, 0.62f, true},
        {"a wall starting at the mover's height passes over", 1.8f, 3.0f, false},
        {"a wall starting just below it blocks", 1.79f, 3.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the heights change. The grid lists walls by index and by their x and y, so it needs
        // no rebuild between cases.
        objects.mWalls[0].mFootprint.mMin.z = c.bottom;
        objects.mWalls[0].mFootprint.mMax.z = c.top;
        KvVector3 end(5, 2.2f, 0.0f);
        EXPECT_EQ(Sweep({5, 4, 0}, end, false), c.blocks);
    }
}

TEST_F(SweepCircleTest, FlaggedWallsAreSkippedUnlessIncluded) {
    mBuilt.Room(0).mObjects.mWalls[0].mFlags = kWallFlagSkipped;
    KvVector3 end(5, 2.2f, 0.0f);
    EXPECT_FALSE(Sweep({5, 4, 0}, end, false));
    // The same end can be used again: without slide, a sweep leaves it as it was.
    EXPECT_TRUE(mLevel.WalkFloorSegment({5, 4, 0}, end, 0.35f, 1.8f, false, mCanopy, mWallResult, mWall, true,
                                        true, false));
}

TEST_F(SweepCircleTest, ACanopyIsTouchedWithoutBlocking) {
    KvSimRoom& room = mBuilt.Room(0);
    KvStaticCylinder tree;
    tree.mBase.Set(4, 6, 0);
    tree.mRadius = 0.3f;
    tree.mCanopyRadius = 2.0f;
    tree.mHeight = 6.0f;
    // The room's list takes the cylinder first, because the grid stores just the index that Add
    // returns and queries look the object up through it.
    const int32_t index = room.mObjects.mCylinders.Add(tree);
    mLevel.AddStaticCylinder(index, room.mObjects.mCylinders[index]);

    // The end is 1.5 from the axis: inside the canopy's 2.0, but clear of the core, which a walker
    // touches at 0.3 + 0.35 = 0.65.
    KvVector3 end(5.5f, 6, 0);
    EXPECT_FALSE(Sweep({6, 6, 0}, end, true));
    EXPECT_EQ(mCanopy, 1);
    EXPECT_EQ(end, KvVector3(5.5f, 6, 0));

    // Into the core: stopped at the first contact, pushed clear with the margin.
    end.Set(4.2f, 6, 0);
    ASSERT_TRUE(Sweep({6, 6, 0}, end, true));
    // 0.65 is the core's radius plus the walker's, and 0.005 the margin. The end at x = 4.2 lies
    // on the +x side of the axis, so it is pushed back that way and y does not change.
    EXPECT_NEAR(end.x, 4.0f + 0.65f + 0.005f, 1e-4f);
    EXPECT_NEAR(end.y, 6.0f, 1e-5f);
}

TEST_F(SweepCircleTest, APointThatIsNotFiniteFindsNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    KvVector3 end(nan, 2.2f, 0);
    // A NaN end must give no contact rather than pick an arbitrary cell; the floor lookup below is
    // held to the same rule.
    EXPECT_FALSE(Sweep({5, 4, 0}, end, true));
    const KvFloorTriangle* triangle = nullptr;
    float height = 0;
    EXPECT_FALSE(mLevel.FindFloorBelow({nan, 1, 1}, triangle, height));
}

TEST(LevelGridFloorTest, FindFloorBelowAllowsOnlyTheFloatTolerance) {
    TsBuiltScene built(TsBoxRoomScene());
    KvSimLevel& level = *built.Room(0).mLevels[0];
    const KvFloorTriangle* triangle = nullptr;
    float height = 0;
    // The level takes the triangle before the height, the reverse of the grid's own
    // FindFloorBelow.
    EXPECT_TRUE(level.FindFloorBelow({3, 4, 1}, triangle, height));
    EXPECT_EQ(height, 0.0f);
    // A point that rounding has put a hair under the floor still stands on it, while 0.001 below
    // is already under it.
    EXPECT_TRUE(level.FindFloorBelow({3, 4, -1e-7f}, triangle, height));
    EXPECT_FALSE(level.FindFloorBelow({3, 4, -0.001f}, triangle, height));
    // A miss overwrites the height found earlier with the lowest float, so callers must look at
    // the return value before using it.
    EXPECT_EQ(height, -FLT_MAX);
}

// Pins the byte layout, because grids already stored must stay readable. The header holds the
// corners, the cell size, the counts and the bounds flag, 33 bytes; each cell then has six lists,
// each a 32-bit count with 16-bit indices, and its rectangle. With one index in the first cell and
// two in the second, that makes 33 + 42 + 44 = 119 bytes. The inverse cell sizes are not stored.
TEST(LevelGridStoredTest, StoredFormIsPinnedAndRoundTrips) {
    KvRoomObjectLists objects;
    KvLevelGrid grid;
    grid.mObjects = &objects;
    grid.SetBounds({0.05f, 0.05f}, {1.95f, 0.95f});
    grid.SetCounts(2, 1);
    ASSERT_TRUE(grid.Build());
    grid.GetCell(0, 0)->Add(KvLevelGridCell::kWalls, 3);
    grid.GetCell(1, 0)->Add(KvLevelGridCell::kCoverPoints, 1);
    grid.GetCell(1, 0)->Add(KvLevelGridCell::kCylinders, 2);
    KvBinaryWriter out;
    grid.Write(out);
    const TsBytes expected = TsBytes()
                                 .F32(0)
                                 .F32(0)
                                 .F32(2)
                                 .F32(1)
                                 .F32(1)
                                 .F32(1)
                                 .U32(2)
                                 .U32(1)
                                 .U8(1)
                                 // Cell (0, 0): walls, floors, water, cover, cylinders, sixth.
                                 .U32(1)
                                 .U16(3)
                                 .U32(0)
                                 .U32(0)
                                 .U32(0)
                                 .U32(0)
                                 .U32(0)
                                 .F32(0)
                                 .F32(0)
                                 .F32(1)
                                 .F32(1)
                                 .U32(0)
                                 .U32(0)
                                 .U32(0)
                                 .U32(1)
                                 .U16(1)
                                 .U32(1)
                                 .U16(2)
                                 .U32(0)
                                 .F32(1)
                                 .F32(0)
                                 .F32(2)
                                 .F32(1);
    // Compared as hex text so that a mismatch can be read in the test's output.
    EXPECT_EQ(TsHex(out.Bytes()), TsHex(expected.Bytes()));

    KvLevelGridLimits limits;
    // Each limit is one more than the highest index stored for its kind, such as 4 for wall 3, so
    // these are the smallest limits the read accepts.
    limits.mWalls = 4;
    limits.mCylinders = 3;
    limits.mCoverPoints = 2;
    KvBinaryReader in(out.Data(), out.Size());
    KvLevelGrid back;
    ASSERT_TRUE(back.Read(in, limits));
    // Whatever follows the grid in a stream starts right here, so the read must consume every byte
    // of it and no more.
    EXPECT_TRUE(in.AtEnd());
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST(LevelGridStoredTest, DamagedGridsAreRefused) {
    KvLevelGridLimits limits;
    // One wall makes 0 the only valid wall index, so the stored index 1 is the first one out of
    // range.
    limits.mWalls = 1;
    // A complete cell with six empty lists and a rectangle. Appended to the header with the NaN
    // corner, it leaves the bounds as the only reason for that read to fail.
    const TsBytes emptyCell = TsBytes().U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).F32(0).F32(0).F32(1).F32(1);
    struct Case {
        const char* name;
        TsBytes bytes;
    } cases[] = {
        {"more columns than a grid has",
         TsBytes().F32(0).F32(0).F32(1).F32(1).F32(1).F32(1).U32(17).U32(1).U8(1)},
        {"bounds that are not finite", TsBytes()
                                           .F32(std::numeric_limits<float>::quiet_NaN())
                                           .F32(0)
                                           .F32(1)
                                           .F32(1)
                                           .F32(1)
                                           .F32(1)
                                           .U32(1)
                                           .U32(1)
                                           .U8(1)
                                           .Append(emptyCell)},
        {"a wall index beyond the room's walls", TsBytes()
                                                     .F32(0)
                                                     .F32(0)
                                                     .F32(1)
                                                     .F32(1)
                                                     .F32(1)
                                                     .F32(1)
                                                     .U32(1)
                                                     .U32(1)
                                                     .U8(1)
                                                     .U32(1)
                                                     .U16(1)
                                                     .U32(0)
                                                     .U32(0)
                                                     .U32(0)
                                                     .U32(0)
                                                     .U32(0)
                                                     .F32(0)
                                                     .F32(0)
                                                     .F32(1)
                                                     .F32(1)},
        {"a list longer than the bytes left",
         TsBytes().F32(0).F32(0).F32(1).F32(1).F32(1).F32(1).U32(1).U32(1).U8(1).U32(0x7FFFFFFF)},
        {"a cell cut short", TsBytes().F32(0).F32(0).F32(1).F32(1).F32(1).F32(1).U32(1).U32(1).U8(1).U32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvBinaryReader in(c.bytes.Data(), c.bytes.Size());
        KvLevelGrid grid;
        EXPECT_FALSE(grid.Read(in, limits));
        // The failure is left in the reader too, so code that goes on reading the same stream can
        // notice it.
        EXPECT_FALSE(in.Ok());
        EXPECT_FALSE(grid.HasCells());
    }
}

using TsGridLists = std::vector<std::vector<uint16_t>>;

// A stored 1 x cells.size() grid of unit cells over [0, n] x [0, 1]; each cell's rectangle as given.
TsBytes TsStoredGridRow(const std::vector<TsGridLists>& cells, float rectangle = 0.0f) {
    TsBytes bytes;
    bytes.F32(0).F32(0).F32(static_cast<float>(cells.size())).F32(1).F32(1).F32(1);
    bytes.U32(static_cast<uint32_t>(cells.size())).U32(1).U8(1);
    for (const TsGridLists& lists : cells) {
        for (size_t list = 0; list < KvLevelGridCell::kListCount; ++list) {
            const std::vector<uint16_t> none;
            // Both choices are const lvalues, so the reference binds to one of them without
            // copying the list.
            const std::vector<uint16_t>& indices = list < lists.size() ? lists[list] : none;
            bytes.U32(static_cast<uint32_t>(indices.size()));
            for (uint16_t index : indices) {
                bytes.U16(index);
            }
        }
        bytes.F32(rectangle).F32(rectangle).F32(rectangle).F32(rectangle);
    }
    return bytes;
}

// Copies the lists out in stored order and always yields six, so an expected value must spell out
// its empty lists as well.
TsGridLists TsCellLists(const KvLevelGridCell& cell) {
    TsGridLists lists;
    for (int list = 0; list < KvLevelGridCell::kListCount; ++list) {
        const KvLevelGridIndices indices = cell.Indices(static_cast<KvLevelGridCell::List>(list));
        lists.emplace_back(indices.begin(), indices.end());
    }
    return lists;
}

// Follows the shared run as lists grow inside it. In the first case the run goes {5}, {1, 5}, {1,
// 5, 9}, {1, 5, 7, 9}, {1, 2, 5, 7, 9}: every add shifts the later lists by one and moves their
// ends along.
TEST(LevelGridCellTest, AddingToOneListKeepsTheOthersAndTheNextCell) {
    using L = KvLevelGridCell;
    struct Add {
        L::List list;
        uint16_t index;
    };
    struct Case {
        const char* name;
        // Cell 0 then cell 1 as read; both runs are slices of one block.
        std::vector<TsGridLists> stored;
        std::vector<Add> adds; // to cell 0
        TsGridLists expected;  // cell 0
    } cases[] = {
        {"a fresh cell, lists added out of order",
         {{}, {}},
         {{L::kFloors, 5}, {L::kWalls, 1}, {L::kSixth, 9}, {L::kWater, 7}, {L::kWalls, 2}},
         {{1, 2}, {5}, {7}, {}, {}, {9}}},
        {"a middle list of a read cell grows past its slice",
         {{{1}, {2, 3}, {}, {0}}, {{0}, {4}}},
         {{L::kFloors, 4}},
         {{1}, {2, 3, 4}, {}, {0}, {}, {}}},
        {"many adds between full lists",
         {{{1}, {}, {}, {}, {2}, {3}}, {{0}}},
         {{L::kWater, 0},
          {L::kWater, 1},
          {L::kWater, 2},
          {L::kWater, 3},
          {L::kWater, 4},
          {L::kWater, 5},
          {L::kWater, 6},
          {L::kWater, 7},
          {L::kWater, 8}},
         {{1}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}, {2}, {3}}},
    };
    KvLevelGridLimits limits;
    // Every stored index in the cases is below 10, so the read succeeds and only the adds are
    // under test.
    limits.mWalls = limits.mFloors = limits.mWater = limits.mCylinders = limits.mCoverPoints = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TsBytes bytes = TsStoredGridRow(c.stored);
        KvBinaryReader in(bytes.Data(), bytes.Size());
        KvLevelGrid grid;
        ASSERT_TRUE(grid.Read(in, limits));
        for (const Add& add : c.adds) {
            ASSERT_TRUE(grid.GetCell(0, 0)->Add(add.list, add.index));
        }
        EXPECT_EQ(TsCellLists(*grid.GetCell(0, 0)), c.expected);
        // In the second case the block holds 1, 2, 3, 0 for cell 0 and 0, 4 for cell 1. Cell 0 has
        // no spare room there, so growing it in place would overwrite the start of cell 1; its run
        // has to move to storage of its own.
        TsGridLists next = c.stored[1];
        next.resize(KvLevelGridCell::kListCount);
        EXPECT_EQ(TsCellLists(*grid.GetCell(1, 0)), next);
    }
}

TEST(LevelGridCellTest, AListStopsGrowingAtWhatAStoredListMayHold) {
    KvLevelGridCell cell;
    for (int32_t n = 0; n < kMaxRoomObjects; ++n) {
        ASSERT_TRUE(cell.Add(KvLevelGridCell::kCylinders, static_cast<uint16_t>(n)));
    }
    EXPECT_FALSE(cell.Add(KvLevelGridCell::kCylinders, 0));
    // The cap applies to each list by itself: a full cylinder list does not stop another list of
    // the same cell from growing.
    EXPECT_TRUE(cell.Add(KvLevelGridCell::kSixth, 1));
    EXPECT_EQ(cell.mCylinders().GetCount(), kMaxRoomObjects);
    EXPECT_EQ(cell.mSixth().GetCount(), 1);
}

// A cell's rectangle follows from its place in the grid, so a stored copy that disagrees is
// ignored and written again as the grid lays it.
// The cover points come after the grid in a level's record, so the level checks the grid's
// cover indices against them through the ceiling the read reports.
TEST(LevelGridStoredTest, AReadReportsOnePastItsHighestCoverIndex) {
    // The ceiling is the highest cover index of all cells plus one: 7 in the first cell and 9 in
    // the second give 10, and no cover gives 0. In the last case the 40 in the sixth list must not
    // raise the 2 that cover index 1 gives.
    struct Case {
        const char* mWhat;
        std::vector<TsGridLists> mCells;
        int32_t mCeiling;
    };
    const Case cases[] = {
        {"no cover", {{{0}}, {}}, 0},
        {"one cover point", {{{}, {}, {}, {3}}, {}}, 4},
        {"the highest in a later cell", {{{}, {}, {}, {0, 7}}, {{}, {}, {}, {2, 9}}}, 10},
        {"other lists do not count", {{{0}, {}, {}, {1}, {}, {40}}, {}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        const TsBytes bytes = TsStoredGridRow(c.mCells);
        KvLevelGridLimits limits;
        limits.mWalls = 1;
        // The real number of cover points is not known while the grid is read, so the limit is the
        // most a room may hold and the ceiling serves for the exact check later.
        limits.mCoverPoints = kMaxRoomObjects;
        KvBinaryReader in(bytes.Data(), bytes.Size());
        KvLevelGrid grid;
        ASSERT_TRUE(grid.Read(in, limits));
        EXPECT_EQ(grid.GetStoredCoverCeiling(), c.mCeiling);
    }
}

TEST(LevelGridStoredTest, StoredRectanglesAreTakenFromTheGrid) {
    // NaN would fail a check for finite corners and could not pass for a value the grid had worked
    // out, so it shows that the stored rectangle is neither tested nor kept.
    const TsBytes bytes = TsStoredGridRow({{{0}}, {}}, std::numeric_limits<float>::quiet_NaN());
    KvLevelGridLimits limits;
    limits.mWalls = 1;
    KvBinaryReader in(bytes.Data(), bytes.Size());
    KvLevelGrid grid;
    ASSERT_TRUE(grid.Read(in, limits));
    KvBinaryWriter out;
    grid.Write(out);
    const std::vector<uint8_t>& written = out.Bytes();
    // The second cell's rectangle closes the stream: (1, 0) to (2, 1).
    const TsBytes tail = TsBytes().F32(1).F32(0).F32(2).F32(1);
    // Makes sure that stepping 16 bytes back from the end, the size of four floats, stays inside
    // the buffer.
    ASSERT_GE(written.size(), tail.Size());
    EXPECT_TRUE(std::equal(tail.Bytes().begin(), tail.Bytes().end(), written.end() - 16));
}

} // namespace

namespace {

TEST(LevelGridFloorTest, ALevelWhoseFloorIsNotFiniteGetsNoGrid) {
    TsMapScene description = TsBoxRoomScene();
    // Changed in the description because the grid is derived while the scene is built; changing a
    // vertex afterwards would come too late.
    description.mRooms[0].mMeshes[0].mVertices[2].x = std::numeric_limits<float>::infinity();
    TsLogCapture log;
    TsBuiltScene built(description);
    KvSimLevel& level = *built.Room(0).mLevels[0];
    // The level itself still exists and can be queried. It merely has no cells, so the lookup
    // below reports no floor even over the parts of the mesh that are finite.
    EXPECT_FALSE(level.mGrid.HasCells());
    const KvFloorTriangle* triangle = nullptr;
    float height = 0;
    EXPECT_FALSE(level.FindFloorBelow({1, 1, 1}, triangle, height));
}

} // namespace
