/*
 * Checks the run state of KvRunnable by replaying lists of operations on fresh objects and
 * comparing the state word and the query methods. An expected word is the phase plus the flag
 * bits: running and paused is 32 + 1 = 33. A second test follows the previous state, which the
 * table does not cover.
 */
#include "framework/managers/runnable.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Update is pure in the base; an empty one makes the class usable and leaves the state to the
// operations alone.
class PlainRunnable final : public KvRunnable {
public:
    void Update() override {}
};

using RunnableOp = std::function<void(KvRunnable&)>;

const RunnableOp kStart = [](KvRunnable& r) { r.Start(); };
const RunnableOp kStop = [](KvRunnable& r) { r.Stop(); };
const RunnableOp kPause = [](KvRunnable& r) { r.Pause(); };
const RunnableOp kResume = [](KvRunnable& r) { r.Resume(); };
const RunnableOp kSetFlag1 = [](KvRunnable& r) { r.SetFlag1(); };
const RunnableOp kClearFlag1 = [](KvRunnable& r) { r.ClearFlag1(); };
const RunnableOp kTerminate = [](KvRunnable& r) { r.Terminate(); };

struct RunStateCase {
    std::string name;
    std::vector<RunnableOp> ops;
    uint16_t state;
    bool running;
    bool paused;
    bool terminated;
};

TEST(RunnableTest, RunStateFollowsTheOperations) {
    // Stop and Start replace the phase but keep the low four bits: from 33, Stop gives (33 & 15) |
    // 48 = 49, and Start then gives 33 again. Stop after Terminate gives 48, which no longer
    // counts as terminated.
    const std::vector<RunStateCase> cases = {
        {"idle", {}, 0, false, false, false},
        {"started", {kStart}, 32, true, false, false},
        {"paused while running stays running", {kStart, kPause}, 33, true, true, false},
        {"stopped keeps the paused bit", {kStart, kPause, kStop}, 49, false, true, false},
        {"restart after stop keeps the paused bit", {kStart, kPause, kStop, kStart}, 33, true, true, false},
        {"flag1 is its own bit", {kStart, kSetFlag1}, 34, true, false, false},
        {"flag1 cleared", {kStart, kSetFlag1, kClearFlag1}, 32, true, false, false},
        {"terminate clears both flags", {kStart, kPause, kSetFlag1, kTerminate}, 64, false, false, true},
        {"start after terminate does nothing", {kTerminate, kStart}, 64, false, false, true},
        {"pause after terminate does nothing", {kTerminate, kPause}, 64, false, false, true},
        {"flag1 after terminate does nothing", {kTerminate, kSetFlag1}, 64, false, false, true},
        {"stop after terminate makes it stopped", {kTerminate, kStop}, 48, false, false, false},
        {"resume after pause", {kStart, kPause, kResume}, 32, true, false, false},
    };
    for (const RunStateCase& c : cases) {
        // A new object for each case, so no state carries over.
        PlainRunnable runnable;
        for (const RunnableOp& op : c.ops) {
            op(runnable);
        }
        EXPECT_EQ(runnable.GetState(), c.state) << c.name;
        EXPECT_EQ(runnable.IsRunning(), c.running) << c.name;
        EXPECT_EQ(runnable.IsPaused(), c.paused) << c.name;
        EXPECT_EQ(runnable.IsTerminated(), c.terminated) << c.name;
    }
}

TEST(RunnableTest, PreviousStateIsTheStateBeforeTheLastChange) {
    PlainRunnable runnable;
    runnable.Start();
    runnable.Pause();
    EXPECT_EQ(runnable.GetPreviousState(), 32);
    runnable.Terminate();
    // Only one step back is kept: 33 has replaced the earlier 32.
    EXPECT_EQ(runnable.GetPreviousState(), 33);
    EXPECT_STREQ(runnable.GetClassName(), "KvRunnable");
}

} // namespace
