#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/random.h"
#include "foundation/strings/string.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/audio_mgr.h"
#include "sound/device/sound_mgr_pc.h"
#include "sound/line_sound_group.h"
#include "sound/music_tracks.h"
#include "sound/rain_ambience.h"
#include "sound/random_ambience.h"
#include "sound/sound_object.h"
#include "sound/sound_zones.h"
#include "sound/voice_banks.h"
#include "sound/wind_zone_set.h"

class KvGameMessage;
class KvMusic;
class KvSndEffect;
class SetupFile;
class SetupFileSoundEntry;

// The sound switches and volumes of the options, by category, and how the device is made.
struct OruSoundSettings {
    static constexpr int32_t kCategories = 4;
    bool mSwitch[kCategories] = {true, true, true, true};
    float mVolume[kCategories] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool mAlternateCache = false;
    bool mUseEax = true;
    bool mSoftware = false;
};

// The game's sound manager. It makes and releases the sound device as the options and the
// screens ask, owns every sound object the game starts in three lists (placed sounds, one-shot
// sounds, the mission's ambient sounds), updates them each frame, moves the listener with the
// camera, and plays the sounds that messages ask for.
class OruSoundMgr : public KvAudioMgr, public IOruSoundMgr {
public:
    static constexpr uint16_t kClassId = 36;
    // The listener follows every frame; what depends on where it is, only after this much.
    static constexpr float kListenerFollowUpDistance = 0.5f;
    // The room environment of a world without rooms.
    static constexpr int32_t kPlainEnvironment = 19;
    static constexpr int32_t kEnvironmentRecords = 23;

    OruSoundMgr();
    ~OruSoundMgr() override;

    const char* GetClassName() const override { return "Sound"; }
    uint16_t GetClassId() const override { return kClassId; }

    // The UI manager's call: no window of its own and the game's own frame time.
    int32_t Initialize() override { return Initialize(nullptr, false); }
    // The device from the options (their defaults without any), then the framework steps. With
    // the start flag the frame time is the manager's own stopwatch.
    int32_t Initialize(void* window, bool startFlag);
    int32_t RegisterHandlers() override;
    void Update() override;
    // The frame's step with `elapsed` seconds.
    void Step(float elapsed);
    // Stops every sound: the one-shots go, the rest wait for Resume.
    void Pause() override;
    // Endless loops start again; the rest stay silent.
    void Resume() override;
    void Reset(uint8_t flag) override { ResetMission(flag != 0); }
    void Terminate() override;
    void Shutdown();

    // With true, sound stays off for the rest of the run (a dedicated server), the device closed.
    void SetSoundDisabled(bool disabled);
    bool IsSoundDisabled() const { return mDeviceDisabled; }

    IOruSoundObject* PlaySound2D(const char* fileName, float volume) override;
    void PlaySpeech(const char* fileName, bool stopMusic, bool newMusicAfter) override {
        mTracks.PlaySpeech(fileName, stopMusic, newMusicAfter);
    }
    void EndSpeech() override { mTracks.EndSpeech(); }
    bool IsSpeechPlaying() const override { return mTracks.IsSpeechPlaying(); }
    void PlayMusic(const char* fileName, int32_t loops, bool fadeIn) override {
        mTracks.PlayMusic(fileName, loops, fadeIn);
    }
    void StopMusic(bool fade) override { mTracks.StopMusic(fade); }
    void PlayMenuMusic() override { mTracks.PlayMenuMusic(); }
    void PlayLoadMusic() override { mTracks.PlayLoadMusic(); }
    const OruMusicTracks& GetTracks() const { return mTracks; }
    void BeginPreview() override;
    void EndPreview() override;
    void PreviewCategory(int32_t category, float volume, float masterVolume) override;
    OruSoundObject* GetPreviewSound() const { return mPreviewSound.get(); }
    // The sound options as the game state holds them, taken again after a preview.
    void ApplySoundOptions();
    // Volumes below 0.1 are taken as 0.1; a switch that changed stops or starts what it governs.
    void ApplySoundSettings(const OruSoundSettings& settings);
    void ResetMission(bool dropVoiceSounds) override;
    void RepropagateSounds() override;
    IOruSoundObject* CreateSound3D(bool effect3D) override;
    IOruSoundObject* CreateSound2D(bool effect3D) override;
    void ReleaseSound(IOruSoundObject* sound) override;
    IOruSoundObject* PlaySoundAt(const char* fileName, const KvVector3& position, float volume,
                                 uint32_t roomId) override;
    IOruSoundObject* PlaySoundAtDelayed(const char* fileName, const KvVector3& position, uint32_t roomId,
                                        float delay, bool mark = false) override;
    void PlayDeathMusic() override { mTracks.PlayDeathMusic(); }
    // A dripping point of the rain ambience.
    void AddRainSurface(const KvVector3& point, int32_t material) override {
        mRain.AddPointByMaterial(point, material);
        ++mRainSurfaceCount;
    }
    int32_t GetRainSurfaceCount() const { return mRainSurfaceCount; }
    float GetCategoryVolume(int32_t category) const override;
    bool IsCategoryEnabled(int32_t category) const override {
        return category >= 0 && category < OruSoundSettings::kCategories && mDeviceActive &&
               mSettings.mSwitch[IOruSoundMgr::kCategoryMaster] && mSettings.mSwitch[category];
    }
    bool IsCategoryAudible(int32_t category) const override {
        return !IsPaused() && IsCategoryEnabled(category);
    }
    // Null without a device.
    std::unique_ptr<KvSndEffect> CreateDeviceEffect(bool is3D);
    std::unique_ptr<KvMusic> CreateDeviceMusic();
    void SuspendWorld(bool on) override;
    bool IsWorldSuspended() const { return mWorldSuspended; }
    bool GetStartFlag() const { return mStartFlag; }
    KvVector3 GetListenerPosition() const override { return mListenerPosition; }
    // No environment record is ever filled: null for every index.
    const KvSoundEnvironment* GetEnvironmentRecord(int32_t index) const;
    void SetEnvironment(int32_t environment) override;
    int32_t GetEnvironment() const { return mEnvironment; }
    // Zones, rooms and sounds that stand in for the current mission's own.
    void SetEnvironmentData(const SetupFile* data) { mEnvironmentData = data; }
    // The current mission's setup data, or the stand-in; null without a mission.
    const SetupFile* GetMissionSetup() const;
    bool IsInForest() const { return mInForest; }
    void SetInForest(bool inForest) { mInForest = inForest; }
    bool IsLowAmbienceStarted() const { return mLowAmbienceStarted; }
    // The background of a mission, begun by its first listener move: the low loop, the placed
    // sounds, the zones, thunder and the rain's view of the listener.
    void StartLowAmbience();
    // The room environment for where the listener stands; the zone environments win over the
    // room's own. While a mission is played a forest zone tells the wind; `byPosition` (a world
    // brought back, or the start flag) chooses outside a mission too and leaves the forest be.
    void ChooseEnvironment(bool byPosition = false);
    // A "SoundList" record: a rain point, thunder, a random effect or a sound at its point.
    void AddMissionSound(const SetupFileSoundEntry* record);
    // A placed sound is found again by where it stands (within 1e-6); none found changes nothing.
    void RemoveMissionSound(const SetupFileSoundEntry* record);
    void MoveMissionSound(const KvVector3& from, const KvVector3& to);
    // The environment of the zone of the room that holds the point, or kNoZoneEnvironment.
    int32_t LookupZoneEnvironment(uint16_t room, const KvVector3& point) const;
    const OruSoundZones& GetSoundZones() const { return mSoundZones; }
    const WindZoneSet* GetWindZones() const { return mWindZones.get(); }
    WindZoneSet* GetWindZones() { return mWindZones.get(); }
    OruRainAmbience& GetRain() { return mRain; }
    const std::vector<std::unique_ptr<RandomAmbience>>& GetRandomAmbiences() const {
        return mRandomAmbiences;
    }
    const std::vector<std::unique_ptr<LineSoundGroup>>& GetLineSounds() const { return mLineSounds; }
    const KvListenerEnvironment& GetListenerSurroundings() const { return mListenerSurroundings; }
    // What the effects manager was last told the weather strength is.
    float GetWeatherStrength() const { return mWeatherStrength; }
    void ResetSampleCount() override;
    void CreateDevice() override;
    void ReleaseDevice(bool disable) override;
    bool IsDeviceActive() const override { return mDeviceActive; }
    bool IsMissionOver() const { return mMissionOver; }
    bool IsSoftware() const { return mSettings.mSoftware; }
    // The settings the options gave; the option screens change them here.
    OruSoundSettings& GetSettings() { return mSettings; }
    // Sound's own draws, so that sound never moves the game's random sequence.
    KvRandom& GetRandom() { return mRandom; }

    // The lists, for the managers that add to them and for tests.
    const std::vector<std::unique_ptr<OruSoundObject>>& Get3DSounds() const { return m3DSounds; }
    const std::vector<std::unique_ptr<OruSoundObject>>& Get2DSounds() const { return m2DSounds; }
    const std::vector<std::unique_ptr<OruSoundObject>>& GetAmbientSounds() const { return mAmbientSounds; }
    // The ambient list takes the object over.
    OruSoundObject* AddAmbientSound(std::unique_ptr<OruSoundObject> sound);
    OruSoundObject* GetScriptChannel() const { return mScriptChannel; }
    // Times the listener moved far enough for the environment and the propagation to follow.
    int32_t GetListenerFollowUps() const { return mListenerFollowUps; }

    void HandleCameraView(KvGameMessage* message);
    void HandleObservedObject(KvGameMessage* message);
    void HandleGameStateChanged(KvGameMessage* message) { (void)message; }
    void HandleMissionOver(KvGameMessage* message);
    void HandlePlaySound(KvGameMessage* message);

    // Message 431, a line to say: the speaker, the line (1000 on for the speaker's radio), the
    // delay, a value not looked at and the variant. Only the server or the speaker's owner may
    // ask; a line the speaker's bank lacks plays nothing.
    void HandleVoiceEvent(KvGameMessage* message);
    static constexpr int32_t kRadioLineBase = 1000;
    // The lines the soldiers were heard asking to say, the newest 32, oldest first: what the
    // game's talk was, whether or not sound is on to play it.
    struct VoiceLine {
        int32_t mSpeaker = -1;
        int32_t mLine = 0;
        bool mRadio = false;
        float mDelay = 0.0f;
        int32_t mVariant = 0;
    };
    static constexpr size_t kVoiceLinesKept = 32;
    const std::vector<VoiceLine>& GetVoiceLines() const { return mVoiceLines; }
    // Null until Initialize builds them, or when there was no memory for them.
    const VoiceBanks* GetVoiceBanks() const { return mVoiceBanks.get(); }
    // Once; the console's hush with them.
    void BuildVoiceBanks();
    // The shot messages: a whiz where a shot passes the player's soldier.
    void HandleShotSurfaceHit(KvGameMessage* message);
    void HandleShotPassing(KvGameMessage* message);
    // The whiz of a shot from the origin (the shooter's place without one) along the direction,
    // ending at the end point of the surface hit `ending` when given; null when the listener does
    // not hear it.
    IOruSoundObject* PlayFlyBy(int32_t shooterId, const KvVector3* origin, const KvVector3& direction,
                               const KvGameMessage* ending);

    // What the effects asked to play, oldest first; nothing plays it yet.
    struct EffectSound {
        enum Kind : uint8_t {
            kSoundId,
            kOneShot,
            kRainAmbience,
            kRainLevel,
        };
        Kind mKind = kSoundId;
        // The sound id, or the rain's on flag or level.
        int32_t mNumber = 0;
        KvString mFileName{""};
        KvVector3 mPoint;
        uint16_t mRoomId = kSoundRoomNotLookedUp;
        // The volume of a one-shot.
        float mValues[2] = {};
    };
    static constexpr size_t kEffectSoundsKept = 32;
    const std::vector<EffectSound>& GetEffectSounds() const { return mEffectSounds; }
    void PlayBulletImpact(int32_t material, const KvVector3& position, uint32_t roomId, float delay) override;
    void PlaySoundId(int32_t soundId, const KvVector3& point, uint16_t roomId) override;
    void PlayOneShot(const char* fileName, const KvVector3& point, uint16_t roomId, float volume,
                     int32_t value) override;
    void PlayGlassBreak(const KvVector3& point, uint16_t roomId, float size) override;
    void SetRainAmbience(bool on) override;
    void SetRainLevel(int32_t level) override;
    // A fire loops at the point until its duration ends it; an explosion plays once.
    void PlayEffectSound(int32_t effectType, float delay, float duration, const KvVector3& position,
                         uint32_t roomId) override;

private:
    using SoundList = std::vector<std::unique_ptr<OruSoundObject>>;

    // Null, and nothing added, when the object cannot be made.
    OruSoundObject* AddSound(SoundList& list, bool object3D, bool effect3D);
    void KeepEffectSound(const EffectSound& sound);
    float FrameTime();
    void DeleteAll(SoundList& list);
    // The mission's weather, placed sounds and lines, between missions.
    void DropMissionSounds();
    SoundList::iterator FindMissionSound(const KvVector3& at);
    const KvArray<SetupFileZoneEntry>* MissionZones() const;

    uint8_t mDeviceActive = 0;
    SoundList m3DSounds;
    SoundList m2DSounds;
    SoundList mAmbientSounds;
    KvVector3 mListenerPosition{-1000.0f, -1000.0f, -1000.0f};
    bool mLowAmbienceStarted = false;
    bool mDeviceDisabled = false;
    bool mWorldSuspended = false;
    bool mStartFlag = false;
    bool mMissionOver = false;
    bool mInForest = false;
    int32_t mEnvironment = -1;
    const SetupFile* mEnvironmentData = nullptr;
    OruSoundZones mSoundZones;
    std::unique_ptr<WindZoneSet> mWindZones;
    OruRainAmbience mRain{*this};
    std::vector<std::unique_ptr<RandomAmbience>> mRandomAmbiences;
    std::vector<std::unique_ptr<LineSoundGroup>> mLineSounds;
    float mWeatherStrength = 0.0f;
    OruSoundSettings mSettings;
    bool mSettingsRead = false;
    OruSoundObject* mScriptChannel = nullptr;
    KvListenerEnvironment mListenerSurroundings;
    // The stopwatch of the start flag: the millisecond counter at its last start.
    uint32_t mStopwatchMs = 0;
    int32_t mRainSurfaceCount = 0;
    int32_t mListenerFollowUps = 0;
    KvRandom mRandom;
    std::unique_ptr<VoiceBanks> mVoiceBanks;
    std::vector<VoiceLine> mVoiceLines;
    // Which of a surface's two plain impact sounds comes next.
    bool mImpactVariant = false;
    // The player's soldier as the frame's shot messages find him.
    struct ShotListener {
        bool mFresh = false;
        bool mFound = false;
        int32_t mId = -1;
        KvVector3 mAt;
        int32_t mRoom = -1;
    };
    ShotListener mShotListener;
    std::vector<EffectSound> mEffectSounds;
    std::unique_ptr<OruSoundObject> mPreviewSound;
    // Last: the tracks' device music goes before anything it was made from.
    OruMusicTracks mTracks{*this};
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruSoundMgr* gOruSoundMgr;
