#pragma once

#include <cfloat>
#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/vector.h"

class KvCollisionFace;
class KvSimPortal;
class KvSimRoom;
class KvVoxelOccupant;

// One entry of a query's hit list: a face struck while hits are recorded, or a portal crossed
// while crossings are recorded (then only the portal and the point are set).
struct KvHitListEntry {
    KvVector3 mNormal;
    KvVector3 mPoint;
    float mDistance = 0.0f;
    const KvCollisionFace* mFace = nullptr;
    uint32_t mRoom = 0;
    const KvSimPortal* mPortal = nullptr;
};

// What a moving sphere struck first.
struct KvHitInfo {
    KvVector3 mNormal;
    KvVector3 mPoint;
    float mDistance = FLT_MAX;
    KvVoxelOccupant* mController = nullptr;
    const KvCollisionFace* mFace = nullptr;
    KvSimRoom* mRoom = nullptr;
    KvSimPortal* mFirstPortal = nullptr;
    KvArray<KvHitListEntry> mList;
};

// What a ray struck first. The second copies of the normal and point are the ones in world
// space when a controller's own frame gave the first.
struct KvRayHitInfo {
    uint8_t mKind = 0;
    KvVector3 mNormal;
    KvVector3 mPoint;
    KvVector3 mWorldNormal;
    KvVector3 mWorldPoint;
    float mDistance = FLT_MAX;
    KvVoxelOccupant* mController = nullptr;
    const KvCollisionFace* mFace = nullptr;
    KvSimRoom* mRoom = nullptr;
    KvSimPortal* mFirstPortal = nullptr;
    uint32_t mControllerResult = 0;
    uint32_t mHitCount = 0;
    KvArray<KvHitListEntry> mList;
};
