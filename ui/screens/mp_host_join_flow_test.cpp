#include "ui/screens/mp_host_join.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/ui/mp_menu_test_fixture.h"
#include "ui/controls/text_field.h"

namespace {

enum class Flow { kPick, kBook, kType, kJoin, kFrame, kRunTo, kRefuse, kState, kCancel, kRetry, kNo, kShow };

struct FlowStep {
    Flow mStep;
    double mValue = 0.0;
    const char* mText = nullptr;
};

class MpJoinFlowTest : public MpMenuTest {
protected:
    void Run(const FlowStep& step) {
        switch (step.mStep) {
        case Flow::kPick:
            AddAnsweredServer("127.0.0.5", 2400, "Hill");
            mMenu->RefreshTable();
            Click(u"SERVERS0");
            break;
        case Flow::kBook:
            Click(u"INDICATOR1");
            break;
        case Flow::kType:
            Type(Find(u"IP"), step.mText);
            break;
        case Flow::kJoin:
            Type(Find(u"JOINPWRD"), "hush-hush");
            Click(u"JOINGAME");
            break;
        case Flow::kFrame:
            mMessages.DrainFrameQueue();
            break;
        case Flow::kRunTo:
            RunTo(step.mValue);
            break;
        case Flow::kRefuse:
            mNetwork.Refuse(static_cast<uint16_t>(static_cast<int32_t>(step.mValue)));
            break;
        case Flow::kState:
            mState.ChangeState(static_cast<uint32_t>(step.mValue));
            break;
        case Flow::kCancel:
            ClickInDialog(u"DIALOG_CONNECT", u"CANCEL");
            break;
        case Flow::kRetry:
            Type(Dialog(u"DIALOG_EDIT")->FindChild(u"EDIT"), step.mText);
            ClickInDialog(u"DIALOG_EDIT", u"YES");
            break;
        case Flow::kNo:
            ClickInDialog(u"DIALOG_EDIT", u"NO");
            break;
        case Flow::kShow:
            mRoot.CloseAllScreens();
            TsPostOpenScreen("MULTI_SETUP");
            break;
        }
    }
};

constexpr const char* kJoinWord = "37=0303102A";
constexpr const char* kStopWords = "37=03010F2A, 125, 88";

std::string Joined(const std::string& rest = "") {
    return std::string(kJoinWord) + ", open DIALOG_CONNECT" + (rest.empty() ? "" : ", " + rest);
}

// A refused join, as the poll 2 seconds into the attempt finds it: the wait ends, then the reason
// is given in words.
std::string Refused(const char* dialog) {
    return Joined(std::string(kStopWords) + ", close DIALOG_CONNECT, open " + dialog);
}

// Every way a join attempt goes, on the fake clock: what the menu asks of the game (the state
// words keep the word's top and bottom bytes), which dialog it leaves up with which line, and
// whether it still waits.
TEST_F(MpJoinFlowTest, EachWayAJoinEndsGivesItsWordsAndDialog) {
    using F = Flow;
    const FlowStep pickAndJoin[] = {{F::kPick}, {F::kJoin}};
    const auto refusedWith = [&](int32_t code) {
        return std::vector<FlowStep>{
            pickAndJoin[0], pickAndJoin[1], {F::kRefuse, static_cast<double>(code)}, {F::kRunTo, 2.0}};
    };
    const struct {
        const char* mName;
        std::vector<FlowStep> mSteps;
        std::string mTrace;
        std::string mOpen;
        std::string mLine;
        bool mConnecting;
    } cases[] = {
        {"no row picked in the LAN list", {{F::kJoin}}, "", "MULTI_SETUP", "", false},
        {"the typed text in the address book",
         {{F::kBook}, {F::kType, 0, "10.0.0.9:2500"}, {F::kJoin}, {F::kFrame}},
         Joined(),
         "MULTI_SETUP DIALOG_CONNECT",
         "Connecting to the server...",
         true},
        {"a row of the LAN list",
         {pickAndJoin[0], pickAndJoin[1]},
         Joined(),
         "MULTI_SETUP DIALOG_CONNECT",
         "Connecting to the server...",
         true},
        {"a refusal waits for the poll",
         {pickAndJoin[0], pickAndJoin[1], {F::kRefuse, 12}, {F::kRunTo, 1.9}},
         Joined(),
         "MULTI_SETUP DIALOG_CONNECT",
         "Connecting to the server...",
         true},
        {"code 0", refusedWith(0), Refused("DIALOG_INFO"), "MULTI_SETUP DIALOG_INFO",
         "Could not join: the server turned this player away.", false},
        {"code 2", refusedWith(2), Refused("DIALOG_INFO"), "MULTI_SETUP DIALOG_INFO",
         "Could not join: the server runs another version.", false},
        {"code 3", refusedWith(3), Refused("DIALOG_INFO"), "MULTI_SETUP DIALOG_INFO",
         "Could not join: the server runs another version.", false},
        {"code 4", refusedWith(4), Refused("DIALOG_EDIT"), "MULTI_SETUP DIALOG_EDIT",
         "The server asks for a password.", false},
        {"code 6", refusedWith(6), Refused("DIALOG_INFO"), "MULTI_SETUP DIALOG_INFO",
         "Could not join: the server takes no new players.", false},
        {"code 8", refusedWith(8), Refused("DIALOG_INFO"), "MULTI_SETUP DIALOG_INFO",
         "Could not join: the server does not let this machine in.", false},
        {"code 12", refusedWith(12), Refused("DIALOG_INFO"), "MULTI_SETUP DIALOG_INFO",
         "Could not join: the server is full.", false},
        {"code 1", refusedWith(1), Refused("DIALOG_INFO"), "MULTI_SETUP DIALOG_INFO",
         "Could not join: the connection failed.", false},
        {"code 13", refusedWith(13), Refused("DIALOG_INFO"), "MULTI_SETUP DIALOG_INFO",
         "Could not join: the connection failed.", false},
        {"a negative code", refusedWith(-2), Refused("DIALOG_INFO"), "MULTI_SETUP DIALOG_INFO",
         "Could not join: the connection failed.", false},
        {"no answer in 179.9 s",
         {pickAndJoin[0], pickAndJoin[1], {F::kRunTo, 179.9}},
         Joined(),
         "MULTI_SETUP DIALOG_CONNECT",
         "Connecting to the server...",
         true},
        {"no answer in 180.0 s",
         {pickAndJoin[0], pickAndJoin[1], {F::kRunTo, 180.0}},
         Joined(std::string("close DIALOG_CONNECT, ") + kStopWords + ", open DIALOG_INFO"),
         "MULTI_SETUP DIALOG_INFO",
         "The server did not answer.",
         false},
        {"CANCEL stops at once",
         {pickAndJoin[0], pickAndJoin[1], {F::kCancel}},
         Joined(std::string("close DIALOG_CONNECT, ") + kStopWords + ", close DIALOG_CONNECT"),
         "MULTI_SETUP",
         "",
         false},
        {"the password asked again is tried on the same server",
         {pickAndJoin[0], pickAndJoin[1], {F::kRefuse, 4}, {F::kRunTo, 2.0}, {F::kRetry, 0, "open-sesame"}},
         Refused("DIALOG_EDIT") + ", " + Joined("close DIALOG_EDIT"),
         "MULTI_SETUP DIALOG_CONNECT",
         "Connecting to the server...",
         true},
        {"NO to the password ends it",
         {pickAndJoin[0], pickAndJoin[1], {F::kRefuse, 4}, {F::kRunTo, 2.0}, {F::kNo}},
         Refused("DIALOG_EDIT") + ", close DIALOG_EDIT",
         "MULTI_SETUP",
         "",
         false},
        {"an old result is cleared on a show outside the client's phase",
         {{F::kRefuse, 6}, {F::kShow}},
         "open MULTI_SETUP",
         "MULTI_SETUP",
         "",
         false},
        {"a result is reported on a show in the client's phase",
         {{F::kState, 0x0303102A}, {F::kRefuse, 6}, {F::kShow}},
         "open MULTI_SETUP, open DIALOG_INFO",
         "MULTI_SETUP DIALOG_INFO",
         "Could not join: the server takes no new players.",
         false},
        // The game goes back to the menus by itself when the server turns the player away, and
        // takes the shell's state before the menu shows again.
        {"the refusal of the menu's own attempt is reported when the game reopens it",
         {pickAndJoin[0], pickAndJoin[1], {F::kRefuse, 4}, {F::kState, kShellState}, {F::kShow}},
         Joined("open MULTI_SETUP, open DIALOG_EDIT"),
         "MULTI_SETUP DIALOG_EDIT",
         "The server asks for a password.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        mNetwork.ClearDisconnectReason();
        mState.ChangeState(kShellState);
        mInfo.ClearHostList(false);
        // Each case's clock starts at 0 afresh: the menu's times are read from here.
        mClock.Initialize();
        Show();
        // The list's mode stays from one show to the next.
        Click(u"INDICATOR0");
        mMessages.Clear();
        for (const FlowStep& step : c.mSteps) {
            Run(step);
        }
        EXPECT_EQ(Trace(), c.mTrace);
        EXPECT_EQ(OpenScreens(), c.mOpen);
        const std::string open = OpenScreens();
        const char16_t* top = open.find("DIALOG_EDIT") != std::string::npos      ? u"DIALOG_EDIT"
                              : open.find("DIALOG_INFO") != std::string::npos    ? u"DIALOG_INFO"
                              : open.find("DIALOG_CONNECT") != std::string::npos ? u"DIALOG_CONNECT"
                                                                                 : nullptr;
        EXPECT_EQ(top ? DialogLine(top) : "", c.mLine);
        EXPECT_EQ(mMenu->IsConnecting(), c.mConnecting);
        if (!c.mConnecting) {
            EXPECT_FALSE(mNetwork.HasDisconnectReason()) << "a result is used once";
        }
        const bool asked = c.mOpen.find("DIALOG_EDIT") != std::string::npos;
        EXPECT_EQ(mMenu->GetDialogState(),
                  asked ? MPPCHostJoinMenu::kDialogPassword : MPPCHostJoinMenu::kDialogNone);
        if (asked) {
            ClickInDialog(u"DIALOG_EDIT", u"NO");
        }
        mRoot.CloseAllScreens();
    }
    EXPECT_FALSE(mLog.Contains("hush-hush")) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("open-sesame")) << mLog.Text();
}

// The password asked again goes to the server the refusal came from, not to whatever the list
// holds by then, and its box is emptied for the next time.
TEST_F(MpJoinFlowTest, TheRetriedPasswordGoesToTheSameServer) {
    AddAnsweredServer("127.0.0.5", 2400, "Hill");
    mMenu->RefreshTable();
    Click(u"SERVERS0");
    Type(Find(u"JOINPWRD"), "wrong");
    Click(u"JOINGAME");
    EXPECT_EQ(JoinPassword(), "wrong");
    mNetwork.Refuse(4);
    RunTo(2.0);
    ASSERT_EQ(OpenScreens(), "MULTI_SETUP DIALOG_EDIT");
    auto* edit = dynamic_cast<UITextField*>(Dialog(u"DIALOG_EDIT")->FindChild(u"EDIT"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetMaxLength(), MPPCHostJoinMenu::kPasswordLength);
    EXPECT_TRUE(edit->IsEditing()) << "typing goes to the password at once";
    AddAnsweredServer("127.0.0.6", 2500, "Ford");
    Type(edit, "right");
    ClickInDialog(u"DIALOG_EDIT", u"YES");
    EXPECT_EQ(LastHost(), "127.0.0.5:2400");
    EXPECT_EQ(JoinPassword(), "right");
    EXPECT_EQ(TextOf(edit), "");
    EXPECT_TRUE(mMenu->IsConnecting());
    EXPECT_FALSE(mLog.Contains("right")) << mLog.Text();
}

} // namespace

namespace {

// A program that writes back how it was started: its own path, its folder and its arguments one a
// line in brackets; the answer appears whole, by a rename.
std::string LobbyEchoScript(const std::string& answer) {
    return "#!/bin/sh\n"
           "{ echo \"$0\"; pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" +
           answer + ".part' && mv '" + answer + ".part' '" + answer + "'\n";
}

class MpLobbyClientTest : public MpMenuTest {
protected:
    void SetUp() override {
        MpMenuTest::SetUp();
        mPrograms.Write("lobby bin/LobbyLink.exe", LobbyEchoScript(mPrograms.File("answer.txt")));
        ASSERT_EQ(chmod(mPrograms.File("lobby bin/LobbyLink.exe").c_str(), 0700), 0);
        mFolder.Write("mrvcom/LobbyLinkFull.exe", LobbyEchoScript(mPrograms.File("answer.txt")));
        ASSERT_EQ(chmod(mFolder.File("mrvcom/LobbyLinkFull.exe").c_str(), 0700), 0);
    }
    // The game folder's settings as the lobby client's install leaves them; the menu looks at
    // them each time its graphics are made.
    void Settings(const std::string& text) {
        mFolder.Write("settings.ini", text);
        mMenu->CheckLobbyClient();
    }
    // The started program runs on its own: its answer is waited for, a bounded number of times.
    std::string Answer() const {
        for (int tries = 0; tries < 1000; ++tries) {
            if (std::filesystem::exists(mPrograms.File("answer.txt"))) {
                return mPrograms.Read("answer.txt");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "<no answer>";
    }
    std::string Real(const std::string& path) const { return std::filesystem::canonical(path).string(); }

    TsTempDir mPrograms;
};

// With the lobby client's key, MRV starts the program its folder and name give, in that folder,
// with exactly its four arguments, and the game ends for it; a folder ending in '/' gets no second.
TEST_F(MpLobbyClientTest, TheKeysProgramStartsInItsFolderWithItsArgumentsAndTheGameEnds) {
    for (const char* slash : {"", "/"}) {
        SCOPED_TRACE(std::string("folder ending in '") + slash + "'");
        std::filesystem::remove(mPrograms.File("answer.txt"));
        mMessages.Clear();
        const std::string folder = mPrograms.File("lobby bin") + slash;
        Settings("[SOFTWARE\\Morvessa\\Lobby Link]\nDirectory=" + folder + "\nExe=LobbyLink.exe\n");
        ASSERT_TRUE(mMenu->IsLobbyClientPresent());
        Click(u"MRV");
        EXPECT_EQ(Answer(), mPrograms.File("lobby bin") + "/LobbyLink.exe\n" +
                                Real(mPrograms.File("lobby bin")) + "\n[-f]\n[-l]\n[+sg]\n[TSRN]\n");
        EXPECT_EQ(Trace(), "151");
        ASSERT_NE(mMessages.Find(kMsgID_QuitGame), nullptr);
        EXPECT_TRUE(mMessages.Find(kMsgID_QuitGame)->Param(0)->GetBool());
        EXPECT_EQ(OpenScreens(), "MULTI_SETUP") << "no question asked";
    }
}

// Without the key MRV asks whether to install the lobby client; YES starts the installer that
// comes in the game folder, there; NO starts nothing.
TEST_F(MpLobbyClientTest, WithoutTheKeyTheInstallerIsOfferedAndStartedFromTheGameFolder) {
    Settings("[Another Program]\nDirectory=/opt\n");
    EXPECT_FALSE(mMenu->IsLobbyClientPresent());
    Click(u"MRV");
    EXPECT_EQ(OpenScreens(), "MULTI_SETUP DIALOG_YESNO");
    EXPECT_EQ(DialogLine(u"DIALOG_YESNO"), "Install the online lobby now?");
    ClickInDialog(u"DIALOG_YESNO", u"NO");
    EXPECT_EQ(Trace(), "open DIALOG_YESNO, close DIALOG_YESNO");
    mMessages.Clear();
    Click(u"MRV");
    ClickInDialog(u"DIALOG_YESNO", u"YES");
    EXPECT_EQ(Answer(), mFolder.File("mrvcom/LobbyLinkFull.exe") + "\n" + Real(mFolder.Path()) + "\n");
    EXPECT_EQ(Trace(), "open DIALOG_YESNO, 151, close DIALOG_YESNO");
    EXPECT_EQ(mMenu->GetDialogState(), MPPCHostJoinMenu::kDialogNone);
}

// The sample's settings file is of the form the lobby client's install leaves, under the key the
// menu reads.
TEST_F(MpLobbyClientTest, TheSampleSettingsFileNamesTheLobbyClient) {
    std::ifstream in(std::string(TESS_SAMPLE_SHELL_DIR) + "/../../settings/lobby_link.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    Settings(text.str());
    EXPECT_TRUE(mMenu->IsLobbyClientPresent());
    EXPECT_EQ(mLog.Text(), "");
}

// What cannot start starts nothing and the game goes on: one log line says why, and no 151 goes.
TEST_F(MpLobbyClientTest, WhatCannotStartLogsOneLineAndTheGameGoesOn) {
    const std::string key = "[SOFTWARE\\Morvessa\\Lobby Link]\n";
    const struct {
        const char* mName;
        std::string mSettings;
        bool mPresent;
        std::string mLine;
    } cases[] = {
        {"no such program", key + "Directory=" + mPrograms.File("lobby bin") + "\nExe=Missing.exe\n", true,
         "MPPCHostJoinMenu::StartLobbyClient - there is no program " + mPrograms.File("lobby bin") +
             "/Missing.exe; nothing started"},
        {"no program named", key + "Directory=" + mPrograms.File("lobby bin") + "\n", true,
         "MPPCHostJoinMenu::StartLobbyClient - settings.ini names no folder and program of the lobby client; "
         "nothing started"},
        {"a folder past its room", key + "Directory=/" + std::string(300, 'd') + "\nExe=LobbyLink.exe\n",
         true,
         "MPPCHostJoinMenu::StartLobbyClient - settings.ini names no folder and program of the lobby client; "
         "nothing started"},
        {"a malformed file", key + "Directory " + mPrograms.File("lobby bin") + "\nExe=LobbyLink.exe\n",
         false,
         "MPPCHostJoinMenu::CheckLobbyClient - settings.ini line 2 is neither a section, a value nor a "
         "comment; it names no lobby client"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        mLog.Clear();
        mMessages.Clear();
        Settings(c.mSettings);
        EXPECT_EQ(mMenu->IsLobbyClientPresent(), c.mPresent);
        Click(u"MRV");
        if (!c.mPresent) {
            ClickInDialog(u"DIALOG_YESNO", u"NO");
        }
        EXPECT_EQ(mLog.Text(), c.mLine + "\n");
        EXPECT_EQ(mMessages.Find(kMsgID_QuitGame), nullptr);
        mRoot.CloseAllScreens();
        Show();
    }
    // The installer missing too: the same.
    std::filesystem::remove(mFolder.File("mrvcom/LobbyLinkFull.exe"));
    Settings("");
    mLog.Clear();
    Click(u"MRV");
    ClickInDialog(u"DIALOG_YESNO", u"YES");
    EXPECT_EQ(mLog.Text(), "MPPCHostJoinMenu::StartLobbyClientInstaller - there is no program " +
                               mFolder.File("mrvcom/LobbyLinkFull.exe") + "; nothing started\n");
    EXPECT_EQ(mMessages.Find(kMsgID_QuitGame), nullptr);
    EXPECT_FALSE(std::filesystem::exists(mPrograms.File("answer.txt")));
}

} // namespace
