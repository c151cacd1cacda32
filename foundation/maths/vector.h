/*
 * Supplies the two- and three-component float vectors, their arithmetic, and their text and binary
 * forms. The static functions of KvVector3 do most of the work, and its operators and the free
 * helpers largely forward to them. In-place methods and stream helpers return the object they were
 * given, so calls can be chained. Nothing here reports an error: division by zero follows float
 * rules, and a failed read is recorded in the reader.
 */
#pragma once

#include <iosfwd>

#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

// Plain float records. Every length and normalisation goes through the fast roots.
struct KvVector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr KvVector2() = default;
    constexpr KvVector2(float ax, float ay) : x(ax), y(ay) {}

    KvVector2& Set(float ax, float ay) {
        x = ax;
        y = ay;
        return *this;
    }
    static float Dot(const KvVector2& a, const KvVector2& b) { return a.x * b.x + a.y * b.y; }
    // The z of the 3D cross product: positive when b lies counter-clockwise of a.
    static float Cross(const KvVector2& a, const KvVector2& b) { return a.x * b.y - a.y * b.x; }
    float LengthSquared() const { return x * x + y * y; }
    // Very short vectors report 0, because their squared length falls below the root's cutoff.
    float Length() const { return FastSqrt(LengthSquared()); }
    // 1, 0 or -1 by the sign of this x b.
    int CrossSign(const KvVector2& b) const {
        // Compared with exact zero, without a tolerance. Parallel and opposite vectors both give
        // 0: (2, 2) with (-1, -1) is -2 + 2. A NaN fails both comparisons and also gives 0.
        const float c = x * b.y - y * b.x;
        return c > 0.0f ? 1 : (c < 0.0f ? -1 : 0);
    }

    KvVector2 operator+(const KvVector2& b) const { return {x + b.x, y + b.y}; }
    KvVector2 operator-(const KvVector2& b) const { return {x - b.x, y - b.y}; }
    KvVector2 operator-() const { return {-x, -y}; }
    KvVector2 operator*(float s) const { return {x * s, y * s}; }
    // Exact comparison: 0 equals -0, and a vector holding a NaN is not equal even to itself.
    bool operator==(const KvVector2& b) const { return x == b.x && y == b.y; }
};

inline KvVector2 operator*(float s, const KvVector2& v) {
    return {s * v.x, s * v.y};
}

struct KvVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr KvVector3() = default;
    constexpr KvVector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    KvVector3& Set(float ax, float ay, float az) {
        x = ax;
        y = ay;
        z = az;
        return *this;
    }

    static KvVector3 Add(const KvVector3& a, const KvVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    static KvVector3 Subtract(const KvVector3& a, const KvVector3& b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    static KvVector3 Scale(float s, const KvVector3& v) { return {s * v.x, s * v.y, s * v.z}; }
    // The same into `out`, which may be one of the operands.
    static void Add(KvVector3& out, const KvVector3& a, const KvVector3& b) { out = Add(a, b); }
    // The right side is a complete temporary before `out` is assigned, so Subtract(v, b, v) still
    // reads the old v throughout.
    static void Subtract(KvVector3& out, const KvVector3& a, const KvVector3& b) { out = Subtract(a, b); }
    static void Scale(KvVector3& out, float s, const KvVector3& v) { out = Scale(s, v); }
    static float Dot(const KvVector3& a, const KvVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Right-handed: X x Y = Z, and swapping the operands flips the sign. For (1, 2, 3) x (4, 5,
    // 6): 12 - 15, 12 - 6, 5 - 8, that is (-3, 6, -3).
    static KvVector3 Cross(const KvVector3& a, const KvVector3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }

    KvVector3 Negated() const { return {-x, -y, -z}; }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return FastSqrt(LengthSquared()); }

    // Adding a vector to itself works, since each component is read before it is overwritten and
    // not read again.
    KvVector3& AddInPlace(const KvVector3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    KvVector3& DivideInPlace(float s) {
        // One division and three multiplications, so the last bit can differ from dividing each
        // component. With s = 0 the inverse is infinite, and a zero component becomes NaN.
        const float inv = 1.0f / s;
        x *= inv;
        y *= inv;
        z *= inv;
        return *this;
    }
    // No test for zero length: a zero vector stays zero, because the inverse root of 0 is
    // large but finite.
    KvVector3& Normalize() {
        // Taken from the squared length and not from Length(), so a vector whose Length() is 0 can
        // still normalise. The square must stay finite: a component beyond about 1.8e19 overflows
        // it.
        const float inv = FastInvSqrt(LengthSquared());
        x *= inv;
        y *= inv;
        z *= inv;
        return *this;
    }

    KvVector3 operator+(const KvVector3& b) const { return Add(*this, b); }
    KvVector3 operator-(const KvVector3& b) const { return Subtract(*this, b); }
    KvVector3 operator-() const { return Negated(); }
    KvVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    KvVector3& operator+=(const KvVector3& b) { return AddInPlace(b); }
    KvVector3& operator-=(const KvVector3& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    // The factor is passed by value, so `v *= v.x` scales all three components by the original x.
    KvVector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const KvVector3& b) const { return x == b.x && y == b.y && z == b.z; }
};

inline KvVector3 operator*(float s, const KvVector3& v) {
    return KvVector3::Scale(s, v);
}

inline constexpr KvVector3 kVector3UnitX(1.0f, 0.0f, 0.0f);
inline constexpr KvVector3 kVector3UnitY(0.0f, 1.0f, 0.0f);
inline constexpr KvVector3 kVector3UnitZ(0.0f, 0.0f, 1.0f);
inline constexpr KvVector3 kVector3Zero(0.0f, 0.0f, 0.0f);

// v x (1/s), the reciprocal formed once; s = 0 gives infinities.
inline KvVector3 DivideVector3(const KvVector3& v, float s) {
    const float inv = 1.0f / s;
    return {v.x * inv, v.y * inv, v.z * inv};
}
// a . (b x c): the determinant of the rows a, b, c.
inline float TripleProduct(const KvVector3& a, const KvVector3& b, const KvVector3& c) {
    // Zero when the three vectors lie in one plane. For (2, 0, 0), (0, 3, 0), (1, 1, 4): b x c is
    // (12, 0, -3), and its dot product with a is 24.
    return KvVector3::Dot(a, KvVector3::Cross(b, c));
}
// `out` may be a or b, because the product is formed in full before the assignment.
inline KvVector3& CrossVector3(KvVector3& out, const KvVector3& a, const KvVector3& b) {
    out = KvVector3::Cross(a, b);
    return out;
}
// Needs no root, so it avoids the root's error and cutoff; compare it with a squared distance.
inline float DistanceSquaredVector3(const KvVector3& a, const KvVector3& b) {
    return KvVector3::Subtract(a, b).LengthSquared();
}

// Text form "<x, y, z>" in the stream's default float format.
std::ostream& PrintVector3(std::ostream& os, const KvVector3& v);
// This header asks only for <iosfwd>, so code that prints should include the full stream header
// itself.
std::ostream& operator<<(std::ostream& os, const KvVector3& v);

// Binary forms: the components as little-endian floats in order, nothing else.
inline KvBinaryReader& ReadVector2(KvBinaryReader& in, KvVector2& v) {
    // Separate statements fix the order of the reads, which must mirror WriteVector2.
    v.x = in.ReadF32();
    v.y = in.ReadF32();
    return in;
}
inline KvBinaryWriter& WriteVector2(KvBinaryWriter& out, const KvVector2& v) {
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    return out;
}
// The target is overwritten even when the stream runs short: the missing components become 0 and
// the reader reports Failed(), so check the reader before using v.
inline KvBinaryReader& ReadVector3(KvBinaryReader& in, KvVector3& v) {
    v.x = in.ReadF32();
    v.y = in.ReadF32();
    v.z = in.ReadF32();
    return in;
}
// Returns the vector and not the reader, so it cannot be chained; a short read shows only in `in`.
inline KvVector3 ReadVector3(KvBinaryReader& in) {
    KvVector3 v;
    ReadVector3(in, v);
    return v;
}
inline KvBinaryWriter& WriteVector3(KvBinaryWriter& out, const KvVector3& v) {
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    out.WriteF32(v.z);
    return out;
}
// Any four-float value (quaternions, planes, colours): 16 bytes.
inline KvBinaryReader& ReadFloat4(KvBinaryReader& in, float* v) {
    // The length of v is not checked: it must point to at least four floats.
    for (int i = 0; i < 4; ++i) {
        v[i] = in.ReadF32();
    }
    return in;
}
inline KvBinaryWriter& WriteFloat4(KvBinaryWriter& out, const float* v) {
    for (int i = 0; i < 4; ++i) {
        out.WriteF32(v[i]);
    }
    return out;
}
