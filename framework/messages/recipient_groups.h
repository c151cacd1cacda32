#pragma once

#include <cstdint>

// What the framework asks of the rules manager about players: the local player's slot and the
// recipient groups (six groups, each with an owner and four masks by mode: 0 the local player
// when a member, 1 all members, 2 the owner, 3 the members other than the owner). The rules
// manager fills gKvRecipientGroups when it is created.
class IKvRecipientGroups {
public:
    virtual int8_t GetLocalPlayerSlot() const = 0;
    virtual int8_t GetGroupOwner(uint8_t group) const = 0;
    virtual uint64_t GetGroupMask(uint8_t group, uint8_t mode) const = 0;
    virtual bool OwnsGroup(uint8_t group) const = 0;

protected:
    ~IKvRecipientGroups() = default;
};

extern IKvRecipientGroups* gKvRecipientGroups;

// The bit of a player slot in a recipient mask; slots outside 0 to 63 (255, "no player") have none.
inline uint64_t KvSlotBit(int8_t slot) {
    return slot >= 0 && slot < 64 ? uint64_t{1} << slot : 0;
}

// Without a rules manager the machine is alone: slot 0, owner of every group, every group's
// modes 0 to 2 holding slot 0 and mode 3 empty.
inline int8_t KvLocalPlayerSlot() {
    return gKvRecipientGroups ? gKvRecipientGroups->GetLocalPlayerSlot() : 0;
}
int8_t KvGroupOwner(uint8_t group);
uint64_t KvGroupMask(uint8_t group, uint8_t mode);
bool KvOwnsGroup(uint8_t group);
