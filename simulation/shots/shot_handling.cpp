/*
 * Resolves a shot on the machine where it was fired and posts the outcome as messages. A gun of
 * motion type 4 or 5 sends a projectile launch; other guns cast a ray for each projectile, and
 * each ray ends as a controller hit, a surface hit or a miss, followed by effects for the faces it
 * passed through. A shot report closes the ray path whatever the rays struck. The small helpers
 * build, address and release the messages, so a message given to ShotPost must not be touched
 * afterwards.
 */
#include <cfloat>

#include "data/files/gun_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/random.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/shots/shot_messages.h"
#include "simulation/simulation_mgr.h"
#include "world/primitives/collision_face.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr uint32_t kShotCastMode = 0x2002;
constexpr uint32_t kSurfaceChanceEffect = 0x08;
constexpr uint32_t kSurfaceMarked = 0x04;
constexpr uint32_t kSurfaceImpact = 0x10;
// Laid over an impact code to mark a face the shot went through: 0x0503 becomes 0x8503.
constexpr uint16_t kPassThroughBit = 0x8000;

// Starts a result message with the shooter, the slot and the aim.
KvGameMessage* ShotResult(uint16_t id, int32_t shooter, int8_t index, const KvVector3& aim) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(shooter);
    message->AddChar(index);
    ShotAddVector(message, aim);
    return message;
}

} // namespace

// Null without an object manager or when the object is of another type, so callers can also use it
// to ask whether an id still resolves.
OruSimController* ShotFindController(int32_t objectId) {
    return gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId))
                            : nullptr;
}

// Material in the high byte, room in the low one: material 5 in room 3 gives 0x0503. A missing
// face or material counts as material 0.
uint16_t ShotImpactCode(const KvCollisionFace* face, uint16_t roomId) {
    const KvMaterialRecord* material = face ? face->GetMaterial() : nullptr;
    const uint32_t id = material ? material->mMaterialId : 0;
    return static_cast<uint16_t>(((id & 0xFFu) << 8) | (roomId & 0xFFu));
}

void ShotPost(KvGameMessage* message, uint8_t mode) {
    message->SetRecipientsForGroup(kShotGroup, mode);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    // Drops the creator's reference even when there is no manager to post to.
    message->RemoveRef();
}

void ShotPostImpactEffect(const KvVector3& point, const KvVector3& normal, uint16_t code, uint16_t roomId) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_ImpactEffect);
    ShotAddVector(message, point);
    ShotAddVector(message, normal);
    message->AddUShort(code);
    // Peers that know only the code read its low byte; the whole id follows for rooms from 256.
    message->AddUShort(roomId);
    ShotPost(message, 1);
}

void OruSimulationMgr::PostPassThroughEffects(const KvRayHitInfo& hit) {
    for (const KvHitListEntry& entry : hit.mList) {
        // The list can hold faces beyond the point where the ray ended; those were not passed
        // through.
        if (entry.mDistance > hit.mDistance || !entry.mFace) {
            continue;
        }
        const uint32_t surface = entry.mFace->mSurface;
        if (surface & kSurfaceChanceEffect) {
            // About one pass in five shows this effect, to thin it out on such surfaces.
            if (GetGlobalRandom().NextRaw() % 5 == 0) {
                KvGameMessage* message = KvGameMessage::Create(kMsgID_PassThroughEffect);
                ShotAddVector(message, entry.mPoint);
                ShotPost(message, 0);
            }
        } else if ((surface & kSurfaceImpact) || !(surface & kSurfaceMarked)) {
            if (ShotIsZero(entry.mNormal) || !ShotInsideEffectSquare(entry.mPoint)) {
                continue;
            }
            const uint16_t room = static_cast<uint16_t>(entry.mRoom);
            ShotPostImpactEffect(entry.mPoint, entry.mNormal,
                                 static_cast<uint16_t>(ShotImpactCode(entry.mFace, room) | kPassThroughBit),
                                 room);
        }
    }
}

void OruSimulationMgr::HandleShot(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleShot";
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvChar, kClassId_KvFloat3, kClassId_KvFloat3},
                     kOrigin)) {
        return;
    }
    // The trace runs where the shot was fired; a shot from elsewhere would post results in our name.
    if (message->IsFromNetwork()) {
        KvLog(kOrigin, ": shot from the network, dropped");
        return;
    }
    const int32_t shooterId = message->GetParam(0)->GetLong();
    const int8_t index = message->GetParam(1)->GetChar();
    KvVector3 muzzle;
    KvVector3 aim;
    // A zero aim is refused because the rotation and the rays below need a direction.
    if (!ShotReadVector(message, 2, muzzle) || !ShotReadVector(message, 3, aim) || ShotIsZero(aim)) {
        KvLog(kOrigin, ": shot with a bad muzzle or aim, dropped");
        return;
    }
    OruSimController* shooter = ShotFindController(shooterId);
    if (!shooter) {
        return;
    }
    const int32_t gunId = shooter->GetKitItemDataId(index);
    // The id is checked before it is narrowed to 16 bits, or 0x10000 would wrap to gun 0.
    const GunFile* gun =
        gunId >= 0 && gunId <= 0xFFFF ? gIOruDataMgr->GetGun(static_cast<uint16_t>(gunId)) : nullptr;
    if (!gun) {
        return;
    }
    if (gun->mWeaponMotionType == 4 || gun->mWeaponMotionType == 5) {
        KvGameMessage* launch = ShotResult(kMsgID_ProjectileLaunch, shooterId, index, muzzle);
        ShotAddVector(launch, aim);
        launch->AddFloat(0.0f);
        ShotPost(launch, 2);
        // On a machine that does not own the group, a shot report is posted as well, in mode 0;
        // the return then skips the report at the end.
        if (!KvOwnsGroup(kShotGroup)) {
            ShotPost(ShotResult(kMsgID_ShotReport, shooterId, index, aim), 0);
        }
        return;
    }
    // A shooter taken out of the world has no room to start the ray in.
    KvSimRoom* room = shooter->mRoom;
    if (room) {
        // Rays are laid out around +x, and this rotation carries them onto the aim.
        const KvQuaternion q(KvVector3(1.0f, 0.0f, 0.0f), aim);
        KvRayHitInfo hit;
        for (uint32_t ray = 0; ray < gun->mProjectileCount; ++ray) {
            KvRandom& random = GetGlobalRandom();
            // Three separate statements fix the order of the draws, which a single expression
            // would leave to the compiler.
            const float r1 = random.NextUnit();
            const float r2 = random.NextUnit();
            const float r3 = random.NextUnit();
            // The tangent of the ray's angle off the aim: a spread of 0.04 with r1 = r2 = 0.5
            // gives 0.04 * 0.75 = 0.03. theta then picks the side it leans to.
            const float a = gun->mProjectileSpread * (1.0f - r1 * r2);
            const double theta = 6.283185307178 * static_cast<double>(r3);
            // Scales (1, a cos, a sin) to unit length, whose square is 1 + a * a.
            const float scale = FastInvSqrt(1.0f + a * a);
            const KvVector3 local(scale, a * static_cast<float>(std::cos(theta)) * scale,
                                  a * static_cast<float>(std::sin(theta)) * scale);
            KvVector3 direction;
            q.RotateVector(direction, local);
            // The hit record is shared by the rays, so the previous ray's faces must be cleared or
            // their effects would be posted again.
            hit.mList.SetSize(0);
            const bool struck =
                room->CastRay(KvRay(muzzle, direction), hit, FLT_MAX, shooter, kShotCastMode, 1, 1);
            auto* target = struck ? dynamic_cast<OruSimController*>(hit.mController) : nullptr;
            if (target) {
                if (target->mTransformDirty) {
                    target->UpdateWorldTransform();
                }
                KvGameMessage* result = ShotResult(kMsgID_ControllerHit, shooterId, index, aim);
                result->AddLong(target->GetId());
                result->AddULong(hit.mControllerResult);
                // The message is longer for targets that are not human: point and normal follow
                // the hit result, and a reader has to allow for both forms.
                if (!target->IsHuman()) {
                    ShotAddVector(result, hit.mPoint);
                    ShotAddVector(result, hit.mNormal);
                }
                ShotPost(result, 2);
            } else if (struck && hit.mFace) {
                const uint16_t roomId = hit.mRoom ? hit.mRoom->mId : 0;
                KvGameMessage* result = ShotResult(kMsgID_SurfaceHit, shooterId, index, muzzle);
                ShotAddVector(result, aim);
                ShotAddVector(result, hit.mWorldPoint);
                ShotAddVector(result, hit.mWorldNormal);
                result->AddUShort(ShotImpactCode(hit.mFace, roomId));
                result->AddUShort(roomId);
                ShotPost(result, 2);
            } else {
                // A ray that struck something with neither a fitting controller nor a face is
                // reported as a miss too.
                ShotPost(ShotResult(kMsgID_ShotMiss, shooterId, index, aim), 2);
            }
            PostPassThroughEffects(hit);
        }
    }
    KvGameMessage* report = ShotResult(kMsgID_ShotReport, shooterId, index, aim);
    // Addressed by hand instead of through ShotPost, because the local player has to be added
    // between setting the group and posting.
    report->SetRecipientsForGroup(kShotGroup, 2);
    report->AddRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(report, 0);
    }
    report->RemoveRef();
}
