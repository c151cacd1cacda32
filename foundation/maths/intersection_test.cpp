/*
 * Checks the oriented-box, ray, sphere and triangle tests in three dimensions against cases whose
 * answers can be worked out by hand. Outputs are compared only where the function promises them,
 * which for SphereTouchesTriangle includes a miss. Ray and line parameters count multiples of the
 * direction given, not units of length, so doubling a direction halves its t. Box overlap is asked
 * in both orders, since exchanging the boxes must not change the answer.
 */
#include "foundation/maths/intersection.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {
// The cases need the default quaternion to be the identity.
const KvQuaternion kNoTurn;
// Centred on the origin, so the position handed to a placement is also the box's centre, with the
// faces 0.5 away.
const KvBoundingBox kUnitBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
} // namespace

TEST(OverlapsOriented, PlacedBoxes) {
    const KvQuaternion turn45({0, 0, 1}, kPi / 4);
    const KvQuaternion tilt({1, 1, 0}, 0.6f);
    // In the two crossed-edge rows A turns an edge along x towards B, and B turns one along z
    // towards A. Each reaches 0.707 along y, 1.414 together, so 1.45 is apart and 1.38 overlaps.
    // A's slanted face axis would not show the gap: the centres are 1.45 / 1.414 = 1.025 apart on
    // it, within the summed reach 0.5 + 0.854.
    struct Case {
        const char* name;
        KvQuaternion qA;
        KvVector3 pA;
        KvQuaternion qB;
        KvVector3 pB;
        bool overlap;
    } cases[] = {
        {"same place", kNoTurn, {0, 0, 0}, kNoTurn, {0, 0, 0}, true},
        {"faces touch", kNoTurn, {0, 0, 0}, kNoTurn, {1, 0, 0}, true},
        {"2.1 apart", kNoTurn, {0, 0, 0}, kNoTurn, {2.1f, 0, 0}, false},
        {"just apart", kNoTurn, {0, 0, 0}, kNoTurn, {0, 1.001f, 0}, false},
        {"corner into face", kNoTurn, {0, 0, 0}, turn45, {1.2f, 0, 0}, true}, // 0.5 + 0.707 > 1.2
        {"corner short of face", kNoTurn, {0, 0, 0}, turn45, {1.25f, 0, 0}, false},
        {"diagonal apart", kNoTurn, {0, 0, 0}, kNoTurn, {1.01f, 1.01f, 0}, false},
        {"both turned", tilt, {5, 5, 5}, tilt, {5.5f, 5, 5}, true},
        // Only an edge-edge axis separates these two.
        // Two diamonds whose crossed edges face each other: only the edge-edge axis separates them.
        {"edge axis separates",
         KvQuaternion({1, 0, 0}, kPi / 4),
         {0, 0, 0},
         KvQuaternion({0, 0, 1}, kPi / 4),
         {0, 1.45f, 0},
         false},
        {"crossed edges overlap",
         KvQuaternion({1, 0, 0}, kPi / 4),
         {0, 0, 0},
         KvQuaternion({0, 0, 1}, kPi / 4),
         {0, 1.38f, 0},
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kUnitBox.OverlapsOriented(c.qA, c.pA, kUnitBox, c.qB, c.pB), c.overlap) << c.name;
        EXPECT_EQ(kUnitBox.OverlapsOriented(c.qB, c.pB, kUnitBox, c.qA, c.pA), c.overlap)
            << c.name << " swapped";
    }
    // Each box is placed from its own frame, so an off-centre box moves with its rotation.
    const KvBoundingBox offCentre({2, -0.5f, -0.5f}, {3, 0.5f, 0.5f});
    // The half turn carries the box from x 2..3 to -3..-2, right onto the unit box at -2.5;
    // unturned, the two are 4 apart.
    EXPECT_TRUE(offCentre.OverlapsOriented(KvQuaternion({0, 0, 1}, kPi), {0, 0, 0}, kUnitBox, kNoTurn,
                                           {-2.5f, 0, 0}));
    EXPECT_FALSE(offCentre.OverlapsOriented(kNoTurn, {0, 0, 0}, kUnitBox, kNoTurn, {-2.5f, 0, 0}));
}

TEST(RayTests, PlaneSegmentAndLines) {
    const KvPlane ground(0, 0, 1, 0);
    KvVector3 point;
    float t = 99;
    EXPECT_TRUE(IntersectRayPlane(KvRay({1, 2, 4}, {0, 0, -2}), ground, point, t));
    EXPECT_EQ(point, KvVector3(1, 2, 0));
    EXPECT_EQ(t, 2.0f);
    EXPECT_TRUE(IntersectRayPlane(KvRay({1, 2, 4}, {0, 0, 2}), ground, point, t)); // behind: t < 0
    EXPECT_EQ(t, -2.0f);
    t = 99;
    // A slope this small counts as parallel and leaves t alone; dividing by it would give about
    // -3.4e7.
    EXPECT_FALSE(IntersectRayPlane(KvRay({1, 2, 4}, {1, 0, FLT_EPSILON}), ground, point, t));
    EXPECT_EQ(t, 99.0f);

    // Epsilon is 0.1 for these rows. The start at 0.05 moving up would cross at a slightly
    // negative t, held at 0. The segment ending at 0.05 would cross at 4 / 3.95 = 1.013, held at
    // 1, so the point stays on the segment.
    struct SegmentCase {
        KvVector3 start, end;
        bool hit;
        KvVector3 point;
        float t;
    } segments[] = {
        {{0, 0, 4}, {0, 0, -4}, true, {0, 0, 0}, 0.5f},
        {{0, 0, 0.05f}, {0, 0, 10}, true, {0, 0, 0.05f}, 0.0f}, // starts within epsilon, moves away
        {{0, 0, 4}, {0, 0, 1}, false, {}, 0},                   // ends in front
        {{0, 0, -4}, {0, 0, -8}, false, {}, 0},                 // starts behind
        {{0, 0, 4}, {4, 0, 0.05f}, true, {4, 0, 0.05f}, 1},     // ends below +epsilon: t at most 1
        {{0, 0, 2}, {2, 0, -2}, true, {1, 0, 0}, 0.5f},
    };
    for (const SegmentCase& c : segments) {
        point = {7, 7, 7};
        t = 99;
        EXPECT_EQ(IntersectSegmentPlane(c.start, c.end, 0.1f, ground, point, t), c.hit) << c.start << c.end;
        if (c.hit) {
            EXPECT_EQ(point, c.point);
            EXPECT_EQ(t, c.t);
        }
    }

    float tA = 9, tB = 9;
    // A runs along x and B along y, two units above it. The closest points are (3, 0, 0) and (3,
    // 0, 2), so a gap between the lines is no failure.
    EXPECT_TRUE(
        ClosestApproachOfLines(KvRay({0, 0, 0}, {1, 0, 0}), KvRay({3, -1, 2}, {0, 1, 0}), 1e-6f, tA, tB));
    EXPECT_FLOAT_EQ(tA, 3.0f);
    EXPECT_FLOAT_EQ(tB, 1.0f);
    EXPECT_FALSE(
        ClosestApproachOfLines(KvRay({0, 0, 0}, {1, 0, 0}), KvRay({0, 1, 0}, {2, 0, 0}), 1e-6f, tA, tB));
    EXPECT_EQ(tA, 0.0f);
    EXPECT_EQ(tB, 0.0f);
    // A zero threshold still refuses exactly parallel lines instead of dividing by zero.
    EXPECT_FALSE(
        ClosestApproachOfLines(KvRay({0, 0, 0}, {1, 0, 0}), KvRay({0, 1, 0}, {2, 0, 0}), 0.0f, tA, tB));
}

TEST(RayTests, Sphere) {
    // Unlike the 2D circle test, a sphere wholly behind the origin is a miss. In the grazing row
    // the offset equals the radius, so both roots fall on 5.
    struct Case {
        KvVector3 origin, direction;
        bool hit;
        float t1, t2;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, true, 4, 6},
        {{-5, 0, 0}, {2, 0, 0}, true, 2, 3},  // t in units of the direction
        {{0, 0, 0}, {1, 0, 0}, true, 1, -1},  // from inside: the exit first
        {{5, 0, 0}, {1, 0, 0}, false, 0, 0},  // sphere behind
        {{-5, 2, 0}, {1, 0, 0}, false, 0, 0}, // misses
        {{-5, 1, 0}, {1, 0, 0}, true, 5, 5},  // grazes
        {{0, 0, 0}, {0, 0, 0}, false, 0, 0},  // no direction
    };
    for (const Case& c : cases) {
        float t1 = 99, t2 = 99;
        EXPECT_EQ(IntersectRaySphere(c.origin, c.direction, {0, 0, 0}, 1, t1, t2), c.hit)
            << c.origin << c.direction;
        if (c.hit) {
            EXPECT_NEAR(t1, c.t1, 1e-4f);
            EXPECT_NEAR(t2, c.t2, 1e-4f);
        }
    }
}

TEST(RayTests, AxisAlignedAndOrientedBoxes) {
    const KvBoundingBox box({0, 0, 0}, {2, 2, 2});
    // A hit is the overlap of the x, y and z slab intervals. From (-1, 5, 1) along (1, -1, 0), x
    // is inside for t 1..3 and y for 3..5, which share just t = 3; starting at y = 5.5 moves the
    // second to 3.5..5.5 and nothing is shared.
    struct Case {
        KvVector3 origin, direction;
        bool hit;
        float tNear, tFar;
    } cases[] = {
        {{-1, 1, 1}, {1, 0, 0}, true, 1, 3}, // along x: the x slab alone
        {{-1, -1, 1}, {1, 1, 0}, true, 1, 3},
        {{5, 1, 1}, {1, 0, 0}, true, -5, -3}, // box behind the origin
        {{-1, 3, 1}, {1, 0, 0}, false, 0, 0}, // zero y component, outside the y slab
        {{-1, 2, 1}, {1, 0, 0}, true, 1, 3},  // on the slab's face counts
        {{1, 1, 1}, {0, 0, 0}, false, 0, 0},  // no direction, even from inside
        {{-1, 3, 1}, {1, -1, 0}, true, 1, 3},
        {{-1, 5, 1}, {1, -1, 0}, true, 3, 3}, // touches the edge (2, 2, z)
        {{-1, 5.5f, 1}, {1, -1, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        float tNear = 99, tFar = 99;
        EXPECT_EQ(IntersectRayBox(c.origin, c.direction, box, tNear, tFar), c.hit) << c.origin << c.direction;
        if (c.hit) {
            EXPECT_FLOAT_EQ(tNear, c.tNear);
            EXPECT_FLOAT_EQ(tFar, c.tFar);
        }
    }
    // The unit box turned a quarter about z, doubled along its own x and moved to (10, 0, 0):
    // along world y it is 2 long.
    float tNear = 0, tFar = 0;
    EXPECT_TRUE(IntersectRayOrientedBox({10, -5, 0}, {0, 1, 0}, kUnitBox, {10, 0, 0},
                                        KvQuaternion({0, 0, 1}, kHalfPi), {2, 1, 1}, tNear, tFar));
    EXPECT_NEAR(tNear, 4.0f, 1e-5f);
    EXPECT_NEAR(tFar, 6.0f, 1e-5f);
    // Scale works along the box's own axes, before the turn: own y, still 1 wide, lies along world
    // x, so an offset of 0.6 passes outside the half width 0.5.
    EXPECT_FALSE(IntersectRayOrientedBox({10.6f, -5, 0}, {0, 1, 0}, kUnitBox, {10, 0, 0},
                                         KvQuaternion({0, 0, 1}, kHalfPi), {2, 1, 1}, tNear, tFar));
}

TEST(SphereTests, BoxTriangleAndSwept) {
    const KvBoundingBox box({0, 0, 0}, {1, 1, 1});
    // (2, 2, 1) is nearest to the corner (1, 1, 1), sqrt(2) away, which lies between the last two
    // radii.
    struct BoxCase {
        KvVector3 center;
        float radius;
        bool hit;
    } boxes[] = {
        {{0.5f, 0.5f, 0.5f}, 0.1f, true}, {{2, 0.5f, 0.5f}, 1, true}, // touching a face counts
        {{2, 0.5f, 0.5f}, 0.99f, false},  {{2, 2, 1}, 1.4142f, false}, {{2, 2, 1}, 1.4143f, true},
    };
    for (const BoxCase& c : boxes) {
        EXPECT_EQ(BoxIntersectsSphere(box, c.radius, c.center), c.hit) << c.center;
    }

    const KvVector3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    const KvPlane plane(0, 0, 1, 0);
    // The closest point belongs to the triangle, not its plane: (3, 3, 0) lies in the plane, yet
    // its nearest point is (2, 2, 0) on edge bc. Point and distance are expected on a miss too.
    struct TriangleCase {
        KvVector3 center;
        float radius;
        bool touches;
        KvVector3 closest;
        float distance;
    } triangles[] = {
        {{1, 1, 0.5f}, 1, true, {1, 1, 0}, 0.5f}, // above the face
        {{1, 1, 2}, 1, false, {1, 1, 0}, 2},
        {{2, -0.5f, 0}, 1, true, {2, 0, 0}, 0.5f},    // beside edge ab
        {{3, 3, 0}, 1.5f, true, {2, 2, 0}, 1.41421f}, // beside edge bc
        {{-3, -4, 0}, 1, false, {0, 0, 0}, 5},
    };
    for (const TriangleCase& t : triangles) {
        KvVector3 closest;
        float distance = 0;
        EXPECT_EQ(SphereTouchesTriangle(a, b, c, plane, t.center, t.radius, closest, distance), t.touches)
            << t.center;
        EXPECT_NEAR(closest.x, t.closest.x, 1e-5f);
        EXPECT_NEAR(closest.y, t.closest.y, 1e-5f);
        EXPECT_NEAR(closest.z, t.closest.z, 1e-5f);
        EXPECT_NEAR(distance, t.distance, 1e-4f);
    }

    // Radii 1.5 and 0.5 act as a single 2 about the origin. Moving from 10 to 20, contact falls at
    // x = 2 and x = -2, giving -8 / 10 and -12 / 10, so a true result alone does not mean a hit
    // during the move.
    struct SweptCase {
        KvVector3 start, end;
        bool hit;
        float t1, t2;
    } swept[] = {
        {{0.5f, 0, 0}, {9, 0, 0}, true, 0, 0}, // already touching at the start
        {{-10, 0, 0}, {10, 0, 0}, true, 0.4f, 0.6f},  {{-10, 5, 0}, {10, 5, 0}, false, 0, 0},
        {{10, 0, 0}, {20, 0, 0}, true, -1.2f, -0.8f}, // roots before the move are still given
        {{10, 0, 0}, {10, 0, 0}, false, 0, 0},        // standing still, apart
    };
    for (const SweptCase& s : swept) {
        float t1 = 99, t2 = 99;
        EXPECT_EQ(SweptSphereSphere(1.5f, {0, 0, 0}, 0.5f, s.start, s.end, t1, t2), s.hit) << s.start;
        if (s.hit) {
            EXPECT_NEAR(t1, s.t1, 1e-5f);
            EXPECT_NEAR(t2, s.t2, 1e-5f);
        }
    }
}

TEST(TriangleTests, PointInTriangleBarycentricAreaAndCollinear) {
    // Dropping y or z here would flatten the triangle to a line, so the normal along x must choose
    // the y-z plane.
    const KvVector3 a(0, 0, 0), b(0, 4, 0), c(0, 0, 4); // in the plane x = 0
    struct Case {
        KvVector3 p;
        bool inside;
    } cases[] = {
        {{0, 1, 1}, true}, {{0, 0, 0}, true}, {{0, 2, 2}, true}, {{0, 3, 3}, false}, {{0, -0.1f, 1}, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(PointInTriangle(k.p, a, b, c, {1, 0, 0}), k.inside) << k.p;
    }
    // The normal picks the projection: a triangle in z = 5 tested with the normal z.
    EXPECT_TRUE(PointInTriangle({1, 1, 5}, {0, 0, 5}, {4, 0, 5}, {0, 4, 5}, {0, 0, 1}));
    EXPECT_TRUE(PointInTriangle({1, 5, 1}, {0, 5, 0}, {4, 5, 0}, {0, 5, 4}, {0, 1, 0}));

    // The weights sum to 1: (0, 1, 1) is a quarter of the way towards b and towards c, which
    // leaves 0.5 for a.
    struct WeightCase {
        KvVector3 p;
        float wa, wb, wc;
    } weights[] = {
        {{0, 0, 0}, 1, 0, 0},
        {{0, 4, 0}, 0, 1, 0},
        {{0, 2, 2}, 0, 0.5f, 0.5f},
        {{0, 1, 1}, 0.5f, 0.25f, 0.25f},
    };
    for (const WeightCase& w : weights) {
        float wa = 0, wb = 0, wc = 0;
        BarycentricWeights(a, b, c, w.p, wa, wb, wc);
        EXPECT_NEAR(wa, w.wa, 1e-5f);
        EXPECT_NEAR(wb, w.wb, 1e-5f);
        EXPECT_NEAR(wc, w.wc, 1e-5f);
    }
    float wa = 0, wb = 0, wc = 0;
    BarycentricWeights(a, a, a, a, wa, wb, wc); // no area: finite, a third each
    EXPECT_EQ(wa, 1.0f / 3);
    EXPECT_EQ(wb + wc, 2.0f / 3);

    const KvVector3 square[4] = {{0, 0, 1}, {2, 0, 1}, {2, 3, 1}, {0, 3, 1}};
    EXPECT_NEAR(PolygonArea(4, square), 6.0f, 6e-5f);
    const KvVector3 tilted[3] = {{0, 0, 0}, {0, 4, 0}, {0, 0, 4}};
    EXPECT_NEAR(PolygonArea(3, tilted), 8.0f, 8e-5f);
    // With no points the null array must not be read.
    EXPECT_EQ(PolygonArea(0, nullptr), 0.0f);

    EXPECT_TRUE(PointsAreCollinear({0, 0, 0}, {1, 1, 1}, {3, 3, 3}));
    EXPECT_TRUE(PointsAreCollinear({1, 2, 3}, {1, 2, 3}, {7, 7, 7}));
    EXPECT_FALSE(PointsAreCollinear({0, 0, 0}, {1, 1, 1}, {3, 3, 3.001f}));
}

TEST(TriangleTests, UnitCube) {
    // Result 0 means the triangle meets the cube and 1 that it misses. The cube reaches 0.5 from
    // the origin, so its edge bevels lie at |x| + |y| = 1 and its corner bevels at |x| + |y| + |z|
    // = 1.5; the vertices in those two rows sum to at least 1.6 and to 2. In the row whose plane
    // alone cuts the cube, the nearest edge passes x = 0.5 at y = 0.64, just clear of the corner.
    struct Case {
        const char* name;
        KvVector3 a, b, c;
        int result;
    } cases[] = {
        {"vertex inside", {0.2f, 0.1f, 0}, {5, 5, 5}, {6, 5, 5}, 0},
        {"all beyond x", {0.6f, -3, -3}, {4, 3, -3}, {0.7f, 0, 9}, 1},
        {"beyond an edge bevel", {0.8f, 0.8f, -5}, {0.8f, 0.8f, 5}, {2, 0.3f, 0}, 1},
        {"beyond a corner bevel", {0.9f, 0.9f, 0.2f}, {0.2f, 0.9f, 0.9f}, {0.9f, 0.2f, 0.9f}, 1},
        {"edge through the cube", {-5, 0.1f, 0.1f}, {5, 0.1f, 0.1f}, {5, 8, 8}, 0},
        {"cuts through, no vertex or edge inside", {-10, -10, 0}, {30, -10, 0}, {-10, 30, 0}, 0},
        {"big triangle beside the cube", {-10, -10, 0.6f}, {30, -10, 0.6f}, {-10, 30, 0.6f}, 1},
        {"plane cuts the cube, triangle does not", {1.7f, 0, 0}, {-3, 2.5f, 0}, {5, -1.5f, 0}, 1},
        {"slanted plane through the centre", {0.6f, -10, -10}, {0.6f, 10, -10}, {-0.6f, 10, 10}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TriangleIntersectsUnitCube(c.a, c.b, c.c), c.result) << c.name;
        // The starting vertex must not matter; this order keeps the winding.
        EXPECT_EQ(TriangleIntersectsUnitCube(c.c, c.a, c.b), c.result) << c.name << " rotated order";
    }
}
