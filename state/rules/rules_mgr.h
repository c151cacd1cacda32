#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/containers/hashtable.h"
#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "state/records/mp_organisation.h"
#include "state/rules/game_rules_mgr.h"

class KvGameMessage;
class OruPlayerInfo;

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
    // ---- mission start, platoon leaders, mission progress and settings ----
    // The first player-controlled soldier of the organisation, -1 (logged) when there is none.
    virtual int32_t DetermineInitialObservee() const = 0;
    virtual bool IsPlatoonLeader(int32_t company, int32_t platoon, int8_t slot) const = 0;
    virtual bool IsLocalPlatoonLeader(int32_t company, int32_t platoon) const = 0;
    // The slot most players of the chosen company voted for; the first on a tie, 0xFF for none.
    virtual uint8_t GetPlatoonLeaderVote(uint32_t chosenCompany) const = 0;
    // Another player already holds that company, platoon and fire team.
    virtual bool IsTeamAssignmentTaken(int32_t company, int32_t platoon, int32_t fireTeam,
                                       int8_t slot) const = 0;
    virtual void ReleaseServerAccess(int8_t slot, int32_t reason) = 0;
    virtual bool HasNonObserverPlayer() const = 0;
    virtual uint32_t GetDifficultyScale() const = 0;
    virtual bool HasGameType() const = 0;
    virtual KvWString GetGameTypeName() const = 0;
    // The data manager's id of the chosen game type, -1 for none.
    virtual int16_t GetGameType() const = 0;
    virtual KvFileName& GetGameTypeFileName() = 0;
    virtual uint32_t GetObjectiveCount() const = 0;
    // 0 for an id that is not listed.
    virtual int32_t GetObjectiveState(int32_t id) const = 0;
    // An entry or id without a definition gives an empty text and the string id -1.
    virtual KvWString GetObjectiveText(int32_t index) const = 0;
    virtual KvWString GetObjectiveTextById(int32_t id) const = 0;
    virtual int32_t GetObjectiveStringId(int32_t index) const = 0;
    virtual int32_t GetObjectiveStringIdById(int32_t id) const = 0;
    virtual KvWString GetObjectiveDescription(int32_t index) const = 0;
    virtual int32_t GetObjectiveDescriptionId(int32_t index) const = 0;
    virtual uint32_t GetTripleCount() const = 0;
    virtual bool HasGroupFiveMembers() const = 0;
    virtual uint32_t GetAutoTarget() const = 0;
    virtual uint8_t GetUseDefaultPlan() const = 0;
    virtual uint8_t GetAutoReload() const = 0;
    virtual uint8_t GetHeartbeatOn() const = 0;
    virtual uint8_t GetThreatIndicatorOn() const = 0;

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
    // ---- mission start, platoon leaders, mission progress, settings and saved state ----
    // Written into the reserved word of the saved state: 0 is the plain layout, 1 adds each
    // triple's third value behind the elapsed time.
    static constexpr uint32_t kSavedStateLayoutPlain = 0;
    static constexpr uint32_t kSavedStateLayoutTripleValues = 1;

    int32_t DetermineInitialObservee() const override;
    bool IsPlatoonLeader(int32_t company, int32_t platoon, int8_t slot) const override;
    bool IsLocalPlatoonLeader(int32_t company, int32_t platoon) const override;
    uint8_t GetPlatoonLeaderVote(uint32_t chosenCompany) const override;
    bool IsTeamAssignmentTaken(int32_t company, int32_t platoon, int32_t fireTeam,
                               int8_t slot) const override;
    void ReleaseServerAccess(int8_t slot, int32_t reason) override;
    bool HasNonObserverPlayer() const override;
    // Only the server chooses; false without effect elsewhere.
    bool ReassignPlatoonLeader(int32_t company, int32_t platoon, int8_t excluded);
    uint32_t GetDifficultyScale() const override;
    bool HasGameType() const override;
    KvWString GetGameTypeName() const override;
    int16_t GetGameType() const override;
    KvFileName& GetGameTypeFileName() override { return mGameTypeFileName; }
    uint32_t GetObjectiveCount() const override { return static_cast<uint32_t>(mObjectives.GetCount()); }
    int32_t GetObjectiveState(int32_t id) const override;
    KvWString GetObjectiveText(int32_t index) const override;
    KvWString GetObjectiveTextById(int32_t id) const override;
    int32_t GetObjectiveStringId(int32_t index) const override;
    int32_t GetObjectiveStringIdById(int32_t id) const override;
    KvWString GetObjectiveDescription(int32_t index) const override;
    int32_t GetObjectiveDescriptionId(int32_t index) const override;
    uint32_t GetTripleCount() const override { return static_cast<uint32_t>(mWorkingTriples.GetCount()); }
    bool HasGroupFiveMembers() const override { return GetGroupOthersMask(5) != 0; }
    uint32_t GetAutoTarget() const override;
    uint8_t GetUseDefaultPlan() const override;
    uint8_t GetAutoReload() const override;
    uint8_t GetHeartbeatOn() const override;
    uint8_t GetThreatIndicatorOn() const override;
    // What the mini map asks. A mission is selected in a multiplayer game whose game information
    // names one; the single-player game keeps no mission list here and answers false. A waypoint
    // code is an objective id: its state (1 passed) and text. The plan route shows with the
    // default plan, and the sensor switch is the heartbeat sensor's.
    bool HasMissionSelection() const;
    int32_t GetCodeState(int32_t code) const { return GetObjectiveState(code); }
    KvWString GetCodeName(int32_t code) const { return GetObjectiveTextById(code); }
    bool IsPlanRouteShown() const { return GetUseDefaultPlan() != 0; }
    bool IsSensorOn() const { return GetHeartbeatOn() != 0; }
    uint64_t GetObserverPlayers() const { return mObserverPlayers; }
    uint64_t GetFallenPlayers() const { return mFallenPlayers; }
    float GetTimeLimitOffset() const { return mTimeLimitOffset; }

    // The saved state. A damaged or short stream is logged, fails the reader and changes
    // nothing here.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    void OnGameStateChanging(KvGameMessage* message) override;
    void OnGameStateChanged(KvGameMessage* message) override;
    void OnMessage125(KvGameMessage* message) override;
    // Message 138; a player leaving group 1 also gives up its leaderships and server access.
    void HandleLeaveGroup(KvGameMessage* message) override;

    void HandleMissionLoaded(KvGameMessage* message);
    void HandleUpdatePlatoonLeader(KvGameMessage* message);
    void HandlePlayerTookSoldier(KvGameMessage* message);
    void HandleGameStateSet(KvGameMessage* message);
    void HandleRestartTimeLimit(KvGameMessage* message);
    void HandleResetObjectives(KvGameMessage* message);
    void HandleAddObjective(KvGameMessage* message);
    void HandleRemoveObjective(KvGameMessage* message);
    void HandleSetObjectiveStateOne(KvGameMessage* message);
    void HandleSetObjectiveStateTwo(KvGameMessage* message);
    void HandleAddTriple(KvGameMessage* message);
    void HandleSetScriptFileName(KvGameMessage* message);
    void HandleAddSlot61(KvGameMessage* message);
    void HandleRemoveSlot61(KvGameMessage* message);
    void HandleAddSlot62(KvGameMessage* message);
    void HandleEndMission(KvGameMessage* message);
    int32_t RegisterProgressHandlers();

private:
    void EstablishPlatoonLeaders();
    void AssignChosenCompanies();
    void CollectObservers();
    // Null for a definition the current mission does not have.
    const OruObjectiveDefinition* FindObjectiveDefinition(int32_t id) const;
    void SetObjectiveState(KvGameMessage* message, int32_t state, const char* handler);
    void PostPlatoonLeader(int32_t company, int32_t platoon, int8_t slot, int32_t objectId);
    void PostToLocalPlayer(KvGameMessage* message);

public:
    OruRulesMgr();
    ~OruRulesMgr() override;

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
    // A return into the after-action flow: 0 none, 6 a replay started from the list, 27 back from
    // watching one. The loading screen takes every other value than 0 for a replay's load.
    int32_t GetReturnMarker() const { return mReturnMarker; }
    void SetReturnMarker(int32_t marker) { mReturnMarker = marker; }
    // 0 an ordinary mission; the statistics screen sets it back to that once a mission is over.
    int32_t GetMissionKind() const { return mMissionKind; }
    void SetMissionKind(int32_t kind) { mMissionKind = kind; }
    // The movie a won mission plays before its debriefing's music; empty while none is named.
    const KvFileName& GetAfterActionMovie() const { return mAfterActionMovie; }
    void SetAfterActionMovie(const KvFileName& movie) { mAfterActionMovie = movie; }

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
    // Posted on this machine, or else from the owner of group 1 (logged when not).
    bool IsLocalOrFromServer(const KvGameMessage* message, const char* handler) const;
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
    int32_t mReturnMarker = 0;
    int32_t mMissionKind = 0;
    KvFileName mAfterActionMovie;

    // ---- the organisation's queries and casualties; the lobby setting requests ----
public:
    // A fire team of the local player's platoon, by its three indices.
    struct FireTeamRef {
        uint8_t mValid = 0;
        uint32_t mCompany = 0;
        uint32_t mPlatoon = 0;
        uint32_t mFireTeam = 0;
    };

    // Groups 1 and 2 are the player's company and platoon; group 3 the waiting players, the
    // fallen players and the observers.
    uint64_t GetRecipientsFor(int8_t slot, uint8_t group, uint8_t mode) const;
    // A fallen player or an observer reaches only group 3.
    uint64_t GetRecipientsForSender(int8_t slot, uint8_t group, uint8_t flag) const;
    uint64_t GetChannelRecipients(int8_t sender, int8_t channel, uint8_t group) const override;
    uint64_t GetTextRecipients(int8_t sender, int8_t channel, uint8_t flag) const override;
    bool HasTeamAssignment(const OruPlayerInfo* record) const;
    bool CanRespawn(const IOruRulesSoldier* soldier) const;
    // -1 when the slot is in no company.
    int32_t FindCompanyOfPlayer(int8_t slot, uint8_t mode) const;
    int32_t FindPlatoonOfPlayer(int8_t slot, int32_t company, uint8_t mode) const;
    uint64_t GetAllCompaniesMask() const;

    // Each answers 0, -1, false or null for a position that does not exist.
    uint32_t GetFireTeamCount(int32_t company, int32_t platoon) const;
    uint32_t GetMemberCount(int32_t company, int32_t platoon, int32_t fireTeam) const;
    int32_t GetMemberObjectId(int32_t company, int32_t platoon, int32_t fireTeam, int32_t member) const;
    bool IsMemberAlive(int32_t company, int32_t platoon, int32_t fireTeam, int32_t member) const;
    bool IsMemberInPlay(int32_t company, int32_t platoon, int32_t fireTeam, int32_t member) const;
    uint32_t GetCompanyEntryCount(int32_t company) const;
    MPPlatoonRecord* GetPlatoon(int32_t company, int32_t platoon) const;
    MPTeamRecord* GetFireTeam(int32_t company, int32_t platoon, int32_t fireTeam) const;
    bool GetLeaderObjectOfChosenCompany(int32_t chosen, int32_t* objectId) const;
    bool GetLeaderOfChosenCompany(int32_t chosen, uint8_t* slot) const;
    bool GetChosenCompanyOfSoldier(int32_t objectId, int32_t* chosen) const;
    bool GetCompanySettingOfChosenCompany(int32_t chosen, int32_t* setting) const;
    int32_t CountCompaniesInPlay() const;
    int32_t CountMembersInPlay() const;
    int32_t CountCompanyMembersInPlay(int32_t company) const;
    bool GetAlphaTeam(int32_t* company, int32_t* platoon, int32_t* fireTeam) const;
    bool GetBravoTeam(int32_t* company, int32_t* platoon, int32_t* fireTeam) const;
    bool GetCharlieTeam(int32_t* company, int32_t* platoon, int32_t* fireTeam) const;
    bool FindAlphaTeamOfChosenCompany(int32_t chosen, int32_t* company, int32_t* platoon,
                                      int32_t* fireTeam) const;
    bool FindBravoTeamOfChosenCompany(int32_t chosen, int32_t* company, int32_t* platoon,
                                      int32_t* fireTeam) const;
    bool FindCharlieTeamOfChosenCompany(int32_t chosen, int32_t* company, int32_t* platoon,
                                        int32_t* fireTeam) const;
    // Exact names: "_alpha" is no alpha team. The output is untouched when none is found.
    bool FindAlphaTeam(int32_t company, int32_t platoon, int32_t* fireTeam) const;
    bool FindBravoTeam(int32_t company, int32_t platoon, int32_t* fireTeam) const;
    bool FindCharlieTeam(int32_t company, int32_t platoon, int32_t* fireTeam) const;
    bool FindPlatoonOfChosenCompany(int32_t chosen, int32_t* company, int32_t* platoon) const;
    // The fire teams of the platoon of the soldier the local player controls.
    bool EstablishLocalFireTeamIndices(int32_t objectId);

    void HandleSoldierCasualty(KvGameMessage* message);
    void HandleVehicleCasualty(KvGameMessage* message);
    void HandleSoldierFled(KvGameMessage* message);
    void HandleIncCompanyRespawns(KvGameMessage* message);
    void HandleSetCompanyValue(KvGameMessage* message);
    void HandleLocalSoldierChanged(KvGameMessage* message);
    // The server marks the player of a killed player-driven soldier as fallen.
    void HandleSoldierKilled(KvGameMessage* message);

    // Requests honoured only on the server; each answers with the assignment (request id + 1
    // unless noted) posted to group 1.
    void HandleMaxPlayersRequest(KvGameMessage* message);
    void HandlePasswdReqdRequest(KvGameMessage* message);
    void HandleThreatIndicatorRequest(KvGameMessage* message);
    void HandleIFFRequest(KvGameMessage* message);
    void HandleMapScriptModsRequest(KvGameMessage* message);
    void HandlePlayerReadyRequest(KvGameMessage* message);
    void HandleLobbyConfigRequest(KvGameMessage* message);
    void HandleActiveModRequest(KvGameMessage* message);
    void HandleGameTimeLimitRequest(KvGameMessage* message);
    void HandleRespawnTypeRequest(KvGameMessage* message);
    void HandlePlatoonCompanyRequest(KvGameMessage* message);
    void HandleAutoStartRequest(KvGameMessage* message);
    void HandleSetupTimeRequest(KvGameMessage* message);
    void HandleAfterActionTimeRequest(KvGameMessage* message);
    void HandleDifficultyRequest(KvGameMessage* message);
    void HandleRespawnCountRequest(KvGameMessage* message);
    void HandleRandomZonesRequest(KvGameMessage* message);
    void HandleAllowObserversRequest(KvGameMessage* message);
    void HandleAllowAutoTargetRequest(KvGameMessage* message);
    void HandleHeartbeatOnRequest(KvGameMessage* message);
    void HandleArcadeModeRequest(KvGameMessage* message);
    void HandleAIBackupRequest(KvGameMessage* message);
    void HandleRandomTeamsRequest(KvGameMessage* message);
    void HandleKitRestrictRequest(KvGameMessage* message);
    void HandlePlayerVotingRequest(KvGameMessage* message);
    void HandleCallVoteRequest(KvGameMessage* message);
    void HandleRegisterVoteRequest(KvGameMessage* message);
    void HandleRequestPlatoonLeaderVote(KvGameMessage* message);
    void HandleRequestServerAccess(KvGameMessage* message);
    void HandleReleaseServerAccess(KvGameMessage* message);
    void HandleRequestToLockMission(KvGameMessage* message);
    void HandleRequestKit(KvGameMessage* message);
    void HandleRequestActor(KvGameMessage* message);
    void HandleRequestTeamAssignment(KvGameMessage* message);
    void HandleRequestObserverMode(KvGameMessage* message);
    void HandleRequestPlayerNameUpdate(KvGameMessage* message);

private:
    int32_t RegisterOrganisationHandlers();
    int32_t RegisterLobbyHandlers();
    void ClearLocalFireTeams();
    bool FindNamedTeam(int32_t company, int32_t platoon, const char* name, int32_t* fireTeam) const;
    bool FindTeamOfChosenCompany(int32_t chosen, const char* name, int32_t* company, int32_t* platoon,
                                 int32_t* fireTeam) const;

    // The lobby's shared paths: the two authority tests (logged), the chat lines, the relay of
    // a request as its assignment and the reset of a player's team.
    bool IsServerFor(const char* handler) const;
    bool HasServerAccess(const KvGameMessage* message, const char* handler) const;
    bool IsSenderOrAuthority(const KvGameMessage* message, int8_t slot, const char* handler) const;
    void Announce(const KvWString& text);
    void SendPrivateLine(int8_t slot, const KvWString& text, int8_t speaker, int8_t kind);
    void PostAssignment(uint16_t id, const KvGameMessage* request);
    void ResetPlayerTeam(int8_t slot);

    FireTeamRef mAlphaTeam;
    FireTeamRef mBravoTeam;
    FireTeamRef mCharlieTeam;
};

// The engine rules manager; filled by the composition root's wiring.
extern OruRulesMgr* gOruRulesMgr;
