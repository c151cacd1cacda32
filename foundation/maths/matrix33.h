#pragma once

#include "foundation/maths/vector.h"

struct KvQuaternion;

// 3x3 matrix stored row by row. Points are row vectors: v' = v x M, and A x B applies A first.
// A rotation built from a quaternion holds in row i the image of axis i.
struct KvMatrix33 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    KvMatrix33() = default;
    KvMatrix33(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8} {}

    float& operator()(int row, int col) { return m[row * 3 + col]; }
    float operator()(int row, int col) const { return m[row * 3 + col]; }

    KvMatrix33& Set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8);
    KvMatrix33& SetIdentity();
    KvMatrix33& Copy(const float* nine);
    KvMatrix33& Transpose();
    // Cofactor expansion along row 0.
    float Determinant() const;
    // The transposed cofactor matrix: adj(M) x M = det(M) x I. Divides by nothing.
    KvMatrix33& GetAdjoint(KvMatrix33& out) const;
    // The rotation of q in the row convention; q need not be unit length.
    KvMatrix33& SetFromQuaternion(const KvQuaternion& q);
    // M = M x R, with R the rotation by `angle` about `axis`.
    KvMatrix33& RotateAxisAngle(const KvVector3& axis, float angle);
    // Re-orthonormalises the columns, keeping the direction of column 0.
    KvMatrix33& Orthonormalize();

    KvVector3 Column(int j) const { return {m[j], m[j + 3], m[j + 6]}; }
    void SetColumn(int j, const KvVector3& c) {
        m[j] = c.x;
        m[j + 3] = c.y;
        m[j + 6] = c.z;
    }
    KvVector3 Row(int i) const { return {m[3 * i], m[3 * i + 1], m[3 * i + 2]}; }
};

// A x B; the output may be one of the inputs.
KvMatrix33& Matrix33Multiply(KvMatrix33& out, const KvMatrix33& a, const KvMatrix33& b);

// M x v: component i is row i . v (the inverse rotation for a rotation matrix).
inline KvVector3& Matrix33TimesVector3(KvVector3& out, const KvMatrix33& mat, const KvVector3& v) {
    const float* m = mat.m;
    const KvVector3 r(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                      m[6] * v.x + m[7] * v.y + m[8] * v.z);
    out = r;
    return out;
}

// v x M: component i is column i . v.
inline KvVector3& Vector3TimesMatrix33(KvVector3& out, const KvVector3& v, const KvMatrix33& mat) {
    const float* m = mat.m;
    const KvVector3 r(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                      m[2] * v.x + m[5] * v.y + m[8] * v.z);
    out = r;
    return out;
}

// The 9 floats in order, 36 bytes.
KvBinaryReader& ReadMatrix33(KvBinaryReader& in, KvMatrix33& mat);
KvBinaryWriter& WriteMatrix33(KvBinaryWriter& out, const KvMatrix33& mat);
