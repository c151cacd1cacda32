#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/wide_string.h"
#include "ui/framework/container.h"

// A long list shown a page at a time in a fixed number of item slots (UI type 9): consecutive
// text children from the named first slot, with a cursor moved by the children "PREV" and
// "NEXT"; past either end of the page the page scrolls by one item, and the buttons grey out at
// the ends of the list. Its owner fills the items and reads the cursor and the page offset.
class UISelector : public KvContainer {
public:
    // Shown at once, unlike a plain container.
    UISelector();
    ~UISelector() override;

    // The container's record, then the page size.
    void Read(KvBinaryReader& in) override;
    void WriteRecord(KvBinaryWriter& out) const override;
    void CreateGraphics() override;
    // 180 from "PREV" or "NEXT" moves; 180 from anything else (an item slot) goes to the parent.
    void ProcessMessage(KvGameMessage* message) override;

    // ---- the operations a selector adds, in their order ----
    virtual UISelector* AsSelector() { return this; }
    virtual void Refresh();
    virtual void UpdateButtons();

    // Replaces an item's text; an index past the items is logged and changes nothing.
    void SetItem(int32_t index, const KvWString& text);
    void AddItem(const KvWString& text) { mItems.push_back(text); }
    void ClearItems() { mItems.clear(); }
    int32_t GetItemCount() const { return static_cast<int32_t>(mItems.size()); }
    const KvWString& GetItem(int32_t index) const;
    void SetFirstSlotName(const KvWString& name) { mFirstSlotName = name; }
    const KvWString& GetFirstSlotName() const { return mFirstSlotName; }
    // The item slots the page may use: the page size, cut short at the first slot the file lacks.
    int32_t GetShownSlots() const;
    // Slot i of the page; null past the slots that exist.
    KvComponent* GetSlot(int32_t i) const;
    KvComponent* GetPreviousButton() const { return mPrevious; }
    KvComponent* GetNextButton() const { return mNext; }

    int32_t mCursor = 0;
    int32_t mPageOffset = 0;
    int32_t mPageSize = 0;

protected:
    // The child index of the first slot; -1 without one.
    int32_t FirstSlotIndex() const;
    // A page shortened by missing slots says so once.
    void NoteShortPage(int32_t shown) const;
    // What an activation asks of the page: the activation of its own "PREV" or "NEXT" button
    // moves it; any other (an item slot's, even one a file named like a button) is the screen's.
    enum class Move { kNone, kPrevious, kNext, kOther };
    Move ActivatedMove(KvGameMessage* message) const;
    // Everything but a move of the page goes where it belongs, another activation to the parent
    // and any other message to the plain container: false for those, true with the move.
    bool TakePageMove(KvGameMessage* message, Move* move);
    void HandToParent(KvGameMessage* message);
    KvComponent* mPrevious = nullptr;
    KvComponent* mNext = nullptr;

private:
    KvWString mFirstSlotName;
    std::vector<KvWString> mItems;
    mutable uint8_t mShortPageLogged = 0;
};
