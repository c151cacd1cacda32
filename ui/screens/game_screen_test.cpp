/*
 * Sends status-line messages through a pass-through message manager to a registered screen and
 * checks the line it stores. One screen serves all the cases in turn, so each must fully replace
 * what the one before left. A final message with too few parameters goes straight to the handler
 * and must change nothing.
 */
#include "ui/screens/game_screen.h"

#include <gtest/gtest.h>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

KvGameMessage* ActionInfo(uint32_t id, const char* text, float seconds, bool caption) {
    KvGameMessage* line = KvGameMessage::Create(kMsgID_StatusLine);
    line->AddUInt(id);
    line->AddStr(text);
    line->AddFloat(seconds);
    line->AddBool(false);
    line->AddBool(caption);
    // The two caption parameters follow only when the flag before them is true, giving seven
    // parameters instead of five.
    if (caption) {
        line->AddUInt(0x2600184u);
        line->AddStr("");
    }
    return line;
}

TEST(UIGameScreenTest, TheActionInfoLineKeepsItsTextMillisecondsAndCaption) {
    TsRecordingMessageMgr messages;
    messages.SetPassThrough(true);
    UIGameScreen screen;
    screen.CreateGraphics();
    const struct {
        uint32_t id;
        const char* text;
        float seconds;
        bool caption;
        int32_t milliseconds;
        bool visible;
    } cases[] = {
        {0xFFFFFFFFu, "Open the gate", 3.0f, true, 3000, true},
        {(12u << 20) + 2u, "", 2.5f, false, 2500, true},
        {0xFFFFFFFFu, "gone", 0.0f, false, 0, false},
        {0xFFFFFFFFu, "gone", -1.0f, true, 0, false},
    };
    // The first case has a caption and the second has none, so the second also shows that the old
    // caption id goes back to kOwnText.
    for (const auto& c : cases) {
        KvGameMessage* line = ActionInfo(c.id, c.text, c.seconds, c.caption);
        line->SetRecipient(KvLocalPlayerSlot());
        // The line is read right after this call, so the test relies on the message being
        // delivered within Post.
        messages.Post(line, 0);
        line->RemoveRef();
        const UIGameScreen::ActionInfoLine& shown = screen.GetActionInfo();
        EXPECT_EQ(shown.mTextId, c.id) << c.text;
        EXPECT_STREQ(shown.mText.Chars(), c.text);
        EXPECT_EQ(shown.mMilliseconds, c.milliseconds) << c.seconds;
        EXPECT_EQ(shown.mVisible, c.visible) << c.seconds;
        EXPECT_EQ(shown.mHasCaption, c.caption);
        EXPECT_EQ(shown.mCaptionId, c.caption ? 0x2600184u : UIGameScreen::kOwnText);
    }

    // A caption promised and missing: the line stays as it was.
    TsLogCapture log;
    KvGameMessage* cut = KvGameMessage::Create(kMsgID_StatusLine);
    cut->AddUInt(5);
    cut->AddStr("cut");
    cut->AddFloat(1.0f);
    cut->AddBool(false);
    // The flag is true but nothing follows it: the five-parameter check passes and the
    // seven-parameter one fails. The text must therefore still be "gone", from the last case
    // above.
    cut->AddBool(true);
    screen.HandleActionInfo(cut);
    cut->RemoveRef();
    EXPECT_STREQ(screen.GetActionInfo().mText.Chars(), "gone");
    EXPECT_TRUE(log.Contains("UIGameScreen::HandleActionInfo: message 505 lacks its parameters, dropped"));
}

} // namespace
