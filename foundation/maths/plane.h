#pragma once

#include "foundation/maths/vector.h"

// a x + b y + c z + d = 0, with (a, b, c) unit length once built. The signed distance n.p + d
// is positive in front of the plane, on the side the normal points to.
struct KvPlane {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    KvPlane() = default;
    KvPlane(float pa, float pb, float pc, float pd) : a(pa), b(pb), c(pc), d(pd) {}
    KvPlane(const KvVector3& p0, const KvVector3& p1, const KvVector3& p2) { SetFromPoints(p0, p1, p2); }

    // The normal faces the side from which p0, p1, p2 run clockwise. False for (nearly)
    // collinear points: the plane then holds the raw cross product and keeps its d.
    bool SetFromPoints(const KvVector3& p0, const KvVector3& p1, const KvVector3& p2);
    KvVector3 Normal() const { return {a, b, c}; }
    float SignedDistance(const KvVector3& p) const { return a * p.x + b * p.y + c * p.z + d; }
    // The orthogonal projection onto the plane.
    KvVector3& ProjectPoint(const KvVector3& p, KvVector3& out) const;
    // 0 in front (beyond 0.01), 1 behind (below -0.01), 2 on the plane, bounds included.
    int Classify(const KvVector3& p) const;
    static int ClassifyPoint(const KvPlane& plane, const KvVector3& p) { return plane.Classify(p); }
};

// Projection of p onto n.x + d = 0 for a normal of any length; a zero normal leaves p.
KvVector3& ProjectPointOntoPlaneEquation(const KvVector3& p, const KvVector3& n, float d, KvVector3& out);
// Where the line p + t v meets the plane of unit normal n. A line parallel within FLT_EPSILON
// gives p itself, leaves t alone and returns false.
bool IntersectLinePlane(const KvVector3& p, const KvVector3& v, const KvVector3& n, float d, KvVector3& point,
                        float& t);
// p moved along n onto the plane through q with normal n; t counts in units of n. A normal
// within 1e-6 of zero gives p itself, leaves t alone and returns false.
bool ProjectPointOntoPlane(const KvVector3& q, const KvVector3& p, const KvVector3& n, KvVector3& point,
                           float& t);

// The four floats in order, 16 bytes.
inline KvBinaryReader& ReadFloat4(KvBinaryReader& in, KvPlane& plane) {
    plane.a = in.ReadF32();
    plane.b = in.ReadF32();
    plane.c = in.ReadF32();
    plane.d = in.ReadF32();
    return in;
}
inline KvBinaryWriter& WriteFloat4(KvBinaryWriter& out, const KvPlane& plane) {
    out.WriteF32(plane.a);
    out.WriteF32(plane.b);
    out.WriteF32(plane.c);
    out.WriteF32(plane.d);
    return out;
}
