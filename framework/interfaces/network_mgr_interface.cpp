/*
 * Answers for the network until a manager is wired: no slot has a player. The slot test and the
 * count are worked out from the other lookups.
 */
#include "framework/interfaces/network_mgr_interface.h"

namespace {
OruDefaultNetworkMgr sDefaultNetworkMgr;
} // namespace

IOruNetworkMgr* gIOruNetworkMgr = &sDefaultNetworkMgr;

OruDefaultNetworkMgr& OruDefaultNetworkMgr::Instance() {
    return sDefaultNetworkMgr;
}

OruPlayerInfo* OruDefaultNetworkMgr::GetPlayerAt(int32_t position) const {
    (void)position;
    return nullptr;
}

OruPlayerInfo* OruDefaultNetworkMgr::GetPlayerBySlot(int8_t slot) const {
    (void)slot;
    return nullptr;
}

bool OruDefaultNetworkMgr::GetSlotUserName(int32_t slot, KvString& name) const {
    (void)slot;
    (void)name;
    return false;
}

bool OruDefaultNetworkMgr::IsSlotOccupied(int32_t slot) const {
    // The range test comes first, since the cast to int8_t would turn slot 256 into 0.
    return slot >= 0 && slot < 64 && GetPlayerBySlot(static_cast<int8_t>(slot)) != nullptr;
}

int32_t OruDefaultNetworkMgr::GetOccupiedSlotCount() const {
    int32_t count = 0;
    // With the highest slot at -1 the loop never runs and the count is 0.
    for (int32_t slot = 0; slot <= GetHighestOccupiedSlot() && slot < 64; ++slot) {
        count += IsSlotOccupied(slot) ? 1 : 0;
    }
    return count;
}
