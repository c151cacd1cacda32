/*
 * Runs start-up through the engine interface with a succeeding and a failing handler step, and
 * checks code and state.
 */
#include "simulation/sim_data_mgr.h"

#include <gtest/gtest.h>

#include "testsupport/framework/recording_message_mgr.h"

namespace {

// A manager part whose own handler step fails with the given code.
class SimDataFailingWith final : public OruSimDataMgr {
public:
    explicit SimDataFailingWith(int32_t code) : mCode(code) {}
    // The framework's start-up passes this code on, so the test can choose the outcome.
    int32_t RegisterHandlers() override { return mCode; }
    int32_t mCode;
};

TEST(OruSimDataMgrTest, TheBasesCodeReachesTheCallerAndTheManagerCountsAsInitialisedAnyway) {
    TsRecordingMessageMgr messages;
    for (int32_t code : {0, 5}) {
        SCOPED_TRACE(code);
        SimDataFailingWith manager(code);
        IOruSimDataMgr& engine = manager;
        EXPECT_EQ(engine.Initialize(), code);
        EXPECT_TRUE(manager.IsInitialized());
        // Compared as KvManager pointers, since the two bases may lie at different addresses.
        EXPECT_EQ(engine.AsManager(), static_cast<KvManager*>(&manager));
    }
}

} // namespace
