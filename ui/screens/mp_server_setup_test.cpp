/*
 * Drives the lobby settings screen through a shared fixture: a test opens the screen, activates
 * controls or delivers messages, then checks the open screens, the controls' texts and states, and
 * what was posted or logged. Cases about opening, cancelling and the server's answers are rows of
 * one table, whose loop resets the shared lobby state and reopens the screen before each row.
 * Handler registration, the countdown and leaving by the back message have tests of their own.
 * Because opening can post messages too, the recorded ones are cleared before the step whose
 * traffic is checked.
 */
#include "ui/screens/mp_server_setup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/managers/state_flags.h"
#include "testsupport/ui/server_setup_test_fixture.h"
#include "ui/framework/framed_container.h"

namespace {

using MPPCServerSetupTest = ServerSetupTest;
using Names = std::vector<std::string>;

// The child is dereferenced without a null check, so the screen's controls must already have been
// created.
bool OkEnabled(const MPPCServerSetup& screen) {
    return screen.FindChild(u"OK")->HasState(KvComponent::kEnabled);
}

// The vectors are compared whole, so a second registration of an id or a changed order fails as
// surely as a missing one. The order is not numeric: 306 comes last.
TEST_F(MPPCServerSetupTest, TheSixHandlersAreRegisteredOnceInTheirOrder) {
    EXPECT_EQ(mMessages.RegisteredIds(mScreen), (std::vector<uint16_t>{280, 281, 302, 307, 317, 306}));
}

// The screen's cases, each from a freshly opened screen in editing mode on a client.
TEST_F(MPPCServerSetupTest, ShowingCancellingAndTheServersAnswersAsOneTable) {
    // Each row receives the fixture as a parameter because its lambda is stored in a plain struct
    // and has no test object of its own. A row may leave screens open, flags set or the record
    // changed, since the loop below restores what the next one relies on.
    const struct {
        const char* name;
        std::function<void(ServerSetupTest&)> run;
    } cases[] = {
        {"OK is disabled when shown and enabled by the first change, and disabled again when shown again",
         [](ServerSetupTest& t) {
             EXPECT_FALSE(OkEnabled(*t.mScreen));
             t.Press(t.Server(), u"MAXPLAYERSRIGHT");
             EXPECT_TRUE(OkEnabled(*t.mScreen));
             EXPECT_TRUE(t.mScreen->IsModified());
             // Showing the screen again without hiding it first must still drop the modified mark,
             // and with it the enabled OK.
             t.Show();
             EXPECT_FALSE(OkEnabled(*t.mScreen));
             EXPECT_FALSE(t.mScreen->IsModified());
         }},
        {"information mode takes only CANCEL and the chat line, and CANCEL goes back without a word",
         [](ServerSetupTest& t) {
             // Hiding ends information mode, so the screen has to be hidden before the mode is
             // set, and the mode set before the screen is opened again.
             t.mScreen->SetVisible(false);
             t.mRoot.CloseAllScreens();
             t.mScreen->SetInformationMode();
             t.OpenByRoot();
             // Probes the centre of a control and counts only when the hit test returns that very
             // control; a hit on its container or a neighbour gives false.
             const auto hits = [&t](const KvComponent* c) {
                 return t.mScreen->HitTest(c->GetX() + c->GetWidth() / 2, c->GetY() + c->GetHeight() / 2) ==
                        c;
             };
             EXPECT_TRUE(t.Summary()->HasState(KvComponent::kVisible)) << "the summary shows";
             EXPECT_EQ(t.EntryOf(t.mScreen->FindChild(u"SUB")), 236u);
             EXPECT_FALSE(hits(t.mScreen->FindChild(u"OK")));
             // The summary is visible at this point, so the miss comes from the mode's restriction
             // and not from a hidden view.
             EXPECT_FALSE(hits(t.In(t.Summary(), u"ARCADEMODE")));
             EXPECT_FALSE(t.mScreen->FindChild(u"INFOTAB0")->HasState(KvComponent::kVisible));
             EXPECT_TRUE(hits(t.mScreen->FindChild(u"CANCEL")));
             auto* chat = t.mScreen->FindChild(u"CHATBOX")->AsContainer();
             EXPECT_TRUE(hits(chat->FindChild(u"EDIT")));
             t.mMessages.Clear();
             t.Activate(t.mScreen->FindChild(u"CANCEL"));
             EXPECT_EQ(t.Posted(), "") << "nothing to the server";
             EXPECT_EQ(t.OpenNames(), Names{"MULTI_PREGAME"});
             EXPECT_FALSE(t.mScreen->IsInformationMode()) << "it lasts until hidden";
             EXPECT_TRUE(t.mScreen->FindChild(u"PDA_CENTER")->HasState(KvComponent::kEnabled));
         }},
        {"under -autoserve CANCEL in information mode goes back to the join screen",
         [](ServerSetupTest& t) {
             t.mRoot.CloseAllScreens();
             // The flag outlives this row in the lobby; the loop sets the flags back to 0 before
             // the next one.
             t.mLobby.mFlags = kStateFlag_AutoServe;
             t.mScreen->SetInformationMode();
             t.OpenByRoot();
             t.Activate(t.mScreen->FindChild(u"CANCEL"));
             EXPECT_EQ(t.OpenNames(), Names{"CLIENT_JOIN"});
         }},
        {"CANCEL in editing mode gives access back and waits for the answer",
         [](ServerSetupTest& t) {
             t.Activate(t.mScreen->FindChild(u"CANCEL"));
             EXPECT_EQ(t.Posted(), "301");
             // Recipients are a bit mask with one bit per slot, so slot 0 is the value 1.
             EXPECT_EQ(t.mMessages.Find(301)->recipients, uint64_t{1}) << "to the server, slot 0";
             // The screen stays open after the request: it is the server's 302 for the local
             // player that closes it.
             EXPECT_EQ(t.OpenNames(), Names{"MULTI_SERVER_SETUP"});
         }},
        {"302 for another player refreshes the summary alone",
         [](ServerSetupTest& t) {
             // The record changes from 4 to 2 behind the open screen. The summary follows it, from
             // text entry 304 to 302, while the editing view keeps 304. The 302 expected below is
             // a text entry, not the message number.
             t.Info().mLobbyConfig = 2;
             t.Arrive(t.Access(5, false));
             EXPECT_EQ(t.EntryOf(t.In(t.Summary(), u"MODETEXT")), 302u);
             EXPECT_EQ(t.EntryOf(t.In(t.Gameplay(), u"MODETEXT")), 304u) << "the player's own choice stays";
             EXPECT_EQ(t.OpenNames(), Names{"MULTI_SERVER_SETUP"});
         }},
        {"302 for the local player without a reason closes it for the pregame",
         [](ServerSetupTest& t) {
             t.Arrive(t.Access(kLocal, false));
             EXPECT_EQ(t.OpenNames(), Names{"MULTI_PREGAME"});
         }},
        {"302 with reason 4 tells the player, and OK then leaves for the pregame",
         [](ServerSetupTest& t) {
             t.Arrive(t.Access(kLocal, true, 4));
             EXPECT_EQ(t.OpenNames(), (Names{"MULTI_SERVER_SETUP", "DIALOG_INFO_LCD"}));
             EXPECT_EQ(t.Text(t.mRoot.FindChildA("DIALOG_INFO_LCD")->AsContainer()->FindChild(u"TEXT1")),
                       t.Entry(497));
             EXPECT_EQ(t.mScreen->GetPendingOkAction(), MPPCServerSetup::kOkLeaves);
             // Cleared so that the empty list after OK proves that no setting was requested; with
             // the pending action at kOkApplies the same button would send them.
             t.mMessages.Clear();
             t.Click(t.mRoot.FindChildA("DIALOG_INFO_LCD")->AsContainer()->FindChild(u"OK"));
             EXPECT_EQ(t.Posted(), "") << "nothing applied";
             EXPECT_EQ(t.OpenNames(), Names{"MULTI_PREGAME"});
             // Leaving puts the action back, otherwise the next OK on a reopened screen would
             // leave again instead of applying.
             EXPECT_EQ(t.mScreen->GetPendingOkAction(), MPPCServerSetup::kOkApplies);
         }},
        {"302 with reason 3 changes nothing",
         [](ServerSetupTest& t) {
             t.Arrive(t.Access(kLocal, true, 3));
             EXPECT_EQ(t.OpenNames(), Names{"MULTI_SERVER_SETUP"});
             EXPECT_EQ(t.mScreen->GetPendingOkAction(), MPPCServerSetup::kOkApplies);
         }},
        {"302 and 307 while hidden do nothing, even for the local player",
         [](ServerSetupTest& t) {
             t.mRoot.CloseAllScreens();
             // The handlers can still be reached while the screen is hidden, so they have to check
             // visibility themselves before opening a dialog or another screen.
             t.mScreen->SetVisible(false);
             t.Arrive(t.Access(kLocal, false));
             KvGameMessage* kick = KvGameMessage::Create(kMsgID_KickPlayer);
             kick->AddParam(KvChar::CreateWith(kLocal));
             t.Arrive(kick);
             EXPECT_TRUE(t.OpenNames().empty());
         }},
        {"302 and 307 from anyone but the server are refused with their log lines",
         [](ServerSetupTest& t) {
             // The second argument is the sender's slot. Both messages name the local player, so
             // only the sender, slot 3 instead of 0, can be the ground for refusing them.
             t.Arrive(t.Access(kLocal, false), 3);
             KvGameMessage* kick = KvGameMessage::Create(kMsgID_KickPlayer);
             kick->AddParam(KvChar::CreateWith(kLocal));
             t.Arrive(kick, 3);
             EXPECT_TRUE(
                 t.mLog.Contains("MPPCServerSetup::HandleTakeServerAccess - Only server should send this\n"));
             EXPECT_TRUE(
                 t.mLog.Contains("MPPCServerSetup::HandleKickPlayer - Only server should send this\n"));
             EXPECT_EQ(t.OpenNames(), Names{"MULTI_SERVER_SETUP"});
         }},
        {"307 for the local player names the server in the information dialog",
         [](ServerSetupTest& t) {
             KvGameMessage* kick = KvGameMessage::Create(kMsgID_KickPlayer);
             kick->AddParam(KvChar::CreateWith(kLocal));
             t.Arrive(kick);
             // The server's name stands directly in front of the text entry, with no separator
             // added between them.
             EXPECT_EQ(t.Text(t.mRoot.FindChildA("DIALOG_INFO_LCD")->AsContainer()->FindChild(u"TEXT1")),
                       "Valley" + t.Entry(496));
         }},
        {"NO without an overwrite question resets the OK action",
         [](ServerSetupTest& t) {
             t.Arrive(t.Access(kLocal, true, 4));
             EXPECT_EQ(t.mScreen->GetPendingOkAction(), MPPCServerSetup::kOkLeaves);
             // Nothing in this row opens the yes/no dialog; its NO is activated directly, while
             // the pending action is still kOkLeaves from reason 4 and no overwrite question has
             // been asked.
             KvComponent* no = t.mRoot.FindChildA("DIALOG_YESNO_LCD")->AsContainer()->FindChild(u"NO");
             t.Activate(no);
             EXPECT_EQ(t.mScreen->GetPendingOkAction(), MPPCServerSetup::kOkApplies);
         }},
    };
    // The order matters: screens are closed and the setup hidden first, which ends any information
    // mode left by the previous row, then flags and record are reset, and only then is the screen
    // opened, since it takes its choices from the record. Mode 4 is what the row expecting entry
    // 304 starts from. Messages and log are cleared last to drop what opening produced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mRoot.CloseAllScreens();
        mScreen->SetVisible(false);
        mLobby.mFlags = 0;
        Info().mLobbyConfig = 4;
        OpenByRoot();
        // A failed opening stops the whole table, because every row builds on this screen being
        // the only one open.
        ASSERT_EQ(OpenNames(), Names{"MULTI_SERVER_SETUP"});
        mMessages.Clear();
        mLog.Clear();
        c.run(*this);
    }
}

// The countdown's text is written again only when the milliseconds left change, and is drawn
// highlighted for the last six seconds; with auto start off it is left alone.
TEST_F(MPPCServerSetupTest, TheCountdownIsRewrittenOnlyOnAChangeAndHighlightedBelowSixSeconds) {
    // Both values are set before opening, because the deadline is fixed when the countdown starts:
    // the clock's time then plus 8000 ms.
    Info().mAutoStart = true;
    Info().mSetupTimeRemaining = 8.0f;
    OpenByRoot();
    KvComponent* countdown = mScreen->FindChild(u"SUB2");
    mScreen->Draw();
    EXPECT_EQ(Text(countdown), "00:08" + Entry(273));
    EXPECT_FALSE(countdown->HasState(KvComponent::kHighlighted));
    // Unchanged time: the text is not touched, so a text put there meanwhile stays.
    UIScreen::SetControlText(countdown, KvWString("marker"));
    mScreen->Draw();
    EXPECT_EQ(Text(countdown), "marker");
    // The advances add up from 8000 ms left. After 1999 there are 6001 left, shown as 00:06; one
    // more gives exactly 6000, which is not yet below the limit and stays plain; the next gives
    // 5999, which rounds down to 00:05 and is highlighted. The last step runs far past the
    // deadline and must stop at 00:00 instead of wrapping round in unsigned arithmetic.
    const struct {
        uint32_t advanceMs;
        const char* shown;
        bool highlighted;
    } steps[] = {{1999, "00:06", false}, {1, "00:06", false}, {1, "00:05", true}, {70000, "00:00", true}};
    for (const auto& step : steps) {
        Advance(step.advanceMs);
        mScreen->Draw();
        EXPECT_EQ(Text(countdown), std::string(step.shown) + Entry(273)) << step.advanceMs;
        EXPECT_EQ(countdown->HasState(KvComponent::kHighlighted), step.highlighted) << step.advanceMs;
    }
    Info().mAutoStart = false;
    UIScreen::SetControlText(countdown, KvWString("marker"));
    Advance(1000);
    mScreen->Draw();
    EXPECT_EQ(Text(countdown), "marker");
}

// Leaving the setup goes back to the state before and to the multiplayer menu.
TEST_F(MPPCServerSetupTest, BackLeavesForTheMultiplayerMenuInThePreviousState) {
    OpenByRoot();
    mMessages.Clear();
    TsDeliver(*mScreen, KvGameMessage::Create(kMsgID_Back));
    // 171 is the multiplayer menu's own as it shows: the keys go to the menu, not to a mission.
    EXPECT_EQ(Posted(), "37(u" + std::to_string(0x03031000u) + ") 88 171(f)");
    // The state change is addressed to the local player's own slot bit, unlike the 301 that CANCEL
    // sends to slot 0.
    EXPECT_EQ(mMessages.Find(kMsgID_StateChangeRequest)->recipients, uint64_t{1} << kLocal);
    EXPECT_EQ(OpenNames(), Names{"MULTI_SETUP"});
}

} // namespace
