#include "ui/screens/shell_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/managers/state_flags.h"
#include "testsupport/ui/framed_menu_test_fixture.h"
#include "ui/controls/selector.h"
#include "ui/screens/sp_after_action.h"
#include "ui/screens/ui_screen.h"

namespace {

class UIShellMenuTest : public FramedMenuTest {
protected:
    void SetUp() override {
        FramedMenuTest::SetUp();
        auto after = std::make_unique<SPAfterAction>();
        after->SetStateWord(0x92);
        after->SetName(KvWString("AFTER_ACTION"));
        after->AddChild(Button("PDA_CENTER"));
        mAfter = after.get();
        mRoot.AddChild(std::move(after));
        for (const char* name : {"SINGLE_BRIEFING", "MULTI_SERVER_SETUP", "OPTIONS"}) {
            AddPlainScreen(name);
        }
        mMenu = &AddScreen<UIShellMenu>(Framed(UIShellMenu::kUIType, "SHELL_MENU3", 200, 130,
                                               {"CONTINUE", "QUIT", "SAVE_CAMPAIGN", "OPTIONS", "SECURITY"}));
        AddQuestion("DIALOG_YESNO_LCD");
        std::unique_ptr<KvComponent> kick = UIComponentFactory(kUIType_DialogBox);
        kick->SetStateWord(0x92);
        kick->SetName(KvWString("DIALOG_SECURITY"));
        static_cast<KvContainer&>(*kick).AddChild(List("KICK_LIST", "KICK_", 4));
        static_cast<KvContainer&>(*kick).AddChild(Button("DONTKICK"));
        mRoot.AddChild(std::move(kick));
        ASSERT_EQ(mRoot.Initialize(), 0);
        mMessages.SetPassThrough(true);
    }
    // The menu with the after-action screen as its opener, as Escape opens it. The debriefing
    // itself stays hidden: its showing would evaluate a mission, and keep no progress of a lost one.
    void OpenOverAfterAction() {
        OpenFrom("AFTER_ACTION", "SHELL_MENU3");
        ASSERT_EQ(OpenNames(), std::vector<std::string>{"SHELL_MENU3"});
        mMessages.Clear();
    }

    // The player came back from the menu over the debriefing, as its PDA_CENTER leads there.
    void LeaveForTheMenu() {
        Activate(*mAfter, mAfter->FindChildA("PDA_CENTER"));
        ASSERT_TRUE(mAfter->IsPdaReturn());
        mMessages.Clear();
    }

    SPAfterAction* mAfter = nullptr;
    UIShellMenu* mMenu = nullptr;
};

// QUIT by where the menu is: a won campaign mission not kept yet is asked about first and keeping
// it lets QUIT go at once; a multiplayer phase or the shell's state only quit to the menu; a
// dedicated server quits the program and leaves the screens as they are.
TEST_F(UIShellMenuTest, QuitAsksFirstOnlyOverAWonCampaignMissionNotKeptYet) {
    const struct {
        const char* name;
        uint32_t state;
        uint32_t flags;
        bool pending;
        bool keepFirst;
        std::vector<uint16_t> posted;
        std::vector<std::string> open;
    } cases[] = {
        {"won campaign mission not kept", 0x07010000u, 0, true, false, {}, {"DIALOG_YESNO_LCD"}},
        {"after keeping it",
         0x07010000u,
         0,
         true,
         true,
         {kMsgID_ResetManagers, kMsgID_StateChangeRequest, kMsgID_QuitToMenu},
         {}},
        {"nothing to keep",
         0x07010000u,
         0,
         false,
         false,
         {kMsgID_ResetManagers, kMsgID_StateChangeRequest, kMsgID_QuitToMenu},
         {}},
        {"hosting", 0x07020000u, 0, false, false, {kMsgID_QuitToMenu}, {}},
        {"a multiplayer client", 0x07030000u, 0, false, false, {kMsgID_QuitToMenu}, {}},
        {"the shell's state", 0x03010000u, 0, false, false, {kMsgID_QuitToMenu}, {}},
        {"a dedicated server",
         0x07020000u,
         kStateFlag_AutoServe,
         false,
         false,
         {kMsgID_QuitGame},
         {"SHELL_MENU3"}},
    };
    // The debriefing begins with its progress pending, as a won campaign mission leaves it; once
    // kept it stays kept.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        mRoot.CloseAllScreens();
        mMenuState.mState = k.state;
        mMenuState.mFlags = k.flags;
        if (!k.pending && mAfter->IsProgressPending()) {
            mAfter->CommitCampaignProgress();
        }
        ASSERT_EQ(mAfter->IsProgressPending(), k.pending);
        ASSERT_NO_FATAL_FAILURE(OpenOverAfterAction());
        if (k.keepFirst) {
            Click(*mMenu, "SAVE_CAMPAIGN");
            EXPECT_FALSE(mAfter->IsProgressPending()) << "kept";
            EXPECT_EQ(OpenNames(), std::vector<std::string>{"SHELL_MENU3"}) << "it stays up";
        }
        Click(*mMenu, "QUIT");
        EXPECT_EQ(GameIds(), k.posted);
        EXPECT_EQ(OpenNames(), k.open);
        if (const TsRecordedMessage* state = mMessages.Find(kMsgID_StateChangeRequest)) {
            EXPECT_EQ(state->Param(0)->GetULong(), 0x03010000u) << "the shell's state code, the rest kept";
        }
        if (const TsRecordedMessage* reset = mMessages.Find(kMsgID_ResetManagers)) {
            EXPECT_FALSE(reset->Param(0)->GetBool());
        }
        if (const TsRecordedMessage* quit = mMessages.Find(kMsgID_QuitGame)) {
            EXPECT_TRUE(quit->Param(0)->GetBool());
        }
    }
}

// The question is the menu's: its line, and YES quitting as the menu would, NO keeping the player
// where he is.
TEST_F(UIShellMenuTest, TheQuestionsAnswersComeBackToTheMenu) {
    mMenuState.mState = 0x07010000u;
    ASSERT_TRUE(mAfter->IsProgressPending());
    ASSERT_NO_FATAL_FAILURE(OpenOverAfterAction());
    ASSERT_NO_FATAL_FAILURE(LeaveForTheMenu());
    Click(*mMenu, "QUIT");
    auto& question = static_cast<KvContainer&>(*mRoot.FindChildA("DIALOG_YESNO_LCD"));
    EXPECT_EQ(Text(question.FindChildA("TEXT1")), "text 515");
    EXPECT_EQ(Text(question.FindChildA("TEXT2")), "");
    Activate(question, question.FindChildA("NO"));
    EXPECT_EQ(GameIds(), std::vector<uint16_t>{});
    EXPECT_FALSE(mAfter->IsPdaReturn());
    EXPECT_TRUE(OpenNames().empty()) << "the question closed";

    ASSERT_NO_FATAL_FAILURE(OpenOverAfterAction());
    Click(*mMenu, "QUIT");
    Activate(question, question.FindChildA("YES"));
    EXPECT_EQ(GameIds(),
              (std::vector<uint16_t>{kMsgID_ResetManagers, kMsgID_StateChangeRequest, kMsgID_QuitToMenu}));
    EXPECT_TRUE(OpenNames().empty());
}

// Back from the options goes to the screen under the menu, not to the menu.
TEST_F(UIShellMenuTest, TheOptionsKeepTheMenusOpener) {
    mMenuState.mState = 0x03010000u;
    Open("SINGLE_BRIEFING");
    OpenFrom("SINGLE_BRIEFING", "SHELL_MENU3");
    Click(*mMenu, "OPTIONS");
    ASSERT_EQ(OpenNames(), std::vector<std::string>{"OPTIONS"});
    auto& options = static_cast<UIScreen&>(*mRoot.FindChildA("OPTIONS"));
    EXPECT_EQ(options.GetOpener(), mRoot.FindChildA("SINGLE_BRIEFING"));
    options.Back();
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SINGLE_BRIEFING"});
}

// The kick list holds the other players in slot order, never the server's own; the dialog stays
// up for the server setup screen, which hears its buttons.
TEST_F(UIShellMenuTest, TheKickListSkipsTheServersPlayer) {
    mMenuState.mState = 0x03020000u;
    mNetwork.mNames = {{0, "host"}, {1, "alpha"}, {3, "charlie"}, {5, "echo"}};
    Open("MULTI_SERVER_SETUP");
    OpenFrom("MULTI_SERVER_SETUP", "SHELL_MENU3");
    Click(*mMenu, "SECURITY");
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"MULTI_SERVER_SETUP", "DIALOG_SECURITY"}));
    auto& dialog = static_cast<UIDialogBox&>(*mRoot.FindChildA("DIALOG_SECURITY"));
    auto& list = static_cast<UISelector&>(*dialog.FindChildA("KICK_LIST"));
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItem(0).ToKvString(), KvString("alpha"));
    EXPECT_EQ(list.GetItem(1).ToKvString(), KvString("charlie"));
    EXPECT_EQ(list.GetItem(2).ToKvString(), KvString("echo"));
    EXPECT_EQ(Text(list.FindChildA("KICK_0")), "alpha");
    EXPECT_FALSE(Enabled(dialog, "DONTKICK"));
    EXPECT_TRUE(dialog.IsKeptOpen());
    EXPECT_EQ(dialog.GetOpener(), mRoot.FindChildA("MULTI_SERVER_SETUP"));

    // A dialog without its list is left as it is.
    UIDialogBox bare;
    UIShellMenu::FillKickList(bare);
}

// CONTINUE closes the menu; the debriefing forgets the player left it only in single play.
TEST_F(UIShellMenuTest, ContinueClosesTheMenu) {
    for (const uint32_t state : {0x07010000u, 0x07020000u}) {
        mMenuState.mState = state;
        ASSERT_NO_FATAL_FAILURE(OpenOverAfterAction());
        ASSERT_NO_FATAL_FAILURE(LeaveForTheMenu());
        mMessages.Clear();
        Click(*mMenu, "CONTINUE");
        EXPECT_TRUE(OpenNames().empty());
        EXPECT_EQ(mAfter->IsPdaReturn(), state != 0x07010000u) << std::hex << state;
        EXPECT_TRUE(GameIds().empty());
        mRoot.CloseAllScreens();
    }
}

} // namespace
