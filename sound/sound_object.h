#pragma once

#include "framework/interfaces/sound_mgr_interface.h"

// A 3D sound of the sound manager. Stand-in: it keeps its parameters and whether it is on; the
// voice behind it comes with the sound subsystem.
class OruSoundObject final : public IOruSoundObject {
public:
    KvEffectParams& GetEffectParams() override { return mParams; }
    void SwitchOff(bool off) override { mOff = off; }
    void ApplyGain(float gain, float second) override {
        mParams.mGain = gain;
        mParams.mSecondOutput = second;
    }
    bool IsOff() const { return mOff; }
    void SetLooping(bool looping) override { mLooping = looping; }
    bool IsLooping() const { return mLooping; }
    void SetUpdateThreshold(float distance) override { mUpdateThreshold = distance; }
    float GetUpdateThreshold() const { return mUpdateThreshold; }
    void SetFrequency(int32_t hertz) override { mFrequency = hertz; }
    int32_t GetFrequency() const { return mFrequency; }
    void SetVolume(float volume) override { mVolume = volume; }
    float GetVolume() const { return mVolume; }
    // Without a voice behind it only a looping sound is known to go on until stopped.
    void PlayFile(const char* fileName, const KvVector3& point, uint16_t roomId, int32_t loops,
                  float value) override {
        (void)fileName, (void)value;
        MoveTo(point, roomId);
        mPlaying = loops != 0;
    }
    void Stop() override { mPlaying = false; }
    bool IsPlaying() const override { return mPlaying; }

private:
    KvEffectParams mParams;
    bool mOff = false;
    bool mLooping = false;
    bool mPlaying = false;
    float mUpdateThreshold = 0.0f;
    // 0 for the file's own rate.
    int32_t mFrequency = 0;
    float mVolume = 1.0f;
};
