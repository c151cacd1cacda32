/*
 * Checks the network manager's lifetime, its bond with the game information manager and its choice
 * of local host. The tests work on the real global pointers, so each one sets what it needs, and
 * objects whose destruction matters are made with new and deleted at a chosen point.
 */
#include "net/oru_network_mgr.h"

#include <gtest/gtest.h>

#include "framework/objects/network_status.h"
#include "framework/options/options.h"
#include "net/game_info_mgr.h"
#include "net/library/network_startup.h"
#include "platform/sockets/host_query.h"
#include "platform/sockets/udp_socket.h"
#include "state/default_state_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

TEST(OruNetworkMgrTest, TheManagerInUseEmptiesEveryPointerThatNamesItAsItGoes) {
    // Filled by hand, because the constructor sets none of these globals.
    auto* first = new OruNetworkMgr();
    gOruNetworkMgr = first;
    gKvNetworkMgr = first;
    gKvNetworkHandOff = first;
    gKvNetworkStatus = first;
    EXPECT_FALSE(KvIsConnectionStarted());
    auto* info = new KvGameInfoMgr();
    gKvGameInfoMgr = info;
    delete first;
    EXPECT_EQ(gOruNetworkMgr, nullptr);
    EXPECT_EQ(gKvNetworkMgr, nullptr);
    EXPECT_EQ(gKvNetworkHandOff, nullptr);
    EXPECT_EQ(gKvNetworkStatus, nullptr);
    EXPECT_EQ(gKvGameInfoMgr, info) << "the game manager, not the network manager, owns it";
    delete info;
}

TEST(OruNetworkMgrTest, InitialisationTakesTheGameInfoManagerAlongAsItsChild) {
    TsRecordingMessageMgr messages;
    auto* info = new KvGameInfoMgr();
    gKvGameInfoMgr = info;
    auto* network = new OruNetworkMgr();
    ASSERT_EQ(network->Initialize(), 0);
    EXPECT_TRUE(info->IsInitialized());
    EXPECT_TRUE(network->IsInitialized());
    // Initialize has both initialised the game information manager and attached it, so Start and
    // Terminate below are called on the network manager alone.
    ASSERT_EQ(network->GetChildCount(), 1);
    EXPECT_EQ(network->GetChild(0), info);
    network->Start();
    EXPECT_TRUE(info->IsRunning()) << "run-state changes reach it through the network manager";
    network->Terminate();
    EXPECT_TRUE(info->IsTerminated());
    delete network;
    delete info;
}

TEST(OruNetworkMgrTest, WithoutAGameInfoManagerTheNetworkManagerStillStarts) {
    TsRecordingMessageMgr messages;
    auto* network = new OruNetworkMgr();
    EXPECT_EQ(network->Initialize(), 0);
    EXPECT_EQ(network->GetChildCount(), 0);
    delete network;
}

// A state manager that only answers the options.
class NetworkOptionsState : public OruDefaultStateMgr {
public:
    OruOptions* GetOruOptions() const override { return mOptions; }
    OruOptions* mOptions = nullptr;
};

TEST(OruNetworkMgrTest, SocketsBindTheGivenHostElseThePreferredAddressElseTheInterfaceAddress) {
    const KvMachineClass machine{1200, 512ull * 1024 * 1024};
    OruOptions options(machine);
    NetworkOptionsState state;
    state.mOptions = &options;
    IOruStateMgr* const previous = gIOruStateMgr;
    gIOruStateMgr = &state;
    // Stays 0 on a machine with no interface address, which is also what GetLocalHost returns when
    // it runs out of sources.
    uint32_t interfaceHost = 0;
    const KvString& local = KvGetLocalAddress();
    if (!local.IsEmpty()) {
        ASSERT_TRUE(PlatParseDottedIPv4(local.Chars(), interfaceHost));
    }
    // The first host is the dotted text byte by byte: 10, 0, 0, 7 give 0x0A000007. The other two
    // texts cannot be parsed, so the interface address is expected.
    const struct {
        const char* preferred;
        uint32_t host;
    } cases[] = {
        {"10.0.0.7", 0x0A000007u},
        {"", interfaceHost},
        {"not an address", interfaceHost},
    };
    // One manager serves all the cases, which also shows that the options are read afresh on each
    // call and not remembered.
    OruNetworkMgr network;
    for (const auto& c : cases) {
        options.mPreferredIP = KvString(c.preferred);
        EXPECT_EQ(network.GetLocalHost(), c.host) << c.preferred;
    }
    network.SetLocalBinding(kPlatLoopbackHost, 0, 0);
    EXPECT_EQ(network.GetLocalHost(), kPlatLoopbackHost) << "a host given wins";
    // The state is a local of this test, so the global must not go on naming it.
    gIOruStateMgr = previous;
}

} // namespace
