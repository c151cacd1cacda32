#include "ui/ui_mgr.h"

#include "display/display_mgr.h"
#include "effects/oru_effects_mgr.h"
#include "sound/sound_mgr.h"
#include "ui/oru_ui_data_mgr.h"

OruUIMgr* gOruUIMgr = nullptr;

OruUIMgr::OruUIMgr() = default;

OruUIMgr::~OruUIMgr() = default;

int32_t OruUIMgr::Initialize(const char* title, void* instance, void* previousInstance, int32_t showCommand,
                             bool flag) {
    (void)instance;
    (void)previousInstance;
    (void)showCommand;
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

intptr_t OruUIMgr::HandleWindowMessage(int32_t a, int32_t b, PlatWindow* window, uint32_t message,
                                       uintptr_t w, intptr_t l) {
    (void)a;
    (void)b;
    (void)window;
    (void)message;
    (void)w;
    (void)l;
    ++mWindowMessageCount;
    return 0;
}
