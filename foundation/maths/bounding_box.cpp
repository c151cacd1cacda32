/*
 * Grows, moves, measures, stores and intersects boxes held as a minimum and a maximum corner. A
 * reset box is inside out, so the first point added sets both corners. The rotated and transformed
 * forms build on this: they reset the result, then extend it by eight moved corners, giving an
 * axis-aligned box around the turned one. The oriented test keeps both boxes at their own angles
 * and looks for an axis that separates them.
 */
#include "foundation/maths/bounding_box.h"

#include <cfloat>
#include <cmath>

#include "foundation/maths/matrix33.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/sphere.h"

void KvBoundingBox::ExtendByBox(const KvBoundingBox& other) {
    // The corners of a reset box lie at plus and minus FLT_MAX, so adding them would stretch this
    // box over the whole range.
    if (other.IsEmpty()) {
        return;
    }
    ExtendByPoint(other.mMin);
    ExtendByPoint(other.mMax);
}

void KvBoundingBox::ExtendByPoint(const KvVector3& p) {
    if (p.x < mMin.x)
        mMin.x = p.x;
    // Not an else: the first point after Reset must lower the minimum and raise the maximum.
    if (p.x > mMax.x)
        mMax.x = p.x;
    if (p.y < mMin.y)
        mMin.y = p.y;
    if (p.y > mMax.y)
        mMax.y = p.y;
    if (p.z < mMin.z)
        mMin.z = p.z;
    if (p.z > mMax.z)
        mMax.z = p.z;
}

void KvBoundingBox::SetFromSphere(const KvSphere& sphere) {
    const KvVector3 r(sphere.mRadius, sphere.mRadius, sphere.mRadius);
    SetFromCorners(sphere.mCenter - r, sphere.mCenter + r);
}

// Sorts each axis on its own, so a and b may be any two opposite corners: (5, 0, 1) and (2, 3, 1)
// give (2, 0, 1) to (5, 3, 1).
void KvBoundingBox::SetFromCorners(const KvVector3& a, const KvVector3& b) {
    mMin.Set(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
    mMax.Set(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}

void KvBoundingBox::Reset() {
    mMin.Set(FLT_MAX, FLT_MAX, FLT_MAX);
    mMax.Set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

// Both sides move, so each size grows by twice v.
void KvBoundingBox::Inflate(const KvVector3& v) {
    mMin -= v;
    mMax += v;
}

void KvBoundingBox::CenterOnOrigin() {
    const KvVector3 c = (mMin + mMax) * 0.5f;
    mMin -= c;
    mMax -= c;
}

// Corners 0 to 3 go round the face at minimum z and 4 to 7 repeat that order at maximum z, so i +
// 4 lies straight across from i.
KvVector3 KvBoundingBox::GetCorner(int index) const {
    switch (index) {
    case 0:
        return {mMin.x, mMin.y, mMin.z};
    case 1:
        return {mMin.x, mMax.y, mMin.z};
    case 2:
        return {mMax.x, mMax.y, mMin.z};
    case 3:
        return {mMax.x, mMin.y, mMin.z};
    case 4:
        return {mMin.x, mMin.y, mMax.z};
    case 5:
        return {mMin.x, mMax.y, mMax.z};
    case 6:
        return {mMax.x, mMax.y, mMax.z};
    case 7:
        return {mMax.x, mMin.y, mMax.z};
    default:
        return kVector3Zero;
    }
}

void KvBoundingBox::GetCorners(KvVector3* corners) const {
    for (int i = 0; i < 8; ++i) {
        corners[i] = GetCorner(i);
    }
}

void KvBoundingBox::GetBoundingSphere(KvVector3& center, float& radius) const {
    // For corners (0, 0, 0) and (2, 4, 4) the centre is (1, 2, 2) and the radius half the
    // diagonal, 3.
    center = (mMax - mMin) * 0.5f + mMin;
    radius = FastSqrt(DistanceSquaredVector3(center, mMin));
}

void KvBoundingBox::GetRotated(const KvQuaternion& q, KvBoundingBox& out) const {
    KvVector3 corners[8];
    // Copied before Reset, so out may be this same box.
    GetCorners(corners);
    out.Reset();
    for (const KvVector3& c : corners) {
        KvVector3 r;
        out.ExtendByPoint(q.RotateVector(r, c));
    }
}

void KvBoundingBox::GetTransformed(const KvMatrix33& m, KvBoundingBox& out) const {
    KvVector3 corners[8];
    GetCorners(corners);
    out.Reset();
    for (const KvVector3& c : corners) {
        KvVector3 r;
        out.ExtendByPoint(Matrix33TimesVector3(r, m, c));
    }
}

KvBinaryReader& ReadBoundingBox(KvBinaryReader& in, KvBoundingBox& box) {
    // The minimum comes first, matching WriteBoundingBox.
    ReadVector3(in, box.mMin);
    return ReadVector3(in, box.mMax);
}

KvBinaryWriter& WriteBoundingBox(KvBinaryWriter& out, const KvBoundingBox& box) {
    WriteVector3(out, box.mMin);
    return WriteVector3(out, box.mMax);
}

// Separating axis test: two boxes are apart when one of 15 directions shows a gap, namely 3 face
// axes from each box and 9 cross products of their edges.
bool KvBoundingBox::OverlapsOriented(const KvQuaternion& qA, const KvVector3& pA, const KvBoundingBox& b,
                                     const KvQuaternion& qB, const KvVector3& pB) const {
    KvVector3 cA, cB;
    // A box need not be centred on its local origin, so its centre is rotated before the position
    // is added.
    qA.RotateVector(cA, (mMin + mMax) * 0.5f);
    qB.RotateVector(cB, (b.mMin + b.mMax) * 0.5f);
    const KvVector3 d = (cB + pB) - (cA + pA);
    const KvVector3 hA = (mMax - mMin) * 0.5f;
    const KvVector3 hB = (b.mMax - b.mMin) * 0.5f;
    KvVector3 axesA[3], axesB[3];
    qA.RotateVector(axesA[0], kVector3UnitX);
    qA.RotateVector(axesA[1], kVector3UnitY);
    qA.RotateVector(axesA[2], kVector3UnitZ);
    qB.RotateVector(axesB[0], kVector3UnitX);
    qB.RotateVector(axesB[1], kVector3UnitY);
    qB.RotateVector(axesB[2], kVector3UnitZ);

    auto separates = [&](const KvVector3& l) {
        const float rA = std::fabs(hA.x * KvVector3::Dot(axesA[0], l)) +
                         std::fabs(hA.y * KvVector3::Dot(axesA[1], l)) +
                         std::fabs(hA.z * KvVector3::Dot(axesA[2], l));
        const float rB = std::fabs(hB.x * KvVector3::Dot(axesB[0], l)) +
                         std::fabs(hB.y * KvVector3::Dot(axesB[1], l)) +
                         std::fabs(hB.z * KvVector3::Dot(axesB[2], l));
        // Strictly greater, so touching boxes overlap: half sizes of 1 and 1 separate at distance
        // 3 but not at 2.
        return std::fabs(KvVector3::Dot(d, l)) > rA + rB;
    };
    for (const KvVector3& l : axesA) {
        if (separates(l)) {
            return false;
        }
    }
    for (const KvVector3& l : axesB) {
        if (separates(l)) {
            return false;
        }
    }
    for (const KvVector3& ai : axesA) {
        for (const KvVector3& bj : axesB) {
            KvVector3 l = KvVector3::Cross(ai, bj);
            // Nearly parallel edges give no useful axis of their own.
            if (l.LengthSquared() <= 1e-6) {
                // This axis was tested above, so it only repeats a known result, where a near-zero
                // axis could report a gap from rounding alone.
                l = ai;
            } else {
                l.Normalize();
            }
            if (separates(l)) {
                return false;
            }
        }
    }
    return true;
}
