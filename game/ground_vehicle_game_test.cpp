#include <gtest/gtest.h>

#include "data/files/vehicle_file.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/sim_ground_vehicle.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/game/sample_mission_server.h"

namespace {

class GroundVehicleGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }

    SimGroundVehicle* FindVehicle() const {
        for (int32_t id = 0; id <= 256; ++id) {
            if (auto* vehicle = dynamic_cast<SimGroundVehicle*>(gKvGameObjectMgr->GetObject(id))) {
                return vehicle;
            }
        }
        return nullptr;
    }
};

// A multiplayer mission takes only the platoon of the sample company, so the test hands the
// company's vehicle entry (alpha_company.toe's "Cargo Truck") to the population itself.
TEST_F(GroundVehicleGameTest, ThePopulationMakesTheCargoTruckAGroundVehicleWithItsRecordAndWeapons) {
    LoadMission();
    SetupFileVehicleEntry entry;
    entry.mVaskId = 50;
    entry.mName = KvString("Cargo Truck");
    entry.mFile = KvFileName("truck_cargo.vcl");
    entry.mPos = KvVector3(0.0f, 0.0f, 0.5f);
    OruSimulationMgr* simulation = gOruGameMgr->GetManagers().mSimulationMgr.get();
    ASSERT_NE(simulation, nullptr);
    ASSERT_TRUE(simulation->CreateVehicle(entry, SetupFile(), 0)) << mLog.Text();
    RunFrame();
    RunFrame();

    SimGroundVehicle* truck = FindVehicle();
    ASSERT_NE(truck, nullptr) << mLog.Text();
    EXPECT_EQ(truck->GetClassId(), 71);
    EXPECT_EQ(truck->KvSimController::mName, KvString("Cargo Truck"));
    ASSERT_NE(truck->GetVehicleData(), nullptr) << mLog.Text();
    EXPECT_EQ(KvString(truck->GetVehicleData()->mFileName), KvString("truck_cargo.vcl"));
    EXPECT_NE(truck->mRoom, nullptr) << mLog.Text();
    EXPECT_EQ(truck->GetCompanyIndex(), 0);
    EXPECT_TRUE(truck->IsWheeled());
    // Both guns of the record came back from the server as inventory entries.
    EXPECT_TRUE(truck->mInventory.IsFirearm(0)) << mLog.Text();
    EXPECT_TRUE(truck->mInventory.IsFirearm(1)) << mLog.Text();
    EXPECT_EQ(truck->mInventory.GetMagazineCount(0), 100);
    EXPECT_EQ(truck->mCurrentState.mWeapon, 0);
    // The rules reach the vehicle through its own interface.
    EXPECT_EQ(static_cast<IOruRulesVehicle*>(truck)->GetEntryIndex(),
              static_cast<int32_t>(truck->mCompanyVehicleIndex));
}

} // namespace
