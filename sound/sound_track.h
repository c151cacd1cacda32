#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"

class KvMusic;
class OruSoundMgr;

// One streamed music or speech track of the sound manager, with the fade that brings it in or
// takes it away. Music is always a fifth quieter than its category volume, so that speech and
// effects stand out over it.
class SoundTrack {
public:
    static constexpr float kFadeSeconds = 2.0f;
    static constexpr float kMusicHeadroom = 0.8f;

    // Without a sound-volume entry the track has no device music and never plays.
    SoundTrack(OruSoundMgr& manager, const char* name, bool music);
    virtual ~SoundTrack();
    SoundTrack(const SoundTrack&) = delete;
    SoundTrack& operator=(const SoundTrack&) = delete;

    bool IsMusic() const { return mMusic; }
    bool HasDeviceMusic() const { return mDeviceMusic != nullptr; }
    bool IsPlaying() const;
    const KvString& GetName() const { return mName; }

    // The category volume applies only to a track that plays, unless `evenIfSilent`: a track
    // about to start takes its volume with it.
    void ApplyOutput(bool evenIfSilent = false);
    // Sets the target and the level at once and applies the output while playing.
    void SetLevel(float level);
    // Plays from the start with the loops given (-1: for ever) when its category is on, else
    // stays muted.
    void Start(int32_t loops);
    void StopDevice();
    void BeginFadeIn();
    // A track still fading in has nothing to fade out from: it stops at once.
    void BeginFadeOut();
    // One frame of a fade; nothing while not fading or without device music.
    void FadeStep(float elapsed);
    // The level is applied once without the category volume (the options' preview).
    void SetRaw() { mRaw = true; }

    bool IsFadingIn() const { return mFadingIn; }
    bool IsFadingOut() const { return mFadingOut; }
    bool IsMuted() const { return mMuted; }
    int32_t GetLoops() const { return mLoops; }
    float GetLevel() const { return mLevel; }
    float GetTarget() const { return mTarget; }
    float GetRemaining() const { return mRemaining; }
    // The volume last given to the device music.
    float GetOutput() const { return mOutput; }

private:
    int32_t Category() const;

    OruSoundMgr& mManager;
    bool mMusic;
    bool mFadingIn = false;
    bool mFadingOut = false;
    bool mMuted = false;
    bool mRaw = false;
    int32_t mLoops = 0;
    float mRemaining = 0.0f;
    float mDuration = 0.0f;
    float mTarget = 1.0f;
    std::unique_ptr<KvMusic> mDeviceMusic;
    float mLevel = 1.0f;
    float mOutput = 1.0f;
    KvString mName;
};
