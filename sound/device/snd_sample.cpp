#include "sound/device/snd_sample.h"

#include "sound/device/wave_stream.h"

KvSndSample::KvSndSample(const KvString& path, PlatAudioDevice* device, bool alternateCache, bool software,
                         bool stream)
    : mStream(stream), mAlternateCache(alternateCache), mSoftware(software), mPath(path), mWaveFile(path),
      mDevice(device) {
    (void)mAlternateCache, (void)mSoftware;
}

KvSndSample::~KvSndSample() {
    ReleaseAllBuffers();
}

int32_t KvSndSample::AcquireStream(bool is3D, int32_t& index, KvWaveStream*& stream) {
    index = -1;
    stream = nullptr;
    int32_t free = 0;
    while (free < kStreamCount && mStreams[free]) {
        ++free;
    }
    if (!mDevice || free == kStreamCount) {
        return kPlatAudioOk;
    }
    if (!mWaveFile.IsLoaded()) {
        mWaveFile.Parse(nullptr);
    }
    auto made = std::make_unique<KvWaveStream>(mDevice, &mWaveFile, is3D);
    if (const int32_t result = made->Create()) {
        return result;
    }
    mStreams[free] = std::move(made);
    index = free;
    stream = mStreams[free].get();
    ++mActiveCount;
    mUsed = true;
    return kPlatAudioOk;
}

void KvSndSample::ReleaseStream(int32_t index) {
    if (!mDevice || index < 0 || index >= kStreamCount || !mStreams[index]) {
        return;
    }
    mStreams[index].reset();
    --mActiveCount;
}

void KvSndSample::ReleaseIdle() {
    if (mStream && mUsed && mActiveCount == 0 && mWaveFile.IsLoaded()) {
        mWaveFile.Close();
        mUsed = false;
    }
}

void KvSndSample::ReleaseAllBuffers() {
    for (std::unique_ptr<KvWaveStream>& stream : mStreams) {
        stream.reset();
    }
    mActiveCount = 0;
    if (mWaveFile.IsLoaded()) {
        mWaveFile.Close();
    }
}
