/*
 * Builds planes from three points, then measures, classifies and projects points against them or
 * meets them with lines. The KvPlane methods rely on a unit normal already stored, while the free
 * functions take the normal and d as arguments. ProjectPointOntoPlane hands its work to
 * IntersectLinePlane, with the normal as the line's direction.
 */
#include "foundation/maths/plane.h"

#include <cfloat>
#include <cmath>

bool KvPlane::SetFromPoints(const KvVector3& p0, const KvVector3& p1, const KvVector3& p2) {
    KvVector3 n = KvVector3::Cross(p2 - p0, p1 - p0);
    const float lengthSquared = n.LengthSquared();
    // This is the squared length, so a cross product up to about 0.001 long, a triangle of area
    // 0.0005, counts as collinear.
    if (lengthSquared <= 1e-6) {
        a = n.x;
        b = n.y;
        c = n.z;
        return false;
    }
    n *= FastInvSqrt(lengthSquared);
    a = n.x;
    b = n.y;
    c = n.z;
    d = -KvVector3::Dot(n, p0);
    return true;
}

KvVector3& KvPlane::ProjectPoint(const KvVector3& p, KvVector3& out) const {
    const KvVector3 n = Normal();
    out = p - n * SignedDistance(p);
    return out;
}

int KvPlane::Classify(const KvVector3& p) const {
    const float dist = SignedDistance(p);
    if (dist > 0.01) {
        return 0;
    }
    if (dist < -0.01) {
        return 1;
    }
    return 2;
}

KvVector3& ProjectPointOntoPlaneEquation(const KvVector3& p, const KvVector3& n, float d, KvVector3& out) {
    const float nn = KvVector3::Dot(n, n);
    // A zero normal names no plane; 0 / 0 would spread NaN into the point.
    if (nn == 0.0f) {
        out = p;
        return out;
    }
    // Dividing by n.n allows any normal length: for n = (0, 0, 4), d = -8 and p.z = 10, t = 32 /
    // 16 = 2, and z falls by 4 * 2 to 2.
    const float t = (KvVector3::Dot(p, n) + d) / nn;
    out = p - n * t;
    return out;
}

bool IntersectLinePlane(const KvVector3& p, const KvVector3& v, const KvVector3& n, float d, KvVector3& point,
                        float& t) {
    const float vn = KvVector3::Dot(v, n);
    if (vn >= -FLT_EPSILON && vn <= FLT_EPSILON) {
        point = p;
        return false;
    }
    t = -(KvVector3::Dot(n, p) + d) / vn;
    point = p + v * t;
    return true;
}

bool ProjectPointOntoPlane(const KvVector3& q, const KvVector3& p, const KvVector3& n, KvVector3& point,
                           float& t) {
    if (std::fabs(n.x) <= 1e-6 && std::fabs(n.y) <= 1e-6 && std::fabs(n.z) <= 1e-6) {
        point = p;
        return false;
    }
    const KvVector3 unit = n * FastInvSqrt(n.LengthSquared());
    // Here v.n is about |n|, above 1e-6, so the parallel test does not trip.
    return IntersectLinePlane(p, n, unit, -KvVector3::Dot(unit, q), point, t);
}
