#pragma once

#include <cstdint>

#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "framework/managers/game_state_view.h"
#include "state/game_state_mgr.h"

class OruGameInfo;
class OruOptions;
class OruPlayerInfo;
class OruStateMgr;

// The state manager as the framework reads it. It is a member of the manager rather than a base:
// the framework counts the controlled object as signed (-1 for none), the manager's own interface
// as unsigned, and one class cannot answer both under the same name.
class OruStateFrameworkView final : public IKvGameStateView {
public:
    explicit OruStateFrameworkView(const OruStateMgr& owner) : mOwner(owner) {}

    uint32_t GetGameState() const override;
    bool IsInMission() const override;
    bool HasCommandLineFlag(uint32_t mask) const override;
    int32_t GetModeValue() const override;
    int32_t GetControlledObjectId() const override;
    bool IsHoldInput() const override;
    KvString GetLocalPlayerName() const override;

private:
    const OruStateMgr& mOwner;
};

// The engine's operations of the state manager, beside the framework's.
class IOruStateMgr : public virtual IKvGameStateMgr {
public:
    virtual OruOptions* GetOruOptions() const = 0;
    // Built-in defaults, not read from the options file; the caller owns it.
    virtual OruOptions* CreateDefaultOptions() const = 0;
    // A copy of every setting of the live options, which the caller owns and edits without
    // touching them; null without options.
    virtual OruOptions* CloneOptions() const;
    virtual OruGameInfo* GetOruGameInfo() const = 0;
    // Without the refresh of GetLocalPlayerInfo.
    virtual OruPlayerInfo* GetOruPlayerInfo() const = 0;
    virtual bool Level1Is1() const = 0;
    virtual bool Level1Is2() const = 0;
    virtual bool Level1Is3() const = 0;
    virtual bool Level1Is4() const = 0;
    virtual bool Level1Is5() const = 0;
    virtual bool Level1Is6() const = 0;
    virtual bool Level1Is7() const = 0;
    virtual bool Level1Is8() const = 0;
    virtual bool Level1Is9() const = 0;
    virtual bool Level1Is10() const = 0;
    virtual bool Level1Is11() const = 0;
    virtual bool Level1Is12() const = 0;
    virtual bool Level1Is13() const = 0;
    virtual bool Level1Is15() const = 0;
    virtual bool Level1Is16() const = 0;
    virtual bool Level1Is14() const = 0;
    virtual bool Level1Is17() const = 0;
    virtual bool Level1Is18() const = 0;
    virtual bool Level1Is19() const = 0;
    virtual bool Level1Is20() const = 0;
    virtual bool Level1Is21() const = 0;
    virtual bool Level1Is22() const = 0;
    virtual bool Level1Is23() const = 0;
    virtual bool Level1Is24() const = 0;
    virtual bool Level1Is25() const = 0;
    virtual bool Level1Is26() const = 0;
    virtual bool PreviousLevel1Is1() const = 0;
    virtual bool PreviousLevel1Is2() const = 0;
    virtual bool PreviousLevel1Is3() const = 0;
    virtual bool PreviousLevel1Is4() const = 0;
    virtual bool PreviousLevel1Is5() const = 0;
    virtual bool PreviousLevel1Is6() const = 0;
    virtual bool PreviousLevel1Is7() const = 0;
    virtual bool PreviousLevel1Is8() const = 0;
    virtual bool PreviousLevel1Is9() const = 0;
    virtual bool PreviousLevel1Is10() const = 0;
    virtual bool PreviousLevel1Is11() const = 0;
    virtual bool PreviousLevel1Is12() const = 0;
    virtual bool PreviousLevel1Is13() const = 0;
    virtual bool PreviousLevel1Is15() const = 0;
    virtual bool PreviousLevel1Is16() const = 0;
    virtual bool PreviousLevel1Is14() const = 0;
    virtual bool PreviousLevel1Is17() const = 0;
    virtual bool PreviousLevel1Is18() const = 0;
    virtual bool PreviousLevel1Is19() const = 0;
    virtual bool PreviousLevel1Is20() const = 0;
    virtual bool PreviousLevel1Is21() const = 0;
    virtual bool PreviousLevel1Is22() const = 0;
    virtual bool PreviousLevel1Is23() const = 0;
    virtual bool PreviousLevel1Is24() const = 0;
    virtual bool PreviousLevel1Is26() const = 0;
    virtual bool Level0Is1() const = 0;
    virtual bool Level0Is2() const = 0;
    virtual bool Level0Is3() const = 0;
    virtual void DumpState() const = 0;
    virtual const KvFileName& GetMissionFileName() const = 0;
    virtual const KvFileName& GetTOEFileName() const = 0;
    virtual const KvFileName& GetModsSettingFileName() const = 0;
    virtual const KvFileName& GetServerScriptFileName() const = 0;
    // A host was started with a join password (command line, password file or environment).
    virtual bool HasStartupPassword() const = 0;
    virtual void SetStartCountdown(bool on) = 0;
    virtual void RequestStart(bool on) = 0;
    virtual bool IsStartCountdownActive() const = 0;
    virtual const KvString& GetClientAddress() const = 0;
    virtual void SetSaveDescription(const KvWString& text) = 0;
    virtual uint32_t GetSaveCount() const = 0;
    virtual uint32_t GetLoadCount() const = 0;
    virtual void ResetLoadCount() = 0;

    // True while a mission is played (main game state 6).
    virtual bool IsMissionPlaying() const = 0;
    // The simulation's own state test: the major state is the mission's (6). Soldiers' awareness
    // is kept only while it holds.
    virtual bool TestSimulationState() const { return GetLevel3() == 6; }
    // Game mode 1.
    virtual bool IsGameMode1() const = 0;
    // Game mode 2: a hosted game with its lobby.
    virtual bool IsGameMode2() const = 0;
    // True in a multiplayer game (game mode 2 or 3).
    virtual bool IsMultiplayer() const = 0;
    // The game record's time limit, in seconds.
    virtual float GetGameTimeLimit() const = 0;
    // The player's option "ThreatIndicatorEnabled".
    virtual bool IsThreatIndicatorOptionOn() const = 0;
    // Sets the observer flag and tells the local player (message 64).
    virtual void BecomeObserver() = 0;
    // The observer flag that BecomeObserver sets.
    virtual bool IsObserverFlagSet() const { return false; }
    // A training mission runs: nothing is rated, so its loading screen names no difficulty.
    virtual bool IsTrainingSession() const { return false; }
    virtual void SetTrainingSession(bool on) { (void)on; }
    // The host's choice on the statistics screen to go back to the lobby's setup.
    virtual bool IsBackSelected() const { return false; }
    virtual void SetBackSelected(bool on) { (void)on; }
    // Where replays are kept; empty before the directories are known.
    virtual KvString GetReplayFolder() const { return KvString(""); }

    // ---- insertion zones: what the placement of soldiers reads of the game record ----
    // The game record keeps none of these yet: no mode, no plain insertion, no team bases.
    virtual int32_t GetGameMode() const { return 0; }
    virtual bool IsPlainInsertion() const { return false; }
    // The base number (1 to 4) stored for the team of the player in that slot; 0 for none.
    virtual int32_t GetTeamBaseNumber(int32_t playerSlot) const {
        (void)playerSlot;
        return 0;
    }

protected:
    ~IOruStateMgr() = default;
};

// The tally of a kick vote: kick, keep and no vote among the voters; passed once decided.
struct OruKickVoteCounts {
    int32_t mKick = 0;
    int32_t mKeep = 0;
    int32_t mNone = 0;
    int32_t mVoters = 0;
    uint8_t mPassed = 0;
};

// What a save game's or a replay's body holds before the managers' parts: the mission played,
// its game type (empty for none) and the version it was written with.
struct OruFileHead {
    SaveGameHeader mHeader;
    KvFileName mMissionFileName;
    KvFileName mSetupName;
    float mVersion = 0.0f;
};

// Seconds of setup time left at `nowMs` on the clock's millisecond counter, for a setup time
// that started at `startMs`. The counter wraps after 49.7 days: the difference is taken in its
// own unsigned arithmetic.
float OruSetupTimeLeft(float setupTime, uint32_t nowMs, uint32_t startMs);

// The engine's state manager: the command line, the engine's game records and the steps the
// engine ties to particular states (the save count, the checkpoint, the lobby).
class OruStateMgr : public IOruStateMgr, public KvGameStateMgr {
public:
    // The string-table text that titles a checkpoint save.
    static constexpr uint32_t kCheckpointDescriptionId = 0x02600038;

    OruStateMgr();
    ~OruStateMgr() override;

    // What the framework's lower layers see of the state; the wiring hands it to them.
    IKvGameStateView& GetFrameworkView() { return mFrameworkView; }

    using KvGameStateMgr::GetState;
    using KvGameStateMgr::Initialize;
    using KvGameStateMgr::IsPaused;
    using KvGameStateMgr::Pause;
    using KvGameStateMgr::Resume;
    using KvGameStateMgr::SaveGame;

    // kPasswordFileUnusable when the command line asked for a password from a file that gave
    // none: the game does not start open, nor with a password it was not given.
    static constexpr int32_t kPasswordFileUnusable = 2;
    int32_t Initialize(uint32_t value, const char* commandLine) override;
    // Reads the stored command line once; a second call changes nothing.
    void ParseCommandLine() override;
    bool IsPauseAllowed() const override { return false; }

    int32_t CreateConstants(uint32_t value) override;
    int32_t CreateDirectories() override;
    int32_t CreateOptions() override;
    int32_t CreateGameRecords() override;
    void ResetGameInfo() override;
    void ChangeState(uint32_t state) override;

    void Update() override;
    void Reset(uint8_t quick) override;
    int32_t RegisterCreators() override;
    void OnGameStateChanged(KvGameMessage* message) override;

    OruOptions* GetOruOptions() const override;
    OruOptions* CreateDefaultOptions() const override;
    OruGameInfo* GetOruGameInfo() const override;
    OruPlayerInfo* GetOruPlayerInfo() const override;
    bool Level1Is1() const override { return StateLevel1Is(mCurrentState, 1); }
    bool Level1Is2() const override { return StateLevel1Is(mCurrentState, 2); }
    bool Level1Is3() const override { return StateLevel1Is(mCurrentState, 3); }
    bool Level1Is4() const override { return StateLevel1Is(mCurrentState, 4); }
    bool Level1Is5() const override { return StateLevel1Is(mCurrentState, 5); }
    bool Level1Is6() const override { return StateLevel1Is(mCurrentState, 6); }
    bool Level1Is7() const override { return StateLevel1Is(mCurrentState, 7); }
    bool Level1Is8() const override { return StateLevel1Is(mCurrentState, 8); }
    bool Level1Is9() const override { return StateLevel1Is(mCurrentState, 9); }
    bool Level1Is10() const override { return StateLevel1Is(mCurrentState, 10); }
    bool Level1Is11() const override { return StateLevel1Is(mCurrentState, 11); }
    bool Level1Is12() const override { return StateLevel1Is(mCurrentState, 12); }
    bool Level1Is13() const override { return StateLevel1Is(mCurrentState, 13); }
    bool Level1Is15() const override { return StateLevel1Is(mCurrentState, 15); }
    bool Level1Is16() const override { return StateLevel1Is(mCurrentState, 16); }
    bool Level1Is14() const override { return StateLevel1Is(mCurrentState, 14); }
    bool Level1Is17() const override { return StateLevel1Is(mCurrentState, 17); }
    bool Level1Is18() const override { return StateLevel1Is(mCurrentState, 18); }
    bool Level1Is19() const override { return StateLevel1Is(mCurrentState, 19); }
    bool Level1Is20() const override { return StateLevel1Is(mCurrentState, 20); }
    bool Level1Is21() const override { return StateLevel1Is(mCurrentState, 21); }
    bool Level1Is22() const override { return StateLevel1Is(mCurrentState, 22); }
    bool Level1Is23() const override { return StateLevel1Is(mCurrentState, 23); }
    bool Level1Is24() const override { return StateLevel1Is(mCurrentState, 24); }
    bool Level1Is25() const override { return StateLevel1Is(mCurrentState, 25); }
    bool Level1Is26() const override { return StateLevel1Is(mCurrentState, 26); }
    bool PreviousLevel1Is1() const override { return StateLevel1Is(mPreviousState, 1); }
    bool PreviousLevel1Is2() const override { return StateLevel1Is(mPreviousState, 2); }
    bool PreviousLevel1Is3() const override { return StateLevel1Is(mPreviousState, 3); }
    bool PreviousLevel1Is4() const override { return StateLevel1Is(mPreviousState, 4); }
    bool PreviousLevel1Is5() const override { return StateLevel1Is(mPreviousState, 5); }
    bool PreviousLevel1Is6() const override { return StateLevel1Is(mPreviousState, 6); }
    bool PreviousLevel1Is7() const override { return StateLevel1Is(mPreviousState, 7); }
    bool PreviousLevel1Is8() const override { return StateLevel1Is(mPreviousState, 8); }
    bool PreviousLevel1Is9() const override { return StateLevel1Is(mPreviousState, 9); }
    bool PreviousLevel1Is10() const override { return StateLevel1Is(mPreviousState, 10); }
    bool PreviousLevel1Is11() const override { return StateLevel1Is(mPreviousState, 11); }
    bool PreviousLevel1Is12() const override { return StateLevel1Is(mPreviousState, 12); }
    bool PreviousLevel1Is13() const override { return StateLevel1Is(mPreviousState, 13); }
    bool PreviousLevel1Is15() const override { return StateLevel1Is(mPreviousState, 15); }
    bool PreviousLevel1Is16() const override { return StateLevel1Is(mPreviousState, 16); }
    bool PreviousLevel1Is14() const override { return StateLevel1Is(mPreviousState, 14); }
    bool PreviousLevel1Is17() const override { return StateLevel1Is(mPreviousState, 17); }
    bool PreviousLevel1Is18() const override { return StateLevel1Is(mPreviousState, 18); }
    bool PreviousLevel1Is19() const override { return StateLevel1Is(mPreviousState, 19); }
    bool PreviousLevel1Is20() const override { return StateLevel1Is(mPreviousState, 20); }
    bool PreviousLevel1Is21() const override { return StateLevel1Is(mPreviousState, 21); }
    bool PreviousLevel1Is22() const override { return StateLevel1Is(mPreviousState, 22); }
    bool PreviousLevel1Is23() const override { return StateLevel1Is(mPreviousState, 23); }
    bool PreviousLevel1Is24() const override { return StateLevel1Is(mPreviousState, 24); }
    bool PreviousLevel1Is26() const override { return StateLevel1Is(mPreviousState, 26); }
    bool Level0Is1() const override { return LevelValuesEqual(GetLevel0(), 1); }
    bool Level0Is2() const override { return LevelValuesEqual(GetLevel0(), 2); }
    bool Level0Is3() const override { return LevelValuesEqual(GetLevel0(), 3); }
    void DumpState() const override {}
    const KvFileName& GetMissionFileName() const override { return mMissionFileName; }
    const KvFileName& GetTOEFileName() const override { return mTOEFileName; }
    const KvFileName& GetModsSettingFileName() const override { return mModsSettingFileName; }
    const KvFileName& GetServerScriptFileName() const override { return mServerScriptFileName; }
    bool HasStartupPassword() const override { return mStartupPassword; }
    void SetStartCountdown(bool on) override;
    void RequestStart(bool on) override;
    bool IsStartCountdownActive() const override;
    const KvString& GetClientAddress() const override { return mClientAddress; }
    void SetSaveDescription(const KvWString& text) override { mPendingSaveDescription = text; }
    const KvWString& GetSaveDescription() const { return mPendingSaveDescription; }
    uint32_t GetSaveCount() const override { return mSaveCount; }
    uint32_t GetLoadCount() const override { return mLoadCount; }
    void ResetLoadCount() override { mLoadCount = 0; }

    // Fills the header, then writes the save game; every name but the checkpoint's counts.
    bool SaveGame(const KvFileName& name) override;
    // Counts the load, whatever its result.
    bool LoadGame(const KvFileName& name) override;
    void HandleQuickSave(KvGameMessage* message) override;
    void HandleQuickLoad(KvGameMessage* message) override;
    void OnGameRead() override;
    // The header of a listed file, named exactly as given, without touching this manager.
    static bool LoadSaveGameHeader(const KvFileName& name, SaveGameHeader& out);
    // The version of a journal in the replay folder; 0 when it cannot be read.
    float ReadReplayVersion(const KvFileName& name);
    // What a save's or a replay's body says before the managers' parts, read from the file at
    // its path (never this manager's journal); false, logged, when it cannot be read whole.
    static bool ReadFileHead(const KvFileName& file, OruFileHead& head);
    // The version the file was written with; 0 when its head cannot be read.
    static float GetFileVersion(const KvFileName& file);
    const SaveGameHeader& GetSaveGameHeader() const { return mSaveHeader; }
    const KvFileName& GetLoadedMissionFileName() const { return mLoadedMissionFileName; }
    const KvFileName& GetLoadedSetupName() const { return mLoadedSetupName; }

    int32_t GetModeValue() const { return mModeValue; }
    void SetModeValue(int32_t value) { mModeValue = value; }
    // While set, input meant for the controlled soldier is dropped.
    bool IsHoldInput() const { return mHoldInput != 0; }
    void SetHoldInput(bool on) { mHoldInput = on ? 1 : 0; }
    bool IsTrainingSession() const override { return mTrainingSession != 0; }
    void SetTrainingSession(bool on) override { mTrainingSession = on ? 1 : 0; }
    // The local player's name as GetLocalPlayerInfo would refresh it, without refreshing.
    KvString GetLocalPlayerName() const;

    bool IsMissionPlaying() const override { return Level3Is6(); }
    bool IsGameMode1() const override { return Level2Is1(); }
    bool IsGameMode2() const override { return Level2Is2(); }
    bool IsMultiplayer() const override { return Level2Is2Or3(); }
    // The game record keeps no single-player insertion mode yet: a game that is not multiplayer
    // inserts its soldiers in the mission's insertion zone.
    bool IsPlainInsertion() const override { return !IsMultiplayer(); }
    float GetGameTimeLimit() const override;
    bool IsThreatIndicatorOptionOn() const override;
    void BecomeObserver() override;
    bool IsObserver() const { return mObserver != 0; }
    bool IsObserverFlagSet() const override { return IsObserver(); }
    // The host's choice on the statistics screen to go back to the lobby's setup; nothing reads
    // it yet.
    bool IsBackSelected() const override { return mBackSelected != 0; }
    void SetBackSelected(bool on) override { mBackSelected = on ? 1 : 0; }
    KvString GetReplayFolder() const override { return KvGameStateMgr::GetReplayFolder(); }

    // The lobby settings every machine takes from the server (231 to 325).
    int32_t RegisterHandlers() override;
    void HandleLocalGameInfo(KvGameMessage* message);
    void HandleMaxPlayersAssign(KvGameMessage* message);
    void HandlePasswdReqdAssign(KvGameMessage* message);
    void HandleThreatIndicatorAssign(KvGameMessage* message);
    void HandleSetupTimeRemainingAssign(KvGameMessage* message);
    void HandleGameTypeAssign(KvGameMessage* message);
    void HandleMissionNameAssign(KvGameMessage* message);
    void HandleLobbyConfigAssign(KvGameMessage* message);
    void HandleActiveModAssign(KvGameMessage* message);
    void HandleGameTimeLimitAssign(KvGameMessage* message);
    void HandleRespawnTypeAssign(KvGameMessage* message);
    void HandlePlatoonCompanyAssign(KvGameMessage* message);
    void HandleMPTeamAssignment(KvGameMessage* message);
    void HandleKitAssignment(KvGameMessage* message);
    void HandleActorAssignment(KvGameMessage* message);
    void HandleHostGameInfo(KvGameMessage* message);
    void HandleAutoStartAssign(KvGameMessage* message);
    void HandleSetupTimeAssign(KvGameMessage* message);
    void HandleDifficultyAssign(KvGameMessage* message);
    void HandleRespawnCountAssign(KvGameMessage* message);
    void HandleRandomZonesAssign(KvGameMessage* message);
    void HandleAllowObserversAssign(KvGameMessage* message);
    void HandleArcadeModeAssign(KvGameMessage* message);
    void HandleAIBackupAssign(KvGameMessage* message);
    void HandleRandomTeamsAssign(KvGameMessage* message);
    void HandlePlayerVotingAssign(KvGameMessage* message);
    void HandleGameInfoChanged(KvGameMessage* message);
    void HandlePlatoonLeaderVoteAssignment(KvGameMessage* message);
    void HandleObserverModeAssignment(KvGameMessage* message);
    void HandleKitRestrictAssign(KvGameMessage* message);
    void HandleIFFAssign(KvGameMessage* message);
    void HandlePlayerReadyAssign(KvGameMessage* message);
    void HandleReleaseServerSemaphore(KvGameMessage* message);
    void HandleTakeServerSemaphore(KvGameMessage* message);
    void HandleMapScriptModsAssign(KvGameMessage* message);
    void HandleActivateVoteToKickPlayer(KvGameMessage* message);
    void HandleDeactivateVoteToKickPlayer(KvGameMessage* message);
    void HandlePlayerIsEligible(KvGameMessage* message);
    void HandleRegisterVote(KvGameMessage* message);
    void HandlePlayerNameUpdate(KvGameMessage* message);
    void HandleAllowAutoTargetAssign(KvGameMessage* message);
    void HandleHeartbeatOnAssign(KvGameMessage* message);
    void HandleAfterActionTimeAssign(KvGameMessage* message);

    // The lobby flow, run once a frame from Update while level 2 is 2 or 3.
    bool IsAutoStartDue() const;
    bool AreAllPlayersReady() const;
    // True once the countdown has run out.
    bool UpdateStartCountdown();
    // reason 1: the auto start (the setup time starts again), 2: all ready (everyone is
    // un-readied), 3: any other.
    void CancelStart(int32_t reason);
    void UpdateKickVote();
    // True when a majority decided; counts.mPassed tells which way.
    bool CountKickVotes(OruKickVoteCounts& counts) const;
    void ApplyKickVote(const OruKickVoteCounts& counts);
    void ReportKickVote(const OruKickVoteCounts& counts);
    void PostStartStateSync();
    void HandleStartCountdown(KvGameMessage* message);
    void HandleEndKickVote(KvGameMessage* message);
    void HandleReturnToLobby(KvGameMessage* message);

    // Lobby fields of the flow that runs while level 2 is 2 or 3.
    float mLobbyTickTime = 0.0f;
    // The clock's millisecond counter when the setup time was last assigned.
    uint32_t mSetupStartTime = 0;
    float mVoteStartTime = 0.0f;
    float mVoteCheckTime = 0.0f;
    uint8_t mVoteEnded = 0;
    uint8_t mGameInfoChanged = 0;
    uint8_t mCountdownRequested = 0;
    uint8_t mMissionStarting = 0;
    uint8_t mStartRequested = 0;
    float mHostInfoTime = 0.0f;
    float mHostElapsedTime = 0.0f;
    float mCountdownTickTime = 0.0f;
    int16_t mCountdownSeconds = 0;
    uint8_t mCountdownAnnounceNow = 0;

protected:
    void WriteBodyHead(KvBinaryWriter& out) const override;
    void WriteBodyTail(KvBinaryWriter& out) const override;
    bool ReadBodyHead(KvBinaryReader& in, bool apply) override;
    bool ReadBodyTail(KvBinaryReader& in, bool apply) override;

    SaveGameHeader mSaveHeader;
    KvFileName mMissionFileName{""};
    KvFileName mTOEFileName{""};
    KvString mClientAddress{""};
    KvFileName mServerScriptFileName;
    bool mStartupPassword = false;
    uint32_t mSaveCount = 0;
    uint32_t mLoadCount = 0;
    KvFileName mLoadedMissionFileName;
    KvFileName mLoadedSetupName;
    KvFileName mModsSettingFileName;
    KvWString mPendingSaveDescription;
    int32_t mModeValue = 0;
    uint8_t mHoldInput = 0;
    uint8_t mObserver = 0;
    uint8_t mTrainingSession = 0;
    uint8_t mBackSelected = 0;
    bool mPasswordFileUnusable = false;

private:
    // True when the sender owns group 1; otherwise logs the handler's refusal.
    bool IsFromLobbyServer(const KvGameMessage* message, const char* handler) const;
    int8_t LocalAssignmentSlot(const KvGameMessage* message, int32_t params, const char* handler);
    // The local player's own record when the slot is this machine's, else null.
    OruPlayerInfo* LocalRecordFor(int8_t slot) const;
    void PostChatLine(const KvWString& text);
    int32_t RegisterLobbyFlowHandlers();
    void RebuildPlayerList();
    void UpdateServerStatus();
    void UpdateElapsedGameTime();
    KvWString HostAddressLine() const;

    OruStateFrameworkView mFrameworkView{*this};
};

// The engine's view of the one state manager.
extern OruStateMgr* gOruStateMgr;
