/*
 * Lends voices over one sound file and takes them back. A buffered sample uploads the file into a
 * master record the first time a kind is asked for, and spare records then get voices over that
 * master's data. A streamed sample makes a wave stream for each loan instead, all reading the one
 * open file. Loans raise the active count and returns lower it; the idle collection frees what is
 * not lent, and a master's data must outlast the voices that play it.
 */
#include "sound/device/snd_sample.h"

#include "platform/audio/audio_source.h"
#include "sound/device/wave_stream.h"

KvSndSample::KvSndSample(const KvString& path, PlatAudioDevice* device, PlatAudioReverb* reverb,
                         bool alternateCache, bool software, bool stream)
    : mStream(stream), mAlternateCache(alternateCache), mSoftware(software), mPath(path), mWaveFile(path),
      mDevice(device), mReverb(reverb) {}

KvSndSample::~KvSndSample() {
    ReleaseAllBuffers();
}

int32_t KvSndSample::Acquire3D(KvSndVoice& voice) {
    return Acquire(voice, true);
}

int32_t KvSndSample::Acquire2D(KvSndVoice& voice) {
    return Acquire(voice, false);
}

int32_t KvSndSample::Acquire(KvSndVoice& voice, bool is3D) {
    voice.Empty();
    if (!mDevice) {
        return kPlatAudioOk;
    }
    const int32_t master = is3D ? kPlacedMaster : kFlatMaster;
    const int32_t otherMaster = is3D ? kFlatMaster : kPlacedMaster;
    int32_t index = -1;
    // The masters are records 0 and 1, so this kind's master is tried before any spare. A spare is
    // reached only when the master is lent or, with the alternate cache, still holds its voice,
    // and in both cases it has its data.
    for (int32_t i = 0; i < kRecordCount && index < 0; ++i) {
        const Record& record = mRecords[i];
        // With the alternate cache a voice once lent waits for the idle collection to go.
        if (i != otherMaster && !record.mInUse && !(mAlternateCache && record.mSource)) {
            index = i;
        }
    }
    if (index < 0) {
        return kPlatAudioOk;
    }
    Record& record = mRecords[index];
    // Stays true for a spare voice made in this call too; only a master made just now is played
    // without a rewind first.
    bool existed = true;
    if (index != master) {
        // A spare voice of the other kind is made again from this kind's master: a placed voice
        // never plays at the listener's head, nor the other way round.
        if (record.mSource && record.mIs3D != is3D) {
            record.mSource.reset();
        }
        if (!record.mSource) {
            const Record& from = mRecords[master];
            if (!from.mData) {
                return kPlatAudioNoData;
            }
            record.mSource = MakeVoice(*from.mData, is3D);
            if (!record.mSource) {
                return kPlatAudioOutOfMemory;
            }
        }
    } else if (!record.mSource) {
        // Any result but zero is a failure. It returns before the record is marked, so the voice
        // stays empty and nothing counts as lent.
        if (const int32_t result = CreateMaster(index, is3D)) {
            return result;
        }
        existed = false;
        // The samples are in the mixer now, and spare voices share them, so the file need not stay
        // open.
        if (mWaveFile.IsLoaded()) {
            mWaveFile.Close();
        }
    }
    record.mInUse = true;
    record.mIs3D = is3D;
    // A voice lent before may still sit at the end of what it played, and at its last rate.
    record.mSource->SetPitch(1.0f);
    voice.mBufferIndex = index;
    voice.mBuffer = record.mSource.get();
    voice.mPlaced = is3D && !mSoftware;
    voice.mRewindBeforePlaying = existed;
    // The voice starts at the file's own rate, so that asking for any other rate is a change.
    voice.mFrequency = mRate;
    // Counted only here, after every early return, so a voice handed back empty never raises the
    // count.
    mUsed = true;
    ++mActiveCount;
    return kPlatAudioOk;
}

std::unique_ptr<PlatAudioSource> KvSndSample::MakeVoice(const PlatAudioBuffer& data, bool is3D) const {
    auto source = std::make_unique<PlatAudioSource>();
    if (!source->IsValid() || source->SetBuffer(data) != kPlatAudioOk) {
        return nullptr;
    }
    if (is3D && !mSoftware) {
        source->SetHeadRelative(false);
        if (mReverb) {
            source->SendToReverb(mReverb);
        }
    } else {
        // Mixed flat: at the listener's head, where no distance takes anything off.
        source->SetHeadRelative(true);
        source->SetPosition(PlatAudioVec{});
        // Equal minimum and maximum distances, with the source at the head, leave no range over
        // which the sound could fade.
        source->SetDistances(1.0f, 1.0f);
    }
    return source;
}

int32_t KvSndSample::CreateMaster(int32_t index, bool is3D) {
    if (!mDevice) {
        return kPlatAudioOk;
    }
    Record& record = mRecords[index];
    if (!mWaveFile.IsLoaded()) {
        mWaveFile.Parse(nullptr);
    }
    const uint8_t* data = mWaveFile.GetData();
    if (!data) {
        return kPlatAudioNoData;
    }
    // A copy, because the rate is read from it after the file's data has been released.
    const KvWaveFormat format = *mWaveFile.GetFormat();
    auto buffer = std::make_unique<PlatAudioBuffer>();
    int32_t result = buffer->IsValid() ? kPlatAudioOk : kPlatAudioOutOfMemory;
    if (result == kPlatAudioOk) {
        result = buffer->Upload(format.ToPcm(), data, mWaveFile.GetDataSize());
    }
    // Released before the result is looked at, so the file's data is let go whether the upload
    // worked or not.
    mWaveFile.ReleaseData();
    if (result != kPlatAudioOk) {
        record.mInUse = false;
        mWaveFile.Close();
        return result;
    }
    record.mSource = MakeVoice(*buffer, is3D);
    if (!record.mSource) {
        mWaveFile.Close();
        return kPlatAudioOutOfMemory;
    }
    // The record takes the buffer only once a voice exists. If making the voice fails, the buffer
    // goes with this call and the record has neither.
    record.mData = std::move(buffer);
    mRate = format.mSamplesPerSec;
    return kPlatAudioOk;
}

int32_t KvSndSample::AcquireStream(KvSndVoice& voice, bool is3D) {
    voice.Empty();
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
    // Every stream reads through the sample's own file object, which therefore stays open while
    // any of them is lent.
    auto made = std::make_unique<KvWaveStream>(mDevice, &mWaveFile, is3D);
    if (const int32_t result = made->Create()) {
        // The new stream is still local here, so a failure destroys it and its place in the table
        // stays free.
        return result;
    }
    mStreams[free] = std::move(made);
    voice.mBufferIndex = free;
    voice.mStream = mStreams[free].get();
    ++mActiveCount;
    mUsed = true;
    return kPlatAudioOk;
}

void KvSndSample::ReleaseVoice(KvSndVoice& voice) {
    if (!mDevice) {
        return;
    }
    const int32_t index = voice.mBufferIndex;
    // The same index means a stream or a record depending on the sample's kind. An index out of
    // range returns before the voice or the count is touched.
    if (mStream) {
        if (index < 0 || index >= kStreamCount) {
            return;
        }
        // This destroys the stream the voice points to, so the voice has to be emptied below
        // before anyone uses it again.
        mStreams[index].reset();
    } else {
        if (index < 0 || index >= kRecordCount) {
            return;
        }
        // The voice stays made for the next play to take.
        mRecords[index].mInUse = false;
    }
    voice.Empty();
    --mActiveCount;
}

void KvSndSample::ReleaseRecord(Record& record) {
    record.mSource.reset();
    record.mData.reset();
    record.mInUse = false;
}

void KvSndSample::ReleaseIdle() {
    if (mStream) {
        // Clearing the mark means the file is closed once for each spell of use; the next stream
        // lent sets it again.
        if (mUsed && mActiveCount == 0 && mWaveFile.IsLoaded()) {
            mWaveFile.Close();
            mUsed = false;
        }
        return;
    }
    bool placedLent = false;
    bool flatLent = false;
    // Spares are looked at before the masters, because one still lent needs its master's data.
    // With record 5 lent and placed, record 0 stays even if nobody holds it.
    for (int32_t i = 2; i < kRecordCount; ++i) {
        Record& record = mRecords[i];
        if (!record.mInUse) {
            ReleaseRecord(record);
        } else if (record.mIs3D) {
            placedLent = true;
        } else {
            flatLent = true;
        }
    }
    // A master goes only when nothing plays its samples any more.
    if (!placedLent && !mRecords[kPlacedMaster].mInUse) {
        ReleaseRecord(mRecords[kPlacedMaster]);
    }
    if (!flatLent && !mRecords[kFlatMaster].mInUse) {
        ReleaseRecord(mRecords[kFlatMaster]);
    }
}

// Voices still lent are not emptied here and keep pointers to what is destroyed, so their holders
// must forget them rather than give them back.
void KvSndSample::ReleaseAllBuffers() {
    // Every voice before the samples they play: the mixer keeps samples a voice holds.
    for (Record& record : mRecords) {
        record.mSource.reset();
        record.mInUse = false;
    }
    for (Record& record : mRecords) {
        record.mData.reset();
    }
    for (std::unique_ptr<KvWaveStream>& stream : mStreams) {
        stream.reset();
    }
    mActiveCount = 0;
    if (mWaveFile.IsLoaded()) {
        mWaveFile.Close();
    }
}

KvSndSample::RecordState KvSndSample::GetRecordState(int32_t index) const {
    // Out of range gives the default state: no voice, no data, not lent, and the kind set to 3D.
    if (index < 0 || index >= kRecordCount) {
        return {};
    }
    const Record& record = mRecords[index];
    return {record.mSource != nullptr, record.mData != nullptr, record.mInUse, record.mIs3D};
}
