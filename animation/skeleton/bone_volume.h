#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/maths/vector.h"

class KvBinaryReader;
class KvBinaryWriter;

// A bone's collision shape in its own frame: a sphere, and a capsule around a segment that
// runs along the bone's y axis.
struct BoneVolume {
    KvVector3 volumeCentre;
    float volumeRadius = 0.0f;
    KvVector3 segmentStart;
    KvVector3 segmentEnd;
    float capsuleRadius = 0.0f;

    // Shapes the volume around the bone's children (their local positions) and its vertices
    // (their offsets in the bone's frame).
    void Compute(const KvVector3* childPositions, size_t childCount, const KvVector3* offsets,
                 size_t offsetCount);

    // A ray already taken into the bone's frame; `worldDirection` is the direction as given.
    // The fraction is 1 on the side of the capsule and how far from the bone's origin the
    // ray crossed an end, in capsule radii, on an end.
    bool IntersectRay(const KvVector3& origin, const KvVector3& direction, const KvVector3& worldDirection,
                      float& outFraction, KvVector3& outPoint) const;

    // Down below the segment, up above it and on the axis, else away from the bone's origin.
    KvVector3 GetNormal(const KvVector3& localPoint) const;

    // Centre, radius, segment start and end, capsule radius: 44 bytes.
    void Read(KvBinaryReader& in);
    void Write(KvBinaryWriter& out) const;
    static constexpr size_t kStreamBytes = 44;
};
