/*
 * Moves a soldier's view angle and zoom, rates how its posture, movement and alertness affect
 * sight, and changes what it holds. The zoom handlers only set a target in mState.mFieldOfView;
 * UpdateViewAndSight then moves the current angle, kept in mState.mDefaultFieldOfView, towards it
 * and works out the sight factors. Changing the slot in hand also takes two steps:
 * BeginEquipmentChange marks a slot in mEquipChange and FinishEquipmentChange selects it.
 * Inventory and kit messages are checked before they reach the inventory.
 */
#include <algorithm>
#include <cmath>

#include "animation/human/human_motion.h"
#include "data/files/kit_item.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/maths/angles.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"

namespace {

constexpr float kViewAngleRate = 1.0f;
// Keeps the level in use from counting as the next one when the current magnification comes out a
// little under it: at 1.999, a level of 2.0 is not above 2.049.
constexpr float kZoomTolerance = 0.05f;
constexpr float kZoomedEpsilon = 1e-6f;
constexpr float kAnalogZoomStep = 1.0f;
const float kZoomDeviceMagnifications[SimHuman::kZoomDeviceLevels] = {1.0f, 2.5f, 5.0f, 10.0f};
constexpr int32_t kZoomDeviceType = 0;

constexpr float kPostureStanding = 1.0f;
constexpr float kPostureLow = 0.8f;
constexpr float kPostureProne = 0.5f;
constexpr float kMovingRunning = 1.6f;
constexpr float kMovingShuffling = 1.1f;
constexpr float kMovingOther = 1.25f;
constexpr float kStillFactor = 1.0f;
constexpr float kStealthTop = 8.0f;
const float kAlertFactors[5] = {0.0f, 0.7f, 0.9f, 1.0f, 0.5f};
constexpr float kSpeedFloor = 1.0f;
constexpr float kSpeedTop = 8.0f;
constexpr float kSpeedFactorFloor = 0.2f;

constexpr const char* kEquipChangeSound = "qz_equipchg.wav";
constexpr float kEquipChangeRise = 0.75f;
constexpr float kEquipChangeDelay = 0.6f;
constexpr const char* kDefaultKit = "default.kit";
constexpr int8_t kSightNoSlot = -1;

float SightFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// The zoom device, when that is what the item is.
bool IsZoomDevice(const KitItem& item) {
    return item.GetClassId() == kClassId_KitHandHeldItem &&
           static_cast<const KitHandHeldItem&>(item).GetItemType() == kZoomDeviceType;
}

} // namespace

// Magnification divides the tangent of half the angle, not the angle itself: with a default half
// tangent of 1.0, 2x gives 2 * atan(0.5), about 0.927 radians. Zero, negative, NaN and infinite
// input give the default angle.
float SimHuman::ViewAngleOf(float magnification) {
    if (!(magnification > 0.0f) || !std::isfinite(magnification)) {
        return kDefaultViewAngle;
    }
    return 2.0f * std::atan(std::tan(kDefaultViewAngle / 2.0f) / magnification);
}

float SimHuman::MagnificationOf(float viewAngle) {
    const float half = std::tan(viewAngle / 2.0f);
    if (!(half > 0.0f) || !std::isfinite(half)) {
        return 1.0f;
    }
    return std::tan(kDefaultViewAngle / 2.0f) / half;
}

// A gun's next level is searched from the current angle, not the target, so a second press before
// the view has moved picks the same level again. A hand-held item that is no zoom device leaves
// the target as it is.
void SimHuman::WeaponZoomIn() {
    const KitItem* item = mInventory.GetItem(static_cast<int8_t>(mState.mSelectedSlot));
    float& target = mState.mFieldOfView;
    if (!item) {
        target = kDefaultViewAngle;
        mZoomed = 0;
        return;
    }
    const float m = MagnificationOf(mState.mDefaultFieldOfView);
    if (!item->IsHandHeldItem()) {
        const uint8_t count = item->GetZoomCount();
        // The search expects the levels in rising order. With none above the current one the
        // choice stays at 0, which is the wrap: with sights of 2x and 4x, 4x leads back to 2x.
        uint8_t chosen = 0;
        for (uint8_t i = 0; i < count; ++i) {
            if (item->GetZoomLevel(i) > m + kZoomTolerance) {
                chosen = i;
                break;
            }
        }
        target = ViewAngleOf(item->GetZoomLevel(chosen));
    } else if (IsZoomDevice(*item)) {
        mZoomLevel = (mZoomLevel + 1) % kZoomDeviceLevels;
        target = ViewAngleOf(kZoomDeviceMagnifications[mZoomLevel]);
    }
    mZoomed = std::fabs(target - kDefaultViewAngle) > kZoomedEpsilon ? 1 : 0;
}

void SimHuman::WeaponZoomOut() {
    const KitItem* item = mInventory.GetItem(static_cast<int8_t>(mState.mSelectedSlot));
    float& target = mState.mFieldOfView;
    if (!item) {
        target = kDefaultViewAngle;
        mZoomed = 0;
        return;
    }
    const float m = MagnificationOf(mState.mDefaultFieldOfView);
    if (!item->IsHandHeldItem()) {
        const uint8_t count = item->GetZoomCount();
        // Starting from the last entry gives the wrap downwards: with sights of 2x and 4x, neither
        // 1x nor 2x has a lower level, so both lead to 4x.
        uint8_t chosen = count > 0 ? static_cast<uint8_t>(count - 1) : 0;
        for (int32_t i = count - 1; i >= 0; --i) {
            if (item->GetZoomLevel(static_cast<uint8_t>(i)) + kZoomTolerance < m) {
                chosen = static_cast<uint8_t>(i);
                break;
            }
        }
        target = ViewAngleOf(item->GetZoomLevel(chosen));
    } else if (IsZoomDevice(*item)) {
        // Adding the count before taking one off keeps the unsigned level from going below zero: 0
        // becomes (0 + 4 - 1) % 4 = 3.
        mZoomLevel = (mZoomLevel + kZoomDeviceLevels - 1) % kZoomDeviceLevels;
        target = ViewAngleOf(kZoomDeviceMagnifications[mZoomLevel]);
    }
    mZoomed = std::fabs(target - kDefaultViewAngle) > kZoomedEpsilon ? 1 : 0;
}

// Parameter 1 is the pressed state, so a release does nothing. Unlike the stepped zoom this stops
// at both ends instead of wrapping, and it leaves mZoomed alone.
void SimHuman::HandleAnalogZoom(KvGameMessage* message) {
    if (!message || !message->GetParamBool(1) || !IsAlive() ||
        (IsLocalPlayerSoldier() && gFreeCameraActive)) {
        return;
    }
    const KitItem* item = mInventory.GetItem(static_cast<int8_t>(mState.mSelectedSlot));
    if (!item) {
        return;
    }
    const bool in = message->GetId() == kMsgID_AnalogZoomIn;
    if (!item->IsHandHeldItem()) {
        float m = MagnificationOf(mState.mDefaultFieldOfView);
        m = in ? std::min(m + kAnalogZoomStep, item->GetMaxZoomLevel()) : std::max(m - kAnalogZoomStep, 1.0f);
        mState.mFieldOfView = ViewAngleOf(m);
    } else if (IsZoomDevice(*item)) {
        const uint32_t top = kZoomDeviceLevels - 1;
        // Level 3 stays at 3 going in and level 0 stays at 0 going out; 0 is tested before the
        // subtraction because the level is unsigned.
        mZoomLevel =
            in ? std::min(mZoomLevel + 1, top) : (mZoomLevel > 0 ? std::min(mZoomLevel, top) - 1 : 0);
        mState.mFieldOfView = ViewAngleOf(kZoomDeviceMagnifications[mZoomLevel]);
    }
}

// The angle has to move first, since the zoom factor is taken from the magnification reached in
// this frame and not from the target.
void SimHuman::UpdateViewAndSight() {
    float& current = mState.mDefaultFieldOfView;
    current = StepAngleTowardsByHalfTangent(current, mState.mFieldOfView, kViewAngleRate, SightFrameTime());
    mSightFactor3 = GetZoomSightFactor(mAlertLevel, MagnificationOf(current), mSpeed);
    mSightFactor1 = GetMotionSightFactor(mMotion->mPosture);
    mSightRangeFactor = mSightFactor1 * 0.5f;
}

// Alert levels outside 0 to 4 are taken as the nearest end. Level 3 at 2x and speed 4 gives 1.0 *
// 2 * (1 - 0.25) = 1.5; from a speed of about 7.2 the speed term stays at its floor of 0.2.
float SimHuman::GetZoomSightFactor(int32_t alertLevel, float magnification, float speed) {
    const int32_t level = std::clamp(alertLevel, 0, 4);
    float v = kAlertFactors[level] * kStillFactor * magnification;
    if (speed > kSpeedFloor) {
        const float s = speed / kSpeedTop;
        v *= std::max(1.0f - s * s, kSpeedFactorFloor);
    }
    return v;
}

float SimHuman::GetMotionSightFactor(int32_t posture) const {
    const float p =
        posture == 2 ? kPostureProne : (posture == 1 || posture == 3 ? kPostureLow : kPostureStanding);
    const uint16_t input = mState.mActionFlags;
    // At rest the posture factor stands alone and the stealth rating is not asked for.
    if (!(input & kInputMoving)) {
        return p * kStillFactor;
    }
    float g = kMovingOther;
    // Running counts only together with forward; in another direction it is rated by the cases
    // below.
    if ((input & kInputRun) && (input & kInputForward)) {
        g = kMovingRunning;
    } else if (input & kInputShuffle) {
        g = kMovingShuffling;
    }
    const float r =
        std::clamp(gIOruSimulationMgr->GetStealthRating(const_cast<SimHuman*>(this)), 0.0f, kStealthTop);
    // The stealth term goes from 1.5 at rating 0 to 0.5 at rating 8, so running upright at rating
    // 0 gives 1.6 * 1.0 * 1.5 = 2.4.
    return g * p * ((kStealthTop - r) * 0.125f + 0.5f);
}

void SimHuman::ChangeEquipment(int32_t slot) {
    BeginEquipmentChange(slot);
}

// Slot 0 may be chosen while empty; the others must hold an item. A repeated request for the
// pending slot passes, but without a second sound.
void SimHuman::BeginEquipmentChange(int32_t slot) {
    if (slot < 0 || slot > 3) {
        return;
    }
    if (slot != 0) {
        if (mMannedGun && IsLocalAuthority()) {
            RequestLeaveGun();
        }
        if (!mInventory.GetItem(static_cast<int8_t>(slot))) {
            return;
        }
    }
    // One change at a time: while another slot is pending, this request is dropped.
    for (int32_t other = 0; other < 4; ++other) {
        if (other != slot && mEquipChange[other]) {
            return;
        }
    }
    if (mState.mSelectedSlot == slot) {
        return;
    }
    if (!mEquipChange[slot]) {
        gIOruSoundMgr->PlaySoundAtDelayed(kEquipChangeSound,
                                          mState.mPosition + KvVector3(0.0f, 0.0f, kEquipChangeRise),
                                          kSoundRoomNotLookedUp, kEquipChangeDelay);
    }
    mEquipChange[slot] = 1;
}

void SimHuman::FinishEquipmentChange() {
    for (int32_t slot = 0; slot < 4; ++slot) {
        if (mEquipChange[slot]) {
            mEquipChange[slot] = 0;
            SelectItem(static_cast<int8_t>(slot));
        }
    }
}

void SimHuman::SelectNextItem() {
    // A selection beyond the four slots counts as 3, so the search begins at slot 0. Three steps
    // cover the other slots without offering the one in hand again.
    const int32_t current = mState.mSelectedSlot < 4 ? mState.mSelectedSlot : 3;
    for (int32_t i = 1; i < 4; ++i) {
        const int32_t slot = (current + i) % 4;
        if (slot < mInventory.GetSlotCount() && mInventory.GetItem(static_cast<int8_t>(slot))) {
            BeginEquipmentChange(slot);
            return;
        }
    }
}

// Parameter types, sender, slot and data record are checked in that order, and the inventory
// changes only when all pass. The sender rule applies just to messages from the network.
void SimHuman::HandleInventoryChanged(KvGameMessage* message) {
    static const char* const kOrigin = "SimHuman::HandleInventoryChanged";
    if (!message || !KvHasParams(message,
                                 {kClassId_KvLong, kClassId_KvChar, kClassId_KvUShort, kClassId_KvUShort,
                                  kClassId_KvULong},
                                 kOrigin)) {
        return;
    }
    if (message->IsFromNetwork() && message->GetSender() != GetOwner() &&
        message->GetSender() != KvGroupOwner(1)) {
        KvLog(kOrigin, ": game object id ", GetId(), " from slot ",
              static_cast<int32_t>(message->GetSender()),
              ", which neither owns it nor is the server, dropped");
        return;
    }
    const int8_t slot = message->GetParam(1)->GetChar();
    const uint16_t classId = message->GetParam(2)->GetUShort();
    const uint16_t dataId = message->GetParam(3)->GetUShort();
    const uint32_t count = message->GetParam(4)->GetULong();
    const bool slotKnown = slot == kSightNoSlot || (slot >= 0 && slot < Inventory::kKitSlotCount);
    // Stays false for a class the switch does not list. kClassId_KitItem needs no data record
    // because it empties the slot.
    bool recordKnown = false;
    switch (classId) {
    case kClassId_KitItem:
        recordKnown = true;
        break;
    case kClassId_KitFirearm:
        recordKnown = gIOruDataMgr->GetGun(dataId) != nullptr;
        break;
    case kClassId_KitThrownItem:
        recordKnown = gIOruDataMgr->GetProjectile(dataId) != nullptr;
        break;
    case kClassId_KitHandHeldItem:
        recordKnown = gIOruDataMgr->GetHandHeldItem(dataId) != nullptr;
        break;
    default:
        break;
    }
    if (!slotKnown || !recordKnown) {
        KvLog(kOrigin, ": game object id ", GetId(), " was sent slot ", static_cast<int32_t>(slot),
              ", entry class ", classId, " and data id ", dataId, ", which name no kit entry; dropped");
        return;
    }
    // The burst is ended before the entry is replaced, while the old item is still in the slot.
    if (slot == static_cast<int8_t>(mState.mSelectedSlot) && mState.mWeaponByte) {
        StopFiring();
    }
    // Counts are capped before they are narrowed: 70000 magazines become 65535 rather than
    // wrapping to 4464 in 16 bits, and a stack stops at the largest signed value.
    const int32_t stack = static_cast<int32_t>(std::min<uint32_t>(count, 0x7FFFFFFFu));
    switch (classId) {
    case kClassId_KitFirearm:
        mInventory.AddFirearmById(slot, dataId, static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFFu)));
        break;
    case kClassId_KitThrownItem:
        mInventory.AddThrownItemById(slot, dataId, stack);
        break;
    case kClassId_KitHandHeldItem:
        mInventory.AddHandHeldItemById(slot, dataId, stack);
        break;
    default:
        mInventory.DeleteItem(slot);
        break;
    }
    // Called directly, so the return to slot 0 skips the pending marks and the delayed sound of
    // BeginEquipmentChange.
    SelectItem(0);
}

void SimHuman::HandleLoadKit(KvGameMessage* message) {
    static const char* const kOrigin = "SimHuman::HandleLoadKit";
    if (!message || !KvHasParams(message, {kClassId_KvLong, kClassId_KvStr}, kOrigin)) {
        return;
    }
    const char* name = message->GetParam(1)->GetStr();
    // The default stands unless the name passes the check, so a refused name still leads to a
    // load.
    KvString kit(kDefaultKit);
    if (OruSimulationMgr::IsBareKitFileName(name)) {
        kit = KvString(name);
        kit.MakeLower();
    } else {
        KvLog(kOrigin, ": game object id ", GetId(),
              " was sent a name that is no bare kit file name, loading \"", kDefaultKit, "\"");
    }
    if (KvFileData* files = GetFileData()) {
        mInventory.Load(files->Register(KvFileName(kit)));
    }
}
