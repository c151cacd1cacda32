#pragma once

#include "foundation/maths/vector.h"

class KvSphere {
public:
    KvSphere() = default;
    KvSphere(const KvVector3& center, float radius) : mCenter(center), mRadius(radius) {}

    // Touching counts.
    bool Intersects(const KvSphere& other) const {
        const float r = mRadius + other.mRadius;
        return r * r >= DistanceSquaredVector3(mCenter, other.mCenter);
    }
    bool ContainsPoint(const KvVector3& p, float margin) const {
        const float r = mRadius + margin;
        return r * r >= DistanceSquaredVector3(p, mCenter);
    }
    // Ritter's enclosing sphere; no points (or no array) gives the zero sphere.
    void SetFromPoints(int count, const KvVector3* points);

    KvVector3 mCenter;
    float mRadius = 0.0f;
};

// Centre then radius, 16 bytes.
KvBinaryReader& ReadSphere(KvBinaryReader& in, KvSphere& sphere);
KvBinaryWriter& WriteSphere(KvBinaryWriter& out, const KvSphere& sphere);
