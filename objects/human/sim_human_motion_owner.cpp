// What the soldier's motion controller reads of the soldier and tells it.
#include "objects/human/sim_human.h"

#include "data/files/kit_firearm.h"
#include "data/files/kit_item.h"
#include "framework/objects/clock.h"

// Answers questions about what the soldier holds and carries, and makes a few small changes to his
// state. The held-item queries start from the selected slot, while the slot queries take a slot
// number and need no selection. An empty slot, a missing item or no current firearm gives a
// neutral answer such as kHeldNothing, 0 or false, so callers need no check of their own first.
void SimHuman::TakeViewHeading() {
    mState.mHeading = mState.mLookYaw;
    mState.UpdateHeadingVector();
}

int32_t SimHuman::GetHeldItemKind() {
    if (mInventory.GetSlotCount() == 0 || mState.mSelectedSlot == SimHumanState::kNoSlot) {
        return kHeldNothing;
    }
    KitItem* item = mInventory.GetItem(static_cast<int8_t>(mState.mSelectedSlot));
    if (!item) {
        return kHeldNothing;
    }
    switch (item->GetClassId()) {
    case kClassId_KitThrownItem:
        return kHeldThrownItem;
    case kClassId_KitHandHeldItem:
        return kHeldHandItem;
    default:
        // Past the two classes above, GetCurrentFirearm decides what counts as a firearm.
        // GetSlotItem asks the item itself instead, because its slot need not be the selected one.
        return GetCurrentFirearm() ? kHeldFirearm : kHeldOther;
    }
}

int32_t SimHuman::GetHandItemType() {
    if (GetHeldItemKind() != kHeldHandItem) {
        return 0;
    }
    return static_cast<KitHandHeldItem*>(mInventory.GetItem(static_cast<int8_t>(mState.mSelectedSlot)))
        ->GetItemType();
}

int32_t SimHuman::GetItemCount(uint8_t slot) {
    return mInventory.GetItem(static_cast<int8_t>(slot)) ? mInventory.GetCount(static_cast<int8_t>(slot)) : 0;
}

void SimHuman::UseItem(uint8_t slot, bool thrown) {
    const auto s = static_cast<int8_t>(slot);
    const int32_t count = mInventory.GetItem(s) ? mInventory.GetCount(s) : 0;
    // The count stops at zero, and using up the last one leaves the item in its slot with a count
    // of 0.
    if (count > 0) {
        mInventory.SetCount(s, count - 1);
    }
    if (thrown) {
        ++mExplosiveStats.mShots;
        if (gKvClock) {
            // The stamp lies one frame back: at game time 10.00 with a frame of 0.02 it is 9.98.
            mState.mWeaponTimeA = gKvClock->GetGameTime() - gKvClock->GetGameFrameTime();
        }
    }
}

void SimHuman::EndClimbing() {
    mClimbing = 0;
    SetMotionStyle(1);
}

bool SimHuman::HasForwardGrip() {
    const KitFirearm* firearm = GetCurrentFirearm();
    return firearm && firearm->HasForwardGrip();
}

int32_t SimHuman::CountLoadedMagazines() {
    const KitFirearm* firearm = GetCurrentFirearm();
    return firearm ? firearm->CountLoadedMagazines() : 0;
}

bool SimHuman::HasItem(uint8_t slot) {
    return slot < mInventory.GetSlotCount() && mInventory.GetItem(static_cast<int8_t>(slot)) != nullptr;
}

void SimHuman::GetSlotItem(int32_t slot, int32_t& kind, int32_t& motionType, int32_t& handType) {
    // The outputs are set first, so an early return for a bad or empty slot still leaves them
    // defined. A motion type of -1 means no firearm.
    kind = kHeldNothing;
    motionType = -1;
    handType = 0;
    KitItem* item = slot >= 0 && slot < mInventory.GetSlotCount()
                        ? mInventory.GetItem(static_cast<int8_t>(slot))
                        : nullptr;
    if (!item) {
        return;
    }
    switch (item->GetClassId()) {
    case kClassId_KitThrownItem:
        kind = kHeldThrownItem;
        break;
    case kClassId_KitHandHeldItem:
        kind = kHeldHandItem;
        handType = static_cast<KitHandHeldItem*>(item)->GetItemType();
        break;
    default:
        if (item->IsFirearm()) {
            kind = kHeldFirearm;
            motionType = static_cast<KitFirearm*>(item)->GetWeaponMotionType();
        } else {
            kind = kHeldOther;
        }
        break;
    }
}
