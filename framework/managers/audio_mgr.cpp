/*
 * Lets the first audio manager constructed claim the global pointer, and builds one on demand.
 */
#include "framework/managers/audio_mgr.h"

KvAudioMgr* gKvAudioMgr = nullptr;

namespace {
KvAudioMgr* sKvAudioMgrCreated = nullptr;
} // namespace

KvAudioMgr::KvAudioMgr() {
    if (!gKvAudioMgr) {
        gKvAudioMgr = this;
    }
}

KvAudioMgr::~KvAudioMgr() {
    // A later instance never claimed the pointer, so its end must not clear it.
    if (gKvAudioMgr == this) {
        gKvAudioMgr = nullptr;
    }
}

KvAudioMgr* KvAudioMgr::GetInstance() {
    if (!gKvAudioMgr) {
        sKvAudioMgrCreated = new KvAudioMgr();
    }
    return gKvAudioMgr;
}

void KvAudioMgr::DestroyInstance() {
    // Null unless GetInstance built one, so a manager constructed elsewhere is left alone.
    delete sKvAudioMgrCreated;
    sKvAudioMgrCreated = nullptr;
}
