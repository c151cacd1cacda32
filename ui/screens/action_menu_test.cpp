#include "ui/screens/action_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/ui/framed_menu_test_fixture.h"

namespace {

// The mission's objectives, "goal i" in state i % 3, and its game type.
class ActionTestRules final : public OruRulesMgr {
public:
    // Puts itself in the global pointer the menu reads and puts the former one back on
    // destruction. As a member of the fixture it is in place for the whole of each test.
    ActionTestRules() : mPrevious(gOruRulesMgr) { gOruRulesMgr = this; }
    ~ActionTestRules() override { gOruRulesMgr = mPrevious; }
    uint32_t GetObjectiveCount() const override { return mCount; }
    KvWString GetObjectiveText(int32_t index) const override {
        return KvWString(("goal " + std::to_string(index)).c_str());
    }
    // Gives rows 0 to 3 the states 0, 1, 2, 0, so a wrap back to the first state is covered as
    // well.
    int32_t GetObjectiveStateAt(int32_t index) const override { return index % 3; }
    // An empty file name stands for no game type, so a test switches it on by assigning mGameType.
    bool HasGameType() const override { return mGameType.Length() > 0; }
    KvFileName& GetGameTypeFileName() override { return mGameType; }

    // Starts at 0, so tests that don't care about objectives get empty rows.
    uint32_t mCount = 0;
    KvFileName mGameType{""};

private:
    OruRulesMgr* mPrevious;
};

// Builds the menu with the control names the code looks up, the status box with its eight rows,
// the screens it can open and the question dialog.
class UIActionMenuTest : public FramedMenuTest {
protected:
    void SetUp() override {
        FramedMenuTest::SetUp();
        std::unique_ptr<KvComponent> menu = Framed(
            UIActionMenu::kUIType, "ACTION_MENU", 400, 201,
            {"CONTINUE", "RESTART_ACTION", "REPICK_TEAM", "SAVE_GAME", "END_MISSION", "OPTIONS", "QUIT"});
        std::unique_ptr<KvComponent> status = Box("STATUS_BOX");
        for (int32_t i = 0; i < UIActionMenu::kObjectiveRows; ++i) {
            for (const char* prefix : {"OBJ", "OBJSTATE"}) {
                std::unique_ptr<KvComponent> row = UIComponentFactory(kUIType_TextBox);
                row->SetName(KvWString((prefix + std::to_string(i)).c_str()));
                // Filled in beforehand so that an empty row in a test proves that the menu wrote
                // it, not that it was never touched.
                UIScreen::SetControlText(row.get(), KvWString("stale"));
                status->AddChild(std::move(row));
            }
        }
        static_cast<KvContainer&>(*menu).AddChild(std::move(status));
        mMenu = &AddScreen<UIActionMenu>(std::move(menu));
        // Targets for the menu's OpenScreenA calls; the tests look only at their names among the
        // open screens.
        for (const char* name : {"SAVE_MENU", "OPTIONS", "LOADING", "SINGLE_BRIEFING", "TRAINING"}) {
            AddPlainScreen(name);
        }
        AddQuestion("DIALOG_YESNO_ACTION");
        ASSERT_EQ(mRoot.Initialize(), 0);
        // Has to follow the building of the status box, since this call looks up the rows and
        // keeps pointers to them.
        mMenu->CreateGraphics();
        mMessages.SetPassThrough(true);
    }
    KvContainer& Status() const { return static_cast<KvContainer&>(*mMenu->FindChildA("STATUS_BOX")); }
    KvContainer& Question() const {
        return static_cast<KvContainer&>(*mRoot.FindChildA("DIALOG_YESNO_ACTION"));
    }
    // The answer to the question, as the dialog hands it to the menu that asked.
    void AnswerYes() { Activate(Question(), Question().FindChildA("YES")); }

    ActionTestRules mRules;
    UIActionMenu* mMenu = nullptr;
};

// Up to four objectives with their states' texts; the rows past them empty in both columns.
TEST_F(UIActionMenuTest, TheObjectivesFillTheirRowsAndLeaveTheRestEmpty) {
    // The counts are fewer than the rows, more than the rows and none. With six objectives the
    // last two are left out, so four texts are enough for the comparison.
    const struct {
        uint32_t count;
        std::vector<std::string> texts, states;
    } cases[] = {
        {2, {"goal 0", "goal 1", "", ""}, {"text 375", "text 376", "", ""}},
        {6, {"goal 0", "goal 1", "goal 2", "goal 3"}, {"text 375", "text 376", "text 377", "text 375"}},
        {0, {"", "", "", ""}, {"", "", "", ""}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.count);
        mRules.mCount = k.count;
        Open("ACTION_MENU");
        for (int32_t i = 0; i < UIActionMenu::kObjectiveRows; ++i) {
            const auto at = static_cast<size_t>(i);
            EXPECT_EQ(Text(Status().FindChildA(("OBJ" + std::to_string(i)).c_str())), k.texts[at]) << i;
            EXPECT_EQ(Text(Status().FindChildA(("OBJSTATE" + std::to_string(i)).c_str())), k.states[at]) << i;
        }
        // The next case needs a fresh showing, because the rows are filled only then. Going from
        // six objectives to none also checks that filled rows are emptied again.
        mRoot.CloseAllScreens();
    }
}

// The four mission buttons by the first row that fits; continue, options and quit always usable.
TEST_F(UIActionMenuTest, TheButtonsFollowThePhaseTheNetworkTrainingAndNoSaves) {
    const struct {
        const char* name;
        // The phase sits in the second highest byte: 0x06010000 is phase 1, 0x06020000 phase 2 and
        // 0x06030000 phase 3. The highest byte is the state's code, here 6.
        uint32_t state;
        bool network, training, campaign, noSaves;
        bool repick, restart, save, end;
    } cases[] = {
        {"single play in a network game", 0x06010000u, true, true, true, true, true, false, false, false},
        {"training", 0x06010000u, false, true, true, true, true, true, false, false},
        {"a campaign without saves", 0x06010000u, false, false, true, true, true, true, false, true},
        {"a campaign with saves", 0x06010000u, false, false, true, false, true, true, true, true},
        {"a quick mission", 0x06010000u, false, false, false, true, true, true, true, true},
        {"a multiplayer client", 0x06030000u, false, false, false, false, false, false, false, false},
        {"hosting", 0x06020000u, true, false, false, false, false, false, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        mMenuState.mState = k.state;
        mNetwork.mNetworkGame = k.network;
        mMenuState.mTraining = k.training;
        mData.mCampaignActive = k.campaign;
        mData.mNoSaves = k.noSaves;
        Open("ACTION_MENU");
        EXPECT_EQ(Enabled(*mMenu, "REPICK_TEAM"), k.repick);
        EXPECT_EQ(Enabled(*mMenu, "RESTART_ACTION"), k.restart);
        EXPECT_EQ(Enabled(*mMenu, "SAVE_GAME"), k.save);
        EXPECT_EQ(Enabled(*mMenu, "END_MISSION"), k.end);
        for (const char* always : {"CONTINUE", "OPTIONS", "QUIT"}) {
            EXPECT_TRUE(Enabled(*mMenu, always)) << always;
        }
        mRoot.CloseAllScreens();
    }
}

// Restart asks first; yes closes every screen for the loading screen and loads the checkpoint
// between the two state changes, the local connection closed first when it is open.
TEST_F(UIActionMenuTest, ARestartLoadsTheCheckpointBetweenItsStateChanges) {
    // Both runs expect the same messages except for the closing of the local connection, which
    // appears only when one is open.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open);
        mNetwork.mLocalConnection = open;
        Open("ACTION_MENU");
        Click(*mMenu, "RESTART_ACTION");
        EXPECT_EQ(OpenNames(), (std::vector<std::string>{"ACTION_MENU", "DIALOG_YESNO_ACTION"}));
        EXPECT_EQ(Text(Question().FindChildA("TEXT1")), "text 150");
        // The dialog is 300 by 100 on a display of 800 by 600, so both coordinates come to 250.
        EXPECT_EQ(Question().GetX(), (800 - 300) / 2) << "centred on the display";
        EXPECT_EQ(Question().GetY(), (600 - 100) / 2);
        // Drops what opening and asking recorded; the list below is the work of the YES alone.
        mMessages.Clear();
        AnswerYes();
        std::vector<uint16_t> expected = {kMsgID_StateChangeRequest, kMsgID_LoadGame,
                                          kMsgID_StateChangeRequest};
        if (open) {
            // At the front because the connection is closed before the first state is requested.
            expected.insert(expected.begin(), kMsgID_RemoveSlot61);
        }
        EXPECT_EQ(GameIds(), expected);
        const std::vector<const TsRecordedMessage*> states = mMessages.WithId(kMsgID_StateChangeRequest);
        ASSERT_EQ(states.size(), 2u);
        // The code in the highest byte goes from 5, before the load, to 6, after it, while the
        // phase stays 1.
        EXPECT_EQ(states[0]->Param(0)->GetULong(), 0x05010000u);
        EXPECT_EQ(states[1]->Param(0)->GetULong(), 0x06010000u);
        EXPECT_EQ(std::string(mMessages.Find(kMsgID_LoadGame)->Param(0)->GetStr()), "checkpoint.sav");
        EXPECT_EQ(OpenNames(), std::vector<std::string>{"LOADING"});
        mRoot.CloseAllScreens();
    }
}

// A new pick: in a network game only 57; otherwise the mission locked again (without a game type
// in training), the mission reset, the shell's state told to the group and the briefing or the
// training opened. A yes before anything was asked does nothing.
TEST_F(UIActionMenuTest, ANewPickOfTheTeamByTheKindOfGame) {
    // Set for all the cases, so the missing game type in training comes from the training rule and
    // not from an empty name.
    mRules.mGameType = KvFileName("coop.gtf");
    const struct {
        const char* name;
        bool network, training;
        uint32_t question;
        std::vector<uint16_t> posted;
        std::vector<std::string> open;
    } cases[] = {
        {"a network game", true, false, 499, {kMsgID_EndMissionA}, {"ACTION_MENU"}},
        {"training", false, true, 151, {384, kMsgID_ResetManagers, kMsgID_StateChangeRequest}, {"TRAINING"}},
        {"a mission",
         false,
         false,
         149,
         {384, kMsgID_ResetManagers, kMsgID_StateChangeRequest},
         {"SINGLE_BRIEFING"}},
    };
    // Nothing has been asked on this fixture's menu yet, so its pending action is still empty.
    // This check must therefore run before the cases below.
    Open("ACTION_MENU");
    AnswerYes();
    EXPECT_TRUE(GameIds().empty()) << "nothing was asked";
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"ACTION_MENU"});
    mRoot.CloseAllScreens();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        mNetwork.mNetworkGame = k.network;
        mMenuState.mTraining = k.training;
        // The broadcasts pile up in the fake state manager and are not removed by clearing the
        // messages, so each case empties them itself.
        mMenuState.mBroadcasts.clear();
        Open("ACTION_MENU");
        mMessages.Clear();
        Click(*mMenu, "REPICK_TEAM");
        EXPECT_EQ(Text(Question().FindChildA("TEXT1")), "text " + std::to_string(k.question));
        AnswerYes();
        EXPECT_EQ(GameIds(), k.posted);
        EXPECT_EQ(OpenNames(), k.open);
        // A network game sends no lock request, so these checks run only for training and the
        // plain mission.
        if (const TsRecordedMessage* lock = mMessages.Find(384)) {
            ASSERT_GE(lock->ParamCount(), 2);
            EXPECT_EQ(lock->ParamClassId(0), kClassId_KvStr);
            // The flag says whether a game type follows, and the parameter count has to agree with
            // it: two in training, three otherwise.
            EXPECT_EQ(lock->Param(1)->GetBool(), !k.training);
            ASSERT_EQ(lock->ParamCount(), k.training ? 2 : 3);
            if (!k.training) {
                EXPECT_EQ(std::string(lock->Param(2)->GetStr()), "coop.gtf");
            }
            // State code 3 with the phase still 1.
            EXPECT_EQ(mMessages.Find(kMsgID_StateChangeRequest)->Param(0)->GetULong(), 0x03010000u);
            ASSERT_EQ(mMenuState.mBroadcasts.size(), 1u);
            EXPECT_EQ(mMenuState.mBroadcasts[0].mGroup, 1u);
        }
        mRoot.CloseAllScreens();
    }
}

// The end of the mission: statistics, the result to the group, the state pushed, the
// after-mission state asked and told; the menu stays for the root to close.
TEST_F(UIActionMenuTest, EndingTheMissionPostsItsResultAndTheAfterMissionState) {
    Open("ACTION_MENU");
    mMessages.Clear();
    Click(*mMenu, "END_MISSION");
    EXPECT_EQ(GameIds(), (std::vector<uint16_t>{kMsgID_MissionResult, kMsgID_StateChangeRequest}));
    const TsRecordedMessage& result = *mMessages.Find(kMsgID_MissionResult);
    ASSERT_EQ(result.ParamCount(), 3);
    EXPECT_EQ(result.Param(0)->GetInt(), 0);
    // The three parameters are checked in the order they were added, since the receiver can tell
    // them apart only by position and type.
    EXPECT_EQ(result.Param(1)->GetInt(), -1);
    EXPECT_EQ(std::string(result.Param(2)->GetStr()), "");
    EXPECT_EQ(mMessages.Find(kMsgID_StateChangeRequest)->Param(0)->GetULong(), 0x07010000u);
    // Still code 6, the mission's: the push happened before code 7 was asked for.
    EXPECT_EQ(mMenuState.mPushed, std::vector<uint32_t>{0x06010000u});
    ASSERT_EQ(mMenuState.mBroadcasts.size(), 1u);
    // Only the first of the flags after the group number is set in the announcement.
    EXPECT_TRUE(mMenuState.mBroadcasts[0].mLevels[0]);
    EXPECT_FALSE(mMenuState.mBroadcasts[0].mLevels[1]);
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"ACTION_MENU"});
}

// The game waits while the menu is up; the options keep it waiting when they replace the menu,
// and the next showing's CONTINUE lets it go. Quit leaves for the menu, or the server in phase 3.
TEST_F(UIActionMenuTest, TheOptionsKeepTheGamePausedUntilContinue) {
    Open("ACTION_MENU");
    EXPECT_TRUE(mGame.mPaused);
    EXPECT_EQ(mMenu->GetX(), (800 - 400) / 2);
    // 600 - 201 = 399, and half of that in whole numbers is 199.
    EXPECT_EQ(mMenu->GetY(), (600 - 201) / 2) << "the half truncated";
    Click(*mMenu, "OPTIONS");
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"OPTIONS"});
    // The menu has been hidden by now, and without the hand-over that hiding would have resumed
    // the game.
    EXPECT_TRUE(mGame.mPaused);
    mRoot.CloseAllScreens();
    EXPECT_TRUE(mGame.mPaused) << "the options' closing resumes nothing";
    Open("ACTION_MENU");
    Click(*mMenu, "CONTINUE");
    EXPECT_TRUE(OpenNames().empty());
    EXPECT_FALSE(mGame.mPaused);
    // Two showings and one real leaving: handing over to the options adds no entry between the two
    // "menus".
    EXPECT_EQ(mInput.mBindings, (std::vector<std::string>{"menus", "menus", "mission"}))
        << "the options are worked with the menus' keys too";

    // The same button in phase 1 and in phase 3, each expecting exactly one message.
    for (const auto& [state, id] :
         {std::pair{0x06010000u, kMsgID_QuitToMenu}, {0x06030000u, kMsgID_MapMismatch}}) {
        mMenuState.mState = state;
        Open("ACTION_MENU");
        mMessages.Clear();
        Click(*mMenu, "QUIT");
        EXPECT_EQ(GameIds(), std::vector<uint16_t>{id});
        EXPECT_TRUE(OpenNames().empty());
    }
    // The recorder still holds the last run's messages, the one in phase 3; its parameter is the
    // local player's slot, sent as a character.
    EXPECT_EQ(mMessages.Find(kMsgID_MapMismatch)->ParamClassId(0), kClassId_KvChar);

    // The loop left the state at phase 3, where saving is switched off, so phase 1 is restored
    // before the click.
    mMenuState.mState = 0x06010000u;
    Open("ACTION_MENU");
    Click(*mMenu, "SAVE_GAME");
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SAVE_MENU"});
}

} // namespace
