#pragma once

#include <cfloat>
#include <cstdint>

#include "world/primitives/collision_face.h"
#include "world/primitives/geometry_2d.h"

// One walkable triangle of a room's floor or water, seen from above.
class KvFloorTriangle {
public:
    // Bytes of the stored form.
    static constexpr size_t kStoredSize = 53;

    // Takes the face's corners for the z range, the edge lines and their inside flags. A face
    // without corners is kept as the source but leaves the rest unchanged.
    void Set(const KvCollisionFace* face, uint16_t faceIndex);
    // Points on an edge line count as inside for that edge.
    bool ContainsPoint2D(const KvVector2& p) const;
    // The source face's plane at (x, y); -FLT_MAX without a source plane or for an upright one.
    float HeightAt(const KvVector2& p) const { return HeightAt(p.x, p.y); }
    float HeightAt(float x, float y) const;
    // The midpoint when it lies inside, else the first edge a-b properly crosses.
    bool CrossesSegment(const KvVector2& a, const KvVector2& b, KvVector2& point) const;
    // The source face is not stored: its caller writes the mesh index beside the record and
    // points the triangle at the face again after reading.
    void Write(KvBinaryWriter& out) const;
    void Read(KvBinaryReader& in);

    const KvCollisionFace* mSourceFace = nullptr;
    uint16_t mFaceIndex = 0xFFFF;
    float mMaxZ = -FLT_MAX;
    float mMinZ = FLT_MAX;
    uint32_t mMeshFlags = 0;
    uint32_t mUseCount = 1;
    KvLine2D mEdges[3];
    uint8_t mInside[3] = {0, 0, 0};
    uint32_t mQueryStamp = 0;
};
