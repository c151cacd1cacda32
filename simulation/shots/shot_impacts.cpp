/*
 * Turns the reported results of a shot into damage, bullet holes and near-miss reactions. The
 * handlers for surface hits, controller hits and misses check their parameters, then pass
 * ImpactGate, which yields the shooter and its gun or drops the message. A controller hit applies
 * its damage and, while energy is left, goes on through ContinueShot, which casts the next ray and
 * calls itself for the object after. A surface hit posts an impact effect message, and
 * HandleImpactEffect turns that into a bullet hole message for this machine. ReportShotPassing
 * walks the controller list for those the line of the shot comes near.
 */
#include <cfloat>

#include "data/files/gun_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/random.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/shots/shot_messages.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr uint32_t kImpactCastMode = 0x2002;
constexpr uint32_t kConfirmCastMode = 2;
// A human enemy counts as passed when the line of the shot meets a sphere of this radius about its
// position. A human shooter whose current item is silenced gets the smaller radius below.
constexpr float kNearMissRadius = 4.0f;
constexpr float kSilencedNearMissRadius = 1.0f;
// A miss names no end point, so this length takes the place of the distance flown.
constexpr float kMissLength = 500.0f;
constexpr float kNearMissMinimum = 0.01f;

const GunFile* ImpactGunOf(OruSimController* shooter, int32_t index) {
    const int32_t id = shooter->GetKitItemDataId(index);
    // The range is checked before the cast because narrowing wraps: an empty slot's -1 would
    // become 65535 and ask for a gun of that id.
    return id >= 0 && id <= 0xFFFF ? gIOruDataMgr->GetGun(static_cast<uint16_t>(id)) : nullptr;
}

// The gate of 407, 408 and 409. Peers report only the shots of their own soldiers, with a gun
// the soldier carries.
OruSimController* ImpactGate(const OruSimulationMgr& sim, const KvGameMessage* message, const char* origin,
                             const GunFile*& gun) {
    OruSimController* shooter = ShotFindController(message->GetParam(0)->GetLong());
    if (!shooter) {
        return nullptr;
    }
    // Ownership is checked for network messages only; what this machine posts to itself passes
    // without it.
    if (message->IsFromNetwork() && message->GetSender() != shooter->GetOwner()) {
        KvLog(origin, ": shot of object ", shooter->GetId(), " reported by slot ",
              static_cast<int32_t>(message->GetSender()), ", which does not own it, dropped");
        return nullptr;
    }
    if (gIOruStateMgr->GetLevel3() == kShotMajorStateEnded || !sim.AreObjectsActive()) {
        return nullptr;
    }
    // The slot comes from the message, so CanFireItem has to accept it before the callers use it
    // for the muzzle position or the item id.
    const int32_t index = message->GetParam(1)->GetChar();
    if (!shooter->CanFireItem(index)) {
        return nullptr;
    }
    // On a null return gun may be null or unset, so callers test the returned shooter before they
    // touch it.
    gun = ImpactGunOf(shooter, index);
    if (!gun) {
        KvLog(origin, ": object ", shooter->GetId(), " has no gun in slot ", index, ", dropped");
        return nullptr;
    }
    return shooter;
}

// Rooms take their ids in the order they are made, so the id is nearly always the room's index;
// the scene's search walks every room, once per bullet hole.
KvSimRoom* ImpactRoomById(uint16_t id) {
    if (!gKvSimScene) {
        return nullptr;
    }
    const auto& rooms = gKvSimScene->mRooms;
    // The shortcut compares the stored id as well as the index, since an id can differ from its
    // index. A room with id 300 in a scene of two rooms fails the count check and goes to the
    // search.
    if (id < rooms.GetCount() && rooms[id]->mId == id) {
        return rooms[id];
    }
    return gKvSimScene->FindRoomById(id);
}

} // namespace

// The muzzle, aim, point and normal all come from the message; nothing is traced again here. The
// drawing and the near-miss report are independent, so a hit that draws nothing still alarms those
// it passed.
void OruSimulationMgr::HandleSurfaceHit(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleSurfaceHit";
    if (!KvHasParams(message,
                     {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3, kClassId_KvFloat3,
                      kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvUShort},
                     kOrigin)) {
        return;
    }
    KvVector3 muzzle, aim, point, normal;
    if (!ShotReadVector(message, 2, muzzle) || !ShotReadVector(message, 3, aim) ||
        !ShotReadVector(message, 4, point) || !ShotReadVector(message, 5, normal)) {
        KvLog(kOrigin, ": a vector is not finite, dropped");
        return;
    }
    const GunFile* gun = nullptr;
    OruSimController* shooter = ImpactGate(*this, message, kOrigin, gun);
    if (!shooter) {
        return;
    }
    const uint16_t code = message->GetParam(6)->GetUShort();
    const KvObject* roomParam = message->GetParam(7);
    // The eighth parameter is optional, hence the null and class checks. The low byte that stands
    // in for it is exact up to id 255; room 300 would come out as 44.
    const uint16_t roomId = roomParam && roomParam->GetClassId() == kClassId_KvUShort
                                ? roomParam->GetUShort()
                                : static_cast<uint16_t>(code & 0xFF);
    if (!ShotIsZero(normal) && ShotInsideEffectSquare(point)) {
        ShotPostImpactEffect(point, normal, code, roomId);
    }
    const float d = (point - muzzle).Length();
    // The line ends at the surface, so d is the length the near-miss test works with. A shot that
    // ended practically at the muzzle passed nobody.
    if (d > kNearMissMinimum) {
        ReportShotPassing(shooter, muzzle, aim, d);
    }
}

// Applies one hit to a soldier or object. Everything in the message is checked before the first
// change, the distance is measured from this machine's own muzzle position, and a shot of another
// machine's soldier has to be confirmed by a ray cast here.
void OruSimulationMgr::HandleControllerHit(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleControllerHit";
    if (!KvHasParams(message,
                     {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3, kClassId_KvLong, kClassId_KvULong},
                     kOrigin)) {
        return;
    }
    KvVector3 aim;
    if (!ShotReadVector(message, 2, aim) || ShotIsZero(aim)) {
        KvLog(kOrigin, ": the aim is not a finite direction, dropped");
        return;
    }
    OruSimController* target = ShotFindController(message->GetParam(3)->GetLong());
    if (!target) {
        return;
    }
    const GunFile* gun = nullptr;
    OruSimController* shooter = ImpactGate(*this, message, kOrigin, gun);
    if (!shooter) {
        return;
    }
    const uint32_t part = message->GetParam(4)->GetULong();
    if (!target->IsValidPartCode(part)) {
        KvLog(kOrigin, ": part code ", part, " of object ", target->GetId(), " is out of range, dropped");
        return;
    }
    KvVector3 messagePoint, messageNormal;
    // For a human the hit point comes from the part's position on this machine, so the message may
    // end after the part code. Other objects need the reported point and normal.
    if (!target->IsHuman()) {
        const KvObject* p = message->GetParam(5);
        const KvObject* n = message->GetParam(6);
        if (!p || !n || p->GetClassId() != kClassId_KvFloat3 || n->GetClassId() != kClassId_KvFloat3 ||
            !ShotReadVector(message, 5, messagePoint) || !ShotReadVector(message, 6, messageNormal)) {
            KvLog(kOrigin, ": hit on object ", target->GetId(), " lacks a finite point and normal, dropped");
            return;
        }
    }
    const int32_t index = message->GetParam(1)->GetChar();
    const KvVector3 muzzle = shooter->GetMuzzlePosition(index);
    const KvVector3 hitPoint =
        target->IsHuman() ? target->GetPartPosition(part) : target->GetHitPointForPart(part, messagePoint);
    const KvVector3 toHit = hitPoint - muzzle;
    const float d = toHit.Length();
    // A hit beyond the gun's range ends here, before the damage and also before the near-miss
    // report.
    if (gun->mMaxRange < d) {
        return;
    }
    bool confirmed = true;
    if (!shooter->IsLocalAuthority()) {
        // Another machine's soldier: the hit counts only when our own ray finds the target first.
        confirmed = false;
        // Without a room there is nothing to cast in, and at distance zero the division below
        // would have no direction to give; in both cases the hit stays unconfirmed.
        if (shooter->mRoom && d > 0.0f) {
            KvRayHitInfo hit;
            const KvVector3 u = toHit * (1.0f / d);
            const bool struck =
                shooter->mRoom->CastRay(KvRay(muzzle, u), hit, d, shooter, kConfirmCastMode, 1, 0);
            // The ray is only d long, so striking nothing means that nothing stood in the way, and
            // the hit counts as well. Any other controller or surface found first refuses it.
            confirmed = !struck || hit.mController == target;
        }
    }
    if (confirmed) {
        KvVector3 reversed = aim * -1.0f;
        const KvVector3 point = target->IsHuman() ? hitPoint : messagePoint;
        const KvVector3 normal = target->IsHuman() ? reversed : messageNormal;
        // The bullet starts with full energy, and ApplyShotHit takes it by reference and lowers it
        // to what is left. Zero means that the bullet stopped in the target.
        float energy = 1.0f;
        target->ApplyShotHit(shooter, shooter->GetKitItemDataId(index), part, d, point, normal, muzzle, aim,
                             energy);
        if (energy > 0.0f && !gIOruNetworkMgr->IsClosingConnections() && target->mRoom) {
            const KvVector3 direction = DeflectDirection(aim, 1.0f, energy);
            // The next ray starts at hitPoint, which GetHitPointForPart or GetPartPosition gave,
            // and not at the reported point. The target is passed as the object to ignore, or the
            // ray could strike it again at once.
            ContinueShot(shooter, index, hitPoint, direction, d, target, target->mRoom, energy, 0);
        }
    }
    // An unconfirmed hit does no damage, but the shot was still fired and is reported to those
    // along its way.
    if (d > kNearMissMinimum) {
        ReportShotPassing(shooter, muzzle, aim, d);
    }
}

void OruSimulationMgr::HandleShotMiss(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleShotMiss";
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3}, kOrigin)) {
        return;
    }
    KvVector3 aim;
    if (!ShotReadVector(message, 2, aim)) {
        KvLog(kOrigin, ": the aim is not finite, dropped");
        return;
    }
    const GunFile* gun = nullptr;
    OruSimController* shooter = ImpactGate(*this, message, kOrigin, gun);
    if (!shooter) {
        return;
    }
    // The message carries only an aim, so the muzzle is taken from the shooter as it stands on
    // this machine.
    ReportShotPassing(shooter, shooter->GetMuzzlePosition(message->GetParam(1)->GetChar()), aim, kMissLength);
}

// Needs no shooter and no gate: it resolves the room and posts the local bullet hole. A zero
// normal or an unknown room drops the effect without a log line.
void OruSimulationMgr::HandleImpactEffect(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvUShort},
                     "OruSimulationMgr::HandleImpactEffect")) {
        return;
    }
    KvVector3 point, normal;
    if (!ShotReadVector(message, 0, point) || !ShotReadVector(message, 1, normal) || ShotIsZero(normal)) {
        return;
    }
    const uint16_t code = message->GetParam(2)->GetUShort();
    // The whole room id when the sender gave it; an older peer's code carries only its low byte.
    const KvObject* roomParam = message->GetParam(3);
    const uint16_t roomId = roomParam && roomParam->GetClassId() == kClassId_KvUShort
                                ? roomParam->GetUShort()
                                : static_cast<uint16_t>(code & 0xFF);
    KvSimRoom* room = ImpactRoomById(roomId);
    if (!room) {
        return;
    }
    KvGameMessage* hole = KvGameMessage::Create(kMsgID_BulletHole);
    ShotAddVector(hole, point);
    ShotAddVector(hole, normal);
    hole->AddUShort(code);
    // Meaningful only on this machine, which is the only recipient.
    hole->AddULong(room->GetRenderRoomValue());
    ShotPost(hole, 0);
}

// Tells living human enemies near the line through the awareness manager, and startles other
// controllers that react to shots. The length is that of the flight, so somebody far behind the
// struck wall is not alarmed.
void OruSimulationMgr::ReportShotPassing(OruSimController* shooter, const KvVector3& origin,
                                         const KvVector3& direction, float length) {
    const float r =
        shooter->IsHuman() && shooter->IsCurrentItemSilenced() ? kSilencedNearMissRadius : kNearMissRadius;
    // A cheap first test on squared distances, with r added because a sphere can reach back over
    // the end of the line. For a miss with the wide radius this is (4 + 500) squared, or 254016.
    const float reach = (r + length) * (r + length);
    const int32_t company = shooter->GetCompanyIndex();
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (c->GetCompanyIndex() != company && !c->IsRemoved() && !c->IsDead() && c->IsHuman()) {
            const KvVector3 position = c->GetWorldPosition();
            float t1 = 0.0f;
            float t2 = 0.0f;
            if ((position - origin).LengthSquared() < reach &&
                IntersectRaySphere(origin, direction, position, r, t1, t2) && t1 >= 0.0f) {
                if (mAwarenessMgr) {
                    mAwarenessMgr->ReportShotPassing(c, shooter, origin);
                }
            }
        } else if (c->ReactsToPassingShots() && !c->IsDead()) {
            c->StartleByShot(origin, direction, length);
        }
    }
}

// Bends the direction more the more energy was lost. From 1.0 to 0.95 gives m = 0.05, so each
// sideways offset is at most 0.05 per unit forward; with no loss m is 0 and the bullet flies
// straight on. The value before must not be zero, and both callers go on only with energy above
// zero.
KvVector3 OruSimulationMgr::DeflectDirection(const KvVector3& direction, float before, float after) {
    const float m = 1.0f - after / before;
    KvRandom& random = GetGlobalRandom();
    const float s1 = random.RangeFloat(-m, m);
    const float s2 = random.RangeFloat(-m, m);
    // The offsets are made about the x axis and then turned onto the flight direction. The vector
    // is longer than 1 once they are added, hence the scaling on return.
    const KvQuaternion q(KvVector3(1.0f, 0.0f, 0.0f), direction);
    KvVector3 out;
    q.RotateVector(out, KvVector3(1.0f, s2, s1));
    return out * FastInvSqrt(out.LengthSquared());
}

// Follows the bullet one ray at a time. The distance adds up from the first muzzle: 2 to the first
// object and 3 more to the next hands the next one 5. The energy is one variable shared by the
// whole chain.
void OruSimulationMgr::ContinueShot(OruSimController* shooter, int32_t index, const KvVector3& start,
                                    const KvVector3& direction, float distance, KvSimController* ignored,
                                    KvSimRoom* room, float& energy, int32_t depth) {
    // Each step passes one object; a bullet that keeps its energy through a crowd stops here.
    if (depth >= kMaxShotContinuations || !room) {
        return;
    }
    KvRayHitInfo hit;
    const bool struck = room->CastRay(KvRay(start, direction), hit, FLT_MAX, ignored, kImpactCastMode, 1, 1);
    auto* target = struck ? dynamic_cast<OruSimController*>(hit.mController) : nullptr;
    // Striking the shooter itself meets neither branch, so the bullet ends there with no damage
    // and no hole.
    if (target && target != shooter) {
        const bool human = target->IsHuman();
        const KvVector3 point = human ? hit.mWorldPoint : hit.mPoint;
        const KvVector3 normal = human ? direction * -1.0f : hit.mNormal;
        // Kept before ApplyShotHit overwrites the energy, because the deflection needs the loss at
        // this object alone.
        const float before = energy;
        target->ApplyShotHit(shooter, shooter->GetKitItemDataId(index), hit.mControllerResult,
                             distance + hit.mDistance, point, normal, start, direction, energy);
        if (energy > 0.0f) {
            const KvVector3 next = DeflectDirection(direction, before, energy);
            // The next ray starts from the world point in the room where the hit was found, or in
            // the current room if the hit names none.
            ContinueShot(shooter, index, hit.mWorldPoint, next, distance + hit.mDistance, target,
                         hit.mRoom ? hit.mRoom : room, energy, depth + 1);
        }
    } else if (struck && !target && hit.mFace) {
        const uint16_t roomId = hit.mRoom ? hit.mRoom->mId : 0;
        if (!ShotIsZero(hit.mWorldNormal) && ShotInsideEffectSquare(hit.mWorldPoint)) {
            ShotPostImpactEffect(hit.mWorldPoint, hit.mWorldNormal, ShotImpactCode(hit.mFace, roomId),
                                 roomId);
        }
    }
    // Runs for each ray that was cast, also one that struck nothing. After a recursion it comes
    // last, so the effects of the farther rays are posted first.
    PostPassThroughEffects(hit);
}
