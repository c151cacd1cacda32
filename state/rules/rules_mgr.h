#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/containers/hashtable.h"
#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"
#include "state/records/mp_organisation.h"
#include "state/rules/game_rules_mgr.h"

class KvGameMessage;

// The rules manager's record of one player: its slot record holds the player id, the machine
// slot and the local index on that machine.
using OruPlayerRecord = MPFireTeamInfo;

inline constexpr int kMaxPlayerIds = 64;
inline constexpr uint16_t kNoPlayerId = 0xFFFF;

struct OruMissionResult {
    int32_t mCode = 0;
    int32_t mValue = -1;
    KvString mText;
};

struct OruObjective {
    int32_t mId = 0;
    int32_t mState = 0;
};

struct OruTriple {
    int32_t mA = -1;
    int32_t mB = 0;
    int32_t mC = 0;
};

// What other subsystems read of the engine rules manager beyond its framework base.
class IOruRulesMgr {
public:
    virtual KvGameRulesMgr* AsRulesBase() = 0;

    // The player id of (machine slot, local index), kNoPlayerId when none was ever given.
    virtual uint16_t GetPlayerId(int8_t machineSlot, uint8_t localIndex) const = 0;
    virtual OruPlayerRecord* GetPlayerRecordFor(int8_t machineSlot, uint8_t localIndex) const = 0;
    // Null for an id of 64 or more or a free one.
    virtual OruPlayerRecord* GetPlayerRecord(uint16_t id) const = 0;
    virtual OruPlayerRecord* GetLocalPlayerRecord() const = 0;
    // The ids whose records belong to this machine, at most `capacity` of them.
    virtual void GetLocalPlayerIds(uint16_t* ids, int32_t* count, int32_t capacity) const = 0;

    virtual bool IsShadow() const = 0;
    virtual bool IsTeamShadow() const = 0;
    virtual bool IsSuperman() const = 0;
    virtual bool IsTeamSuperman() const = 0;
    virtual bool IsInvulnerable() const = 0;
    virtual bool IsUnlimitedAmmo() const = 0;
    virtual bool IsFallenPlayer(int8_t slot) const = 0;
    virtual bool IsTimeLimitActive() const = 0;
    virtual int32_t GetTimeLimitSeconds() const = 0;

    virtual uint64_t GetCompanyMask(int32_t company, int32_t mode) const = 0;
    virtual uint64_t GetPlatoonMask(int32_t company, int32_t platoon, int32_t mode) const = 0;
    virtual void AddToCompany(int32_t company, int8_t slot, int32_t mode) = 0;
    virtual void AddToPlatoon(int32_t company, int32_t platoon, int8_t slot, int32_t mode) = 0;
    virtual void AddToAllCompanies(int8_t slot, int32_t mode) = 0;
    virtual void RemoveFromCompany(int32_t company, int8_t slot, int32_t mode) = 0;
    virtual void RemoveFromPlatoon(int32_t company, int32_t platoon, int8_t slot, int32_t mode) = 0;
    virtual void RemoveFromAllCompanies(int8_t slot, int32_t mode) = 0;
    virtual int32_t GetCompanyCount() const = 0;
    virtual int32_t GetPlatoonCount(int32_t company) const = 0;
    // Null for a position that does not exist.
    virtual MPCompanyRecord* GetCompany(int32_t company) const = 0;

    virtual int32_t GetDifficultyLevel() const = 0;
    virtual void SetDifficultyLevel(int32_t level) = 0;
    virtual int32_t GetMissionResultCode() const = 0;
    virtual int32_t GetMissionResultValue() const = 0;
    virtual const KvString& GetMissionResultText() const = 0;
    virtual float GetTimeLimitStart() const = 0;
    virtual float GetMissionEndTime() const = 0;
    virtual int32_t GetObjectiveStateAt(int32_t index) const = 0;
    virtual void GetTriple(int32_t index, int32_t* a, int32_t* b, int32_t* c) const = 0;
    virtual void SaveTriples() = 0;
    virtual void RestoreTriples() = 0;
    virtual const KvFileName& GetScriptFileName() const = 0;
    virtual int32_t GetLobbyValue() const = 0;
    virtual void SetLobbyValue(int32_t value) = 0;

protected:
    ~IOruRulesMgr() = default;
};

// The engine rules manager: on every machine the players, their ids and the organisation; on
// the machine that owns group 1 (the server) the authority that admits players. Messages that
// replace or free player records, or set the organisation, are taken only from the server.
class OruRulesMgr : public IOruRulesMgr, public KvGameRulesMgr {
public:
    OruRulesMgr();
    ~OruRulesMgr() override;

    // Builds the one instance and fills the engine and framework pointers; later calls do
    // nothing.
    static OruRulesMgr* Create();
    static void Destroy();

    int32_t Initialize(const char* name, uint8_t gameId, uint32_t version, uint32_t requiredVersion) override;
    using KvGameRulesMgr::Initialize;
    int32_t RegisterHandlers() override;
    // The game time limit.
    void Update() override;

    KvGameRulesMgr* AsRulesBase() override { return this; }

    uint16_t GetPlayerId(int8_t machineSlot, uint8_t localIndex) const override;
    OruPlayerRecord* GetPlayerRecordFor(int8_t machineSlot, uint8_t localIndex) const override;
    OruPlayerRecord* GetPlayerRecord(uint16_t id) const override;
    OruPlayerRecord* GetLocalPlayerRecord() const override;
    void GetLocalPlayerIds(uint16_t* ids, int32_t* count, int32_t capacity) const override;

    bool IsShadow() const override { return mShadow != 0; }
    bool IsTeamShadow() const override { return mTeamShadow != 0; }
    bool IsSuperman() const override { return mSuperman != 0; }
    bool IsTeamSuperman() const override { return mTeamSuperman != 0; }
    bool IsInvulnerable() const override { return mInvulnerable != 0; }
    bool IsUnlimitedAmmo() const override { return mUnlimitedAmmo != 0; }
    bool IsFallenPlayer(int8_t slot) const override { return (mFallenPlayers & KvSlotBit(slot)) != 0; }
    bool IsTimeLimitActive() const override;
    int32_t GetTimeLimitSeconds() const override;

    uint64_t GetCompanyMask(int32_t company, int32_t mode) const override;
    uint64_t GetPlatoonMask(int32_t company, int32_t platoon, int32_t mode) const override;
    void AddToCompany(int32_t company, int8_t slot, int32_t mode) override;
    void AddToPlatoon(int32_t company, int32_t platoon, int8_t slot, int32_t mode) override;
    void AddToAllCompanies(int8_t slot, int32_t mode) override;
    void RemoveFromCompany(int32_t company, int8_t slot, int32_t mode) override;
    void RemoveFromPlatoon(int32_t company, int32_t platoon, int8_t slot, int32_t mode) override;
    void RemoveFromAllCompanies(int8_t slot, int32_t mode) override;
    int32_t GetCompanyCount() const override { return mCompanies.GetCount(); }
    int32_t GetPlatoonCount(int32_t company) const override;
    MPCompanyRecord* GetCompany(int32_t company) const override;

    int32_t GetDifficultyLevel() const override { return mDifficultyLevel; }
    void SetDifficultyLevel(int32_t level) override { mDifficultyLevel = level; }
    int32_t GetMissionResultCode() const override { return mMissionResult.mCode; }
    int32_t GetMissionResultValue() const override { return mMissionResult.mValue; }
    const KvString& GetMissionResultText() const override { return mMissionResult.mText; }
    const OruMissionResult& GetPreviousMissionResult() const { return mPreviousMissionResult; }
    bool IsMissionResultChanged() const { return mMissionResultChanged != 0; }
    float GetTimeLimitStart() const override { return mTimeLimitStart; }
    void SetTimeLimitStart(float seconds) { mTimeLimitStart = seconds; }
    float GetMissionEndTime() const override { return mMissionEndTime; }
    int32_t GetObjectiveStateAt(int32_t index) const override;
    void GetTriple(int32_t index, int32_t* a, int32_t* b, int32_t* c) const override;
    void SaveTriples() override { mSavedTriples = mWorkingTriples; }
    void RestoreTriples() override { mWorkingTriples = mSavedTriples; }
    const KvFileName& GetScriptFileName() const override { return mScriptFileName; }
    int32_t GetLobbyValue() const override { return mLobbyValue; }
    void SetLobbyValue(int32_t value) override { mLobbyValue = value; }
    bool IsTimeLimitExpired() const { return mTimeLimitExpired != 0; }
    int32_t GetEntryCount() const { return mEntryCount; }

    // The per-mission reset of messages 122 and 125.
    void ResetForMission();
    // Deletes every company with its platoons and fire teams.
    void ClearOrganisation();

    void HandleToggleShadow(KvGameMessage* message);
    void HandleToggleTeamShadow(KvGameMessage* message);
    void HandleToggleSuperman(KvGameMessage* message);
    void HandleToggleTeamSuperman(KvGameMessage* message);
    void HandleSetInvulnerable(KvGameMessage* message);
    void HandleSetUnlimitedAmmo(KvGameMessage* message);
    void HandleReset(KvGameMessage* message);
    void HandleAddPlayerRequest(KvGameMessage* message);
    void HandlePlayerAdded(KvGameMessage* message);
    void HandleRemovePlayer(KvGameMessage* message);
    void HandlePlayerDataRequest(KvGameMessage* message);
    void HandlePlayerData(KvGameMessage* message);
    void HandleAddCompany(KvGameMessage* message);
    void HandleAddPlatoon(KvGameMessage* message);
    void HandleAddFireTeam(KvGameMessage* message);
    void HandlePlaceSoldier(KvGameMessage* message);
    void HandleAddCompanyEntry(KvGameMessage* message);
    void HandleOrganisationValues(KvGameMessage* message);
    void HandlePasswordQuery(KvGameMessage* message);
    void HandleMissionResult(KvGameMessage* message);
    void HandleIgnored(KvGameMessage* message);

private:
    // Set to the members of group 1 and posted only when this machine owns group 1.
    void PostToGroupOne(KvGameMessage* message);
    // True when the message comes from the owner of group 1; otherwise logs and false.
    bool IsFromServer(const KvGameMessage* message, const char* handler) const;
    void ReleasePlayerRecord(int id);
    static uint32_t PlayerKey(int8_t machineSlot, uint8_t localIndex) {
        return static_cast<uint32_t>(machineSlot) * 256u + localIndex;
    }

    OruPlayerRecord* mPlayerRecords[kMaxPlayerIds] = {};
    KvHashtable<uint32_t, uint16_t> mPlayerIds{16, 0xFFFF, kNoPlayerId};
    KvArray<MPCompanyRecord*> mCompanies{2}; // owned
    uint8_t mTimeLimitExpired = 0;
    int32_t mSavedValueA = 0;
    int32_t mSavedValueB = 0;
    int32_t mEntryCount = 0;
    uint8_t mMissionResultSet = 0;
    OruMissionResult mMissionResult;
    OruMissionResult mPreviousMissionResult;
    uint8_t mMissionResultChanged = 0;
    int32_t mLobbyValue = 0;
    uint8_t mShadow = 0;
    uint8_t mTeamShadow = 0;
    uint8_t mSuperman = 0;
    uint8_t mTeamSuperman = 0;
    uint8_t mInvulnerable = 0;
    uint8_t mUnlimitedAmmo = 0;
    int32_t mDifficultyLevel = 0;
    KvFileName mGameTypeFileName;
    float mTimeLimitStart = 0.0f;
    float mMissionEndTime = 0.0f;
    float mTimeLimitOffset = 0.0f;
    KvArray<OruObjective> mObjectives{1};
    KvArray<OruTriple> mWorkingTriples{1};
    KvArray<OruTriple> mSavedTriples{1};
    KvFileName mScriptFileName;
    uint64_t mFallenPlayers = 0;
    uint64_t mObserverPlayers = 0;
};

// The engine rules manager; filled by OruRulesMgr::Create.
extern OruRulesMgr* gOruRulesMgr;
