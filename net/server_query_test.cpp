#include "net/server_query.h"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(KvReadPing(ping.data(), ping.size() - 1, time));

    const std::vector<uint8_t> reply = QueryTestReply(0x0A0B0C0Du);
    const std::vector<uint8_t> head{0xF4, 0x03, kQueryTestGameId, 1, 2, 'a', 1, 0, 'c', 0, 0x0D, 0x0C,
                                    0x0B, 0x0A};
    ASSERT_GT(reply.size(), head.size() + 4);
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 14), head);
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
    EXPECT_EQ(TsText(kQueryTestVersion.ToString()), "001.02a");
}

TEST(ServerQueryTest, DamagedOrOversizedRepliesAreDroppedWithTheirPeer) {
    const std::vector<uint8_t> good = QueryTestReply(5);
    std::vector<uint8_t> longBlob = good;
    longBlob[14] = 0xFF;
    longBlob[15] = 0x7F;
    std::vector<uint8_t> shortBlob = good;
    shortBlob.push_back(0);
    std::vector<uint8_t> otherClass = good;
    otherClass[16] = 46;
    std::vector<uint8_t> wrongType = good;
    wrongType[0] = 0xF5;
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    cut[14] = static_cast<uint8_t>(cut.size() - 16);
    cut[15] = static_cast<uint8_t>((cut.size() - 16) >> 8);
    // A blob past the cap, however many bytes follow it.
    KvBinaryWriter huge;
    huge.WriteBytes(good.data(), 14);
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
    EXPECT_TRUE(KvReadGameInfoReply(other.data(), other.size(), "peer", kQueryTestGameId, foreign));
    EXPECT_EQ(foreign.mInfo, nullptr) << "another game's server comes without a record";
}

// A query and a responder on the loopback; every wait is bounded by the socket's poll.
class ServerQueryLoopTest : public ::testing::Test {
protected:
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
        return KvAddress{KvAddress::Kind::Udp, KvString(host), mResponder.GetLocalAddress().mPort};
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
    mClock.AdvanceMs(35);
    mQuery.Update(2000);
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
    const PlatInetAddress query = mQuery.GetLocalAddress();
    const uint32_t now = PlatGetMilliseconds();

    // Nothing was pinged yet.
    std::vector<uint8_t> reply = QueryTestReply(now);
    ASSERT_TRUE(stranger.SendTo(query, reply.data(), reply.size()));
    mQuery.Update(2000);
    EXPECT_TRUE(mHosts.empty());
    EXPECT_TRUE(mLog.Contains("answers no ping sent, ignored"));

    // A ping went to the responder; a stranger echoing its time is still no answer.
    ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
    ASSERT_TRUE(stranger.SendTo(query, reply.data(), reply.size()));
    mQuery.Update(2000);
    EXPECT_TRUE(mHosts.empty());

    // The responder's answer counts.
    mResponder.Update(2000);
    mQuery.Update(2000);
    EXPECT_EQ(mHosts.size(), 1u);

    ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
    mClock.AdvanceMs(KvServerQuery::kPingLifetimeMs + 1);
    mResponder.Update(2000);
    mQuery.Update(2000);
    EXPECT_EQ(mHosts.size(), 1u) << "a reply after the ping's lifetime answers nothing";
}

TEST_F(ServerQueryLoopTest, PendingPingsAreCappedAndUnresolvableHostsSendNothing) {
    for (size_t i = 0; i < KvServerQuery::kMaxPendingPings + 10; ++i) {
        ASSERT_TRUE(mQuery.SendPing(ResponderAddress()));
        mClock.AdvanceMs(1);
    }
    EXPECT_EQ(mQuery.GetPendingCount(), KvServerQuery::kMaxPendingPings);
    EXPECT_FALSE(mQuery.SendPing(KvAddress{KvAddress::Kind::Udp, KvString(""), 2348}));
}

} // namespace
