#include "ui/screens/options_multiplayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/foundation/text.h"
#include "testsupport/ui/options_test_fixture.h"
#include "ui/framework/component_factory.h"

namespace {

class OptionsMultiplayerTest : public ::testing::Test {
protected:
    void OpenOnMultiplayer() {
        mWorld.OpenFromMain();
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_MULTIPLAYER"}));
    }
    std::string Shown(const char16_t* name) const { return mWorld.Text({u"MULTIPLAYER", name}); }
    std::string Address() const { return mWorld.Text({u"MULTIPLAYER", u"RESTART_BOX", u"NICTEXT"}); }

    OptionsWorld mWorld;
    OptTestSound mSound;
};

// The port takes four characters as typed; what is no number commits as port 0. A name typed
// longer than fifteen characters is kept to its first fifteen.
TEST_F(OptionsMultiplayerTest, ThePortAndTheNameKeepToTheirLengths) {
    ASSERT_NO_FATAL_FAILURE(OpenOnMultiplayer());
    EXPECT_EQ(mWorld.Text({u"MULTIPLAYER", u"RESTART_BOX", u"PORT1"}), "2346");
    mWorld.Type({u"MULTIPLAYER", u"RESTART_BOX", u"PORT1"}, "");
    ASSERT_NO_FATAL_FAILURE(mWorld.TypeKeys({u"MULTIPLAYER", u"RESTART_BOX", u"PORT1"}, u"23456"));
    EXPECT_EQ(mWorld.Text({u"MULTIPLAYER", u"RESTART_BOX", u"PORT1"}), "2345");
    mWorld.Type({u"MULTIPLAYER", u"PLAYER_NAME"}, "");
    ASSERT_NO_FATAL_FAILURE(mWorld.TypeKeys({u"MULTIPLAYER", u"PLAYER_NAME"}, u"Sixteen_Letters!"));
    EXPECT_EQ(Shown(u"PLAYER_NAME"), "Sixteen_Letters");
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
    EXPECT_EQ(mWorld.Live().mJoinPort, 2345);
    EXPECT_STREQ(mWorld.Live().mPlayerName.Chars(), "Sixteen_Letters");

    // A typed unit whose 8-bit form would end the text early ("\u00eb") is kept as "?".
    const struct {
        const char* port;
        const char16_t* name;
        uint16_t joinPort;
        const char* kept;
    } cases[] = {
        {"ab12", u"Sixteen_Letters!", 0, "Sixteen_Letters"},
        {"99999", u"Zo\u00eb Hart", 9999, "Zo? Hart"},
        {"80", u"Cpl Vance", 80, "Cpl Vance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        ASSERT_NO_FATAL_FAILURE(OpenOnMultiplayer());
        mWorld.Type({u"MULTIPLAYER", u"RESTART_BOX", u"PORT1"}, c.port);
        UIScreen::SetControlText(mWorld.Find({u"MULTIPLAYER", u"PLAYER_NAME"}),
                                 KvWString::KvWStringUnits(c.name));
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
        EXPECT_EQ(mWorld.Live().mJoinPort, c.joinPort);
        EXPECT_STREQ(mWorld.Live().mPlayerName.Chars(), c.kept);
    }
}

// With one local address there is nothing to choose: the choice holds the string table's entry
// alone, which both buttons keep showing. With more, the buttons step round them all, the
// stored address is shown first, and the entry shown is what ACCEPT stores.
TEST_F(OptionsMultiplayerTest, TheAddressChoiceStepsRoundTheLocalAddressesWhenThereAreSeveral) {
    ASSERT_NO_FATAL_FAILURE(OpenOnMultiplayer());
    EXPECT_EQ(mWorld.mScreen->GetMultiplayerPage().GetAddressChoices().size(), 1u);
    for (const char16_t* button : {u"NICLEFT", u"NICRIGHT", u"NICRIGHT"}) {
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MULTIPLAYER", u"RESTART_BOX", button}));
        EXPECT_EQ(Address(), "Any address");
    }
    mWorld.mRoot.CloseAllScreens();

    mWorld.mNetwork.mAddresses = {KvString("10.0.0.5"), KvString("127.0.0.1"), KvString("192.168.1.20")};
    mWorld.Live().mPreferredIP = KvString("127.0.0.1");
    ASSERT_NO_FATAL_FAILURE(OpenOnMultiplayer());
    EXPECT_EQ(Address(), "127.0.0.1");
    const struct {
        const char16_t* button;
        const char* shown;
    } steps[] = {{u"NICRIGHT", "192.168.1.20"},
                 {u"NICRIGHT", "Any address"},
                 {u"NICRIGHT", "10.0.0.5"},
                 {u"NICLEFT", "Any address"},
                 {u"NICLEFT", "192.168.1.20"}};
    for (const auto& step : steps) {
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MULTIPLAYER", u"RESTART_BOX", step.button}));
        EXPECT_EQ(Address(), step.shown);
    }
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
    EXPECT_STREQ(mWorld.Live().mPreferredIP.Chars(), "192.168.1.20");

    // The first entry is stored as its text, which is no address: the next show comes back to it.
    ASSERT_NO_FATAL_FAILURE(OpenOnMultiplayer());
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MULTIPLAYER", u"RESTART_BOX", u"NICRIGHT"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
    EXPECT_STREQ(mWorld.Live().mPreferredIP.Chars(), "Any address");
    ASSERT_NO_FATAL_FAILURE(OpenOnMultiplayer());
    EXPECT_EQ(mWorld.mScreen->GetMultiplayerPage().GetAddressIndex(), 0);
    EXPECT_EQ(Address(), "Any address");
}

// A chat line is edited through the dialog, which opens with an empty entry; YES puts the typed
// line in place of the selected one, even an empty one, and the dialog's cancel changes nothing
// and leaves the options up. RESET empties every line and clears their team toggles.
TEST_F(OptionsMultiplayerTest, ChatLinesChangeThroughTheDialogAndResetEmptiesThem) {
    OruOptions& live = mWorld.Live();
    live.mChatMessages[0].mText = KvWString("Move up");
    live.mChatMessages[0].mTeam = 1;
    live.mChatMessages[3].mText = KvWString("Hold");
    live.mChatMessages[3].mTeam = 1;
    ASSERT_NO_FATAL_FAILURE(OpenOnMultiplayer());
    EXPECT_EQ(mWorld.Text({u"MULTIPLAYER", u"MULTIPLAYER_BOX", u"CHAT0"}), "Move up");
    EXPECT_TRUE(mWorld.On({u"MULTIPLAYER", u"MULTIPLAYER_BOX", u"TEAMCHAT3"}));
    EXPECT_EQ(mWorld.mScreen->GetMultiplayerPage().GetSelectedChat(),
              mWorld.Find({u"MULTIPLAYER", u"MULTIPLAYER_BOX", u"CHAT0"}))
        << "the first line is chosen on show";

    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MULTIPLAYER", u"MULTIPLAYER_BOX", u"CHAT3"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MULTIPLAYER", u"EDIT_CHAT"}));
    ASSERT_EQ(mWorld.OpenNames(), (std::vector<std::string>{"OPTIONS", "DIALOG_EDIT"}));
    KvContainer* dialog = mWorld.mRoot.FindChild(u"DIALOG_EDIT")->AsContainer();
    EXPECT_EQ(UIScreen::GetControlText(dialog->FindChild(u"TEXT1")).ToKvString(),
              KvString("Type the chat line:"));
    EXPECT_EQ(UIScreen::GetControlText(dialog->FindChild(u"EDIT")).Length(), 0) << "not the macro's text";
    UIScreen::SetControlText(dialog->FindChild(u"EDIT"), KvWString("Hold & <wait>"));
    dialog->ClickChild(dialog->FindChild(u"YES"));
    EXPECT_EQ(mWorld.OpenNames(), std::vector<std::string>{"OPTIONS"});
    EXPECT_EQ(mWorld.Text({u"MULTIPLAYER", u"MULTIPLAYER_BOX", u"CHAT3"}), "Hold & <wait>");

    // A layout may call the dialog's cancel CANCEL, as the screen calls its own.
    std::unique_ptr<KvComponent> cancel = UIComponentFactory(kUIType_TextButton);
    cancel->SetStateWord(KvComponent::kDefaultState);
    cancel->SetName(KvWString("CANCEL"));
    dialog->AddChild(std::move(cancel));
    for (const char16_t* answer : {u"NO", u"CANCEL"}) {
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MULTIPLAYER", u"EDIT_CHAT"}));
        UIScreen::SetControlText(dialog->FindChild(u"EDIT"), KvWString("never"));
        dialog->ClickChild(dialog->FindChild(answer));
        EXPECT_EQ(mWorld.OpenNames(), std::vector<std::string>{"OPTIONS"});
        EXPECT_EQ(mWorld.Text({u"MULTIPLAYER", u"MULTIPLAYER_BOX", u"CHAT3"}), "Hold & <wait>");
        EXPECT_NE(mWorld.mScreen->GetEditOptions(), nullptr) << "the options' edits are kept";
    }

    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MULTIPLAYER", u"MULTIPLAYER_BOX", u"CHAT0"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MULTIPLAYER", u"EDIT_CHAT"}));
    dialog->ClickChild(dialog->FindChild(u"YES"));
    EXPECT_EQ(mWorld.Text({u"MULTIPLAYER", u"MULTIPLAYER_BOX", u"CHAT0"}), "") << "an empty entry too";
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MULTIPLAYER", u"MULTIPLAYER_BOX", u"TEAMCHAT0"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
    EXPECT_EQ(TsText(live.mChatMessages[3].mText.ToKvString()), "Hold & <wait>");
    EXPECT_EQ(live.mChatMessages[3].mTeam, 1);
    EXPECT_EQ(TsText(live.mChatMessages[0].mText.ToKvString()), "");
    EXPECT_EQ(live.mChatMessages[0].mTeam, 0);

    ASSERT_NO_FATAL_FAILURE(OpenOnMultiplayer());
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"RESET"}));
    for (int32_t i = 0; i < UIOptionsMultiplayer::kChatMacros; ++i) {
        const std::string line = "CHAT" + std::to_string(i);
        const std::string team = "TEAMCHAT" + std::to_string(i);
        EXPECT_EQ(mWorld.Text({u"MULTIPLAYER", u"MULTIPLAYER_BOX", KvWString(line.c_str()).Units()}), "")
            << i;
        EXPECT_FALSE(mWorld.On({u"MULTIPLAYER", u"MULTIPLAYER_BOX", KvWString(team.c_str()).Units()})) << i;
    }
}

// What the player types is bounded and written escaped: "<" and "&" read back as they were.
TEST_F(OptionsMultiplayerTest, TypedTextsReadBackFromTheFileAsTyped) {
    ASSERT_NO_FATAL_FAILURE(OpenOnMultiplayer());
    mWorld.Type({u"MULTIPLAYER", u"PLAYER_NAME"}, "A&B <C>");
    mWorld.Type({u"MULTIPLAYER", u"SERVER_NAME"}, "Fish & <Chips> \"Night\" raid, the long one");
    mWorld.Type({u"MULTIPLAYER", u"MOTD"}, std::string(130, '<'));
    UIScreen::SetControlText(mWorld.Find({u"MULTIPLAYER", u"MULTIPLAYER_BOX", u"CHAT1"}), KvWString("a<b&c"));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));

    OruOptions read(KvMachineClass{});
    read.SetDirectories(&mWorld.mState.mDirectories);
    ASSERT_TRUE(read.Load()) << mWorld.mLog.Text();
    EXPECT_STREQ(read.mPlayerName.Chars(), "A&B <C>");
    EXPECT_STREQ(read.mMPGameName.Chars(), "Fish & <Chips> \"Nigh") << "twenty characters";
    EXPECT_EQ(std::string(read.mMOTD.Chars()), std::string(100, '<'));
    EXPECT_EQ(TsText(read.mChatMessages[1].mText.ToKvString()), "a<b&c");
}

// A hosting machine tells its players about a changed password by 231 with the game name, the
// message and the remote access, never the password itself, which no log line shows either.
TEST_F(OptionsMultiplayerTest, AChangedPasswordAloneSendsTheGameInformationWithoutIt) {
    mWorld.mState.mWord = kOptHostingWord;
    mWorld.Live().mRemoteServerAccess = 1;
    mWorld.Live().mMPGameName = KvString("Ridge");
    mWorld.Live().mMOTD = KvString("No camping");
    ASSERT_NO_FATAL_FAILURE(OpenOnMultiplayer());
    mWorld.Type({u"MULTIPLAYER", u"REMOTE_PWRD"}, "kestrel-77");
    mWorld.mMessages.Clear();
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
    const auto infos = mWorld.mMessages.WithId(kMsgID_ServerSettings);
    ASSERT_EQ(infos.size(), 1u);
    const TsRecordedMessage& info = *infos[0];
    ASSERT_EQ(info.ParamCount(), 4);
    EXPECT_EQ(info.Param(0)->GetUInt(), 11u);
    EXPECT_STREQ(info.Param(1)->GetStr(), "Ridge");
    EXPECT_STREQ(info.Param(2)->GetStr(), "No camping");
    EXPECT_TRUE(info.Param(3)->GetBool());
    EXPECT_EQ(mWorld.mMessages.Count(315), 0u) << "the name did not change";
    EXPECT_STREQ(mWorld.Live().mRemoteServerPasswd.Chars(), "kestrel-77");
    EXPECT_FALSE(mWorld.mLog.Contains("kestrel")) << mWorld.mLog.Text();

    // The same password again is no change.
    ASSERT_NO_FATAL_FAILURE(OpenOnMultiplayer());
    mWorld.mMessages.Clear();
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
    EXPECT_EQ(mWorld.mMessages.Count(kMsgID_ServerSettings), 0u);
}

} // namespace
