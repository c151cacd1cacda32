#include "ai/behaviors/team_engagement_behavior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/behaviors/attack_structure_behavior.h"
#include "ai/behaviors/defence_behaviors.h"
#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/behaviors/team_zone_behavior.h"
#include "ai/team/ai_platoon.h"
#include "data/files/inventory.h"
#include "data/files/projectile_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/ai/structure_test_fixture.h"

namespace {

class TeamEngagementTest : public AIStructureTest {
protected:
    uint8_t Update(AIBehavior& behavior) {
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        behavior.UpdateFireTeam(mTeam, &done, &push);
        EXPECT_EQ(push, nullptr);
        return done;
    }
    // An enemy standing in the room, known to the team.
    void Enemy(KvSimRoom* room, const KvVector3& at) {
        SimHuman* enemy = AddEnemy(at);
        SeeEnemyIn(room, at, static_cast<uint32_t>(enemy->GetId()));
    }
};

TEST_F(TeamEngagementTest, TheFightIsChosenFromWhatTheTeamDidAndWhereThePointManAndEnemyStand) {
    enum Below { kNothing, kEscort, kPatrol, kDefence };
    const struct {
        const char* what;
        Below below;
        bool platoonStation;
        // Rooms by their place in the scene: 0 yard, 1 hall, 2 south, 3 north; -1 for no enemy.
        int pointMan;
        int enemy;
        int32_t type;
        bool engageFlag;
    } cases[] = {
        {"escorting, indoors, enemy outdoors", kEscort, false, 1, 0, 43, true},
        {"escorting, outdoors, enemy indoors", kEscort, false, 0, 2, 43, true},
        {"holding a zone", kDefence, false, 1, 0, 42, true},
        {"patrolling, the platoon has a station", kPatrol, true, 0, 0, 42, true},
        {"patrolling, the platoon has none: the rooms decide", kPatrol, false, 0, 2, 40, true},
        {"indoors, enemy outdoors", kNothing, false, 1, 0, 41, true},
        {"indoors, enemy indoors", kNothing, false, 1, 3, 41, true},
        {"outdoors, enemy indoors", kNothing, false, 0, 2, 40, true},
        {"outdoors, enemy outdoors", kNothing, false, 0, 0, 44, false},
        {"outdoors, no enemy left", kNothing, false, 0, -1, 44, false},
    };
    AIPlatoon* platoon = mAI.GetPlatoonAI(0, 0);
    ASSERT_NE(platoon, nullptr);
    for (const auto& c : cases) {
        mTeam->GetBehaviors()->Clear();
        mTeam->mThreats.clear();
        platoon->mPositions.clear();
        if (c.platoonStation) {
            platoon->AddPosition(1, KvVector3(5.0f, 5.0f, 0.0f), KvVector3(1.0f, 0.0f, 0.0f), 1.0f, 0, true);
        }
        switch (c.below) {
        case kEscort:
            mTeam->GetBehaviors()->PushFront(new EscortVehicleBehavior());
            break;
        case kPatrol:
            mTeam->GetBehaviors()->PushFront(new TeamPatrolZoneBehavior());
            break;
        case kDefence:
            mTeam->GetBehaviors()->PushFront(new TeamDefendZoneBehavior());
            break;
        case kNothing:
            break;
        }
        auto* engagement = new TeamEngagementBehavior();
        mTeam->GetBehaviors()->PushFront(engagement);
        StandIn(mBuilt->Scene().mRooms[c.pointMan]);
        if (c.enemy >= 0) {
            KvSimRoom* room = mBuilt->Scene().mRooms[c.enemy];
            Enemy(room, room->mLevels[0]->mFloorBox.mMin + KvVector3(1.0f, 1.0f, 0.0f));
        }
        mTeam->mEngageFlag = !c.engageFlag;
        EXPECT_EQ(Update(*engagement), 0) << c.what;
        const AIBehavior* fight = engagement->mChildren->GetTypedAt(0);
        ASSERT_NE(fight, nullptr) << c.what;
        EXPECT_EQ(fight->GetType(), c.type) << c.what;
        EXPECT_EQ(mTeam->mEngageFlag, c.engageFlag) << c.what;
        EXPECT_EQ(engagement->IsDefendingZone(), c.type == 42) << c.what;
        EXPECT_EQ(engagement->IsDefendingVehicle(), c.type == 43) << c.what;
    }
}

TEST_F(TeamEngagementTest, WithoutAUsablePointManTheEngagementEndsAtOnce) {
    TeamEngagementBehavior engagement;
    mTeam->mLeader = nullptr;
    EXPECT_EQ(Update(engagement), 1);
    EXPECT_TRUE(engagement.mChildren->IsEmpty());
}

TEST_F(TeamEngagementTest, ItEndsStrictlyMoreThanTwentySecondsAfterTheLastThreatIsGone) {
    Enemy(mYard, KvVector3(8.0f, 8.0f, 0.0f));
    TeamEngagementBehavior engagement;
    Update(engagement);
    // A fight that never ends by itself: a wait of eleven days.
    engagement.mChildren->Clear();
    engagement.mChildren->PushFront(new DelayBehavior(1.0e6f));
    mPointMan->GetBehaviors()->PushFront(new DelayBehavior(1.0e6f));
    EXPECT_EQ(Update(engagement), 0);
    mTeam->mThreats.clear();
    const float now = Now();
    mTeam->mLastContactTime = now - 20.0f;
    ASSERT_EQ(now - mTeam->mLastContactTime, 20.0f);
    EXPECT_EQ(Update(engagement), 0) << "20 s exactly is not yet over";
    mTeam->mLastContactTime = std::nextafter(now - 20.0f, -1000.0f);
    EXPECT_EQ(Update(engagement), 1);
    EXPECT_TRUE(mPointMan->GetBehaviors()->IsEmpty()) << "the soldiers' orders are reset";
}

TEST_F(TeamEngagementTest, ALoadedEngagementChoosesAgain) {
    TeamEngagementBehavior engagement;
    engagement.mStarted = true;
    KvBinaryWriter out;
    engagement.Write(out);
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0, 0, 0, 0})) << "the base form alone";
    TeamEngagementBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "engagement");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_FALSE(loaded.mStarted);
}

// ---- the investigation ----

constexpr uint16_t kFragId = 10;

class InvestigationTestData final : public OruDefaultDataMgr {
public:
    InvestigationTestData() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~InvestigationTestData() { gIOruDataMgr = mPrevious; }
    InvestigationTestData(const InvestigationTestData&) = delete;
    InvestigationTestData& operator=(const InvestigationTestData&) = delete;
    ProjectileFile* GetProjectile(uint16_t id) const override {
        return id == kFragId ? const_cast<ProjectileFile*>(&mFrag) : nullptr;
    }
    ProjectileFile mFrag;

private:
    IOruDataMgr* mPrevious;
};

// A field 100 m square, one soldier with two grenades.
class TeamInvestigationTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mField = std::make_unique<TsBuiltScene>(TsFlatRoomScene("1field", -50, -50, 50, 50, {}), true);
        mData = std::make_unique<InvestigationTestData>();
        mSoldier = AddMember(KvVector3(0.0f, 0.0f, 0.0f));
        mMembers.back()->GetInventory()->AddThrownItemById(0, kFragId, 2);
        mTeam->mLeader = mSoldier;
    }
    void TearDown() override {
        // The humans stand in the scene's rooms: they go first.
        mMembers.clear();
        mEnemies.clear();
        mData.reset();
        mField.reset();
        AITeamTest::TearDown();
    }
    uint8_t Update(AIBehavior& behavior) {
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        behavior.UpdateFireTeam(mTeam, &done, &push);
        return done;
    }
    // Laid out already and under way: the move lasts until the test ends it.
    static void UnderWay(TeamInvestigationBehavior& look) {
        auto* move = new TeamLocationBehavior();
        move->mTarget = look.mTarget;
        move->mChildren->PushFront(new DelayBehavior(1.0e6f));
        look.mChildren->PushFront(move);
        look.mStarted = true;
    }
    bool Throwing() const { return mSoldier->GetTopBehaviorType() == 24; }

    std::unique_ptr<TsBuiltScene> mField;
    std::unique_ptr<InvestigationTestData> mData;
    AISoldier* mSoldier = nullptr;
};

TEST_F(TeamInvestigationTest, TheGrenadeGoesWhenThePointManFirstComesWithinThirtyMetres) {
    ASSERT_EQ(mSoldier->CountFragRounds(), 2);
    TeamInvestigationBehavior look;
    look.mTarget = KvVector3(0.0f, 0.0f, 0.0f);
    look.mThrowGrenade = true;
    UnderWay(look);
    for (const float x : {40.0f, 35.0f, 30.0f}) {
        mSoldier->mPosition = KvVector3(x, 0.0f, 0.0f);
        EXPECT_EQ(Update(look), 0) << x;
        EXPECT_FALSE(Throwing()) << x;
    }
    mSoldier->mPosition = KvVector3(29.9f, 0.0f, 0.0f);
    EXPECT_EQ(Update(look), 0);
    ASSERT_TRUE(Throwing());
    const auto* frag = dynamic_cast<const FragLocationBehavior*>(mSoldier->GetBehaviors()->GetTypedAt(0));
    EXPECT_EQ(frag->mTarget, look.mTarget);
    EXPECT_FALSE(look.mThrowGrenade) << "once";
    EXPECT_EQ(Update(look), 0) << "the team waits while he throws";
}

TEST_F(TeamInvestigationTest, FromFifteenMetresNoGrenadeIsThrown) {
    TeamInvestigationBehavior look;
    look.mTarget = KvVector3(0.0f, 0.0f, 0.0f);
    look.mThrowGrenade = true;
    mSoldier->mPosition = KvVector3(15.0f, 0.0f, 0.0f);
    Update(look);
    EXPECT_TRUE(look.mStarted);
    EXPECT_FALSE(look.mThrowGrenade);
    EXPECT_FALSE(Throwing());
}

TEST_F(TeamInvestigationTest, ThePlaceWithoutALevelEndsItAndContactEndsItAtAnyTime) {
    TeamInvestigationBehavior nowhere;
    nowhere.mTarget = KvVector3(500.0f, 500.0f, 0.0f);
    EXPECT_EQ(Update(nowhere), 1);
    EXPECT_TRUE(nowhere.mChildren->IsEmpty());

    TeamInvestigationBehavior look;
    look.mTarget = KvVector3(10.0f, 10.0f, 0.0f);
    mSoldier->GetBehaviors()->PushFront(new DelayBehavior(1.0e6f));
    Update(look);
    EXPECT_TRUE(look.mStarted);
    // The team drops what it was doing: its point man's one work is the walk there.
    EXPECT_EQ(mSoldier->GetTopBehaviorType(), 1);
    EXPECT_EQ(mSoldier->GetBehaviors()->GetTypedAt(1), nullptr);

    TeamInvestigationBehavior underWay;
    underWay.mTarget = KvVector3(10.0f, 10.0f, 0.0f);
    UnderWay(underWay);
    EXPECT_EQ(Update(underWay), 0);
    mTeam->mAlertLevel = 1;
    EXPECT_EQ(Update(underWay), 1) << "contact: the engagement takes over";
}

TEST_F(TeamInvestigationTest, TheStreamIsTheTargetAndTwoFlags) {
    TeamInvestigationBehavior look;
    look.mTarget = KvVector3(1.0f, 2.0f, 0.5f);
    look.mStarted = true;
    look.mThrowGrenade = true;
    KvBinaryWriter out;
    look.Write(out);
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00,
                                           0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x3F, 0x01, 0x01};
    EXPECT_EQ(out.Bytes(), expected);
    TeamInvestigationBehavior back;
    KvBinaryReader in(expected.data(), expected.size(), "investigation");
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(back.mTarget, look.mTarget);
    EXPECT_TRUE(back.mStarted);
    EXPECT_TRUE(back.mThrowGrenade);
}

} // namespace
