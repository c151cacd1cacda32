/*
 * Intersects lines, segments, spheres, boxes and triangles in 3D, and measures triangle and
 * polygon areas. The functions keep no state between calls, and several reduce their problem to a
 * simpler one: the oriented box becomes an axis-aligned one in its own frame, point-in-triangle
 * drops an axis and goes to 2D, and the swept spheres become a quadratic. The cube test at the end
 * runs from cheap rejections to costlier checks, and each stage relies on what the earlier ones
 * ruled out. Some functions write their outputs before they know the answer, so outputs mean a hit
 * only when the result says so.
 */
#include "foundation/maths/intersection.h"

#include <cfloat>
#include <cmath>

#include "foundation/maths/intersection_2d.h"
#include "foundation/maths/segment.h"

bool IntersectRayPlane(const KvRay& ray, const KvPlane& plane, KvVector3& point, float& t) {
    const KvVector3 n = plane.Normal();
    const float den = KvVector3::Dot(n, ray.mDirection);
    // The limit applies to the raw dot product, so a very short direction also counts as parallel.
    // The outputs are left untouched in that case.
    if (den >= -FLT_EPSILON && den <= FLT_EPSILON) {
        return false;
    }
    // Solves n.(origin + direction * t) + d = 0. With n = (0, 0, 1), d = -5, origin 0 and
    // direction (0, 0, 2), t is 5 / 2 = 2.5 and the point has z = 5.
    t = -(KvVector3::Dot(n, ray.mOrigin) + plane.d) / den;
    point = ray.mOrigin + ray.mDirection * t;
    return true;
}

bool IntersectSegmentPlane(const KvVector3& start, const KvVector3& end, float epsilon, const KvPlane& plane,
                           KvVector3& point, float& t) {
    const float d0 = plane.SignedDistance(start);
    const float d1 = plane.SignedDistance(end);
    if (std::fabs(d0) <= epsilon) {
        point = start;
        t = 0.0f;
        return true;
    }
    // The band around the plane was handled above, so d0 <= epsilon here means a start behind the
    // plane. The test is one-sided: crossings from back to front are refused.
    if (d0 <= epsilon || d1 >= epsilon) {
        return false;
    }
    t = d0 / (d0 - d1);
    // An end in front of the plane but within epsilon passes the check above and pushes t beyond
    // 1: d0 = 1, d1 = 0.05 and epsilon = 0.1 give 1 / 0.95 = 1.053. Clamping keeps the point on
    // the segment.
    if (t > 1.0f) {
        t = 1.0f;
    }
    point = start * (1.0f - t) + end * t;
    return true;
}

bool ClosestApproachOfLines(const KvRay& a, const KvRay& b, float threshold, float& tA, float& tB) {
    const KvVector3 c = KvVector3::Cross(b.mDirection, a.mDirection);
    // For unit directions this is the squared sine of the angle between the lines, so a threshold
    // of 0.01 refuses angles below about 5.7 degrees. Longer directions scale it up.
    const float cc = c.LengthSquared();
    // Exactly parallel lines are refused even with a zero threshold, which would divide by 0.
    if (cc < threshold || cc == 0.0f) {
        tA = 0.0f;
        tB = 0.0f;
        return false;
    }
    const KvVector3 w = a.mOrigin - b.mOrigin;
    tA = TripleProduct(w, b.mDirection, c) / cc;
    tB = TripleProduct(w, a.mDirection, c) / cc;
    return true;
}

bool IntersectRaySphere(const KvVector3& origin, const KvVector3& direction, const KvVector3& center,
                        float radius, float& t1, float& t2) {
    const KvVector3 m = origin - center;
    const float b = 2.0f * KvVector3::Dot(m, direction);
    const float a = direction.LengthSquared();
    if (a == 0.0f) {
        return false;
    }
    // Discriminant of a t^2 + b t + (|m|^2 - r^2) = 0. Starting 5 units before the centre with a
    // unit direction and radius 2 gives 100 - 84 = 16, hence roots 3 and 7. Zero means a tangent
    // line, with two equal roots.
    const float disc = b * b - 4.0f * a * (m.LengthSquared() - radius * radius);
    if (disc < 0.0f) {
        return false;
    }
    const float s = FastSqrt(disc);
    const float far = (s - b) / (2.0f * a);
    const float near = (-b - s) / (2.0f * a);
    if (far < 0.0f && near < 0.0f) {
        return false;
    }
    // A negative near root with a non-negative far one means the origin is inside the sphere, so
    // the exit is reported first.
    if (near >= 0.0f) {
        t1 = near;
        t2 = far;
    } else {
        t1 = far;
        t2 = near;
    }
    return true;
}

bool IntersectRayBox(const KvVector3& origin, const KvVector3& direction, const KvBoundingBox& box,
                     float& tNear, float& tFar) {
    const float o[3] = {origin.x, origin.y, origin.z};
    const float v[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {box.mMin.x, box.mMin.y, box.mMin.z};
    const float hi[3] = {box.mMax.x, box.mMax.y, box.mMax.z};
    // Becomes true once an axis has seeded tNear and tFar. Until then they still hold the caller's
    // values and must not be compared.
    bool any = false;
    for (int axis = 0; axis < 3; ++axis) {
        // The ray runs parallel to this pair of faces, and dividing would give infinities or NaN.
        // It either misses the slab for good or is not limited by it.
        if (v[axis] == 0.0f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis]) {
                return false;
            }
            continue;
        }
        const float t0 = (lo[axis] - o[axis]) / v[axis];
        const float t1 = (hi[axis] - o[axis]) / v[axis];
        // A negative direction reaches the high face first, so the two parameters are put in
        // order.
        const float enter = t0 < t1 ? t0 : t1;
        const float leave = t0 < t1 ? t1 : t0;
        if (!any) {
            tNear = enter;
            tFar = leave;
            any = true;
            continue;
        }
        // The spans must share a value, and a single shared one is enough. For the box 0..1,
        // origin (-1, 0, 0.5) and direction (1, 0.5, 0), x gives 1..2, y gives 0..2 and z is
        // skipped, so the result is 1..2.
        if (leave < tNear || enter > tFar) {
            return false;
        }
        if (enter > tNear) {
            tNear = enter;
        }
        if (leave < tFar) {
            tFar = leave;
        }
    }
    return any;
}

bool IntersectRayOrientedBox(const KvVector3& origin, const KvVector3& direction, const KvBoundingBox& box,
                             const KvVector3& position, const KvQuaternion& rotation, const KvVector3& scale,
                             float& tNear, float& tFar) {
    // The conjugate undoes the rotation only for a unit quaternion.
    const KvQuaternion inverse = rotation.Conjugate();
    KvVector3 o, v;
    // The origin is shifted and then turned, while the direction is only turned. Scaling the box
    // rather than the ray leaves the direction's length alone, so the parameters hold in world
    // space too.
    inverse.RotateVector(o, origin - position);
    inverse.RotateVector(v, direction);
    KvBoundingBox scaled;
    // Scaling is about the box's local origin, so a box that is not centred there also moves.
    // Factors should not be negative: they would swap min and max.
    scaled.mMin.Set(box.mMin.x * scale.x, box.mMin.y * scale.y, box.mMin.z * scale.z);
    scaled.mMax.Set(box.mMax.x * scale.x, box.mMax.y * scale.y, box.mMax.z * scale.z);
    return IntersectRayBox(o, v, scaled, tNear, tFar);
}

bool BoxIntersectsSphere(const KvBoundingBox& box, float radius, const KvVector3& center) {
    const float c[3] = {center.x, center.y, center.z};
    const float lo[3] = {box.mMin.x, box.mMin.y, box.mMin.z};
    const float hi[3] = {box.mMax.x, box.mMax.y, box.mMax.z};
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // Adds up the squared distance to the nearest point of the box; an axis whose span holds
        // the centre adds nothing. For the box 0..1 and centre (2, 2, 0.5) the sum is 2, so radius
        // 1.5 (2.25) touches and 1.4 (1.96) does not.
        if (c[axis] < lo[axis]) {
            const float d = c[axis] - lo[axis];
            sum += d * d;
        } else if (c[axis] > hi[axis]) {
            const float d = c[axis] - hi[axis];
            sum += d * d;
        }
    }
    return sum <= radius * radius;
}

bool PointInTriangle(const KvVector3& p, const KvVector3& a, const KvVector3& b, const KvVector3& c,
                     const KvVector3& normal) {
    // Needs a unit normal. Dropping an axis whose component is at least 0.5 keeps at least half
    // the triangle's area in the projection, so it never collapses to a line. If x and y are both
    // below 0.5, z must exceed 0.7.
    if (std::fabs(normal.x) >= 0.5f) {
        return PointInTriangle2D({p.y, p.z}, {a.y, a.z}, {b.y, b.z}, {c.y, c.z});
    }
    if (std::fabs(normal.y) < 0.5f) {
        return PointInTriangle2D({p.x, p.y}, {a.x, a.y}, {b.x, b.y}, {c.x, c.y});
    }
    return PointInTriangle2D({p.x, p.z}, {a.x, a.z}, {b.x, b.z}, {c.x, c.z});
}

bool SphereTouchesTriangle(const KvVector3& a, const KvVector3& b, const KvVector3& c, const KvPlane& plane,
                           const KvVector3& center, float radius, KvVector3& closest, float& distance) {
    KvVector3 foot;
    plane.ProjectPoint(center, foot);
    // When the centre's projection falls inside the triangle, it is the nearest point. Otherwise
    // the nearest point lies on an edge, and the loop below looks for it.
    if (PointInTriangle(foot, a, b, c, plane.Normal())) {
        closest = foot;
        distance = FastSqrt(DistanceSquaredVector3(center, foot));
        return distance <= radius;
    }
    const KvSegment edges[3] = {{a, b}, {b, c}, {c, a}};
    float best = 0.0f;
    for (int i = 0; i < 3; ++i) {
        KvVector3 onEdge;
        const float d = edges[i].DistanceToPoint(center, onEdge);
        // The first edge always seeds the minimum, so the initial 0 is never compared. The closest
        // point and the distance are set on a miss as well.
        if (i == 0 || d < best) {
            best = d;
            closest = onEdge;
        }
    }
    distance = FastSqrt(DistanceSquaredVector3(center, closest));
    return best <= radius;
}

namespace {
// Returns twice the area. Its caller only forms ratios, in which the factor cancels.
float IntersectionTriangleArea(const KvVector3& x, const KvVector3& y, const KvVector3& z) {
    return FastSqrt(KvVector3::Cross(y - x, z - x).LengthSquared());
}
} // namespace

void BarycentricWeights(const KvVector3& a, const KvVector3& b, const KvVector3& c, const KvVector3& p,
                        float& wa, float& wb, float& wc) {
    const float whole = IntersectionTriangleArea(a, b, c);
    if (whole == 0.0f) {
        wa = wb = wc = 1.0f / 3.0f;
        return;
    }
    // Each weight comes from the triangle that p forms with the other two vertices. At p = a this
    // gives 1 for a and 0 for the others.
    wa = IntersectionTriangleArea(b, c, p) / whole;
    wb = IntersectionTriangleArea(c, a, p) / whole;
    wc = IntersectionTriangleArea(a, b, p) / whole;
}

float PolygonArea(int count, const KvVector3* vertices) {
    if (count <= 0 || vertices == nullptr) {
        return 0.0f;
    }
    // Starts with the closing edge, from last vertex to first. The cross products around a closed
    // loop sum to twice the area vector wherever the origin is: a unit square gives length 2, so
    // area 1. One or two vertices give 0.
    KvVector3 s = KvVector3::Cross(vertices[count - 1], vertices[0]);
    for (int i = 1; i < count; ++i) {
        s += KvVector3::Cross(vertices[i - 1], vertices[i]);
    }
    return 0.5f * FastSqrt(s.LengthSquared());
}

bool SweptSphereSphere(float r1, const KvVector3& c1, float r2, const KvVector3& start, const KvVector3& end,
                       float& t1, float& t2) {
    const KvVector3 m = start - c1;
    const KvVector3 v = end - start;
    // Equivalent to a point moving against one sphere of radius r1 + r2. Two unit spheres, with
    // the start 5 to one side and the end 5 to the other, give 0.3 and 0.7.
    return SolveSweptContact(m.LengthSquared(), v.LengthSquared(), 2.0f * KvVector3::Dot(m, v), r1 + r2, t1,
                             t2);
}

bool PointsAreCollinear(const KvVector3& a, const KvVector3& b, const KvVector3& c) {
    // There is no tolerance: rounding that leaves any non-zero length makes the answer false.
    // Coincident points count as collinear.
    return std::sqrt(KvVector3::Cross(b - a, c - a).LengthSquared()) == 0.0f;
}

namespace {
// One bit per face, in the order +x, -x, +y, -y, +z, -z. CubeEdgeCrossesFace derives axis and sign
// from the bit number, so the order must stay. The comparisons are strict: a point on a face gets
// no bit.
uint32_t CubeFaceOutcode(const KvVector3& p) {
    uint32_t code = 0;
    if (p.x > 0.5f)
        code |= 0x01;
    if (p.x < -0.5f)
        code |= 0x02;
    if (p.y > 0.5f)
        code |= 0x04;
    if (p.y < -0.5f)
        code |= 0x08;
    if (p.z > 0.5f)
        code |= 0x10;
    if (p.z < -0.5f)
        code |= 0x20;
    return code;
}

// Tests the twelve planes that touch the cube only along an edge, such as x + y = 1 through x = y
// = 0.5. Being beyond one proves a point is outside the cube.
uint32_t CubeEdgeBevelOutcode(const KvVector3& p) {
    uint32_t code = 0;
    if (p.x + p.y > 1.0f)
        code |= 0x001;
    if (p.x - p.y > 1.0f)
        code |= 0x002;
    if (-p.x + p.y > 1.0f)
        code |= 0x004;
    if (-p.x - p.y > 1.0f)
        code |= 0x008;
    if (p.x + p.z > 1.0f)
        code |= 0x010;
    if (p.x - p.z > 1.0f)
        code |= 0x020;
    if (-p.x + p.z > 1.0f)
        code |= 0x040;
    if (-p.x - p.z > 1.0f)
        code |= 0x080;
    if (p.y + p.z > 1.0f)
        code |= 0x100;
    if (p.y - p.z > 1.0f)
        code |= 0x200;
    if (-p.y + p.z > 1.0f)
        code |= 0x400;
    if (-p.y - p.z > 1.0f)
        code |= 0x800;
    return code;
}

// The same idea for the eight planes that touch one corner each: x + y + z = 1.5 passes through
// (0.5, 0.5, 0.5).
uint32_t CubeCornerBevelOutcode(const KvVector3& p) {
    uint32_t code = 0;
    if (p.x + p.y + p.z > 1.5f)
        code |= 0x01;
    if (p.x + p.y - p.z > 1.5f)
        code |= 0x02;
    if (p.x - p.y + p.z > 1.5f)
        code |= 0x04;
    if (p.x - p.y - p.z > 1.5f)
        code |= 0x08;
    if (-p.x + p.y + p.z > 1.5f)
        code |= 0x10;
    if (-p.x + p.y - p.z > 1.5f)
        code |= 0x20;
    if (-p.x - p.y + p.z > 1.5f)
        code |= 0x40;
    if (-p.x - p.y - p.z > 1.5f)
        code |= 0x80;
    return code;
}

float CubeAxis(const KvVector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Whether the edge p-q crosses one of the faces flagged in `codes` inside the cube.
bool CubeEdgeCrossesFace(const KvVector3& p, const KvVector3& q, uint32_t codes) {
    // All six face bits except the face's own. The crossing point lies on that face's plane, where
    // rounding could set its own bit by mistake.
    static const uint32_t kOtherFaces[6] = {0x3E, 0x3D, 0x3B, 0x37, 0x2F, 0x1F};
    for (int face = 0; face < 6; ++face) {
        if ((codes & (1u << face)) == 0) {
            continue;
        }
        const int axis = face / 2;
        const float plane = face % 2 == 0 ? 0.5f : -0.5f;
        // The caller ensures that the ends share no bit, so exactly one end is beyond a flagged
        // face and the divisor cannot be 0. With p at 1.5 and q at -0.5 on x, the +x face gives
        // alpha 0.5.
        const float alpha = (plane - CubeAxis(q, axis)) / (CubeAxis(p, axis) - CubeAxis(q, axis));
        const KvVector3 hit = q + (p - q) * alpha;
        if ((CubeFaceOutcode(hit) & kOtherFaces[face]) == 0) {
            return true;
        }
    }
    return false;
}
} // namespace

int TriangleIntersectsUnitCube(const KvVector3& a, const KvVector3& b, const KvVector3& c) {
    uint32_t codeA = CubeFaceOutcode(a);
    if (codeA == 0) {
        return 0;
    }
    uint32_t codeB = CubeFaceOutcode(b);
    if (codeB == 0) {
        return 0;
    }
    uint32_t codeC = CubeFaceOutcode(c);
    if (codeC == 0) {
        return 0;
    }
    // A shared bit puts all three vertices, and so the whole triangle, beyond one plane that does
    // not cut the cube.
    if ((codeA & codeB & codeC) != 0) {
        return 1;
    }
    // Edge bits occupy 8 to 19 and corner bits 24 to 31, clear of the face bits, so one AND covers
    // all the planes so far.
    codeA |= CubeEdgeBevelOutcode(a) << 8;
    codeB |= CubeEdgeBevelOutcode(b) << 8;
    codeC |= CubeEdgeBevelOutcode(c) << 8;
    if ((codeA & codeB & codeC) != 0) {
        return 1;
    }
    codeA |= CubeCornerBevelOutcode(a) << 24;
    codeB |= CubeCornerBevelOutcode(b) << 24;
    codeC |= CubeCornerBevelOutcode(c) << 24;
    if ((codeA & codeB & codeC) != 0) {
        return 1;
    }
    // An edge whose ends share a bit lies wholly beyond that plane and can be skipped. Only the
    // low six bits of the combined code are read as faces.
    if ((codeA & codeB) == 0 && CubeEdgeCrossesFace(a, b, codeA | codeB)) {
        return 0;
    }
    if ((codeA & codeC) == 0 && CubeEdgeCrossesFace(a, c, codeA | codeC)) {
        return 0;
    }
    if ((codeB & codeC) == 0 && CubeEdgeCrossesFace(b, c, codeB | codeC)) {
        return 0;
    }

    // Does the triangle's plane cut one of the cube's diagonals inside the cube and the triangle?
    const KvVector3 n = KvVector3::Cross(a - b, a - c);
    const float k = KvVector3::Dot(n, a);
    // PointInTriangle needs a unit normal, while n keeps its length to match k. This one points
    // the opposite way, which is harmless since only absolute components are used there.
    KvVector3 inTriangleNormal = KvVector3::Cross(c - a, b - a);
    inTriangleNormal.Normalize();
    // What remains is a large triangle whose interior alone passes through the cube. A plane that
    // cuts the cube also meets one of its four diagonals within it.
    static const KvVector3 kDiagonals[4] = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
    for (const KvVector3& diagonal : kDiagonals) {
        const float den = KvVector3::Dot(n, diagonal);
        if (den == 0.0f) {
            continue;
        }
        const float t = k / den;
        // Diagonal components are 1 or -1, so |t| <= 0.5 means inside the cube. A wide triangle at
        // z = 0.25 meets the first diagonal at t = 0.25.
        if (std::fabs(t) <= 0.5f && PointInTriangle(diagonal * t, a, b, c, inTriangleNormal)) {
            return 0;
        }
    }
    return 1;
}
