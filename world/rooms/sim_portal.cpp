/*
 * Turns an opening from the map into what its two rooms work with: a plane, an outline, a door or
 * window kind, and lists of controllers and of partition cells on each side. Setup needs mName set
 * beforehand, as the kind comes from it, and must run before the box, footprint and bounds calls,
 * which read the plane and outline it fills.
 */
#include "world/rooms/sim_portal.h"

KvSimPortal::KvSimPortal()
    : mControllers(1), mRoomACells(1), mRoomBCells(1), mOutline(std::make_unique<KvPortalOutline>()) {}

void KvSimPortal::Setup(const KvVector3 corners[4], const KvVector3& centre) {
    mCentre = centre;
    mPlane.SetFromPoints(corners[0], corners[1], corners[2]);
    mOutline->Build(4, corners);
    mDoor = 0;
    mWindow = 0;
    uint32_t at = 0;
    if (mName.FindChar(0, 'd', &at)) {
        mDoor = 1;
    } else if (mName.FindChar(0, 'w', &at)) {
        mWindow = 1;
    }
}

// Takes out the first match only and closes the gap, so the others keep their order.
void KvSimPortal::DetachController(KvSimController* controller) {
    const int32_t count = mControllers.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (mControllers[i] == controller) {
            for (int32_t j = i + 1; j < count; ++j) {
                mControllers[j - 1] = mControllers[j];
            }
            mControllers.SetSize(count - 1);
            return;
        }
    }
}

// A room other than mRoomA counts as side B; with one room on both sides, the cells gather under
// A.
void KvSimPortal::AddCell(const KvSimRoom* room, int32_t x, int32_t y, int32_t z) {
    (room == mRoomA ? mRoomACells : mRoomBCells).Add(KvVoxelCell{x, y, z});
}

void KvSimPortal::ClearCells() {
    mRoomACells.SetSize(0);
    mRoomBCells.SetSize(0);
}

void KvSimPortal::ExtendBox(KvBoundingBox& box) const {
    for (int32_t i = 0; i < 4; ++i) {
        KvVector3 corner;
        mOutline->GetCorner(i, corner);
        box.ExtendByPoint(corner);
    }
}

void KvSimPortal::GetFootprint(KvFootprintBox& footprint) const {
    footprint.Reset();
    footprint.mFacing = mPlane.Normal();
    ExtendBox(footprint);
}

void KvSimPortal::GetBounds2D(KvVector2& min, KvVector2& max) const {
    min = XY(mOutline->mMin);
    max = XY(mOutline->mMax);
}
