#include "display/oru_display_mgr.h"

#include <gtest/gtest.h>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/foundation/log_capture.h"

namespace {

TEST(OruDisplayMgrTextLine, TheLastTextLineIsKeptByItsIdOrItsOwnText) {
    TsLogCapture log;
    OruDisplayMgr display(0);
    const struct {
        uint32_t id;
        const char* text;
    } cases[] = {{(12u << 20) + 1u, ""}, {0xFFFFFFFFu, "Stand by"}};
    for (const auto& c : cases) {
        KvGameMessage* line = KvGameMessage::Create(kMsgID_TextLine);
        line->AddUInt(c.id);
        line->AddStr(c.text);
        display.HandleTextLine(line);
        line->RemoveRef();
        EXPECT_EQ(display.GetTextLineId(), c.id);
        EXPECT_STREQ(display.GetTextLine().Chars(), c.text);
    }
    KvGameMessage* bad = KvGameMessage::Create(kMsgID_TextLine);
    bad->AddStr("no id");
    display.HandleTextLine(bad);
    bad->RemoveRef();
    EXPECT_STREQ(display.GetTextLine().Chars(), "Stand by");
    EXPECT_TRUE(log.Contains("OruDisplayMgr::HandleTextLine: message 478 lacks its parameters, dropped"));
}

} // namespace
