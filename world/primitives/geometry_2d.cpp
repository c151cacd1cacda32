/*
 * Builds and stores 2D lines, compares points within small tolerances, and picks which axis to
 * drop when a 3D polygon is flattened.
 */
#include "world/primitives/geometry_2d.h"

#include <cmath>

KvLine2D KvLine2D::Through(const KvVector2& p0, const KvVector2& p1) {
    // A vertical line has no finite slope, so it takes its own form; two identical points land
    // here too.
    if (p0.x == p1.x) {
        return {1.0f, 0.0f, -p0.x};
    }
    const float m = (p1.y - p0.y) / (p1.x - p0.x);
    return {m, -1.0f, p0.y - m * p0.x};
}

KvBinaryReader& ReadLine2D(KvBinaryReader& in, KvLine2D& line) {
    line.a = in.ReadF32();
    line.b = in.ReadF32();
    line.c = in.ReadF32();
    return in;
}

KvBinaryWriter& WriteLine2D(KvBinaryWriter& out, const KvLine2D& line) {
    out.WriteF32(line.a);
    out.WriteF32(line.b);
    out.WriteF32(line.c);
    return out;
}

bool PointsEqual2D(const KvVector2& a, const KvVector2& b) {
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f;
}

bool Collinear(const KvVector3& a, const KvVector3& b, const KvVector3& c) {
    // The cross product's length is twice the triangle's area, so up to 0.0005 counts as
    // collinear.
    return KvVector3::Cross(b - a, c - a).LengthSquared() <= 1e-6f;
}

int DominantAxis(const KvVector3& v) {
    const float ax = std::fabs(v.x);
    const float ay = std::fabs(v.y);
    const float az = std::fabs(v.z);
    if (ax >= ay && ax >= az) {
        return 0;
    }
    return ay >= az ? 1 : 2;
}
