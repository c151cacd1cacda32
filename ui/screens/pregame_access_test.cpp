#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/interfaces/network_mgr_interface.h"
#include "framework/messages/recipient_groups.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/ui/pregame_test_fixture.h"
#include "ui/framework/framed_container.h"

namespace {

constexpr uint32_t kPgHosting = 0x03021000u;
constexpr uint32_t kPgJoined = 0x03031000u;

// A game with "Ann" in slot 2 and "Bob" in slot 3 beside this player; the server is slot 0.
class PregameAccessTest : public PregameTest {
protected:
    void SetUp() override {
        PregameTest::SetUp();
        Join(0, "Host");
        Join(kLocal, "Cli");
        Join(2, "Ann");
        Join(3, "Bob");
        Info().mServerAccessPasswordRequired = true;
        mPreviousNetwork = gIOruNetworkMgr;
        gIOruNetworkMgr = &mNetwork;
    }
    void TearDown() override {
        gIOruNetworkMgr = mPreviousNetwork;
        PregameTest::TearDown();
    }
    // A message of the server's, or of another slot's, delivered to the handler.
    template <typename Handler>
    void Answer(Handler handler, uint16_t id, int8_t sender,
                std::initializer_list<int32_t> slotThenInt = {}) {
        KvGameMessage* message = KvGameMessage::Create(id);
        bool first = true;
        for (int32_t value : slotThenInt) {
            first ? message->AddParam(KvChar::CreateWith(static_cast<int8_t>(value)))
                  : message->AddInt(value);
            first = false;
        }
        message->SetSender(sender);
        (mScreen->*handler)(message);
        message->RemoveRef();
    }
    KvContainer* Dialog(const char16_t* name) const {
        return dynamic_cast<KvContainer*>(mRoot.FindChild(name));
    }
    std::string DialogLine(const char16_t* name) const { return Text(Dialog(name)->FindChild(u"TEXT1")); }
    KvComponent* Button(const char16_t* name) const { return mScreen->FindChild(name); }
    bool Enabled(const char16_t* name) const { return Button(name)->HasState(KvComponent::kEnabled); }
    uint32_t Label(const char16_t* name) const {
        return static_cast<UITextComponent*>(Button(name))->GetTextId();
    }
    bool Shown() const { return mScreen->HasState(KvComponent::kVisible); }
    void Host() {
        mLobby.mState = kPgHosting;
        mRules.SetLocalPlayer(0);
    }

    IOruNetworkMgr* mPreviousNetwork = nullptr;
};

// "EDIT_SERVER" is for the host, and for anyone while nobody holds access and the lobby takes
// requests; activated where it is not, it asks nothing.
TEST_F(PregameAccessTest, TheServerAccessButtonIsForTheHostAndForAnyoneWhileAccessIsFree) {
    const struct {
        const char* what;
        bool host;
        bool allowed;
        int8_t holder;
        bool enabled;
    } cases[] = {
        {"a client, access free", false, true, -1, true},
        {"a client, access held", false, true, 2, false},
        {"a client, no requests taken", false, false, -1, false},
        {"the host, access held", true, false, 2, true},
        {"the host, no requests taken", true, false, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mLobby.mState = c.host ? kPgHosting : kPgJoined;
        Info().mServerAccessPasswordRequired = c.allowed;
        Info().mServerAccessHolder = c.holder;
        Show();
        EXPECT_EQ(Enabled(u"EDIT_SERVER"), c.enabled);
        for (uint32_t state = 0; state < UITextComponent::kStateColors; ++state) {
            EXPECT_EQ(static_cast<UITextComponent*>(Button(u"EDIT_SERVER"))->GetStateColorRef(state),
                      MPPCPregame::kAccessColour);
        }
        mRoot.CloseAllScreens();
    }
    mLobby.mState = kPgJoined;
    Info().mServerAccessPasswordRequired = false;
    Info().mServerAccessHolder = -1;
    Show();
    mMessages.Clear();
    Activate(Button(u"EDIT_SERVER"));
    EXPECT_EQ(Posted(), "");
    EXPECT_EQ(mScreen->GetDialogState(), MPPCPregame::kDialogNone);
}

// A client asks with the password, which the dialog offers as last given; the host asks at once
// while nobody holds access, and otherwise is asked before it takes access back.
TEST_F(PregameAccessTest, AccessIsAskedForWithThePasswordOrTakenByTheHost) {
    mRules.SetPassword(kPasswordEntry_ServerAccess, KvString("kept"));
    Show();
    mMessages.Clear();
    Activate(Button(u"EDIT_SERVER"));
    ASSERT_TRUE(mRoot.IsScreenOpen(u"DIALOG_EDIT"));
    EXPECT_EQ(DialogLine(u"DIALOG_EDIT"), Entry(233));
    KvComponent* edit = Dialog(u"DIALOG_EDIT")->FindChild(u"EDIT");
    EXPECT_EQ(Text(edit), "kept");
    Activate(Dialog(u"DIALOG_EDIT")->FindChild(u"NO"));
    EXPECT_EQ(mMessages.Count(299), 0u);
    Activate(Button(u"EDIT_SERVER"));
    UIScreen::SetControlText(edit, KvWString("secret"));
    mMessages.Clear();
    Activate(Dialog(u"DIALOG_EDIT")->FindChild(u"YES"));
    ASSERT_EQ(mMessages.Count(299), 1u);
    EXPECT_STREQ(mMessages.Find(299)->Param(0)->GetStr(), "secret");
    EXPECT_EQ(mMessages.Find(299)->recipients, KvSlotBit(0));
    EXPECT_STREQ(mRules.GetPassword(kPasswordEntry_ServerAccess)->Chars(), "secret");
    EXPECT_EQ(mScreen->GetDialogState(), MPPCPregame::kDialogNone);
    mRoot.CloseAllScreens();

    // The host with nobody holding access: at once, without a dialog.
    Host();
    Info().mServerAccessHolder = -1;
    Show();
    mMessages.Clear();
    Activate(Button(u"EDIT_SERVER"));
    EXPECT_EQ(Posted(), "299()");
    EXPECT_EQ(mMessages.Find(299)->recipients, KvSlotBit(0));

    // Ann holds it: the host is asked first; YES takes it back, then asks for it.
    Info().mServerAccessHolder = 2;
    mMessages.Clear();
    Activate(Button(u"EDIT_SERVER"));
    ASSERT_TRUE(mRoot.IsScreenOpen(u"DIALOG_YESNO_LCD"));
    EXPECT_EQ(DialogLine(u"DIALOG_YESNO_LCD"), Entry(489) + "Ann");
    EXPECT_EQ(Text(Dialog(u"DIALOG_YESNO_LCD")->FindChild(u"TEXT2")), Entry(490));
    EXPECT_EQ(mScreen->GetDialogState(), MPPCPregame::kDialogTakeAccess);
    mMessages.Clear();
    Activate(Dialog(u"DIALOG_YESNO_LCD")->FindChild(u"YES"));
    const TsRecordedMessage* taken = mMessages.Find(302);
    ASSERT_NE(taken, nullptr) << Posted();
    EXPECT_EQ(taken->Param(0)->GetChar(), 2);
    EXPECT_EQ(taken->Param(2)->GetInt(), 4) << "taken back by the host";
    ASSERT_EQ(mMessages.Count(299), 1u);
    EXPECT_EQ(mMessages.Find(299)->ParamCount(), 0);
    EXPECT_EQ(mScreen->GetDialogState(), MPPCPregame::kDialogNone);
}

// Granted, the player leaves for the settings screen; another's grant disables a client's button
// and greys the server's; each refusal shows its reason.
TEST_F(PregameAccessTest, TheServersAnswersOpenTheSettingsOrSayWhy) {
    auto* setup = dynamic_cast<MPPCServerSetup*>(mRoot.FindChild(u"MULTI_SERVER_SETUP"));
    ASSERT_NE(setup, nullptr);
    Show();
    Answer(&MPPCPregame::HandleGiveServerAccess, 300, 0, {2});
    EXPECT_FALSE(Enabled(u"EDIT_SERVER"));
    EXPECT_TRUE(Shown());
    mMessages.Clear();
    Answer(&MPPCPregame::HandleGiveServerAccess, 300, 0, {kLocal});
    EXPECT_EQ(Posted(), "182(MULTI_PREGAME) 181(MULTI_PREGAME,MULTI_SERVER_SETUP,1)");
    EXPECT_TRUE(mRoot.IsScreenOpen(u"MULTI_SERVER_SETUP"));
    EXPECT_TRUE(setup->IsOpenedFromPregame());
    mRoot.CloseAllScreens();

    Host();
    Show();
    Answer(&MPPCPregame::HandleGiveServerAccess, 300, 0, {2});
    EXPECT_TRUE(Enabled(u"EDIT_SERVER"));
    EXPECT_EQ(static_cast<UITextComponent*>(Button(u"EDIT_SERVER"))->GetStateColorRef(0),
              MPPCPregame::kAccessTakenColour);
    mRoot.CloseAllScreens();

    const struct {
        int32_t reason;
        uint32_t entry;
    } refusals[] = {{1, 492}, {2, 493}, {3, 494}, {0, 495}, {7, 495}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.reason);
        KvGameMessage* refused = KvGameMessage::Create(303);
        refused->AddInt(r.reason);
        refused->SetSender(0);
        mScreen->HandleRefuseServerAccess(refused);
        refused->RemoveRef();
        ASSERT_TRUE(mRoot.IsScreenOpen(u"DIALOG_INFO_LCD")) << "shown, the pregame hidden or not";
        EXPECT_EQ(DialogLine(u"DIALOG_INFO_LCD"), Entry(491) + Entry(r.entry));
        mRoot.CloseAllScreens();
    }
}

// Server access and the kick vote are the server's to give: the same messages from a player
// are said and change nothing.
TEST_F(PregameAccessTest, AnswersFromAnyoneButTheServerAreLoggedAndIgnored) {
    using Handler = void (MPPCPregame::*)(KvGameMessage*);
    const struct {
        uint16_t id;
        Handler handler;
        const char* line;
    } cases[] = {
        {300, &MPPCPregame::HandleGiveServerAccess,
         "MPPCPregame::HandleGiveServerAccess - Only server should send this\n"},
        {302, &MPPCPregame::HandleTakeServerAccess,
         "MPPCPregame::HandleTakeServerAccess - Only server should send this\n"},
        {303, &MPPCPregame::HandleRefuseServerAccess,
         "MPPCPregame::HandleRefuseServerAccess - Only server should send this\n"},
        {307, &MPPCPregame::HandleKickPlayer,
         "MPPCPregame::HandleKickPlayer - Only server should send this\n"},
        {310, &MPPCPregame::HandleActivateVoteToKickPlayer,
         "MPPCPregame::HandleActivateVoteToKickPlayer - Only server should send this\n"},
        {311, &MPPCPregame::HandleDeactivateVoteToKickPlayer,
         "MPPCPregame::HandleDeactivateVoteToKickPlayer - Only server should send this\n"},
    };
    Show();
    Info().mServerAccessHolder = 2;
    const bool access = Enabled(u"EDIT_SERVER");
    const uint32_t kickLabel = Label(u"REQUEST_KICK");
    const bool kick = Enabled(u"REQUEST_KICK");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TsLogCapture log;
        mMessages.Clear();
        Answer(c.handler, c.id, 3, {kLocal});
        EXPECT_EQ(log.Text(), c.line);
        EXPECT_EQ(Posted(), "");
        EXPECT_EQ(Enabled(u"EDIT_SERVER"), access);
        EXPECT_EQ(Label(u"REQUEST_KICK"), kickLabel);
        EXPECT_EQ(Enabled(u"REQUEST_KICK"), kick);
        EXPECT_TRUE(Shown());
    }
}

// Without a vote "REQUEST_KICK" opens the kick list of the other players; a row chosen is kicked
// by name, a row past the names sends nothing, and the cancel closes the list.
TEST_F(PregameAccessTest, TheKickListKicksThePlayerOfTheChosenRow) {
    Show();
    mMessages.Clear();
    Activate(Button(u"REQUEST_KICK"));
    ASSERT_TRUE(mRoot.IsScreenOpen(u"DIALOG_SECURITY"));
    auto* dialog = dynamic_cast<UIDialogBox*>(Dialog(u"DIALOG_SECURITY"));
    auto* list = dynamic_cast<UISelector*>(dialog->FindChild(u"KICK_LIST"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3) << "the server's own slot left out";
    EXPECT_EQ(TsText(list->GetItem(0).ToKvString()), "Cli");
    EXPECT_FALSE(dialog->FindChild(u"DONTKICK")->HasState(KvComponent::kEnabled));
    EXPECT_TRUE(dialog->IsKeptOpen());
    EXPECT_EQ(dialog->GetOpener(), mScreen);

    Activate(list->FindChild(u"KICK_2"));
    EXPECT_EQ(list->mCursor, 2);
    mMessages.Clear();
    Activate(dialog->FindChild(u"KICK"));
    ASSERT_EQ(mMessages.Count(298), 1u) << Posted();
    EXPECT_STREQ(mMessages.Find(298)->Param(0)->GetStr(), "Bob");
    EXPECT_EQ(mMessages.Find(298)->recipients, KvSlotBit(0));
    EXPECT_FALSE(mRoot.IsScreenOpen(u"DIALOG_SECURITY"));

    Activate(Button(u"REQUEST_KICK"));
    list->mCursor = 3;
    TsLogCapture log;
    mMessages.Clear();
    Activate(dialog->FindChild(u"KICK"));
    EXPECT_EQ(mMessages.Count(298), 0u);
    EXPECT_EQ(log.Text(), "MPPCPregame::ProcessMessage - KICK on row 3 of 3 names, nothing sent\n");
    Activate(Button(u"REQUEST_KICK"));
    ASSERT_TRUE(mRoot.IsScreenOpen(u"DIALOG_SECURITY"));
    Activate(dialog->FindChild(u"CANCELKICK"));
    EXPECT_FALSE(mRoot.IsScreenOpen(u"DIALOG_SECURITY"));
}

// While a launch runs without a vote nobody calls one; during a vote a player who may vote is
// asked once and votes once; the vote's end enables the button again; a kick of another player
// leaves this screen alone, a kick of this one closes its question and says why.
TEST_F(PregameAccessTest, AVoteIsCastOnceAndAKickOfThisPlayerSaysSo) {
    Show();
    EXPECT_TRUE(Enabled(u"REQUEST_KICK"));
    EXPECT_EQ(Label(u"REQUEST_KICK"), MPPCPregame::kKickLabel);
    KvGameMessage* launch = KvGameMessage::Create(kMsgID_StartCountdown);
    launch->AddBool(true);
    launch->SetSender(0);
    mScreen->HandleLaunchState(launch);
    launch->RemoveRef();
    EXPECT_FALSE(Enabled(u"REQUEST_KICK"));
    EXPECT_FALSE(mScreen->CanRequestKick());
    mMessages.Clear();
    Activate(Button(u"REQUEST_KICK"));
    EXPECT_FALSE(mRoot.IsScreenOpen(u"DIALOG_SECURITY"));

    // Ann's vote, announced: this player may vote and has not.
    Info().mVoteKickActive = true;
    Info().mVoteKickTarget = 2;
    mLobby.mOwn->mEligible = true;
    Answer(&MPPCPregame::HandleActivateVoteToKickPlayer, 310, 0, {2});
    EXPECT_EQ(Label(u"REQUEST_KICK"), MPPCPregame::kVoteRunningLabel);
    mScreen->RefreshAll();
    EXPECT_TRUE(Enabled(u"REQUEST_KICK")) << "a launch does not keep a voter from voting";
    Activate(Button(u"REQUEST_KICK"));
    ASSERT_TRUE(mRoot.IsScreenOpen(u"DIALOG_YESNO_LCD"));
    EXPECT_EQ(DialogLine(u"DIALOG_YESNO_LCD"), Entry(488) + "Ann?");
    mMessages.Clear();
    Activate(Dialog(u"DIALOG_YESNO_LCD")->FindChild(u"YES"));
    ASSERT_EQ(mMessages.Count(313), 1u);
    const TsRecordedMessage& vote = *mMessages.Find(313);
    EXPECT_EQ(vote.Param(0)->GetChar(), kLocal);
    EXPECT_EQ(vote.Param(1)->GetInt(), 0) << "YES kicks";
    EXPECT_EQ(vote.recipients, KvSlotBit(0));
    EXPECT_FALSE(Enabled(u"REQUEST_KICK"));
    mRoot.CloseScreenA("DIALOG_YESNO_LCD");
    mMessages.Clear();
    Activate(Button(u"REQUEST_KICK"));
    Activate(Dialog(u"DIALOG_YESNO_LCD")->FindChild(u"NO"));
    EXPECT_EQ(Posted(), "") << "a voter votes once";

    // The vote ends.
    Info().mVoteKickActive = false;
    Answer(&MPPCPregame::HandleDeactivateVoteToKickPlayer, 311, 0);
    EXPECT_EQ(Label(u"REQUEST_KICK"), MPPCPregame::kKickLabel);
    EXPECT_FALSE(Enabled(u"REQUEST_KICK")) << "the launch still runs";

    // Bob is kicked: nothing here. This player is: the open question goes, the reason shows.
    Info().mVoteKickActive = true;
    mLobby.mOwn->mVote = MPPCPregame::kNoVote;
    Activate(Button(u"REQUEST_KICK"));
    ASSERT_TRUE(mRoot.IsScreenOpen(u"DIALOG_YESNO_LCD"));
    mMessages.Clear();
    Answer(&MPPCPregame::HandleKickPlayer, 307, 0, {3});
    EXPECT_EQ(Posted(), "");
    EXPECT_EQ(mScreen->GetDialogState(), MPPCPregame::kDialogKickVote);
    Answer(&MPPCPregame::HandleKickPlayer, 307, 0, {kLocal});
    EXPECT_FALSE(mRoot.IsScreenOpen(u"DIALOG_YESNO_LCD"));
    EXPECT_EQ(mScreen->GetDialogState(), MPPCPregame::kDialogNone);
    ASSERT_TRUE(mRoot.IsScreenOpen(u"DIALOG_INFO_LCD"));
    EXPECT_EQ(DialogLine(u"DIALOG_INFO_LCD"), "Valley" + Entry(496));

    // The server ends the connection next, and the way back to the multiplayer menu closes every
    // screen: the reason is asked for once, to be shown again over the menu. Once the player has
    // read it, it is not.
    mRoot.CloseAllScreens();
    mScreen->Hide();
    EXPECT_TRUE(mScreen->TakeKickNotice());
    EXPECT_FALSE(mScreen->TakeKickNotice());
    Show();
    Answer(&MPPCPregame::HandleKickPlayer, 307, 0, {kLocal});
    Activate(Dialog(u"DIALOG_INFO_LCD")->FindChild(u"OK"));
    EXPECT_FALSE(mScreen->TakeKickNotice());
    Answer(&MPPCPregame::HandleKickPlayer, 307, 0, {kLocal});
    Show();
    EXPECT_FALSE(mScreen->TakeKickNotice()) << "shown again: a new game";
}

} // namespace
