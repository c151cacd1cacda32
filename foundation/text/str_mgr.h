#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/containers/array.h"
#include "foundation/strings/wide_string.h"

class KvBinaryWriter;
class KvStringTable;

// Every text the player reads, by 32-bit string id (table = id >> 20, entry = id & 0xFFFFF) or by
// key. A text that is not there gives a visible placeholder naming what is missing.
class KvStrMgr {
public:
    static constexpr uint32_t kMaxTables = 4096;
    static constexpr uint32_t kMaxKeys = 1u << 20;

    KvStrMgr() = default;
    KvStrMgr(const KvStrMgr&) = delete;
    KvStrMgr& operator=(const KvStrMgr&) = delete;
    virtual ~KvStrMgr();
    virtual int32_t Initialize();

    int32_t GetTableCount() const { return mTables.GetCount(); }
    // Null for an index with no table.
    KvStringTable* GetTable(int32_t i) const;
    KvWString& GetString(KvWString& out, uint32_t id) const;
    KvWString& FormatString(KvWString& out, uint32_t id, const char16_t* a0 = nullptr,
                            const char16_t* a1 = nullptr, const char16_t* a2 = nullptr,
                            const char16_t* a3 = nullptr, const char16_t* a4 = nullptr,
                            const char16_t* a5 = nullptr, const char16_t* a6 = nullptr,
                            const char16_t* a7 = nullptr, const char16_t* a8 = nullptr,
                            const char16_t* a9 = nullptr) const;
    KvWString& FormatString2(KvWString& out, uint32_t id, const char16_t* a0, const char16_t* a1) const {
        return FormatString(out, id, a0, a1);
    }
    bool HasString(uint32_t id) const;
    KvWString& FindKey(KvWString& out, const char* key) const;
    bool HasKey(const char* key) const;
    void ClearKeys() { mKeys.clear(); }
    int32_t GetKeyCount() const { return static_cast<int32_t>(mKeys.size()); }

    // "strings.res": tables and keys (a key already present keeps its text). A damaged file is
    // logged and changes nothing.
    bool LoadBinary(const char* fileName);
    // The file's tables and keys in place of those held (the data sources changed); a damaged
    // file changes nothing.
    bool ReloadBinary(const char* fileName);
    // What LoadBinary reads, as the tools write it: each table's entries (text and value) and
    // extra strings, in table order, then the keyed texts in the order given.
    struct TableSource {
        std::vector<std::pair<KvWString, uint16_t>> mEntries;
        std::vector<KvWString> mExtraStrings;
    };
    static void WriteBinary(KvBinaryWriter& out, const std::vector<TableSource>& tables,
                            const std::vector<std::pair<KvWString, KvWString>>& keys);
    // "strings.txt": key and text per line; a later line replaces an earlier key's text.
    bool LoadText(const char* fileName);

    bool IsInitialized() const { return mInitialized != 0; }

private:
    // The whole file, or false (logged) and nothing kept.
    static bool ParseBinary(const char* fileName, std::vector<std::unique_ptr<KvStringTable>>& tables,
                            std::vector<std::pair<KvWString, KvWString>>& keys);

    struct KeyLess {
        bool operator()(const KvWString& a, const KvWString& b) const { return a.LessThan(b); }
    };

    KvArray<KvStringTable*> mTables{1};
    std::map<KvWString, KvWString, KeyLess> mKeys;
    uint8_t mInitialized = 0;
};

// The one string manager; CreateStrMgr makes it when there is none.
KvStrMgr* GetStrMgr();
void CreateStrMgr();
void DestroyStrMgr();
