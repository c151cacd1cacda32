// Where the player's rounds go and the reticle sits: 10 m ahead of the weapon, or, with auto
// targeting, on the best enemy soldier the player perceives and can see.
#include <cfloat>
#include <cmath>

#include "data/files/gun_file.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/ray.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/rules/rules_mgr.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_contents.h"

namespace {

constexpr float kAimAheadDistance = 10.0f;
// The aim-cone factor of the game's tuning numbers.
constexpr float kAimConeFactor = 0.1f;
constexpr float kAimDeadGrace = 0.5f;
// Scales each wide-mode score alike, so it does not change which soldier wins.
constexpr float kAimWideWeight = 10.0f;
constexpr float kAimTinyOffset = 1e-6f;
constexpr uint32_t kAimSoldierStimulus = 1;
constexpr uint32_t kAimRayMode = 0x1C10;
constexpr uint32_t kAimSeeThrough = 6;
constexpr uint32_t kAimLayers = 8;

void AimStore(float* out, const KvVector3& p) {
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// Whether anything stands between the eye and the point; the target's own body does not count.
bool AimBlocked(OruSimController* viewer, OruSimController* target, const KvVector3& eye,
                const KvVector3& to) {
    const KvVector3 d = to - eye;
    const float length = FastSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Without a room to start the ray from, the point counts as blocked. A point at the eye itself
    // counts as clear, which also keeps the division below away from zero.
    if (!viewer->mEyeRoom || !(length > 0.0f)) {
        return !viewer->mEyeRoom;
    }
    // This stamp, one past the current controller stamp, is what leaves the target's body out, so
    // it has to be set before the cast.
    target->mQueryStamp = gKvVoxelQueryStamps.mControllers + 1;
    KvRayHitInfo hit;
    return viewer->mEyeRoom->CastRay(KvRay(eye, d * (1.0f / length)), hit, length, viewer, kAimRayMode,
                                     kAimSeeThrough, kAimLayers);
}

} // namespace

// Writes the fallback point first and then improves on it, so each early return leaves a usable
// point with mAimTargetValid false. Valid becomes true only once an enemy qualifies, and the sight
// tests at the end can still take it back.
void OruSimulationMgr::UpdateAimTarget() {
    mAimTargetValid = false;
    bool player = true;
    OruSimController* h = GetPlayerController();
    if (!h || !h->GetHuman()) {
        // A viewed soldier gets the point ahead of the weapon, but no auto target.
        player = false;
        h = GetViewedController();
    }
    ISimHuman* human = h ? h->GetHuman() : nullptr;
    if (!human) {
        AimStore(mAimTarget, KvVector3());
        return;
    }
    const KvVector3 aim = h->GetAimDirection();
    const uint8_t slot = human->GetCurrentSlot();
    const KvVector3 weapon = h->GetWeaponPoint(slot);
    AimStore(mAimTarget, weapon + aim * kAimAheadDistance);
    const uint32_t mode = gOruRulesMgr ? gOruRulesMgr->GetAutoTarget() : 0;
    // Slot 0xFF has to stop here, since the cast to int8_t below would turn it into -1.
    if (mode == 0 || !player || slot == 0xFF) {
        return;
    }
    // Weapons that launch projectiles get no target.
    const OruSimController::InventoryItem item = h->GetInventoryItem(static_cast<int8_t>(slot));
    if (item.mKind != OruSimController::ItemKind::Firearm) {
        return;
    }
    const GunFile* gun = gIOruDataMgr->GetGun(item.mDataId);
    // A gun without data passes, as if it fired plain rounds.
    if (gun && gun->mProjectileFileName.Length() != 0) {
        return;
    }
    AwarenessList* list = mAwarenessMgr ? mAwarenessMgr->GetList(h) : nullptr;
    if (!list) {
        return;
    }
    const bool settled = human->IsAimSettled();
    const float fov = human->GetCurrentFieldOfView();
    // Both limits are cosines, so a larger value means a smaller angle. A 90 degree field of view
    // gives a narrow cone of 9 degrees around the aim line (cosine 0.988) and a wide one of 45
    // (0.707).
    const float narrow = std::cos(kAimConeFactor * fov);
    const float wide = std::cos(fov * 0.5f);
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    float best = FLT_MAX;
    OruSimController* chosen = nullptr;
    for (const AwarenessRecord* r = list->GetPerceivedHead(); r; r = r->nextPerceived) {
        if (r->GetStimulusType() != kAimSoldierStimulus) {
            continue;
        }
        // The record holds just an id, so the object may be gone or be something other than a
        // controller; both give null.
        auto* t = gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(r->sourceId))
                                   : nullptr;
        if (!t || t == h || t->GetCompanyIndex() == h->GetCompanyIndex()) {
            continue;
        }
        // A soldier stays a target for half a second after dying.
        if (t->IsDead()) {
            ISimHuman* target = t->GetHuman();
            if (!target || !(now - target->GetDeathTime() < kAimDeadGrace)) {
                continue;
            }
        }
        const KvVector3 p = t->GetBodyCenter();
        const KvVector3 d = p - weapon;
        // A target at the weapon point has no direction to compare with the aim.
        if (std::fabs(d.x) <= kAimTinyOffset && std::fabs(d.y) <= kAimTinyOffset &&
            std::fabs(d.z) <= kAimTinyOffset) {
            continue;
        }
        const float dist = FastSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (!(dist > 0.0f)) {
            continue;
        }
        const KvVector3 u = d * (1.0f / dist);
        // The cosine of the angle off the aim line, provided the aim direction has unit length.
        const float c = u.x * aim.x + u.y * aim.y + u.z * aim.z;
        const bool qualifies = mode == 1 ? c >= narrow : c >= wide;
        // Narrow mode ranks by distance alone. Wide mode weighs angle and distance together: 5.02
        // m at cosine 0.995 scores about 0.25 and beats 3.54 m at 0.989 with about 0.39. A soldier
        // exactly on the line scores 0 at any distance.
        const float score = mode == 1 ? dist : (1.0f - c) * kAimWideWeight * dist;
        // The strict comparison keeps the earlier record on a tie.
        if (qualifies && score < best) {
            best = score;
            AimStore(mAimTarget, p);
            mAimTargetValid = true;
            chosen = t;
        }
    }
    if (!chosen) {
        return;
    }
    // Sight is tested for the winner alone, so a hidden winner is not replaced by the next best.
    const KvVector3 eye = h->GetSightPoint();
    const KvVector3 head = chosen->GetSightPoint();
    const bool headClear = !AimBlocked(h, chosen, eye, head);
    // A settled aim prefers the head. Otherwise the body comes first, and the head serves only
    // when the body is hidden.
    if (settled && headClear) {
        AimStore(mAimTarget, head);
        return;
    }
    const KvVector3 body = chosen->GetBodyCenter();
    if (!AimBlocked(h, chosen, eye, body)) {
        AimStore(mAimTarget, body);
    } else if (headClear) {
        AimStore(mAimTarget, head);
    } else {
        // Hidden head and body: no target, but the point stays on the chosen soldier.
        mAimTargetValid = false;
    }
}
