// Identities that must hold for any input, checked over many draws of a fixed-seed generator.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/maths/intersection.h"
#include "foundation/maths/matrix43.h"
#include "foundation/maths/random.h"

namespace {

// One generator feeds every value, so the seed fixes the whole sequence and a failure can be
// repeated from its draw number. Adding, removing or reordering a draw shifts the values that
// follow.
struct PropertyDraws {
    explicit PropertyDraws(uint32_t seed) : mRandom(seed) {}
    float Float(float lo, float hi) { return mRandom.RangeFloat(lo, hi); }
    KvVector3 Vector(float extent) {
        return {Float(-extent, extent), Float(-extent, extent), Float(-extent, extent)};
    }
    // Vectors shorter than 0.1 are drawn again, which keeps the division by the length away from
    // zero.
    KvVector3 Direction() {
        KvVector3 v;
        do {
            v = Vector(1);
        } while (v.LengthSquared() < 0.01f);
        return v.Normalize();
    }
    KvQuaternion Rotation() { return KvQuaternion(Direction(), Float(-kPi, kPi)); }
    // Half sizes start at 0.1, so a box is never flat and can still be shrunk by the 1e-3 margin
    // used later.
    KvBoundingBox Box() {
        const KvVector3 c = Vector(5);
        const KvVector3 h(Float(0.1f, 3), Float(0.1f, 3), Float(0.1f, 3));
        return KvBoundingBox(c - h, c + h);
    }
    KvRandom mRandom;
};

// Measures with std::sqrt rather than the fast root, so the yardstick adds no table error of its
// own.
float PropertyDistance(const KvVector3& a, const KvVector3& b) {
    return std::sqrt(DistanceSquaredVector3(a, b));
}

// Whether p lies on the box's surface: inside within `tol` and within `tol` of some face.
bool PropertyOnSurface(const KvBoundingBox& box, const KvVector3& p, float tol) {
    KvBoundingBox grown = box;
    grown.Inflate({tol, tol, tol});
    // Being near a face's plane is not enough: for a box 0..1 on each axis, (1, 5, 0.5) lies on
    // the plane x = 1 but far off the face.
    if (!grown.ContainsPoint(p)) {
        return false;
    }
    return std::fabs(p.x - box.mMin.x) <= tol || std::fabs(p.x - box.mMax.x) <= tol ||
           std::fabs(p.y - box.mMin.y) <= tol || std::fabs(p.y - box.mMax.y) <= tol ||
           std::fabs(p.z - box.mMin.z) <= tol || std::fabs(p.z - box.mMax.z) <= tol;
}

// Separating-axis reference for a triangle against the cube of half size h, in double.
bool PropertyTriangleMeetsCube(const KvVector3& a, const KvVector3& b, const KvVector3& c, double h) {
    const double v[3][3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
    double edges[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            edges[i][k] = v[(i + 1) % 3][k] - v[i][k];
        }
    }
    auto cross = [](const double* x, const double* y, double* out) {
        out[0] = x[1] * y[2] - x[2] * y[1];
        out[1] = x[2] * y[0] - x[0] * y[2];
        out[2] = x[0] * y[1] - x[1] * y[0];
    };
    // Convex shapes are apart exactly when some axis separates their projections. Thirteen
    // candidates suffice here: the cube's three axes, the triangle's normal, and the nine products
    // of a cube axis with a triangle edge.
    double axes[13][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    cross(edges[0], edges[1], axes[3]);
    int count = 4;
    for (int e = 0; e < 3; ++e) {
        for (int i = 0; i < 3; ++i) {
            cross(axes[e], edges[i], axes[count++]);
        }
    }
    for (const double* l : axes) {
        // An edge parallel to a cube axis, or a triangle without area, gives a zero product; what
        // rounding leaves of it has no meaningful direction and could separate falsely.
        if (l[0] * l[0] + l[1] * l[1] + l[2] * l[2] < 1e-12) {
            continue;
        }
        double lo = 1e300, hi = -1e300;
        for (const double* p : v) {
            const double d = p[0] * l[0] + p[1] * l[1] + p[2] * l[2];
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        // The cube's reach along l. Both sides of the comparison scale with the length of l, so it
        // needs no normalising: for (1, 1, 0) and h = 0.5 the reach is 1. Strict comparisons make
        // touching count as meeting.
        const double r = h * (std::fabs(l[0]) + std::fabs(l[1]) + std::fabs(l[2]));
        if (lo > r || hi < -r) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(MathsProperties, AffineMatrixTimesItsInverseIsTheIdentity) {
    PropertyDraws draw(1001);
    for (int i = 0; i < 500; ++i) {
        KvMatrix33 r;
        r.SetFromQuaternion(draw.Rotation());
        KvMatrix43 m;
        m.Set(r.m[0], r.m[1], r.m[2], r.m[3], r.m[4], r.m[5], r.m[6], r.m[7], r.m[8], draw.Float(-50, 50),
              draw.Float(-50, 50), draw.Float(-50, 50));
        // Each factor is at least 0.2, so the determinant stays near 0.008 or above, well clear of
        // the limit asserted below.
        m.ScaleColumns({draw.Float(0.2f, 4), draw.Float(0.2f, 4), draw.Float(0.2f, 4)});
        const float det = m.Linear().Determinant();
        ASSERT_GT(std::fabs(det), 1e-6f);
        KvMatrix43 inverse;
        m.GetAdjoint(inverse);
        // The adjoint is the inverse times the determinant, translation included, so each element
        // needs dividing.
        for (float& f : inverse.m) {
            f /= det;
        }
        const KvVector3 p = draw.Vector(20);
        KvVector3 q, back;
        m.TransformPoint(q, p);
        inverse.TransformPoint(back, q);
        ASSERT_LT(PropertyDistance(back, p), 1e-3f) << "draw " << i;

        KvMatrix33 adj, product;
        m.Linear().GetAdjoint(adj);
        Matrix33Multiply(product, m.Linear(), adj);
        for (int k = 0; k < 9; ++k) {
            ASSERT_NEAR(product.m[k] / det, k % 4 == 0 ? 1.0f : 0.0f, 1e-4f) << "draw " << i;
        }
    }
}

TEST(MathsProperties, QuaternionsAndMatricesDescribeTheSameRotation) {
    PropertyDraws draw(2002);
    for (int i = 0; i < 1000; ++i) {
        KvQuaternion q = draw.Rotation();
        if (i % 50 == 0) {
            // At a half turn w is near 0, and dividing by it to find x, y and z breaks down;
            // random angles would seldom come this close.
            q = KvQuaternion(draw.Direction(), kPi); // half turns: trace -1
        }
        KvMatrix33 m;
        m.SetFromQuaternion(q);
        KvQuaternion back;
        back.SetFromMatrix(m);
        // q and -q are the same rotation, so the signs are aligned before the components are
        // compared.
        const float sign = KvQuaternion::Dot(q, back) < 0 ? -1.0f : 1.0f;
        ASSERT_NEAR(back.x * sign, q.x, 2e-5f) << "draw " << i;
        ASSERT_NEAR(back.y * sign, q.y, 2e-5f) << "draw " << i;
        ASSERT_NEAR(back.z * sign, q.z, 2e-5f) << "draw " << i;
        ASSERT_NEAR(back.w * sign, q.w, 2e-5f) << "draw " << i;

        const KvVector3 v = draw.Vector(10);
        KvVector3 byQuaternion, byMatrix, byTerms;
        q.RotateVector(byQuaternion, v);
        Vector3TimesMatrix33(byMatrix, v, m);
        float terms[11];
        RotateVectorByTerms(byTerms, v, q.GetRotationTerms(terms));
        ASSERT_LT(PropertyDistance(byQuaternion, byMatrix), 1e-4f) << "draw " << i;
        ASSERT_LT(PropertyDistance(byQuaternion, byTerms), 1e-4f) << "draw " << i;
        ASSERT_NEAR(byQuaternion.Length(), v.Length(), 1e-4f);

        // The shortest arc carries one direction onto the other. Its angle comes from asin of a
        // fast root, which near a right angle turns the root's 1e-5 into a few 1e-3 radians.
        const KvVector3 from = draw.Vector(3), to = draw.Vector(3);
        KvVector3 turned;
        KvQuaternion(from, to).RotateVector(turned, from);
        KvVector3 unitTo = to;
        ASSERT_LT(PropertyDistance(turned.Normalize(), unitTo.Normalize()), 5e-3f) << "draw " << i;
    }
}

TEST(MathsProperties, ARayThatHitsABoxHitsItsSurface) {
    PropertyDraws draw(3003);
    for (int i = 0; i < 1000; ++i) {
        const KvBoundingBox box = draw.Box();
        // From outside, aimed at a point inside.
        KvVector3 target(draw.Float(box.mMin.x, box.mMax.x), draw.Float(box.mMin.y, box.mMax.y),
                         draw.Float(box.mMin.z, box.mMax.z));
        const KvVector3 origin = target + draw.Direction() * draw.Float(10, 30);
        // t counts multiples of this scaled direction: the target sits at 1 / scale, between 0.33
        // and 10, so an answer given as plain distance would fail the surface checks.
        const KvVector3 direction = (target - origin) * draw.Float(0.1f, 3);
        float tNear = 0, tFar = 0;
        ASSERT_TRUE(IntersectRayBox(origin, direction, box, tNear, tFar)) << "draw " << i;
        ASSERT_GE(tNear, 0.0f);
        ASSERT_LE(tNear, tFar);
        ASSERT_TRUE(PropertyOnSurface(box, origin + direction * tNear, 1e-3f)) << "draw " << i;
        ASSERT_TRUE(PropertyOnSurface(box, origin + direction * tFar, 1e-3f)) << "draw " << i;

        // The same through a placement: the hit point, brought into the box's frame, is on it.
        const KvQuaternion q = draw.Rotation();
        const KvVector3 position = draw.Vector(20);
        KvVector3 worldTarget;
        q.RotateVector(worldTarget, target);
        // Placement rotates first and then moves; the check below undoes this in the opposite
        // order, subtracting the position before turning by the conjugate.
        worldTarget += position;
        const KvVector3 worldOrigin = worldTarget + draw.Direction() * draw.Float(10, 30);
        const KvVector3 worldDirection = worldTarget - worldOrigin;
        ASSERT_TRUE(
            IntersectRayOrientedBox(worldOrigin, worldDirection, box, position, q, {1, 1, 1}, tNear, tFar));
        KvVector3 local;
        q.Conjugate().RotateVector(local, worldOrigin + worldDirection * tNear - position);
        ASSERT_TRUE(PropertyOnSurface(box, local, 2e-3f)) << "draw " << i;

        // And a sphere: the hit point lies on it.
        const KvVector3 center = draw.Vector(5);
        const float radius = draw.Float(0.5f, 4);
        const KvVector3 start = center + draw.Direction() * draw.Float(radius + 1, 30);
        // The aim is off-centre by at most half a radius on each axis, 0.87 of a radius in total,
        // so the ray must pass through the sphere. Starting at least 1 outside also makes t1 the
        // nearer root; from inside, the exit would come first.
        const KvVector3 aim = center + draw.Vector(radius * 0.5f) - start;
        float t1 = 0, t2 = 0;
        ASSERT_TRUE(IntersectRaySphere(start, aim, center, radius, t1, t2));
        ASSERT_NEAR(PropertyDistance(start + aim * t1, center), radius, 2e-3f) << "draw " << i;
        ASSERT_LE(t1, t2);
    }
}

TEST(MathsProperties, TriangleCubeAgreesWithSeparatingAxes) {
    PropertyDraws draw(4004);
    int meets = 0, misses = 0;
    for (int i = 0; i < 5000; ++i) {
        // The small extent keeps vertices near the cube; the large one gives triangles that can
        // cut it with no vertex inside.
        const float extent = i % 2 == 0 ? 1.5f : 6.0f;
        const KvVector3 a = draw.Vector(extent), b = draw.Vector(extent), c = draw.Vector(extent);
        // Missing even a slightly larger cube is a sure miss, and meeting a slightly smaller one a
        // sure hit; draws between the two are counted as neither.
        const int result = TriangleIntersectsUnitCube(a, b, c);
        // Cases within 1e-4 of touching are left to rounding.
        if (!PropertyTriangleMeetsCube(a, b, c, 0.5 + 1e-4)) {
            ASSERT_EQ(result, 1) << "draw " << i << ": " << a << b << c;
            ++misses;
        } else if (PropertyTriangleMeetsCube(a, b, c, 0.5 - 1e-4)) {
            ASSERT_EQ(result, 0) << "draw " << i << ": " << a << b << c;
            ++meets;
        }
    }
    // Both outcomes must be common, or the agreement above would prove little.
    EXPECT_GT(meets, 500);
    EXPECT_GT(misses, 500);
}

TEST(MathsProperties, OrientedBoxesOverlapWhenACornerIsInside) {
    PropertyDraws draw(5005);
    int overlapping = 0, apart = 0;
    for (int i = 0; i < 2000; ++i) {
        const KvBoundingBox a = draw.Box(), b = draw.Box();
        const KvQuaternion qA = draw.Rotation(), qB = draw.Rotation();
        const KvVector3 pA = draw.Vector(8);
        // Odd draws put B's position within 2 of A's on each axis, so that overlaps are frequent
        // enough for the count at the end.
        const KvVector3 pB = i % 2 == 0 ? draw.Vector(8) : pA + draw.Vector(2);
        const bool overlaps = a.OverlapsOriented(qA, pA, b, qB, pB);
        EXPECT_EQ(overlaps, b.OverlapsOriented(qB, pB, a, qA, pA)) << "draw " << i;

        // World spheres around each placed box.
        KvVector3 cA, cB;
        float rA = 0, rB = 0;
        a.GetBoundingSphere(cA, rA);
        b.GetBoundingSphere(cB, rB);
        // The sphere comes in the box's own frame, so its centre is placed like the box; turning
        // leaves the radius as it is.
        qA.RotateVector(cA, cA);
        qB.RotateVector(cB, cB);
        cA += pA;
        cB += pB;
        // This works one way only: separate spheres prove the boxes apart, but spheres that meet
        // prove nothing.
        if (PropertyDistance(cA, cB) > rA + rB + 1e-3f) {
            ASSERT_FALSE(overlaps) << "draw " << i;
            ++apart;
        }
        // A corner of B inside A (in A's frame, with a margin) means overlap.
        for (int k = 0; k < 8; ++k) {
            KvVector3 world, local;
            qB.RotateVector(world, b.GetCorner(k));
            qA.Conjugate().RotateVector(local, world + pB - pA);
            KvBoundingBox shrunk = a;
            shrunk.Inflate({-1e-3f, -1e-3f, -1e-3f});
            // Boxes can cross with no corner of B inside A, so finding none says nothing about the
            // result.
            if (shrunk.ContainsPoint(local)) {
                ASSERT_TRUE(overlaps) << "draw " << i << " corner " << k;
                ++overlapping;
                break;
            }
        }
    }
    EXPECT_GT(overlapping, 50);
    EXPECT_GT(apart, 100);
}
