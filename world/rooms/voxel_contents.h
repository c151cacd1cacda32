#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/ray.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/partition_group.h"

// Stamps of the current voxel query: each face, occupant and portal is tested once per query,
// also across rooms. The scene build sets them back to 0.
struct KvVoxelQueryStamps {
    uint32_t mFaces = 0;
    uint32_t mControllers = 0;
    uint32_t mPortals = 0;

    void Next() {
        ++mFaces;
        ++mControllers;
        ++mPortals;
    }
};
extern KvVoxelQueryStamps gKvVoxelQueryStamps;

// Query mode bits.
inline constexpr uint32_t kQueryNoControllerA = 0x8;
inline constexpr uint32_t kQueryNoControllerB = 0x10;
inline constexpr uint32_t kQueryTwoSided = 0x100;
inline constexpr uint32_t kQueryRecordPortals = 0x200;
inline constexpr uint32_t kQueryNoControllerC = 0x800;
inline constexpr uint32_t kQueryCountHits = 0x1000;
inline constexpr uint32_t kQueryRecordHits = 0x2000;
// All three together leave the occupants out.
inline constexpr uint32_t kQuerySkipControllers =
    kQueryNoControllerA | kQueryNoControllerB | kQueryNoControllerC;

// The nearest face hit of one voxel's face test.
struct KvVoxelFaceHit {
    KvVector3 mNormal;
    KvVector3 mPoint;
    float mDistance = 0.0f;
    KvCollisionFace* mFace = nullptr;
    uint32_t mHitCount = 0;
};

class KvSimPortal;

// The facing codes (kVoxelSlotFacingShift) of the faces a ray along `direction` meets from
// behind or edge on, one bit each: a one-sided test rejects them by their determinant alone.
// None for a two-sided query or a direction beyond kVoxelFacingLimit.
uint32_t RayBehindFacingCodes(const KvVector3& direction, uint32_t mode);
// Faces of the voxel against the ray from `origin` along `direction`; the nearest hit below
// `hit.mDistance` replaces it. Counted and recorded hits go to the counter and the list.
// `triangles` are those of the voxel's group.
bool RayTestVoxelFaces(KvVoxel& voxel, KvVoxelTriangle* triangles, uint32_t room, const KvVector3& direction,
                       KvVoxelFaceHit& hit, KvArray<KvHitListEntry>& list, const KvVector3& origin,
                       uint32_t mode, uint32_t ignoreMask, uint32_t recordMask);
// The nearest portal of the voxel that the ray passes through, or null.
KvSimPortal* RayTestVoxelPortals(const KvVoxel& voxel, const KvRay& ray, const KvArray<KvSimPortal*>& portals,
                                 KvVector3& point);
// Hears of each occupant a ray strikes no nearer than the hit it holds, which keeps its hit.
class KvRayOccupantWatch {
public:
    virtual void Kept(const KvRayHitInfo& hit, float distance, const KvVector3& worldPoint) = 0;

protected:
    ~KvRayOccupantWatch() = default;
};

bool RayTestVoxelControllers(const KvVoxel& voxel, const KvRay& ray, float length, KvRayHitInfo& hit,
                             const KvVoxelOccupant* ignored, KvSimRoom* room, uint32_t mode,
                             uint32_t ignoreMask, uint32_t testMask, KvRayOccupantWatch* watch = nullptr);
// A sphere of radius r from start to end; in plane mode it is tested where its path crosses
// each face's plane, otherwise at its end.
bool SweepTestVoxelFaces(KvVoxel& voxel, KvVoxelTriangle* triangles, uint32_t room, const KvVector3& start,
                         const KvVector3& end, float radius, KvVoxelFaceHit& hit,
                         KvArray<KvHitListEntry>& list, bool planeMode, uint32_t mode, uint32_t ignoreMask,
                         uint32_t recordMask);
KvSimPortal* SweepTestVoxelPortals(const KvVoxel& voxel, const KvVector3& start, const KvVector3& end,
                                   float radius, float parameter, const KvArray<KvSimPortal*>& portals,
                                   KvVector3& point);
bool SweepTestVoxelControllers(const KvVoxel& voxel, const KvVector3& start, const KvVector3& end,
                               float radius, float length, KvHitInfo& hit, const KvVoxelOccupant* ignored,
                               bool moving, KvSimRoom* room, uint32_t mode, uint32_t ignoreMask,
                               uint32_t testMask);
