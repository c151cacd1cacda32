/*
 * Drives a server connection through a real KvNetworkMgr, with a fake time source and end points
 * that record what is sent in place of a network. The fixture hands the connection to the manager
 * and keeps a plain pointer to look at it. Tests change state through the manager, as Bring does,
 * then check the slot's state and the bytes sent. The reset test uses a second kind of end point
 * that writes to a vector outside itself, because the first could not be read after the reset.
 */
#include "net/game/server_connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/objects/clock.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/game/network_mgr.h"
#include "net/library/comm_buffer.h"
#include "net/library/control_packets.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/net/test_connection.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

// Where the reset test's end point notes what it sent, since a reset deletes the end point.
std::vector<TsRecordingEndPoint::Sent>* gScSentSink = nullptr;

class ScSinkEndPoint final : public KvEndPoint {
public:
    explicit ScSinkEndPoint(const KvNetProtocol& protocol) : KvEndPoint(protocol, 0) {}
    static std::unique_ptr<KvEndPoint> Create(const KvTcpIpProtocol& host) {
        return std::make_unique<ScSinkEndPoint>(host);
    }
    void Close() override {}
    void Update() override {}
    bool IsOpen() override { return true; }
    void Poll() override {}
    KvEndPoint* MoveTo(KvEndPoint* target) override { return target; }
    bool Send(const KvPacket* packet, int8_t id) override {
        KvCommBuffer out;
        packet->Write(out);
        if (gScSentSink) {
            gScSentSink->push_back({{out.Data(), out.Data() + out.Length()}, {id}, false});
        }
        return true;
    }
    int8_t GetLocalId() const override { return kKvClientServer; }
};

// A server connection on a recording end point, which it takes as its first without listening.
class ScTestServerConnection final : public KvServerConnection {
public:
    ScTestServerConnection() : KvServerConnection("localhost", 0) {}
    void RegisterEndPointFactories() override {
        // The numbers match those SelectEndPoint is given: 0x00021000 holds 2 and 0x10, which is
        // 16, and 0x00021A00 holds 2 and 0x1A, which is 26.
        AddEndPointFactory(2, 16, &TsRecordingEndPoint::Create, 0, 0);
        AddEndPointFactory(2, 26, &ScSinkEndPoint::Create, 0, 0);
    }
    // Skips what the real one does, so slot 0 stays Unconnected and accepting stays off until a
    // test or SetUp changes them.
    bool AcceptEndPoint(KvEndPoint* endPoint) override { return endPoint != nullptr; }
    TsRecordingEndPoint* End() const { return dynamic_cast<TsRecordingEndPoint*>(GetEndPoint()); }
};

class ServerConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvClock = &mClock;
        mClock.Update();
        gKvNetworkMgr = &mNetwork;
        auto connection = std::make_unique<ScTestServerConnection>();
        // The manager owns the connection from the next line on, so this pointer is good only
        // until TearDown.
        mConnection = connection.get();
        mNetwork.AdoptConnection(std::move(connection));
        mConnection->SelectEndPoint(0x00021000u);
        mConnection->SetAccepting(1);
        ASSERT_NE(mConnection->End(), nullptr);
    }
    void TearDown() override {
        // The connection goes while both globals still point to live objects, as its code reads
        // gKvNetworkMgr.
        mNetwork.AdoptConnection(nullptr);
        gKvNetworkMgr = nullptr;
        gKvClock = nullptr;
    }
    // Walks a slot through the handshake to `state` the way the packet handlers do.
    void Bring(int8_t slot, uint16_t state) {
        // PendingInfo is not listed because PendingVersion moves on to it by itself. For
        // PendingInfo the first step suffices and the next round returns; for Connected all three
        // run; for Unconnected nothing does. A slot already past `state` is left as it is.
        const uint16_t path[] = {kUserConnectState_PendingVersion, kUserConnectState_PendingEntry,
                                 kUserConnectState_Connected};
        for (uint16_t step : path) {
            if (mConnection->GetState(slot) >= state) {
                return;
            }
            mNetwork.SetConnectionState(slot, step, nullptr);
        }
    }
    // The expected bytes come from the packet's own writer, so the tests pin the reason sent and
    // not the layout.
    std::vector<uint8_t> DisconnectBytes(uint8_t reason) const {
        KvCommBuffer out;
        KvDisconnectPacket(reason).Write(out);
        return {out.Data(), out.Data() + out.Length()};
    }

    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    KvNetworkMgr mNetwork;
    ScTestServerConnection* mConnection = nullptr;
};

// Slots 0 and 36 lie outside the client range 1 to 35, so Disconnect leaves them alone; GetState
// reads 36 as Unconnected because it has no record.
TEST_F(ServerConnectionTest, DisconnectLeadsByStateOrDoesNothing) {
    struct Case {
        int8_t slot;
        uint16_t state;
        uint16_t after;
    };
    const Case cases[] = {
        {2, kUserConnectState_Unconnected, kUserConnectState_Unconnected},
        {3, kUserConnectState_PendingInfo, kUserConnectState_Abandoning},
        {4, kUserConnectState_PendingEntry, kUserConnectState_Abandoning},
        {5, kUserConnectState_Connected, kUserConnectState_Disconnecting},
        {0, kUserConnectState_Connected, kUserConnectState_Connected},
        {36, kUserConnectState_Unconnected, kUserConnectState_Unconnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << int{c.slot} << " state " << c.state);
        if (c.slot == 0) {
            mNetwork.SetConnectionState(0, kUserConnectState_Connected, nullptr);
        } else {
            Bring(c.slot, c.state);
        }
        ASSERT_EQ(mConnection->GetState(c.slot), c.state);
        mNetwork.Disconnect(c.slot, 4);
        EXPECT_EQ(mConnection->GetState(c.slot), c.after);
    }
}

TEST_F(ServerConnectionTest, EachStepSendsItsPacketToTheSlot) {
    TsRecordingEndPoint* end = mConnection->End();
    mNetwork.SetConnectionState(2, kUserConnectState_PendingVersion, nullptr);
    EXPECT_EQ(mConnection->GetState(2), kUserConnectState_PendingInfo) << "the version goes out at once";
    mNetwork.SetConnectionState(2, kUserConnectState_PendingPassword, nullptr);
    // Asks for the state the slot is in already, so three packets come of four calls.
    mNetwork.SetConnectionState(2, kUserConnectState_PendingPassword, nullptr);
    mNetwork.SetConnectionState(2, kUserConnectState_PendingEntry, nullptr);
    const std::vector<std::vector<uint8_t>> expected = {
        {}, // the version packet: its own bytes are pinned where it is built
        {0xC1, 0x0B, 0x00},
        {0xBE, 0x0B, 0x02},
    };
    ASSERT_EQ(end->mSent.size(), 3u) << "a state the slot has already sends nothing";
    EXPECT_EQ(end->mSent[0].mBytes[0] | end->mSent[0].mBytes[1] << 8, kPacketType_Version);
    for (size_t i = 1; i < expected.size(); ++i) {
        EXPECT_EQ(end->mSent[i].mBytes, expected[i]) << i;
        EXPECT_EQ(end->mSent[i].mIds, std::vector<int8_t>{2});
    }
}

TEST_F(ServerConnectionTest, AVersionFromAnUnopenedSlotIsIllegalAndEndsIt) {
    // Slot 4 has had no PendingVersion step, so this asks for a jump from 0 straight to 4; the log
    // line calls the slot a port.
    mNetwork.SetConnectionState(4, kUserConnectState_PendingEntry, nullptr);
    EXPECT_EQ(mConnection->GetState(4), kUserConnectState_Unconnected);
    EXPECT_TRUE(mLog.Contains(
        "[NETWORKING] Illegal connection state change from 0 to kUserConnectState_PendingEntry on port 4"))
        << mLog.Text();
}

TEST_F(ServerConnectionTest, EntryWhileNotAcceptingIsRefusedWithReasonFive) {
    Bring(5, kUserConnectState_PendingEntry);
    // Turned off only now, so that the slot gets as far as PendingEntry and just its last step is
    // refused.
    mConnection->SetAccepting(0);
    const size_t before = mConnection->End()->mSent.size();
    mNetwork.SetConnectionState(5, kUserConnectState_Connected, nullptr);
    EXPECT_EQ(mConnection->GetState(5), kUserConnectState_Abandoning);
    ASSERT_EQ(mConnection->End()->mSent.size(), before + 1);
    EXPECT_EQ(mConnection->End()->mSent.back().mBytes, DisconnectBytes(5));
    EXPECT_FALSE(mConnection->IsPendingSlot(5));
}

TEST_F(ServerConnectionTest, ClosingReturnsTheSlotToUnconnectedFromAnyStep) {
    for (const uint16_t state : {kUserConnectState_PendingEntry, kUserConnectState_Connected}) {
        // The second round uses slot 6 again, which works because the first left it Unconnected.
        Bring(6, state);
        EXPECT_EQ(mConnection->IsPendingSlot(6), state == kUserConnectState_Connected);
        mNetwork.SetConnectionState(6, kUserConnectState_Closed, nullptr);
        EXPECT_EQ(mConnection->GetState(6), kUserConnectState_Unconnected) << state;
        EXPECT_FALSE(mConnection->IsPendingSlot(6));
    }
}

TEST_F(ServerConnectionTest, ResetTellsConnectedSlotsFromTheTopAndOnlyZeroesTheHost) {
    mNetwork.SetConnectionState(0, kUserConnectState_Connected, nullptr);
    Bring(35, kUserConnectState_Connected);
    Bring(1, kUserConnectState_Connected);
    Bring(7, kUserConnectState_PendingInfo);
    std::vector<TsRecordingEndPoint::Sent> sent;
    gScSentSink = &sent;
    // Switched only after the slots are brought up, so the sink holds nothing but what Reset
    // sends.
    mConnection->SelectEndPoint(0x00021A00u);
    mConnection->Reset();
    // Cleared since `sent` is local to this test and the global would outlive it.
    gScSentSink = nullptr;
    // Four slots are in use but three packets go out: slot 0 gets none.
    ASSERT_EQ(sent.size(), 3u);
    const int8_t order[] = {35, 7, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].mIds, std::vector<int8_t>{order[i]});
        EXPECT_EQ(sent[i].mBytes, DisconnectBytes(6));
    }
    EXPECT_EQ(mConnection->GetEndPoint(), nullptr) << "a reset lets the end point go";
    for (const int8_t slot : std::vector<int8_t>{0, 1, 7, 35}) {
        EXPECT_EQ(mConnection->GetState(slot), kUserConnectState_Unconnected) << int{slot};
    }
}

TEST_F(ServerConnectionTest, ASlotLeavingInOrderIsDroppedAfterFiveSeconds) {
    Bring(8, kUserConnectState_Connected);
    mNetwork.Disconnect(8, 0);
    // 5001 ms is just past the five seconds, and the clock is updated before the connection so
    // that the time-out check runs on the new time.
    mTime.AdvanceMs(5001);
    mClock.Update();
    mConnection->Update();
    EXPECT_TRUE(mLog.Contains("[NETWORKING] 8 timed out during disconnection")) << mLog.Text();
    EXPECT_EQ(mConnection->GetState(8), kUserConnectState_Unconnected);
}

} // namespace
