/*
 * Turns a detonation message into an explosion effect, blast damage, the deletion of the exploding
 * object and a noise report. Both handlers go on only where the shot group is owned and the object
 * still has explosion data and a room. They probe for ground and cover first, because the effect
 * message carries the result, and post that message before applying damage. Deletion and noise
 * come last.
 */
#include <cfloat>

#include "data/files/explosion_data.h"
#include "foundation/maths/maths.h"
#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "simulation/awareness_mgr.h"
#include "simulation/shot_messages.h"
#include "simulation/simulation_mgr.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr uint32_t kPullOutMode = 0x838;
constexpr uint32_t kGroundMode = 0x81A;
constexpr uint32_t kCoverMode = 0x291A;
constexpr float kPullOutRadius = 0.2f;
constexpr float kPullOutStep = 0.02f;
// Compared with a squared length, so the reach is 100 units and no root is needed.
constexpr float kNoiseReachSquared = 10000.0f;

// The object's local +X axis, turned into world space.
KvVector3 DetonationFacing(OruSimController& object) {
    KvVector3 facing;
    object.GetWorldOrientation().RotateVector(facing, KvVector3(1.0f, 0.0f, 0.0f));
    return facing;
}

// Message 391 to every machine, from the server only.
void PostExplosionEffect(const KvVector3& point, const KvVector3& second, const ExplosionData& data,
                         const KvSimRoom* room, bool inAir, bool underCover, float coverDistance) {
    // The receiver has to read the parameters in the order they are added here. Only the low byte
    // of the visual type and the room id travels, so 0x104 arrives as 4; a null room is sent as 0.
    KvGameMessage* effect = KvGameMessage::Create(kMsgID_ExplosionEffect);
    ShotAddVector(effect, point);
    ShotAddVector(effect, second);
    effect->AddUChar(static_cast<uint8_t>(data.mVisualType & 0xFF));
    effect->AddUChar(static_cast<uint8_t>(room ? room->mId & 0xFF : 0));
    effect->AddBool(inAir);
    effect->AddBool(underCover);
    effect->AddFloat(coverDistance);
    effect->SetRecipientsForGroup(kShotGroup, 1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kShotGroup, effect, 0);
    }
    // Gives up the reference from Create, whether or not there was a manager to post to.
    effect->RemoveRef();
}

void PostDeletion(int32_t objectId) {
    KvGameMessage* deletion = KvGameMessage::Create(kMsgID_DeleteGameObject);
    deletion->AddLong(objectId);
    deletion->SetRecipientsForGroup(kShotGroup, 1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kShotGroup, deletion, 0);
    }
    deletion->RemoveRef();
}

} // namespace

void OruSimulationMgr::HandleProjectileDetonation(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong, kClassId_KvLong},
                     "OruSimulationMgr::HandleProjectileDetonation")) {
        return;
    }
    const int32_t projectileId = message->GetParam(0)->GetLong();
    OruSimController* projectile = ShotFindController(projectileId);
    const ExplosionData* data = projectile ? projectile->GetExplosionData() : nullptr;
    // Without a room the rays and the blast have nowhere to start.
    KvSimRoom* room = projectile ? projectile->mRoom : nullptr;
    if (!data || !room || !KvOwnsGroup(kShotGroup)) {
        return;
    }
    KvVector3 p = projectile->GetWorldPosition();
    const KvVector3 v = projectile->GetVelocity();
    // A projectile at rest has no direction to normalize, so it counts as falling straight down. A
    // velocity of (0, 3, 4) has squared length 25 and gives about (0, 0.6, 0.8).
    const KvVector3 d = ShotIsZero(v) ? KvVector3(0.0f, 0.0f, -1.0f) : v * FastInvSqrt(v.LengthSquared());
    KvHitInfo touch;
    // Sweeps the last 0.02 units of the path. On a touch the centre moves one radius off the
    // surface: contact (1, 1, 0) with an upward normal gives (1, 1, 0.2), so the rays below don't
    // start in the surface.
    if (room->SweepSphere(p - d * kPullOutStep, p, kPullOutRadius, touch, projectile, kPullOutMode, 2, 0)) {
        p = touch.mPoint + touch.mNormal * kPullOutRadius;
    }
    KvRayHitInfo ground;
    bool inAir =
        !room->CastRay(KvRay(p, KvVector3(0.0f, 0.0f, -1.0f)), ground, 1.0f, nullptr, kGroundMode, 1, 0);
    KvRayHitInfo cover;
    room->CastRay(KvRay(p, KvVector3(0.0f, 0.0f, 1.0f)), cover, FLT_MAX, nullptr, kCoverMode, 1, 0x10);
    const bool underCover = cover.mList.GetCount() > 0;
    float coverDistance = 0.0f;
    if (underCover) {
        // Cover overrides the ground probe: a blast 3 units up under a ceiling is not sent as in
        // the air.
        inAir = false;
        coverDistance = (cover.mList[0].mPoint - projectile->GetWorldPosition()).Length();
    }
    PostExplosionEffect(p, projectile->GetImpactVector(), *data, room, inAir, underCover, coverDistance);
    NextExplosionStamp();
    OruSimController* owner = ShotFindController(message->GetParam(1)->GetLong());
    OruSimController* struck = ShotFindController(message->GetParam(2)->GetLong());
    // The blast starts from the projectile's own position; the effect and the noise use the
    // pulled-out p.
    const KvVector3 position = projectile->GetWorldPosition();
    KvVector3 direction = d;
    if (data->mDirectional) {
        if (projectile->mTransformDirty) {
            projectile->UpdateWorldTransform();
        }
        direction = DetonationFacing(*projectile);
        ApplyDirectionalBlast(projectile, owner, struck, room, room, position, direction, *data);
    } else {
        SpreadBlast(projectile, owner, struck, room, room, position, *data);
    }
    // A blast without a facing passes the travel direction on here.
    if (data->mDamageThroughWalls > 0.0f) {
        ApplyBlastThroughWalls(projectile, owner, room, position, direction, data->mDamageThroughWalls);
    }
    // Looked up again because the blast may already have removed the projectile.
    if (ShotFindController(projectileId)) {
        PostDeletion(projectileId);
    }
    if (owner) {
        ReportExplosionNoise(owner, p, 0);
    }
}

void OruSimulationMgr::HandleExplosiveDetonation(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong},
                     "OruSimulationMgr::HandleExplosiveDetonation")) {
        return;
    }
    const int32_t explosiveId = message->GetParam(0)->GetLong();
    OruSimController* explosive = ShotFindController(explosiveId);
    const ExplosionData* data = explosive ? explosive->GetExplosionData() : nullptr;
    KvSimRoom* room = explosive ? explosive->mRoom : nullptr;
    if (!data || !room || !KvOwnsGroup(kShotGroup)) {
        return;
    }
    explosive->UpdateWorldTransform();
    const KvVector3 p = explosive->GetWorldPosition();
    const KvVector3 facing = DetonationFacing(*explosive);
    KvRayHitInfo ground;
    bool inAir =
        !room->CastRay(KvRay(p, KvVector3(0.0f, 0.0f, -1.0f)), ground, 1.0f, nullptr, kGroundMode, 1, 0);
    KvRayHitInfo cover;
    room->CastRay(KvRay(p, KvVector3(0.0f, 0.0f, 1.0f)), cover, FLT_MAX, nullptr, kCoverMode, 1, 0x10);
    const bool underCover = cover.mList.GetCount() > 0;
    float coverDistance = 0.0f;
    if (underCover) {
        inAir = false;
        coverDistance = (cover.mList[0].mPoint - p).Length();
    }
    PostExplosionEffect(p, facing, *data, room, inAir, underCover, coverDistance);
    NextExplosionStamp();
    OruSimController* owner = ShotFindController(message->GetParam(1)->GetLong());
    // The charge must not shield its own blast.
    const int32_t kind = explosive->mCollision3DKind;
    explosive->mCollision3DKind = kCollisionNone;
    if (data->mDirectional) {
        ApplyDirectionalBlast(explosive, owner, nullptr, room, room, p, facing, *data);
        // Unlike for projectiles, only directional charges reach through walls here.
        if (data->mDamageThroughWalls > 0.0f) {
            ApplyBlastThroughWalls(explosive, owner, room, p, facing, data->mDamageThroughWalls);
        }
    } else {
        SpreadBlast(explosive, owner, nullptr, room, room, p, *data);
    }
    explosive->mCollision3DKind = kind;
    if (ShotFindController(explosiveId)) {
        PostDeletion(explosiveId);
    }
    if (owner) {
        ReportExplosionNoise(owner, p, 1);
    }
}

void OruSimulationMgr::ReportExplosionNoise(OruSimController* owner, const KvVector3& position,
                                            int32_t flag) {
    // Head and tail are sentinels, not objects. Living humans of other companies hear the blast
    // strictly within reach: an offset of (60, 80, 0) squares to exactly 10000 and is left out.
    // The owner must not be null, which both callers check; they pass flag 0 for a projectile and
    // 1 for a placed explosive.
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (c->GetCompanyIndex() != owner->GetCompanyIndex() && !c->IsRemoved() && !c->IsDead() &&
            c->IsHuman() && (c->GetWorldPosition() - position).LengthSquared() < kNoiseReachSquared &&
            mAwarenessMgr) {
            mAwarenessMgr->ReportExplosion(c, owner, position, flag);
        }
    }
}
