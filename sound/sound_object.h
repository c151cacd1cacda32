#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"
#include "framework/interfaces/data_records.h"
#include "framework/interfaces/sound_mgr_interface.h"

class KvSndEffect;
class OruSoundMgr;

// One sound of the game: a file with its sound-volume entry, its parameters and one device
// effect. On top of the device it adds the category volumes, a scale with fades, delayed and
// repeated plays, a stop after a while, a hold-and-trigger mode, a cut-off below what can be
// heard (which stops looping sounds until they can be heard again), the simulation's propagation
// and the software attenuation.
class OruSoundObject : public IOruSoundObject {
public:
    // A looping sound that cannot be heard is stopped below this output volume (-80 dB).
    static constexpr float kAudibleVolume = 1.0f / 256.0f;
    // What a timer waits at least between two plays, in seconds.
    static constexpr float kShortestTimerInterval = 4.0f;
    // How long a voice is kept after a start before an ended sound gives it back.
    static constexpr uint32_t kVoiceKeptMs = 3000;

    // `object3D` puts the object in the manager's list of placed sounds, `effect3D` gives it a
    // placed voice; without a device the object plays nothing.
    OruSoundObject(OruSoundMgr& manager, bool object3D, bool effect3D);
    // Virtual: the mission's emitters derive from it.
    virtual ~OruSoundObject();
    OruSoundObject(const OruSoundObject&) = delete;
    OruSoundObject& operator=(const OruSoundObject&) = delete;

    void Load(const char* fileName, float value) override;
    void SetPosition(const KvVector3& position, uint16_t roomId) override;
    KvVector3 GetPosition() override { return mParams.mSourcePosition; }
    float GetLength() const override { return mInitialised ? mEntry.mLength : 0.0f; }
    void SetVelocity(const KvVector3& velocity) override;
    void SetScale(float scale, bool alsoBase) override;
    void SetFrequency(int32_t hertz, bool force = false) override;
    void Play(int32_t a, int32_t loops, float delay) override;
    void Stop(bool resetLoops = false) override;
    bool IsFinished() const override;
    bool IsPlaying() const override;
    bool IsSilenced() const override { return mSuspended || mInaudible; }
    bool IsActive() const override;
    bool Is3DObject() const override { return m3DObject; }
    bool IsEffect3D() const override { return m3DEffect; }
    void ReleaseEffect() override;
    void ApplyVolume() override;
    void Register() override;
    void SetTimer(float minimum, float maximum) override;
    void Update(float elapsed) override;
    void SetHold(bool hold) override;
    void SetTrigger(bool trigger) override { mTrigger = trigger; }
    bool GetTrigger() const override { return mTrigger; }
    void SetAutoStop(float seconds) override;
    bool IsAutoStopArmed() const override { return mAutoStopArmed; }
    void FadeIn(float seconds) override;
    void FadeOut(float seconds) override;
    bool IsFadingIn() const override { return mFadingIn; }
    bool IsFadingOut() const override { return mFadingOut; }
    void SetVoice(bool voiceLine, int32_t speaker) override {
        mVoiceLine = voiceLine;
        mSpeaker = speaker;
    }
    void SetFixedScale(float scale) override {
        mFixedScale = true;
        mScale = scale;
    }
    void SetNoiseFlag() override { mNoise = true; }
    void ForcePosition(const KvVector3& position, uint16_t roomId) override;
    void UpdateVolume() override;
    KvEffectParams& GetParams() override { return mParams; }
    void SetSuspended(bool suspended) override;
    void SetRegistered(bool registered) override { mRegistered = registered; }
    bool IsRegistered() const override { return mRegistered; }
    void SetGains(float a, float b) override;
    void RefreshVolume(float a, float b) override;
    const char* GetName() const override { return mName.Chars() ? mName.Chars() : ""; }
    void SetMoveThreshold(float distance) override { mMoveThreshold = distance; }
    void SetLooping(bool looping) override { mLoops = looping ? -1 : 0; }

    // For the manager's resume, and for tests.
    int32_t GetLoops() const { return mLoops; }
    bool IsInaudible() const { return mInaudible; }
    bool IsSuspended() const { return mSuspended; }
    float GetScale() const { return mScale; }
    // Null once released, or without a device.
    KvSndEffect* GetEffect() const { return mEffect.get(); }

protected:
    OruSoundMgr& Manager() const { return mManager; }
    bool EffectsEnabled() const;
    bool EffectPlaying() const;
    // An ended sound keeps its voice a while after its start, so a quick replay finds it ready.
    void ReleaseEndedVoice();

private:
    // The category the object is heard in.
    int32_t Category() const;
    // Output volume of a placed sound before its cut-off: its distance law in software mixing.
    float Attenuate(float volume) const;
    void FadeStep(float elapsed);
    // Stopped looping sounds start again from the beginning when they can be heard again.
    void RestartLoop();

    OruSoundMgr& mManager;
    bool mInitialised = false;
    // Guards Play against itself: the propagation it runs may call back into the object.
    bool mBusy = false;
    bool mDelayPending = false;
    std::unique_ptr<KvSndEffect> mEffect;
    KvEffectParams mParams;
    SoundVolEntry mEntry;
    KvVector3 mLastSent{-1000.0f, -1000.0f, -1000.0f};
    bool m3DObject;
    bool mPlayed = false;
    int32_t mLoops = 0;
    bool mVoiceLine = false;
    int32_t mSpeaker = -1;
    bool mFixedScale = false;
    bool mNoise = false;
    bool m3DEffect;
    bool mSuspended = false;
    bool mInaudible = false;
    bool mStopped = false;
    bool mRegistered = false;
    bool mPositionSet = false;
    float mMoveThreshold = 0.5f;
    float mScale = 1.0f;
    float mBaseScale = 1.0f;
    bool mTimer = false;
    float mMinInterval = 0.0f;
    float mMaxInterval = 0.0f;
    // Shared by the timer and the delayed play.
    float mCountdown = 0.0f;
    bool mHold = false;
    bool mTrigger = false;
    bool mAutoStopArmed = false;
    float mAutoStopCountdown = 0.0f;
    bool mFadingIn = false;
    bool mFadingOut = false;
    float mFadeDuration = 0.0f;
    float mFadeRemaining = 0.0f;
    KvString mName{""};
    uint32_t mStartMs = 0;
};
