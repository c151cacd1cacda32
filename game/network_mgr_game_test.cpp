/*
 * Runs a dedicated server with the real managers but a recording connection, and checks both
 * directions of its slot messages. Outgoing, a message sent through the message manager to a
 * remote slot has to arrive as bytes at the connection's end point. Incoming, posted messages have
 * to change the slot table that the network manager keeps. The fixture swaps in its own network
 * manager before the server starts, so the globals the tests read refer to that manager.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/network_hand_off.h"
#include "framework/objects/network_status.h"
#include "game/oru_game_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "platform/sockets/udp_socket.h"
#include "state/records/game_records.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/lobby_network_mgr.h"
#include "testsupport/net/test_connection.h"

namespace {

// The lobby's network manager with a test connection class for network mode 2.
class NetBaseGameNetworkMgr final : public TsLobbyNetworkMgr {
public:
    // Mode 2 is the mode the first test reads back from the running server, so the connection made
    // for it is the recording one.
    void RegisterConnectionClasses() override {
        RegisterConnectionClass(2, &TsTestConnection::CreateServer, 0, 0);
    }
};

// A dedicated server of the real managers whose connection is the test's.
class NetworkMgrGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        // The replacement has to be in place before StartLoopbackServer, or the server would start
        // on the default manager and its connection.
        OruGameMgr::Create()->GetManagers().mNetworkMgr = std::make_unique<NetBaseGameNetworkMgr>();
        StartLoopbackServer();
    }
    TsTestConnection* Connection() const {
        // Gives null when the connection is of another class, so callers check the result before
        // using it.
        return dynamic_cast<TsTestConnection*>(gOruNetworkMgr->GetConnection());
    }
};

TEST_F(NetworkMgrGameTest, ALobbyMessageToARemoteSlotReachesTheConnectionsEndPoint) {
    EXPECT_EQ(gKvNetworkMgr, static_cast<KvNetworkMgr*>(gOruNetworkMgr));
    EXPECT_EQ(gKvNetworkHandOff, static_cast<IKvNetworkHandOff*>(gOruNetworkMgr));
    EXPECT_EQ(gIOruNetworkMgr, static_cast<IOruNetworkMgr*>(gOruNetworkMgr));
    ASSERT_EQ((gKvGameStateView->GetGameState() >> 16) & 0xFFu, 2u) << "a dedicated server";
    EXPECT_EQ(gOruNetworkMgr->GetNetworkMode(), 2);
    TsTestConnection* connection = Connection();
    ASSERT_NE(connection, nullptr) << mLog.Text();
    TsRecordingEndPoint* end = connection->GetRecordingEndPoint();
    ASSERT_NE(end, nullptr);
    EXPECT_FALSE(KvIsLinking()) << "the server stays the authority of its objects";

    // The lobby's slots came through 137 and answer the engine's queries.
    EXPECT_EQ(gIOruNetworkMgr->GetHighestOccupiedSlot(), 1);
    EXPECT_EQ(gIOruNetworkMgr->GetOccupiedSlotCount(), 2);
    ASSERT_NE(gIOruNetworkMgr->GetPlayerBySlot(1), nullptr);
    EXPECT_EQ(std::string(gIOruNetworkMgr->GetPlayerBySlot(1)->mUserName.Chars()), "Ann");
    KvString name;
    EXPECT_TRUE(gIOruNetworkMgr->GetSlotUserName(0, name));
    EXPECT_EQ(std::string(name.Chars()), "Server");

    // Updated twice a pass: one receive, one flush.
    const int32_t receives = end->mReceives;
    const int32_t flushes = end->mFlushes;
    gOruGameMgr->Update();
    EXPECT_EQ(end->mReceives, receives + 1);
    EXPECT_EQ(end->mFlushes, flushes + 1);

    // Drops whatever was sent up to here, so that the single entry expected below can be this
    // message alone.
    end->mSent.clear();
    KvGameMessage* team = KvGameMessage::Create(kMsgID_TeamAssignment);
    team->AddChar(1);
    team->AddInt(2);
    team->SetRecipient(1);
    gKvGameMessageMgr->Send(team, 0);
    // Gives up the reference that Create handed to the test; the recorded bytes are checked
    // without touching the message again.
    team->RemoveRef();
    ASSERT_EQ(end->mSent.size(), 1u);
    const TsRecordingEndPoint::Sent& sent = end->mSent[0];
    EXPECT_EQ(sent.mIds, std::vector<int8_t>{1});
    EXPECT_FALSE(sent.mUnreliable);
    // Stops the test before the reads below, which go up to index 5.
    ASSERT_GE(sent.mBytes.size(), 6u);
    // The whole-message packet 3002, its body length, then the message's own id first.
    EXPECT_EQ(sent.mBytes[0], 0xBA);
    EXPECT_EQ(sent.mBytes[1], 0x0B);
    EXPECT_EQ(sent.mBytes[4], kMsgID_TeamAssignment & 0xFF);
    EXPECT_EQ(sent.mBytes[5], kMsgID_TeamAssignment >> 8);
}

TEST_F(NetworkMgrGameTest, SlotMessagesReachTheNetworkManagerThroughTheMessageManager) {
    // Slot 1 is given the value 5. It is read back with no Update in between, so Post has to
    // deliver a message for recipient 0 at once.
    KvGameMessage* admitted = KvGameMessage::Create(kMsgID_PlayerAdmitted);
    admitted->AddChar(1);
    admitted->AddInt(5);
    admitted->SetRecipient(0);
    gKvGameMessageMgr->Post(admitted, 0);
    admitted->RemoveRef();
    EXPECT_EQ(gOruNetworkMgr->GetSlotValue(1), 5);

    // Slot 1 leaving tells everybody through 140, which frees it.
    KvGameMessage* kind = KvGameMessage::Create(kMsgID_PlayerJoined);
    kind->AddChar(1);
    kind->AddParam(KvShort::CreateWith(2));
    kind->SetRecipient(0);
    gKvGameMessageMgr->Post(kind, 0);
    kind->RemoveRef();
    KvGameMessage* dropped = KvGameMessage::Create(kMsgID_MapMismatch);
    dropped->AddChar(1);
    dropped->SetRecipient(0);
    gKvGameMessageMgr->Post(dropped, 0);
    dropped->RemoveRef();
    // Unlike the value above, the slot's kind is checked after a full Update, which gives the
    // messages that follow from the drop a pass to be handled.
    gOruGameMgr->Update();
    EXPECT_EQ(gOruNetworkMgr->GetSlotKind(1), KvNetworkMgr::kSlotUnused);
}

} // namespace
