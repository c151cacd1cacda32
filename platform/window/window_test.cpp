#include "platform/window/window.h"

#include <csignal>
#include <vector>

#include <gtest/gtest.h>

#include "platform/signals/quit_signals.h"

namespace {

class PlatEventQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatClearEvents();
        PlatTakeQuitSignal();
    }
    void TearDown() override { PlatClearEvents(); }

    static std::vector<PlatEvent> TakeAll() {
        std::vector<PlatEvent> taken;
        PlatEvent event;
        while (PlatPollEvent(&event)) {
            taken.push_back(event);
        }
        return taken;
    }
};

TEST_F(PlatEventQueueTest, EventsComeOutInTheOrderTheyHappenedWithTheirValues) {
    PlatPushEvent({PlatEventKind::FocusGained, false, 0});
    PlatPushEvent({PlatEventKind::Char, false, 'a'});
    PlatPushEvent({PlatEventKind::AppActive, true, 0});
    PlatPushEvent({PlatEventKind::Quit, false, 0});
    EXPECT_EQ(PlatPendingEventCount(), 4);

    std::vector<PlatEvent> taken = TakeAll();
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].mKind, PlatEventKind::FocusGained);
    EXPECT_EQ(taken[1].mKind, PlatEventKind::Char);
    EXPECT_EQ(taken[1].mCharacter, uint32_t('a'));
    EXPECT_EQ(taken[2].mKind, PlatEventKind::AppActive);
    EXPECT_TRUE(taken[2].mActive);
    EXPECT_EQ(taken[3].mKind, PlatEventKind::Quit);
    EXPECT_EQ(PlatPendingEventCount(), 0);
    EXPECT_FALSE(PlatPollEvent(nullptr));
}

TEST_F(PlatEventQueueTest, TerminationSignalBecomesOneQuitAfterWhatCameBefore) {
    ASSERT_TRUE(PlatInstallQuitSignals());
    EXPECT_FALSE(PlatPollEvent(nullptr));
    for (int signal : {SIGTERM, SIGINT}) {
        PlatPushEvent({PlatEventKind::FocusLost, false, 0});
        ASSERT_EQ(raise(signal), 0);
        std::vector<PlatEvent> taken = TakeAll();
        ASSERT_EQ(taken.size(), 2u) << "one request, one quit";
        EXPECT_EQ(taken[0].mKind, PlatEventKind::FocusLost);
        EXPECT_EQ(taken[1].mKind, PlatEventKind::Quit);
    }
    PlatRemoveQuitSignals();
}

TEST_F(PlatEventQueueTest, AnOpenWindowReportsThroughItsSourceAtEveryPoll) {
    static int sPolls = 0;
    sPolls = 0;
    PlatSetEventSource([] {
        if (++sPolls == 1) {
            PlatPushEvent({PlatEventKind::Resized, false, 0, 800, 600});
            PlatPushEvent({PlatEventKind::Exposed, false, 0});
        }
    });
    std::vector<PlatEvent> taken = TakeAll();
    PlatSetEventSource(nullptr);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].mKind, PlatEventKind::Resized);
    EXPECT_EQ(taken[0].mWidth, 800);
    EXPECT_EQ(taken[0].mHeight, 600);
    EXPECT_EQ(taken[1].mKind, PlatEventKind::Exposed);
    EXPECT_EQ(sPolls, 3) << "asked at each of the three polls";
    EXPECT_FALSE(PlatPollEvent(nullptr));
    EXPECT_EQ(sPolls, 3) << "and no more once the window is gone";
}

} // namespace
