/*
 * Implements the 3x3 matrix operations for row vectors: building a rotation from a quaternion,
 * composing, inverting by adjoint, repairing drift and binary input and output. Rotations flow
 * from an axis and angle through a quaternion into a matrix, then through Matrix33Multiply.
 * Products and adjoints are built in a local before being stored, so a matrix can be its own
 * output.
 */
#include "foundation/maths/matrix33.h"

#include "foundation/maths/quaternion.h"

#include <utility>

KvMatrix33& KvMatrix33::Set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                            float m8) {
    const float values[9] = {m0, m1, m2, m3, m4, m5, m6, m7, m8};
    return Copy(values);
}

KvMatrix33& KvMatrix33::SetIdentity() {
    return Set(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

KvMatrix33& KvMatrix33::Copy(const float* nine) {
    for (int i = 0; i < 9; ++i) {
        m[i] = nine[i];
    }
    return *this;
}

KvMatrix33& KvMatrix33::Transpose() {
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
    return *this;
}

float KvMatrix33::Determinant() const {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Dividing the result by Determinant() gives the inverse, provided that determinant is not zero.
KvMatrix33& KvMatrix33::GetAdjoint(KvMatrix33& out) const {
    const KvMatrix33 a(m[4] * m[8] - m[5] * m[7], -(m[1] * m[8] - m[2] * m[7]), m[1] * m[5] - m[2] * m[4],
                       -(m[3] * m[8] - m[5] * m[6]), m[0] * m[8] - m[2] * m[6], -(m[0] * m[5] - m[2] * m[3]),
                       m[3] * m[7] - m[4] * m[6], -(m[0] * m[7] - m[1] * m[6]), m[0] * m[4] - m[1] * m[3]);
    out = a;
    return out;
}

KvMatrix33& KvMatrix33::SetFromQuaternion(const KvQuaternion& q) {
    const float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // A zero quaternion describes no rotation; 2 / 0 would fill the matrix with NaN.
    if (norm == 0.0f) {
        return SetIdentity();
    }
    // Dividing by the squared length cancels the scale of q. For (0, 0, 1, 1), norm is 2 and s is
    // 1, so zz = wz = 1 and row 0 becomes (0, 1, 0): x turns onto y.
    const float s = 2.0f / norm;
    const float xx = q.x * q.x * s, yy = q.y * q.y * s, zz = q.z * q.z * s;
    const float xy = q.x * q.y * s, xz = q.x * q.z * s, yz = q.y * q.z * s;
    const float wx = q.w * q.x * s, wy = q.w * q.y * s, wz = q.w * q.z * s;
    return Set(1.0f - (yy + zz), xy + wz, xz - wy, //
               xy - wz, 1.0f - (xx + zz), yz + wx, //
               xz + wy, yz - wx, 1.0f - (xx + yy));
}

KvMatrix33& KvMatrix33::RotateAxisAngle(const KvVector3& axis, float angle) {
    KvMatrix33 r;
    r.SetFromQuaternion(KvQuaternion(axis, angle));
    return Matrix33Multiply(*this, *this, r);
}

// The old column 2 is never read: it is rebuilt as c0 x c1, so the result is right-handed even if
// the input was mirrored. Column 1 is then bent into the plane square to c0 and c2. Columns 0 and
// 1 must not be zero or parallel, or there is no direction to build from.
KvMatrix33& KvMatrix33::Orthonormalize() {
    KvVector3 c0 = Column(0);
    c0 *= FastInvSqrt(c0.LengthSquared());
    KvVector3 c2 = KvVector3::Cross(c0, Column(1));
    c2 *= FastInvSqrt(c2.LengthSquared());
    KvVector3 c1 = KvVector3::Cross(c2, c0);
    c1 *= FastInvSqrt(c1.LengthSquared());
    SetColumn(0, c0);
    SetColumn(1, c1);
    SetColumn(2, c2);
    return *this;
}

KvMatrix33& Matrix33Multiply(KvMatrix33& out, const KvMatrix33& a, const KvMatrix33& b) {
    KvMatrix33 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
        }
    }
    out = r;
    return out;
}

// No read is checked here; the caller has to ask the reader afterwards whether it failed.
KvBinaryReader& ReadMatrix33(KvBinaryReader& in, KvMatrix33& mat) {
    for (float& f : mat.m) {
        f = in.ReadF32();
    }
    return in;
}

KvBinaryWriter& WriteMatrix33(KvBinaryWriter& out, const KvMatrix33& mat) {
    for (float f : mat.m) {
        out.WriteF32(f);
    }
    return out;
}
