// A dedicated server of the real managers on the loopback, joined by scripted peers of which one
// sends what a player may not.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_packet.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/server.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/joining_peer.h"

namespace {

// A raw stream to the port, which sends what no packet is and is left open.
int HpGarbageStream(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    std::string garbage(96, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<char>(0xA5 ^ (i * 37));
    }
    (void)!send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL);
    return fd;
}

class HostilePeersGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        StartLoopbackServer();
        ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    }
    template <class F> bool PumpUntil(F done) {
        for (int i = 0; i < 400; ++i) {
            if (done()) {
                return true;
            }
            gOruGameMgr->Update();
            for (auto& peer : mPeers) {
                peer->Update();
                peer->Poll();
            }
        }
        return done();
    }
    TsJoiningPeer& Join(const char* name) {
        mPeers.push_back(std::make_unique<TsJoiningPeer>(name, ""));
        TsJoiningPeer& peer = *mPeers.back();
        EXPECT_TRUE(peer.Connect(gOruNetworkMgr->GetServer()->GetListenAddress()));
        EXPECT_TRUE(PumpUntil([&] { return peer.HeardMessage(kMsgID_PlayerJoinedGroup, name); }))
            << mLog.Text();
        return peer;
    }
    // A message of `id` with one value, to the slots of `mask`, in the packet a client would use.
    static void Send(TsJoiningPeer& from, uint16_t id, uint64_t mask) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddInt(1);
        message->AddInt(2);
        message->SetRecipients(mask);
        if (mask == KvSlotBit(0)) {
            KvGameMessagePacket packet;
            packet.SetMessage(message);
            from.SendToServer(packet);
        } else {
            KvRoutedMessagePacket packet;
            packet.SetMessage(message);
            from.SendToServer(packet);
        }
        message->RemoveRef();
    }
    // The masks of the relayed packets of message `id` the peer heard.
    static std::vector<uint64_t> RelayedMasks(const TsJoiningPeer& peer, uint16_t id) {
        std::vector<uint64_t> masks;
        for (const TsHeardPacket& heard : peer.mHeard) {
            const std::string& b = heard.mBody;
            if (heard.mType != kPacketType_RoutedMessage || b.size() < 12) {
                continue;
            }
            auto byte = [&](size_t i) { return uint64_t{static_cast<uint8_t>(b[i])}; };
            const uint64_t low = byte(6) | byte(7) << 8 | byte(8) << 16 | byte(9) << 24;
            if ((byte(10) | byte(11) << 8) == id) {
                masks.push_back(low);
            }
        }
        return masks;
    }

    std::vector<std::unique_ptr<TsJoiningPeer>> mPeers;
};

TEST_F(HostilePeersGameTest, APeerCannotSpeakForTheServerOrForAnotherPlayer) {
    TsJoiningPeer& hostile = Join("Mallory");
    TsJoiningPeer& honest = Join("Alice");
    const int8_t mallory = hostile.mSlot;
    const int8_t alice = honest.mSlot;

    // What a machine only posts to itself: the server does not quit for a peer.
    Send(hostile, kMsgID_QuitGame, KvSlotBit(0));
    // The server's assignment, relayed to another player, would reach its lobby as the server's.
    Send(hostile, 252, KvSlotBit(alice));
    // Nor may it put a line on another player's screen but through the chat's relay.
    Send(hostile, kMsgID_ChatLine, KvSlotBit(alice));
    // What a player may send reaches the other under the sender's slot.
    Send(hostile, 330, KvSlotBit(alice));
    ASSERT_TRUE(PumpUntil([&] { return !RelayedMasks(honest, 330).empty(); })) << mLog.Text();

    EXPECT_TRUE(gOruGameMgr->IsRunning());
    EXPECT_TRUE(mLog.Contains("KvGameMessagePacket: client " + std::to_string(mallory) +
                              " sent message 151, which only the server sends, dropped"))
        << mLog.Text();
    EXPECT_FALSE(honest.HeardMessage(252));
    EXPECT_TRUE(RelayedMasks(honest, 252).empty());
    EXPECT_TRUE(RelayedMasks(honest, kMsgID_ChatLine).empty());
    EXPECT_EQ(RelayedMasks(honest, 330), std::vector<uint64_t>{KvSlotBit(alice) | KvSlotBit(mallory)});
    EXPECT_FALSE(honest.HeardMessage(330)) << "never as the server's own";
}

// Ten seconds of streams that send garbage, one after another from the same address, as fast as
// the server takes them.
TEST_F(HostilePeersGameTest, AFloodOfGarbageFromOneAddressWritesAFewDozenLines) {
    const uint16_t port = gOruNetworkMgr->GetServer()->GetListenAddress().GetPort();
    const size_t before = mLog.Messages().size();
    for (int i = 0; i < 100; ++i) {
        const int fd = HpGarbageStream(port);
        ASSERT_GE(fd, 0);
        for (int update = 0; update < 6; ++update) {
            gOruGameMgr->Update();
        }
        close(fd);
        for (int update = 0; update < 4; ++update) {
            gOruGameMgr->Update();
        }
        mClock.AdvanceMs(100);
    }
    const size_t lines = mLog.Messages().size() - before;
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 40u) << mLog.Text();
    EXPECT_TRUE(gOruGameMgr->IsRunning());
}

} // namespace
