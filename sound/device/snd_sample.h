#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"
#include "sound/device/snd_voice.h"
#include "sound/device/wave_file.h"

class KvWaveStream;
class PlatAudioBuffer;
class PlatAudioDevice;
class PlatAudioReverb;
class PlatAudioSource;

// One sound file of a sample slot, loaded once however many voices play it. A buffered sample
// keeps the file's samples in the mixer once per kind (record 0 placed in the room, record 1 at
// the listener's head, each a master with its own data) and lends voices over them: the master
// itself, then up to 30 more voices sharing a master's data. A streamed sample lends up to four
// wave streams over its one mapped file.
class KvSndSample {
public:
    static constexpr int32_t kRecordCount = 32;
    static constexpr int32_t kPlacedMaster = 0;
    static constexpr int32_t kFlatMaster = 1;
    static constexpr int32_t kStreamCount = 4;

    // The reverb, when there is one, is what placed voices are heard in.
    KvSndSample(const KvString& path, PlatAudioDevice* device, PlatAudioReverb* reverb, bool alternateCache,
                bool software, bool stream);
    ~KvSndSample();
    KvSndSample(const KvSndSample&) = delete;
    KvSndSample& operator=(const KvSndSample&) = delete;

    // Each empties the voice and fills it, or leaves it empty with success when there is no
    // device or every record (stream) is lent: such a voice plays nothing.
    int32_t Acquire3D(KvSndVoice& voice);
    int32_t Acquire2D(KvSndVoice& voice);
    int32_t AcquireStream(KvSndVoice& voice, bool is3D);
    // Takes the voice back and empties it; a voice of an index outside the table is left alone.
    void ReleaseVoice(KvSndVoice& voice);
    // What the idle collection takes: the voices and masters no voice plays through, or the
    // mapped file of a streamed sample used since the last collection that nothing plays now.
    void ReleaseIdle();
    void ReleaseAllBuffers();

    const KvString& GetPath() const { return mPath; }
    KvWaveFile& GetWaveFile() { return mWaveFile; }
    bool IsStream() const { return mStream; }
    int32_t GetActiveCount() const { return mActiveCount; }
    bool IsUsed() const { return mUsed; }
    // The rate the file was recorded at, once a master has been made of it; 0 before.
    uint32_t GetRate() const { return mRate; }

    // What a record holds, for the tests: a voice, the samples of a master, lent, its kind.
    struct RecordState {
        bool mHasVoice = false;
        bool mHasData = false;
        bool mInUse = false;
        bool mIs3D = true;
    };
    RecordState GetRecordState(int32_t index) const;

private:
    struct Record {
        std::unique_ptr<PlatAudioSource> mSource;
        // Masters only: the file's samples, which the other voices of the kind play too.
        std::unique_ptr<PlatAudioBuffer> mData;
        bool mInUse = false;
        bool mIs3D = true;
    };

    int32_t Acquire(KvSndVoice& voice, bool is3D);
    int32_t CreateMaster(int32_t index, bool is3D);
    // A new voice over the master's samples, set up for its kind; null when the mixer has none.
    std::unique_ptr<PlatAudioSource> MakeVoice(const PlatAudioBuffer& data, bool is3D) const;
    void ReleaseRecord(Record& record);

    int32_t mActiveCount = 0;
    bool mUsed = false;
    bool mStream;
    bool mAlternateCache;
    bool mSoftware;
    uint32_t mRate = 0;
    KvString mPath;
    KvWaveFile mWaveFile;
    PlatAudioDevice* mDevice;
    PlatAudioReverb* mReverb;
    Record mRecords[kRecordCount];
    std::unique_ptr<KvWaveStream> mStreams[kStreamCount];
};
