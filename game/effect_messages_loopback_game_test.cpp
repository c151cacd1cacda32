// A dedicated server of the real managers on the loopback sends its effect messages to a peer that
// joined it, as every machine of a game draws the same explosions.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_packet.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/server.h"
#include "simulation/shots/shot_messages.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/joining_peer.h"

namespace {

class EffectMessagesLoopbackGameTest : public TsRunningGameTest {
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
            mPeer.Update();
            mPeer.Poll();
        }
        return done();
    }
    // The first whole message of `id` the peer heard, read back as the peer's game would.
    KvGameMessage* HeardMessage(uint16_t id) const {
        for (const TsHeardPacket& heard : mPeer.mHeard) {
            if (heard.mType != kPacketType_GameMessage || heard.mBody.size() < 4) {
                continue;
            }
            const auto* bytes = reinterpret_cast<const uint8_t*>(heard.mBody.data());
            if ((bytes[2] | bytes[3] << 8) != id) {
                continue;
            }
            // After the message's length.
            KvBinaryReader in(bytes + 2, heard.mBody.size() - 2, "peer");
            KvGameMessage* message = KvGameMessage::Alloc();
            message->Read(in);
            if (!in.Failed()) {
                return message;
            }
            message->RemoveRef();
        }
        return nullptr;
    }

    TsJoiningPeer mPeer{"Observer", ""};
};

// The server announces a grenade's blast to the shot group, as its simulation does; the peer
// hears message 391 with every value as it was sent: both points, the kind, the room, the two
// flags and the cover distance.
TEST_F(EffectMessagesLoopbackGameTest, TheServersExplosionReachesAJoinedPeerWhole) {
    ASSERT_TRUE(mPeer.Connect(gOruNetworkMgr->GetServer()->GetListenAddress()));
    ASSERT_TRUE(PumpUntil([&] { return mPeer.HeardMessage(kMsgID_PlayerJoinedGroup, "Observer"); }))
        << mLog.Text();

    KvGameMessage* blast = KvGameMessage::Create(kMsgID_ExplosionEffect);
    ShotAddVector(blast, KvVector3(-10.25f, 3.5f, 0.125f));
    ShotAddVector(blast, KvVector3(0.0f, -0.6f, 0.8f));
    blast->AddUChar(4);
    blast->AddUChar(3);
    blast->AddBool(true);
    blast->AddBool(false);
    blast->AddFloat(1.75f);
    blast->SetRecipientsForGroup(kShotGroup, 1);
    gKvGameMessageMgr->PostIfGroupOwner(kShotGroup, blast, 0);
    blast->RemoveRef();

    ASSERT_TRUE(PumpUntil([&] { return mPeer.HeardMessage(kMsgID_ExplosionEffect); })) << mLog.Text();
    KvGameMessage* heard = HeardMessage(kMsgID_ExplosionEffect);
    ASSERT_NE(heard, nullptr) << "the peer reads what it heard";
    ASSERT_EQ(heard->GetParamCount(), 7);
    const float* point = heard->GetParam(0)->GetFloat3();
    const float* second = heard->GetParam(1)->GetFloat3();
    ASSERT_TRUE(point && second) << "two points first";
    EXPECT_EQ(KvVector3(point[0], point[1], point[2]), KvVector3(-10.25f, 3.5f, 0.125f));
    EXPECT_EQ(KvVector3(second[0], second[1], second[2]), KvVector3(0.0f, -0.6f, 0.8f));
    EXPECT_EQ(heard->GetParam(2)->GetUChar(), 4);
    EXPECT_EQ(heard->GetParam(3)->GetUChar(), 3);
    EXPECT_TRUE(heard->GetParamBool(4));
    EXPECT_FALSE(heard->GetParamBool(5));
    EXPECT_EQ(heard->GetParam(6)->GetFloat(), 1.75f);
    heard->RemoveRef();
}

} // namespace
