#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/oru_game_mgr.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/game/oru_connections.h"
#include "net/library/control_packets.h"
#include "net/library/server.h"
#include "net/library/tcp_ip_protocol.h"
#include "net/network_mgr.h"
#include "net/oru_network_mgr.h"
#include "platform/sockets/host_query.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/scripted_client.h"

namespace {

// What the joining peer heard from the server: the packet type and its one value.
struct JnHeard {
    uint16_t mType;
    int32_t mValue;
};

int32_t JnValueOf(const KvVersionPacket&) {
    return 0;
}
int32_t JnValueOf(const KvEntryGrantedPacket& p) {
    return p.mSlot;
}
int32_t JnValueOf(const KvDisconnectPacket& p) {
    return p.mReason;
}
int32_t JnValueOf(const KvPasswordRequestPacket& p) {
    return p.mPasswordKind;
}

class JnPeer;

// The server's handshake packets as the scripted peer reads them: noted, never acted on, since
// the real handlers would act on this process's own network manager.
template <class P> class JnHeardPacket final : public P {
public:
    using P::P;
    std::unique_ptr<KvPacket> Clone() const override { return std::make_unique<JnHeardPacket>(*this); }
    void Handle(KvPacketDispatcher* receiver) override;
};

class JnPeer final : public TsScriptedClient {
public:
    JnPeer() : TsScriptedClient(KvTcpIpProtocol("127.0.0.1", true)) {
        Register(kPacketType_Version, &KvStreamPacketFactory<JnHeardPacket<KvVersionPacket>>);
        Register(kPacketType_EntryGranted, &KvStreamPacketFactory<JnHeardPacket<KvEntryGrantedPacket>>);
        Register(kPacketType_Disconnect, &KvStreamPacketFactory<JnHeardPacket<KvDisconnectPacket>>);
        Register(kPacketType_PasswordRequest, &KvStreamPacketFactory<JnHeardPacket<KvPasswordRequestPacket>>);
    }
    std::vector<JnHeard> mHeardPackets;
};

template <class P> void JnHeardPacket<P>::Handle(KvPacketDispatcher* receiver) {
    if (auto* peer = dynamic_cast<JnPeer*>(receiver)) {
        peer->mHeardPackets.push_back({this->GetType(), JnValueOf(*this)});
    }
}

// A dedicated server of the real managers on the loopback, joined by scripted peers.
class JoinGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        StartLoopbackServer();
    }
    KvServerConnection* Connection() const {
        return dynamic_cast<KvServerConnection*>(gOruNetworkMgr->GetConnection());
    }
    // Runs both sides until `done` holds or the turns run out.
    template <class F> void PumpUntil(JnPeer& peer, F done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            gOruGameMgr->Update();
            peer.Update();
        }
    }
    void Join(JnPeer& peer) {
        ASSERT_TRUE(peer.Connect(gOruNetworkMgr->GetServer()->GetListenAddress()));
        PumpUntil(peer, [&] { return !peer.mHeardPackets.empty(); });
        ASSERT_EQ(peer.GetLocalId(), 1) << mLog.Text();
    }
    void SendInfo(JnPeer& peer, uint8_t gameId) {
        const KvClientInfoPacket info(gameId, gKvNetworkMgr->GetVersion());
        ASSERT_TRUE(peer.Send(&info, kKvClientServer));
    }
    void SendEntry(JnPeer& peer) {
        OruPlayerInfo* record = new OruPlayerInfo();
        const KvEntryPacket entry(record);
        record->RemoveRef();
        ASSERT_TRUE(peer.Send(&entry, kKvClientServer));
    }
    static uint16_t SlotState(int8_t slot) { return gKvNetworkMgr->GetState(slot); }
};

TEST_F(JoinGameTest, APlayerJoinsTheRealServerStepByStepWithAndWithoutAPassword) {
    ASSERT_NE(dynamic_cast<OruServerConnection*>(gOruNetworkMgr->GetConnection()), nullptr) << mLog.Text();
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    EXPECT_EQ(SlotState(0), kUserConnectState_Connected) << "the host's own player";

    for (const bool password : {false, true}) {
        SCOPED_TRACE(password ? "with a password" : "without a password");
        gKvGameRulesMgr->SetPasswordRequired(kPasswordEntry_Join, password ? 1 : 0);
        if (password) {
            gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, KvString("open sesame"));
        }
        JnPeer peer;
        Join(peer);
        // Each step: what the peer sends, the server's slot state after it, what the peer heard.
        ASSERT_EQ(peer.mHeardPackets.size(), 1u);
        EXPECT_EQ(peer.mHeardPackets[0].mType, kPacketType_Version);
        EXPECT_EQ(SlotState(1), kUserConnectState_PendingInfo);

        SendInfo(peer, gKvGameRulesMgr->GetGameId());
        PumpUntil(peer, [&] { return peer.mHeardPackets.size() >= 2; });
        ASSERT_EQ(peer.mHeardPackets.size(), 2u) << mLog.Text();
        if (password) {
            EXPECT_EQ(peer.mHeardPackets[1].mType, kPacketType_PasswordRequest);
            EXPECT_EQ(peer.mHeardPackets[1].mValue, 0);
            EXPECT_EQ(SlotState(1), kUserConnectState_PendingPassword);
            const KvPasswordPacket reply(kPasswordEntry_Join, KvString("open sesame"));
            ASSERT_TRUE(peer.Send(&reply, kKvClientServer));
            PumpUntil(peer, [&] { return peer.mHeardPackets.size() >= 3; });
            ASSERT_EQ(peer.mHeardPackets.size(), 3u) << mLog.Text();
        }
        EXPECT_EQ(peer.mHeardPackets.back().mType, kPacketType_EntryGranted);
        EXPECT_EQ(peer.mHeardPackets.back().mValue, 1) << "the slot given";
        EXPECT_EQ(SlotState(1), kUserConnectState_PendingEntry);

        SendEntry(peer);
        PumpUntil(peer, [&] { return SlotState(1) == kUserConnectState_Connected; });
        EXPECT_EQ(SlotState(1), kUserConnectState_Connected) << mLog.Text();
        EXPECT_FALSE(mLog.Contains("open sesame")) << "a password is never logged";

        // Leaving closes the slot and frees it for the next player.
        peer.Close();
        PumpUntil(peer, [&] { return SlotState(1) == kUserConnectState_Unconnected; });
        EXPECT_EQ(SlotState(1), kUserConnectState_Unconnected) << mLog.Text();
        EXPECT_FALSE(Connection()->IsPendingSlot(1));
    }
}

TEST_F(JoinGameTest, TheServerRefusesAPlayerWithTheReasonAndClosesTheSlot) {
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    enum class Fault { kGameId, kPassword, kFull, kNotAccepting };
    struct Case {
        Fault fault;
        uint16_t reason;
        const char* text;
    };
    const Case cases[] = {
        {Fault::kGameId, kDisconnectReason_Version, "another game's id"},
        {Fault::kPassword, kDisconnectReason_Password, "a wrong password"},
        {Fault::kFull, kDisconnectReason_Full, "no room in the game record"},
        {Fault::kNotAccepting, 5, "the server takes no players"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gKvGameRulesMgr->SetPasswordRequired(kPasswordEntry_Join, c.fault == Fault::kPassword ? 1 : 0);
        gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, KvString("right one"));
        gIOruStateMgr->GetOruGameInfo()->mMaxPlayers = c.fault == Fault::kFull ? 1 : 16;
        Connection()->SetAccepting(c.fault == Fault::kNotAccepting ? 0 : 1);

        JnPeer peer;
        Join(peer);
        SendInfo(peer, c.fault == Fault::kGameId ? uint8_t(gKvGameRulesMgr->GetGameId() + 1)
                                                 : gKvGameRulesMgr->GetGameId());
        if (c.fault == Fault::kPassword) {
            PumpUntil(peer, [&] { return SlotState(1) == kUserConnectState_PendingPassword; });
            const KvPasswordPacket reply(kPasswordEntry_Join, KvString("wrong one"));
            ASSERT_TRUE(peer.Send(&reply, kKvClientServer));
        }
        if (c.fault == Fault::kNotAccepting) {
            PumpUntil(peer, [&] { return SlotState(1) == kUserConnectState_PendingEntry; });
            SendEntry(peer);
        }
        PumpUntil(peer, [&] { return peer.mHeardPackets.back().mType == kPacketType_Disconnect; });
        ASSERT_EQ(peer.mHeardPackets.back().mType, kPacketType_Disconnect) << mLog.Text();
        EXPECT_EQ(peer.mHeardPackets.back().mValue, c.reason);
        EXPECT_NE(SlotState(1), kUserConnectState_Connected);
        EXPECT_FALSE(mLog.Contains("right one") || mLog.Contains("wrong one"));

        // The refused peer goes; its slot is free again.
        peer.Close();
        PumpUntil(peer, [&] { return SlotState(1) == kUserConnectState_Unconnected; });
        EXPECT_EQ(SlotState(1), kUserConnectState_Unconnected) << mLog.Text();
    }
}

TEST_F(JoinGameTest, SilentPeersHoldNoMoreThanAFewSlotsAndTheRestWaitUnaccepted) {
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    const KvAddress joinAt = gOruNetworkMgr->GetServer()->GetListenAddress();
    std::vector<std::unique_ptr<JnPeer>> peers;
    for (int i = 0; i < KvServerConnection::kMaxJoining + 3; ++i) {
        peers.push_back(std::make_unique<JnPeer>());
        ASSERT_TRUE(peers.back()->Connect(joinAt));
    }
    for (int i = 0; i < 300; ++i) {
        gOruGameMgr->Update();
        for (auto& peer : peers) {
            peer->Update();
        }
    }
    EXPECT_EQ(Connection()->CountJoining(), KvServerConnection::kMaxJoining);
    EXPECT_EQ(gOruNetworkMgr->GetServer()->GetClientCount(), KvServerConnection::kMaxJoining);

    // One that goes makes room for one that waited.
    peers[0]->Close();
    for (int i = 0;
         i < 300 && gOruNetworkMgr->GetServer()->GetClientCount() != KvServerConnection::kMaxJoining; ++i) {
        gOruGameMgr->Update();
        for (auto& peer : peers) {
            peer->Update();
        }
    }
    for (int i = 0; i < 100; ++i) {
        gOruGameMgr->Update();
        for (auto& peer : peers) {
            peer->Update();
        }
    }
    EXPECT_EQ(Connection()->CountJoining(), KvServerConnection::kMaxJoining) << mLog.Text();
    int32_t welcomed = 0;
    for (size_t i = 1; i < peers.size(); ++i) {
        welcomed += peers[i]->GetLocalId() > 0 ? 1 : 0;
    }
    EXPECT_EQ(welcomed, KvServerConnection::kMaxJoining);
}

} // namespace
