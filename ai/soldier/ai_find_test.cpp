// The AI finds the objects it reasons about by game object id.
#include <gtest/gtest.h>

#include "ai/soldier/ai_soldier.h"
#include "simulation/oru_sim_controller.h"
#include "testsupport/objects/sim_vehicle_test_fixture.h"

namespace {

class AIFindTest : public SimVehicleTest {};

// A vehicle carries the controller face twice (its own and its vehicle face's); a cross-cast
// would find neither, and the AI would never see a vehicle as a threat.
TEST_F(AIFindTest, AVehicleIsFoundAsAControllerButNotAsAHuman) {
    SimGroundVehicle& truck = Make("truck.vcl");
    mObjects.Add(truck.GetId(), &truck);
    IOruSimController* found = AIFindController(truck.GetId());
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->IsVehicle());
    EXPECT_EQ(found->GetOruSimController(), &truck);
    EXPECT_EQ(AIFindHuman(truck.GetId()), nullptr);
    EXPECT_EQ(AIFindController(truck.GetId() + 1), nullptr);
    EXPECT_EQ(AIFindController(-1), nullptr);
}

} // namespace
