/*
 * Derives a wall's 2D line and front normal, moves its ends, and tests or pushes circles against
 * it. The circle tests and OffsetEnds read the stored normal, so ComputeLine or Read must have set
 * it first. PushCircle measures the signed distance, drops the centre onto the wall line and asks
 * CircleWithinSpan whether that foot is near enough to the segment.
 */
#include "world/primitives/wall_segment.h"

#include <cmath>

#include "foundation/maths/angles.h"

void KvWallSegment::ComputeLine() {
    const KvVector2& a = mFootprint.mA;
    const KvVector2& b = mFootprint.mB;
    mLine = KvLine2D::Through(a, b);
    KvVector2 n(b.y - a.y, -(b.x - a.x));
    mNormal = n * FastInvSqrt(n.LengthSquared());
    KvVector2 planeNormal(mPlane.a, mPlane.b);
    planeNormal = planeNormal * FastInvSqrt(planeNormal.LengthSquared());
    // The order of A and B gives the normal an arbitrary side; the plane decides which one is the
    // front.
    if (KvVector2::Dot(mNormal, planeNormal) < 0.0f) {
        mNormal = -mNormal;
    }
}

float KvWallSegment::PlaneHeightAt(const KvVector2& p) const {
    // Solves a x + b y + c z + d = 0 for z, so c must not be zero, as it is for an upright wall.
    return -(mPlane.a * p.x + mPlane.b * p.y + mPlane.d) / mPlane.c;
}

void KvWallSegment::EndsAt(float offset, KvVector2& a, KvVector2& b) const {
    const KvVector3& facing = mFootprint.mFacing;
    KvVector2 u(facing.x, facing.y);
    float s = offset;
    // A nearly upright wall uses the facing's x and y as they are, so the facing should have unit
    // length for the offset to be exact.
    if (std::fabs(facing.z) > 0.01f) {
        u = u * FastInvSqrt(u.LengthSquared());
        KvVector3 unitFacing = facing;
        unitFacing.Normalize();
        const float lean = AngleBetweenUnitVectors(unitFacing, KvVector3(u.x, u.y, 0.0f));
        s = offset + std::tan(lean) * (Top() - Bottom()) / 2.0f;
    }
    a = mFootprint.mA + u * s;
    b = mFootprint.mB + u * s;
}

void KvWallSegment::AlignToHeight(float height) {
    const KvVector3& facing = mFootprint.mFacing;
    const float h = facing.z <= 0.0f ? height + 1.6f : height;
    const float centreZ = (Bottom() + Top()) * 0.5f;
    const float half = (Top() - Bottom()) / 2.0f;
    float d = centreZ - h;
    // The height difference is held to half the wall's height, so the ends never shift beyond the
    // lean at its top or bottom.
    if (std::fabs(d) > half) {
        d = d < 0.0f ? -half : half;
    }
    KvVector3 u(facing.x, facing.y, 0.0f);
    u = u * FastInvSqrt(u.LengthSquared());
    const float lean = AngleBetweenUnitVectors(facing, u);
    KvVector2 m(mFootprint.mDirection.y, -mFootprint.mDirection.x);
    if (KvVector2::Dot(m, KvVector2(facing.x, facing.y)) < 0.0f) {
        m = -m;
    }
    // A negative d also makes the product below negative; flipping m cancels that, so the shift
    // goes towards the facing either way.
    if (d < 0.0f) {
        m = -m;
    }
    const KvVector2 shift = m * (std::tan(lean) * d);
    mFootprint.mA = mFootprint.mA + shift;
    mFootprint.mB = mFootprint.mB + shift;
}

void KvWallSegment::OffsetEnds(KvVector2& a, KvVector2& b, float distance) const {
    KvVector2 e = mFootprint.mB - mFootprint.mA;
    e = e * FastInvSqrt(e.LengthSquared());
    a = mFootprint.mA - e * distance + mNormal * distance;
    b = mFootprint.mB + e * distance + mNormal * distance;
}

bool KvWallSegment::CircleWithinSpan(const KvVector2& foot, const KvVector2& centre, float radius) const {
    // The span is compared on the axis the wall mostly runs along, where its ends lie furthest
    // apart.
    const bool alongX = std::fabs(mNormal.x) <= std::fabs(mNormal.y);
    const KvVector2& a = mFootprint.mA;
    const KvVector2& b = mFootprint.mB;
    const float ca = alongX ? a.x : a.y;
    const float cb = alongX ? b.x : b.y;
    const KvVector2& low = ca <= cb ? a : b;
    const KvVector2& high = ca <= cb ? b : a;
    const float lo = ca <= cb ? ca : cb;
    const float hi = ca <= cb ? cb : ca;
    const float f = alongX ? foot.x : foot.y;
    if (lo <= f && f <= hi) {
        return true;
    }
    if (f < lo - radius / 2.0f || f > hi + radius / 2.0f) {
        return false;
    }
    const KvVector2& end = f < lo ? low : high;
    return (centre - end).LengthSquared() <= radius * radius;
}

bool KvWallSegment::PushCircle(const KvVector2& previous, KvVector2& centre, float radius, uint8_t push,
                               uint8_t oneSided) const {
    const float s = SignedDistance(centre);
    if (s < -radius || s > radius) {
        return false;
    }
    // Stepping back along the normal by the signed distance lands on the wall line, from either
    // side.
    const KvVector2 foot = centre - mNormal * s;
    if (!CircleWithinSpan(foot, centre, radius)) {
        return false;
    }
    if (oneSided && SignedDistance(previous) < 0.0f) {
        return false;
    }
    if (push == 1) {
        // From s = -0.2 with radius 0.4 the step is 0.605, which ends at 0.405 in front.
        centre = centre + mNormal * (radius - s + 0.005f);
    }
    return true;
}

void KvWallSegment::Write(KvBinaryWriter& out) const {
    // Read takes the fields in this same order; a change to one must be made in both, and it
    // alters the stored size.
    out.WriteU16(mFlags);
    mFootprint.Write(out);
    WriteVector3(out, mPlane.Normal());
    out.WriteF32(mPlane.d);
    WriteLine2D(out, mLine);
    WriteVector2(out, mNormal);
}

void KvWallSegment::Read(KvBinaryReader& in) {
    mFlags = in.ReadU16();
    mFootprint.Read(in);
    mPlane.a = in.ReadF32();
    mPlane.b = in.ReadF32();
    mPlane.c = in.ReadF32();
    mPlane.d = in.ReadF32();
    ReadLine2D(in, mLine);
    ReadVector2(in, mNormal);
}
