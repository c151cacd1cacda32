/*
 * Backs the global UI pointer with one static object.
 */
#include "framework/interfaces/ui_mgr_interface.h"

namespace {
OruDefaultUIMgr sDefaultUIMgr;
} // namespace

IOruUIMgr* gIOruUIMgr = &sDefaultUIMgr;

OruDefaultUIMgr& OruDefaultUIMgr::Instance() {
    return sDefaultUIMgr;
}

KvWString OruDefaultUIMgr::LookUpText(const KvString& key) const {
    (void)key;
    // Every key gives an empty text.
    return KvWString();
}
