#include "ai/behaviors/team_restart_plan_behavior.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/vehicle_restart_plan_behavior.h"
#include "ai/team/ai_company.h"
#include "ai/vehicle/ai_vehicle.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

// Rebuilds a plan as the script's builders do: the unit's stack emptied, then a step appended.
class AIRebuildingScriptMgr final : public OruDefaultScriptMgr {
public:
    void RestartFireTeamPlan(AIFireTeam* team, int32_t planId) override {
        mCalls.push_back("team " + std::to_string(planId));
        team->GetBehaviors()->Clear();
        team->GetBehaviors()->PushBack(new DelayBehavior(1.0f));
    }
    void RestartVehiclePlan(AIVehicle* vehicle, int32_t planId) override {
        mCalls.push_back("vehicle " + std::to_string(planId));
        vehicle->GetBehaviors()->Clear();
        vehicle->GetBehaviors()->PushBack(new DelayBehavior(1.0f));
    }
    std::vector<std::string> mCalls;
};

class PlanRestartTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mPrevious = gIOruScriptMgr;
        gIOruScriptMgr = &mScript;
    }
    void TearDown() override {
        gIOruScriptMgr = mPrevious;
        AITeamTest::TearDown();
    }
    AIRebuildingScriptMgr mScript;
    IOruScriptMgr* mPrevious = nullptr;
};

// The rebuild empties the stack the restart step runs from: it waits until the unit's update
// has returned, so the step is never freed while it runs.
TEST_F(PlanRestartTest, ARestartStepRebuildsItsUnitsPlanOnceTheUnitsUpdateHasReturned) {
    AIVehicle* vehicle = mAI.AddVehicleAI(0, 0, KvString("truck"), 90);
    ASSERT_NE(vehicle, nullptr);
    mTeam->GetBehaviors()->PushBack(new TeamRestartPlanBehavior(60));
    vehicle->GetBehaviors()->PushBack(new VehicleRestartPlanBehavior(70));
    for (int frame = 0; frame < 2; ++frame) {
        mTeam->GetBehaviors()->UpdateFireTeam(mTeam);
        vehicle->GetBehaviors()->UpdateVehicle(vehicle);
    }
    EXPECT_TRUE(mScript.mCalls.empty()) << "nothing rebuilt inside an update";
    EXPECT_NE(dynamic_cast<TeamRestartPlanBehavior*>(mTeam->GetBehaviors()->GetTop()), nullptr);
    mAI.RunPlanRestarts();
    EXPECT_EQ(mScript.mCalls, (std::vector<std::string>{"team 60", "vehicle 70"})) << "each unit once";
    EXPECT_NE(dynamic_cast<DelayBehavior*>(mTeam->GetBehaviors()->GetTop()), nullptr);
    EXPECT_NE(dynamic_cast<DelayBehavior*>(vehicle->GetBehaviors()->GetTop()), nullptr);

    // A unit gone before the rebuild is left alone.
    mTeam->GetBehaviors()->PushFront(new TeamRestartPlanBehavior(60));
    mTeam->GetBehaviors()->UpdateFireTeam(mTeam);
    mAI.ResetMission();
    mScript.mCalls.clear();
    mAI.RunPlanRestarts();
    EXPECT_TRUE(mScript.mCalls.empty());
    mTeam = nullptr;
}

} // namespace
