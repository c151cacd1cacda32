/*
 * Fits a sphere and a capsule around a bone and answers ray and normal queries against the
 * capsule. Compute derives both shapes from child positions and vertex offsets, and Read and Write
 * carry the results through a stream, so a loaded volume needs no recomputing. IntersectRay treats
 * the capsule as an upright cylinder cut by two end planes, and hands the end cases to
 * HitEndPlane. Everything is in the bone's frame, with the bone's origin at zero.
 */
#include "animation/skeleton/bone_volume.h"

#include <cmath>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/intersection_2d.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {
KvVector3 BoxCentre(const KvBoundingBox& box) {
    return box.mMin + (box.mMax - box.mMin) * 0.5f;
}

// Where the ray crosses the end plane at height `h`, if within the capsule's radius of the
// bone's origin.
bool HitEndPlane(const KvVector3& origin, const KvVector3& direction, float h, float radius,
                 float& outFraction, KvVector3& outPoint) {
    KvVector3 point;
    float t = 0.0f;
    // The plane is y = h, written with the height negated as its constant term.
    if (!IntersectRayPlane(KvRay(origin, direction), KvPlane(0.0f, 1.0f, 0.0f, -h), point, t)) {
        return false;
    }
    const float distance = point.Length();
    // Written as a negated comparison so that a NaN distance is rejected too. The distance runs
    // from the bone's origin, so it includes the plane's height: with h = 3 and radius 2 no point
    // on the plane qualifies.
    if (!(distance <= radius)) {
        return false;
    }
    // A capsule of radius 0 is hit only at its very origin.
    outFraction = radius > 0.0f ? distance / radius : 0.0f;
    outPoint = point;
    return true;
}
} // namespace

void BoneVolume::Compute(const KvVector3* childPositions, size_t childCount, const KvVector3* offsets,
                         size_t offsetCount) {
    if (childCount > 0) {
        KvVector3 sum;
        for (size_t i = 0; i < childCount; ++i) {
            sum += childPositions[i];
        }
        // The centre is half the mean child position, midway between the bone's origin and its
        // children. Children at y = 2 and y = 4 sum to 6, and 6 * 0.25 puts the centre at y = 1.5;
        // the farther child then sets the radius to 2.5.
        volumeCentre = sum * (0.5f / static_cast<float>(childCount));
        volumeRadius = 0.0f;
        for (size_t i = 0; i < childCount; ++i) {
            const float d = (childPositions[i] - volumeCentre).Length();
            if (d > volumeRadius) {
                volumeRadius = d;
            }
        }
    } else {
        // Without children the vertices shape the sphere. The origin is always in the box, so a
        // bone with no vertices either gets a sphere of radius 0 at its origin.
        KvBoundingBox box;
        box.ExtendByPoint(kVector3Zero);
        for (size_t i = 0; i < offsetCount; ++i) {
            box.ExtendByPoint(offsets[i]);
        }
        box.ExtendByPoint(kVector3Zero);
        volumeCentre = BoxCentre(box);
        volumeRadius = 0.0f;
        for (size_t i = 0; i < offsetCount; ++i) {
            const float d = (offsets[i] - volumeCentre).Length();
            if (d > volumeRadius) {
                volumeRadius = d;
            }
        }
    }

    // The capsule's box takes in children, vertices and the origin together, whichever branch
    // shaped the sphere. Including the origin means the segment always spans y = 0.
    KvBoundingBox box;
    for (size_t i = 0; i < childCount; ++i) {
        box.ExtendByPoint(childPositions[i]);
    }
    for (size_t i = 0; i < offsetCount; ++i) {
        box.ExtendByPoint(offsets[i]);
    }
    box.ExtendByPoint(kVector3Zero);
    const KvVector3 c = BoxCentre(box);
    segmentStart.Set(c.x, box.mMin.y, c.z);
    segmentEnd.Set(c.x, box.mMax.y, c.z);
    // Only vertices widen the capsule, measured sideways from its axis. Children can lengthen the
    // segment but not thicken it, and a bone without vertices gets radius 0.
    float farthest = 0.0f;
    for (size_t i = 0; i < offsetCount; ++i) {
        const float dx = offsets[i].x - segmentStart.x;
        const float dz = offsets[i].z - segmentStart.z;
        const float d = FastSqrt(dx * dx + dz * dz);
        if (d > farthest) {
            farthest = d;
        }
    }
    // The capsule is drawn in from the farthest vertex: a farthest distance of 2 gives a radius of
    // 1.7.
    capsuleRadius = 0.85f * farthest;
}

bool BoneVolume::IntersectRay(const KvVector3& origin, const KvVector3& direction,
                              const KvVector3& worldDirection, float& outFraction,
                              KvVector3& outPoint) const {
    // Such a ray has almost no x or z component, which leaves the circle test below no direction
    // to work with.
    if (std::fabs(1.0f - direction.y) <= 1e-6f) {
        // Along the axis the side cannot be hit; only an end the ray comes at.
        if (origin.y < 0.0f && worldDirection.z > 0.0f) {
            return HitEndPlane(origin, direction, segmentStart.y, capsuleRadius, outFraction, outPoint);
        }
        if (origin.y > segmentEnd.y && worldDirection.z < 0.0f) {
            return HitEndPlane(origin, direction, segmentEnd.y, capsuleRadius, outFraction, outPoint);
        }
        return false;
    }
    float t1 = 0.0f;
    float t2 = 0.0f;
    // Seen along y the capsule is a circle, so this finds where the ray enters (t1) and leaves
    // (t2) the endless cylinder. A negative t2 puts the whole crossing behind the origin.
    if (!IntersectRayCircle2D(KvVector2(origin.x, origin.z), KvVector2(direction.x, direction.z),
                              KvVector2(segmentStart.x, segmentStart.z), capsuleRadius, t1, t2) ||
        t2 < 0.0f) {
        return false;
    }
    const float y1 = origin.y + t1 * direction.y;
    const float y2 = origin.y + t2 * direction.y;
    // The entry lies between the ends, so the side is hit. With the axis at x = z = 0, radius 1
    // and a segment from y = 0 to 4, a ray from (5, 1, 0) along -x enters at t1 = 4, giving the
    // point (1, 1, 0) and fraction 1.
    if (y1 >= segmentStart.y && y1 <= segmentEnd.y) {
        outFraction = 1.0f;
        outPoint = origin + direction * t1;
        return true;
    }
    if (y1 < segmentStart.y) {
        // The ray enters the cylinder below the segment, so it can meet the lower end only if it
        // has climbed to that height by the time it leaves. The upper end mirrors this.
        return y2 >= segmentStart.y &&
               HitEndPlane(origin, direction, segmentStart.y, capsuleRadius, outFraction, outPoint);
    }
    return y1 > segmentEnd.y && y2 <= segmentEnd.y &&
           HitEndPlane(origin, direction, segmentEnd.y, capsuleRadius, outFraction, outPoint);
}

KvVector3 BoneVolume::GetNormal(const KvVector3& p) const {
    if (p.y <= segmentStart.y) {
        return {0.0f, -1.0f, 0.0f};
    }
    if (p.y >= segmentEnd.y || (p.x == 0.0f && p.z == 0.0f)) {
        return {0.0f, 1.0f, 0.0f};
    }
    // The axis case above has already taken the zero vector, whose length has no inverse.
    return p * FastInvSqrt(p.LengthSquared());
}

void BoneVolume::Read(KvBinaryReader& in) {
    ReadVector3(in, volumeCentre);
    volumeRadius = in.ReadF32();
    ReadVector3(in, segmentStart);
    ReadVector3(in, segmentEnd);
    capsuleRadius = in.ReadF32();
}

void BoneVolume::Write(KvBinaryWriter& out) const {
    WriteVector3(out, volumeCentre);
    out.WriteF32(volumeRadius);
    WriteVector3(out, segmentStart);
    WriteVector3(out, segmentEnd);
    out.WriteF32(capsuleRadius);
}
