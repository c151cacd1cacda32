#pragma once

#include "foundation/maths/vector.h"

class KvSegment {
public:
    KvSegment() = default;
    KvSegment(const KvVector3& start, const KvVector3& end) : mStart(start), mEnd(end) {}
    void Set(const KvVector3& start, const KvVector3& end) {
        mStart = start;
        mEnd = end;
    }

    // Distance to the nearest point of the segment, written to `closest`. Past either end the
    // nearer end point is taken (the end on a tie); a zero-length segment measures to its start.
    float DistanceToPoint(const KvVector3& p, KvVector3& closest) const;
    float DistanceSquaredToPoint(const KvVector3& p, KvVector3& closest) const;
    // The directions are within `angleTolerance` of parallel or of opposite.
    bool IsParallelTo(const KvSegment& other, float angleTolerance) const;
    // Both lie on nearly one line: the squared distance between the points of their lines
    // nearest the origin is at most `distanceTolerance`, and they are parallel.
    bool IsCollinearWith(const KvSegment& other, float distanceTolerance, float angleTolerance) const;

    KvVector3 Direction() const { return mEnd - mStart; }

    KvVector3 mStart;
    KvVector3 mEnd;
};
