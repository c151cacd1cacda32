/*
 * Measures how far a point is from a segment and compares the lines of two segments. Both distance
 * methods drop a perpendicular onto the segment's line, take its foot if it lies between the ends,
 * and otherwise choose the nearer end.
 */
#include "foundation/maths/segment.h"

#include "foundation/maths/angles.h"
#include "foundation/maths/plane.h"

namespace {
// The foot of the perpendicular from p to the segment's line.
KvVector3 SegmentLineFoot(const KvSegment& s, const KvVector3& p) {
    KvVector3 foot;
    float t = 0.0f;
    ProjectPointOntoPlane(p, s.mStart, s.Direction(), foot, t);
    return foot;
}

bool SegmentSpans(float a, float b, float v) {
    return a <= b ? (v >= a && v <= b) : (v >= b && v <= a);
}

// The closest point; `onLine` tells whether it is the perpendicular foot.
KvVector3 SegmentClosestPoint(const KvSegment& s, const KvVector3& p, bool& onLine) {
    const KvVector3 f = SegmentLineFoot(s, p);
    // The foot is on the line already, so lying between the ends on every axis puts it on the
    // segment. For (0,0,0)-(4,0,0) and the point (7,4,0) the foot is (7,0,0); 7 is outside 0..4,
    // so the callers turn to the ends.
    onLine = SegmentSpans(s.mStart.x, s.mEnd.x, f.x) && SegmentSpans(s.mStart.y, s.mEnd.y, f.y) &&
             SegmentSpans(s.mStart.z, s.mEnd.z, f.z);
    return f;
}
} // namespace

float KvSegment::DistanceToPoint(const KvVector3& p, KvVector3& closest) const {
    bool onLine = false;
    const KvVector3 f = SegmentClosestPoint(*this, p, onLine);
    if (onLine) {
        closest = f;
        return FastSqrt(DistanceSquaredVector3(f, p));
    }
    const float toStart = FastSqrt(DistanceSquaredVector3(p, mStart));
    const float toEnd = FastSqrt(DistanceSquaredVector3(p, mEnd));
    if (toStart < toEnd) {
        closest = mStart;
        return toStart;
    }
    closest = mEnd;
    return toEnd;
}

float KvSegment::DistanceSquaredToPoint(const KvVector3& p, KvVector3& closest) const {
    bool onLine = false;
    const KvVector3 f = SegmentClosestPoint(*this, p, onLine);
    if (onLine) {
        closest = f;
        return DistanceSquaredVector3(f, p);
    }
    // Squares order the ends just as distances do, so no root is needed.
    const float toStart = DistanceSquaredVector3(p, mStart);
    const float toEnd = DistanceSquaredVector3(p, mEnd);
    if (toStart < toEnd) {
        closest = mStart;
        return toStart;
    }
    closest = mEnd;
    return toEnd;
}

bool KvSegment::IsParallelTo(const KvSegment& other, float angleTolerance) const {
    const float angle = AngleBetweenVectors(Direction(), other.Direction());
    // Opposite directions give an angle near pi.
    return angle <= angleTolerance || angle >= kPi - angleTolerance;
}

bool KvSegment::IsCollinearWith(const KvSegment& other, float distanceTolerance, float angleTolerance) const {
    // A line has one point nearest the origin, wherever the segment sits on it, so these feet
    // compare the lines and not the segments.
    const KvVector3 a = SegmentLineFoot(*this, kVector3Zero);
    const KvVector3 b = SegmentLineFoot(other, kVector3Zero);
    if (DistanceSquaredVector3(a, b) > distanceTolerance) {
        return false;
    }
    return IsParallelTo(other, angleTolerance);
}
