#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/containers/array.h"
#include "foundation/containers/slist.h"
#include "foundation/files/file_name.h"

// One directory entry of a source folder: its lower-case name and full path.
struct KvModFileEntry {
    KvString mName;
    KvFileName mPath;
};

// One folder of a source's tree and its entries (files and sub-folders alike). The list node's
// value is the folder's full path, lower case, without a trailing '\'.
class KvModFolderEntry : public KvSListNode<KvFileName> {
public:
    explicit KvModFolderEntry(const KvFileName& path) : KvSListNode<KvFileName>(path) {}
    const KvFileName& GetPath() const { return mValue; }
    // Entries newest first.
    int32_t GetFileCount() const { return static_cast<int32_t>(mFiles.size()); }
    const KvModFileEntry& GetFile(int32_t i) const {
        return mFiles[mFiles.size() - 1 - static_cast<size_t>(i)];
    }
    const KvModFileEntry* FindFile(const KvString& name) const;
    void AddFile(const KvString& name);

private:
    // Oldest first; read back to front.
    std::vector<KvModFileEntry> mFiles;
};

// The folder tree of one data source, built once, so lookups touch the disk no more.
class KvModFolderIndex {
public:
    // Longest folder path the index takes, as the folder search must still append "\*.*".
    static constexpr size_t kMaxFolderPathChars = 255;

    KvModFolderIndex() = default;
    KvModFolderIndex(const KvModFolderIndex&) = delete;
    KvModFolderIndex& operator=(const KvModFolderIndex&) = delete;

    void Clear();
    void SetScanOnAdd(bool scan) { mScanOnAdd = scan ? 1 : 0; }
    // Adds a folder (made a full, lower-case path) and scans it; a folder already listed, an unset
    // path and a path too long for the folder search are skipped (the last with a log line).
    void AddFolder(const KvString& path);
    KvModFolderEntry* FindFolder(const KvString& path) const;
    // True with the full path when the name exists as given or its file-name part is indexed.
    bool Find(KvFileName& name) const;
    void ListFiles(KvArray<KvFileName>& result, const KvString& folderSuffix,
                   const KvString& fileSuffix) const;
    // Enters a new file into a listed folder; false when the folder is not listed or has the name.
    bool AddFile(const KvString& file, const KvString& folder);

    int32_t GetFolderCount() const { return mFolders.GetCount(); }
    KvModFolderEntry* GetFirstFolder() const { return static_cast<KvModFolderEntry*>(mFolders.Begin()); }

private:
    void ScanFolder(KvModFolderEntry& folder);
    void Remember(const KvModFolderEntry& folder, int32_t ordinal, const KvString& name);

    uint8_t mScanOnAdd = 0;
    KvSList<KvFileName> mFolders;
    // Name to the entry a walk of the folders in order, each newest first, would find first.
    struct Hit {
        int32_t mOrdinal;
        KvFileName mPath;
    };
    std::unordered_map<std::string, Hit> mByName;
    // Each listed folder by its path, so listing thousands of folders stays linear.
    std::unordered_map<std::string, KvModFolderEntry*> mByPath;
};
