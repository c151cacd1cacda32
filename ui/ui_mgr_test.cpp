/*
 * Checks how the root container turns team events into status lines, and how the UI manager places
 * the mouse arrow and reports its moves. The event tests hand a built message straight to the
 * container, which finds the call sign through the global AI manager; the outcome is read back
 * from the recorded messages and the captured log. The cursor tests use no fixture: one checks
 * plain arithmetic through a static method, the other a manager on which Initialize was never
 * called.
 */
#include "ui/ui_mgr.h"

#include <gtest/gtest.h>

#include <string>

#include "ai/oru_ai_mgr.h"
#include "foundation/memory/class_ids.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

// Holds one company, one platoon and one fire team, each at index 0, so any other team index is
// unknown. The root container is declared last, so it is built after the log, recorder and AI
// manager and destroyed before them.
class OruRootContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gOruAIMgr = &mAI;
        mAI.AddCompanyAI(0, KvString("Alpha Company"));
        mAI.AddPlatoonAI(0, 0, KvString("First Platoon"));
        mAI.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
    }
    // Runs before the members are destroyed, so the global does not outlive the manager it points
    // at.
    void TearDown() override { gOruAIMgr = nullptr; }
    // A team event as the fire team sends it; from a peer when `network` is set.
    void Event(int32_t team, int32_t code, int8_t sender = 0, bool network = false) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_TeamEvent);
        // The order is company, platoon, fire team, event code; the first two stay 0, the only
        // company and platoon set up.
        for (int32_t value : {0, 0, team, code}) {
            message->AddInt(value);
        }
        // Both must be set before the handler runs, as it accepts or refuses the event by where it
        // came from.
        message->SetSender(sender);
        message->SetFromNetwork(network);
        mRoot.HandleTeamEvent(message);
        message->RemoveRef();
    }

    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    OruAIMgr mAI;
    OruRootContainer mRoot;
};

TEST_F(OruRootContainerTest, AnEventOfTheServerBecomesATextLineWithTheTeamsCallSign) {
    Event(0, 6);
    const TsRecordedMessage* line = mMessages.Find(kMsgID_StatusLine);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->ParamCount(), 5);
    EXPECT_EQ(line->Param(0)->GetUInt(), 0xFFFFFFFFu);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the wording after the call sign open.
    EXPECT_EQ(std::string(line->Param(1)->GetStr()).rfind("Alpha Team: ", 0), 0u) << line->Param(1)->GetStr();
    EXPECT_FLOAT_EQ(line->Param(2)->GetFloat(), 3.0f);
    EXPECT_FALSE(line->Param(3)->GetBool());
    EXPECT_FALSE(line->Param(4)->GetBool());
    EXPECT_EQ(mRoot.GetShownEventCount(), 1);
}

TEST_F(OruRootContainerTest, CodesWithoutTextUnknownTeamsAndPeersShowNothing) {
    const struct {
        const char* name;
        int32_t team;
        int32_t code;
        int8_t sender;
        bool network;
        const char* log;
    } cases[] = {
        {"code 22", 0, 22, 0, false,
         "OruRootContainer::HandleTeamEvent: event code 22 has no text; nothing shown"},
        {"a negative code", 0, -1, 0, false, "event code -1 has no text"},
        {"a team that does not exist", 4, 6, 0, false, "event 6 of fire team 0 0 4, which does not exist"},
        {"a client's event", 0, 6, 3, true,
         "OruRootContainer::HandleTeamEvent: event 6 from system ID 3 refused, only the server reports team "
         "events"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Event(c.team, c.code, c.sender, c.network);
        // One capture serves all the cases and is not emptied between them, so each expected text
        // carries its own code, team or sender.
        EXPECT_TRUE(mLog.Contains(c.log)) << mLog.Text();
    }
    EXPECT_EQ(mMessages.Count(kMsgID_StatusLine), 0u);
    // The server's own events that came over the network count.
    Event(0, 21, 0, true);
    // The count going from 0 to 1 shows that arriving over the network is no ground for refusal:
    // sender 0 passes where sender 3 did not.
    EXPECT_EQ(mMessages.Count(kMsgID_StatusLine), 1u);
}

// The arrow's point is the pointer's pixel; it spans 32 pixels right and down.
TEST(OruUIMgrCursor, TheArrowSpansThirtyTwoPixelsFromThePointersPixel) {
    const struct {
        int32_t x, y, width, height;
        float left, top, right, bottom;
    } cases[] = {
        {0, 0, 640, 480, 0.0f, 0.0f, 32.0f / 640, 32.0f / 480},
        {320, 240, 640, 480, 320.0f / 640, 240.0f / 480, 352.0f / 640, 272.0f / 480},
        // At the last pixel most of it is off the screen.
        {639, 479, 640, 480, 639.0f / 640, 479.0f / 480, 671.0f / 640, 511.0f / 480},
        {100, 50, 1024, 768, 100.0f / 1024, 50.0f / 768, 132.0f / 1024, 82.0f / 768},
        // No screen yet: nowhere, rather than a division by zero.
        {10, 10, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " on " + std::to_string(c.width));
        // For the pointer at (320, 240) on 640 x 480 the left edge is 0.5 and the right 352 / 640
        // = 0.55. Edges are not clamped: at x = 639 the right one is 671 / 640, beyond 1.
        const OruUIMgr::CursorSpan span = OruUIMgr::ComputeCursorSpan(c.x, c.y, c.width, c.height);
        EXPECT_FLOAT_EQ(span.mLeft, c.left);
        EXPECT_FLOAT_EQ(span.mTop, c.top);
        EXPECT_FLOAT_EQ(span.mRight, c.right);
        EXPECT_FLOAT_EQ(span.mBottom, c.bottom);
    }
}

TEST(OruUIMgrCursor, APointerMoveIsKeptAndToldToTheScreensAsTheLocalPlayers168) {
    TsRecordingMessageMgr messages;
    OruUIMgr ui;
    // Enters by the cursor sink's method, which forwards to SetCursorPosition; the negative y
    // shows that a position off the screen is kept as it is.
    ui.SetCursor(123, -4);
    EXPECT_EQ(ui.GetCursorX(), 123);
    EXPECT_EQ(ui.GetCursorY(), -4);
    const TsRecordedMessage* moved = messages.Find(kMsgID_CursorMoved);
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->ParamCount(), 2);
    EXPECT_EQ(moved->Param(0)->GetClassId(), kClassId_KvLong);
    EXPECT_EQ(moved->Param(0)->GetLong(), 123);
    EXPECT_EQ(moved->Param(1)->GetLong(), -4);
    EXPECT_EQ(messages.Count(kMsgID_CursorMoved), 1u);
}

} // namespace
