#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "world/primitives/floor_triangle.h"
#include "world/primitives/wall_segment.h"

// An upright obstacle: a solid core, and optionally a wider canopy touched without blocking.
struct KvStaticCylinder {
    static constexpr size_t kStoredSize = 24;

    KvVector3 mBase;
    float mRadius = 0.0f;
    float mCanopyRadius = 0.0f;
    float mHeight = 0.0f;
    uint32_t mQueryStamp = 0;
};

// Indices into these lists are 16-bit.
inline constexpr int32_t kMaxRoomObjects = 65536;

// The static simulation geometry of one room, which the grids of its levels index.
class KvRoomObjectLists {
public:
    KvRoomObjectLists() : mFloors(60), mWater(60), mWalls(60), mCylinders(60) {}

    void Clear();
    // The next stamp for one level query of the room.
    uint32_t NextStamp() { return ++mQueryCounter; }

    // The triangles are pointed at their faces in `geometry` again by mesh and face index; an
    // index that names no face, a count over the bytes left or over the 16-bit index range, or
    // a short stream fails the read.
    bool Read(KvBinaryReader& in, const KvCollisionGeometry* geometry);
    void Write(KvBinaryWriter& out) const;

    KvArray<KvFloorTriangle> mFloors;
    KvArray<KvFloorTriangle> mWater;
    KvArray<KvWallSegment> mWalls;
    KvArray<KvStaticCylinder> mCylinders;
    uint32_t mQueryCounter = 0;
};
