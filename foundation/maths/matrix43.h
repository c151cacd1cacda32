#pragma once

#include "foundation/maths/matrix33.h"

// Affine 4x3 matrix: rows 0 to 2 the linear part, row 3 (elements 9 to 11) the translation.
// p' = p.x row 0 + p.y row 1 + p.z row 2 + t.
struct KvMatrix43 {
    float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    KvMatrix43() = default;

    KvMatrix43& Set(const float* twelve);
    KvMatrix43& Set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                    float m9, float m10, float m11);
    KvMatrix43& SetIdentity();

    KvVector3& TransformPoint(KvVector3& out, const KvVector3& p) const {
        const KvVector3 r(p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9],
                          p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                          p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]);
        out = r;
        return out;
    }
    KvVector3& GetTranslation(KvVector3& out) const {
        out.Set(m[9], m[10], m[11]);
        return out;
    }
    KvMatrix43& ClearTranslation() {
        m[9] = m[10] = m[11] = 0.0f;
        return *this;
    }
    // Component j is the length of column j of the linear part.
    KvVector3& GetScale(KvVector3& out) const;
    // M = M x diag(s): column j of all four rows, translation included, times s_j.
    KvMatrix43& ScaleColumns(const KvVector3& s);
    // Divides each column by its scale; a column of zero length is left as it is.
    KvMatrix43& RemoveScale();
    // Linear part adj(R), translation -t x adj(R): det(R) times the inverse. Divides by nothing:
    // a caller wanting the inverse divides by the determinant of the linear part.
    KvMatrix43& GetAdjoint(KvMatrix43& out) const;

    KvMatrix33 Linear() const { return KvMatrix33(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]); }
};

// The 12 floats in order, 48 bytes.
KvBinaryReader& ReadMatrix43(KvBinaryReader& in, KvMatrix43& mat);
KvBinaryWriter& WriteMatrix43(KvBinaryWriter& out, const KvMatrix43& mat);
