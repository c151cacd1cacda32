/*
 * Pages a long list of texts through a run of child components and keeps a cursor on one of them.
 * A button press arrives as an activation message, which moves the cursor or, at the edge of the
 * page, the page offset; Refresh then writes the visible items into the slots and UpdateButtons
 * sets which buttons can be pressed. The buttons are looked up in CreateGraphics, and the owner
 * must name the first slot and call Refresh itself after changing the items.
 */
#include "ui/controls/selector.h"

#include <algorithm>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "ui/framework/text_component.h"

namespace {

// GetItem returns a reference, so an index out of range needs an empty text that outlives the
// call.
const KvWString kSelectorEmpty;

std::string SelectorNarrow(const KvWString& text) {
    std::string out;
    for (int32_t i = 0; i < text.Length(); ++i) {
        const char16_t unit = text.Units()[i];
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return out;
}

} // namespace

UISelector::UISelector() {
    SetState(kVisible, true);
}

UISelector::~UISelector() = default;

void UISelector::Read(KvBinaryReader& in) {
    KvContainer::Read(in);
    if (in.Failed()) {
        return;
    }
    // Kept as read, so the file writes back the same; a page below 0 slots shows none.
    mPageSize = in.ReadI32();
    if (mPageSize < 0) {
        KvLog("UISelector::Read: ", SelectorNarrow(GetName()), " has a page of ", mPageSize,
              " slots; it shows none");
    }
}

void UISelector::WriteRecord(KvBinaryWriter& out) const {
    KvContainer::WriteRecord(out);
    out.WriteI32(mPageSize);
}

void UISelector::CreateGraphics() {
    KvContainer::CreateGraphics();
    // GetShownSlots stops at these two children and ActivatedMove compares against them. Until
    // this runs both are null, and a button right after the slots would be counted as a slot.
    mPrevious = FindChild(u"PREV");
    mNext = FindChild(u"NEXT");
}

const KvWString& UISelector::GetItem(int32_t index) const {
    return index >= 0 && index < GetItemCount() ? mItems[static_cast<size_t>(index)] : kSelectorEmpty;
}

void UISelector::SetItem(int32_t index, const KvWString& text) {
    if (index < 0 || index >= GetItemCount()) {
        KvLog("UISelector::SetItem: ", SelectorNarrow(GetName()), " has no item ", index, " of ",
              GetItemCount());
        return;
    }
    mItems[static_cast<size_t>(index)] = text;
}

int32_t UISelector::FirstSlotIndex() const {
    return mFirstSlotName.Length() > 0 ? IndexOfChild(mFirstSlotName.Units()) : -1;
}

int32_t UISelector::GetShownSlots() const {
    const int32_t first = FirstSlotIndex();
    // With children PREV, SLOT0 to SLOT2 and NEXT and a page of 5, first is 1 and the walk stops
    // at NEXT with 3 slots.
    int32_t shown = 0;
    // The page's own buttons are never taken for slots, wherever the file put them.
    for (KvComponent* slot = GetChild(first); first >= 0 && slot && shown < mPageSize;
         slot = GetChild(first + shown)) {
        if (slot == mPrevious || slot == mNext) {
            break;
        }
        ++shown;
    }
    if (shown < mPageSize) {
        NoteShortPage(shown);
    }
    return shown;
}

void UISelector::NoteShortPage(int32_t shown) const {
    // Refresh asks for the page length again for each slot, so without the flag a short page would
    // fill the log.
    if (mShortPageLogged) {
        return;
    }
    mShortPageLogged = 1;
    KvLog("UISelector: ", SelectorNarrow(GetName()), " has ", shown, " of its ", mPageSize,
          " item slots from \"", SelectorNarrow(mFirstSlotName), "\"; the page shows ", shown);
}

KvComponent* UISelector::GetSlot(int32_t i) const {
    const int32_t first = FirstSlotIndex();
    return first < 0 || i < 0 || i >= GetShownSlots() ? nullptr : GetChild(first + i);
}

void UISelector::Refresh() {
    const int32_t slots = GetShownSlots();
    const int32_t n = std::min(GetItemCount(), slots);
    for (int32_t i = 0; i < slots; ++i) {
        KvComponent* slot = GetSlot(i);
        auto* text = dynamic_cast<UITextComponent*>(slot);
        const int32_t item = mPageOffset + i;
        if (i < n && item >= 0 && item < GetItemCount()) {
            if (text) {
                text->SetText(mItems[static_cast<size_t>(item)]);
            }
            slot->SetState(kEnabled, true);
            slot->SetStyle(static_cast<uint32_t>(i));
            if (i == mCursor) {
                // The click makes the chosen slot send its own activation, which ProcessMessage
                // passes to the parent; that is how the screen hears of the new choice.
                ClickChild(slot);
            }
        } else {
            if (text) {
                text->SetText(KvWString());
            }
            slot->SetStyle(0xFFFFFFFFu);
            slot->SetState(kEnabled, false);
        }
    }
}

void UISelector::UpdateButtons() {
    const int32_t slots = GetShownSlots();
    if (mNext) {
        // Before the last slot, the cursor can only meet the end of a list shorter than the page:
        // 3 items in 5 slots stop at cursor 2. On the last slot the page decides: 10 items stop at
        // offset 5, as 5 + 5 is 10.
        const bool disabled =
            mCursor < slots - 1 ? mCursor == GetItemCount() - 1 : mPageOffset + slots == GetItemCount();
        mNext->SetState(kEnabled, !disabled);
    }
    if (mPrevious) {
        mPrevious->SetState(kEnabled, mPageOffset > 0 || mCursor > 0);
    }
}

UISelector::Move UISelector::ActivatedMove(KvGameMessage* message) const {
    if (!message || message->GetId() != kMsgID_Activated) {
        return Move::kNone;
    }
    // By the buttons themselves, not their names: a slot named like a button, clicked by a
    // refresh, would move the page again from inside that refresh.
    const KvComponent* control = KvUIComponentParam(message, 0);
    if (control && control == mPrevious) {
        return Move::kPrevious;
    }
    if (control && control == mNext) {
        return Move::kNext;
    }
    return Move::kOther;
}

bool UISelector::TakePageMove(KvGameMessage* message, Move* move) {
    *move = ActivatedMove(message);
    if (*move == Move::kNone) {
        KvContainer::ProcessMessage(message);
        return false;
    }
    if (*move == Move::kOther) {
        HandToParent(message);
        return false;
    }
    return true;
}

void UISelector::HandToParent(KvGameMessage* message) {
    if (KvContainer* parent = GetParent()) {
        parent->ProcessMessage(message);
    }
}

void UISelector::ProcessMessage(KvGameMessage* message) {
    Move move = Move::kNone;
    if (!TakePageMove(message, &move)) {
        return;
    }
    if (move == Move::kPrevious) {
        // On the first slot the page moves instead: the cursor goes to -1, is put back to 0, and
        // an offset of 2 becomes 1. UpdateButtons disables PREV when both are 0.
        if (--mCursor < 0) {
            mCursor = 0;
            --mPageOffset;
        }
    } else {
        const int32_t slots = GetShownSlots();
        if (++mCursor >= slots) {
            // With no slots, slots - 1 is -1, and the lower bound keeps the cursor at 0.
            mCursor = std::max(slots - 1, 0);
            ++mPageOffset;
        }
    }
    Refresh();
    UpdateButtons();
}
