#include "sound/sound_mgr.h"

#include <algorithm>
#include <cstring>

#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"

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

int32_t OruSoundMgr::RegisterHandlers() {
    return RegisterHandler<OruSoundMgr>(kMsgID_PlaySound, this, &OruSoundMgr::HandlePlaySound, 0);
}

void OruSoundMgr::HandlePlaySound(KvGameMessage* message) {
    if (!KvHasParams(message,
                     {kClassId_KvFloat3, kClassId_KvBool, kClassId_KvBool, kClassId_KvFloat, kClassId_KvStr,
                      kClassId_KvFloat, kClassId_KvBool},
                     "OruSoundMgr::HandlePlaySound") ||
        mSoundDisabled) {
        return;
    }
    const char* name = message->GetParam(4)->GetStr();
    KvString file(name ? name : "");
    if (!std::strstr(file.Chars() ? file.Chars() : "", ".wav")) {
        file = file + ".wav";
    }
    mLastSound = file;
    ++mSoundsAsked;
    if (message->GetParam(6)->GetBool()) {
        mSpeechSound = file;
    }
}
