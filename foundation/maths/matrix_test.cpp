/*
 * Checks the three matrix types against hand-worked cases: the row-vector convention, order of
 * composition, aliasing of outputs, adjoints, scale removal and the binary layout. Most expected
 * values come from quarter turns or small integers, which lets many comparisons use a tolerance of
 * zero. Quaternion rotations are compared with a small tolerance because their components are
 * rounded.
 */
#include "foundation/maths/matrix33.h"
#include "foundation/maths/matrix43.h"
#include "foundation/maths/matrix44.h"
#include "foundation/maths/quaternion.h"

#include <gtest/gtest.h>

#include "testsupport/foundation/byte_builder.h"

namespace {
void ExpectVectorNear(const KvVector3& a, const KvVector3& b, float tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}
void ExpectMatrix33Near(const KvMatrix33& a, const KvMatrix33& b, float tol) {
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
    }
}
// A quaternion holds the sine and cosine of half the angle; for 90 degrees both are 0.70710678.
const KvQuaternion kQuarterTurnZ(0, 0, 0.70710678f, 0.70710678f);
const KvQuaternion kQuarterTurnX(0.70710678f, 0, 0, 0.70710678f);
} // namespace

TEST(KvMatrix33, QuaternionRowsHoldTheImagesOfTheAxes) {
    KvMatrix33 m;
    m.SetFromQuaternion(kQuarterTurnZ);
    ExpectMatrix33Near(m, KvMatrix33(0, 1, 0, -1, 0, 0, 0, 0, 1), 1e-6f);
    KvVector3 v;
    Vector3TimesMatrix33(v, kVector3UnitX, m); // rotates x onto y
    ExpectVectorNear(v, kVector3UnitY, 1e-6f);
    Matrix33TimesVector3(v, m, kVector3UnitX); // the inverse rotation takes x onto -y
    ExpectVectorNear(v, -kVector3UnitY, 1e-6f);
    // The scale of q cancels, and a zero quaternion gives the identity rather than NaN.
    KvMatrix33 scaled;
    scaled.SetFromQuaternion({0, 0, 3 * 0.70710678f, 3 * 0.70710678f});
    ExpectMatrix33Near(scaled, m, 1e-6f);
    // Starting from nines shows that the identity is written by the call and is not left over from
    // the default constructor.
    KvMatrix33 zero(9, 9, 9, 9, 9, 9, 9, 9, 9);
    zero.SetFromQuaternion({0, 0, 0, 0});
    ExpectMatrix33Near(zero, KvMatrix33(), 0.0f);
}

TEST(KvMatrix33, ProductAppliesTheLeftFactorFirst) {
    KvMatrix33 a, b, ab;
    a.SetFromQuaternion(kQuarterTurnZ);
    b.SetFromQuaternion(kQuarterTurnX);
    Matrix33Multiply(ab, a, b);
    KvVector3 once, twice, both;
    Vector3TimesMatrix33(once, kVector3UnitX, a);  // x -> y
    Vector3TimesMatrix33(twice, once, b);          // y -> z
    Vector3TimesMatrix33(both, kVector3UnitX, ab); // x -> z
    ExpectVectorNear(twice, kVector3UnitZ, 1e-6f);
    ExpectVectorNear(both, twice, 1e-6f);
    // The output may alias an input.
    KvMatrix33 inPlace = a;
    // Had the product been written element by element into its own left factor, later elements
    // would read values already overwritten.
    Matrix33Multiply(inPlace, inPlace, b);
    ExpectMatrix33Near(inPlace, ab, 0.0f);
    // RotateAxisAngle appends the rotation.
    KvMatrix33 r = a;
    // The axis has length 2, so this also expects the axis length not to affect the rotation.
    r.RotateAxisAngle({2, 0, 0}, kHalfPi);
    ExpectMatrix33Near(r, ab, 1e-6f);
}

TEST(KvMatrix33, DeterminantAdjointAndTranspose) {
    struct Case {
        KvMatrix33 m;
        float det;
    } cases[] = {
        {KvMatrix33(), 1.0f},
        {KvMatrix33(2, 0, 0, 0, 3, 0, 0, 0, 4), 24.0f},
        {KvMatrix33(1, 2, 3, 4, 5, 6, 7, 8, 10), -3.0f},
        {KvMatrix33(1, 2, 3, 2, 4, 6, 0, 1, 1), 0.0f}, // singular: the adjoint still exists
        {KvMatrix33(0, 1, 0, 1, 0, 0, 0, 0, 1), -1.0f},
    };
    for (const Case& c : cases) {
        // Small integers make every product exact in float, so equality is fair: the third case is
        // 1 x 2 - 2 x (-2) + 3 x (-3) = -3.
        EXPECT_EQ(c.m.Determinant(), c.det);
        KvMatrix33 adj, product;
        EXPECT_EQ(&c.m.GetAdjoint(adj), &adj);
        // The product must be det x I, so for the singular case it must be all zeros.
        Matrix33Multiply(product, adj, c.m);
        ExpectMatrix33Near(product, KvMatrix33(c.det, 0, 0, 0, c.det, 0, 0, 0, c.det), 1e-5f);
    }
    KvMatrix33 t(1, 2, 3, 4, 5, 6, 7, 8, 9);
    t.Transpose();
    ExpectMatrix33Near(t, KvMatrix33(1, 4, 7, 2, 5, 8, 3, 6, 9), 0.0f);
    KvMatrix33 s;
    const float nine[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    s.Copy(nine);
    ExpectMatrix33Near(s, KvMatrix33(9, 8, 7, 6, 5, 4, 3, 2, 1), 0.0f);
    ExpectMatrix33Near(s.SetIdentity(), KvMatrix33(), 0.0f);
}

TEST(KvMatrix33, OrthonormalizeRepairsADriftedRotation) {
    KvMatrix33 m;
    m.SetFromQuaternion(KvQuaternion({1, 2, 3}, 0.7f));
    const KvVector3 c0 = m.Column(0);
    // A uniform factor changes lengths but no directions. The two nudges that follow touch only
    // columns 1 and 2, so column 0 can still be compared with the c0 saved above.
    for (float& f : m.m) {
        f *= 1.01f;
    }
    m(0, 1) += 0.02f;
    m(2, 2) -= 0.015f;
    m.Orthonormalize();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(KvVector3::Dot(m.Column(i), m.Column(j)), i == j ? 1.0f : 0.0f, 1e-6f);
        }
    }
    // The columns being orthonormal would also allow -1; +1 rules out a mirrored result.
    EXPECT_NEAR(m.Determinant(), 1.0f, 1e-6f);
    ExpectVectorNear(m.Column(0), c0, 1e-6f, "column 0 keeps its direction");
}

TEST(KvMatrix43, PlacementScaleAndAdjoint) {
    KvMatrix43 m;
    m.Set(0, 2, 0, -2, 0, 0, 0, 0, 2, 5, 6, 7); // quarter turn about z, scale 2, then move
    KvVector3 p;
    // Row 0 plus the translation: (0, 2, 0) + (5, 6, 7).
    ExpectVectorNear(m.TransformPoint(p, {1, 0, 0}), {5, 8, 7}, 0.0f);
    ExpectVectorNear(m.GetTranslation(p), {5, 6, 7}, 0.0f);
    ExpectVectorNear(m.GetScale(p), {2, 2, 2}, 1e-6f);

    // Scaled by 2 on every axis, the adjoint is det(R) = 8 times the inverse, i.e. 4 times the
    // inverse of the scale.
    KvMatrix43 adj;
    m.GetAdjoint(adj);
    KvVector3 q, back;
    // The point maps to (8, 7, 13), and the adjoint brings it back as (4, -12, 24), eight times
    // the start.
    m.TransformPoint(q, {0.5f, -1.5f, 3});
    adj.TransformPoint(back, q);
    ExpectVectorNear(back, KvVector3(0.5f, -1.5f, 3) * 8.0f, 1e-5f);

    KvMatrix43 scaled = m;
    scaled.ScaleColumns({1, 0.5f, 3});
    // The translation is scaled as well: (5, 8, 7) becomes (5, 8 x 0.5, 7 x 3).
    ExpectVectorNear(scaled.TransformPoint(p, {1, 0, 0}), {5, 4, 21}, 0.0f);
    scaled.RemoveScale();
    ExpectVectorNear(scaled.GetScale(p), {1, 1, 1}, 1e-6f);

    m.ClearTranslation();
    ExpectVectorNear(m.GetTranslation(p), {0, 0, 0}, 0.0f);
    ExpectVectorNear(m.SetIdentity().TransformPoint(p, {1, 2, 3}), {1, 2, 3}, 0.0f);
}

TEST(KvMatrix43, RemoveScaleLeavesACollapsedAxisFinite) {
    KvMatrix43 m;
    // Columns 0 and 2 have lengths 2 and 4, so their translations become 0.5 and 0.75, while
    // column 1 is skipped.
    m.Set(2, 0, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3); // the y axis collapsed to nothing
    m.RemoveScale();
    for (float f : m.m) {
        EXPECT_TRUE(std::isfinite(f));
    }
    KvVector3 s;
    ExpectVectorNear(m.GetScale(s), {1, 0, 1}, 1e-6f);
    EXPECT_EQ(m.m[10], 2.0f); // the collapsed column's translation is kept
}

TEST(KvMatrix44, TransformPointIgnoresTheProjectiveColumn) {
    KvMatrix44 m;
    // The fourth column holds 7, 8, 9 and 40, so a point transform that used it or divided by it
    // would miss the expected values.
    const float values[16] = {1, 0, 0, 7, 0, 2, 0, 8, 0, 0, 3, 9, 10, 20, 30, 40};
    std::copy(values, values + 16, m.m);
    KvVector3 p;
    ExpectVectorNear(m.TransformPoint(p, {1, 1, 1}), {11, 22, 33}, 0.0f);
    ExpectVectorNear(TransformPointByMatrix44(p, {0, 0, 0}, m), {10, 20, 30}, 0.0f);
    float v[4] = {1, 1, 1, 1};
    // The vector is both input and output. Unlike the point transform, each component is a row
    // sum: 1 + 0 + 0 + 7 = 8, and the last is 10 + 20 + 30 + 40 = 100.
    Matrix44TimesVector4(v, m, v);
    EXPECT_EQ(v[0], 8.0f);
    EXPECT_EQ(v[1], 10.0f);
    EXPECT_EQ(v[2], 12.0f);
    EXPECT_EQ(v[3], 100.0f);
}

TEST(MatrixBinaryForms, FloatsRowByRow) {
    KvMatrix33 m33(1, 2, 3, 4, 5, 6, 7, 8, 9);
    KvMatrix43 m43;
    m43.Set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    KvMatrix44 m44;
    for (int i = 0; i < 16; ++i) {
        // Element 0 becomes -0.0, which equals 0.0 as a number but not in bytes, so the byte
        // comparisons below also check that the sign of zero survives.
        m44.m[i] = -static_cast<float>(i);
    }
    KvBinaryWriter out;
    // The innermost call runs first, so the order in the stream is 3x3, 4x3, 4x4; the nested reads
    // below follow the same order.
    WriteMatrix44(WriteMatrix43(WriteMatrix33(out, m33), m43), m44);
    TsBytes expected;
    for (int i = 1; i <= 9; ++i) {
        expected.F32(static_cast<float>(i));
    }
    for (int i = 1; i <= 12; ++i) {
        expected.F32(static_cast<float>(i));
    }
    for (int i = 0; i < 16; ++i) {
        expected.F32(-static_cast<float>(i));
    }
    ASSERT_EQ(out.Size(), 36u + 48u + 64u);
    ASSERT_EQ(out.Bytes(), expected.Bytes()) << TsHex(out.Bytes());

    KvBinaryReader in(out.Data(), out.Size());
    KvMatrix33 r33;
    KvMatrix43 r43;
    KvMatrix44 r44;
    ReadMatrix44(ReadMatrix43(ReadMatrix33(in, r33), r43), r44);
    // AtEnd confirms that the reads consumed exactly the 148 bytes written.
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(std::memcmp(r33.m, m33.m, sizeof r33.m), 0);
    EXPECT_EQ(std::memcmp(r43.m, m43.m, sizeof r43.m), 0);
    EXPECT_EQ(std::memcmp(r44.m, m44.m, sizeof r44.m), 0);

    // One byte short of a 4x3 matrix: eleven floats fit in 44 bytes and the twelfth finds only
    // three, so the reader must report failure.
    KvBinaryReader shortIn(out.Data(), 47);
    ReadMatrix43(shortIn, r43);
    EXPECT_TRUE(shortIn.Failed());
}
