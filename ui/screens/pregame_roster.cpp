// The pregame's roster page: one platoon's nine positions, the players' list with a marker
// beside each line for readiness, the observer switch, and the readiness button and counter of
// both information pages. Everything shown is read from the player records at each refresh, and
// every change is a request the server answers with an assignment.
#include <cstdio>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "net/game/network_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "ui/controls/pager.h"
#include "ui/framework/text_component.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/mp_pregame.h"

namespace {

// Draws the roster and the readiness display from the player records and turns clicks into
// requests to the server. Each redraw first resets its rows or markers and then lays the current
// players over them, so someone who has left needs no clean-up of his own. ShowPlatoonTab also
// fills mRowFree, which RequestPosition later reads to decide whether a click is worth a request.
// The request methods leave the records untouched, so a change appears only once the records hold
// it and the page is drawn again.
constexpr uint8_t kRosterServerGroup = 1;
constexpr uint32_t kRosterOpenText = 0x0260002Fu;
constexpr uint32_t kRosterClosedText = 0x02600030u;
constexpr uint32_t kRosterReadySuffix = 0x0260012Du;
// Palette entries of table 0: ready and not ready, and the platoon types' colours after 16.
constexpr uint32_t kRosterReadyColour = 44;
constexpr uint32_t kRosterNotReadyColour = 45;
constexpr uint32_t kRosterTypeColourBase = 16;
constexpr int32_t kRosterClosedPlatoon = 5;
constexpr uint32_t kRosterClosedLook = 3;
// Marker frames: an observer without a position, and any other player.
constexpr uint32_t kRosterObserverFrame = 0;
constexpr uint32_t kRosterPlayerFrame = 1;
// Serves both as the number of fire teams and as the number of positions in each, and as the
// divisor that turns a row back into the two. RosterRowOf and RequestPosition must go on using the
// same value.
constexpr int32_t kRosterTeams = 3;
constexpr uint16_t kRosterObserverRequest = 284;

// Without a string manager the text is empty, and the callers show it as it is.
KvWString RosterText(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

const OruGameInfo* RosterInfo() {
    return gIOruStateMgr->GetOruGameInfo();
}

// One past the highest slot that holds a player, never past the slot table.
int32_t RosterSlotCount() {
    return UIPager::CountPlayerSlots();
}

// When this holds, ShowPlatoonTab closes the rows of platoon 1 from index 6 on, which leaves its
// first two fire teams open.
bool RosterShortPlatoonOne() {
    const OruGameInfo* info = RosterInfo();
    return info && info->mLobbyConfig == 2 && !(gOruRulesMgr && gOruRulesMgr->HasGameType());
}

void RosterPost(KvGameMessage* message) {
    message->SetRecipientsMode2(kRosterServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

// On a dedicated server the server's own slot is no player of the game.
bool RosterSkipsServer() {
    const OruGameInfo* info = RosterInfo();
    return info && info->mDedicatedServer;
}

} // namespace

// Null covers a slot out of range, a slot without a player and a record of another class, so
// callers need a single test. The class id is compared before the static_cast, which checks
// nothing itself.
const OruPlayerInfo* MPPCPregame::SlotRecord(int32_t slot) {
    if (slot < 0 || slot >= KvNetworkMgr::kSlotCount) {
        return nullptr;
    }
    const KvPlayerInfo* info = gIOruNetworkMgr->GetSlotPlayerInfo(slot);
    return info && info->GetClassId() == kClassId_OruPlayerInfo ? static_cast<const OruPlayerInfo*>(info)
                                                                : nullptr;
}

// Both numbers count from 1 and the row from 0: fire team 2, position 3 gives (2 - 1) * 3 + 2 = 5.
// Anything outside 1 to 3 gives -1, which must not be used as an index.
int32_t MPPCPregame::RosterRowOf(int32_t fireTeam, int32_t position) {
    if (fireTeam < 1 || fireTeam > kRosterTeams || position < 1 || position > kRosterTeams) {
        return -1;
    }
    return (fireTeam - 1) * kRosterTeams + (position - 1);
}

KvWString MPPCPregame::ReadyCount(int32_t ready, int32_t total) {
    char text[32];
    // 3 of 8 becomes "03/08 "; the space at the end separates the figures from the suffix
    // ShowReadiness appends. Two full-length integers still fit in the 32 bytes.
    std::snprintf(text, sizeof text, "%02d/%02d ", ready, total);
    return KvWString(text);
}

void MPPCPregame::ShowPlatoonTab(int32_t platoon) {
    // Hidden first and shown again only if the local player is found in this platoon, so the
    // highlight does not linger on another platoon's page.
    if (mPlayerHighlight) {
        mPlayerHighlight->SetVisible(false);
    }
    const OruGameInfo* info = RosterInfo();
    const bool inLobby = platoon >= 1 && platoon <= kPlatoons;
    // The range test stands before the array access, so a platoon number outside 1 to kPlatoons is
    // never used as an index. Such a tab shows open rows and no players.
    const bool closed = info && inLobby && info->mPlatoonCompany[platoon] == kRosterClosedPlatoon;
    const bool shortPlatoon = platoon == 1 && RosterShortPlatoonOne();
    const KvWString open = RosterText(kRosterOpenText);
    const KvWString shut = RosterText(kRosterClosedText);
    for (int32_t i = 0; i < kRosterRows; ++i) {
        // A row counts as free until a player is placed in it below; being drawn as closed does
        // not alter that.
        mRowFree[i] = 1;
        UITextButton* row = mPlayerRows[i];
        if (!row) {
            continue;
        }
        const bool rowClosed = closed || (shortPlatoon && i >= 6);
        row->SetText(rowClosed ? shut : open);
        row->SetVariant(rowClosed ? kRosterClosedLook : UITextComponent::kNormal);
    }
    const int32_t local = KvLocalPlayerSlot();
    const int32_t count = RosterSlotCount();
    for (int32_t s = 0; s < count; ++s) {
        const OruPlayerInfo* player = SlotRecord(s);
        if (!inLobby || !player || !player->mAssigned || player->mPlatoon != platoon) {
            continue;
        }
        // A record names its place; one outside the roster is no row of it. Said once per slot:
        // the roster is drawn again every two seconds.
        const int32_t r = RosterRowOf(player->mFireTeam, player->mPosition);
        if (r < 0) {
            // One bit per slot in a 64-bit mask, which needs slot numbers below 64.
            if ((mBadPlaceLogged & (uint64_t{1} << s)) == 0) {
                mBadPlaceLogged |= uint64_t{1} << s;
                KvLog("MPPCPregame::ShowPlatoonTab - slot ", s, " holds fire team ", player->mFireTeam,
                      " position ", player->mPosition, ", not shown");
            }
            continue;
        }
        // Marked as taken before the control is looked at, so the record of who holds the row is
        // right even where the page has no button for it.
        mRowFree[r] = 0;
        UITextButton* row = mPlayerRows[r];
        if (!row) {
            continue;
        }
        row->SetText(MPPCClientJoin::PeerText(player->mUserName, MPPCClientJoin::kPlayerNameLength));
        if (player->mSystemId == local) {
            if (mPlayerHighlight) {
                mPlayerHighlight->SetVisible(true);
                // Only the height is taken from the row; the highlight keeps its own horizontal
                // place. The relative and the absolute position are both set so that they agree.
                mPlayerHighlight->SetRelativePosition(mPlayerHighlight->GetRelativeX(), row->GetRelativeY());
                mPlayerHighlight->SetPosition(mPlayerHighlight->GetX(), row->GetY());
            }
            row->SetVariant(UITextComponent::kSelected);
        }
    }
}

void MPPCPregame::RequestPosition(const KvComponent& control) {
    int32_t index = -1;
    for (int32_t i = 0; i < kRosterRows; ++i) {
        index = mPlayerRows[i] == &control ? i : index;
    }
    if (index < 0) {
        KvLog("MPPCPregame::RequestPosition - ", control.GetName().ToKvString().Chars(), " is no roster row");
        return;
    }
    UITextButton& row = *mPlayerRows[index];
    // The look flips before the row is tested, so a click on a taken row changes it too. The next
    // ShowPlatoonTab sets the look again from the records.
    row.SetVariant(row.GetVariant() == UITextComponent::kSelected ? UITextComponent::kNormal
                                                                  : UITextComponent::kSelected);
    // A row with a player in it, the local player's own included, sends nothing.
    if (!mRowFree[index]) {
        return;
    }
    KvGameMessage* request = KvGameMessage::Create(kMsgID_TeamAssignmentRequest);
    request->AddParam(KvChar::CreateWith(KvLocalPlayerSlot()));
    request->AddInt(mPlatoonTab);
    // The reverse of RosterRowOf: row 5 gives fire team 5 / 3 + 1 = 2 and position 5 % 3 + 1 = 3.
    request->AddInt(index / kRosterTeams + 1);
    request->AddInt(index % kRosterTeams + 1);
    RosterPost(request);
}

void MPPCPregame::RequestObserver(const KvComponent& toggle) {
    KvGameMessage* request = KvGameMessage::Create(kRosterObserverRequest);
    request->AddParam(KvChar::CreateWith(KvLocalPlayerSlot()));
    // The wish is read from the toggle's present look, unlike readiness, which is worked out from
    // the player's record.
    request->AddBool(toggle.GetVariant() == UITextComponent::kSelected);
    RosterPost(request);
}

void MPPCPregame::RequestReady() {
    // With no record for the local player, he counts as not ready and the request asks for ready.
    const OruPlayerInfo* own = gIOruStateMgr->GetOruPlayerInfo();
    KvGameMessage* request = KvGameMessage::Create(kMsgID_PlayerReadyRequest);
    request->AddParam(KvChar::CreateWith(KvLocalPlayerSlot()));
    // The opposite of what the record holds now: it changes only when the server answers.
    request->AddBool(!(own && own->mReady));
    RosterPost(request);
}

void MPPCPregame::ColourPlatoonTabs() {
    const OruGameInfo* info = RosterInfo();
    if (!info || !mRosterView || mFirstTab < 0) {
        return;
    }
    for (int32_t i = 1; i <= kPlatoons; ++i) {
        // The tabs are consecutive children of the roster view, platoon 1 at mFirstTab. A child
        // that is missing or is no text component gives null from the cast and is passed over.
        auto* tab = dynamic_cast<UITextComponent*>(mRosterView->GetChild(mFirstTab + i - 1));
        if (!tab) {
            continue;
        }
        // The platoon's type is added to the base, so type 5 takes palette entry 21.
        const uint32_t colour = static_cast<uint32_t>(info->mPlatoonCompany[i]) + kRosterTypeColourBase;
        for (uint32_t state = 0; state < UITextComponent::kStateColors; ++state) {
            // The selected state keeps its own colour, so the open tab still stands out from the
            // others.
            if (state != UITextComponent::kSelected) {
                tab->SetStateColorRef(state, colour);
            }
        }
        // The list may be shorter than the number of states, so the loop stops at whichever ends
        // first.
        for (size_t entry = 0; entry < UITextComponent::kStateColors && entry < tab->GetColorList().size();
             ++entry) {
            tab->SetColorListEntry(entry, colour);
        }
    }
}

void MPPCPregame::ShowPlayerList() {
    if (!mRosterView || mFirstGhostRow < 0) {
        return;
    }
    for (int32_t i = 0; i < kMarkerRows; ++i) {
        if (KvComponent* marker = mRosterView->GetChild(mFirstGhostRow + i)) {
            marker->SetVisible(false);
        }
    }
    const int32_t top = mPlayerList ? mPlayerList->mPageOffset : 0;
    if (top < 0) {
        return;
    }
    const int32_t count = RosterSlotCount();
    // The page ends at the last slot in use or after kMarkerRows, whichever comes first.
    const int32_t end = count < top + kMarkerRows ? count : top + kMarkerRows;
    const bool skipServer = RosterSkipsServer();
    const int32_t server = KvGroupOwner(kRosterServerGroup);
    // s walks the slots while n counts the lines filled, and a skipped slot advances only s. If
    // slot 0 is the dedicated server, the player in slot 1 gets the first marker, with no gap
    // above him.
    for (int32_t s = top, n = top; n < end && s < count; ++s) {
        const OruPlayerInfo* player = SlotRecord(s);
        if (!player || (skipServer && player->mSystemId == server)) {
            continue;
        }
        if (KvComponent* marker = mRosterView->GetChild(mFirstGhostRow + (n - top))) {
            marker->SetVisible(true);
            // An observer who still holds a position is drawn like any other player.
            marker->SetStyle(player->mObserver && !player->mAssigned ? kRosterObserverFrame
                                                                     : kRosterPlayerFrame);
            marker->SetColorListEntry(0, player->mReady ? kRosterReadyColour : kRosterNotReadyColour);
        }
        ++n;
    }
}

void MPPCPregame::ShowReadiness() {
    const OruPlayerInfo* own = gIOruStateMgr->GetOruPlayerInfo();
    const bool ready = own && own->mReady;
    int32_t readyCount = 0;
    const int32_t count = RosterSlotCount();
    for (int32_t s = 0; s < count; ++s) {
        const OruPlayerInfo* player = SlotRecord(s);
        readyCount += player && player->mReady ? 1 : 0;
    }
    int32_t total = gIOruNetworkMgr->GetOccupiedSlotCount();
    // The dedicated server occupies a slot too and is taken off the total: nine occupied slots
    // give a total of 8. The test for total > 0 keeps it from going negative.
    total -= RosterSkipsServer() && total > 0 ? 1 : 0;
    const KvWString counter = ReadyCount(readyCount, total) + RosterText(kRosterReadySuffix);
    for (int32_t p = 0; p < 2; ++p) {
        if (mReady[p]) {
            mReady[p]->SetVariant(ready ? UITextComponent::kSelected : UITextComponent::kNormal);
        }
        SetControlText(mReadyText[p], counter);
    }
}

void MPPCPregame::RefreshRoster() {
    ShowReadiness();
    if (mPlayerList) {
        // If players have left and the cursor points past the last slot, the list returns to its
        // top. With nine slots in use, offset 8 and cursor 1 make 9, which is above 8. This has to
        // come before Refresh and ShowPlayerList, since the markers start from the same
        // mPageOffset.
        if (mPlayerList->mPageOffset + mPlayerList->mCursor > RosterSlotCount() - 1) {
            mPlayerList->mPageOffset = 0;
            mPlayerList->mCursor = 0;
        }
        mPlayerList->Refresh();
        mPlayerList->UpdateButtons();
    }
    ShowPlayerList();
}

void MPPCPregame::ShowRosterTab(bool roster) {
    if (mRosterView) {
        mRosterView->SetVisible(roster);
    }
    if (mSoldierView) {
        mSoldierView->SetVisible(!roster);
    }
    if (roster) {
        FocusChat();
    } else {
        // The soldier page is redrawn whenever it is opened; this is how an assignment handled in
        // the meantime becomes visible, as its handlers draw nothing themselves.
        ShowSoldier();
    }
}
