#include "ui/screens/mp_host_join.h"

#include <algorithm>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "net/game_info_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "state/state_mgr.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/connect_screen.h"

namespace {

float MpMenuFrameTime() {
    return gKvClock ? gKvClock->GetRealFrameTime() : 0.0f;
}

// The row a table cell stands for: the number its name ends in after the column's prefix; -1
// for any other name or a row past the table.
int32_t MpMenuCellRow(const KvWString& name, std::u16string_view prefix) {
    const std::u16string_view units(name.Units() ? name.Units() : u"");
    if (units.size() <= prefix.size() || units.substr(0, prefix.size()) != prefix) {
        return -1;
    }
    int32_t row = 0;
    for (const char16_t c : units.substr(prefix.size())) {
        if (c < u'0' || c > u'9' || row >= MPPCHostJoinMenu::kMaxRows) {
            return -1;
        }
        row = row * 10 + (c - u'0');
    }
    return row < MPPCHostJoinMenu::kMaxRows ? row : -1;
}

// A peer's name fills a row only up to the row's room, and only with characters the font
// shows: a line break or a control character from a hostile answer would spill over the table.
KvWString MpMenuRowText(const KvString& name) {
    std::string text;
    for (const char* c = name.Chars() ? name.Chars() : "";
         *c && text.size() < MPPCHostJoinMenu::kServerNameLength; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        text.push_back(byte < 0x20 || byte == 0x7F ? '?' : *c);
    }
    return KvWString(text.c_str());
}

} // namespace

void MPPCHostJoinMenu::CreateGraphics() {
    UIScreen::CreateGraphics();
    mServerBox = FindChild(u"SERVERBOX") ? FindChild(u"SERVERBOX")->AsContainer() : nullptr;
    mAddressEdit = mServerBox ? mServerBox->FindChild(u"IP") : nullptr;
    mPasswordEdit = FindChild(u"JOINPWRD");
    SetControlText(mAddressEdit, KvWString(kAddressTemplate));
}

void MPPCHostJoinMenu::SetVisible(bool show) {
    const bool wasShown = HasState(kVisible);
    UIScreen::SetVisible(show);
    if (!show || wasShown) {
        return;
    }
    mRowRefreshTimer = 0.0f;
    mQueryTimer = 0.0f;
    mSelectedEntry = -1;
    mPageOffset = 0;
    if (gKvGameInfoMgr) {
        gKvGameInfoMgr->StartClientQueries();
        if (const OruOptions* options = gOruStateMgr ? gOruStateMgr->GetOruOptions() : nullptr) {
            gKvGameInfoMgr->LoadManualHosts(*options);
        }
    }
    const KvString* password = gKvGameRulesMgr ? gKvGameRulesMgr->GetPassword(kPasswordEntry_Join) : nullptr;
    SetControlText(mPasswordEdit, KvWString(password && password->Chars() ? password->Chars() : ""));
    SetServerListMode(mServerListMode != 0);
}

void MPPCHostJoinMenu::Draw() {
    UIScreen::Draw();
    if (!HasState(kVisible)) {
        return;
    }
    const float frame = MpMenuFrameTime();
    mRowRefreshTimer += frame;
    if (mRowRefreshTimer > kRowRefreshSeconds) {
        RefreshRows();
        mRowRefreshTimer = 0.0f;
    }
    mQueryTimer += frame;
    if (mServerListMode && mQueryTimer >= kQuerySeconds) {
        QueryServers();
    }
}

void MPPCHostJoinMenu::Back() {
    if (gKvGameInfoMgr) {
        gKvGameInfoMgr->StopClientQueries();
    }
    // Back to the main menu whoever opened it: the joining screens that lead here have let their
    // game go, and going back to them would show a join that is over.
    CloseSelf();
    OpenScreenA("MAIN", true);
}

void MPPCHostJoinMenu::ProcessMessage(KvGameMessage* message) {
    const KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"BACK")) {
        Back();
    } else if (NameStartsWith(name, u"INDICATOR")) {
        SetServerListMode(name.EqualsUnits(u"INDICATOR0"));
    } else if (name.EqualsUnits(u"CREATEGAME")) {
        CreateGame();
    } else if (name.EqualsUnits(u"JOINGAME")) {
        if (!mServerListMode || mSelectedEntry >= 0) {
            Join();
        }
    } else if (name.EqualsUnits(u"REFRESH")) {
        QueryServers();
    } else if (name.EqualsUnits(u"NEXT") || name.EqualsUnits(u"PREV")) {
        if (mServerListMode) {
            TurnPage(name.EqualsUnits(u"NEXT") ? 1 : -1);
        }
    } else if (name.EqualsUnits(u"ADD")) {
        AddTypedAddress();
    } else if (name.EqualsUnits(u"DELETE")) {
        DeleteTypedAddress();
    } else if (const int32_t row = MpMenuCellRow(name, u"SERVERS"); row >= 0) {
        SelectRow(row);
    } else {
        UIScreen::ProcessMessage(message);
    }
}

void MPPCHostJoinMenu::CreateGame() {
    if (gKvGameInfoMgr) {
        gKvGameInfoMgr->StopClientQueries();
    }
    // The game manager's start of a server opens the lobby over this menu's place.
    CloseSelf();
    if (gIKvGameMgr) {
        gIKvGameMgr->StartServer(false);
    }
}

void MPPCHostJoinMenu::Join() {
    if (!gKvGameInfoMgr) {
        return;
    }
    if (gKvGameRulesMgr) {
        gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, GetControlText(mPasswordEdit).ToKvString());
    }
    if (mServerListMode) {
        if (!gKvGameInfoMgr->SelectHostFromList(mSelectedEntry, false)) {
            KvLog("MPPCHostJoinMenu: the chosen server left the list; nothing joined");
            return;
        }
    } else {
        const KvString typed = GetControlText(mAddressEdit).ToKvString();
        if (!gKvGameInfoMgr->SelectHost(typed.Chars() ? typed.Chars() : "")) {
            return;
        }
    }
    auto* connect =
        GetParent() ? dynamic_cast<UIConnectScreen*>(GetParent()->FindChild(u"CONNECTING")) : nullptr;
    if (!connect) {
        KvLog("MPPCHostJoinMenu: no connect screen; nothing joined");
        return;
    }
    gKvGameInfoMgr->StopClientQueries();
    connect->StartConnecting();
    CloseSelf();
    OpenScreenA("CONNECTING", false);
}

void MPPCHostJoinMenu::QueryServers() {
    mQueryTimer = 0.0f;
    if (!gKvGameInfoMgr) {
        return;
    }
    if (mServerListMode) {
        gKvGameInfoMgr->RefreshLanHosts();
    } else {
        gKvGameInfoMgr->PingManualHosts();
    }
}

KvComponent* MPPCHostJoinMenu::Cell(int32_t row, const char* column) const {
    if (!mServerBox) {
        return nullptr;
    }
    const std::string name = column + std::to_string(row);
    return mServerBox->FindChildA(name.c_str());
}

void MPPCHostJoinMenu::FillRow(int32_t row, const KvKnownHost* host) {
    const KvGameInfo* answer = host && host->mResponded ? host->mInfo.get() : nullptr;
    const auto* game = dynamic_cast<const OruGameInfo*>(answer);
    const std::pair<const char*, std::string> cells[] = {
        {"PINGS", answer ? std::to_string(answer->mPingTime) : std::string()},
        {"PLAYERS", answer ? std::to_string(answer->mNumPlayers) + "/" + std::to_string(answer->mMaxPlayers)
                           : std::string()},
    };
    for (const auto& [column, text] : cells) {
        if (KvComponent* cell = Cell(row, column)) {
            SetControlText(cell, KvWString(text.c_str()));
            cell->SetState(kEnabled, host != nullptr);
        }
    }
    if (KvComponent* cell = Cell(row, "MOD")) {
        SetControlText(cell, game && game->mActiveMod.Length() > 0 ? MPPCClientJoin::ModText(game->mActiveMod)
                                                                   : KvWString(""));
        cell->SetState(kEnabled, host != nullptr);
    }
}

int32_t MPPCHostJoinMenu::PageRows() const {
    int32_t rows = 0;
    while (rows < kMaxRows && Cell(rows)) {
        ++rows;
    }
    return rows;
}

void MPPCHostJoinMenu::RefreshRows() {
    const bool manual = mServerListMode == 0;
    const int32_t count = gKvGameInfoMgr ? gKvGameInfoMgr->GetHostCount(manual) : 0;
    // A LAN server is listed once it answered; a typed one at once, by its address until then.
    const auto listed = [manual](const KvKnownHost* host) {
        return host && host->mValid && (manual || host->mResponded);
    };
    mValidCount = 0;
    for (int32_t entry = 0; entry < count; ++entry) {
        mValidCount += listed(gKvGameInfoMgr->GetHost(entry, manual)) ? 1 : 0;
    }
    const int32_t pageRows = PageRows();
    mPageOffset = manual ? 0 : std::clamp(mPageOffset, 0, std::max(mValidCount - pageRows, 0));
    mShownRows = 0;
    int32_t entry = 0;
    int32_t skipped = 0;
    bool selectedShown = false;
    for (int32_t row = 0; row < pageRows; ++row) {
        KvComponent* cell = Cell(row);
        const KvKnownHost* host = nullptr;
        while (entry < count && !host) {
            const KvKnownHost* candidate = gKvGameInfoMgr->GetHost(entry++, manual);
            if (listed(candidate) && skipped++ >= mPageOffset) {
                host = candidate;
            }
        }
        FillRow(row, host);
        if (!host) {
            SetControlText(cell, KvWString(""));
            cell->SetState(kEnabled, false);
            continue;
        }
        const KvString& shown = host->mResponded ? host->mAddresses.mName : host->mName;
        SetControlText(cell, MpMenuRowText(shown.IsAllocated() && !shown.IsEmpty() ? shown : host->mName));
        cell->SetState(kEnabled, true);
        mRowEntries[static_cast<size_t>(row)] = entry - 1;
        if (entry - 1 == mSelectedEntry) {
            selectedShown = true;
        }
        mShownRows = row + 1;
    }
    // A server that stopped answering, or scrolled off the page, cannot stay picked.
    if (!selectedShown) {
        mSelectedEntry = -1;
    }
    if (mServerBox) {
        if (KvComponent* next = mServerBox->FindChild(u"NEXT")) {
            next->SetState(kEnabled, !manual && mPageOffset < mValidCount - pageRows);
        }
        if (KvComponent* prev = mServerBox->FindChild(u"PREV")) {
            prev->SetState(kEnabled, !manual && mPageOffset > 0);
        }
    }
    UpdateJoinButton();
}

void MPPCHostJoinMenu::TurnPage(int32_t by) {
    const int32_t last = std::max(mValidCount - PageRows(), 0);
    const int32_t offset = std::clamp(mPageOffset + by, 0, last);
    if (offset == mPageOffset) {
        return;
    }
    mPageOffset = offset;
    RefreshRows();
}

void MPPCHostJoinMenu::SetServerListMode(bool serverList) {
    mServerListMode = serverList ? 1 : 0;
    mSelectedEntry = -1;
    if (mServerBox) {
        if (KvComponent* frame = mServerBox->FindChild(u"IPBOX")) {
            frame->SetVisible(!serverList);
        }
    }
    for (const char16_t* name : {u"IP", u"ADD", u"DELETE"}) {
        if (KvComponent* control = mServerBox ? mServerBox->FindChild(name) : nullptr) {
            control->SetVisible(!serverList);
        }
    }
    for (const char16_t* name : {u"NEXT", u"PREV"}) {
        if (KvComponent* control = mServerBox ? mServerBox->FindChild(name) : nullptr) {
            control->SetVisible(serverList);
        }
    }
    QueryServers();
    RefreshRows();
}

void MPPCHostJoinMenu::UpdateJoinButton() {
    EnableChild("JOINGAME",
                mServerListMode ? mSelectedEntry >= 0 : GetControlText(mAddressEdit).Length() > 0);
}

void MPPCHostJoinMenu::SelectRow(int32_t row) {
    mSelectedEntry = row < mShownRows ? mRowEntries[static_cast<size_t>(row)] : -1;
    if (!mServerListMode && mSelectedEntry >= 0 && gKvGameInfoMgr) {
        const KvString text = gKvGameInfoMgr->GetManualHostText(mSelectedEntry);
        SetControlText(mAddressEdit, KvWString(text.Chars() ? text.Chars() : ""));
    }
    UpdateJoinButton();
}

// The whole book is written back, not the one slot that changed: a deletion moves the entries
// after it up, and writing only the slot an addition takes would overwrite the address that
// still sits there.
void MPPCHostJoinMenu::StoreAddressBook() const {
    if (OruOptions* options = gOruStateMgr ? gOruStateMgr->GetOruOptions() : nullptr;
        options && gKvGameInfoMgr) {
        gKvGameInfoMgr->StoreManualHosts(*options);
    }
}

void MPPCHostJoinMenu::AddTypedAddress() {
    if (mServerListMode || !gKvGameInfoMgr) {
        return;
    }
    const KvString typed = GetControlText(mAddressEdit).ToKvString();
    const int32_t index = gKvGameInfoMgr->AddManualHost(typed.Chars() ? typed.Chars() : "", KvString(""));
    if (index < 0) {
        return;
    }
    StoreAddressBook();
    RefreshRows();
    for (int32_t row = 0; row < mShownRows; ++row) {
        if (mRowEntries[static_cast<size_t>(row)] == index) {
            SelectRow(row);
        }
    }
}

void MPPCHostJoinMenu::DeleteTypedAddress() {
    if (mServerListMode || !gKvGameInfoMgr) {
        return;
    }
    const KvString typed = GetControlText(mAddressEdit).ToKvString();
    if (gKvGameInfoMgr->RemoveManualHost(typed.Chars() ? typed.Chars() : "") >= 0) {
        StoreAddressBook();
    }
    mSelectedEntry = -1;
    RefreshRows();
}
