#pragma once

#include <cstdint>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/ray.h"

class KvCollisionFace;
class KvVoxel;
class KvVoxelOccupant;

// One occupant in one voxel; it sits in the occupant's list and in the voxel's list at once.
struct KvVoxelControllerLink {
    KvVoxel* mVoxel = nullptr;
    KvVoxelOccupant* mController = nullptr;
    KvVoxelControllerLink* mPreviousOfController = nullptr;
    KvVoxelControllerLink* mNextOfController = nullptr;
    KvVoxelControllerLink* mPreviousOfVoxel = nullptr;
    KvVoxelControllerLink* mNextOfVoxel = nullptr;
    KvVoxelControllerLink* mNextFree = nullptr;
    // The group's counts of the voxel's links and of all its links, kept by linking and unlinking.
    uint16_t* mCount = nullptr;
    uint32_t* mTotal = nullptr;
};

struct KvVoxelLinkList {
    KvVoxelControllerLink* mFirst = nullptr;
    KvVoxelControllerLink* mLast = nullptr;
    bool IsEmpty() const { return mFirst == nullptr; }
};

// The shape an occupant is linked into voxels by.
enum class KvVoxelLinkShape { kNone, kBox, kCylinder };

// What a room's voxels ask of a simulation controller. The controller class sits above the
// world, so the voxels know it only through this base.
class KvVoxelOccupant {
public:
    KvVoxelOccupant() = default;
    KvVoxelOccupant(const KvVoxelOccupant&) = delete;
    KvVoxelOccupant& operator=(const KvVoxelOccupant&) = delete;

    // The box, or the upright cylinder standing on `base`, that the occupant covers now.
    virtual KvVoxelLinkShape GetVoxelLinkShape(KvBoundingBox& box, KvVector3& base, float& radius,
                                               float& height) = 0;
    virtual bool TestRay(const KvRay& ray, const KvVector3& testPoint, uint32_t typeMask,
                         uint32_t surfaceMask, KvVector3& point, KvVector3& worldPoint, KvVector3& normal,
                         KvVector3& worldNormal, float& distance, uint8_t& polygon,
                         const KvCollisionFace*& face, uint32_t& hitCode) = 0;
    virtual bool TestSweep(float radius, const KvVector3& start, const KvVector3& end, bool moving,
                           uint32_t typeMask, uint32_t surfaceMask, KvVector3& contact, KvVector3& normal,
                           float& distance) = 0;

    // A voxel query skips the occupant when these meet its ignore mask.
    uint32_t mCollisionTypeBits = 0;
    uint32_t mQueryStamp = 0;
    KvVoxelLinkList mVoxelLinks;

protected:
    // Leaves every voxel, so none keeps a link to a gone occupant.
    ~KvVoxelOccupant();
};
