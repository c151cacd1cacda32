#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/containers/array.h"
#include "foundation/files/file_name.h"
#include "foundation/files/mapped_file.h"
#include "foundation/files/shared_memory.h"
#include "platform/files/file_search.h"

class IKvDataSources;

// One registered file name and what the registry knows of it.
struct KvFileRecord {
    int32_t mId = -1;
    KvString mName;
    uint8_t mFound = 0;
    std::unique_ptr<KvMappedFile> mMappedFile;
    // Where the mapped view was taken from: once the name resolves elsewhere the view is stale.
    KvString mMappedPath;
    uint32_t mInputSize = 0;
    std::unique_ptr<std::ofstream> mOutputStream;
    KvFileName mPath;
    uint8_t mSearching = 0;
    int32_t mSourceIndex = 0;
    KvString mSearchFolder;
    KvString mSearchPattern;
    PlatFileSearch mFindHandle;
    PlatFindData mFindData;
    // Registered as a full path: never looked up in the data sources.
    uint8_t mFixedPath = 0;
    // Named a path that would leave the data sources: never opened.
    uint8_t mRefused = 0;
    // No source had it when it was last looked for.
    uint8_t mMissing = 0;
    // Closed during a load with its bytes kept for the next open in the same load.
    uint8_t mKeptForLoad = 0;
};

// The registry of data files: one record per bare file name, resolved once through the data
// sources (the highest enabled source first) and opened over memory-mapped views.
class KvFileData {
public:
    // The first registry made becomes the global one.
    KvFileData();
    KvFileData(const KvFileData&) = delete;
    KvFileData& operator=(const KvFileData&) = delete;
    virtual ~KvFileData();

    // The sources to resolve from; null leaves every name unresolved.
    void SetDataSources(IKvDataSources* sources) { mSources = sources; }
    IKvDataSources* GetDataSources() const { return mSources; }

    virtual void ResetFound();
    // While a load lasts, a file no source has is searched for and reported once: the data names
    // the same missing files again and again. Outside a load every look-up asks the sources
    // afresh, since a file may have been written meanwhile. Both forget what was found missing.
    void BeginLoad();
    void EndLoad();
    bool IsLoading() const { return mLoading; }
    // Different for every load of every registry in the process, so that what a caller
    // remembers of one load is never taken for another's.
    uint32_t GetLoadNumber() const { return mLoadNumber; }
    virtual int32_t Register(const KvString& name);
    virtual int32_t RegisterPath(const KvFileName& path);
    virtual KvFileRecord* GetRecord(int32_t id);
    virtual void ReleaseByName(const KvString& name);
    virtual void Release(int32_t id);
    virtual int32_t FindId(const KvString& name) const;
    virtual bool IsValidId(int32_t id) const { return id >= 0 && id < mRecords.GetCount(); }
    virtual const KvString& FindFileByName(const KvString& name);
    // Whether an enabled source holds the file, asked without registering it or a word when none
    // does: for a file the data may leave out.
    bool HoldsFile(const KvString& name) const;
    virtual const KvString& FindFile(int32_t id);
    virtual const KvFileName& FindInDirectory(const KvString& name, const KvString& folder);
    virtual const KvFileName& FindFirst(const KvString& pattern, const KvString& folder);
    virtual const KvFileName& FindNext(int32_t id);
    virtual void FindClose(int32_t id);
    virtual std::istream* OpenInputByName(const KvString& name, std::ios::openmode mode);
    virtual std::istream* OpenInput(int32_t id, std::ios::openmode mode);
    virtual std::istream* OpenInputBinaryByName(const KvString& name);
    virtual std::istream* OpenInputBinary(int32_t id);
    virtual std::istream* OpenInputTextByName(const KvString& name);
    virtual std::istream* OpenInputText(int32_t id);
    virtual std::ofstream* OpenOutputByName(const KvString& name, std::ios::openmode mode);
    virtual std::ofstream* OpenOutput(int32_t id, std::ios::openmode mode);
    virtual std::ofstream* OpenOutputBinaryByName(const KvString& name);
    virtual std::ofstream* OpenOutputBinary(int32_t id);
    virtual std::ofstream* OpenReadWriteBinaryByName(const KvString& name);
    virtual std::ofstream* OpenReadWriteBinary(int32_t id);
    virtual std::ofstream* OpenOutputTextByName(const KvString& name);
    virtual std::ofstream* OpenOutputText(int32_t id);
    virtual void CloseByName(const KvString& name);
    virtual void Close(int32_t id);
    // As Close, but while a load lasts the bytes stay for the next open of the same record in
    // that load: the data names the same few files for every soldier. Writing the file through
    // the registry, the load's end and the next load's start let them go.
    void CloseKeptForLoad(int32_t id);
    // While a load lasts, the file at a resolved path read whole once and kept to the load's end,
    // for readers that walk the bytes themselves; null outside a load and when it does not open
    // (the next call tries again). The view must not be kept past the load.
    const KvMappedFile* MapForLoad(const KvString& path);
    virtual int32_t GetCount() const { return mRecords.GetCount(); }
    virtual KvFileRecord* GetRecordByName(const KvString& name);
    virtual bool IsResolvedByName(const KvString& name);
    virtual bool IsResolved(int32_t id);
    virtual uint32_t GetInputSizeByName(const KvString& name);
    virtual uint32_t GetInputSize(int32_t id);
    // Null for a name that was never registered.
    virtual const KvFileName* GetPathByName(const KvString& name);
    virtual const KvFileName& GetPath(int32_t id);
    virtual std::istream* GetInputStreamByName(const KvString& name);
    virtual std::istream* GetInputStream(int32_t id);
    virtual std::ofstream* GetOutputStreamByName(const KvString& name);
    virtual std::ofstream* GetOutputStream(int32_t id);
    virtual const KvFileName& SearchSource(KvFileRecord& record);
    virtual void PreviousSource(KvFileRecord& record);
    virtual void NextSource(KvFileRecord& record);
    virtual bool IsSourceIndexValid(const KvFileRecord& record) const;

private:
    bool IsSourceDisabled(int32_t index) const;
    void ForgetMissing();
    void ForgetLoadBytes();

    KvArray<KvFileRecord*> mRecords{1};
    // Lower-cased name to id; names are unique without regard to case, so this finds what a
    // newest-first walk of the records would.
    std::unordered_map<std::string, int32_t> mIds;
    // Lower-cased host path to the bytes MapForLoad read in this load.
    std::unordered_map<std::string, std::unique_ptr<KvMappedFile>> mLoadViews;
    std::unique_ptr<KvSharedMemory> mSharedMemory;
    IKvDataSources* mSources = nullptr;
    bool mLoading = false;
    uint32_t mLoadNumber = 0;
};

// The registry, or null before one is made.
KvFileData* GetFileData();

// One load of the global registry, from here to the end of the scope.
class KvFileLoadScope {
public:
    KvFileLoadScope() : mFiles(GetFileData()) {
        if (mFiles) {
            mFiles->BeginLoad();
        }
    }
    ~KvFileLoadScope() {
        if (mFiles) {
            mFiles->EndLoad();
        }
    }
    KvFileLoadScope(const KvFileLoadScope&) = delete;
    KvFileLoadScope& operator=(const KvFileLoadScope&) = delete;

private:
    KvFileData* mFiles;
};
