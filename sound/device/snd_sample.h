#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"
#include "sound/device/wave_file.h"

class KvWaveStream;
class PlatAudioDevice;

// One sound file of a sample slot, loaded once however many voices play it. A streamed sample
// lends up to four wave streams over its one mapped file.
class KvSndSample {
public:
    static constexpr int32_t kStreamCount = 4;

    KvSndSample(const KvString& path, PlatAudioDevice* device, bool alternateCache, bool software,
                bool stream);
    ~KvSndSample();
    KvSndSample(const KvSndSample&) = delete;
    KvSndSample& operator=(const KvSndSample&) = delete;

    // Lends a stream of the sample's file, made and ready to play, in `stream` with its entry in
    // `index`; both stay empty, and the result is success, without a device or with every
    // stream lent.
    int32_t AcquireStream(bool is3D, int32_t& index, KvWaveStream*& stream);
    // Destroys the stream lent as `index`; an index outside the table is ignored.
    void ReleaseStream(int32_t index);
    // What the idle collection takes: the mapped file of a streamed sample used since the last
    // collection that no voice plays now.
    void ReleaseIdle();
    void ReleaseAllBuffers();

    const KvString& GetPath() const { return mPath; }
    KvWaveFile& GetWaveFile() { return mWaveFile; }
    bool IsStream() const { return mStream; }
    int32_t GetActiveCount() const { return mActiveCount; }
    bool IsUsed() const { return mUsed; }

private:
    int32_t mActiveCount = 0;
    bool mUsed = false;
    bool mStream;
    bool mAlternateCache;
    bool mSoftware;
    KvString mPath;
    KvWaveFile mWaveFile;
    PlatAudioDevice* mDevice;
    std::unique_ptr<KvWaveStream> mStreams[kStreamCount];
};
