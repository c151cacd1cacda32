/*
 * Plays a range target as a piece of scenery with two positions, driven by one animation run
 * forwards to raise it and backwards to drop it. Raise messages lead to Raise, which does nothing
 * for a target already up. Bullets and blasts do not drop it directly: they post a hit report, and
 * OnHitReport does the knocking down and tells the script. mRaised gates the whole cycle, so hits
 * count only while the target stands and one fall is reported once even if several reports arrive.
 */
#include "objects/scenery/sim_target.h"

#include "data/files/explosion_data.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"

namespace {

constexpr uint8_t kTargetServerGroup = 1;
constexpr float kTargetMediumBlastRadius = 5.0f;
constexpr float kTargetLargeBlastRadius = 10.0f;

// Only the mission on the server raises a target; a peer's 427 would stand up any of them.
bool TargetFromServer(const KvGameMessage* message) {
    // Sender checks apply only to messages that came over the network in a non-local game; there,
    // only the owner of the server group passes.
    if (gIOruNetworkMgr->IsLocalGame() || !message->IsFromNetwork() ||
        message->GetSender() == KvGroupOwner(kTargetServerGroup)) {
        return true;
    }
    KvLog("SimTarget: message ", static_cast<int32_t>(message->GetId()), " from system ID ",
          static_cast<int32_t>(message->GetSender()), " refused, only the server sends it");
    return false;
}

} // namespace

// Ignores the category in the model's text: whatever it names, the target gets one hit point and
// cannot be destroyed as scenery.
void SimTarget::SetHitPointsFromCategory() {
    mHitPoints = 1.0f;
    mDestroyCategory = kIndestructible;
}

void SimTarget::ResetForMission() {
    SimDynamic::ResetForMission();
    mRaised = 0;
}

void SimTarget::Write(KvBinaryWriter& out) const {
    SimDynamic::Write(out);
    out.WriteU8(mRaised);
}

// The raised byte follows the base record, matching Write. It is taken over only if the whole read
// succeeded, and any nonzero value becomes 1.
void SimTarget::Read(KvBinaryReader& in) {
    SimDynamic::Read(in);
    const uint8_t raised = in.ReadU8();
    if (in.Ok()) {
        mRaised = raised ? 1 : 0;
    }
}

void SimTarget::RegisterHandlers() {
    SimDynamic::RegisterHandlers();
    RegisterObjectHandler<SimTarget>(kMsgID_RaiseTarget, this, &SimTarget::HandleRaise);
}

void SimTarget::UnregisterHandlers() {
    UnregisterObjectHandler(kMsgID_RaiseTarget);
    SimDynamic::UnregisterHandlers();
}

void SimTarget::HandleRaise(KvGameMessage* message) {
    // Parameters are checked before the sender, so a malformed message is dropped without reaching
    // the sender check.
    if (!KvHasParams(message, {kClassId_KvLong}, "SimTarget::HandleRaise") || !TargetFromServer(message)) {
        return;
    }
    Raise();
}

void SimTarget::Raise() {
    // A repeated raise must not restart the animation or the sounds.
    if (mRaised || !mSceneNode) {
        return;
    }
    mRaised = 1;
    // The direction is set before the animation starts, here and in KnockDown.
    mReversed = 0;
    SetAnimating(true, true);
    // A target is never broken, so its destroy sounds are used for rising instead.
    for (const SoundRecord& record : mDestroySounds) {
        PlaySoundRecord(record);
    }
}

void SimTarget::KnockDown() {
    if (mSceneNode) {
        gIOruEffectsMgr->ClearNodeEffects(mSceneNode);
    }
    mReversed = 1;
    SetAnimating(true, true);
    mRaised = 0;
    // Restored on the way down, so the next raise starts with a whole target.
    mHitPoints = 1.0f;
}

void SimTarget::ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                             const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                             const KvVector3& direction, float& energy) {
    (void)shooter, (void)gunId, (void)distance, (void)muzzle;
    if (!mRaised) {
        return;
    }
    energy = 0.0f;
    // mRaised stays set until the report comes back, so a second bullet may arrive first. It takes
    // the points from 0 to -1 and posts another destroying report, which OnHitReport ignores for
    // the fall.
    mHitPoints -= 1.0f;
    const uint8_t flags = mHitPoints <= 0.0f ? (kHitBullet | kHitDestroys) : kHitBullet;
    PostHitReport(part, flags, point, normal, ToSurfaceFrame(part, direction));
}

void SimTarget::ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode,
                                 bool direct, bool directional, bool frontSide, bool inZone,
                                 const KvPlane* planes, float distance, const KvVector3& origin,
                                 const KvVector3& direction, bool first) {
    (void)source, (void)directional, (void)frontSide, (void)inZone, (void)planes, (void)distance, (void)first;
    if (!mRaised || data.mStunOnly) {
        return;
    }
    uint8_t flags = direct ? (kHitExplosion | kHitThrough) : kHitExplosion;
    // Both limits are exclusive: a radius of 12 is large, exactly 10 is medium, and exactly 5 gets
    // neither flag.
    if (data.mBlastRadius > kTargetLargeBlastRadius) {
        flags |= kHitLargeBlast;
    } else if (data.mBlastRadius > kTargetMediumBlastRadius) {
        flags |= kHitMediumBlast;
    }
    mHitPoints = 0.0f;
    PostHitReport(hitCode, static_cast<uint8_t>(flags | kHitDestroys), origin, direction, direction);
}

void SimTarget::OnHitReport(uint32_t part, uint8_t flags, const KvVector3& a, const KvVector3& b,
                            const KvVector3& c) {
    // The target is already down when the script hears of it, so a raise sent in response is not
    // refused as a repeat.
    if ((flags & kHitDestroys) && mRaised) {
        KnockDown();
        gIOruScriptMgr->ObjectDestroyed(GetId());
    }
    if (flags & kHitBullet) {
        // The scenery's bullet mark and hit sound, without its destruction.
        SimDynamic::OnHitReport(part, kHitBullet, a, b, c);
    }
}
