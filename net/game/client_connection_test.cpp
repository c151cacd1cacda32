/*
 * Drives the client connection through its network manager with a recording client in place of a
 * socket. The fixture installs the global clock and manager, hands the connection to the manager
 * and keeps a plain pointer to it. Bring takes the connection to a chosen state, after which a
 * test makes one change and checks the state, the sent bytes, the posted messages and the log. The
 * recording client's mOpen decides how leaving behaves: an open client closes at once and ends
 * Unconnected, a closed one stays in the leaving state until the time-out.
 */
#include "net/game/client_connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "net/game/game_client.h"
#include "net/game/handshake_packets.h"
#include "net/game/network_mgr.h"
#include "net/library/comm_buffer.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

// A game client without a socket: it notes the bytes it sends, and is open while the test says.
class CcRecordingClient final : public KvGameClient {
public:
    explicit CcRecordingClient(const KvNetProtocol& protocol) : KvGameClient(protocol) {}
    static std::unique_ptr<KvEndPoint> Create(const KvTcpIpProtocol& host) {
        return std::make_unique<CcRecordingClient>(host);
    }
    bool IsOpen() override { return mOpen; }
    void Update() override {}
    void Poll() override {}
    // Keeps a copy of the written bytes, so the packet may be a temporary, as it is in
    // SendToServer.
    bool Send(const KvPacket* packet, int8_t id) override {
        KvCommBuffer out;
        packet->Write(out);
        mSent.emplace_back(out.Data(), out.Data() + out.Length());
        mIds.push_back(id);
        return true;
    }
    // Set to false by tests that need to observe Disconnecting or Abandoning, which an open client
    // passes through within one call.
    bool mOpen = true;
    std::vector<std::vector<uint8_t>> mSent;
    std::vector<int8_t> mIds;
};

// A client connection that takes its recording client as its first end point without connecting.
class CcTestClientConnection final : public KvClientConnection {
public:
    CcTestClientConnection() : KvClientConnection("localhost", 0) {}
    void RegisterEndPointFactories() override { AddEndPointFactory(3, 16, &CcRecordingClient::Create, 0, 0); }
    // Leaves out the host address and Connect steps of the real method but still marks the
    // connection started, so the manager treats it as in use.
    bool AcceptEndPoint(KvEndPoint* endPoint) override {
        SetStarted(true);
        return endPoint != nullptr;
    }
    // Null once the end point has been deleted, so a test must fetch it again after a new phase.
    CcRecordingClient* End() const { return dynamic_cast<CcRecordingClient*>(GetEndPoint()); }
};

class ClientConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals come first: state changes read the clock for their times, and EnterState
        // reaches the manager through its global.
        gKvClock = &mClock;
        mClock.Update();
        gKvNetworkMgr = &mNetwork;
        mNetwork.SetVersions(KvVersion{1, 2, 'c'}, KvVersion{1, 0, 'a'});
        auto connection = std::make_unique<CcTestClientConnection>();
        // The raw pointer is taken before ownership moves to the manager; it is valid until
        // TearDown gives the connection up.
        mConnection = connection.get();
        mNetwork.AdoptConnection(std::move(connection));
        // Creates the recording client through the registered factory; without it the tests would
        // have nothing to send through.
        mConnection->SelectEndPoint(0x00031000u);
        ASSERT_NE(mConnection->End(), nullptr);
    }
    void TearDown() override {
        // The connection is given up while the clock and manager globals are still set, in case
        // its end reaches for them.
        mNetwork.AdoptConnection(nullptr);
        gKvNetworkMgr = nullptr;
        gKvClock = nullptr;
    }
    // Makes a change that carries a number, such as a slot or a close reason. The reference from
    // CreateWith is released after the call, so the caller keeps nothing.
    void SetWithInt(uint16_t state, int32_t value) {
        KvInt* parameter = KvInt::CreateWith(value);
        mNetwork.SetConnectionState(-1, state, parameter);
        parameter->RemoveRef();
    }
    // Walks the handshake to `state` the way the packet handlers do; 6 and 7 by disconnecting.
    void Bring(uint16_t state) {
        // Nothing to do: the caller has either just been set up or has put the connection back to
        // Unconnected itself.
        if (state == kUserConnectState_Unconnected) {
            return;
        }
        mNetwork.SetConnectionState(-1, kUserConnectState_PendingVersion, nullptr);
        if (state == kUserConnectState_PendingVersion || state == kUserConnectState_Abandoning) {
            // Abandoning is reached by disconnecting in mid-handshake. It lasts only if mOpen is
            // false; an open client would already be Unconnected on return.
            if (state == kUserConnectState_Abandoning) {
                mNetwork.Disconnect(-1, 9);
            }
            return;
        }
        // This request ends in PendingEntry, because entering PendingInfo sends the client info
        // and moves on by itself. A test that wants PendingEntry therefore needs no further step.
        mNetwork.SetConnectionState(-1, kUserConnectState_PendingInfo, nullptr);
        if (state == kUserConnectState_PendingPassword) {
            SetWithInt(kUserConnectState_PendingPassword, 0);
        }
        // Connected is entered straight from PendingEntry, with no password asked. Disconnecting
        // also passes here, since it can only be reached from Connected.
        if (state >= kUserConnectState_Connected) {
            SetWithInt(kUserConnectState_Connected, 3);
        }
        if (state == kUserConnectState_Disconnecting) {
            mNetwork.Disconnect(-1, 9);
        }
    }
    static std::vector<uint8_t> Bytes(const KvPacket& packet) {
        KvCommBuffer out;
        packet.Write(out);
        return {out.Data(), out.Data() + out.Length()};
    }

    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    // Members are destroyed in reverse order, so the manager goes before the message recorder, the
    // log capture and the clock declared above it.
    KvNetworkMgr mNetwork;
    CcTestClientConnection* mConnection = nullptr;
};

TEST_F(ClientConnectionTest, EachHandshakeStepSendsItsPacketAndPostsItsMessage) {
    CcRecordingClient* end = mConnection->End();
    struct Step {
        const char* what;
        uint16_t state;
        std::vector<uint8_t> sent;
        uint16_t message;
        int32_t first;
        int32_t second;
        // Only while the link opens are this machine's own objects not its to run.
        bool linking;
    };
    // Each row starts from the state the row before it left, so the order matters. An empty packet
    // means that nothing may be sent, and message 0 that nothing may be posted. The 1, 2, 'c' in
    // the second row is the first version given in SetUp.
    const std::vector<Step> steps = {
        {"the stream opens", kUserConnectState_PendingVersion, {}, kMsgID_PlayerJoined, 0, 1, true},
        // The rules manager is absent: the game id reads as none.
        {"the versions fit", kUserConnectState_PendingEntry, {0xBB, 0x0B, 0xFF, 1, 2, 'c'}, 0, 0, 0, false},
        {"the server asks for the password",
         kUserConnectState_PendingPassword,
         {},
         kMsgID_PasswordQuery,
         0,
         0,
         false},
        {"the player answers",
         kUserConnectState_PendingEntry,
         {0xC0, 0x0B, 0, 2, 0, 'p', 'w'},
         0,
         0,
         0,
         false},
        {"the server gives slot 7",
         kUserConnectState_Connected,
         {0xBD, 0x0B, 0, 0},
         kMsgID_PlayerJoined,
         7,
         1,
         false},
    };
    EXPECT_FALSE(mNetwork.IsLinking());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Both records are emptied for every step, so the counts of one below cover this step
        // alone.
        end->mSent.clear();
        mMessages.Clear();
        const std::string what = step.what;
        if (what == "the stream opens") {
            // Comes in through the client's own callback, which shows that an opening stream is
            // what starts the handshake.
            end->OnConnected(kKvClientServer);
        } else if (what == "the versions fit") {
            // PendingInfo is requested but PendingEntry is expected, as the step does not stop in
            // between.
            mNetwork.SetConnectionState(-1, kUserConnectState_PendingInfo, nullptr);
        } else if (what == "the server asks for the password") {
            SetWithInt(kUserConnectState_PendingPassword, 0);
        } else if (what == "the player answers") {
            mConnection->SendPasswordReply(kPasswordEntry_Join, KvString("pw"));
        } else {
            SetWithInt(kUserConnectState_Connected, 7);
        }
        EXPECT_EQ(mConnection->GetState(-1), step.state);
        EXPECT_EQ(mNetwork.IsLinking(), step.linking);
        if (step.sent.empty()) {
            EXPECT_TRUE(end->mSent.empty());
        } else {
            // Exactly one packet: a second one would mean that a nested state change had sent
            // something too.
            ASSERT_EQ(end->mSent.size(), 1u);
            EXPECT_EQ(end->mSent[0], step.sent);
            EXPECT_EQ(end->mIds[0], kKvClientServer);
        }
        if (step.message == 0) {
            EXPECT_TRUE(mMessages.Messages().empty());
            continue;
        }
        ASSERT_EQ(mMessages.Messages().size(), 1u);
        const TsRecordedMessage& posted = mMessages.Messages()[0];
        EXPECT_EQ(posted.id, step.message);
        // Asserted before the parameters are read, so that a message without any stops the test
        // here.
        ASSERT_GE(posted.ParamCount(), 1);
        EXPECT_EQ(posted.ParamClassId(0), kClassId_KvChar);
        EXPECT_EQ(posted.Param(0)->GetChar(), step.first);
        if (step.message == kMsgID_PlayerJoined) {
            ASSERT_EQ(posted.ParamCount(), 2);
            EXPECT_EQ(posted.ParamClassId(1), kClassId_KvShort);
            EXPECT_EQ(posted.Param(1)->GetShort(), step.second);
        }
    }
    // An empty log shows that no step was refused as out of turn.
    EXPECT_TRUE(mLog.Messages().empty()) << mLog.Text();
}

TEST_F(ClientConnectionTest, DisconnectLeavesByStateOrDoesNothing) {
    // With the client closed, the state that Disconnect chose stays visible instead of running on
    // to Unconnected.
    mConnection->End()->mOpen = false;
    struct Case {
        uint16_t state;
        uint16_t after;
    };
    const Case cases[] = {
        {kUserConnectState_Unconnected, kUserConnectState_Unconnected},
        {kUserConnectState_PendingVersion, kUserConnectState_Abandoning},
        {kUserConnectState_PendingPassword, kUserConnectState_Abandoning},
        {kUserConnectState_PendingEntry, kUserConnectState_Abandoning},
        {kUserConnectState_Connected, kUserConnectState_Disconnecting},
        {kUserConnectState_Disconnecting, kUserConnectState_Disconnecting},
        {kUserConnectState_Abandoning, kUserConnectState_Abandoning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        // Every case starts from Unconnected, whatever leaving state the last one ended in.
        mNetwork.SetConnectionState(-1, kUserConnectState_Unconnected, nullptr);
        Bring(c.state);
        ASSERT_EQ(mConnection->GetState(-1), c.state);
        mNetwork.Disconnect(-1, 4);
        EXPECT_EQ(mConnection->GetState(-1), c.after);
        // Checked only where the state moved. In the two leaving cases Bring has already
        // disconnected with 9, and the second call with 4 is ignored.
        if (c.after != c.state) {
            EXPECT_EQ(mConnection->GetDisconnectReason(), 4);
        }
    }
}

TEST_F(ClientConnectionTest, ClosingReportsAFailedOrALostConnectionByTheStateLeft) {
    struct Case {
        uint16_t from;
        uint16_t message;
    };
    const Case cases[] = {
        {kUserConnectState_Unconnected, kMsgID_QuitRequestA},
        {kUserConnectState_PendingEntry, kMsgID_QuitRequestA},
        {kUserConnectState_Abandoning, kMsgID_QuitRequestA},
        {kUserConnectState_Connected, kMsgID_QuitRequestB},
        {kUserConnectState_Disconnecting, kMsgID_QuitRequestB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from);
        // Set again each round, because the end of the loop brings in a new client that starts
        // open.
        mConnection->End()->mOpen = false;
        mNetwork.SetConnectionState(-1, kUserConnectState_Unconnected, nullptr);
        Bring(c.from);
        // The handshake in Bring posts messages of its own, which would spoil the count of one.
        mMessages.Clear();
        SetWithInt(kUserConnectState_Closed, 1);
        // Closed is never seen from outside: entering it moves on to Unconnected in the same call.
        EXPECT_EQ(mConnection->GetState(-1), kUserConnectState_Unconnected);
        EXPECT_EQ(mConnection->GetDisconnectReason(), 1);
        ASSERT_EQ(mMessages.Messages().size(), 1u);
        EXPECT_EQ(mMessages.Messages()[0].id, c.message);
        EXPECT_EQ(mMessages.Messages()[0].ParamClassId(0), kClassId_KvShort);
        EXPECT_EQ(mMessages.Messages()[0].Param(0)->GetShort(), 1);
        // The closed end point goes at the next update; the next phase brings a new one.
        mNetwork.Update();
        EXPECT_EQ(mConnection->GetEndPoint(), nullptr);
        EXPECT_FALSE(mConnection->IsStarted());
        // The states in the table differ and the base is one above the number used in SetUp, so
        // each round selects a phase not used before.
        mConnection->SelectEndPoint(0x00031001u + c.from);
        ASSERT_NE(mConnection->End(), nullptr);
    }
}

TEST_F(ClientConnectionTest, AnOpenClientClosesOnLeavingAndTheHookEndsTheConnection) {
    Bring(kUserConnectState_PendingEntry);
    mMessages.Clear();
    // A 3007 from the server asks for this.
    mNetwork.Disconnect(-1, 12);
    // The client is left open here, so the one Disconnect call runs through Abandoning and Closed
    // and is back at Unconnected on return.
    EXPECT_EQ(mConnection->GetState(-1), kUserConnectState_Unconnected);
    ASSERT_EQ(mMessages.Count(kMsgID_QuitRequestA), 1u);
    // The message carries 0 from the client's close, not the 12 that was given to Disconnect.
    EXPECT_EQ(mMessages.Find(kMsgID_QuitRequestA)->Param(0)->GetShort(), 0) << "no welcome: a failure";
}

TEST_F(ClientConnectionTest, OutOfTurnChangesAreRefusedAndDisconnect) {
    mConnection->End()->mOpen = false;
    Bring(kUserConnectState_PendingVersion);
    // A password request is out of turn while the version is still pending. The change is refused
    // and the connection abandoned instead of staying where it was.
    SetWithInt(kUserConnectState_PendingPassword, 0);
    EXPECT_EQ(mConnection->GetState(-1), kUserConnectState_Abandoning);
    EXPECT_EQ(mConnection->GetDisconnectReason(), 0);
    EXPECT_TRUE(mLog.Contains("[NETWORKING] Illegal connection state change from 1 to "
                              "kUserConnectState_PendingPassword on port -1\n"))
        << mLog.Text();
}

TEST_F(ClientConnectionTest, APasswordGoesOnlyWhenTheJoiningPasswordIsAsked) {
    CcRecordingClient* end = mConnection->End();
    struct Case {
        uint16_t state;
        int8_t kind;
    };
    // The first two cases have the right kind in the wrong state, the last the right state with
    // the wrong kind, so each half of the guard is tested alone.
    const Case cases[] = {
        {kUserConnectState_PendingEntry, kPasswordEntry_Join},
        {kUserConnectState_Connected, kPasswordEntry_Join},
        {kUserConnectState_PendingPassword, kPasswordEntry_ServerAccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " kind " << int{c.kind});
        end->mOpen = false;
        mNetwork.SetConnectionState(-1, kUserConnectState_Unconnected, nullptr);
        Bring(c.state);
        // Cleared after Bring, whose handshake sends packets itself, so anything recorded from
        // here on comes from the password call.
        end->mSent.clear();
        mLog.Clear();
        mConnection->SendPasswordReply(c.kind, KvString("secret"));
        EXPECT_TRUE(end->mSent.empty());
        EXPECT_EQ(mConnection->GetState(-1), c.state);
        EXPECT_TRUE(mLog.Contains("KvClientConnection::SendPasswordReply - password kind " +
                                  std::to_string(c.kind) + " was not asked for in connect state " +
                                  std::to_string(c.state) + ", not sent"))
            << mLog.Text();
        // The refusal names the kind and the state but must not reveal the password text.
        EXPECT_FALSE(mLog.Contains("secret"));
    }
}

TEST_F(ClientConnectionTest, ResetForgetsTheStateAndTheEndPoint) {
    Bring(kUserConnectState_Connected);
    mConnection->Reset();
    EXPECT_EQ(mConnection->GetState(-1), kUserConnectState_Unconnected);
    // kNoReason, not 1, shows that Reset did not pass through the entry work of Unconnected.
    EXPECT_EQ(mConnection->GetDisconnectReason(), KvClientConnection::kNoReason);
    EXPECT_EQ(mConnection->GetStateTime(-1), 0.0f);
    // Reset only marks the current end point; the update deletes it.
    mNetwork.Update();
    EXPECT_EQ(mConnection->GetEndPoint(), nullptr);
}

TEST_F(ClientConnectionTest, ALeavingClientThatCannotCloseEndsAfterFiveSeconds) {
    mConnection->End()->mOpen = false;
    Bring(kUserConnectState_Abandoning);
    mMessages.Clear();
    // Ten milliseconds past the five seconds. The clock must be updated before the manager, or the
    // state would still look new to the time-out check.
    mTime.AdvanceMs(5010);
    mClock.Update();
    mNetwork.Update();
    EXPECT_EQ(mConnection->GetState(-1), kUserConnectState_Unconnected);
    // An abandoned handshake that times out gives the same message as one that was closed, since
    // Closed is entered from Abandoning either way.
    EXPECT_EQ(mMessages.Count(kMsgID_QuitRequestA), 1u);
    EXPECT_TRUE(mLog.Contains("[NETWORKING] Timed out during disconnection\n")) << mLog.Text();
}

} // namespace
