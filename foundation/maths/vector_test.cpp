/*
 * Checks vector arithmetic, the fast-root length and normalisation, and the binary and text forms.
 * Most cases use small integers and simple fractions that floats hold exactly, so they compare
 * with equality; only the root results get a tolerance. The binary tests compare bit patterns,
 * because equality cannot tell -0 from 0 or match a NaN.
 */
#include "foundation/maths/vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "testsupport/foundation/byte_builder.h"

namespace {
// Copying the bytes is the defined way to reinterpret a float's bits; a pointer cast would break
// the aliasing rules.
float VectorFloatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
uint32_t VectorBitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
} // namespace

TEST(KvVector3, ProductsFollowTheRightHandedFrame) {
    struct Case {
        KvVector3 a, b, cross;
        float dot;
    } cases[] = {
        {kVector3UnitX, kVector3UnitY, kVector3UnitZ, 0.0f},
        {kVector3UnitY, kVector3UnitX, -kVector3UnitZ, 0.0f},
        {kVector3UnitY, kVector3UnitZ, kVector3UnitX, 0.0f},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}, 32.0f},
        {{2, 0, 0}, {-3, 0, 0}, {0, 0, 0}, -6.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KvVector3::Cross(c.a, c.b), c.cross);
        KvVector3 out;
        // Comparing addresses proves that the returned reference is `out` itself and not a copy.
        EXPECT_EQ(&CrossVector3(out, c.a, c.b), &out);
        EXPECT_EQ(out, c.cross);
        EXPECT_EQ(KvVector3::Dot(c.a, c.b), c.dot);
    }
    // The triple product is the determinant of its three rows.
    EXPECT_EQ(TripleProduct(kVector3UnitX, kVector3UnitY, kVector3UnitZ), 1.0f);
    // Swapping two rows flips the sign.
    EXPECT_EQ(TripleProduct(kVector3UnitY, kVector3UnitX, kVector3UnitZ), -1.0f);
    // The second row is twice the first, so the rows span no volume.
    EXPECT_EQ(TripleProduct({1, 2, 3}, {2, 4, 6}, {0, 1, 5}), 0.0f);
    EXPECT_EQ(TripleProduct({2, 0, 0}, {0, 3, 0}, {1, 1, 4}), 24.0f);
}

TEST(KvVector3, ArithmeticAndInPlaceForms) {
    KvVector3 v(1, -2, 4);
    EXPECT_EQ(KvVector3::Add(v, {1, 1, 1}), KvVector3(2, -1, 5));
    EXPECT_EQ(KvVector3::Subtract(v, {1, 1, 1}), KvVector3(0, -3, 3));
    EXPECT_EQ(KvVector3::Scale(-0.5f, v), KvVector3(-0.5f, 1, -2));
    EXPECT_EQ(v.Negated(), KvVector3(-1, 2, -4));
    EXPECT_EQ(v.LengthSquared(), 21.0f);
    EXPECT_EQ(DistanceSquaredVector3(v, {1, 0, 0}), 20.0f);
    EXPECT_EQ(DivideVector3(v, 4.0f), KvVector3(0.25f, -0.5f, 1));
    // From here on v itself changes and each check builds on the last: (1, -2, 4) becomes (2, 0,
    // 4), then halves to (1, 0, 2).
    EXPECT_EQ(&v.AddInPlace({1, 2, 0}), &v);
    EXPECT_EQ(v, KvVector3(2, 0, 4));
    EXPECT_EQ(v.DivideInPlace(2.0f), KvVector3(1, 0, 2));
    EXPECT_EQ(v.Set(7, 8, 9), KvVector3(7, 8, 9));
    // Division by zero gives infinities, not a trap.
    const KvVector3 inf = DivideVector3({1, -1, 2}, 0.0f);
    // Each infinity takes the sign of its component.
    EXPECT_TRUE(std::isinf(inf.x) && std::isinf(inf.y) && inf.x > 0 && inf.y < 0);
}

TEST(KvVector3, TheOutFormsWriteTheirResultEvenOverAnOperand) {
    const KvVector3 a(1, -2, 4);
    const KvVector3 b(0.5f, 3, -1);
    // Starts with values that no result contains, so a component left unwritten would be noticed.
    KvVector3 out(9, 9, 9);
    KvVector3::Add(out, a, b);
    EXPECT_EQ(out, KvVector3(1.5f, 1, 3));
    KvVector3::Subtract(out, a, b);
    EXPECT_EQ(out, KvVector3(0.5f, -5, 5));
    KvVector3::Scale(out, 2.0f, a);
    EXPECT_EQ(out, KvVector3(2, -4, 8));
    // The operand read is the one before the write.
    KvVector3 v = a;
    KvVector3::Add(v, v, v);
    EXPECT_EQ(v, KvVector3(2, -4, 8));
    // b minus the current v of (2, -4, 8): 0.5 - 2, 3 + 4, -1 - 8.
    KvVector3::Subtract(v, b, v);
    EXPECT_EQ(v, KvVector3(-1.5f, 7, -9));
    KvVector3::Scale(v, -1.0f, v);
    EXPECT_EQ(v, KvVector3(1.5f, -7, 9));
}

TEST(KvVector3, LengthAndNormalizeUseTheFastRoots) {
    struct Case {
        KvVector3 v;
        KvVector3 unit;
        float length;
    } cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}, 5.0f},
        {{0, 0, -2}, {0, 0, -1}, 2.0f},
        // Its squared length is below the root's cutoff, yet it still normalises.
        {{1e-10f, 2e-10f, -2e-10f}, {1.0f / 3, 2.0f / 3, -2.0f / 3}, 0.0f},
        {{1e18f, -1e18f, 1e18f}, {0.57735027f, -0.57735027f, 0.57735027f}, 1.7320508e18f},
    };
    for (const Case& c : cases) {
        // The tolerance is relative, so it suits both 2 and 1.7e18. Where the expected length is 0
        // it is also 0, so the tiny vector must give exactly 0 even though its true length is
        // 3e-10.
        EXPECT_NEAR(c.v.Length(), c.length, c.length * 1e-5f);
        KvVector3 n = c.v;
        EXPECT_EQ(&n.Normalize(), &n);
        EXPECT_NEAR(n.x, c.unit.x, 1e-6f);
        EXPECT_NEAR(n.y, c.unit.y, 1e-6f);
        EXPECT_NEAR(n.z, c.unit.z, 1e-6f);
    }
    // A zero vector must come through unchanged, without a NaN from 0 times infinity.
    KvVector3 zero;
    EXPECT_EQ(zero.Normalize(), kVector3Zero);
    EXPECT_EQ(zero.Length(), 0.0f);
}

TEST(KvVector2, CrossSign) {
    struct Case {
        KvVector2 a, b;
        int sign;
    } cases[] = {
        {{1, 0}, {0, 1}, 1},   {{0, 1}, {1, 0}, -1}, {{2, 2}, {1, 1}, 0},
        {{2, 2}, {-1, -1}, 0}, {{0, 0}, {3, 1}, 0},
    };
    for (const Case& c : cases) {
        // Zero covers three situations here: same direction, opposite direction, and a zero
        // vector.
        EXPECT_EQ(c.a.CrossSign(c.b), c.sign) << c.a.x << "," << c.a.y << " x " << c.b.x << "," << c.b.y;
    }
}

TEST(VectorBinaryForm, LittleEndianFloatsInOrder) {
    // A NaN with extra bits set shows that floats pass through the stream bit for bit, without
    // being normalised.
    const float nanWithPayload = VectorFloatFromBits(0x7FC00123u);
    const KvVector3 v(1.0f, -0.0f, nanWithPayload);
    const float four[4] = {0.5f, -1.0f, 2.0f, 3.0f};
    KvBinaryWriter out;
    WriteVector3(out, v);
    // The inner call runs first and returns the writer, so v goes out a second time ahead of the
    // pair.
    WriteVector2(WriteVector3(out, v), {-2.0f, 8.0f});
    WriteFloat4(out, four);
    // The bits of 1, -0 (the sign bit alone) and the NaN.
    const TsBytes v3 = TsBytes().U32(0x3F800000u).U32(0x80000000u).U32(0x7FC00123u);
    const TsBytes expected =
        TsBytes().Append(v3).Append(v3).F32(-2.0f).F32(8.0f).F32(0.5f).F32(-1.0f).F32(2.0f).F32(3.0f);
    ASSERT_EQ(out.Bytes(), expected.Bytes()) << TsHex(out.Bytes());

    KvBinaryReader in(out.Data(), out.Size());
    KvVector3 a, b;
    KvVector2 c;
    float f[4] = {};
    // Evaluated from the inside out: a, then b, then c, matching the order of writing.
    ReadVector2(ReadVector3(ReadVector3(in, a), b), c);
    ReadFloat4(in, f);
    // AtEnd shows that all 48 bytes were used: 12 + 12 + 8 + 16.
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    for (const KvVector3& r : {a, b}) {
        EXPECT_EQ(VectorBitsOf(r.x), 0x3F800000u);
        EXPECT_EQ(VectorBitsOf(r.y), 0x80000000u);
        EXPECT_EQ(VectorBitsOf(r.z), 0x7FC00123u);
    }
    EXPECT_EQ(c, KvVector2(-2.0f, 8.0f));
    EXPECT_EQ(std::memcmp(f, four, sizeof f), 0);
}

TEST(VectorBinaryForm, ShortStreamFailsAndYieldsZeros) {
    // Ten bytes: two whole floats and only half of the third.
    const TsBytes bytes = TsBytes().F32(1.0f).F32(2.0f).U8(0).U8(0);
    KvBinaryReader in(bytes.Data(), bytes.Size());
    KvVector3 v(9, 9, 9);
    ReadVector3(in, v);
    EXPECT_TRUE(in.Failed());
    // The old 9 in z is replaced by 0, while the components read before the shortage keep their
    // values.
    EXPECT_EQ(v, KvVector3(1, 2, 0));
}

TEST(VectorTextForm, AngleBracketsAndDefaultFloatFormat) {
    struct Case {
        KvVector3 v;
        const char* text;
    } cases[] = {
        {{1, 0.5f, -2}, "<1, 0.5, -2>"},
        {{1.0f / 3, 1234567.0f, 0}, "<0.333333, 1.23457e+06, 0>"},
    };
    // The default format keeps six significant digits, so 1234567 turns into 1.23457e+06 and
    // trailing zeros are dropped.
    for (const Case& c : cases) {
        std::ostringstream os;
        EXPECT_EQ(&PrintVector3(os, c.v), &os);
        EXPECT_EQ(os.str(), c.text);
        std::ostringstream viaOperator;
        viaOperator << c.v;
        EXPECT_EQ(viaOperator.str(), c.text);
    }
}
