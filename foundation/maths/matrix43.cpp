/*
 * Implements the affine 4x3 matrix: setting, measuring and removing column scale, the adjoint and
 * binary input and output. ScaleColumns and RemoveScale act on all four rows, so the translation
 * is scaled along with the linear part.
 */
#include "foundation/maths/matrix43.h"

KvMatrix43& KvMatrix43::Set(const float* twelve) {
    for (int i = 0; i < 12; ++i) {
        m[i] = twelve[i];
    }
    return *this;
}

KvMatrix43& KvMatrix43::Set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                            float m8, float m9, float m10, float m11) {
    const float values[12] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11};
    return Set(values);
}

KvMatrix43& KvMatrix43::SetIdentity() {
    return Set(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
}

KvVector3& KvMatrix43::GetScale(KvVector3& out) const {
    // FastSqrt returns 0 for a squared length below 2^-46, so a column shorter than 2^-23 (about
    // 1.2e-7) reports scale 0 and RemoveScale skips it. Lengths carry no sign, so a mirrored axis
    // stays mirrored.
    out.Set(FastSqrt(m[0] * m[0] + m[3] * m[3] + m[6] * m[6]),
            FastSqrt(m[1] * m[1] + m[4] * m[4] + m[7] * m[7]),
            FastSqrt(m[2] * m[2] + m[5] * m[5] + m[8] * m[8]));
    return out;
}

KvMatrix43& KvMatrix43::ScaleColumns(const KvVector3& s) {
    const float scale[3] = {s.x, s.y, s.z};
    for (int row = 0; row < 4; ++row) {
        for (int j = 0; j < 3; ++j) {
            m[row * 3 + j] *= scale[j];
        }
    }
    return *this;
}

KvMatrix43& KvMatrix43::RemoveScale() {
    KvVector3 s;
    GetScale(s);
    const float scale[3] = {s.x, s.y, s.z};
    for (int j = 0; j < 3; ++j) {
        // A collapsed axis has no direction to keep; dividing by 0 would spread NaN.
        if (scale[j] == 0.0f) {
            continue;
        }
        for (int row = 0; row < 4; ++row) {
            m[row * 3 + j] /= scale[j];
        }
    }
    return *this;
}

KvMatrix43& KvMatrix43::GetAdjoint(KvMatrix43& out) const {
    KvMatrix33 adj;
    Linear().GetAdjoint(adj);
    KvVector3 t;
    // From p' = p x R + t follows p' x adj(R) - t x adj(R) = det(R) x p, hence the negated
    // translation below. Both parts are computed before out is written, so out may be this matrix.
    Vector3TimesMatrix33(t, KvVector3(m[9], m[10], m[11]), adj);
    const float* a = adj.m;
    out.Set(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], -t.x, -t.y, -t.z);
    return out;
}

KvBinaryReader& ReadMatrix43(KvBinaryReader& in, KvMatrix43& mat) {
    for (float& f : mat.m) {
        f = in.ReadF32();
    }
    return in;
}

KvBinaryWriter& WriteMatrix43(KvBinaryWriter& out, const KvMatrix43& mat) {
    for (float f : mat.m) {
        out.WriteF32(f);
    }
    return out;
}
