/*
 * Checks that a running server handles the packets a client may send, has no handler for those
 * meant for clients, and drops a peer that keeps sending out of turn. A scripted client joins over
 * the loopback inside the same thread, so the server and the client are updated by turns for
 * packets to pass between them. The test goes through the join in order: the handlers, the
 * connection, one early password, then enough of them to be let go.
 */
#include <gtest/gtest.h>

#include "game/oru_game_mgr.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/game/network_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/packet_dispatcher.h"
#include "net/library/server.h"
#include "net/library/tcp_ip_protocol.h"
#include "platform/sockets/host_query.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/scripted_client.h"

// A dedicated server of the real managers, and a player joining it over the loopback.
class GamePacketsGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        StartLoopbackServer();
    }
};

TEST_F(GamePacketsGameTest, TheServerTakesTheGamePacketsAndRefusesThemOutOfTurn) {
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    // The base and the derived global must name one and the same manager.
    EXPECT_EQ(gKvNetworkMgr, static_cast<KvNetworkMgr*>(gOruNetworkMgr));
    KvServer* server = gOruNetworkMgr->GetServer();
    for (uint16_t type : {kPacketType_GameMessage, kPacketType_RoutedMessage, kPacketType_ClientInfo,
                          kPacketType_Password, kPacketType_Entry}) {
        EXPECT_NE(server->Find(type), nullptr) << type;
    }
    for (uint16_t type : {kPacketType_EntryGranted, kPacketType_Disconnect, kPacketType_PasswordRequest}) {
        EXPECT_EQ(server->Find(type), nullptr) << "a client's packet " << type;
    }

    TsScriptedClient player(KvTcpIpProtocol("127.0.0.1", true));
    ASSERT_TRUE(player.Connect(server->GetListenAddress()));
    // Stops after 300 rounds, so a join that never completes fails the check below instead of
    // hanging the test.
    for (int i = 0; i < 300 && player.GetLocalId() != 1; ++i) {
        gOruGameMgr->Update();
        player.Update();
    }
    ASSERT_EQ(player.GetLocalId(), 1) << mLog.Text();

    // The player waits to tell its version: a password is out of turn, and one that keeps sending
    // is let go.
    const KvPasswordPacket info(kPasswordEntry_Join, KvString("x"));
    ASSERT_TRUE(player.Send(&info, kKvClientServer));
    for (int i = 0; i < 100 && !mLog.Contains("KvPasswordPacket: peer 1 in connect state 2, not 3, dropped");
         ++i) {
        gOruGameMgr->Update();
        player.Update();
    }
    EXPECT_TRUE(mLog.Contains("KvPasswordPacket: peer 1 in connect state 2, not 3, dropped")) << mLog.Text();
    // The server's slots count from 0, so the client with id 1 sits in slot 0.
    EXPECT_EQ(server->GetSlot(0).mConnection->GetOffences(), 1u);

    // One offence is on the count already, so these bring the total sent to kMaxOffences + 1.
    for (uint32_t i = 0; i < KvPacketDispatcher::kMaxOffences; ++i) {
        ASSERT_TRUE(player.Send(&info, kKvClientServer));
    }
    for (int i = 0; i < 200 && server->GetClientCount() != 0; ++i) {
        gOruGameMgr->Update();
        player.Update();
    }
    EXPECT_EQ(server->GetClientCount(), 0);
    EXPECT_TRUE(mLog.Contains("KvServerConnection: letting client 1 go after 9 packets out of turn"))
        << mLog.Text();
}
