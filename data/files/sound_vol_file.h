#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "framework/interfaces/data_records.h"

class KvXMLTag;

// One sound category's volume file ("\Data\Sound\<category>.xml", root "SoundVolFile"). Read
// only; it has no binary form.
class SoundVolFile {
public:
    static constexpr int32_t kCategoryCount = 14;
    // No real category lists more sounds than this; a larger "Count" or more entries are damage.
    static constexpr int32_t kMaxEntries = 16384;

    SoundVolFile() = default;

    void Reset();
    bool Load(int32_t fileId);

    const SoundVolEntry& GetEntry(int32_t i) const { return mEntries[i]; }
    int32_t GetEntryCount() const { return mEntries.GetCount(); }

    // Null outside 0 to 13.
    static const char* GetFileName(int32_t category);

    float mVersionNumber = 1.0f;
    KvArray<SoundVolEntry> mEntries{1};

private:
    // Grows or shrinks the entry list to n; new entries take the defaults.
    void SetEntryCount(int32_t n);
    static void ReadEntry(const KvXMLTag& element, SoundVolEntry& entry);
};
