/*
 * Picks the item a soldier should hold and brings it to a state in which he can use it. Update
 * works through three steps in order: the slot, the fire option, then the magazine. Each step
 * returns true when nothing is left to change, or false after asking the owner for a change, and
 * mReady is set only when all three agree and the hands are free. The requests go through the
 * owner's controls, so a step is checked again on later frames until the human has followed.
 */
#include "ai/soldier/ai_weapon_choice.h"

#include <functional>

#include "ai/core/ai_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "animation/human/human_motion.h"
#include "data/files/gun_file.h"
#include "data/files/inventory.h"
#include "data/files/kit_firearm.h"
#include "data/files/kit_item.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human.h"
#include "objects/human/sim_human_state.h"
#include "state/rules/rules_mgr.h"

namespace {

constexpr int32_t kAIWeaponEngagingPriority = 2;
constexpr float kAIWeaponEarlyReload = 0.25f;
constexpr int32_t kAIWeaponHandHeldCharge = 3;

} // namespace

// Null when there is no human or the selected item is not a firearm. The cast turns a stored slot
// of 255 back into -1.
KitFirearm* AIWeaponChoice::HeldFirearm() const {
    SimHuman* human = mOwner->GetSimHuman();
    return human ? dynamic_cast<KitFirearm*>(
                       human->GetInventory()->GetItem(static_cast<int8_t>(human->mState.mSelectedSlot)))
                 : nullptr;
}

// Counts up to the first empty slot, so with slots 0, 1 and 3 filled the result is 2 and
// ChooseSlot never looks at slot 3.
int32_t AIWeaponChoice::CountSlots() const {
    SimHuman* human = mOwner->GetSimHuman();
    int32_t count = 0;
    while (human && count < kSlots && human->GetInventory()->GetItem(static_cast<int8_t>(count))) {
        ++count;
    }
    return count;
}

// Returns the wanted slot, or -1 for empty hands. It can also change mMode: when a charge, grenade
// or flashbang cannot be found the mode becomes kFirearm and stays so on later frames.
int32_t AIWeaponChoice::ChooseSlot() {
    if (mMode == kNothing) {
        return -1;
    }
    SimHuman* human = mOwner->GetSimHuman();
    if (!human) {
        return -1;
    }
    const Inventory& inventory = *human->GetInventory();
    const int32_t slots = CountSlots();
    const bool recon = mOwner->mFireTeam && mOwner->mFireTeam->mCombatROE == kCombatROERecon;
    const auto firearm = [&](int8_t slot) {
        return dynamic_cast<const KitFirearm*>(inventory.GetItem(slot));
    };
    const auto usable = [&](int8_t slot) {
        const KitFirearm* gun = firearm(slot);
        return gun && gun->CountLoadedMagazines() > 0;
    };
    // Dereferences the firearm without a check, so call it only after usable has accepted the
    // slot, as the conditions below do by their order.
    const auto type = [&](int8_t slot) { return firearm(slot)->GetWeaponMotionType(); };
    const auto find = [&](const std::function<bool(int8_t)>& wanted) {
        // The lowest matching slot wins, so slot order is the preference among equal weapons.
        for (int8_t slot = 0; slot < slots; ++slot) {
            if (wanted(slot)) {
                return static_cast<int32_t>(slot);
            }
        }
        return -1;
    };
    const auto silenced = [&](int8_t slot) { return usable(slot) && firearm(slot)->IsSilenced(); };
    const auto general = [&](int8_t slot) { return usable(slot) && type(slot) != 4 && type(slot) != 5; };
    const auto thrown = [&](int8_t slot, bool stun) {
        const auto* item = dynamic_cast<const KitThrownItem*>(inventory.GetItem(slot));
        return item && item->IsStunOnly() == stun && inventory.GetCount(slot) != 0;
    };
    int32_t slot = -1;
    // For a recon team a loaded silenced gun comes before whatever the mode asks for, charges
    // included.
    if (recon && (slot = find(silenced)) >= 0) {
        return slot;
    }
    if (mMode == kCharge) {
        slot = find([&](int8_t s) {
            const auto* item = dynamic_cast<const KitHandHeldItem*>(inventory.GetItem(s));
            return item && item->GetItemType() == kAIWeaponHandHeldCharge;
        });
        if (slot >= 0) {
            return slot;
        }
        mMode = kFirearm;
    } else if (mMode == kGrenade) {
        // A recon team takes a general gun instead of a grenade. Otherwise a loaded type 4 weapon
        // goes before a thrown grenade that is not stun-only.
        if ((recon && (slot = find(general)) >= 0) ||
            (slot = find([&](int8_t s) { return usable(s) && type(s) == 4; })) >= 0 ||
            (slot = find([&](int8_t s) { return thrown(s, false); })) >= 0) {
            return slot;
        }
        mMode = kFirearm;
    } else if (mMode == kFlashbang) {
        if ((recon && (slot = find(general)) >= 0) ||
            (slot = find([&](int8_t s) { return thrown(s, true); })) >= 0) {
            return slot;
        }
        mMode = kFirearm;
    } else if (mMode == kAntiArmour) {
        if ((slot = find([&](int8_t s) { return usable(s) && type(s) == 5; })) >= 0) {
            return slot;
        }
        // Any loaded gun has to do here, but mMode stays kAntiArmour, so a type 5 weapon picked up
        // later is chosen at once.
        return find(usable);
    } else if (mMode == kHeavyFirearm) {
        if ((slot = find([&](int8_t s) { return usable(s) && (type(s) == 2 || type(s) == 3); })) >= 0 ||
            (recon && (slot = find(silenced)) >= 0)) {
            return slot;
        }
        return find(usable);
    }
    // Types 2 to 5 are passed over at first and serve only as a last resort: with type 2 in slot 0
    // and type 1 in slot 1, slot 1 is chosen.
    if ((recon && (slot = find(silenced)) >= 0) ||
        (slot = find([&](int8_t s) { return usable(s) && (type(s) < 2 || type(s) > 5); })) >= 0) {
        return slot;
    }
    return find(usable);
}

bool AIWeaponChoice::SelectWeapon() {
    // Chosen before the lock is looked at, so the fallback of mMode takes place even while the
    // item is locked.
    const int32_t slot = ChooseSlot();
    if (mOwner->mItemLocked) {
        return true;
    }
    SimHuman* human = mOwner->GetSimHuman();
    if (!human) {
        return true;
    }
    const auto held = static_cast<int8_t>(human->mState.mSelectedSlot);
    // With nothing to hold, the step stays unfinished until the human has no current item. If slot
    // -1 is already selected it just waits and does not ask again.
    if (slot < 0) {
        if (!human->HasCurrentItem()) {
            return true;
        }
        if (held != -1) {
            mOwner->SelectItemSlot(-1);
        }
        return false;
    }
    if (held != slot) {
        mOwner->SelectItemSlot(static_cast<int8_t>(slot));
        return false;
    }
    return true;
}

bool AIWeaponChoice::SelectFireOption() {
    KitFirearm* gun = mMode == kFirearm || mMode == kHeavyFirearm ? HeldFirearm() : nullptr;
    if (!gun) {
        return true;
    }
    const uint8_t n = gun->GetFireOptionCount();
    uint8_t best = 0;
    // Full auto replaces the best so far, and otherwise more rounds per pull do. Options of one
    // round, three rounds and full auto move best from 0 to 1 to 2. Without the preference option
    // 0 is kept.
    if (mPreferRapidFire) {
        for (uint8_t i = 0; i < n; ++i) {
            const SelectiveOption* option = gun->GetFireOption(i);
            const SelectiveOption* current = gun->GetFireOption(best);
            if (option && option->mFullAuto) {
                best = i;
            } else if (option && current && current->mRoundsPerPull < option->mRoundsPerPull) {
                best = i;
            }
        }
    }
    // Asks for the next option only, not for a particular one, so going from option 0 to 2 takes
    // several frames with the step unfinished in between.
    if (n > 0 && gun->mCurrentFireOption != best) {
        mOwner->ToggleNextSelective();
        return false;
    }
    return true;
}

bool AIWeaponChoice::CheckReload() {
    KitFirearm* gun = HeldFirearm();
    const bool applies = mMode == kFirearm || mMode == kHeavyFirearm || mMode == kAntiArmour ||
                         (mMode == kGrenade && gun && gun->GetWeaponMotionType() == 4);
    if (!applies || !gun) {
        return true;
    }
    const uint16_t rounds = gun->GetRounds(gun->GetCurrentMagazine());
    const uint16_t capacity = gun->GetMagazineCapacity();
    // A capacity of 0 counts as empty, which avoids dividing by zero.
    const float fill = capacity > 0 ? static_cast<float>(rounds) / static_cast<float>(capacity) : 0.0f;
    AIBehavior* top = mOwner->GetBehaviors()->GetTypedAt(0);
    const bool engaging = top && top->GetPriority() == kAIWeaponEngagingPriority;
    const bool early = !engaging && ((mOwner->mFireTeam && mOwner->mFireTeam->mAutonomous) ||
                                     (gOruRulesMgr && gOruRulesMgr->GetDifficultyLevel() == 0));
    // With a capacity of 10, an early reload happens at 2 rounds (0.2) but not at 3 (0.3). While
    // engaging, or without the early rule, the magazine has to be empty.
    if ((early && fill <= kAIWeaponEarlyReload) || (!early && rounds == 0)) {
        mOwner->ToggleChangeMagazine();
        return false;
    }
    return true;
}

void AIWeaponChoice::Update() {
    SimHuman* human = mOwner->GetSimHuman();
    // A soldier busy with a device keeps his hands on it.
    if (!human || human->IsManningGun()) {
        return;
    }
    const bool wasReady = mReady != 0;
    // Comes before the suspended and seated check, so the slot is still chosen and asked for in
    // those states.
    bool ready = SelectWeapon();
    HumanMotion& motion = human->GetMotion();
    // Hands held back, in a seat or on a device: never ready, and fire option and magazine stay.
    if (mOwner->mSuspended || motion.mPosture == static_cast<int32_t>(SimHuman::kPostureSeated) ||
        motion.IsUsingDevice()) {
        mReady = 0;
        return;
    }
    // The short circuit keeps the order: no fire option is asked for until the right weapon is
    // held, and no reload until the option is set.
    ready = ready && SelectFireOption();
    ready = ready && CheckReload() && !motion.IsBusy();
    mReady = ready ? 1 : 0;
    // The held gun's abilities are read only on the change from not ready to ready. Both flags are
    // cleared first, so they stay 0 when the item is not a firearm.
    if (!wasReady && ready) {
        mHasFullAuto = 0;
        mHasBurst = 0;
        if (const KitFirearm* gun = HeldFirearm()) {
            for (uint8_t i = 0; i < gun->GetFireOptionCount(); ++i) {
                const SelectiveOption* option = gun->GetFireOption(i);
                mHasFullAuto = (mHasFullAuto || (option && option->mFullAuto)) ? 1 : 0;
                mHasBurst = (mHasBurst || (option && option->mRoundsPerPull > 1)) ? 1 : 0;
            }
        }
    }
}

void AIWeaponChoice::Load(KvBinaryReader& in) {
    const int32_t mode = in.ReadI32();
    mReady = in.ReadU8();
    mPreferRapidFire = in.ReadU8();
    mHasFullAuto = in.ReadU8();
    mHasBurst = in.ReadU8();
    // A mode outside the range from kNothing to kAntiArmour fails the reader and leaves mMode as
    // it was, though the four flags have been taken over by then. A new mode has to lie within
    // these two ends.
    if (in.Ok() && (mode < kNothing || mode > kAntiArmour)) {
        in.ReportDamage("AIWeaponChoice");
        in.SetFailed();
        return;
    }
    mMode = mode;
}

// Writes 8 bytes, which Load must read in the same order. They close the soldier's record, so a
// change here changes its minimum size too.
void AIWeaponChoice::Save(KvBinaryWriter& out) const {
    out.WriteI32(mMode);
    out.WriteU8(mReady);
    out.WriteU8(mPreferRapidFire);
    out.WriteU8(mHasFullAuto);
    out.WriteU8(mHasBurst);
}
