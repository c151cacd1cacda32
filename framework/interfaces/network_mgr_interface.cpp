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
