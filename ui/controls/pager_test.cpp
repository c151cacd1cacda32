/*
 * Builds a pager under a probe screen and checks the items, page offset, button states and
 * messages that follow from refreshes and presses. The fixture puts a lobby network manager, game
 * rules and game information behind the global pointers, with players in slots 0, 1 and 5 and slot
 * 1 as the local one. Make builds and refreshes the list, Press delivers a message, Items renders
 * the result as one string, and Selections counts the choices the probe screen noted. The globals
 * must be set before Make, as its refresh reads them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/ui/lobby_state.h"
#include "testsupport/ui/ui_builder.h"
#include "testsupport/ui/ui_probe.h"
#include "ui/controls/pager.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/text_component.h"

namespace {

// A null Chars() becomes "", as a std::string must not be built from a null pointer.
std::string PgNarrow(const KvWString& text) {
    const KvString narrow = text.ToKvString();
    return narrow.Chars() ? narrow.Chars() : "";
}

// The lobby's game information, whose dedicated flag keeps the server out of player lists.
using PgState = TsLobbyStateMgr;

// The lobby of two (the server in slot 0, Ann in slot 1), and Cy in slot 5; this machine is
// Ann's, the server owning group 1.
class UIPagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The state and network managers that stood before are kept for TearDown to put back; the
        // other globals go back to null.
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mState;
        gKvClock = &mClock;
        mClock.Update();
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        gKvNetworkMgr = &mNetwork;
        mPreviousNetwork = gIOruNetworkMgr;
        gIOruNetworkMgr = &mNetwork;
        ASSERT_EQ(mNetwork.Initialize(), 0);
        // Slots 2 to 4 stay empty, which gives the pager a gap to skip and a count of 6 for three
        // players.
        Join(5, "Cy");
        mRules.SetLocalPlayer(1);
        mRules.SetGroupOwner(0, 1);
    }
    void TearDown() override {
        // The components go first, while the managers behind the globals still stand.
        mScreen.reset();
        gKvNetworkMgr = nullptr;
        gIOruNetworkMgr = mPreviousNetwork;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvClock = nullptr;
        gIOruStateMgr = mPreviousState;
    }
    void Join(int8_t slot, const char* name) {
        auto* record = new OruPlayerInfo();
        record->mSystemId = slot;
        record->mUserName = name;
        TsJoinLobbySlot(mNetwork, record);
    }
    // PLAYERS on MAIN with `slots` text buttons PLAYER0.. between its buttons, refreshed as its
    // screen does when it shows.
    UIPager& Make(int32_t pageSize, int32_t slots) {
        // Replaces the screen of an earlier call and destroys its components, so a pager returned
        // before is no longer valid.
        mScreen = std::make_unique<TsUIProbeScreen>(&mNotes, "MAIN", 0x13u);
        auto list = TsUIComponent(kUIType_Pager, "PLAYERS", 0x13u);
        list->AddChild(TsUIComponent(kUIType_TextButton, "PREV", 0x13u));
        for (int32_t i = 0; i < slots; ++i) {
            list->AddChild(TsUIComponent(kUIType_TextButton, ("PLAYER" + std::to_string(i)).c_str(), 0x13u));
        }
        list->AddChild(TsUIComponent(kUIType_TextButton, "NEXT", 0x13u));
        auto* pager = static_cast<UIPager*>(list.get());
        mScreen->AddChild(std::move(list));
        pager->mPageSize = pageSize;
        pager->CreateGraphics();
        pager->SetFirstSlotName(KvWString("PLAYER0"));
        // Cleared before the refresh, so that the first choice of the local player counts among
        // the notes.
        mNotes.clear();
        pager->Refresh();
        pager->UpdateButtons();
        return *pager;
    }
    // "!NEXT" is the button's activation even while it is greyed, as a stale message may bring it.
    static void Press(UIPager& pager, const char* name) {
        // The mark is dropped by name + 1, and the message goes straight to the pager instead of
        // through the button.
        if (name[0] == '!') {
            KvGameMessage* activated = KvGameMessage::Create(kMsgID_Activated);
            KvUIAddComponentParam(activated, pager.FindChildA(name + 1));
            activated->AddBool(false);
            TsDeliver(pager, activated);
            return;
        }
        KvGameMessage* click = KvGameMessage::Create(kMsgID_Click);
        click->AddParam(KvUIStr::CreateWith(KvWString("PLAYERS")));
        click->AddBool(false);
        click->AddBool(true);
        TsDeliver(*pager.FindChildA(name), click);
    }
    // Each item as "name/index", "*" when marked, "-" when greyed.
    static std::string Items(const UIPager& pager) {
        std::string shown;
        for (int32_t i = 0; i < pager.GetShownSlots(); ++i) {
            const auto* item = static_cast<const UITextButton*>(pager.GetSlot(i));
            // The style printed as signed tells which network slot the item holds: "Ann/1*" is
            // slot 1 and marked, "/-1-" is an empty item, greyed.
            shown += (i ? "|" : "") + PgNarrow(item->GetText()) + "/" +
                     std::to_string(static_cast<int32_t>(item->GetStyle()));
            shown += item->IsMarked() ? "*" : "";
            shown += item->HasState(KvComponent::kEnabled) ? "" : "-";
        }
        return shown;
    }
    int32_t Selections(const char* item) const {
        int32_t n = 0;
        for (const std::string& note : mNotes) {
            n += note == std::string("MAIN 180([") + item + "],0)" ? 1 : 0;
        }
        return n;
    }

    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    PgState mState;
    IOruStateMgr* mPreviousState = nullptr;
    IOruNetworkMgr* mPreviousNetwork = nullptr;
    KvClock mClock;
    KvGameRulesMgr mRules;
    TsLobbyNetworkMgr mNetwork;
    std::vector<std::string> mNotes;
    std::unique_ptr<TsUIProbeScreen> mScreen;
};

TEST_F(UIPagerTest, ThePagesListTheFilledSlotsWithTheLocalPlayerChosen) {
    // With slots 0, 1 and 5 filled the count is 6. In the PREV case, on a page of 2, the offsets
    // run 0, 1, 2, 1, 0; at offset 2 the walk finds Cy alone, so five refreshes choose Ann 4
    // times. On a page of 8 the limit 6 - 8 keeps the offset at 0, yet the move still refreshes
    // and chooses her a second time.
    const struct {
        const char* what;
        int32_t pageSize;
        int32_t slots;
        bool excludeServer;
        std::vector<const char*> presses;
        std::string items;
        int32_t offset;
        bool prev;
        bool next;
        // How often the local player's entry was chosen: once on every refresh that shows it.
        int32_t chosen;
    } cases[] = {
        {"slots 0, 1 and 5 on a page of 4", 4, 4, false, {}, "Server/0|Ann/1*|Cy/5|/-1-", 0, false, true, 1},
        {"the server left out", 4, 4, true, {}, "Ann/1*|Cy/5|/-1-|/-1-", 0, false, true, 1},
        {"NEXT moves the page by one player", 2, 2, false, {"NEXT"}, "Ann/1*|Cy/5", 1, true, true, 2},
        {"the local player off the page", 2, 2, false, {"NEXT", "NEXT"}, "Cy/5|/-1-", 2, true, true, 2},
        {"PREV chooses again",
         2,
         2,
         false,
         {"NEXT", "NEXT", "PREV", "PREV"},
         "Server/0|Ann/1*",
         0,
         false,
         true,
         4},
        {"3 on a page of 8: NEXT keeps 0",
         8,
         8,
         false,
         {"!NEXT"},
         "Server/0|Ann/1*|Cy/5|/-1-|/-1-|/-1-|/-1-|/-1-",
         0,
         false,
         false,
         2},
        {"two slots for a page of 4", 4, 2, false, {}, "Server/0|Ann/1*", 0, false, true, 1},
    };
    for (const auto& c : cases) {
        // Set before Make, whose refresh already reads the flag.
        mState.mInfo->mDedicatedServer = c.excludeServer;
        UIPager& pager = Make(c.pageSize, c.slots);
        for (const char* press : c.presses) {
            Press(pager, press);
        }
        EXPECT_EQ(Items(pager), c.items) << c.what;
        EXPECT_EQ(pager.mPageOffset, c.offset) << c.what;
        EXPECT_EQ(pager.GetPreviousButton()->HasState(KvComponent::kEnabled), c.prev) << c.what;
        EXPECT_EQ(pager.GetNextButton()->HasState(KvComponent::kEnabled), c.next) << c.what;
        // The local player's item changes with the page: PLAYER1 at offset 0, behind the server,
        // and PLAYER0 at offset 1.
        const int32_t chosen = Selections("PLAYER0") + Selections("PLAYER1") + Selections("PLAYER2");
        EXPECT_EQ(chosen, c.chosen) << c.what;
    }
    // The log lasts for the whole test; this line comes from the last case, a page size of 4 with
    // two items built.
    EXPECT_TRUE(
        mLog.Contains("UISelector: PLAYERS has 2 of its 4 item slots from \"PLAYER0\"; the page shows 2"))
        << mLog.Text();
}

// An item slot's own activation is the screen's; without a network manager the list is empty.
TEST_F(UIPagerTest, ItemsActivateOnTheScreenAndNoNetworkListsNobody) {
    UIPager& pager = Make(4, 4);
    // Drops the choice of Ann that Make's refresh noted, leaving the press alone to be checked.
    mNotes.clear();
    Press(pager, "PLAYER2");
    EXPECT_EQ(mNotes, (std::vector<std::string>{"MAIN 180([PLAYER2],0)"}));
    EXPECT_EQ(pager.mPageOffset, 0);
    gKvNetworkMgr = nullptr;
    // No player is found, so the four items are reset, and NEXT greys because the count does not
    // exceed the 4 items shown.
    gIOruNetworkMgr = &OruDefaultNetworkMgr::Instance();
    pager.Refresh();
    pager.UpdateButtons();
    EXPECT_EQ(Items(pager), "/-1-|/-1-|/-1-|/-1-");
    EXPECT_FALSE(pager.GetNextButton()->HasState(KvComponent::kEnabled));
}

// A file whose second item slot is named like the page's button: the local player's entry there,
// chosen by every refresh, is the screen's to hear and moves nothing, so a refresh ends.
TEST_F(UIPagerTest, AnItemNamedLikeAButtonIsOnlyAnItem) {
    mScreen = std::make_unique<TsUIProbeScreen>(&mNotes, "MAIN", 0x13u);
    auto list = TsUIComponent(kUIType_Pager, "PLAYERS", 0x13u);
    // Child 1 is the page button and child 3 the second item, as the items start at PLAYER0, child
    // 2.
    for (const char* name : {"PREV", "NEXT", "PLAYER0", "NEXT"}) {
        list->AddChild(TsUIComponent(kUIType_TextButton, name, 0x13u));
    }
    auto* pager = static_cast<UIPager*>(list.get());
    mScreen->AddChild(std::move(list));
    pager->mPageSize = 2;
    pager->CreateGraphics();
    pager->SetFirstSlotName(KvWString("PLAYER0"));
    pager->Refresh();
    pager->UpdateButtons();
    EXPECT_EQ(Items(*pager), "Server/0|Ann/1*");
    EXPECT_EQ(pager->mPageOffset, 0);
    // One refresh, one note: taking the item for the button would move the page, refresh and
    // choose the item again without end.
    EXPECT_EQ(mNotes, (std::vector<std::string>{"MAIN 180([NEXT],0)"}));
    EXPECT_EQ(pager->GetNextButton(), pager->GetChild(1));
}

} // namespace
