/*
 * Runs the ground-plane segment, rectangle, triangle and circle tests over small tables of cases
 * that can be worked out by hand. Outputs passed by reference start from known values, so a check
 * can tell a written result from one left alone. Rows at exact contact matter most when changing a
 * comparison, because the functions differ on it: segment ends, triangle edges and
 * SegmentTouchesCircle2D count touching, while CircleIntersectsRect2D does not.
 */
#include "foundation/maths/intersection_2d.h"

#include <gtest/gtest.h>

TEST(Segments2D, IntersectionKinds) {
    struct Case {
        const char* name;
        KvVector2 p1, p2, p3, p4;
        int result;
    } cases[] = {
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1},
        {"meeting at an end", {0, 0}, {1, 1}, {1, 1}, {2, 0}, 1},
        {"T at an end", {0, 0}, {2, 0}, {1, 0}, {1, 5}, 1},
        {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 2},
        {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, 0},
        {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 0},
        {"lines cross beyond the ends", {0, 0}, {1, 1}, {3, 0}, {2, 1}, 0},
        {"apart on y only", {0, 0}, {2, 0}, {1, 1}, {1, 3}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentsIntersect2D(c.p1, c.p2, c.p3, c.p4), c.result) << c.name;
        // The kind must not depend on which segment comes first; in the T case the swap makes the
        // touching end belong to the other segment.
        EXPECT_EQ(SegmentsIntersect2D(c.p3, c.p4, c.p1, c.p2), c.result) << c.name << " swapped";
    }
}

TEST(Segments2D, IntersectionPointAndParameter) {
    struct Case {
        KvVector2 a, b, c, d;
        int result;
        KvVector2 point;
        float t;
    } cases[] = {
        {{0, 0}, {4, 0}, {1, -1}, {1, 1}, 1, {1, 0}, 0.25f},
        {{0, 0}, {4, 0}, {4, -1}, {4, 1}, 1, {4, 0}, 1.0f}, // ends included
        {{0, 0}, {4, 0}, {6, -1}, {6, 1}, 0, {6, 0}, 1.5f}, // the lines meet beyond b
        {{0, 0}, {4, 0}, {1, 1}, {1, 3}, 0, {1, 0}, 0.25f}, // and beyond c-d
        {{0, 0}, {4, 0}, {0, 1}, {4, 1}, 2, {9, 9}, 9.0f},  // parallel: nothing written
    };
    for (const Case& c : cases) {
        // The parallel row expects these 9s back, so a write to either output fails it. Rows with
        // result 0 still expect a point: with c-d from (1, 1) to (1, 3) the lines meet at (1, 0),
        // t = 1 / 4, although that lies before c.
        KvVector2 point(9, 9);
        float t = 9;
        EXPECT_EQ(IntersectSegments2D(c.a, c.b, c.c, c.d, point, t), c.result);
        EXPECT_EQ(point, c.point);
        EXPECT_EQ(t, c.t);
    }
}

TEST(Rect2D, ClipParameterAndSegmentClipping) {
    // The crossing is at num / den. A positive den raises the entry (1 / 2 = 0.5) and a negative
    // one lowers the exit (-1 / -2 = 0.5); a crossing past the other bound, such as 4 / 2 = 2
    // beyond leave = 1, rejects. With den 0 the sign of num decides: 1 is outside, -1 inside.
    struct ClipCase {
        float den, num, enter, leave;
        bool ok;
        float enterAfter, leaveAfter;
    } clips[] = {
        {2, 1, 0, 1, true, 0.5f, 1}, {2, 4, 0, 1, false, 0, 1}, {-2, -1, 0, 1, true, 0, 0.5f},
        {-2, 1, 0, 1, false, 0, 1},  {0, 1, 0, 1, false, 0, 1}, {0, -1, 0, 1, true, 0, 1},
        {2, -1, 0, 1, true, 0, 1},
    };
    for (const ClipCase& c : clips) {
        float enter = c.enter, leave = c.leave;
        EXPECT_EQ(ClipParameter(c.den, c.num, enter, leave), c.ok);
        if (c.ok) {
            EXPECT_EQ(enter, c.enterAfter);
            EXPECT_EQ(leave, c.leaveAfter);
        }
    }

    const KvVector2 min(0, 0), max(10, 10);
    struct SegmentCase {
        KvVector2 p0, p1;
        bool hit;
        KvVector2 q0, q1;
    } segments[] = {
        {{2, 2}, {8, 3}, true, {2, 2}, {8, 3}},    // wholly inside: unchanged
        {{-5, 5}, {15, 5}, true, {0, 5}, {10, 5}}, // clipped at both ends
        {{5, 5}, {5, 20}, true, {5, 5}, {5, 10}},    {{-5, -5}, {-1, 20}, false, {-5, -5}, {-1, 20}},
        {{3, 3}, {3, 3}, true, {3, 3}, {3, 3}}, // a point inside
        {{-3, 3}, {-3, 3}, false, {-3, 3}, {-3, 3}},
    };
    for (const SegmentCase& s : segments) {
        // Clipping overwrites the points, so it gets copies; in the rows that miss, q0 and q1
        // repeat the input to show that nothing moved.
        KvVector2 p0 = s.p0, p1 = s.p1;
        EXPECT_EQ(SegmentIntersectsRect2D(p0, p1, min, max), s.hit);
        EXPECT_EQ(p0, s.q0);
        EXPECT_EQ(p1, s.q1);
    }
}

TEST(Triangle2D, PointInside) {
    struct Case {
        KvVector2 p, a, b, c;
        bool inside;
    } cases[] = {
        {{1, 1}, {0, 0}, {4, 0}, {0, 4}, true},
        {{0, 0}, {0, 0}, {4, 0}, {0, 4}, true}, // a vertex
        {{2, 2}, {0, 0}, {4, 0}, {0, 4}, true}, // middle of an edge
        {{2, 0}, {0, 0}, {4, 0}, {0, 4}, true},
        {{3, 3}, {0, 0}, {4, 0}, {0, 4}, false},
        {{-1, 1}, {0, 0}, {4, 0}, {0, 4}, false},
        {{1, 1}, {0, 0}, {0, 4}, {4, 0}, true}, // b straight above a: the other branch
        {{1, 3.5f}, {0, 0}, {0, 4}, {4, 0}, false},
        {{1, 1}, {0, 0}, {0, 0}, {0, 0}, false}, // degenerate triangle: nothing is inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointInTriangle2D(c.p, c.a, c.b, c.c), c.inside) << c.p.x << "," << c.p.y;
    }
}

TEST(Circle2D, DistancesAndCircleTests) {
    struct DistanceCase {
        KvVector2 p;
        float d2;
    } distances[] = {{{-3, 4}, 25}, {{7, 4}, 25}, {{2, 3}, 9}, {{2, -0.5f}, 0.25f}};
    for (const DistanceCase& c : distances) {
        EXPECT_FLOAT_EQ(DistanceSquaredPointSegment2D(c.p, {0, 0}, {4, 0}), c.d2);
    }
    // Both ends coincide, so there is no length to divide by; the answer is the squared distance
    // to that point, 1 + 1 = 2.
    EXPECT_EQ(DistanceSquaredPointSegment2D({1, 1}, {2, 2}, {2, 2}), 2.0f);
    EXPECT_EQ(SignedDistanceAlongNormal2D({0, 1}, {5, 4}, {0, 1}), -3.0f);

    const KvVector2 a(0, 0), b(4, 0), n(0, 1);
    // Past an end, the end itself decides: (5, 0.5) is sqrt(1 + 0.25) = 1.118 from b, within 1.2,
    // while (5.5, 0.5) is 1.58 away, outside 1.
    struct TouchCase {
        KvVector2 center;
        float radius;
        bool touches;
    } touches[] = {
        {{2, 1}, 1, true},        {{2, 1.1f}, 1, false},    {{5, 0.5f}, 1.2f, true},
        {{5.5f, 0.5f}, 1, false}, {{-0.6f, 0.8f}, 1, true},
    };
    for (const TouchCase& c : touches) {
        EXPECT_EQ(SegmentTouchesCircle2D(a, b, n, c.center, c.radius), c.touches)
            << c.center.x << "," << c.center.y;
    }

    const KvVector2 min(0, 0), max(2, 2);
    // Beyond a corner the corner is nearest: (3, 3) is 1.41421 from (2, 2), so radii 1.4142 and
    // 1.4143 fall on either side of contact.
    struct RectCase {
        KvVector2 center;
        float radius;
        bool hit;
    } rects[] = {
        {{1, 1}, 0.1f, true},     {{3, 1}, 1, false}, // touching a side does not count
        {{3, 1}, 1.01f, true},    {{-1, 1}, 1.01f, true},  {{1, 3.5f}, 1.4f, false},
        {{3, 3}, 1.4142f, false}, {{3, 3}, 1.4143f, true}, {{-1, -1}, 1.5f, true},
    };
    for (const RectCase& c : rects) {
        EXPECT_EQ(CircleIntersectsRect2D(c.center, c.radius, min, max), c.hit)
            << c.center.x << "," << c.center.y;
    }
}

TEST(Circle2D, RayAndSweptCircle) {
    float t1 = 9, t2 = 9;
    EXPECT_TRUE(IntersectRayCircle2D({-5, 0}, {1, 0}, {0, 0}, 1, t1, t2));
    EXPECT_FLOAT_EQ(t1, 4);
    EXPECT_FLOAT_EQ(t2, 6);
    EXPECT_TRUE(IntersectRayCircle2D({5, 0}, {1, 0}, {0, 0}, 1, t1, t2)); // both behind, still ascending
    EXPECT_FLOAT_EQ(t1, -6);
    EXPECT_FLOAT_EQ(t2, -4);
    EXPECT_FALSE(IntersectRayCircle2D({-5, 2}, {1, 0}, {0, 0}, 1, t1, t2));
    EXPECT_FALSE(IntersectRayCircle2D({0, 0}, {0, 0}, {0, 0}, 1, t1, t2));

    // The radii add to 2, so contact begins at x = -2 and ends at x = 2: 8 / 20 = 0.4 and 12 / 20
    // = 0.6 of the move.
    EXPECT_TRUE(SweptCircleCircle2D(1, {0, 0}, 1, {-10, 0}, {10, 0}, t1, t2));
    EXPECT_FLOAT_EQ(t1, 0.4f);
    EXPECT_FLOAT_EQ(t2, 0.6f);
    // The start is 1.41 from the centre, already within 2, so zeros must replace the 0.4 and 0.6
    // left by the call above.
    EXPECT_TRUE(SweptCircleCircle2D(1, {0, 0}, 1, {1, 1}, {10, 0}, t1, t2));
    EXPECT_EQ(t1, 0.0f);
    EXPECT_EQ(t2, 0.0f);
    EXPECT_FALSE(SweptCircleCircle2D(1, {0, 0}, 1, {-10, 3}, {10, 3}, t1, t2));
}
