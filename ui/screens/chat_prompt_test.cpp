#include "ui/screens/chat_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/ui/framed_menu_test_fixture.h"
#include "ui/controls/text_box.h"

namespace {

class UIChatPromptTest : public FramedMenuTest {
protected:
    void SetUp() override {
        FramedMenuTest::SetUp();
        std::unique_ptr<KvComponent> bar = TsUIComponent(UIChatPrompt::kUIType, "CHATBAR", 0x92u);
        bar->SetRelativePosition(10, 430);
        bar->SetSize(400, 24);
        bar->AddChild(TsUIComponent(kUIType_TextBox, "PROMPT", 0, 0, 50, 14));
        bar->AddChild(TsUIComponent(kUIType_TextField, "EDIT", 60, 0, 4000, 14));
        mBar = &AddScreen<UIChatPrompt>(std::move(bar));
        mRoot.UpdateLayout();
        ASSERT_EQ(mRoot.Initialize(), 0);
        mRoot.CreateGraphics();
    }
    void Show(bool team) {
        mBar->SetTeamChat(team);
        Open("CHATBAR");
    }
    void Key(int32_t key) {
        KvGameMessage* up = KvGameMessage::Create(kMsgID_KeyUp);
        up->AddLong(key);
        up->AddBool(true);
        TsDeliver(*mBar, up);
    }
    void Type(const std::string& text) {
        for (const char c : text) {
            KvGameMessage* typed = KvGameMessage::Create(kMsgID_Char);
            typed->AddLong(static_cast<unsigned char>(c));
            typed->AddBool(true);
            TsDeliver(*mBar, typed);
        }
    }
    void Say(const std::string& line) {
        Type(line);
        Key(13);
    }
    std::string Edit() const { return Text(mBar->FindChildA("EDIT")); }
    // The chat lines posted: sender, channel, text and kind.
    struct Sent {
        int8_t slot;
        int8_t channel;
        std::string text;
        int8_t kind;
    };
    std::vector<Sent> SentLines() const {
        std::vector<Sent> lines;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            if (m.id == kMsgID_LocalChatLine && m.ParamCount() == 4) {
                lines.push_back({m.Param(0)->GetChar(), m.Param(1)->GetChar(),
                                 KvWString::KvWStringUnits(m.Param(2)->GetUIStr()).ToKvString().Chars(),
                                 m.Param(3)->GetChar()});
            }
        }
        return lines;
    }

    UIChatPrompt* mBar = nullptr;
};

// Shown, the bar sits in the middle of the display and its prompt says to whom the line goes.
TEST_F(UIChatPromptTest, ShownItIsCentredAndItsPromptSaysToWhom) {
    for (const bool team : {false, true}) {
        Show(team);
        EXPECT_EQ(mBar->GetX(), (800 - 400) / 2);
        EXPECT_EQ(mBar->GetY(), 430);
        const auto* prompt = static_cast<const UITextBox*>(mBar->FindChildA("PROMPT"));
        EXPECT_EQ(prompt->GetTextId(), team ? 0x0260020Cu : 0x0260020Du);
        EXPECT_EQ(Text(prompt), team ? "text 524" : "text 525");
        Key(27);
        mRoot.CloseAllScreens();
    }
}

// Who hears a line: an observer on the observers' channel, else the team or everybody; Enter
// sends it once from the local player, and the bar then closes with its key released.
TEST_F(UIChatPromptTest, TheChannelAndKindFollowTheTeamAndTheObserver) {
    const struct {
        bool observer;
        bool team;
        int8_t channel;
        int8_t kind;
        uint16_t closeKey;
    } cases[] = {{false, false, 0, 1, kMsgID_ChatKey},
                 {false, true, 1, 2, kMsgID_TeamChatKey},
                 {true, false, 3, 1, kMsgID_ChatKey},
                 {true, true, 3, 1, kMsgID_TeamChatKey}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.observer ? "observer" : "player") + (c.team ? " team" : " all"));
        mMenuState.mObserver = c.observer;
        Show(c.team);
        mMessages.Clear();
        Say("hello");
        const std::vector<Sent> sent = SentLines();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].slot, KvLocalPlayerSlot());
        EXPECT_EQ(sent[0].channel, c.channel);
        EXPECT_EQ(sent[0].text, "hello");
        EXPECT_EQ(sent[0].kind, c.kind);
        const TsRecordedMessage* close = mMessages.Find(c.closeKey);
        ASSERT_NE(close, nullptr);
        EXPECT_FALSE(close->Param(0)->GetBool());
        EXPECT_EQ(Edit(), "");
        EXPECT_FALSE(mBar->IsTeamChat()) << "closing forgets the team";
        mRoot.CloseAllScreens();
    }
}

// Escape, and Enter on nothing, close the bar and send no line.
TEST_F(UIChatPromptTest, EscapeAndAnEmptyLineCloseWithoutSending) {
    const struct {
        bool team;
        const char* typed;
        int32_t key;
        uint16_t closeKey;
    } cases[] = {{false, "unsent", 27, kMsgID_ChatKey},
                 {true, "unsent", 27, kMsgID_TeamChatKey},
                 {false, "", 13, kMsgID_ChatKey}};
    for (const auto& c : cases) {
        Show(c.team);
        Type(c.typed);
        mMessages.Clear();
        Key(c.key);
        EXPECT_TRUE(SentLines().empty()) << c.key;
        EXPECT_EQ(mMessages.Count(c.closeKey), 1u) << c.key;
        EXPECT_EQ(Edit(), "");
        mRoot.CloseAllScreens();
    }
}

// Up calls the lines back newest first and stays on the oldest; down goes back towards the empty
// line. A 27th line starts the history afresh.
TEST_F(UIChatPromptTest, TheArrowsCallLinesBackAndTheTwentySeventhStartsAfresh) {
    Show(false);
    for (const char* line : {"first", "second", "third"}) {
        Say(line);
    }
    const struct {
        int32_t key;
        const char* shown;
    } steps[] = {{38, "third"},  {38, "second"}, {38, "first"}, {38, "first"},
                 {40, "second"}, {40, "third"},  {40, ""},      {40, ""}};
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(Edit(), step.shown);
    }
    for (int32_t i = 3; i < 26; ++i) {
        Say("line " + std::to_string(i));
    }
    ASSERT_EQ(mBar->GetHistory().size(), 26u);
    Say("newest");
    ASSERT_EQ(mBar->GetHistory().size(), 1u);
    Key(38);
    EXPECT_EQ(Edit(), "newest");
}

// However much is typed, a line is no longer than a chat line may be.
TEST_F(UIChatPromptTest, ALineIsBoundedToTheChatLinesLength) {
    Show(false);
    mMessages.Clear();
    Say(std::string(300, 'x'));
    const std::vector<Sent> sent = SentLines();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(static_cast<int32_t>(sent[0].text.size()), UIChatPrompt::kLineLimit);
}

} // namespace
