#include "state/rules/game_rules_mgr.h"

void KvGameRulesMgr::SetLocalPlayerSlot(int8_t slot) {
    mLocalSlot = slot;
    mGroups[0].masks[1] |= KvSlotBit(slot);
    mGroups[0].masks[0] = KvSlotBit(slot);
}

void KvGameRulesMgr::SetGroupOwner(int8_t slot, uint8_t group) {
    if (group >= kGroupCount) {
        return;
    }
    mGroups[group].owner = slot;
    mGroups[group].masks[2] = KvSlotBit(slot);
    mGroups[group].masks[3] &= ~KvSlotBit(slot);
}

void KvGameRulesMgr::AddToGroupMask(int8_t slot, uint8_t group, uint8_t mode) {
    if (group < kGroupCount && mode < kModeCount) {
        mGroups[group].masks[mode] |= KvSlotBit(slot);
    }
}

void KvGameRulesMgr::RemoveFromGroupMask(int8_t slot, uint8_t group, uint8_t mode) {
    if (group < kGroupCount && mode < kModeCount) {
        mGroups[group].masks[mode] &= ~KvSlotBit(slot);
    }
}

void KvGameRulesMgr::RemoveFromAllGroupMasks(int8_t slot) {
    for (Group& group : mGroups) {
        for (uint64_t& mask : group.masks) {
            mask &= ~KvSlotBit(slot);
        }
    }
}

void KvGameRulesMgr::ResetGroups() {
    mLocalSlot = 0;
    for (Group& group : mGroups) {
        group.owner = 0;
        group.masks[0] = group.masks[1] = group.masks[2] = KvSlotBit(0);
        group.masks[3] = 0;
    }
}
