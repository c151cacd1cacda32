#pragma once

#include <cstdint>

#include "foundation/files/mapped_file.h"
#include "foundation/strings/string.h"
#include "platform/audio/audio_source.h"

// The 16-byte "fmt " record of a wave file.
struct KvWaveFormat {
    uint16_t mFormatTag = 0;
    uint16_t mChannels = 0;
    uint32_t mSamplesPerSec = 0;
    uint32_t mAvgBytesPerSec = 0;
    uint16_t mBlockAlign = 0;
    uint16_t mBitsPerSample = 0;

    PlatPcmFormat ToPcm() const { return {mChannels, mBitsPerSample, mSamplesPerSec}; }
};

// A RIFF/WAVE file mapped read-only, its PCM samples used in place. Only what the mixer plays
// loads: uncompressed 8- or 16-bit mono or stereo.
class KvWaveFile : public KvMappedFile {
public:
    static constexpr uint32_t kHighestRate = 192000;

    KvWaveFile() = default;
    explicit KvWaveFile(const KvString& path) : mPath(path) {}
    ~KvWaveFile() override;

    // Loads the header of `name`, which becomes the path, or of the path when `name` is null.
    // Nothing happens while loaded. A file that does not open stays unloaded without a word; a
    // damaged or unplayable one is logged and closed.
    void Parse(const char* name);
    // The samples, null when not loaded; every GetData is given back with ReleaseData.
    const uint8_t* GetData();
    void ReleaseData();
    void Close();

    bool IsLoaded() const { return mLoaded; }
    // Null when not loaded.
    const KvWaveFormat* GetFormat() const { return mLoaded ? &mFormat : nullptr; }
    uint32_t GetDataSize() const { return mDataSize; }
    const KvString& GetPath() const { return mPath; }
    int32_t GetDataUseCount() const { return mDataUses; }

private:
    bool ReadHeader();

    KvString mPath;
    KvWaveFormat mFormat;
    const uint8_t* mData = nullptr;
    uint32_t mDataSize = 0;
    int32_t mDataUses = 0;
    bool mLoaded = false;
};
