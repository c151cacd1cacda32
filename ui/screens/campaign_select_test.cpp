/*
 * Runs the campaign select on state, save and mission files written to a test folder and compares
 * what its controls show. The fixture builds the layout and a campaign of two missions; tests add
 * states, have the data manager read them and open the screen. Presses go in as activation
 * messages, so scrolling, selecting and deleting run through the screen's own message handling.
 * Files and the data manager are checked too, since deleting and resuming have effects beyond the
 * controls.
 */
#include "ui/screens/campaign_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/foundation/text.h"
#include "testsupport/ui/campaign_test_fixture.h"

namespace {

class SPCampaignSelectTest : public CampaignScreenTest {
protected:
    void SetUp() override {
        CampaignScreenTest::SetUp();
        std::unique_ptr<KvComponent> screen = UIComponentFactory(SPCampaignSelect::kUIType);
        screen->SetStateWord(0x92);
        screen->SetName(KvWString("SINGLE_SETUP"));
        std::unique_ptr<KvComponent> box = Box("BOX");
        // The rows go in first and side by side, because the screen finds them by their place
        // after PLAYER0.
        for (int32_t i = 0; i < SPCampaignSelect::kRows; ++i) {
            box->AddChild(Button(("PLAYER" + std::to_string(i)).c_str()));
        }
        for (const char* name : {"PREV", "NEXT", "NEW_CAMPAIGN", "RESUME_CAMPAIGN", "DELETE_CAMPAIGN"}) {
            box->AddChild(Button(name));
        }
        for (const char* name :
             {"DIFFTITLE", "TEXT", "FANCY", "DIFF", "NOSAVES", "NOCASUALTIES", "NOSUPPORTTEAMS"}) {
            box->AddChild(Line(name));
        }
        box->AddChild(PictureBox());
        screen->AddChild(std::move(box));
        screen->AddChild(Button("BACK"));
        mSelect = &AddScreen<SPCampaignSelect>(std::move(screen));
        AddDialog("DIALOG_YESNO");
        AddPlainScreens({"NEW_CAMPAIGN", "CAMPAIGN_MISSION"});
        // The tree is initialized before CreateGraphics looks up the controls. A failure here ends
        // SetUp, and the test body does not run.
        ASSERT_EQ(mRoot.Initialize(), 0);
        mSelect->CreateGraphics();
        // Only the first mission names a picture, so the second one covers a mission without any.
        WriteMission("alpha.mis", "Alpha Ridge", "alpha.kvb");
        WriteMission("bravo.mis", "Bravo Bridge");
        mCampaign = WriteCampaign("push", "Push", {"alpha.mis", "bravo.mis"});
    }
    KvComponent* InBox(const char* name) const {
        return mSelect->FindChildA("BOX")->AsContainer()->FindChildA(name);
    }
    std::string Shown(const char* name) const { return TextOf(InBox(name)); }
    bool Enabled(const char* name) const { return InBox(name)->HasState(KvComponent::kEnabled); }
    // Reads all five rows, blank ones included, so a comparison also catches a name left behind in
    // a row that should be empty.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < SPCampaignSelect::kRows; ++i) {
            rows.push_back(Shown(("PLAYER" + std::to_string(i)).c_str()));
        }
        return rows;
    }
    // Campaigns "c0" to "c<n-1>" of the mod, each at its first mission, in the mod's save folder.
    void WriteCampaigns(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            const std::string name = "c" + std::to_string(i);
            WriteState("mods/push/save/game/" + name + ".csf", name.c_str(), mCampaign, 1);
        }
    }
    // Looks the button up in BOX for each press, so it cannot reach BACK, which sits directly on
    // the screen.
    void Press(const char* name, int32_t times = 1) {
        for (int32_t i = 0; i < times; ++i) {
            Activate(*mSelect, InBox(name));
        }
    }

    SPCampaignSelect* mSelect = nullptr;
    std::string mCampaign;
};

// Without a campaign every row is blank and off and only a new one can be started; with seven,
// NEXT walks the selection to the last row, then scrolls the window until the last campaign
// shows in the last row, where it stops.
TEST_F(SPCampaignSelectTest, TheRowsAndButtonsFollowTheCampaignsAndTheSelectionScrollsTheWindow) {
    UseTexts({{78, "next %0"}});
    StartData({"push"});
    const std::vector<std::string> none(SPCampaignSelect::kRows, "");
    const struct {
        int32_t campaigns;
        int32_t nexts;
        int32_t firstVisible;
        int32_t selectedRow;
        std::vector<std::string> rows;
        bool next;
        bool prev;
    } cases[] = {
        {0, 0, 0, 0, none, false, false},
        {7, 0, 0, 0, {"C0", "C1", "C2", "C3", "C4"}, true, false},
        {7, 4, 0, 4, {"C0", "C1", "C2", "C3", "C4"}, true, true},
        {7, 5, 1, 4, {"C1", "C2", "C3", "C4", "C5"}, true, true},
        {7, 6, 2, 4, {"C2", "C3", "C4", "C5", "C6"}, false, true},
        {7, 9, 2, 4, {"C2", "C3", "C4", "C5", "C6"}, false, true},
        {2, 1, 0, 1, {"C0", "C1", "", "", ""}, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.campaigns) + " campaigns, " + std::to_string(k.nexts) + " NEXT");
        // The folder is emptied, filled and read again for each case, so no campaign of the case
        // before is listed.
        std::filesystem::remove_all(mFolder.File("mods/push/save"));
        WriteCampaigns(k.campaigns);
        gIOruDataMgr->ReloadCampaignStates();
        // Opening must be a real change from hidden to shown, because that is what resets the
        // window and selection to 0.
        if (mSelect->HasState(KvComponent::kVisible)) {
            mSelect->CloseSelf();
        }
        Open("SINGLE_SETUP");
        Press("NEXT", k.nexts);
        EXPECT_EQ(mSelect->GetCampaignCount(), k.campaigns);
        EXPECT_EQ(mSelect->GetFirstVisible(), k.firstVisible);
        EXPECT_EQ(mSelect->GetSelectedRow(), k.selectedRow);
        EXPECT_EQ(Rows(), k.rows);
        for (int32_t i = 0; i < SPCampaignSelect::kRows; ++i) {
            // A row is to be enabled exactly when it shows a name.
            EXPECT_EQ(Enabled(("PLAYER" + std::to_string(i)).c_str()),
                      !k.rows[static_cast<size_t>(i)].empty())
                << i;
        }
        EXPECT_EQ(Enabled("NEXT"), k.next);
        EXPECT_EQ(Enabled("PREV"), k.prev);
        EXPECT_TRUE(Enabled("NEW_CAMPAIGN"));
        const bool any = k.campaigns > 0;
        EXPECT_EQ(Enabled("RESUME_CAMPAIGN"), any);
        EXPECT_EQ(Enabled("DELETE_CAMPAIGN"), any);
        EXPECT_EQ(InBox("DIFFTITLE")->HasState(KvComponent::kVisible), any);
        // Used only in the failure message, to tell which campaign was selected.
        const std::string selected = any ? k.rows[static_cast<size_t>(k.selectedRow)] : "";
        // The campaigns all stand at their first mission, index 0, which is shown as number 1.
        EXPECT_EQ(Shown("TEXT"), any ? "next 1" : "") << selected;
    }
    // PREV walks back up and scrolls back at the top row.
    Press("PREV", 5);
    EXPECT_EQ(mSelect->GetFirstVisible(), 0);
    EXPECT_EQ(mSelect->GetSelectedRow(), 0);
    EXPECT_FALSE(Enabled("PREV"));
}

// The selected campaign's next mission by number, name and picture, its difficulty and options;
// one played to its end shows no mission and reads nothing past its list. A damaged state is
// passed over with one line and never offered.
TEST_F(SPCampaignSelectTest, TheDetailsShowTheNextMissionDifficultyAndOptionsOfTheCampaignSelected) {
    UseTexts({{78, "next %0"},
              {201, "easy"},
              {202, "middle"},
              {203, "hard"},
              {152, "no saves"},
              {153, "no casualties"},
              {154, "no support"}});
    mFolder.Write("data/shell/alpha.kvb", "a picture");
    // After the campaign come the missions reached, the difficulty and the three option flags.
    // Ann's difficulty 2 gives text 203, "hard", and her flags 1, 0, 1 give the first and third
    // option lines.
    WriteState("mods/push/save/game/ann.csf", "Ann", mCampaign, 1, 2, {1, 0, 1});
    WriteState("mods/push/save/game/bob.csf", "Bob", mCampaign, 2, 1, {0, 1, 0});
    // Three reached in a campaign of two missions: the next index is 2, just past the list, so no
    // mission is shown.
    WriteState("mods/push/save/game/cid.csf", "Cid", mCampaign, 3);
    mFolder.Write("mods/push/save/game/damaged.csf", "\x01\x02\x03");
    // Cleared so that the lines counted below come from starting the data manager alone.
    mLog.Clear();
    StartData({"push"});
    // One line in all for the damaged file: the listing's, naming it.
    int32_t listed = 0;
    int32_t named = 0;
    for (const std::string& line : mLog.Messages()) {
        // One counter takes every line naming the file, the other only those that begin with the
        // data manager's own message. Both being 1 means that they counted the same line.
        const bool naming = line.find("damaged.csf") != std::string::npos;
        named += naming;
        listed += naming && line.rfind("OruDataMgr: Could not load CampaignState file ", 0) == 0;
    }
    EXPECT_EQ(listed, 1) << mLog.Text();
    EXPECT_EQ(named, 1) << mLog.Text();
    mLog.Clear();
    Open("SINGLE_SETUP");
    EXPECT_TRUE(mLog.Messages().empty()) << "showing the list reads nothing again" << mLog.Text();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"ANN", "BOB", "CID", "", ""}))
        << "the damaged one is not offered";

    const struct {
        const char* name;
        std::string text, fancy, diff, noSaves, noCasualties, noSupport, picture;
    } cases[] = {
        {"ANN", "next 1", "ALPHA RIDGE", "hard", "no saves", "", "no support", "alpha.kvb"},
        {"BOB", "next 2", "BRAVO BRIDGE", "middle", "", "no casualties", "", ""},
        {"CID", "", "", "easy", "", "", "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        KvComponent* row = nullptr;
        // Only three of the states can be read, so the first three rows are searched for the name.
        for (int32_t i = 0; i < 3; ++i) {
            if (Shown(("PLAYER" + std::to_string(i)).c_str()) == k.name) {
                row = InBox(("PLAYER" + std::to_string(i)).c_str());
            }
        }
        Activate(*mSelect, row);
        EXPECT_EQ(Shown("TEXT"), k.text);
        EXPECT_EQ(Shown("FANCY"), k.fancy);
        EXPECT_EQ(Shown("DIFF"), k.diff);
        EXPECT_EQ(Shown("NOSAVES"), k.noSaves);
        EXPECT_EQ(Shown("NOCASUALTIES"), k.noCasualties);
        EXPECT_EQ(Shown("NOSUPPORTTEAMS"), k.noSupport);
        const auto* picture = static_cast<const UIImageBox*>(InBox("MAP_SHOTS"));
        // An image box without a picture may return null characters, and a std::string must not be
        // built from null.
        EXPECT_EQ(picture->GetImageFile().ToKvString().Chars()
                      ? std::string(picture->GetImageFile().ToKvString().Chars())
                      : std::string(),
                  k.picture);
        EXPECT_TRUE(InBox("DIFFTITLE")->HasState(KvComponent::kVisible));
        EXPECT_TRUE(Enabled("RESUME_CAMPAIGN"));
    }
    // The expected folder is put in lower case because that is how the directory is stored.
    EXPECT_EQ(TsText(mGameState.GetDirectories()->mCurrentSavedGames),
              PlatLowerAscii(Root() + "\\mods\\push\\save\\game"))
        << "a campaign selected moves the save folders into its mod";
}

// The last campaign of a scrolled list deleted after the question: its state and exactly the
// saves naming it go; the window moves up one and the last row shows the new last campaign.
// Back while the question is up closes only the question.
TEST_F(SPCampaignSelectTest, DeletingTheLastCampaignOfAScrolledListTakesItsSavesAndMovesTheWindowUp) {
    UseTexts({{89, "Delete"}, {90, "Delete %0?"}, {93, "For good."}});
    WriteCampaigns(7);
    const std::string last = Root() + "\\mods\\push\\save\\game\\c6.csf";
    // Four saves to tell apart: two name the campaign to delete, one in the mod's folder and one
    // in the common folder; one names its neighbour c5 and one names no campaign.
    WriteSave("mods/push/save/game/mine.sav", last);
    WriteSave("data/save/game/mine_too.sav", last);
    WriteSave("mods/push/save/game/other.sav", Root() + "\\mods\\push\\save\\game\\c5.csf");
    WriteSave("mods/push/save/game/quick.sav", "");
    StartData({"push"});
    Open("SINGLE_SETUP");
    Press("NEXT", 6);
    // Asserted first, because the deletion below proves nothing unless c6 is the campaign
    // selected.
    ASSERT_EQ(mSelect->GetFirstVisible(), 2);
    ASSERT_EQ(Shown("PLAYER4"), "C6");

    Press("DELETE_CAMPAIGN");
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"SINGLE_SETUP", "DIALOG_YESNO"}));
    EXPECT_EQ(DialogLine("DIALOG_YESNO", "TEXT1"), "Delete");
    EXPECT_EQ(DialogLine("DIALOG_YESNO", "TEXT2"), "Delete C6?");
    EXPECT_EQ(DialogLine("DIALOG_YESNO", "TEXT3"), "For good.");
    // Cleared so that the count of quit messages starts at zero; it is not cleared again before
    // the last check.
    mMessages.Clear();
    // Back is delivered to the select screen and not to the dialog, so it is the select screen
    // that has to notice the open question.
    TsDeliver(*mSelect, KvGameMessage::Create(kMsgID_Back));
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SINGLE_SETUP"});
    EXPECT_EQ(mMessages.Count(kMsgID_QuitToMenu), 0u);
    // Dismissing the question must leave the campaign's file in place.
    EXPECT_TRUE(Exists("mods/push/save/game/c6.csf"));

    // The question is asked a second time, now to be answered with YES on the dialog itself.
    Press("DELETE_CAMPAIGN");
    Activate(*mRoot.FindChildA("DIALOG_YESNO"),
             mRoot.FindChildA("DIALOG_YESNO")->AsContainer()->FindChildA("YES"));
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SINGLE_SETUP"});
    EXPECT_FALSE(Exists("mods/push/save/game/c6.csf"));
    EXPECT_FALSE(Exists("mods/push/save/game/mine.sav"));
    EXPECT_FALSE(Exists("data/save/game/mine_too.sav"));
    EXPECT_TRUE(Exists("mods/push/save/game/other.sav"));
    EXPECT_TRUE(Exists("mods/push/save/game/quick.sav"));
    EXPECT_TRUE(Exists("mods/push/save/game/c5.csf"));
    EXPECT_EQ(mSelect->GetCampaignCount(), 6);
    // Six campaigns no longer fill a window starting at 2, so it moves to 1. Row 4 stays selected
    // and now shows campaign 5, the new last one.
    EXPECT_EQ(mSelect->GetFirstVisible(), 1);
    EXPECT_EQ(mSelect->GetSelectedRow(), 4);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5"}));
    // The selected index is 1 + 4 = 5 of six campaigns, so nothing follows it.
    EXPECT_FALSE(Enabled("NEXT"));
    EXPECT_TRUE(Enabled("DELETE_CAMPAIGN")) << "the row in its place is selected";

    // Back without the question leaves for the menu.
    TsDeliver(*mSelect, KvGameMessage::Create(kMsgID_Back));
    EXPECT_TRUE(OpenNames().empty());
    EXPECT_EQ(mMessages.Count(kMsgID_QuitToMenu), 1u);
}

// A new campaign takes the slot after the states read, emptied, once however often it is asked
// for; resuming makes the selected state current in campaign mode.
TEST_F(SPCampaignSelectTest, NewCampaignPreparesOneEmptyStateAndResumeMakesTheSelectedOneCurrent) {
    WriteCampaigns(2);
    StartData({"push"});
    Open("SINGLE_SETUP");
    Press("NEW_CAMPAIGN");
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"NEW_CAMPAIGN"});
    CampaignStateFile* fresh = gIOruDataMgr->GetCurrentCampaignState();
    ASSERT_NE(fresh, nullptr);
    // The two states read take slots 0 and 1, so the new campaign's slot is 2.
    EXPECT_EQ(fresh, gIOruDataMgr->GetCampaignState(2));
    // An empty name and history show that the slot was reset before the next screen opened.
    EXPECT_EQ(fresh->mCampaignName.Length(), 0);
    EXPECT_EQ(fresh->mHistory.GetCount(), 0);
    EXPECT_TRUE(gIOruDataMgr->IsCampaignActive());

    mRoot.FindChildA("NEW_CAMPAIGN")->AsContainer()->CloseSelf();
    Open("SINGLE_SETUP");
    Press("NEW_CAMPAIGN");
    // Two states read plus the one slot, which the second press uses again.
    EXPECT_EQ(gIOruDataMgr->GetCampaignStateCount(), 3) << "not a second empty state";
    EXPECT_EQ(gIOruDataMgr->GetCurrentCampaignState(), fresh);

    mRoot.FindChildA("NEW_CAMPAIGN")->AsContainer()->CloseSelf();
    // Campaign mode was switched on by NEW_CAMPAIGN. It is switched off here so that the last
    // check shows that resuming turns it on.
    gIOruDataMgr->SetCampaignMode(0);
    Open("SINGLE_SETUP");
    EXPECT_EQ(mSelect->GetCampaignCount(), 2) << "the empty state is no campaign to list";
    // Moves the selection off the first campaign, so that resuming has to follow the selection and
    // not just take the first state.
    Press("NEXT");
    Press("RESUME_CAMPAIGN");
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"CAMPAIGN_MISSION"});
    ASSERT_NE(gIOruDataMgr->GetCurrentCampaignState(), nullptr);
    // The state keeps its name as written; only the row's copy is in upper case.
    EXPECT_EQ(gIOruDataMgr->GetCurrentCampaignState()->mCampaignName.ToKvString(), KvString("c1"));
    EXPECT_TRUE(gIOruDataMgr->IsCampaignActive());
}

} // namespace
