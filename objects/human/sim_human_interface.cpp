/*
 * Answers questions about a soldier's wounds, items, motion and voice, and takes a few requests
 * such as a motion or a voice line. The answers are mostly read straight from the state, the
 * motion and the inventory, and a missing one of these gives a plain false, zero or -1 instead of
 * a failure. The behaviour flag takes a detour: PostFlag345 only sends a message, and
 * OnBehaviourFlag, which receives it, writes the state.
 */
#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "data/files/gun_file.h"
#include "data/files/kit_firearm.h"
#include "data/files/kit_item.h"
#include "data/files/projectile_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/motion/motion_names.h"
#include "objects/human/sim_human.h"
#include "world/rooms/sim_room.h"

namespace {

// Wound-word bits of the bones of each body part.
constexpr uint32_t InterfaceBoneBits(std::initializer_list<int32_t> bones) {
    // Sets one bit for each bone id, so {5, 6, 7} gives 0xE0. Ids must stay below 28 to keep clear
    // of the wound count.
    uint32_t bits = 0;
    for (int32_t bone : bones) {
        bits |= 1u << bone;
    }
    return bits;
}

constexpr uint32_t kInterfaceHeadBones = InterfaceBoneBits({5, 6, 7});
constexpr uint32_t kInterfaceTorsoBones = InterfaceBoneBits({1, 2, 3, 4});
constexpr uint32_t kInterfaceLeftArmBones = InterfaceBoneBits({11, 12, 13});
constexpr uint32_t kInterfaceRightArmBones = InterfaceBoneBits({8, 9, 10});
constexpr uint32_t kInterfaceLeftLegBones = InterfaceBoneBits({18, 19, 20, 21});
constexpr uint32_t kInterfaceRightLegBones = InterfaceBoneBits({14, 15, 16, 17});
// The top four bits of the word count the wounds.
constexpr int32_t kInterfaceBoneBitCount = 28;
constexpr int32_t kInterfaceLastMotion = kMotionNameCount - 1;
// Fractions of the update interval, used by ScheduleNextUpdate.
constexpr float kInterfaceScheduleLow = -0.5f;
constexpr float kInterfaceScheduleHigh = 0.1f;
constexpr uint8_t kInterfacePlacingSlot = 1;
constexpr int32_t kInterfaceLauncherType = 5;
constexpr int32_t kInterfaceHighestQuietVoice = 2;

} // namespace

KvVector3 SimHuman::GetViewOffset() const {
    return mMotion ? mMotion->mViewOffset : KvVector3();
}

bool SimHuman::IsMotionHumanSwitchSet() const {
    return mMotion && mMotion->mSecondMotionSet != 0;
}

bool SimHuman::IsChangingPosture() const {
    return mMotion && mMotion->mPostureTransition != 0;
}

// One wounded bone out of the group is enough. The five tests that follow work the same way with
// their own masks.
bool SimHuman::IsHeadWounded() const {
    return (mState.mWoundBits & kInterfaceHeadBones) != 0;
}

bool SimHuman::IsTorsoWounded() const {
    return (mState.mWoundBits & kInterfaceTorsoBones) != 0;
}

bool SimHuman::IsLeftArmWounded() const {
    return (mState.mWoundBits & kInterfaceLeftArmBones) != 0;
}

bool SimHuman::IsRightArmWounded() const {
    return (mState.mWoundBits & kInterfaceRightArmBones) != 0;
}

bool SimHuman::IsLeftLegWounded() const {
    return (mState.mWoundBits & kInterfaceLeftLegBones) != 0;
}

bool SimHuman::IsRightLegWounded() const {
    return (mState.mWoundBits & kInterfaceRightLegBones) != 0;
}

bool SimHuman::IsBoneWounded(int32_t bone) const {
    // Past the bone bits lies the wound count, which names no bone.
    return bone >= 0 && bone < kInterfaceBoneBitCount && (mState.mWoundBits & (1u << bone)) != 0;
}

bool SimHuman::ItemHasIcon(int32_t index, int32_t unused) const {
    (void)unused;
    // The bounds are checked before narrowing to eight bits, where 128 would become -128.
    KitItem* item = index >= 0 && index < 128 ? mInventory.GetItem(static_cast<int8_t>(index)) : nullptr;
    if (!item) {
        return false;
    }
    // The kind of item decides where the icon is looked up, and the firearm check is what makes
    // the cast below valid. Other kinds have no icon, and index 0 means none as well.
    if (item->IsFirearm()) {
        const GunFile* gun = static_cast<KitFirearm*>(item)->GetGun();
        return gun && gun->mIconIndex != 0;
    }
    if (item->GetClassId() == kClassId_KitThrownItem) {
        const ProjectileFile* projectile = gIOruDataMgr->GetProjectile(item->GetItemId());
        return projectile && projectile->mIconIndex != 0;
    }
    return false;
}

bool SimHuman::HasPlacedItem() const {
    // Both must hold: the motion has put the item down and the placing slot is still selected, so
    // changing slots ends it.
    return mMotion && mMotion->mItemPlaced && mState.mSelectedSlot == kInterfacePlacingSlot;
}

bool SimHuman::IsInPlayerLedTeam() const {
    return gIOruAIMgr->GetSoldierLeadership(GetCompanyIndex(), mPlatoonIndex, mTeamIndex, mMemberIndex) ==
           IOruAIMgr::kLedByPlayer;
}

bool SimHuman::IsVoicePlaying() const {
    return mVoiceSound && mVoiceSound->IsPlaying();
}

// Replaces the voice and releases the old sound first, so the new one must not be the one already
// held. Null just silences the soldier.
void SimHuman::SetVoiceSound(IOruSoundObject* sound) {
    if (mVoiceSound) {
        gIOruSoundMgr->ReleaseSound(mVoiceSound);
    }
    mVoiceSound = sound;
    if (sound) {
        // The voice line has loaded the sound; it starts where the soldier's head is.
        sound->MoveTo(mSightPoint, mEyeRoom ? mEyeRoom->mId : kSoundRoomNotLookedUp);
        // Resumed after the move, so the line is not heard from a former place.
        sound->SetSuspended(false);
    }
}

// Besides returning the type, each call refreshes mHeldItemKind5. It is cleared first so that the
// early exits, which return -1, do not leave the mark of an item held before.
int32_t SimHuman::GetHeldItemMotionType() {
    mHeldItemKind5 = 0;
    if (mInventory.GetSlotCount() == 0 || mState.mSelectedSlot == SimHumanState::kNoSlot) {
        return -1;
    }
    const KitFirearm* firearm = GetCurrentFirearm();
    if (!firearm) {
        return -1;
    }
    const int32_t type = firearm->GetWeaponMotionType();
    mHeldItemKind5 = type == kInterfaceLauncherType ? 1 : 0;
    return type;
}

bool SimHuman::HasCurrentItem() const {
    return mInventory.GetSlotCount() != 0 && mInventory.GetItem(static_cast<int8_t>(mState.mSelectedSlot));
}

// Motions run from 1 to the last name; anything else is stored as 0, which clears the request.
void SimHuman::SetLoopingMotion(int32_t motion) {
    mLoopMotion = motion >= 1 && motion <= kInterfaceLastMotion ? motion : 0;
}

int32_t SimHuman::SetOneShotMotion(int32_t motion) {
    mOneShotMotion = motion >= 1 && motion <= kInterfaceLastMotion ? motion : 0;
    // Returns the number asked for, even when it was out of range and 0 was stored.
    return motion;
}

bool SimHuman::IsVoiceTypeBelow3() const {
    // Without actor data the answer is false, as for a high voice type.
    return mActorData && mActorData->mVoiceType <= kInterfaceHighestQuietVoice;
}

// The base class sets the regular time first, and this shifts it by a random part of the interval.
// With an interval of 0.1 the update comes between 0.05 early and 0.01 late, which spreads the
// soldiers over different frames.
void SimHuman::ScheduleNextUpdate() {
    OruSimController::ScheduleNextUpdate();
    const float r = GetGlobalRandom().RangeFloat(kInterfaceScheduleLow, kInterfaceScheduleHigh);
    SetNextUpdateTime(GetNextUpdateTime() + r * GetUpdateInterval());
}

// Posts just a change of value. The state is untouched until the message arrives, so a repeated
// call before then posts again.
void SimHuman::PostFlag345(bool value) {
    if ((mState.mFlag345 != 0) == value || !gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_BehaviourFlag);
    message->AddLong(GetId());
    // Second parameter, index 1, which is where OnBehaviourFlag looks for it.
    message->AddBool(value);
    message->SetRecipientsMode1(1);
    gKvGameMessageMgr->PostIfGroupOwner(1, message, 0);
    message->RemoveRef();
}

void SimHuman::OnBehaviourFlag(KvGameMessage* message) {
    // A missing message, a missing value or one of another type is ignored before anything is read
    // from it.
    const KvObject* value = message ? message->GetParam(1) : nullptr;
    if (!value || value->GetClassId() != kClassId_KvBool) {
        return;
    }
    // The soldier's owner decides the flag and the server passes it on; nobody else may.
    if (message->IsFromNetwork() && message->GetSender() != KvGroupOwner(1) &&
        message->GetSender() != GetOwner()) {
        KvLog("SimHuman: message 345 for game object id ", GetId(), " from slot ",
              static_cast<int32_t>(message->GetSender()), ", which is not the server, dropped");
        return;
    }
    mState.mFlag345 = value->GetBool() ? 1 : 0;
}

// Six bones spread over the body: head, both legs, both arms and chest. The index wraps, so 6
// gives the head again and a caller may count on without a limit.
KvVector3 SimHuman::GetAwarenessPoint(uint32_t index) {
    static constexpr int32_t kAwarenessBones[6] = {7, 19, 15, 11, 8, 3};
    return GetBonePosition(kAwarenessBones[index % 6]);
}
