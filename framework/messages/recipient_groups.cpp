/*
 * Answers group questions through the registered rules manager, or with fixed values for a lone
 * player while the pointer is null.
 */
#include "framework/messages/recipient_groups.h"

IKvRecipientGroups* gKvRecipientGroups = nullptr;

int8_t KvGroupOwner(uint8_t group) {
    return gKvRecipientGroups ? gKvRecipientGroups->GetGroupOwner(group) : 0;
}

uint64_t KvGroupMask(uint8_t group, uint8_t mode) {
    if (gKvRecipientGroups) {
        return gKvRecipientGroups->GetGroupMask(group, mode);
    }
    // Without a manager, modes 0 to 2 give mask 1 and higher modes 0, whatever the group.
    return mode <= 2 ? KvSlotBit(0) : 0;
}

bool KvOwnsGroup(uint8_t group) {
    return gKvRecipientGroups ? gKvRecipientGroups->OwnsGroup(group) : true;
}
