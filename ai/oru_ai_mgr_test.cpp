/*
 * Exercises the numbering rules, stored fields and reset of OruAIMgr, using a fresh local manager
 * in each test so that numbering starts at 0.
 */
#include "ai/oru_ai_mgr.h"

#include <gtest/gtest.h>

TEST(OruAIMgrTest, CompaniesAndVehiclesAreTakenOnlyInOrder) {
    OruAIMgr ai;
    EXPECT_EQ(ai.CreateCompanyAI(1, KvString("early")), nullptr);
    OruCompanyAI* first = ai.CreateCompanyAI(0, KvString("first"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ai.CreateCompanyAI(0, KvString("again")), nullptr);
    EXPECT_NE(ai.CreateCompanyAI(1, KvString("second")), nullptr);

    // Companies 0 and 1 exist by now, so 2 is the first index out of range.
    EXPECT_EQ(ai.CreatePlatoonAI(2, 0, KvString("no company")), nullptr);
    // Company 0 has no vehicles yet, so number 1 is refused and the count stays 0 for the truck.
    EXPECT_EQ(ai.CreateGroundVehicleAI(0, 1, KvString("skips"), 5), nullptr);
    OruVehicleAI* truck = ai.CreateGroundVehicleAI(0, 0, KvString("truck"), 5);
    ASSERT_NE(truck, nullptr);
    EXPECT_FALSE(truck->mAirVehicle);
    // The helicopter takes number 1 because it continues the count the truck began.
    OruVehicleAI* heli = ai.CreateAirVehicleAI(0, 1, KvString("heli"), 6);
    ASSERT_NE(heli, nullptr);
    EXPECT_TRUE(heli->mAirVehicle);
    EXPECT_EQ(first->mVehicleCount, 2u);
    // Vehicle number 0 is free again here because company 1 keeps its own count.
    EXPECT_NE(ai.CreateGroundVehicleAI(1, 0, KvString("other company"), 7), nullptr);
}

TEST(OruAIMgrTest, UnitsKeepTheirPlaceAndAMissionResetStartsAgain) {
    OruAIMgr ai;
    ASSERT_NE(ai.CreateCompanyAI(0, KvString("c")), nullptr);
    OruPlatoonAI* platoon = ai.CreatePlatoonAI(0, 0, KvString("p"));
    ASSERT_NE(platoon, nullptr);
    OruFireTeamAI* team = ai.CreateFireTeamAI(0, 0, 1, KvString("t"), true);
    ASSERT_NE(team, nullptr);
    EXPECT_TRUE(team->mAILed);
    OruSoldierAI* soldier = ai.CreateSoldierAI(0, 0, 1, 2, KvString("s"), 9);
    ASSERT_NE(soldier, nullptr);
    EXPECT_EQ(soldier->mMember, 2u);
    EXPECT_EQ(soldier->mObjectId, 9);
    OruAIStation station;
    station.mId = 4;
    ai.AddPlatoonStation(platoon, station);
    // The null call must leave the platoon with just the one station added before.
    ai.AddPlatoonStation(nullptr, station);
    ASSERT_EQ(platoon->mStations.size(), 1u);

    ai.Reset(0);
    EXPECT_TRUE(ai.GetCompanies().empty());
    EXPECT_TRUE(ai.GetSoldiers().empty());
    // Index 0 is accepted again only if Reset emptied the company list.
    EXPECT_NE(ai.CreateCompanyAI(0, KvString("next mission")), nullptr);
}
