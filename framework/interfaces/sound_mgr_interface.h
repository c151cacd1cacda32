#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "framework/interfaces/effect_params.h"

class KvSimController;

// A playing 3D sound as the simulation turns it up, down, on and off.
class IOruSoundObject {
public:
    virtual KvEffectParams& GetEffectParams() = 0;
    // True switches the sound off.
    virtual void SwitchOff(bool off) = 0;
    virtual void ApplyGain(float gain, float second) = 0;
    virtual void SetLooping(bool looping) { (void)looping; }
    // How far the sound must move before its new position is passed on.
    virtual void SetUpdateThreshold(float distance) { (void)distance; }
    // Playback rate in Hz, for sounds whose pitch follows what makes them.
    virtual void SetFrequency(int32_t hertz) { (void)hertz; }
    // 0 silent to 1 full.
    virtual void SetVolume(float volume) { (void)volume; }
    // The sound plays where the controller is, for as long as it follows it.
    virtual void FollowOwner(const KvSimController* owner) { GetEffectParams().mOwner = owner; }
    // Plays the file at the point of the room, `loops` -1 without end and 0 once; `value` is the
    // caller's sound-string value.
    virtual void PlayFile(const char* fileName, const KvVector3& point, uint16_t roomId, int32_t loops,
                          float value) {
        (void)fileName, (void)point, (void)roomId, (void)loops, (void)value;
    }
    virtual void Stop() {}
    // From PlayFile until the sound ends or is stopped.
    virtual bool IsPlaying() const { return false; }
    virtual void MoveTo(const KvVector3& point, uint16_t roomId) {
        GetEffectParams().mSourcePosition = point;
        GetEffectParams().mSourceRoomId = roomId;
    }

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

// What lower layers ask of the sound manager: the music and the sound lists, where its listener
// is and when occlusion must be worked out again.
class IOruSoundMgr {
public:
    // With fade the music dies away, else it is dropped at once.
    virtual void StopMusic(bool fade) = 0;
    // Stops the music and what is playing; with destroy every sound object goes too.
    virtual void ResetSounds(bool destroy) = 0;
    // The data manager's count of sound-volume entries, which sizes the device's table of them.
    virtual void SetSoundVolumeCount(uint32_t count) = 0;
    virtual void StartMenuMusic() = 0;
    // True while the listener follows a free camera instead of the soldier.
    virtual bool IsListenerDetached() const = 0;
    virtual KvVector3 GetListenerPosition() const = 0;
    // Portals changed (a door moved): every 3D sound's occlusion is stale.
    virtual void RefreshSoundOcclusion() = 0;
    // Rain falls on the roof of a building at this point, of this material.
    virtual void AddRoofPoint(const KvVector3& position, uint32_t material) = 0;
    // Plays the file once, without position, at a volume of 0 to 1.
    virtual void PlaySound2D(const char* fileName, float volume) { (void)fileName, (void)volume; }
    // Plays the file once at a point of the room (kSoundRoomNotLookedUp for none), after the delay
    // in seconds.
    virtual void PlaySoundAt(const char* fileName, const KvVector3& position, uint16_t roomId, float delay) {
        (void)fileName, (void)position, (void)roomId, (void)delay;
    }
    // Sound object kinds.
    static constexpr int32_t kSound3D = 0;
    // A new sound object of the kind, given back with ReleaseSoundObject; null when sound is off.
    virtual IOruSoundObject* CreateSoundObject(int32_t kind) {
        (void)kind;
        return nullptr;
    }
    // Gives back a sound object the caller created; null is ignored.
    virtual void ReleaseSoundObject(IOruSoundObject* sound) { (void)sound; }
    // The player's soldier died: the sting plays once.
    virtual void PlayDeathSting() {}

    // ---- what the effects play ----
    // A bullet striking a surface of the material at a world point.
    virtual void PlayImpactSound(uint32_t material, const KvVector3& point, float value, float volume) {
        (void)material, (void)point, (void)value, (void)volume;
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
    virtual void PlayEffectTypeSound(int32_t effectType, float delay, float lifetime, const KvVector3& point,
                                     uint16_t roomId) {
        (void)effectType, (void)delay, (void)lifetime, (void)point, (void)roomId;
    }

protected:
    ~IOruSoundMgr() = default;
};

// Until a sound manager is wired: the listener sits with the soldier and nothing plays.
class OruDefaultSoundMgr : public IOruSoundMgr {
public:
    static OruDefaultSoundMgr& Instance();

    void StopMusic(bool) override {}
    void ResetSounds(bool) override {}
    void SetSoundVolumeCount(uint32_t) override {}
    void StartMenuMusic() override {}
    bool IsListenerDetached() const override { return false; }
    KvVector3 GetListenerPosition() const override { return KvVector3(); }
    void RefreshSoundOcclusion() override {}
    void AddRoofPoint(const KvVector3&, uint32_t) override {}
};

// Never null: the default until the composition root wires the sound manager.
extern IOruSoundMgr* gIOruSoundMgr;
