/*
 * Keeps gKvGameDataMgr pointing at the first data manager built until that one is destroyed; one
 * built meanwhile leaves the slot alone.
 */
#include "framework/managers/game_data_mgr.h"

KvGameDataMgr* gKvGameDataMgr = nullptr;

namespace {
KvGameDataMgr* sKvGameDataMgrCreated = nullptr;
} // namespace

KvGameDataMgr::KvGameDataMgr() {
    if (!gKvGameDataMgr) {
        gKvGameDataMgr = this;
    }
}

KvGameDataMgr::~KvGameDataMgr() {
    if (gKvGameDataMgr == this) {
        gKvGameDataMgr = nullptr;
    }
}

KvGameDataMgr* KvGameDataMgr::GetInstance() {
    if (!gKvGameDataMgr) {
        sKvGameDataMgrCreated = new KvGameDataMgr();
    }
    return gKvGameDataMgr;
}

void KvGameDataMgr::DestroyInstance() {
    // Null when GetInstance built no manager, and deleting null does nothing.
    delete sKvGameDataMgrCreated;
    sKvGameDataMgrCreated = nullptr;
}
