#include "ui/ui_mgr.h"

#include "display/display_mgr.h"
#include "effects/effects_mgr.h"
#include "sound/sound_mgr.h"
#include "ui/ui_data_mgr.h"

OruUIMgr* gOruUIMgr = nullptr;

void OruUIMgr::Create() {
    if (!gOruUIMgr) {
        gOruUIMgr = new OruUIMgr();
    }
}

// The game manager leaves the managers this one drives to it.
OruUIMgr::~OruUIMgr() {
    delete gOruUIDataMgr;
    delete gOruSoundMgr;
    delete gOruEffectsMgr;
    delete gOruDisplayMgr;
    if (gOruUIMgr == this) {
        gOruUIMgr = nullptr;
    }
}

int32_t OruUIMgr::Initialize(const char* title, bool flag) {
    (void)flag;
    if (gOruDisplayMgr) {
        if (int32_t code = gOruDisplayMgr->Initialize(title)) {
            return code;
        }
    }
    KvManager* driven[] = {gOruEffectsMgr, gOruSoundMgr, gOruUIDataMgr};
    for (KvManager* manager : driven) {
        if (manager) {
            if (int32_t code = manager->Initialize()) {
                return code;
            }
        }
    }
    return KvManager::Initialize();
}

void OruUIMgr::HandleWindowEvent(const PlatEvent& event) {
    (void)event;
    ++mWindowEventCount;
}
