/*
 * Draws a table of game servers and the details of the one selected. The first half, the table,
 * knows cells and rows: Find keeps pointers to the cells, and FillRow writes one server's record
 * into a row. The second half decides which list entry goes into which row, in two modes: the LAN
 * list is paged and shows the entries that have answered, while the address book shows entry n in
 * row n. mSelectedEntry is therefore an index into the list and not a row. Text received in a
 * record passes through PeerText before it is shown.
 */
#include "ui/screens/server_browser.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/text/str_mgr.h"
#include "framework/objects/clock.h"
#include "net/game/game_info_mgr.h"
#include "net/game/server_list.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "ui/controls/selector.h"
#include "ui/framework/container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/mp_host_join.h"

namespace {

// The text columns, the ones a selection lights; the icon takes a colour instead.
constexpr UIServerBrowser::Column kBrowserTextColumns[] = {
    UIServerBrowser::kServers, UIServerBrowser::kPings,     UIServerBrowser::kGameTypes,
    UIServerBrowser::kPlayers, UIServerBrowser::kPasswords, UIServerBrowser::kStatus,
    UIServerBrowser::kMods};

// A plain mission is named by its mission, a game type's by its map.
constexpr uint16_t kBrowserNoGameType = 0xFFFF;
constexpr int32_t kBrowserNoString = -1;
// The team value of a player no team has taken yet.
constexpr uint32_t kBrowserNoTeam = 5;

void BrowserSetText(KvComponent* cell, const KvWString& text) {
    UIScreen::SetControlText(cell, text);
}

void BrowserEnable(KvComponent* cell, bool on) {
    if (cell) {
        cell->SetState(KvComponent::kEnabled, on);
    }
}

// The icon is one quad in its own colour.
void BrowserIconColor(KvComponent* icon, uint32_t reference) {
    if (icon) {
        icon->SetColorRef(reference);
    }
}

float BrowserNow() {
    return gKvClock ? gKvClock->GetRealTime() : 0.0f;
}

// A name the string tables give, when the id names one there, else the answer's own text.
KvWString BrowserNamed(int32_t id, const KvString& fallback) {
    KvWString text;
    const KvStrMgr* strings = GetStrMgr();
    // The id comes out of a server's answer, so it is looked for in the tables before it is read;
    // -1 stands for no id.
    if (id != kBrowserNoString && strings && strings->HasString(static_cast<uint32_t>(id))) {
        strings->GetString(text, static_cast<uint32_t>(id));
        return text;
    }
    return UIServerBrowser::PeerText(fallback, UIServerBrowser::kMapNameLength);
}

} // namespace

// ---- UIServerBrowser ----

void UIServerBrowser::Find(KvContainer* serverBox) {
    for (size_t column = 0; column < kColumns; ++column) {
        for (int32_t row = 0; row < kRows; ++row) {
            const std::string name = kColumnNames[column] + std::to_string(row);
            // A cell is found by its column's name with the row number added. The table does not
            // own the cells, so Find has to run again if the box's children are replaced; a null
            // box sets the pointers to null.
            mCells[column][static_cast<size_t>(row)] =
                serverBox ? serverBox->FindChildA(name.c_str()) : nullptr;
        }
    }
}

KvComponent* UIServerBrowser::Cell(Column column, int32_t row) const {
    if (column >= kColumns || row < 0 || row >= kRows) {
        return nullptr;
    }
    return mCells[column][static_cast<size_t>(row)];
}

// Counts from row 0 to the first gap in the server column: cells 0, 1 and 3 give 2 rows.
int32_t UIServerBrowser::RowCount() const {
    int32_t rows = 0;
    while (rows < kRows && Cell(kServers, rows)) {
        ++rows;
    }
    return rows;
}

int32_t UIServerBrowser::RowOf(const KvComponent& control) const {
    for (const auto& column : mCells) {
        for (int32_t row = 0; row < kRows; ++row) {
            if (column[static_cast<size_t>(row)] == &control) {
                return row;
            }
        }
    }
    return -1;
}

// The range stops before to and is cut to the table, so callers may pass more rows than there are.
void UIServerBrowser::ClearRows(int32_t from, int32_t to, bool enabled) {
    for (int32_t row = std::max(from, 0); row < std::min(to, kRows); ++row) {
        for (const Column column : kBrowserTextColumns) {
            // FillRow writes no text into the password column either, so a text cleared here would
            // not come back.
            if (column != kPasswords) {
                BrowserSetText(Cell(column, row), KvWString(""));
            }
            BrowserEnable(Cell(column, row), enabled);
        }
        if (KvComponent* icon = Cell(kPasswordIcons, row)) {
            icon->SetVisible(false);
            BrowserIconColor(icon, kIconColor);
        }
    }
}

// Without a record, an address alone keeps the row enabled and is shown in the server cell, for a
// host that has given no game data. With neither, the row is emptied and disabled. When there is a
// record, the address is not shown; it merely tells that the server cell is to be written, with
// the game's name.
void UIServerBrowser::FillRow(int32_t row, const KvGameInfo* record, const KvString* address) {
    if (!record) {
        ClearRows(row, row + 1, address != nullptr);
        if (address) {
            BrowserSetText(Cell(kServers, row), PeerText(*address, kServerNameLength));
            BrowserSetText(Cell(kStatus, row), Text(kTextStatusOther));
        }
        return;
    }
    if (address) {
        BrowserSetText(Cell(kServers, row), PeerText(record->mGameName, kServerNameLength));
        BrowserEnable(Cell(kServers, row), true);
    }
    const auto* game = dynamic_cast<const OruGameInfo*>(record);
    BrowserSetText(Cell(kPings, row), KvWString(std::to_string(record->mPingTime).c_str()));
    // Only the three lobby modes have texts; another value would read a text of another use.
    const int32_t mode = game ? game->mLobbyConfig : 0;
    BrowserSetText(Cell(kGameTypes, row),
                   mode >= 2 && mode <= 4 ? Text(kTextModes + static_cast<uint32_t>(mode)) : KvWString(""));
    const std::string players =
        std::to_string(record->mNumPlayers) + "/" + std::to_string(record->mMaxPlayers);
    BrowserSetText(Cell(kPlayers, row), KvWString(players.c_str()));
    // Status 1 to 4 pick four texts in a row, 1 the first and 4 the one three further on; 0 or 5
    // gets kTextStatusOther.
    const int32_t status = game ? game->mServerStatus : 0;
    BrowserSetText(Cell(kStatus, row),
                   Text(status >= 1 && status <= 4 ? kTextStatusFirst + static_cast<uint32_t>(status - 1)
                                                   : kTextStatusOther));
    BrowserSetText(Cell(kMods, row), game ? ModNames(game->mActiveMod) : KvWString(""));
    for (const Column column : kBrowserTextColumns) {
        if (column != kServers) {
            BrowserEnable(Cell(column, row), true);
        }
    }
    if (KvComponent* icon = Cell(kPasswordIcons, row)) {
        icon->SetVisible(record->mPlayerPasswordRequired);
    }
}

// All rows are gone through, so the row lit before is put back in the same pass, and a row of -1
// leaves none lit. Disabled cells keep the look they have.
void UIServerBrowser::LightRow(int32_t row) {
    for (int32_t r = 0; r < kRows; ++r) {
        for (const Column column : kBrowserTextColumns) {
            KvComponent* cell = Cell(column, r);
            if (cell && cell->HasState(KvComponent::kEnabled)) {
                cell->SetVariant(r == row ? UITextComponent::kSelected : UITextComponent::kNormal);
            }
        }
        BrowserIconColor(Cell(kPasswordIcons, r), r == row ? kSelectedIconColor : kIconColor);
    }
}

void UIServerBrowser::UnlightRow(int32_t row) {
    for (const Column column : kBrowserTextColumns) {
        KvComponent* cell = Cell(column, row);
        if (cell && cell->HasState(KvComponent::kEnabled)) {
            cell->SetVariant(UITextComponent::kNormal);
        }
    }
    BrowserIconColor(Cell(kPasswordIcons, row), kIconColor);
}

// Control bytes become question marks and the text is cut at length bytes, so that line breaks or
// overlong names do not upset the table: a name of a, newline, b shows as a?b. Null counts as
// empty.
KvWString UIServerBrowser::PeerText(const KvString& text, int32_t length) {
    std::string shown;
    for (const char* c = text.Chars() ? text.Chars() : ""; *c && static_cast<int32_t>(shown.size()) < length;
         ++c) {
        // As a signed char a byte from 0x80 up would be negative and be taken for a control byte.
        const auto byte = static_cast<unsigned char>(*c);
        shown.push_back(byte < 0x20 || byte == 0x7F ? '?' : *c);
    }
    return KvWString(shown.c_str());
}

KvWString UIServerBrowser::ModNames(const KvString& paths) {
    static constexpr std::string_view kFolder = "\\mods\\";
    const std::string_view all(paths.Chars() ? paths.Chars() : "");
    const std::string_view list = all.substr(0, std::min<size_t>(all.size(), kModListLength));
    std::string names;
    bool first = true;
    size_t at = list.find(kFolder);
    // Past the room the cell has, further names would only be cut away.
    while (at != std::string_view::npos && names.size() < static_cast<size_t>(kModTextLength)) {
        const size_t start = at + kFolder.size();
        // The last entry may have no semicolon; find then gives npos and min picks the end of the
        // list.
        const size_t end = std::min(list.find(';', start), list.size());
        names += first ? "" : ", ";
        names += list.substr(start, end - start);
        first = false;
        at = list.find(kFolder, end);
    }
    return PeerText(KvString(names.c_str()), kModTextLength);
}

int32_t UIServerBrowser::WholeSeconds(float seconds) {
    // Written as a negation so that NaN, for which seconds > 0 is false, also gives 0.
    if (!(seconds > 0.0f)) {
        return 0;
    }
    // The cap stays below the int32_t limit of 2147483647; converting a float beyond that limit is
    // undefined. Fractions are dropped, so 59.9 gives 59.
    return seconds >= 2.0e9f ? 2000000000 : static_cast<int32_t>(seconds);
}

KvWString UIServerBrowser::ElapsedText(int32_t seconds) {
    if (seconds <= 0) {
        return KvWString("--:--:--");
    }
    // 3725 seconds give 1, 2 and 5 and show as 1:02:05; 65 seconds have no hour and show as 01:05.
    const int32_t h = seconds / 3600;
    const int32_t m = (seconds / 60) % 60;
    const int32_t s = seconds % 60;
    char text[32];
    if (h > 0) {
        std::snprintf(text, sizeof(text), "%d:%02d:%02d", h, m, s);
    } else {
        std::snprintf(text, sizeof(text), "%02d:%02d", m, s);
    }
    return KvWString(text);
}

KvWString UIServerBrowser::RemainingText(int32_t limit, int32_t elapsed) {
    // A limit of 0 or one already passed shows dashes. With 600 and 540, 60 seconds are left and
    // show as 01:00.
    return limit > elapsed ? ElapsedText(limit - elapsed) : KvWString("--:--:--");
}

KvWString UIServerBrowser::Text(uint32_t entry) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        // The number is made of 38 from bit 20 up and entry below it, so entry 5 asks for
        // 0x02600005. An entry must stay under 1 << 20 or it would change the upper part.
        strings->GetString(text, (38u << 20) | entry);
    }
    return text;
}

// ---- The menu's table ----

const IKvServerList* MPPCHostJoinMenu::List() const {
    return mServerList ? mServerList : gKvGameInfoMgr;
}

void MPPCHostJoinMenu::SwitchListMode(bool serverList) {
    const uint8_t mode = serverList ? 1 : 0;
    if (mode == mServerListMode) {
        return;
    }
    mServerListMode = mode;
    ApplyListMode();
}

void MPPCHostJoinMenu::ApplyListMode() {
    if (mRefreshButton) {
        mRefreshButton->SetVisible(true);
    }
    for (KvComponent* control :
         {mDeleteButton, mAddButton, mAddressEdit, mServerBox ? mServerBox->FindChild(u"IPBOX") : nullptr}) {
        if (control) {
            control->SetVisible(Book());
        }
    }
    // The pages are the LAN's; the book fits one.
    for (const char16_t* name : {u"NEXT", u"PREV"}) {
        if (KvComponent* control = mServerBox ? mServerBox->FindChild(name) : nullptr) {
            control->SetVisible(!Book());
        }
    }
    // RefreshTable at the end draws nothing while the info dialog is up, so the rows and buttons
    // of the other mode are cleared here first.
    mTable.ClearRows(0, kMaxRows, false);
    EnableChild("JOINGAME", false);
    if (mInfoButton) {
        mInfoButton->SetState(kEnabled, false);
    }
    QueryServers();
    if (Book() && mServerBox && mAddressEdit) {
        mServerBox->ClickChild(mAddressEdit);
    }
    RefreshTable();
}

void MPPCHostJoinMenu::QueryServers() {
    if (!gKvGameInfoMgr) {
        return;
    }
    if (Book()) {
        gKvGameInfoMgr->PingManualHosts();
    } else {
        gKvGameInfoMgr->RefreshLanHosts();
        mLastQueryTime = BrowserNow();
    }
}

void MPPCHostJoinMenu::RefreshTable() {
    // While the dialog is up, row 0 holds the selected server for ShowServerInfo, and a redraw
    // could put another one there.
    if (mServerDialog && mServerDialog->HasState(kVisible)) {
        return;
    }
    if (!Book()) {
        RedrawServerPage();
        return;
    }
    RedrawAddressBook();
    if (mSelectedEntry >= 0 && mInfoButton) {
        mInfoButton->SetState(kEnabled, List() && List()->HasAnswered(mSelectedEntry, true));
    }
}

int32_t MPPCHostJoinMenu::EntryOfRow(int32_t k) const {
    const IKvServerList* list = List();
    const int32_t n = list ? list->GetEntryCount(false) : 0;
    int32_t answered = 0;
    for (int32_t entry = 0; entry < n; ++entry) {
        // The count goes up for answered entries alone, as && stops at a silent one. If entry 1 of
        // 0 to 3 is silent, k = 1 finds entry 2.
        if (list->HasAnswered(entry, false) && answered++ == k) {
            return entry;
        }
    }
    return -1;
}

void MPPCHostJoinMenu::FillRow(int32_t row, int32_t entry) {
    const IKvServerList* list = List();
    const KvGameInfo* record = list ? list->GetGameInfo(entry, Book()) : nullptr;
    KvString address("");
    const bool fetched = list && list->GetEntryAddress(entry, address, Book());
    // In the book an entry without a record still passes its address on, so the player sees the
    // host typed in; on the LAN page such a row stays empty.
    mTable.FillRow(row, record, fetched && (record || Book()) ? &address : nullptr);
}

void MPPCHostJoinMenu::RedrawServerPage() {
    const IKvServerList* list = List();
    const int32_t n = list ? list->GetEntryCount(false) : 0;
    const int32_t rows = mTable.RowCount();
    if (mSelectedEntry >= 0) {
        // The remembered entry outlives a page on which it cannot be seen: there mSelectedEntry
        // drops to -1, but the entry is selected again once a page that holds it is drawn.
        mRememberedEntry = mSelectedEntry;
    }
    mValidCount = 0;
    for (int32_t entry = 0; entry < n; ++entry) {
        mValidCount += list->HasAnswered(entry, false) ? 1 : 0;
    }
    // Servers may have gone since the last drawing. With 12 that answered and 10 rows the offset
    // can be 2 at most; with 9 it goes back to 0.
    mPageOffset = std::clamp(mPageOffset, 0, std::max(mValidCount - rows, 0));
    // With silent entries in the list the number of filled rows is not known from n, so the table
    // is emptied first; otherwise just the rows below the last server need it.
    if (n != mValidCount) {
        mTable.ClearRows(0, kMaxRows, false);
    } else if (n < rows) {
        mTable.ClearRows(n, kMaxRows, false);
    }
    int32_t rememberedRow = -1;
    int32_t row = 0;
    int32_t passed = 0;
    for (int32_t entry = 0; entry < n && row < rows; ++entry) {
        // The count in passed grows for answered entries alone, so an offset of 2 skips the first
        // two servers that would be shown, however many silent ones lie between them.
        if (!list->HasAnswered(entry, false) || passed++ < mPageOffset) {
            continue;
        }
        FillRow(row, entry);
        if (entry == mRememberedEntry) {
            rememberedRow = row;
        }
        ++row;
    }
    mShownRows = row;
    if (mServerBox) {
        if (KvComponent* next = mServerBox->FindChild(u"NEXT")) {
            next->SetState(kEnabled, mPageOffset < mValidCount - rows);
        }
        if (KvComponent* prev = mServerBox->FindChild(u"PREV")) {
            prev->SetState(kEnabled, mPageOffset > 0);
        }
    }
    if (rememberedRow >= 0) {
        mSelectedEntry = mRememberedEntry;
        SelectRow(rememberedRow);
    } else {
        mSelectedEntry = -1;
    }
    EnableChild("JOINGAME", rememberedRow >= 0);
    if (mInfoButton) {
        mInfoButton->SetState(kEnabled, rememberedRow >= 0);
    }
}

void MPPCHostJoinMenu::RedrawAddressBook() {
    const IKvServerList* list = List();
    const int32_t n = std::min(list ? list->GetEntryCount(true) : 0, kMaxRows);
    for (int32_t row = 0; row < n; ++row) {
        FillRow(row, row);
    }
    mTable.ClearRows(n, kMaxRows, false);
    mShownRows = n;
    if (mAddButton) {
        mAddButton->SetState(kEnabled, n < kMaxRows);
    }
    if (mSelectedEntry >= n) {
        // After a deletion the selection may point past the end: with 3 entries left 3 becomes 2,
        // and with none left it becomes -1.
        mSelectedEntry = n - 1;
    }
    if (mSelectedEntry < 0 && n > 0) {
        mSelectedEntry = 0;
    }
    UpdateJoinButton();
}

void MPPCHostJoinMenu::TurnPage(int32_t by) {
    const int32_t last = std::max(mValidCount - mTable.RowCount(), 0);
    const int32_t offset = mPageOffset + by;
    if (offset > last || offset < 0) {
        mPageOffset = std::clamp(offset, 0, last);
        return;
    }
    mPageOffset = offset;
    RedrawServerPage();
}

void MPPCHostJoinMenu::CellActivated(const KvComponent& cell) {
    const int32_t row = mTable.RowOf(cell);
    if (row < 0) {
        return;
    }
    if (!Book()) {
        // A row counts answered servers from the page's first one: row 2 at offset 3 is the
        // answered server with index 5. An empty row gives -1 and turns the buttons off.
        mSelectedEntry = EntryOfRow(row + mPageOffset);
        EnableChild("JOINGAME", mSelectedEntry >= 0);
        if (mInfoButton) {
            mInfoButton->SetState(kEnabled, mSelectedEntry >= 0);
        }
    } else {
        mSelectedEntry = row;
        if (mInfoButton) {
            mInfoButton->SetState(kEnabled, List() && List()->HasAnswered(row, true));
        }
        UpdateJoinButton();
    }
    SelectRow(row);
}

void MPPCHostJoinMenu::SelectRow(int32_t row) {
    // The flag is down just while LightRow changes the cells; a return between these lines would
    // leave it down.
    mCellClicksEnabled = 0;
    mTable.LightRow(row);
    mCellClicksEnabled = 1;
    KvString address("");
    // In the book the selected address goes into the edit field, and DeleteTypedAddress reads it
    // from there, so selecting a row is enough to delete it.
    if (Book() && mSelectedEntry >= 0 && List() && List()->GetEntryAddress(mSelectedEntry, address, true)) {
        SetControlText(mAddressEdit, KvWString(address.Chars() ? address.Chars() : ""));
    }
}

void MPPCHostJoinMenu::UpdateJoinButton() {
    if (Book()) {
        EnableChild("JOINGAME", GetControlText(mAddressEdit).Length() > 0);
    }
}

// The book and the options' stored addresses move together: after a deletion the book's later
// entries move up, and writing back only the slot an addition took would overwrite the address
// still stored there. The whole book is written back each time instead.
void MPPCHostJoinMenu::AddTypedAddress() {
    if (!Book() || !gKvGameInfoMgr) {
        return;
    }
    const KvString typed = GetControlText(mAddressEdit).ToKvString();
    const int32_t index = gKvGameInfoMgr->AddManualHost(typed.Chars() ? typed.Chars() : "", KvString(""));
    if (index < 0) {
        return;
    }
    if (OruOptions* options = gIOruStateMgr->GetOruOptions()) {
        gKvGameInfoMgr->StoreManualHosts(*options);
    }
    RedrawAddressBook();
    if (KvComponent* cell = mTable.Cell(UIServerBrowser::kServers, index)) {
        CellActivated(*cell);
    }
}

void MPPCHostJoinMenu::DeleteTypedAddress() {
    if (!Book() || !gKvGameInfoMgr) {
        return;
    }
    const KvString typed = GetControlText(mAddressEdit).ToKvString();
    if (gKvGameInfoMgr->RemoveManualHost(typed.Chars() ? typed.Chars() : "") >= 0) {
        if (OruOptions* options = gIOruStateMgr->GetOruOptions()) {
            gKvGameInfoMgr->StoreManualHosts(*options);
        }
    }
    // The redraw first brings mSelectedEntry back into the shortened book. Activating that row
    // then puts its address into the edit field in place of the deleted one; once the book is
    // empty there is no row to activate and the field keeps its text.
    RedrawAddressBook();
    if (KvComponent* cell =
            mSelectedEntry >= 0 ? mTable.Cell(UIServerBrowser::kServers, mSelectedEntry) : nullptr) {
        CellActivated(*cell);
    }
}

void MPPCHostJoinMenu::ShowServerInfo(bool show) {
    if (mServerBox) {
        mServerBox->SetVisible(!show);
    }
    if (mServerDialog) {
        mServerDialog->SetVisible(show);
    }
    for (KvComponent* indicator : mIndicators) {
        if (indicator) {
            indicator->SetState(kEnabled, !show);
        }
    }
    if (!show) {
        if (mSelectedEntry >= 0 && Book()) {
            SelectRow(mSelectedEntry);
        }
        return;
    }
    const IKvServerList* list = List();
    if (mSelectedEntry < 0 || !list) {
        return;
    }
    const KvGameInfo* record = list->GetGameInfo(mSelectedEntry, Book());
    if (!record || !list->HasAnswered(mSelectedEntry, Book())) {
        if (UIDialogBox* info = Dialog(u"DIALOG_INFO")) {
            OpenDialog(info, UIServerBrowser::Text(kTextNoAnswer));
        }
        return;
    }
    // Row 0 is borrowed for the selected server, whichever row it had; it is emptied first and
    // drawn unlit, so that no selection colour stays on it.
    mTable.ClearRows(0, 1, true);
    FillRow(0, mSelectedEntry);
    mTable.UnlightRow(0);
    if (!mServerDialog) {
        return;
    }
    const auto* game = dynamic_cast<const OruGameInfo*>(record);
    SetControlText(mServerDialog->FindChild(u"MOTDTEXT"),
                   UIServerBrowser::PeerText(game ? game->mHostMessage : KvString(""),
                                             UIServerBrowser::kMessageOfTheDayLength));
    // A record of the plain type carries no ids, so kBrowserNoString sends BrowserNamed straight
    // to the map name in the record.
    KvWString map = game && game->mGameTypeId == kBrowserNoGameType
                        ? BrowserNamed(game->mMissionNameId, record->mMissionName)
                        : BrowserNamed(game ? game->mMapNameId : kBrowserNoString, record->mMapName);
    map.MakeUpper();
    KvWString mapLine = UIServerBrowser::Text(UIServerBrowser::kTextMap);
    mapLine += map;
    SetControlText(mServerDialog->FindChild(u"MAPNAME0"), mapLine);
    KvWString type = UIServerBrowser::Text(UIServerBrowser::kTextGameType);
    type += UIServerBrowser::PeerText(record->mMultiplayerGameType, UIServerBrowser::kGameTypeLength);
    SetControlText(mServerDialog->FindChild(u"GAMETYPE"), type);
    const int32_t elapsed = UIServerBrowser::WholeSeconds(game ? game->mElapsedGameTime : 0.0f);
    const int32_t limit = UIServerBrowser::WholeSeconds(game ? game->mGameTimeLimit : 0.0f);
    KvWString elapsedLine = UIServerBrowser::Text(UIServerBrowser::kTextElapsed);
    elapsedLine += UIServerBrowser::ElapsedText(elapsed);
    SetControlText(mServerDialog->FindChild(u"MAPNAME2"), elapsedLine);
    KvWString remainingLine = UIServerBrowser::Text(UIServerBrowser::kTextRemaining);
    remainingLine += UIServerBrowser::RemainingText(limit, elapsed);
    SetControlText(mServerDialog->FindChild(u"MAPNAME3"), remainingLine);
    FillPlayerLists(record);
}

void MPPCHostJoinMenu::FillPlayerLists(const KvGameInfo* record) {
    if (!mAssignedList || !mUnassignedList) {
        return;
    }
    mAssignedList->ClearItems();
    mUnassignedList->ClearItems();
    const auto* game = dynamic_cast<const OruGameInfo*>(record);
    // The player count comes from the server's record and bounds the index into the arrays below,
    // so it is held to kMaxListedPlayers.
    const uint32_t players = record ? std::min<uint32_t>(record->mNumPlayers, kMaxListedPlayers) : 0;
    for (uint32_t i = 0; i < players; ++i) {
        // Other values, and players of a record without team data, go into the assigned list.
        const bool teamless = game && game->mPlayerCompany[i] == kBrowserNoTeam;
        (teamless ? mUnassignedList : mAssignedList)
            ->AddItem(UIServerBrowser::PeerText(record->mPlayerName[i], UIServerBrowser::kPlayerNameLength));
    }
    for (UISelector* list : {mUnassignedList, mAssignedList}) {
        // The new lists may be shorter than those shown before, so the scrolling starts over
        // before Refresh.
        list->mPageOffset = 0;
        list->mCursor = 0;
        list->Refresh();
        list->UpdateButtons();
    }
}
