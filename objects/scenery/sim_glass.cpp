/*
 * Runs a glass pane from whole to shattered to removed. A hit that breaks it reaches Shatter,
 * which opens the portals, hides the pane and hands its shards to the effects manager; Update then
 * waits for these to finish and posts the pane's removal. Later bullets go to the shards through
 * OnHitReport. ResetForMission makes the pane whole with the resistance values that Initialize
 * kept.
 */
#include "objects/scenery/sim_glass.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/mission/portal_attachment.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr uint8_t kGlassServerGroup = 1;
// Squared distances from the pane within which a blast throws its shards at the larger scale.
constexpr float kGlassMediumBlastReach2 = 100.0f;
// The reaches are squared to spare a root: 400 is 20 units, 100 is 10 and 25 is 5.
constexpr float kGlassLargeBlastReach2 = 400.0f;
constexpr float kGlassSmallBlastReach2 = 25.0f;

} // namespace

SimGlass::SimGlass() {
    mPenetrationResistance = kIntactResistance;
    mEnergyLoss = kIntactEnergyLoss;
}

void SimGlass::Initialize(KvObject* data) {
    EnsureStates();
    SimDynamic::Initialize(data);
    // Kept after the base has run, so these are the values the pane really starts with and not
    // just the constructor's.
    mIntactResistance = mPenetrationResistance;
    mIntactEnergyLoss = mEnergyLoss;
}

void SimGlass::ResetForMission() {
    SimDynamic::ResetForMission();
    mPenetrationResistance = mIntactResistance;
    mEnergyLoss = mIntactEnergyLoss;
    // A pane made whole again must not be retired by the shards of its last shatter.
    mShatterRunning = 0;
    if (mMapPlaced) {
        // Shatter detached the pane from its portals, so a whole one must close them again.
        AttachToNearbyPortals(*this);
    }
}

void SimGlass::Write(KvBinaryWriter& out) const {
    SimDynamic::Write(out);
    out.WriteU8(mShatterRunning);
}

void SimGlass::Read(KvBinaryReader& in) {
    SimDynamic::Read(in);
    const uint8_t running = in.ReadU8();
    if (!in.Ok()) {
        return;
    }
    // Any value but 0 counts as running, so the flag stays 0 or 1.
    mShatterRunning = running ? 1 : 0;
    // The shattered values are not in the pane's own part of the save, so they are set again from
    // mDestroyed.
    if (mDestroyed) {
        mPenetrationResistance = kShatteredResistance;
        mEnergyLoss = kShatteredEnergyLoss;
    }
}

void SimGlass::GetShatterSize(uint8_t flags, const KvVector3& point, float& scale, float& spread) {
    scale = 0.0f;
    spread = 0.0f;
    // A blast sets only the scale, a bullet or projectile only the spread, and a blast wins if
    // several flags are set. A medium blast 8 units off gives 64, within 100, and scale 1; at 12
    // units it gives 144 and scale 0.5.
    if (flags & kHitExplosion) {
        const float d2 = (point - GetWorldPosition()).LengthSquared();
        if (flags & kHitMediumBlast) {
            scale = d2 <= kGlassMediumBlastReach2 ? 1.0f : 0.5f;
        } else if (flags & kHitLargeBlast) {
            scale = d2 <= kGlassLargeBlastReach2 ? 2.0f : 1.0f;
        } else {
            scale = d2 <= kGlassSmallBlastReach2 ? 1.0f : 0.5f;
        }
    } else if (flags & kHitBullet) {
        spread = kBulletSpread;
    } else if (flags & kHitProjectile) {
        spread = kProjectileSpread;
    }
}

KvVector3 SimGlass::ToPaneFrame(uint8_t flags, const KvVector3& point) {
    if (!(flags & kHitBullet) || (mWorldObject && mWorldObject->GetKind() == 0)) {
        return point;
    }
    KvVector3 local;
    // Undoes the pane's place, turn and scale in that order. For an unturned pane at (10, 0, 0) of
    // scale 2, a hit at (14, 0, 0) becomes (2, 0, 0).
    GetWorldOrientation().Conjugate().RotateVector(local, point - GetWorldPosition());
    const float scale = GetWorldScale();
    // A scale of 0 would divide by zero, so the point is then left unscaled.
    return scale != 0.0f ? local * (1.0f / scale) : local;
}

void SimGlass::Shatter(uint8_t flags, const KvVector3& point, const KvVector3& b,
                       const KvVector3& direction) {
    (void)b;
    if (IsDestroyed() || !mSceneNode) {
        return;
    }
    // While the pane still fills its portal, so the room graph finds where sound now passes.
    if (AwarenessMgr* awareness = gIOruSimulationMgr->GetAwarenessMgr()) {
        awareness->OnGlassBroken(this);
    }
    mDestroyed = 1;
    mPenetrationResistance = kShatteredResistance;
    mEnergyLoss = kShatteredEnergyLoss;
    DetachFromPortals();
    // Old effects are cleared before the crack is made on the same node, so that the clearing
    // cannot take the new one.
    gIOruEffectsMgr->ClearNodeEffects(mSceneNode);
    float scale = 0.0f;
    float spread = 0.0f;
    GetShatterSize(flags, point, scale, spread);
    gIOruEffectsMgr->CreateGlassCrack(mSceneNode, GetId(), mRoom ? mRoom->mRenderRoom : nullptr, scale,
                                      spread, ToPaneFrame(flags, point), direction);
    mShatterRunning = 1;
    mSceneNode->SetHidden(true);
}

void SimGlass::OnHitReport(uint32_t part, uint8_t flags, const KvVector3& a, const KvVector3& b,
                           const KvVector3& c) {
    if (!IsDestroyed()) {
        SimDynamic::OnHitReport(part, flags, a, b, c);
        return;
    }
    // The pane is already broken, so a bullet only marks the shards and other hits do nothing.
    if (flags & kHitBullet) {
        gIOruEffectsMgr->AddGlassHit(GetId(), ToPaneFrame(flags, a), c, kBulletSpread);
    }
}

void SimGlass::Update() {
    if (mShatterRunning) {
        // The flag drops to 0 once, so the removal is posted once per shatter.
        mShatterRunning = gIOruEffectsMgr->IsGlassIntact(GetId()) ? 1 : 0;
        if (!mShatterRunning) {
            // The shards are down: nothing is left to collide with.
            mCollision2DKind = kCollisionNone;
            mCollision3DKind = kCollisionNone;
            KvGameMessage* remove = KvGameMessage::Create(kMsgID_RemoveFromWorld);
            remove->AddLong(GetId());
            remove->SetRecipientsMode0(kGlassServerGroup);
            if (gKvGameMessageMgr) {
                gKvGameMessageMgr->Post(remove, 0);
            }
            // Releases this method's own reference, whether or not there was a manager to post to.
            remove->RemoveRef();
        }
    }
    SimDynamic::Update();
}
