#include "foundation/diagnostics/peer_log.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

class PeerLogTest : public ::testing::Test {
protected:
    void SetUp() override { KvResetPeerLines(); }
    void TearDown() override { KvResetPeerLines(); }
    void Cause(const std::string& peer, int lines) {
        const KvPeerLogScope scope(peer);
        for (int i = 0; i < lines; ++i) {
            KvLog("Handler: line ", i, " from ", peer);
        }
    }
    size_t Lines() const { return mLog.Messages().size(); }

    TsFakeTimeSource mClock{7000000000ull};
    TsLogCapture mLog;
};

TEST_F(PeerLogTest, APeerHasABurstThenALineASecondAndHearsWhatWasLeftOut) {
    Cause("10.0.0.1", 500);
    ASSERT_EQ(Lines(), KvPeerLogScope::kBurst);
    EXPECT_EQ(mLog.Messages().back(), "Handler: line 9 from 10.0.0.1\n");

    // A second later the count of what was refused comes just before the second's line.
    mClock.AdvanceMs(KvPeerLogScope::kRefillMs);
    Cause("10.0.0.1", 1);
    ASSERT_EQ(Lines(), KvPeerLogScope::kBurst + 2);
    EXPECT_EQ(mLog.Messages()[KvPeerLogScope::kBurst],
              "KvLog: 490 lines caused by 10.0.0.1 were not written\n");
    EXPECT_EQ(mLog.Messages().back(), "Handler: line 0 from 10.0.0.1\n");

    // Ten seconds of flood write a line and a count a second, whatever the flood.
    for (int second = 0; second < 10; ++second) {
        mClock.AdvanceMs(KvPeerLogScope::kRefillMs);
        Cause("10.0.0.1", 200);
    }
    EXPECT_EQ(Lines(), KvPeerLogScope::kBurst + 2 + 19);

    // Lines outside any scope and another peer's are not charged to it.
    KvLog("Game: a line of its own");
    Cause("10.0.0.2", 2);
    EXPECT_EQ(Lines(), KvPeerLogScope::kBurst + 24);

    // Once the flood stops, the count of the last refusals follows on the next update; a peer
    // quiet for long enough is forgotten, and its next lines are written again.
    mClock.AdvanceMs(KvPeerLogScope::kRefillMs);
    KvUpdatePeerLines();
    EXPECT_EQ(mLog.Messages().back(), "KvLog: 199 lines caused by 10.0.0.1 were not written\n");
    mClock.AdvanceMs(KvPeerLogScope::kBurst * KvPeerLogScope::kRefillMs);
    KvUpdatePeerLines();
    EXPECT_EQ(KvGetTrackedPeerCount(), 0u);
    mLog.Clear();
    Cause("10.0.0.1", 3);
    EXPECT_EQ(Lines(), 3u);
}

TEST_F(PeerLogTest, ManyPeersShareOneBudgetPastTheTrackedOnes) {
    for (int i = 0; i < 200; ++i) {
        Cause("10.1.0." + std::to_string(i), 50);
    }
    EXPECT_EQ(KvGetTrackedPeerCount(), KvPeerLogScope::kMaxTracked + 1);
    EXPECT_EQ(Lines(), (KvPeerLogScope::kMaxTracked + 1) * KvPeerLogScope::kBurst);
    // The first peer past the tracked ones spends the shared budget; those after it are silent.
    EXPECT_TRUE(mLog.Contains("from 10.1.0.16\n"));
    EXPECT_FALSE(mLog.Contains("from 10.1.0.17\n"));
}

TEST_F(PeerLogTest, AnInnerScopeChargesItsOwnPeer) {
    const KvPeerLogScope outer("10.2.0.1");
    for (int i = 0; i < static_cast<int>(KvPeerLogScope::kBurst); ++i) {
        KvLog("Server: outer ", i);
    }
    Cause("10.2.0.2", 1);
    KvLog("Server: refused, the outer peer spent its burst");
    EXPECT_EQ(Lines(), KvPeerLogScope::kBurst + 1);
    EXPECT_EQ(mLog.Messages().back(), "Handler: line 0 from 10.2.0.2\n");
}

TEST_F(PeerLogTest, TheGamesOwnAnswerToAPeerIsNeitherChargedNorRefused) {
    const KvPeerLogScope peer("10.3.0.1");
    const auto burst = static_cast<int>(KvPeerLogScope::kBurst);
    {
        const KvUnchargedLogScope own;
        for (int i = 0; i < 2 * burst; ++i) {
            KvLog("Game: back to the menus ", i);
        }
    }
    ASSERT_EQ(Lines(), 2 * KvPeerLogScope::kBurst);
    for (int i = 0; i < 2 * burst; ++i) {
        KvLog("Handler: line ", i, " from 10.3.0.1");
    }
    EXPECT_EQ(Lines(), 3 * KvPeerLogScope::kBurst) << "the peer kept its whole burst";
    {
        const KvUnchargedLogScope own;
        KvLog("Game: the connection ended");
    }
    EXPECT_EQ(mLog.Messages().back(), "Game: the connection ended\n") << "though the peer spent its burst";
    KvLog("Handler: refused again once the peer's scope is back");
    EXPECT_EQ(Lines(), 3 * KvPeerLogScope::kBurst + 1);
}

} // namespace
