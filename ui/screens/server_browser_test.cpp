/*
 * Drives the multiplayer menu's server table from the outside: each test fills a list with made-up
 * servers, lets the menu draw it, presses controls by name and reads the texts and states back.
 * The fixture owns the list and lends it to the menu between set-up and tear-down. A change to the
 * list is followed by a refresh, or by a press on the other indicator, before the cells are read.
 * The expected texts are written out by hand, so they also pin the limits and palette references
 * declared in the header.
 */
#include "ui/screens/server_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/net/server_list.h"
#include "testsupport/ui/mp_menu_test_fixture.h"
#include "ui/controls/selector.h"
#include "ui/framework/text_component.h"

namespace {

// The sample menu over a list the test fills, as many servers as it likes.
class ServerBrowserTest : public MpMenuTest {
protected:
    // The base set-up runs first because mMenu comes from it.
    void SetUp() override {
        MpMenuTest::SetUp();
        mMenu->UseServerList(&mList);
    }
    // The reverse order: the menu lets go of mList while both still exist, and only then does the
    // base tear down.
    void TearDown() override {
        mMenu->UseServerList(nullptr);
        MpMenuTest::TearDown();
    }
    // Joins column and row to the control's name, so "SERVERS" and 3 read "SERVERS3". The
    // temporary wide string lives until the whole expression ends, so the pointer from Units()
    // stays valid during Find.
    std::string Cell(const char* column, int32_t row) const {
        return TextOf(Find(KvWString((column + std::to_string(row)).c_str()).Units()));
    }
    bool Enabled(const char16_t* name) const { return Find(name)->HasState(KvComponent::kEnabled); }
    // The texts of a selector inside one box of the information panel, top to bottom, so that a
    // single comparison checks count, order and content.
    std::vector<std::string> ListLines(const char16_t* box, const char16_t* list) const {
        auto* selector = dynamic_cast<UISelector*>(
            mMenu->FindChildPath(u"SERVERDIALOG", box)->AsContainer()->FindChild(list));
        std::vector<std::string> lines;
        for (int32_t i = 0; i < selector->GetItemCount(); ++i) {
            lines.push_back(TsText(selector->GetItem(i).ToKvString()));
        }
        return lines;
    }

    TsServerList mList;
};

// Thirty servers that answered page from offset 0 to 18, a row at a time; at either end the
// button there is disabled and pressing it changes nothing. Servers that did not answer are not
// counted.
TEST_F(ServerBrowserTest, ThirtyServersPageFromZeroToEighteen) {
    for (int32_t i = 0; i < 30; ++i) {
        mList.Add("10.0.3." + std::to_string(i), ("S" + std::to_string(i)).c_str());
        // Silent servers come in at 0, 10 and 20, between the others: 33 entries in all, of which
        // 30 count.
        if (i % 10 == 0) {
            mList.AddSilent("10.0.4." + std::to_string(i));
        }
    }
    mMenu->RefreshTable();
    // The steps build on each other, each starting at the offset the one before left. The highest
    // offset is 30 - 12 = 18, reached by 1 + 17 presses of NEXT; one more press stays there, and
    // 18 presses of PREV lead back to 0.
    const struct {
        const char* mPress;
        int32_t mTimes;
        int32_t mOffset;
        const char* mFirst;
        const char* mLast;
        bool mPrev;
        bool mNext;
    } steps[] = {
        {nullptr, 0, 0, "S0", "S11", false, true},  {"PREV", 1, 0, "S0", "S11", false, true},
        {"NEXT", 1, 1, "S1", "S12", true, true},    {"NEXT", 17, 18, "S18", "S29", true, false},
        {"NEXT", 1, 18, "S18", "S29", true, false}, {"PREV", 18, 0, "S0", "S11", false, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.mPress ? step.mPress : "-") + " x" + std::to_string(step.mTimes));
        // The first step has no name and no presses, so its null is never made into a string; it
        // checks the table as first drawn.
        for (int32_t i = 0; i < step.mTimes; ++i) {
            Click(KvWString(step.mPress).Units());
        }
        EXPECT_EQ(mMenu->GetValidCount(), 30);
        EXPECT_EQ(mMenu->GetPageOffset(), step.mOffset);
        EXPECT_EQ(Cell("SERVERS", 0), step.mFirst);
        // The last row shows the server at offset + 11, which is S29 at offset 18.
        EXPECT_EQ(Cell("SERVERS", 11), step.mLast);
        EXPECT_EQ(Enabled(u"PREV"), step.mPrev);
        EXPECT_EQ(Enabled(u"NEXT"), step.mNext);
    }
}

// Exactly a page of servers: neither page button does anything.
TEST_F(ServerBrowserTest, TwelveServersDisableBothPageButtons) {
    for (int32_t i = 0; i < 12; ++i) {
        mList.Add("10.0.3." + std::to_string(i), ("S" + std::to_string(i)).c_str());
    }
    mMenu->RefreshTable();
    EXPECT_FALSE(Enabled(u"NEXT"));
    EXPECT_FALSE(Enabled(u"PREV"));
    EXPECT_EQ(Cell("SERVERS", 11), "S11");
    // With twelve servers the highest offset is 12 - 12 = 0; the thirteenth raises it to 1, so
    // NEXT has somewhere to go.
    mList.Add("10.0.3.12", "S12");
    mMenu->RefreshTable();
    EXPECT_TRUE(Enabled(u"NEXT")) << "a thirteenth makes a second page";
}

// A row shows what the server answered, each text in the room its cell has; an answer's mod
// paths show by their names.
TEST_F(ServerBrowserTest, ARowShowsTheAnswerBoundedAndTheModsByName) {
    // Modes 2, 3 and 4 have names, while 9 and -1 leave the cell empty; statuses 0 and 7 lie
    // outside 1 to 4 and read "Unknown". In the second case "desert, " takes 8 of the 16
    // characters, which leaves 8 for "winter_c". The last literal is split after \x01 because the
    // b would otherwise be read as another hex digit.
    const struct {
        const char* mMods;
        int32_t mMode;
        int32_t mStatus;
        bool mLocked;
        const char* mRow;
    } cases[] = {
        {"\\mods\\desert;\\mods\\winter", 2, 1, false, "41|Co-op|3/12|Setting up|desert, winter|unlocked"},
        {"\\mods\\desert;\\mods\\winter_camouflage", 4, 4, true,
         "41|Teams|3/12|Playing|desert, winter_c|locked"},
        {"c:\\game\\mods\\far;", 3, 2, false, "41|Versus|3/12|Starting|far|unlocked"},
        {"", 9, 0, false, "41||3/12|Unknown||unlocked"},
        {"\\mods\\a\x01"
         "b",
         -1, 7, false, "41||3/12|Unknown|a?b|unlocked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mMods);
        // Each case starts from an empty list, so its server is always row 0 and row 1 has to be
        // blank.
        mList.Entries(false).clear();
        OruGameInfo& game = mList.Add("10.0.3.1", "Hill");
        game.mPingTime = 41;
        game.mNumPlayers = 3;
        game.mMaxPlayers = 12;
        game.mActiveMod = KvString(c.mMods);
        game.mLobbyConfig = c.mMode;
        game.mServerStatus = c.mStatus;
        game.mPlayerPasswordRequired = c.mLocked;
        mMenu->RefreshTable();
        // One string for the row lets a failure show all its cells at once. The lock has no text,
        // so its visibility stands for it.
        const std::string row = Cell("PINGS", 0) + "|" + Cell("GAMETYPES", 0) + "|" + Cell("PLAYERS", 0) +
                                "|" + Cell("STATUS", 0) + "|" + Cell("MOD", 0) + "|" +
                                (Find(u"PWRDICON0")->HasState(KvComponent::kVisible) ? "locked" : "unlocked");
        EXPECT_EQ(row, c.mRow);
        EXPECT_EQ(Cell("SERVERS", 0), "Hill");
        EXPECT_EQ(Cell("PINGS", 1), "") << "no second server";
        EXPECT_FALSE(Find(u"PINGS1")->HasState(KvComponent::kEnabled));
    }
}

// Picking a row lights its text cells and gives its lock the chosen colour, every other row's lock
// the plain one.
TEST_F(ServerBrowserTest, APickedRowIsLitAndItsLockTakesTheChosenColour) {
    for (int32_t i = 0; i < 3; ++i) {
        // Every server is locked, so each of the three rows has a lock whose colour counts.
        mList.Add("10.0.3." + std::to_string(i), ("S" + std::to_string(i)).c_str()).mPlayerPasswordRequired =
            true;
    }
    mMenu->RefreshTable();
    // The press lands on a cell other than the name, in the middle row, so an unpicked row is
    // checked on either side.
    Click(u"PLAYERS1");
    EXPECT_EQ(mMenu->GetSelectedEntry(), 1);
    for (int32_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const uint32_t lit = row == 1 ? UITextComponent::kSelected : UITextComponent::kNormal;
        // PWRDICON is left out here: the icon is told by its colour reference, not by a text
        // variant.
        for (const char* column : {"SERVERS", "PINGS", "GAMETYPES", "PLAYERS", "PWRD", "STATUS", "MOD"}) {
            EXPECT_EQ(Find(KvWString((column + std::to_string(row)).c_str()).Units())->GetVariant(), lit)
                << column;
        }
        EXPECT_EQ(Find(KvWString(("PWRDICON" + std::to_string(row)).c_str()).Units())->GetColorRef(),
                  row == 1 ? UIServerBrowser::kSelectedIconColor : UIServerBrowser::kIconColor);
    }
    EXPECT_TRUE(Enabled(u"JOINGAME"));
    EXPECT_TRUE(Enabled(u"SERVERINFO"));
}

// The information panel of the picked server: its message, map or mission, game type, the time
// played and left, and its players with and without a team; the row stays over the panel.
TEST_F(ServerBrowserTest, TheInformationPanelShowsTheTimesAndWhoHasATeam) {
    // Fractions are dropped before the subtraction: 59.5 counts as 59, and 900 - 59 = 841 seconds
    // is 14:01. In the third case 7200 - 3725 = 3475 is 57:55, without hours. Nothing left shows
    // dashes, as does a negative elapsed time. The limit of 1.0e30 would not fit an int32_t; the
    // text expected for it is 2,000,000,000 seconds.
    const struct {
        float mElapsed;
        float mLimit;
        const char* mElapsedText;
        const char* mRemainingText;
    } times[] = {
        {0.0f, 900.0f, "Elapsed: --:--:--", "Remaining: 15:00"},
        {59.5f, 900.0f, "Elapsed: 00:59", "Remaining: 14:01"},
        {3725.0f, 7200.0f, "Elapsed: 1:02:05", "Remaining: 57:55"},
        {900.0f, 900.0f, "Elapsed: 15:00", "Remaining: --:--:--"},
        {-5.0f, 1.0e30f, "Elapsed: --:--:--", "Remaining: 555555:33:20"},
    };
    for (const auto& t : times) {
        SCOPED_TRACE(t.mElapsedText);
        mList.Entries(false).clear();
        OruGameInfo& game = mList.Add("10.0.3.1", "Hill");
        game.mElapsedGameTime = t.mElapsed;
        game.mGameTimeLimit = t.mLimit;
        game.mHostMessage = KvString("Welcome\nall");
        game.mMultiplayerGameType = KvString("Elimination");
        game.mMapName = KvString("woodland");
        game.mMissionName = KvString("hill patrol");
        game.mGameTypeId = 0xFFFF;
        game.mNumPlayers = 4;
        // Players whose value is 5 belong in UNLIST, those with 1 or 2 in ASLIST. The last name is
        // longer than the 15 characters a player name may fill, so it ends after "long".
        const char* names[] = {"Ann", "Bob", "Cy", "Dee-with-a-long-name"};
        const uint32_t teams[] = {5, 1, 5, 2};
        for (uint32_t p = 0; p < 4; ++p) {
            game.mPlayerName[p] = KvString(names[p]);
            game.mPlayerCompany[p] = teams[p];
        }
        mMenu->RefreshTable();
        // The panel describes the picked row, so the pick comes before SERVERINFO.
        Click(u"SERVERS0");
        Click(u"SERVERINFO");
        ASSERT_TRUE(Find(u"SERVERDIALOG")->HasState(KvComponent::kVisible));
        EXPECT_FALSE(Find(u"SERVERBOX")->HasState(KvComponent::kVisible));
        EXPECT_FALSE(Enabled(u"INDICATOR0"));
        EXPECT_EQ(TextOf(Find(u"MAPNAME2")), t.mElapsedText);
        EXPECT_EQ(TextOf(Find(u"MAPNAME3")), t.mRemainingText);
        EXPECT_EQ(TextOf(Find(u"MOTDTEXT")), "Welcome?all");
        EXPECT_EQ(TextOf(Find(u"MAPNAME0")), "Mission: HILL PATROL") << "a plain mission by its name";
        EXPECT_EQ(TextOf(Find(u"GAMETYPE")), "Game type: Elimination");
        EXPECT_EQ(ListLines(u"UNBOX", u"UNLIST"), (std::vector<std::string>{"Ann", "Cy"}));
        EXPECT_EQ(ListLines(u"ASBOX", u"ASLIST"), (std::vector<std::string>{"Bob", "Dee-with-a-long"}));
        EXPECT_EQ(Cell("SERVERS", 0), "Hill") << "the row shown over the panel";
        Click(u"DONESD");
        EXPECT_TRUE(Find(u"SERVERBOX")->HasState(KvComponent::kVisible));
        EXPECT_TRUE(Enabled(u"INDICATOR0"));
        EXPECT_EQ(mMenu->GetSelectedEntry(), 0) << "the pick stays";
    }
    // Changes the last case's server in place. No row is pressed again: the pick has to survive
    // the refresh for SERVERINFO to open the panel.
    mList.Entries(false)[0].mRecord->mGameTypeId = 3;
    mMenu->RefreshTable();
    Click(u"SERVERINFO");
    EXPECT_EQ(TextOf(Find(u"MAPNAME0")), "Mission: WOODLAND") << "a game type's mission by its map";
}

// An address of the book that has not answered shows by its address, and has no details to show.
TEST_F(ServerBrowserTest, AnAddressThatHasNotAnsweredHasNoInformation) {
    // The third argument puts both addresses in the book, which the press on INDICATOR1 brings
    // into the table.
    mList.AddSilent("10.0.5.1:2400", true);
    mList.Add("10.0.5.2", "Ford", true);
    Click(u"INDICATOR1");
    EXPECT_EQ(Cell("SERVERS", 0), "10.0.5.1:2400");
    EXPECT_EQ(Cell("STATUS", 0), "Unknown");
    EXPECT_EQ(Cell("SERVERS", 1), "Ford");
    Click(u"SERVERS0");
    EXPECT_FALSE(Enabled(u"SERVERINFO"));
    Click(u"SERVERS1");
    EXPECT_TRUE(Enabled(u"SERVERINFO"));
    // Going back from the answered row to the silent one checks that the button follows the pick
    // in both directions.
    Click(u"SERVERS0");
    // The press is made although the button is disabled, and it must lead to a message instead of
    // an empty panel.
    Click(u"SERVERINFO");
    EXPECT_EQ(OpenScreens(), "MULTI_SETUP DIALOG_INFO");
    EXPECT_EQ(DialogLine(u"DIALOG_INFO"), "That server has not answered yet.");
}

} // namespace
