// The projectile's collision tests: a ray for rounds that go off on impact, a swept sphere with a
// bounce for the rest; both break glass and follow the projectile into the rooms it flies into.
#include <cmath>

#include "foundation/maths/random.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "objects/scenery/sim_dynamic.h"
#include "objects/weapons/sim_projectile.h"
#include "simulation/shots/shot_messages.h"
#include "world/primitives/collision_face.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"

namespace {

// Both the recipients of the effect messages below and the machine allowed to damage glass are
// picked by this group.
constexpr uint8_t kContactGroup = 1;

KvSimRoom* ProjectileOtherRoom(const KvSimPortal* portal, const KvSimRoom* room) {
    return portal->mRoomA == room ? portal->mRoomB : portal->mRoomA;
}

// Opposite signs mean opposite sides, so distances of 0.3 and -0.2 multiply to -0.06 and count as
// parted. A point lying exactly on the plane gives 0 and does not count as a crossing.
bool ProjectileSeparates(const KvSimPortal* portal, const KvVector3& a, const KvVector3& b) {
    return portal->mPlane.SignedDistance(a) * portal->mPlane.SignedDistance(b) < 0.0f;
}

// Takes over the caller's reference and releases it even when there is no message manager, so a
// caller must not touch the message after this call.
void ProjectilePost(KvGameMessage* message) {
    message->SetRecipientsMode0(kContactGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

// The portal a ray from the pushed-out contact towards the new position passes, or null.
const KvSimPortal* ProjectilePortalAhead(KvSimRoom* room, const KvVector3& from, const KvVector3& to) {
    const KvVector3 d = to - from;
    const float length = d.Length();
    KvSimPortal* portal = nullptr;
    // Written as a negated comparison so that a NaN length is turned away too. It also guards the
    // division that makes the ray's direction a unit vector.
    if (!room || !(length > SimProjectile::kShortStep) ||
        !room->TestRay(KvRay(from, d * (1.0f / length)), length, portal)) {
        return nullptr;
    }
    return portal;
}

} // namespace

// Both tests set mRoomPending when they have no usable room. From then on nothing is tested here
// until that flag is cleared, and hitId keeps the caller's value.
bool SimProjectile::TestCollision(int32_t& hitId) {
    if (mRoomPending) {
        return false;
    }
    return mBounces ? SweepBounce(hitId) : TraceImpact(hitId);
}

// Damages the pane as a side effect, so call it once per contact. False means the caller must
// treat the struck object as solid, which includes glass on a machine that does not own the
// contact group.
bool SimProjectile::BreaksGlass(OruSimController* struck, const KvVector3& point,
                                const KvVector3& direction) {
    auto* glass = struck && struck->IsGlass() ? dynamic_cast<SimDynamic*>(struck) : nullptr;
    // The speed comes from the next slot, before the caller slows or turns the round: 8 m/s
    // squares to 64 and leaves the pane alone, 20 m/s squares to 400 and hits it.
    if (!glass || !KvOwnsGroup(kContactGroup) || glass->IsDestroyed() ||
        mCurrentState.mBody.Next().mVelocity.LengthSquared() < kGlassSpeedSquared) {
        return false;
    }
    glass->OnProjectileImpact(kGlassPower, point, direction);
    return glass->IsDestroyed() || glass->mHitPoints <= 0.0f;
}

// Accepts a null portal, so callers can hand over a search result unchecked. The position in the
// next slot must be final by now, because it decides whether the plane was really passed.
void SimProjectile::CrossPortal(const KvSimPortal* portal) {
    if (!portal || !mRoom ||
        !ProjectileSeparates(portal, mLastCheckPosition, mCurrentState.mBody.Next().mPosition)) {
        return;
    }
    KvSimRoom* beyond = ProjectileOtherRoom(portal, mRoom);
    if (beyond && beyond != mRoom) {
        EnterRoom(beyond);
    }
}

void SimProjectile::CrossRooms(const KvArray<const KvSimPortal*>& crossed) {
    // The ray reaches a radius past the new position: the crossings beyond it are undone, from
    // the last back to the last one that does lie between.
    KvSimRoom* room = mRoom;
    KvSimRoom* candidate = mRoom;
    const KvVector3& to = mCurrentState.mBody.Next().mPosition;
    // Each portal is walked even when it lies too far ahead, since the room behind it is the
    // starting side for the one after. With portals at x 4 and x 4.04 and a move from 3.9 to 4.02,
    // a radius of 0.05 takes the ray to 4.07 and over both, but the candidate stays the room
    // between them.
    for (const KvSimPortal* portal : crossed) {
        room = room ? ProjectileOtherRoom(portal, room) : nullptr;
        if (room && ProjectileSeparates(portal, mLastCheckPosition, to)) {
            candidate = room;
        }
    }
    if (candidate && candidate != mRoom) {
        EnterRoom(candidate);
    }
}

// Casts the centre's path as a ray. On an impact it moves the next position back onto the surface
// and returns true; a broken pane leaves the position alone and counts as no impact.
bool SimProjectile::TraceImpact(int32_t& hitId) {
    KvRigidBodyState& next = mCurrentState.mBody.Next();
    const KvVector3 step = next.mPosition - mLastCheckPosition;
    const float length = step.Length();
    if (!(length > kShortStep)) {
        return false;
    }
    if (!mRoom || !mRoom->ContainsPoint(mLastCheckPosition)) {
        mRoomPending = 1;
        return false;
    }
    const KvVector3 direction = step * (1.0f / length);
    KvRayHitInfo hit;
    // The round's own shape is switched off for the cast so that the ray does not meet it at its
    // starting point. It has to be back before the function can return.
    mCollision3DKind = kCollisionNone;
    // The extra radius lets the ray find a surface that the sphere's front reaches before its
    // centre does.
    const bool struck = mRoom->CastRay(KvRay(mLastCheckPosition, direction), hit, length + mCollisionRadius,
                                       LauncherController(), kImpactCastMode, kCastIgnore, 0);
    mCollision3DKind = kCollisionSphere;

    bool impact = false;
    bool throughGlass = false;
    KvVector3 pushedOut;
    if (struck) {
        auto* object = dynamic_cast<OruSimController*>(hit.mController);
        // The centre rests one radius off the surface: a wall at x 12 facing -x and a radius of
        // 0.05 give 11.95. The point is needed for broken glass as well, where the portal search
        // below starts from it.
        pushedOut = hit.mWorldPoint + hit.mWorldNormal * mCollisionRadius;
        throughGlass = BreaksGlass(object, hit.mWorldPoint, direction);
        if (!throughGlass) {
            next.mPosition = pushedOut;
            // The map's material records name no contact sounds yet: the impact is silent.
            if (object) {
                hitId = object->GetId();
            }
            mLastContactNormal = hit.mWorldNormal;
            impact = true;
        }
    }
    KvArray<const KvSimPortal*> crossed(1);
    for (const KvHitListEntry& entry : hit.mList) {
        if (entry.mPortal) {
            crossed.Add(entry.mPortal);
        }
    }
    // The cast ended at the pane, so a portal behind it may not be in the list. A second ray from
    // the contact to the new position looks for it.
    if (throughGlass && crossed.GetCount() == 0) {
        CrossPortal(ProjectilePortalAhead(mRoom, pushedOut, next.mPosition));
    } else {
        // Runs after the position was pushed out, so a round stopped in front of a portal stays in
        // its room.
        CrossRooms(crossed);
    }
    return impact;
}

// Faces with the chance bit post the pass-through effect for about one contact in five and no
// impact effect at all.
void SimProjectile::PostContact(const KvVector3& point, const KvVector3& normal, const KvCollisionFace* face,
                                uint32_t room) {
    if (face && (face->mSurface & kChanceSurface)) {
        if (GetGlobalRandom().NextRaw() % 5 == 0) {
            KvGameMessage* chance = KvGameMessage::Create(kMsgID_PassThroughEffect);
            ShotAddVector(chance, point);
            ProjectilePost(chance);
        }
        return;
    }
    // Bounds x and y but not z. The negated form also drops a point whose x or y is NaN.
    if (!(point.x > -kEffectLimit && point.x < kEffectLimit && point.y > -kEffectLimit &&
          point.y < kEffectLimit)) {
        return;
    }
    const auto roomId = static_cast<uint16_t>(room);
    KvGameMessage* impact = KvGameMessage::Create(kMsgID_ImpactEffect);
    ShotAddVector(impact, point);
    ShotAddVector(impact, normal);
    impact->AddUShort(ShotImpactCode(face, roomId));
    // Peers that know only the code read its low byte; the whole id follows for rooms from 256.
    impact->AddUShort(roomId);
    ProjectilePost(impact);
}

// Sweeps the sphere, posts the contacts, then lets the struck surface act on the next slot, and
// changes room last because that depends on the final position. True means something was touched,
// even a pane the round flew through.
bool SimProjectile::SweepBounce(int32_t& hitId) {
    KvRigidBody& body = mCurrentState.mBody;
    KvRigidBodyState& next = body.Next();
    if (!mRoom) {
        mRoomPending = 1;
        return false;
    }
    KvHitInfo hit;
    mCollision3DKind = kCollisionNone;
    const bool contact =
        mRoom->SweepSphere(mLastCheckPosition, next.mPosition, mCollisionRadius, hit, LauncherController(),
                           kBounceSweepMode, kCastIgnore, kBounceRecordMask);
    mCollision3DKind = kCollisionSphere;
    // Recorded faces farther away than the hit were not reached, so they draw no effect.
    for (const KvHitListEntry& entry : hit.mList) {
        if (entry.mFace && entry.mDistance <= hit.mDistance) {
            PostContact(entry.mPoint, entry.mNormal, entry.mFace, entry.mRoom);
        }
    }
    if (!contact) {
        mTouching = 0;
        CrossPortal(hit.mFirstPortal);
        return false;
    }

    auto* object = dynamic_cast<OruSimController*>(hit.mController);
    KvVector3 travel = next.mPosition - mLastCheckPosition;
    const float length = travel.Length();
    // A round that hardly moved has no usable direction; the zero vector avoids dividing by almost
    // nothing.
    travel = length > kShortStep ? travel * (1.0f / length) : KvVector3();
    bool bounced = false;
    // Must come before any change of velocity, since the glass test reads the speed of arrival. A
    // light round that breaks no glass gets neither branch: its velocity stays, but the contact is
    // still recorded below.
    if (BreaksGlass(object, hit.mPoint, travel)) {
        // Through the pane, slowed, not turned.
        next.mVelocity = next.mVelocity * 0.5f;
    } else if (IsHeavyFlight()) {
        KvRigidBodyContact surface;
        surface.mDistance = hit.mDistance;
        surface.mPoint = hit.mPoint;
        surface.mTag = -1;
        surface.mNormal = hit.mNormal;
        // Chosen so that the normal dotted with a point, plus this constant, is 0 on the surface:
        // a floor at z 2 facing up gives -2.
        surface.mPlaneConstant = KvVector3::Dot(-hit.mNormal, hit.mPoint);
        // The map's material records carry no friction yet: every surface takes the default.
        surface.mFriction = kNoMaterialFriction;
        ApplyRigidBodyCollision(body, body.mNextState, surface);
        // The limit is a square, so 0.06 m/s or less becomes a full stop. Without it a round on
        // the floor would go on with tiny bounces.
        if (next.mVelocity.LengthSquared() <= kRestSpeedSquared) {
            next.mVelocity = KvVector3();
        }
        bounced = true;
    }
    // A broken pane is reported here too, unlike in TraceImpact.
    if (object) {
        hitId = object->GetId();
    }
    mLastContactNormal = hit.mNormal;
    mTouching = 1;
    const KvSimPortal* portal = hit.mFirstPortal;
    // Without a bounce the round may lie beyond the surface, past a portal the sweep did not
    // record, so the rest of its path is searched from the contact.
    if (!portal && !bounced) {
        portal = ProjectilePortalAhead(mRoom, hit.mPoint + hit.mNormal * mCollisionRadius, next.mPosition);
    }
    CrossPortal(portal);
    return true;
}
