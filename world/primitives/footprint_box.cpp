/*
 * Keeps a 2D segment in step with a 3D box. The overrides let the base class change the box and
 * then rebuild the segment from its xy extent and the facing, so the facing has to be set
 * beforehand. SetFromStrip instead derives the segment from four corners, and a later change of
 * the box replaces that result.
 */
#include "world/primitives/footprint_box.h"

#include <cfloat>
#include <cmath>

#include "world/primitives/geometry_2d.h"
#include "world/scene/sim_settings.h"

void KvFootprintBox::ExtendByPoint(const KvVector3& p) {
    KvBoundingBox::ExtendByPoint(p);
    UpdateFootprint();
}

void KvFootprintBox::SetFromCorners(const KvVector3& a, const KvVector3& b) {
    KvBoundingBox::SetFromCorners(a, b);
    UpdateFootprint();
}

void KvFootprintBox::Inflate(const KvVector3& v) {
    KvBoundingBox::Inflate(v);
    UpdateFootprint();
}

void KvFootprintBox::Reset() {
    KvBoundingBox::Reset();
    mA.Set(FLT_MAX, FLT_MAX);
    mB.Set(-FLT_MAX, -FLT_MAX);
    mDirection.Set(0.0f, 0.0f);
    mFacing.Set(0.0f, 0.0f, 0.0f);
}

void KvFootprintBox::UpdateFootprint() {
    // Start from the diagonal of the xy rectangle that runs across the facing.
    mA.y = mMax.y;
    mB.y = mMin.y;
    // A facing whose x and y have opposite signs needs the other diagonal: (1, -1) on a box from
    // (0, 0) to (2, 2) starts from (2, 2) to (0, 0).
    const bool crossed = (mFacing.x < 0.0f && 0.0f < mFacing.y) || (mFacing.y < 0.0f && 0.0f < mFacing.x);
    mA.x = crossed ? mMax.x : mMin.x;
    mB.x = crossed ? mMin.x : mMax.x;
    if (IsNearZero(mFacing.x) && IsNearZero(mFacing.y)) {
        return;
    }
    const KvVector2 centre((mMin.x + mMax.x) * 0.5f, (mMin.y + mMax.y) * 0.5f);
    KvVector3 t = KvVector3::Cross(mFacing, KvSimSettings::Get().mUpAxis);
    if (mFacing.y > 0.0f) {
        t = -t;
    }
    KvVector2 u(t.x, t.y);
    u = u * FastInvSqrt(u.LengthSquared());
    const KvVector2 d = mB - mA;
    const float length = d.Length();
    const float half = length / 2.0f;
    // Stops before the division by length when the box has almost no extent in xy.
    if (std::fabs(half) <= 1e-6f) {
        return;
    }
    // Projects half the diagonal onto u. Facing +y on that box gives d = (2, -2) and ku = (1, 0),
    // so the segment runs from (0, 1) to (2, 1). Since u enters both k and ku, its sign cancels
    // and A to B keeps the diagonal's sense.
    const float k = half * KvVector2::Dot(DivideVector2(d, length), u);
    const KvVector2 ku = u * k;
    mB = centre + ku;
    mA = centre - ku;
    if (ku.x * ku.x <= 1e-6f && ku.y * ku.y <= 1e-6f) {
        return;
    }
    const KvVector2 ab = mB - mA;
    mDirection = DivideVector2(ab, ab.Length());
}

void KvFootprintBox::SetFromStrip(const KvVector3 c[4]) {
    for (int i = 0; i < 4; ++i) {
        // The base call skips the rebuild from the facing. The corners extend whatever the box
        // already holds.
        KvBoundingBox::ExtendByPoint(c[i]);
    }
    const KvVector3 e1 = c[1] - c[0];
    const KvVector3 e2 = c[2] - c[3];
    KvVector3 a;
    KvVector3 b;
    if (e1.LengthSquared() == 0.0f) {
        const KvVector3 p = c[3] + e2 * 0.5f;
        const bool lowerShorter = (c[1] - c[2]).LengthSquared() >= (c[0] - c[3]).LengthSquared();
        const KvVector3 v = lowerShorter ? c[0] - c[3] : c[1] - c[2];
        a = p + v;
        b = p;
    } else if (e2.LengthSquared() == 0.0f) {
        const KvVector3 m = c[0] + e1 * 0.5f;
        const bool lowerShorter = (c[2] - c[1]).LengthSquared() >= (c[3] - c[0]).LengthSquared();
        const KvVector3 v = lowerShorter ? c[3] - c[0] : c[2] - c[1];
        a = m;
        b = m + v;
    } else {
        a = c[0] + e1 * 0.5f;
        b = c[3] + e2 * 0.5f;
        // Sides that run horizontally above each other share a middle in xy. For c0 (0, 0, 0), c1
        // (2, 0, 0), c2 (2, 0, 3), c3 (0, 0, 3) both middles are (1, 0), and the diagonal gives
        // (0, 0) to (2, 0).
        if (PointsEqual2D(XY(a), XY(b))) {
            a = c[0];
            b = c[2];
        }
    }
    mA = XY(a);
    mB = XY(b);
    const KvVector2 ab = mB - mA;
    mDirection = ab * FastInvSqrt(ab.LengthSquared());
}

void KvFootprintBox::Write(KvBinaryWriter& out) const {
    WriteVector3(out, mMin);
    WriteVector3(out, mMax);
    WriteVector2(out, mA);
    WriteVector2(out, mB);
    WriteVector2(out, mDirection);
    WriteVector3(out, mFacing);
}

// The segment is taken as stored, not rebuilt from the box and facing.
void KvFootprintBox::Read(KvBinaryReader& in) {
    ReadVector3(in, mMin);
    ReadVector3(in, mMax);
    ReadVector2(in, mA);
    ReadVector2(in, mB);
    ReadVector2(in, mDirection);
    ReadVector3(in, mFacing);
}
