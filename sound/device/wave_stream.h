#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_source.h"

class KvWaveFile;

// Plays a wave file of any length through four half-second buffers queued on one voice, which a
// worker thread of the stream's own refills as the mixer plays them out, straight from the
// mapped file. A stream that does not loop plays its data, one chunk of silence, and stops.
class KvWaveStream {
public:
    static constexpr int32_t kChunkCount = 4;

    // The wave file stays its sample's; the stream only reads it while it plays.
    KvWaveStream(PlatAudioDevice* device, KvWaveFile* file, bool is3D);
    ~KvWaveStream();
    KvWaveStream(const KvWaveStream&) = delete;
    KvWaveStream& operator=(const KvWaveStream&) = delete;

    // Makes the voice and its buffers; parses the file first when it is not loaded.
    int32_t Create();
    // Starts from the beginning, unless it is playing already.
    int32_t Play(bool loop);
    int32_t Stop();
    // Linear volume, through the volume law; kept for the next Play once the worker has ended.
    int32_t SetVolume(float volume);
    // A worker exists and has not ended.
    bool IsPlaying() const { return mWorker.joinable() && !mFinished.load(); }
    bool IsFinished() const { return mFinished.load(); }

    bool IsCreated() const { return mSource != nullptr; }
    bool Is3D() const { return mIs3D; }
    uint32_t GetChunkSize() const { return mChunkSize; }

    // The next refill writes from the first byte of the data, looping or not. Not while it plays.
    void Rewind(bool loop);
    // Writes the next chunk of the data into `buffer`, with the stream's lock held or before it
    // plays; the buffer must be off the queue. False, logged, when the mixer refused it.
    bool Refill(PlatAudioBuffer& buffer);

private:
    bool RefillAndQueue(PlatAudioBuffer& buffer);
    void Work();
    // Refills the buffers the mixer has played; true when the stream has played out.
    bool Serve();
    void EndWorker();

    PlatAudioDevice* mDevice;
    KvWaveFile* mFile;
    bool mIs3D;
    std::unique_ptr<PlatAudioSource> mSource;
    std::vector<std::unique_ptr<PlatAudioBuffer>> mBuffers;
    std::vector<uint8_t> mScratch;
    std::mutex mLock;
    std::thread mWorker;
    int32_t mFeeder = -1;
    std::atomic<bool> mWake{false};
    std::atomic<bool> mFinished{false};
    uint32_t mReadOffset = 0;
    uint32_t mChunkSize = 0;
    uint8_t mSilence = 0;
    float mVolume = 1.0f;
    bool mLooping = false;
    bool mEndReached = false;
};
