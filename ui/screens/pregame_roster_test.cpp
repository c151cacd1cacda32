#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/messages/recipient_groups.h"
#include "testsupport/ui/pregame_test_fixture.h"

namespace {

class PregameRosterTest : public PregameTest {
protected:
    std::string RowTexts() const {
        std::string texts;
        for (int32_t i = 0; i < MPPCPregame::kRosterRows; ++i) {
            texts += (i ? "," : "") + Text(mScreen->GetRosterRow(i));
        }
        return texts;
    }
    std::string RowLooks() const {
        std::string looks;
        for (int32_t i = 0; i < MPPCPregame::kRosterRows; ++i) {
            looks += std::to_string(mScreen->GetRosterRow(i)->GetVariant());
        }
        return looks;
    }
    // A click on the row, as the player gives one: a disabled row takes none.
    void ClickRow(int32_t row) { Roster()->ClickChild(mScreen->GetRosterRow(row)); }
    KvComponent* Marker(int32_t i) const { return Roster()->GetChild(Roster()->IndexOfChild(u"GHOST0") + i); }
    std::string ListNames() const {
        std::string names;
        UIPager* list = mScreen->GetPlayerList();
        for (int32_t i = 0; i < list->GetShownSlots(); ++i) {
            names += (i ? "," : "") + Text(list->GetSlot(i));
        }
        return names;
    }
};

// A closed platoon shows nine closed rows; an open one the open text on every free row and the
// players on theirs; mode 2 without a game type closes platoon 1's third fire team.
TEST_F(PregameRosterTest, ThePlatoonsTypeAndTheModeDecideWhichRowsAreClosed) {
    OruPlayerInfo* ann = Join(2, "Ann");
    const std::string open = Entry(47);
    const std::string closed = Entry(48);
    const struct {
        int32_t platoonType;
        int32_t mode;
        bool gameType;
        std::string texts;
        std::string looks;
    } cases[] = {
        {5, 4, false,
         closed + "," + closed + "," + closed + "," + closed + "," + closed + "," + closed + "," + closed +
             "," + closed + "," + closed,
         "333333333"},
        {1, 4, false,
         open + "," + open + "," + open + "," + open + "," + open + ",Ann," + open + "," + open + "," + open,
         "000000000"},
        {1, 2, false,
         open + "," + open + "," + open + "," + open + "," + open + ",Ann," + closed + "," + closed + "," +
             closed,
         "000000333"},
        {1, 2, true,
         open + "," + open + "," + open + "," + open + "," + open + ",Ann," + open + "," + open + "," + open,
         "000000000"},
    };
    for (const auto& c : cases) {
        Info().mPlatoonCompany[1] = c.platoonType;
        Info().mLobbyConfig = c.mode;
        mRules.mGameType = c.gameType;
        // A closed platoon holds nobody: the server takes its players out when it closes.
        Place(ann, c.platoonType == 5 ? 2 : 1, 2, 3);
        Show();
        EXPECT_EQ(RowTexts(), c.texts) << c.platoonType << " " << c.mode;
        EXPECT_EQ(RowLooks(), c.looks) << c.platoonType << " " << c.mode;
        mRoot.CloseAllScreens();
    }
}

// In mode 2 without a game type rows 6 and 7 take no click on any platoon, row 8 does; a free
// row asks for its position, the player's own row only changes its look.
TEST_F(PregameRosterTest, AFreeRowAsksForItsPositionAndOnesOwnRowSendsNothing) {
    OruPlayerInfo* own = Join(kLocal, "Cli");
    Place(own, 2, 1, 2);
    Info().mLobbyConfig = 2;
    Show();
    Activate(Roster()->FindChild(u"TAB_INPUT2"));
    EXPECT_EQ(mScreen->GetPlatoonTab(), 2);
    EXPECT_EQ(mScreen->GetRosterRow(1)->GetVariant(), UITextComponent::kSelected) << "the player's own row";
    mMessages.Clear();
    for (const int32_t row : {6, 7, 8, 1, 0}) {
        ClickRow(row);
    }
    EXPECT_EQ(Posted(), "253(1,2,3,3) 253(1,2,1,1)");
    for (const TsRecordedMessage& m : mMessages.Messages()) {
        EXPECT_EQ(m.recipients, KvSlotBit(0)) << "to the server";
    }
    EXPECT_EQ(mScreen->GetRosterRow(1)->GetVariant(), UITextComponent::kNormal);
    EXPECT_EQ(mScreen->GetRosterRow(0)->GetVariant(), UITextComponent::kSelected) << "asked for";
    EXPECT_FALSE(mScreen->IsRowFree(1));
    // Nothing changes before the server's assignment.
    EXPECT_EQ(own->mPosition, 2);
}

// Twelve players scrolled to line 6: the list and its markers from slot 6 on, past the empty
// slot; a dedicated server's own slot is never listed.
TEST_F(PregameRosterTest, TheMarkersFollowTheListsLinesSkippingEmptySlotsAndTheServer) {
    Info().mDedicatedServer = true;
    Join(0, "Server");
    for (int8_t slot = 1; slot <= 13; ++slot) {
        if (slot == 9) {
            continue;
        }
        OruPlayerInfo* player = Join(slot, ("P" + std::to_string(slot)).c_str());
        player->mReady = slot == 7;
        player->mObserver = slot == 10;
    }
    Show();
    const struct {
        int32_t top;
        std::string names;
    } cases[] = {{0, "P1,P2,P3,P4,P5,P6"}, {6, "P6,P7,P8,P10,P11,P12"}};
    for (const auto& c : cases) {
        mScreen->GetPlayerList()->mPageOffset = c.top;
        mScreen->RefreshRoster();
        EXPECT_EQ(ListNames(), c.names) << c.top;
        for (int32_t i = 0; i < MPPCPregame::kMarkerRows; ++i) {
            EXPECT_TRUE(Marker(i)->HasState(KvComponent::kVisible)) << c.top << " " << i;
        }
    }
    // Slot 7 is ready, slot 10 observes.
    EXPECT_EQ(Marker(1)->GetColorList()[0], 44u);
    EXPECT_EQ(Marker(0)->GetColorList()[0], 45u);
    EXPECT_EQ(Marker(3)->GetStyle(), 0u);
    EXPECT_EQ(Marker(2)->GetStyle(), 1u);

    // Past the last player the markers stop.
    mScreen->GetPlayerList()->mPageOffset = 10;
    mScreen->ShowPlayerList();
    EXPECT_TRUE(Marker(3)->HasState(KvComponent::kVisible));
    EXPECT_FALSE(Marker(4)->HasState(KvComponent::kVisible));
}

// The counter reads ready and counted players, the dedicated server not counted; "READY" asks
// for the opposite of the record each time, so two quick presses ask twice for the same.
TEST_F(PregameRosterTest, TheCounterLeavesTheServerOutAndReadyAsksForTheOppositeOfTheRecord) {
    Info().mDedicatedServer = true;
    Join(0, "Server");
    Join(kLocal, "Cli")->mReady = true;
    Join(2, "Ann")->mReady = true;
    Join(3, "Bob");
    Show();
    for (KvContainer* page : {MapPage(), BriefingPage()}) {
        EXPECT_EQ(Text(page->FindChild(u"READYTXT")), "02/03 " + Entry(301));
        EXPECT_EQ(page->FindChild(u"READY")->GetVariant(), UITextComponent::kNormal)
            << "the own record is not ready yet";
    }
    mMessages.Clear();
    Activate(MapPage()->FindChild(u"READY"));
    Activate(BriefingPage()->FindChild(u"READY"));
    EXPECT_EQ(Posted(), "292(1,1) 292(1,1)");
    mLobby.mOwn->mReady = true;
    mScreen->ShowReadiness();
    EXPECT_EQ(MapPage()->FindChild(u"READY")->GetVariant(), UITextComponent::kSelected);
    mMessages.Clear();
    Activate(MapPage()->FindChild(u"READY"));
    EXPECT_EQ(Posted(), "292(1,0)");
}

// A record's numbers are checked before they place a name: a fire team, position or platoon
// outside the roster, or a slot outside the table, shows nothing and breaks nothing.
TEST_F(PregameRosterTest, ARecordOutsideTheRosterIsNotShown) {
    const struct {
        int32_t platoon, team, position;
    } damaged[] = {{1, 4, 1}, {1, 0, 1}, {1, 1, 4}, {1, -3, 2}, {9, 1, 1}, {-1, 1, 1}};
    int8_t slot = 2;
    for (const auto& d : damaged) {
        Place(Join(slot++, "Bad"), d.platoon, d.team, d.position);
    }
    Show();
    for (int32_t platoon = 1; platoon <= MPPCPregame::kPlatoons; ++platoon) {
        mScreen->ShowPlatoonTab(platoon);
        EXPECT_EQ(RowTexts().find("Bad"), std::string::npos) << platoon;
    }
    mScreen->ShowPlatoonTab(9);
    EXPECT_TRUE(
        mLog.Contains("MPPCPregame::ShowPlatoonTab - slot 2 holds fire team 4 position 1, not shown"));
    // A tab whose tag names no platoon is refused.
    Roster()->FindChild(u"TAB_INPUT1")->SetStyle(7);
    Activate(Roster()->FindChild(u"TAB_INPUT1"));
    EXPECT_EQ(mScreen->GetPlatoonTab(), 1);
    EXPECT_TRUE(mLog.Contains("MPPCPregame::ProcessMessage - platoon tab with tag 7 ignored"));
}

} // namespace

namespace {

// The switch is there only while the lobby allows observers; it asks for what it shows after
// the click, and shows the record again at the next full refresh.
TEST_F(PregameRosterTest, TheObserverSwitchAsksForWhatItShowsAndFollowsTheRecord) {
    KvComponent* observe = nullptr;
    Info().mAllowObservers = false;
    Show();
    observe = Roster()->FindChild(u"OBSERVE");
    ASSERT_NE(observe, nullptr);
    EXPECT_FALSE(observe->HasState(KvComponent::kEnabled));
    Info().mAllowObservers = true;
    mLobby.mOwn->mObserver = true;
    mScreen->RefreshAll();
    EXPECT_TRUE(observe->HasState(KvComponent::kEnabled));
    EXPECT_EQ(observe->GetVariant(), UITextComponent::kSelected);
    mMessages.Clear();
    Roster()->ClickChild(observe);
    EXPECT_EQ(Posted(), "284(1,0)");
    mLobby.mOwn->mObserver = false;
    mScreen->RefreshAll();
    Roster()->ClickChild(observe);
    EXPECT_EQ(Posted(), "284(1,0) 284(1,1)");
    mScreen->RefreshAll();
    EXPECT_EQ(observe->GetVariant(), UITextComponent::kNormal) << "the record still says no";
}

} // namespace

namespace {

// A peer's name is cut to the length a name may have before the roster or the list shows it.
TEST_F(PregameRosterTest, ALongNameIsCutToItsFieldInTheRosterAndTheList) {
    Place(Join(2, "A name far longer than any field"), 1, 1, 1);
    Show();
    EXPECT_EQ(Text(mScreen->GetRosterRow(0)), "A name far long");
    EXPECT_EQ(ListNames(), "A name far long,,,,,");
}

} // namespace
