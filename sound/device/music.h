#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "sound/device/snd_voice.h"

class KvSndSample;
class KvSoundMgrPC;

// The device-level player of one music track: a flat sound, streamed from its file unless an
// effect loaded the slot first, with a volume of its own.
class IKvMusic {
public:
    virtual ~IKvMusic() = default;

    // Nothing while a sample is held; the slot streams from now on unless it is loaded already.
    virtual void Load(int32_t slot, const char* name) = 0;
    // From the beginning, a playing track too; -1 loops until stopped. Nothing before Load.
    virtual void Play(int32_t loops) = 0;
    virtual void Stop() = 0;
    virtual void Unload() = 0;
    // Linear, 0 to 1; kept for the next Play when nothing plays yet.
    virtual void SetVolume(float volume) = 0;
    virtual bool IsPlaying() const = 0;
    // A sample is held and has lent the track its voice.
    virtual bool IsLoaded() const = 0;
};

class KvMusic final : public IKvMusic {
public:
    explicit KvMusic(KvSoundMgrPC* manager);
    ~KvMusic() override;
    KvMusic(const KvMusic&) = delete;
    KvMusic& operator=(const KvMusic&) = delete;

    void Load(int32_t slot, const char* name) override;
    void Play(int32_t loops) override;
    void Stop() override;
    void Unload() override;
    void SetVolume(float volume) override;
    bool IsPlaying() const override;
    bool IsLoaded() const override { return mSample && !mVoice.IsEmpty(); }

    // The manager destroys the samples: the voice and the sample are forgotten unasked.
    void ForgetSample();
    // The manager goes first: the track plays nothing from now on.
    void ForgetManager();

    float GetVolume() const { return mVolume; }
    const KvSndVoice& GetVoice() const { return mVoice; }
    KvSndSample* GetSample() const { return mSample; }

private:
    int32_t Download();
    int32_t ApplyVolume();

    KvSoundMgrPC* mManager;
    KvSndVoice mVoice;
    KvSndSample* mSample = nullptr;
    float mVolume = 1.0f;
    KvString mName;
    int32_t mSlot = -1;
};
