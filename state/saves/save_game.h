#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/files/file_name.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "platform/files/atomic_file.h"

class KvBinaryWriter;

// What the save and load screens list of a save game without reading further.
struct SaveGameHeader {
    KvWString mTitle;
    KvWString mAutomaticDescription;
    KvFileName mMissionFileName;
    KvFileName mSetupName;
    KvFileName mCampaignStateName;
    uint32_t mDifficulty = 0;
};

void WriteSaveGameHeader(KvBinaryWriter& out, const SaveGameHeader& header);
// False when the reader failed; `header` is then unchanged.
bool ReadSaveGameHeader(KvBinaryReader& in, SaveGameHeader& header);

// The version this build writes, 1.06 (bits 0x3F87AE14), and the range it reads back.
inline constexpr float kSaveGameVersion = 1.06f;
inline constexpr float kSaveGameMinVersion = 1.0f;

// A save or journal file is read whole into memory; anything larger is not one of ours.
inline constexpr size_t kMaxSaveFileBytes = 64u * 1024u * 1024u;

// A name from the console, a screen or a peer names a file inside the save folder, nothing else:
// no folder, no drive and no "." or "..".
bool IsBareSaveFileName(const KvString& name);

// The recording side of a journal: a save game body, then whatever the network manager appends.
// Every write is checked; once one fails the stream stays failed. The journal takes its name
// only when it is closed whole, so a full disk or a killed game leaves the old journal.
class KvJournalOutputStream {
public:
    KvJournalOutputStream() = default;
    ~KvJournalOutputStream();
    KvJournalOutputStream(const KvJournalOutputStream&) = delete;
    KvJournalOutputStream& operator=(const KvJournalOutputStream&) = delete;

    // Will replace any file at the host path of `gamePath`.
    bool Open(const std::string& gamePath);
    bool IsOpen() const { return mFile.IsOpen(); }
    bool Ok() const { return IsOpen() && !mFailed; }
    bool Append(const void* data, size_t size);
    bool Append(const KvBinaryWriter& bytes);
    // The file's host path, for log lines.
    const std::string& Path() const { return mFile.TargetPath(); }
    // Flushes to the disk and puts the journal in place; false when anything written was lost,
    // and the old file then stays.
    bool Close();

private:
    PlatAtomicFile mFile;
    bool mFailed = false;
};

// The playback side: the whole file in memory, read through the bounded reader. After the save
// game body the reader stands at the first journal record.
class KvJournalInputStream {
public:
    // False when the file cannot be read or is larger than kMaxSaveFileBytes.
    bool Open(const std::string& gamePath);
    bool IsOpen() const { return mOpen; }
    KvBinaryReader& Reader() { return mReader; }

private:
    bool mOpen = false;
    std::string mSource;
    std::vector<uint8_t> mBytes;
    KvBinaryReader mReader{nullptr, 0};
};
