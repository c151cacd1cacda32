/*
 * Writes and reads the short header that describes a save, tests file names, and implements the
 * two journal streams. Recording goes through an atomic file that takes its final name only on a
 * good Close; playback reads the whole file into memory and hands out a reader over it.
 */
#include "state/saves/save_game.h"

#include "foundation/streams/binary_writer.h"
#include "platform/files/path.h"
#include "platform/files/read_file.h"

void WriteSaveGameHeader(KvBinaryWriter& out, const SaveGameHeader& header) {
    WriteKvWString(out, header.mTitle);
    WriteKvWString(out, header.mAutomaticDescription);
    WriteKvString(out, header.mMissionFileName);
    WriteKvString(out, header.mSetupName);
    WriteKvString(out, header.mCampaignStateName);
    out.WriteU32(header.mDifficulty);
}

bool ReadSaveGameHeader(KvBinaryReader& in, SaveGameHeader& header) {
    // Filled aside and copied out at the end, so a failure halfway cannot mix old and new fields.
    SaveGameHeader read;
    KvString mission;
    KvString setup;
    KvString campaign;
    ReadKvWString(in, read.mTitle);
    ReadKvWString(in, read.mAutomaticDescription);
    ReadKvString(in, mission);
    ReadKvString(in, setup);
    ReadKvString(in, campaign);
    read.mDifficulty = in.ReadU32();
    if (in.Failed()) {
        return false;
    }
    read.mMissionFileName = KvFileName(mission);
    read.mSetupName = KvFileName(setup);
    read.mCampaignStateName = KvFileName(campaign);
    header = read;
    return true;
}

// "a.sav" passes; "..\a.sav", "sub/a.sav" and "C:a.sav" are refused for their separator or colon.
bool IsBareSaveFileName(const KvString& name) {
    const char* text = name.Chars();
    if (!text || text[0] == '\0') {
        return false;
    }
    const std::string_view view(text);
    if (view == "." || view == "..") {
        return false;
    }
    return view.find_first_of("\\/:") == std::string_view::npos;
}

// Commits a recording that is still open and good, rather than dropping it.
KvJournalOutputStream::~KvJournalOutputStream() {
    Close();
}

bool KvJournalOutputStream::Open(const std::string& gamePath) {
    if (IsOpen()) {
        return true;
    }
    mFailed = false;
    return mFile.Open(gamePath);
}

bool KvJournalOutputStream::Append(const void* data, size_t size) {
    // Once failed, later writes are skipped, so no data can follow a gap.
    if (!Ok() || !mFile.Write(data, size)) {
        mFailed = true;
        return false;
    }
    return true;
}

bool KvJournalOutputStream::Append(const KvBinaryWriter& bytes) {
    return Append(bytes.Data(), bytes.Size());
}

bool KvJournalOutputStream::Close() {
    if (!IsOpen()) {
        return false;
    }
    if (mFailed) {
        mFile.Abandon();
        return false;
    }
    return mFile.Commit();
}

bool KvJournalInputStream::Open(const std::string& gamePath) {
    mSource = gamePath;
    mOpen = PlatReadWholeFile(gamePath, kMaxSaveFileBytes, mBytes);
    // Built only after mBytes is filled, because reading the file may move the vector's memory.
    mReader = KvBinaryReader(mBytes.data(), mBytes.size(), mSource);
    return mOpen;
}
