/*
 * Checks the zone's containment rules, the facing and arc worked out for stations, and what ends a
 * soldier's hold on one. Patrol and defence objects are given the same shapes, so that a
 * difference in their answers comes from the height rule alone. The fixture supplies the mission's
 * stations and the soldiers, and the stations must be added before BuildStations reads them.
 */
#include "ai/behaviors/team_zone_behavior.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/team_defend_zone_behavior.h"
#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/ai/team_zone_test_fixture.h"

namespace {

class TeamZoneTest : public AITeamZoneTest {};

TEST_F(TeamZoneTest, ContainsIsStrictAndOnlyTheDefenceTestsHeight) {
    TeamPatrolZoneBehavior patrol;
    TeamDefendZoneBehavior defence;
    patrol.AddCircle(KvVector3(0.0f, 0.0f, 0.0f), 2.0f);
    defence.AddCircle(KvVector3(0.0f, 0.0f, 0.0f), 2.0f);
    // Corners given the wrong way round in x and y; the heights stay as given.
    patrol.AddBox(KvVector3(14.0f, 14.0f, 0.0f), KvVector3(10.0f, 10.0f, 3.0f));
    defence.AddBox(KvVector3(14.0f, 14.0f, 0.0f), KvVector3(10.0f, 10.0f, 3.0f));
    EXPECT_EQ(patrol.mBoxes[0].mMin, KvVector3(10.0f, 10.0f, 0.0f));
    EXPECT_EQ(patrol.mBoxes[0].mMax, KvVector3(14.0f, 14.0f, 3.0f));
    // Each row holds one point and both expected answers. At (0, 0, 1.5) the squared distance 2.25
    // is below 4, so the patrol accepts it, while the defence refuses a height difference of 1 or
    // more.
    const struct {
        KvVector3 point;
        bool patrol;
        bool defence;
        const char* what;
    } cases[] = {
        {{1.0f, 1.0f, 0.0f}, true, true, "inside the sphere"},
        {{2.0f, 0.0f, 0.0f}, false, false, "exactly at the radius"},
        {{0.0f, 0.0f, 1.5f}, true, false, "in the sphere, 1.5 above its centre"},
        {{12.0f, 12.0f, 0.5f}, true, true, "inside the box"},
        {{10.0f, 12.0f, 0.0f}, false, false, "on the box's min x edge"},
        {{12.0f, 14.0f, 0.0f}, false, false, "on the box's max y edge"},
        {{12.0f, 12.0f, 1.5f}, true, false, "1.5 above the box's min z"},
        {{12.0f, 12.0f, -50.0f}, true, false, "far below: the patrol tests no height"},
        {{20.0f, 20.0f, 0.0f}, false, false, "outside every part"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(patrol.Contains(c.point), c.patrol) << c.what;
        EXPECT_EQ(defence.Contains(c.point), c.defence) << c.what;
    }
}

TEST_F(TeamZoneTest, StationsTakeTheirFacingAndArcFromTheirTwoPoints) {
    // The four stations cover a distance at the upper clamp, two equal points, a place outside the
    // box, and a 3-4-5 triangle.
    AddStation(7, KvVector3(12.0f, 12.0f, 1.5f), KvVector3(12.0f, 21.0f, 5.0f));
    AddStation(8, KvVector3(11.0f, 11.0f, 0.0f), KvVector3(11.0f, 11.0f, 0.0f));
    AddStation(9, KvVector3(30.0f, 30.0f, 0.0f), KvVector3(31.0f, 30.0f, 0.0f));
    AddStation(10, KvVector3(13.0f, 11.0f, 0.0f), KvVector3(16.0f, 15.0f, 0.0f));
    TeamPatrolZoneBehavior patrol;
    TeamDefendZoneBehavior defence;
    patrol.AddBox(KvVector3(10.0f, 10.0f, 0.0f), KvVector3(14.0f, 14.0f, 3.0f));
    defence.AddBox(KvVector3(10.0f, 10.0f, 0.0f), KvVector3(14.0f, 14.0f, 3.0f));
    // Stations 7, 8 and 10 lie in the box, 9 does not. The assertion stops the test here because
    // the indexing below relies on this count.
    ASSERT_EQ(patrol.BuildStations(), 3);
    EXPECT_EQ(defence.BuildStations(), 2) << "the station 1.5 m up is out of the defence's zone";
    EXPECT_EQ(patrol.BuildStations(), 3) << "every call appends";
    EXPECT_EQ(patrol.mStations.size(), 6u);

    const AIZoneStation& north = patrol.mStations[0];
    EXPECT_EQ(north.mId, 7);
    EXPECT_EQ(north.mPosition, KvVector3(12.0f, 12.0f, 1.5f));
    EXPECT_EQ(north.mFacing, KvVector3(0.0f, 1.0f, 0.0f)) << "the height difference is dropped";
    // The points are 9 apart on the ground, so the arc is (10 - 9)^2 * pi * 0.02.
    EXPECT_NEAR(north.mArc, 0.0628f, 0.0005f);
    EXPECT_EQ(north.mOccupant, -1);

    const AIZoneStation& anyWay = patrol.mStations[1];
    // Distance 0 is clamped to 0.1, giving 9.9^2 * pi * 0.02. The facing is random here, so only
    // its flatness and unit length can be checked.
    EXPECT_NEAR(anyWay.mArc, 6.158f, 0.001f);
    EXPECT_NEAR(anyWay.mFacing.z, 0.0f, 1e-6f);
    EXPECT_NEAR(anyWay.mFacing.x * anyWay.mFacing.x + anyWay.mFacing.y * anyWay.mFacing.y, 1.0f, 1e-5f);

    // Index 2 is station 10, as station 9 was skipped: (3, 4) over its length 5 gives the facing
    // (0.6, 0.8).
    const AIZoneStation& slant = patrol.mStations[2];
    EXPECT_NEAR(slant.mFacing.x, 0.6f, 1e-6f);
    EXPECT_NEAR(slant.mFacing.y, 0.8f, 1e-6f);
    EXPECT_NEAR(slant.mArc, 25.0f * 3.14159265f * 0.02f, 1e-4f);
}

TEST_F(TeamZoneTest, ARebuiltOrReleasedListFreesItsHolders) {
    AddStation(1, KvVector3(1.0f, 1.0f, 0.0f), KvVector3(1.0f, 2.0f, 0.0f));
    AISoldier* member = AddMember(KvVector3(0.0f, 0.0f, 0.0f));
    auto defence = std::make_unique<TeamDefendZoneBehavior>();
    defence->AddCircle(KvVector3(0.0f, 0.0f, 0.0f), 4.0f);
    defence->BuildStations();
    defence->AssignStation(member);
    ASSERT_NE(defence->mStations.HeldBy(member), nullptr);

    // A load of the same zone: its stations are new and free, and the soldier holds none of them.
    KvBinaryWriter out;
    defence->Write(out);
    KvBinaryReader in(out.Data(), out.Size(), "defence");
    defence->Read(in);
    // The record holds no stations, so they are built anew from the mission, with the same id 1
    // but under a new serial.
    defence->BuildStations();
    EXPECT_EQ(defence->mStations.HeldBy(member), nullptr);
    EXPECT_EQ(defence->mStations[0].mOccupant, -1);

    // A list that is gone leaves nothing another list answers to, even with the same ids.
    defence->AssignStation(member);
    // The behaviour goes while the soldier's fields still name its list; nothing clears them on
    // the way.
    defence.reset();
    TeamDefendZoneBehavior other;
    other.AddCircle(KvVector3(0.0f, 0.0f, 0.0f), 4.0f);
    other.BuildStations();
    // Station id and occupant are made to match the soldier's hold, which leaves the serial as the
    // only thing that can tell the lists apart.
    other.mStations[0].mOccupant = member->mHumanObjectId;
    EXPECT_EQ(other.mStations.HeldBy(member), nullptr);
    // Release still clears the soldier's own fields, although it finds no station of his in this
    // list.
    other.mStations.Release(member);
    EXPECT_EQ(other.mStations[0].mOccupant, member->mHumanObjectId) << "not his: left alone";
    EXPECT_EQ(member->mZoneStationId, -1);
}

} // namespace
