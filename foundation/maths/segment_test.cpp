/*
 * Checks segment distances, the parallel and collinear tests, and the ray's squared distance to a
 * point, using small cases with known answers.
 */
#include "foundation/maths/segment.h"

#include <gtest/gtest.h>

#include "foundation/maths/ray.h"

TEST(KvSegment, DistanceToPoint) {
    const KvSegment s({0, 0, 0}, {4, 0, 0});
    struct Case {
        KvSegment seg;
        KvVector3 p;
        float distance;
        KvVector3 closest;
    } cases[] = {
        {s, {2, 3, 0}, 3, {2, 0, 0}},                      // foot between the ends
        {s, {4, 0, 5}, 5, {4, 0, 0}},                      // foot on an end point
        {s, {7, 4, 0}, 5, {4, 0, 0}},                      // beyond the end
        {s, {-3, 0, 4}, 5, {0, 0, 0}},                     // before the start
        {{{4, 0, 0}, {0, 0, 0}}, {1, 2, 0}, 2, {1, 0, 0}}, // ends in either order
        {{{1, 1, 1}, {1, 1, 1}}, {1, 1, 4}, 3, {1, 1, 1}}, // zero length: distance to the start
        {{{0, 0, 0}, {2, 2, 0}}, {2, 0, 0}, 1.41421356f, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        KvVector3 closest;
        EXPECT_NEAR(c.seg.DistanceToPoint(c.p, closest), c.distance, 1e-4f) << c.p;
        EXPECT_NEAR(closest.x, c.closest.x, 1e-6f);
        EXPECT_NEAR(closest.y, c.closest.y, 1e-6f);
        EXPECT_NEAR(closest.z, c.closest.z, 1e-6f);
        KvVector3 closestSq;
        EXPECT_NEAR(c.seg.DistanceSquaredToPoint(c.p, closestSq), c.distance * c.distance, 1e-3f);
        // Exact equality holds because both methods find the point by the same steps and differ
        // only in taking roots.
        EXPECT_EQ(closestSq, closest);
    }
}

TEST(KvSegment, ParallelAndCollinear) {
    // The third case is parallel but 1 away. In the fourth both lines pass through the origin, so
    // the distance check passes and the angle alone rejects it. The last is 0.001 away, squared
    // 1e-6, below the 1e-5 allowed.
    const KvSegment s({0, 0, 0}, {1, 0, 0});
    struct Case {
        KvSegment other;
        bool parallel, collinear;
    } cases[] = {
        {{{5, 0, 0}, {9, 0, 0}}, true, true},
        {{{9, 0, 0}, {5, 0, 0}}, true, true}, // opposite directions are parallel
        {{{0, 1, 0}, {1, 1, 0}}, true, false},
        {{{0, 0, 0}, {1, 1, 0}}, false, false},
        {{{0, 0.001f, 0}, {1, 0.001f, 0}}, true, true}, // within the squared distance tolerance
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.IsParallelTo(c.other, 0.01f), c.parallel);
        EXPECT_EQ(s.IsCollinearWith(c.other, 1e-5f, 0.01f), c.collinear);
    }
}

TEST(KvRay, DistanceSquaredToPointScalesWithTheDirection) {
    EXPECT_EQ(KvRay({0, 0, 0}, {1, 0, 0}).DistanceSquaredToPoint({5, 3, 4}), 25.0f);
    // The offset from the line is (3, 4), squared 25; a direction of length 2 multiplies that by
    // 4.
    EXPECT_EQ(KvRay({0, 0, 0}, {2, 0, 0}).DistanceSquaredToPoint({5, 3, 4}), 100.0f);
    // The point lies behind the origin yet gives 0, as the whole line is measured.
    EXPECT_EQ(KvRay({1, 1, 1}, {0, 0, 1}).DistanceSquaredToPoint({1, 1, -7}), 0.0f);
}
