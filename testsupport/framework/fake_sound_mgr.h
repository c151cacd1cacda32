#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/interfaces/sound_mgr_interface.h"

// A 3D sound that remembers what it was last told.
class TsFakeSoundObject final : public IOruSoundObject {
public:
    KvEffectParams& GetEffectParams() override { return mParams; }
    void SwitchOff(bool off) override {
        mOff = off;
        ++mSwitchCount;
    }
    void ApplyGain(float gain, float second) override {
        mParams.mGain = gain;
        mParams.mSecondOutput = second;
    }
    void SetLooping(bool looping) override { mLooping = looping; }
    void SetUpdateThreshold(float distance) override { mUpdateThreshold = distance; }
    void SetFrequency(int32_t hertz) override {
        mFrequency = hertz;
        ++mFrequencyCount;
    }
    void SetVolume(float volume) override { mVolume = volume; }
    void PlayFile(const char* fileName, const KvVector3& point, uint16_t roomId, int32_t loops,
                  float value) override {
        mPlayed.push_back({fileName ? fileName : "", point, roomId, loops, value});
        mPlaying = true;
    }
    void Stop() override {
        ++mStopCount;
        mPlaying = false;
    }
    bool IsPlaying() const override { return mPlaying; }

    struct Played {
        std::string mFile;
        KvVector3 mPoint;
        uint16_t mRoomId = 0;
        int32_t mLoops = 0;
        float mValue = 0.0f;
    };
    std::vector<Played> mPlayed;
    int mStopCount = 0;
    KvEffectParams mParams;
    bool mOff = false;
    bool mLooping = false;
    int mSwitchCount = 0;
    bool mPlaying = false;
    float mUpdateThreshold = 0.0f;
    int32_t mFrequency = 0;
    int mFrequencyCount = 0;
    float mVolume = 1.0f;
};

// A sound manager whose listener the test places; it counts occlusion refreshes and records the
// sounds it is asked to play, the objects it makes and those given back. Installed as the sound
// manager for its lifetime.
class TsFakeSoundMgr final : public OruDefaultSoundMgr {
public:
    TsFakeSoundMgr() : mPrevious(gIOruSoundMgr) { gIOruSoundMgr = this; }
    ~TsFakeSoundMgr() { gIOruSoundMgr = mPrevious; }
    TsFakeSoundMgr(const TsFakeSoundMgr&) = delete;
    TsFakeSoundMgr& operator=(const TsFakeSoundMgr&) = delete;

    bool IsListenerDetached() const override { return mDetached; }
    KvVector3 GetListenerPosition() const override { return mListenerPosition; }
    void RefreshSoundOcclusion() override { ++mRefreshCount; }
    void AddRoofPoint(const KvVector3& position, uint32_t material) override {
        mRoofPoints.push_back({position, material});
    }
    void PlaySound2D(const char* fileName, float volume) override {
        mPlayed2D.push_back({fileName ? fileName : "", volume});
    }
    // The objects stay until the manager goes, so a test may look at them once given back.
    IOruSoundObject* CreateSoundObject(int32_t kind) override {
        if (mSoundOff) {
            return nullptr;
        }
        mKinds.push_back(kind);
        mCreated.push_back(std::make_unique<TsFakeSoundObject>());
        return mCreated.back().get();
    }
    void ReleaseSoundObject(IOruSoundObject* sound) override { mReleased.push_back(sound); }
    void PlayDeathSting() override { ++mDeathStings; }
    void PlaySoundAt(const char* fileName, const KvVector3& position, uint16_t roomId, float delay) override {
        mPlayedAt.push_back({fileName ? fileName : "", position, roomId, delay});
    }
    // As lines: "ambience 0", "level 2".
    void SetRainAmbience(bool on) override { mRainCalls.push_back(on ? "ambience 1" : "ambience 0"); }
    void SetRainLevel(int32_t level) override { mRainCalls.push_back("level " + std::to_string(level)); }
    std::vector<std::string> mRainCalls;

    struct Played2D {
        std::string mFile;
        float mVolume = 0.0f;
    };
    std::vector<Played2D> mPlayed2D;
    struct PlayedAt {
        std::string mFile;
        KvVector3 mPosition;
        uint16_t mRoomId = 0;
        float mDelay = 0.0f;
    };
    std::vector<PlayedAt> mPlayedAt;
    std::vector<IOruSoundObject*> mReleased;
    std::vector<std::unique_ptr<TsFakeSoundObject>> mCreated;
    std::vector<int32_t> mKinds;
    bool mSoundOff = false;
    int mDeathStings = 0;

    struct RoofPoint {
        KvVector3 mPosition;
        uint32_t mMaterial = 0;
    };
    std::vector<RoofPoint> mRoofPoints;
    bool mDetached = false;
    KvVector3 mListenerPosition;
    int mRefreshCount = 0;

private:
    IOruSoundMgr* mPrevious = nullptr;
};
