/*
 * Replaces the sound manager with one that plays nothing and writes down what it is asked to do.
 * Requests end up in public lists and counters: structs for sounds and speeches, lines of text for
 * music, rain and effect sounds. CreateSound3D hands out sound objects that keep a record of their
 * own. The public fields work the other way too, as a test sets the listener or mSoundOff there to
 * choose what the engine is told. Null file names are stored as empty text.
 */
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/interfaces/sound_mgr_interface.h"

// A sound object that remembers what it was last told; each Play is kept with the file and value
// last loaded and where the sound is.
class TsFakeSoundObject final : public IOruSoundObject {
public:
    // Callers get the live parameters and may change them directly; Play reads the position and
    // room from the same object.
    KvEffectParams& GetParams() override { return mParams; }
    void SetSuspended(bool off) override {
        mOff = off;
        // Counts calls and not changes, so setting the same state twice adds two.
        ++mSwitchCount;
    }
    void SetGains(float gain, float second) override {
        // The gains go into the parameters that GetParams exposes, so whichever write comes last
        // wins.
        mParams.mGain = gain;
        mParams.mSecondOutput = second;
    }
    void SetLooping(bool looping) override { mLooping = looping; }
    void SetMoveThreshold(float distance) override { mMoveThreshold = distance; }
    void SetFrequency(int32_t hertz, bool force = false) override {
        (void)force;
        mFrequency = hertz;
        // Rises on each call, even when the frequency stays the same; the force flag is not kept.
        ++mFrequencyCount;
    }
    void SetVolume(float volume) override { mVolume = volume; }
    void Load(const char* fileName, float value) override {
        // Only sets what the next Play will record. It neither starts nor stops the sound, and
        // earlier entries keep their file.
        mLoaded = fileName ? fileName : "";
        mLoadedValue = value;
    }
    void Play(int32_t a, int32_t loops, float delay) override {
        (void)a, (void)delay;
        // Copies the state of this moment, so Load and any move must come before Play to be seen.
        // Loading a.wav, playing, loading b.wav and playing again leaves two entries, one for each
        // file.
        mPlayed.push_back({mLoaded, mParams.mSourcePosition, mParams.mSourceRoomId, loops, mLoadedValue});
        mPlaying = true;
    }
    void Stop(bool resetLoops = false) override {
        (void)resetLoops;
        // Counts a stop even when nothing was playing.
        ++mStopCount;
        mPlaying = false;
    }
    bool IsPlaying() const override { return mPlaying; }
    bool Is3DObject() const override { return true; }

    struct Played {
        std::string mFile;
        KvVector3 mPoint;
        uint16_t mRoomId = 0;
        int32_t mLoops = 0;
        float mValue = 0.0f;
    };
    std::vector<Played> mPlayed;
    std::string mLoaded;
    float mLoadedValue = 0.0f;
    int mStopCount = 0;
    KvEffectParams mParams;
    bool mOff = false;
    bool mLooping = false;
    int mSwitchCount = 0;
    // No time passes in the fake: a sound plays until Stop is called or the test clears this.
    bool mPlaying = false;
    float mMoveThreshold = 0.0f;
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
    // Also frees the objects made by CreateSound3D, so pointers to them must not be used after the
    // manager is gone. Nested managers must be destroyed in reverse order.
    ~TsFakeSoundMgr() { gIOruSoundMgr = mPrevious; }
    TsFakeSoundMgr(const TsFakeSoundMgr&) = delete;
    TsFakeSoundMgr& operator=(const TsFakeSoundMgr&) = delete;

    bool IsListenerDetached() const override { return mDetached; }
    KvVector3 GetListenerPosition() const override { return mListenerPosition; }
    void RepropagateSounds() override { ++mRefreshCount; }
    void AddRainSurface(const KvVector3& position, int32_t material) override {
        // The material is kept unsigned, so -1 would be stored as 4294967295.
        mRoofPoints.push_back({position, static_cast<uint32_t>(material)});
    }
    IOruSoundObject* PlaySound2D(const char* fileName, float volume) override {
        mPlayed2D.push_back({fileName ? fileName : "", volume});
        // The request is recorded, but the caller gets no sound object to control.
        return nullptr;
    }
    // The objects stay until the manager goes, so a test may look at them once given back.
    IOruSoundObject* CreateSound3D(bool effect3D) override {
        // Lets a test see how callers cope with getting no sound; such a request leaves no record.
        if (mSoundOff) {
            return nullptr;
        }
        mEffect3D.push_back(effect3D);
        mCreated.push_back(std::make_unique<TsFakeSoundObject>());
        // The manager keeps ownership. Growth of mCreated moves the pointers and not the objects,
        // so addresses handed out earlier stay valid.
        return mCreated.back().get();
    }
    // Only notes the pointer and frees nothing, so a sound given back twice appears twice.
    void ReleaseSound(IOruSoundObject* sound) override { mReleased.push_back(sound); }
    void PlaySpeech(const char* fileName, bool stopMusic, bool newMusicAfter) override {
        mSpeeches.push_back({fileName ? fileName : "", stopMusic, newMusicAfter});
        mSpeechPlaying = true;
    }
    void EndSpeech() override { mSpeechPlaying = false; }
    bool IsSpeechPlaying() const override { return mSpeechPlaying; }
    void PlayDeathMusic() override { ++mDeathStings; }
    void PlayMenuMusic() override { ++mMenuMusicStarts; }
    void PlayLoadMusic() override { ++mLoadMusicStarts; }
    // As lines: "play afteract_vic.wav 0 fade", "stop fade".
    void PlayMusic(const char* fileName, int32_t loops, bool fadeIn) override {
        // Without a fade the line simply ends after the loop count, as in "play a.wav 1".
        mMusic.push_back("play " + std::string(fileName ? fileName : "") + " " + std::to_string(loops) +
                         (fadeIn ? " fade" : ""));
    }
    void StopMusic(bool fade) override { mMusic.push_back(fade ? "stop fade" : "stop"); }
    std::vector<std::string> mMusic;
    IOruSoundObject* PlaySoundAtDelayed(const char* fileName, const KvVector3& position, uint32_t roomId,
                                        float delay, bool mark) override {
        (void)mark;
        // The room is cut to 16 bits here, so 65538 would be recorded as 2. The text lines for
        // impacts and effects print all 32 bits.
        mPlayedAt.push_back({fileName ? fileName : "", position, static_cast<uint16_t>(roomId), delay});
        return nullptr;
    }
    // As lines: "impact 6 at (1, 2, 3) room 17 delay 0.1", "sound 68 at (1, 2, 3) room 2",
    // "effect 0 delay 0 for 5 at (1, 2, 3) room 65535".
    void PlayBulletImpact(int32_t material, const KvVector3& point, uint32_t roomId, float delay) override {
        mEffectSounds.push_back("impact " + std::to_string(material) + " at " + Point(point) + " room " +
                                std::to_string(roomId) + " delay " + Number(delay));
    }
    void PlaySoundId(int32_t soundId, const KvVector3& point, uint16_t roomId) override {
        mEffectSounds.push_back("sound " + std::to_string(soundId) + " at " + Point(point) + " room " +
                                std::to_string(roomId));
    }
    void PlayEffectSound(int32_t type, float delay, float lifetime, const KvVector3& point,
                         uint32_t roomId) override {
        mEffectSounds.push_back("effect " + std::to_string(type) + " delay " + Number(delay) + " for " +
                                Number(lifetime) + " at " + Point(point) + " room " + std::to_string(roomId));
    }
    // Impacts, numbered sounds and effects share this list, which keeps their order relative to
    // one another.
    std::vector<std::string> mEffectSounds;
    static std::string Number(float value) {
        char text[32];
        // Six significant digits without trailing zeros keep the lines short and steady: 0.1f
        // gives "0.1" and 1.0f gives "1", but 1234567 gives "1.23457e+06".
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    }
    static std::string Point(const KvVector3& p) {
        return "(" + Number(p.x) + ", " + Number(p.y) + ", " + Number(p.z) + ")";
    }
    // As lines: "ambience 0", "level 2".
    void SetRainAmbience(bool on) override { mRainCalls.push_back(on ? "ambience 1" : "ambience 0"); }
    void SetRainLevel(int32_t level) override { mRainCalls.push_back("level " + std::to_string(level)); }
    // Ambience and level calls share one list, so a test can check which came first.
    std::vector<std::string> mRainCalls;

    struct Played2D {
        std::string mFile;
        float mVolume = 0.0f;
    };
    std::vector<Played2D> mPlayed2D;
    struct Speech {
        std::string mFile;
        bool mStopMusic = false;
        bool mNewMusicAfter = false;
    };
    // Speaks until ended, or until the test says it ran out.
    std::vector<Speech> mSpeeches;
    bool mSpeechPlaying = false;
    struct PlayedAt {
        std::string mFile;
        KvVector3 mPosition;
        uint16_t mRoomId = 0;
        float mDelay = 0.0f;
    };
    std::vector<PlayedAt> mPlayedAt;
    // These pointers are not owned; compare them with the entries of mCreated to see which object
    // came back.
    std::vector<IOruSoundObject*> mReleased;
    std::vector<std::unique_ptr<TsFakeSoundObject>> mCreated;
    // Runs parallel to mCreated: entry i is the flag that object i was requested with.
    std::vector<bool> mEffect3D;
    bool mSoundOff = false;
    int mDeathStings = 0;
    int mMenuMusicStarts = 0;
    int mLoadMusicStarts = 0;

    struct RoofPoint {
        KvVector3 mPosition;
        uint32_t mMaterial = 0;
    };
    std::vector<RoofPoint> mRoofPoints;
    // Set by the test, as is the position below; the manager only reports them.
    bool mDetached = false;
    KvVector3 mListenerPosition;
    int mRefreshCount = 0;

private:
    IOruSoundMgr* mPrevious = nullptr;
};
