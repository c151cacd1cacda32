/*
 * Streams a loaded wave file to a voice by refilling a small set of buffers from a worker thread.
 * Create sizes the chunks and makes the voice and buffers; Play fills the buffers from the start,
 * joins the device's feeders and starts the worker, which waits for a mix, refills what was played
 * and marks the mix served. mLock guards the voice and the read position between worker and
 * caller, mWake tells the worker to leave, and mFinished says it has left. EndWorker joins the
 * thread before the voice is remade or played again.
 */
#include "sound/device/wave_stream.h"

#include <cstring>
#include <system_error>

#include "foundation/diagnostics/log_stream.h"
#include "sound/device/volume_law.h"
#include "sound/device/wave_file.h"

namespace {

// A sound card shows no mixes to wait for: the worker looks at its voice this often, eight
// times in a chunk.
constexpr std::chrono::milliseconds kStreamPollPeriod{60};

} // namespace

KvWaveStream::KvWaveStream(PlatAudioDevice* device, KvWaveFile* file, bool is3D)
    : mDevice(device), mFile(file), mIs3D(is3D) {}

// The worker uses the voice and buffers, so it goes first; the voice goes before the buffers its
// queue may still hold.
KvWaveStream::~KvWaveStream() {
    EndWorker();
    mSource.reset();
    mBuffers.clear();
}

int32_t KvWaveStream::Create() {
    if (!mFile) {
        return kPlatAudioOk;
    }
    if (!mFile->IsLoaded()) {
        mFile->Parse(nullptr);
    }
    if (!mFile->IsLoaded() || !mDevice || !mDevice->IsStarted()) {
        return kPlatAudioFailed;
    }
    EndWorker();
    const KvWaveFormat& format = *mFile->GetFormat();
    // Half a second, in whole frames, so that every chunk the mixer takes ends on a frame.
    mChunkSize = format.mBlockAlign * (format.mSamplesPerSec / 2u);
    if (mChunkSize == 0) {
        mChunkSize = format.mBlockAlign;
    }
    // Eight-bit samples are unsigned and rest at 0x80, 16-bit ones are signed and rest at 0.
    mSilence = format.mBitsPerSample == 8 ? 0x80 : 0x00;
    mReadOffset = 0;
    mEndReached = false;
    mFinished = false;
    auto source = std::make_unique<PlatAudioSource>();
    if (!source->IsValid()) {
        return kPlatAudioOutOfMemory;
    }
    mBuffers.clear();
    for (int32_t i = 0; i < kChunkCount; ++i) {
        mBuffers.push_back(std::make_unique<PlatAudioBuffer>());
        if (!mBuffers.back()->IsValid()) {
            mBuffers.clear();
            return kPlatAudioOutOfMemory;
        }
    }
    // A stream is heard at the listener's head: music and long ambience are not placed.
    const int32_t result = source->SetHeadRelative(true);
    mSource = std::move(source);
    return result;
}

bool KvWaveStream::Refill(PlatAudioBuffer& buffer) {
    const uint8_t* data = mFile ? mFile->GetData() : nullptr;
    if (!data || !mSource) {
        return false;
    }
    const uint32_t size = mFile->GetDataSize();
    // mReadOffset stays at or below size, so this cannot wrap: it moves by a whole chunk only when
    // one is left, else by the rest or to a wrapped position.
    const uint32_t remaining = size - mReadOffset;
    const uint8_t* chunk = data + mReadOffset;
    if (remaining >= mChunkSize) {
        mReadOffset += mChunkSize;
    } else {
        mScratch.resize(mChunkSize);
        std::memcpy(mScratch.data(), chunk, remaining);
        uint32_t filled = remaining;
        if (mLooping && size > 0) {
            // A loop shorter than a chunk comes round as often as the chunk needs.
            uint32_t from = 0;
            // With 30000 bytes of data and a 50000-byte chunk starting at 0, the chunk takes 30000
            // and then 20000 more, and the next one starts at 20000.
            while (filled < mChunkSize) {
                const uint32_t part = std::min(size - from, mChunkSize - filled);
                std::memcpy(mScratch.data() + filled, data + from, part);
                filled += part;
                from = (from + part) % size;
            }
            mReadOffset = from;
        } else {
            // The padded last piece does not count as the end; the refill after it finds nothing
            // left, writes pure silence and sets the end.
            if (remaining == 0) {
                mEndReached = true;
            }
            std::memset(mScratch.data() + filled, mSilence, mChunkSize - filled);
            mReadOffset += remaining;
        }
        chunk = mScratch.data();
    }
    const int32_t uploaded = buffer.Upload(mFile->GetFormat()->ToPcm(), chunk, mChunkSize);
    mFile->ReleaseData();
    if (uploaded != kPlatAudioOk) {
        KvLog("KvStreamWave: Could not loc buffer ", PlatAudioErrorName(uploaded));
        return false;
    }
    return true;
}

bool KvWaveStream::RefillAndQueue(PlatAudioBuffer& buffer) {
    if (!Refill(buffer)) {
        return false;
    }
    if (const int32_t queued = mSource->Queue(buffer)) {
        KvLog("KvStreamWave: Could not loc buffer ", PlatAudioErrorName(queued));
        return false;
    }
    return true;
}

void KvWaveStream::Rewind(bool loop) {
    mReadOffset = 0;
    mEndReached = false;
    mLooping = loop;
}

int32_t KvWaveStream::Play(bool loop) {
    if (!mSource || IsPlaying()) {
        return kPlatAudioOk;
    }
    // A worker that ran out by itself is still joinable, and assigning a new thread over a
    // joinable one terminates the program.
    EndWorker();
    if (!mFile || !mFile->IsLoaded()) {
        return kPlatAudioFailed;
    }
    // The worker serves nothing before the voice plays: it waits for the lock held to the end.
    std::lock_guard<std::mutex> guard(mLock);
    mSource->ClearQueue();
    Rewind(loop);
    mFinished = false;
    mWake = false;
    // A short file needs fewer buffers: data within one chunk goes in the first, silence in the
    // second, and the others stay unqueued.
    for (const std::unique_ptr<PlatAudioBuffer>& buffer : mBuffers) {
        if (mEndReached) {
            break;
        }
        if (!RefillAndQueue(*buffer)) {
            mFinished = true;
            return kPlatAudioFailed;
        }
    }
    // Joined before the thread starts, because the worker uses mFeeder from its first round.
    mFeeder = mDevice->JoinFeeders();
    try {
        mWorker = std::thread(&KvWaveStream::Work, this);
    } catch (const std::system_error& error) {
        KvLog("KvWaveStream: Could not start thread: ", error.what());
        mDevice->LeaveFeeders(mFeeder);
        mFinished = true;
        return kPlatAudioFailed;
    }
    mSource->SetGain(KvVolumeToGain(mVolume));
    return mSource->Play();
}

int32_t KvWaveStream::Stop() {
    if (!mSource || mFinished || !mWorker.joinable()) {
        return kPlatAudioOk;
    }
    // Told first, so that the worker does not take the stopped voice for one that ran dry.
    mWake = true;
    int32_t result;
    {
        std::lock_guard<std::mutex> guard(mLock);
        result = mSource->Stop();
    }
    // Joined outside the lock: the worker may be waiting for it in Serve and could not end
    // otherwise.
    EndWorker();
    return result;
}

int32_t KvWaveStream::SetVolume(float volume) {
    mVolume = volume;
    if (!mSource || mFinished) {
        return kPlatAudioOk;
    }
    std::lock_guard<std::mutex> guard(mLock);
    return mSource->SetGain(KvVolumeToGain(volume));
}

void KvWaveStream::EndWorker() {
    if (!mWorker.joinable()) {
        return;
    }
    mWake = true;
    mDevice->WakeFeeders();
    mWorker.join();
}

bool KvWaveStream::Serve() {
    std::lock_guard<std::mutex> guard(mLock);
    // Looked at again under the lock, since Stop may have stopped the voice while this waited;
    // going on would play it again.
    if (mWake.load()) {
        return true;
    }
    uint32_t played[kChunkCount];
    const int32_t count = mSource->UnqueuePlayed(played, kChunkCount);
    for (int32_t i = 0; i < count && !mEndReached; ++i) {
        for (const std::unique_ptr<PlatAudioBuffer>& buffer : mBuffers) {
            if (buffer->GetId() == played[i] && !RefillAndQueue(*buffer)) {
                mSource->Stop();
                return true;
            }
        }
    }
    if (mSource->IsPlaying()) {
        return false;
    }
    if (mEndReached || mSource->GetQueued() == 0) {
        return true;
    }
    // The mixer ran dry before the worker came round: it goes on from what is queued.
    mSource->Play();
    return false;
}

void KvWaveStream::Work() {
    uint64_t seen = 0;
    for (;;) {
        seen = mDevice->WaitForMix(seen, kStreamPollPeriod, mWake);
        if (mWake.load()) {
            break;
        }
        const bool done = Serve();
        mDevice->MarkServed(mFeeder, seen);
        if (done) {
            break;
        }
    }
    // mFinished comes last: once IsPlaying is false, the worker is done with the device and the
    // voice.
    mDevice->LeaveFeeders(mFeeder);
    mFinished = true;
}
