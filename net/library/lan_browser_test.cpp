/*
 * Runs browsers and announcers against each other, and against LbPeer, over real UDP sockets on
 * the loopback. Nothing moves by itself: a test sends, calls LbPump so that each end point named
 * gets its updates, and then looks at the browser's table. Ports are bound as 0, so the system
 * picks a free one and each socket is a sender of its own, which matters because the table is
 * keyed by sender. Browsers that should only listen are built with no target and no query.
 */
#include "net/library/lan_browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "net/library/control_packets.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"

namespace {

// Everything here stays on 127.0.0.1: the targets are loopback addresses, so nothing broadcasts.
const KvAddress kLbAnyLoopback(KvAddress::kUdp, "127.0.0.1", 0);

// The three differ in port, so a description that mixes up their order fails the comparison.
const KvAddress kLbFirst(KvAddress::kUdp, "127.0.0.1", 2348);
const KvAddress kLbSecond(KvAddress::kTcpIp, "127.0.0.1", 2346);
const KvAddress kLbThird(KvAddress::kTcpIp, "127.0.0.1", 2349);

// Updates every end point a few times: on the loopback a datagram is there by the next update.
void LbPump(std::initializer_list<KvPacketDispatcher*> endPoints, int updates = 3) {
    // One round updates the end points in the order given, so an answer can travel from one to the
    // next within a round.
    for (int i = 0; i < updates; ++i) {
        for (KvPacketDispatcher* endPoint : endPoints) {
            endPoint->Update();
        }
    }
}

// A peer that sends whatever packet a test gives it.
class LbPeer {
public:
    // `host` is bound with port 0, so two peers never share an address while both are open.
    explicit LbPeer(const char* host = "127.0.0.1") : mConnection(kKvPacketDatagram) {
        EXPECT_TRUE(mConnection.OpenUdp(KvAddress(KvAddress::kUdp, host, 0)));
    }
    void Send(const KvAddress& to, const KvPacket& packet) {
        ASSERT_TRUE(mConnection.SendTo(to, &packet));
        // Pumps the connection at once, so the datagram is on its way before the test updates the
        // receiver.
        mConnection.Update();
    }
    KvAddress Address() const { return mConnection.GetPort()->GetLocalAddress(); }

private:
    KvConnection mConnection;
};

// The names come in the map's order, so tests compare the whole list only where one server is
// expected.
std::vector<std::string> LbNames(const KvLanBrowser& browser) {
    std::vector<std::string> names;
    const KvMap<KvAddress, KvLanHost>& hosts = browser.GetHosts();
    for (auto it = hosts.Begin(); it != KvMap<KvAddress, KvLanHost>::Iterator(); ++it) {
        names.push_back(TsText(it->mValue.mName));
    }
    return names;
}

// Only the first address can be chosen; the other two are valid dotted numbers, so a refusal over
// an address concerns address 1.
KvLanAnnouncePacket LbDescription(const char* name, uint8_t gameId = 9, const KvAddress& first = kLbFirst) {
    return KvLanAnnouncePacket(gameId, KvString(name), first, kLbSecond, kLbThird);
}

TEST(LanBrowserTest, AnnouncerAndBrowserFindEachOther) {
    // Sends no query, so the entry found below can only come from the description the announcer
    // sends when it starts.
    KvLanBrowser browser(9, KvAddress(), kLbAnyLoopback, false);
    ASSERT_TRUE(browser.IsOpen());
    KvLanAnnouncer announcer(9, KvString("Hill game"), kLbFirst, kLbSecond, kLbThird,
                             browser.GetLocalAddress(), kLbAnyLoopback);
    ASSERT_TRUE(announcer.IsOpen());
    LbPump({&announcer, &browser});
    ASSERT_EQ(LbNames(browser), (std::vector<std::string>{"Hill game"})) << "described when it started";
    EXPECT_TRUE(browser.HasChanged());
    const KvLanHost& host = browser.GetHosts().Begin()->mValue;
    EXPECT_EQ(host.mGameId, 9);
    EXPECT_EQ(host.mAddresses[0], kLbFirst);
    EXPECT_EQ(host.mAddresses[1], kLbSecond);
    EXPECT_EQ(host.mAddresses[2], kLbThird);
    EXPECT_EQ(browser.GetHosts().Begin()->mKey, announcer.GetLocalAddress()) << "kept under its sender";

    // A query of this game, and one of every game, are answered; one of another game is not.
    for (const uint8_t gameId : {uint8_t{9}, uint8_t{0}, uint8_t{4}}) {
        browser.ClearHosts();
        browser.ClearChanged();
        // Its target is the announcer's own address, so the query sent on construction goes
        // straight there.
        KvLanBrowser asking(gameId, announcer.GetLocalAddress(), kLbAnyLoopback, true);
        // The announcer comes between two updates of the asking browser, so query, answer and
        // reading fit in one round.
        LbPump({&asking, &announcer, &asking});
        EXPECT_EQ(asking.GetHosts().GetCount(), gameId == 4 ? 0 : 1) << "query of game " << int(gameId);
    }
}

TEST(LanBrowserTest, TheTableFollowsDescriptionsAndWithdrawalsBySender) {
    KvLanBrowser browser(9, KvAddress(), kLbAnyLoopback, false);
    LbPeer server;
    LbPeer other;
    server.Send(browser.GetLocalAddress(), LbDescription("first"));
    // Comes from the same socket as "first" and therefore has the same key.
    server.Send(browser.GetLocalAddress(), LbDescription("second"));
    LbPump({&browser});
    EXPECT_EQ(LbNames(browser), (std::vector<std::string>{"second"})) << "the second replaces the first";

    // Clears what the descriptions set, so the check below sees only the effect of the stray
    // withdrawal.
    browser.ClearChanged();
    other.Send(browser.GetLocalAddress(), KvLanWithdrawPacket());
    LbPump({&browser});
    EXPECT_EQ(browser.GetHosts().GetCount(), 1) << "a withdrawal from an unknown sender changes nothing";
    EXPECT_FALSE(browser.HasChanged());

    other.Send(browser.GetLocalAddress(), LbDescription("of another game", 4));
    LbPump({&browser});
    EXPECT_EQ(browser.GetHosts().GetCount(), 1) << "a browser of game 9 keeps servers of game 9";

    // Now from the sender that is listed. The flag was still clear, so the change reported
    // afterwards is this removal.
    server.Send(browser.GetLocalAddress(), KvLanWithdrawPacket());
    LbPump({&browser});
    EXPECT_EQ(browser.GetHosts().GetCount(), 0);
    EXPECT_TRUE(browser.HasChanged());

    KvLanBrowser everyGame(0, KvAddress(), kLbAnyLoopback, false);
    other.Send(everyGame.GetLocalAddress(), LbDescription("of another game", 4));
    LbPump({&everyGame});
    EXPECT_EQ(LbNames(everyGame), (std::vector<std::string>{"of another game"}));
}

TEST(LanBrowserTest, AnAnnouncerOfNoGameNeverSendsAndCloseWithdrawsWithinItsUpdates) {
    // A browser of every game, so anything the announcer without a game sent would be listed.
    KvLanBrowser browser(0, KvAddress(), kLbAnyLoopback, false);
    KvLanAnnouncer none(0, KvString("none"), kLbFirst, kLbSecond, kLbThird, browser.GetLocalAddress(),
                        kLbAnyLoopback);
    EXPECT_FALSE(none.IsOpen());
    EXPECT_FALSE(none.AnswerQuery(browser.GetLocalAddress()));
    LbPump({&none, &browser});
    EXPECT_EQ(browser.GetHosts().GetCount(), 0);

    auto announcer = std::make_unique<KvLanAnnouncer>(9, KvString("Hill game"), kLbFirst, kLbSecond, kLbThird,
                                                      browser.GetLocalAddress(), kLbAnyLoopback);
    LbPump({announcer.get(), &browser});
    ASSERT_EQ(browser.GetHosts().GetCount(), 1);
    // Nothing else updates the announcer from here on: Close itself must push the withdrawal out.
    // At least one update is expected because the withdrawal is still waiting when the loop in
    // Close begins.
    announcer->Close();
    EXPECT_GE(announcer->GetCloseUpdates(), 1);
    EXPECT_LE(announcer->GetCloseUpdates(), KvLanAnnouncer::kMaxCloseUpdates);
    EXPECT_FALSE(announcer->IsOpen());
    LbPump({&browser});
    EXPECT_EQ(browser.GetHosts().GetCount(), 0) << "the withdrawal left before the port closed";
}

// Anyone can send a datagram: what a browser keeps is bounded.
TEST(LanBrowserTest, StrangersCannotGrowTheTablePastItsCapOrFillItWithWhatTheyChoose) {
    TsLogCapture log;
    KvLanBrowser browser(9, KvAddress(), kLbAnyLoopback, false);
    // Keeps the peers open to the end, so no port is freed and given to a later one, which would
    // then count as a sender already listed.
    std::vector<std::unique_ptr<LbPeer>> peers;
    // 20 peers describe themselves: the first 16 fill the table and the last 4 are refused.
    for (int i = 0; i < KvLanBrowser::kMaxHosts + 4; ++i) {
        peers.push_back(std::make_unique<LbPeer>());
        peers.back()->Send(browser.GetLocalAddress(), LbDescription(("server " + std::to_string(i)).c_str()));
        LbPump({&browser}, 1);
    }
    EXPECT_EQ(browser.GetHosts().GetCount(), KvLanBrowser::kMaxHosts);
    EXPECT_TRUE(log.Contains("KvLanBrowser: 16 servers are listed; 127.0.0.1:")) << log.Text();
    // The first peer is sure to be listed, as the table was empty when it sent.
    peers[0]->Send(browser.GetLocalAddress(), LbDescription("renamed"));
    LbPump({&browser});
    const std::vector<std::string> names = LbNames(browser);
    EXPECT_NE(std::find(names.begin(), names.end(), "renamed"), names.end())
        << "a listed server may still describe itself again";

    // An empty table, so the cases below are refused for what they say and not because the table
    // is full.
    KvLanBrowser fresh(9, KvAddress(), kLbAnyLoopback, false);
    const struct {
        const char* what;
        KvLanAnnouncePacket packet;
        const char* logged;
    } cases[] = {
        {"a name past the cap", LbDescription(std::string(KvLanBrowser::kMaxNameLength + 1, 'x').c_str()),
         "describes itself with a name of 257 characters, dropped"},
        {"a host name to look up",
         LbDescription("named", 9, KvAddress(KvAddress::kUdp, "server.example", 2348)),
         "describes itself with address 1 that is no dotted number, dropped"},
        {"no address", LbDescription("empty", 9, KvAddress()),
         "describes itself with address 1 that is no dotted number, dropped"},
    };
    for (const auto& c : cases) {
        // A new socket for each case, so each is judged as a new sender.
        LbPeer peer;
        peer.Send(fresh.GetLocalAddress(), c.packet);
        LbPump({&fresh});
        EXPECT_EQ(fresh.GetHosts().GetCount(), 0) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what << log.Text();
    }
    // A refused description must not report a change either.
    EXPECT_FALSE(fresh.HasChanged());
}

// The two addresses ending in 255 count, one of them a subnet's and one the general broadcast. The
// loopback address does not, which is why the other tests can use it as a target without
// broadcasting.
TEST(LanBrowserTest, OnlyBroadcastTargetsAreBroadcasts) {
    const struct {
        const char* host;
        bool broadcast;
    } cases[] = {
        {"255.255.255.255", true},
        {"192.168.1.255", true},
        {"127.0.0.1", false},
        {"10.0.0.5", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KvIsBroadcastTarget(KvAddress(KvAddress::kUdp, c.host, 2347)), c.broadcast) << c.host;
    }
}

} // namespace
