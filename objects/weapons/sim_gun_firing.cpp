// Bursts at the gun's rate of fire, the barrel heat the server keeps, and the hits it only reports.
#include <cmath>

#include "data/files/gun_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_gun.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr uint8_t kGunFireGroup = 1;
// Shots a single frame may post, however long the frame or the burst.
constexpr float kMaxBurstShots = 65535.0f;
// A burst's flash flickers until the burst ends.
constexpr uint32_t kEndlessMuzzleFlash = 1000000;

// Without a clock the time reads 0, and GunFrameTime likewise, so a burst begun then has no shots
// due.
float GunFireNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float GunFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// The message carries only the gun's id. PostAndRelease gives up the reference taken by Create, so
// the message must not be touched after it.
void GunPostToServer(uint16_t id, int32_t gunId) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(gunId);
    message->SetRecipientsMode2(kGunFireGroup);
    gKvGameMessageMgr->PostAndRelease(message);
}

const char* GunSoundName(const KvFileName& name) {
    return name.IsEmpty() ? nullptr : name.Chars();
}

} // namespace

// Opens a burst. The held flag, burst start and shot count must be set before FireDueShots, which
// reads all three to work out what is due.
void SimGun::PullTrigger() {
    const SelectiveOption* option = GetFireOption();
    // An option that fires no rounds a pull has nothing to time a burst by.
    if (!option || option->mRateOfFire == 0 || option->mRoundsPerPull == 0 || !CanFire()) {
        return;
    }
    const float now = GunFireNow();
    // Measured from the last shot, not the last release, so tapping the trigger can't beat the
    // rate of fire: at 600 rounds a minute a new burst waits 0.1 s.
    if (now - mLiveState.mLastShotTime < GetShotInterval()) {
        return;
    }
    mLiveState.mTriggerHeld = 1;
    // Dated back one frame so the frame of the pull already counts. At 1200 rounds a minute and a
    // 0.0625 s frame that is 1.25 shots, so one leaves at once.
    mLiveState.mBurstStartTime = now - GunFrameTime();
    mLiveState.mShotsFired = 0;
    FireDueShots();
    StartFireEffects();
    ResetUpdateTime();
    GunPostToServer(kMsgID_BeginFiring, GetId());
}

// Works out the burst's whole shot count from its start time and posts only what is still missing,
// so uneven frames neither lose nor add shots.
void SimGun::FireDueShots() {
    const SelectiveOption* option = GetFireOption();
    // ReleaseTrigger clears the held flag, so a gun that overheats in mid-burst needs a fresh pull
    // once it has cooled.
    if (!CanFire()) {
        ReleaseTrigger();
        return;
    }
    if (!option || option->mRoundsPerPull == 0 || !mLiveState.mTriggerHeld) {
        return;
    }
    const float now = GunFireNow();
    const float burst =
        (now - mLiveState.mBurstStartTime) * static_cast<float>(option->mRateOfFire) * (1.0f / 60.0f);
    // A burst start that is not a time, or lies ahead, has no shots due.
    const float n = burst >= 0.0f ? (burst < kMaxBurstShots ? burst : kMaxBurstShots) : 0.0f;
    // The fraction is dropped and left to a later frame: 0.35 s at 600 a minute gives 3.5, so 3 in
    // total, and with 2 already fired one is due. The clamp above must come first, since
    // converting a float beyond the range of uint16_t is undefined.
    const auto total = static_cast<uint16_t>(n);
    // Also keeps the subtraction below from wrapping. Once the total sits at its cap, the burst
    // posts nothing more until a new pull resets the count.
    if (total <= mLiveState.mShotsFired) {
        return;
    }
    const auto due = static_cast<uint16_t>(total - mLiveState.mShotsFired);
    for (uint16_t i = 0; i < due; ++i) {
        KvGameMessage* shot = KvGameMessage::Create(kMsgID_Shot);
        shot->AddLong(GetId());
        shot->AddChar(0);
        shot->AddFloat3(mMuzzleWorldPoint.x, mMuzzleWorldPoint.y, mMuzzleWorldPoint.z);
        shot->AddFloat3(mMuzzleDirection.x, mMuzzleDirection.y, mMuzzleDirection.z);
        KvPostToLocalPlayer(shot);
        mLiveState.mLastShotTime = now;
    }
    mLiveState.mShotsFired = total;
}

void SimGun::ReleaseTrigger() {
    mLiveState.mTriggerHeld = 0;
    StopFireEffects();
    GunPostToServer(kMsgID_EndFiring, GetId());
}

// The machine with authority set the held flag in PullTrigger; the others learn of the burst here,
// through BeginFiring.
void SimGun::StartFireEffects() {
    if (!IsLocalAuthority()) {
        mLiveState.mTriggerHeld = 1;
    }
    const SelectiveOption* option = GetFireOption();
    if (mSound && option) {
        mSound->SetGains(1.0f, 0.0f);
        if (const char* sound = GunSoundName(option->mStartSound)) {
            mSound->PlayFile(sound, GetWorldPosition(), mRoom ? mRoom->mId : kSoundRoomNone, -1, 0.0f);
        }
    }
    if (mGunNode && mGunData) {
        gIOruEffectsMgr->ShowMuzzleFlash(mGunNode, mGunData->mMuzzleFlashScale, GetShotInterval(),
                                         kEndlessMuzzleFlash, &mMuzzlePoint, &mMuzzleOrientation);
    }
}

void SimGun::StopFireEffects() {
    // Read before the flag is cleared below, so a stop that finds no burst running plays no end
    // sound.
    const bool wasFiring = mLiveState.mTriggerHeld != 0;
    if (!IsLocalAuthority()) {
        mLiveState.mTriggerHeld = 0;
    }
    const SelectiveOption* option = GetFireOption();
    if (mSound) {
        const char* end = option ? GunSoundName(option->mEndSound) : nullptr;
        if (wasFiring && end) {
            // Played through the sound manager rather than mSound, which is stopped just after.
            gIOruSoundMgr->PlaySoundAtDelayed(end, GetWorldPosition(), mRoom ? mRoom->mId : kSoundRoomNone,
                                              0.0f);
        }
        mSound->Stop();
    }
    if (mGunNode) {
        gIOruEffectsMgr->StopMuzzleFlash(mGunNode, true);
    }
}

// Heat is added where the tracer is drawn, not where FireDueShots posts the shot; UpdateHeat later
// turns the sum into a state.
void SimGun::OnShotFired(int32_t index, const KvVector3& direction) {
    (void)index;
    mBarrelHeat += kHeatPerShot;
    gIOruSimulationMgr->SpawnTracerEffect(mMuzzleRoom, mMuzzleWorldPoint, direction, this);
}

// More than a lookup: each call adds a shot to the manning soldier's statistics, so call it once
// per shot. With nobody on the gun the cast yields null and nothing is counted.
KvString SimGun::GetStartSound(int32_t index) {
    (void)index;
    if (auto* soldier = dynamic_cast<SimHuman*>(mManner)) {
        ++soldier->mShooterStats.mShots;
    }
    const SelectiveOption* option = GetFireOption();
    return option ? KvString(option->mStartSound) : KvString("");
}

// Runs only on the owner of the group and announces a change of state without storing it;
// SetHeatState does that. At 600 rounds a minute the barrel gains 10 units a second and loses 5,
// so from cold it smokes after about 8 s and overheats after about 10.
void SimGun::UpdateHeat() {
    if (!KvOwnsGroup(kGunFireGroup)) {
        return;
    }
    uint32_t state = mHeatState;
    if (mHeatState == kHeatOverheated) {
        // No cooling runs during the lockout; the heat is simply replaced at its end. Starting
        // again from 20 leaves 30 units before the next overheat, about 6 s of steady fire at 600
        // a minute.
        if (GunFireNow() - mOverheatStartTime >= kOverheatTime) {
            state = kHeatCool;
            mBarrelHeat = kHeatAfterOverheat;
        }
    } else {
        mBarrelHeat -= kCoolingRate * GunFrameTime();
        // Written as a negated test so that a heat that is not a number is reset to zero too.
        if (!(mBarrelHeat > 0.0f)) {
            mBarrelHeat = 0.0f;
        }
        state = mBarrelHeat >= kOverheatHeat ? kHeatOverheated
                                             : (mBarrelHeat >= kSmokingHeat ? kHeatSmoking : kHeatCool);
    }
    if (state == mHeatState || !gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* heat = KvGameMessage::Create(kMsgID_GunHeatState);
    heat->AddLong(GetId());
    heat->AddUChar(static_cast<uint8_t>(state));
    heat->SetRecipientsMode1(kGunFireGroup);
    gKvGameMessageMgr->PostIfGroupOwner(kGunFireGroup, heat, 0);
    // PostIfGroupOwner is not the releasing kind of post, so the reference from Create is dropped
    // here.
    heat->RemoveRef();
}

// Values past the last state count as overheated, so 7 becomes 2. Each call with that state
// restarts the lockout from this machine's own clock.
void SimGun::SetHeatState(uint32_t state) {
    mHeatState = state > kHeatOverheated ? kHeatOverheated : state;
    if (mHeatState == kHeatCool) {
        if (mSmokeEffect) {
            // The effect is left to run out by itself; clearing the pointer keeps a later call
            // from touching it again.
            gIOruEffectsMgr->SetEffectEndless(mSmokeEffect, 0);
            mSmokeEffect = nullptr;
        }
        return;
    }
    if (mHeatState == kHeatOverheated) {
        mOverheatStartTime = GunFireNow();
    }
}

// The helper point is in the gun node's own space, so it is rotated, scaled and then moved into
// the world, in that order. Without a node or helper, a point one unit above the gun serves.
KvVector3 SimGun::GetBrassEjectionPoint() {
    KvVector3 point;
    KvQuaternion orientation;
    if (!mGunNode || !mGunNode->FindHelperPoint(KvString("BrassEjectionPoint"), point, orientation)) {
        return GetWorldPosition() + KvVector3(0.0f, 0.0f, 1.0f);
    }
    KvQuaternion r;
    float s = 1.0f;
    KvVector3 p;
    GunNodeFrame(r, s, p);
    KvVector3 turned;
    r.RotateVector(turned, point);
    return turned * s + p;
}

KvVector3 SimGun::GetBrassEjectionDirection() {
    KvVector3 point;
    KvQuaternion orientation;
    if (!mGunNode || !mGunNode->FindHelperPoint(KvString("BrassEjectionPoint"), point, orientation)) {
        // Sideways to the aim and level: an aim of (1, 0, 0) gives (0, -1, 0). An aim straight up
        // or down gives a zero vector.
        return KvVector3::Cross(mLiveState.mDirection, KvVector3(0.0f, 0.0f, 1.0f));
    }
    KvVector3 out;
    orientation.RotateVector(out, KvVector3(1.0f, 0.0f, 0.0f));
    return out;
}

// Always writes three vectors, a default one in place of a null, so the message layout is the same
// for every kind of hit.
void SimGun::PostRelay(uint32_t value, uint8_t kind, const KvVector3* a, const KvVector3* b,
                       const KvVector3* c) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* relay = KvGameMessage::Create(kMsgID_EmptyFourTwentyOne);
    relay->AddLong(GetId());
    relay->AddULong(value);
    relay->AddUChar(kind);
    for (const KvVector3* v : {a, b, c}) {
        const KvVector3 w = v ? *v : KvVector3();
        relay->AddFloat3(w.x, w.y, w.z);
    }
    relay->SetRecipientsMode1(kGunFireGroup);
    gKvGameMessageMgr->PostIfGroupOwner(kGunFireGroup, relay, 0);
    relay->RemoveRef();
}

void SimGun::ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                          const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                          const KvVector3& direction, float& energy) {
    (void)shooter, (void)gunId, (void)distance, (void)muzzle;
    // Handed back to the caller by reference: the shot has no energy left after the gun.
    energy = 0.0f;
    PostRelay(part, 2, &point, &normal, &direction);
}

void SimGun::ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode,
                              bool direct, bool directional, bool frontSide, bool inZone,
                              const KvPlane* planes, float distance, const KvVector3& origin,
                              const KvVector3& direction, bool first) {
    (void)source, (void)data, (void)direct, (void)directional, (void)frontSide, (void)inZone, (void)planes,
        (void)distance, (void)first;
    // The blast has only two vectors to report, so the direction fills the third place as well.
    PostRelay(hitCode, 4, &origin, &direction, &direction);
}

void SimGun::RelayDamage8(float power, const KvVector3& point, const KvVector3& direction) {
    (void)power;
    PostRelay(0, 8, &point, &direction, &direction);
}

// Replaces the inherited handling without calling it, so a relayed hit changes nothing on the gun.
void SimGun::ApplyDestruction(uint32_t value, uint8_t kind, const float* a, const float* b, const float* c) {
    (void)value, (void)kind, (void)a, (void)b, (void)c;
}
