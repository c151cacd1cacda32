/*
 * Answers planar questions about segments, rectangles, triangles and circles, and supplies the
 * flat tests that the 3D code builds on. The circle tests along a path form a quadratic in the
 * path parameter and share one root solver, while the rectangle clip narrows a parameter interval
 * one side at a time. Results come back as a bool or a small code with outputs through references,
 * and the segment clip also shortens its own input. Whether mere touching counts differs between
 * functions, so check the comparison before swapping one for another.
 */
#include "foundation/maths/intersection_2d.h"

#include <cmath>

namespace {

// Whether the spans of two segments on one axis meet.
bool Segments2DSpansMeet(float p1, float p2, float p3, float p4) {
    // Puts the first span in order; the branches below do so for the second. Spans that share just
    // an end point meet.
    const float lo = p2 - p1 < 0 ? p2 : p1;
    const float hi = p2 - p1 < 0 ? p1 : p2;
    if (p3 - p4 > 0) {
        return !(hi < p4 || p3 < lo);
    }
    return !(hi < p3 || p4 < lo);
}

// Whether value lies between 0 and limit, whichever side of 0 the limit is.
bool Segments2DWithin(float value, float limit) {
    if (limit > 0) {
        return !(value < 0 || value > limit);
    }
    // A limit of 0 also comes here and admits only the value 0, which is how parallel segments are
    // sorted out in SegmentsIntersect2D.
    return !(value > 0 || value < limit);
}

// The roots of a t^2 + b t + c for a > 0, ascending; false when a is 0 or there is no real root.
bool Intersect2DRoots(float a, float b, float c, float& t1, float& t2) {
    if (a == 0.0f) {
        return false;
    }
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) {
        return false;
    }
    const float s = FastSqrt(disc);
    // Dividing by a positive a makes this the smaller root.
    t1 = (-b - s) / (2.0f * a);
    t2 = (s - b) / (2.0f * a);
    return true;
}

} // namespace

int SegmentsIntersect2D(const KvVector2& p1, const KvVector2& p2, const KvVector2& p3, const KvVector2& p4) {
    // Bounding-interval rejection on x, then on y.
    if (!Segments2DSpansMeet(p1.x, p2.x, p3.x, p4.x) || !Segments2DSpansMeet(p1.y, p2.y, p3.y, p4.y)) {
        return 0;
    }
    const float ax = p2.x - p1.x;
    const float bx = p3.x - p4.x;
    const float ay = p2.y - p1.y;
    const float by = p3.y - p4.y;
    const float cx = p1.x - p3.x;
    const float cy = p1.y - p3.y;
    // d / f and e / f are the positions along the two segments; comparing d and e with f avoids
    // dividing. The diagonals (0,0)-(2,2) and (0,2)-(2,0) give f = -8 and d = e = -4, halfway
    // along both.
    const float f = ay * bx - ax * by;
    const float d = by * cx - bx * cy;
    if (!Segments2DWithin(d, f)) {
        return 0;
    }
    const float e = ax * cy - ay * cx;
    if (!Segments2DWithin(e, f)) {
        return 0;
    }
    // With f = 0 both checks pass only when d and e are 0 too, so 2 means collinear segments whose
    // spans meet. Parallel segments side by side have already returned 0.
    return f == 0 ? 2 : 1;
}

int IntersectSegments2D(const KvVector2& a, const KvVector2& b, const KvVector2& c, const KvVector2& d,
                        KvVector2& point, float& t) {
    const KvVector2 ab = b - a;
    const KvVector2 cd = d - c;
    const float den = KvVector2::Cross(cd, ab);
    // Here 2 covers every nearly parallel pair, even segments far apart, and leaves the outputs
    // untouched.
    if (std::fabs(den) <= 1e-6) {
        return 2;
    }
    const KvVector2 ca = a - c;
    t = KvVector2::Cross(ca, cd) / den;
    const float s = KvVector2::Cross(ca, ab) / den;
    // Also written when the result is 0, as the crossing of the two extended lines.
    point = a + ab * t;
    return t >= 0 && t <= 1 && s >= 0 && s <= 1 ? 1 : 0;
}

// Narrows the interval to where denominator * t >= numerator. A positive denominator gives a lower
// bound and a negative one an upper bound. With 0 the condition does not depend on t and fails
// only for a positive numerator.
bool ClipParameter(float denominator, float numerator, float& tEnter, float& tLeave) {
    if (denominator > 0) {
        const float t = numerator / denominator;
        if (t > tLeave) {
            return false;
        }
        if (t > tEnter) {
            tEnter = t;
        }
    } else if (denominator < 0) {
        const float t = numerator / denominator;
        if (t < tEnter) {
            return false;
        }
        if (t < tLeave) {
            tLeave = t;
        }
    } else if (numerator > 0) {
        return false;
    }
    return true;
}

bool SegmentIntersectsRect2D(KvVector2& p0, KvVector2& p1, const KvVector2& min, const KvVector2& max) {
    const KvVector2 d = p1 - p0;
    if (std::fabs(d.x) <= 1e-6 && std::fabs(d.y) <= 1e-6 && p0.x >= min.x && p0.x <= max.x && p0.y >= min.y &&
        p0.y <= max.y) {
        return true;
    }
    float tEnter = 0.0f;
    float tLeave = 1.0f;
    // One call for each side: left, right, lower, upper. The ends stay unchanged if any call
    // fails.
    if (!ClipParameter(d.x, min.x - p0.x, tEnter, tLeave) ||
        !ClipParameter(-d.x, p0.x - max.x, tEnter, tLeave) ||
        !ClipParameter(d.y, min.y - p0.y, tEnter, tLeave) ||
        !ClipParameter(-d.y, p0.y - max.y, tEnter, tLeave)) {
        return false;
    }
    // Both new ends are measured from the original start. Clipping (-1, 0.5)-(3, 0.5) to the unit
    // square gives 0.25 and 0.5, so x runs from 0 to 1.
    const KvVector2 start = p0;
    if (tLeave < 1.0f) {
        p1 = start + d * tLeave;
    }
    if (tEnter > 0.0f) {
        p0 = start + d * tEnter;
    }
    return true;
}

bool PointInTriangle2D(const KvVector2& p, const KvVector2& a, const KvVector2& b, const KvVector2& c) {
    float u, v;
    // Solves p = a + u (c - a) + v (b - a). When b is straight above or below a, x depends on u
    // alone; the general branch would divide by b.x - a.x, which is near 0.
    if (std::fabs(b.x - a.x) <= 1e-5) {
        u = (p.x - a.x) / (c.x - a.x);
        // Written as a negation so that NaN, from 0 / 0 in a flat triangle, is refused too.
        if (!(u >= 0 && u <= 1)) {
            return false;
        }
        v = ((p.y - a.y) - u * (c.y - a.y)) / (b.y - a.y);
    } else {
        u = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) /
            ((c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y));
        if (!(u >= 0 && u <= 1)) {
            return false;
        }
        v = ((p.x - a.x) - u * (c.x - a.x)) / (b.x - a.x);
    }
    return v >= 0 && u + v <= 1;
}

float DistanceSquaredPointSegment2D(const KvVector2& p, const KvVector2& a, const KvVector2& b) {
    const KvVector2 v = b - a;
    const KvVector2 ap = p - a;
    // p lies before a, so a is nearest. Coincident ends also leave here, with a dot product of 0,
    // so the division below never sees a zero length.
    if (KvVector2::Dot(ap, v) <= 0) {
        return ap.LengthSquared();
    }
    const KvVector2 pb = b - p;
    if (KvVector2::Dot(pb, v) <= 0) {
        return pb.LengthSquared();
    }
    // The cross product is the perpendicular distance times the segment's length. For p = (1, 3)
    // and the segment (0,0)-(4,0) this gives 144 / 16 = 9.
    const float c = KvVector2::Cross(ap, v);
    return c * c / v.LengthSquared();
}

bool SegmentTouchesCircle2D(const KvVector2& a, const KvVector2& b, const KvVector2& normal,
                            const KvVector2& center, float radius) {
    // A distance only if the normal has unit length and is perpendicular to the segment.
    const float dist = KvVector2::Dot(center - a, normal);
    if (std::fabs(dist) > radius) {
        return false;
    }
    const KvVector2 foot = center - normal * dist;
    // The foot is on the segment's line, so checking its x and y ranges is enough to place it
    // between the ends.
    const bool inX = a.x <= b.x ? (foot.x >= a.x && foot.x <= b.x) : (foot.x >= b.x && foot.x <= a.x);
    const bool inY = a.y <= b.y ? (foot.y >= a.y && foot.y <= b.y) : (foot.y >= b.y && foot.y <= a.y);
    if (inX && inY) {
        return true;
    }
    // The foot is beyond an end, so the circle can only touch the segment at a or b.
    const float rr = radius * radius;
    return (a - center).LengthSquared() <= rr || (b - center).LengthSquared() <= rr;
}

bool SweptCircleCircle2D(float r1, const KvVector2& c1, float r2, const KvVector2& start,
                         const KvVector2& end, float& t1, float& t2) {
    const KvVector2 m = start - c1;
    const KvVector2 v = end - start;
    return SolveSweptContact(m.LengthSquared(), v.LengthSquared(), 2.0f * KvVector2::Dot(m, v), r1 + r2, t1,
                             t2);
}

bool SolveSweptContact(float mm, float a, float b, float r, float& t1, float& t2) {
    if (mm <= r * r) {
        t1 = 0.0f;
        t2 = 0.0f;
        return true;
    }
    // The constant term is positive here, so real roots share a sign: both are negative when the
    // contact lies behind the start. Without movement a is 0 and the result is false.
    return Intersect2DRoots(a, b, mm - r * r, t1, t2);
}

bool CircleIntersectsRect2D(const KvVector2& center, float radius, const KvVector2& min,
                            const KvVector2& max) {
    const KvVector2 lo = min - center;
    const KvVector2 hi = max - center;
    const bool spanX = lo.x <= 0 && hi.x >= 0;
    const bool spanY = lo.y <= 0 && hi.y >= 0;
    // The centre is inside or on the border, which counts even with radius 0.
    if (spanX && spanY) {
        return true;
    }
    if (spanX) {
        // The nearest point is on a horizontal side. The comparison is strict, so a circle that
        // just touches from outside does not count.
        return (hi.y < 0 ? -hi.y : lo.y) < radius;
    }
    if (spanY) {
        return (hi.x < 0 ? -hi.x : lo.x) < radius;
    }
    // Outside both spans the nearest point is a corner. A corner at (3, 4) from the centre gives
    // 25, which radius 5 does not reach.
    const float cx = hi.x < 0 ? hi.x : lo.x;
    const float cy = hi.y < 0 ? hi.y : lo.y;
    return cx * cx + cy * cy < radius * radius;
}

bool IntersectRayCircle2D(const KvVector2& origin, const KvVector2& direction, const KvVector2& center,
                          float radius, float& t1, float& t2) {
    const KvVector2 m = origin - center;
    // Roots come back in ascending order and may be negative, unlike in IntersectRaySphere, so the
    // caller must discard hits behind the origin.
    return Intersect2DRoots(direction.LengthSquared(), 2.0f * KvVector2::Dot(m, direction),
                            m.LengthSquared() - radius * radius, t1, t2);
}
