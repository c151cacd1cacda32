#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "framework/interfaces/effect_params.h"
#include "sound/device/snd_voice.h"

class KvSndSample;
class KvSoundMgrPC;
struct PlatAudioVec;

// The device-level handle through which the game plays one sound: a file in a sample slot, one
// voice at a time borrowed from the slot's sample, and the sound's parameters, which reach the
// voice when it plays.
class IKvSndEffect {
public:
    virtual ~IKvSndEffect() = default;

    // Nothing while a sample is held.
    virtual void Load(int32_t slot, const char* name, bool stream) = 0;
    // Taken whole; nothing reaches the voice before the next Play.
    virtual void SetParams(const KvEffectParams& params) = 0;
    // -1 loops until stopped; any other count plays once.
    virtual void Play(int32_t loops) = 0;
    virtual void Stop() = 0;
    virtual void Unload() = 0;
    // Linear, 0 to 1, through the volume law.
    virtual void SetVolume(float volume) = 0;
    virtual void SetPosition(const KvVector3& position) = 0;
    // Kept only: the mixer is given no motion.
    virtual void SetVelocity(const KvVector3& velocity) = 0;
    // In hertz, 0 for the file's own rate. A playing voice keeps its rate until the next Play
    // unless forced.
    virtual void SetFrequency(uint32_t hertz, bool force) = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsLoaded() const = 0;
    // Null when no file was named.
    virtual const char* GetName() const = 0;
    // Stops the voice and gives it back to the sample; the file stays loaded.
    virtual void ReleaseVoice() = 0;
};

class KvSndEffect final : public IKvSndEffect {
public:
    // Made by the device manager, whose samples it plays; software mixing places nothing.
    KvSndEffect(KvSoundMgrPC* manager, bool is3D, bool software);
    ~KvSndEffect() override;
    KvSndEffect(const KvSndEffect&) = delete;
    KvSndEffect& operator=(const KvSndEffect&) = delete;

    void Load(int32_t slot, const char* name, bool stream) override;
    void SetParams(const KvEffectParams& params) override;
    void Play(int32_t loops) override;
    void Stop() override;
    void Unload() override;
    void SetVolume(float volume) override;
    void SetPosition(const KvVector3& position) override;
    void SetVelocity(const KvVector3& velocity) override;
    void SetFrequency(uint32_t hertz, bool force) override;
    bool IsPlaying() const override;
    bool IsLoaded() const override { return mSample != nullptr; }
    const char* GetName() const override { return mName.Chars(); }
    void ReleaseVoice() override;
    // The voice is not attenuated up to the minimum and no further beyond the maximum, and is
    // silent while farther from the listener than the maximum.
    void SetDistances(float minimum, float maximum);

    // The manager's listener commit: what was deferred reaches the voice, which falls silent
    // beyond its maximum distance from where the listener now is.
    void CommitPlacement(const PlatAudioVec& listener);
    // The manager destroys the samples: the voice and the sample are forgotten unasked, the file's
    // name and slot kept for the next Play to load again.
    void ForgetSample();
    // The manager goes first: the effect plays nothing from now on.
    void ForgetManager();

    const KvEffectParams& GetParams() const { return mParams; }
    const KvSndVoice& GetVoice() const { return mVoice; }
    KvSndSample* GetSample() const { return mSample; }
    int32_t GetSlot() const { return mSlot; }
    bool Is3D() const { return mIs3D; }
    bool IsMuted() const { return mMuted; }

private:
    bool IsPlaced() const { return mIs3D && !mSoftware && mVoice.mPlaced && mVoice.mBuffer; }
    int32_t Download();
    void ApplyParams();
    // Sends position and distances now.
    void SendPlacement();
    void UpdateMute(const PlatAudioVec& listener);
    int32_t SendGain();
    int32_t SendFrequency();

    KvSoundMgrPC* mManager;
    KvEffectParams mParams;
    bool mIs3D;
    bool mApplied = false;
    bool mSoftware;
    // The one entry: the slot, the voice lent, the sample and the file's name.
    int32_t mSlot = -1;
    KvSndVoice mVoice;
    KvSndSample* mSample = nullptr;
    KvString mName;
    bool mPlacementPending = false;
    bool mMuted = false;
};
