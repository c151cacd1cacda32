/*
 * Loads a mapped wave file by walking its chunks and keeps a pointer to the samples inside the
 * mapping. Parse opens the file and ReadHeader checks it, storing the data pointer, size and
 * format together once the data chunk is found; a failure before that leaves them at their
 * defaults and Parse closes the mapping. Close drops the pointer along with the mapping, and
 * callers bracket their reads with GetData and ReleaseData.
 */
#include "sound/device/wave_file.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"

namespace {

// The first character goes in the low byte, as a little-endian ReadU32 finds it in the file:
// "RIFF" gives 0x46464952.
constexpr uint32_t WaveTag(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

constexpr uint32_t kWaveRiff = WaveTag("RIFF");
constexpr uint32_t kWaveWave = WaveTag("WAVE");
constexpr uint32_t kWaveFmt = WaveTag("fmt ");
constexpr uint32_t kWaveData = WaveTag("data");
constexpr uint32_t kWaveFmtSize = 16;
constexpr uint16_t kWavePcm = 1;

const char* WaveText(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

} // namespace

KvWaveFile::~KvWaveFile() {
    Close();
}

void KvWaveFile::Parse(const char* name) {
    if (mLoaded) {
        return;
    }
    if (name) {
        mPath = KvString(name);
    }
    if (!mPath.Chars() || mPath.Length() == 0) {
        return;
    }
    if (!Open(mPath.Chars(), false)) {
        return;
    }
    if (!ReadHeader()) {
        KvLog("KvWaveFile: Unable to parse header ", WaveText(mPath));
        Close();
        return;
    }
    mLoaded = true;
}

bool KvWaveFile::ReadHeader() {
    KvBinaryReader in(GetView(), GetSize(), WaveText(mPath));
    if (in.ReadU32() != kWaveRiff) {
        return false;
    }
    // The RIFF size is read past and not compared, so a wrong one does not refuse the file.
    in.ReadU32();
    if (in.ReadU32() != kWaveWave || in.ReadU32() != kWaveFmt || in.ReadU32() != kWaveFmtSize) {
        return false;
    }
    KvWaveFormat format;
    format.mFormatTag = in.ReadU16();
    format.mChannels = in.ReadU16();
    format.mSamplesPerSec = in.ReadU32();
    format.mAvgBytesPerSec = in.ReadU32();
    format.mBlockAlign = in.ReadU16();
    format.mBitsPerSample = in.ReadU16();
    const PlatPcmFormat pcm = format.ToPcm();
    // Only samples the mixer plays as they lie in the file load: anything else would be played
    // as noise or read past its frames.
    if (!in.Ok() || format.mFormatTag != kWavePcm || !pcm.IsPlayable() ||
        format.mSamplesPerSec > kHighestRate || format.mBlockAlign != pcm.BlockBytes()) {
        return false;
    }
    // Ends at the data chunk or at the first read past the end, which is how a file without data
    // is refused.
    for (;;) {
        const uint32_t id = in.ReadU32();
        const uint32_t size = in.ReadU32();
        if (!in.Ok()) {
            return false;
        }
        if (id == kWaveData) {
            uint32_t kept = size;
            if (kept > in.Remaining()) {
                kept = static_cast<uint32_t>(in.Remaining());
            }
            // Drops a trailing part of a frame: with 2-byte frames, 7 bytes keep 6.
            kept -= kept % format.mBlockAlign;
            if (kept != size) {
                KvLog("KvWaveFile: the data of ", WaveText(mPath), " claims ", size, " bytes, ", kept,
                      " are whole frames in the file and play");
            }
            mData = GetView() + in.Position();
            mDataSize = kept;
            mFormat = format;
            return true;
        }
        // Chunks keep to even offsets: an odd one is followed by a pad byte.
        if (!in.Skip(size) || (size % 2 != 0 && !in.AtEnd() && !in.Skip(1))) {
            return false;
        }
    }
}

const uint8_t* KvWaveFile::GetData() {
    if (!mLoaded) {
        return nullptr;
    }
    ++mDataUses;
    return mData;
}

void KvWaveFile::ReleaseData() {
    if (mDataUses > 0) {
        --mDataUses;
    }
}

// The path stays, so Parse(nullptr) can load the same file again; pointers handed out by GetData
// end with the mapping.
void KvWaveFile::Close() {
    KvMappedFile::Close();
    mFormat = KvWaveFormat{};
    mData = nullptr;
    mDataSize = 0;
    mLoaded = false;
}
