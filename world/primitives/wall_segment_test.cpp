/*
 * Pins the wall's geometry, circle contact, end shifts and stored bytes on one simple wall along
 * the x axis. With its normal along +y, a point's y is its signed distance, so expected values can
 * be read straight from the coordinates. The leaning cases replace only the facing after MakeWall,
 * and the last case compares the written bytes field by field before reading them back.
 */
#include "world/primitives/wall_segment.h"

#include <gtest/gtest.h>

#include "testsupport/foundation/byte_builder.h"

namespace {

// An upright wall from (0, 0) to (4, 0), 3 high, facing +y.
KvWallSegment MakeWall() {
    KvWallSegment wall;
    wall.mFootprint.mFacing.Set(0, 1, 0);
    wall.mFootprint.SetFromCorners({0, 0, 0}, {4, 0, 3});
    wall.mPlane = KvPlane(0, 1, 0, 0);
    // Must come after the footprint and plane are set, since it reads both. A to B first gives the
    // normal (0, -1), which the plane's +y side turns to (0, 1).
    wall.ComputeLine();
    return wall;
}

TEST(WallSegmentTest, ComputeLineTurnsTheNormalToThePlaneSide) {
    KvWallSegment wall = MakeWall();
    EXPECT_NEAR(wall.mNormal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(wall.mNormal.y, 1.0f, 1e-6f);
    EXPECT_EQ(wall.mLine.a, 0.0f);
    EXPECT_EQ(wall.mLine.b, -1.0f);
    wall.mPlane = KvPlane(0, -1, 0, 0);
    wall.ComputeLine();
    EXPECT_NEAR(wall.mNormal.y, -1.0f, 1e-6f);
    // With the front now at -y, (1, -2) . (0, -1) is 2, so the point lies in front.
    EXPECT_NEAR(wall.SignedDistance({1, -2}), 2.0f, 1e-6f);
}

TEST(WallSegmentTest, PushCircle) {
    const float r = 0.4f;
    // The limits are inclusive, so a distance equal to the radius still touches. Past the end at x
    // = 4, the foot may reach 4.2, half the radius. At (4.1, 0.3) the squared distance to the end
    // is 0.10, within 0.16; at (4.1, 0.39) it is 0.1621, so there is no contact. At 4.25 the foot
    // is already too far out, although the end itself is within the radius.
    struct Case {
        const char* name;
        KvVector2 previous;
        KvVector2 centre;
        uint8_t oneSided;
        bool contact;
    } cases[] = {
        {"exactly the radius in front", {2, 1}, {2, 0.4f}, 0, true},
        {"just beyond the radius", {2, 1}, {2, 0.41f}, 0, false},
        {"touching from behind", {2, -1}, {2, -0.4f}, 0, true},
        {"from behind, one-sided", {2, -1}, {2, -0.2f}, 1, false},
        {"from the front, one-sided", {2, 1}, {2, 0.2f}, 1, true},
        {"a quarter radius beyond the end, near the end", {4.1f, 1}, {4.1f, 0.3f}, 0, true},
        {"a quarter radius beyond the end, clear of the end", {4.1f, 1}, {4.1f, 0.39f}, 0, false},
        {"more than half the radius beyond the end", {4.25f, 1}, {4.25f, 0.0f}, 0, false},
    };
    const KvWallSegment wall = MakeWall();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // PushCircle takes the centre by reference, so each case works on a copy; with push 0 it
        // must come back unchanged, even on contact.
        KvVector2 centre = c.centre;
        EXPECT_EQ(wall.PushCircle(c.previous, centre, r, 0, c.oneSided), c.contact);
        EXPECT_EQ(centre, c.centre);
    }
}

TEST(WallSegmentTest, PushCircleMovesTheCentreOutWithAMargin) {
    const KvWallSegment wall = MakeWall();
    KvVector2 centre(2, 0.4f);
    ASSERT_TRUE(wall.PushCircle({2, 1}, centre, 0.4f, 1, 0));
    // The push sets the final distance to radius plus margin whatever the starting depth: 0.4
    // moves by 0.005 here, and 0.1 moves by 0.305 below.
    EXPECT_NEAR(centre.y, 0.405f, 1e-6f);
    EXPECT_EQ(centre.x, 2.0f);
    centre.Set(1, 0.1f);
    ASSERT_TRUE(wall.PushCircle({1, 1}, centre, 0.4f, 1, 0));
    EXPECT_NEAR(centre.y, 0.405f, 1e-6f);
}

TEST(WallSegmentTest, EndsAndOffsets) {
    KvWallSegment wall = MakeWall();
    KvVector2 a;
    KvVector2 b;
    wall.EndsAt(0.5f, a, b);
    EXPECT_EQ(a, KvVector2(0, 0.5f));
    EXPECT_EQ(b, KvVector2(4, 0.5f));
    // The ends go outwards along the wall and forwards along the normal by 0.6 each, so A (0, 0)
    // becomes (-0.6, 0.6). The results of EndsAt are overwritten, not built upon.
    wall.OffsetEnds(a, b, 0.6f);
    EXPECT_NEAR(a.x, -0.6f, 1e-6f);
    EXPECT_NEAR(a.y, 0.6f, 1e-6f);
    EXPECT_NEAR(b.x, 4.6f, 1e-6f);
    EXPECT_NEAR(b.y, 0.6f, 1e-6f);
    // An upright wall stays where it is at any height.
    wall.AlignToHeight(0.5f);
    EXPECT_EQ(wall.mFootprint.mA, KvVector2(0, 0));
    EXPECT_EQ(wall.mFootprint.mB, KvVector2(4, 0));
}

TEST(WallSegmentTest, AlignToHeightMovesALeaningWallTowardsItsFacing) {
    KvWallSegment wall = MakeWall();
    // Leaning back by 45 degrees, facing up and forward.
    wall.mFootprint.mFacing.Set(0, 0.70710678f, 0.70710678f);
    // Centre z 1.5, one above the height asked for: the ends move 1.0 towards the facing.
    wall.AlignToHeight(0.5f);
    // The facing points up, so 0.5 is used without the added 1.6; tan 45 degrees times the
    // difference 1.0 gives 1.0.
    EXPECT_NEAR(wall.mFootprint.mA.y, 1.0f, 1e-4f);
    EXPECT_NEAR(wall.mFootprint.mB.y, 1.0f, 1e-4f);
    // Asked for a height above the top, the shift stops at half the wall's height, still
    // towards the facing.
    KvWallSegment high = MakeWall();
    high.mFootprint.mFacing.Set(0, 0.70710678f, 0.70710678f);
    high.AlignToHeight(10.0f);
    // The difference 1.5 - 10 = -8.5 is held to -1.5, and the flipped direction turns it into
    // +1.5.
    EXPECT_NEAR(high.mFootprint.mA.y, 1.5f, 1e-4f);
}

TEST(WallSegmentTest, StoredFormIsPinnedAndRoundTrips) {
    KvWallSegment wall = MakeWall();
    wall.mFlags = kWallFlagLow | kWallFlagSkipped;
    KvBinaryWriter out;
    wall.Write(out);
    const KvFootprintBox& f = wall.mFootprint;
    // In order: flags, box corners, A, B, direction, facing, plane, line and normal. That is 2
    // bytes of flags and 24 floats, 98 bytes in all. The use count and query stamp are not stored.
    const TsBytes expected = TsBytes()
                                 .U16(0x0005)
                                 .F32(0)
                                 .F32(0)
                                 .F32(0)
                                 .F32(4)
                                 .F32(0)
                                 .F32(3)
                                 .F32(f.mA.x)
                                 .F32(f.mA.y)
                                 .F32(f.mB.x)
                                 .F32(f.mB.y)
                                 .F32(f.mDirection.x)
                                 .F32(f.mDirection.y)
                                 .F32(0)
                                 .F32(1)
                                 .F32(0)
                                 .F32(0)
                                 .F32(1)
                                 .F32(0)
                                 .F32(0)
                                 .F32(0)
                                 .F32(-1)
                                 .F32(0)
                                 .F32(wall.mNormal.x)
                                 .F32(wall.mNormal.y);
    ASSERT_EQ(expected.Size(), KvWallSegment::kStoredSize);
    EXPECT_EQ(TsHex(out.Bytes()), TsHex(expected.Bytes()));

    KvBinaryReader in(out.Data(), out.Size());
    KvWallSegment back;
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(in.AtEnd());
    // Writing the loaded wall again compares every stored field at once, bit for bit.
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

} // namespace
