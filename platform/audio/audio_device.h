#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Results of the sound layer: 0 is success, everything else names what the library refused.
enum PlatAudioError : int32_t {
    kPlatAudioOk = 0,
    kPlatAudioFailed,
    kPlatAudioInvalidDevice,
    kPlatAudioInvalidContext,
    kPlatAudioInvalidName,
    kPlatAudioInvalidEnum,
    kPlatAudioInvalidValue,
    kPlatAudioInvalidOperation,
    kPlatAudioOutOfMemory,
    kPlatAudioUnsupported,
    // There were no samples to give the mixer: a file that did not load.
    kPlatAudioNoData,
};

// The library's own words for a result, for the log.
const char* PlatAudioErrorName(int32_t error);
// The mixer's error since the last call, cleared: what the last calls of this layer ended in.
int32_t PlatAudioTakeError();

// A point or direction in the mixer's axes: x right, y up, z toward the listener.
struct PlatAudioVec {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// One output device with its mixer and the listener, on OpenAL Soft. A process has one started
// device at a time: its mixer is the one every source, buffer and effect slot belongs to.
class PlatAudioDevice {
public:
    ~PlatAudioDevice();
    PlatAudioDevice(const PlatAudioDevice&) = delete;
    PlatAudioDevice& operator=(const PlatAudioDevice&) = delete;

    // The sound outputs of the machine by name, the system's choice among them first.
    static std::vector<std::string> ListOutputs();
    // Opens the named output ("" for the system's default); null, with the reason, when it cannot.
    static std::unique_ptr<PlatAudioDevice> OpenOutput(const std::string& name, int32_t* error);
    // A device that mixes into memory when asked to, as interleaved stereo floats at `rate`: what
    // the tests hear.
    static std::unique_ptr<PlatAudioDevice> OpenLoopback(int32_t rate, int32_t* error);

    // Makes the mixer, current for the process: no head-related filtering, so left and right are
    // plain panning, and one effect send per source where the device offers room effects.
    int32_t Start();
    bool IsStarted() const { return mContext != nullptr; }
    bool HasEffects() const { return mHasEffects; }
    bool IsLoopback() const { return mLoopback; }
    int32_t GetRate() const { return mRate; }
    const std::string& GetName() const { return mName; }
    // The mixer's maker and version, for the log.
    std::string GetDriverName() const;

    // The listener is kept here and reaches the mixer only at CommitListener, so that every
    // change of a frame is mixed from one moment on.
    void SetListener(const PlatAudioVec& position, const PlatAudioVec& front, const PlatAudioVec& up);
    int32_t CommitListener();
    // The listener as the mixer has it.
    PlatAudioVec GetMixerListenerPosition() const;
    // Where the listener was last set (the mixer's place once committed), without asking the mixer.
    const PlatAudioVec& GetListenerPosition() const { return mListenerPosition; }

    // Loopback only: mixes `frames` stereo frames into `out`, once every feeder has served the
    // mix before, as a sound card's clock would wait for nobody but a feeder keeps ahead of it.
    int32_t Render(float* out, int32_t frames);

    // Threads that keep sources fed join here. A feeder waits for the next mix (or its own wake
    // flag, or the time-out on a sound card, whose mixes it cannot see) and tells which mix it
    // has served.
    int32_t JoinFeeders();
    void LeaveFeeders(int32_t feeder);
    uint64_t WaitForMix(uint64_t seen, std::chrono::milliseconds timeout, const std::atomic<bool>& wake);
    void MarkServed(int32_t feeder, uint64_t mix);
    void WakeFeeders();

private:
    PlatAudioDevice() = default;

    void* mDevice = nullptr;
    void* mContext = nullptr;
    bool mLoopback = false;
    bool mHasEffects = false;
    int32_t mRate = 0;
    std::string mName;
    PlatAudioVec mListenerPosition;
    PlatAudioVec mListenerFront{0.0f, 0.0f, -1.0f};
    PlatAudioVec mListenerUp{0.0f, 1.0f, 0.0f};
    // A listener that has not moved since the last commit costs the mixer nothing.
    bool mListenerChanged = true;

    std::mutex mFeedLock;
    std::condition_variable mFeedSignal;
    uint64_t mMixes = 0;
    int32_t mNextFeeder = 0;
    std::map<int32_t, uint64_t> mFeeders;
};
