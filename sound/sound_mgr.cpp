#include "sound/sound_mgr.h"

OruSoundMgr* gOruSoundMgr = nullptr;

OruSoundMgr::OruSoundMgr() = default;

OruSoundMgr::~OruSoundMgr() = default;
