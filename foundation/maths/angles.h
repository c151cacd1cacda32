#pragma once

#include "foundation/maths/vector.h"

// Angles in radians. The unit forms clamp the dot product to [-1, 1], so rounding never
// turns two equal directions into NaN.
float AngleBetweenUnitVectors(const KvVector3& a, const KvVector3& b);
float AngleBetweenVectors(const KvVector3& a, const KvVector3& b);
float AngleBetweenUnitVectors2D(const KvVector2& a, const KvVector2& b);
float AngleBetweenVectors2D(const KvVector2& a, const KvVector2& b);

// Moves `current` toward `target` by rate x timeStep measured on the tangent of the half
// angle, so the angular step shrinks as the angle grows. Reaches the target without
// overshooting; angles are expected in (-pi, pi).
float StepAngleTowardsByHalfTangent(float current, float target, float rate, float timeStep);
