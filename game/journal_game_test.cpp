#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/console/console.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "game/oru_game_mgr.h"
#include "net/library/server.h"
#include "net/library/tcp_ip_protocol.h"
#include "net/oru_network_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/net/scripted_client.h"

namespace {

constexpr uint16_t kJgProbeId = 300;

// The probe messages the running game dispatches here, with their first value.
class JgProbeEar final : public IKvGameMessageHandler {
public:
    JgProbeEar() { gKvGameMessageMgr->RegisterProcessorUnowned(kJgProbeId, this, 100000); }
    ~JgProbeEar() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(this);
        }
    }
    void Invoke(KvGameMessage* message) override {
        const KvObject* first = message->GetParam(0);
        mHeard.push_back({first ? first->GetInt() : -1, message->IsFromNetwork()});
    }
    bool IsBoundTo(const void* object) const override { return object == this; }
    const void* GetObject() const override { return this; }
    struct Heard {
        int32_t mValue;
        bool mFromNetwork;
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
    Run(2);
    ASSERT_TRUE(gOruNetworkMgr->IsRecording()) << mLog.Text();
    EXPECT_FALSE(gOruNetworkMgr->IsSlotFilled(61));

    for (int32_t value : {1, 2}) {
        KvGameMessage* probe = KvGameMessage::Create(kJgProbeId);
        probe->AddInt(value);
        probe->SetRecipients(KvSlotBit(1) | KvSlotBit(61));
        gKvGameMessageMgr->Send(probe, 0);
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
    for (int i = 0; i < 200 && gOruNetworkMgr->IsPlayingBack(); ++i) {
        Run(1);
    }
    ASSERT_EQ(ear.mHeard.size(), 2u) << mLog.Text();
    EXPECT_EQ(ear.mHeard[0].mValue, 1);
    EXPECT_EQ(ear.mHeard[1].mValue, 2);
    EXPECT_TRUE(ear.mHeard[0].mFromNetwork);
    EXPECT_FALSE(gOruNetworkMgr->IsPlayingBack()) << "the replay ended";
}

} // namespace
