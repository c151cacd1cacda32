#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "framework/interfaces/effect_params.h"

class KvSimController;

// The game's handle on one sound: a file with its sound-volume entry, its parameters and one
// voice of the device. Every operation is silent by default, as it is without a sound manager.
class IOruSoundObject {
public:
    // `value` is the caller's own word for the sound and changes nothing here.
    virtual void Load(const char* fileName, float value) { (void)fileName, (void)value; }
    // Passed on once the sound moved its move threshold, or at once while it plays.
    virtual void SetPosition(const KvVector3& position, uint16_t roomId) {
        GetParams().mSourcePosition = position;
        GetParams().mSourceRoomId = roomId;
    }
    virtual KvVector3 GetPosition() { return GetParams().mSourcePosition; }
    // Seconds, 0 until a file with a sound-volume entry is loaded.
    virtual float GetLength() const { return 0.0f; }
    virtual void SetVelocity(const KvVector3& velocity) { (void)velocity; }
    // 0 to 1; with `alsoBase` the scale that fades return to as well.
    virtual void SetScale(float scale, bool alsoBase) { (void)scale, (void)alsoBase; }
    // Playback rate in Hz, 0 for the file's own; without force a playing voice keeps its rate.
    virtual void SetFrequency(int32_t hertz, bool force = false) { (void)hertz, (void)force; }
    virtual void PlayAt(const KvVector3& position, uint16_t roomId, int32_t a, int32_t loops, float delay) {
        SetPosition(position, roomId);
        Play(a, loops, delay);
    }
    // `loops` -1 without end, else once; after `delay` seconds of Update.
    virtual void Play(int32_t a, int32_t loops, float delay) { (void)a, (void)loops, (void)delay; }
    // With `resetLoops` a sound looping without end stops for good.
    virtual void Stop(bool resetLoops = false) { (void)resetLoops; }
    virtual bool IsFinished() const { return true; }
    virtual bool IsPlaying() const { return false; }
    // Suspended out of range or too faint to hear.
    virtual bool IsSilenced() const { return false; }
    virtual bool IsActive() const { return false; }
    virtual bool Is3DObject() const { return false; }
    virtual bool IsEffect3D() const { return false; }
    // The sound plays nothing any more.
    virtual void ReleaseEffect() {}
    virtual void ApplyVolume() {}
    // Hands the sound to the simulation's propagation once it is loaded and placed.
    virtual void Register() {}
    // Plays again and again, waiting between the bounds (seconds) and never less than 4 s.
    virtual void SetTimer(float minimum, float maximum) { (void)minimum, (void)maximum; }
    virtual void Update(float elapsed) { (void)elapsed; }
    // While held, the sound plays once each time it is triggered and is idle.
    virtual void SetHold(bool hold) { (void)hold; }
    virtual void SetTrigger(bool trigger) { (void)trigger; }
    virtual bool GetTrigger() const { return false; }
    // A flat sound stops itself after the seconds.
    virtual void SetAutoStop(float seconds) { (void)seconds; }
    virtual bool IsAutoStopArmed() const { return false; }
    virtual void FadeIn(float seconds) { (void)seconds; }
    virtual void FadeOut(float seconds) { (void)seconds; }
    virtual bool IsFadingIn() const { return false; }
    virtual bool IsFadingOut() const { return false; }
    // A voice line of the speaker, heard at the voice volume.
    virtual void SetVoice(bool voiceLine, int32_t speaker) { (void)voiceLine, (void)speaker; }
    // The scale is the output volume as it stands, whatever the category and gains say.
    virtual void SetFixedScale(float scale) { (void)scale; }
    virtual void SetParamsFlag(uint8_t flag) { GetParams().mFlag = flag; }
    // The propagation takes the sound for a noise the soldiers hear.
    virtual void SetNoiseFlag() {}
    // Placed at once, whatever the move threshold.
    virtual void ForcePosition(const KvVector3& position, uint16_t roomId) { SetPosition(position, roomId); }
    virtual void UpdateVolume() {}
    virtual KvEffectParams& GetParams() = 0;
    // The propagation's word: true while the sound is out of range.
    virtual void SetSuspended(bool suspended) = 0;
    virtual void SetRegistered(bool registered) { (void)registered; }
    virtual bool IsRegistered() const { return false; }
    // The propagation's two gains, each 0 to 1; the sound is heard at their sum.
    virtual void SetGains(float a, float b) = 0;
    virtual void RefreshVolume(float a, float b) { (void)a, (void)b; }
    virtual const char* GetName() const { return ""; }
    virtual void SetSource(uint32_t value) { GetParams().mValue = value; }
    // How far the sound must move before its new position is passed on.
    virtual void SetMoveThreshold(float distance) { (void)distance; }
    // Until stopped, or once.
    virtual void SetLooping(bool looping) { (void)looping; }
    // 0 silent to 1 full: the scale and the base scale.
    virtual void SetVolume(float volume) { SetScale(volume, true); }

    // The sound plays where the controller is, for as long as it follows it.
    void FollowOwner(const KvSimController* owner) { GetParams().mOwner = owner; }
    // Plays the file at the point of the room, `loops` -1 without end and 0 once; `value` is the
    // caller's sound-string value.
    void PlayFile(const char* fileName, const KvVector3& point, uint16_t roomId, int32_t loops, float value) {
        Load(fileName, value);
        SetPosition(point, roomId);
        Play(1, loops, 0.0f);
    }
    void MoveTo(const KvVector3& point, uint16_t roomId) { SetPosition(point, roomId); }

protected:
    ~IOruSoundObject() = default;
};

// Where the listener is, for the sound manager's room environments: outdoors, or inside a
// building with its openings and roof.
struct KvListenerEnvironment {
    KvVector3 mPosition;
    uint8_t mOutdoor = 0;
    // Outdoors only: what the observed soldier says of his surroundings.
    uint32_t mOutdoorEnvironment = 0;
    uint8_t mFlagA = 0;
    uint8_t mFlagB = 0;
    uint8_t mSeveralLevels = 0;
    // A counted opening, open or not, has an outdoor room on one side.
    uint8_t mOutdoorSide = 0;
    int32_t mRoomOpenings = 0;
    int32_t mOpenOpenings = 0;
    int32_t mOpenEntrances = 0;
    // To the centre of the nearest open opening; the largest float when none is open.
    float mNearestOpenSquared = 3.4028235e38f;
    uint32_t mRoofMaterial = 0;
};

// What lower layers ask of the sound manager: sound objects and one-shot sounds, the category
// volumes, the device, the music and the listener. Every operation is silent by default.
class IOruSoundMgr {
public:
    // Sound categories, each with its switch and volume; the master scales the others.
    static constexpr int32_t kCategoryEffects = 0;
    static constexpr int32_t kCategoryMusic = 1;
    static constexpr int32_t kCategoryVoice = 2;
    static constexpr int32_t kCategoryMaster = 3;

    // Plays the file once, without position, at a volume of 0 to 1; null when nothing plays.
    virtual IOruSoundObject* PlaySound2D(const char* fileName, float volume) {
        (void)fileName, (void)volume;
        return nullptr;
    }
    // Speech over the music: `stopMusic` ends the music, else it is ducked until the speech
    // ends; `newMusicAfter` then starts load music instead of bringing the ducked music back.
    virtual void PlaySpeech(const char* fileName, bool stopMusic, bool newMusicAfter) {
        (void)fileName, (void)stopMusic, (void)newMusicAfter;
    }
    virtual void EndSpeech() {}
    virtual bool IsSpeechPlaying() const { return false; }
    // Streamed music, `loops` times more (-1: for ever); the music that plays already goes on,
    // other music crossfades with `fadeIn`.
    virtual void PlayMusic(const char* fileName, int32_t loops, bool fadeIn) {
        (void)fileName, (void)loops, (void)fadeIn;
    }
    // With fade the music dies away, else it is dropped at once.
    virtual void StopMusic(bool fade) { (void)fade; }
    // Between missions: the music, the listener and the mission's sounds go; with
    // `dropVoiceSounds` the one-shot sounds too.
    virtual void ResetMission(bool dropVoiceSounds) { (void)dropVoiceSounds; }
    // Every sound the propagation carries works out its path again (a door moved).
    virtual void RepropagateSounds() {}
    // A new sound object, placed (`effect3D`) or flat, given back with ReleaseSound; null when
    // sound is off.
    virtual IOruSoundObject* CreateSound3D(bool effect3D) {
        (void)effect3D;
        return nullptr;
    }
    virtual IOruSoundObject* CreateSound2D(bool effect3D) {
        (void)effect3D;
        return nullptr;
    }
    // Gives back a sound object the caller created; null is ignored.
    virtual void ReleaseSound(IOruSoundObject* sound) { (void)sound; }
    // Plays the file once at a point of the room, at a volume of 0 to 1.
    virtual IOruSoundObject* PlaySoundAt(const char* fileName, const KvVector3& position, float volume,
                                         uint32_t roomId) {
        (void)fileName, (void)position, (void)volume, (void)roomId;
        return nullptr;
    }
    // Plays the file once at a point of the room (kSoundRoomNotLookedUp for none), after the delay
    // in seconds; a marked one is a noise the soldiers hear.
    virtual IOruSoundObject* PlaySoundAtDelayed(const char* fileName, const KvVector3& position,
                                                uint32_t roomId, float delay, bool mark = false) {
        (void)fileName, (void)position, (void)roomId, (void)delay, (void)mark;
        return nullptr;
    }
    // The player's soldier died: the death music plays once.
    virtual void PlayDeathMusic() {}
    // Rain falls on a surface of this material at the point.
    virtual void AddRainSurface(const KvVector3& point, int32_t material) { (void)point, (void)material; }
    // The category's volume times the master's, 0 while the category is off.
    virtual float GetCategoryVolume(int32_t category) const {
        (void)category;
        return 0.0f;
    }
    // On only with a device and the master switch on.
    virtual bool IsCategoryEnabled(int32_t category) const {
        (void)category;
        return false;
    }
    // Enabled and not paused.
    virtual bool IsCategoryAudible(int32_t category) const {
        (void)category;
        return false;
    }
    // Parks the listener and silences the mission's ambient sounds, or brings them back.
    virtual void SuspendWorld(bool on) { (void)on; }
    // (-1000, -1000, -1000) until the camera first places it.
    virtual KvVector3 GetListenerPosition() const { return KvVector3(-1000.0f, -1000.0f, -1000.0f); }
    // True while the listener follows a free camera instead of the soldier.
    virtual bool IsListenerDetached() const { return false; }
    virtual void SetEnvironment(int32_t environment) { (void)environment; }
    // The device's sample table takes the data manager's count of sound-volume entries again.
    virtual void ResetSampleCount() {}
    // One of the menu or the loading screens' pieces, looping; with music off only remembered.
    virtual void PlayMenuMusic() {}
    virtual void PlayLoadMusic() {}
    // The sound options' samples: each category's sound at the volumes being chosen, until the
    // options take their own volumes again at the end.
    virtual void BeginPreview() {}
    virtual void EndPreview() {}
    virtual void PreviewCategory(int32_t category, float volume, float masterVolume) {
        (void)category, (void)volume, (void)masterVolume;
    }
    virtual void CreateDevice() {}
    // With `disable` sound stays off for the rest of the run.
    virtual void ReleaseDevice(bool disable) { (void)disable; }
    virtual bool IsDeviceActive() const { return false; }

    // ---- what the effects play ----
    // A bullet striking a surface of the material at a world point of the room, after the delay
    // in seconds.
    virtual void PlayBulletImpact(int32_t material, const KvVector3& point, uint32_t roomId, float delay) {
        (void)material, (void)point, (void)roomId, (void)delay;
    }
    // The sound of the id at a point of the room (kSoundRoomNotLookedUp: no room).
    virtual void PlaySoundId(int32_t soundId, const KvVector3& point, uint16_t roomId) {
        (void)soundId, (void)point, (void)roomId;
    }
    // The file once at a point of the room, at a volume of 0 to 1; `value` is 0 from the effects.
    virtual void PlayOneShot(const char* fileName, const KvVector3& point, uint16_t roomId, float volume,
                             int32_t value) {
        (void)fileName, (void)point, (void)roomId, (void)volume, (void)value;
    }
    // A pane of the size breaking: the small, medium or large sound, one of three at random.
    virtual void PlayGlassBreak(const KvVector3& point, uint16_t roomId, float size) {
        (void)point, (void)roomId, (void)size;
    }
    virtual void SetRainAmbience(bool on) { (void)on; }
    // 0 silent, 1 to 3 ever louder.
    virtual void SetRainLevel(int32_t level) { (void)level; }
    // The sound that belongs to the effect type, at a point, after the delay and for the
    // lifetime (both in seconds).
    virtual void PlayEffectSound(int32_t effectType, float delay, float lifetime, const KvVector3& point,
                                 uint32_t roomId) {
        (void)effectType, (void)delay, (void)lifetime, (void)point, (void)roomId;
    }

protected:
    ~IOruSoundMgr() = default;
};

// Until a sound manager is wired: nothing plays and the listener is not placed.
class OruDefaultSoundMgr : public IOruSoundMgr {
public:
    static OruDefaultSoundMgr& Instance();
};

// Never null: the default until the composition root wires the sound manager.
extern IOruSoundMgr* gIOruSoundMgr;
