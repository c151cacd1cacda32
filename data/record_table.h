#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "foundation/containers/array.h"
#include "foundation/containers/hashtable.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"
#include "platform/files/path.h"

// One kind of data record: the records in id order and the table from bare lower-case file name
// to id. Ids are array positions, handed out in the order names are first added and never reused.
// A record enters the array and the table only once its file has loaded, so no id ever names a
// half-read record. The table holds one reference to each record: a message that carries a
// record to another machine holds its own, so emptying the table never frees a record in flight.
template <typename R, typename Id> class OruRecordTable {
public:
    // 16-bit ids keep the "none" value out of reach; 32-bit indices stop far below any real need.
    static constexpr int32_t kMaxRecords = sizeof(Id) == 2 ? 0xFFFF : 0x100000;

    OruRecordTable(int32_t buckets, int32_t growthStep, Id none)
        : mNames(buckets, KvString(), none), mFailed(buckets, KvString(), 0), mRecords(growthStep),
          mNone(none) {}
    OruRecordTable(const OruRecordTable&) = delete;
    OruRecordTable& operator=(const OruRecordTable&) = delete;
    ~OruRecordTable() { DropRecords(); }

    // Every record and every name go; ids start again at 0.
    void Clear() {
        DropRecords();
        mRecords.SetSize(0);
        mNames.Clear();
        mFailed.Clear();
    }

    // Takes over the holder's reference to a record received whole, under the name it carries
    // (a known name then names the new record; the older stays under no name). Null when the
    // table is full; the reference is dropped then.
    R* Adopt(R* record) {
        if (mRecords.GetCount() >= kMaxRecords || mRecords.Add(record) < 0) {
            KvLog("OruDataMgr: Too many records, skipped ", record->mFileName);
            record->RemoveRef();
            return nullptr;
        }
        mNames.Add(record->mFileName, static_cast<Id>(mRecords.GetCount() - 1));
        return record;
    }

    Id GetNone() const { return mNone; }
    int32_t GetCount() const { return mRecords.GetCount(); }
    // The null key is refused and logged by the table; it answers none.
    Id GetId(const KvString& name) const { return mNames.Get(name); }
    R* Get(Id id) const {
        if (id == mNone || id < 0 || static_cast<int64_t>(id) >= mRecords.GetCount()) {
            return nullptr;
        }
        return mRecords[static_cast<int32_t>(id)];
    }
    R* GetByName(const KvString& name) const {
        const Id id = GetId(name);
        return id == mNone ? nullptr : Get(id);
    }
    const KvHashtable<KvString, Id>& GetNames() const { return mNames; }

    // Reads one file found by a folder search, by its own full path, under its bare name. A new
    // name gets the next id; a known one has its record replaced. A file that does not load
    // leaves the table as it was (an earlier source's record of the name stays), logs the
    // failure text with the path, and answers false. A replaced record is deleted, so this is for
    // loading, before anyone holds records.
    bool LoadFound(const KvFileName& foundPath, const char* failText) {
        const KvString key = foundPath.GetFileName();
        KvFileData* files = GetFileData();
        if (!files || !key.IsAllocated()) {
            return false;
        }
        auto record = std::make_unique<R>();
        bool loaded = false;
        // Records with a shallow depth are listed from it; the rest is read when one is played.
        if constexpr (requires { record->LoadShell(0); }) {
            loaded = record->LoadShell(files->RegisterPath(foundPath));
        } else {
            loaded = record->Load(files->RegisterPath(foundPath));
        }
        if (!loaded) {
            KvLog(failText, PlatHostPath(foundPath.Chars() ? foundPath.Chars() : ""));
            return false;
        }
        return Insert(key, std::move(record));
    }

    // The id of a record loaded the first time its name is asked for. A name no data source holds
    // answers none; a file that does not load is logged once and remembered, so asking again
    // (each frame, say) neither rereads it nor logs again.
    Id FindOrLoad(const KvString& name, const char* failText) {
        const Id known = GetId(name);
        if (known != mNone || !name.IsAllocated() || mFailed.Get(name)) {
            return known;
        }
        KvFileData* files = GetFileData();
        KvFileName resolved;
        resolved.FindNamed(name);
        if (!files || !resolved.IsAllocated() || !resolved.IsFound()) {
            return mNone;
        }
        const KvString key = resolved.GetFileName();
        auto record = std::make_unique<R>();
        if (!record->Load(files->Register(key))) {
            KvLog(failText, key);
            mFailed.Add(name, 1);
            return mNone;
        }
        return Insert(key, std::move(record)) ? GetId(key) : mNone;
    }

private:
    void DropRecords() {
        for (int32_t i = 0; i < mRecords.GetCount(); ++i) {
            mRecords[i]->RemoveRef();
        }
    }

    bool Insert(const KvString& key, std::unique_ptr<R> record) {
        record->mFileName = KvFileName(key);
        const Id known = mNames.Get(key);
        if (known != mNone) {
            mRecords[static_cast<int32_t>(known)]->RemoveRef();
            mRecords[static_cast<int32_t>(known)] = record.release();
            return true;
        }
        if (mRecords.GetCount() >= kMaxRecords) {
            KvLog("OruDataMgr: Too many records, skipped ", key);
            return false;
        }
        const int32_t id = mRecords.Add(record.get());
        if (id < 0) {
            return false;
        }
        record.release();
        mNames.Add(key, static_cast<Id>(id));
        return true;
    }

    KvHashtable<KvString, Id> mNames;
    KvHashtable<KvString, uint8_t> mFailed;
    KvArray<R*> mRecords;
    Id mNone;
};
