/*
 * Runs state changes from the top of a real team's stack and looks at the team, its three soldiers
 * and what is left on the stack. RunOnStack places the change above a delay, so a delay found on
 * top afterwards proves that the step ended and the plan went on. A table covers most kinds with a
 * fresh team for each row; rides, suspension and holds have tests of their own because they depend
 * on member order or on the stack.
 */
#include "ai/behaviors/team_state_change_behavior.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ai/behaviors/captive_behavior.h"
#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/flee_behavior.h"
#include "ai/behaviors/ride_behavior.h"
#include "ai/behaviors/team_hold_behavior.h"
#include "ai/behaviors/vehicle_state_change_behavior.h"
#include "objects/human/sim_human_state.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

// SetUp builds the first team on top of the base fixture, and a test may call NewTeam again for
// one untouched by earlier changes.
class TeamStateChangeTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        NewTeam();
    }
    // A fire team of three of its own, the next of platoon 0, as the one the test works on.
    void NewTeam() {
        // The first call, with t = 0, fills the team the base fixture already made; later calls
        // add teams 1, 2 and so on to the same platoon.
        const int32_t t = mTeamCount++;
        mTeam = t == 0 ? mTeam : mAI.AddFireTeamAI(0, 0, t, KvString("team"), true);
        for (int32_t m = 0; m < 3; ++m) {
            // mMembers keeps the soldiers of earlier teams, so ids never repeat: 10 to 12 for the
            // first team, 13 to 15 for the second.
            const auto id = static_cast<int32_t>(10 + mMembers.size());
            mMembers.push_back(Make(id, 0, HumanCreation{KvVector3(static_cast<float>(m), 0.0f, 0.0f)}));
            SimHuman* human = mMembers.back().get();
            // The human carries the same company, platoon, team and member numbers that its AI is
            // registered under just below.
            human->mCompanyIndex = 0;
            human->mPlatoonIndex = 0;
            human->mTeamIndex = t;
            human->mMemberIndex = m;
            mAI.AddSoldierAI(0, 0, t, m, KvString("member"), id);
        }
        mTeam->SetLeader(mTeam->GetMember(0));
    }
    // Teams set up so far, which is also the index of the next one.
    int32_t mTeamCount = 0;
    // The change run from the top of the team's stack, above a wait the plan keeps for later.
    void RunOnStack(TeamStateChangeBehavior* change) {
        mTeam->GetBehaviors()->Clear();
        // PushBack appends, so the change pushed first is on top and the delay waits beneath it. A
        // single update is all the change gets.
        mTeam->GetBehaviors()->PushBack(change);
        mTeam->GetBehaviors()->PushBack(new DelayBehavior(5.0f));
        mTeam->GetBehaviors()->UpdateFireTeam(mTeam);
    }
    AISoldier* Member(int32_t m) const { return mTeam->GetMember(m); }
};

TEST_F(TeamStateChangeTest, EachKindChangesItsSettingLocksItAsAskedAndTheStepEnds) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t value;
        uint8_t lock;
        std::function<void(AIFireTeam&)> before;
        std::function<bool(const AIFireTeam&)> changed;
    };
    // True only if the test holds for every member, so one soldier left out fails the row.
    const auto each = [](const AIFireTeam& t, const std::function<bool(const AISoldier&)>& test) {
        for (int32_t m = 0; m < t.GetMemberCount(); ++m) {
            if (!test(*t.GetMember(m))) {
                return false;
            }
        }
        return true;
    };
    // The kinds are written as plain numbers, so renumbering a constant in the header would show
    // up here.
    const Case cases[] = {
        {"engagement mode", 1, 2, 0, nullptr, [](const AIFireTeam& t) { return t.mCombatROE == 2; }},
        {"advance at all costs", 2, 2, 0, nullptr, [](const AIFireTeam& t) { return t.mMovementROE == 2; }},
        {"movement mode, locked", 3, 2, 1, nullptr,
         [&](const AIFireTeam& t) {
             return each(t, [](const AISoldier& s) { return s.mGait == 2 && s.mGaitLocked; });
         }},
        {"stance through a lock, unlocked", 4, 3, 0, [](AIFireTeam& t) { t.GetMember(1)->mStanceLocked = 1; },
         [&](const AIFireTeam& t) {
             // Member 1 starts with his stance locked. He must still reach stance 3, and end
             // unlocked since the change asks for no lock.
             return each(t, [](const AISoldier& s) { return s.mStance == 3 && !s.mStanceLocked; });
         }},
        {"alert state, locked", 5, 2, 1, nullptr,
         [&](const AIFireTeam& t) {
             return each(t, [](const AISoldier& s) {
                 // The level is read from the human's controller, which shows that the change went
                 // beyond the AI soldier's own fields.
                 return s.GetHuman()->GetOruSimController()->mAlertLevel == 2 && s.mAlertLocked;
             });
         }},
        {"weapon slot", 6, 0x101, 0, nullptr,
         [&](const AIFireTeam& t) {
             // The row's value 0x101 keeps only its low byte, leaving slot 1.
             return each(t, [](const AISoldier& s) { return s.mControls->mSelectedSlot == 1; });
         }},
        {"formation, locked", 7, 2, 1, nullptr,
         [](const AIFireTeam& t) { return t.mFormation == 2 && t.mFormationLocked; }},
        {"no grenades", 9, 0, 0, nullptr,
         [&](const AIFireTeam& t) {
             return each(t, [](const AISoldier& s) { return s.mGrenadesAllowed == 0; });
         }},
        {"captives", 11, 0, 0, nullptr,
         [&](const AIFireTeam& t) {
             return each(
                 t, [](const AISoldier& s) { return s.GetTopBehaviorType() == AISoldier::kTypeCaptive; });
         }},
        {"fleeing in silence", 10, 1, 1, nullptr,
         [&](const AIFireTeam& t) {
             return each(t, [](const AISoldier& s) {
                 const auto* flee = dynamic_cast<const FleeBehavior*>(s.GetBehaviors()->GetTop());
                 return flee && flee->mState == FleeBehavior::kStateSilent && flee->mFlag == 1;
             });
         }},
        {"a kind beyond 13 does nothing", 14, 2, 1, nullptr,
         [](const AIFireTeam& t) { return t.mCombatROE == kCombatROEAssault && !t.mFormationLocked; }},
    };
    for (const Case& c : cases) {
        // Without a new team, a lock or a captive left by one row could decide the next. SetUp
        // already used index 0, so the first row works on team 1.
        NewTeam();
        if (c.before) {
            c.before(*mTeam);
        }
        RunOnStack(new TeamStateChangeBehavior(c.kind, c.value, c.lock));
        EXPECT_TRUE(c.changed(*mTeam)) << c.name;
        // This holds for the unknown kind too: it changes nothing but does not block the plan.
        EXPECT_NE(dynamic_cast<DelayBehavior*>(mTeam->GetBehaviors()->GetTop()), nullptr)
            << c.name << ": the step is done and the plan goes on";
    }
}

TEST_F(TeamStateChangeTest, ARideMakesOnlyTheFirstUsableMemberTheDriver) {
    // The lock of 1 asks for a driver; the value of -1 plays no part in a ride.
    auto* ride = new TeamStateChangeBehavior(TeamStateChangeBehavior::kRide, -1, 1);
    ride->mName = KvString("Truck");
    RunOnStack(ride);
    std::vector<bool> drivers;
    for (int32_t m = 0; m < 3; ++m) {
        const auto* top = dynamic_cast<const RideBehavior*>(Member(m)->GetBehaviors()->GetTop());
        ASSERT_NE(top, nullptr) << m;
        EXPECT_EQ(top->mVehicleName, KvString("Truck"));
        drivers.push_back(top->mDriver);
    }
    EXPECT_EQ(drivers, (std::vector<bool>{true, false, false}));
}

// Suspending from the team's own stack empties it, the step itself once its update is over;
// a hold order puts the team's hold on top once the step has gone.
TEST_F(TeamStateChangeTest, ASuspensionOnTheStackEmptiesItAndAHoldComesAfterTheStep) {
    // Each soldier gets something to do first, so that an empty stack afterwards is the work of
    // the suspension.
    for (int32_t m = 0; m < 3; ++m) {
        Member(m)->GetBehaviors()->PushFront(new DelayBehavior());
    }
    RunOnStack(new TeamStateChangeBehavior(TeamStateChangeBehavior::kSuspended, 1, 0));
    // Both are gone: the delay was popped from beneath the running step, and the step left when
    // its update was over.
    EXPECT_EQ(mTeam->GetBehaviors()->GetTop(), nullptr);
    EXPECT_EQ(mTeam->mSuspended, 1);
    for (int32_t m = 0; m < 3; ++m) {
        EXPECT_TRUE(Member(m)->GetBehaviors()->IsEmpty()) << m;
        EXPECT_EQ(Member(m)->mSuspended, 1) << m;
    }
    // RunOnStack puts a new change on the suspended team's empty stack, and calling the stack
    // directly still runs it.
    RunOnStack(new TeamStateChangeBehavior(TeamStateChangeBehavior::kSuspended, 0, 0));
    EXPECT_EQ(mTeam->mSuspended, 0);
    EXPECT_EQ(Member(2)->mSuspended, 0);
    EXPECT_TRUE(Member(2)->GetBehaviors()->IsEmpty()) << "resumed, nothing comes back";

    RunOnStack(new TeamStateChangeBehavior(TeamStateChangeBehavior::kMovementOrder, kMovementROEHold, 0));
    EXPECT_EQ(mTeam->mMovementROE, kMovementROEHold);
    const AIBehavior* top = mTeam->GetBehaviors()->GetTop();
    ASSERT_NE(dynamic_cast<const TeamHoldBehavior*>(top), nullptr);
    // The delay directly under the hold shows that the step left the stack before the hold was
    // pushed, with nothing remaining between them.
    EXPECT_NE(dynamic_cast<const DelayBehavior*>(top->mNext), nullptr);
    // Both the kind and the value count: movement order 2 answers true, movement order 1 does not.
    EXPECT_TRUE(TeamStateChangeBehavior(2, 2, 0).IsAdvanceAtAllCosts());
    EXPECT_FALSE(TeamStateChangeBehavior(2, 1, 0).IsAdvanceAtAllCosts());
}

} // namespace
