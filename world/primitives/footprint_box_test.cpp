/*
 * Checks the box's 2D segment through each way of changing it: reset, setting from corners,
 * extending, inflating and building from a strip. The cases work on small boxes whose segments can
 * be worked out by hand, and the last test fixes the stored layout and checks that reading and
 * copying keep the contents.
 */
#include "world/primitives/footprint_box.h"

#include <gtest/gtest.h>

#include "testsupport/foundation/byte_builder.h"

namespace {

// The tolerance absorbs rounding from the square roots and divisions behind the segment.
void ExpectNear(const KvVector2& actual, const KvVector2& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
}

TEST(FootprintBoxTest, ResetEmptiesBoxAndSegment) {
    KvFootprintBox box;
    // A non-zero facing gives Reset something to clear.
    box.mFacing.Set(1, 0, 0);
    box.ExtendByPoint({1, 2, 3});
    box.Reset();
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.mA, KvVector2(FLT_MAX, FLT_MAX));
    EXPECT_EQ(box.mB, KvVector2(-FLT_MAX, -FLT_MAX));
    EXPECT_EQ(box.mDirection, KvVector2(0, 0));
    EXPECT_EQ(box.mFacing, KvVector3(0, 0, 0));
}

TEST(FootprintBoxTest, SegmentRunsAcrossTheFacing) {
    struct Case {
        const char* name;
        KvVector3 facing;
        KvVector2 a;
        KvVector2 b;
    } cases[] = {
        // Square box [0, 2]^2: the diagonal across the facing.
        {"facing +x +y", {1, 1, 0}, {0, 2}, {2, 0}},
        {"facing +x -y", {1, -1, 0}, {2, 2}, {0, 0}},
        {"facing up keeps the provisional diagonal", {0, 0, 1}, {0, 2}, {2, 0}},
        // Facing +y: the segment through the centre along x, box wide in x.
        {"facing +y", {0, 1, 0}, {0, 1}, {2, 1}},
        {"facing -x", {-1, 0, 0}, {1, 2}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvFootprintBox box;
        // Has to come before SetFromCorners, which computes the segment from the facing held at
        // that moment.
        box.mFacing = c.facing;
        box.SetFromCorners({0, 0, 0}, {2, 2, 1});
        // For facing -x the diagonal starts as (0, 2) to (2, 0). Its projection on the y axis
        // reaches 1 to each side of the centre (1, 1), giving (1, 2) to (1, 0).
        ExpectNear(box.mA, c.a);
        ExpectNear(box.mB, c.b);
    }
}

TEST(FootprintBoxTest, EveryChangeOfTheBoxRecomputesTheSegment) {
    KvFootprintBox box;
    box.mFacing.Set(0, 1, 0);
    // A single point has no extent in xy, so the rebuild returns early here; the second point
    // gives the segment its length.
    box.ExtendByPoint({0, 0, 0});
    box.ExtendByPoint({4, 0, 3});
    ExpectNear(box.mA, {0, 0});
    ExpectNear(box.mB, {4, 0});
    ExpectNear(box.mDirection, {1, 0});
    // The box now spans -1 to 5 in x and -1 to 1 in y. The diagonal reaches 3 along x to each side
    // of the centre (2, 0).
    box.Inflate({1, 1, 1});
    ExpectNear(box.mA, {-1, 0});
    ExpectNear(box.mB, {5, 0});
}

TEST(FootprintBoxTest, SetFromStripTakesTheMiddlesOfItsSides) {
    KvFootprintBox box;
    // Set so that the check further down can show the strip leaves the facing alone.
    box.mFacing.Set(0, -1, 0);
    const KvVector3 strip[4] = {{0, 0, 0}, {0, 0, 3}, {5, 0, 3}, {5, 0, 0}};
    box.SetFromStrip(strip);
    ExpectNear(box.mA, {0, 0});
    ExpectNear(box.mB, {5, 0});
    ExpectNear(box.mDirection, {1, 0});
    EXPECT_EQ(box.mFacing, KvVector3(0, -1, 0));
    EXPECT_EQ(box.mMax, KvVector3(5, 0, 3));

    // A first side of no length: B is the middle of the second side, A that moved by the
    // shorter of the two spanning edges.
    KvFootprintBox wedge;
    const KvVector3 collapsed[4] = {{0, 0, 1}, {0, 0, 1}, {4, 0, 2}, {4, 0, 0}};
    // Both spanning edges have squared length 17, and the tie goes to the lower one. It moves the
    // middle (4, 0, 1) by (-4, 0, 1) to (0, 0, 2), so A is (0, 0).
    wedge.SetFromStrip(collapsed);
    ExpectNear(wedge.mB, {4, 0});
    ExpectNear(wedge.mA, {0, 0});
}

TEST(FootprintBoxTest, StoredFormIsPinnedAndRoundTrips) {
    KvFootprintBox box;
    box.mFacing.Set(0, 1, 0);
    box.SetFromCorners({0, 0, 0}, {4, 0, 3});
    KvBinaryWriter out;
    box.Write(out);
    // Segment and direction are taken from the box itself, so these bytes pin the order and size
    // of the fields rather than the segment's values.
    const TsBytes expected = TsBytes()
                                 .F32(0)
                                 .F32(0)
                                 .F32(0)
                                 .F32(4)
                                 .F32(0)
                                 .F32(3)
                                 .F32(box.mA.x)
                                 .F32(box.mA.y)
                                 .F32(box.mB.x)
                                 .F32(box.mB.y)
                                 .F32(box.mDirection.x)
                                 .F32(box.mDirection.y)
                                 .F32(0)
                                 .F32(1)
                                 .F32(0);
    ASSERT_EQ(expected.Size(), KvFootprintBox::kStoredSize);
    EXPECT_EQ(TsHex(out.Bytes()), TsHex(expected.Bytes()));

    KvBinaryReader in(out.Data(), out.Size());
    KvFootprintBox back;
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    KvBinaryWriter again;
    back.Write(again);
    // Writing the box again compares all stored fields at once, bit for bit.
    EXPECT_EQ(again.Bytes(), out.Bytes());
    KvFootprintBox copy(back);
    EXPECT_EQ(copy.mB, back.mB);
    EXPECT_EQ(copy.mFacing, back.mFacing);
}

} // namespace
