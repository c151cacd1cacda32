#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

// The 2D line a x + b y + c = 0 of the world's records.
struct KvLine2D {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;

    float Evaluate(const KvVector2& p) const { return a * p.x + b * p.y + c; }
    // Through p0 and p1: (1, 0, -x) when both share x exactly, else (m, -1, y0 - m x0) with m
    // the slope. Stored records depend on this form, so it is never normalised.
    static KvLine2D Through(const KvVector2& p0, const KvVector2& p1);
};

KvBinaryReader& ReadLine2D(KvBinaryReader& in, KvLine2D& line);
KvBinaryWriter& WriteLine2D(KvBinaryWriter& out, const KvLine2D& line);

// Within 1e-6 on both axes.
bool PointsEqual2D(const KvVector2& a, const KvVector2& b);
// |(b - a) x (c - a)|^2 <= 1e-6.
bool Collinear(const KvVector3& a, const KvVector3& b, const KvVector3& c);
// 0, 1 or 2 for the largest of |v.x|, |v.y|, |v.z|; ties go to the lower axis.
int DominantAxis(const KvVector3& v);

inline KvVector2 DivideVector2(const KvVector2& v, float s) {
    return {v.x / s, v.y / s};
}
inline KvVector2 XY(const KvVector3& v) {
    return {v.x, v.y};
}
