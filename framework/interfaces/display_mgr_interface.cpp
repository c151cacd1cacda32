#include "framework/interfaces/display_mgr_interface.h"

namespace {
OruDefaultDisplayMgr sDefaultDisplayMgr;
} // namespace

IOruDisplayMgr* gIOruDisplayMgr = &sDefaultDisplayMgr;

OruDefaultDisplayMgr& OruDefaultDisplayMgr::Instance() {
    return sDefaultDisplayMgr;
}

OruInventoryModel* OruDefaultDisplayMgr::CreateInventoryModel(const KvString& fileName, uint8_t flag,
                                                              uint8_t option) {
    (void)fileName;
    (void)flag;
    (void)option;
    return nullptr;
}
