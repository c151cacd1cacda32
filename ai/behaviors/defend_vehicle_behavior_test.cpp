/*
 * Checks the vehicle defence at two levels. Deploy and single updates are called directly for the
 * odds of suppression, the missing escort and the saved bytes, while the halting and release of
 * the vehicle are driven through a team engagement with an escort beneath it.
 */
#include "ai/behaviors/defend_vehicle_behavior.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/behaviors/team_engagement_behavior.h"
#include "ai/vehicle/ai_vehicle.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/vehicles/sim_vehicle.h"
#include "testsupport/ai/ai_armed_test_fixture.h"
#include "testsupport/ai/defence_test_fixture.h"
#include "world/rooms/sim_portal.h"
#include "world/sound/room_graph.h"

namespace {

class DefendVehicleTest : public AIDefenceTest {};

TEST_F(DefendVehicleTest, EachSuppressorHalvesTheNextOnesChance) {
    mPointMan->mPosition = KvVector3(4.0f, 4.0f, 0.0f);
    mPointMan->AttachToHuman();
    StandIn(mYard);
    mPointMan->mPosition = KvVector3(4.0f, 4.0f, 0.0f);
    AISoldier* second = Soldier(KvVector3(4.0f, 6.0f, 0.0f));
    const KvVector3 at(8.0f, 5.0f, 0.0f);
    Enemy(mYard, at);
    // Both soldiers must be able to throw; otherwise the measured shares would reflect geometry
    // and not the random draw alone.
    ASSERT_TRUE(AICanThrowToward(mPointMan, at, 3.14159265f / 6.0f));
    ASSERT_TRUE(AICanThrowToward(second, at, 3.14159265f / 6.0f));
    DefendVehicleBehavior vehicleDefence;
    // Deploy is run directly, without update or escort, as the odds do not depend on the vehicle.
    const SuppressShares vehicleShares =
        MeasureSuppression(mPointMan, second, [&] { vehicleDefence.Deploy(mTeam); });
    EXPECT_NEAR(vehicleShares.first, 0.5, 0.03);
    // Once the first soldier suppresses, the second draws against 0.5 * 0.5 = 0.25; if the first
    // does not, the chance is still 0.5.
    EXPECT_NEAR(vehicleShares.secondAfterOne, 0.25, 0.03);
    EXPECT_NEAR(vehicleShares.secondAfterNone, 0.5, 0.04);
}

TEST_F(DefendVehicleTest, WithoutAnEscortUnderTheEngagementItEnds) {
    ZoneUnderEngagement();
    // A plan change took the zone from under the engagement, and no escort was there.
    mTeam->GetBehaviors()->RemoveAt(1);
    DefendVehicleBehavior vehicle;
    EXPECT_EQ(Update(vehicle), 1) << "nothing to defend";
}

TEST_F(DefendVehicleTest, TheEscortedVehicleHoldsWhileTheTeamDefendsItAndDrivesOnWhenTheEngagementEnds) {
    SimVehicle truck;
    truck.SetId(70);
    truck.mCompanyIndex = 0;
    mObjects.Add(70, &truck);
    AIVehicle* driver = mAI.AddVehicleAI(0, 0, KvString("Truck"), 70);
    ASSERT_NE(driver, nullptr);
    // The defence reaches the driver through this lookup, so it is confirmed before the cases rely
    // on it.
    ASSERT_EQ(OruAIMgr::GetVehicleAI(&truck), driver);
    const struct {
        const char* how;
        bool pointManLost;
    } cases[] = {{"the quiet after the last threat", false}, {"the point man lost", true}};
    for (const auto& c : cases) {
        // The cases share team and driver, so stack, threats, leader and halt are put back before
        // each one.
        mTeam->GetBehaviors()->Clear();
        mTeam->mThreats.clear();
        mTeam->mLeader = mPointMan;
        driver->Resume();
        auto* escort = new EscortVehicleBehavior();
        escort->mVehicleName = KvString("Truck");
        escort->mVehicleId = 70;
        mTeam->GetBehaviors()->PushFront(escort);
        auto* engagement = new TeamEngagementBehavior();
        // Pushed after the escort, so the engagement is at the front and the escort lands in slot
        // 1, where the defence expects it.
        mTeam->GetBehaviors()->PushFront(engagement);
        Enemy(mYard, KvVector3(8.0f, 8.0f, 0.0f));
        EXPECT_EQ(Update(*engagement), 0) << c.how;
        ASSERT_TRUE(engagement->IsDefendingVehicle()) << c.how;
        // The first update of the engagement only picks the defence; the halt comes with the
        // second.
        EXPECT_EQ(driver->mHalted, 0) << c.how << ": not before the defence runs";
        EXPECT_EQ(Update(*engagement), 0) << c.how;
        EXPECT_EQ(driver->mHalted, 1) << c.how;
        EXPECT_EQ(Update(*engagement), 0) << c.how;
        EXPECT_EQ(driver->mHalted, 1) << c.how << ": held while the fight lasts";
        if (c.pointManLost) {
            // A lost point man ends the engagement at once, with the threat still on record, and
            // the vehicle must be released on this path too.
            mTeam->mLeader = nullptr;
        } else {
            mTeam->mThreats.clear();
            // The other way out: no threats left and the last contact 20.5 s ago.
            mTeam->mLastContactTime = Now() - 20.5f;
        }
        EXPECT_EQ(Update(*engagement), 1) << c.how;
        EXPECT_EQ(driver->mHalted, 0) << c.how;
    }
    // Done while the truck, a local of this test, still exists; the last case also left the team
    // without a leader.
    mTeam->GetBehaviors()->Clear();
    mTeam->mLeader = mPointMan;
}

TEST_F(DefendVehicleTest, TheStreamIsTheStartedFlagAndTheNextTime) {
    DefendVehicleBehavior vehicle;
    vehicle.mNextTime = 2.0f;
    vehicle.mVehicleId = 70;
    // Four base bytes, the flag as one byte and 2.0f make nine. The id 70 set above appears
    // nowhere, as it is not saved.
    EXPECT_EQ(Written(vehicle), (std::vector<uint8_t>{0, 0, 0, 0, 0x00, 0, 0, 0, 0x40}));
}

} // namespace
