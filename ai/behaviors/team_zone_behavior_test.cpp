#include "ai/behaviors/team_zone_behavior.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "data/files/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

class ZoneTestData final : public OruDefaultDataMgr {
public:
    MissionFile* GetCurrentMission() override { return &mMission; }
    MissionFile mMission;
};

class TeamZoneTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mData.mMission.mSetup = std::make_unique<SetupFile>();
        mPreviousData = gIOruDataMgr;
        gIOruDataMgr = &mData;
    }
    void TearDown() override {
        gIOruDataMgr = mPreviousData;
        AITeamTest::TearDown();
    }
    void AddStation(int32_t id, const KvVector3& pos0, const KvVector3& pos1) {
        SetupFileStationEntry station;
        station.mVaskId = id;
        station.mPos0 = pos0;
        station.mPos1 = pos1;
        mData.mMission.mSetup->mStations.Add(station);
    }
    static int32_t CountHeld(const AIZoneStationList& list) {
        int32_t held = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            held += list[i].mOccupant != -1 ? 1 : 0;
        }
        return held;
    }
    static std::vector<uint8_t> Written(const AIBehavior& behavior) {
        KvBinaryWriter out;
        behavior.Write(out);
        return out.Bytes();
    }

    ZoneTestData mData;
    IOruDataMgr* mPreviousData = nullptr;
};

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
    AddStation(7, KvVector3(12.0f, 12.0f, 1.5f), KvVector3(12.0f, 21.0f, 5.0f));
    AddStation(8, KvVector3(11.0f, 11.0f, 0.0f), KvVector3(11.0f, 11.0f, 0.0f));
    AddStation(9, KvVector3(30.0f, 30.0f, 0.0f), KvVector3(31.0f, 30.0f, 0.0f));
    AddStation(10, KvVector3(13.0f, 11.0f, 0.0f), KvVector3(16.0f, 15.0f, 0.0f));
    TeamPatrolZoneBehavior patrol;
    TeamDefendZoneBehavior defence;
    patrol.AddBox(KvVector3(10.0f, 10.0f, 0.0f), KvVector3(14.0f, 14.0f, 3.0f));
    defence.AddBox(KvVector3(10.0f, 10.0f, 0.0f), KvVector3(14.0f, 14.0f, 3.0f));
    ASSERT_EQ(patrol.BuildStations(), 3);
    EXPECT_EQ(defence.BuildStations(), 2) << "the station 1.5 m up is out of the defence's zone";
    EXPECT_EQ(patrol.BuildStations(), 3) << "every call appends";
    EXPECT_EQ(patrol.mStations.size(), 6u);

    const AIZoneStation& north = patrol.mStations[0];
    EXPECT_EQ(north.mId, 7);
    EXPECT_EQ(north.mPosition, KvVector3(12.0f, 12.0f, 1.5f));
    EXPECT_EQ(north.mFacing, KvVector3(0.0f, 1.0f, 0.0f)) << "the height difference is dropped";
    EXPECT_NEAR(north.mArc, 0.0628f, 0.0005f);
    EXPECT_EQ(north.mOccupant, -1);

    const AIZoneStation& anyWay = patrol.mStations[1];
    EXPECT_NEAR(anyWay.mArc, 6.158f, 0.001f);
    EXPECT_NEAR(anyWay.mFacing.z, 0.0f, 1e-6f);
    EXPECT_NEAR(anyWay.mFacing.x * anyWay.mFacing.x + anyWay.mFacing.y * anyWay.mFacing.y, 1.0f, 1e-5f);

    const AIZoneStation& slant = patrol.mStations[2];
    EXPECT_NEAR(slant.mFacing.x, 0.6f, 1e-6f);
    EXPECT_NEAR(slant.mFacing.y, 0.8f, 1e-6f);
    EXPECT_NEAR(slant.mArc, 25.0f * 3.14159265f * 0.02f, 1e-4f);
}

TEST_F(TeamZoneTest, ThePatrolsStreamIsItsPartsAndTimeAndItsStationsAreBuiltAgain) {
    AddStation(4, KvVector3(0.5f, 0.5f, 0.0f), KvVector3(2.0f, 1.0f, 0.0f));
    TeamPatrolZoneBehavior patrol;
    patrol.AddCircle(KvVector3(1.0f, 2.0f, 3.0f), 0.5f);
    patrol.AddBox(KvVector3(0.0f, 0.0f, 0.0f), KvVector3(1.0f, 1.0f, 2.0f));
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

TEST_F(TeamZoneTest, ACountBeyondTheBytesLeftFailsTheLoadWithAnEmptyZone) {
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

TEST_F(TeamZoneTest, APatrolWhoseTriesAllFailHoldsUntilTheNextChoice) {
    // The test's simulation finds no floor anywhere: every try fails.
    AddMember(KvVector3(0.0f, 0.0f, 0.0f));
    AddMember(KvVector3(1.0f, 0.0f, 0.0f));
    AddMember(KvVector3(2.0f, 0.0f, 0.0f));
    auto* patrol = new TeamPatrolZoneBehavior();
    patrol->AddBox(KvVector3(-4.0f, -4.0f, 0.0f), KvVector3(4.0f, 4.0f, 2.0f));
    mTeam->GetBehaviors()->PushFront(patrol);
    Frame();
    const float first = patrol->mNextTime;
    EXPECT_GE(first, Now() + 3.0f - 0.06f);
    EXPECT_LE(first, Now() + 10.0f);
    EXPECT_EQ(mTeam->mOnPath, 1);
    EXPECT_EQ(mTeam->mFormation, 3) << "three soldiers keep where they stand";
    Advance(10100);
    Frame();
    ASSERT_TRUE(patrol->mChildren->IsEmpty());
    const float chosenAt = Now();
    EXPECT_GE(patrol->mNextTime, chosenAt + 20.0f - 0.001f);
    EXPECT_LE(patrol->mNextTime, chosenAt + 30.0f + 0.001f);
    const float next = patrol->mNextTime;
    Frame();
    EXPECT_EQ(patrol->mNextTime, next) << "no new try before the next choice";
}

TEST_F(TeamZoneTest, ADefenceSpreadsItsSoldiersOverFreeStationsAndLeavesTheRestIdle) {
    AddStation(1, KvVector3(-2.0f, 2.0f, 0.0f), KvVector3(-2.0f, 4.0f, 0.0f));
    AddStation(2, KvVector3(2.0f, 2.0f, 0.0f), KvVector3(4.0f, 2.0f, 0.0f));
    for (int i = 0; i < 3; ++i) {
        AddMember(KvVector3(static_cast<float>(i) - 1.0f, -2.0f, 0.0f));
    }
    auto* defence = new TeamDefendZoneBehavior();
    defence->AddBox(KvVector3(-4.0f, -4.0f, -0.5f), KvVector3(4.0f, 4.0f, 2.0f));
    mTeam->GetBehaviors()->PushFront(defence);
    mTeam->mOnPath = 1;
    Frame();
    ASSERT_EQ(defence->mStations.size(), 2u);
    EXPECT_EQ(mTeam->mOnPath, 0);
    EXPECT_EQ(CountHeld(defence->mStations), 2);
    int32_t idle = 0;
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

TEST_F(TeamZoneTest, ADefenceWithoutStationsEndsAtOnce) {
    AddStation(1, KvVector3(40.0f, 40.0f, 0.0f), KvVector3(41.0f, 40.0f, 0.0f));
    AddMember(KvVector3(0.0f, 0.0f, 0.0f));
    TeamDefendZoneBehavior defence;
    defence.AddCircle(KvVector3(0.0f, 0.0f, 0.0f), 5.0f);
    uint8_t done = 0;
    AIBehavior* push = nullptr;
    defence.UpdateFireTeam(mTeam, &done, &push);
    EXPECT_EQ(done, 1);
}

TEST_F(TeamZoneTest, EachCoveringSoldierOfFourMovesOnWithOneChanceInEightPerLook) {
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
            if (dynamic_cast<LocationBehavior*>(stack->GetTypedAt(0))) {
                stack->Pop();
            }
            ASSERT_NE(dynamic_cast<CoverAreaBehavior*>(mTeam->GetMember(i)->GetBehaviors()->GetTypedAt(0)),
                      nullptr);
        }
        defence.mNextTime = Now() - 0.5f;
        defence.UpdateFireTeam(mTeam, &done, &push);
        for (int32_t i = 0; i < 4; ++i) {
            moves +=
                dynamic_cast<LocationBehavior*>(mTeam->GetMember(i)->GetBehaviors()->GetTypedAt(0)) ? 1 : 0;
        }
        EXPECT_EQ(CountHeld(defence.mStations), 4) << "a soldier moving on frees his old station";
    }
    EXPECT_NEAR(static_cast<double>(moves) / (4.0 * looks), 0.125, 0.02);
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
    defence->BuildStations();
    EXPECT_EQ(defence->mStations.HeldBy(member), nullptr);
    EXPECT_EQ(defence->mStations[0].mOccupant, -1);

    // A list that is gone leaves nothing another list answers to, even with the same ids.
    defence->AssignStation(member);
    defence.reset();
    TeamDefendZoneBehavior other;
    other.AddCircle(KvVector3(0.0f, 0.0f, 0.0f), 4.0f);
    other.BuildStations();
    other.mStations[0].mOccupant = member->mHumanObjectId;
    EXPECT_EQ(other.mStations.HeldBy(member), nullptr);
    other.mStations.Release(member);
    EXPECT_EQ(other.mStations[0].mOccupant, member->mHumanObjectId) << "not his: left alone";
    EXPECT_EQ(member->mZoneStationId, -1);
}

} // namespace
