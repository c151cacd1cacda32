#pragma once

#include <cstdint>

#include "framework/managers/manager.h"
#include "framework/messages/recipient_groups.h"

// The rules manager's framework base. Least form so far: the local player's slot and the six
// recipient groups that game messages are addressed through.
class KvGameRulesMgr : public KvManager, public IKvRecipientGroups {
public:
    static constexpr uint8_t kGroupCount = 6;
    static constexpr uint8_t kModeCount = 4;

    KvGameRulesMgr() { ResetGroups(); }

    uint16_t GetClassId() const override { return 25; }

    int8_t GetLocalPlayerSlot() const override { return mLocalSlot; }
    int8_t GetGroupOwner(uint8_t group) const override {
        return group < kGroupCount ? mGroups[group].owner : 0;
    }
    // 0 for a group or mode that does not exist.
    uint64_t GetGroupMask(uint8_t group, uint8_t mode) const override {
        return group < kGroupCount && mode < kModeCount ? mGroups[group].masks[mode] : 0;
    }
    bool OwnsGroup(uint8_t group) const override { return mLocalSlot == GetGroupOwner(group); }

    // Also joins the slot to group 0 and makes it group 0's mode-0 mask.
    void SetLocalPlayerSlot(int8_t slot);
    // The owner becomes mode 2 alone and leaves mode 3.
    void SetGroupOwner(int8_t slot, uint8_t group);
    void AddToGroupMask(int8_t slot, uint8_t group, uint8_t mode);
    void RemoveFromGroupMask(int8_t slot, uint8_t group, uint8_t mode);
    void RemoveFromAllGroupMasks(int8_t slot);
    // Local slot 0, every owner 0, modes 0 to 2 of every group {0}, mode 3 empty.
    void ResetGroups();

private:
    struct Group {
        int8_t owner = 0;
        uint64_t masks[kModeCount] = {};
    };

    int8_t mLocalSlot = 0;
    Group mGroups[kGroupCount];
};
