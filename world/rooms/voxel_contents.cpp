/*
 * Tests the faces, portals and occupants of a single voxel against a ray or a swept sphere and
 * reports the nearest. For faces and occupants the caller's hit is both input and output: its
 * mDistance is the reach still open, and each nearer hit shortens it, so a query over several
 * voxels has to carry the same hit along. The global stamps link the calls, since whatever bears
 * the current stamp was already tested in this query and is passed over. KvVoxelQueryStamps::Next
 * has to run before a query: an occupant's stamp starts at 0 like the global one, and equal stamps
 * skip it.
 */
#include "world/rooms/voxel_contents.h"

#include <cfloat>
#include <cmath>

#include "foundation/maths/intersection.h"
#include "foundation/maths/maths.h"
#include "world/primitives/collision_face.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_portal.h"

KvVoxelQueryStamps gKvVoxelQueryStamps;

namespace {

// A kCountOnly face is one the query passes through: it may be counted or recorded, but it never
// becomes the nearest hit nor shortens the reach.
enum class FaceUse { kSkip, kNearest, kCountOnly };

// An ignored face survives only if a mode in `listModes` is on and the record mask picks it. With
// surface 0x6, ignore mask 0x2 and record mask 0x4, a query with just kQueryCountHits gets
// kCountOnly from the ray test, which lists both modes, but kSkip from the sweep, which lists
// kQueryRecordHits alone.
FaceUse ClassifyFace(uint32_t surface, uint32_t listModes, uint32_t mode, uint32_t ignoreMask,
                     uint32_t recordMask) {
    if ((surface & ignoreMask) == 0) {
        return FaceUse::kNearest;
    }
    return (mode & listModes) != 0 && (surface & recordMask) != 0 ? FaceUse::kCountOnly : FaceUse::kSkip;
}

// The sweep reads the plane and corners through the face's pointers, so a face lacking one of them
// has to drop out before they are followed.
bool FaceUsable(const KvCollisionFace* face) {
    return face->mPlane && face->mVertices[0] && face->mVertices[1] && face->mVertices[2];
}

// The nearest portal of the voxel that the test hits, each portal tested once per query.
template <typename PortalTest>
KvSimPortal* NearestVoxelPortal(const KvVoxel& voxel, const KvArray<KvSimPortal*>& portals, KvVector3& point,
                                PortalTest test) {
    const uint32_t stamp = gKvVoxelQueryStamps.mPortals;
    KvSimPortal* nearest = nullptr;
    float best = FLT_MAX;
    for (uint16_t index : voxel.mPortals) {
        if (index >= portals.GetCount()) {
            continue;
        }
        KvSimPortal* portal = portals[index];
        if (portal->mQueryStamp == stamp) {
            continue;
        }
        portal->mQueryStamp = stamp;
        KvVector3 at;
        float t = 0.0f;
        // At equal parameters the portal listed first stays. `point` is written only for an
        // accepted portal, so it keeps the caller's value when the result is null.
        if (!test(*portal, at, t) || !(t < best)) {
            continue;
        }
        // A later voxel may still be the one that holds the portal it loses to.
        if (nearest) {
            nearest->mQueryStamp = 0;
        }
        nearest = portal;
        best = t;
        point = at;
    }
    return nearest;
}

} // namespace

// Each axis owns two bits, x 1 and 2, y 3 and 4, z 5 and 6: the lower for a component of at least
// zero, the upper for one of at most zero. Within the limit, signs of plus, zero and minus set
// bits 1, 3, 4 and 6, which is 90. Bit 0 is never set, so a face with code 0 always goes on to the
// full test.
uint32_t RayBehindFacingCodes(const KvVector3& direction, uint32_t mode) {
    if ((mode & kQueryTwoSided) != 0) {
        return 0;
    }
    const float d[3] = {direction.x, direction.y, direction.z};
    uint32_t codes = 0;
    uint32_t up = 1u;
    for (const float component : d) {
        // The negated comparison catches NaN as well; returning no codes is the cautious answer,
        // as every face then gets the full test.
        if (!(std::fabs(component) <= kVoxelFacingLimit)) {
            return 0;
        }
        codes |= (component >= 0.0f ? 1u : 0u) << up;
        codes |= (component <= 0.0f ? 1u : 0u) << (up + 1u);
        up += 2u;
    }
    return codes;
}

// Distances here are ray parameters: the hit point is origin + direction * t, so mDistance is a
// length only for a unit direction. The caller sets it to the reach beforehand; its default of 0
// lets no face through.
bool RayTestVoxelFaces(KvVoxel& voxel, KvVoxelTriangle* triangles, uint32_t room, const KvVector3& direction,
                       KvVoxelFaceHit& hit, KvArray<KvHitListEntry>& list, const KvVector3& origin,
                       uint32_t mode, uint32_t ignoreMask, uint32_t recordMask) {
    const uint32_t stamp = gKvVoxelQueryStamps.mFaces;
    const bool twoSided = (mode & kQueryTwoSided) != 0;
    // With no ignore mask and neither list mode, ClassifyFace would answer kNearest for each face,
    // so the loop can spare itself the read of the face.
    const bool masked = ignoreMask != 0 || (mode & (kQueryCountHits | kQueryRecordHits)) != 0;
    const uint32_t behind = RayBehindFacingCodes(direction, mode);
    bool found = false;
    const int32_t count = voxel.mFaces.GetCount();
    const uint32_t* slots = voxel.mSlots;
    for (int32_t n = 0; n < count; ++n) {
        // A face seen from behind is passed over by its slot alone; it would fail the
        // determinant test below, so leaving it unstamped changes nothing.
        const uint32_t slot = slots[n];
        if ((behind >> (slot >> kVoxelSlotFacingShift)) & 1u) {
            continue;
        }
        // The stamp before the maths: a wall or floor listed by every voxel the ray crosses costs
        // one test a query, not one a voxel. The face itself is visited only when struck.
        KvVoxelTriangle& triangle = triangles[slot & kVoxelSlotIndexMask];
        if (triangle.mStamp == stamp) {
            continue;
        }
        triangle.mStamp = stamp;
        float t = 0.0f;
        if (!IntersectRayTriangleEdges(origin, direction, triangle.mV0, triangle.mE1, triangle.mE2, twoSided,
                                       t) ||
            !(t >= 0.0f) || !(t < hit.mDistance)) {
            continue;
        }
        // The triangle is already stamped, so a struck face without a plane is not tried again in
        // later voxels of this query.
        if (!triangle.mHasPlane) {
            continue;
        }
        KvCollisionFace* face = triangle.mFace;
        // Without masks every face is a nearest hit, and its surface need not be read.
        FaceUse use = FaceUse::kNearest;
        bool listed = false;
        if (masked) {
            use = ClassifyFace(face->mSurface, kQueryCountHits | kQueryRecordHits, mode, ignoreMask,
                               recordMask);
            if (use == FaceUse::kSkip) {
                continue;
            }
            listed = (face->mSurface & recordMask) != 0;
        }
        // Counting and recording come before the nearest hit is replaced, and see only faces below
        // the distance held so far. Nearest-hit faces met at 5 and then 3 are both listed; met at
        // 3 and then 5, only the first is. The list is therefore neither sorted nor limited to the
        // final hit.
        if ((mode & kQueryCountHits) && listed) {
            ++hit.mHitCount;
        }
        const KvVector3 point = origin + direction * t;
        if ((mode & kQueryRecordHits) && listed) {
            list.Add(KvHitListEntry{triangle.mNormal, point, t, face, room, nullptr});
        }
        if (use == FaceUse::kNearest) {
            hit.mDistance = t;
            hit.mPoint = point;
            hit.mNormal = triangle.mNormal;
            hit.mFace = face;
            found = true;
        }
    }
    return found;
}

KvSimPortal* RayTestVoxelPortals(const KvVoxel& voxel, const KvRay& ray, const KvArray<KvSimPortal*>& portals,
                                 KvVector3& point) {
    const IKvWorldInterface& world = GetWorldInterface();
    // The parameter t ranks portals within this voxel only; the caller receives the portal and the
    // point, not t.
    return NearestVoxelPortal(voxel, portals, point, [&](KvSimPortal& portal, KvVector3& at, float& t) {
        return world.PortalRayTest(portal.mRenderPortal, ray, at, t);
    });
}

// An occupant has one link in each voxel it covers, and the stamp holds it to one TestRay call a
// query. The hit is overwritten as a whole, and only by a strictly nearer answer, so it never
// mixes two occupants.
bool RayTestVoxelControllers(const KvVoxel& voxel, const KvRay& ray, float, KvRayHitInfo& hit,
                             const KvVoxelOccupant* ignored, KvSimRoom* room, uint32_t mode,
                             uint32_t ignoreMask, uint32_t testMask) {
    const uint32_t stamp = gKvVoxelQueryStamps.mControllers;
    bool found = false;
    for (KvVoxelControllerLink* link = voxel.mControllers.mLast; link; link = link->mPreviousOfVoxel) {
        KvVoxelOccupant* controller = link->mController;
        // These checks spare the virtual call. An occupant turned away by the mask stays
        // unstamped, and the same mask turns it away again in the next voxel.
        if (controller == ignored || controller->mQueryStamp == stamp ||
            (controller->mCollisionTypeBits & ignoreMask) != 0) {
            continue;
        }
        // Stamped before the test, so a miss is settled too: TestRay gets the whole ray, not the
        // stretch inside this voxel.
        controller->mQueryStamp = stamp;
        KvVector3 point;
        KvVector3 worldPoint;
        KvVector3 normal;
        KvVector3 worldNormal;
        float distance = FLT_MAX;
        uint8_t polygon = 0;
        const KvCollisionFace* face = nullptr;
        uint32_t code = 0;
        if (!controller->TestRay(ray, ray.mOrigin, mode, testMask, point, worldPoint, normal, worldNormal,
                                 distance, polygon, face, code) ||
            !(distance < hit.mDistance)) {
            continue;
        }
        hit.mKind = polygon;
        hit.mNormal = normal;
        hit.mPoint = point;
        hit.mWorldNormal = worldNormal;
        hit.mWorldPoint = worldPoint;
        hit.mDistance = distance;
        hit.mController = controller;
        hit.mFace = face;
        hit.mRoom = room;
        hit.mControllerResult = code;
        found = true;
    }
    return found;
}

// Shares the face stamp with the ray test, so the two need a Next between them. Unlike there,
// mDistance is measured from `start` to the touched point, and kQueryCountHits has no effect.
bool SweepTestVoxelFaces(KvVoxel& voxel, KvVoxelTriangle* triangles, uint32_t room, const KvVector3& start,
                         const KvVector3& end, float radius, KvVoxelFaceHit& hit,
                         KvArray<KvHitListEntry>& list, bool planeMode, uint32_t mode, uint32_t ignoreMask,
                         uint32_t recordMask) {
    const uint32_t stamp = gKvVoxelQueryStamps.mFaces;
    const bool twoSided = (mode & kQueryTwoSided) != 0;
    bool found = false;
    for (int32_t n = 0; n < voxel.mFaces.GetCount(); ++n) {
        // Slots and faces run in parallel: slot n leads to the triangle that carries the stamp of
        // face n, so both arrays must keep the same order.
        uint32_t& faceStamp = triangles[voxel.mSlots[n] & kVoxelSlotIndexMask].mStamp;
        if (faceStamp == stamp) {
            continue;
        }
        faceStamp = stamp;
        KvCollisionFace* face = voxel.mFaces[n];
        const FaceUse use = ClassifyFace(face->mSurface, kQueryRecordHits, mode, ignoreMask, recordMask);
        if (use == FaceUse::kSkip || !FaceUsable(face)) {
            continue;
        }
        const KvPlane& plane = *face->mPlane;
        // The small tolerance keeps a sphere whose centre starts just behind the plane: -0.0003 is
        // still tested, -0.001 is not.
        if (!twoSided && plane.SignedDistance(start) < -0.0005f) {
            continue;
        }
        KvVector3 centre = end;
        if (planeMode) {
            float t = 0.0f;
            if (!IntersectSegmentPlane(start, end, radius, plane, centre, t)) {
                continue;
            }
        }
        KvVector3 closest;
        float gap = 0.0f;
        if (!SphereTouchesTriangle(*face->mVertices[0], *face->mVertices[1], *face->mVertices[2], plane,
                                   centre, radius, closest, gap)) {
            continue;
        }
        // This is not the path travelled. If the centre moves from z 0 to 5 and the closest point
        // comes out at z 5.5 straight ahead, the distance is 5.5, so the caller's reach has to
        // allow for the radius.
        const float distance = FastSqrt(DistanceSquaredVector3(closest, start));
        if (!(distance < hit.mDistance)) {
            continue;
        }
        if ((mode & kQueryRecordHits) && (face->mSurface & recordMask) != 0) {
            list.Add(KvHitListEntry{plane.Normal(), closest, distance, face, room, nullptr});
        }
        if (use == FaceUse::kNearest) {
            hit.mDistance = distance;
            hit.mPoint = closest;
            hit.mNormal = plane.Normal();
            hit.mFace = face;
            found = true;
        }
    }
    return found;
}

KvSimPortal* SweepTestVoxelPortals(const KvVoxel& voxel, const KvVector3& start, const KvVector3& end,
                                   float radius, float parameter, const KvArray<KvSimPortal*>& portals,
                                   KvVector3& point) {
    const IKvWorldInterface& world = GetWorldInterface();
    return NearestVoxelPortal(voxel, portals, point, [&](KvSimPortal& portal, KvVector3& at, float& t) {
        return world.PortalSweepTest(portal.mRenderPortal, start, end, radius, parameter, at, t);
    });
}

// Follows the same order as the ray version: filter, stamp, ask the occupant, then keep only a
// strictly nearer contact. On a tie the link closer to the list's end wins, as the walk starts
// there.
bool SweepTestVoxelControllers(const KvVoxel& voxel, const KvVector3& start, const KvVector3& end,
                               float radius, float, KvHitInfo& hit, const KvVoxelOccupant* ignored,
                               bool moving, KvSimRoom* room, uint32_t mode, uint32_t ignoreMask,
                               uint32_t testMask) {
    const uint32_t stamp = gKvVoxelQueryStamps.mControllers;
    bool found = false;
    for (KvVoxelControllerLink* link = voxel.mControllers.mLast; link; link = link->mPreviousOfVoxel) {
        KvVoxelOccupant* controller = link->mController;
        if (controller == ignored || controller->mQueryStamp == stamp ||
            (controller->mCollisionTypeBits & ignoreMask) != 0) {
            continue;
        }
        controller->mQueryStamp = stamp;
        KvVector3 contact;
        KvVector3 normal;
        float distance = FLT_MAX;
        if (!controller->TestSweep(radius, start, end, moving, mode, testMask, contact, normal, distance) ||
            !(distance < hit.mDistance)) {
            continue;
        }
        hit.mNormal = normal;
        hit.mPoint = contact;
        hit.mDistance = distance;
        hit.mController = controller;
        // A sweep answer names no face, so one left from an earlier hit has to be cleared.
        hit.mFace = nullptr;
        hit.mRoom = room;
        found = true;
    }
    return found;
}
