#pragma once

#include <array>
#include <cstdint>

#include "foundation/strings/string.h"
#include "ui/screens/ui_screen.h"

class KvGameMessage;
class KvKnownHost;

// The multiplayer menu (UI type 57, "MULTI_SETUP"): "CREATEGAME" hosts a game from this machine;
// "JOINGAME" joins the server picked from the LAN list ("INDICATOR0") or the address typed into
// "SERVERBOX"/"IP" ("INDICATOR1"), with the password of "JOINPWRD", and hands the wait to the
// connect screen. The LAN list is asked again every 15 seconds and its rows, "SERVERS0" on in
// "SERVERBOX", follow the answers every 2 seconds: only servers that answered are listed. The
// typed list lives in the options' stored addresses; "ADD" and "DELETE" change it.
class MPPCHostJoinMenu : public UIScreen {
public:
    static constexpr uint16_t kUIType = 57;
    static constexpr int32_t kMaxRows = 12;
    static constexpr float kRowRefreshSeconds = 2.0f;
    static constexpr float kQuerySeconds = 15.0f;
    // What a server's name may fill of a row.
    static constexpr int32_t kServerNameLength = 32;
    // The text the address box starts with, a pattern to type over.
    static constexpr const char* kAddressTemplate = "000.000.000.000:0000";

    void CreateGraphics() override;
    void Draw() override;
    void SetVisible(bool show) override;
    // Leaves the host search and returns to the main menu.
    void Back() override;
    void ProcessMessage(KvGameMessage* message) override;

    void CreateGame();
    void Join();
    // Asks the LAN for its servers afresh (server list) or pings the typed ones (address book).
    void QueryServers();
    // The rows shown from the current list, the selection kept while its server stays listed.
    void RefreshRows();
    void SetServerListMode(bool serverList);
    // A page of the LAN list further down or up; the page stops at either end.
    void TurnPage(int32_t by);
    // The typed address into the address book, or out of it.
    void AddTypedAddress();
    void DeleteTypedAddress();

    bool IsServerListMode() const { return mServerListMode != 0; }
    int32_t GetSelectedEntry() const { return mSelectedEntry; }
    int32_t GetShownRows() const { return mShownRows; }
    int32_t GetPageOffset() const { return mPageOffset; }

private:
    // The cell of the column ("SERVERS", "PINGS", "PLAYERS", "MOD") in the row.
    KvComponent* Cell(int32_t row, const char* column = "SERVERS") const;
    // The row's cells from the entry's answer; all cleared without one.
    void FillRow(int32_t row, const KvKnownHost* host);
    int32_t PageRows() const;
    void UpdateJoinButton();
    void SelectRow(int32_t row);
    void StoreAddressBook() const;

    float mRowRefreshTimer = 0.0f;
    float mQueryTimer = 0.0f;
    int32_t mSelectedEntry = -1;
    int32_t mShownRows = 0;
    // LAN list: the answered servers above the first row, and all that answered.
    int32_t mPageOffset = 0;
    int32_t mValidCount = 0;
    // The list entry each shown row stands for.
    std::array<int32_t, kMaxRows> mRowEntries{};
    KvContainer* mServerBox = nullptr;
    KvComponent* mAddressEdit = nullptr;
    KvComponent* mPasswordEdit = nullptr;
    uint8_t mServerListMode = 1;
};
