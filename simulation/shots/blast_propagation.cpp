/*
 * Carries a blast through the level: it hands the blast to the controllers of one room, then
 * recurses through portals that lie within the blast radius. Round and directional blasts walk the
 * rooms alike, but the directional one also carries zone planes built once at the start. Visited
 * rooms are recognised by the current mExplosionStamp, so the stamp has to be advanced before a
 * new blast is spread. The pass through walls is separate: two ray casts find the far side of a
 * wall, and humans beyond it are damaged unless they already bear the stamp.
 */
#include <cfloat>

#include "data/files/explosion_data.h"
#include "foundation/maths/bounding_box.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "simulation/shots/shot_messages.h"
#include "simulation/simulation_mgr.h"
#include "world/primitives/collision_face.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/partition_group.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr uint32_t kWallFirstMode = 0x92;
constexpr uint32_t kWallSecondMode = 0x192;
constexpr uint32_t kClearLineMode = 0xB6;
// Moves a ray's start past the surface just hit, and the exit point off the far surface, so that
// the next cast does not begin on the face itself.
constexpr float kWallStep = 0.02f;

// The nearest point of the portal's opening, taken over the box its corners span.
KvVector3 BlastNearestPortalPoint(const KvSimPortal& portal, const KvVector3& p) {
    KvBoundingBox box;
    portal.ExtendBox(box);
    // Clamps one axis at a time: with a box from x = 2 to 4, p.x = 5 gives 4 and p.x = 3 stays 3.
    // A point inside the box comes back unchanged, at distance 0.
    return {std::fmin(std::fmax(p.x, box.mMin.x), box.mMax.x),
            std::fmin(std::fmax(p.y, box.mMin.y), box.mMax.y),
            std::fmin(std::fmax(p.z, box.mMin.z), box.mMax.z)};
}

// The portal must belong to `room`, since a room that is neither side gets mRoomA. The result can
// be null, which the callers check.
KvSimRoom* BlastOtherRoom(const KvSimPortal& portal, const KvSimRoom* room) {
    return portal.mRoomA == room ? portal.mRoomB : portal.mRoomA;
}

// Turns +x onto `dir` in two steps, first to the heading h in the xy plane and then from h up or
// down to `dir`, which keeps the zone from rolling about its axis. A vertical `dir` has no
// heading, so h is then taken from x and z. `dir` must not be zero, as h is normalised.
KvQuaternion BlastOrientation(const KvVector3& dir) {
    KvVector3 h = IsNearZero(dir.x) && IsNearZero(dir.y) ? KvVector3(dir.x, 0.0f, dir.z)
                                                         : KvVector3(dir.x, dir.y, 0.0f);
    h = h * FastInvSqrt(h.LengthSquared());
    const KvQuaternion q1(KvVector3(1.0f, 0.0f, 0.0f), h);
    const KvQuaternion q2(h, dir);
    KvQuaternion q;
    QuaternionMultiply(q, q1, q2);
    return q;
}

// The four side planes of a zone; `backwards` turns its points half a turn about the zone's up axis.
void BlastZonePlanes(const ExplosionZone& zone, const KvQuaternion& q, const KvVector3& p, bool backwards,
                     KvPlane planes[4], KvVector3 points[6]) {
    const float nh = zone.mNearHalfHeight, nw = zone.mNearHalfWidth;
    const float fh = zone.mFarHalfHeight, fw = zone.mFarHalfWidth, length = zone.mLength;
    // Points 0 to 3 are the near rectangle at x = 0; 4 and 5 are two opposite corners of the far
    // one. That is enough, because a side plane needs one near edge and one far corner. With near
    // half width 1, far half width 3 and length 10, the sides stand at y = -2 and 2 halfway along.
    const KvVector3 local[6] = {{0, -nw, -nh}, {0, nw, -nh},       {0, nw, nh},
                                {0, -nw, nh},  {length, -fw, -fh}, {length, fw, fh}};
    for (int32_t i = 0; i < 6; ++i) {
        // Negating both x and y is a rotation, so the winding of the points survives; negating x
        // alone would mirror them and turn the planes inside out.
        KvVector3 v = backwards ? KvVector3(-local[i].x, -local[i].y, local[i].z) : local[i];
        KvVector3 turned;
        q.RotateVector(turned, v);
        points[i] = turned + p;
    }
    // In order: the -y side, the top, the +y side, the bottom. The point orders share one winding,
    // so a single sign test works for the four planes.
    planes[0].SetFromPoints(points[0], points[4], points[3]);
    planes[1].SetFromPoints(points[3], points[5], points[2]);
    planes[2].SetFromPoints(points[1], points[2], points[5]);
    planes[3].SetFromPoints(points[0], points[1], points[4]);
}

// The front planes and the near plane, oriented so that the blast's way lies inside it.
void BlastFrontZone(const ExplosionZone& zone, const KvVector3& p, const KvVector3& dir, KvPlane front[4],
                    KvPlane& nearPlane) {
    KvVector3 points[6];
    BlastZonePlanes(zone, BlastOrientation(dir), p, false, front, points);
    nearPlane.SetFromPoints(points[0], points[2], points[1]);
    // p is the centre of the near rectangle and lies on the plane, so the sign at p + dir tells
    // which side the blast travels to. Negating the four coefficients flips the plane without
    // moving it.
    if (nearPlane.SignedDistance(p + dir) < 0.0f) {
        nearPlane = KvPlane(-nearPlane.a, -nearPlane.b, -nearPlane.c, -nearPlane.d);
    }
}

// The receivers measure their reach against the squared radius; a portal must too, or a blast
// that reaches a soldier 3 m away stops at a door 2 m away.
bool BlastReachesPortal(const KvSimPortal& portal, const KvVector3& point, const ExplosionData& data) {
    // The distance runs straight from the blast's centre, however many rooms were crossed. The
    // comparison is strict: with radius 5, a portal point 3 and 4 away on two axes gives 25 < 25
    // and is out of reach.
    return (BlastNearestPortalPoint(portal, point) - point).LengthSquared() <
           data.mBlastRadius * data.mBlastRadius;
}

} // namespace

// Entry for an explosion with no source, owner or target. It runs under the stamp that is current
// when it is called.
void OruSimulationMgr::SpreadBlast(const PendingExplosion& explosion) {
    const ExplosionData* data = gIOruDataMgr->GetGeneralExplosion(explosion.mIndex);
    if (!data || !explosion.mRoom) {
        return;
    }
    const KvVector3 p(explosion.mPosition[0], explosion.mPosition[1], explosion.mPosition[2]);
    SpreadBlast(nullptr, nullptr, nullptr, explosion.mRoom, explosion.mRoom, p, *data);
}

// Depth-first walk: `room` changes with the recursion while `from` and `point` keep naming the
// place where the blast began.
void OruSimulationMgr::SpreadBlast(OruSimController* source, OruSimController* owner,
                                   OruSimController* target, KvSimRoom* room, KvSimRoom* from,
                                   const KvVector3& point, const ExplosionData& data) {
    // Stamped before the portals are followed, or two rooms joined by a portal would call each
    // other without end.
    room->mExplosionStamp = mExplosionStamp;
    ApplyBlastToRoom(source, owner, target, room, from, point, data);
    for (KvSimPortal* portal : room->mPortals) {
        KvSimRoom* other = BlastOtherRoom(*portal, room);
        // The stamp is read at each portal in turn, because an earlier branch of the recursion may
        // already have reached the room by another way.
        if (other && other->mExplosionStamp != mExplosionStamp && BlastReachesPortal(*portal, point, data)) {
            SpreadBlast(source, owner, target, other, from, point, data);
        }
    }
}

void OruSimulationMgr::ApplyBlastToRoom(OruSimController* source, OruSimController* owner,
                                        OruSimController* target, KvSimRoom* room, KvSimRoom* from,
                                        const KvVector3& point, const ExplosionData& data) {
    for (KvSimController* entry : room->mControllers) {
        auto* c = dynamic_cast<OruSimController*>(entry);
        // The source takes no part in its own blast. `target` may be null, in which case the
        // comparison below is false for every controller.
        if (c && c != source && c->AcceptsBlast()) {
            c->ApplyBlast(owner, c == target, from, point, data, mExplosionStamp);
        }
    }
}

void OruSimulationMgr::ApplyDirectionalBlast(OruSimController* source, OruSimController* owner,
                                             OruSimController* target, KvSimRoom* room, KvSimRoom* from,
                                             const KvVector3& point, const KvVector3& direction,
                                             const ExplosionData& data) {
    // The planes depend on the point and direction alone, so they are built here once and passed
    // by reference to the rooms reached. The corner points of the back zone are not needed
    // afterwards.
    BlastZones zones;
    BlastFrontZone(data.mFrontZone, point, direction, zones.mFront, zones.mNear);
    KvVector3 points[6];
    BlastZonePlanes(data.mBackZone, BlastOrientation(direction), point, true, zones.mBack, points);
    SpreadDirectionalBlast(source, owner, target, room, from, point, direction, zones, data);
}

void OruSimulationMgr::SpreadDirectionalBlast(OruSimController* source, OruSimController* owner,
                                              OruSimController* target, KvSimRoom* room, KvSimRoom* from,
                                              const KvVector3& point, const KvVector3& direction,
                                              const BlastZones& zones, const ExplosionData& data) {
    room->mExplosionStamp = mExplosionStamp;
    for (KvSimController* entry : room->mControllers) {
        auto* c = dynamic_cast<OruSimController*>(entry);
        if (c && c != source && c->AcceptsBlast()) {
            c->ApplyDirectionalBlast(owner, c == target, from, point, direction, zones.mNear, zones.mFront,
                                     zones.mBack, data, mExplosionStamp);
        }
    }
    for (KvSimPortal* portal : room->mPortals) {
        KvSimRoom* other = BlastOtherRoom(*portal, room);
        // Portals are judged by the blast radius and not by the zones, so rooms beside or behind
        // the blast are entered too; the planes are handed to the controllers there.
        if (other && other->mExplosionStamp != mExplosionStamp && BlastReachesPortal(*portal, point, data)) {
            SpreadDirectionalBlast(source, owner, target, other, from, point, direction, zones, data);
        }
    }
}

void OruSimulationMgr::ApplyBlastThroughWalls(OruSimController* source, OruSimController* owner,
                                              KvSimRoom* room, const KvVector3& point,
                                              const KvVector3& direction, float reach) {
    if (!room || ShotIsZero(direction)) {
        return;
    }
    KvRayHitInfo first;
    // The near side of the wall must lie within half the reach: with reach 4, no more than 2
    // ahead.
    if (!room->CastRay(KvRay(point, direction), first, 0.5f * reach, source, kWallFirstMode, 1, 0)) {
        return;
    }
    // Both casts share that half reach. With reach 4 and the first hit at 0.5, the far side is
    // sought over the remaining 1.5.
    const float remaining = 0.5f * reach - first.mDistance;
    const KvVector3 origin = first.mWorldPoint + direction * kWallStep;
    KvSimRoom* firstRoom = first.mRoom ? first.mRoom : room;
    KvVector3 candidate;
    float best = FLT_MAX;
    KvSimRoom* candidateRoom = nullptr;
    int32_t material = -1;
    KvRayHitInfo second;
    if (firstRoom->CastRay(KvRay(origin, direction), second, remaining, source, kWallSecondMode, 1, 0)) {
        // The exit point is set off the far surface along its normal, since the rays to body parts
        // start from it.
        candidate = second.mWorldPoint + second.mWorldNormal * kWallStep;
        best = second.mDistance;
        candidateRoom = second.mRoom ? second.mRoom : firstRoom;
        const KvMaterialRecord* record = second.mFace ? second.mFace->GetMaterial() : nullptr;
        material = record ? static_cast<int32_t>(record->mMaterialId) : 0;
    }
    if (gKvSimScene) {
        for (KvSimRoom* other : gKvSimScene->mRooms) {
            // The far side may belong to another room's geometry, so the other rooms containing
            // the origin are asked as well. The nearest hit wins, and a tie goes to the room
            // tested later.
            if (other == firstRoom || !other->mPartition || !other->mPartition->ContainsPoint(origin)) {
                continue;
            }
            KvRayHitInfo hit;
            if (other->CastRay(KvRay(origin, direction), hit, remaining, source, kWallSecondMode, 1, 0) &&
                hit.mDistance <= best) {
                candidate = hit.mWorldPoint + hit.mWorldNormal * kWallStep;
                best = hit.mDistance;
                candidateRoom = hit.mRoom ? hit.mRoom : other;
            }
        }
    }
    if (!candidateRoom) {
        return;
    }
    // The material comes from the cast in firstRoom; -1 (no hit there) and 0 (no record) both
    // select the general impact explosion.
    const ExplosionData* zone = material > 0 ? gIOruDataMgr->GetMaterialImpactExplosion(material)
                                             : gIOruDataMgr->GetImpactExplosion();
    if (!zone) {
        zone = gIOruDataMgr->GetImpactExplosion();
    }
    if (!zone) {
        return;
    }
    KvPlane planes[5];
    BlastFrontZone(zone->mFrontZone, candidate, direction, planes, planes[4]);
    // What the wall leaves of the zone's length, scaled by the reach: length 2, thickness 0.5 and
    // reach 4 give (2 - 0.5) * 4 = 6.
    const float r = (zone->mFrontZone.mLength - best) * reach;
    // A wall thicker than the zone is long leaves no reach beyond it.
    if (r <= 0.0f) {
        return;
    }
    const float r2 = r * r;
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        // Humans bearing the current stamp are passed over, which keeps one detonation from
        // counting twice for them.
        if (!c->IsHuman() || c->mExplosionStamp == mExplosionStamp ||
            (c->GetWorldPosition() - candidate).LengthSquared() >= r2) {
            continue;
        }
        bool firstPart = true;
        for (uint32_t i = 0; i < c->GetPartCount(); ++i) {
            const KvVector3 p = c->GetPartPositionByIndex(i);
            const KvVector3 toPart = p - candidate;
            if (toPart.LengthSquared() >= r2) {
                continue;
            }
            bool inside = true;
            for (const KvPlane& plane : planes) {
                inside = inside && plane.SignedDistance(p) >= 0.0f;
            }
            if (!inside) {
                continue;
            }
            const float dist = toPart.Length();
            // A part exactly at the exit point has no direction of its own, so the blast's
            // direction stands in and the division by zero is avoided.
            const KvVector3 u = dist > 0.0f ? toPart * (1.0f / dist) : direction;
            KvRayHitInfo clear;
            // A face or controller between the exit point and the part shields that part alone;
            // the loop goes on with the next.
            if (dist > 0.0f &&
                candidateRoom->CastRay(KvRay(candidate, u), clear, dist, source, kClearLineMode, 1, 0) &&
                (clear.mController || clear.mFace)) {
                continue;
            }
            // u is reversed to point from the part back to the blast. firstPart stays true until a
            // part has really been damaged, so it need not be part 0.
            c->ApplyBlastDamage(owner, *zone, c->GetPartHitBits(i), false, true, true, true, planes, dist,
                                candidate, u * -1.0f, firstPart);
            firstPart = false;
        }
    }
}
