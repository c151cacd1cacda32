#include "foundation/diagnostics/log_limiter.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

class LogLimiterTest : public ::testing::Test {
protected:
    void Send(const std::string& peer, const char* kind, int times) {
        for (int i = 0; i < times; ++i) {
            mLimiter.Log(peer, kind, "Owner: ", kind, " from ", peer);
        }
    }
    size_t Lines() const { return mLog.Messages().size(); }

    TsFakeTimeSource mClock{5000000000ull};
    TsLogCapture mLog;
    KvLogLimiter mLimiter{"Owner"};
};

TEST_F(LogLimiterTest, AFewLinesPerPeerAndKindThenOneSummaryAMinute) {
    Send("1.2.3.4:5", "bad", 1000);
    Send("1.2.3.4:5", "worse", 2);
    Send("6.7.8.9:5", "bad", 1);
    EXPECT_EQ(Lines(), KvLogLimiter::kBurst + 2 + 1);

    mClock.AdvanceMs(KvLogLimiter::kSummaryPeriodMs - 1);
    mLimiter.Update();
    EXPECT_EQ(Lines(), KvLogLimiter::kBurst + 3) << "no summary before the minute is out";
    mClock.AdvanceMs(1);
    mLimiter.Update();
    ASSERT_EQ(Lines(), KvLogLimiter::kBurst + 4) << mLog.Text();
    EXPECT_EQ(mLog.Messages().back(),
              "Owner: 997 more lines of \"bad\" from 1.2.3.4:5 were not written in the last minute\n");

    // A peer that keeps on sending stays limited: one summary a minute, no fresh lines.
    Send("1.2.3.4:5", "bad", 50);
    mClock.AdvanceMs(KvLogLimiter::kSummaryPeriodMs);
    Send("1.2.3.4:5", "bad", 1);
    EXPECT_EQ(Lines(), KvLogLimiter::kBurst + 5);
    EXPECT_TRUE(mLog.Contains("Owner: 50 more lines of \"bad\""));

    // The one left out is reported a minute on; a quiet minute after that forgets the peer, whose
    // next line is written again.
    mClock.AdvanceMs(KvLogLimiter::kSummaryPeriodMs);
    mLimiter.Update();
    EXPECT_TRUE(mLog.Contains("Owner: 1 more lines of \"bad\""));
    mClock.AdvanceMs(KvLogLimiter::kSummaryPeriodMs);
    mLimiter.Update();
    EXPECT_EQ(mLimiter.GetTrackedCount(), 0u);
    mLog.Clear();
    Send("1.2.3.4:5", "bad", 1);
    ASSERT_EQ(Lines(), 1u) << mLog.Text();
    EXPECT_EQ(mLog.Messages().back(), "Owner: bad from 1.2.3.4:5\n");
}

TEST_F(LogLimiterTest, ManyPeersShareOneEntryPastTheCap) {
    for (int port = 0; port < 1000; ++port) {
        Send("10.0.0.1:" + std::to_string(port), "bad", 4);
    }
    // The tracked peers' few lines each, and the few of the shared entry.
    EXPECT_EQ(Lines(), (KvLogLimiter::kMaxTracked + 1) * KvLogLimiter::kBurst);
    EXPECT_EQ(mLimiter.GetTrackedCount(), KvLogLimiter::kMaxTracked + 1);
    mClock.AdvanceMs(KvLogLimiter::kSummaryPeriodMs);
    mLimiter.Update();
    EXPECT_TRUE(mLog.Contains("more lines of \"bad\" from other peers were not written"));
    EXPECT_EQ(Lines(), (KvLogLimiter::kMaxTracked + 1) * (KvLogLimiter::kBurst + 1));
}

} // namespace
