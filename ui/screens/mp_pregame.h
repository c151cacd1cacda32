#pragma once

#include <cstdint>

#include "foundation/strings/wide_string.h"
#include "ui/screens/ui_screen.h"

class KvGameMessage;
class MPPCServerSetup;
class OruPlayerInfo;
class UIImageBox;
class UIPager;
class UITextBox;
class UITextButton;

// The multiplayer pregame (UI type 56, "MULTI_PREGAME"), where the players of a game gather
// before its mission: the roster of one platoon at a time with the player list and its
// readiness markers, the mission's information and briefing, the auto start's countdown, the
// chat, and the host's launch. It decides nothing itself: every change is a request to the
// server, and the screen draws again from the shared lobby records, which it never copies,
// when the server's assignments have changed them. Its periodic refresh runs every frame that
// finds more than 2 s passed since the last.
class MPPCPregame : public UIScreen {
public:
    static constexpr uint16_t kUIType = 56;
    static constexpr float kRefreshSeconds = 2.0f;
    static constexpr int32_t kRosterRows = 9;
    static constexpr int32_t kMarkerRows = 6;
    static constexpr int32_t kPlatoons = 4;
    static constexpr int32_t kObjectiveTexts = 4;
    // A typed name is at most this long; the options keep one character more of a name that
    // arrives otherwise.
    static constexpr int32_t kNameTypedLength = 14;
    // The countdown text shows its pressed look below this many milliseconds.
    static constexpr int32_t kCountdownWarningMs = 6000;
    // Dialog states: which question of this screen is open.
    static constexpr int32_t kDialogNone = 0;
    static constexpr int32_t kDialogStartDuringVote = 4;

    // Labels and texts of table 38.
    static constexpr uint32_t kLaunchLabel = 0x0260024Fu;
    static constexpr uint32_t kStopLaunchLabel = 0x0260024Eu;
    static constexpr uint32_t kStartDuringVoteQuestion = 0x02600213u;
    static constexpr uint32_t kSynchText = 0x02600214u;

    MPPCPregame() = default;
    ~MPPCPregame() override;
    MPPCPregame(const MPPCPregame&) = delete;
    MPPCPregame& operator=(const MPPCPregame&) = delete;

    void CreateGraphics() override;
    void SetVisible(bool on) override;
    // The player list once the network manager has taken in a join or a leave.
    void PreDraw() override;
    // The periodic refresh and the countdown, after the screen's own drawing.
    void Draw() override;
    // The screen and its controls, then the pose of the menu soldier "UI_Soldier" for the next
    // frame.
    void Update() override;
    // The first control, then the menu scene with its soldier while the soldier's view shows,
    // then the other controls over it.
    void UpdateChildren() override;
    // Nothing on a dedicated server, which has no player to show the lobby to.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    void ProcessMessage(KvGameMessage* message) override;
    // The accept action does nothing here: the launch is the host's button.
    void Accept() override {}
    // Out of the game, back to the multiplayer menu.
    void Back() override;

    // ---- lobby refreshes ----
    // Every 2 s and when shown: the launch button, the roster and the platoon shown.
    void RefreshLobby();
    // When shown and when the lobby's settings changed.
    void RefreshAll();

    // ---- the roster ----
    void ShowPlatoonTab(int32_t platoon);
    void RefreshRoster();
    void ShowPlayerList();
    void ShowReadiness();
    void ColourPlatoonTabs();
    void ShowRosterTab(bool roster);

    // ---- the mission's information and the countdown ----
    void ShowInfoTab(uint32_t tab);
    void ShowMissionInfo();
    void ShowObjectives();
    void UpdateCountdown();

    // ---- the host's launch ----
    void PressContinue();

    // ---- game messages ----
    void HandleSettingsChanged(KvGameMessage* message);
    void HandleDataSynchDone(KvGameMessage* message);
    void HandleDataSynchStart(KvGameMessage* message);
    void HandleLaunchState(KvGameMessage* message);
    void HandleLobbyRecord(KvGameMessage* message);
    void HandlePlayersChanged(KvGameMessage* message);
    // 300 {KvChar slot}: the server gave that player server access; the local player's opens the
    // settings screen.
    void HandleGiveServerAccess(KvGameMessage* message);

    int32_t GetPlatoonTab() const { return mPlatoonTab; }
    int32_t GetDialogState() const { return mDialogState; }
    float GetRefreshTimer() const { return mRefreshTimer; }
    int32_t GetShownCountdownMs() const { return mShownCountdownMs; }
    bool IsLaunchShown() const { return mLaunchInProgress != 0; }
    bool IsRowFree(int32_t row) const { return row >= 0 && row < kRosterRows && mRowFree[row] != 0; }
    UITextButton* GetRosterRow(int32_t row) const {
        return row >= 0 && row < kRosterRows ? mPlayerRows[row] : nullptr;
    }
    UIPager* GetPlayerList() const { return mPlayerList; }
    bool HasStartedServer() const { return mServerStarted != 0; }
    bool AreHandlersRegistered() const { return mRegistered != 0; }

    // The countdown's text for that many milliseconds left: minutes and seconds.
    static KvWString CountdownTime(int32_t remainingMs);
    // "%02d/%02d " of the ready and counted players.
    static KvWString ReadyCount(int32_t ready, int32_t total);
    // The roster row of a fire team and a position, each 1 to 3; -1 for anything else.
    static int32_t RosterRowOf(int32_t fireTeam, int32_t position);

private:
    // The player's record of a slot, only when the slot is one of the table's and holds one.
    static const OruPlayerInfo* SlotRecord(int32_t slot);
    void RequestPosition(const KvComponent& row);
    void RequestObserver(const KvComponent& toggle);
    void RequestReady();
    void CommitName(KvComponent* edit);
    void AnswerDialog(bool yes);
    void OpenServerInfo();
    // The host, while nobody holds the settings, asks for them at once.
    void RequestServerAccess();
    void FocusChat();
    // Once per loaded interface on a machine started with "-server": its scripts set the
    // lobby up.
    void StartCommandLineServer();

    int32_t mDialogState = kDialogNone;
    float mRefreshTimer = 0.0f;
    int32_t mShownCountdownMs = 0;
    int32_t mPlatoonTab = 1;
    int32_t mFirstGhostRow = -1;
    int32_t mFirstTab = -1;
    int32_t mFirstObjective = -1;
    int32_t mShownListTop = 0;
    MPPCServerSetup* mServerSetupScreen = nullptr;
    UIPager* mPlayerList = nullptr;
    KvComponent* mCountdownText = nullptr;
    KvComponent* mPlayerHighlight = nullptr;
    UIImageBox* mMapShots = nullptr;
    KvComponent* mNameEdit = nullptr;
    KvContainer* mRosterBox = nullptr;
    KvContainer* mInfoBox = nullptr;
    KvContainer* mChatBox = nullptr;
    KvContainer* mRosterView = nullptr;
    KvContainer* mSoldierView = nullptr;
    KvContainer* mMapInfoView = nullptr;
    KvContainer* mBriefingView = nullptr;
    UITextBox* mBriefingText = nullptr;
    KvComponent* mBriefingPrev = nullptr;
    KvComponent* mBriefingNext = nullptr;
    UITextButton* mPlayerRows[kRosterRows] = {};
    // "READY" and "READYTXT" of the map page, then of the briefing page.
    KvComponent* mReady[2] = {};
    KvComponent* mReadyText[2] = {};
    uint8_t mRowFree[kRosterRows] = {};
    // Slots whose record named a place outside the roster, said once each.
    uint64_t mBadPlaceLogged = 0;
    uint8_t mLaunchInProgress = 0;
    uint8_t mPlayersChanged = 0;
    uint8_t mRegistered = 0;
    uint8_t mServerStarted = 0;
};
