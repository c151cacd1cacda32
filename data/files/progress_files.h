#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "data/files/xml_data_file.h"
#include "foundation/containers/array.h"
#include "framework/interfaces/data_records.h"

// The fastest completion of each mission ("best_times.xml", root "BestTimes"), kept in mission
// file name order; the first entry of a name in the file wins. Saved whole or not at all.
class BestTimes : public XMLDataFile {
public:
    BestTimes() = default;

    bool Load(int32_t fileId) override;
    void Reset() override { mTimes.clear(); }

    // False, leaving `out` alone, when the mission has no time.
    bool GetBestTime(const KvString& mission, BestTimeRecord& out) const;
    // Replaces whatever the mission had; neither compares the times nor saves.
    void SetBestTime(const KvString& mission, const KvString& player, float time);
    int32_t GetCount() const { return static_cast<int32_t>(mTimes.size()); }

protected:
    const char* GetRootName() const override { return "BestTimes"; }
    const char* GetLogPrefix() const override { return "BestTimes: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;

private:
    // std::string orders byte-wise unsigned, an empty text first.
    std::map<std::string, BestTimeRecord> mTimes;
};

// The names a player has unlocked, stored as written and in the order added. A lookup lower-cases
// the asked name only. Saved whole or not at all.
class UnlockedList : public XMLDataFile {
public:
    void Reset() override { mNames.SetSize(0); }

    bool IsUnlocked(const KvFileName& name) const;
    // Adds the bare lower-case name when new, then saves the list to `fileId` in any case.
    void Unlock(const KvFileName& name, int32_t fileId);

    KvArray<KvString> mNames{20};

protected:
    explicit UnlockedList(const char* entryName) : mEntryName(entryName) {}
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;

private:
    bool Holds(const KvString& text) const;
    const char* mEntryName;
};

// "unlocked_missions.xml".
class UnlockedMissions : public UnlockedList {
public:
    UnlockedMissions() : UnlockedList("Mission") {}

protected:
    const char* GetRootName() const override { return "UnlockedMissions"; }
    const char* GetLogPrefix() const override { return "UnlockedMissions: "; }
};

// "unlocked_outfits.xml".
class UnlockedOutfits : public UnlockedList {
public:
    UnlockedOutfits() : UnlockedList("Outfit") {}

protected:
    const char* GetRootName() const override { return "UnlockedOutfits"; }
    const char* GetLogPrefix() const override { return "UnlockedOutfits: "; }
};
