#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/strings/wide_string.h"

class KvBinaryReader;

struct KvStringEntry {
    KvWString mText;
    // Kept from the file for the screens that use it.
    uint16_t mValue = 0;
};

// One table of player-visible texts, addressed by the low 20 bits of a string id.
class KvStringTable {
public:
    static constexpr uint32_t kEntryMask = 0xFFFFF;
    // Most entries and extra strings one stored table may hold.
    static constexpr uint32_t kMaxEntries = kEntryMask + 1;

    KvStringTable();
    KvStringTable(const KvStringTable&) = delete;
    KvStringTable& operator=(const KvStringTable&) = delete;

    // The entry's text, or the visible "NULL table=..." placeholder.
    KvWString& GetString(KvWString& out, uint32_t id) const;
    const KvStringEntry* GetEntry(uint32_t i) const;
    bool HasEntry(uint32_t id) const { return GetEntry(id & kEntryMask) != nullptr; }
    // Fills %0 to %9 from the arguments (null ones give nothing); %% is one %.
    KvWString& FormatString(KvWString& out, uint32_t id, const char16_t* const args[10]) const;
    // Appends the table's stored form; false (the reader failed) on damage, with the entries
    // read so far appended.
    bool Read(KvBinaryReader& in);

    int32_t GetEntryCount() const { return mEntries.GetCount(); }
    const KvWString& GetName() const { return mName; }
    const KvArray<KvWString>& GetExtraStrings() const { return mExtraStrings; }

private:
    KvArray<KvStringEntry> mEntries{1};
    KvWString mName;
    KvWString mSecondName;
    KvArray<KvWString> mExtraStrings{1};
};
