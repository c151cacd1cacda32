/*
 * Runs one change of each of two kinds on the same vehicle and checks that both finish at once
 * while only kind 1 alters the speed.
 */
#include "ai/behaviors/vehicle_state_change_behavior.h"

#include <gtest/gtest.h>

#include "ai/vehicle/ai_vehicle.h"

namespace {

TEST(VehicleStateChangeTest, AVehiclesSpeedChangeSetsItsSpeedOnlyForKindOne) {
    AIGroundVehicle vehicle;
    for (const int32_t kind : {1, 2}) {
        // Reset for each kind, or the 6.5 set by kind 1 would still be there for kind 2.
        vehicle.mDesiredSpeed = AIVehicle::kDefaultDesiredSpeed;
        VehicleStateChangeBehavior change;
        change.mKind = kind;
        change.mValue = 6.5f;
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        change.UpdateVehicle(&vehicle, &done, &push);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(vehicle.mDesiredSpeed, kind == 1 ? 6.5f : AIVehicle::kDefaultDesiredSpeed) << kind;
    }
}

} // namespace
