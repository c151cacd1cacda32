/*
 * Handles what surrounds a soldier's shots: the firing sounds, muzzle flash and falling casings,
 * the choice of fire option and magazine, and refilling ammunition. BeginFiring starts the sound
 * and flash that EndFiring later stops, both working through mFireLoopSound, mItemNode and
 * whichever firearm is current at that moment. Where the soldier is under local authority, a
 * change is made on its own firearm first and then posted to the server; the Apply methods for a
 * given index check it and set it without posting. An automatic reload is only requested by
 * CheckAutoReload, through an item flag that CompleteReload clears.
 */
#include <cfloat>
#include <cstdint>

#include "data/files/gun_file.h"
#include "data/files/kit_firearm.h"
#include "data/files/kit_item.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "objects/human/sim_human.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "world/primitives/collision_face.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr float kFireModePlayerVolume = 0.95f;
constexpr float kFireModeOtherVolume = 1.0f;
constexpr const char* kFireModeBoltSound = "w_m24_rl.wav";
constexpr float kFireModeBoltDelay = 0.5f;
// Casings are heard landing a moment after the shot, a little behind and above the feet.
constexpr float kFireModeCasingDelay = 1.0f;
// Counted from the same moment as the bolt sound, so the casing lands 0.2 after the bolt starts to
// be heard.
constexpr float kFireModeBoltCasingDelay = 0.7f;
const KvVector3 kFireModeCasingOffset(0.0f, -0.1f, 0.25f);
constexpr float kFireModeReloadRaise = 0.75f;
constexpr int32_t kFireModeDifficultyRecruit = 0;
constexpr int32_t kFireModeMissionModeUnlimited = 2;
// The order of these three values matters: ApplyPreferredFireMode compares with >=, so a higher
// preference also runs the passes of the lower ones as fallbacks.
constexpr int32_t kFireModeRateSingle = 0;
constexpr int32_t kFireModeRateBurst = 1;
constexpr int32_t kFireModeRateFullAuto = 2;

// The reload sound of each weapon motion type; null plays none.
const char* FireModeReloadSound(int32_t motionType) {
    switch (motionType) {
    case 0:
        return "w_m1911_rl.wav";
    case 1:
    case 7:
        return "w_m16_rl.wav";
    case 2:
    case 3:
        return "w_m24_rl.wav";
    case 6:
        return "w_shtgn_rl.wav";
    default:
        return nullptr;
    }
}

// Rockets and thrown charges leave no flash at the muzzle.
bool FireModeShowsFlash(int32_t motionType) {
    return motionType >= 0 && motionType <= 7 && motionType != 4 && motionType != 5;
}

// A full-automatic flash flickers until the burst ends.
constexpr uint32_t kFireModeEndlessFlash = 1000000;

// A message for the owner of group 1 alone.
void FireModePostToServer(KvGameMessage* message) {
    // The recipients are emptied first so that the server is the only one left. The message is
    // used up on both paths, by the manager or by RemoveRef, so callers must not touch it
    // afterwards.
    message->SetRecipients(0);
    message->AddServerRecipient();
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostAndRelease(message);
    } else {
        message->RemoveRef();
    }
}

} // namespace

void SimHuman::UpdateFireLoopPosition() {
    if (mFireLoopSound) {
        mFireLoopSound->MoveTo(GetMuzzlePosition(int32_t{0}), kSoundRoomNotLookedUp);
    }
}

void SimHuman::PlayFireEndSound(const SelectiveOption& option) {
    // Callers must play this before stopping the loop, because a loop that no longer plays gives
    // no end sound. The loop also supplies the position.
    if (mFireLoopSound && mFireLoopSound->IsPlaying()) {
        gIOruSoundMgr->PlaySoundAtDelayed(option.mEndSound.Chars(),
                                          mFireLoopSound->GetParams().mSourcePosition, kSoundRoomNotLookedUp,
                                          0.0f);
    }
}

void SimHuman::PlayCasingSound(float delay) {
    const auto* floor = static_cast<const KvMaterialRecord*>(mFloorMaterial);
    // An unknown floor, or a material without a shell sound, makes the casing silent.
    if (floor && !floor->mShellSound.IsEmpty()) {
        gIOruSoundMgr->PlaySoundAtDelayed(floor->mShellSound.Chars(),
                                          mState.mPosition + kFireModeCasingOffset,
                                          mRoom ? mRoom->mId : kSoundRoomNotLookedUp, delay);
    }
}

void SimHuman::BeginFiring() {
    KitFirearm* firearm = GetCurrentFirearm();
    // An empty magazine stops everything here, before any state, sound or flash is touched.
    if (!firearm || firearm->GetRounds(firearm->GetCurrentMagazine()) < 1) {
        return;
    }
    // Only a soldier without local authority has its firing byte set here and cleared in
    // EndFiring. Under local authority both methods leave it alone, though CycleFireOption reads
    // it.
    if (!IsLocalAuthority()) {
        mState.mWeaponByte = 1;
    }
    const SelectiveOption* option = firearm->GetCurrentFireOption();
    if (mFireLoopSound && option) {
        // Moved to the muzzle before the source position is handed to PlayFile, so the sound does
        // not start where the previous shots were fired.
        UpdateFireLoopPosition();
        const float volume = IsLocalPlayerSoldier() ? kFireModePlayerVolume : kFireModeOtherVolume;
        KvEffectParams& params = mFireLoopSound->GetParams();
        mFireLoopSound->SetGains(volume, params.mSecondOutput);
        // Full automatic repeats its start sound until EndFiring stops it; single shots and bursts
        // play it once and let it run out.
        mFireLoopSound->SetLooping(option->mFullAuto != 0);
        mFireLoopSound->PlayFile(option->mStartSound.Chars(), params.mSourcePosition, params.mSourceRoomId,
                                 option->mFullAuto ? -1 : 0, 0.0f);
    }
    const int32_t motion = firearm->GetWeaponMotionType();
    // Types 2 and 3 are left out because EndFiring deals with their casings. Types 1 and 7 get one
    // here and, after full automatic fire, another there.
    if (motion == 0 || motion == 1 || motion == 7) {
        PlayCasingSound(kFireModeCasingDelay);
    }
    // The weapon models carry no back-blast points yet.
    if (mItemNode && option && FireModeShowsFlash(motion)) {
        KvVector3 point;
        KvQuaternion rotation;
        // Without this helper point the flash still appears, with a freshly built point and
        // rotation in place of whatever the search left behind.
        if (!mItemNode->FindHelperPoint(KvString("MuzzleFlashPoint"), point, rotation)) {
            point = KvVector3();
            rotation = KvQuaternion();
        }
        // Turns rounds per minute into seconds per round: 600 gives 0.1. A rate of 0 would divide
        // by zero, so it becomes the longest possible interval.
        const float interval =
            option->mRateOfFire ? 60.0f / static_cast<float>(option->mRateOfFire) : FLT_MAX;
        // A three-round burst flashes three times. Full automatic gets a count far beyond any
        // burst, over a day at 0.1 seconds a flash, and relies on EndFiring to end it.
        const uint32_t count = option->mFullAuto ? kFireModeEndlessFlash : option->mRoundsPerPull;
        const float scale = firearm->GetGun() ? firearm->GetGun()->mMuzzleFlashScale : 1.0f;
        gIOruEffectsMgr->ShowMuzzleFlash(mItemNode, scale, interval, count, &point, &rotation);
    }
    ResetUpdateTime();
}

void SimHuman::EndFiring() {
    if (!IsLocalAuthority()) {
        mState.mWeaponByte = 0;
    }
    KitFirearm* firearm = GetCurrentFirearm();
    // The weapon may be gone by the time firing ends, so the sound and flash are stopped even
    // without a firearm to ask about.
    if (!firearm) {
        if (mFireLoopSound) {
            mFireLoopSound->Stop();
        }
        if (mItemNode) {
            gIOruEffectsMgr->StopMuzzleFlash(mItemNode, false);
        }
        return;
    }
    const SelectiveOption* option = firearm->GetCurrentFireOption();
    if (option && option->mFullAuto && mFireLoopSound) {
        PlayFireEndSound(*option);
        mFireLoopSound->Stop();
    }
    const int32_t motion = firearm->GetWeaponMotionType();
    bool afterBolt = false;
    // Type 3 works its bolt after the shot, so the bolt is heard half a second after firing ends
    // and its casing follows that sound.
    if (motion == 3 && mFireLoopSound) {
        gIOruSoundMgr->PlaySoundAtDelayed(kFireModeBoltSound, mFireLoopSound->GetParams().mSourcePosition,
                                          mRoom ? mRoom->mId : kSoundRoomNotLookedUp, kFireModeBoltDelay);
        afterBolt = true;
    }
    // Type 3 always drops a casing here if the loop sound exists, at 0.7. Types 1, 2 and 7 do so
    // only after full automatic fire, at once; a single shot of type 1 had its casing from
    // BeginFiring.
    if ((motion == 1 || motion == 2 || motion == 3 || motion == 7) &&
        ((option && option->mFullAuto) || afterBolt)) {
        PlayCasingSound(afterBolt ? kFireModeBoltCasingDelay : 0.0f);
    }
    if (mItemNode && FireModeShowsFlash(motion)) {
        gIOruEffectsMgr->StopMuzzleFlash(mItemNode, true);
    }
}

void SimHuman::CycleFireOption() {
    KitFirearm* firearm = GetCurrentFirearm();
    if (!IsLocalAuthority() || !firearm) {
        return;
    }
    const SelectiveOption* option = firearm->GetCurrentFireOption();
    // Switching in the middle of automatic fire has to end the loop before NextFireOption, while
    // the option in hand is still the one whose end sound belongs to it.
    if (mState.mWeaponByte && mFireLoopSound && option && option->mFullAuto) {
        PlayFireEndSound(*option);
        mFireLoopSound->Stop();
    }
    firearm->NextFireOption();
    // The index is read after the change, so the server is told the new option.
    PostFireOption(firearm->mCurrentFireOption);
}

void SimHuman::PostFireOption(uint8_t index) {
    // The payload is the soldier's id and a one-byte fire option index, even though the id speaks
    // of a magazine. Magazine changes go out from CompleteReload under another id.
    KvGameMessage* message = KvGameMessage::Create(kMsgID_MagazineSelected);
    message->AddLong(GetId());
    message->AddUChar(index);
    FireModePostToServer(message);
}

bool SimHuman::HasFireOption(uint8_t index) const {
    const KitFirearm* firearm = GetCurrentFirearm();
    return firearm && index < firearm->GetFireOptionCount();
}

bool SimHuman::HasMagazine(uint16_t index) const {
    const KitFirearm* firearm = GetCurrentFirearm();
    return firearm && index < firearm->GetMagazineCount();
}

bool SimHuman::ApplyFireOption(uint8_t index) {
    // A bad index or a missing firearm returns false and changes nothing. Nothing is posted on
    // success either, unlike in CycleFireOption.
    if (!HasFireOption(index)) {
        return false;
    }
    GetCurrentFirearm()->SetFireOption(index);
    return true;
}

bool SimHuman::ApplyMagazineChange(uint16_t index, bool refill) {
    if (!HasMagazine(index)) {
        return false;
    }
    GetCurrentFirearm()->SwitchMagazine(index, refill);
    return true;
}

void SimHuman::ApplyPreferredFireMode() {
    if (!IsLocalPlayerSoldier()) {
        return;
    }
    // Slot 0 is used whatever the soldier has in hand, so the preference affects that firearm
    // alone.
    KitItem* item = mInventory.GetItem(0);
    if (!item || !item->IsFirearm()) {
        return;
    }
    auto* firearm = static_cast<KitFirearm*>(item);
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    const int32_t preferred = options ? options->mInitialRateOfFire : kFireModeRateSingle;
    // If no pass below finds a match, the current option stays.
    uint8_t choice = firearm->mCurrentFireOption;
    const uint8_t count = firearm->GetFireOptionCount();
    // The passes run from single to burst to automatic, each replacing the choice only if it finds
    // something. A weapon with options of 1 and 3 rounds per pull and no automatic, asked for
    // automatic, therefore ends on the 3-round burst. This first pass keeps the last match.
    for (uint8_t i = 0; i < count; ++i) {
        if (firearm->GetFireOption(i)->mRoundsPerPull == 1) {
            choice = i;
        }
    }
    if (preferred >= kFireModeRateBurst) {
        uint16_t best = 1;
        for (uint8_t i = 0; i < count; ++i) {
            // Starting from 1 and requiring more means that only real bursts count; the longest
            // wins, and the first one wins a tie.
            if (firearm->GetFireOption(i)->mRoundsPerPull > best) {
                best = firearm->GetFireOption(i)->mRoundsPerPull;
                choice = i;
            }
        }
    }
    if (preferred >= kFireModeRateFullAuto) {
        uint16_t best = 0;
        for (uint8_t i = 0; i < count; ++i) {
            const SelectiveOption* option = firearm->GetFireOption(i);
            // The fastest automatic option wins. With best starting at 0, an option whose rate is
            // 0 is never picked.
            if (option->mFullAuto && option->mRateOfFire > best) {
                best = option->mRateOfFire;
                choice = i;
            }
        }
    }
    firearm->SetFireOption(choice);
    PostFireOption(choice);
}

void SimHuman::PlayReloadSound() {
    const KitFirearm* firearm = GetCurrentFirearm();
    if (!firearm) {
        return;
    }
    if (const char* sound = FireModeReloadSound(firearm->GetWeaponMotionType())) {
        gIOruSoundMgr->PlaySoundAtDelayed(sound,
                                          mState.mPosition + KvVector3(0.0f, 0.0f, kFireModeReloadRaise),
                                          kSoundRoomNotLookedUp, 0.0f);
    }
}

void SimHuman::CompleteReload(bool withSound) {
    KitFirearm* firearm = GetCurrentFirearm();
    if (!IsLocalAuthority() || !firearm) {
        return;
    }
    // This has to come first: the index read below, switched to and sent to the server is the one
    // chosen here.
    firearm->ChooseNextMagazine();
    if (withSound) {
        PlayReloadSound();
    }
    // Ends the request that CheckAutoReload may have raised; leaving the bit set would keep asking
    // for a reload.
    mState.mItemFlags = static_cast<uint8_t>(mState.mItemFlags & ~kActionMagazineChange);
    const bool refill = HasUnlimitedAmmo();
    const uint16_t magazine = firearm->GetCurrentMagazine();
    firearm->SwitchMagazine(magazine, refill);
    KvGameMessage* message = KvGameMessage::Create(kMsgID_MagazineChanged);
    message->AddLong(GetId());
    message->AddUShort(magazine);
    // Index and refill are the same two values that ApplyMagazineChange takes, so a receiver can
    // repeat the change exactly.
    message->AddBool(refill);
    FireModePostToServer(message);
}

bool SimHuman::HasUnlimitedAmmo() const {
    if (gOruRulesMgr && gOruRulesMgr->IsUnlimitedAmmo()) {
        return true;
    }
    const KitFirearm* firearm = GetCurrentFirearm();
    const int32_t type = firearm ? firearm->GetWeaponMotionType() : -1;
    // In this difficulty and mode ordinary firearms are refilled, but types 4 and 5 are not; for
    // those only the general rule above or the AI test below can still grant it.
    if (firearm && type != 4 && type != 5 && gOruRulesMgr &&
        gOruRulesMgr->GetDifficultyLevel() == kFireModeDifficultyRecruit &&
        KvModeValue() == kFireModeMissionModeUnlimited) {
        return true;
    }
    // A soldier led by the AI never runs out, with or without a firearm in hand.
    return gIOruAIMgr->GetSoldierLeadership(GetCompanyIndex(), mPlatoonIndex, mTeamIndex, mMemberIndex) ==
           IOruAIMgr::kLedByAI;
}

void SimHuman::RefillAll() {
    for (int32_t slot = 0; slot < mInventory.GetSlotCount(); ++slot) {
        // Empty slots are skipped. The slot is narrowed to int8_t, so the inventory must stay
        // within 127 slots.
        if (KitItem* item = mInventory.GetItem(static_cast<int8_t>(slot))) {
            item->Refill();
        }
    }
}

void SimHuman::OnRefill(KvGameMessage* message) {
    (void)message;
    // The message is only a trigger: its contents are not read, and the whole inventory is
    // refilled.
    RefillAll();
}

void SimHuman::CheckAutoReload() {
    if (!IsLocalAuthority() || !gOruRulesMgr || !gOruRulesMgr->GetAutoReload()) {
        return;
    }
    const KitFirearm* firearm = GetCurrentFirearm();
    if (firearm && firearm->GetRounds(firearm->GetCurrentMagazine()) == 0) {
        // Only asks for the reload. Repeated calls on an empty magazine set the same bit again and
        // have no further effect.
        mState.mItemFlags = static_cast<uint8_t>(mState.mItemFlags | kActionMagazineChange);
        mAutoReloadFlag = 1;
    }
}
