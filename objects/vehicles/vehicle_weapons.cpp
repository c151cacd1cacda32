// The vehicle's weapons: the selected slot, the trigger's actions, bursts of its firearms and
// launches of its thrown items, and the points and directions the shots leave by.
#include <cfloat>
#include <cmath>

#include "data/files/gun_file.h"
#include "data/files/kit_firearm.h"
#include "data/files/kit_item.h"
#include "data/files/projectile_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "objects/vehicles/sim_vehicle.h"
#include "world/rooms/sim_room.h"

namespace {

// The group that burst and launch messages are addressed to; Shot messages go to the local player
// instead.
constexpr uint8_t kVehicleFireGroup = 1;
// A burst's flash flickers until the burst ends.
constexpr uint32_t kVehicleEndlessFlash = 1000000;
// Shots one frame may count, however long the burst has run.
constexpr float kVehicleMaxBurstShots = 65535.0f;

// Without a clock both time helpers answer 0, so callers need no check of their own.
float VehicleFireNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float VehicleFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// Takes over the caller's reference: the message is released here whether or not a manager was
// there to post it, so a caller must not touch it afterwards.
void VehiclePostToServer(KvGameMessage* message) {
    message->SetRecipientsMode2(kVehicleFireGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

void VehicleAddVector(KvGameMessage* message, const KvVector3& v) {
    message->AddFloat3(v.x, v.y, v.z);
}

// An empty name becomes null, so callers test one pointer to learn whether there is a sound to
// play.
const char* VehicleSoundName(const KvFileName& name) {
    return name.IsEmpty() ? nullptr : name.Chars();
}

// The first muzzle record of the weapon slot that hangs on a helper node, with the node's world
// placement; null when the slot has none.
const VehicleWeaponFx* VehicleMuzzleFx(const KvArray<VehicleWeaponFx>& records, int32_t slot,
                                       KvVector3& position, KvQuaternion& orientation, float& scale) {
    // The three output parameters are written only when a record matches, so a caller has to test
    // the returned pointer before it uses them. A record without a node is passed over, and a
    // later one of the same slot can still serve.
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        const VehicleWeaponFx& fx = records[i];
        if (static_cast<int32_t>(fx.mWeaponIndex) == slot && fx.mHelperNode) {
            SimNodeWorldTransform(fx.mHelperNode, position, orientation, scale);
            return &fx;
        }
    }
    return nullptr;
}

} // namespace

// The range is checked before the slot is narrowed to int8_t, since a large index could otherwise
// wrap onto a real slot. Null covers both a slot out of range and an item that is no firearm, and
// the other methods rely on that one test.
KitFirearm* SimVehicle::FirearmAt(int32_t slot) const {
    if (slot < 0 || slot >= mInventory.GetSlotCount()) {
        return nullptr;
    }
    return dynamic_cast<KitFirearm*>(mInventory.GetItem(static_cast<int8_t>(slot)));
}

const SelectiveOption* SimVehicle::FireOptionAt(int32_t slot) const {
    const KitFirearm* firearm = FirearmAt(slot);
    return firearm ? firearm->GetCurrentFireOption() : nullptr;
}

// The four actions are reset first, so an invalid slot, or an item that is neither firearm nor
// thrown, leaves a trigger that does nothing. A thrown item gets only the pressed action: holding
// the trigger must not launch again. The actions and mWeapon have to change together, because the
// actions read the slot from mWeapon.
void SimVehicle::SelectWeapon(int32_t weapon) {
    mPressedAction = &SimVehicle::NoTriggerAction;
    mHeldAction = &SimVehicle::NoTriggerAction;
    mReleasedAction = &SimVehicle::NoTriggerAction;
    mIdleAction = &SimVehicle::NoTriggerAction;
    if (weapon < 0 || weapon >= mInventory.GetSlotCount()) {
        mCurrentState.mWeapon = kNoWeapon;
        return;
    }
    mCurrentState.mWeapon = static_cast<int8_t>(weapon);
    const auto slot = static_cast<int8_t>(weapon);
    if (mInventory.IsFirearm(slot)) {
        mPressedAction = &SimVehicle::PullTrigger;
        mHeldAction = &SimVehicle::HoldTrigger;
        mReleasedAction = &SimVehicle::ReleaseTrigger;
        mIdleAction = &SimVehicle::IdleTrigger;
    } else if (mInventory.IsThrownItem(slot)) {
        mPressedAction = &SimVehicle::LaunchThrownItem;
    }
}

// Seconds between shots from a rate in rounds a minute: 600 gives 600 / 60 = 10 a second, so 0.1.
// A slot without an option or a rate gets FLT_MAX, an interval that does not run out, and the
// division by zero is avoided.
float SimVehicle::GetShotInterval(int32_t slot) const {
    const SelectiveOption* option = FireOptionAt(slot);
    if (!option || option->mRateOfFire == 0) {
        return FLT_MAX;
    }
    return 1.0f / ((1.0f / 60.0f) * static_cast<float>(option->mRateOfFire));
}

// Needs a firearm with an option, at least one round in the current magazine and a rate above
// zero. It changes nothing but the flag that keeps the log line below from repeating on later
// pulls.
bool SimVehicle::CanFire(int32_t slot) const {
    const KitFirearm* firearm = FirearmAt(slot);
    const SelectiveOption* option = firearm ? firearm->GetCurrentFireOption() : nullptr;
    if (!option || firearm->GetRounds(firearm->GetCurrentMagazine()) < 1 || option->mRateOfFire == 0) {
        return false;
    }
    // A pull that fires no rounds has no burst to end; a full-automatic option counts none.
    if (option->mRoundsPerPull == 0 && !option->mFullAuto) {
        if (!mEmptyOptionLogged) {
            mEmptyOptionLogged = 1;
            KvLog("SimVehicle: ", KvSimController::mName, " weapon ", slot,
                  " fires no rounds a pull, it does not fire");
        }
        return false;
    }
    // A wreck may still fire until kFiringGrace seconds have passed since mDestroyedTime.
    return IsIntact() || VehicleFireNow() - mCurrentState.mDestroyedTime <= kFiringGrace;
}

bool SimVehicle::CanLaunch(int32_t slot) const {
    if (slot < 0 || slot >= mInventory.GetSlotCount() ||
        !mInventory.IsThrownItem(static_cast<int8_t>(slot)) ||
        mInventory.GetCount(static_cast<int8_t>(slot)) <= 0) {
        return false;
    }
    return IsIntact() || VehicleFireNow() - mCurrentState.mDestroyedTime <= kFiringGrace;
}

// Starts a burst on the machine that has authority. A burst already running is not restarted, and
// a weapon changed in this same update, where the current and previous state differ, does not fire
// yet.
void SimVehicle::PullTrigger() {
    const int32_t slot = mCurrentState.mWeapon;
    if (!IsLocalAuthority() || mCurrentState.mTrigger || mCurrentState.mWeapon != mPreviousState.mWeapon ||
        !CanFire(slot)) {
        return;
    }
    const float now = VehicleFireNow();
    // A weapon that never fired (last shot time unset) waits for nothing.
    const float last = mCurrentState.mLastShotTime;
    // An unset time such as FLT_MAX lies ahead of the clock, fails the first test and blocks
    // nothing. Otherwise, at 600 rounds a minute, a shot at 5.0 s holds off new pulls until 5.1 s.
    if (last <= now && now - last < GetShotInterval(slot)) {
        return;
    }
    mCurrentState.mTrigger = 1;
    // The burst is dated one frame back, so the frame of the pull already counts. At 600 rounds a
    // minute a frame of 0.12 s has one shot due at once, one of 0.05 s has none. FireDueShots
    // reads this time and the zeroed count, so both are set before it is called.
    mCurrentState.mBurstTime = now - VehicleFrameTime();
    mCurrentState.mShotCount = 0;
    FireDueShots();
    StartFireEffects();
    KvGameMessage* begin = KvGameMessage::Create(kMsgID_BeginFiring);
    begin->AddLong(GetId());
    VehiclePostToServer(begin);
}

// Works out how many shots the burst should have fired by now and sends those not yet sent, so the
// rate does not depend on the frame rate. At 600 a minute, 0.35 s into the burst gives 3.5, so 3
// are due; at 0.42 s 4 are due and one new shot goes out.
void SimVehicle::FireDueShots() {
    const int32_t slot = mCurrentState.mWeapon;
    KitFirearm* firearm = FirearmAt(slot);
    const SelectiveOption* option = firearm ? firearm->GetCurrentFireOption() : nullptr;
    if (!option || !mCurrentState.mTrigger) {
        return;
    }
    const float now = VehicleFireNow();
    const float burst =
        static_cast<float>(option->mRateOfFire) * (1.0f / 60.0f) * (now - mCurrentState.mBurstTime);
    // A burst start ahead of the clock, or not a time, has nothing due.
    int32_t due = static_cast<int32_t>(
        burst >= 0.0f ? (burst < kVehicleMaxBurstShots ? burst : kVehicleMaxBurstShots) : 0.0f);
    // The pull's last round ends the burst with it.
    if (!option->mFullAuto && due >= static_cast<int32_t>(option->mRoundsPerPull)) {
        // A long frame must not fire more than the pull allows: with three rounds a pull, 0.45 s
        // at 600 a minute would give 4 and is cut to 3. EndBurst clears the trigger, but the shots
        // still owed are sent below all the same.
        due = option->mRoundsPerPull;
        EndBurst();
    }
    // mShotCount holds what this burst has sent already. The difference can turn negative when the
    // clock steps back, and then nothing is sent.
    int32_t n = due - static_cast<int32_t>(mCurrentState.mShotCount);
    if (n < 0) {
        n = 0;
    }
    const int32_t rounds = firearm->GetRounds(firearm->GetCurrentMagazine());
    // With fewer rounds than shots due, the remaining rounds are fired and the burst ends: 6 due
    // with 2 rounds left sends 2. The magazine is only read in this method, not reduced.
    if (n > rounds) {
        n = rounds;
        EndBurst();
    }
    if (n <= 0) {
        return;
    }
    // Read once, so the shots of one frame share a direction.
    const KvVector3 direction = GetShotDirection(slot);
    for (int32_t i = 0; i < n; ++i) {
        KvGameMessage* shot = KvGameMessage::Create(kMsgID_Shot);
        shot->AddLong(GetId());
        shot->AddChar(static_cast<int8_t>(slot));
        VehicleAddVector(shot, GetShotOrigin(slot));
        VehicleAddVector(shot, direction);
        KvPostToLocalPlayer(shot);
        // PullTrigger measures the wait before the next burst from this time.
        mCurrentState.mLastShotTime = now;
    }
    // The sum cannot wrap: it does not pass the shots due, which are capped at 65535, the largest
    // uint16_t.
    mCurrentState.mShotCount = static_cast<uint16_t>(mCurrentState.mShotCount + n);
}

void SimVehicle::HoldTrigger() {
    if (IsLocalAuthority() && mCurrentState.mTrigger) {
        FireDueShots();
    }
}

// Shots that fell due since the last update are sent before the burst ends. FireDueShots may
// itself end the burst, so the trigger is tested again below; otherwise EndFiring would go out
// twice.
void SimVehicle::ReleaseTrigger() {
    if (!IsLocalAuthority() || !mCurrentState.mTrigger) {
        return;
    }
    FireDueShots();
    const SelectiveOption* option = FireOptionAt(mCurrentState.mWeapon);
    // A burst of a pull goes on by itself; only a full-automatic one stops with the trigger.
    if (option && option->mFullAuto && mCurrentState.mTrigger) {
        EndBurst();
    }
}

// Carries on a burst whose trigger is already up: three rounds a pull, released after the first,
// still fire the other two through here.
void SimVehicle::IdleTrigger() {
    if (mCurrentState.mTrigger) {
        HoldTrigger();
    }
}

// Expects a running burst, which the callers check through mTrigger, because it posts EndFiring
// without a test of its own.
void SimVehicle::EndBurst() {
    mCurrentState.mTrigger = 0;
    StopFireEffects();
    KvGameMessage* end = KvGameMessage::Create(kMsgID_EndFiring);
    end->AddLong(GetId());
    VehiclePostToServer(end);
}

void SimVehicle::LaunchThrownItem() {
    if (!IsLocalAuthority()) {
        return;
    }
    const int32_t slot = mCurrentState.mWeapon;
    if (slot < 0 || slot >= mInventory.GetSlotCount()) {
        return;
    }
    const auto s = static_cast<int8_t>(slot);
    const int32_t count = mInventory.GetCount(s);
    if (count <= 0) {
        return;
    }
    // The item is taken from the slot before the launch is posted; the count was tested above, so
    // it cannot drop below zero.
    mInventory.SetCount(s, count - 1);
    mCurrentState.mBurstTime = VehicleFireNow() - VehicleFrameTime();
    ResetUpdateTime();
    KvGameMessage* launch = KvGameMessage::Create(kMsgID_ProjectileLaunch);
    launch->AddLong(GetId());
    launch->AddChar(s);
    VehicleAddVector(launch, GetShotOrigin(slot));
    VehicleAddVector(launch, GetShotDirection(slot));
    launch->AddFloat(0.0f);
    VehiclePostToServer(launch);
}

void SimVehicle::StartFireEffects() {
    const SelectiveOption* option = FireOptionAt(mCurrentState.mWeapon);
    if (!option) {
        return;
    }
    // PullTrigger sets the trigger only under local authority. Elsewhere it is raised here and
    // lowered in StopFireEffects, so the flag still follows the burst.
    if (!IsLocalAuthority()) {
        mCurrentState.mTrigger = 1;
    }
    // A single shot's sound is each shot's own.
    const char* sound = VehicleSoundName(option->mStartSound);
    if (mSound && sound && (option->mFullAuto || option->mRoundsPerPull > 1)) {
        const uint16_t room = mRoom ? mRoom->mId : kSoundRoomNone;
        mSound->PlayFile(sound, mViewPoint, room, option->mFullAuto ? -1 : 0, 0.0f);
    }
    const KitFirearm* firearm = FirearmAt(mCurrentState.mWeapon);
    const GunFile* gun = firearm ? firearm->GetGun() : nullptr;
    for (int32_t i = 0; i < mWeaponFx.GetCount(); ++i) {
        VehicleWeaponFx& fx = mWeaponFx[i];
        if (fx.mWeaponIndex == static_cast<uint8_t>(mCurrentState.mWeapon)) {
            if (fx.mHelperNode) {
                // The flash repeats once per shot interval, 0.1 s at 600 a minute. Its cycle count
                // is too large to run out in a burst, so StopFireEffects has to end it.
                gIOruEffectsMgr->ShowMuzzleFlash(fx.mHelperNode, gun ? gun->mMuzzleFlashScale : 1.0f,
                                                 GetShotInterval(mCurrentState.mWeapon), kVehicleEndlessFlash,
                                                 &fx.mPosition, &fx.mOrientation);
            }
            break;
        }
    }
}

void SimVehicle::StopFireEffects() {
    if (!IsLocalAuthority()) {
        mCurrentState.mTrigger = 0;
    }
    const SelectiveOption* option = FireOptionAt(mCurrentState.mWeapon);
    // Only a full-automatic sound is cut off here; the sound of a counted burst is left to play
    // out.
    if (mSound && option && option->mFullAuto) {
        const char* end = VehicleSoundName(option->mEndSound);
        // The closing sound is played only if the firing sound is still running, so this test must
        // come before Stop.
        if (mSound->IsPlaying() && end) {
            gIOruSoundMgr->PlaySoundAtDelayed(end, mViewPoint, kSoundRoomNone, 0.0f);
        }
        mSound->Stop();
    }
    for (int32_t i = 0; i < mWeaponFx.GetCount(); ++i) {
        if (mWeaponFx[i].mWeaponIndex == static_cast<uint8_t>(mCurrentState.mWeapon) &&
            mWeaponFx[i].mHelperNode) {
            gIOruEffectsMgr->StopMuzzleFlash(mWeaponFx[i].mHelperNode, true);
            break;
        }
    }
}

bool SimVehicle::IsTracerDue(int32_t slot) const {
    const KitFirearm* firearm = FirearmAt(slot);
    const GunFile* gun = firearm ? firearm->GetGun() : nullptr;
    if (!gun || gun->mTracerFrequency <= 0) {
        return false;
    }
    // Rounds spent from a full magazine decide the tracer: with a capacity of 100 and a frequency
    // of 4, a tracer is due at 100, 96 and 92 rounds left, not at 97. The check above also keeps a
    // zero frequency out of the division.
    const auto spent =
        static_cast<uint16_t>(gun->mMagazineCapacity - firearm->GetRounds(firearm->GetCurrentMagazine()));
    return spent % static_cast<uint32_t>(gun->mTracerFrequency) == 0;
}

KvString SimVehicle::GetStartSound(int32_t slot) const {
    const SelectiveOption* option = FireOptionAt(slot);
    return option ? KvString(option->mStartSound) : KvString("c_claymore.wav");
}

// Shots start at the turret's base position, not at the muzzle, which GetMuzzlePosition gives.
KvVector3 SimVehicle::GetShotOrigin(int32_t slot) {
    if (mTurret && slot >= 0 && slot < mInventory.GetSlotCount()) {
        KvVector3 base;
        mTurret->GetBasePosition(base);
        return base;
    }
    return GetWorldPosition();
}

// The turret keeps its barrel direction as stored state, so it is brought up to date before it is
// read.
KvVector3 SimVehicle::GetShotDirection(int32_t slot) {
    if (mTurret && slot >= 0 && slot < mInventory.GetSlotCount()) {
        mTurret->UpdateBarrelDirection();
        return *mTurret->GetBarrelDirection();
    }
    return mCurrentState.mFacingDir;
}

KvVector3 SimVehicle::GetMuzzlePosition(int32_t slot) {
    KvVector3 position;
    KvQuaternion orientation;
    float scale = 1.0f;
    const VehicleWeaponFx* fx = VehicleMuzzleFx(mWeaponFx, slot, position, orientation, scale);
    if (!fx) {
        return GetWorldPosition();
    }
    KvVector3 turned;
    orientation.RotateVector(turned, fx->mPosition);
    // The record's point is local to the helper node: it is turned, scaled, then moved. A point
    // (1, 0, 0) on an unturned node at (10, 0, 0) with scale 2 lands at (12, 0, 0).
    return position + turned * scale;
}

KvVector3 SimVehicle::GetMuzzleDirection(int32_t slot) {
    KvVector3 position;
    KvQuaternion orientation;
    float scale = 1.0f;
    const VehicleWeaponFx* fx = VehicleMuzzleFx(mWeaponFx, slot, position, orientation, scale);
    if (!fx) {
        return mCurrentState.mFacingDir;
    }
    KvVector3 local;
    // The forward axis is turned first by the record's orientation and then by the node's, from
    // the inner frame to the outer; swapping them gives another direction. The scale is left out
    // because only the direction counts.
    fx->mOrientation.RotateVector(local, KvVector3(1.0f, 0.0f, 0.0f));
    KvVector3 turned;
    orientation.RotateVector(turned, local);
    return turned;
}

KvVector3 SimVehicle::GetAimDirection() {
    if (mTurret) {
        mTurret->UpdateBarrelDirection();
        return *mTurret->GetBarrelDirectionCopy();
    }
    return KvVector3(1.0f, 0.0f, 0.0f);
}

// Answers -1 for a thrown item as well as for an invalid slot; GetInventoryItem does report a
// thrown item's id.
int32_t SimVehicle::GetKitItemDataId(int32_t index) const {
    const KitFirearm* firearm = FirearmAt(index);
    return firearm ? static_cast<int32_t>(mInventory.GetItemId(static_cast<int8_t>(index))) : -1;
}

// A slot out of range, or one that is neither firearm nor thrown item, returns the item as
// default-constructed.
OruSimController::InventoryItem SimVehicle::GetInventoryItem(int8_t slot) const {
    InventoryItem item;
    if (slot < 0 || slot >= mInventory.GetSlotCount()) {
        return item;
    }
    if (mInventory.IsFirearm(slot)) {
        item.mKind = ItemKind::Firearm;
        item.mDataId = mInventory.GetItemId(slot);
        const KitFirearm* firearm = FirearmAt(slot);
        item.mWeaponMotionType = firearm ? firearm->GetWeaponMotionType() : 0;
    } else if (mInventory.IsThrownItem(slot)) {
        item.mKind = ItemKind::Thrown;
        item.mDataId = mInventory.GetItemId(slot);
        const ProjectileFile* record = gIOruDataMgr->GetProjectile(item.mDataId);
        item.mProjectile = record ? KvFileName(record->mFileName).GetFileName() : KvString("");
    }
    return item;
}

void SimVehicle::SetTurretTarget(const KvVector3& point) {
    if (mTurret) {
        mTurret->mTargetPoint = point;
    }
}

void SimVehicle::SetTurretTolerance(float tolerance) {
    if (mTurret) {
        mTurret->mTolerance = tolerance;
    }
}

// Without a turret this answers false, as do the two queries below.
bool SimVehicle::IsTurretAimed() const {
    return mTurret && mTurret->mAimed;
}

bool SimVehicle::IsTurretWithinLimits() const {
    return mTurret && mTurret->mWithinLimits;
}

bool SimVehicle::IsTurretWithinTolerance() const {
    return mTurret && mTurret->mWithinTolerance;
}

void SimVehicle::AimTurret() {
    if (mTurret) {
        mTurret->Aim(IsIntact() ? 1 : 0);
    }
}
