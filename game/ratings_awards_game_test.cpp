/*
 * Runs the sample mission to check three things the simulation manager does for soldiers: weapon
 * ratings, awards after a mission and the use of a placed object. A tap records message ids, and
 * the soldier ids carried by awards, in the order they are sent. A test registers it by calling
 * Tap just before the step it watches, so earlier traffic stays out of the log. Mission results
 * are then compared with both the log and the rules manager's own count.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/campaign_state_file.h"
#include "data/mission/setup_placed_entries.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/scenery/sim_manipulatable_object.h"
#include "simulation/simulation_mgr.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/game/sample_mission_server.h"

namespace {

class RatingsGameTap {
public:
    void OnMessage(KvGameMessage* message) {
        mIds.push_back(message->GetId());
        if (message->GetId() == kMsgID_AddTriple) {
            // Parameter 0 is the id of the soldier who receives the award.
            mAwarded.push_back(message->GetParam(0)->GetLong());
        }
    }
    std::vector<int> mIds;
    std::vector<int32_t> mAwarded;
};

class RatingsAwardsGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override { StartServer(TsSampleFieldMap()); }
    void TearDown() override {
        // The manager is missing if the server never came up. The handlers refer to mTap, so they
        // are removed before the base class takes the game down.
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    // Needs a started server, since it uses the message manager directly. Handlers stay registered
    // until TearDown.
    void Tap(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<RatingsGameTap>(&mTap, &RatingsGameTap::OnMessage), 0, 1);
        }
    }

    RatingsGameTap mTap;
    // Outlive the game, whose soldiers point at them.
    PersistentActor mFirstRecord;
    PersistentActor mSecondRecord;
};

TEST_F(RatingsAwardsGameTest, TheRunningGameRatesItsSoldiersThroughTheSimulationManager) {
    LoadMission();
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    // The cast turns the concrete pointer into the interface's, so that both sides are compared as
    // the same type.
    ASSERT_EQ(gIOruSimulationMgr, static_cast<IOruSimulationMgr*>(gOruSimulationMgr));
    for (SimHuman* soldier : soldiers) {
        const float rating = gIOruSimulationMgr->GetWeaponRating(soldier);
        EXPECT_GE(rating, 0.0f);
        EXPECT_LE(rating, 8.0f);
        // The hit tests read the integer form, which no wound lowers.
        EXPECT_EQ(soldier->GetWeaponRating(), gOruSimulationMgr->GetWeaponRatingInt(soldier));
    }
}

// The end of the mission hands out nothing by itself: the awards are asked for once, by the
// screen that shows the mission's statistics, through the interface the running game wires.
TEST_F(RatingsAwardsGameTest, TheSampleMissionsCampaignSoldiersAreAwardedWhenTheStatisticsAskOnce) {
    LoadMission();
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_GE(soldiers.size(), 2u) << mLog.Text();
    // Two of them are campaign soldiers with twenty kills behind them: a recruit's first kill medal.
    mFirstRecord.mKills = 20;
    // 20 and 25 kills are both expected to earn exactly one award, so the larger number must not
    // bring a second.
    mSecondRecord.mKills = 25;
    soldiers[0]->mCampaignRecord = &mFirstRecord;
    soldiers[1]->mCampaignRecord = &mSecondRecord;
    ASSERT_EQ(gOruRulesMgr->GetDifficultyLevel(), 0);
    // Tapped before the mission ends, so an award handed out by the ending itself would be caught
    // by the check for an empty log.
    Tap({kMsgID_AddTriple});

    KvGameMessage* end = KvGameMessage::Create(kMsgID_EndMissionA);
    PostAndRun(end);
    for (int frame = 0; frame < 4; ++frame) {
        RunFrame();
    }
    EXPECT_TRUE(mTap.mAwarded.empty()) << mLog.Text();
    // The statistics are gathered first and the awards given from there. No frame runs before the
    // log is read, so the award messages must reach the tap within the call.
    gIOruDataMgr->GatherShooterStatistics();
    gIOruSimulationMgr->AwardMissionResults();
    // The whole list is compared: one award for each of the two, in the soldiers' order, and none
    // for anybody else.
    EXPECT_EQ(mTap.mAwarded, (std::vector<int32_t>{soldiers[0]->GetId(), soldiers[1]->GetId()}))
        << mLog.Text();
    EXPECT_EQ(gOruRulesMgr->GetTripleCount(), 2u) << "the rules keep them for the campaign's record";
}

TEST_F(RatingsAwardsGameTest, ASoldiersUseOfAMissionObjectReachesItAndRemovesItOnce) {
    LoadMission();
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    SetupFileObjectEntry entry;
    entry.mName = KvString("lever");
    entry.mPos = KvVector3(2.0f, 3.0f, 0.0f);
    entry.mFile = KvFileName("lever.pob");
    // Lets a use take the lever out of the world, which the count of removals below depends on.
    entry.mRemovable = 1;
    ASSERT_TRUE(gOruSimulationMgr->CreateManipulatableObject(entry, KvLocalPlayerSlot())) << mLog.Text();
    RunFrame();
    auto* lever = FindObject<SimManipulatableObject>();
    ASSERT_NE(lever, nullptr) << mLog.Text();
    EXPECT_FALSE(lever->IsDead());

    Tap({kMsgID_UseManipulatable, kMsgID_RemoveFromWorld});
    // The second request addresses a lever that has already been used; it must not lead to a
    // second removal.
    for (int use = 0; use < 2; ++use) {
        KvGameMessage* request = KvGameMessage::Create(kMsgID_UseTarget);
        // The user's id goes first, then the id of the object used.
        request->AddLong(soldiers[0]->GetId());
        request->AddLong(lever->GetId());
        PostAndRun(request);
    }
    // One more frame, so that a late second removal would still be counted.
    RunFrame();
    ASSERT_FALSE(mTap.mIds.empty()) << mLog.Text();
    EXPECT_EQ(mTap.mIds[0], kMsgID_UseManipulatable);
    EXPECT_EQ(std::count(mTap.mIds.begin(), mTap.mIds.end(), kMsgID_RemoveFromWorld), 1) << mLog.Text();
    // The pointer is read after the removal, so the test counts on the lever being marked dead
    // while its object still exists.
    EXPECT_TRUE(lever->IsDead());
}

} // namespace
