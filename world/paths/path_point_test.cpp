/*
 * Checks the path point's records, links and stored form, and the route table that a level keeps
 * beside its points. The stored forms are compared byte by byte and then read back, and damaged
 * input has to fail the reader and leave nothing half read behind. The point and line counts
 * passed to Read set the limits for the stored indices, so the bad values in the tables below are
 * chosen to lie just outside them.
 */
#include "world/paths/path_point.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "world/paths/level_route_table.h"
#include "world/rooms/sim_level.h"

namespace {

TEST(PathPointTest, ASearchKeyHasOneRecordUntilItIsReleased) {
    KvPathPoint point(KvVector3(1, 2, 0));
    KvPathRouteRecord* first = point.GetRouteRecord(7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mCost, FLT_MAX);
    EXPECT_EQ(first->mPrevious, -1);
    EXPECT_EQ(first->mHopCount, 0);
    EXPECT_EQ(first->mClosed, 0u);
    // Marks the record with values a new one can't have, so that the checks after the release can
    // tell an old state from a fresh one.
    first->mCost = 4.0f;
    first->mPrevious = 3;
    EXPECT_EQ(point.GetRouteRecord(7), first);
    // This call also makes the record for key 8, which is the second one counted on the next line.
    EXPECT_NE(point.GetRouteRecord(8), first);
    EXPECT_EQ(point.GetRouteRecordCount(), 2);

    point.ReleaseRouteRecord(7);
    EXPECT_EQ(point.GetRouteRecordCount(), 1);
    // Releasing a key that has no record does nothing; in particular it doesn't take away the
    // record of key 8.
    point.ReleaseRouteRecord(7);
    EXPECT_EQ(point.GetRouteRecordCount(), 1);
    KvPathRouteRecord* fresh = point.GetRouteRecord(7);
    // The pool may return the very record released above, which held cost 4 and previous 3, so
    // this fails if the fields aren't reset.
    EXPECT_EQ(fresh->mCost, FLT_MAX);
    EXPECT_EQ(fresh->mPrevious, -1);
    // Releasing key 7 moved the record of key 8 into its slot, and it has to be found there still.
    EXPECT_EQ(point.GetRouteRecord(8)->mKey, 8u);
}

TEST(PathPointTest, ACopyTakesPositionAndLinksButNoRouteRecords) {
    KvPathPoint point(KvVector3(1, 2, 3));
    point.AddLink(4, 2.5f);
    point.GetRouteRecord(9)->mCost = 1.0f;
    KvPathPoint copy(point);
    EXPECT_EQ(copy.mPosition.z, 3.0f);
    ASSERT_EQ(copy.GetLinkCount(), 1);
    EXPECT_EQ(copy.mLinks[0].mNeighbour, 4);
    EXPECT_EQ(copy.GetRouteRecordCount(), 0);
    // Asking the copy for key 9 makes a record of its own; the cost of 1 set on the original must
    // not show.
    EXPECT_EQ(copy.GetRouteRecord(9)->mCost, FLT_MAX);

    EXPECT_TRUE(point.SetLinkTarget(0, 6));
    // The point has one link, so index 1 is the first one out of range.
    EXPECT_FALSE(point.SetLinkTarget(1, 6));
    EXPECT_FALSE(point.SetLinkTarget(-1, 6));
    EXPECT_EQ(point.mLinks[0].mNeighbour, 6);
}

// The later points keep their order: removing index 1 of x 0, 1, 2, 3 leaves 0, 2, 3. Filling the
// gap with the last point would give 0, 3, 2. Links into the list aren't looked at here.
TEST(PathPointTest, RemovingAPointMovesTheLaterOnesDown) {
    KvSimLevel level;
    for (int i = 0; i < 4; ++i) {
        level.AddPathPoint(KvVector3(static_cast<float>(i), 0, 0));
    }
    EXPECT_FALSE(level.RemovePathPoint(4));
    EXPECT_FALSE(level.RemovePathPoint(-1));
    ASSERT_TRUE(level.RemovePathPoint(1));
    ASSERT_EQ(level.mPathPoints.GetCount(), 3);
    EXPECT_EQ(level.mPathPoints[0].mPosition.x, 0.0f);
    EXPECT_EQ(level.mPathPoints[1].mPosition.x, 2.0f);
    EXPECT_EQ(level.mPathPoints[2].mPosition.x, 3.0f);
    EXPECT_EQ(level.GetPathPoint(3), nullptr);
}

// The stored form is 12 bytes of position, 4 of link count and 8 for each link, 32 in all for two
// links. The expected bytes are written out by hand, so a change to the order or width of a field
// fails here even if Write and Read still agree with each other.
TEST(PathPointTest, StoredFormIsPositionThenCountedLinks) {
    KvPathPoint point(KvVector3(1.5f, -2.0f, 0.25f));
    point.AddLink(1, 3.0f);
    point.AddLink(0, 0.5f);
    KvBinaryWriter out;
    point.Write(out);
    const TsBytes expected =
        TsBytes().F32(1.5f).F32(-2.0f).F32(0.25f).U32(2).I32(1).F32(3.0f).I32(0).F32(0.5f);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    KvBinaryReader in(out.Bytes().data(), out.Bytes().size(), "test");
    KvPathPoint read;
    // A point count of 2 allows the neighbours 0 and 1, the two that were stored.
    ASSERT_TRUE(read.Read(in, 2));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.mPosition.y, -2.0f);
    ASSERT_EQ(read.GetLinkCount(), 2);
    EXPECT_EQ(read.mLinks[1].mCost, 0.5f);
}

// The level is said to have 2 points, so neighbour 2 is one too many. A count of 1000 links would
// need 8000 bytes where 8 are left. The short link has its neighbour but no cost.
TEST(PathPointTest, DamagedStoredPointsFailWithoutLinks) {
    const TsBytes position = TsBytes().F32(0).F32(0).F32(0);
    struct Case {
        const char* name;
        TsBytes bytes;
    } cases[] = {
        {"count over the bytes left", TsBytes(position).U32(1000).I32(0).F32(1)},
        {"huge count", TsBytes(position).U32(0xFFFFFFFFu)},
        {"neighbour past the points", TsBytes(position).U32(1).I32(2).F32(1)},
        {"negative neighbour", TsBytes(position).U32(1).I32(-1).F32(1)},
        {"short link", TsBytes(position).U32(1).I32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvBinaryReader in(c.bytes.Data(), c.bytes.Size(), "test");
        KvPathPoint point;
        EXPECT_FALSE(point.Read(in, 2));
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(point.GetLinkCount(), 0);
    }
}

// A new route has length 0, cost FLT_MAX and ends of -1, which tells it from a missing route,
// whose length is -1. Its length can be set once and has to be above 0, after which points fit at
// indices below it.
TEST(LevelRouteTableTest, IndicesAreRangeTestedAndALengthIsSetOnce) {
    KvLevelRouteTable table;
    EXPECT_EQ(table.GetRouteLength(0), -1);
    const int32_t route = table.AddRoute();
    ASSERT_EQ(route, 0);
    float cost = 0.0f;
    ASSERT_TRUE(table.GetRouteCost(route, cost));
    EXPECT_EQ(cost, FLT_MAX);
    // Starts at 0 so that the -1 expected below must come from the call.
    int32_t first = 0;
    int32_t second = 0;
    ASSERT_TRUE(table.GetRouteEnds(route, first, second));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(table.GetRouteLength(route), 0);

    EXPECT_FALSE(table.SetRouteLength(route, 0));
    EXPECT_FALSE(table.SetRouteLength(1, 2));
    ASSERT_TRUE(table.SetRouteLength(route, 2));
    EXPECT_TRUE(table.SetRoutePoint(route, 0, 5));
    EXPECT_TRUE(table.SetRoutePoint(route, 1, 6));
    EXPECT_FALSE(table.SetRoutePoint(route, 2, 7));
    EXPECT_FALSE(table.SetRoutePoint(route, 0, -1));
    // The refused second call must leave the length and the points already set as they were.
    EXPECT_FALSE(table.SetRouteLength(route, 3));
    EXPECT_EQ(table.GetRouteLength(route), 2);
    int32_t point = 0;
    ASSERT_TRUE(table.GetRoutePoint(route, 0, point));
    EXPECT_EQ(point, 5);
    EXPECT_FALSE(table.GetRoutePoint(route, 2, point));

    EXPECT_FALSE(table.SetRouteEnds(route, -1, 1));
    EXPECT_TRUE(table.SetRouteEnds(route, 0, 1));
    EXPECT_FALSE(table.SetRouteCost(3, 1.0f));
}

TEST(LevelRouteTableTest, StoredRoutesReadBackAppended) {
    KvLevelRouteTable table;
    const int32_t route = table.AddRoute();
    table.SetRouteLength(route, 2);
    table.SetRoutePoint(route, 0, 3);
    table.SetRoutePoint(route, 1, 1);
    table.SetRouteCost(route, 6.5f);
    table.SetRouteEnds(route, 0, 2);
    KvBinaryWriter out;
    table.Write(out);
    // One route: its point count, its points, the cost, then the two line ends, all behind the
    // number of routes.
    const TsBytes expected = TsBytes().U32(1).U32(2).I32(3).I32(1).F32(6.5f).I32(0).I32(2);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    KvBinaryReader in(out.Bytes().data(), out.Bytes().size(), "test");
    // Reads into the table that was just written, so the stored route comes in as index 1 after
    // the one already there. With 4 points and 3 lines, the stored point 3 and end 2 are the
    // highest values allowed.
    ASSERT_TRUE(table.Read(in, 4, 3));
    EXPECT_EQ(table.GetRouteCount(), 2);
    int32_t point = 0;
    ASSERT_TRUE(table.GetRoutePoint(1, 0, point));
    EXPECT_EQ(point, 3);
    float cost = 0.0f;
    ASSERT_TRUE(table.GetRouteCost(1, cost));
    EXPECT_EQ(cost, 6.5f);
    EXPECT_TRUE(table.EndsWithin(3));
    EXPECT_FALSE(table.EndsWithin(2));
}

// Read with 4 points and 3 lines, so point 4 and end 3 are each one past the last. The first case
// claims two routes but holds the bytes of one, and the last lacks its second end. The table has
// to stay empty in each case, even where part of a route was read well.
TEST(LevelRouteTableTest, DamagedStoredRoutesAppendNothing) {
    struct Case {
        const char* name;
        TsBytes bytes;
    } cases[] = {
        {"route count over the bytes left", TsBytes().U32(2).U32(0).F32(0).I32(0).I32(1)},
        {"point count over the bytes left", TsBytes().U32(1).U32(500).I32(0).F32(0).I32(0).I32(1)},
        {"point past the level's points", TsBytes().U32(1).U32(1).I32(4).F32(0).I32(0).I32(1)},
        {"end past the level's lines", TsBytes().U32(1).U32(1).I32(0).F32(0).I32(0).I32(3)},
        {"negative end", TsBytes().U32(1).U32(1).I32(0).F32(0).I32(-1).I32(1)},
        {"short route", TsBytes().U32(1).U32(1).I32(0).F32(0).I32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvBinaryReader in(c.bytes.Data(), c.bytes.Size(), "test");
        KvLevelRouteTable table;
        EXPECT_FALSE(table.Read(in, 4, 3));
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(table.GetRouteCount(), 0);
    }
}

} // namespace
