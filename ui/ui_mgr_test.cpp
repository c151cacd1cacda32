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

class OruRootContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gOruAIMgr = &mAI;
        mAI.AddCompanyAI(0, KvString("Alpha Company"));
        mAI.AddPlatoonAI(0, 0, KvString("First Platoon"));
        mAI.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
    }
    void TearDown() override { gOruAIMgr = nullptr; }
    // A team event as the fire team sends it; from a peer when `network` is set.
    void Event(int32_t team, int32_t code, int8_t sender = 0, bool network = false) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_TeamEvent);
        for (int32_t value : {0, 0, team, code}) {
            message->AddInt(value);
        }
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
        EXPECT_TRUE(mLog.Contains(c.log)) << mLog.Text();
    }
    EXPECT_EQ(mMessages.Count(kMsgID_StatusLine), 0u);
    // The server's own events that came over the network count.
    Event(0, 21, 0, true);
    EXPECT_EQ(mMessages.Count(kMsgID_StatusLine), 1u);
}

} // namespace
