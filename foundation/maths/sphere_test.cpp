/*
 * Checks KvSphere's overlap and containment tests, its fit around a set of points, and its binary
 * form. The fit is tried on small hand-worked sets, on random clouds and on points so close
 * together that the fast root returns 0. Results are compared within a tolerance where roots are
 * involved, and exactly where none is needed.
 */
#include "foundation/maths/sphere.h"

#include <gtest/gtest.h>

#include "foundation/maths/random.h"
#include "testsupport/foundation/byte_builder.h"

// Touching counts as overlap: a centre distance of 2 equals 1 + 1 and passes, 2.001 does not. The
// last row has distance 5 from (0, 3, 4), equal to 1 + 4.
TEST(KvSphere, IntersectsAndContainsCountTouching) {
    const KvSphere s({0, 0, 0}, 1);
    struct Case {
        KvSphere other;
        bool intersects;
    } cases[] = {
        {{{2, 0, 0}, 1}, true},
        {{{2.001f, 0, 0}, 1}, false},
        {{{0, 0, 0}, 0}, true},
        {{{0, 3, 4}, 4}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.Intersects(c.other), c.intersects);
        // The answer must not depend on which sphere is asked.
        EXPECT_EQ(c.other.Intersects(s), c.intersects);
    }
    EXPECT_TRUE(s.ContainsPoint({0, 1, 0}, 0));
    // The second argument widens the radius: 1.5 lies outside 1 + 0.25 but exactly on 1 + 0.5.
    EXPECT_FALSE(s.ContainsPoint({0, 1.5f, 0}, 0.25f));
    EXPECT_TRUE(s.ContainsPoint({0, 1.5f, 0}, 0.5f));
}

TEST(KvSphere, SetFromPointsEdgeCases) {
    struct Case {
        std::vector<KvVector3> points;
        KvVector3 center;
        float radius;
    } cases[] = {
        {{}, {0, 0, 0}, 0},
        {{{3, 4, 5}}, {3, 4, 5}, 0},
        {{{0, 0, 0}, {4, 0, 0}}, {2, 0, 0}, 2},
        {{{0, 0, 0}, {0, 0, 6}, {0, 0, 3}}, {0, 0, 3}, 3},
        {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {1, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        // Starts from a non-zero sphere, so a result left unwritten shows up, above all for the
        // empty set.
        KvSphere s({9, 9, 9}, 9);
        s.SetFromPoints(static_cast<int>(c.points.size()), c.points.empty() ? nullptr : c.points.data());
        EXPECT_NEAR(s.mCenter.x, c.center.x, 1e-5f);
        EXPECT_NEAR(s.mCenter.y, c.center.y, 1e-5f);
        EXPECT_NEAR(s.mCenter.z, c.center.z, 1e-5f);
        EXPECT_NEAR(s.mRadius, c.radius, 1e-4f);
    }
    KvSphere none({1, 1, 1}, 1);
    // A null array gives the zero sphere even when the count says 3.
    none.SetFromPoints(3, nullptr);
    EXPECT_EQ(none.mRadius, 0.0f);
    EXPECT_EQ(none.mCenter, kVector3Zero);
}

TEST(KvSphere, SetFromPointsEnclosesEveryPoint) {
    KvRandom random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<KvVector3> points;
        const int count = random.RangeInt(1, 40);
        const float scale = round % 10 == 9 ? 1e-6f : 100.0f; // tiny clouds near the root's cutoff
        for (int i = 0; i < count; ++i) {
            points.emplace_back(random.RangeFloat(-1, 1) * scale, random.RangeFloat(-1, 1) * scale,
                                random.RangeFloat(-1, 1) * scale);
        }
        KvSphere s;
        s.SetFromPoints(count, points.data());
        ASSERT_TRUE(std::isfinite(s.mCenter.x) && std::isfinite(s.mCenter.y) && std::isfinite(s.mCenter.z));
        for (const KvVector3& p : points) {
            // The slack grows with the radius to absorb fast-root error; the fixed 1e-6 keeps it
            // above zero when the radius is 0, as for a single point.
            EXPECT_TRUE(s.ContainsPoint(p, s.mRadius * 1e-4f + 1e-6f)) << "round " << round;
        }
    }
}

TEST(KvSphere, SetFromPointsStaysFiniteForPointsWithinTheRootCutoff) {
    // The second point lies farther out than the radius but so close that its root is 0.
    const KvVector3 points[3] = {{0, 0, 0}, {1e-8f, 0, 0}, {0, 2e-8f, 0}};
    KvSphere s;
    s.SetFromPoints(3, points);
    EXPECT_TRUE(std::isfinite(s.mCenter.x) && std::isfinite(s.mCenter.y) && std::isfinite(s.mRadius));
}

TEST(KvSphere, BinaryFormIsCentreThenRadius) {
    KvBinaryWriter out;
    WriteSphere(out, KvSphere({1, 2, 3}, 4));
    // Sixteen bytes in all: x, y, z, then the radius.
    EXPECT_EQ(out.Bytes(), TsBytes().F32(1).F32(2).F32(3).F32(4).Bytes());
    KvBinaryReader in(out.Data(), out.Size());
    KvSphere s;
    ReadSphere(in, s);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(s.mCenter, KvVector3(1, 2, 3));
    EXPECT_EQ(s.mRadius, 4.0f);
}
