/*
 * Turns dot products into angles and steps an angle towards a target. The any-length forms scale
 * both vectors with FastInvSqrt and hand them to the unit forms, which share one clamped arc
 * cosine.
 */
#include "foundation/maths/angles.h"

#include <cmath>

namespace {
// NaN fails both comparisons and reaches acos, so it comes out as NaN.
float AnglesClampedAcos(float d) {
    if (d < -1.0f) {
        return std::acos(-1.0f);
    }
    if (d > 1.0f) {
        return std::acos(1.0f);
    }
    return std::acos(d);
}
} // namespace

float AngleBetweenUnitVectors(const KvVector3& a, const KvVector3& b) {
    return AnglesClampedAcos(KvVector3::Dot(a, b));
}

float AngleBetweenVectors(const KvVector3& a, const KvVector3& b) {
    const KvVector3 ua = a * FastInvSqrt(a.LengthSquared());
    const KvVector3 ub = b * FastInvSqrt(b.LengthSquared());
    return AngleBetweenUnitVectors(ua, ub);
}

float AngleBetweenUnitVectors2D(const KvVector2& a, const KvVector2& b) {
    return AnglesClampedAcos(KvVector2::Dot(a, b));
}

float AngleBetweenVectors2D(const KvVector2& a, const KvVector2& b) {
    const KvVector2 ua = a * FastInvSqrt(a.LengthSquared());
    const KvVector2 ub = b * FastInvSqrt(b.LengthSquared());
    return AngleBetweenUnitVectors2D(ua, ub);
}

float StepAngleTowardsByHalfTangent(float current, float target, float rate, float timeStep) {
    const float step = rate * timeStep;
    const float ta = std::tan(current * 0.5f);
    const float tb = std::tan(target * 0.5f);
    float x;
    // From 0 towards 1 with step 0.1, x is 0.1 and the result about 0.199; a step of 100 is cut to
    // tb.
    if (current <= target) {
        x = ta + step;
        if (x > tb) {
            x = tb;
        }
    } else {
        x = ta - step;
        if (x < tb) {
            x = tb;
        }
    }
    return 2.0f * std::atan(x);
}
