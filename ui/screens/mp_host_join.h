#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "ui/screens/server_browser.h"
#include "ui/screens/ui_screen.h"

class IKvServerList;
class KvGameInfo;
class KvGameMessage;
class UIDialogBox;

// The multiplayer menu (UI type 57, "MULTI_SETUP"). "CREATEGAME" hosts a game from this machine.
// "JOINGAME" joins the server picked in the table of "SERVERBOX", from the LAN's servers
// ("INDICATOR0") or the typed address book ("INDICATOR1"), with the password of "JOINPWRD": the
// menu waits under "DIALOG_CONNECT", asking the network every 2 seconds how the attempt went, gives
// up after 180 seconds and says in words why a server refused; a refused password is asked for
// again in "DIALOG_EDIT" and tried on the same server. "MRV" starts the online lobby client that
// another program's install left in the game folder's "settings.ini", or offers to install it.
// The table itself, its pages and the information panel are the browser's (server_browser.cpp).
class MPPCHostJoinMenu : public UIScreen {
public:
    static constexpr uint16_t kUIType = 57;
    static constexpr int32_t kMaxRows = UIServerBrowser::kRows;
    static constexpr float kRowRefreshSeconds = 2.0f;
    static constexpr float kQuerySeconds = 15.0f;
    static constexpr float kPollSeconds = 2.0f;
    static constexpr float kConnectTimeOutSeconds = 180.0f;
    // What the two boxes take: the rules manager's password, and a host with its port.
    static constexpr int32_t kPasswordLength = 16;
    static constexpr int32_t kAddressLength = 24;
    // The text the address box starts with, a pattern to type over.
    static constexpr const char* kAddressTemplate = "000.000.000.000:0000";
    // Where the lobby client's install says where it lives, in the game folder; and the
    // installer that comes with the game, below that folder.
    static constexpr const char* kSettingsFile = "settings.ini";
    static constexpr const char* kLobbyKey = "SOFTWARE\\Morvessa\\Lobby Link";
    static constexpr const char* kLobbyInstaller = "mrvcom\\LobbyLinkFull.exe";

    // What "YES" of the shared dialogs answers.
    enum DialogState : int32_t { kDialogNone = 0, kDialogPassword = 1, kDialogInstall = 2 };

    // Table 38 entries the menu shows.
    static constexpr uint32_t kTextCouldNotJoin = 381;
    static constexpr uint32_t kTextAskPassword = 382;
    static constexpr uint32_t kTextFull = 384;
    static constexpr uint32_t kTextClosed = 481;
    static constexpr uint32_t kTextFailed = 484;
    static constexpr uint32_t kTextRefused = 485;
    static constexpr uint32_t kTextConnecting = 516;
    static constexpr uint32_t kTextTimedOut = 517;
    static constexpr uint32_t kTextNoAnswer = 519;
    static constexpr uint32_t kTextInstallLobby = 521;
    static constexpr uint32_t kTextVersion = 533;
    static constexpr uint32_t kTextNotAllowed = 534;

    ~MPPCHostJoinMenu() override;

    // The base's, the controls looked up, the address box set to its pattern, and whether the
    // lobby client is known.
    void CreateGraphics() override;
    // The timers: the table's refresh, the join attempt's poll and time-out, the LAN's query.
    void Draw() override;
    // While the information panel shows, the selected server's row over it.
    void PostDraw() override;
    void SetVisible(bool show) override;
    // Leaves the host search and returns to the main menu.
    void Back() override;
    void Accept() override {}
    void ProcessMessage(KvGameMessage* message) override;
    // 102: the typed host is selected.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    void CreateGame();
    void Join();
    void StartConnecting();
    // Back to the shell's state and a fresh host search; only while connecting.
    void StopConnecting();
    // The network's outcome of the attempt in words, in the dialog it calls for.
    void ReportConnectResult();
    // "YES" to the password asked again: the same server once more, with it.
    void RetryPassword(KvContainer* dialog);

    void CheckLobbyClient();
    void StartLobbyClient();
    void StartLobbyClientInstaller();

    // ---- The table and the information panel (server_browser.cpp) ----
    void ApplyListMode();
    // Asks the LAN for its servers afresh (server list) or the typed ones (address book).
    void QueryServers();
    // Nothing while the information panel shows; otherwise the page or the book drawn again.
    void RefreshTable();
    void RedrawServerPage();
    void RedrawAddressBook();
    // A page of the LAN list further down or up; the page stops at either end.
    void TurnPage(int32_t by);
    void AddTypedAddress();
    void DeleteTypedAddress();
    void ShowServerInfo(bool show);
    void UpdateJoinButton();

    // The lists the table shows: the game-info manager's unless another is given (null: back to
    // the manager's).
    void UseServerList(const IKvServerList* list) { mServerList = list; }

    bool IsServerListMode() const { return mServerListMode != 0; }
    bool IsConnecting() const { return mConnecting != 0; }
    bool IsLobbyClientPresent() const { return mLobbyClientPresent != 0; }
    int32_t GetSelectedEntry() const { return mSelectedEntry; }
    int32_t GetPageOffset() const { return mPageOffset; }
    int32_t GetValidCount() const { return mValidCount; }
    int32_t GetDialogState() const { return mDialogState; }
    // The rows of the page that show an entry.
    int32_t GetShownRows() const { return mShownRows; }
    const UIServerBrowser& GetTable() const { return mTable; }

private:
    const IKvServerList* List() const;
    bool Book() const { return mServerListMode == 0; }
    UIDialogBox* Dialog(const char16_t* name) const;
    void OpenDialog(UIDialogBox* dialog, const KvWString& text);
    void SwitchListMode(bool serverList);
    void CellActivated(const KvComponent& cell);
    void SelectRow(int32_t row);
    void FillRow(int32_t row, int32_t entry);
    int32_t EntryOfRow(int32_t k) const;
    void FillPlayerLists(const KvGameInfo* record);

    float mRowRefreshTimer = 0.0f;
    float mLastQueryTime = 0.0f;
    float mLastPollTime = 0.0f;
    int32_t mSelectedEntry = -1;
    int32_t mPageOffset = 0;
    int32_t mValidCount = 0;
    int32_t mRememberedEntry = -1;
    int32_t mShownRows = 0;
    KvContainer* mServerBox = nullptr;
    KvContainer* mServerDialog = nullptr;
    KvComponent* mAddressEdit = nullptr;
    KvComponent* mPasswordEdit = nullptr;
    KvComponent* mIndicators[2] = {nullptr, nullptr};
    KvComponent* mCreateButton = nullptr;
    KvComponent* mJoinButton = nullptr;
    KvComponent* mRefreshButton = nullptr;
    KvComponent* mInfoButton = nullptr;
    KvComponent* mAddButton = nullptr;
    KvComponent* mDeleteButton = nullptr;
    UIServerBrowser mTable;
    UISelector* mAssignedList = nullptr;
    UISelector* mUnassignedList = nullptr;
    const IKvServerList* mServerList = nullptr;
    uint8_t mServerListMode = 1;
    uint8_t mCellClicksEnabled = 1;
    uint8_t mConnecting = 0;
    uint8_t mLobbyClientPresent = 0;
    // The game took the menu down while its attempt was refused: the outcome waits for the show.
    uint8_t mOutcomePending = 0;
    uint8_t mRegistered = 0;
    float mConnectStartTime = 0.0f;
    KvString mTypedAddress;
    int32_t mJoinedEntry = 0;
    int32_t mDialogState = kDialogNone;
};
