#include "ui/screens/console_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "testsupport/ui/framed_menu_test_fixture.h"
#include "ui/controls/text_field.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

int gConsoleTestRuns = 0;

// Prints its first argument back, so that a command's output can be read off the lines.
uint8_t ConsoleTestEcho(KvConsoleVariable*, int32_t argc, const char** argv) {
    ++gConsoleTestRuns;
    if (KvConsole* console = KvConsole::Get()) {
        console->Print("%s\n", argc > 1 ? argv[1] : "");
    }
    return 1;
}

KvConsoleCommand sConsoleTestEcho("tsecho", ConsoleTestEcho, 0, false);

class UIConsoleTest : public FramedMenuTest {
protected:
    void SetUp() override {
        FramedMenuTest::SetUp();
        // A console of this test's own, its output empty, knowing every command.
        KvConsole::Destroy();
        KvConsole::Create();
        std::unique_ptr<KvComponent> console = UIComponentFactory(UIConsole::kUIType);
        console->SetStateWord(0x92);
        console->SetName(KvWString("CONSOLE"));
        console->SetSize(640, UIConsole::kHeight);
        auto& strip = static_cast<KvContainer&>(*console);
        for (int32_t i = 0; i < UIConsole::kOutputLines; ++i) {
            strip.AddChild(
                TsUIComponent(kUIType_TextBox, ("LINE" + std::to_string(i)).c_str(), 0, 16 * i, 600, 14));
        }
        strip.AddChild(TsUIComponent(kUIType_TextField, "EDIT", 0, 90, 4000, 14));
        std::unique_ptr<KvComponent> help = TsUIComponent(kUIType_Container, "COMMANDHELP", 0x12u);
        for (int32_t i = 0; i < UIConsole::kHelpLines; ++i) {
            help->AddChild(
                TsUIComponent(kUIType_TextBox, ("HELP" + std::to_string(i)).c_str(), 0, 0, 300, 14));
        }
        strip.AddChild(std::move(help));
        mConsole = &AddScreen<UIConsole>(std::move(console));
        KvConsole::Get()->BuildMaps();
        UIConsole::SetHelpOn(false);
        ASSERT_EQ(mRoot.Initialize(), 0);
        mRoot.CreateGraphics();
        ASSERT_EQ(mUI.RegisterHandlers(), 0);
        gConsoleTestRuns = 0;
        Open("CONSOLE");
    }
    void TearDown() override {
        UIConsole::SetHelpOn(false);
        FramedMenuTest::TearDown();
    }
    void Key(int32_t key) {
        KvGameMessage* up = KvGameMessage::Create(kMsgID_KeyUp);
        up->AddLong(key);
        up->AddBool(true);
        TsDeliver(*mConsole, up);
    }
    void Type(const std::string& text) {
        for (const char c : text) {
            KvGameMessage* typed = KvGameMessage::Create(kMsgID_Char);
            typed->AddLong(static_cast<unsigned char>(c));
            typed->AddBool(true);
            TsDeliver(*mConsole, typed);
        }
    }
    void Enter(const std::string& line) {
        Type(line);
        Key(13);
    }
    std::string Edit() const { return Text(mConsole->FindChildA("EDIT")); }
    // "LINE0" to "LINE4", top first.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < UIConsole::kOutputLines; ++i) {
            lines.push_back(Text(mConsole->FindChildA(("LINE" + std::to_string(i)).c_str())));
        }
        return lines;
    }
    size_t Posted(uint16_t id) const { return mMessages.Count(id); }

    OruUIMgr mUI;
    UIConsole* mConsole = nullptr;
};

// Enter hands the line to the console once, empties the command line and shows the output it
// made at the foot; a slot without a console line shows nothing, not a bare prompt.
TEST_F(UIConsoleTest, EnterRunsTheLineOnceAndShowsItsOutputAtTheFoot) {
    EXPECT_TRUE(static_cast<UITextField*>(mConsole->FindChildA("EDIT"))->IsEditing()) << "typing at once";
    Enter("tsecho hello");
    EXPECT_EQ(Edit(), "");
    EXPECT_EQ(Posted(kMsgID_ConsoleText), 1u);
    EXPECT_EQ(std::string(KvWString::KvWStringUnits(mMessages.Find(kMsgID_ConsoleText)->Param(0)->GetUIStr())
                              .ToKvString()
                              .Chars()),
              "tsecho hello");
    EXPECT_EQ(gConsoleTestRuns, 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"", "", "", "", "> hello"}));
    Enter("tsecho again");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"", "", "", "> hello", "> again"}));

    mMessages.Clear();
    Key(13);
    EXPECT_EQ(Posted(kMsgID_ConsoleText), 0u) << "an empty line is nothing";
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"CONSOLE"});
}

// Page Up goes back five lines at a time and stops with the oldest line at the top; Page Down
// comes back to the newest.
TEST_F(UIConsoleTest, PageUpAndDownScrollByFiveAndStopAtEitherEnd) {
    for (int32_t i = 0; i < 12; ++i) {
        KvConsole::Get()->Print("line %d", static_cast<int>(i));
    }
    const auto window = [](int32_t newest) {
        std::vector<std::string> lines;
        for (int32_t i = newest - 4; i <= newest; ++i) {
            lines.push_back("> line " + std::to_string(i));
        }
        return lines;
    };
    const struct {
        int32_t key;
        std::vector<std::string> lines;
    } steps[] = {{33, window(6)}, {33, window(4)},  {33, window(4)},
                 {34, window(9)}, {34, window(11)}, {34, window(11)}};
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(Lines(), step.lines) << "after key " << step.key;
    }
}

// The arrows call the commands back, newest first, and stop at either end; the 27th command
// starts the history afresh and says so.
TEST_F(UIConsoleTest, TheHistoryCallsCommandsBackAndTheTwentySeventhResetsIt) {
    for (const char* command : {"tsecho one", "tsecho two", "tsecho three"}) {
        Enter(command);
    }
    const struct {
        int32_t key;
        const char* shown;
    } steps[] = {{38, "tsecho three"}, {38, "tsecho two"},   {38, "tsecho one"}, {38, "tsecho one"},
                 {40, "tsecho two"},   {40, "tsecho three"}, {40, ""},           {40, ""}};
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(Edit(), step.shown);
    }
    Key(27);
    for (int32_t i = 3; i < 26; ++i) {
        Enter("tsecho " + std::to_string(i));
    }
    ASSERT_EQ(mConsole->GetHistory().size(), 26u);
    Enter("tsecho last");
    ASSERT_EQ(mConsole->GetHistory().size(), 1u);
    EXPECT_EQ(std::string(mConsole->GetHistory()[0].ToKvString().Chars()), "tsecho last");
    EXPECT_EQ(std::string(KvConsole::Get()->GetHistoryLine(1)), "Command History Reset");
    EXPECT_EQ(Lines().back(), "> last");
}

// Escape closes the console through the root's key and leaves the line unrun.
TEST_F(UIConsoleTest, EscapePostsTheConsoleKeyReleasedAndRunsNothing) {
    Type("tsecho never");
    mMessages.Clear();
    Key(27);
    EXPECT_EQ(Edit(), "");
    EXPECT_EQ(Posted(kMsgID_ConsoleText), 0u);
    EXPECT_EQ(gConsoleTestRuns, 0);
    const TsRecordedMessage* close = mMessages.Find(kMsgID_ToggleConsole);
    ASSERT_NE(close, nullptr);
    ASSERT_EQ(close->ParamCount(), 1);
    EXPECT_FALSE(close->Param(0)->GetBool());
}

// "gXHelp", set at the console, shows the panel of the first commands on the next frame, the
// strip 200 pixels taller; cleared, the panel goes and the strip is 120 high again.
TEST_F(UIConsoleTest, TheHelpVariableShowsAndHidesThePanelOnTheNextFrame) {
    KvComponent* panel = mConsole->FindChildA("COMMANDHELP");
    Enter("gXHelp true");
    EXPECT_TRUE(UIConsole::IsHelpOn());
    EXPECT_FALSE(panel->HasState(KvComponent::kVisible)) << "not before the frame";
    mConsole->Draw();
    EXPECT_TRUE(panel->HasState(KvComponent::kVisible));
    EXPECT_EQ(mConsole->GetHeight(), UIConsole::kHeight + 200);
    const KvContainer& lines = *panel->AsContainer();
    for (int32_t i = 0; i < UIConsole::kHelpLines && i < KvConsole::GetCommandCount(); ++i) {
        EXPECT_EQ(Text(lines.GetChild(i)), KvConsole::GetCommandName(i)) << i;
    }
    Enter("gXHelp false");
    mConsole->Draw();
    EXPECT_FALSE(panel->HasState(KvComponent::kVisible));
    EXPECT_EQ(mConsole->GetHeight(), 120);
}

// In a multiplayer game the line still goes to the interface, which runs none of it.
TEST_F(UIConsoleTest, InAMultiplayerGameTheLineIsPostedButNotRun) {
    const struct {
        bool multiplayer;
        int runs;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        mMenuState.mMultiplayer = c.multiplayer;
        gConsoleTestRuns = 0;
        mMessages.Clear();
        Enter("tsecho x");
        EXPECT_EQ(Posted(kMsgID_ConsoleText), 1u) << c.multiplayer;
        EXPECT_EQ(gConsoleTestRuns, c.runs) << c.multiplayer;
    }
}

} // namespace
