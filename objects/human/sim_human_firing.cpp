/*
 * Turns a soldier's item buttons into shots, throws and device use, and works out where a shot
 * starts and in which room. SelectItem fills a table of handlers for the chosen item, and
 * DispatchActions compares the present button bits with the previous ones to call one of them. For
 * a gun the handlers share the mWeapon fields of mState: PullTrigger opens a run of fire,
 * FireRounds posts the shots that have fallen due and StopFiring closes the run. Shots leave as
 * messages, while ExpendCartridge takes the round from the magazine. UpdateViewRooms refreshes the
 * rooms that tracers rely on.
 */
#include <cfloat>
#include <cmath>

#include "animation/human/human_motion.h"
#include "data/files/gun_file.h"
#include "data/files/kit_firearm.h"
#include "data/files/kit_item.h"
#include "data/files/projectile_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/ray.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "state/rules/rules_mgr.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr const char* kFiringEmptyClick = "c_trigger.wav";
constexpr float kFiringEmptyClickVolume = 0.25f;
constexpr float kFiringThrowStrongAfter = 0.25f;
// A back-blast launcher rides on the shoulder, this far below the eye.
constexpr float kFiringWeaponBelowEye = 0.1f;
constexpr float kFiringLauncherSide = 0.3f;
constexpr int32_t kFiringBackBlastMotionType = 5;
constexpr float kFiringSameRoomSpan = 1e-6f;
constexpr int32_t kFiringHandHeldZoom = 0;
constexpr int32_t kFiringHandHeldTarget = 4;

// Without a clock the time is 0, so differences between two readings are 0 as well and no time
// appears to pass.
float FiringNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float FiringFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// A message for the owner of group 1 alone.
void FiringPostToServer(KvGameMessage* message) {
    message->SetRecipients(0);
    message->AddServerRecipient();
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostAndRelease(message);
    } else {
        // The caller's reference is given up on both paths, by PostAndRelease or here, so a
        // message must not be touched after it has been passed in.
        message->RemoveRef();
    }
}

void FiringPostSoldierId(uint16_t id, int32_t soldier) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(soldier);
    FiringPostToServer(message);
}

} // namespace

// Null covers both an empty slot and an item of another kind; the IsFirearm test has to come
// before the cast.
KitFirearm* SimHuman::GetCurrentFirearm() const {
    KitItem* item = mInventory.GetItem(static_cast<int8_t>(mState.mSelectedSlot));
    return item && item->IsFirearm() ? static_cast<KitFirearm*>(item) : nullptr;
}

// Makes a slot current and rebinds the trigger handlers and the aim model to what it holds. A
// valid but empty slot is still selected, with handlers that do nothing; a slot out of range
// becomes kNoSlot.
void SimHuman::SelectItem(int8_t slot) {
    if (mItemNode) {
        gIOruEffectsMgr->StopMuzzleFlash(mItemNode, false);
    }
    // DispatchActions calls through the table without a null test, so each entry needs a callable
    // default. Items that bind only some entries rely on it: a hand-held item leaves hold and idle
    // as they are set here.
    for (ItemAction& action : mItemActions) {
        action = &SimHuman::NoItemAction;
    }
    // Puts neutral factors of 1 in place of the last gun's accuracy table, and of its turn bands
    // too when bands is true. The weapon factor is not touched, so it stays that of the last gun.
    auto resetAim = [this](bool bands) {
        for (int32_t g = 0; g < GunFile::kGaitCount; ++g) {
            for (int32_t p = 0; p < GunFile::kPostureCount; ++p) {
                mAimModel.SetAimTableEntry(g, p, 1.0f);
            }
        }
        for (int32_t i = 0; bands && i < GunFile::kTurnBandCount; ++i) {
            mAimModel.SetTurnRateStep(i, 1.0f, 1.0f);
        }
    };
    if (slot >= 0 && slot < mInventory.GetSlotCount()) {
        mState.mSelectedSlot = static_cast<uint8_t>(slot);
        KitItem* item = mInventory.GetItem(slot);
        // A firearm without gun data gives null here and ends in the last branch, with no trigger
        // handlers and neutral aim.
        const GunFile* gun = item && item->IsFirearm() ? static_cast<KitFirearm*>(item)->GetGun() : nullptr;
        if (gun) {
            mItemActions[kItemPress] = &SimHuman::PullTrigger;
            mItemActions[kItemHold] = &SimHuman::HoldTrigger;
            mItemActions[kItemRelease] = &SimHuman::ReleaseTrigger;
            mItemActions[kItemIdle] = &SimHuman::TriggerIdle;
            for (int32_t g = 0; g < GunFile::kGaitCount; ++g) {
                for (int32_t p = 0; p < GunFile::kPostureCount; ++p) {
                    mAimModel.SetAimTableEntry(g, p, gun->mAccuracy[g][p]);
                }
            }
            for (int32_t i = 0; i < GunFile::kTurnBandCount; ++i) {
                mAimModel.SetTurnRateStep(i, gun->mTurnBandVelocities[i], gun->mTurnBandMultipliers[i]);
            }
            mAimModel.SetWeaponFactor(gun->mStabilizationTime);
        } else if (item && item->GetClassId() == kClassId_KitThrownItem) {
            mItemActions[kItemPress] = &SimHuman::BeginThrow;
            mItemActions[kItemHold] = &SimHuman::ChargeThrow;
            mItemActions[kItemRelease] = &SimHuman::ReleaseThrow;
            resetAim(true);
        } else if (item && item->GetClassId() == kClassId_KitHandHeldItem) {
            mItemActions[kItemPress] = &SimHuman::UseHandHeld;
            mItemActions[kItemRelease] = &SimHuman::StopHandHeld;
            resetAim(true);
        } else {
            resetAim(true);
        }
    } else {
        mState.mSelectedSlot = SimHumanState::kNoSlot;
        // The turn bands stay the last firearm's.
        resetAim(false);
    }
    // Ends any zoom left on by a hand-held item, since its own release handler may no longer be
    // bound.
    mState.mFieldOfView = kDefaultViewAngle;
}

// Acts on changes between mPrevState and mState, so mPrevState must still hold the earlier flags
// when this runs. Nothing is dispatched in the air, not even the release of a trigger.
void SimHuman::DispatchActions() {
    if (mState.mAirborne) {
        return;
    }
    // A reference, so bits cleared below or by a handler change mState itself, while the previous
    // flags are a copy that stays fixed for the whole call.
    uint8_t& c = mState.mItemFlags;
    const uint8_t p = mPrevState.mItemFlags;
    if ((c & kActionMagazineChange) && !(p & kActionMagazineChange)) {
        mReloadRequest = 1;
    } else if ((c & kActionMagazineChange) && (p & kActionMagazineChange) && mAutoReloadFlag) {
        // With mAutoReloadFlag up, the reload bit is taken down once it has been seen in two
        // states running. The request was already made on the first of them.
        c = static_cast<uint8_t>(c & ~kActionMagazineChange);
        mAutoReloadFlag = 0;
    }
    if ((c & kActionFireModeChange) && !(p & kActionFireModeChange)) {
        CycleFireOption();
    }
    // The perform action's flag is left for the actions to clear.
    if (c & kActionPerform) {
        ChooseAction();
    } else if (p & kActionPerform) {
        CancelMotionActions();
    }
    if ((c & kActionNextItem) && !(p & kActionNextItem)) {
        ChangeEquipment(mState.mSelectedSlot);
    }
    // Read only now because the actions above may have changed the flags or the item in hand.
    const bool now = (c & kActionTrigger) != 0;
    const bool before = (p & kActionTrigger) != 0;
    // Two bits pick one of four handlers: down now but not before is a press, down in both a hold,
    // up now but down before a release, and up in both idle.
    const ItemAction action =
        mItemActions[now ? (before ? kItemHold : kItemPress) : (before ? kItemRelease : kItemIdle)];
    (this->*action)();
}

// Opens a run of fire. A nonzero mWeaponByte means a run is already going, so pulling again during
// a burst does nothing.
void SimHuman::PullTrigger() {
    if (!IsLocalAuthority() || mState.mWeaponByte) {
        return;
    }
    KitFirearm* firearm = GetCurrentFirearm();
    if (!firearm) {
        return;
    }
    // Weapon motion type 3 may start firing only from the aiming pose. HoldTrigger does not ask
    // again, so leaving the pose does not by itself end a run.
    const bool aimedEnough = firearm->GetWeaponMotionType() != 3 || mMotion->mAimingPose;
    if (!CanFireItem(mState.mSelectedSlot) || !aimedEnough) {
        if (IsLocalPlayerSoldier()) {
            gIOruSoundMgr->PlaySound2D(kFiringEmptyClick, kFiringEmptyClickVolume);
        }
        return;
    }
    const SelectiveOption* option = firearm->GetCurrentFireOption();
    // Seconds between rounds: 600 a minute gives 60 / 600 = 0.1. The option can be used without a
    // null test because CanFireItem has already refused a missing one.
    const float interval = option->mRateOfFire ? 60.0f / option->mRateOfFire : FLT_MAX;
    const float now = FiringNow();
    // mWeaponTimeB is the time of the last shot of any earlier run, so quick tapping cannot beat
    // the gun's rate of fire.
    if (now - mState.mWeaponTimeB < interval) {
        return;
    }
    mState.mWeaponByte = 1;
    // The run is dated one frame back so that the frame just passed counts towards the rounds due.
    // At 600 a minute a frame of 0.15 seconds makes two rounds due at once, int(1.5) + 1.
    mState.mWeaponTimeA = now - FiringFrameTime();
    mState.mWeaponValue = 0;
    BeginFiring();
    FiringPostSoldierId(kMsgID_BeginFiring, GetId());
    // Comes after the state is set and the begin message is posted, because FireRounds measures
    // from that state and may end the run itself.
    FireRounds(*firearm);
}

void SimHuman::HoldTrigger() {
    if (!IsLocalAuthority() || !mState.mWeaponByte) {
        return;
    }
    if (KitFirearm* firearm = GetCurrentFirearm()) {
        FireRounds(*firearm);
    }
}

void SimHuman::ReleaseTrigger() {
    if (!IsLocalAuthority() || !mState.mWeaponByte) {
        return;
    }
    KitFirearm* firearm = GetCurrentFirearm();
    if (!firearm) {
        StopFiring();
        return;
    }
    // Rounds that fell due since the last update are sent before the run may be closed.
    FireRounds(*firearm);
    const SelectiveOption* option = firearm->GetCurrentFireOption();
    // FireRounds may already have stopped the run, and the second look at mWeaponByte keeps the
    // end message from going out twice. Options that are not fully automatic are left running, for
    // TriggerIdle to finish.
    if (mState.mWeaponByte && option && option->mFullAuto) {
        StopFiring();
    }
}

void SimHuman::TriggerIdle() {
    // A burst goes on after the trigger is let go.
    HoldTrigger();
    CheckAutoReload();
}

void SimHuman::GunTriggerIdle() {
    if (mState.mWeaponByte) {
        HoldGunTrigger();
    }
}

// Posts the rounds due by now less those already posted, which ties the rate to the clock and not
// to the frame rate. It expects mWeaponTimeA and mWeaponValue as PullTrigger set them.
void SimHuman::FireRounds(KitFirearm& firearm) {
    const SelectiveOption* option = firearm.GetCurrentFireOption();
    if (!option) {
        StopFiring();
        return;
    }
    const float now = FiringNow();
    // The first round is due at once, hence the 1 added. At 600 a minute, 0.25 seconds into the
    // run, this is int(2.5) + 1 = 3; with two already posted, one more goes out.
    auto due = static_cast<int64_t>((now - mState.mWeaponTimeA) * static_cast<float>(option->mRateOfFire) *
                                    (1.0f / 60.0f)) +
               1;
    bool complete = false;
    // A burst of three is complete only when a fourth round would be due, so the run stays open
    // for about one interval after its last round and blocks a new pull until then.
    if (!option->mFullAuto && due > option->mRoundsPerPull) {
        due = option->mRoundsPerPull;
        complete = true;
    }
    int64_t n = due - mState.mWeaponValue;
    const int64_t rounds = firearm.GetRounds(firearm.GetCurrentMagazine());
    // A slow frame can make more rounds due than the magazine holds; the surplus is dropped.
    if (n > rounds) {
        n = rounds;
    }
    if (rounds <= 0) {
        complete = true;
    }
    if (n > 0) {
        KvQuaternion q;
        const KvVector3 point = GetWeaponPoint(mState.mSelectedSlot);
        IOruSimulationMgr* sim = gIOruSimulationMgr;
        // The player's own soldier shoots from the weapon point towards the aim point, so the two
        // lines meet there even though the weapon sits beside the eye. Others use their aim
        // direction as it is.
        if (sim->IsAimPointValid() && sim->GetPlayerController() == this) {
            KvVector3 toTarget = sim->GetAimPoint() - point;
            q.SetRotationArc(KvVector3(1.0f, 0.0f, 0.0f), toTarget.Normalize());
        } else {
            q.SetRotationArc(KvVector3(1.0f, 0.0f, 0.0f), GetAimDirection());
        }
        // A call that posts rounds never closes the run. The end waits for a later call that finds
        // nothing left to post.
        complete = false;
        for (int64_t i = 0; i < n; ++i) {
            KvVector3 deviated;
            // The aim model gives a direction about the x axis, which q then turns onto the line
            // of aim. It is asked again for each round, so rounds of one volley share a start
            // point but may differ in direction.
            mAimModel.GetAimDirection(deviated);
            KvVector3 d;
            q.RotateVector(d, deviated);
            KvGameMessage* shot = KvGameMessage::Create(kMsgID_Shot);
            shot->AddLong(GetId());
            shot->AddChar(static_cast<int8_t>(mState.mSelectedSlot));
            shot->AddFloat3(point.x, point.y, point.z);
            shot->AddFloat3(d.x, d.y, d.z);
            KvPostToLocalPlayer(shot);
            mState.mWeaponTimeB = now;
        }
        mState.mWeaponValue = static_cast<uint16_t>(mState.mWeaponValue + n);
    }
    if (complete) {
        StopFiring();
    }
}

// Clears the firing mark first, so the trigger handlers take the run as over, then tells the
// server.
void SimHuman::StopFiring() {
    mState.mWeaponByte = 0;
    EndFiring();
    FiringPostSoldierId(kMsgID_EndFiring, GetId());
}

// Starts the hold timer for a throw, unless there is nothing to throw or the body is busy.
void SimHuman::BeginThrow() {
    if (mInventory.GetCount(static_cast<int8_t>(mState.mSelectedSlot)) == 0 || mMotion->mBusyStates[0] ||
        mMotion->mBusyStates[1]) {
        // Takes the press back. Once this state has become the previous one, neither ChargeThrow
        // nor ReleaseThrow follows from the refused press.
        mState.mItemFlags = static_cast<uint8_t>(mState.mItemFlags & ~kActionTrigger);
        return;
    }
    mItemWord = 0.0f;
    mMotion->mThrowRequested = 0;
    mMotion->mThrowKind = 0;
}

// A throw held long enough goes overhand; a tap lobs it underhand.
void SimHuman::ChargeThrow() {
    // mItemWord is the time held in seconds. With frames of 0.1 it passes 0.25 on the third hold
    // frame, and the kind changes there.
    mItemWord += FiringFrameTime();
    mMotion->mThrowKind = mItemWord >= kFiringThrowStrongAfter ? 1 : 0;
}

void SimHuman::ReleaseThrow() {
    // Only raises the request; the kind of throw is whatever the last ChargeThrow left, or 0 after
    // a tap.
    mMotion->mThrowRequested = 1;
}

void SimHuman::UseHandHeld() {
    KitItem* item = mInventory.GetItem(static_cast<int8_t>(mState.mSelectedSlot));
    if (!item || item->GetClassId() != kClassId_KitHandHeldItem) {
        return;
    }
    const int32_t type = static_cast<KitHandHeldItem*>(item)->GetItemType();
    if (type == kFiringHandHeldZoom) {
        // Scaling the tangent of the half angle by 0.2 enlarges the picture five times. A view of
        // 90 degrees, for instance, would narrow to 2 * atan(0.2), about 22.6 degrees.
        mState.mFieldOfView = 2.0f * std::atan(0.2f * std::tan(kDefaultViewAngle / 2.0f));
    } else if (type == kFiringHandHeldTarget) {
        // This type needs two presses. The first starts the use motion, StopHandHeld stores in
        // mItemByte whether it was completed by the release, and only then does the next press go
        // on to the message below.
        if (!mItemByte) {
            mMotion->mUseStart = 1;
            return;
        }
        mItemByte = 0;
        mMotion->mDeviceUseStates[0] = 0;
        mMotion->mUseComplete = 0;
        KvGameObject* target =
            mItemIndex != -1 && gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(mItemIndex) : nullptr;
        // The use states are reset on every machine, but only the soldier's owner sends the
        // message, and only while the target object still exists.
        if (IsLocalAuthority() && target) {
            KvGameMessage* used = KvGameMessage::Create(kMsgID_ExplosiveDetonation);
            used->AddLong(target->GetId());
            used->AddLong(GetId());
            FiringPostToServer(used);
            mItemIndex = -1;
        }
    }
}

void SimHuman::StopHandHeld() {
    KitItem* item = mInventory.GetItem(static_cast<int8_t>(mState.mSelectedSlot));
    if (!item || item->GetClassId() != kClassId_KitHandHeldItem) {
        return;
    }
    const int32_t type = static_cast<KitHandHeldItem*>(item)->GetItemType();
    if (type == kFiringHandHeldZoom) {
        mState.mFieldOfView = 2.0f * std::atan(std::tan(kDefaultViewAngle / 2.0f));
    } else if (type == kFiringHandHeldTarget) {
        mMotion->mDeviceUseStates[0] = 0;
        // Letting go before the motion is complete stores 0, so the next press begins the motion
        // again.
        mItemByte = mMotion->mUseComplete;
    }
}

bool SimHuman::CanFireItem(int32_t index) const {
    // The range test keeps the narrowing cast honest: 200 would otherwise turn into slot -56.
    KitItem* item = index >= 0 && index < 128 ? mInventory.GetItem(static_cast<int8_t>(index)) : nullptr;
    if (!item || !item->IsFirearm()) {
        return false;
    }
    const auto* firearm = static_cast<const KitFirearm*>(item);
    const SelectiveOption* option = firearm->GetCurrentFireOption();
    if (!firearm->GetGun() || !option || option->mRateOfFire == 0 ||
        firearm->GetRounds(firearm->GetCurrentMagazine()) == 0 || !CanAct() || mStunned) {
        return false;
    }
    // Another machine's soldier fires when its owner says so; only here do the body and the
    // back-blast launcher's aim hold him back.
    if (IsLocalAuthority()) {
        if (mMotion && mMotion->IsBusy()) {
            return false;
        }
        if (mHeldItemKind5 && !mAimModel.IsSettled()) {
            return false;
        }
    }
    return true;
}

// A dead soldier may still act for kDeathGraceTime after mFirstHitTime, so a shot or throw begun
// at the moment of death can go through.
bool SimHuman::CanAct() const {
    if (!IsDead()) {
        return true;
    }
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    return now - mState.mFirstHitTime < kDeathGraceTime;
}

bool SimHuman::CanThrowItem(int8_t slot) {
    KitItem* item = slot >= 0 ? mInventory.GetItem(slot) : nullptr;
    return item && item->GetClassId() == kClassId_KitThrownItem && mInventory.GetCount(slot) > 0 && CanAct();
}

bool SimHuman::CanUseItem(int8_t slot) {
    KitItem* item = slot >= 0 ? mInventory.GetItem(slot) : nullptr;
    return item && item->GetClassId() == kClassId_KitHandHeldItem && mInventory.GetCount(slot) > 0 &&
           CanAct();
}

// Tells whether the round at the magazine's present count is a tracer. With a capacity of 30, a
// frequency of 5 and 25 rounds left, 5 are used and 5 % 5 is 0, so it is; a full magazine also
// answers yes. The result depends on whether the round has been taken yet.
bool SimHuman::IsTracerRound(int32_t slot) const {
    if (sShotDebug) {
        return true;
    }
    KitItem* item = slot >= 0 && slot < 128 ? mInventory.GetItem(static_cast<int8_t>(slot)) : nullptr;
    if (!item || !item->IsFirearm()) {
        return false;
    }
    const auto* firearm = static_cast<const KitFirearm*>(item);
    const GunFile* gun = firearm->GetGun();
    // Zero and negative frequencies both mean no tracers, and this keeps the remainder below from
    // dividing by zero.
    const uint16_t frequency =
        gun && gun->mTracerFrequency > 0 ? static_cast<uint16_t>(gun->mTracerFrequency) : 0;
    if (frequency == 0) {
        return false;
    }
    const uint16_t used = static_cast<uint16_t>(firearm->GetMagazineCapacity() -
                                                firearm->GetRounds(firearm->GetCurrentMagazine()));
    return used % frequency == 0;
}

int32_t SimHuman::GetKitItemDataId(int32_t index) const {
    KitItem* item = index >= 0 && index < 128 ? mInventory.GetItem(static_cast<int8_t>(index)) : nullptr;
    return item ? item->GetItemId() : -1;
}

// Describes a slot for callers that do not know the item classes. An empty slot gives the default
// record, and an item of any other class gives its data id alone.
OruSimController::InventoryItem SimHuman::GetInventoryItem(int8_t slot) const {
    InventoryItem out;
    KitItem* item = mInventory.GetItem(slot);
    if (!item) {
        return out;
    }
    out.mDataId = item->GetItemId();
    if (item->IsFirearm()) {
        out.mKind = ItemKind::Firearm;
        out.mWeaponMotionType = static_cast<KitFirearm*>(item)->GetWeaponMotionType();
    } else if (item->GetClassId() == kClassId_KitThrownItem) {
        out.mKind = ItemKind::Thrown;
        // The server launches what this names; a thrown item is its own projectile.
        const ProjectileFile* record = gIOruDataMgr->GetProjectile(out.mDataId);
        out.mProjectile = record ? KvFileName(record->mFileName).GetFileName() : KvString("");
    } else if (item->GetClassId() == kClassId_KitHandHeldItem) {
        out.mKind = ItemKind::HandHeld;
        out.mHandHeldType = static_cast<KitHandHeldItem*>(item)->GetItemType();
    }
    return out;
}

KvVector3 SimHuman::GetWeaponPoint(int32_t slot) {
    // An inactive soldier has to use the eye point that UpdateViewRooms worked out from his
    // position.
    KvVector3 point = IsActive() ? mSightPoint : mSpawnEyePoint;
    if (slot >= 0 && slot < mInventory.GetSlotCount()) {
        KitItem* item = mInventory.GetItem(static_cast<int8_t>(slot));
        if (item && item->IsFirearm() &&
            static_cast<KitFirearm*>(item)->GetWeaponMotionType() == kFiringBackBlastMotionType) {
            // Facing along x, (1, 0, 0), the side vector is (0, -1, 0), so the launcher's point
            // lies 0.3 towards negative y and 0.1 down.
            const KvVector3& facing = mState.mHeadingVector;
            // facing x up: the soldier's right.
            point = point + KvVector3(facing.y, -facing.x, 0.0f) * kFiringLauncherSide;
            point.z -= kFiringWeaponBelowEye;
        }
    }
    return point;
}

namespace {

// A helper point of the node carried into the world by the node's own transform.
bool FiringHelperPoint(IKvNode* node, const char* name, KvVector3& world, KvQuaternion* rotation = nullptr) {
    // When the node or the named point is missing, world is left as it was and the callers fall
    // back on a value of their own.
    KvVector3 position;
    KvQuaternion orientation;
    if (!node || !node->FindHelperPoint(KvString(name), position, orientation)) {
        return false;
    }
    KvVector3 turned;
    // Turn, scale, then move: adding the position last keeps it from being scaled. A point at 0.5
    // along x on an unturned node of scale 2 placed at x = 10 ends at x = 11.
    node->GetLocalOrientation().RotateVector(turned, position);
    world = turned * node->GetLocalScale() + node->GetLocalPosition();
    if (rotation) {
        *rotation = orientation;
    }
    return true;
}

} // namespace

KvVector3 SimHuman::GetMuzzlePoint() {
    KvVector3 point;
    return FiringHelperPoint(mItemNode, "MuzzleFlashPoint", point) ? point : mSightPoint;
}

KvVector3 SimHuman::GetBrassPoint() {
    KvVector3 point;
    return FiringHelperPoint(mItemNode, "BrassEjectionPoint", point) ? point : mSightPoint;
}

KvVector3 SimHuman::GetBrassEjectionDirection() {
    KvVector3 point;
    KvQuaternion rotation;
    if (FiringHelperPoint(mItemNode, "BrassEjectionPoint", point, &rotation)) {
        KvVector3 out;
        rotation.RotateVector(out, KvVector3(1.0f, 0.0f, 0.0f));
        return out;
    }
    // Without a helper point the brass goes level to the right of the line of sight.
    const KvVector3& aim = mState.mLookDirection;
    return {aim.y, -aim.x, 0.0f};
}

void SimHuman::DrawShotTracer(int32_t index, const KvVector3& direction) {
    if (IsTracerRound(index)) {
        // The streak is drawn from the muzzle, while the shot itself starts at GetWeaponPoint. The
        // room is the one stored by the last UpdateViewRooms.
        gIOruSimulationMgr->SpawnTracerEffect(mWeaponRoom, GetMuzzlePoint(), direction, this);
    }
}

// Finds the room of a point near the body by casting a ray to it from the given height above the
// soldier's position. If the ray meets a portal the point is in the room beyond. One portal is
// followed at most, so the answer is mRoom, a direct neighbour, or null when the soldier has no
// room.
KvSimRoom* SimHuman::RoomOfPoint(const KvVector3& point, float height) {
    KvVector3 from = mState.mPosition;
    // A body on the floor still answers from where its eyes were.
    if (IsDead()) {
        from = from + GetViewOffset();
    }
    from.z += height;
    KvVector3 d = point - from;
    // A point this close has no usable direction, and dividing by its length would blow up.
    if (std::fabs(d.x) <= kFiringSameRoomSpan && std::fabs(d.y) <= kFiringSameRoomSpan &&
        std::fabs(d.z) <= kFiringSameRoomSpan) {
        return mRoom;
    }
    if (!mRoom) {
        return nullptr;
    }
    const float length = FastSqrt(d.LengthSquared());
    if (!(length > 0.0f)) {
        return mRoom;
    }
    d = d * (1.0f / length);
    KvSimPortal* portal = nullptr;
    if (mRoom->TestRay(KvRay(from, d), length, portal) && portal) {
        // A portal joins two rooms and may name them in either order, so the one that is not ours
        // is taken.
        return portal->mRoomA != mRoom ? portal->mRoomA : portal->mRoomB;
    }
    return mRoom;
}

void SimHuman::UpdateViewRooms() {
    const KvVector3 offset = GetViewOffset();
    KvVector3 turned;
    GetWorldOrientation().RotateVector(turned, offset);
    // Must be set before GetWeaponPoint is called below, which reads it for an inactive soldier.
    mSpawnEyePoint = mState.mPosition + turned;
    mEyeRoom = RoomOfPoint(mSightPoint, offset.z);
    mWeaponRoom = RoomOfPoint(GetWeaponPoint(mState.mSelectedSlot), offset.z);
    if (mFireLoopSound && mFireLoopSound->IsPlaying()) {
        UpdateFireLoopPosition();
    }
}

KvSimRoom* SimHuman::GetViewPointRoom() {
    const KvVector3 offset = GetViewOffset();
    // With no sideways offset the eye is straight above the position, so the ray is spared.
    if (offset.x == 0.0f && offset.y == 0.0f) {
        return mRoom;
    }
    KvVector3 turned;
    GetWorldOrientation().RotateVector(turned, offset);
    return RoomOfPoint(mState.mPosition + turned, offset.z);
}

// Accounts for one shot and returns the name of its start sound, or the text Bad Filename when the
// slot holds no firearm or the gun has no fire option.
KvString SimHuman::ExpendCartridge(int32_t index) {
    KitItem* item = index >= 0 && index < 128 ? mInventory.GetItem(static_cast<int8_t>(index)) : nullptr;
    if (!item || !item->IsFirearm()) {
        return KvString("Bad Filename");
    }
    auto* firearm = static_cast<KitFirearm*>(item);
    // Unlimited ammunition spares only the round; the shot is still counted and the recoil still
    // widens the aim. Without a rules manager rounds are used up.
    if (!(gOruRulesMgr && gOruRulesMgr->IsUnlimitedAmmo())) {
        firearm->UseRound();
    }
    ++mShooterStats.mShots;
    if (const GunFile* gun = firearm->GetGun()) {
        mAimModel.AddSpread(gun->mRecoil);
    }
    const SelectiveOption* option = firearm->GetCurrentFireOption();
    return option ? KvString(option->mStartSound.Chars()) : KvString("Bad Filename");
}
