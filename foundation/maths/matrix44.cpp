/*
 * Multiplies a 4x4 matrix by a four-float column vector and moves the matrix to and from binary
 * form.
 */
#include "foundation/maths/matrix44.h"

float* Matrix44TimesVector4(float* out, const KvMatrix44& mat, const float* v) {
    const float* m = mat.m;
    // Every row needs all of v, so writing straight to out would spoil later rows when out and v
    // are the same array.
    float r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2] + m[4 * i + 3] * v[3];
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = r[i];
    }
    return out;
}

KvBinaryReader& ReadMatrix44(KvBinaryReader& in, KvMatrix44& mat) {
    for (float& f : mat.m) {
        f = in.ReadF32();
    }
    return in;
}

KvBinaryWriter& WriteMatrix44(KvBinaryWriter& out, const KvMatrix44& mat) {
    for (float f : mat.m) {
        out.WriteF32(f);
    }
    return out;
}
