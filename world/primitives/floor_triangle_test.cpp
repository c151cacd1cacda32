#include "world/primitives/floor_triangle.h"

#include <gtest/gtest.h>

#include "testsupport/foundation/byte_builder.h"

namespace {

// A face whose corners and plane are given directly.
struct FaceFixture {
    FaceFixture(KvVector3 a, KvVector3 b, KvVector3 c) : corners{a, b, c} {
        KvVector3 n = KvVector3::Cross(b - a, c - a);
        n.Normalize();
        plane = KvPlane(n.x, n.y, n.z, -KvVector3::Dot(n, a));
        for (int k = 0; k < 3; ++k) {
            face.mVertices[k] = &corners[k];
        }
        face.mPlane = &plane;
        triangle.Set(&face, 7);
    }
    KvVector3 corners[3];
    KvPlane plane;
    KvCollisionFace face;
    KvFloorTriangle triangle;
};

TEST(FloorTriangleTest, SetTakesZRangeEdgesAndInsideFlags) {
    // Corners 0 and 1 share x, so edge 0 is upright.
    FaceFixture f({2, 0, 1}, {2, 4, 3}, {6, 0, 2});
    EXPECT_EQ(f.triangle.mFaceIndex, 7);
    EXPECT_EQ(f.triangle.mMaxZ, 3.0f);
    EXPECT_EQ(f.triangle.mMinZ, 1.0f);
    EXPECT_EQ(f.triangle.mEdges[0].a, 1.0f);
    EXPECT_EQ(f.triangle.mEdges[0].b, 0.0f);
    EXPECT_EQ(f.triangle.mEdges[0].c, -2.0f);
    // Edge 1 from (2, 4) to (6, 0): slope -1, c = 4 + 2 = 6.
    EXPECT_EQ(f.triangle.mEdges[1].a, -1.0f);
    EXPECT_EQ(f.triangle.mEdges[1].b, -1.0f);
    EXPECT_EQ(f.triangle.mEdges[1].c, 6.0f);
    // Corner 2 (6, 0) gives 1 * 6 - 2 > 0 against edge 0; corner 0 gives -2 - 0 + 6 > 0 against
    // edge 1; corner 1 (2, 4) lies above edge 2 (y = 0 line: slope 0, b = -1) so -4 < 0.
    EXPECT_EQ(f.triangle.mInside[0], 1);
    EXPECT_EQ(f.triangle.mInside[1], 1);
    EXPECT_EQ(f.triangle.mInside[2], 0);
}

TEST(FloorTriangleTest, ContainsPoint2DCountsEdgesAsInside) {
    FaceFixture f({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    struct Case {
        KvVector2 p;
        bool inside;
    } cases[] = {
        {{1, 1}, true},   // within
        {{2, 0}, true},   // on an edge
        {{0, 0}, true},   // a corner
        {{2, 2}, true},   // on the hypotenuse
        {{6, 0}, false},  // on edge 0's extension, rejected by the hypotenuse
        {{-1, 0}, false}, // on edge 0's extension, rejected by the upright edge
        {{3, 3}, false},  // beyond the hypotenuse
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.triangle.ContainsPoint2D(c.p), c.inside) << c.p.x << ", " << c.p.y;
    }
}

TEST(FloorTriangleTest, HeightAtFollowsTheSourcePlane) {
    FaceFixture f({0, 0, 0}, {4, 0, 2}, {0, 4, 0});
    EXPECT_NEAR(f.triangle.HeightAt(2.0f, 1.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(f.triangle.HeightAt(KvVector2(4, 0)), 2.0f, 1e-5f);
    KvFloorTriangle unset;
    EXPECT_EQ(unset.HeightAt(0, 0), -FLT_MAX);
}

TEST(FloorTriangleTest, CrossesSegment) {
    FaceFixture f({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    KvVector2 point;
    ASSERT_TRUE(f.triangle.CrossesSegment({0.5f, 0.5f}, {1.5f, 1.5f}, point));
    EXPECT_EQ(point, KvVector2(1.0f, 1.0f));
    // The midpoint (3, 3) lies outside; the segment crosses the hypotenuse at (2, 2).
    ASSERT_TRUE(f.triangle.CrossesSegment({1, 1}, {5, 5}, point));
    EXPECT_NEAR(point.x, 2.0f, 1e-5f);
    EXPECT_NEAR(point.y, 2.0f, 1e-5f);
    EXPECT_FALSE(f.triangle.CrossesSegment({5, 5}, {6, 7}, point));
}

TEST(FloorTriangleTest, StoredFormIsPinnedAndRoundTrips) {
    FaceFixture f({2, 0, 1}, {2, 4, 3}, {6, 0, 2});
    f.triangle.mMeshFlags = 0x40;
    KvBinaryWriter out;
    f.triangle.Write(out);
    const TsBytes expected = TsBytes()
                                 .U16(7)
                                 .F32(3.0f)
                                 .F32(1.0f)
                                 .U32(0x40)
                                 .F32(1)
                                 .F32(0)
                                 .F32(-2)
                                 .F32(-1)
                                 .F32(-1)
                                 .F32(6)
                                 // Edge 2 runs from (6, 0) back to (2, 0): its slope is -0.
                                 .F32(-0.0f)
                                 .F32(-1)
                                 .F32(0)
                                 .U8(1)
                                 .U8(1)
                                 .U8(0);
    ASSERT_EQ(expected.Size(), KvFloorTriangle::kStoredSize);
    EXPECT_EQ(TsHex(out.Bytes()), TsHex(expected.Bytes()));

    KvBinaryReader in(out.Data(), out.Size());
    KvFloorTriangle back;
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(in.AtEnd());
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
    EXPECT_EQ(back.mSourceFace, nullptr);
}

} // namespace
