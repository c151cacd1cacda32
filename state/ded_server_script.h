#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/files/xml_data_file.h"
#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"

class KvXMLTag;
class DedServerMapEntry;

// One entry of a dedicated server's rotation.
class DedServerScriptEntry {
public:
    enum Type : int32_t { kMap = 0, kBlock = 1, kOptions = 2 };

    virtual ~DedServerScriptEntry() = default;
    virtual int32_t GetType() const = 0;
    virtual void Load(const KvXMLTag& tag) = 0;
    virtual void Save(KvXMLTag& parent) const = 0;
    // False when a block was exhausted and has started over.
    virtual bool Advance(bool apply) = 0;
    // The map entry now selected, or null.
    virtual const DedServerMapEntry* GetCurrentMap() const = 0;
};

class DedServerMapEntry final : public DedServerScriptEntry {
public:
    int32_t GetType() const override { return kMap; }
    void Load(const KvXMLTag& tag) override;
    void Save(KvXMLTag& parent) const override;
    bool Advance(bool) override { return false; }
    const DedServerMapEntry* GetCurrentMap() const override { return this; }

    KvFileName mMapName;
    KvFileName mGameType;
};

// Lobby settings a rotation applies on its way; a field at its "not set" value posts nothing.
class DedServerOptionsEntry final : public DedServerScriptEntry {
public:
    int32_t GetType() const override { return kOptions; }
    void Load(const KvXMLTag& tag) override;
    void Save(KvXMLTag& parent) const override;
    // Options are applied by the block that meets them, never selected.
    bool Advance(bool) override { return false; }
    const DedServerMapEntry* GetCurrentMap() const override { return nullptr; }

    // Posts one lobby request per set field to the server, then the active mods.
    void Apply() const;
    void SetDefaults();
    // The settings of the current game record (the defaults without one).
    void FromGameInfo();

    // Unallocated: not set. Never logged: it is the join password.
    KvString mPassword;
    KvString mKitRestriction;
    uint8_t mAutoStart = 0xFF;
    int32_t mTimeLimit = -1;
    int32_t mSetupTime = -1;
    int32_t mAfterActionTime = -1;
    uint8_t mDifficulty = 0xFF;
    uint8_t mMaxPlayers = 0xFF;
    int32_t mRespawnMode = -1;
    int8_t mRespawnCount = -1;
    uint8_t mRandomZones = 0xFF;
    uint8_t mAllowObservers = 0xFF;
    uint8_t mArcadeMode = 0xFF;
    uint8_t mAIBackup = 0xFF;
    uint8_t mRandomTeams = 0xFF;
    uint8_t mLobbyConfig = 0xFF;
    uint8_t mIFF = 0xFF;
    uint8_t mThreatIndicator = 0xFF;
    int32_t mPlatoonCompany[4] = {0, 0, 0, 0};
};

class DedServerBlockEntry final : public DedServerScriptEntry {
public:
    // Deeper "Block" elements of a file are dropped with a log line: nothing a rotation needs
    // comes near it, and each level costs stack in every walk of the tree.
    static constexpr int32_t kMaxDepth = 16;
    // Options applied in a row by one advance before it gives up selecting.
    static constexpr int32_t kMaxOptionsInRow = 256;

    DedServerBlockEntry() = default;
    DedServerBlockEntry(const DedServerBlockEntry&) = delete;
    DedServerBlockEntry& operator=(const DedServerBlockEntry&) = delete;
    ~DedServerBlockEntry() override = default;

    int32_t GetType() const override { return kBlock; }
    void Load(const KvXMLTag& tag) override { LoadAtDepth(tag, 1); }
    void Save(KvXMLTag& parent) const override;
    bool Advance(bool apply) override;
    const DedServerMapEntry* GetCurrentMap() const override;

    void LoadAtDepth(const KvXMLTag& tag, int32_t depth);
    // The position runs from 0 to the count; anything else is refused (false, entry not taken).
    bool InsertEntry(int32_t position, std::unique_ptr<DedServerScriptEntry> entry);
    // Hands the entry back to the caller; null for an index past the list.
    std::unique_ptr<DedServerScriptEntry> RemoveEntry(int32_t index);
    void Clear();
    bool IsValid() const;

    int32_t GetEntryCount() const { return static_cast<int32_t>(mEntries.size()); }
    DedServerScriptEntry* GetEntry(int32_t index) const;

    int32_t mRepeatCount = 1;
    int32_t mRepeatType = 0;
    int32_t mSelections = 0;
    DedServerScriptEntry* mCurrent = nullptr;
    int32_t mCursor = -1;

private:
    void ResetSelection();
    bool HoldsMapOrBlock() const;

    std::vector<std::unique_ptr<DedServerScriptEntry>> mEntries;
};

// A dedicated server's rotation of missions, kept as an XML file with root "DedServerScript".
class DedServerScript final : public XMLDataFile {
public:
    DedServerScript() = default;

    bool Load(int32_t fileId) override;
    // Written owner-only: the file may hold the join password.
    bool Save(int32_t fileId) override;
    void Reset() override;
    // Asks the server for the next map; false when the rotation was exhausted and started over.
    bool Advance(bool apply);
    const DedServerMapEntry* GetCurrentMap() const { return mTopBlock.GetCurrentMap(); }
    bool IsValid() const { return mTopBlock.IsValid(); }

    // A rotation over missions of the data manager by id, from the start index on (wrapping),
    // applying the current lobby settings first. Next map type 0 plays the list in order, 1 at
    // random, 2 the start mission again and again; a repeat count above 1 plays each mission
    // that many times in a row.
    void BuildFromMissionList(int32_t nextMapType, int32_t repeatCount,
                              const std::vector<int16_t>& missionIds, int32_t startIndex);
    // The same with the next map type and repeat count of the current game record.
    void BuildFromGameInfo(const std::vector<int16_t>& missionIds, int32_t startIndex);

    DedServerBlockEntry mTopBlock;
    int32_t mNextMapType = 0;
    int32_t mRepeatCount = 1;
    bool mLoadedScript = false;

protected:
    const char* GetRootName() const override { return "DedServerScript"; }
    const char* GetLogPrefix() const override { return "DedServerScript: "; }
    const char* GetOpenFailText() const override { return "Could not find/parse "; }
    void ReadRoot(const KvXMLTag& root) override;
    void ReadElement(const KvXMLTag&) override {}
    void WriteElements(KvXMLTag& root) const override;
};
