#pragma once

#include "foundation/maths/vector.h"

// 4x4 matrix stored row by row; a placement's translation is in row 3.
struct KvMatrix44 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // p.x row 0 + p.y row 1 + p.z row 2 + row 3, first three components; the fourth column is
    // ignored and nothing is divided.
    KvVector3& TransformPoint(KvVector3& out, const KvVector3& p) const {
        const KvVector3 r(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                          p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
        out = r;
        return out;
    }
};

inline KvVector3& TransformPointByMatrix44(KvVector3& out, const KvVector3& p, const KvMatrix44& mat) {
    return mat.TransformPoint(out, p);
}

// M x v for a four-float v: component i is row i . v. The output may be the input.
float* Matrix44TimesVector4(float* out, const KvMatrix44& mat, const float* v);

// The 16 floats in order, 64 bytes.
KvBinaryReader& ReadMatrix44(KvBinaryReader& in, KvMatrix44& mat);
KvBinaryWriter& WriteMatrix44(KvBinaryWriter& out, const KvMatrix44& mat);
