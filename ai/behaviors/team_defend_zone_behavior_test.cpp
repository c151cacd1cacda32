/*
 * Checks how a defending team shares out the stations of its zone. Stations and soldiers are
 * placed first, then a zone shape is added, and the order runs either from the team's stack
 * through Frame or by direct calls to UpdateFireTeam. The results are read from two sides that
 * must agree: the occupants in mStations and the behaviours on the soldiers' stacks. The last test
 * measures a random choice over many looks.
 */
#include "ai/behaviors/team_defend_zone_behavior.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/ai/team_zone_test_fixture.h"

namespace {

class TeamDefendZoneTest : public AITeamZoneTest {};

TEST_F(TeamDefendZoneTest, ADefenceSpreadsItsSoldiersOverFreeStationsAndLeavesTheRestIdle) {
    AddStation(1, KvVector3(-2.0f, 2.0f, 0.0f), KvVector3(-2.0f, 4.0f, 0.0f));
    AddStation(2, KvVector3(2.0f, 2.0f, 0.0f), KvVector3(4.0f, 2.0f, 0.0f));
    for (int i = 0; i < 3; ++i) {
        AddMember(KvVector3(static_cast<float>(i) - 1.0f, -2.0f, 0.0f));
    }
    auto* defence = new TeamDefendZoneBehavior();
    defence->AddBox(KvVector3(-4.0f, -4.0f, -0.5f), KvVector3(4.0f, 4.0f, 2.0f));
    mTeam->GetBehaviors()->PushFront(defence);
    // Set beforehand so that the zero expected below can only come from the update.
    mTeam->mOnPath = 1;
    Frame();
    ASSERT_EQ(defence->mStations.size(), 2u);
    EXPECT_EQ(mTeam->mOnPath, 0);
    EXPECT_EQ(CountHeld(defence->mStations), 2);
    int32_t idle = 0;
    // The loop does not assume which soldier goes without a station; it checks each by what he
    // holds and counts the idle.
    for (int32_t i = 0; i < 3; ++i) {
        AISoldier* member = mTeam->GetMember(i);
        AIZoneStation* held = defence->mStations.HeldBy(member);
        if (!held) {
            ++idle;
            EXPECT_TRUE(member->GetBehaviors()->IsEmpty());
            continue;
        }
        EXPECT_EQ(held->mOccupant, member->mHumanObjectId);
        EXPECT_EQ(member->mZoneStationId, held->mId);
        // The walk lies in front and the cover behind it, so he reaches the station before he
        // starts to watch.
        const auto* walk = dynamic_cast<const LocationBehavior*>(member->GetBehaviors()->GetTypedAt(0));
        const auto* cover = dynamic_cast<const CoverAreaBehavior*>(member->GetBehaviors()->GetTypedAt(1));
        ASSERT_NE(walk, nullptr);
        ASSERT_NE(cover, nullptr);
        EXPECT_EQ(walk->mTarget.x, held->mPosition.x);
        EXPECT_TRUE(walk->mSetMoveMode);
        EXPECT_EQ(walk->mMoveMode, 2);
        EXPECT_EQ(cover->mPoint, held->mPosition + held->mFacing * 3.0f);
        EXPECT_EQ(cover->mCoverDir, KvVector3(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(cover->mConeAngle, held->mArc);
        EXPECT_EQ(member->mGait, 2);
    }
    EXPECT_EQ(idle, 1) << "two stations, three soldiers";
}

TEST_F(TeamDefendZoneTest, ADefenceWithoutStationsEndsAtOnce) {
    // The station lies about 56 m from the origin, far outside the 5 m circle, so the zone
    // collects none and the first update ends the order.
    AddStation(1, KvVector3(40.0f, 40.0f, 0.0f), KvVector3(41.0f, 40.0f, 0.0f));
    AddMember(KvVector3(0.0f, 0.0f, 0.0f));
    TeamDefendZoneBehavior defence;
    defence.AddCircle(KvVector3(0.0f, 0.0f, 0.0f), 5.0f);
    uint8_t done = 0;
    AIBehavior* push = nullptr;
    defence.UpdateFireTeam(mTeam, &done, &push);
    EXPECT_EQ(done, 1);
}

TEST_F(TeamDefendZoneTest, EachCoveringSoldierOfFourMovesOnWithOneChanceInEightPerLook) {
    // Eight stations for four soldiers leave four free at any look, so a soldier picked to move
    // always finds a place.
    for (int32_t id = 1; id <= 8; ++id) {
        const float x = static_cast<float>(id) - 4.5f;
        AddStation(id, KvVector3(x, 3.0f, 0.0f), KvVector3(x, 4.0f, 0.0f));
    }
    for (int i = 0; i < 4; ++i) {
        AddMember(KvVector3(static_cast<float>(i) - 2.0f, -2.0f, 0.0f));
    }
    TeamDefendZoneBehavior defence;
    defence.AddBox(KvVector3(-5.0f, -5.0f, -0.5f), KvVector3(5.0f, 5.0f, 2.0f));
    uint8_t done = 0;
    AIBehavior* push = nullptr;
    defence.UpdateFireTeam(mTeam, &done, &push);
    ASSERT_EQ(CountHeld(defence.mStations), 4);
    // Looks come only once the first assignment is behind.
    Advance(2000);
    const int looks = 2000;
    int moves = 0;
    for (int look = 0; look < looks; ++look) {
        // Everyone covers at his station when the look comes.
        for (int32_t i = 0; i < 4; ++i) {
            AIBehaviorStack* stack = mTeam->GetMember(i)->GetBehaviors();
            // A walk in front would hide the cover, and a look passes over soldiers who are still
            // walking, so it is popped first.
            if (dynamic_cast<LocationBehavior*>(stack->GetTypedAt(0))) {
                stack->Pop();
            }
            ASSERT_NE(dynamic_cast<CoverAreaBehavior*>(mTeam->GetMember(i)->GetBehaviors()->GetTypedAt(0)),
                      nullptr);
        }
        // Makes the look due at once. The time must stay at zero or above, since a negative one
        // would assign the whole team anew.
        defence.mNextTime = Now() - 0.5f;
        defence.UpdateFireTeam(mTeam, &done, &push);
        for (int32_t i = 0; i < 4; ++i) {
            // A walk in front again marks a move, even if he happened to draw his old station.
            moves +=
                dynamic_cast<LocationBehavior*>(mTeam->GetMember(i)->GetBehaviors()->GetTypedAt(0)) ? 1 : 0;
        }
        EXPECT_EQ(CountHeld(defence.mStations), 4) << "a soldier moving on frees his old station";
    }
    // Four soldiers over 2000 looks make 8000 draws with a standard deviation near 0.0037, so the
    // margin of 0.02 is more than five of them.
    EXPECT_NEAR(static_cast<double>(moves) / (4.0 * looks), 0.125, 0.02);
}

} // namespace
