#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/strings/string.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/audio_mgr.h"
#include "sound/sound_object.h"

class KvGameMessage;
class KvSndEffect;

// The sound manager: positional sound, voices and music. For now it opens the sound device from
// the sound options, commits the device's listener once a frame and releases the device at
// shut-down, and plays nothing: it remembers whether sound was turned off, what the music was
// last told, the device's count of sound-volume entries and the listener; the sound subsystem
// grows it here.
class OruSoundMgr : public KvAudioMgr, public IOruSoundMgr {
public:
    static constexpr uint16_t kClassId = 36;

    OruSoundMgr();
    ~OruSoundMgr() override;

    // With true, sound stays off for the rest of the run (a dedicated server), the device closed.
    void SetSoundDisabled(bool disabled);
    bool IsSoundDisabled() const { return mSoundDisabled; }
    const char* GetClassName() const override { return "Sound"; }
    uint16_t GetClassId() const override { return kClassId; }

    // A sound to play (398): the last one asked is kept, not played yet, its name ending in
    // ".wav"; a spoken line takes the one speech voice over from the line before it.
    int32_t RegisterHandlers() override;
    // Opens the sound device, unless sound is off or the game serves without a player.
    int32_t Initialize() override;
    // The device's listener changes of the frame reach the mixer together.
    void Update() override;
    void HandlePlaySound(KvGameMessage* message);
    const KvString& GetLastSound() const { return mLastSound; }
    const KvString& GetSpeechVoiceSound() const { return mSpeechSound; }
    int32_t GetSoundsAsked() const { return mSoundsAsked; }

    // Plays the file once through a flat effect of the device, at the volume times its entry's;
    // a file without a sound-volume entry is logged and plays nothing.
    void PlaySound2D(const char* fileName, float volume) override;
    // Flat sounds still playing; each goes in the first Update after it ends.
    size_t GetFlatSoundCount() const { return mFlatSounds.size(); }

    void StopMusic(bool fade) override;
    void ResetSounds(bool destroy) override;
    // The device keeps one sample slot per entry.
    void SetSoundVolumeCount(uint32_t count) override;
    void StartMenuMusic() override { mMenuMusicWanted = true; }

    uint32_t GetSoundVolumeCount() const { return mSoundVolumeCount; }
    // The menu music was asked for and not stopped since; nothing plays it yet.
    bool IsMenuMusicWanted() const { return mMenuMusicWanted; }

    bool IsListenerDetached() const override { return mListenerDetached; }
    KvVector3 GetListenerPosition() const override { return mListenerPosition; }
    // Nothing plays yet, so a refresh is only counted.
    void RefreshSoundOcclusion() override { ++mOcclusionRefreshCount; }
    int32_t GetOcclusionRefreshCount() const { return mOcclusionRefreshCount; }
    // Nothing sounds rain yet, so a roof point is only counted.
    void AddRoofPoint(const KvVector3& position, uint32_t material) override {
        (void)position, (void)material;
        ++mRoofPointCount;
    }
    int32_t GetRoofPointCount() const { return mRoofPointCount; }
    // Any kind is a 3D sound for now; none while sound is off.
    IOruSoundObject* CreateSoundObject(int32_t kind) override;
    // Objects it did not make are ignored.
    void ReleaseSoundObject(IOruSoundObject* sound) override;
    int32_t GetSoundObjectCount() const { return static_cast<int32_t>(mSoundObjects.size()); }

    // Message 431, a line to say: the speaker, the line (1000 on marks chatter), the delay, the
    // addressee or voice byte and a random number. Only the server or the speaker's owner may
    // ask; a line outside the voice tables plays nothing.
    void HandleVoiceEvent(KvGameMessage* message);
    struct VoiceLine {
        int32_t mSpeaker = -1;
        int32_t mLine = 0;
        bool mChatter = false;
        float mDelay = 0.0f;
        int32_t mSubject = -1;
        int32_t mRandom = 0;
    };
    // Lines the voices would say, oldest first; nothing picks their recordings yet.
    static constexpr size_t kVoiceLinesKept = 32;
    const std::vector<VoiceLine>& GetVoiceLines() const { return mVoiceLines; }
    // The voice tables hold lines 0 to 44, chatter lines 1000 to 1044.
    static constexpr int32_t kHighestVoiceLine = 44;
    static constexpr int32_t kChatterLineBase = 1000;

    // What the effects asked to play, oldest first; nothing plays it yet.
    struct EffectSound {
        enum Kind : uint8_t {
            kImpact,
            kSoundId,
            kOneShot,
            kGlassBreak,
            kRainAmbience,
            kRainLevel,
            kEffectType
        };
        Kind mKind = kImpact;
        // The material, the sound id, the rain's on flag or level, or the effect type.
        int32_t mNumber = 0;
        KvString mFileName{""};
        KvVector3 mPoint;
        uint16_t mRoomId = kSoundRoomNotLookedUp;
        // The value and volume, the volume, the size, or the delay and lifetime.
        float mValues[2] = {};
    };
    static constexpr size_t kEffectSoundsKept = 32;
    const std::vector<EffectSound>& GetEffectSounds() const { return mEffectSounds; }
    void PlayImpactSound(uint32_t material, const KvVector3& point, float value, float volume) override;
    void PlaySoundId(int32_t soundId, const KvVector3& point, uint16_t roomId) override;
    void PlayOneShot(const char* fileName, const KvVector3& point, uint16_t roomId, float volume,
                     int32_t value) override;
    void PlayGlassBreak(const KvVector3& point, uint16_t roomId, float size) override;
    void SetRainAmbience(bool on) override;
    void SetRainLevel(int32_t level) override;
    void PlayEffectTypeSound(int32_t effectType, float delay, float lifetime, const KvVector3& point,
                             uint16_t roomId) override;

private:
    void KeepEffectSound(const EffectSound& sound);
    void ReleaseSoundDevice();

    bool mSoundDisabled = false;
    bool mOwnsDevice = false;
    KvString mLastSound{""};
    KvString mSpeechSound{""};
    int32_t mSoundsAsked = 0;
    bool mMenuMusicWanted = false;
    uint32_t mSoundVolumeCount = 0;
    bool mListenerDetached = false;
    KvVector3 mListenerPosition;
    int32_t mOcclusionRefreshCount = 0;
    int32_t mRoofPointCount = 0;
    std::vector<std::unique_ptr<OruSoundObject>> mSoundObjects;
    std::vector<std::unique_ptr<KvSndEffect>> mFlatSounds;
    std::vector<VoiceLine> mVoiceLines;
    std::vector<EffectSound> mEffectSounds;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruSoundMgr* gOruSoundMgr;
