/*
 * Encloses points in a sphere in two passes and streams spheres. The first pass takes the most
 * widely separated pair of axis extremes as a diameter; the second grows the sphere over each
 * point still outside. The result encloses the points but need not be the smallest such sphere.
 */
#include "foundation/maths/sphere.h"

void KvSphere::SetFromPoints(int count, const KvVector3* points) {
    if (count <= 0 || points == nullptr) {
        mCenter = kVector3Zero;
        mRadius = 0.0f;
        return;
    }
    // The extreme points on each axis; the first in array order wins a tie.
    int minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
    for (int i = 1; i < count; ++i) {
        const KvVector3& p = points[i];
        if (p.x < points[minX].x)
            minX = i;
        if (p.x > points[maxX].x)
            maxX = i;
        if (p.y < points[minY].y)
            minY = i;
        if (p.y > points[maxY].y)
            maxY = i;
        if (p.z < points[minZ].z)
            minZ = i;
        if (p.z > points[maxZ].z)
            maxZ = i;
    }
    int lo = minX, hi = maxX;
    float span = DistanceSquaredVector3(points[minX], points[maxX]);
    const float spanY = DistanceSquaredVector3(points[minY], points[maxY]);
    // Strictly greater, so on equal spans the earlier axis is kept.
    if (spanY > span) {
        lo = minY;
        hi = maxY;
        span = spanY;
    }
    const float spanZ = DistanceSquaredVector3(points[minZ], points[maxZ]);
    if (spanZ > span) {
        lo = minZ;
        hi = maxZ;
    }
    mCenter = (points[lo] + points[hi]) * 0.5f;
    mRadius = FastSqrt(DistanceSquaredVector3(mCenter, points[hi]));

    for (int i = 0; i < count; ++i) {
        const KvVector3& p = points[i];
        const float d2 = DistanceSquaredVector3(p, mCenter);
        if (d2 > mRadius * mRadius) {
            const float d = FastSqrt(d2);
            // Within the root's resolution of the centre already; dividing by 0 would spread NaN.
            if (d == 0.0f) {
                continue;
            }
            // The new sphere spans from the old one's far side to p. With centre 0, radius 1 and p
            // at 3, r is 2 and the centre moves to (0 * 2 + 3 * 1) / 3 = 1, covering -1 to 3. The
            // old sphere stays inside, so one pass suffices.
            const float r = (d + mRadius) / 2.0f;
            mCenter = DivideVector3(mCenter * r + p * (d - r), d);
            mRadius = r;
        }
    }
}

KvBinaryReader& ReadSphere(KvBinaryReader& in, KvSphere& sphere) {
    ReadVector3(in, sphere.mCenter);
    sphere.mRadius = in.ReadF32();
    return in;
}

KvBinaryWriter& WriteSphere(KvBinaryWriter& out, const KvSphere& sphere) {
    WriteVector3(out, sphere.mCenter);
    out.WriteF32(sphere.mRadius);
    return out;
}
