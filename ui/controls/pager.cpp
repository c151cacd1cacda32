/*
 * Fills a fixed row of item components with the players found in the network manager's slots and
 * pages through them. Refresh walks the slots from mPageOffset, packs the players it finds into
 * the items from the first on and resets the items left over; UpdateButtons greys the page buttons
 * from the same offset. ProcessMessage moves the offset, then calls both, so items and buttons
 * agree. The offset counts network slots, empty ones included, so a page can show fewer players
 * than it has items.
 */
#include "ui/controls/pager.h"

#include <algorithm>

#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/recipient_groups.h"
#include "net/game/network_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "ui/framework/focus_tracker.h"
#include "ui/framework/text_component.h"

namespace {

// The server's own slot is left out of the lists when its game information says so.
bool PagerExcludesServer() {
    const OruGameInfo* game = gIOruStateMgr->GetOruGameInfo();
    return game && game->mDedicatedServer;
}

} // namespace

UIPager::UIPager() = default;

UIPager::~UIPager() = default;

int32_t UIPager::CountPlayerSlots() {
    // The + 1 turns an index into a count: a highest slot of 5 gives 6 even with empty slots below
    // it, and -1 gives 0.
    return std::clamp(gIOruNetworkMgr->GetHighestOccupiedSlot() + 1, 0, KvNetworkMgr::kSlotCount);
}

void UIPager::Refresh() {
    const int32_t n = CountPlayerSlots();
    const int32_t slots = GetShownSlots();
    const int32_t local = KvLocalPlayerSlot();
    const int32_t first = FirstSlotIndex();
    if (auto* firstSlot = dynamic_cast<UITextComponent*>(GetChild(first))) {
        if (UIFocusTracker* tracker = firstSlot->GetFocusTracker()) {
            tracker->ClearFocus();
        }
    }
    const bool excludeServer = PagerExcludesServer();
    const int32_t server = KvGroupOwner(1);
    int32_t filled = 0;
    for (int32_t p = std::max(mPageOffset, 0); p < n && filled < slots; ++p) {
        const KvPlayerInfo* info = gIOruNetworkMgr->GetSlotPlayerInfo(p);
        if (!info) {
            continue;
        }
        // Both ids are cut to eight bits before they are compared, so -1 and 255 count as the same
        // slot.
        const int32_t slot = static_cast<uint8_t>(info->mSystemId);
        if (excludeServer && slot == static_cast<uint8_t>(server)) {
            continue;
        }
        KvComponent* item = GetSlot(filled++);
        const uint8_t status = gIOruNetworkMgr->GetSlotStatus(p);
        // A player who holds a position is listed but not picked: the roster shows where.
        const bool placed = info->GetClassId() == kClassId_OruPlayerInfo &&
                            static_cast<const OruPlayerInfo*>(info)->mAssigned;
        item->SetState(kEnabled, status == 0 && !placed);
        auto* button = dynamic_cast<UITextButton*>(item);
        if (auto* text = dynamic_cast<UITextComponent*>(item)) {
            // A peer's name fills its row only up to the length a name may have.
            const KvWString name(info->mUserName.Chars() ? info->mUserName.Chars() : "");
            KvWString cut;
            text->SetText(name.Length() > kNameLength ? name.Left(kNameLength, cut) : name);
        }
        if (button) {
            button->SetMarked(false);
        }
        if (slot == static_cast<uint8_t>(local)) {
            if (button) {
                button->SetMarked(true);
            }
            // A nonzero status does not grey the local player's own entry; with status 0 the state
            // set above stands, so holding a position still greys it.
            if (status != 0) {
                item->SetState(kEnabled, true);
            }
            ClickChild(item);
        }
        // The style carries the network slot number, since the item's own index says nothing of it
        // once empty slots are skipped.
        item->SetStyle(static_cast<uint32_t>(p));
    }
    for (int32_t i = filled; i < slots; ++i) {
        KvComponent* item = GetSlot(i);
        if (auto* text = dynamic_cast<UITextComponent*>(item)) {
            text->SetText(KvWString());
        }
        // A mark left from the player the slot showed before would light an empty entry.
        if (auto* button = dynamic_cast<UITextButton*>(item)) {
            button->SetMarked(false);
        }
        // Reads as -1 when signed: no network slot.
        item->SetStyle(0xFFFFFFFFu);
        item->SetState(kEnabled, false);
    }
}

void UIPager::UpdateButtons() {
    const int32_t n = CountPlayerSlots();
    if (mNext) {
        mNext->SetState(kEnabled, mPageOffset + GetShownSlots() < n);
    }
    if (mPrevious) {
        mPrevious->SetState(kEnabled, mPageOffset > 0);
    }
}

void UIPager::ProcessMessage(KvGameMessage* message) {
    Move move = Move::kNone;
    if (!TakePageMove(message, &move)) {
        return;
    }
    if (move == Move::kPrevious) {
        mPageOffset = std::max(mPageOffset - 1, 0);
    } else {
        // The inner limit keeps the page from running past the last slot, the outer one from going
        // below 0: with 6 slots and 8 items, min(1, -2) is -2 and the offset stays 0.
        mPageOffset = std::max(std::min(mPageOffset + 1, CountPlayerSlots() - GetShownSlots()), 0);
    }
    Refresh();
    UpdateButtons();
}
