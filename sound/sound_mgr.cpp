#include "sound/sound_mgr.h"

OruSoundMgr* gOruSoundMgr = nullptr;

OruSoundMgr::OruSoundMgr() = default;

OruSoundMgr::~OruSoundMgr() = default;

void OruSoundMgr::StopMusic(bool fade) {
    (void)fade;
    mMenuMusicWanted = false;
}

void OruSoundMgr::ResetSounds(bool destroy) {
    (void)destroy;
    StopMusic(true);
}
