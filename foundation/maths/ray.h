#pragma once

#include "foundation/maths/vector.h"

// Origin and direction; the direction need not be unit length unless an operation says so.
// Used as a ray (t >= 0) or a whole line, as each operation states.
class KvRay {
public:
    KvRay() = default;
    KvRay(const KvVector3& origin, const KvVector3& direction) : mOrigin(origin), mDirection(direction) {}

    // |(p - origin) x direction|^2: the squared distance to the line for a unit direction.
    float DistanceSquaredToPoint(const KvVector3& p) const {
        return KvVector3::Cross(p - mOrigin, mDirection).LengthSquared();
    }

    KvVector3 mOrigin;
    KvVector3 mDirection;
};
