/*
 * Pins the bytes of the ping and its reply, then drives a query and a responder against each other
 * over real loopback sockets. The plain tests call the read and write functions on byte vectors,
 * damaging one field at a time. The fixture's tests follow one path: the query sends a ping, the
 * responder's Update answers it with a record, and the query's Update matches the reply to a
 * pending ping and hands host and record to a callback. The two Updates must run in that order,
 * because each handles what already waits on its own socket. Time comes from a fake clock, so
 * round trips, ping lifetimes and rate limits are exact.
 */
#include "net/server_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

constexpr uint8_t kQueryTestGameId = 7;
constexpr KvVersion kQueryTestVersion{1, 2, 'a'};
constexpr KvVersion kQueryTestLowest{1, 0, 'c'};

// Builds a complete reply through the production writer, so the tests damage a well-formed
// datagram rather than a handmade one. Equal arguments must give equal bytes: the rate limit test
// calls this again to get the bytes it expects back.
std::vector<uint8_t> QueryTestReply(uint32_t time, const std::string& gameName = "Hill game",
                                    uint8_t gameId = kQueryTestGameId) {
    OruGameInfo info;
    info.mGameName = KvString(gameName.c_str());
    info.mNumPlayers = 1;
    info.mPlayerName[0] = KvString("Ann");
    return KvWriteGameInfoReply(gameId, kQueryTestVersion, kQueryTestLowest, time, info);
}

TEST(ServerQueryTest, PingAndReplyHeadsAreLaidOutByteForByte) {
    EXPECT_EQ(KvWritePing(0x11223344u), (std::vector<uint8_t>{0xF5, 0x03, 0x44, 0x33, 0x22, 0x11}));
    uint32_t time = 0;
    const std::vector<uint8_t> ping = KvWritePing(99);
    EXPECT_TRUE(KvReadPing(ping.data(), ping.size(), time));
    EXPECT_EQ(time, 99u);
    // One byte short, five instead of six, is already refused; the length is checked as well as
    // the type.
    EXPECT_FALSE(KvReadPing(ping.data(), ping.size() - 1, time));

    const std::vector<uint8_t> reply = QueryTestReply(0x0A0B0C0Du);
    const std::vector<uint8_t> head{0xF4, 0x03, kQueryTestGameId, 1, 2, 'a', 1, 0, 'c', 0, 0x0D, 0x0C,
                                    0x0B, 0x0A};
    // More than 18 bytes are needed before the reads below, which index up to byte 17.
    ASSERT_GT(reply.size(), head.size() + 4);
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 14), head);
    // The record's length stands low byte first at offset 14, and the record starts at 16. The
    // damaged replies in the other tests patch these same offsets.
    const size_t blob = reply[14] | (reply[15] << 8);
    EXPECT_EQ(blob, reply.size() - 16) << "the record fills the rest";
    EXPECT_EQ(reply[16], 161) << "an OruGameInfo";
    EXPECT_EQ(reply[17], 0);

    KvGameInfoReply read;
    ASSERT_TRUE(KvReadGameInfoReply(reply.data(), reply.size(), "peer", kQueryTestGameId, read));
    EXPECT_EQ(read.mTime, 0x0A0B0C0Du);
    ASSERT_NE(read.mInfo, nullptr);
    EXPECT_EQ(TsText(read.mInfo->mGameName), "Hill game");
    EXPECT_EQ(TsText(read.mInfo->mPlayerName[0]), "Ann");
    // Major and minor are padded to three and two digits, so {1, 2, 'a'} prints as "001.02a".
    EXPECT_EQ(TsText(kQueryTestVersion.ToString()), "001.02a");
}

TEST(ServerQueryTest, DamagedOrOversizedRepliesAreDroppedWithTheirPeer) {
    const std::vector<uint8_t> good = QueryTestReply(5);
    std::vector<uint8_t> longBlob = good;
    // 0xFF then 0x7F reads as 0x7FFF, the 32767 bytes that the log line is expected to name.
    longBlob[14] = 0xFF;
    longBlob[15] = 0x7F;
    std::vector<uint8_t> shortBlob = good;
    // The length field is left alone here, so it counts one byte less than what follows it.
    shortBlob.push_back(0);
    std::vector<uint8_t> otherClass = good;
    otherClass[16] = 46;
    std::vector<uint8_t> wrongType = good;
    wrongType[0] = 0xF5;
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    // The length is rewritten to suit the three missing bytes. Without that the length check would
    // drop the reply first, and the damaged record itself would not be reached.
    cut[14] = static_cast<uint8_t>(cut.size() - 16);
    cut[15] = static_cast<uint8_t>((cut.size() - 16) >> 8);
    // A blob past the cap, however many bytes follow it.
    KvBinaryWriter huge;
    huge.WriteBytes(good.data(), 14);
    // The length agrees with the bytes that follow, so the cap alone can be the reason for the
    // refusal.
    huge.WriteU16(16385);
    huge.WriteZeros(16385);

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    } cases[] = {
        {"a head cut short", std::vector<uint8_t>(good.begin(), good.begin() + 9),
         "is no server information"},
        {"another packet type", wrongType, "is no server information"},
        {"a blob longer than the datagram", longBlob, "carries a record of 32767 bytes"},
        {"bytes after the blob", shortBlob, "carries a record of"},
        {"a blob past the cap", huge.Take(), "carries a record of 16385 bytes"},
        {"a record of another class", otherClass, "carries class 46, not a game record"},
        {"a record cut short", cut, "carries a damaged game record"},
        {"a game name past the cap", QueryTestReply(5, std::string(300, 'x')),
         "carries a damaged game record"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps a line logged by an earlier case from satisfying a
        // later one.
        TsLogCapture log;
        KvGameInfoReply read;
        EXPECT_FALSE(
            KvReadGameInfoReply(c.bytes.data(), c.bytes.size(), "10.9.8.7:2348", kQueryTestGameId, read))
            << c.what;
        EXPECT_TRUE(log.Contains(std::string("KvServerQuery: reply from 10.9.8.7:2348 ") + c.logged))
            << c.what << log.Text();
        EXPECT_EQ(read.mInfo, nullptr) << c.what;
    }

    KvGameInfoReply foreign;
    const std::vector<uint8_t> other = QueryTestReply(5, "x", 9);
    // The reader returns true and leaves mInfo null for another game's id, 9 against 7. A true
    // result therefore does not promise a record, and a caller has to test mInfo as well.
    EXPECT_TRUE(KvReadGameInfoReply(other.data(), other.size(), "peer", kQueryTestGameId, foreign));
    EXPECT_EQ(foreign.mInfo, nullptr) << "another game's server comes without a record";
}

// A query and a responder on the loopback; every wait is bounded by the socket's poll.
class ServerQueryLoopTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose free ports, so parallel runs do not collide. The callbacks
    // capture this and write to members, which is why the counter and the two vectors are declared
    // before the object that calls them: they are built earlier and destroyed later.
    ServerQueryLoopTest()
        : mResponder(PlatInetAddress{kPlatLoopbackHost, 0},
                     [this](uint32_t time) {
                         ++mPingsAnswered;
                         return QueryTestReply(time);
                     }),
          mQuery(PlatInetAddress{kPlatLoopbackHost, 0}, kQueryTestGameId,
                 [this](const KvString& host, KvGameInfoPtr info) {
                     mHosts.push_back(TsText(host));
                     mInfos.push_back(std::move(info));
                 }) {}

    KvAddress ResponderAddress(const char* host = "127.0.0.1") const {
        // The port is read back from the open socket, since the one asked for was 0.
        return KvAddress(KvAddress::kUdp, host, mResponder.GetLocalAddress().mPort);
    }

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
    mResponder.Update(2000);
    ASSERT_EQ(mPingsAnswered, 1);
    // The clock moves between the responder's answer and the query's reading of it, so the whole
    // 35 ms must show up as the ping time.
    mClock.AdvanceMs(35);
    mQuery.Update(2000);
    ASSERT_EQ(mHosts.size(), 1u) << mLog.Text();
    EXPECT_EQ(mHosts[0], "127.0.0.1");
    ASSERT_NE(mInfos[0], nullptr);
    EXPECT_EQ(TsText(mInfos[0]->mGameName), "Hill game");
    EXPECT_EQ(mInfos[0]->mPingTime, 35u) << "measured on the client's clock";
    EXPECT_EQ(TsText(mInfos[0]->mVersion), "001.02a");
    EXPECT_EQ(TsText(mInfos[0]->mRequiredVersion), "001.00c");
    // An answered ping leaves the pending list, so a second copy of the reply would find nothing
    // to answer.
    EXPECT_EQ(mQuery.GetPendingCount(), 0u);
}

TEST_F(ServerQueryLoopTest, RepliesThatAnswerNoPingAreIgnored) {
    PlatUdpSocket stranger;
    ASSERT_TRUE(stranger.Open(PlatInetAddress{kPlatLoopbackHost, 0}));
    const PlatInetAddress query = mQuery.GetLocalAddress();
    // The clock stands still until the last part of this test, so the ping sent further down goes
    // out at this same time. The stranger's reply then matches it in everything but the sender.
    const uint32_t now = PlatGetMilliseconds();

    // Nothing was pinged yet.
    std::vector<uint8_t> reply = QueryTestReply(now);
    ASSERT_TRUE(stranger.SendTo(query, reply.data(), reply.size()));
    mQuery.Update(2000);
    EXPECT_TRUE(mHosts.empty());
    EXPECT_TRUE(mLog.Contains("answers no ping sent, ignored"));

    // A ping went to the responder; a stranger echoing its time is still no answer.
    ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
    // The responder has not been updated yet, so the stranger's datagram is the one thing waiting
    // at the query.
    ASSERT_TRUE(stranger.SendTo(query, reply.data(), reply.size()));
    mQuery.Update(2000);
    EXPECT_TRUE(mHosts.empty());

    // The responder's answer counts.
    mResponder.Update(2000);
    mQuery.Update(2000);
    EXPECT_EQ(mHosts.size(), 1u);

    ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
    // One millisecond past the lifetime. The responder still answers the ping, so it is the query
    // that turns the late reply away.
    mClock.AdvanceMs(KvServerQuery::kPingLifetimeMs + 1);
    mResponder.Update(2000);
    mQuery.Update(2000);
    EXPECT_EQ(mHosts.size(), 1u) << "a reply after the ping's lifetime answers nothing";
}

TEST_F(ServerQueryLoopTest, PendingPingsAreCappedAndUnresolvableHostsSendNothing) {
    for (size_t i = 0; i < KvServerQuery::kMaxPendingPings + 10; ++i) {
        // SendPing keeps succeeding once the list is full; the cap shows in the pending count, not
        // in the result.
        ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
        mClock.AdvanceMs(1);
    }
    EXPECT_EQ(mQuery.GetPendingCount(), KvServerQuery::kMaxPendingPings);
    EXPECT_FALSE(mQuery.SendPing(KvAddress(KvAddress::kUdp, "", 2348)));
}

// Junk of every kind a careless or hostile peer sends, to the responder and to the query.
struct QueryJunk {
    const char* mKind;
    std::vector<uint8_t> mToResponder;
    std::vector<uint8_t> mToQuery;
};

std::vector<QueryJunk> QueryTestJunk() {
    const std::vector<uint8_t> ping = KvWritePing(1);
    std::vector<uint8_t> wrongPing = ping;
    wrongPing[0] = 0xF4;
    const std::vector<uint8_t> reply = QueryTestReply(3);
    // A correct head followed by 0xEE bytes: the length field reads 0xEEEE, or 61166, while only
    // 2984 bytes follow it.
    std::vector<uint8_t> oversizedReply(reply.begin(), reply.begin() + 14);
    oversizedReply.resize(3000, 0xEE);
    return {
        {"empty", {}, {}},
        {"65 bytes", std::vector<uint8_t>(65, 0xAB), std::vector<uint8_t>(65, 0xAB)},
        {"oversized", std::vector<uint8_t>(1500, 0xCD), oversizedReply},
        {"truncated", std::vector<uint8_t>(ping.begin(), ping.begin() + 3),
         std::vector<uint8_t>(reply.begin(), reply.begin() + static_cast<long>(reply.size() / 2))},
        {"wrong type", wrongPing, ping},
    };
}

TEST_F(ServerQueryLoopTest, AmongJunkOfEveryKindEveryPingIsAnsweredAndNothingStaysQueued) {
    PlatUdpSocket stranger;
    ASSERT_TRUE(stranger.Open(PlatInetAddress{kPlatLoopbackHost, 0}));
    const std::vector<QueryJunk> junk = QueryTestJunk();
    // A few of each kind around every ping, few enough at once that the loopback drops none.
    constexpr int kRounds = 400;
    constexpr int kEachPerRound = 4;
    for (int round = 0; round < kRounds; ++round) {
        // Half of the junk goes out before the ping and half after it, so the ping has to be found
        // in the middle of the queue. With five kinds and four of each a round, that is ten
        // datagrams, the ping, then ten more.
        for (int half = 0; half < 2; ++half) {
            for (const QueryJunk& j : junk) {
                for (int i = 0; i < kEachPerRound / 2; ++i) {
                    ASSERT_TRUE(stranger.SendTo(mResponder.GetLocalAddress(), j.mToResponder.data(),
                                                j.mToResponder.size()));
                    ASSERT_TRUE(
                        stranger.SendTo(mQuery.GetLocalAddress(), j.mToQuery.data(), j.mToQuery.size()));
                }
            }
            if (half == 0) {
                ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
            }
        }
        const int32_t sent = static_cast<int32_t>(junk.size()) * kEachPerRound;
        // Update returns the number of datagrams it took, junk and empty ones included: 20 + 1
        // here. The responder goes first because its reply has to be the 21st datagram at the
        // query.
        ASSERT_EQ(mResponder.Update(2000), sent + 1) << "round " << round << ": the ping and all the junk";
        ASSERT_EQ(mQuery.Update(2000), sent + 1) << "round " << round << ": the reply and all the junk";
        // Four pings a second, within what one sender may have answered.
        mClock.AdvanceMs(250);
    }
    EXPECT_EQ(mPingsAnswered, kRounds);
    EXPECT_EQ(mHosts.size(), static_cast<size_t>(kRounds));
    EXPECT_EQ(mQuery.GetPendingCount(), 0u);
    // A zero wait that takes nothing shows that both queues were drained, not just that the pings
    // got through.
    EXPECT_EQ(mResponder.Update(0), 0);
    EXPECT_EQ(mQuery.Update(0), 0);
    // 8,000 junk datagrams on each side leave a handful of lines.
    EXPECT_LT(mLog.Messages().size(), 60u) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("KvServerQueryResponder: datagram of 1500 bytes from 127.0.0.1:"));
    EXPECT_TRUE(mLog.Contains("KvServerQueryResponder: datagram of 0 bytes from 127.0.0.1:"));
}

TEST_F(ServerQueryLoopTest, RepliesToOneSenderAreLimitedPerSecondAndKeepTheirBytes) {
    // Any address of 127/8 is the loopback, so two senders can be told apart by host.
    PlatUdpSocket first;
    PlatUdpSocket second;
    ASSERT_TRUE(first.Open(PlatInetAddress{kPlatLoopbackHost, 0}));
    ASSERT_TRUE(second.Open(PlatInetAddress{kPlatLoopbackHost + 1, 0}));
    // Sends a burst of pings, lets the responder work through them, then empties the sender's
    // socket without waiting and counts the replies. Each call uses another time, so a reply left
    // over from an earlier call would fail the byte comparison.
    const auto pingAndCount = [&](PlatUdpSocket& from, int pings, uint32_t time) {
        const std::vector<uint8_t> ping = KvWritePing(time);
        for (int i = 0; i < pings; ++i) {
            EXPECT_TRUE(from.SendTo(mResponder.GetLocalAddress(), ping.data(), ping.size()));
        }
        mResponder.Update(2000);
        int replies = 0;
        std::vector<uint8_t> buffer(1024);
        PlatInetAddress sender;
        for (;;) {
            const PlatUdpReceive got = from.ReceiveFrom(buffer.data(), buffer.size(), sender, 0);
            if (got.mKind == PlatUdpReceive::Kind::Nothing) {
                break;
            }
            EXPECT_EQ(got.mKind, PlatUdpReceive::Kind::Datagram);
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(got.mSize)),
                      QueryTestReply(time))
                << "the reply is what the maker wrote";
            ++replies;
        }
        return replies;
    };
    const int limit = static_cast<int>(KvServerQueryResponder::kMaxRepliesPerSenderPerSecond);
    EXPECT_EQ(pingAndCount(first, 40, 11), limit);
    EXPECT_EQ(pingAndCount(second, 2, 12), 2) << "another sender is not held back";
    // The limit is checked on both sides of the second: nothing at 999 ms, the full five again at
    // 1000 ms. The three pings refused in between do not prolong the wait.
    mClock.AdvanceMs(999);
    EXPECT_EQ(pingAndCount(first, 3, 13), 0) << "the second is not over";
    mClock.AdvanceMs(1);
    EXPECT_EQ(pingAndCount(first, 40, 14), limit);
    EXPECT_TRUE(mLog.Contains(
        "KvServerQueryResponder: more than 5 pings a second from 127.0.0.1, the rest not answered"));
}

// The flood of the issue: a client's query port under bad replies of every kind from a few
// peers. Each peer's kind is written a few times, then summed up once a minute.
TEST_F(ServerQueryLoopTest, TwentyThousandBadDatagramsWriteAFewLinesPerPeerAndKind) {
    const std::vector<uint8_t> good = QueryTestReply(5);
    std::vector<uint8_t> longBlob = good;
    longBlob[14] = 0xFF;
    longBlob[15] = 0x7F;
    std::vector<uint8_t> otherClass = good;
    otherClass[16] = 46;
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    cut[14] = static_cast<uint8_t>(cut.size() - 16);
    cut[15] = static_cast<uint8_t>((cut.size() - 16) >> 8);
    // The last kind is a sound reply. This test sends no pings, so it is refused for answering
    // none and makes a fifth kind of log line.
    const std::vector<uint8_t> kinds[] = {{}, longBlob, otherClass, cut, good};
    constexpr size_t kPeers = 4;
    constexpr int kDatagrams = 20000;
    std::vector<std::unique_ptr<PlatUdpSocket>> peers;
    for (size_t i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<PlatUdpSocket>());
        ASSERT_TRUE(peers.back()->Open(PlatInetAddress{kPlatLoopbackHost, 0}));
    }
    int sent = 0;
    while (sent < kDatagrams) {
        for (int batch = 0; batch < 100; ++batch, ++sent) {
            // The kind changes with every datagram and the peer after every five, so all 20 pairs
            // come round once in 20 datagrams. Number 7, for example, is kind 2 from peer 1. Each
            // pair ends up with 1000 datagrams.
            const std::vector<uint8_t>& bytes = kinds[static_cast<size_t>(sent) % std::size(kinds)];
            PlatUdpSocket& peer = *peers[(static_cast<size_t>(sent) / std::size(kinds)) % kPeers];
            ASSERT_TRUE(peer.SendTo(mQuery.GetLocalAddress(), bytes.data(), bytes.size()));
        }
        // Batches of 100 keep the socket's queue short. The 200 batches move the clock by 200 ms
        // in all, well inside the summary period, so no summary mixes with the lines counted
        // below.
        ASSERT_EQ(mQuery.Update(2000), 100);
        mClock.AdvanceMs(1);
    }
    // The peers share one host and differ by port, so this count holds only if the log limit is
    // kept per address and port. The reply limit is kept per host.
    const size_t perKind = KvLogLimiter::kBurst * kPeers * std::size(kinds);
    EXPECT_EQ(mLog.Messages().size(), perKind) << mLog.Text();
    mClock.AdvanceMs(KvLogLimiter::kSummaryPeriodMs);
    // The summaries are written although no datagram arrives: calling Update after the period is
    // enough.
    mQuery.Update(0);
    EXPECT_EQ(mLog.Messages().size(), perKind + kPeers * std::size(kinds)) << "one summary per peer and kind";
    EXPECT_TRUE(mLog.Contains(" more lines of \"answers no ping\" from 127.0.0.1:"));
    EXPECT_TRUE(mHosts.empty());
}

} // namespace
