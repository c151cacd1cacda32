/*
 * Checks the server query and its responder at three levels: reply packets written and read
 * directly, a responder on a fake port, and both ends on real loopback sockets. The helpers build
 * a record, wrap it in a reply, turn that into bytes and, for real sockets, add the signature and
 * frame; the tests then damage chosen bytes or replay them from strangers. Time comes from a fake
 * clock, so ping times, rate windows and lifetimes are exact and move only when a test advances
 * them. Nothing runs in the background: datagrams move only when a test calls Update, so the order
 * of those calls matters.
 */
#include "net/game/server_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "net/game/game_info_reply_packet.h"
#include "net/library/comm_buffer.h"
#include "net/library/datagram_buffers.h"
#include "state/state_class_ids.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/net/fake_data_port.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Without a rules manager this game's id is 255.
constexpr uint8_t kQueryTestGameId = 0xFF;
// A record read back shows a version as text, with the major number padded to three digits and the
// minor to two: {1, 2, 'a'} is expected as "001.02a" and {1, 0, 'c'} as "001.00c".
constexpr KvVersion kQueryTestVersion{1, 2, 'a'};
constexpr KvVersion kQueryTestLowest{1, 0, 'c'};

// Sets only the fields that the tests look for after the round trip. The versions are left out
// because the reply carries them in its head, apart from the record. The cast to OruGameInfo holds
// because the object was created as one just above; the returned pointer gives its reference up
// through RemoveRef.
KvGameInfoPtr QueryTestRecord(const std::string& gameName = "Hill game") {
    KvGameInfoPtr info(new OruGameInfo());
    info->mGameName = KvString(gameName.c_str());
    info->mNumPlayers = 1;
    static_cast<OruGameInfo&>(*info).mPlayerName[0] = KvString("Ann");
    return info;
}

// The time is what the client gets echoed back, so a test passes the ping's own time to make a
// matching reply. Passing another game id makes the reply of a foreign server, which the reader
// accepts but hands over without a record.
std::unique_ptr<KvPacket> QueryTestReply(uint32_t time, const std::string& gameName = "Hill game",
                                         uint8_t gameId = kQueryTestGameId) {
    return std::make_unique<KvGameInfoReplyPacket>(gameId, kQueryTestVersion, kQueryTestLowest, time,
                                                   QueryTestRecord(gameName));
}

// Gives the bare packet, starting with its two type bytes. The fake ports take it in this form,
// while a datagram for a real socket must also go through QuerySigned. A failed write marks the
// test as failed but does not stop it.
Bytes QueryWritten(const KvPacket& packet) {
    KvCommBuffer out;
    EXPECT_TRUE(packet.Write(out));
    return Bytes(out.Data(), out.Data() + out.Length());
}

// A payload as it travels: the signature and one data frame.
Bytes QuerySigned(const Bytes& payload) {
    Bytes datagram(kKvDatagramSignature, kKvDatagramSignature + kKvDatagramSignatureSize);
    datagram.push_back(0x42);
    // The frame carries the payload's length in two bytes, low byte first: 3000 bytes give 0xB8,
    // 0x0B. It is computed from whatever payload is passed in, so a payload cut short beforehand
    // still sits in a frame whose length is right. The payload must stay under 65536 bytes, or the
    // length wraps.
    datagram.push_back(static_cast<uint8_t>(payload.size()));
    datagram.push_back(static_cast<uint8_t>(payload.size() >> 8));
    datagram.insert(datagram.end(), payload.begin(), payload.end());
    return datagram;
}

// Reads a bare payload as if it had come from `peer`. The type has to be taken off first because
// the packet's constructor starts at the game id behind it. Port 2348 shows up again in the log
// lines that the damaged replies are expected to write.
std::unique_ptr<KvGameInfoReplyPacket> QueryRead(const Bytes& bytes, const char* peer = "10.9.8.7") {
    KvCommBuffer content;
    content.SetData(static_cast<uint16_t>(bytes.size()), bytes.data(), false);
    uint16_t type = 0;
    content.ReadU16(&type);
    return std::make_unique<KvGameInfoReplyPacket>(std::make_unique<KvAddress>(KvAddress::kUdp, peer, 2348),
                                                   &content, kQueryTestGameId);
}

// Pins the layout that the other tests rely on when they patch bytes by index: the type in bytes 0
// and 1, game id in 2, the two versions in 3 to 8, the time in 10 to 13, the blob's length in 14
// and 15, and the blob from 16, opening with its class id. Numbers go low byte first, so type 1012
// is 0xF4, 0x03.
TEST(ServerQueryTest, TheReplyIsTheServerInformationAndTheRecordAsABlob) {
    const Bytes reply = QueryWritten(*QueryTestReply(0x0A0B0C0Du));
    const Bytes head{0xF4, 0x03, kQueryTestGameId, 1, 2, 'a', 1, 0, 'c', 0, 0x0D, 0x0C, 0x0B, 0x0A};
    ASSERT_GT(reply.size(), head.size() + 4);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 14), head);
    const size_t blob = reply[14] | (reply[15] << 8);
    EXPECT_EQ(blob, reply.size() - 16) << "the record fills the rest";
    EXPECT_EQ(reply[16], kClassId_OruGameInfo) << "an OruGameInfo";
    EXPECT_EQ(reply[17], 0);

    TsFakeTimeSource clock(1000000000ull);
    const uint32_t sent = PlatGetMilliseconds();
    // The reply is stamped before the clock moves and read after it, so the ping time is the
    // reading time less the echoed time, here 35 ms. The server's clock plays no part in it.
    const Bytes stamped = QueryWritten(*QueryTestReply(sent));
    clock.AdvanceMs(35);
    const std::unique_ptr<KvGameInfoReplyPacket> read = QueryRead(stamped);
    ASSERT_TRUE(read->IsValid());
    ASSERT_NE(read->GetInfo(), nullptr);
    EXPECT_EQ(TsText(read->GetInfo()->mGameName), "Hill game");
    EXPECT_EQ(TsText(static_cast<const OruGameInfo&>(*read->GetInfo()).mPlayerName[0]), "Ann");
    EXPECT_EQ(read->GetInfo()->mPingTime, 35u) << "measured on the client's clock";
    EXPECT_EQ(TsText(read->GetInfo()->mVersion), "001.02a");
    EXPECT_EQ(TsText(read->GetInfo()->mRequiredVersion), "001.00c");
    EXPECT_EQ(TsText(read->GetHost()), "10.9.8.7");
    EXPECT_EQ(QueryWritten(*read->Clone()), stamped) << "a reply read writes back the same";

    // Game id 9 differs from this game's 255. Such a reply stays valid with a null record, which
    // sets it apart from a damaged one: that is invalid as well as empty.
    const std::unique_ptr<KvGameInfoReplyPacket> foreign =
        QueryRead(QueryWritten(*QueryTestReply(5, "x", 9)));
    EXPECT_TRUE(foreign->IsValid());
    EXPECT_EQ(foreign->GetInfo(), nullptr) << "another game's server comes without a record";
}

TEST(ServerQueryTest, DamagedOrOversizedRepliesAreDroppedWithTheirPeer) {
    const Bytes good = QueryWritten(*QueryTestReply(5));
    Bytes longBlob = good;
    // The length becomes 0x7FFF, or 32767, more than the datagram holds and also past the 16384
    // cap.
    longBlob[14] = 0xFF;
    longBlob[15] = 0x7F;
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes otherClass = good;
    // Changes the low byte of the blob's class id and leaves the lengths right, so the reply
    // passes the length checks and is refused for its class.
    otherClass[16] = 46;
    Bytes cut(good.begin(), good.end() - 3);
    // Three bytes are gone from the end, and the length is rewritten to match what is left.
    // Without that the reply would fail as a blob longer than its datagram, and the record's own
    // parsing would not be reached.
    cut[14] = static_cast<uint8_t>(cut.size() - 16);
    cut[15] = static_cast<uint8_t>((cut.size() - 16) >> 8);
    // A blob past the cap, however many bytes follow it.
    Bytes huge(good.begin(), good.begin() + 14);
    // The length is 0x4001, or 16385, one past the cap, and that many bytes really follow. Only
    // the cap can refuse it, as the blob is not cut short.
    huge.push_back(0x01);
    huge.push_back(0x40);
    huge.resize(huge.size() + 16385, 0);

    const struct {
        const char* what;
        Bytes bytes;
        const char* logged;
    } cases[] = {
        {"a blob longer than the datagram", longBlob,
         "carries a record that is cut short or past 16384 bytes"},
        {"bytes after the blob", trailing, "carries 1 bytes after its record"},
        {"a blob past the cap", huge, "carries a record that is cut short or past 16384 bytes"},
        {"a record of another class", otherClass, "carries class 46, not a game record"},
        {"a record cut short", cut, "carries a damaged game record"},
        {"a game name past the cap", QueryWritten(*QueryTestReply(5, std::string(300, 'x'))),
         "carries a damaged game record"},
    };
    TsFakeTimeSource clock(1000000000ull);
    for (const auto& c : cases) {
        // A peer of its own for each case, so each writes its line.
        clock.AdvanceMs(2 * KvLogLimiter::kSummaryPeriodMs);
        // The packet's log limiter is shared by the whole process, and the cases all read from the
        // same peer address. Moving the clock on and updating the limiter clears what earlier
        // cases counted, so that two cases with the same message each get their line. It runs
        // before the capture starts, which keeps any summary lines out of it.
        KvGameInfoReplyPacket::GetLogLimiter().Update();
        TsLogCapture log;
        const std::unique_ptr<KvGameInfoReplyPacket> read = QueryRead(c.bytes);
        EXPECT_FALSE(read->IsValid()) << c.what;
        EXPECT_EQ(read->GetInfo(), nullptr) << c.what;
        EXPECT_TRUE(log.Contains(std::string("KvServerQuery: reply from 10.9.8.7:2348 ") + c.logged))
            << c.what << log.Text();
    }
}

// The channel rule holds at the end point: a ping on a stream is never answered.
TEST(ServerQueryTest, APingOnAStreamIsNeverAnswered) {
    int made = 0;
    auto port = std::make_unique<TsFakeDataPort>(false, KvAddress(KvAddress::kTcpIp, "10.0.0.1", 2349));
    // A borrowed pointer: the port now belongs to the connection inside the responder, so `raw` is
    // good only while the responder lives.
    TsFakeDataPort* raw = port.get();
    KvServerQueryResponder responder(std::make_unique<KvConnection>(std::move(port), uint8_t{1}),
                                     [&](uint32_t time) {
                                         ++made;
                                         return QueryTestReply(time);
                                     });
    ASSERT_TRUE(responder.IsOpen());
    ASSERT_TRUE(raw->Arrive(QueryWritten(KvPingPacket(7))));
    // The first update reads the ping and the second would send a reply queued by the first, so
    // the empty port shows that no reply was made, not that one was still waiting.
    responder.Update();
    responder.Update();
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(raw->TakeSent().empty());
}

// Two browsers are answered once beforehand, then keep pinging while 20000 hosts ping once each.
// The browsers' second ping finds them remembered and makes them known, which gives them their own
// allowance; the flood has to share the newcomers' rate.
TEST(ServerQueryTest, KnownBrowsersAreAnsweredThroughAFloodOfNewSendersWhoShareTheRestEvenly) {
    TsFakeTimeSource clock{1000000000ull};
    TsLogCapture log;
    auto owned = std::make_unique<TsFakeDataPort>(true, KvAddress(), 16384, 16384);
    TsFakeDataPort* port = owned.get();
    KvServerQueryResponder responder(std::make_unique<KvConnection>(std::move(owned), kKvPacketDatagram),
                                     [](uint32_t time) { return QueryTestReply(time); });
    ASSERT_TRUE(responder.IsOpen());
    const Bytes ping = QueryWritten(KvPingPacket(1));
    const std::vector<KvAddress> browsers = {KvAddress(KvAddress::kUdp, "192.168.1.10", 2348),
                                             KvAddress(KvAddress::kUdp, "192.168.1.11", 2348)};
    std::vector<int> browserPings(browsers.size());
    std::vector<int> browserReplies(browsers.size());
    int floodReplies = 0;
    std::vector<bool> tenthAnswered;
    size_t seen = 0;
    // Runs the responder and sorts the replies sent since the last call into browsers and flood.
    // The destinations pile up over the test, so `seen` carries the position from call to call and
    // no reply is counted twice. Each sent datagram is taken out to make room for the next.
    auto serve = [&](size_t tenth) {
        // The port sends one datagram an update.
        for (int i = 0; i < 8; ++i) {
            responder.Update();
            port->TakeSent();
        }
        const std::vector<KvAddress>& sent = port->GetDestinations();
        for (; seen < sent.size(); ++seen) {
            const auto browser = std::find(browsers.begin(), browsers.end(), sent[seen]);
            if (browser != browsers.end()) {
                ++browserReplies[static_cast<size_t>(browser - browsers.begin())];
            } else {
                ++floodReplies;
                tenthAnswered[tenth] = true;
            }
        }
    };
    // The browsers have found the server before the flood.
    for (size_t b = 0; b < browsers.size(); ++b) {
        ASSERT_TRUE(port->Arrive(ping, browsers[b]));
        ++browserPings[b];
    }
    // Gives serve(0) a slot to write to in case a reply goes to someone other than a browser. The
    // flood replaces it with 50 slots, one for each tenth of its five seconds.
    tenthAnswered.assign(1, false);
    serve(0);
    ASSERT_EQ(browserReplies, browserPings);

    // Five seconds of 4000 new senders a second; the browsers ping four times a second.
    constexpr int kSeconds = 5;
    constexpr int kStepMs = 10;
    constexpr int kSendersPerStep = 40;
    tenthAnswered.assign(kSeconds * 10, false);
    uint32_t next = 0;
    for (int step = 0; step < kSeconds * 1000 / kStepMs; ++step) {
        clock.AdvanceMs(kStepMs);
        for (int i = 0; i < kSendersPerStep; ++i, ++next) {
            // Spreads the counter over the address, so 300 ends in 1 and 44, and each ping comes
            // from a host of its own. A repeated host would be remembered as answered and become
            // known, which would spoil the count of known senders at the end.
            const std::string host = "10." + std::to_string(next >> 16) + "." +
                                     std::to_string((next >> 8) & 0xFF) + "." + std::to_string(next & 0xFF);
            ASSERT_TRUE(port->Arrive(ping, KvAddress(KvAddress::kUdp, host.c_str(), 40000)));
        }
        // Every 25th step of 10 ms is one ping per browser each 250 ms: four a second, below the
        // five that a known sender may have answered.
        if (step % 25 == 0) {
            for (size_t b = 0; b < browsers.size(); ++b) {
                ASSERT_TRUE(port->Arrive(ping, browsers[b]));
                ++browserPings[b];
            }
        }
        serve(static_cast<size_t>(step * kStepMs / 100));
    }
    EXPECT_EQ(browserReplies, browserPings) << "every ping of a known browser is answered";
    const int share = static_cast<int>(KvServerQueryResponder::kNewcomerRepliesPerSecond);
    // At 64 newcomer replies a second, five seconds earn 320. The lower bound is 288, a tenth
    // less; the upper is 384, which leaves room for the second's worth of credit that the
    // responder starts with.
    EXPECT_GE(floodReplies, share * kSeconds * 9 / 10);
    EXPECT_LE(floodReplies, share * (kSeconds + 1)) << "no amplifier";
    EXPECT_EQ(std::count(tenthAnswered.begin(), tenthAnswered.end(), false), 0)
        << "new senders are answered all through each second, not only the first ones";
    // The flood's hosts were remembered when answered but did not ping again, so none of them took
    // a known sender's place.
    EXPECT_EQ(responder.GetKnownCount(), browsers.size());
    EXPECT_LT(log.Messages().size(), 60u) << log.Text();
}

// A query and a responder on the loopback; every loop is bounded in updates.
class ServerQueryLoopTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port for each end, so tests have to ask for the real
    // one through GetLocalAddress.
    ServerQueryLoopTest()
        : mResponder(KvAddress(KvAddress::kUdp, "127.0.0.1", 0),
                     [this](uint32_t time) {
                         ++mPingsAnswered;
                         return QueryTestReply(time);
                     }),
          mQuery(KvAddress(KvAddress::kUdp, "127.0.0.1", 0), &KvGameInfoReplyPacket::Create, 0,
                 [this](const KvString& host, KvGameInfoPtr info) {
                     mHosts.push_back(TsText(host));
                     mInfos.push_back(std::move(info));
                 }) {
        // Lines of earlier tests' peers are summed up and forgotten before this one counts.
        mClock.AdvanceMs(2 * KvLogLimiter::kSummaryPeriodMs);
        KvGameInfoReplyPacket::GetLogLimiter().Update();
        // Has to follow the limiter's update, which may itself write summary lines for earlier
        // tests; those would upset the tests that count messages.
        mLog.Clear();
    }

    KvAddress ResponderAddress(const char* host = "127.0.0.1") const {
        return KvAddress(KvAddress::kUdp, host, mResponder.GetLocalAddress().GetPort());
    }
    PlatInetAddress Socket(const KvAddress& address) const {
        PlatInetAddress out;
        EXPECT_TRUE(address.ToSockAddr(out));
        return out;
    }
    // The query sends, the responder answers, the query takes the answer.
    void Exchange() {
        // The first round carries the ping over and has the reply made, the second sends the
        // reply, and the rest leave the query time to take it. The clock stands still throughout,
        // so an exchange adds nothing to the ping time.
        for (int i = 0; i < 3; ++i) {
            mQuery.Update();
            mResponder.Update();
        }
        mQuery.Update();
    }

    // The order of these members matters. The clock and the log come first so that both ends are
    // built under them, and what the callbacks write to is declared before the end that calls
    // them, so it is built earlier and destroyed later.
    TsFakeTimeSource mClock{1000000000ull};
    TsLogCapture mLog;
    int mPingsAnswered = 0;
    KvServerQueryResponder mResponder;
    std::vector<std::string> mHosts;
    std::vector<KvGameInfoPtr> mInfos;
    KvServerQuery mQuery;
};

TEST_F(ServerQueryLoopTest, APingIsAnsweredWithTheServersRecordAndItsRoundTrip) {
    ASSERT_TRUE(mResponder.IsOpen());
    ASSERT_TRUE(mQuery.IsOpen());
    ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
    mQuery.Update();
    mResponder.Update();
    ASSERT_EQ(mPingsAnswered, 1);
    // This update sends the reply that the previous one made. It comes before the clock moves, so
    // the 35 ms pass while the reply waits at the query's socket.
    mResponder.Update();
    mClock.AdvanceMs(35);
    mQuery.Update();
    ASSERT_EQ(mHosts.size(), 1u) << mLog.Text();
    EXPECT_EQ(mHosts[0], "127.0.0.1");
    ASSERT_NE(mInfos[0], nullptr);
    EXPECT_EQ(TsText(mInfos[0]->mGameName), "Hill game");
    EXPECT_EQ(mInfos[0]->mPingTime, 35u) << "measured on the client's clock";
    EXPECT_EQ(TsText(mInfos[0]->mVersion), "001.02a");
    EXPECT_EQ(TsText(mInfos[0]->mRequiredVersion), "001.00c");
    EXPECT_EQ(mQuery.GetPendingCount(), 0u);
}

TEST_F(ServerQueryLoopTest, RepliesThatAnswerNoPingAreIgnored) {
    PlatUdpSocket stranger;
    ASSERT_TRUE(stranger.Open(PlatInetAddress{kPlatLoopbackHost, 0}));
    const PlatInetAddress query = Socket(mQuery.GetLocalAddress());
    // The clock does not move until the end of this test, so the ping sent below carries this same
    // time. The stranger's reply then echoes the right time from the right host, and only its port
    // gives it away.
    const uint32_t now = PlatGetMilliseconds();

    // Nothing was pinged yet.
    const Bytes reply = QuerySigned(QueryWritten(*QueryTestReply(now)));
    ASSERT_TRUE(stranger.SendTo(query, reply.data(), reply.size()));
    mQuery.Update();
    EXPECT_TRUE(mHosts.empty());
    EXPECT_TRUE(mLog.Contains("answers no ping sent, ignored"));

    // A ping went to the responder; a stranger echoing its time is still no answer.
    ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
    ASSERT_TRUE(stranger.SendTo(query, reply.data(), reply.size()));
    mQuery.Update();
    EXPECT_TRUE(mHosts.empty());

    // The responder's answer counts, once.
    Exchange();
    EXPECT_EQ(mHosts.size(), 1u);
    const Bytes again = QuerySigned(QueryWritten(*QueryTestReply(now)));
    ASSERT_TRUE(stranger.SendTo(query, again.data(), again.size()));
    mQuery.Update();
    EXPECT_EQ(mHosts.size(), 1u);

    ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
    // The ping must leave before the clock moves. The responder then answers it with the right
    // address and time, and only its age of 10001 ms, one past the lifetime, rules the reply out.
    mQuery.Update();
    mClock.AdvanceMs(KvServerQuery::kPingLifetimeMs + 1);
    Exchange();
    EXPECT_EQ(mHosts.size(), 1u) << "a reply after the ping's lifetime answers nothing";
}

TEST_F(ServerQueryLoopTest, PendingPingsAreCappedAndUnresolvableHostsSendNothing) {
    // Sends 74 pings 1 ms apart without updating the responder. No reply comes and none of the
    // pings grows old enough to expire, so the count of 64 is the work of the cap alone.
    for (size_t i = 0; i < KvServerQuery::kMaxPendingPings + 10; ++i) {
        ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
        mQuery.Update();
        mClock.AdvanceMs(1);
    }
    EXPECT_EQ(mQuery.GetPendingCount(), KvServerQuery::kMaxPendingPings);
    EXPECT_FALSE(mQuery.SendPing(KvAddress(KvAddress::kUdp, "", 2348)));
}

// Junk of every kind a careless or hostile peer sends, to the responder and to the query.
struct QueryJunk {
    const char* mKind;
    Bytes mToResponder;
    Bytes mToQuery;
};

// Each entry fails at a different point. The truncated payloads are cut before they are framed, so
// the frame is whole and the packet in it is short. The wrong types are well-formed packets sent
// to the end that should not take them: a reply to the responder and a ping to the query.
std::vector<QueryJunk> QueryTestJunk() {
    const Bytes ping = QueryWritten(KvPingPacket(1));
    const Bytes reply = QueryWritten(*QueryTestReply(3));
    Bytes wrongFrame = QuerySigned(ping);
    wrongFrame[4] = 0x4F;
    return {
        {"empty", {}, {}},
        {"unsigned", Bytes(65, 0xAB), Bytes(65, 0xAB)},
        {"oversized", Bytes(1500, 0xCD), QuerySigned(Bytes(3000, 0xEE))},
        {"truncated", QuerySigned(Bytes(ping.begin(), ping.begin() + 3)),
         QuerySigned(Bytes(reply.begin(), reply.begin() + static_cast<long>(reply.size() / 2)))},
        {"wrong type", QuerySigned(reply), QuerySigned(ping)},
        {"broken frame", wrongFrame, wrongFrame},
    };
}

TEST_F(ServerQueryLoopTest, AmongJunkOfEveryKindEveryPingIsAnsweredAndBothKeepServing) {
    PlatUdpSocket stranger;
    ASSERT_TRUE(stranger.Open(PlatInetAddress{kPlatLoopbackHost, 0}));
    const std::vector<QueryJunk> junk = QueryTestJunk();
    const PlatInetAddress responder = Socket(mResponder.GetLocalAddress());
    const PlatInetAddress query = Socket(mQuery.GetLocalAddress());
    // A few of each kind around every ping, fewer than a port reads in one update.
    constexpr int kRounds = 400;
    constexpr int kEachPerRound = 4;
    for (int round = 0; round < kRounds; ++round) {
        // Half of the junk goes out before the ping and half after it, 12 datagrams each, so the
        // ping has to be found in the middle of the queue.
        for (int half = 0; half < 2; ++half) {
            for (const QueryJunk& j : junk) {
                for (int i = 0; i < kEachPerRound / 2; ++i) {
                    ASSERT_TRUE(stranger.SendTo(responder, j.mToResponder.data(), j.mToResponder.size()));
                    ASSERT_TRUE(stranger.SendTo(query, j.mToQuery.data(), j.mToQuery.size()));
                }
            }
            if (half == 0) {
                ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
            }
        }
        Exchange();
        ASSERT_EQ(mHosts.size(), static_cast<size_t>(round + 1)) << "round " << round << mLog.Text();
        // Four pings a second, within what one sender may have answered.
        mClock.AdvanceMs(250);
    }
    // The stranger shares its host with the query, and replies are rationed by host. An exact
    // count shows that no junk was taken for a ping, which would also have used up the query's
    // allowance.
    EXPECT_EQ(mPingsAnswered, kRounds);
    EXPECT_EQ(mQuery.GetPendingCount(), 0u);
    EXPECT_TRUE(mResponder.IsOpen());
    EXPECT_TRUE(mQuery.IsOpen());
    // Thousands of junk datagrams on each side leave a handful of lines.
    EXPECT_LT(mLog.Messages().size(), 60u) << mLog.Text();
}

TEST_F(ServerQueryLoopTest, RepliesToOneSenderAreLimitedPerSecondAndKeepTheirBytes) {
    // Any address of 127/8 is the loopback, so two senders can be told apart by host.
    PlatUdpSocket first;
    PlatUdpSocket second;
    ASSERT_TRUE(first.Open(PlatInetAddress{kPlatLoopbackHost, 0}));
    ASSERT_TRUE(second.Open(PlatInetAddress{kPlatLoopbackHost + 1, 0}));
    const PlatInetAddress responder = Socket(mResponder.GetLocalAddress());
    // Returns how many replies came back to `from`. Two updates follow each ping, one to read it
    // and one to send the reply. Each run uses its own time, so a reply left over from an earlier
    // run would fail the comparison of bytes.
    const auto pingAndCount = [&](PlatUdpSocket& from, int pings, uint32_t time) {
        const Bytes ping = QuerySigned(QueryWritten(KvPingPacket(time)));
        int replies = 0;
        Bytes buffer(kKvQueryBufferBytes);
        // One ping per update: a port holds one reply at a time.
        for (int i = 0; i < pings; ++i) {
            EXPECT_TRUE(from.SendTo(responder, ping.data(), ping.size()));
            mResponder.Update();
            mResponder.Update();
            PlatInetAddress sender;
            for (;;) {
                const PlatUdpReceive got = from.ReceiveFrom(buffer.data(), buffer.size(), sender, 0);
                if (got.mKind == PlatUdpReceive::Kind::Nothing) {
                    break;
                }
                EXPECT_EQ(got.mKind, PlatUdpReceive::Kind::Datagram);
                EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(got.mSize)),
                          QuerySigned(QueryWritten(*QueryTestReply(time))))
                    << "the reply is what the maker wrote";
                ++replies;
            }
        }
        return replies;
    };
    const int limit = static_cast<int>(KvServerQueryResponder::kMaxRepliesPerSenderPerSecond);
    // The clock stands still during a run, so all 40 pings fall into one second. The five replies
    // include the first, given while the sender was still new.
    EXPECT_EQ(pingAndCount(first, 40, 11), limit);
    EXPECT_EQ(pingAndCount(second, 2, 12), 2) << "another sender is not held back";
    // The sender's second starts with its first reply: at 999 ms it is still running and its five
    // replies are spent, and 1 ms later a new one begins with a full allowance.
    mClock.AdvanceMs(999);
    EXPECT_EQ(pingAndCount(first, 3, 13), 0) << "the second is not over";
    mClock.AdvanceMs(1);
    EXPECT_EQ(pingAndCount(first, 40, 14), limit);
    EXPECT_TRUE(mLog.Contains(
        "KvServerQueryResponder: more than 5 pings a second from 127.0.0.1, the rest not answered"));
}

// A client's query port under bad replies of every kind from a few peers: each peer's kind is
// written a few times, then summed up once a minute.
TEST_F(ServerQueryLoopTest, TwentyThousandBadRepliesWriteAFewLinesPerPeerAndKind) {
    const Bytes good = QueryWritten(*QueryTestReply(5));
    Bytes longBlob = good;
    longBlob[14] = 0xFF;
    longBlob[15] = 0x7F;
    Bytes otherClass = good;
    otherClass[16] = 46;
    Bytes cut(good.begin(), good.end() - 3);
    cut[14] = static_cast<uint8_t>(cut.size() - 16);
    cut[15] = static_cast<uint8_t>((cut.size() - 16) >> 8);
    // Three kinds are refused while the packet is read. The last is a sound reply that fails
    // later, in the query, because no ping was sent.
    const Bytes kinds[] = {QuerySigned(longBlob), QuerySigned(otherClass), QuerySigned(cut),
                           QuerySigned(good)};
    constexpr size_t kPeers = 4;
    constexpr int kDatagrams = 20000;
    std::vector<std::unique_ptr<PlatUdpSocket>> peers;
    for (size_t i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<PlatUdpSocket>());
        ASSERT_TRUE(peers.back()->Open(PlatInetAddress{kPlatLoopbackHost, 0}));
    }
    const PlatInetAddress query = Socket(mQuery.GetLocalAddress());
    int sent = 0;
    while (sent < kDatagrams) {
        // Fewer than a port reads in one update, and fewer than its buffer holds.
        for (int batch = 0; batch < 4; ++batch, ++sent) {
            // The kind changes with each datagram and the peer after every four: number 22 is kind
            // 2 from peer 1. Sixteen datagrams cover all pairs, so 20000 give each pair 1250.
            const Bytes& bytes = kinds[static_cast<size_t>(sent) % std::size(kinds)];
            PlatUdpSocket& peer = *peers[(static_cast<size_t>(sent) / std::size(kinds)) % kPeers];
            ASSERT_TRUE(peer.SendTo(query, bytes.data(), bytes.size()));
        }
        mQuery.Update();
        mClock.AdvanceMs(1);
    }
    // Despite its name this is the total over all 16 pairs of peer and kind, each allowed its
    // burst of lines. The loop moves the clock by only 5 seconds, so no summary is due yet. The
    // peers share a host, so the limiter has to tell them apart by port.
    const size_t perKind = KvLogLimiter::kBurst * kPeers * std::size(kinds);
    EXPECT_EQ(mLog.Messages().size(), perKind) << mLog.Text();
    mClock.AdvanceMs(KvLogLimiter::kSummaryPeriodMs);
    mQuery.Update();
    EXPECT_EQ(mLog.Messages().size(), perKind + kPeers * std::size(kinds)) << "one summary per peer and kind";
    EXPECT_TRUE(mLog.Contains(" more lines of \"answers no ping\" from 127.0.0.1:"));
    EXPECT_TRUE(mHosts.empty());
    EXPECT_TRUE(mQuery.IsOpen()) << "a datagram port serves every sender, whatever one of them sends";
}

} // namespace
