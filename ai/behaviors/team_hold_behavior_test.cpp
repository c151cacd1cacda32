#include "ai/behaviors/team_hold_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/flee_behavior.h"
#include "ai/behaviors/place_demo_charge_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "data/files/hand_held_item_file.h"
#include "testsupport/ai/team_fight_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// The armed soldiers' guns, and item 7, a demolition charge.
class TeamHoldTestData final : public OruDefaultDataMgr {
public:
    static constexpr uint16_t kCharge = 7;

    explicit TeamHoldTestData(AIArmedTestData& guns) : mGuns(guns), mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        mCharge.mType = 3;
    }
    ~TeamHoldTestData() { gIOruDataMgr = mPrevious; }
    TeamHoldTestData(const TeamHoldTestData&) = delete;
    TeamHoldTestData& operator=(const TeamHoldTestData&) = delete;

    GunFile* GetGun(uint16_t id) const override { return mGuns.GetGun(id); }
    CombatModelFile* GetCombatModel() override { return mGuns.GetCombatModel(); }
    HandHeldItemFile* GetHandHeldItem(uint16_t id) const override {
        return id == kCharge ? const_cast<HandHeldItemFile*>(&mCharge) : nullptr;
    }

    HandHeldItemFile mCharge;

private:
    AIArmedTestData& mGuns;
    IOruDataMgr* mPrevious;
};

class TeamHoldTest : public AITeamFightTest {
protected:
    void SetUp() override {
        AITeamFightTest::SetUp();
        for (int32_t i = 0; i < 3; ++i) {
            Member(KvVector3(2, 2.0f + 2.0f * static_cast<float>(i), 0));
        }
    }
    AISoldier* Soldier(int32_t i) const { return mTeam->GetMember(i); }
    void GiveCharge(int32_t member) {
        mMembers[static_cast<size_t>(member)]->GetInventory()->AddHandHeldItemById(
            1, TeamHoldTestData::kCharge, 1);
    }
    void ClearAll() {
        for (int32_t i = 0; i < 3; ++i) {
            Soldier(i)->GetBehaviors()->Clear();
        }
    }

    TeamHoldTestData mChargeData{mArmedData};
};

TEST_F(TeamHoldTest, UnderAnOrderToAdvanceItGoesAtOnceSettingTheTeamUpOnlyWhenAtAllCosts) {
    const struct {
        const char* name;
        int32_t movement;
        bool done;
        bool setUp;
    } cases[] = {
        {"Hold", kMovementROEHold, false, true},
        {"Advance", kMovementROEAdvance, true, false},
        {"Advance At All Costs", kMovementROEAdvanceAtAllCosts, true, true},
    };
    Known(KvVector3(9, 9, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearAll();
        Soldier(2)->GetBehaviors()->PushFront(new CoverAreaBehavior());
        mTeam->mMovementROE = c.movement;
        TeamHoldBehavior hold;
        hold.mTakeCover = true;
        EXPECT_EQ(Step(hold), c.done);
        EXPECT_EQ(hold.mStarted, c.setUp);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(TypeAt(Soldier(i)), c.setUp ? kTypeRunForCover : -1) << i;
        }
        if (!c.setUp) {
            continue;
        }
        const auto* run = static_cast<const RunForCoverBehavior*>(At(Soldier(0)));
        EXPECT_FLOAT_EQ(run->mThreatPos.x, 9.0f) << "from his nearest enemy";
        EXPECT_FLOAT_EQ(run->mSearchRadius, TeamHoldBehavior::kCoverRadius);
        // Set up once: a second update leaves what each soldier does. He is on his way, which a
        // run made again would not be, wherever it was made.
        auto* running = dynamic_cast<RunForCoverBehavior*>(Soldier(1)->GetBehaviors()->GetTypedAt(0));
        ASSERT_NE(running, nullptr);
        running->mMoving = true;
        EXPECT_EQ(Step(hold), c.done);
        const auto* after = dynamic_cast<const RunForCoverBehavior*>(At(Soldier(1)));
        ASSERT_NE(after, nullptr);
        EXPECT_TRUE(after->mMoving);
    }
}

TEST_F(TeamHoldTest, UnderSuppressOneSoldierSuppressesTheLatestEnemyAboveHisRunForCover) {
    const struct {
        const char* name;
        bool autonomous;
        int32_t combat;
        int32_t able;
        int32_t suppressors;
    } cases[] = {
        {"a commanded team in Suppress", false, kCombatROESuppress, 3, 1},
        {"two able soldiers", false, kCombatROESuppress, 2, 1},
        {"one able soldier", false, kCombatROESuppress, 1, 0},
        {"in Assault", false, kCombatROEAssault, 3, 0},
        {"a team that runs itself", true, kCombatROESuppress, 3, 0},
    };
    Known(KvVector3(9, 2, 0));
    mTeam->mThreats.back().mTime = Now() + 1.0f;
    Known(KvVector3(9, 9, 0));
    mTeam->mThreats.back().mTime = Now() + 2.0f;
    mTeam->mMovementROE = kMovementROEHold;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearAll();
        for (int32_t i = 0; i < 3; ++i) {
            mMembers[static_cast<size_t>(i)]->mState.mFirstHitTime = i < c.able ? SimHuman::kAlive : 1.0f;
        }
        mTeam->mAutonomous = c.autonomous;
        mTeam->mCombatROE = c.combat;
        TeamHoldBehavior hold;
        hold.mTakeCover = true;
        Step(hold);
        int32_t suppressors = 0;
        for (int32_t i = 0; i < c.able; ++i) {
            const AISoldier* s = Soldier(i);
            if (TypeAt(s) != kTypeSuppress) {
                EXPECT_EQ(TypeAt(s), kTypeRunForCover) << i;
                continue;
            }
            ++suppressors;
            EXPECT_FLOAT_EQ(static_cast<const SuppressBehavior*>(At(s))->mPoint.y, 9.0f) << "the latest";
            ASSERT_EQ(TypeAt(s, 1), kTypeRunForCover);
            EXPECT_FLOAT_EQ(static_cast<const RunForCoverBehavior*>(At(s, 1))->mThreatPos.y, 9.0f);
        }
        EXPECT_EQ(suppressors, c.suppressors);
        // A commanded team that fights watches from cover once it is there.
        const bool engage = !c.autonomous && c.combat != kCombatROERecon;
        const int32_t below = TypeAt(Soldier(0), TypeAt(Soldier(0)) == kTypeSuppress ? 2 : 1);
        EXPECT_EQ(below == kTypeCoverArea, engage);
    }
}

TEST_F(TeamHoldTest, WithoutTakingCoverItOnlyStopsTheSoldiersWhereTheyStand) {
    Known(KvVector3(9, 9, 0));
    mTeam->mMovementROE = kMovementROEHold;
    mTeam->mAutonomous = false;
    mTeam->mCombatROE = kCombatROESuppress;
    for (int32_t i = 0; i < 3; ++i) {
        Soldier(i)->GetBehaviors()->PushFront(new CoverAreaBehavior());
        Soldier(i)->mGoal = KvVector3(30, 30, 0);
        Soldier(i)->mGoalClosestSq = 1.0f;
    }
    TeamHoldBehavior hold;
    EXPECT_FALSE(Step(hold));
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Soldier(i)->GetBehaviors()->IsEmpty());
        EXPECT_FLOAT_EQ(Soldier(i)->mGoal.y, Soldier(i)->GetBodyPoint().y);
        EXPECT_FLOAT_EQ(Soldier(i)->mGoalClosestSq, 998001.0f);
    }
}

TEST_F(TeamHoldTest, ScatterRunsTheFreeSoldiersForCoverAndEndsStrictlyAfterItsEndTime) {
    mMembers[1]->SetActivationState(0);
    Soldier(2)->GetBehaviors()->PushFront(new FleeBehavior());
    ScatterBehavior scatter;
    scatter.Set(KvVector3(4, 4, 0), KvVector3(9, 1, 0), Now() + 0.1f);
    EXPECT_FALSE(Step(scatter));
    ASSERT_EQ(TypeAt(Soldier(0)), kTypeRunForCover);
    const auto* run = static_cast<const RunForCoverBehavior*>(At(Soldier(0)));
    EXPECT_FLOAT_EQ(run->mThreatPos.x, 4.0f);
    EXPECT_FLOAT_EQ(run->mSearchRadius, RunForCoverBehavior::kSearchRadius);
    const auto* watch = dynamic_cast<const CoverAreaBehavior*>(At(Soldier(0), 1));
    ASSERT_NE(watch, nullptr);
    EXPECT_FLOAT_EQ(watch->mPoint.x, 9.0f);
    EXPECT_FLOAT_EQ(watch->mConeAngle, kPi / 12.0f);
    EXPECT_TRUE(Soldier(1)->GetBehaviors()->IsEmpty()) << "the player's own";
    EXPECT_EQ(TypeAt(Soldier(2)), 25) << "still fleeing";
    scatter.mEndTime = Now();
    EXPECT_FALSE(Step(scatter)) << "not at its end time";
    Advance(50);
    EXPECT_TRUE(Step(scatter));
    EXPECT_EQ(TypeAt(Soldier(0)), kTypeRunForCover) << "set up once";
}

TEST_F(TeamHoldTest, ATeamActionPlacesItsChargeByTheNextCarrierWhenTheFirstIsLostAndEndsWithoutOne) {
    TeamDoActionBehavior none;
    none.mTarget = KvVector3(8, 8, 0);
    EXPECT_TRUE(Step(none)) << "nobody carries a charge";
    EXPECT_EQ(none.mActorId, -1);

    GiveCharge(1);
    GiveCharge(2);
    TeamDoActionBehavior action;
    action.mTarget = KvVector3(8, 8, 0);
    EXPECT_FALSE(Step(action));
    EXPECT_EQ(action.mActorId, 11);
    ASSERT_EQ(TypeAt(Soldier(1)), 21);
    EXPECT_FLOAT_EQ(static_cast<const PlaceDemoChargeBehavior*>(At(Soldier(1)))->mTarget.x, 8.0f);
    for (int32_t i : {0, 2}) {
        const auto* watch = dynamic_cast<const CoverAreaBehavior*>(At(Soldier(i)));
        ASSERT_NE(watch, nullptr) << i;
        const KvVector3 out = watch->mPoint - action.mTarget;
        EXPECT_NEAR(out.Length(), 50.0f, 1e-3f) << "watching outward";
        EXPECT_GE(out.y, -1e-3f) << "a half turn from the x axis";
        EXPECT_FLOAT_EQ(watch->mConeAngle, kPi / 4.0f);
    }
    EXPECT_FALSE(Step(action));
    EXPECT_EQ(action.mActorId, 11) << "waits for him";

    mMembers[1]->mState.mFirstHitTime = 1.0f;
    EXPECT_FALSE(Step(action));
    EXPECT_EQ(action.mActorId, 12) << "the next carrier";
    auto* place = static_cast<PlaceDemoChargeBehavior*>(Soldier(2)->GetBehaviors()->GetTypedAt(0));
    ASSERT_EQ(place->GetType(), 21);
    place->mState = PlaceDemoChargeBehavior::kDone;
    EXPECT_TRUE(Step(action));
    const auto* after = dynamic_cast<const CoverAreaBehavior*>(At(Soldier(2)));
    ASSERT_NE(after, nullptr) << "he watches outward once it is placed";
    EXPECT_NEAR((after->mPoint - Soldier(2)->GetBodyPoint()).Length(), 10.0f, 1e-3f);
}

TEST_F(TeamHoldTest, ALoadedActionWhoseActorIsGoneLaysItselfOutAgain) {
    GiveCharge(2);
    TeamDoActionBehavior action;
    action.mTarget = KvVector3(8, 8, 0);
    action.mStarted = true;
    action.mActorId = 77;
    // Somebody is busy, so the action is not laid out for idleness alone.
    Soldier(0)->GetBehaviors()->PushFront(new CoverAreaBehavior());
    KvBinaryWriter out;
    action.Write(out);
    TeamDoActionBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "team action");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_FALSE(Step(loaded));
    EXPECT_EQ(loaded.mActorId, 12);
    EXPECT_EQ(TypeAt(Soldier(2)), 21);
}

TEST_F(TeamHoldTest, StreamFormsArePinned) {
    TeamHoldBehavior hold;
    hold.mStarted = true;
    TsBytes holdBytes;
    holdBytes.U16(0).U16(0).U8(1).U8(0);
    ExpectRoundTrip(hold, holdBytes.Bytes());

    ScatterBehavior scatter;
    scatter.Set(KvVector3(1, 2, 3), KvVector3(4, 5, 6), 9.5f);
    scatter.mStarted = true;
    TsBytes scatterBytes;
    scatterBytes.U16(0).U16(0).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).F32(9.5f).U8(1);
    ExpectRoundTrip(scatter, scatterBytes.Bytes());

    TeamDoActionBehavior action;
    action.mTarget = KvVector3(7, 8, 9);
    TsBytes fresh;
    fresh.U16(0).U16(0).F32(7).F32(8).F32(9).U8(0).I32(-1);
    ExpectRoundTrip(action, fresh.Bytes());
    action.mStarted = true;
    action.mActorId = 11;
    TsBytes kept;
    kept.U16(0).U16(0).F32(7).F32(8).F32(9).U8(1).I32(11);
    ExpectRoundTrip(action, kept.Bytes());
}

} // namespace
