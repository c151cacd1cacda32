// Thirty minutes of a dedicated server's game time, stepped in its 50 ms frames as fast as the
// machine goes, with a join password, while eight players come and go over loopback streams:
// four stay from start to end, four leave after a minute and a half and come back 15 s later.
// The hostile run adds two peers: one from another loopback address that, second after second,
// sends garbage, holds half-open joins and guesses passwords; and a player who knows the password
// and, once in, sends what only the server may send until he is let go, then joins again. The
// yardstick is the same run without them.
//
// The run fails when an honest player is dropped, or waits more than 15 s for a join to be
// through, or when the heap grows by more than 1 MiB from the fifth minute to the end. The
// target: the hostile run costs at most three times the yardstick's time (the forger alone
// makes some twelve hundred whole joins in it).
#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "game/oru_game_mgr.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/game/network_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "net/library/comm_buffer.h"
#include "net/library/server.h"
#include "platform/sockets/host_query.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/game/bench_game.h"
#include "testsupport/game/running_game.h"
#include "testsupport/net/joining_peer.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"

namespace {

constexpr uint32_t kSkFrameMs = 50;
constexpr uint32_t kSkGameMs = 30 * 60 * 1000;
constexpr uint32_t kSkSettledMs = 5 * 60 * 1000;
constexpr uint32_t kSkStayMs = 90 * 1000;
constexpr uint32_t kSkAwayMs = 15 * 1000;
constexpr uint32_t kSkJoinLimitMs = 15 * 1000;
constexpr size_t kSkHeapGrowthLimit = 1024 * 1024;
const char kSkPassword[] = "soak pass";

size_t SkHeapInUse() {
    return mallinfo2().uordblks;
}

// A packet as it travels on a stream: the data flag, the length, the packet.
std::string SkFramed(const KvPacket& packet) {
    KvCommBuffer out;
    packet.Write(out);
    std::string framed{'\x42', static_cast<char>(out.Length() & 0xFF), static_cast<char>(out.Length() >> 8)};
    framed.append(reinterpret_cast<const char*>(out.Data()), out.Length());
    return framed;
}

// A stream from 127.0.0.2 that does one hostile thing and is closed at its time.
struct SkRawStream {
    enum class Kind { kGarbage, kHalfOpen, kGuesser };
    int mFd = -1;
    Kind mKind = Kind::kGarbage;
    bool mSpoke = false;
    uint32_t mCloseAtMs = 0;
};

// The peer of another address: one new stream each second, in turn garbage, a half-open join and
// a join that guesses the password three times.
class SkRawPeer {
public:
    explicit SkRawPeer(uint16_t port) : mPort(port) {}
    ~SkRawPeer() {
        for (const SkRawStream& stream : mStreams) {
            close(stream.mFd);
        }
    }
    SkRawPeer(const SkRawPeer&) = delete;
    SkRawPeer& operator=(const SkRawPeer&) = delete;

    uint32_t GetOpened() const { return mOpened; }

    void Frame(uint32_t now) {
        if (now >= mNextMs && mStreams.size() < 12) {
            mNextMs = now + 1000;
            Open(static_cast<SkRawStream::Kind>(mOpened++ % 3), now);
        }
        std::array<char, 4096> scratch{};
        for (SkRawStream& stream : mStreams) {
            while (recv(stream.mFd, scratch.data(), scratch.size(), MSG_DONTWAIT) > 0) {
            }
            if (stream.mSpoke || stream.mKind == SkRawStream::Kind::kHalfOpen) {
                continue;
            }
            std::string bytes;
            if (stream.mKind == SkRawStream::Kind::kGarbage) {
                bytes.assign(96, '\0');
                for (size_t i = 0; i < bytes.size(); ++i) {
                    bytes[i] = static_cast<char>(0xA5 ^ (i * 37 + mOpened));
                }
            } else {
                bytes = SkFramed(KvClientInfoPacket(13, gKvNetworkMgr->GetVersion()));
                for (int i = 0; i < 3; ++i) {
                    bytes += SkFramed(KvPasswordPacket(
                        kPasswordEntry_Join, KvString(("guess " + std::to_string(mOpened * 3 + i)).c_str())));
                }
            }
            stream.mSpoke = send(stream.mFd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0;
        }
        while (!mStreams.empty() && mStreams.front().mCloseAtMs <= now) {
            close(mStreams.front().mFd);
            mStreams.pop_front();
        }
    }

private:
    void Open(SkRawStream::Kind kind, uint32_t now) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000002u);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(mPort);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            close(fd);
            return;
        }
        (void)connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        const uint32_t lifeMs = kind == SkRawStream::Kind::kHalfOpen ? 40000 : 10000;
        // The line stays in closing order: the half-open ones live longest.
        SkRawStream stream{fd, kind, false, now + lifeMs};
        auto at = mStreams.end();
        while (at != mStreams.begin() && (at - 1)->mCloseAtMs > stream.mCloseAtMs) {
            --at;
        }
        mStreams.insert(at, stream);
    }

    uint16_t mPort;
    uint32_t mNextMs = 0;
    uint32_t mOpened = 0;
    std::deque<SkRawStream> mStreams;
};

// One honest player: in from the start to the end, or coming and going.
struct SkPlayer {
    std::string mName;
    bool mStays = false;
    std::unique_ptr<TsJoiningPeer> mPeer;
    uint32_t mJoinStartMs = 0;
    uint32_t mLeaveAtMs = 0;
    uint32_t mComeBackAtMs = 0;
    bool mIn = false;
};

class SkSoak {
public:
    explicit SkSoak(bool hostile) : mHostile(hostile) {
        if (getcwd(mStartFolder, sizeof mStartFolder) == nullptr || chdir(mRoot.Path().c_str()) != 0 ||
            TsStartGame(mClock, "-autoserve") != 0) {
            mFault = "the server did not start";
            return;
        }
        gOruNetworkMgr->SetLocalBinding(kPlatLoopbackHost, 0, gOruNetworkMgr->GetSecondGamePort());
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        gOruGameMgr->Update();
        gKvGameRulesMgr->SetPasswordRequired(kPasswordEntry_Join, 1);
        gKvGameRulesMgr->SetPassword(kPasswordEntry_Join, KvString(kSkPassword));
        KvServer* server = gOruNetworkMgr->GetServer();
        if (!server) {
            mFault = "no server end point";
            return;
        }
        mAt = server->GetListenAddress();
        for (int i = 0; i < 8; ++i) {
            SkPlayer player;
            player.mName = (i < 4 ? "Stayer" : "Visitor") + std::to_string(i);
            player.mStays = i < 4;
            player.mComeBackAtMs = i < 4 ? 0 : 10000 + static_cast<uint32_t>(i - 4) * 20000;
            mPlayers.push_back(std::move(player));
        }
        if (mHostile) {
            mRaw = std::make_unique<SkRawPeer>(mAt.GetPort());
        }
    }
    ~SkSoak() {
        mPlayers.clear();
        mForger.reset();
        mRaw.reset();
        TsStopGame();
        if (mStartFolder[0] != '\0') {
            (void)chdir(mStartFolder);
        }
    }
    SkSoak(const SkSoak&) = delete;
    SkSoak& operator=(const SkSoak&) = delete;

    void Run() {
        while (mFault.empty() && mNowMs < kSkGameMs) {
            Frame();
            if (mNowMs == kSkSettledMs) {
                mHeapSettled = SkHeapInUse();
            }
        }
        mHeapEnd = SkHeapInUse();
        mHostileStreams = mRaw ? mRaw->GetOpened() : 0;
        if (mFault.empty()) {
            for (const SkPlayer& player : mPlayers) {
                if (player.mStays && !player.mIn) {
                    mFault = player.mName + " is not in at the end";
                }
            }
        }
    }

    std::string mFault;
    size_t mHeapSettled = 0;
    size_t mHeapEnd = 0;
    int32_t mJoins = 0;
    int32_t mForgerLetGo = 0;
    uint32_t mHostileStreams = 0;
    uint32_t mLongestJoinMs = 0;

private:
    void Frame() {
        mNowMs += kSkFrameMs;
        mClock.AdvanceMs(kSkFrameMs);
        gOruGameMgr->Update();
        for (SkPlayer& player : mPlayers) {
            Step(player);
        }
        if (mHostile) {
            mRaw->Frame(mNowMs);
            StepForger();
        }
    }

    bool IsIn(const TsJoiningPeer& peer) const {
        return peer.IsIn() && gKvNetworkMgr->IsConnected(peer.mSlot) && !peer.mRefused &&
               peer.mDisconnected.empty();
    }

    void Step(SkPlayer& player) {
        if (!player.mPeer && mNowMs >= player.mComeBackAtMs) {
            player.mPeer = std::make_unique<TsJoiningPeer>(player.mName.c_str(), kSkPassword);
            player.mPeer->mKeepHeard = false;
            player.mPeer->Connect(mAt);
            player.mJoinStartMs = mNowMs;
            player.mIn = false;
        }
        if (!player.mPeer) {
            return;
        }
        player.mPeer->Update();
        player.mPeer->Poll();
        if (!player.mIn) {
            if (IsIn(*player.mPeer)) {
                player.mIn = true;
                ++mJoins;
                mLongestJoinMs = std::max(mLongestJoinMs, mNowMs - player.mJoinStartMs);
                player.mLeaveAtMs = mNowMs + kSkStayMs;
            } else if (player.mPeer->mRefused || !player.mPeer->mDisconnected.empty() ||
                       mNowMs - player.mJoinStartMs > kSkJoinLimitMs) {
                mFault =
                    player.mName + " was kept out of its join at " + std::to_string(mNowMs / 1000) + " s";
            }
            return;
        }
        if (!IsIn(*player.mPeer)) {
            mFault = player.mName + " was dropped at " + std::to_string(mNowMs / 1000) + " s";
            return;
        }
        if (!player.mStays && mNowMs >= player.mLeaveAtMs) {
            player.mPeer.reset();
            player.mIn = false;
            player.mComeBackAtMs = mNowMs + kSkAwayMs;
        }
    }

    // In, he sends each frame what only the server may send; let go, he comes back a second later.
    void StepForger() {
        if (!mForger && mNowMs >= mForgerBackAtMs) {
            mForger = std::make_unique<TsJoiningPeer>("Mallory", kSkPassword);
            mForger->mKeepHeard = false;
            mForger->Connect(mAt);
        }
        if (!mForger) {
            return;
        }
        mForger->Update();
        mForger->Poll();
        if (mForger->mRefused || !mForger->mDisconnected.empty() || !mForger->IsOpen()) {
            ++mForgerLetGo;
            mForger.reset();
            mForgerBackAtMs = mNowMs + 1000;
            return;
        }
        if (!mForger->IsIn()) {
            return;
        }
        for (const uint16_t id : {uint16_t{kMsgID_PlayerLeftGroup}, uint16_t{kMsgID_QuitGame}}) {
            KvGameMessage* message = KvGameMessage::Create(id);
            message->AddChar(1);
            message->SetRecipient(0);
            KvGameMessagePacket packet;
            packet.SetMessage(message);
            message->RemoveRef();
            mForger->SendToServer(packet);
        }
    }

    bool mHostile;
    TsTempDir mRoot;
    char mStartFolder[4096] = {};
    TsFakeTimeSource mClock{1000000000ull};
    KvAddress mAt;
    uint32_t mNowMs = 0;
    std::vector<SkPlayer> mPlayers;
    std::unique_ptr<SkRawPeer> mRaw;
    std::unique_ptr<TsJoiningPeer> mForger;
    uint32_t mForgerBackAtMs = 0;
};

void BM_Soak(benchmark::State& state) {
    const bool hostile = state.range(0) != 0;
    TsEndKeptBenchGame();
    for (auto _ : state) {
        state.PauseTiming();
        SkSoak soak(hostile);
        state.ResumeTiming();
        soak.Run();
        state.PauseTiming();
        if (!soak.mFault.empty()) {
            state.SkipWithError(soak.mFault.c_str());
            return;
        }
        const auto growth = static_cast<double>(soak.mHeapEnd) - static_cast<double>(soak.mHeapSettled);
        state.counters["joins"] = soak.mJoins;
        state.counters["longest_join_s"] = soak.mLongestJoinMs / 1000.0;
        state.counters["heap_settled_kib"] = static_cast<double>(soak.mHeapSettled) / 1024.0;
        state.counters["heap_growth_kib"] = growth / 1024.0;
        state.counters["forger_let_go"] = soak.mForgerLetGo;
        state.counters["hostile_streams"] = soak.mHostileStreams;
        if (growth > static_cast<double>(kSkHeapGrowthLimit)) {
            state.SkipWithError("the heap grew by more than 1 MiB from the fifth minute to the end");
            return;
        }
        state.ResumeTiming();
    }
}
// The yardstick, then the same half hour with the two hostile peers.
BENCHMARK(BM_Soak)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
