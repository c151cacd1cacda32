/*
 * Turns data file names into paths and hands out the streams that read and write them. Each name
 * gets one record, reached by a stable id, which holds the resolved path, the input mapping, the
 * output stream and the state of a wildcard search. FindFile asks the sources from the highest
 * index down and remembers the answer; the Open methods resolve first if needed. Between BeginLoad
 * and EndLoad, misses are remembered too and mapped bytes can outlive a close, so a load need not
 * repeat that work.
 */
#include "foundation/files/file_data.h"

#include <atomic>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/data_source.h"
#include "platform/files/path.h"

namespace {

KvFileData* gFileData = nullptr;

// Names that differ only in ASCII case get the same key, and so the same record.
std::string DataLowerKey(const KvString& name) {
    return PlatLowerAscii(name.Chars() ? name.Chars() : "");
}

const char* DataText(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// Returned by reference for an unknown id, so it has to outlive the calls.
const KvFileName kDataNoPath;

} // namespace

KvFileData* GetFileData() {
    return gFileData;
}

KvFileData::KvFileData() : mSharedMemory(std::make_unique<KvSharedMemory>("KvFileData", 24)) {
    // The first object made becomes the global one; a later one works but is not reachable through
    // GetFileData.
    if (!gFileData) {
        gFileData = this;
    }
}

KvFileData::~KvFileData() {
    // Comes first because it walks the records deleted below, and it ends the file snapshot if a
    // load is still running.
    EndLoad();
    for (KvFileRecord* record : mRecords) {
        delete record;
    }
    mSharedMemory.reset();
    if (gFileData == this) {
        gFileData = nullptr;
    }
}

// Makes the next FindFile of each record ask the sources again. A record with a fixed path keeps
// that path and just gets its flag back.
void KvFileData::ResetFound() {
    for (KvFileRecord* record : mRecords) {
        record->mFound = 0;
        record->mMissing = 0;
    }
}

void KvFileData::BeginLoad() {
    // Static, so load numbers never repeat between two objects either; the first load is number 1.
    static std::atomic<uint32_t> loads{0};
    ForgetMissing();
    ForgetLoadBytes();
    // A load begun while one runs (a mission after the start-up) is a new load: it sees what
    // changed on disk since the last one began.
    if (mLoading) {
        PlatForgetFileSnapshot();
    } else {
        PlatBeginFileSnapshot();
    }
    mLoading = true;
    mLoadNumber = ++loads;
}

void KvFileData::EndLoad() {
    ForgetMissing();
    ForgetLoadBytes();
    // The snapshot is ended only if a load began it, so an extra call does not end one twice.
    if (mLoading) {
        PlatEndFileSnapshot();
    }
    mLoading = false;
}

void KvFileData::ForgetMissing() {
    for (KvFileRecord* record : mRecords) {
        record->mMissing = 0;
    }
}

// Drops the bytes that only the load was holding. A mapping without mKeptForLoad is still open for
// a reader and stays, but the pointers MapForLoad gave out are dead after this.
void KvFileData::ForgetLoadBytes() {
    for (KvFileRecord* record : mRecords) {
        if (record->mKeptForLoad) {
            record->mKeptForLoad = 0;
            record->mMappedFile.reset();
        }
    }
    mLoadViews.clear();
}

// The view belongs to mLoadViews and lasts until the next BeginLoad or EndLoad. A failed open is
// not remembered, so the next call tries the file again. Outside a load the result is null.
const KvMappedFile* KvFileData::MapForLoad(const KvString& path) {
    if (!mLoading) {
        return nullptr;
    }
    const std::string key = DataLowerKey(path);
    if (auto it = mLoadViews.find(key); it != mLoadViews.end()) {
        return it->second.get();
    }
    auto mapped = std::make_unique<KvMappedFile>();
    if (!mapped->Open(path.Chars(), false)) {
        return nullptr;
    }
    return mLoadViews.emplace(key, std::move(mapped)).first->second.get();
}

int32_t KvFileData::Register(const KvString& name) {
    int32_t id = FindId(name);
    if (id >= 0) {
        return id;
    }
    auto* record = new KvFileRecord;
    // The id is the record's index in mRecords. Records are not removed before the destructor, so
    // an id stays good for the object's life.
    record->mId = mRecords.GetCount();
    record->mName = name;
    if (mRecords.Add(record) < 0) {
        delete record;
        return -1;
    }
    // Entered only once the record is in the list, so a failed Add leaves no name that leads to a
    // missing id.
    mIds.emplace(DataLowerKey(name), record->mId);
    return record->mId;
}

int32_t KvFileData::RegisterPath(const KvFileName& path) {
    int32_t id = FindId(path);
    if (id >= 0) {
        return id;
    }
    id = Register(path);
    if (KvFileRecord* record = GetRecord(id)) {
        record->mPath = KvFileName();
        record->mPath.SetPath(path);
        // Marked found and fixed at once, so FindFile returns the path without asking a source,
        // even after ResetFound.
        record->mFound = 1;
        record->mFixedPath = 1;
    }
    return id;
}

KvFileRecord* KvFileData::GetRecord(int32_t id) {
    // Takes the -1 of a failed lookup as well, which is why the ByName methods pass FindId's
    // result straight on.
    return IsValidId(id) ? mRecords[id] : nullptr;
}

int32_t KvFileData::FindId(const KvString& name) const {
    auto it = mIds.find(DataLowerKey(name));
    return it == mIds.end() ? -1 : it->second;
}

// A slot without a source does not count as disabled.
bool KvFileData::IsSourceDisabled(int32_t index) const {
    IKvDataSource* source = mSources ? mSources->GetSource(index) : nullptr;
    return source && !source->IsEnabled();
}

// Returns the record's path when the file is found and the bare name when it is not, so the text
// alone does not tell success; IsResolved does. An unknown id gives an empty string.
const KvString& KvFileData::FindFile(int32_t id) {
    KvFileRecord* record = GetRecord(id);
    if (!record) {
        return kEmptyString;
    }
    if (record->mFound) {
        return record->mPath;
    }
    if (record->mFixedPath) {
        // A full path stays where it was registered, whatever the sources do.
        record->mFound = 1;
        return record->mPath;
    }
    // A miss is trusted only during a load. Outside one, the sources are asked each time, since
    // the file may have appeared meanwhile.
    if (mLoading && record->mMissing) {
        return record->mName;
    }
    // Starts again from the registered name, because an earlier failed search may have left the
    // path rewritten.
    record->mPath = KvFileName(record->mName);
    if (!PlatIsPathContained(DataText(record->mName))) {
        record->mRefused = 1;
        KvLog("KVFILEDATA: FindFile refused a path that leaves the data sources [", DataText(record->mName),
              "]");
        return record->mName;
    }
    const int32_t count = mSources ? mSources->GetSourceCount() : 0;
    // With three sources the order is 2, 1, 0, so a file in a higher source hides its namesake in
    // a lower one.
    for (int32_t i = count - 1; i >= 0; --i) {
        IKvDataSource* source = mSources->GetSource(i);
        if (!source || !source->IsEnabled()) {
            continue;
        }
        if (source->FindFile(record->mPath)) {
            record->mFound = 1;
            return record->mPath;
        }
    }
    record->mMissing = 1;
    KvLog("KVFILEDATA: FindFile could not find file ", DataText(record->mName));
    return record->mName;
}

// Answers from the sources without registering the name or writing a log line of its own.
bool KvFileData::HoldsFile(const KvString& name) const {
    if (name.IsEmpty() || !PlatIsPathContained(DataText(name))) {
        return false;
    }
    const int32_t count = mSources ? mSources->GetSourceCount() : 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        IKvDataSource* source = mSources->GetSource(i);
        // A source may rewrite the name it is given, so each one gets a fresh copy.
        KvFileName path(name);
        if (source && source->IsEnabled() && source->FindFile(path)) {
            return true;
        }
    }
    return false;
}

const KvString& KvFileData::FindFileByName(const KvString& name) {
    return FindFile(Register(name));
}

// Only builds a path: it neither checks that the file exists nor marks it found. During a search
// the record's own source places the folder, otherwise the current source does; with no source the
// folder is used as given, so "maps" and "a.txt" join as "maps\a.txt".
const KvFileName& KvFileData::FindInDirectory(const KvString& name, const KvString& folder) {
    KvFileRecord* record = GetRecord(Register(name));
    if (!record) {
        return kDataNoPath;
    }
    const int32_t index =
        record->mSearching ? record->mSourceIndex : (mSources ? mSources->GetCurrentSourceIndex() : -1);
    IKvDataSource* source = mSources ? mSources->GetSource(index) : nullptr;
    KvString mapped;
    if (source) {
        source->MapDataPath(mapped, folder);
    } else {
        mapped = folder;
    }
    if (!mapped.EndsWith("\\")) {
        mapped += "\\";
    }
    record->mPath = KvFileName(mapped + name);
    return record->mPath;
}

bool KvFileData::IsSourceIndexValid(const KvFileRecord& record) const {
    return mSources && record.mSourceIndex >= 0 && record.mSourceIndex < mSources->GetSourceCount();
}

// Moves on at least one step and passes over disabled sources. With three sources and number 1
// disabled, index 0 goes to 2 and then to 3, which is no longer valid and ends the search.
void KvFileData::NextSource(KvFileRecord& record) {
    do {
        ++record.mSourceIndex;
    } while (IsSourceIndexValid(record) && IsSourceDisabled(record.mSourceIndex));
}

void KvFileData::PreviousSource(KvFileRecord& record) {
    do {
        --record.mSourceIndex;
    } while (IsSourceIndexValid(record) && IsSourceDisabled(record.mSourceIndex));
}

const KvFileName& KvFileData::SearchSource(KvFileRecord& record) {
    // Iterative over the sources: each one that has no match moves the search on.
    for (;;) {
        record.mFound = 0;
        // Needed for the start at index 0, which FindFirst sets without a check; NextSource has
        // already passed over disabled sources in later rounds.
        if (IsSourceIndexValid(record) && IsSourceDisabled(record.mSourceIndex)) {
            NextSource(record);
        }
        if (!IsSourceIndexValid(record)) {
            return record.mPath;
        }
        // The pattern is the name this record was registered under, so the call writes the path
        // into this same record, using its mSourceIndex.
        FindInDirectory(record.mSearchPattern, record.mSearchFolder);
        if (record.mFindHandle.First(DataText(record.mPath), record.mFindData)) {
            // Puts the matched name in place of the pattern and keeps the folder part.
            record.mPath.SetFileName(KvString(record.mFindData.mName.c_str()));
            record.mFound = 1;
            return record.mPath;
        }
        NextSource(record);
        if (!IsSourceIndexValid(record)) {
            return record.mPath;
        }
    }
}

// Starts a walk that goes through the sources upward from 0, the reverse of FindFile. The caller
// goes on with FindNext while the record is resolved, then calls FindClose. The walk's state sits
// in the pattern's record, so starting the same pattern again restarts it.
const KvFileName& KvFileData::FindFirst(const KvString& pattern, const KvString& folder) {
    KvFileRecord* record = GetRecord(Register(pattern));
    if (!record) {
        return kDataNoPath;
    }
    record->mSourceIndex = 0;
    record->mSearching = 1;
    record->mSearchPattern = pattern;
    record->mSearchFolder = folder;
    return SearchSource(*record);
}

const KvFileName& KvFileData::FindNext(int32_t id) {
    KvFileRecord* record = GetRecord(id);
    if (!record) {
        return kDataNoPath;
    }
    record->mFound = 0;
    if (record->mFindHandle.Next(record->mFindData)) {
        record->mPath.SetFileName(KvString(record->mFindData.mName.c_str()));
        record->mFound = 1;
        return record->mPath;
    }
    if (!record->mSearching) {
        record->mPath = KvFileName();
        return record->mPath;
    }
    // This source has no more matches. When no source is left either, the last path is returned
    // with mFound at 0, so it must not be taken for a match.
    NextSource(*record);
    if (IsSourceIndexValid(*record)) {
        return SearchSource(*record);
    }
    return record->mPath;
}

void KvFileData::FindClose(int32_t id) {
    if (KvFileRecord* record = GetRecord(id)) {
        record->mFindHandle.Close();
        record->mSearching = 0;
    }
}

// The stream belongs to the record and dies with its mapping. The open mode is ignored, so text
// and binary opens read the same bytes.
std::istream* KvFileData::OpenInput(int32_t id, std::ios::openmode) {
    KvFileRecord* record = GetRecord(id);
    if (!record) {
        return nullptr;
    }
    if (!record->mFound) {
        FindFile(id);
    }
    if (record->mRefused) {
        return nullptr;
    }
    // Bytes still mapped from the same path are used again. Clearing mKeptForLoad makes them the
    // reader's once more, so the end of the load does not take them away.
    if (record->mMappedFile && record->mMappedFile->GetView() && record->mMappedPath == record->mPath) {
        record->mKeptForLoad = 0;
        record->mMappedFile->RebuildStream();
        return record->mMappedFile->GetStream();
    }
    // A file that could not be opened before is tried again: handing out an empty stream would
    // pass a missing file off as an empty one. A file left open while the sources changed is
    // read from where its name now leads, not from the copy it was first found in.
    record->mKeptForLoad = 0;
    record->mMappedFile = std::make_unique<KvMappedFile>(record->mPath);
    record->mMappedPath = record->mPath;
    // Stays after Close, so GetInputSize still tells the size found at the last fresh mapping.
    record->mInputSize = record->mMappedFile->GetSize();
    return record->mMappedFile->GetView() ? record->mMappedFile->GetStream() : nullptr;
}

// Unlike OpenInput, this reports failure through failbit on a stream that is not null; null means
// an unknown id. Callers have to test the stream's state as well as the pointer.
std::ofstream* KvFileData::OpenOutput(int32_t id, std::ios::openmode mode) {
    KvFileRecord* record = GetRecord(id);
    if (!record) {
        return nullptr;
    }
    if (!record->mFound) {
        FindFile(id);
    }
    if (record->mKeptForLoad) {
        // The kept bytes would outlive what is written now.
        record->mKeptForLoad = 0;
        record->mMappedFile.reset();
    }
    if (!record->mOutputStream) {
        record->mOutputStream = std::make_unique<std::ofstream>();
    }
    std::ofstream& out = *record->mOutputStream;
    if (record->mRefused || out.is_open()) {
        out.setstate(std::ios::failbit);
        return &out;
    }
    out.clear();
    const std::string host = PlatHostPath(DataText(record->mPath));
    out.open(host, mode | std::ios::out);
    if (!out.is_open()) {
        out.setstate(std::ios::failbit);
    } else {
        // Written here, it is no longer missing, load or not.
        record->mMissing = 0;
        // A snapshot taken before the file was created would not show it, so the folder's part is
        // dropped.
        PlatForgetFileSnapshotFolderOf(host);
    }
    return &out;
}

std::istream* KvFileData::OpenInputByName(const KvString& name, std::ios::openmode mode) {
    return OpenInput(Register(name), mode);
}
std::istream* KvFileData::OpenInputBinaryByName(const KvString& name) {
    return OpenInputBinary(Register(name));
}
std::istream* KvFileData::OpenInputBinary(int32_t id) {
    return OpenInput(id, std::ios::in | std::ios::binary);
}
std::istream* KvFileData::OpenInputTextByName(const KvString& name) {
    return OpenInputText(Register(name));
}
std::istream* KvFileData::OpenInputText(int32_t id) {
    return OpenInput(id, std::ios::in);
}
std::ofstream* KvFileData::OpenOutputByName(const KvString& name, std::ios::openmode mode) {
    return OpenOutput(Register(name), mode);
}
std::ofstream* KvFileData::OpenOutputBinaryByName(const KvString& name) {
    return OpenOutputBinary(Register(name));
}
std::ofstream* KvFileData::OpenOutputBinary(int32_t id) {
    return OpenOutput(id, std::ios::out | std::ios::trunc | std::ios::binary);
}
std::ofstream* KvFileData::OpenReadWriteBinaryByName(const KvString& name) {
    return OpenReadWriteBinary(Register(name));
}
std::ofstream* KvFileData::OpenReadWriteBinary(int32_t id) {
    // Without trunc the old contents stay, and the file has to exist already for the open to
    // succeed.
    return OpenOutput(id, std::ios::in | std::ios::out | std::ios::binary);
}
std::ofstream* KvFileData::OpenOutputTextByName(const KvString& name) {
    return OpenOutputText(Register(name));
}
std::ofstream* KvFileData::OpenOutputText(int32_t id) {
    return OpenOutput(id, std::ios::out | std::ios::trunc);
}

// Ends the mapping, and with it the stream OpenInput returned. The output stream object is only
// closed and serves the next OpenOutput; Release deletes it too.
void KvFileData::Close(int32_t id) {
    if (KvFileRecord* record = GetRecord(id)) {
        record->mKeptForLoad = 0;
        record->mMappedFile.reset();
        if (record->mOutputStream && record->mOutputStream->is_open()) {
            record->mOutputStream->close();
        }
    }
}

void KvFileData::CloseKeptForLoad(int32_t id) {
    KvFileRecord* record = GetRecord(id);
    // Outside a load, or with no bytes mapped, there is nothing to keep and this is a plain Close.
    if (!record || !mLoading || !record->mMappedFile || !record->mMappedFile->GetView()) {
        Close(id);
        return;
    }
    record->mKeptForLoad = 1;
    if (record->mOutputStream && record->mOutputStream->is_open()) {
        record->mOutputStream->close();
    }
}

void KvFileData::Release(int32_t id) {
    if (KvFileRecord* record = GetRecord(id)) {
        record->mKeptForLoad = 0;
        record->mMappedFile.reset();
        record->mOutputStream.reset();
    }
}

// Looks the name up without registering it, so closing a name never seen creates no record.
void KvFileData::CloseByName(const KvString& name) {
    Close(FindId(name));
}
void KvFileData::ReleaseByName(const KvString& name) {
    Release(FindId(name));
}
KvFileRecord* KvFileData::GetRecordByName(const KvString& name) {
    return GetRecord(FindId(name));
}
bool KvFileData::IsResolvedByName(const KvString& name) {
    return IsResolved(FindId(name));
}

bool KvFileData::IsResolved(int32_t id) {
    KvFileRecord* record = GetRecord(id);
    return record && record->mFound;
}

uint32_t KvFileData::GetInputSizeByName(const KvString& name) {
    return GetInputSize(FindId(name));
}

uint32_t KvFileData::GetInputSize(int32_t id) {
    KvFileRecord* record = GetRecord(id);
    return record ? record->mInputSize : 0;
}

// Null for a name never registered, whereas GetPath answers an unknown id with an empty path.
const KvFileName* KvFileData::GetPathByName(const KvString& name) {
    KvFileRecord* record = GetRecord(FindId(name));
    return record ? &record->mPath : nullptr;
}

const KvFileName& KvFileData::GetPath(int32_t id) {
    KvFileRecord* record = GetRecord(id);
    return record ? record->mPath : kDataNoPath;
}

std::istream* KvFileData::GetInputStreamByName(const KvString& name) {
    return GetInputStream(FindId(name));
}

std::istream* KvFileData::GetInputStream(int32_t id) {
    KvFileRecord* record = GetRecord(id);
    // Bytes kept only for the load count as closed, so no stream is shown for them.
    return record && record->mMappedFile && !record->mKeptForLoad ? record->mMappedFile->GetStream()
                                                                  : nullptr;
}

std::ofstream* KvFileData::GetOutputStreamByName(const KvString& name) {
    return GetOutputStream(FindId(name));
}

std::ofstream* KvFileData::GetOutputStream(int32_t id) {
    KvFileRecord* record = GetRecord(id);
    return record ? record->mOutputStream.get() : nullptr;
}
