#include "ai/behaviors/team_investigation_behavior.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "data/files/inventory.h"
#include "data/files/projectile_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/ai/structure_test_fixture.h"

namespace {

constexpr uint16_t kFragId = 10;

// Takes the place of the global data manager for as long as it lives and puts the former one back
// when destroyed. Copying is forbidden because a copy's destructor would also write the global
// pointer.
class InvestigationTestData final : public OruDefaultDataMgr {
public:
    InvestigationTestData() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~InvestigationTestData() { gIOruDataMgr = mPrevious; }
    InvestigationTestData(const InvestigationTestData&) = delete;
    InvestigationTestData& operator=(const InvestigationTestData&) = delete;
    ProjectileFile* GetProjectile(uint16_t id) const override {
        // Only the one grenade id is known; other ids give null. The const_cast is needed because
        // the interface returns a pointer to non-const from a const method.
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
        // Puts the former data manager back before the base class tears down, and after the humans
        // and their inventories are gone.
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
        // The same target as the behaviour's own, since a different one would make the update
        // throw this move away and lay out another.
        move->mTarget = look.mTarget;
        move->mChildren->PushFront(new DelayBehavior(1.0e6f));
        look.mChildren->PushFront(move);
        // Skips the first-update branch, so no thrower is chosen and no stack is cleared; the
        // leader stays the soldier named in SetUp.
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
    // Squared distances of 1600, 1225 and 900 are all outside the limit, as the test is strictly
    // below 900. The 29.9 m used next gives 894.01 and sets off the throw.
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

// 15 m gives 225, below the 400 at which a throw is given up. UnderWay is not used, so one update
// both lays out the move and drops the grenade.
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
    // The field reaches 50 m from the origin on each axis, so no level is found at 500 and the
    // update returns before a child move is made.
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
    // The 0 here shows that the move is still running, so the 1 below can come from nothing but
    // the raised alert level.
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
    // Four zero bytes from the base class, three little-endian floats and two flag bytes make 18
    // in all. 1.0 is 00 00 80 3F, 2.0 is 00 00 00 40 and 0.5 is 00 00 00 3F.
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
