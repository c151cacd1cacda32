/*
 * Links a controller standing in an opening with the portals of its room. Candidates come from the
 * voxels the controller is linked to; the distance to the nearest point of the opening decides,
 * and a hit is recorded on both sides. The controller must already have its room and voxel links,
 * since without them no portal is found.
 */
#include "simulation/mission/portal_attachment.h"

#include <algorithm>

#include "simulation/controllers/sim_controller.h"
#include "world/rooms/partition_group.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_contents.h"

namespace {

// A quarter of a metre, squared.
constexpr float kPortalAttachReach2 = 0.0625f;

} // namespace

KvVector3 NearestPointOfOpening(const KvSimPortal& portal, const KvVector3& point) {
    KvVector3 n = portal.mPlane.Normal();
    const float length2 = n.LengthSquared();
    KvVector3 onPlane = point;
    // A zero normal would divide by zero; the point then stays where it is.
    if (length2 > 0.0f) {
        onPlane = point - n * (portal.mPlane.SignedDistance(point) / length2);
    }
    // Fewer than three points enclose no area, so there are no bounds to clamp to.
    if (!portal.mOutline || portal.mOutline->mCount < 3) {
        return onPlane;
    }
    const KvVector3& lo = portal.mOutline->mMin;
    const KvVector3& hi = portal.mOutline->mMax;
    return KvVector3(std::clamp(onPlane.x, lo.x, hi.x), std::clamp(onPlane.y, lo.y, hi.y),
                     std::clamp(onPlane.z, lo.z, hi.z));
}

void AttachToNearbyPortals(KvSimController& controller) {
    KvSimRoom* room = controller.mRoom;
    if (!room) {
        return;
    }
    // A fresh stamp marks the portals met in this query, so one that several voxels list is
    // measured once.
    gKvVoxelQueryStamps.Next();
    const uint32_t stamp = gKvVoxelQueryStamps.mPortals;
    const KvVector3 at = controller.GetWorldPosition();
    for (KvVoxelControllerLink* link = controller.mVoxelLinks.mFirst; link; link = link->mNextOfController) {
        if (!link->mVoxel) {
            continue;
        }
        for (const uint16_t index : link->mVoxel->mPortals) {
            KvSimPortal* portal = index < room->mPortals.GetCount() ? room->mPortals[index] : nullptr;
            if (!portal || portal->mQueryStamp == stamp) {
                continue;
            }
            portal->mQueryStamp = stamp;
            // The reach of 0.25 is compared squared: 0.14 away gives about 0.02 and joins, 0.3
            // away gives 0.09 and does not.
            if ((NearestPointOfOpening(*portal, at) - at).LengthSquared() < kPortalAttachReach2) {
                portal->AttachController(&controller);
                controller.AddPortal(portal);
            }
        }
    }
}
