#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/vector.h"

class KvMediaPlayer;
class KvMusic;
class KvSndEffect;
class KvSndSample;
class PlatAudioDevice;
class PlatAudioReverb;

// The room environment the listener is in; the device layer reads only its number, -1 for none.
struct KvSoundEnvironment {
    int32_t mEnvironment = -1;
};

// The device-level sound manager: the output device with its listener and room reverberation,
// and the table of loaded sound files by sample slot. Coordinates are the engine's.
class KvSoundMgr {
public:
    virtual ~KvSoundMgr() = default;

    virtual bool Initialize(int32_t sampleCount) = 0;
    virtual void Shutdown() = 0;
    // Sends the listener set since the last call, and every 5 s of real time lets the samples
    // give back what no voice plays.
    virtual void CommitDeferredSettings() = 0;
    virtual bool IsCreated() const = 0;
    // Kept until the next CommitDeferredSettings.
    virtual int32_t SetListener(const KvVector3& position, const KvVector3& front, const KvVector3& top) = 0;
    virtual KvSoundEnvironment* GetEnvironment() = 0;
    virtual void SetEnvironment(int32_t environment, uint8_t unused) = 0;
    // A new effect (placed in the room or flat) or music track playing this manager's samples;
    // the caller owns it.
    virtual std::unique_ptr<KvSndEffect> CreateEffect(bool is3D) = 0;
    virtual std::unique_ptr<KvMusic> CreateMusic() = 0;
    // Every slot becomes empty and its sample is destroyed.
    virtual void ReleaseAll(bool destroy) = 0;
    virtual void ReleaseIdleBuffers() = 0;
    // The slot's sample, loaded from `name` on the first call that names one; null for a slot
    // outside the table.
    virtual KvSndSample* LoadSample(int32_t slot, const char* name, bool stream) = 0;
    virtual void SetSampleCount(int32_t count) = 0;
    virtual bool CreateDevice(bool useEax, bool alternateCache, bool software) = 0;
    virtual void ReleaseDevice() = 0;
};

// The one sound device manager of the process, on OpenAL Soft with its room effects.
class KvSoundMgrPC : public KvSoundMgr {
public:
    // Environments 26 and up name no standard preset.
    static constexpr int32_t kStandardEnvironments = 26;
    static constexpr float kIdleCollectionPeriod = 5.0f;

    static KvSoundMgrPC& Instance();

    KvSoundMgrPC();
    ~KvSoundMgrPC() override;
    KvSoundMgrPC(const KvSoundMgrPC&) = delete;
    KvSoundMgrPC& operator=(const KvSoundMgrPC&) = delete;

    // Devices created from now on mix into memory at `rate` instead of playing (0: the sound
    // card again): what the tests hear.
    void UseLoopbackDevice(int32_t rate) { mLoopbackRate = rate; }

    bool Initialize(int32_t sampleCount) override;
    void Shutdown() override;
    void CommitDeferredSettings() override;
    bool IsCreated() const override { return mCreated; }
    int32_t SetListener(const KvVector3& position, const KvVector3& front, const KvVector3& top) override;
    KvSoundEnvironment* GetEnvironment() override { return &mEnvironment; }
    void SetEnvironment(int32_t environment, uint8_t unused) override;
    std::unique_ptr<KvSndEffect> CreateEffect(bool is3D) override;
    std::unique_ptr<KvMusic> CreateMusic() override;
    void ReleaseAll(bool destroy) override;
    void ReleaseIdleBuffers() override;
    KvSndSample* LoadSample(int32_t slot, const char* name, bool stream) override;
    void SetSampleCount(int32_t count) override;
    bool CreateDevice(bool useEax, bool alternateCache, bool software) override;
    void ReleaseDevice() override;

    // Null until a device is created.
    PlatAudioDevice* GetDevice() const { return mDevice.get(); }
    // Null unless the device plays room environments.
    PlatAudioReverb* GetReverb() const { return mReverb.get(); }
    bool IsEaxAvailable() const { return mReverb != nullptr; }
    bool IsSoftware() const { return mSoftware; }
    bool IsAlternateCache() const { return mAlternateCache; }
    bool IsShutDown() const { return mShutDown; }
    int32_t GetSampleCount() const { return static_cast<int32_t>(mSamples.size()); }

    // The effects and tracks alive on this manager: told when its samples go, and the effects
    // at every listener commit.
    void AddEffect(KvSndEffect* effect);
    void RemoveEffect(KvSndEffect* effect);
    void AddMusic(KvMusic* music);
    void RemoveMusic(KvMusic* music);
    // Movie players whose sound plays on this manager's device, told when it goes.
    void AddPlayer(KvMediaPlayer* player);
    void RemovePlayer(KvMediaPlayer* player);

private:
    bool OpenDevice();
    void DetectEax(bool useEax);

    std::unique_ptr<PlatAudioDevice> mDevice;
    std::unique_ptr<PlatAudioReverb> mReverb;
    KvSoundEnvironment mEnvironment;
    bool mCreated = false;
    bool mDeviceFound = false;
    bool mShutDown = false;
    bool mAlternateCache = false;
    bool mSoftware = false;
    std::vector<std::unique_ptr<KvSndSample>> mSamples;
    std::vector<KvSndEffect*> mEffects;
    std::vector<KvMusic*> mTracks;
    std::vector<KvMediaPlayer*> mPlayers;
    float mLastCollection = 0.0f;
    int32_t mLoopbackRate = 0;
};
