#pragma once

#include "foundation/maths/vector.h"

// Tests on the ground plane (x and y).

// 0 apart, 1 crossing (touching ends included), 2 collinear and overlapping.
int SegmentsIntersect2D(const KvVector2& p1, const KvVector2& p2, const KvVector2& p3, const KvVector2& p4);
// 2 when parallel within 1e-6 (nothing written); otherwise the point on line a-b and its t
// are written, and the result is 1 when both parameters lie in [0, 1], else 0.
int IntersectSegments2D(const KvVector2& a, const KvVector2& b, const KvVector2& c, const KvVector2& d,
                        KvVector2& point, float& t);
// One Liang-Barsky clipping step.
bool ClipParameter(float denominator, float numerator, float& tEnter, float& tLeave);
// Clips p0-p1 to the rectangle in place; false (points unchanged) when it misses.
bool SegmentIntersectsRect2D(KvVector2& p0, KvVector2& p1, const KvVector2& min, const KvVector2& max);
// Edges and corners count as inside.
bool PointInTriangle2D(const KvVector2& p, const KvVector2& a, const KvVector2& b, const KvVector2& c);
float DistanceSquaredPointSegment2D(const KvVector2& p, const KvVector2& a, const KvVector2& b);
inline float SignedDistanceAlongNormal2D(const KvVector2& a, const KvVector2& p, const KvVector2& n) {
    return -KvVector2::Dot(p - a, n);
}
// `normal` is the unit normal of the segment's line.
bool SegmentTouchesCircle2D(const KvVector2& a, const KvVector2& b, const KvVector2& normal,
                            const KvVector2& center, float radius);
bool SweptCircleCircle2D(float r1, const KvVector2& c1, float r2, const KvVector2& start,
                         const KvVector2& end, float& t1, float& t2);
// Touching does not count.
bool CircleIntersectsRect2D(const KvVector2& center, float radius, const KvVector2& min,
                            const KvVector2& max);
// Both roots ascending, whatever their signs.
bool IntersectRayCircle2D(const KvVector2& origin, const KvVector2& direction, const KvVector2& center,
                          float radius, float& t1, float& t2);

// The contact times of a point moving by v from offset m to a circle or sphere of radius r, given
// mm = |m|^2, a = |v|^2 and b = 2 m.v; both 0 when it starts inside, false when it never touches.
bool SolveSweptContact(float mm, float a, float b, float r, float& t1, float& t2);
