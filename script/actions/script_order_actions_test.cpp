// The script's orders to the computer's fire teams, platoons, soldiers and vehicles.
#include <cstddef>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/captive_behavior.h"
#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/hostage_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/core/ai_units.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_company.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "data/mission/plan_actions.h"
#include "script/oru_script_mgr.h"
#include "testsupport/script/script_test_world.h"

namespace {

// A soldier's place in the organisation, member number included.
class OrdTestHuman final : public ISimHuman {
public:
    // The fixture sets only the team and member numbers; company and platoon keep their zeros,
    // which matches where its soldiers are registered.
    int32_t GetCompanyIndex() const override { return mCompany; }
    int32_t GetPlatoonIndex() const override { return mPlatoon; }
    int32_t GetTeamIndex() const override { return mTeam; }
    int32_t GetMemberIndex() const override { return mMember; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

    int32_t mCompany = 0;
    int32_t mPlatoon = 0;
    int32_t mTeam = 0;
    int32_t mMember = 0;
};

// A soldier, or a vehicle of its company.
class OrdTestUnit final : public OruSimController {
public:
    // A vehicle has no human, and that is how SoldierOf turns it away before asking for a
    // soldier's AI.
    ISimHuman* GetHuman() override { return mVehicle ? nullptr : &mHuman; }
    bool IsHuman() const override { return !mVehicle; }
    bool IsVehicle() const override { return mVehicle; }
    bool IsDead() const override { return mDead; }

    bool mVehicle = false;
    bool mDead = false;
    OrdTestHuman mHuman;
};

constexpr int32_t kNone = -1; // no behaviour on the stack

// Company 0 of platoon 0: fire team 0 of soldiers 10 and 11, fire team 1 of soldier 12; company 1
// owns vehicle 30. The script's handles: 1, 2, 3 the soldiers, 4 the vehicle; 5 fire team 0,
// 6 fire team 1, 7 the platoon, 8 company 0; 99 is bound to nothing.
class ScriptOrderActionsTest : public ::testing::Test {
protected:
    // Both global pointers are set to the fixture's own manager. The order actions look up units
    // through the interface pointer, so its former value is saved for TearDown.
    void SetUp() override {
        gOruAIMgr = &mAI;
        mPreviousAI = gIOruAIMgr;
        gIOruAIMgr = &mAI;
        mAI.AddCompanyAI(0, KvString("Alpha Co"));
        mAI.AddCompanyAI(1, KvString("Bravo Co"));
        mAI.AddPlatoonAI(0, 0, KvString("First"));
        mAI.AddFireTeamAI(0, 0, 0, KvString("Alpha"), true);
        mAI.AddFireTeamAI(0, 0, 1, KvString("Bravo"), true);
        // The two arrays are read side by side: index 2 gives soldier 12, who is member 0 of fire
        // team 1 and gets handle 3.
        const int32_t teams[] = {0, 0, 1};
        const int32_t members[] = {0, 1, 0};
        for (int32_t i = 0; i < 3; ++i) {
            OrdTestUnit* soldier = Add(10 + i);
            soldier->mCompanyIndex = 0;
            soldier->mHuman.mTeam = teams[i];
            soldier->mHuman.mMember = members[i];
            mSoldiers.push_back(mAI.AddSoldierAI(0, 0, teams[i], members[i], KvString("s"), 10 + i));
            mScript.GetObjectIds()[1 + i] = 10 + i;
        }
        OrdTestUnit* vehicle = Add(30);
        vehicle->mVehicle = true;
        vehicle->mCompanyIndex = 1;
        mVehicle = mAI.AddVehicleAI(1, 0, KvString("Truck"), 30);
        mScript.GetObjectIds()[4] = 30;
        mScript.GetUnitAddresses()[5] = OruScriptMgr::MakeUnitAddress(0, 0, 0);
        mScript.GetUnitAddresses()[6] = OruScriptMgr::MakeUnitAddress(0, 0, 1);
        // 0xFF fills the levels an address leaves open: the platoon's address names no team, and
        // the company's names neither platoon nor team.
        mScript.GetUnitAddresses()[7] = OruScriptMgr::MakeUnitAddress(0, 0, 0xFF);
        mScript.GetUnitAddresses()[8] = OruScriptMgr::MakeUnitAddress(0, 0xFF, 0xFF);
    }
    // The manager is a member of the fixture and is destroyed after this runs, so neither global
    // may go on pointing at it.
    void TearDown() override {
        gOruAIMgr = nullptr;
        gIOruAIMgr = mPreviousAI;
    }
    // The returned pointer stays good while more units are added, because the vector moves its
    // unique_ptrs when it grows and not the units they own.
    OrdTestUnit* Add(int32_t id) {
        mUnits.push_back(std::make_unique<OrdTestUnit>());
        mUnits.back()->SetId(id);
        mWorld.mObjects.Add(id, mUnits.back().get());
        return mUnits.back().get();
    }
    // The handle is pushed last and is therefore the first operand the action pops. An action that
    // takes more needs the others pushed before this call.
    void Run(int32_t action, int32_t handle) {
        mScript.PushOperand(static_cast<uint32_t>(handle));
        EXPECT_TRUE(mScript.ExecuteAction(action)) << action;
    }
    // The behaviour types of the stack, top first.
    static std::vector<int32_t> Types(const AIObject* unit) {
        std::vector<int32_t> types;
        // The walk ends at the first index that yields null, so an empty stack gives an empty
        // list.
        for (int32_t i = 0; const AIBehavior* b = unit->GetBehaviors()->GetTypedAt(i); ++i) {
            types.push_back(b->GetType());
        }
        return types;
    }
    static int32_t Top(const AIObject* unit) {
        const std::vector<int32_t> types = Types(unit);
        return types.empty() ? kNone : types.front();
    }

    ScrTestWorld mWorld;
    OruAIMgr mAI;
    IOruAIMgr* mPreviousAI = nullptr;
    OruScriptMgr mScript;
    std::vector<std::unique_ptr<OrdTestUnit>> mUnits;
    std::vector<AISoldier*> mSoldiers;
    AIVehicle* mVehicle = nullptr;
};

TEST_F(ScriptOrderActionsTest, APrisonerIsTakenOnceAndLetGoOnlyFromHisOwnKindOfHold) {
    struct Step {
        int32_t action;
        std::vector<int32_t> stack; // soldier 10's after the action, top first
        bool kept;                  // the top behaviour is the one from before, its state kept
    };
    // The rows are one running story: each starts from the stack the row before it left, so they
    // cannot be reordered or dropped singly.
    const Step steps[] = {
        {83, {27}, false}, // captive: what he did is dropped
        {83, {27}, true},  // captive again: still the one
        {88, {27}, true},  // releasing a hostage leaves a captive be
        {84, {}, false},   // released
        {84, {}, false},   // nothing to release
        {88, {}, false},   // nor as a hostage
        {87, {26}, false}, // hostage
        {87, {26}, true},  // once
        {84, {26}, true},  // releasing a captive leaves a hostage be
        {83, {27}, false}, // a hostage made captive changes hold
        {84, {}, false},
    };
    // With something already on the stack, the first row's {27} shows that taking a prisoner
    // clears the stack and does not merely cover it.
    mSoldiers[0]->GetBehaviors()->PushFront(new DelayBehavior());
    // A rescuer id no new hold starts with marks the one on top.
    const auto rescuerOfTop = [this]() -> int32_t* {
        AIBehavior* top = mSoldiers[0]->GetBehaviors()->GetTypedAt(0);
        if (auto* captive = dynamic_cast<CaptiveBehavior*>(top)) {
            return &captive->mRescuerId;
        }
        // On an empty stack both casts give null, and so does this function. The kept flag of a
        // row with an empty stack is therefore not checked.
        auto* hostage = dynamic_cast<HostageBehavior*>(top);
        return hostage ? &hostage->mRescuerId : nullptr;
    };
    for (const Step& step : steps) {
        Run(step.action, 1);
        EXPECT_EQ(Types(mSoldiers[0]), step.stack) << step.action;
        if (int32_t* rescuer = rescuerOfTop()) {
            // A hold just made does not carry 77, so finding 77 means the object marked in an
            // earlier step is still on top. The second 83 finds it, while the later change from
            // hostage to captive does not.
            EXPECT_EQ(*rescuer == 77, step.kept) << step.action;
            *rescuer = 77;
        }
    }
    // Each action has popped the one handle it was given, including those that changed nothing.
    EXPECT_EQ(mScript.GetOperandCount(), 0);
}

TEST_F(ScriptOrderActionsTest, AFireTeamIsTakenPrisonerSoldierBySoldierSkippingTheUnusable) {
    // Unit 1 is soldier 11, the second member of fire team 0. The loop over the team has to pass
    // him by and still deal with the others.
    mUnits[1]->mDead = true;
    Run(85, 5);
    EXPECT_EQ(Top(mSoldiers[0]), 27);
    EXPECT_EQ(Top(mSoldiers[1]), kNone) << "a dead soldier is skipped";
    EXPECT_EQ(Top(mSoldiers[2]), kNone) << "another fire team";
    mUnits[1]->mDead = false;
    // Type 27 on top is not the 26 asked for, so soldier 10's stack is cleared and a hostage hold
    // put on it. Soldier 11, alive again, gets his first hold.
    Run(89, 5);
    EXPECT_EQ(Top(mSoldiers[0]), 26) << "a captive made hostage changes hold";
    EXPECT_EQ(Top(mSoldiers[1]), 26);
    // Action 86 releases type 27 only, and both soldiers now have 26 on top, so nothing is popped
    // until action 90 asks for the matching type.
    Run(86, 5);
    EXPECT_EQ(Top(mSoldiers[0]), 26) << "a hostage hold is not a captive's";
    EXPECT_EQ(Top(mSoldiers[1]), 26);
    Run(90, 5);
    EXPECT_EQ(Top(mSoldiers[0]), kNone);
    EXPECT_EQ(Top(mSoldiers[1]), kNone);
    EXPECT_EQ(Top(mSoldiers[2]), kNone);
}

// A fire team's prisoner is following only once his hold has a move under it; his rescuer's
// company is what the script gets.
TEST_F(ScriptOrderActionsTest, AFollowingPrisonerNamesHisRescuersCompany) {
    // The count after the call must be zero, so this works only when the operand stack is empty
    // beforehand.
    const auto evaluate = [this](int32_t function, int32_t handle) {
        mScript.PushOperand(static_cast<uint32_t>(handle));
        const uint32_t word = mScript.EvaluateFunction(function);
        EXPECT_EQ(mScript.GetOperandCount(), 0) << function;
        return word;
    };
    // The word function 62 gives when there is no company to name.
    constexpr uint32_t kNoUnit = 0xFFFFFFFFu;
    mAI.GetFireTeamAI(0, 0, 0)->mLeader = mSoldiers[0]; // the point man, as a running team has him
    Run(83, 1);
    auto* captive = dynamic_cast<CaptiveBehavior*>(mSoldiers[0]->GetBehaviors()->GetTypedAt(0));
    ASSERT_NE(captive, nullptr);
    // Object 30 is the vehicle of company 1, while the prisoner belongs to company 0. An answer
    // taken from the prisoner's own company would thus show up as wrong.
    captive->mRescuerId = 30;
    // Only the low byte of the returned word is compared for function 61.
    EXPECT_EQ(evaluate(61, 5) & 0xFFu, 0u) << "held but not following";
    EXPECT_EQ(evaluate(62, 5), kNoUnit);

    // The hold may not have a child stack yet, so one is taken before anything is pushed. The
    // delay behaviour plays the part of the move.
    if (!captive->mChildren) {
        captive->mChildren = AIBehaviorStack::Take();
    }
    captive->mChildren->PushFront(new DelayBehavior());
    EXPECT_EQ(evaluate(61, 5) & 0xFFu, 1u);
    EXPECT_EQ(evaluate(61, 6) & 0xFFu, 0u) << "fire team 1's point man is free";
    // Function 62 returns a handle and not an address. The address is looked up under that handle,
    // and at() throws if the function did not register one.
    const auto handle = static_cast<int32_t>(evaluate(62, 5));
    EXPECT_EQ(mScript.GetUnitAddresses().at(handle), OruScriptMgr::MakeUnitAddress(1, 0xFF, 0xFF))
        << "the vehicle's company, as a whole";

    // The prisoner is still following here and only the rescuer id changes, so the missing answer
    // can come from nothing but the rescuer.
    for (const int32_t rescuer : {-1, 77}) { // none, and one no longer in the world
        captive->mRescuerId = rescuer;
        EXPECT_EQ(evaluate(62, 5), kNoUnit) << rescuer;
    }
}

TEST_F(ScriptOrderActionsTest, AFleeingSoldierIsTakenPrisonerNoMore) {
    Run(62, 1);
    ASSERT_EQ(Types(mSoldiers[0]), std::vector<int32_t>{25});
    // Type 25 on top is neither 27 nor 26, so the test for an equal hold would let both actions
    // through. What stops them is IsAble, and the flight stays on the stack untouched.
    for (const int32_t action : {83, 87}) {
        Run(action, 1);
        EXPECT_EQ(Types(mSoldiers[0]), std::vector<int32_t>{25}) << action;
    }
    Run(63, 6);
    EXPECT_EQ(Top(mSoldiers[2]), 25);
    EXPECT_EQ(Top(mSoldiers[1]), kNone) << "fire team 1 alone";
    // Soldiers 10 and 12 are fleeing already and soldier 11 is not. All three must end with a
    // single 25, so a second order to flee does not stack another.
    Run(65, 8);
    for (AISoldier* soldier : mSoldiers) {
        EXPECT_EQ(Types(soldier), std::vector<int32_t>{25});
    }
}

TEST_F(ScriptOrderActionsTest, ClearingOrdersEmptiesTheFireTeamsOrTheVehiclesOwnStackOnly) {
    AIFireTeam* alpha = mAI.GetFireTeamAI(0, 0, 0);
    alpha->GetBehaviors()->PushFront(new DelayBehavior());
    mSoldiers[0]->GetBehaviors()->PushFront(new DelayBehavior());
    mVehicle->GetBehaviors()->PushFront(new DelayBehavior());
    // Handle 1 is bound to an object, but one without a vehicle AI, so the action ends there. The
    // check on soldier 10's stack below would fail if it had been cleared.
    Run(30, 1); // a soldier is no vehicle
    Run(29, 5);
    EXPECT_EQ(Top(alpha), kNone);
    EXPECT_NE(Top(mSoldiers[0]), kNone) << "the soldiers keep theirs";
    EXPECT_NE(Top(mVehicle), kNone);
    // The same action with the vehicle's own handle does clear, which shows that the earlier call
    // was turned away because of the unit and not the action.
    Run(30, 4);
    EXPECT_EQ(Top(mVehicle), kNone);
}

TEST_F(ScriptOrderActionsTest, APlatoonStoppedAndStartedKeepsItsFireTeamsStacks) {
    AIPlatoon* platoon = mAI.GetPlatoonAI(0, 0);
    AIFireTeam* alpha = mAI.GetFireTeamAI(0, 0, 0);
    // The entry is there to be lost: if stopping or starting the platoon cleared its teams'
    // stacks, the check after the restart would find none.
    alpha->GetBehaviors()->PushFront(new DelayBehavior());
    Run(116, 7);
    EXPECT_FALSE(platoon->mEnabled);
    Run(115, 7);
    EXPECT_TRUE(platoon->mEnabled);
    EXPECT_NE(Top(alpha), kNone);
    // A fire team's address names its platoon too.
    Run(116, 6);
    EXPECT_FALSE(platoon->mEnabled);
}

TEST_F(ScriptOrderActionsTest, ASuspendedFireTeamDropsEverythingAndResumingGivesNothingBack) {
    AIFireTeam* alpha = mAI.GetFireTeamAI(0, 0, 0);
    alpha->GetBehaviors()->PushFront(new DelayBehavior());
    for (AISoldier* soldier : mSoldiers) {
        soldier->GetBehaviors()->PushFront(new DelayBehavior());
    }
    Run(61, 5);
    EXPECT_EQ(Top(alpha), kNone);
    EXPECT_EQ(alpha->mSuspended, 1);
    // The first two soldiers are fire team 0; the third belongs to fire team 1 and is checked
    // separately as the one left alone.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Top(mSoldiers[i]), kNone) << i;
        EXPECT_EQ(mSoldiers[i]->mSuspended, 1) << i;
    }
    EXPECT_NE(Top(mSoldiers[2]), kNone) << "another fire team";
    EXPECT_EQ(mSoldiers[2]->mSuspended, 0);
    // Resuming takes the suspended mark off the team and its soldiers, but the delays pushed at
    // the start were dropped on suspension and are not put back.
    Run(60, 5);
    EXPECT_EQ(alpha->mSuspended, 0);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(mSoldiers[i]->mSuspended, 0) << i;
        EXPECT_EQ(Top(mSoldiers[i]), kNone) << "nothing comes back " << i;
    }
    EXPECT_EQ(Top(alpha), kNone);
}

// The plan of script id 2 is plan 70, a wait; script id 3 names no plan.
TEST_F(ScriptOrderActionsTest, APlanOrderGivesTheFireTeamOrVehicleThePlanOfItsScriptId) {
    SetupFilePlanEntry plan;
    // The two ids differ on purpose. The action finds the plan by script id 2 and then builds it
    // by id 70, so mixing them up would find nothing.
    plan.mVaskId = 70;
    plan.mScriptId = 2;
    auto wait = std::make_unique<SetupFilePlanActionWait>();
    wait->mTime = 3.0f;
    plan.mActions.push_back(std::move(wait));
    mWorld.Setup().mPlans.Add(plan);
    // The plan's id goes on the stack before the handle, because AssignPlan pops the unit or actor
    // first and the plan second.
    const auto order = [this](int32_t action, int32_t planScriptId, int32_t handle) {
        mScript.PushOperand(static_cast<uint32_t>(planScriptId));
        Run(action, handle);
        EXPECT_EQ(mScript.GetOperandCount(), 0) << action;
    };
    AIFireTeam* alpha = mAI.GetFireTeamAI(0, 0, 0);
    // The delay behaviour has type 18, the same type the plan's wait puts on the fire team and the
    // vehicle further down.
    mSoldiers[0]->GetBehaviors()->PushFront(new DelayBehavior());
    order(26, 3, 5);
    EXPECT_EQ(Top(mSoldiers[0]), 18) << "a plan the list lacks changes nothing";
    order(26, 2, 99);
    EXPECT_EQ(Top(alpha), kNone);
    order(26, 2, 5);
    EXPECT_EQ(Types(alpha), (std::vector<int32_t>{18}));
    EXPECT_EQ(Top(mSoldiers[0]), kNone) << "the soldiers drop what they did";
    EXPECT_EQ(Top(mAI.GetFireTeamAI(0, 0, 1)), kNone) << "another fire team";
    // A soldier's handle given to the vehicle action finds no vehicle AI. The next call uses the
    // real vehicle, whose stack then holds exactly one behaviour.
    order(27, 2, 1);
    order(27, 2, 4);
    EXPECT_EQ(Types(mVehicle), (std::vector<int32_t>{18}));
}

TEST_F(ScriptOrderActionsTest, AnUnboundOrMissingUnitChangesNothingAndTakesOnlyItsOperand) {
    // The three handles fail at different points. 99 is bound to nothing. 9 is bound as an object
    // that is not in the world, and 10 as a unit whose company has no AI. For the other kind of
    // operand, 9 and 10 are simply unbound.
    mScript.GetObjectIds()[9] = 77;                                          // no such object
    mScript.GetUnitAddresses()[10] = OruScriptMgr::MakeUnitAddress(3, 0, 0); // no such company
    for (const int32_t handle : {99, 9, 10}) {
        // Actions 26 and 27 are left out because they take two operands, which this one-handle
        // round cannot feed.
        for (const int32_t action :
             {29, 30, 60, 61, 62, 63, 64, 65, 83, 84, 85, 86, 87, 88, 89, 90, 115, 116}) {
            // This value lies under the handle. An action that popped one operand too many would
            // take it, and one that popped none would leave two. It is removed again so that the
            // next round starts empty.
            mScript.PushOperand(0xABCDu);
            Run(action, handle);
            ASSERT_EQ(mScript.GetOperandCount(), 1) << action;
            EXPECT_EQ(mScript.PopOperand(), 0xABCDu);
        }
    }
    for (AISoldier* soldier : mSoldiers) {
        EXPECT_EQ(Top(soldier), kNone);
    }
    // Action 116 ran with all three handles, and the platoon is still being updated.
    EXPECT_TRUE(mAI.GetPlatoonAI(0, 0)->mEnabled);
}

} // namespace
