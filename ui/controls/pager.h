#pragma once

#include "ui/controls/selector.h"

// A selector whose items are the players in the network manager's slots (UI type 32), read
// afresh on every refresh: "PREV" and "NEXT" move the page by one player, the local player's
// entry is marked and chosen, and a player the network layer holds back, or one who holds a
// position, is greyed.
class UIPager : public UISelector {
public:
    // The most of a player's name a row shows, as much as the options keep of one.
    static constexpr int32_t kNameLength = 15;

    UIPager();
    ~UIPager() override;

    // 180 from "PREV" or "NEXT" moves the page; any other 180 goes to the parent; everything
    // else to the plain container.
    void ProcessMessage(KvGameMessage* message) override;
    void Refresh() override;
    void UpdateButtons() override;

    // ---- the operation a pager adds ----
    virtual UIPager* AsPager() { return this; }

    // The slots to walk: one past the highest filled, never past the slot table.
    static int32_t CountPlayerSlots();
};
