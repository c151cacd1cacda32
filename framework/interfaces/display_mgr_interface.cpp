/*
 * Backs both global display pointers with static do-nothing objects, so calls through them work
 * before wiring.
 */
#include "framework/interfaces/display_mgr_interface.h"

namespace {
KvDefaultDisplayMgr sDefaultKvDisplayMgr;
OruDefaultDisplayMgr sDefaultDisplayMgr;
} // namespace

// Addresses of statics are constants, so both pointers are set before any dynamic initialiser
// runs.
IKvDisplayMgr* gIKvDisplayMgr = &sDefaultKvDisplayMgr;
IOruDisplayMgr* gIOruDisplayMgr = &sDefaultDisplayMgr;

KvDefaultDisplayMgr& KvDefaultDisplayMgr::Instance() {
    return sDefaultKvDisplayMgr;
}

OruDefaultDisplayMgr& OruDefaultDisplayMgr::Instance() {
    return sDefaultDisplayMgr;
}

OruInventoryModel* OruDefaultDisplayMgr::LoadInventoryItemModel(const KvString& fileName, uint8_t flag,
                                                                uint8_t option) {
    (void)fileName;
    (void)flag;
    (void)option;
    // No handle is given out, so no release is owed.
    return nullptr;
}
