#pragma once

#include <cmath>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/plane.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/ray.h"

// Tests between pairs of primitives. Outputs go through references; parameters t count in
// units of the given direction, which need not be unit length. The quadratic tests return
// false for a zero direction.

// The ray as a whole line: negative t is returned too. False when parallel within FLT_EPSILON.
bool IntersectRayPlane(const KvRay& ray, const KvPlane& plane, KvVector3& point, float& t);
// True when the start lies within `epsilon` of the plane (point = start, t = 0), or when the
// segment starts in front by more than `epsilon` and ends below it.
bool IntersectSegmentPlane(const KvVector3& start, const KvVector3& end, float epsilon, const KvPlane& plane,
                           KvVector3& point, float& t);
// The parameters of the closest points of two lines; false (both 0) when their directions'
// cross product has a squared length below `threshold`.
bool ClosestApproachOfLines(const KvRay& a, const KvRay& b, float threshold, float& tA, float& tB);
// t1 is the nearest non-negative root; from inside the sphere t1 is the exit and t2 negative.
bool IntersectRaySphere(const KvVector3& origin, const KvVector3& direction, const KvVector3& center,
                        float radius, float& t1, float& t2);
// The slab method. A zero direction returns false even from inside; a box behind the origin
// returns true with negative parameters.
bool IntersectRayBox(const KvVector3& origin, const KvVector3& direction, const KvBoundingBox& box,
                     float& tNear, float& tFar);
// The box placed by position and rotation with its corners scaled by `scale`; world parameters.
bool IntersectRayOrientedBox(const KvVector3& origin, const KvVector3& direction, const KvBoundingBox& box,
                             const KvVector3& position, const KvQuaternion& rotation, const KvVector3& scale,
                             float& tNear, float& tFar);
// The triangle v0, v0 + e1, v0 + e2 (Moller-Trumbore): t is where the line meets it within its
// edges, behind the origin too. A ray coming at the front, the side (v2 - v0) x (v1 - v0) points
// to, has a negative determinant; one nearer parallel than 0.0001, or from behind unless
// two-sided, meets nothing. Inline: voxel walks run it for every face they pass.
inline bool IntersectRayTriangleEdges(const KvVector3& origin, const KvVector3& direction,
                                      const KvVector3& v0, const KvVector3& e1, const KvVector3& e2,
                                      bool twoSided, float& t) {
    const KvVector3 p = KvVector3::Cross(direction, e2);
    const float det = KvVector3::Dot(e1, p);
    if (twoSided ? std::fabs(det) < 0.0001f : det > -0.0001f) {
        return false;
    }
    const float inverse = 1.0f / det;
    const KvVector3 s = origin - v0;
    const float u = KvVector3::Dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f) {
        return false;
    }
    const KvVector3 q = KvVector3::Cross(s, e1);
    const float v = KvVector3::Dot(direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f) {
        return false;
    }
    t = KvVector3::Dot(e2, q) * inverse;
    return true;
}
// Touching counts.
bool BoxIntersectsSphere(const KvBoundingBox& box, float radius, const KvVector3& center);
// p in the triangle, tested in the plane that drops the normal's largest axis; edges count.
bool PointInTriangle(const KvVector3& p, const KvVector3& a, const KvVector3& b, const KvVector3& c,
                     const KvVector3& normal);
bool SphereTouchesTriangle(const KvVector3& a, const KvVector3& b, const KvVector3& c, const KvPlane& plane,
                           const KvVector3& center, float radius, KvVector3& closest, float& distance);
// From unsigned areas: they sum to 1 inside the triangle, to more outside. A triangle of zero
// area gives a third each.
void BarycentricWeights(const KvVector3& a, const KvVector3& b, const KvVector3& c, const KvVector3& p,
                        float& wa, float& wb, float& wc);
// Exact for planar polygons whose vertices go round in order.
float PolygonArea(int count, const KvVector3* vertices);
// A sphere of radius r2 moving from start to end against a fixed sphere (c1, r1): t1 first
// contact, t2 separation, not limited to [0, 1]; both 0 when already touching at the start.
bool SweptSphereSphere(float r1, const KvVector3& c1, float r2, const KvVector3& start, const KvVector3& end,
                       float& t1, float& t2);
bool PointsAreCollinear(const KvVector3& a, const KvVector3& b, const KvVector3& c);
// 0 when the triangle meets the cube [-0.5, 0.5]^3, 1 otherwise. A caller testing another box
// first moves the triangle to the box's centre and divides it by the box's size.
int TriangleIntersectsUnitCube(const KvVector3& a, const KvVector3& b, const KvVector3& c);
