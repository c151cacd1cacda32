/*
 * Saves and restores a campaign in progress: a short header of options, the campaign's name and
 * file, the mission indices, a history of team records and the current record. Loading runs from
 * LoadFile through ReadBin to ReadParts, which fills a scratch state that is taken over only when
 * the whole stream was good. Saving builds the stream with WriteBin and replaces the file, while
 * SaveHeader rewrites just the front of it. The stream carries no field tags, so each writer and
 * its reader must keep the same order and widths.
 */
#include "data/files/campaign_state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/options/directories.h"
#include "platform/files/atomic_file.h"
#include "platform/files/path.h"

namespace {

// Chars() can be null, and building a std::string from a null pointer is undefined, so callers go
// through here.
const char* CampaignStateText(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// The record path as this machine spells it, for log lines.
std::string CampaignStateHostPath(int32_t fileId) {
    KvFileData* files = GetFileData();
    return files ? PlatHostPath(CampaignStateText(files->GetPath(fileId))) : std::string();
}

// A record form holds at least three empty places, a file name count and a text length.
constexpr size_t kCampaignRecordMinBytes = 3 * 4 + 4 + 4;

} // namespace

PersistentActor::PersistentActor() = default;

// Copies the values only. The new place has no mActor, so whoever needs one has to call
// EnsureActor.
PersistentActor::PersistentActor(const PersistentActor& other) {
    CopyValues(other);
}

// The target keeps its own mActor, which may then hold other values than the ones just copied.
PersistentActor& PersistentActor::operator=(const PersistentActor& other) {
    if (this != &other) {
        CopyValues(other);
    }
    return *this;
}

// Ownership of the actor file passes over, while the values are merely copied: the source keeps
// its values and mInUse but has no mActor any more.
PersistentActor::PersistentActor(PersistentActor&& other) noexcept : mActor(std::move(other.mActor)) {
    CopyValues(other);
}

PersistentActor& PersistentActor::operator=(PersistentActor&& other) noexcept {
    if (this != &other) {
        mActor = std::move(other.mActor);
        CopyValues(other);
    }
    return *this;
}

PersistentActor::~PersistentActor() = default;

// Copies, moves and Reset all depend on this list, so a new value field has to be added here or it
// is silently lost. mActor is left out because it is owned by one place and each caller treats it
// differently.
void PersistentActor::CopyValues(const PersistentActor& other) {
    mWeapon = other.mWeapon;
    mStamina = other.mStamina;
    mStealth = other.mStealth;
    mLeadership = other.mLeadership;
    mActorFileName = other.mActorFileName;
    mStatus = other.mStatus;
    mInUse = other.mInUse;
    std::copy(std::begin(other.mDecorations), std::end(other.mDecorations), mDecorations);
    std::copy(std::begin(other.mWoundFlags), std::end(other.mWoundFlags), mWoundFlags);
    mWoundCount = other.mWoundCount;
    mShots = other.mShots;
    mKills = other.mKills;
    mHits = other.mHits;
    mMissions = other.mMissions;
    mAccurateMissions = other.mAccurateMissions;
}

// The defaults come from a newly constructed place. CopyValues does not touch mActor, so it is
// dropped separately.
void PersistentActor::Reset() {
    mActor.reset();
    CopyValues(PersistentActor());
}

void PersistentActor::EnsureActor() {
    if (!mActor) {
        mActor = std::make_unique<ActorFile>();
    }
}

// Leaves a place with default values but with an actor file ready to be filled, where Reset leaves
// none.
void PersistentActor::ResetPlace() {
    Reset();
    EnsureActor();
}

// Takes the values from the actor file into the place. LoadActor goes the other way at its end,
// putting the stored values onto the actor file.
void PersistentActor::RefreshFromActor() {
    if (!mInUse || !mActor) {
        return;
    }
    mWeapon = mActor->mWeapon;
    mStamina = mActor->mStamina;
    mStealth = mActor->mStealth;
    mLeadership = mActor->mLeadership;
    mActorFileName = mActor->mFileName;
}

// An empty place is the single word -1. A place in use is 0 followed by its fields, in exactly the
// order LoadActor reads them.
void PersistentActor::Write(KvBinaryWriter& out) const {
    if (!mInUse) {
        out.WriteI32(-1);
        return;
    }
    out.WriteI32(0);
    // The folder is dropped here, and LoadActor drops it again from what it reads, so the actor
    // file is looked up by name alone.
    WriteKvString(out, KvFileName(mActorFileName.GetFileName()));
    out.WriteI32(mWeapon);
    out.WriteI32(mStamina);
    out.WriteI32(mStealth);
    out.WriteI32(mLeadership);
    out.WriteI32(mStatus);
    for (int32_t decoration : mDecorations) {
        out.WriteI32(decoration);
    }
    out.WriteI32(mWoundCount);
    // The array goes out as raw bytes, which makes its size part of the format.
    out.WriteBytes(mWoundFlags, sizeof mWoundFlags);
    // The statistics have always been stored in this order.
    out.WriteI32(mShots);
    // Hits come before kills here, unlike in CopyValues; LoadActor follows this order.
    out.WriteI32(mHits);
    out.WriteI32(mKills);
    out.WriteI32(mMissions);
    out.WriteI32(mAccurateMissions);
}

// Returns false only when the stream fails, and in that case this place is unchanged. An empty
// place returns true with filled false, which lets ReadBin tell it from a place that was read.
// With loadActor false the values are taken but no actor file is looked for.
bool PersistentActor::LoadActor(KvBinaryReader& in, bool loadActor, bool& filled) {
    filled = false;
    const int32_t marker = in.ReadI32();
    if (in.Failed()) {
        return false;
    }
    if (marker == -1) {
        return true;
    }
    KvString stored;
    ReadKvString(in, stored);
    // The whole place is read before its actor file is looked for, so a file that is missing
    // here cannot leave the stream inside the place.
    PersistentActor read;
    read.mWeapon = in.ReadI32();
    read.mStamina = in.ReadI32();
    read.mStealth = in.ReadI32();
    read.mLeadership = in.ReadI32();
    read.mStatus = in.ReadI32();
    for (int32_t& decoration : read.mDecorations) {
        decoration = in.ReadI32();
    }
    read.mWoundCount = in.ReadI32();
    in.ReadBytes(read.mWoundFlags, sizeof read.mWoundFlags);
    read.mShots = in.ReadI32();
    read.mHits = in.ReadI32();
    read.mKills = in.ReadI32();
    read.mMissions = in.ReadI32();
    read.mAccurateMissions = in.ReadI32();
    if (in.Failed()) {
        return false;
    }
    // Only the file-name part: a stored folder must not lead the lookup out of the data sources.
    const KvString name = KvFileName(stored).GetFileName();
    read.mInUse = 1;
    read.mActorFileName = KvFileName(name);
    // The existing actor file is handed to the scratch place first. Otherwise the move assignment
    // would replace it with the scratch place's null pointer.
    read.mActor = std::move(mActor);
    *this = std::move(read);
    filled = true;
    if (!loadActor) {
        return true;
    }

    EnsureActor();
    KvFileData* files = GetFileData();
    KvFileName resolved;
    if (name.IsAllocated() && name.Length() > 0) {
        resolved.FindNamed(name);
    }
    // A missing or unreadable actor file is logged but is not a failure: the place stays in use
    // with its stored values, and the stream is already past it.
    if (!files || !resolved.IsAllocated() || !resolved.IsFound()) {
        KvLog("CampaignStateFile::ReadBin: couldn't find actor file: ", name);
    } else {
        const KvString key = resolved.GetFileName();
        if (!mActor->Load(files->Register(key))) {
            KvLog("PersistentActor::LoadActor: Could not load actor file ", name);
        } else {
            mActor->mFileName = KvFileName(key);
            mActorFileName = KvFileName(key);
        }
    }
    // Has to follow Load, so that the stored values win over those in the actor file. If the file
    // gives a stamina of 3 and the stream 5, the actor ends up with 5. It also runs when no file
    // was loaded.
    mActor->mWeapon = mWeapon;
    mActor->mStamina = mStamina;
    mActor->mStealth = mStealth;
    mActor->mLeadership = mLeadership;
    return true;
}

// The places are written without a count, so kPlaceCount is part of the format. With three empty
// places, no file names and an empty text, a record takes 12 + 4 + 4 = 20 bytes.
void CampaignTeamRecord::Write(KvBinaryWriter& out) const {
    for (const PersistentActor& actor : mActors) {
        actor.Write(out);
    }
    out.WriteI32(mFileNames.GetCount());
    for (const KvFileName& name : mFileNames) {
        WriteKvString(out, name);
    }
    WriteKvString(out, mText);
}

// Places are overwritten one by one, so a failure can leave the earlier ones changed; ReadParts
// therefore works on a scratch state. The file names and the text are stored only after the last
// read has succeeded.
bool CampaignTeamRecord::Read(KvBinaryReader& in, bool loadActors, bool (&filled)[kPlaceCount]) {
    for (int32_t i = 0; i < kPlaceCount; ++i) {
        if (!mActors[i].LoadActor(in, loadActors, filled[i])) {
            return false;
        }
    }
    const int32_t count = in.ReadI32();
    // The sign is tested before the cast, because -1 would turn into a huge unsigned count. The 4
    // is the length word that even an empty name takes.
    if (in.Failed() || count < 0 || !in.CheckCount(static_cast<uint64_t>(count), 4, kMaxFileNames)) {
        in.SetFailed();
        return false;
    }
    KvArray<KvFileName> names(1);
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        KvString name;
        ReadKvString(in, name);
        // The names are kept as they were stored.
        KvFileName kept;
        kept.SetPath(name);
        names.Add(kept);
    }
    KvString text;
    ReadKvString(in, text);
    if (in.Failed()) {
        return false;
    }
    mFileNames = std::move(names);
    mText = text;
    return true;
}

CampaignStateFile::CampaignStateFile() {
    mVersionNumber = 1.2f;
}

// With full false, the five header options keep their values. mOptionFlags and mCurrentRecord are
// left alone in both cases.
void CampaignStateFile::Reset(bool full) {
    mDifficulty = 0;
    mMissionIndex = 0;
    // No mission came before the first one. The first AdvanceMission turns the pair of previous -1
    // and current 0 into 0 and 1.
    mPreviousMissionIndex = -1;
    mCampaignName = KvWString();
    // A fresh array: emptied storage would otherwise keep its old records for the next growth.
    mHistory = KvArray<CampaignTeamRecord>(1);
    mCampaignFile = KvFileName();
    if (full) {
        mAutoReloadOn = 1;
        mUseDefaultPlan = 1;
        mThreatIndicatorEnabled = 1;
        mHeartbeatAlwaysOn = 1;
        mAutoTarget = 2;
    }
}

// Four single bytes and one 4-byte word make 8 bytes. SaveHeader overwrites exactly these at the
// front of an existing file, so the header's length must not vary with its content.
void CampaignStateFile::WriteHeader(KvBinaryWriter& out) const {
    out.WriteU8(mAutoReloadOn);
    out.WriteU8(mUseDefaultPlan);
    out.WriteU8(mThreatIndicatorEnabled);
    out.WriteU8(mHeartbeatAlwaysOn);
    out.WriteI32(mAutoTarget);
}

// Nothing in the stream tells whether the header is there, so the reader has to be given the same
// withHeader.
void CampaignStateFile::WriteBin(KvBinaryWriter& out, bool withHeader) const {
    if (withHeader) {
        WriteHeader(out);
    }
    WriteKvString(out, mCampaignName.ToKvString());
    WriteKvString(out, mCampaignFile);
    out.WriteI32(mDifficulty);
    out.WriteBytes(mOptionFlags, sizeof mOptionFlags);
    out.WriteI32(mPreviousMissionIndex);
    out.WriteI32(mMissionIndex);
    out.WriteI32(mHistory.GetCount());
    for (const CampaignTeamRecord& record : mHistory) {
        record.Write(out);
    }
    mCurrentRecord.Write(out);
}

// Mirrors WriteBin and stores each field as it is read, so after a failure the object is half
// filled. CheckBin and ReadBin call it on a local state for that reason. On success, filled tells
// which places of the current record were present.
bool CampaignStateFile::ReadParts(KvBinaryReader& in, bool withHeader, bool loadActors,
                                  bool (&filled)[CampaignTeamRecord::kPlaceCount]) {
    if (withHeader) {
        mAutoReloadOn = in.ReadU8();
        mUseDefaultPlan = in.ReadU8();
        mThreatIndicatorEnabled = in.ReadU8();
        mHeartbeatAlwaysOn = in.ReadU8();
        mAutoTarget = in.ReadI32();
    }
    KvString name;
    ReadKvString(in, name);
    mCampaignName.AssignChars(CampaignStateText(name));
    KvString campaignFile;
    ReadKvString(in, campaignFile);
    mCampaignFile = campaignFile.IsAllocated() ? KvFileName(campaignFile) : KvFileName();
    mDifficulty = in.ReadI32();
    in.ReadBytes(mOptionFlags, sizeof mOptionFlags);
    mPreviousMissionIndex = in.ReadI32();
    mMissionIndex = in.ReadI32();
    const int32_t count = in.ReadI32();
    // A record takes at least 20 bytes, so a count of 3 stands for 60 bytes or more. Checking this
    // before SetSize keeps a damaged count from asking for a vast array.
    if (in.Failed() || count < 0 ||
        !in.CheckCount(static_cast<uint64_t>(count), kCampaignRecordMinBytes, kMaxHistory)) {
        in.SetFailed();
        return false;
    }
    mHistory = KvArray<CampaignTeamRecord>(1);
    if (!mHistory.SetSize(count)) {
        in.SetFailed();
        return false;
    }
    // Read needs somewhere to put these flags, but they are not used for the history: its records
    // are new, so an empty place simply keeps its defaults.
    bool historyFilled[CampaignTeamRecord::kPlaceCount] = {};
    for (int32_t i = 0; i < count; ++i) {
        if (!mHistory[i].Read(in, loadActors, historyFilled)) {
            return false;
        }
    }
    return mCurrentRecord.Read(in, loadActors, filled) && in.Ok();
}

// Parses into a throwaway state without looking for actor files. The reader is moved forward, so
// it cannot be handed to ReadBin afterwards as if unread.
bool CampaignStateFile::CheckBin(KvBinaryReader& in, bool withHeader) {
    CampaignStateFile trial;
    bool filled[CampaignTeamRecord::kPlaceCount] = {};
    if (!trial.ReadParts(in, withHeader, false, filled)) {
        in.ReportDamage("campaign state");
        return false;
    }
    return true;
}

// Until ReadParts has succeeded, nothing in this object changes. The report flag silences only the
// damage message; LoadActor still logs actor files it cannot find.
bool CampaignStateFile::ReadBin(KvBinaryReader& in, bool withHeader, bool report) {
    CampaignStateFile read;
    bool filled[CampaignTeamRecord::kPlaceCount] = {};
    if (!read.ReadParts(in, withHeader, true, filled)) {
        if (report) {
            in.ReportDamage("campaign state");
        }
        return false;
    }
    // Without a header the scratch state holds only its initial options, which must not replace
    // the current ones.
    if (withHeader) {
        mAutoReloadOn = read.mAutoReloadOn;
        mUseDefaultPlan = read.mUseDefaultPlan;
        mThreatIndicatorEnabled = read.mThreatIndicatorEnabled;
        mHeartbeatAlwaysOn = read.mHeartbeatAlwaysOn;
        mAutoTarget = read.mAutoTarget;
    }
    mCampaignName = read.mCampaignName;
    mCampaignFile = read.mCampaignFile;
    mDifficulty = read.mDifficulty;
    std::copy(std::begin(read.mOptionFlags), std::end(read.mOptionFlags), mOptionFlags);
    mPreviousMissionIndex = read.mPreviousMissionIndex;
    mMissionIndex = read.mMissionIndex;
    mHistory = std::move(read.mHistory);
    // A place the stream holds empty keeps what it had.
    for (int32_t i = 0; i < CampaignTeamRecord::kPlaceCount; ++i) {
        // If the stream fills places 0 and 2, place 1 keeps its values and its actor. The move
        // matters: a copy would leave the newly loaded actor file behind.
        if (filled[i]) {
            mCurrentRecord.mActors[i] = std::move(read.mCurrentRecord.mActors[i]);
        }
    }
    mCurrentRecord.mFileNames = std::move(read.mCurrentRecord.mFileNames);
    mCurrentRecord.mText = read.mCurrentRecord.mText;
    ReRootCampaignFile();
    return true;
}

// Slot 0 has to exist before the first AdvanceMission. That call raises the index to 1 and adds a
// record only when the history's count is also 1; with an empty history it would store nothing.
void CampaignStateFile::StartCampaign() {
    if (mHistory.GetCount() == 0) {
        mHistory.Add(CampaignTeamRecord());
    }
}

// Steps to the next mission and keeps the current team under the new index. An index equal to the
// count adds a record and a lower one overwrites the record there. When the index is out of range
// or beyond the count, the indices have still moved but no record is stored.
void CampaignStateFile::AdvanceMission() {
    mPreviousMissionIndex = mMissionIndex;
    ++mMissionIndex;
    if (mMissionIndex < 0 || mMissionIndex > static_cast<int32_t>(kMaxHistory)) {
        return;
    }
    if (mMissionIndex == mHistory.GetCount()) {
        mHistory.Add(CampaignTeamRecord());
    } else if (mMissionIndex > mHistory.GetCount()) {
        return;
    }
    CampaignTeamRecord& kept = mHistory[mMissionIndex];
    kept = mCurrentRecord;
    for (int32_t i = 0; i < CampaignTeamRecord::kPlaceCount; ++i) {
        PersistentActor& place = kept.mActors[i];
        const PersistentActor& now = mCurrentRecord.mActors[i];
        // Copying a place does not bring its actor file along, and the copied values may be behind
        // it. The live values are therefore taken from the current record's actor, and only the
        // kept copy is changed.
        if (place.mInUse && now.mActor) {
            place.mWeapon = now.mActor->mWeapon;
            place.mStamina = now.mActor->mStamina;
            place.mStealth = now.mActor->mStealth;
            place.mLeadership = now.mActor->mLeadership;
            place.mActorFileName = now.mActor->mFileName;
        }
    }
}

void CampaignStateFile::ReRootCampaignFile() {
    const std::string path = CampaignStateText(mCampaignFile);
    const size_t mods = path.find("\\mods\\");
    if (mods == std::string::npos) {
        return;
    }
    // A non-empty mInstallRoot takes precedence over the default root.
    const KvString root = mInstallRoot.IsAllocated() && mInstallRoot.Length() > 0
                              ? mInstallRoot
                              : KvDirectories::GetDefaultRoot();
    // A fresh buffer: the stored one keeps its old size, and the new path is another length.
    const std::string rooted = CampaignStateText(root) + path.substr(mods);
    mCampaignFile = KvFileName();
    mCampaignFile = KvFileName(rooted.c_str());
}

bool CampaignStateFile::Load(int32_t fileId) {
    return LoadFile(fileId, true);
}

bool CampaignStateFile::LoadQuietly(int32_t fileId) {
    return LoadFile(fileId, false);
}

// Opening the stream is only a check; the bytes are read from the mapped view. A file of exactly
// kMaxFileBytes is still accepted.
bool CampaignStateFile::LoadFile(int32_t fileId, bool report) {
    KvFileData* files = GetFileData();
    std::istream* stream = files ? files->OpenInputBinary(fileId) : nullptr;
    const KvFileRecord* record = files ? files->GetRecord(fileId) : nullptr;
    const KvMappedFile* mapped = record ? record->mMappedFile.get() : nullptr;
    bool ok = false;
    const std::string path = CampaignStateHostPath(fileId);
    if (!stream || stream->fail() || !mapped || !mapped->GetView()) {
        if (report) {
            KvLog("CampaignStateFile: Could not open file ", path);
        }
    } else if (mapped->GetSize() > kMaxFileBytes) {
        if (report) {
            KvLog("CampaignStateFile: Too large, not read: ", path);
        }
    } else {
        KvBinaryReader in(mapped->GetView(), mapped->GetSize(), path);
        ok = ReadBin(in, true, report);
    }
    // The reader works directly on the mapped view, so closing has to wait until ReadBin is done.
    // It happens on the failure paths too.
    if (files) {
        files->Close(fileId);
    }
    // Runs after a failed load as well, so a campaign path the object already held is also moved
    // to the current root.
    ReRootCampaignFile();
    return ok;
}

bool CampaignStateFile::Save(int32_t fileId) {
    KvFileData* files = GetFileData();
    const KvFileRecord* record = files ? files->GetRecord(fileId) : nullptr;
    if (record) {
        // Comes before the checks below, so that they and the write use mRefused and mPath as
        // FindFile leaves them.
        files->FindFile(fileId);
    }
    if (!record || record->mRefused || !record->mPath.IsAllocated()) {
        KvLog("CampaignStateFile: Could not open ", CampaignStateHostPath(fileId), " for saving");
        return false;
    }
    // The whole state is built in memory first, so the file is not touched until the stream is
    // complete.
    KvBinaryWriter out;
    WriteBin(out, true);
    if (!PlatWriteFileAtomically(CampaignStateText(record->mPath), out.Data(), out.Size())) {
        KvLog("CampaignStateFile: Could not write ", CampaignStateHostPath(fileId));
        return false;
    }
    return true;
}

// Changes the options in an existing state file and leaves the rest of it as stored. The file is
// opened without truncation and only the header's 8 bytes are written over the old ones.
bool CampaignStateFile::SaveHeader(int32_t fileId) const {
    KvFileData* files = GetFileData();
    const KvFileRecord* record = files ? files->GetRecord(fileId) : nullptr;
    if (record) {
        files->FindFile(fileId);
    }
    bool exists = false;
    const std::string host = record && !record->mRefused
                                 ? PlatResolveHostPath(CampaignStateText(record->mPath), exists)
                                 : std::string();
    // Never creates the file: a header alone is no campaign state.
    const int fd = exists ? open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    // A missing file, a refused record and a failed open all arrive here as -1.
    if (fd < 0) {
        KvLog("CampaignStateFile: Could not open ", CampaignStateHostPath(fileId), " for saving");
        return false;
    }
    KvBinaryWriter header;
    WriteHeader(header);
    // The sync is tried only after a full write, and its failure counts as a failed save.
    bool ok = PlatWriteAll(fd, header.Data(), header.Size()) && fsync(fd) == 0;
    // close stands on the left so that it runs even when ok is already false; the other way round,
    // a failed write would leak the descriptor.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        KvLog("CampaignStateFile: Could not write ", CampaignStateHostPath(fileId));
    }
    return ok;
}
