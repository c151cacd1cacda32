#include "ui/screens/connect_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "state/game_state_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

class ConnectScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        mPrevious = gKvGameStateMgr;
        gKvGameStateMgr = &mState;
        mState.ChangeState(0x01010F07u);
        mScreen.CreateGraphics();
        mMessages.Clear();
    }
    void TearDown() override { gKvGameStateMgr = mPrevious; }
    void HostSelected() {
        KvGameMessage* selected = KvGameMessage::Create(kMsgID_HostSelected);
        mMessages.SetPassThrough(true);
        mMessages.Post(selected, 0);
        mMessages.SetPassThrough(false);
        selected->RemoveRef();
    }
    std::vector<uint32_t> RequestedStates() const {
        std::vector<uint32_t> states;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_StateChangeRequest)) {
            states.push_back(m->Param(0)->GetULong());
        }
        return states;
    }

    TsRecordingMessageMgr mMessages;
    KvGameStateMgr mState;
    KvGameStateMgr* mPrevious = nullptr;
    UIConnectScreen mScreen;
};

TEST_F(ConnectScreenTest, AHostSelectedAfterTheClientStartAsksForTheJoiningState) {
    EXPECT_EQ(mMessages.RegisteredIds(&mScreen), std::vector<uint16_t>{kMsgID_HostSelected});
    HostSelected();
    EXPECT_TRUE(RequestedStates().empty()) << "a host picked in the menus joins through the menus";
    EXPECT_FALSE(mScreen.IsConnecting());

    mState.SetModeFlag(kStateFlag_Client, true);
    HostSelected();
    // Phase 3, client mode, the lobby's sub-state, and the low byte kept.
    EXPECT_EQ(RequestedStates(), std::vector<uint32_t>{0x03031007u});
    EXPECT_TRUE(mScreen.IsConnecting());
    EXPECT_EQ(mState.PopState(), 0x01010F07u) << "the menus come back to where they were";
}

TEST_F(ConnectScreenTest, StoppingGoesBackToSinglePlayAndSearchesForHostsAgain) {
    mScreen.StopConnecting();
    EXPECT_TRUE(mMessages.Messages().empty()) << "nothing to stop";

    mState.SetModeFlag(kStateFlag_Client, true);
    mScreen.StartConnecting();
    mState.ChangeState(0x03031007u);
    mMessages.Clear();
    mScreen.StopConnecting();
    std::vector<uint16_t> ids;
    for (const TsRecordedMessage& m : mMessages.Messages()) {
        ids.push_back(m.id);
    }
    EXPECT_EQ(ids,
              (std::vector<uint16_t>{kMsgID_StateChangeRequest, kMsgID_ReturnedToShell, kMsgID_Disconnect}));
    EXPECT_EQ(RequestedStates(), std::vector<uint32_t>{0x03010F07u});
    EXPECT_FALSE(mScreen.IsConnecting());
}

} // namespace
