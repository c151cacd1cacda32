// Copies of the built game on the loopback: a dedicated server that asks for a join password,
// process clients started with "-client", and scripted peers in this process.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/messages/message_ids.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "net/game/game_packet.h"
#include "testsupport/net/joining_peer.h"
#include "testsupport/platform/temp_dir.h"

namespace {

constexpr const char* kLgPassword = "heron-ledge-47";
// Bounds of every wait: tries of a fixed pause.
constexpr int kLgTries = 1500;
constexpr auto kLgPause = std::chrono::milliseconds(10);

std::string LgRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A port of the loopback nobody holds now, for both streams and datagrams.
uint16_t LgFreePort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        uint16_t port = 0;
        if (bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port = ntohs(address.sin_port);
        }
        close(tcp);
        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        const bool datagramFree =
            port != 0 && bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(udp);
        if (datagramFree) {
            return port;
        }
    }
    return 0;
}

// One copy of the game in a folder of its own, with its options written by the game's own
// writer. Its output goes to files there, beside its log.
class LgGameCopy {
public:
    LgGameCopy(const char* name, uint16_t joinPort, uint16_t announcePort) {
        OruOptions options(KvMachineClass{1200, 512ull * 1024 * 1024});
        options.SetPlayerName(KvString(name));
        options.mJoinPort = joinPort;
        options.mAnnouncePort = announcePort;
        options.mPreferredIP = KvString("127.0.0.1");
        options.mShowIntro = 0;
        KvDirectories directories;
        directories.SetRoot(KvString(mDir.Path().c_str()));
        options.SetDirectories(&directories);
        mWritten = options.Save();
        const std::string copy = mDir.File("tessaryne");
        // A link is enough where the folders share a file system: the game's folder is where it
        // was started from.
        if (link(TESS_GAME_EXECUTABLE, copy.c_str()) != 0) {
            std::filesystem::copy_file(TESS_GAME_EXECUTABLE, copy);
        }
        chmod(copy.c_str(), 0755);
    }
    ~LgGameCopy() {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    LgGameCopy(const LgGameCopy&) = delete;
    LgGameCopy& operator=(const LgGameCopy&) = delete;

    bool Start(const std::vector<std::string>& words) {
        const std::string copy = mDir.File("tessaryne");
        const std::string out = mDir.File("stdout.txt");
        mPid = fork();
        if (mPid == 0) {
            // The password reaches the game through its environment, never its command line.
            setenv("TESS_PASSWORD", kLgPassword, 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("ALSOFT_DRIVERS", "null", 1);
            if (!freopen(out.c_str(), "w", stdout) || !freopen(out.c_str(), "a", stderr)) {
                _exit(97);
            }
            std::vector<std::string> owned(words);
            std::vector<char*> argv{const_cast<char*>(copy.c_str())};
            for (std::string& word : owned) {
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            execv(copy.c_str(), argv.data());
            _exit(98);
        }
        return mPid > 0;
    }
    bool IsRunning() const { return mPid > 0 && waitpid(mPid, nullptr, WNOHANG) == 0; }
    // SIGTERM ends the game through its own shut-down; its exit code, or -1 when it did not end
    // in time or by a signal.
    int Stop() {
        if (mPid <= 0 || kill(mPid, SIGTERM) != 0) {
            return -1;
        }
        int status = 0;
        for (int tries = 0; tries < kLgTries; ++tries) {
            const pid_t ended = waitpid(mPid, &status, WNOHANG);
            if (ended == mPid) {
                mPid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(kLgPause);
        }
        return -1;
    }
    std::string Log() const { return LgRead(mDir.File("Game.log")); }
    // Every text file the copy wrote: its log, its output and its memory log.
    std::string EveryLog() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(mDir.Path())) {
            const std::string name = entry.path().filename().string();
            if (name != "tessaryne" && name != "options.xml") {
                all += LgRead(entry.path().string());
            }
        }
        return all;
    }
    bool WaitForLog(const std::string& text) const {
        for (int tries = 0; tries < kLgTries; ++tries) {
            if (Log().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(kLgPause);
        }
        return false;
    }
    bool mWritten = false;

private:
    TsTempDir mDir;
    pid_t mPid = 0;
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
    const uint16_t joinPort = LgFreePort();
    const uint16_t announcePort = LgFreePort();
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
        clients.push_back(std::make_unique<LgGameCopy>(names.back().c_str(), LgFreePort(), LgFreePort()));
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
    // What the loopback script prints.
    std::cout << "loopback game: " << mClientCount << " process clients and " << mPeers.size()
              << " peers joined the server on port " << joinPort << "\n";
}

// Players who come and go make every client post that they left their groups; a client never
// sends what only the server decides, so the honest clients play on to the end.
TEST_F(LoopbackGameTest, HonestClientsStayWhileFivePlayersJoinAndLeaveInTurn) {
    const uint16_t joinPort = LgFreePort();
    ASSERT_NE(joinPort, 0);
    LgGameCopy server("Host", joinPort, LgFreePort());
    ASSERT_TRUE(server.mWritten);
    ASSERT_TRUE(server.Start({"-autoserve"}));
    ASSERT_TRUE(server.WaitForLog("User's system configuration")) << server.Log();
    std::vector<std::unique_ptr<LgGameCopy>> clients;
    const std::vector<std::string> names{"Stayer1", "Stayer2"};
    for (const std::string& name : names) {
        clients.push_back(std::make_unique<LgGameCopy>(name.c_str(), LgFreePort(), LgFreePort()));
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
