// Copies of the built game on the loopback: a dedicated server that asks for a join password,
// process clients started with "-client", and scripted peers in this process.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/messages/message_ids.h"
#include "net/game/game_packet.h"
#include "testsupport/game/game_copy.h"
#include "testsupport/game/running_game.h"
#include "testsupport/net/joining_peer.h"
#include "testsupport/platform/free_port.h"
#include "testsupport/platform/temp_dir.h"

namespace {

constexpr const char* kLgPassword = "heron-ledge-47";
// Bounds of every wait: tries of a fixed pause.
constexpr int kLgTries = 1500;
constexpr auto kLgPause = std::chrono::milliseconds(10);

// A copy of the game that asks for, or joins with, the test's password.
class LgGameCopy : public TsGameCopy {
public:
    LgGameCopy(const char* name, uint16_t joinPort, uint16_t announcePort,
               const char* preferredIP = "127.0.0.1")
        : TsGameCopy(TESS_GAME_EXECUTABLE, name, joinPort, announcePort, preferredIP) {
        mPassword = kLgPassword;
        UseSampleInterface();
    }
};

class LoopbackGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* more = std::getenv("TESS_LOOPBACK_CLIENTS");
        mClientCount = more ? std::clamp(std::atoi(more), 1, 16) : 2;
    }
    template <class F> bool PumpUntil(F done) {
        for (int tries = 0; tries < kLgTries; ++tries) {
            for (auto& peer : mPeers) {
                peer->Update();
                peer->Poll();
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(kLgPause);
        }
        return false;
    }

    int mClientCount = 2;
    std::vector<std::unique_ptr<TsJoiningPeer>> mPeers;
};

// A raw stream to the join port that sends what no packet is; true once the server closed it.
bool LgGarbageIsDropped(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    timeval wait{0, 20000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string garbage(96, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<char>(0xA5 ^ (i * 37));
    }
    bool closed = false;
    for (int tries = 0; tries < kLgTries / 3 && !closed; ++tries) {
        if (tries % 10 == 0) {
            (void)!send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL);
        }
        char sink[512];
        const ssize_t got = recv(fd, sink, sizeof sink, 0);
        closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    close(fd);
    return closed;
}

TEST_F(LoopbackGameTest, ClientsAndPeersJoinTheDedicatedServerWithThePassword) {
    const uint16_t joinPort = TsFreeLoopbackPort();
    const uint16_t announcePort = TsFreeLoopbackPort();
    ASSERT_NE(joinPort, 0);
    ASSERT_NE(announcePort, 0);
    LgGameCopy server("Host", joinPort, announcePort);
    ASSERT_TRUE(server.mWritten);
    ASSERT_TRUE(server.Start({"-autoserve"}));
    ASSERT_TRUE(server.WaitForLog("User's system configuration")) << server.Log();

    std::vector<std::unique_ptr<LgGameCopy>> clients;
    std::vector<std::string> names;
    for (int i = 0; i < mClientCount; ++i) {
        names.push_back("Proc" + std::to_string(i + 1));
        clients.push_back(
            std::make_unique<LgGameCopy>(names.back().c_str(), TsFreeLoopbackPort(), TsFreeLoopbackPort()));
        ASSERT_TRUE(clients.back()->mWritten);
        ASSERT_TRUE(clients.back()->Start({"-client", "127.0.0.1:" + std::to_string(joinPort)}));
    }
    for (const char* name : {"PeerA", "PeerB"}) {
        mPeers.push_back(std::make_unique<TsJoiningPeer>(name, kLgPassword));
    }
    // The server listens once its lobby is up: each peer tries until it is let in.
    for (auto& peer : mPeers) {
        TsJoiningPeer& joining = *peer;
        bool attempting = false;
        size_t failures = 0;
        ASSERT_TRUE(PumpUntil([&] {
            if (joining.GetLocalId() >= 1) {
                return true;
            }
            if (!attempting || joining.mFailed.size() > failures) {
                failures = joining.mFailed.size();
                attempting = joining.Connect(KvAddress(KvAddress::kTcpIp, "127.0.0.1", joinPort));
            }
            return false;
        })) << server.Log();
    }
    const bool joined = PumpUntil([&] {
        for (auto& peer : mPeers) {
            for (const std::string& name : names) {
                if (!peer->HeardMessage(kMsgID_PlayerJoinedGroup, name)) {
                    return false;
                }
            }
            if (!peer->HeardMessage(kMsgID_PlayerJoinedGroup, peer->mName)) {
                return false;
            }
        }
        return true;
    });
    std::string clientLogs;
    for (auto& client : clients) {
        clientLogs += client->Log();
    }
    ASSERT_TRUE(joined) << "server:\n" << server.Log() << "\nclients:\n" << clientLogs;
    for (auto& peer : mPeers) {
        EXPECT_FALSE(peer->mRefused) << peer->mName;
        EXPECT_GE(peer->mSlot, 1) << peer->mName;
        EXPECT_TRUE(
            std::any_of(peer->mHeard.begin(), peer->mHeard.end(),
                        [](const TsHeardPacket& p) { return p.mType == kPacketType_PasswordRequest; }))
            << peer->mName << ": the server asks for the password";
    }
    // Each peer, once in, is given the lobby settings.
    EXPECT_TRUE(PumpUntil([&] {
        return std::all_of(mPeers.begin(), mPeers.end(),
                           [](const auto& peer) { return peer->HeardMessage(259); });
    })) << server.Log();

    // A ready request for the peer's own slot is answered by the server's rules to everybody.
    mPeers[0]->SendReady();
    EXPECT_TRUE(PumpUntil([&] {
        return mPeers[0]->HeardMessage(kMsgID_PlayerReadyAssignment) &&
               mPeers[1]->HeardMessage(kMsgID_PlayerReadyAssignment);
    })) << server.Log();

    // Garbage on a stream of its own costs that stream alone, and says so briefly.
    const std::string before = server.Log();
    const auto linesBefore = static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    EXPECT_TRUE(LgGarbageIsDropped(joinPort)) << server.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string after = server.Log();
    const size_t added = static_cast<size_t>(std::count(after.begin(), after.end(), '\n')) - linesBefore;
    EXPECT_GE(added, 1u) << after;
    EXPECT_LE(added, 12u) << after;
    EXPECT_TRUE(server.IsRunning());
    for (auto& client : clients) {
        EXPECT_TRUE(client->IsRunning());
    }
    mPeers[1]->SendReady();
    EXPECT_TRUE(PumpUntil([&] {
        return mPeers[0]->CountMessages(kMsgID_PlayerReadyAssignment) >= 2 &&
               mPeers[1]->CountMessages(kMsgID_PlayerReadyAssignment) >= 2;
    })) << "the peers stay connected\n"
        << server.Log();

    for (auto& client : clients) {
        EXPECT_EQ(client->Stop(), 0);
    }
    for (auto& peer : mPeers) {
        peer->Close();
    }
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.EveryLog().find(kLgPassword), std::string::npos) << "the server's logs";
    for (auto& client : clients) {
        EXPECT_EQ(client->EveryLog().find(kLgPassword), std::string::npos) << "a client's logs";
    }
    // A summary for whoever runs the suite by hand.
    std::cout << "loopback game: " << mClientCount << " process clients and " << mPeers.size()
              << " peers joined the server on port " << joinPort << "\n";
}

// Players who come and go make every client post that they left their groups; a client never
// sends what only the server decides, so the honest clients play on to the end.
TEST_F(LoopbackGameTest, HonestClientsStayWhileFivePlayersJoinAndLeaveInTurn) {
    const uint16_t joinPort = TsFreeLoopbackPort();
    ASSERT_NE(joinPort, 0);
    LgGameCopy server("Host", joinPort, TsFreeLoopbackPort());
    ASSERT_TRUE(server.mWritten);
    ASSERT_TRUE(server.Start({"-autoserve"}));
    ASSERT_TRUE(server.WaitForLog("User's system configuration")) << server.Log();
    std::vector<std::unique_ptr<LgGameCopy>> clients;
    const std::vector<std::string> names{"Stayer1", "Stayer2"};
    for (const std::string& name : names) {
        clients.push_back(
            std::make_unique<LgGameCopy>(name.c_str(), TsFreeLoopbackPort(), TsFreeLoopbackPort()));
        ASSERT_TRUE(clients.back()->mWritten);
        ASSERT_TRUE(clients.back()->Start({"-client", "127.0.0.1:" + std::to_string(joinPort)}));
    }
    // Joins one peer, trying until the server's lobby listens, and waits until it heard both
    // honest clients announced.
    auto join = [&](const std::string& name) {
        mPeers.push_back(std::make_unique<TsJoiningPeer>(name.c_str(), kLgPassword));
        TsJoiningPeer& peer = *mPeers.back();
        bool attempting = false;
        size_t failures = 0;
        return PumpUntil([&] {
            if (peer.GetLocalId() < 1 && (!attempting || peer.mFailed.size() > failures)) {
                failures = peer.mFailed.size();
                attempting = peer.Connect(KvAddress(KvAddress::kTcpIp, "127.0.0.1", joinPort));
            }
            return std::all_of(names.begin(), names.end(), [&](const std::string& stayer) {
                return peer.HeardMessage(kMsgID_PlayerJoinedGroup, stayer);
            });
        });
    };
    // A watcher waits for the honest clients, so that each visitor comes after them.
    ASSERT_TRUE(join("Watcher")) << server.Log();
    for (int turn = 1; turn <= 5; ++turn) {
        const std::string name = "Visitor" + std::to_string(turn);
        ASSERT_TRUE(join(name)) << name << "\n" << server.Log();
        TsJoiningPeer& visitor = *mPeers.back();
        visitor.Close();
        // The watcher hears the visitor leave; the honest clients heard it too.
        ASSERT_TRUE(PumpUntil([&] { return mPeers.front()->CountMessages(kMsgID_PlayerLeft) >= turn; }))
            << server.Log();
        mPeers.pop_back();
    }
    // A last player finds both honest clients still in the game.
    ASSERT_TRUE(join("Witness")) << server.Log();
    const std::string log = server.Log();
    EXPECT_EQ(log.find("letting client"), std::string::npos) << log;
    EXPECT_EQ(log.find("which only the server sends"), std::string::npos) << log;
    for (auto& client : clients) {
        EXPECT_TRUE(client->IsRunning());
        EXPECT_EQ(client->Stop(), 0);
    }
    for (auto& peer : mPeers) {
        peer->Close();
    }
    EXPECT_EQ(server.Stop(), 0);
}

} // namespace

namespace {

// One "look" line of a machine's log: where a player's soldier stood and how he was.
struct LgSighting {
    std::string mPosition;
    std::string mHealth;
};

// Every sighting of the soldier of `slot` in `log`, in order.
std::vector<LgSighting> LgSightings(const std::string& log, int slot) {
    static const std::regex look("OruScriptedInput: soldier \\d+ of slot (\\d+) at (\\S+ \\S+ \\S+) "
                                 "aiming \\S+ \\S+ \\S+, (unhurt|wounded|dead)\n");
    std::vector<LgSighting> seen;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), look); it != std::sregex_iterator(); ++it) {
        if (std::stoi((*it)[1].str()) == slot) {
            seen.push_back({(*it)[2].str(), (*it)[3].str()});
        }
    }
    return seen;
}

// The slot a client's log says it joined in; -1 for none.
int LgJoinedSlot(const std::string& log, const std::string& name) {
    const std::regex joined("OruNetworkMgr: joined the server as " + name + " in slot (\\d+)\n");
    std::smatch match;
    return std::regex_search(log, match, joined) ? std::stoi(match[1].str()) : -1;
}

TEST(LoopbackDuelTest, TwoClientsPlayTheServersMissionTogetherAndOnePlaysOnWhenTheOtherLeaves) {
    const uint16_t joinPort = TsFreeLoopbackPort();
    ASSERT_NE(joinPort, 0);
    // The server listens on every address; it runs the sample's rotation with a short mission.
    // A client that joins during the launch countdown stops it and takes every ready report back,
    // so when the two join seconds apart (a loaded machine) the lobby starts on its setup time:
    // 20 s here rather than a minute, well within the waits below.
    LgGameCopy server("Host", joinPort, TsFreeLoopbackPort(), "");
    ASSERT_TRUE(server.mWritten);
    ASSERT_NO_FATAL_FAILURE(server.UseSampleData("duel.ass", {{"TimeLimit = \"1200\"", "TimeLimit = \"15\""},
                                                              {"SetupTime = \"60\"", "SetupTime = \"20\""}}));
    server.UseInputScript(TsSampleFile("controls/watch.txt"));
    ASSERT_TRUE(server.Start({"-autoserve", "-serverscript", "duel.ass"}));
    const std::string port = std::to_string(joinPort);
    ASSERT_TRUE(server.WaitForLog(
        "OruNetworkMgr: server ready on every address of this machine: TCP 0.0.0.0:" + port +
            " (joining), UDP 0.0.0.0:" + port + " (game), ",
        60))
        << server.Log();
    EXPECT_NE(server.Log().find("; mission hill_patrol.mis (game type Team Elimination)\n"),
              std::string::npos)
        << server.Log();

    // The shooter fires at the walker, who walks off and leaves after seven seconds.
    LgGameCopy shooter("Shooter", TsFreeLoopbackPort(), TsFreeLoopbackPort());
    LgGameCopy walker("Walker", TsFreeLoopbackPort(), TsFreeLoopbackPort());
    LgGameCopy* const clients[] = {&shooter, &walker};
    const char* const controls[] = {"controls/duel_shooter.txt", "controls/duel_walker.txt"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(clients[i]->mWritten);
        ASSERT_NO_FATAL_FAILURE(clients[i]->UseSampleData());
        clients[i]->UseInputScript(TsSampleFile(controls[i]));
        ASSERT_TRUE(clients[i]->Start({"-client", "127.0.0.1:" + port}));
    }
    const std::string begins =
        "OruRootContainer: mission hill_patrol.mis on map woodland_valley.map begins\n";
    for (LgGameCopy* machine : {&server, &shooter, &walker}) {
        ASSERT_TRUE(machine->WaitForLog(begins, 90)) << machine->Log();
    }
    // The walker leaves by itself.
    EXPECT_EQ(walker.WaitForExit(60), 0) << walker.Log();
    const std::string over = "OruRootContainer: mission hill_patrol.mis is over\n";
    EXPECT_TRUE(server.WaitForLog(over, 60)) << server.Log();
    EXPECT_TRUE(shooter.WaitForLog(over, 30)) << shooter.Log();
    EXPECT_EQ(shooter.Stop(), 0);
    EXPECT_EQ(server.Stop(), 0);

    const std::string serverLog = server.Log();
    const std::string shooterLog = shooter.Log();
    const std::string walkerLog = walker.Log();
    const int shooterSlot = LgJoinedSlot(shooterLog, "Shooter");
    const int walkerSlot = LgJoinedSlot(walkerLog, "Walker");
    ASSERT_GE(shooterSlot, 1) << shooterLog;
    ASSERT_GE(walkerSlot, 1) << walkerLog;
    ASSERT_NE(shooterSlot, walkerSlot);
    for (const auto& [name, slot] :
         {std::pair{std::string("Shooter"), shooterSlot}, {"Walker", walkerSlot}}) {
        EXPECT_NE(serverLog.find("OruNetworkMgr: " + name + " joined in slot " + std::to_string(slot) + "\n"),
                  std::string::npos)
            << serverLog;
    }
    EXPECT_NE(serverLog.find("OruNetworkMgr: Walker left slot " + std::to_string(walkerSlot) + "\n"),
              std::string::npos)
        << serverLog;
    // The shooter stays until the mission is over.
    EXPECT_LT(serverLog.find("OruRootContainer: mission hill_patrol.mis is over"),
              serverLog.find("OruNetworkMgr: Shooter left slot"))
        << serverLog;

    const struct {
        const char* machine;
        const std::string& log;
    } machines[] = {{"server", serverLog}, {"shooter", shooterLog}, {"walker", walkerLog}};
    for (const auto& m : machines) {
        SCOPED_TRACE(m.machine);
        // Each soldier is seen to move from where he began, and the walker to be hit.
        for (const int slot : {shooterSlot, walkerSlot}) {
            const std::vector<LgSighting> seen = LgSightings(m.log, slot);
            ASSERT_GE(seen.size(), 2u) << m.log;
            EXPECT_TRUE(
                std::any_of(seen.begin(), seen.end(),
                            [&](const LgSighting& s) { return s.mPosition != seen.front().mPosition; }))
                << "slot " << slot << "\n"
                << m.log;
            EXPECT_EQ(seen.front().mHealth, "unhurt");
        }
        const std::vector<LgSighting> walkerSeen = LgSightings(m.log, walkerSlot);
        EXPECT_NE(walkerSeen.back().mHealth, "unhurt") << m.log;
        EXPECT_EQ(LgSightings(m.log, shooterSlot).back().mHealth, "unhurt") << m.log;
    }
    // The shooter plays on after the walker left: the server sees him move again.
    const size_t left = serverLog.find("OruNetworkMgr: Walker left slot");
    ASSERT_NE(left, std::string::npos);
    const std::vector<LgSighting> before = LgSightings(serverLog.substr(0, left), shooterSlot);
    const std::vector<LgSighting> after = LgSightings(serverLog.substr(left), shooterSlot);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty()) << serverLog;
    EXPECT_NE(before.back().mPosition, after.back().mPosition) << serverLog;
    // Whatever a client sent on the way was taken.
    EXPECT_EQ(serverLog.find(", dropped\n"), std::string::npos) << serverLog;

    for (const LgGameCopy* machine : {&server, &shooter, &walker}) {
        EXPECT_EQ(machine->EveryLog().find(kLgPassword), std::string::npos);
    }
    // A summary for whoever runs the suite by hand.
    std::cout << "loopback duel on port " << joinPort << ": the shooter in slot " << shooterSlot
              << " and the walker in slot " << walkerSlot << " played hill_patrol.mis\n";
}

} // namespace
