#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "objects/scenery/sim_door.h"
#include "objects/scenery/sim_explosive.h"
#include "objects/vehicles/sim_vehicle.h"
#include "objects/weapons/sim_gun.h"

namespace {

// The simulation tells the object classes apart by their class ids and class tests alone.
TEST(SimObjectStandIns, EachClassAnswersItsIdAndOnlyItsOwnClassTest) {
    const struct {
        std::unique_ptr<OruSimController> object;
        uint16_t classId;
        const char* tests;
        bool blasts = false;
    } cases[] = {
        {std::make_unique<SimGun>(), 83, "gun"},
        // Blasts reach vehicles as they reach soldiers.
        {std::make_unique<SimVehicle>(), 67, "vehicle", true},
        // The door is breakable scenery, which blasts reach.
        {std::make_unique<SimDoor>(), 76, "door", true},
        // A placed charge is breakable scenery too.
        {std::make_unique<SimExplosive>(), 85, "explosive", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.tests);
        const OruSimController& c = *row.object;
        std::string tests;
        tests += c.IsGun() ? "gun" : "";
        tests += c.IsVehicle() ? "vehicle" : "";
        tests += c.IsDoor() ? "door" : "";
        tests += c.IsExplosive() ? "explosive" : "";
        tests += c.IsHuman() ? "human" : "";
        EXPECT_EQ(tests, row.tests);
        EXPECT_EQ(c.GetClassId(), row.classId);
        EXPECT_FALSE(c.CanBeMannedBy(&c));
        EXPECT_FALSE(c.IsItemType1());
        EXPECT_EQ(c.AcceptsBlast(), row.blasts);
    }
}

} // namespace
