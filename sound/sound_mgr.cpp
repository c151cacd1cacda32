#include "sound/sound_mgr.h"

#include <algorithm>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "sound/device/snd_effect.h"
#include "sound/device/sound_mgr_pc.h"
#include "state/game_state_mgr.h"
#include "state/state_mgr.h"

OruSoundMgr* gOruSoundMgr = nullptr;

OruSoundMgr::OruSoundMgr() = default;

OruSoundMgr::~OruSoundMgr() {
    ReleaseSoundDevice();
}

int32_t OruSoundMgr::Initialize() {
    if (const int32_t code = KvAudioMgr::Initialize()) {
        return code;
    }
    // A dedicated server, and a game without options to take the device's from, play nothing.
    const OruOptions* options = gOruStateMgr ? gOruStateMgr->GetOruOptions() : nullptr;
    const bool serving = gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
    if (mSoundDisabled || serving || !options || mOwnsDevice) {
        return 0;
    }
    KvSoundMgrPC& device = KvSoundMgrPC::Instance();
    // One sample slot per sound-volume entry, as the data manager has loaded them.
    if (const uint32_t count = gIOruDataMgr->GetSoundVolumeCount()) {
        mSoundVolumeCount = count;
    }
    device.Initialize(static_cast<int32_t>(mSoundVolumeCount));
    mOwnsDevice = true;
    device.CreateDevice(options->mUseEAX != 0, options->mAlternateCache != 0, options->mSoundInSoftware != 0);
    return 0;
}

void OruSoundMgr::Update() {
    if (mOwnsDevice) {
        KvSoundMgrPC::Instance().CommitDeferredSettings();
    }
    std::erase_if(mFlatSounds, [](const std::unique_ptr<KvSndEffect>& sound) { return !sound->IsPlaying(); });
}

void OruSoundMgr::PlaySound2D(const char* fileName, float volume) {
    KvSoundMgrPC& device = KvSoundMgrPC::Instance();
    if (mSoundDisabled || !mOwnsDevice || !device.IsCreated() || !fileName) {
        return;
    }
    const SoundVolEntry& entry = gIOruDataMgr->GetSoundVolume(KvString(fileName));
    // An entry without a rolloff is the data manager's answer for a name it does not know.
    if (entry.mRolloff == 0.0f) {
        KvLog("SOUND: Cannot Find: ", fileName);
        return;
    }
    // Until the game's sound objects come, the category volumes do not apply.
    std::unique_ptr<KvSndEffect> sound = device.CreateEffect(false);
    sound->Load(static_cast<int32_t>(entry.mRunningNumber), fileName, false);
    sound->SetVolume(std::clamp(volume, 0.0f, 1.0f) * entry.mVolume);
    sound->Play(0);
    if (sound->IsPlaying()) {
        mFlatSounds.push_back(std::move(sound));
    }
}

void OruSoundMgr::ReleaseSoundDevice() {
    mFlatSounds.clear();
    if (mOwnsDevice) {
        KvSoundMgrPC::Instance().ReleaseDevice();
        mOwnsDevice = false;
    }
}

void OruSoundMgr::SetSoundDisabled(bool disabled) {
    mSoundDisabled = mSoundDisabled || disabled;
    if (mSoundDisabled) {
        ReleaseSoundDevice();
    }
}

void OruSoundMgr::SetSoundVolumeCount(uint32_t count) {
    mSoundVolumeCount = count;
    if (mOwnsDevice) {
        KvSoundMgrPC::Instance().SetSampleCount(static_cast<int32_t>(count));
    }
}

void OruSoundMgr::StopMusic(bool fade) {
    (void)fade;
    mMenuMusicWanted = false;
}

void OruSoundMgr::ResetSounds(bool destroy) {
    (void)destroy;
    StopMusic(true);
    mFlatSounds.clear();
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
    if (int32_t code =
            RegisterHandler<OruSoundMgr>(kMsgID_VoiceEvent, this, &OruSoundMgr::HandleVoiceEvent, 0)) {
        return code;
    }
    return RegisterHandler<OruSoundMgr>(kMsgID_PlaySound, this, &OruSoundMgr::HandlePlaySound, 0);
}

void OruSoundMgr::HandleVoiceEvent(KvGameMessage* message) {
    if (!KvHasParams(message,
                     {kClassId_KvInt, kClassId_KvInt, kClassId_KvFloat, kClassId_KvInt, kClassId_KvInt},
                     "OruSoundMgr::HandleVoiceEvent")) {
        return;
    }
    VoiceLine line;
    line.mSpeaker = message->GetParam(0)->GetInt();
    line.mLine = message->GetParam(1)->GetInt();
    line.mDelay = message->GetParam(2)->GetFloat();
    line.mSubject = message->GetParam(3)->GetInt();
    line.mRandom = message->GetParam(4)->GetInt();
    if (message->IsFromNetwork() && message->GetSender() != KvGroupOwner(1)) {
        const KvGameObject* speaker = gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(line.mSpeaker) : nullptr;
        if (!speaker || speaker->GetOwner() != message->GetSender()) {
            KvLog("OruSoundMgr::HandleVoiceEvent: line ", line.mLine, " from system ID ",
                  static_cast<int32_t>(message->GetSender()), " refused, it neither owns speaker ",
                  line.mSpeaker, " nor serves");
            return;
        }
    }
    line.mChatter = line.mLine >= kChatterLineBase;
    const int32_t number = line.mChatter ? line.mLine - kChatterLineBase : line.mLine;
    if (number < 0 || number > kHighestVoiceLine) {
        KvLog("OruSoundMgr::HandleVoiceEvent: line ", line.mLine, " of speaker ", line.mSpeaker,
              " is in no voice table; nothing played");
        return;
    }
    line.mLine = number;
    if (mVoiceLines.size() >= kVoiceLinesKept) {
        mVoiceLines.erase(mVoiceLines.begin());
    }
    mVoiceLines.push_back(line);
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

void OruSoundMgr::KeepEffectSound(const EffectSound& sound) {
    if (mEffectSounds.size() >= kEffectSoundsKept) {
        mEffectSounds.erase(mEffectSounds.begin());
    }
    mEffectSounds.push_back(sound);
}

void OruSoundMgr::PlayImpactSound(uint32_t material, const KvVector3& point, float value, float volume) {
    EffectSound sound;
    sound.mKind = EffectSound::kImpact;
    sound.mNumber = static_cast<int32_t>(material);
    sound.mPoint = point;
    sound.mValues[0] = value;
    sound.mValues[1] = volume;
    KeepEffectSound(sound);
}

void OruSoundMgr::PlaySoundId(int32_t soundId, const KvVector3& point, uint16_t roomId) {
    EffectSound sound;
    sound.mKind = EffectSound::kSoundId;
    sound.mNumber = soundId;
    sound.mPoint = point;
    sound.mRoomId = roomId;
    KeepEffectSound(sound);
}

void OruSoundMgr::PlayOneShot(const char* fileName, const KvVector3& point, uint16_t roomId, float volume,
                              int32_t value) {
    EffectSound sound;
    sound.mKind = EffectSound::kOneShot;
    sound.mNumber = value;
    sound.mFileName = KvString(fileName ? fileName : "");
    sound.mPoint = point;
    sound.mRoomId = roomId;
    sound.mValues[0] = volume;
    KeepEffectSound(sound);
}

void OruSoundMgr::PlayGlassBreak(const KvVector3& point, uint16_t roomId, float size) {
    EffectSound sound;
    sound.mKind = EffectSound::kGlassBreak;
    sound.mPoint = point;
    sound.mRoomId = roomId;
    sound.mValues[0] = size;
    KeepEffectSound(sound);
}

void OruSoundMgr::SetRainAmbience(bool on) {
    EffectSound sound;
    sound.mKind = EffectSound::kRainAmbience;
    sound.mNumber = on ? 1 : 0;
    KeepEffectSound(sound);
}

void OruSoundMgr::SetRainLevel(int32_t level) {
    EffectSound sound;
    sound.mKind = EffectSound::kRainLevel;
    sound.mNumber = level;
    KeepEffectSound(sound);
}

void OruSoundMgr::PlayEffectTypeSound(int32_t effectType, float delay, float lifetime, const KvVector3& point,
                                      uint16_t roomId) {
    EffectSound sound;
    sound.mKind = EffectSound::kEffectType;
    sound.mNumber = effectType;
    sound.mPoint = point;
    sound.mRoomId = roomId;
    sound.mValues[0] = delay;
    sound.mValues[1] = lifetime;
    KeepEffectSound(sound);
}
