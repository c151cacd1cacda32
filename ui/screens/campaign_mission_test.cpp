/*
 * Drives the campaign mission screen through a small screen tree and checks its row window, detail
 * text, picture and button states. Campaign states are written as files before the data manager is
 * started, because resuming looks them up by name in what it has read. A test then resumes one
 * state and opens the screen, in that order, since the screen shows the campaign that is current
 * when it opens. Saves are different: they may be written after the data manager has started, as
 * long as the screen is opened again afterwards.
 */
#include "ui/screens/campaign_mission.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/foundation/text.h"
#include "testsupport/ui/campaign_test_fixture.h"

namespace {

// Holds the mission screen and one campaign of fifteen missions, three more than the twelve rows,
// so that the window has to scroll.
class SPCampaignMissionTest : public CampaignScreenTest {
protected:
    // Builds the layout by hand under the names the tests look up. A fatal failure here keeps the
    // test body from running, so the tests can use mScreen without a check.
    void SetUp() override {
        CampaignScreenTest::SetUp();
        std::unique_ptr<KvComponent> screen = UIComponentFactory(SPCampaignMission::kUIType);
        screen->SetStateWord(0x92);
        screen->SetName(KvWString("CAMPAIGN_MISSION"));
        std::unique_ptr<KvComponent> box = Box("BOX");
        box->AddChild(Line("TEXT"));
        for (int32_t i = 0; i < SPCampaignMission::kRows; ++i) {
            box->AddChild(Button(("MISSION_" + std::to_string(i)).c_str()));
        }
        box->AddChild(Button("PREV"));
        box->AddChild(Button("NEXT"));
        box->AddChild(PictureBox());
        screen->AddChild(std::move(box));
        for (const char* name : {"ACCEPT", "BACK", "SAVED_GAMES"}) {
            screen->AddChild(Button(name));
        }
        // Ownership of the screen goes into the tree; mScreen only borrows it, so it must not be
        // used once the tree is gone.
        mScreen = &AddScreen<SPCampaignMission>(std::move(screen));
        AddPlainScreens({"SINGLE_BRIEFING", "SINGLE_SETUP", "SAVED_GAMES"});
        ASSERT_EQ(mRoot.Initialize(), 0);
        mScreen->CreateGraphics();
        // Fifteen missions, m0.mis to m14.mis, each with a picture of its own.
        std::vector<std::string> missions;
        // The number in a mission's name, file and picture is its index in the campaign, so an
        // expected value can be worked out from a row and the window's start.
        for (int32_t i = 0; i < 15; ++i) {
            const std::string file = "m" + std::to_string(i) + ".mis";
            WriteMission(file, ("Mission " + std::to_string(i)).c_str(),
                         ("m" + std::to_string(i) + ".kvb").c_str());
            mFolder.Write("data/shell/m" + std::to_string(i) + ".kvb", "a picture");
            missions.push_back(file);
        }
        mCampaign = WriteCampaign("push", "Push", missions);
    }
    // The result of the BOX lookup is used unchecked, so the layout built in SetUp must keep that
    // container.
    KvComponent* InBox(const char* name) const {
        return mScreen->FindChildA("BOX")->AsContainer()->FindChildA(name);
    }
    std::string Row(int32_t i) const { return TextOf(InBox(("MISSION_" + std::to_string(i)).c_str())); }
    // The cast is unchecked: MAP_SHOTS has to be an image box in the layout.
    std::string Picture() const {
        return TsText(static_cast<const UIImageBox*>(InBox("MAP_SHOTS"))->GetImageFile().ToKvString());
    }
    // The campaign resumed as the campaign select resumes it.
    void Resume(const char* state) {
        // A failed assertion returns from this helper only; the calling test goes on to its own
        // checks.
        CampaignStateFile* found = gIOruDataMgr->GetCampaignStateByName(KvString(state));
        ASSERT_NE(found, nullptr) << mLog.Text();
        gIOruDataMgr->SetCampaignMode(1);
        gIOruDataMgr->LoadNewCampaign(found->mCampaignFile);
        gIOruDataMgr->SetCurrentCampaignState(found);
    }

    SPCampaignMission* mScreen = nullptr;
    std::string mCampaign;
};

// The missions reached, twelve to a window, the next one to play selected: a new campaign shows
// its first; with fifteen reached the window starts at the fourth and the last row is selected.
TEST_F(SPCampaignMissionTest, TheWindowShowsTheMissionsReachedWithTheNextOneSelected) {
    // The last argument is the number of missions reached, counting the one to play next: 5 offers
    // missions 0 to 4 and selects 4.
    WriteState("mods/push/save/game/new.csf", "New", mCampaign, 1);
    WriteState("mods/push/save/game/far.csf", "Far", mCampaign, 15);
    WriteState("mods/push/save/game/mid.csf", "Mid", mCampaign, 5);
    StartData({"push"});
    // For fifteen reached, the window starts at 15 - 12 = 3 and the selected row is 14 - 3 = 11.
    // For five it starts at 0 with row 4 selected.
    const struct {
        const char* state;
        int32_t count, first, selected;
        const char* firstRow;
        const char* lastRow;
        bool next, prev;
    } cases[] = {
        {"new.csf", 1, 0, 0, "Mission 0", "", false, false},
        {"mid.csf", 5, 0, 4, "Mission 0", "", false, true},
        {"far.csf", 15, 3, 11, "Mission 3", "Mission 14", false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.state);
        Resume(k.state);
        // The screen still shows the case before, so it is closed first and opening it again
        // builds the rows for the state just resumed.
        if (mScreen->HasState(KvComponent::kVisible)) {
            mScreen->CloseSelf();
        }
        Open("CAMPAIGN_MISSION");
        EXPECT_EQ(mScreen->GetMissionCount(), k.count);
        EXPECT_EQ(mScreen->GetFirstVisible(), k.first);
        EXPECT_EQ(mScreen->GetSelectedRow(), k.selected);
        EXPECT_EQ(Row(0), k.firstRow);
        EXPECT_EQ(Row(SPCampaignMission::kRows - 1), k.lastRow);
        const int32_t shown = std::min(k.count, SPCampaignMission::kRows);
        for (int32_t i = 0; i < SPCampaignMission::kRows; ++i) {
            EXPECT_EQ(InBox(("MISSION_" + std::to_string(i)).c_str())->HasState(KvComponent::kEnabled),
                      i < shown)
                << i;
        }
        // The window's start plus the selected row gives the mission's index: 0 + 0, 0 + 4 and 3 +
        // 11 = 14.
        const std::string next = "Mission " + std::to_string(k.first + k.selected);
        EXPECT_EQ(TextOf(mScreen->FindChildPath(u"BOX", u"TEXT")), next) << "the next mission selected";
        EXPECT_EQ(Picture(), "m" + std::to_string(k.first + k.selected) + ".kvb");
        EXPECT_EQ(InBox("NEXT")->HasState(KvComponent::kEnabled), k.next);
        EXPECT_EQ(InBox("PREV")->HasState(KvComponent::kEnabled), k.prev);
    }
    // PREV walks up the window and scrolls it at its top row.
    for (int32_t i = 0; i < 12; ++i) {
        Activate(*mScreen, InBox("PREV"));
    }
    EXPECT_EQ(mScreen->GetFirstVisible(), 2);
    EXPECT_EQ(mScreen->GetSelectedRow(), 0);
    EXPECT_EQ(Row(0), "Mission 2");
    EXPECT_TRUE(InBox("NEXT")->HasState(KvComponent::kEnabled));
}

// An earlier mission chosen and accepted is played again: it becomes the campaign's current
// mission and is the one the server is asked to lock; the briefing opens.
TEST_F(SPCampaignMissionTest, AcceptingAnEarlierMissionMakesItTheCurrentOne) {
    WriteState("mods/push/save/game/mid.csf", "Mid", mCampaign, 5);
    StartData({"push"});
    Resume("mid.csf");
    Open("CAMPAIGN_MISSION");
    // With five missions reached the window starts at 0, so row 2 is mission 2, while mission 4
    // was selected on opening.
    Activate(*mScreen, InBox("MISSION_2"));
    EXPECT_EQ(TextOf(mScreen->FindChildPath(u"BOX", u"TEXT")), "Mission 2");
    EXPECT_EQ(Picture(), "m2.kvb");
    // Cleared so that the search below finds only what accepting sends.
    mMessages.Clear();
    Activate(*mScreen, mScreen->FindChildA("ACCEPT"));
    EXPECT_EQ(gIOruDataMgr->GetCurrentCampaignState()->mMissionIndex, 2);
    const TsRecordedMessage* lock = mMessages.Find(384);
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(lock->ParamCount(), 2);
    EXPECT_EQ(std::string(lock->Param(0)->GetStr()), "m2.mis");
    EXPECT_FALSE(lock->Param(1)->GetBool());
    // The briefing alone is open, so accepting has to close the mission screen as well.
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SINGLE_BRIEFING"});

    // BACK goes to the campaign select.
    mRoot.FindChildA("SINGLE_BRIEFING")->AsContainer()->CloseSelf();
    Open("CAMPAIGN_MISSION");
    Activate(*mScreen, mScreen->FindChildA("BACK"));
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SINGLE_SETUP"});
}

// Only a save of this campaign leads to the saved games: not another campaign's, not a quick
// mission's, not the checkpoint.
TEST_F(SPCampaignMissionTest, SavedGamesIsOnlyForASaveOfThisCampaign) {
    WriteState("mods/push/save/game/mine.csf", "Mine", mCampaign, 2);
    // Saves name their campaign by the full path of its state file, so the expected match is spelt
    // out that way.
    const std::string mine = Root() + "\\mods\\push\\save\\game\\mine.csf";
    const struct {
        const char* save;
        std::string campaign;
        bool enabled;
    } cases[] = {
        {"", "", false},          {"other.sav", Root() + "\\mods\\push\\save\\game\\other.csf", false},
        {"quick.sav", "", false}, {"checkpoint.sav", mine, false},
        {"mine.sav", mine, true},
    };
    // The data manager starts once, before any save exists, so the button has to follow the
    // folder's contents at the time the screen is opened.
    StartData({"push"});
    for (const auto& k : cases) {
        SCOPED_TRACE(k.save);
        std::filesystem::remove_all(mFolder.File("data/save/game"));
        std::filesystem::create_directories(mFolder.File("data/save/game"));
        if (*k.save) {
            WriteSave(std::string("mods/push/save/game/") + k.save, k.campaign);
        }
        Resume("mine.csf");
        if (mScreen->HasState(KvComponent::kVisible)) {
            mScreen->CloseSelf();
        }
        Open("CAMPAIGN_MISSION");
        EXPECT_EQ(mScreen->FindChildA("SAVED_GAMES")->HasState(KvComponent::kEnabled), k.enabled);
        // Removed again so that the next case sees no save but its own.
        if (*k.save) {
            std::filesystem::remove(mFolder.File(std::string("mods/push/save/game/") + k.save));
        }
    }
    // The loop deleted this save. It is written again and the screen reopened, which enables the
    // button before it is pressed.
    WriteSave("mods/push/save/game/mine.sav", mine);
    mScreen->CloseSelf();
    Open("CAMPAIGN_MISSION");
    Activate(*mScreen, mScreen->FindChildA("SAVED_GAMES"));
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SAVED_GAMES"});
}

} // namespace
