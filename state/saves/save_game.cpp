#include "state/saves/save_game.h"

#include <fcntl.h>
#include <unistd.h>

#include "foundation/streams/binary_writer.h"
#include "platform/files/atomic_file.h"
#include "platform/files/path.h"

void WriteSaveGameHeader(KvBinaryWriter& out, const SaveGameHeader& header) {
    WriteKvWString(out, header.mTitle);
    WriteKvWString(out, header.mAutomaticDescription);
    WriteKvString(out, header.mMissionFileName);
    WriteKvString(out, header.mSetupName);
    WriteKvString(out, header.mCampaignStateName);
    out.WriteU32(header.mDifficulty);
}

bool ReadSaveGameHeader(KvBinaryReader& in, SaveGameHeader& header) {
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

KvJournalOutputStream::~KvJournalOutputStream() {
    Close();
}

bool KvJournalOutputStream::Open(const std::string& gamePath) {
    if (IsOpen()) {
        return true;
    }
    const std::string path = PlatHostPath(gamePath);
    mFailed = false;
    mFd = path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    return mFd >= 0;
}

bool KvJournalOutputStream::Append(const void* data, size_t size) {
    if (!Ok()) {
        mFailed = true;
        return false;
    }
    if (!PlatWriteAll(mFd, data, size)) {
        mFailed = true;
        return false;
    }
    return true;
}

bool KvJournalOutputStream::Append(const KvBinaryWriter& bytes) {
    return Append(bytes.Data(), bytes.Size());
}

bool KvJournalOutputStream::Close() {
    if (mFd < 0) {
        return false;
    }
    bool ok = !mFailed && fsync(mFd) == 0;
    ok = close(mFd) == 0 && ok;
    mFd = -1;
    return ok;
}

bool KvJournalInputStream::Open(const std::string& gamePath) {
    mSource = gamePath;
    mOpen = PlatReadWholeFile(gamePath, kMaxSaveFileBytes, mBytes);
    mReader = KvBinaryReader(mBytes.data(), mBytes.size(), mSource);
    return mOpen;
}
