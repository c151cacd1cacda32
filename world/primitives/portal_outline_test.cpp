/*
 * Checks the outline on an upright opening, on too few corners and on bad indices. The first case
 * traces the plane, the dropped axis, one edge and the bounds; the others fill a vector with nines
 * beforehand, so an unwanted write would show.
 */
#include "world/primitives/portal_outline.h"

#include <gtest/gtest.h>

namespace {

TEST(PortalOutlineTest, BuildsPlaneProjectionEdgesAndBounds) {
    // An opening in the plane x = 6, corners counter-clockwise seen from +x.
    const KvVector3 corners[4] = {{6, 2.5f, 0}, {6, 3.5f, 0}, {6, 3.5f, 2.2f}, {6, 2.5f, 2.2f}};
    KvPortalOutline outline;
    outline.Build(4, corners);
    EXPECT_EQ(outline.mCount, 4);
    // (0, 1, 0) x (0, 1, 2.2) is (2.2, 0, 0), which normalises to +x; its dot product with the
    // first corner gives the distance 6.
    EXPECT_NEAR(outline.mNormal.x, 1.0f, 1e-6f);
    EXPECT_NEAR(outline.mDistance, 6.0f, 1e-5f);
    EXPECT_EQ(outline.mProjection, 0);
    ASSERT_EQ(outline.mEdges.size(), 4u);
    // Edge 0 runs along +y at z 0 in (y, z); the corner after next lies above it.
    EXPECT_EQ(outline.mEdges[0].mStart, KvVector2(2.5f, 0));
    EXPECT_EQ(outline.mEdges[0].mEnd, KvVector2(3.5f, 0));
    EXPECT_NEAR(outline.mEdges[0].mNormal.y, 1.0f, 1e-6f);
    // The line is (0, -1, 0), so the corner (3.5, 2.2) evaluates to -2.2, stored as 1.
    EXPECT_EQ(outline.mEdges[0].mSide, 1);
    EXPECT_EQ(outline.mMin, KvVector3(6, 2.5f, 0));
    EXPECT_EQ(outline.mMax, KvVector3(6, 3.5f, 2.2f));
    EXPECT_EQ(outline.mLow, KvVector2(6, 2.5f));
    EXPECT_EQ(outline.mHigh, KvVector2(6, 3.5f));
}

TEST(PortalOutlineTest, TooFewCornersKeepOnlyTheCount) {
    const KvVector3 corners[2] = {{0, 0, 0}, {1, 0, 0}};
    KvPortalOutline outline;
    outline.Build(2, corners);
    EXPECT_EQ(outline.mCount, 2);
    EXPECT_TRUE(outline.mCorners.empty());
    KvVector3 out(9, 9, 9);
    outline.GetCorner(0, out);
    EXPECT_EQ(out, KvVector3(9, 9, 9));
}

TEST(PortalOutlineTest, GetCornerOutOfRangeLeavesTheOutput) {
    const KvVector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    KvPortalOutline outline;
    outline.Build(4, corners);
    KvVector3 out(9, 9, 9);
    outline.GetCorner(5, out);
    EXPECT_EQ(out, KvVector3(9, 9, 9));
    outline.GetCorner(-1, out);
    EXPECT_EQ(out, KvVector3(9, 9, 9));
    outline.GetCorner(2, out);
    EXPECT_EQ(out, KvVector3(1, 1, 0));
    // This square lies flat with its normal along z, so z is dropped.
    EXPECT_EQ(outline.mProjection, 2);
}

} // namespace
