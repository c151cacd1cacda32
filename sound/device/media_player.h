#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/movie.h"
#include "sound/device/texture_renderer.h"

class KvSoundMgrPC;
class KvSurface;
class PlatAudioBuffer;
class PlatAudioDevice;
class PlatAudioSource;

// Plays one movie onto a texture surface, with its sound.
class IKvMediaPlayer {
public:
    virtual ~IKvMediaPlayer() = default;

    // Opens the file and starts playing it; false, logged, when it cannot (Close then tidies up).
    virtual bool Open(const char* fileName, KvSurface* surface) = 0;
    virtual bool Close() = 0;
    virtual bool Play() = 0;
    // Once a frame, on the thread that draws: shows the picture that is due. True while playing.
    virtual bool Update() = 0;
    virtual bool Pause() = 0;
    virtual bool Stop() = 0;
    // Back to the first picture, stopped.
    virtual bool Rewind() = 0;
    // The picture last shown takes this much of the surface from its top left corner; nothing
    // (0 x 0) before the first.
    virtual void GetShownSize(uint32_t* width, uint32_t* height) const = 0;
};

// The movie player: a thread of its own decodes and converts the next picture ahead and keeps
// the movie's sound fed to a voice of the sound device; the frame's Update waits at most 28 ms
// for the picture due and copies it to the surface. A name containing ".mpg" is read as an MPEG-1 program
// stream, else one containing ".avi" as an AVI file.
class KvMediaPlayer final : public IKvMediaPlayer {
public:
    enum State : int32_t { kClosed = 0, kStopped = 1, kPaused = 2, kRunning = 3 };
    static constexpr std::chrono::milliseconds kFrameWait{28};
    // Longest name the player takes, its terminator not counted.
    static constexpr size_t kMaxNameLength = 259;

    // The movie's sound plays on the manager's device while it has one.
    explicit KvMediaPlayer(KvSoundMgrPC* sound);
    ~KvMediaPlayer() override;
    KvMediaPlayer(const KvMediaPlayer&) = delete;
    KvMediaPlayer& operator=(const KvMediaPlayer&) = delete;

    bool Open(const char* fileName, KvSurface* surface) override;
    bool Close() override;
    bool Play() override;
    bool Update() override;
    bool Pause() override;
    bool Stop() override;
    bool Rewind() override;
    void GetShownSize(uint32_t* width, uint32_t* height) const override;

    int32_t GetState() const { return mState; }
    // The longest an Update waits for its picture: a test on a busy machine waits longer, so
    // that each Update shows the picture due.
    void SetFrameWait(std::chrono::milliseconds wait) { mFrameWait = wait; }
    // The movie's time of the picture on the surface; negative before the first.
    double GetShownTime() const { return mShownTime; }
    bool HasSound() const { return mSource != nullptr; }
    // What a movie may make the player hold.
    void SetLimits(const PlatMovieLimits& limits) { mLimits = limits; }

    // The manager releases its device: the movie goes on without sound.
    void ForgetSound();
    // The manager goes first.
    void ForgetManager();

private:
    // The movie's clock, in seconds; it runs only while playing.
    double MovieTime() const;
    void HoldClock();
    bool StartWorker();
    void EndWorker();
    void Work();
    // Worker: decodes and converts the next picture when none waits; true when it did.
    bool DecodeAhead();
    // Worker: refills the sound's played buffers.
    void ServeSound();
    void ReleaseSound();

    KvSoundMgrPC* mSound;
    PlatMovieLimits mLimits;
    std::unique_ptr<PlatMovie> mMovie;
    std::unique_ptr<KvTextureRenderer> mRenderer;
    std::atomic<int32_t> mState{kClosed};
    std::chrono::milliseconds mFrameWait = kFrameWait;
    double mShownTime = -1.0;
    uint32_t mShownWidth = 0;
    uint32_t mShownHeight = 0;

    // The clock: the movie time at the last start, and the counter then.
    double mClockBase = 0.0;
    int64_t mClockStart = 0;

    // Shared with the worker, under the lock.
    std::mutex mLock;
    std::condition_variable mSignal;
    std::thread mWorker;
    bool mQuit = false;
    std::atomic<bool> mWake{false};
    // The picture waiting, and the one last taken by Update: they trade places, so the worker
    // fills the memory of a picture already shown.
    KvReadyPicture mNext;
    KvReadyPicture mShown;
    bool mHasNext = false;
    bool mVideoEnded = false;
    double mEndTime = 0.0;

    // The sound: a voice of the device with its queue of buffers, fed by the worker.
    PlatAudioDevice* mDevice = nullptr;
    std::unique_ptr<PlatAudioSource> mSource;
    std::vector<std::unique_ptr<PlatAudioBuffer>> mBuffers;
    std::vector<uint32_t> mFreeBuffers;
    std::vector<int16_t> mPcm;
    bool mSoundEnded = false;
    int32_t mFeeder = -1;
};
