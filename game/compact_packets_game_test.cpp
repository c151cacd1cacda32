/*
 * Tests the compact packets in two ways: sent by a scripted client to a running dedicated server,
 * and written to a buffer and read back without any game. In the server test the steps build on
 * each other, because each dropped packet adds one to the same connection's offence count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "net/game/batch_packet.h"
#include "net/game/compact_packets.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/comm_buffer.h"
#include "net/library/server.h"
#include "net/library/tcp_ip_protocol.h"
#include "objects/vehicles/sim_vehicle_state.h"
#include "platform/sockets/host_query.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/scripted_client.h"

namespace {

// The bytes a packet writes, with one of them changed on the way.
class CompactRawPacket final : public KvPacket {
public:
    // `at` counts from the start of the written packet, including the two bytes left out of
    // `mBytes`, so it must be at least 2 and less than the written length. For example, 25 changes
    // `mBytes[23]`.
    CompactRawPacket(const KvPacket& packet, size_t at, uint8_t value)
        : KvPacket(packet.GetType(), kKvPacketLocal) {
        KvCommBuffer out;
        packet.Write(out);
        // The first two bytes are skipped because `Write` has the base class put them out again;
        // keeping them here would send them twice.
        mBytes.assign(out.Data() + 2, out.Data() + out.Length());
        mBytes[at - 2] = value;
    }
    bool Write(KvCommBuffer& out) const override {
        bool ok = KvPacket::Write(out);
        for (uint8_t byte : mBytes) {
            ok = ok && out.WriteU8(byte);
        }
        return ok;
    }
    std::unique_ptr<KvPacket> Clone() const override { return std::make_unique<CompactRawPacket>(*this); }
    void Handle(KvPacketDispatcher*) override {}

private:
    std::vector<uint8_t> mBytes;
};

// A dedicated server of the real managers, and a player joining it over the loopback.
class CompactPacketsGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        StartLoopbackServer();
    }

    // Server and client share this thread, so both are updated in every round. It gives up
    // silently after 200 rounds, so callers check the log again themselves. A line that is already
    // in the log ends it at once.
    void Pump(TsScriptedClient& player, const char* line) {
        for (int i = 0; i < 200 && !mLog.Contains(line); ++i) {
            gOruGameMgr->Update();
            player.Update();
        }
    }
};

TEST_F(CompactPacketsGameTest, TheServerDecodesTheCompactPacketsAndNoBatch) {
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    KvServer* server = gOruNetworkMgr->GetServer();
    // Both ends are included, so each id from 327 to 410 needs a registered packet.
    for (uint16_t type = kPacketType_Message327; type <= kPacketType_Message410; ++type) {
        EXPECT_NE(server->Find(type), nullptr) << type;
    }
    EXPECT_EQ(server->Find(kPacketType_Batch), nullptr) << "batches go from the server to clients only";

    TsScriptedClient player(KvTcpIpProtocol("127.0.0.1", true));
    ASSERT_TRUE(player.Connect(server->GetListenAddress()));
    for (int i = 0; i < 300 && player.GetLocalId() != 1; ++i) {
        gOruGameMgr->Update();
        player.Update();
    }
    ASSERT_EQ(player.GetLocalId(), 1) << mLog.Text();

    // The player has not joined yet, so the impact it reports is decoded and refused as out of turn.
    KvGameMessage* impact = KvGameMessage::Create(kMsgID_ImpactEffect);
    impact->AddFloat3(1.0f, 2.0f, 3.0f);
    impact->AddFloat3(0.0f, 0.0f, 1.0f);
    impact->AddUShort(7);
    OruMessage410Packet packet;
    packet.SetMessage(impact);
    // Drops the test's own reference; the packet still uses the message when it is sent below.
    impact->RemoveRef();
    ASSERT_TRUE(player.Send(&packet, kKvClientServer));
    const char* const refused = "OruMessage410Packet: message 410 from peer 1 in connect state 2, dropped";
    Pump(player, refused);
    EXPECT_TRUE(mLog.Contains(refused)) << mLog.Text();
    EXPECT_EQ(server->GetSlot(0).mConnection->GetOffences(), 1u);

    // A hit whose flag byte is neither 0 nor 1 reads as nothing, and counts against the player.
    KvGameMessage* hit = KvGameMessage::Create(kMsgID_ControllerHit);
    for (int i = 0; i < 5; ++i) {
        hit->AddLong(i);
    }
    OruMessage408Packet damaged;
    damaged.SetMessage(hit);
    hit->RemoveRef();
    // Four bytes come before the message's content, so offset 21 of the content, the one named in
    // the expected log line, is byte 25 of the packet.
    const CompactRawPacket flagged(damaged, 4 + 21, 2);
    ASSERT_TRUE(player.Send(&flagged, kKvClientServer));
    const char* const flag = "OruMessage408Packet: flag 2 at offset 21 is neither 0 nor 1, dropped";
    Pump(player, flag);
    EXPECT_TRUE(mLog.Contains(flag)) << mLog.Text();
    // The count is 2 because the refused impact above already added one.
    EXPECT_EQ(server->GetSlot(0).mConnection->GetOffences(), 2u);
}

// The vehicle's own state message through its compact packet: the acceleration comes along, so
// the state applies whole on the other machine.
TEST(CompactVehicleStateTest, AVehicleStateThroughItsCompactPacketApplies) {
    // The values are sums of halves and quarters, which a float holds exactly, so the checks below
    // can compare for equality.
    SimVehicleState sent;
    sent.mPosition = KvVector3(100.5f, -20.25f, 3.0f);
    sent.mVelocity = KvVector3(4.0f, 0.5f, 0.0f);
    sent.mAcceleration = KvVector3(1.5f, -0.25f, 0.0f);
    KvGameMessage* message = KvGameMessage::Create(0);
    // This number comes ahead of the state, which therefore starts at parameter 1, the index given
    // to `ApplyUpdate` below.
    message->AddLong(12);
    sent.AppendTo(message);
    message->SetTime(40.5f);
    OruMessage332Packet packet;
    packet.SetMessage(message);
    message->RemoveRef();
    KvCommBuffer wire;
    ASSERT_TRUE(packet.Write(wire));
    // 38 bytes in all: four in front and 34 of content.
    EXPECT_EQ(wire.Length(), 4u + 34u) << "12 takes two bytes";
    // Writing has moved the buffer's position on, so it goes back to the start before the packet
    // is read from it.
    wire.Rewind();

    const OruMessage332Packet back(uint8_t{1}, &wire);
    ASSERT_TRUE(back.IsValid());
    SimVehicleState received;
    ASSERT_TRUE(received.ApplyUpdate(*back.GetMessage(), 1));
    EXPECT_EQ(received.mPosition.x, 100.5f);
    EXPECT_EQ(received.mPosition.y, -20.25f);
    EXPECT_EQ(received.mVelocity.x, 4.0f);
    EXPECT_EQ(received.mAcceleration.x, 1.5f);
    EXPECT_EQ(received.mAcceleration.y, -0.25f);
}

} // namespace
