/*
 * The first effects manager built claims gKvEffectsMgr and gives it up on destruction; GetInstance
 * builds one only when the slot is empty.
 */
#include "framework/managers/effects_mgr.h"

KvEffectsMgr* gKvEffectsMgr = nullptr;

namespace {
KvEffectsMgr* sKvEffectsMgrCreated = nullptr;
} // namespace

KvEffectsMgr::KvEffectsMgr() {
    if (!gKvEffectsMgr) {
        gKvEffectsMgr = this;
    }
}

KvEffectsMgr::~KvEffectsMgr() {
    if (gKvEffectsMgr == this) {
        gKvEffectsMgr = nullptr;
    }
}

IKvEffectsMgr* KvEffectsMgr::GetInstance() {
    if (!gKvEffectsMgr) {
        sKvEffectsMgrCreated = new KvEffectsMgr();
    }
    return gKvEffectsMgr;
}

void KvEffectsMgr::DestroyInstance() {
    // An engine manager in the slot is left alone, as only the one GetInstance built is deleted.
    delete sKvEffectsMgrCreated;
    sKvEffectsMgrCreated = nullptr;
}
