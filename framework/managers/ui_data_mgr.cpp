/*
 * Keeps one UI data manager in a global: a manager constructed while it is empty takes it,
 * GetInstance makes a plain one if needed, and DestroyInstance deletes only that one.
 */
#include "framework/managers/ui_data_mgr.h"

KvUIDataMgr* gKvUIDataMgr = nullptr;

namespace {
KvUIDataMgr* sKvUIDataMgrCreated = nullptr;
} // namespace

KvUIDataMgr::KvUIDataMgr() {
    if (!gKvUIDataMgr) {
        gKvUIDataMgr = this;
    }
}

KvUIDataMgr::~KvUIDataMgr() {
    if (gKvUIDataMgr == this) {
        gKvUIDataMgr = nullptr;
    }
}

KvUIDataMgr* KvUIDataMgr::GetInstance() {
    if (!gKvUIDataMgr) {
        sKvUIDataMgrCreated = new KvUIDataMgr();
    }
    return gKvUIDataMgr;
}

void KvUIDataMgr::DestroyInstance() {
    delete sKvUIDataMgrCreated;
    sKvUIDataMgrCreated = nullptr;
}
