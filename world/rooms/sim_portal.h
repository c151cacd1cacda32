#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/array.h"
#include "foundation/maths/plane.h"
#include "foundation/strings/string.h"
#include "world/primitives/footprint_box.h"
#include "world/primitives/portal_outline.h"
#include "world/render/world_object.h"

class KvSimRoom;
class KvSimController;

// A voxel of a room's partition by its three indices.
struct KvVoxelCell {
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mZ = 0;
};

// A named opening between two rooms (possibly the same room on both sides).
class KvSimPortal {
public:
    KvSimPortal();
    virtual ~KvSimPortal() = default;
    KvSimPortal(const KvSimPortal&) = delete;
    KvSimPortal& operator=(const KvSimPortal&) = delete;

    // Plane, outline and kind from the map's four corners, after both rooms are set. A name
    // holding "d" anywhere is a door (even with a "w" as well); otherwise one holding "w" is a
    // window.
    void Setup(const KvVector3 corners[4], const KvVector3& centre);

    // No duplicate check: a controller attached twice needs two detaches.
    void AttachController(KvSimController* controller) { mControllers.Add(controller); }
    void DetachController(KvSimController* controller);
    void AddCell(const KvSimRoom* room, int32_t x, int32_t y, int32_t z);
    void ClearCells();

    // Through the box's own extend operation, so a footprint box keeps its segment.
    void ExtendBox(KvBoundingBox& box) const;
    // A box facing the portal's normal spanning the opening.
    void GetFootprint(KvFootprintBox& footprint) const;
    void GetBounds2D(KvVector2& min, KvVector2& max) const;

    KvString mName;
    KvRenderPortal* mRenderPortal = nullptr;
    KvSimRoom* mRoomA = nullptr;
    KvSimRoom* mRoomB = nullptr;
    uint32_t mQueryStamp = 0;
    KvArray<KvSimController*> mControllers;
    KvArray<KvVoxelCell> mRoomACells;
    KvArray<KvVoxelCell> mRoomBCells;
    KvVector3 mCentre;
    KvPlane mPlane{0.0f, 0.0f, 1.0f, 0.0f};
    std::unique_ptr<KvPortalOutline> mOutline;
    uint8_t mTemporary = 0;
    uint8_t mDoor = 0;
    uint8_t mWindow = 0;
};
