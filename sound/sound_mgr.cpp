#include "sound/sound_mgr.h"

#include <algorithm>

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

IOruSoundObject* OruSoundMgr::CreateSoundObject(int32_t kind) {
    (void)kind;
    if (mSoundDisabled) {
        return nullptr;
    }
    mSoundObjects.push_back(std::make_unique<OruSoundObject>());
    return mSoundObjects.back().get();
}

void OruSoundMgr::ReleaseSoundObject(IOruSoundObject* sound) {
    const auto found = std::find_if(mSoundObjects.begin(), mSoundObjects.end(),
                                    [sound](const auto& owned) { return owned.get() == sound; });
    if (found != mSoundObjects.end()) {
        mSoundObjects.erase(found);
    }
}
