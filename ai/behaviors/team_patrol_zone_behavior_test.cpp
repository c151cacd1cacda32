/*
 * Checks the zone patrol's saved form and its waiting. One test compares the stream byte for byte
 * and contrasts a patrol, whose stations exist as soon as it is read, with a defence reading the
 * same bytes. Another feeds counts larger than the data that follows. The last follows mNextTime
 * through the first wait and a choice that finds no spot.
 */
#include "ai/behaviors/team_patrol_zone_behavior.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/team_defend_zone_behavior.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/ai/team_zone_test_fixture.h"

namespace {

class TeamPatrolZoneTest : public AITeamZoneTest {};

TEST_F(TeamPatrolZoneTest, ThePatrolsStreamIsItsPartsAndTimeAndItsStationsAreBuiltAgain) {
    // The station's first point lies inside the box added below, which gives the loaded patrol one
    // station to find.
    AddStation(4, KvVector3(0.5f, 0.5f, 0.0f), KvVector3(2.0f, 1.0f, 0.0f));
    TeamPatrolZoneBehavior patrol;
    patrol.AddCircle(KvVector3(1.0f, 2.0f, 3.0f), 0.5f);
    patrol.AddBox(KvVector3(0.0f, 0.0f, 0.0f), KvVector3(1.0f, 1.0f, 2.0f));
    // A time that is not negative would keep an update from building the stations, so the one
    // found after loading comes from Read.
    patrol.mNextTime = 2.0f;
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00, 0x00,                                                 // base
        0x01, 0x00, 0x00, 0x00,                                                 // circles
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // centre
        0x00, 0x00, 0x00, 0x3F,                                                 // radius
        0x01, 0x00, 0x00, 0x00,                                                 // boxes
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // min
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, // max
        0x00, 0x00, 0x00, 0x40,                                                 // next time
    };
    EXPECT_EQ(Written(patrol), expected);

    TeamPatrolZoneBehavior loaded;
    KvBinaryReader in(expected.data(), expected.size(), "patrol");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(Written(loaded), expected);
    ASSERT_EQ(loaded.mStations.size(), 1u) << "the patrol builds its stations as it loads";
    TeamDefendZoneBehavior defence;
    KvBinaryReader again(expected.data(), expected.size(), "defence");
    defence.Read(again);
    ASSERT_TRUE(again.Ok());
    EXPECT_TRUE(defence.mStations.empty()) << "the defence builds them at its next update";
}

TEST_F(TeamPatrolZoneTest, ACountBeyondTheBytesLeftFailsTheLoadWithAnEmptyZone) {
    // After the four base bytes, the first record claims 0x0FFFFFFF circles with 4 bytes left. The
    // second has no circles and claims 0x1000, or 4096, boxes with 3 bytes left.
    for (const std::vector<uint8_t>& damaged : {
             std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0},
             std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0, 0, 1, 2, 3},
         }) {
        TeamPatrolZoneBehavior patrol;
        KvBinaryReader in(damaged.data(), damaged.size(), "patrol");
        patrol.Read(in);
        EXPECT_FALSE(in.Ok());
        EXPECT_TRUE(patrol.mCircles.empty());
        EXPECT_TRUE(patrol.mBoxes.empty());
    }
}

TEST_F(TeamPatrolZoneTest, APatrolWhoseTriesAllFailHoldsUntilTheNextChoice) {
    // The test's simulation finds no floor anywhere: every try fails.
    AddMember(KvVector3(0.0f, 0.0f, 0.0f));
    AddMember(KvVector3(1.0f, 0.0f, 0.0f));
    AddMember(KvVector3(2.0f, 0.0f, 0.0f));
    auto* patrol = new TeamPatrolZoneBehavior();
    patrol->AddBox(KvVector3(-4.0f, -4.0f, 0.0f), KvVector3(4.0f, 4.0f, 2.0f));
    mTeam->GetBehaviors()->PushFront(patrol);
    Frame();
    const float first = patrol->mNextTime;
    // The wait counts from the update inside the frame, and Now() may already be a little later,
    // hence the 0.06 of slack on the lower bound.
    EXPECT_GE(first, Now() + 3.0f - 0.06f);
    EXPECT_LE(first, Now() + 10.0f);
    EXPECT_EQ(mTeam->mOnPath, 1);
    EXPECT_EQ(mTeam->mFormation, 3) << "three soldiers keep where they stand";
    // 10.1 s is more than the longest first wait of 10 s, so the next frame is sure to make a
    // choice.
    Advance(10100);
    Frame();
    ASSERT_TRUE(patrol->mChildren->IsEmpty());
    const float chosenAt = Now();
    // The time moves on by 20 to 30 s although no walk was started, because it is set before any
    // spot is tried.
    EXPECT_GE(patrol->mNextTime, chosenAt + 20.0f - 0.001f);
    EXPECT_LE(patrol->mNextTime, chosenAt + 30.0f + 0.001f);
    const float next = patrol->mNextTime;
    // A further frame falls well before the new time; a changed value would mean the patrol was
    // choosing on every update.
    Frame();
    EXPECT_EQ(patrol->mNextTime, next) << "no new try before the next choice";
}

} // namespace
