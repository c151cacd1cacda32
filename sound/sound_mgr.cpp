#include "sound/sound_mgr.h"

OruSoundMgr* gOruSoundMgr = nullptr;

void OruSoundMgr::Create() {
    if (!gOruSoundMgr) {
        gOruSoundMgr = new OruSoundMgr();
    }
}

OruSoundMgr::~OruSoundMgr() {
    if (gOruSoundMgr == this) {
        gOruSoundMgr = nullptr;
    }
}
