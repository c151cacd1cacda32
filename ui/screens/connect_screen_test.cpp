#include "ui/screens/connect_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "state/game_state_mgr.h"
#include "testsupport/foundation/log_capture.h"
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
    void TearDown() override {
        gKvGameStateMgr = mPrevious;
        gKvClock = nullptr;
    }
    // The clock's real time reads `seconds`.
    void SetRealTime(float seconds) {
        KvBinaryWriter state;
        for (int i = 0; i < 6; ++i) {
            state.WriteU32(0);
        }
        for (float value : {0.0f, 0.0f, seconds, 0.0f, 0.0f, 1.0f}) {
            state.WriteF32(value);
        }
        state.WriteU8(0);
        KvBinaryReader in(state.Data(), state.Size(), "clock");
        mClock.Read(in);
        ASSERT_EQ(mClock.GetRealTime(), seconds);
        gKvClock = &mClock;
    }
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

    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    KvClock mClock;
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

TEST_F(ConnectScreenTest, AnAttemptShownFor300SecondsGivesUp) {
    const struct {
        const char* text;
        bool connecting;
        float shownAt;
        float drawnAt;
        bool stops;
    } cases[] = {
        {"just before the time-out", true, 20.0f, 319.9f, false},
        {"exactly at it", true, 20.0f, 320.0f, true},
        {"long after it", true, 20.0f, 4000.0f, true},
        {"not connecting", false, 20.0f, 4000.0f, false},
    };
    for (const auto& c : cases) {
        mState.ChangeState(0x01010F07u);
        mState.SetModeFlag(kStateFlag_Client, true);
        SetRealTime(1.0f);
        if (c.connecting) {
            mScreen.StartConnecting();
            mState.ChangeState(0x03031007u);
        }
        SetRealTime(c.shownAt);
        const float before = mScreen.GetConnectStartTime();
        mScreen.SetVisible(true);
        EXPECT_EQ(mScreen.GetConnectStartTime(), c.connecting ? c.shownAt : before) << c.text;
        mMessages.Clear();
        SetRealTime(c.drawnAt);
        mScreen.Draw();
        EXPECT_EQ(mScreen.IsConnecting(), c.connecting && !c.stops) << c.text;
        EXPECT_EQ(RequestedStates(), c.stops ? std::vector<uint32_t>{0x03010F07u} : std::vector<uint32_t>{})
            << c.text;
        EXPECT_EQ(mMessages.Count(kMsgID_Disconnect), c.stops ? 1u : 0u) << c.text;
        EXPECT_EQ(mLog.Text(),
                  c.stops ? "UIConnectScreen: the server gave no answer in 300 seconds; joining stopped\n"
                          : "")
            << c.text;
        mLog.Clear();
        mScreen.SetVisible(false);
        mScreen.StopConnecting();
    }
    EXPECT_EQ(mState.PopState(), 0x01010F07u);
}

TEST_F(ConnectScreenTest, AHiddenScreenNeverTimesOut) {
    mState.SetModeFlag(kStateFlag_Client, true);
    SetRealTime(0.0f);
    mScreen.StartConnecting();
    SetRealTime(1000.0f);
    mScreen.Draw();
    EXPECT_TRUE(mScreen.IsConnecting());
}

} // namespace
