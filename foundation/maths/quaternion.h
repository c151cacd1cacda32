#pragma once

#include "foundation/maths/matrix33.h"

// {x, y, z, w}, w last; the identity is (0, 0, 0, 1). Quaternions need not be unit length:
// everything that rotates divides by |q|^2.
struct KvQuaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    KvQuaternion() = default;
    KvQuaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    KvQuaternion(const KvVector3& axis, float angle) { SetAxisAngle(axis, angle); }
    KvQuaternion(const KvVector3& from, const KvVector3& to) { SetRotationArc(from, to); }

    // The rotation by `angle` about `axis` (any length); the identity for an axis of at most 1e-6.
    KvQuaternion& SetAxisAngle(const KvVector3& axis, float angle);
    // The shortest rotation taking the direction of `from` onto that of `to`.
    KvQuaternion& SetRotationArc(const KvVector3& from, const KvVector3& to);
    // From a rotation matrix in the row convention.
    KvQuaternion& SetFromMatrix(const KvMatrix33& mat);

    // q v q* / |q|^2, the same rotation as v x SetFromQuaternion(q). A zero quaternion leaves v.
    KvVector3& RotateVector(KvVector3& out, const KvVector3& v) const;
    // xx, yy, zz, ww, 2xy, 2xz, 2yz, 2zw, 2wy, 2xw, 1/|q|^2: for turning many vectors by one q.
    float* GetRotationTerms(float* terms) const;
    // this = this x b.
    KvQuaternion& MultiplyInPlace(const KvQuaternion& b);

    KvQuaternion Conjugate() const { return {-x, -y, -z, w}; }
    static float Dot(const KvQuaternion& a, const KvQuaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    bool operator==(const KvQuaternion& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
};

// The same rotation as KvQuaternion::RotateVector, from the terms of GetRotationTerms.
KvVector3& RotateVectorByTerms(KvVector3& out, const KvVector3& v, const float* terms);
// The Hamilton product a x b: rotates by b first, then by a. The output may be an input.
KvQuaternion& QuaternionMultiply(KvQuaternion& out, const KvQuaternion& a, const KvQuaternion& b);
// Spherical interpolation along the shorter arc, not renormalised.
KvQuaternion& QuaternionSlerp(KvQuaternion& out, const KvQuaternion& a, const KvQuaternion& b, float t);

// The arc between two fixed rotations, its angle worked out once: a run of in-betweens on one arc
// pays for two sines each instead of an arc cosine and three sines. Gives the same bits as
// QuaternionSlerp for every t.
class KvSlerpArc {
public:
    KvSlerpArc(const KvQuaternion& a, const KvQuaternion& b);
    KvQuaternion& At(KvQuaternion& out, float t) const;

private:
    KvQuaternion mFrom;
    KvQuaternion mTo;
    float mOmega = 0.0f;
    float mSinOmega = 0.0f;
    bool mLinear = true;
};
// Component-wise interpolation along the shorter arc, not renormalised.
KvQuaternion& QuaternionLerp(KvQuaternion& out, const KvQuaternion& a, const KvQuaternion& b, float t);

// x, y, z, w as four floats, 16 bytes.
inline KvBinaryReader& ReadFloat4(KvBinaryReader& in, KvQuaternion& q) {
    q.x = in.ReadF32();
    q.y = in.ReadF32();
    q.z = in.ReadF32();
    q.w = in.ReadF32();
    return in;
}
inline KvBinaryWriter& WriteFloat4(KvBinaryWriter& out, const KvQuaternion& q) {
    out.WriteF32(q.x);
    out.WriteF32(q.y);
    out.WriteF32(q.z);
    out.WriteF32(q.w);
    return out;
}
