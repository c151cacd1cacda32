/*
 * Checks the team's member searches, its grenade rule, all-round cover and the member count, on
 * soldiers placed in a small built scene. The scene puts an indoor and an outdoor room side by
 * side, because the grenade rule differs between them. Members are felled by stamping their first
 * hit time, and queries are then asked without another frame, so the answers have to come from the
 * present state and not from the last update.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/core/ai_behavior.h"
#include "foundation/maths/maths.h"
#include "testsupport/ai/ai_team_test_fixture.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"

namespace {

// An indoor hall (x 0 to 40) beside an outdoor field (x 40 to 80), both 10 deep.
TsMapScene QueriesTestScene() {
    // Each helper call yields a scene of its own, so the field's single room is copied into the
    // hall's scene. The two rooms meet at x = 40.
    TsMapScene scene = TsFlatRoomScene("hall", 0, 0, 40, 10, {});
    scene.mRooms.push_back(TsFlatRoomScene("1field", 40, 0, 80, 10, {}).mRooms[0]);
    return scene;
}

class AIFireTeamQueriesTest : public AITeamTest {
protected:
    // The soldiers leave their rooms before this scene goes.
    void TearDown() override {
        // The scene belongs to this class and would be destroyed before the inherited lists of
        // soldiers, so the lists have to be emptied here.
        mMembers.clear();
        mEnemies.clear();
        AITeamTest::TearDown();
    }
    KvSimLevel* LevelAt(const KvVector3& point) const {
        // The test points lie on the floor at z = 0, so the lookup is made one unit above it.
        return gKvSimScene->FindLevelAt(point + KvVector3(0, 0, 1));
    }

    TsBuiltScene mHallAndField{QueriesTestScene(), true};
};

TEST_F(AIFireTeamQueriesTest, LivingMemberIndicesSkipTheFallenAndEndAtMinusOne) {
    for (float x : {2.0f, 3.0f, 4.0f}) {
        AddMember(KvVector3(x, 2, 0));
    }
    Frame();
    mMembers[0]->mState.mFirstHitTime = Now();
    EXPECT_EQ(mTeam->FirstLivingMember(), 1);
    EXPECT_EQ(mTeam->NextLivingMember(1), 2);
    EXPECT_EQ(mTeam->NextLivingMember(2), -1) << "from the last index";
    // The index need not belong to a member: the search would start at 100, past the end, and
    // gives -1.
    EXPECT_EQ(mTeam->NextLivingMember(99), -1);
    for (const auto& human : mMembers) {
        human->mState.mFirstHitTime = Now();
    }
    EXPECT_EQ(mTeam->FirstLivingMember(), -1) << "all dead";
    EXPECT_EQ(mTeam->FindNearestMember(KvVector3(2, 2, 0)), nullptr);
    EXPECT_EQ(mTeam->FindFarthestMember(KvVector3(2, 2, 0)), nullptr);
}

TEST_F(AIFireTeamQueriesTest,
       AGrenadeWaitsThirtySecondsAndSparesFriendsNearbyOutdoorsAndAnywhereInTheRoomIndoors) {
    AISoldier* thrower = AddMember(KvVector3(50, 5, 0));
    AddMember(KvVector3(30, 5, 0));
    Frame();
    // Without a leader every throw is refused, and the cases that expect a refusal would pass for
    // the wrong reason.
    ASSERT_NE(mTeam->mLeader, nullptr);
    const KvVector3 field(70, 5, 0);
    const KvVector3 hall(2, 5, 0);
    // Each refusal has one cause. In the first row the friend stands in the hall, so only the wait
    // can refuse; in the third he is 14 m from the target, and 196 is below 225.
    const struct {
        const char* name;
        float sinceLast;
        KvVector3 point;
        KvVector3 friendAt;
        bool throwerInRoom;
        bool may;
    } cases[] = {
        {"29 s after the last", 29.0f, field, KvVector3(30, 5, 0), false, false},
        {"31 s after, nobody near outdoors", 31.0f, field, KvVector3(30, 5, 0), false, true},
        {"a friend 14 m away outdoors", 31.0f, field, KvVector3(56, 5, 0), false, false},
        {"a friend 32 m away in the hall", 31.0f, hall, KvVector3(34, 5, 0), false, false},
        {"only the thrower in the hall", 31.0f, hall, KvVector3(60, 5, 0), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(mMembers[1]->TeleportTo(c.friendAt));
        ASSERT_TRUE(mMembers[0]->TeleportTo(c.throwerInRoom ? KvVector3(36, 5, 0) : KvVector3(50, 5, 0)));
        mTeam->mLastGrenadeTime = Now() - c.sinceLast;
        EXPECT_EQ(mTeam->MayThrowGrenadeAt(c.point, LevelAt(c.point), thrower), c.may);
    }
    EXPECT_FALSE(mTeam->MayThrowGrenadeAt(field, nullptr, thrower)) << "no level";
    // The last grenade is set to this very moment, so the throw can only pass because a commanded
    // team skips the wait.
    mTeam->mAutonomous = false;
    mTeam->mLastGrenadeTime = Now();
    // The last case left the friend at x = 60, 10 m from the target, which would block the throw
    // by itself.
    ASSERT_TRUE(mMembers[1]->TeleportTo(KvVector3(30, 5, 0)));
    ASSERT_TRUE(mMembers[0]->TeleportTo(KvVector3(50, 5, 0)));
    EXPECT_TRUE(mTeam->MayThrowGrenadeAt(field, LevelAt(field), thrower)) << "a commanded team need not wait";
}

TEST_F(AIFireTeamQueriesTest, AllRoundCoverGivesSidesByIndexTheRearToTheLastAndDirectionsBySlot) {
    for (float x : {2.0f, 3.0f, 4.0f, 5.0f}) {
        AddMember(KvVector3(x, 2, 0));
    }
    Frame();
    mTeam->mHeading = KvVector3(1, 0, 0);
    for (int32_t i = 0; i < 4; ++i) {
        // Members 0 to 3 get slots 1, 2, 3 and 0, so index and slot never agree and mixing them up
        // would show. Member 2, in slot 3, watches the rear, and member 3, in slot 0, looks along
        // the heading.
        mTeam->GetMember(i)->mFormationSlot = static_cast<uint32_t>((i + 1) % 4);
    }
    mTeam->CoverAllRound();
    const float expected[] = {-kHalfPi, kHalfPi, -kHalfPi, -kPi};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(mTeam->mSectorAngles[i], expected[i]) << i;
        auto* cover = dynamic_cast<CoverAreaBehavior*>(mTeam->GetMember(i)->GetBehaviors()->GetTypedAt(0));
        ASSERT_NE(cover, nullptr) << i;
        const int32_t slot = mTeam->GetSlotNumber(i);
        const float angle = slot == 0 ? 0.0f : expected[slot];
        EXPECT_NEAR(cover->mCoverDir.x, std::cos(angle), 1e-5f) << i;
        EXPECT_NEAR(cover->mCoverDir.y, std::sin(angle), 1e-5f) << i;
        EXPECT_FLOAT_EQ(cover->mConeAngle, kPi / 12.0f);
        const KvVector3 reach = cover->mPoint - mTeam->GetMember(i)->GetBodyPoint();
        EXPECT_NEAR(std::sqrt(KvVector3::Dot(reach, reach)), 10.0f, 1e-4f);
    }
}

TEST_F(AIFireTeamQueriesTest, ActiveMembersStopCountingAtAMemberWithoutAHuman) {
    AddMember(KvVector3(2, 2, 0));
    AddMember(KvVector3(3, 2, 0));
    AddMember(KvVector3(4, 2, 0));
    Frame();
    mMembers[2]->mState.mFirstHitTime = Now();
    EXPECT_EQ(mTeam->CountActiveMembers(), 2);
    // Object 11 now resolves to nothing, so one member loses his human. The count goes from 2 to
    // the full 3, although the third member is still down.
    mObjects.Add(11, nullptr);
    EXPECT_EQ(mTeam->CountActiveMembers(), 3) << "the member count";
}

} // namespace
