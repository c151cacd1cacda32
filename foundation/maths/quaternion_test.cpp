/*
 * Checks quaternion construction, vector rotation, products, matrix conversion, interpolation and
 * the binary form. Expected values are worked by hand or obtained through a second route, such as
 * rotating by precomputed terms or going to a matrix and back. The small helpers compare component
 * by component, and one of them accepts either sign where both mean the same rotation.
 */
#include "foundation/maths/quaternion.h"

#include <gtest/gtest.h>

#include "testsupport/foundation/byte_builder.h"

namespace {
void ExpectQuatVectorNear(const KvVector3& a, const KvVector3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
void ExpectQuatNear(const KvQuaternion& a, const KvQuaternion& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}
// Same rotation: q or -q.
void ExpectSameRotation(const KvQuaternion& a, const KvQuaternion& b, float tol) {
    // A negative dot product means the two lie on opposite signs, so b is flipped before the
    // strict comparison.
    const float sign = KvQuaternion::Dot(a, b) < 0 ? -1.0f : 1.0f;
    ExpectQuatNear(a, KvQuaternion(sign * b.x, sign * b.y, sign * b.z, sign * b.w), tol);
}
} // namespace

TEST(KvQuaternion, AxisAngle) {
    // The angles are all nonzero, so the identity rows come from the short axis alone. The last
    // axis has length 7.07e-7, still under the 1e-6 limit. The first row expects cos(kHalfPi)
    // because a float pi / 2 does not give exactly 0.
    struct Case {
        KvVector3 axis;
        float angle;
        KvQuaternion q;
    } cases[] = {
        {{0, 0, 5}, kPi, {0, 0, 1, std::cos(kHalfPi)}},
        {{1, 1, 0}, kHalfPi, {0.5f, 0.5f, 0, 0.70710678f}},
        {{0, 0, 0}, 1.0f, {0, 0, 0, 1}},
        {{0, 0, 0}, kPi, {0, 0, 0, 1}},
        {{1e-7f, 0, 0}, 2.0f, {0, 0, 0, 1}},
        {{0, 5e-7f, 5e-7f}, 2.0f, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        ExpectQuatNear(KvQuaternion(c.axis, c.angle), c.q, 1e-6f);
    }
}

TEST(KvQuaternion, RotationArc) {
    // The lengths differ within some pairs because only directions may matter. The two opposite
    // pairs cover both fallback axes: u along x takes z, while u = (0, 1, 0) takes (0, 0, -1).
    struct Case {
        KvVector3 from, to;
        KvQuaternion q;
    } cases[] = {
        {{2, 0, 0}, {3, 0, 0}, {0, 0, 0, 1}},
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1, 0}},  // pi about z
        {{0, 1, 0}, {0, -1, 0}, {0, 0, -1, 0}}, // pi about (0, u.z, -u.y)
        {{1, 0, 0}, {0, 4, 0}, {0, 0, 0.70710678f, 0.70710678f}},
    };
    for (const Case& c : cases) {
        const KvQuaternion q(c.from, c.to);
        ExpectQuatNear(q, c.q, 1e-6f);
        KvVector3 turned;
        q.RotateVector(turned, c.from);
        // Rotation keeps the length of `from`, which need not match that of `to`, so both are
        // brought to unit length before comparing.
        turned.Normalize();
        KvVector3 target = c.to;
        ExpectQuatVectorNear(turned, target.Normalize(), 1e-6f);
    }
}

TEST(KvQuaternion, RotateVectorDividesByTheSquaredNorm) {
    struct Case {
        KvQuaternion q;
        KvVector3 v, expected;
    } cases[] = {
        {{0, 0, 0, 2}, {1, -2, 3}, {1, -2, 3}},
        {{0, 0, 0, 1}, {1, -2, 3}, {1, -2, 3}},
        {{0, 0, 0.70710678f, 0.70710678f}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 3, 3}, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0, 0}, {0, 1, 1}, {0, -1, -1}},
        {{0, 0, 0, 0}, {4, 5, 6}, {4, 5, 6}}, // no rotation rather than NaN
    };
    for (const Case& c : cases) {
        KvVector3 out;
        EXPECT_EQ(&c.q.RotateVector(out, c.v), &out);
        ExpectQuatVectorNear(out, c.expected, 1e-6f);
        // The precomputed terms must give the same answer as the direct call, the zero quaternion
        // included.
        float terms[11];
        c.q.GetRotationTerms(terms);
        RotateVectorByTerms(out, c.v, terms);
        ExpectQuatVectorNear(out, c.expected, 1e-6f);
    }
}

TEST(KvQuaternion, RotationTermsInTheirOrder) {
    float t[11];
    KvQuaternion(1, 2, 3, 4).GetRotationTerms(t);
    // For (1, 2, 3, 4) the squared norm is 1 + 4 + 9 + 16 = 30. The three products with w come to
    // 24, 16 and 8, so swapping any two of them would fail.
    const float expected[11] = {1, 4, 9, 16, 4, 6, 12, 24, 16, 8, 1.0f / 30};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(t[i], expected[i]) << "term " << i;
    }
}

TEST(KvQuaternion, ProductRotatesByTheRightFactorFirst) {
    const KvQuaternion a({0, 0, 1}, kHalfPi); // x -> y
    const KvQuaternion b({1, 0, 0}, kHalfPi); // y -> z
    KvQuaternion ba;
    QuaternionMultiply(ba, b, a); // a first, then b
    KvVector3 v;
    // x goes to y under a, then to z under b. In the other order b would leave x alone and a would
    // end at y, so the result tells the two orders apart.
    ba.RotateVector(v, kVector3UnitX);
    ExpectQuatVectorNear(v, kVector3UnitZ, 1e-6f);
    KvQuaternion inPlace = b;
    inPlace.MultiplyInPlace(a);
    ExpectQuatNear(inPlace, ba, 0.0f);
    KvQuaternion aliased = a;
    // Here the output is also the right factor; MultiplyInPlace above covers the left one. The
    // zero tolerance holds because the arithmetic is identical.
    QuaternionMultiply(aliased, b, aliased);
    ExpectQuatNear(aliased, ba, 0.0f);
    // The Hamilton product's units: i j = k.
    KvQuaternion k;
    // The sign matters as well: j i would give -k.
    QuaternionMultiply(k, {1, 0, 0, 0}, {0, 1, 0, 0});
    ExpectQuatNear(k, {0, 0, 1, 0}, 0.0f);
}

TEST(KvQuaternion, FromMatrixRecoversTheRotationIncludingHalfTurns) {
    // The identity and the 0.3 turn have a positive trace. The others have a negative one, and the
    // half turns about x, y and z make each diagonal element the largest in turn.
    const KvQuaternion cases[] = {
        {0, 0, 0, 1},
        KvQuaternion({1, 0, 0}, kPi),
        KvQuaternion({0, 1, 0}, kPi),
        KvQuaternion({0, 0, 1}, kPi),
        KvQuaternion({1, 1, 0}, kPi),
        KvQuaternion({1, -2, 0.5f}, 2.5f),
        KvQuaternion({0, 0, 1}, -3.0f),
        KvQuaternion({-1, 0, 1}, 0.3f),
    };
    for (const KvQuaternion& q : cases) {
        KvMatrix33 m;
        m.SetFromQuaternion(q);
        KvQuaternion back;
        back.SetFromMatrix(m);
        // The -3.0 turn about z has a negative z component, but SetFromMatrix returns a positive
        // one, so the signs may differ.
        ExpectSameRotation(back, q, 1e-5f);
    }
}

TEST(QuaternionInterpolation, SlerpAndLerp) {
    const KvQuaternion a(0, 0, 0, 1);
    const KvQuaternion b({0, 0, 1}, kHalfPi);
    const KvQuaternion negA(0, 0, 0, -1);
    KvQuaternion out;
    // The middle row halves a quarter turn, giving 45 degrees about z. The negA rows have a
    // negative dot product with b and must follow the same arc as a.
    struct Case {
        KvQuaternion from;
        float t;
        KvQuaternion expected;
    } cases[] = {
        {a, 0.0f, a},    {a, 1.0f, b}, {a, 0.5f, KvQuaternion({0, 0, 1}, kPi / 4)},
        {negA, 0.0f, a}, // the shorter arc: a is negated
        {negA, 1.0f, b},
    };
    for (const Case& c : cases) {
        QuaternionSlerp(out, c.from, b, c.t);
        ExpectQuatNear(out, c.expected, 1e-6f);
    }
    // Equal ends use the linear weights: (1 - t) b + t b, not renormalised.
    const KvQuaternion twice(0, 0, 0, 2);
    // The dot product is 4, so 1 - 4 falls under the linear limit and w = 0.75 * 2 + 0.25 * 2 = 2.
    QuaternionSlerp(out, twice, twice, 0.25f);
    ExpectQuatNear(out, twice, 0.0f);

    QuaternionLerp(out, a, b, 0.5f);
    // z = 0.7071 / 2 and w = (1 + 0.7071) / 2; the length is about 0.924, which shows that nothing
    // renormalises it.
    ExpectQuatNear(out, {0, 0, 0.35355339f, 0.85355339f}, 1e-6f);
    QuaternionLerp(out, negA, b, 0.0f);
    ExpectQuatNear(out, a, 0.0f);
}

TEST(KvQuaternion, BinaryFormIsFourFloatsWLast) {
    KvBinaryWriter out;
    // Four different values, so a swapped pair or a w written first would show.
    WriteFloat4(out, KvQuaternion(1, 2, 3, 4));
    EXPECT_EQ(out.Bytes(), TsBytes().F32(1).F32(2).F32(3).F32(4).Bytes());
    KvBinaryReader in(out.Data(), out.Size());
    KvQuaternion q;
    ReadFloat4(in, q);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(q, KvQuaternion(1, 2, 3, 4));
}
