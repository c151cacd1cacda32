/*
 * Records a running loopback server to a journal file with console commands, then plays the file
 * back and checks what the game dispatches. Both tests join a peer, start the recording, send
 * probe messages addressed to the peer and the recorder, and stop. Only then do they create a
 * JgProbeEar, so what it holds comes from the replay and not from the live sending. Frames of a
 * fixed length on the test clock make the times of sending and replay comparable.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/console/console.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/server.h"
#include "net/library/tcp_ip_protocol.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/joining_peer.h"
#include "testsupport/net/scripted_client.h"

namespace {

constexpr uint16_t kJgProbeId = 300;
// Travels routed, with its recipient mask.
constexpr uint16_t kJgRoutedProbeId = 301;

// The probe messages the running game dispatches here, with their first value.
class JgProbeEar final : public IKvGameMessageHandler {
public:
    JgProbeEar() {
        for (uint16_t id : {kJgProbeId, kJgRoutedProbeId, kMsgID_BeginFiring}) {
            gKvGameMessageMgr->RegisterProcessorUnowned(id, this, 100000);
        }
    }
    ~JgProbeEar() override {
        // The manager does not own this handler, so it is taken off here, unless the manager has
        // gone first.
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(this);
        }
    }
    void Invoke(KvGameMessage* message) override {
        const KvObject* first = message->GetParam(0);
        // Must match how the tests fill the messages: a long for kMsgID_BeginFiring, an int for
        // the probes. -1 stands for a message without a parameter.
        const int32_t value = !first                                   ? -1
                              : message->GetId() == kMsgID_BeginFiring ? first->GetLong()
                                                                       : first->GetInt();
        // Keeps both times, the one the message carries and the one at which it arrived, since a
        // replay could get either wrong alone.
        mHeard.push_back(
            {value, message->IsFromNetwork(), message->GetId(), message->GetTime(), gKvClock->GetGameTime()});
    }
    bool IsBoundTo(const void* object) const override { return object == this; }
    const void* GetObject() const override { return this; }
    struct Heard {
        int32_t mValue;
        bool mFromNetwork;
        uint16_t mId = 0;
        float mTime = 0.0f; // the message's
        float mAt = 0.0f;   // the game clock's when it was heard
    };
    std::vector<Heard> mHeard;
};

class JournalGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
        StartLoopbackServer();
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            // Each frame moves the clock by 50 ms, so Run(3) covers 150 ms of game time.
            mClock.AdvanceMs(50);
            gOruGameMgr->Update();
        }
    }
};

TEST_F(JournalGameTest, TheConsoleRecordsAServerWithAPeerAndPlaysTheReplayBack) {
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    KvServer* server = gOruNetworkMgr->GetServer();
    TsScriptedClient peer(KvTcpIpProtocol("127.0.0.1", true));
    ASSERT_TRUE(peer.Connect(server->GetListenAddress()));
    for (int i = 0; i < 300 && peer.GetLocalId() != 1; ++i) {
        gOruGameMgr->Update();
        peer.Update();
    }
    ASSERT_EQ(peer.GetLocalId(), 1) << mLog.Text();

    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->Execute(false, "JournalRecordStart match.rpf"));
    // The commands take effect in the frames that follow, so the state is checked after these and
    // not right after Execute.
    Run(2);
    ASSERT_TRUE(gOruNetworkMgr->IsRecording()) << mLog.Text();
    // The recorder is addressed as slot 61, yet must not show up as a player in it.
    EXPECT_FALSE(gOruNetworkMgr->IsSlotFilled(61));

    for (int32_t value : {1, 2}) {
        KvGameMessage* probe = KvGameMessage::Create(kJgProbeId);
        probe->AddInt(value);
        probe->SetRecipients(KvSlotBit(1) | KvSlotBit(61));
        gKvGameMessageMgr->Send(probe, 0);
        // The test's own reference is given up once the message is handed over.
        probe->RemoveRef();
        Run(1);
    }
    ASSERT_TRUE(console->Execute(false, "JournalRecordStop"));
    Run(2);
    EXPECT_FALSE(gOruNetworkMgr->IsRecording());

    JgProbeEar ear;
    ASSERT_TRUE(console->Execute(false, "JournalPlayStart match.rpf"));
    Run(1);
    EXPECT_TRUE(gOruNetworkMgr->IsPlayingBack()) << mLog.Text();
    // Stops with the replay, or after 200 frames, which is 10 seconds of game time.
    for (int i = 0; i < 200 && gOruNetworkMgr->IsPlayingBack(); ++i) {
        Run(1);
    }
    ASSERT_EQ(ear.mHeard.size(), 2u) << mLog.Text();
    EXPECT_EQ(ear.mHeard[0].mValue, 1);
    EXPECT_EQ(ear.mHeard[1].mValue, 2);
    EXPECT_TRUE(ear.mHeard[0].mFromNetwork);
    EXPECT_FALSE(gOruNetworkMgr->IsPlayingBack()) << "the replay ended";
}

TEST_F(JournalGameTest, AReplayOfWholeRoutedAndCompactPacketsKeepsTheirOrderAndPace) {
    ASSERT_TRUE(gOruNetworkMgr->IsServerRunning()) << mLog.Text();
    TsJoiningPeer peer("Rook", "");
    ASSERT_TRUE(peer.Connect(gOruNetworkMgr->GetServer()->GetListenAddress()));
    // Both ends must agree: the peer thinks it is in, and the server has its slot connected.
    for (int i = 0; i < 300 && !(peer.IsIn() && gOruNetworkMgr->IsConnected(peer.mSlot)); ++i) {
        gOruGameMgr->Update();
        peer.Update();
        peer.Poll();
    }
    ASSERT_TRUE(peer.IsIn() && gOruNetworkMgr->IsConnected(peer.mSlot)) << mLog.Text();
    // Makes this one id travel in a routed packet, so that the recording holds more than one
    // packet kind.
    gOruNetworkMgr->SetPacketClass(kJgRoutedProbeId, kClassId_KvRoutedMessagePacket);

    KvConsole* console = KvConsole::Get();
    ASSERT_TRUE(console->Execute(false, "JournalRecordStart pace.rpf"));
    Run(2);
    ASSERT_TRUE(gOruNetworkMgr->IsRecording()) << mLog.Text();
    const uint64_t peerAndRecorder = KvSlotBit(peer.mSlot) | KvSlotBit(61);
    // The values count up from 1 in this order, which identifies each message in the replay. The
    // frames set the gaps: 3, 2 and 4 frames put the sends at 0, 0.15, 0.25 and 0.45 s after the
    // first.
    const struct {
        uint16_t id;
        uint64_t recipients;
        int frames; // run after it
    } sent[] = {
        {kJgProbeId, peerAndRecorder, 3},         // whole, 3002
        {kJgRoutedProbeId, peerAndRecorder, 2},   // routed, 3010
        {kMsgID_BeginFiring, peerAndRecorder, 4}, // compact and without a time, 3015
        {kJgProbeId, KvSlotBit(61), 1},           // for the recorder alone
    };
    std::vector<float> sentTimes;
    int32_t value = 0;
    for (const auto& s : sent) {
        KvGameMessage* probe = KvGameMessage::Create(s.id);
        if (s.id == kMsgID_BeginFiring) {
            probe->AddLong(++value);
        } else {
            probe->AddInt(++value);
        }
        probe->SetRecipients(s.recipients);
        // The time the live message carries, for comparison with the replayed one.
        sentTimes.push_back(probe->GetTime());
        gKvGameMessageMgr->Send(probe, 0);
        probe->RemoveRef();
        for (int f = 0; f < s.frames; ++f) {
            Run(1);
            peer.Update();
        }
    }
    ASSERT_TRUE(console->Execute(false, "JournalRecordStop"));
    Run(2);
    peer.Update();
    // The value 4 as the four bytes of an int, lowest first. The length is given because the zero
    // bytes would otherwise end the string.
    EXPECT_EQ(peer.CountMessages(kJgProbeId, std::string("\x04\x00\x00\x00", 4)), 0)
        << "a message for the recorder alone reaches no machine";
    EXPECT_EQ(peer.CountMessages(kJgProbeId, std::string("\x01\x00\x00\x00", 4)), 1);
    size_t routed = 0;
    for (const TsHeardPacket& heard : peer.mHeard) {
        routed += heard.mType == kPacketType_RoutedMessage ? 1 : 0;
    }
    EXPECT_EQ(routed, 1u);

    JgProbeEar ear;
    ASSERT_TRUE(console->Execute(false, "JournalPlayStart pace.rpf"));
    // The first two frames run in any case, since the replay may not have begun yet and the loop
    // would end at once.
    for (int i = 0; i < 200 && (i < 2 || gOruNetworkMgr->IsPlayingBack()); ++i) {
        Run(1);
    }
    EXPECT_FALSE(gOruNetworkMgr->IsPlayingBack()) << "the replay ended";
    ASSERT_EQ(ear.mHeard.size(), 4u) << mLog.Text();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ear.mHeard[i].mId, sent[i].id) << i;
        EXPECT_EQ(ear.mHeard[i].mValue, static_cast<int32_t>(i + 1)) << i;
        EXPECT_TRUE(ear.mHeard[i].mFromNetwork) << i;
    }
    // Timed records keep their times and spacing, to the frame; the compact one without a time
    // comes with the record before it.
    const JgProbeEar::Heard& first = ear.mHeard[0];
    // Leaves out index 2, the compact message, which carries no time to compare.
    for (size_t i : {size_t{0}, size_t{1}, size_t{3}}) {
        // Message times travel in 1/256 s.
        EXPECT_LE(ear.mHeard[i].mTime, sentTimes[i]) << i;
        // The time is cut down to a whole step and so loses less than 1/256 s: 0.15, for example,
        // becomes 38/256 = 0.1484375.
        EXPECT_GT(ear.mHeard[i].mTime, sentTimes[i] - 0.00390625f) << i;
        const float played = ear.mHeard[i].mAt - first.mAt;
        const float recorded = sentTimes[i] - sentTimes[0];
        EXPECT_GE(played, recorded - 0.001f) << i;
        // A message may come up to one 50 ms frame late, plus 1 ms for rounding. The last one,
        // recorded at 0.45 s, may be heard from 0.449 to 0.501 s.
        EXPECT_LE(played, recorded + 0.051f) << i;
    }
    // Heard in the same frame as the routed message, so the clock readings are equal and need no
    // tolerance.
    EXPECT_EQ(ear.mHeard[2].mAt, ear.mHeard[1].mAt);
}

} // namespace
