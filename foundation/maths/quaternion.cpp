/*
 * Builds quaternions from an axis and angle, a pair of directions or a matrix, then rotates
 * vectors with them, multiplies them and interpolates between them. RotateVector does one vector
 * directly; GetRotationTerms and RotateVectorByTerms split the same formula so that the products
 * are worked out once for many vectors. Slerp goes through a temporary KvSlerpArc, whose
 * constructor settles the sign and angle that At then uses. Results are built in temporaries
 * before the output is written, so an output may also be an input.
 */
#include "foundation/maths/quaternion.h"

#include <cmath>

KvQuaternion& KvQuaternion::SetAxisAngle(const KvVector3& axis, float angle) {
    const float len = FastSqrt(axis.LengthSquared());
    if (len > 1e-6) {
        const float half = angle * 0.5f;
        // For axis (1, 1, 0) and a quarter turn, len = 1.4142 and sin(half) = 0.7071, which gives
        // x = y = 0.5 and w = 0.7071.
        const KvVector3 v = DivideVector3(axis, len) * std::sin(half);
        x = v.x;
        y = v.y;
        z = v.z;
        w = std::cos(half);
    } else {
        *this = KvQuaternion();
    }
    return *this;
}

KvQuaternion& KvQuaternion::SetRotationArc(const KvVector3& from, const KvVector3& to) {
    const KvVector3 u = from * FastInvSqrt(from.LengthSquared());
    const KvVector3 v = to * FastInvSqrt(to.LengthSquared());
    const KvVector3 c = KvVector3::Cross(u, v);
    float s = FastSqrt(c.LengthSquared());
    // Rounding can push the sine of two perpendicular directions just past 1, where asin returns
    // NaN.
    if (s > 1.0f) {
        s = 1.0f;
    }
    float angle = std::asin(s);
    // asin gives at most pi / 2, so the dot product's sign tells obtuse angles apart: at 135
    // degrees the sine 0.7071 yields 45, and pi minus that restores 135.
    if (KvVector3::Dot(u, v) < 0.0f) {
        angle = kPi - angle;
    }
    if (std::fabs(angle) <= 1e-6) {
        *this = KvQuaternion();
        return *this;
    }
    KvVector3 axis = c;
    // The cross product vanishes here too and cannot supply an axis. (0, u.z, -u.y) is
    // perpendicular to u, since u.y * u.z - u.z * u.y = 0, but it shrinks to nothing when u lies
    // along x, hence the z axis in that case.
    if (std::fabs(kPi - angle) <= 1e-6) {
        // Opposite directions: any axis perpendicular to u will do.
        axis = u.y * u.y + u.z * u.z <= 1e-6 ? KvVector3(0, 0, 1) : KvVector3(0, u.z, -u.y);
    }
    axis *= FastInvSqrt(axis.LengthSquared());
    SetAxisAngle(axis, angle);
    const float inv = FastInvSqrt(Dot(*this, *this));
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
    return *this;
}

KvQuaternion& KvQuaternion::SetFromMatrix(const KvMatrix33& mat) {
    const float* m = mat.m;
    const float trace = m[0] + m[4] + m[8];
    // For a rotation matrix trace + 1 = 4 w^2, so s = 2 w. A half turn has trace -1 and w = 0, and
    // dividing by s would fail; the branch below therefore solves for the largest of x, y and z
    // first.
    if (trace > 0.0f) {
        const float s = FastSqrt(trace + 1.0f);
        w = s / 2.0f;
        const float f = 0.5f / s;
        x = (m[5] - m[7]) * f;
        y = (m[6] - m[2]) * f;
        z = (m[1] - m[3]) * f;
        return *this;
    }
    int i = m[0] >= m[4] ? 0 : 1;
    if (!(mat(i, i) >= m[8])) {
        i = 2;
    }
    // i, j, k run cyclically, which keeps the signs of the differences right for each choice of i.
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    float* q[3] = {&x, &y, &z};
    // i holds the largest diagonal element, so the root's argument is at least 1 for any matrix.
    const float s = FastSqrt(mat(i, i) - (mat(k, k) + mat(j, j)) + 1.0f);
    *q[i] = s / 2.0f;
    // A half turn about x has the diagonal (1, -1, -1): s = sqrt(1 + 2 + 1) = 2, so x = 1, f =
    // 0.25 and w = 0. The component at i always comes out positive, so the result may be the
    // negative of the quaternion that made the matrix.
    const float f = 0.5f / s;
    w = (mat(j, k) - mat(k, j)) * f;
    *q[j] = (mat(i, j) + mat(j, i)) * f;
    *q[k] = (mat(i, k) + mat(k, i)) * f;
    return *this;
}

KvVector3& KvQuaternion::RotateVector(KvVector3& out, const KvVector3& v) const {
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float norm = ww + xx + yy + zz;
    // A zero quaternion describes no rotation; dividing by it would turn v into NaN.
    if (norm == 0.0f) {
        out = v;
        return out;
    }
    const float xy2 = 2 * x * y, xz2 = 2 * x * z, yz2 = 2 * y * z;
    const float wx2 = 2 * w * x, wy2 = 2 * w * y, wz2 = 2 * w * z;
    // Scaling v once replaces dividing all nine matrix terms. For q = (0, 0, 3, 3) and v = (1, 0,
    // 0), norm is 18, u.x = 1/18 and wz2 = 18, so out is (0, 1, 0).
    const KvVector3 u = DivideVector3(v, norm);
    out.Set((ww + xx - yy - zz) * u.x + (xy2 - wz2) * u.y + (xz2 + wy2) * u.z,
            (xy2 + wz2) * u.x + (ww - xx + yy - zz) * u.y + (yz2 - wx2) * u.z,
            (xz2 - wy2) * u.x + (yz2 + wx2) * u.y + (ww - xx - yy + zz) * u.z);
    return out;
}

float* KvQuaternion::GetRotationTerms(float* terms) const {
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float norm = xx + yy + zz + ww;
    if (norm == 0.0f) {
        // The identity's terms, so that a zero quaternion leaves vectors as they are.
        const float identity[11] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
        for (int i = 0; i < 11; ++i) {
            terms[i] = identity[i];
        }
        return terms;
    }
    // RotateVectorByTerms reads these by position, so the order must change in both places; the
    // caller supplies room for 11 floats.
    terms[0] = xx;
    terms[1] = yy;
    terms[2] = zz;
    terms[3] = ww;
    terms[4] = 2 * x * y;
    terms[5] = 2 * x * z;
    terms[6] = 2 * y * z;
    terms[7] = 2 * z * w;
    terms[8] = 2 * w * y;
    terms[9] = 2 * x * w;
    terms[10] = 1.0f / norm;
    return terms;
}

KvVector3& RotateVectorByTerms(KvVector3& out, const KvVector3& v, const float* t) {
    const float xx = t[0], yy = t[1], zz = t[2], ww = t[3];
    const float xy2 = t[4], xz2 = t[5], yz2 = t[6], wz2 = t[7], wy2 = t[8], wx2 = t[9];
    const KvVector3 r(((ww + xx - yy - zz) * v.x + (xy2 - wz2) * v.y + (xz2 + wy2) * v.z) * t[10],
                      ((xy2 + wz2) * v.x + (ww - xx + yy - zz) * v.y + (yz2 - wx2) * v.z) * t[10],
                      ((xz2 - wy2) * v.x + (yz2 + wx2) * v.y + (ww - xx - yy + zz) * v.z) * t[10]);
    out = r;
    return out;
}

KvQuaternion& KvQuaternion::MultiplyInPlace(const KvQuaternion& b) {
    return QuaternionMultiply(*this, *this, b);
}

KvQuaternion& QuaternionMultiply(KvQuaternion& out, const KvQuaternion& a, const KvQuaternion& b) {
    // All the inputs are read before out is written, which lets MultiplyInPlace pass itself as
    // both output and left factor.
    const KvQuaternion r(
        a.y * b.z - a.z * b.y + a.x * b.w + a.w * b.x, a.z * b.x - a.x * b.z + a.y * b.w + a.w * b.y,
        a.x * b.y - a.y * b.x + a.z * b.w + a.w * b.z, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    out = r;
    return out;
}

KvSlerpArc::KvSlerpArc(const KvQuaternion& a, const KvQuaternion& b) : mFrom(a), mTo(b) {
    float cosine = KvQuaternion::Dot(a, b);
    // q and -q are the same rotation, so flipping a picks the shorter way round. At(0) then gives
    // -a rather than a.
    if (cosine < 0.0f) {
        mFrom = KvQuaternion(-a.x, -a.y, -a.z, -a.w);
        cosine = -cosine;
    }
    // Near-equal ends would divide by a sine close to 0. A dot product above 1, possible with
    // longer quaternions, lands here too and never reaches acos, which would give NaN.
    mLinear = 1.0f - cosine <= 1e-6;
    if (!mLinear) {
        mOmega = std::acos(cosine);
        mSinOmega = std::sin(mOmega);
    }
}

KvQuaternion& KvSlerpArc::At(KvQuaternion& out, float t) const {
    float wa, wb;
    if (mLinear) {
        wa = 1.0f - t;
        wb = t;
    } else {
        // For ends 90 degrees apart, mOmega is pi / 4, half the turn; at t = 0.5 both weights are
        // 0.3827 / 0.7071 = 0.5412.
        wa = std::sin((1.0f - t) * mOmega) / mSinOmega;
        wb = std::sin(t * mOmega) / mSinOmega;
    }
    const KvQuaternion r(wa * mFrom.x + wb * mTo.x, wa * mFrom.y + wb * mTo.y, wa * mFrom.z + wb * mTo.z,
                         wa * mFrom.w + wb * mTo.w);
    out = r;
    return out;
}

KvQuaternion& QuaternionSlerp(KvQuaternion& out, const KvQuaternion& a, const KvQuaternion& b, float t) {
    return KvSlerpArc(a, b).At(out, t);
}

KvQuaternion& QuaternionLerp(KvQuaternion& out, const KvQuaternion& a, const KvQuaternion& b, float t) {
    KvQuaternion from = a;
    if (KvQuaternion::Dot(a, b) < 0.0f) {
        from = KvQuaternion(-a.x, -a.y, -a.z, -a.w);
    }
    // The result gets shorter than its ends between them, which the rotating functions cancel by
    // dividing by |q|^2.
    const KvQuaternion r(from.x + (b.x - from.x) * t, from.y + (b.y - from.y) * t,
                         from.z + (b.z - from.z) * t, from.w + (b.w - from.w) * t);
    out = r;
    return out;
}
