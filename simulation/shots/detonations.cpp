/*
 * Turns detonation messages into blasts and parses the text that schedules general explosions.
 * Both handlers follow one path on the group's owner: find the object and its explosion data,
 * probe the surroundings, post the visual effect, take a new explosion stamp, spread the damage,
 * post the object's deletion and report the noise. The stamp must be taken before the damage,
 * because the room walk and the pass through walls use it to tell what this blast has already
 * reached. Objects are looked up by id, and a missing object, data or room ends the handling
 * early.
 */
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "data/files/explosion_data.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/clock.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/shots/shot_messages.h"
#include "simulation/simulation_mgr.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr uint32_t kPullOutMode = 0x838;
constexpr uint32_t kGroundMode = 0x81A;
constexpr uint32_t kCoverMode = 0x291A;
constexpr float kPullOutRadius = 0.2f;
constexpr float kPullOutStep = 0.02f;
// The square of 100, compared with squared distances to spare a square root.
constexpr float kNoiseReachSquared = 10000.0f;

// Objects face along their local +x axis. The orientation is read as it stands, so the callers
// refresh a stale world transform first.
KvVector3 DetonationFacing(OruSimController& object) {
    KvVector3 facing;
    object.GetWorldOrientation().RotateVector(facing, KvVector3(1.0f, 0.0f, 0.0f));
    return facing;
}

// Message 391 to every machine, from the server only.
void PostExplosionEffect(const KvVector3& point, const KvVector3& second, const ExplosionData& data,
                         const KvSimRoom* room, bool inAir, bool underCover, float coverDistance) {
    KvGameMessage* effect = KvGameMessage::Create(kMsgID_ExplosionEffect);
    ShotAddVector(effect, point);
    ShotAddVector(effect, second);
    effect->AddUChar(static_cast<uint8_t>(data.mVisualType & 0xFF));
    // Room and visual type travel as one byte each, and a missing room is sent as 0.
    effect->AddUChar(static_cast<uint8_t>(room ? room->mId & 0xFF : 0));
    effect->AddBool(inAir);
    effect->AddBool(underCover);
    effect->AddFloat(coverDistance);
    effect->SetRecipientsForGroup(kShotGroup, 1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kShotGroup, effect, 0);
    }
    // Gives up the reference held since Create, whether or not there was a manager to post to.
    effect->RemoveRef();
}

// Asks for the object's removal by id through a message to the group instead of deleting it here.
void PostDeletion(int32_t objectId) {
    KvGameMessage* deletion = KvGameMessage::Create(kMsgID_DeleteGameObject);
    deletion->AddLong(objectId);
    deletion->SetRecipientsForGroup(kShotGroup, 1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kShotGroup, deletion, 0);
    }
    deletion->RemoveRef();
}

// The text between an opening and a closing bracket; false when either is missing or the
// closing one comes first.
bool DetonationBracketed(const std::string& text, size_t open, size_t close, std::string& out) {
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    // For "(5)" the brackets stand at 0 and 2, so one character from position 1 is copied. "()"
    // succeeds with an empty text, which the number readers turn into 0.
    out = text.substr(open + 1, close - open - 1);
    return true;
}

// A decimal integer as far as its digits go; 0 without any, clamped to 32 bits.
int32_t DetonationReadIndex(const std::string& digits) {
    // strtoll stops at its own limits on overflow, so a number of any length still ends up clamped
    // and then fails the caller's range check instead of wrapping to a valid index.
    const long long value = std::strtoll(digits.c_str(), nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// Whether the blast goes off in the air (nothing within 1 below) and whether something above
// covers it, and how far from the given point the cover is.
struct DetonationSurroundings {
    bool mInAir = false;
    bool mUnderCover = false;
    float mCoverDistance = 0.0f;
};

// `p` is where the rays start; `from` is where the cover distance is measured, and the two differ
// when the point was pulled out of a surface.
DetonationSurroundings ProbeDetonationSurroundings(KvSimRoom& room, const KvVector3& p,
                                                   const KvVector3& from) {
    DetonationSurroundings around;
    KvRayHitInfo ground;
    around.mInAir =
        !room.CastRay(KvRay(p, KvVector3(0.0f, 0.0f, -1.0f)), ground, 1.0f, nullptr, kGroundMode, 1, 0);
    KvRayHitInfo cover;
    // The upward ray has no length limit, and cover is judged by the entries gathered in the list,
    // not by the cast's return value.
    room.CastRay(KvRay(p, KvVector3(0.0f, 0.0f, 1.0f)), cover, FLT_MAX, nullptr, kCoverMode, 1, 0x10);
    around.mUnderCover = cover.mList.GetCount() > 0;
    if (around.mUnderCover) {
        // Cover outranks height: a blast with nothing beneath it but something above does not
        // count as in the air.
        around.mInAir = false;
        around.mCoverDistance = (cover.mList[0].mPoint - from).Length();
    }
    return around;
}

} // namespace

void OruSimulationMgr::CreateGeneralExplosion(const char* text, const KvVector3& position, KvSimRoom* room) {
    const std::string written = text ? text : "";
    int32_t index = 0;
    float delay = 0.0f;
    const size_t open = written.find('(');
    const size_t close = written.find(')');
    std::string inside;
    if (DetonationBracketed(written, open, close, inside)) {
        index = DetonationReadIndex(inside);
        // Both searches resume behind the first pair; in "(3)(1.5)" they find 3 and 7.
        const size_t secondOpen = written.find('(', open + 1);
        const size_t secondClose = written.find(')', close + 1);
        if (DetonationBracketed(written, secondOpen, secondClose, inside)) {
            delay = std::strtof(inside.c_str(), nullptr);
            // An endless or undefined delay would never fire, or fire at once by accident.
            if (!std::isfinite(delay)) {
                KvLog("OruSimulationMgr: general explosion delay \"", inside, "\" is not a number, using 0");
                delay = 0.0f;
            }
        }
    }
    if (index < 0 || index >= gIOruDataMgr->GetGeneralExplosionCount()) {
        KvLog("OruSimulationMgr: Not creating general explosion, invalid index ", index);
        return;
    }
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    const float at[3] = {position.x, position.y, position.z};
    // The time handed on is absolute, the current game time plus the delay.
    CreateGeneralExplosion(now + delay, index, at, room);
}

void OruSimulationMgr::HandleProjectileDetonation(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong, kClassId_KvLong},
                     "OruSimulationMgr::HandleProjectileDetonation")) {
        return;
    }
    // The parameters are the ids of the projectile, its owner and the object it struck. The last
    // two may resolve to null, and the blast still goes ahead.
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
    // A projectile at rest has no direction of travel, so straight down is used; this also keeps
    // the normalisation away from a zero length.
    const KvVector3 d = ShotIsZero(v) ? KvVector3(0.0f, 0.0f, -1.0f) : v * FastInvSqrt(v.LengthSquared());
    KvHitInfo touch;
    // A short sweep along the path finds a surface the projectile touches, and the effect point is
    // then set one radius off it. On a floor at z = 0 the point ends at z = 0.2, where the probing
    // rays start clear of the floor.
    if (room->SweepSphere(p - d * kPullOutStep, p, kPullOutRadius, touch, projectile, kPullOutMode, 2, 0)) {
        p = touch.mPoint + touch.mNormal * kPullOutRadius;
    }
    const DetonationSurroundings around =
        ProbeDetonationSurroundings(*room, p, projectile->GetWorldPosition());
    PostExplosionEffect(p, projectile->GetImpactVector(), *data, room, around.mInAir, around.mUnderCover,
                        around.mCoverDistance);
    // Without a new stamp, rooms reached by the previous blast would pass for visited and be left
    // out.
    NextExplosionStamp();
    OruSimController* owner = ShotFindController(message->GetParam(1)->GetLong());
    OruSimController* struck = ShotFindController(message->GetParam(2)->GetLong());
    // Damage starts from the projectile's own position; the pulled-out point p serves the effect,
    // the probes and the noise.
    const KvVector3 position = projectile->GetWorldPosition();
    KvVector3 direction = d;
    if (data->mDirectional) {
        // The facing is read from the world orientation, so a pending transform has to be worked
        // out first.
        if (projectile->mTransformDirty) {
            projectile->UpdateWorldTransform();
        }
        direction = DetonationFacing(*projectile);
        ApplyDirectionalBlast(projectile, owner, struck, room, room, position, direction, *data);
    } else {
        SpreadBlast(projectile, owner, struck, room, room, position, *data);
    }
    // This comes after the room walk and under the same stamp. A round blast goes through the wall
    // along the flight direction, a directional one along the projectile's facing.
    if (data->mDamageThroughWalls > 0.0f) {
        ApplyBlastThroughWalls(projectile, owner, room, position, direction, data->mDamageThroughWalls);
    }
    // Looked up again, since the damage may have removed the projectile in the meantime; the old
    // pointer is not used from here on.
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
    // Position and facing are both read below, so the transform is brought up to date before
    // either.
    explosive->UpdateWorldTransform();
    const KvVector3 p = explosive->GetWorldPosition();
    const KvVector3 facing = DetonationFacing(*explosive);
    const DetonationSurroundings around = ProbeDetonationSurroundings(*room, p, p);
    PostExplosionEffect(p, facing, *data, room, around.mInAir, around.mUnderCover, around.mCoverDistance);
    NextExplosionStamp();
    OruSimController* owner = ShotFindController(message->GetParam(1)->GetLong());
    // The charge must not shield its own blast.
    const int32_t kind = explosive->mCollision3DKind;
    // The old kind is put back after the damage, so nothing in between may return early.
    explosive->mCollision3DKind = kCollisionNone;
    // For placed charges the pass through walls belongs to directional ones; a round charge
    // spreads through the rooms alone. There is no struck object, hence the null target.
    if (data->mDirectional) {
        ApplyDirectionalBlast(explosive, owner, nullptr, room, room, p, facing, *data);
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

// Reports the blast to living humans of other companies within 100. `owner` must not be null,
// which both handlers check. The comparison is strict: 60 and 80 away on two axes give exactly
// 10000 and go unreported. `flag` is 0 for projectiles and 1 for placed explosives.
void OruSimulationMgr::ReportExplosionNoise(OruSimController* owner, const KvVector3& position,
                                            int32_t flag) {
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (c->GetCompanyIndex() != owner->GetCompanyIndex() && !c->IsRemoved() && !c->IsDead() &&
            c->IsHuman() && (c->GetWorldPosition() - position).LengthSquared() < kNoiseReachSquared &&
            mAwarenessMgr) {
            mAwarenessMgr->ReportGunfire(c, owner, position, flag != 0);
        }
    }
}
