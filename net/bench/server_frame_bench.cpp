// One frame of a server's network manager (both of its updates: one receive, one flush) with
// scripted peers joined over loopback streams, idle and while each sends 10 compact messages
// per frame. The targets: 16 idle peers cost at most 4 times one, 16 busy ones at most 20 times
// one. The peers' own sending and receiving is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/object_factory.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/server.h"
#include "platform/sockets/host_query.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/net/joining_peer.h"

namespace {

// Takes every id the game uses.
class BenchMessageMgr final : public KvGameMessageMgr {
public:
    BenchMessageMgr() { SetMaxId(515); }
};

// The lobby's settings, with room for every peer.
class BenchState final : public OruDefaultStateMgr {
public:
    // The info starts with the reference made here, which the destructor gives back. Copying is
    // deleted because two copies would release the same reference.
    BenchState() : mInfo(new OruGameInfo()) { mInfo->mMaxPlayers = 36; }
    ~BenchState() override { mInfo->RemoveRef(); }
    BenchState(const BenchState&) = delete;
    BenchState& operator=(const BenchState&) = delete;
    OruGameInfo* GetOruGameInfo() const override { return mInfo; }
    OruGameInfo* mInfo;
};

// A server in its playing phase on the loopback with `peers` players joined.
class BenchServer {
public:
    // Builds a whole server in place. The global pointers are aimed at this object's own members
    // before the network manager is initialized. Only the factory and state pointers are saved for
    // later; the destructor sets the others to null, so a second instance alive at the same time
    // would leave the first without them.
    explicit BenchServer(int32_t peers) {
        mFactory.Initialize();
        mFactory.Register(kClassId_OruPlayerInfo, &OruPlayerInfo::CreateObject);
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mState;
        gKvGameMessageMgr = &mMessages;
        mMessages.Initialize();
        gKvClock = &mClock;
        mClock.Update();
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000);
        gKvNetworkMgr = &mNetwork;
        gOruNetworkMgr = &mNetwork;
        // No fixed port is asked for. The peers connect to the address read back from the
        // listening server below.
        mNetwork.SetLocalBinding(kPlatLoopbackHost, 0, 0);
        mNetwork.SetJoinPort(0);
        mNetwork.Initialize();
        ChangeState(kMsgID_GameStateChanging);
        ChangeState(kMsgID_GameStateChanged);
        KvServer* server = mNetwork.GetServer();
        // Without a server no peer is made, and the benchmark reports it through Joined and Why.
        if (!server) {
            return;
        }
        const KvAddress at = server->GetListenAddress();
        // One at a time: the server lets few join at once, and connects beyond its small backlog
        // wait for the kernel's retries, seconds apart.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Joined() == i stops the loop at the first peer that fails: if peer 2 never gets in, the
        // count stays 2 and the check for i = 3 ends it. The 60 seconds are shared by all peers,
        // while the 20000 tries are for each one.
        for (int32_t i = 0; i < peers && Joined() == i; ++i) {
            mPeers.push_back(std::make_unique<TsJoiningPeer>("Bench", ""));
            mPeers.back()->mKeepHeard = false;
            mPeers.back()->Connect(at);
            for (int tries = 0; tries < 20000 && Joined() == i && std::chrono::steady_clock::now() < deadline;
                 ++tries) {
                // Server and peers share this thread, so they must take turns for a join to
                // advance. The sleep gives the kernel time between the turns.
                Frame();
                PumpPeers();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    }
    ~BenchServer() {
        // The peers go first, then the manager terminates while the globals are still in place.
        // They are cleared before the members they point at are destroyed.
        mPeers.clear();
        mNetwork.Terminate();
        gOruNetworkMgr = nullptr;
        gKvNetworkMgr = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvRecipientGroups = nullptr;
        gKvClock = nullptr;
        gKvGameMessageMgr = nullptr;
        gIOruStateMgr = mPreviousState;
        gKvObjectFactory = mPreviousFactory;
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    // Gives the reason text for a failed setup. Each bracket holds one peer's connected count,
    // failed count, slot, local id and refused value, in that order.
    std::string Why() const {
        std::string why = mNetwork.GetServer() ? "server" : "no server";
        for (const auto& peer : mPeers) {
            why += " [" + std::to_string(peer->mConnected.size()) + "/" +
                   std::to_string(peer->mFailed.size()) + "/" + std::to_string(peer->mSlot) + "/" +
                   std::to_string(peer->GetLocalId()) + "/" + std::to_string(peer->mRefused) + "]";
        }
        return why;
    }
    // Counts connected slots 1 to 35; slot 0 is left out, so the result compares directly with the
    // number of peers asked for.
    int32_t Joined() const {
        int32_t joined = 0;
        for (int8_t slot = 1; slot <= 35; ++slot) {
            joined += mNetwork.IsConnected(slot) ? 1 : 0;
        }
        return joined;
    }
    void Frame() {
        mNetwork.Update();
        mNetwork.Update();
    }
    void PumpPeers() {
        for (auto& peer : mPeers) {
            peer->Update();
            peer->Poll();
        }
    }
    // Each peer is polled once after its whole batch, not after every message. With perPeer at 0
    // nothing is sent, but the poll still runs.
    void Send(int32_t perPeer) {
        for (auto& peer : mPeers) {
            for (int32_t i = 0; i < perPeer; ++i) {
                peer->SendCompact(i);
            }
            peer->Poll();
        }
    }

private:
    // Hands the message straight to the network manager instead of posting it. The constructor
    // must send the changing message before the changed one.
    void ChangeState(uint16_t id) {
        // The server's playing phase.
        KvGameMessage* change = KvGameMessage::Create(id);
        change->AddULong(0x00021A00u);
        change->AddULong(0);
        if (id == kMsgID_GameStateChanging) {
            mNetwork.OnGameStateChanging(change);
        } else {
            mNetwork.OnGameStateChanged(change);
        }
        change->RemoveRef();
    }

    // Members are destroyed in reverse order, so the peers and the network manager go before the
    // rules, clock, messages, state and factory declared above them.
    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
    IOruStateMgr* mPreviousState = nullptr;
    BenchState mState;
    BenchMessageMgr mMessages;
    KvClock mClock;
    KvGameRulesMgr mRules;
    OruNetworkMgr mNetwork;
    std::vector<std::unique_ptr<TsJoiningPeer>> mPeers;
};

void BM_ServerFrame(benchmark::State& state) {
    const auto peers = static_cast<int32_t>(state.range(0));
    const auto perPeer = static_cast<int32_t>(state.range(1));
    BenchServer server(peers);
    // A smaller crowd would time a lighter load under the same name, so the run is refused.
    if (server.Joined() != peers) {
        state.SkipWithError(("the peers did not all join: " + server.Why()).c_str());
        return;
    }
    // Only Frame runs with the timer on. The peers send before it and drain after it, so each
    // frame starts with one fresh batch waiting.
    for (auto _ : state) {
        state.PauseTiming();
        server.Send(perPeer);
        state.ResumeTiming();
        server.Frame();
        state.PauseTiming();
        server.PumpPeers();
        state.ResumeTiming();
    }
    state.counters["peers"] = peers;
    state.SetItemsProcessed(state.iterations() * peers * perPeer);
}
// Each pair is the number of peers, then the messages each sends per frame. The idle pairs report
// 0 items, since items are iterations * peers * messages.
BENCHMARK(BM_ServerFrame)->Args({1, 0})->Args({16, 0})->Args({1, 10})->Args({16, 10});

} // namespace
