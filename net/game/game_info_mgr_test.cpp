/*
 * Exercises how the info manager parses host text, keeps its two host lists, selects a host, pings
 * servers and finds or announces them on the local network. A shared fixture points the global
 * manager pointers at its own members, so calls made through the globals and through the members
 * reach the same objects. The network tests use real UDP sockets on the loopback with ports the
 * system picks. Nothing runs in the background there: a datagram moves on when a test calls Update
 * on the sending or receiving side, and a fake clock makes round trips exact. The local binding
 * and LAN target have to be set before the queries or responders start, because the sockets are
 * bound then.
 */
#include "net/game/game_info_mgr.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "framework/messages/recipient_groups.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "net/game/game_info_reply_packet.h"
#include "net/game/oru_network_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The host is filled in even when the port is refused, which lets a caller fall back to a default
// port. The reverse case matters too: ":2346" counts as valid with an empty host, so callers have
// to check for a missing host themselves. "server:1:2" fails because the split at the first colon
// leaves "1:2" as the port.
TEST(GameInfoMgrTest, ParseHostTextSplitsAtTheFirstColonAndRefusesPortsThatAreNotPorts) {
    const struct {
        const char* text;
        bool valid;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"server", true, "server", KvGameInfoMgr::kNoPort},
        {"server:1234", true, "server", 1234},
        {"10.1.2.3:65535", true, "10.1.2.3", 65535},
        {"server:", false, "server", KvGameInfoMgr::kNoPort},
        {"server:0", false, "server", KvGameInfoMgr::kNoPort},
        {"server:65536", false, "server", KvGameInfoMgr::kNoPort},
        {"server:99999999999999999999", false, "server", KvGameInfoMgr::kNoPort},
        {"server:12ab", false, "server", KvGameInfoMgr::kNoPort},
        {"server:1:2", false, "server", KvGameInfoMgr::kNoPort},
        {":2346", true, "", 2346},
    };
    for (const auto& c : cases) {
        KvString host;
        // 7 is neither kNoPort nor the port of any case, so a parse that left the output untouched
        // would fail the comparison below.
        uint16_t port = 7;
        EXPECT_EQ(KvGameInfoMgr::ParseHostText(c.text, host, port), c.valid) << c.text;
        EXPECT_EQ(TsText(host), c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

// Nothing is opened by the fixture itself. Client queries and server responders stay off until a
// test starts them, so the list and selection tests run without those sockets.
class GameInfoMgrSelectTest : public ::testing::Test {
protected:
    // Both network pointers name the one mNetwork, so what a test sets on the member is what the
    // info manager sees. The two zero ports keep LAN traffic from being sent and let sockets bind
    // free ports, so no test depends on a fixed port being available.
    void SetUp() override {
        gKvGameInfoMgr = &mInfo;
        gOruNetworkMgr = &mNetwork;
        gKvNetworkMgr = &mNetwork;
        // Nothing in a test broadcasts.
        mInfo.SetLanTarget("127.0.0.1", 0, 0);
    }
    // The managers go first; their destructors empty the pointers.
    KvGameInfoMgr mInfo;
    // Members are destroyed in reverse order of declaration, so this one goes before mInfo, and
    // after the message recorder and log capture below.
    OruNetworkMgr mNetwork;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
};

TEST_F(GameInfoMgrSelectTest, SelectedHostGoesToTheNetworkManagerAndIsAnnouncedAtTheNextDispatch) {
    // 2400 differs from the default 2346, which shows that the game port came from the text. The
    // datagram and third ports are not affected by it and stay at 2348 and 2349.
    ASSERT_TRUE(gKvGameInfoMgr->SelectHost("game.example:2400"));
    const KvHostAddressSet& chosen = gKvNetworkMgr->GetHostAddresses();
    ASSERT_TRUE(chosen.mSet);
    EXPECT_EQ(chosen.mGameAddress.GetKind(), KvAddress::kTcpIp);
    EXPECT_STREQ(chosen.mGameAddress.GetHostText(), "game.example");
    EXPECT_EQ(chosen.mGameAddress.GetPort(), 2400);
    EXPECT_EQ(chosen.mDatagramAddress.GetKind(), KvAddress::kUdp);
    EXPECT_EQ(chosen.mDatagramAddress.GetPort(), 2348);
    EXPECT_EQ(chosen.mThirdAddress.GetPort(), 2349);
    EXPECT_STREQ(gKvGameInfoMgr->GetLastHost().mGameAddress.GetHostText(), "game.example");

    // The message carries no parameters. The choice itself is held by the network manager and by
    // GetLastHost, and both are already set when the message is queued.
    ASSERT_EQ(mMessages.Messages().size(), 1u);
    const TsRecordedMessage& selected = mMessages.Messages()[0];
    EXPECT_EQ(selected.operation, "Queue");
    EXPECT_EQ(selected.id, kMsgID_HostSelected);
    EXPECT_EQ(selected.recipients, KvSlotBit(KvLocalPlayerSlot()));
    EXPECT_EQ(selected.ParamCount(), 0);
}

// 70000 is above 65535, so the parse refuses it. The selection still succeeds with the host
// "server", and the port falls back to 2346.
TEST_F(GameInfoMgrSelectTest, BadPortIsLoggedAndTheDefaultGamePortUsed) {
    ASSERT_TRUE(gKvGameInfoMgr->SelectHost("server:70000"));
    EXPECT_EQ(gKvNetworkMgr->GetHostAddresses().mGameAddress.GetPort(), 2346);
    EXPECT_TRUE(mLog.Contains("KvGameInfoMgr::SelectHost: \"server:70000\" has no port from 1 to 65535; port "
                              "2346 is used"));
}

// ":2346" passes the parser, so refusing it is up to SelectHost, and a null text is treated the
// same way. A refusal leaves the network manager and the last host unset and queues no message, so
// listeners never hear of a choice that was not made.
TEST_F(GameInfoMgrSelectTest, TextWithoutHostSelectsNothing) {
    EXPECT_FALSE(gKvGameInfoMgr->SelectHost(":2346"));
    EXPECT_FALSE(gKvGameInfoMgr->SelectHost(nullptr));
    EXPECT_FALSE(gKvNetworkMgr->GetHostAddresses().mSet);
    EXPECT_FALSE(gKvGameInfoMgr->GetLastHost().mSet);
    EXPECT_EQ(mMessages.Count(kMsgID_HostSelected), 0u);
    EXPECT_TRUE(mLog.Contains("names no host; nothing selected"));
}

// The host lists and pings; each test starts with empty lists.
using GameInfoMgrHostsTest = GameInfoMgrSelectTest;

std::vector<std::string> InfoHostNames(const KvGameInfoMgr& info, bool manual) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < info.GetHostCount(manual); ++i) {
        KvString name;
        // The non-fatal check is needed here: a fatal googletest assertion returns without a
        // value, which a function returning a vector cannot do. A failed lookup still adds a name,
        // so the result has as many entries as the list.
        EXPECT_TRUE(info.GetHostName(i, name, manual));
        names.push_back(TsText(name));
    }
    return names;
}

KvAddress InfoUdp(const char* host, uint16_t port) {
    return KvAddress(KvAddress::kUdp, host, port);
}

KvAddress InfoTcp(const char* host, uint16_t port) {
    return KvAddress(KvAddress::kTcpIp, host, port);
}

TEST_F(GameInfoMgrHostsTest, TypedHostsAreListedOnceWithTheirPorts) {
    KvGameInfoMgr& info = *gKvGameInfoMgr;
    // The host text alone identifies a typed host. Adding "server:5678" after "server:1234"
    // returns index 0 again, and the entry keeps port 1234 and the name "first", as checked below.
    EXPECT_EQ(info.AddManualHost("server:1234", KvString("first")), 0);
    EXPECT_EQ(info.AddManualHost("server:5678", KvString("second")), 0) << "the same host text";
    EXPECT_EQ(info.AddManualHost("other", KvString("")), 1);
    ASSERT_EQ(info.GetHostCount(true), 2);
    const KvKnownHost* server = info.GetHost(0, true);
    EXPECT_EQ(server->mAddresses.mGameAddress.GetPort(), 1234);
    EXPECT_EQ(TsText(server->mAddresses.mName), "first");
    const KvKnownHost* other = info.GetHost(1, true);
    EXPECT_EQ(other->mAddresses.mGameAddress.GetKind(), KvAddress::kTcpIp);
    EXPECT_EQ(other->mAddresses.mGameAddress.GetPort(), 2346);
    EXPECT_EQ(other->mAddresses.mDatagramAddress.GetKind(), KvAddress::kUdp);
    EXPECT_EQ(other->mAddresses.mDatagramAddress.GetPort(), 2348);
    EXPECT_EQ(other->mAddresses.mThirdAddress.GetPort(), 2349);
    EXPECT_FALSE(info.IsHostResponding(1, true));
    // The entry exists, so the false comes from the queries not running rather than from an empty
    // slot.
    EXPECT_FALSE(info.PingHost(1, true)) << "no ping goes out before the client queries run";

    // -1 is also the result for a full list, so the log text is what tells the two refusals apart.
    EXPECT_EQ(info.AddManualHost(":2400", KvString("")), -1);
    EXPECT_TRUE(mLog.Contains("KvGameInfoMgr::AddManualHost: \":2400\" names no host; nothing listed"));
    // A colon with nothing after it is a bad port, not a missing one. The host is listed all the
    // same, with the default game port.
    EXPECT_EQ(info.AddManualHost("third:", KvString("")), 2);
    EXPECT_EQ(info.GetHost(2, true)->mAddresses.mGameAddress.GetPort(), 2346)
        << "a bad port takes the default";

    int32_t index = -1;
    // The typed-in list is searched by host part, so port 9999 does not prevent a match with
    // "other", which was listed with 2346.
    EXPECT_TRUE(info.FindHost("other:9999", index, true));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(info.FindHost("nowhere", index, true));
    // A miss overwrites the index found before: it held 1 after the previous search and is now -1.
    EXPECT_EQ(index, -1);
    KvString name;
    // Three hosts are listed at 0 to 2, so 3 is the first index past the end.
    EXPECT_FALSE(info.GetHostName(3, name, true));
    EXPECT_EQ(info.GetHostInfo(0, true), nullptr);
}

TEST_F(GameInfoMgrHostsTest, TwelveTypedHostsAtMostAndRemovalKeepsTheOrderAndTheEntry) {
    KvGameInfoMgr& info = *gKvGameInfoMgr;
    for (int i = 0; i < 12; ++i) {
        // The names have to differ, since a repeated host text would return the old index and the
        // list would not fill up.
        ASSERT_EQ(info.AddManualHost(("host" + std::to_string(i)).c_str(), KvString("")), i);
    }
    EXPECT_EQ(info.AddManualHost("host12", KvString("")), -1);
    EXPECT_EQ(info.GetHostCount(true), 12);

    // The pointer is kept to recognise the entry object later, after the host it describes has
    // been removed.
    const KvKnownHost* second = info.GetHost(1, true);
    EXPECT_EQ(info.RemoveManualHost("host1"), 1);
    EXPECT_EQ(info.RemoveManualHost("host1"), -1);
    const std::vector<std::string> left = InfoHostNames(info, true);
    ASSERT_EQ(left.size(), 11u);
    EXPECT_EQ(left[0], "host0");
    EXPECT_EQ(left[1], "host2");
    EXPECT_EQ(left[10], "host11");
    // Eleven hosts remain at 0 to 10, so the new one lands at 11 and receives the object that held
    // host1. Removal therefore keeps entries allocated, and a pointer from GetHost held across a
    // removal can come to describe another host.
    EXPECT_EQ(info.AddManualHost("again", KvString("")), 11);
    EXPECT_EQ(info.GetHost(11, true), second) << "the removed entry is used again";

    info.ClearManualHosts();
    EXPECT_EQ(info.GetHostCount(true), 0);
}

TEST_F(GameInfoMgrHostsTest, SixteenLanServersAtMost) {
    KvGameInfoMgr& info = *gKvGameInfoMgr;
    for (int i = 0; i < 17; ++i) {
        const std::string host = "10.0.0." + std::to_string(i);
        info.AddLanHost(KvString("lan"), InfoUdp(host.c_str(), 2348), InfoTcp(host.c_str(), 2346),
                        InfoTcp(host.c_str(), 2349));
    }
    EXPECT_EQ(info.GetHostCount(false), 16);
    int32_t index = -1;
    EXPECT_TRUE(info.FindHost("10.0.0.15", index, false));
    EXPECT_FALSE(info.FindHost("10.0.0.16", index, false));
    info.ClearHostList(false);
    EXPECT_EQ(info.GetHostCount(false), 0);
}

TEST_F(GameInfoMgrHostsTest, SelectingHandsTheEntrysAddressesOverAndTheLastHostCanBeSelectedAgain) {
    KvGameInfoMgr& info = *gKvGameInfoMgr;
    EXPECT_FALSE(info.SelectLastHost());
    EXPECT_TRUE(mLog.Contains("KvGameInfoMgr::SelectLastHost - Not valid operation"));

    info.AddManualHost("server:2500", KvString("Server"));
    // The text names no port, yet the result is 2500 and not the default 2346: a listed host is
    // selected with its stored addresses and name.
    ASSERT_TRUE(info.SelectHost("server"));
    EXPECT_EQ(gKvNetworkMgr->GetHostAddresses().mGameAddress.GetPort(), 2500)
        << "the listed entry's addresses";
    EXPECT_EQ(TsText(gKvNetworkMgr->GetHostAddresses().mName), "Server");
    EXPECT_EQ(mMessages.Count(kMsgID_HostSelected), 1u);

    // The LAN entry's port 2400 differs from the typed entry's 2500, so the checks below show
    // which of the two was handed over.
    info.AddLanHost(KvString("Lan"), InfoUdp("10.0.0.2", 2348), InfoTcp("10.0.0.2", 2400),
                    InfoTcp("10.0.0.2", 2349));
    ASSERT_NE(info.SelectHostFromList(0, false), nullptr);
    EXPECT_EQ(gKvNetworkMgr->GetHostAddresses().mGameAddress.GetPort(), 2400);
    EXPECT_EQ(info.SelectHostFromList(1, false), nullptr);

    gKvNetworkMgr->SetHostAddresses(KvString(""), KvAddress{}, KvAddress{}, KvAddress{});
    EXPECT_TRUE(info.SelectLastHost());
    EXPECT_STREQ(gKvNetworkMgr->GetHostAddresses().mGameAddress.GetHostText(), "10.0.0.2");
}

TEST_F(GameInfoMgrHostsTest, AnAnswerUpdatesEveryEntryOfItsHostInBothLists) {
    KvGameInfoMgr& info = *gKvGameInfoMgr;
    info.AddManualHost("10.0.0.5", KvString(""));
    info.AddManualHost("10.0.0.6", KvString(""));
    info.AddLanHost(KvString(""), InfoUdp("10.0.0.5", 2348), InfoTcp("10.0.0.5", 2346),
                    InfoTcp("10.0.0.5", 2349));
    // The answer is a local object passed by reference. The entries must not point at it, and the
    // last pointer comparison shows that the two lists do not share a record either.
    OruGameInfo answer;
    answer.mGameName = KvString("Night raid");
    info.UpdateHostInfo(KvString("10.0.0.5"), answer);
    EXPECT_TRUE(info.IsHostResponding(0, true));
    EXPECT_FALSE(info.IsHostResponding(1, true));
    EXPECT_TRUE(info.IsHostResponding(0, false));
    ASSERT_NE(info.GetHostInfo(0, false), nullptr);
    EXPECT_EQ(TsText(info.GetHostInfo(0, true)->mGameName), "Night raid");
    // The entry was added with an empty name and now carries the game name from the answer.
    EXPECT_EQ(TsText(info.GetHost(0, false)->mAddresses.mName), "Night raid");
    EXPECT_NE(info.GetHostInfo(0, true), info.GetHostInfo(0, false)) << "each entry keeps its own record";

    // No queries run in this test, so the refresh withdraws the responding state even though no
    // new ping can go out.
    info.RefreshLanHosts();
    EXPECT_FALSE(info.IsHostResponding(0, false));
}

// A table of servers reads both lists alike: an entry's address as typed, and its answer only
// once it answered the last query.
TEST_F(GameInfoMgrHostsTest, ATableReadsEachListsAddressesAndOnlyAnswersOfTheLastQuery) {
    KvGameInfoMgr& info = *gKvGameInfoMgr;
    // Reads go through the list interface, whose flag has the same sense as in the manager: true
    // for typed-in hosts, false for LAN hosts.
    const IKvServerList& list = info;
    info.AddManualHost("10.0.0.5:2500", KvString(""));
    info.AddLanHost(KvString(""), InfoUdp("10.0.0.7", 2348), InfoTcp("10.0.0.7", 2346),
                    InfoTcp("10.0.0.7", 2349));
    OruGameInfo answer;
    answer.mGameName = KvString("Dawn");
    info.UpdateHostInfo(KvString("10.0.0.7"), answer);
    EXPECT_EQ(list.GetEntryCount(true), 1);
    EXPECT_EQ(list.GetEntryCount(false), 1);
    // The starting text shows that a successful call replaces what the string held.
    KvString address("stale");
    ASSERT_TRUE(list.GetEntryAddress(0, address, true));
    EXPECT_EQ(TsText(address), "10.0.0.5:2500");
    ASSERT_TRUE(list.GetEntryAddress(0, address, false));
    EXPECT_EQ(TsText(address), "10.0.0.7") << "the usual port is not written";
    // A failed lookup leaves the caller's string alone, so it still holds the address read before.
    // Callers have to look at the result, not at the text.
    EXPECT_FALSE(list.GetEntryAddress(1, address, false));
    EXPECT_EQ(TsText(address), "10.0.0.7");
    EXPECT_EQ(list.GetGameInfo(0, true), nullptr) << "no answer yet";
    ASSERT_NE(list.GetGameInfo(0, false), nullptr);
    EXPECT_TRUE(list.HasAnswered(0, false));
    EXPECT_EQ(TsText(list.GetGameInfo(0, false)->mGameName), "Dawn");
    // The record received before the refresh is withheld until the server answers again, so a
    // table does not show old data as current.
    info.RefreshLanHosts();
    EXPECT_EQ(list.GetGameInfo(0, false), nullptr) << "an answer to an earlier query";
    EXPECT_EQ(list.GetGameInfo(-1, false), nullptr);
}

TEST_F(GameInfoMgrHostsTest, TypedHostsLiveInTheOptionsFileBetweenRuns) {
    TsTempDir folder;
    std::string root = folder.Path();
    for (char& c : root) {
        c = c == '/' ? '\\' : c;
    }
    OruDirectories directories;
    directories.SetRoot(KvString(root.c_str()));
    const KvMachineClass machine{1200, 512ull * 1024 * 1024};
    OruOptions options(machine);
    options.SetDirectories(&directories);

    KvGameInfoMgr& info = *gKvGameInfoMgr;
    info.AddManualHost("alpha", KvString(""));
    info.AddManualHost("bravo:2500", KvString(""));
    info.AddManualHost("charlie", KvString(""));
    // Removing the first host moves the others down, so the stored list begins with "bravo".
    info.RemoveManualHost("alpha");
    info.StoreManualHosts(options);
    ASSERT_TRUE(options.Save());

    // A second options object can know the hosts only from the saved file, and clearing the list
    // below makes sure that the names checked afterwards were loaded.
    OruOptions next(machine);
    next.SetDirectories(&directories);
    ASSERT_TRUE(next.Load());
    info.ClearManualHosts();
    info.LoadManualHosts(next);
    EXPECT_EQ(InfoHostNames(info, true), (std::vector<std::string>{"bravo", "charlie"}));
    EXPECT_EQ(info.GetHost(0, true)->mAddresses.mGameAddress.GetPort(), 2500);
    // The port survives because it is part of the stored text. "charlie" is written without one,
    // since its port is the default and will be supplied again on loading.
    EXPECT_EQ(TsText(info.GetManualHostText(0)), "bravo:2500");
    EXPECT_EQ(TsText(info.GetManualHostText(1)), "charlie");
}

// A server of this game on the loopback: its responder answers pings with its record.
std::unique_ptr<KvServerQueryResponder> InfoTestServer() {
    return std::make_unique<KvServerQueryResponder>(
        KvAddress(KvAddress::kUdp, "127.0.0.1", 0), [](uint32_t time) {
            // A new record is built for every reply because the packet takes ownership of it. The
            // time passed to the callback goes into the reply.
            KvGameInfoPtr record(new OruGameInfo());
            record->mGameName = KvString("Loopback game");
            return std::make_unique<KvGameInfoReplyPacket>(KvGameInfoReplyPacket::CurrentGameId(),
                                                           KvVersion{1, 0, 'a'}, KvVersion{1, 0, 'a'}, time,
                                                           std::move(record));
        });
}

TEST_F(GameInfoMgrHostsTest, ListedHostsArePingedOverUdpAndTakeTheirServersAnswers) {
    TsFakeTimeSource clock(5000000000ull);
    // This has to come before StartClientQueries, which binds the ping socket to the host set
    // here.
    mNetwork.SetLocalBinding(kPlatLoopbackHost, 0, 0);
    const std::unique_ptr<KvServerQueryResponder> server = InfoTestServer();
    ASSERT_TRUE(server->IsOpen());
    // The server asked for port 0, so the port it really got must be read back before the list
    // entry can point at it.
    const uint16_t port = server->GetLocalAddress().GetPort();

    KvGameInfoMgr& info = *gKvGameInfoMgr;
    info.SetLanTarget("127.0.0.1", 0, 0);
    info.AddLanHost(KvString("found"), InfoUdp("127.0.0.1", port), InfoTcp("127.0.0.1", 2346),
                    InfoTcp("127.0.0.1", 2349));
    EXPECT_FALSE(info.PingHost(0, false));
    info.StartClientQueries();
    ASSERT_TRUE(info.AreClientQueriesRunning());
    EXPECT_EQ(info.GetQueryAddress().mHost, kPlatLoopbackHost) << "bound to the network manager's host";
    // The entry was added before the queries started and can still be pinged at index 0, so
    // starting them does not clear the LAN list.
    ASSERT_TRUE(info.PingHost(0, false));
    info.Update();
    server->Update();
    server->Update();
    // The client is not updated again until the clock has moved, so it cannot take the reply
    // earlier. The ping left at 0 ms and its answer is read at 12 ms, which gives the ping time of
    // 12 checked below.
    clock.AdvanceMs(12);
    // Delivery may take several rounds, so both sides are driven in turn. The limit of ten makes a
    // lost reply fail the test instead of hanging it.
    for (int i = 0; i < 10 && !info.IsHostResponding(0, false); ++i) {
        info.Update();
        server->Update();
    }
    ASSERT_TRUE(info.IsHostResponding(0, false)) << mLog.Text();
    EXPECT_EQ(TsText(info.GetHostInfo(0, false)->mGameName), "Loopback game");
    EXPECT_EQ(info.GetHostInfo(0, false)->mPingTime, 12u);

    info.StopClientQueries();
    EXPECT_FALSE(info.AreClientQueriesRunning());
    EXPECT_EQ(info.GetHostCount(false), 0) << "the LAN list lives with the queries";
}

TEST_F(GameInfoMgrHostsTest, ABrowserOfABroadcastTargetBindsEveryInterface) {
    mNetwork.SetLocalBinding(kPlatLoopbackHost, 0, 0);
    KvGameInfoMgr& info = *gKvGameInfoMgr;
    // No query goes out: the search is off, and its target has no port.
    info.SetLanSearchOff(true);
    info.SetLanTarget("255.255.255.255", 0, 0);
    info.StartClientQueries();
    ASSERT_NE(info.GetLanBrowser(), nullptr);
    // Two sockets with different bindings are in play: the browser listens on any interface to
    // hear broadcasts, while the ping socket stays on the network manager's host.
    EXPECT_STREQ(info.GetLanBrowser()->GetLocalAddress().GetHostText(), "0.0.0.0")
        << "a socket bound to one address hears no broadcasts";
    EXPECT_EQ(info.GetQueryAddress().mHost, kPlatLoopbackHost) << "pings still leave from the local host";
}

// The whole way of a server found on the local network: its description lists it, the list
// pings it, and its answer fills the entry with its record and the round trip.
TEST_F(GameInfoMgrHostsTest, AServerFoundOnTheLocalNetworkIsListedPingedAndAnswers) {
    TsFakeTimeSource clock(5000000000ull);
    mNetwork.SetLocalBinding(kPlatLoopbackHost, 0, 0);
    const std::unique_ptr<KvServerQueryResponder> server = InfoTestServer();
    KvGameInfoMgr& info = *gKvGameInfoMgr;
    info.SetLanTarget("127.0.0.1", 0, 0);
    info.StartClientQueries();
    ASSERT_NE(info.GetLanBrowser(), nullptr);
    // The LAN target was set with port 0, so the browser's real port is known only now. The
    // announcer is aimed at this address.
    const KvAddress browser = info.GetLanBrowser()->GetLocalAddress();
    ASSERT_EQ(browser.GetKind(), KvAddress::kUdp);
    EXPECT_STREQ(browser.GetHostText(), "127.0.0.1") << "a browser of a loopback target binds the local host";

    // The datagram address given here is the responder's own, so a ping sent to the listed entry
    // reaches the server that answers. Game port 2400 is not the default, which shows that the
    // entry takes its port from the description.
    KvLanAnnouncer announcer(KvGameInfoReplyPacket::CurrentGameId(), KvString("Found game"),
                             InfoUdp("127.0.0.1", server->GetLocalAddress().GetPort()),
                             InfoTcp("127.0.0.1", 2400), InfoTcp("127.0.0.1", 2349), browser,
                             KvAddress(KvAddress::kUdp, "127.0.0.1", 0));
    ASSERT_TRUE(announcer.IsOpen());
    announcer.Update();
    // This one call receives the description, lists the server and sends the ping. The test never
    // calls PingHost, and the 7 ms trip below counts from before the clock is advanced.
    info.Update();
    ASSERT_EQ(info.GetHostCount(false), 1) << mLog.Text();
    EXPECT_EQ(TsText(info.GetHost(0, false)->mAddresses.mName), "Found game");
    EXPECT_EQ(info.GetHost(0, false)->mAddresses.mGameAddress.GetPort(), 2400);

    clock.AdvanceMs(7);
    for (int i = 0; i < 10 && !info.IsHostResponding(0, false); ++i) {
        server->Update();
        info.Update();
    }
    ASSERT_TRUE(info.IsHostResponding(0, false)) << mLog.Text();
    EXPECT_EQ(TsText(info.GetHostInfo(0, false)->mGameName), "Loopback game");
    EXPECT_EQ(info.GetHostInfo(0, false)->mPingTime, 7u);

    // Described again, it stays one entry.
    announcer.AnswerQuery(browser);
    // The same server is described a second time, and the count checked below must not grow.
    announcer.Update();
    info.Update();
    EXPECT_EQ(info.GetHostCount(false), 1);
}

TEST_F(GameInfoMgrHostsTest, LeavingForSinglePlayerStopsTheQueries) {
    KvGameInfoMgr& info = *gKvGameInfoMgr;
    const auto change = [&info](uint32_t next, uint32_t old) {
        // The order of the parameters matters: the new state comes first, then the old one. The
        // test gives back the reference it got from Create, as the handler does not take it over.
        KvGameMessage* message = KvGameMessage::Create(kMsgID_GameStateChanging);
        message->AddULong(next);
        message->AddULong(old);
        info.OnGameStateChanging(message);
        message->RemoveRef();
    };
    info.StartClientQueries();
    // Level 2 is the byte at bits 16 to 23, which goes from 2 to 3 here. The queries stop when it
    // changes to 1 from another value.
    change(0x00030000u, 0x00020000u);
    EXPECT_TRUE(info.AreClientQueriesRunning()) << "level 2 did not become 1";
    change(0x00010000u, 0x00010000u);
    EXPECT_TRUE(info.AreClientQueriesRunning()) << "level 2 was 1 already";
    // The level 2 byte of 0x05010203 is 1 and was 2, so the queries stop. The other bytes, 05, 02
    // and 03, play no part in the decision.
    change(0x05010203u, 0x00020000u);
    EXPECT_FALSE(info.AreClientQueriesRunning());

    // A message without parameters is logged and not acted on. The queries are already stopped by
    // now, so the log is what this step checks.
    KvGameMessage* shortMessage = KvGameMessage::Create(kMsgID_GameStateChanging);
    info.OnGameStateChanging(shortMessage);
    shortMessage->RemoveRef();
    EXPECT_TRUE(mLog.Contains("lacks its parameters"));
}

} // namespace

namespace {

TEST_F(GameInfoMgrHostsTest, AServerOnTheLoopbackAloneDescribesItselfThereAlone) {
    KvGameInfoMgr& info = *gKvGameInfoMgr;
    const struct {
        uint32_t host;
        const char* target;
        const char* used;
    } cases[] = {
        {kPlatLoopbackHost, "255.255.255.255", "127.0.0.1"},
        {0x7F000105u, "255.255.255.255", "127.0.0.1"},
        {kPlatLoopbackHost, "192.168.1.255", "127.0.0.1"},
        {kPlatLoopbackHost, "10.1.2.3", "127.0.0.1"},
        {kPlatLoopbackHost, "", "127.0.0.1"},
        {0xC0000207u, "255.255.255.255", "255.255.255.255"},
        {0xC0000207u, "127.0.0.1", "127.0.0.1"},
        {kPlatLoopbackHost, "127.0.0.9", "127.0.0.9"},
    };
    for (const auto& c : cases) {
        // The target in use is worked out from the current binding and LAN target, so each case
        // can change both without starting or stopping anything.
        mNetwork.SetLocalBinding(c.host, 0, 0);
        info.SetLanTarget(c.target, 0, 0);
        EXPECT_EQ(TsText(info.GetLanTargetInUse()), c.used) << c.target << " from " << c.host;
    }
}

// A server whose own address is off the loopback, its LAN kept on the loopback: a player's
// browser on this machine finds it there by asking, not only by its first description.
TEST_F(GameInfoMgrHostsTest, AServerOffTheLoopbackWithALoopbackLanTargetAnswersQueriesThere) {
    // 192.0.2.7 is no address of this machine: the responder cannot bind it, and says so.
    mNetwork.SetLocalBinding(0xC0000207u, 0, 0);
    // This browser plays the part of a player's game on the same machine. It is opened first
    // because its system-chosen port becomes the server's LAN target.
    KvLanBrowser browser(0, KvAddress(), KvAddress(KvAddress::kUdp, "127.0.0.1", 0), false);
    ASSERT_TRUE(browser.IsOpen());
    KvGameInfoMgr& info = *gKvGameInfoMgr;
    info.SetLanTarget("127.0.0.1", browser.GetLocalAddress().GetPort(), 0);
    info.StartServerResponders();
    // The announcer must exist even though the responder could not bind its address: one failing
    // does not hold back the other.
    ASSERT_NE(info.GetLanAnnouncer(), nullptr);
    const KvAddress at = info.GetLanAnnouncer()->GetLocalAddress();
    ASSERT_STREQ(at.GetHostText(), "127.0.0.1") << "where the browser asks; " << mLog.Text();
    info.Update();
    browser.Update();
    ASSERT_EQ(browser.GetHosts().GetCount(), 1) << "described once when it starts";

    // Forgetting the host ensures that the next one counted comes from the answer to the query and
    // not from the first description.
    browser.ClearHosts();
    ASSERT_TRUE(browser.SendQuery(at));
    // The browser is updated on both sides of info.Update, so a single round has room for the
    // query to go out, the announcer to answer and the description to arrive.
    for (int i = 0; i < 10 && browser.GetHosts().GetCount() == 0; ++i) {
        browser.Update();
        info.Update();
        browser.Update();
    }
    ASSERT_EQ(browser.GetHosts().GetCount(), 1) << "the query is answered; " << mLog.Text();
    EXPECT_STREQ(browser.GetHosts().Begin()->mValue.mAddresses[1].GetHostText(), "192.0.2.7")
        << "it still names its own address";

    // info.Update is not called after this, so the withdrawal has to be sent within the stop
    // itself. One browser update is then enough to drop the host.
    info.StopServerResponders();
    browser.Update();
    EXPECT_EQ(browser.GetHosts().GetCount(), 0) << "withdrawn on the loopback too";
}

} // namespace
