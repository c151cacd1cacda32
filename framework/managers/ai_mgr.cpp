/*
 * Keeps one global AI manager pointer, claimed by the first instance constructed and cleared by
 * that instance's destructor.
 */
#include "framework/managers/ai_mgr.h"

KvAIMgr* gKvAIMgr = nullptr;

namespace {
KvAIMgr* sKvAIMgrCreated = nullptr;
} // namespace

KvAIMgr::KvAIMgr() {
    if (!gKvAIMgr) {
        gKvAIMgr = this;
    }
}

KvAIMgr::~KvAIMgr() {
    if (gKvAIMgr == this) {
        gKvAIMgr = nullptr;
    }
}

KvAIMgr* KvAIMgr::GetInstance() {
    if (!gKvAIMgr) {
        // The constructor itself fills gKvAIMgr; this pointer records ownership for
        // DestroyInstance.
        sKvAIMgrCreated = new KvAIMgr();
    }
    return gKvAIMgr;
}

void KvAIMgr::DestroyInstance() {
    delete sKvAIMgrCreated;
    sKvAIMgrCreated = nullptr;
}
