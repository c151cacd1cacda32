#include "ui/screens/mp_pregame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/managers/state_flags.h"
#include "framework/messages/recipient_groups.h"
#include "testsupport/ui/pregame_test_fixture.h"
#include "ui/controls/text_field.h"
#include "ui/framework/framed_container.h"

namespace {

using MPPCPregameTest = PregameTest;

// 319 as the state manager announces the launch, from `sender`.
KvGameMessage* PgLaunch(int8_t sender, bool on) {
    KvGameMessage* launch = KvGameMessage::Create(kMsgID_StartCountdown);
    launch->AddBool(on);
    launch->SetSender(sender);
    return launch;
}

TEST_F(MPPCPregameTest, ADedicatedServerRegistersNoHandlerAndItsPregameStaysAsShown) {
    EXPECT_TRUE(mScreen->AreHandlersRegistered());
    const std::vector<uint16_t> ids = mMessages.RegisteredIds(mScreen);
    ASSERT_GE(ids.size(), 14u);
    EXPECT_EQ(std::vector<uint16_t>(ids.begin(), ids.begin() + 14),
              (std::vector<uint16_t>{280, 363, 361, 297, 300, 302, 303, 307, 310, 311, 256, 258, 319, 259}));

    // The same interface read on a machine started with -autoserve.
    mLobby.mFlags = kStateFlag_AutoServe;
    KvRootContainer root;
    const std::vector<uint8_t> layout =
        TsReadFileBytes((std::filesystem::path(TESS_SAMPLE_SHELL_DIR) / "oru.res").string());
    const size_t before = mMessages.Registrations().size();
    ASSERT_TRUE(TsReadUIFile(layout, root, UIColorPalette::Instance()));
    auto* dedicated = dynamic_cast<MPPCPregame*>(root.FindChild(u"MULTI_PREGAME"));
    ASSERT_NE(dedicated, nullptr);
    EXPECT_FALSE(dedicated->AreHandlersRegistered());
    for (size_t i = before; i < mMessages.Registrations().size(); ++i) {
        EXPECT_NE(mMessages.Registrations()[i].object, static_cast<const void*>(dedicated));
    }
}

// The launch is the server's: a client's button does nothing. The server's is hidden while
// nobody plays, asks first during a kick vote, and stops a running launch; its label follows
// the server's announcement alone.
TEST_F(MPPCPregameTest, TheLaunchButtonStartsAsksOrStopsOnTheServerOnly) {
    KvComponent* launch = mScreen->FindChild(u"CONTINUE");
    ASSERT_NE(launch, nullptr);
    const auto label = [launch] { return static_cast<UITextComponent*>(launch)->GetTextId(); };

    Show();
    EXPECT_FALSE(launch->HasState(KvComponent::kVisible)) << "a client's";
    Activate(launch);
    EXPECT_TRUE(mLobby.mLaunchRequests.empty());
    EXPECT_FALSE(mRoot.IsScreenOpen(u"DIALOG_YESNO_LCD"));
    mRoot.CloseAllScreens();

    mRules.SetLocalPlayer(0);
    mRules.mActivePlayer = false;
    Show();
    EXPECT_FALSE(launch->HasState(KvComponent::kVisible)) << "everyone observes";
    mRules.mActivePlayer = true;
    mScreen->RefreshLobby();
    EXPECT_TRUE(launch->HasState(KvComponent::kVisible));
    EXPECT_EQ(label(), MPPCPregame::kLaunchLabel);

    Activate(launch);
    EXPECT_EQ(mLobby.mLaunchRequests, std::vector<bool>{true});

    // During a vote the question comes first; "YES" ends the vote, and the state manager starts.
    Info().mVoteKickActive = true;
    mLobby.mLaunchRequests.clear();
    Activate(launch);
    EXPECT_TRUE(mLobby.mLaunchRequests.empty());
    EXPECT_EQ(mScreen->GetDialogState(), MPPCPregame::kDialogStartDuringVote);
    auto* dialog = dynamic_cast<KvContainer*>(mRoot.FindChild(u"DIALOG_YESNO_LCD"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog->FindChild(u"TEXT1")), Entry(531));
    EXPECT_EQ(mMessages.Count(kMsgID_OpenScreen), 1u);
    mMessages.Clear();
    Activate(dialog->FindChild(u"NO"));
    EXPECT_EQ(mMessages.Count(kMsgID_EndKickVote), 0u);
    EXPECT_EQ(mScreen->GetDialogState(), MPPCPregame::kDialogNone);
    Activate(launch);
    Activate(dialog->FindChild(u"YES"));
    ASSERT_EQ(mMessages.Count(kMsgID_EndKickVote), 1u);
    EXPECT_EQ(mMessages.Find(kMsgID_EndKickVote)->ParamCount(), 0);
    EXPECT_EQ(mScreen->GetDialogState(), MPPCPregame::kDialogNone);
    Activate(dialog->FindChild(u"YES"));
    EXPECT_EQ(mMessages.Count(kMsgID_EndKickVote), 1u) << "a YES with no question asks nothing";

    // While launching the button stops it; the label waits for the announcement.
    Info().mVoteKickActive = false;
    Info().mStartCountdownActive = true;
    mLobby.mLaunchRequests.clear();
    Activate(launch);
    EXPECT_EQ(mLobby.mLaunchRequests, std::vector<bool>{false});
    EXPECT_EQ(label(), MPPCPregame::kLaunchLabel);
    mScreen->HandleLaunchState(nullptr);
    KvGameMessage* fromPeer = PgLaunch(5, true);
    mScreen->HandleLaunchState(fromPeer);
    fromPeer->RemoveRef();
    EXPECT_EQ(label(), MPPCPregame::kLaunchLabel) << "a player's 319 is no announcement";
    EXPECT_FALSE(mScreen->IsLaunchShown());
    KvGameMessage* fromServer = PgLaunch(0, true);
    mScreen->HandleLaunchState(fromServer);
    fromServer->RemoveRef();
    EXPECT_EQ(label(), MPPCPregame::kStopLaunchLabel);
    EXPECT_TRUE(mScreen->IsLaunchShown());
}

// The name box takes 14 typed characters; a finished entry that changes the name is kept (15
// at most) and asked for, an unchanged one is not, and the typing goes back to the chat.
TEST_F(MPPCPregameTest, TheNameBoxTakesFourteenCharactersAndSendsAChangedName) {
    mLobby.mOptions.SetPlayerName(KvString("Cli"));
    Show();
    auto* name = dynamic_cast<UITextField*>(Control({u"ROSTERBOX", u"SOLDIER_VIEW"}, u"NAME"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Text(name), "Cli");
    name->SetText(KvWString(""));
    mScreen->SetTextInputTarget(name);
    for (const char c : std::string("abcdefghijklmnopqrst")) {
        name->HandleChar(c);
    }
    EXPECT_EQ(Text(name), "abcdefghijklmn");
    mMessages.Clear();
    for (int i = 0; i < 2; ++i) {
        KvGameMessage* finished = KvGameMessage::Create(kMsgID_ComponentState);
        finished->AddInt(KvContainer::kEntryFinished);
        KvUIAddComponentParam(finished, name);
        TsDeliver(*mScreen, finished);
    }
    ASSERT_EQ(mMessages.Count(315), 1u) << Posted();
    const TsRecordedMessage& update = *mMessages.Find(315);
    EXPECT_EQ(update.Param(0)->GetChar(), kLocal);
    EXPECT_STREQ(update.Param(1)->GetStr(), "abcdefghijklmn");
    EXPECT_EQ(update.recipients, KvSlotBit(0)) << "to the server";
    EXPECT_EQ(TsText(mLobby.mOptions.mPlayerName), "abcdefghijklmn");
    EXPECT_EQ(mScreen->GetTextInputTarget(), Box({u"CHATBOX"})->FindChild(u"EDIT"));
}

// The periodic refresh waits for a frame past 2.0 s; a frame that reaches exactly 2.0 s does
// not refresh.
TEST_F(MPPCPregameTest, TheRosterRefreshesOnlyOnAFramePastTwoSeconds) {
    OruPlayerInfo* ann = Join(2, "Ann");
    Place(ann, 1, 1, 1);
    Show();
    UITextButton* row = mScreen->GetRosterRow(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Text(row), "Ann");
    const struct {
        float frame;
        bool refreshed;
    } frames[] = {{1.9f, false}, {0.1f, false}, {0.1f, true}, {0.5f, false}};
    std::string shown = "Ann";
    int32_t n = 0;
    for (const auto& f : frames) {
        const std::string name = "Ann" + std::to_string(++n);
        ann->mUserName = name.c_str();
        shown = f.refreshed ? name : shown;
        SetFrameTime(f.frame);
        mScreen->Draw();
        EXPECT_EQ(Text(row), shown) << f.frame;
    }
}

// Leaving: every screen closed, the lobby left for the shell's multiplayer state, the join's
// query ended and the multiplayer menu opened; the host also drops its password.
TEST_F(MPPCPregameTest, BackLeavesForTheMultiplayerMenu) {
    mLobby.mState = 0x03021000u;
    mRules.SetPassword(kPasswordEntry_Join, KvString("secret"));
    Show();
    mMessages.Clear();
    Activate(mScreen->FindChild(u"BACK"));
    std::vector<uint16_t> ids;
    for (const TsRecordedMessage& m : mMessages.Messages()) {
        ids.push_back(m.id);
    }
    // The multiplayer menu, shown, hands the keys back to the menus (171) itself.
    EXPECT_EQ(
        ids, (std::vector<uint16_t>{kMsgID_CloseAllScreens, kMsgID_StateChangeRequest, kMsgID_ReturnedToShell,
                                    kMsgID_Disconnect, kMsgID_OpenScreen, kMsgID_InputMissionStart}));
    EXPECT_EQ(mMessages.Find(kMsgID_StateChangeRequest)->Param(0)->GetULong(), 0x03010F00u);
    EXPECT_EQ(Posted().substr(Posted().rfind("181(")), "181(MULTI_PREGAME,MULTI_SETUP,1) 171(0)");
    const KvString* password = mRules.GetPassword(kPasswordEntry_Join);
    EXPECT_TRUE(password && password->Length() == 0);
}

} // namespace

namespace {

// The server's settings are a screen of their own, opened from here as a summary and left back
// to here.
TEST_F(MPPCPregameTest, ServerInfoOpensTheSettingsScreenMarkedAsOpenedFromThePregame) {
    auto* setup = dynamic_cast<MPPCServerSetup*>(mRoot.FindChild(u"MULTI_SERVER_SETUP"));
    ASSERT_NE(setup, nullptr);
    Show();
    mMessages.Clear();
    Activate(mScreen->FindChild(u"SERVER_INFO"));
    EXPECT_TRUE(setup->IsOpenedFromPregame());
    EXPECT_TRUE(setup->IsInformationMode());
    EXPECT_EQ(Posted(), "182(MULTI_PREGAME) 181(MULTI_PREGAME,MULTI_SERVER_SETUP,1)");
    EXPECT_TRUE(mRoot.IsScreenOpen(u"MULTI_SERVER_SETUP"));
    EXPECT_FALSE(mRoot.IsScreenOpen(u"MULTI_PREGAME"));
    KvGameMessage* back = KvGameMessage::Create(kMsgID_Activated);
    KvUIAddComponentParam(back, setup->FindChild(u"CANCEL"));
    back->AddBool(false);
    TsDeliver(*setup, back);
    EXPECT_TRUE(mRoot.IsScreenOpen(u"MULTI_PREGAME"));
}

} // namespace

namespace {

// While the mission's data is synchronised the connect dialog says so, and goes when it is done;
// a hidden pregame leaves the dialog alone.
TEST_F(MPPCPregameTest, TheDataSynchShowsTheConnectDialogWhileItRuns) {
    KvGameMessage* synch = KvGameMessage::Create(kMsgID_SynchBegin);
    mScreen->HandleDataSynchStart(synch);
    EXPECT_FALSE(mRoot.IsScreenOpen(u"DIALOG_CONNECT"));
    Show();
    mScreen->HandleDataSynchStart(synch);
    EXPECT_TRUE(mRoot.IsScreenOpen(u"DIALOG_CONNECT"));
    EXPECT_EQ(Text(static_cast<KvContainer*>(mRoot.FindChild(u"DIALOG_CONNECT"))->FindChild(u"TEXT1")),
              Entry(532));
    mScreen->HandleDataSynchDone(synch);
    EXPECT_FALSE(mRoot.IsScreenOpen(u"DIALOG_CONNECT"));
    synch->RemoveRef();
}

} // namespace
