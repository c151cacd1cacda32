/*
 * Checks plane building, classification, projection, line intersection and the binary form against
 * small hand-worked cases. Most tests walk a table of inputs and expected results. Outputs that a
 * failing call must leave alone are first filled with a marker value, so that an unwanted write
 * shows up.
 */
#include "foundation/maths/plane.h"

#include <gtest/gtest.h>

#include "testsupport/foundation/byte_builder.h"

TEST(KvPlane, SetFromPoints) {
    struct Case {
        KvVector3 p0, p1, p2;
        bool ok;
        KvPlane plane;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true, {0, 0, -1, 0}},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, true, {0, 0, 1, 0}},
        {{0, 0, 5}, {0, 3, 5}, {2, 0, 5}, true, {0, 0, 1, -5}},
        {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, false, {0, 0, 0, 7}}, // collinear: raw cross product, d kept
        {{0, 0, 0}, {1e-4f, 0, 0}, {0, 1e-4f, 0}, false, {0, 0, -1e-8f, 7}},
    };
    for (const Case& c : cases) {
        // The old coefficients differ from every expected result: a failed build must still
        // replace the three 9s with the raw cross product, yet keep the 7 in d.
        KvPlane plane(9, 9, 9, 7);
        EXPECT_EQ(plane.SetFromPoints(c.p0, c.p1, c.p2), c.ok);
        EXPECT_NEAR(plane.a, c.plane.a, 1e-6f);
        EXPECT_NEAR(plane.b, c.plane.b, 1e-6f);
        EXPECT_NEAR(plane.c, c.plane.c, 1e-6f);
        EXPECT_NEAR(plane.d, c.plane.d, 1e-6f);
    }
}

TEST(KvPlane, ClassifyAndProject) {
    const KvPlane plane(0, 0, 1, -2); // z = 2, normal up
    struct Case {
        KvVector3 p;
        int side;
    } cases[] = {
        {{0, 0, 3}, 0}, {{0, 0, 1}, 1}, {{5, 5, 2}, 2}, {{0, 0, 2.0101f}, 0}, {{0, 0, 1.9899f}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plane.Classify(c.p), c.side) << c.p;
    }
    // Exactly 0.01 from the plane counts as on it, on either side.
    const KvPlane origin(0, 0, 1, 0);
    // With d = 0 the distance is z itself, with no rounding from subtracting an offset, and 0.01f
    // lies just below the double 0.01 that Classify compares with.
    EXPECT_EQ(origin.Classify({0, 0, 0.01f}), 2);
    EXPECT_EQ(origin.Classify({0, 0, -0.01f}), 2);

    KvVector3 out;
    EXPECT_EQ(plane.ProjectPoint({3, -4, 10}, out), KvVector3(3, -4, 2));
    // The same plane z = 2 written with a normal of length 4, so both projections must agree.
    EXPECT_EQ(ProjectPointOntoPlaneEquation({3, -4, 10}, {0, 0, 4}, -8, out), KvVector3(3, -4, 2));
    // A zero normal leaves the point rather than turning it into NaN.
    EXPECT_EQ(ProjectPointOntoPlaneEquation({3, -4, 10}, {0, 0, 0}, 1, out), KvVector3(3, -4, 10));
}

TEST(PlaneFunctions, LineMeetsPlane) {
    // In the first row v.n = -2 and n.p + d = 4, so t = -4 / -2 = 2 and z goes from 5 to 1. In the
    // last row v.n = 1e-7, just under FLT_EPSILON (about 1.19e-7).
    struct Case {
        KvVector3 p, v, n;
        float d;
        bool hit;
        KvVector3 point;
        float t;
    } cases[] = {
        {{0, 0, 5}, {0, 0, -2}, {0, 0, 1}, -1, true, {0, 0, 1}, 2},
        {{0, 0, 5}, {0, 0, 2}, {0, 0, 1}, -1, true, {0, 0, 1}, -2}, // a whole line: t may be negative
        {{0, 0, 5}, {1, 0, 0}, {0, 0, 1}, -1, false, {0, 0, 5}, 99},
        {{0, 0, 5}, {1, 0, 1e-7f}, {0, 0, 1}, -1, false, {0, 0, 5}, 99}, // within FLT_EPSILON
    };
    for (const Case& c : cases) {
        KvVector3 point;
        // Rows that miss expect 99 back, which proves t was not written.
        float t = 99;
        EXPECT_EQ(IntersectLinePlane(c.p, c.v, c.n, c.d, point, t), c.hit);
        EXPECT_EQ(point, c.point);
        EXPECT_EQ(t, c.t);
    }
    KvVector3 point;
    float t = 99;
    // Along a normal of length 2 onto the plane through (0, 0, 1): t counts in units of n.
    EXPECT_TRUE(ProjectPointOntoPlane({7, 7, 1}, {1, 2, 5}, {0, 0, 2}, point, t));
    EXPECT_EQ(point, KvVector3(1, 2, 1));
    EXPECT_EQ(t, -2.0f);
    // The successful call above left -2 in t, so the marker is set again before the failing one.
    t = 99;
    // The float 1e-6f is slightly below the double 1e-6, so both components still count as zero,
    // whatever their sign.
    EXPECT_FALSE(ProjectPointOntoPlane({7, 7, 1}, {1, 2, 5}, {1e-6f, -1e-6f, 0}, point, t));
    EXPECT_EQ(point, KvVector3(1, 2, 5));
    EXPECT_EQ(t, 99.0f);
}

TEST(KvPlane, BinaryFormIsFourFloats) {
    KvBinaryWriter out;
    WriteFloat4(out, KvPlane(0, 1, 0, -3));
    EXPECT_EQ(out.Bytes(), TsBytes().F32(0).F32(1).F32(0).F32(-3).Bytes());
    KvBinaryReader in(out.Data(), out.Size());
    // A default plane is all zeros, so the nonzero b and d checked below can only come from the
    // reader.
    KvPlane p;
    ReadFloat4(in, p);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(p.b, 1.0f);
    EXPECT_EQ(p.d, -3.0f);
}
