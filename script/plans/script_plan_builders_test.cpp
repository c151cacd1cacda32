// The mission's plans as behaviours on fire teams' and vehicles' stacks, and the script's
// orders that give them.
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/destroy_target_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/team_animation_behavior.h"
#include "ai/behaviors/team_cover_behavior.h"
#include "ai/behaviors/team_defend_zone_behavior.h"
#include "ai/behaviors/team_path_behavior.h"
#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "ai/behaviors/team_restart_plan_behavior.h"
#include "ai/behaviors/team_state_change_behavior.h"
#include "ai/behaviors/team_voice_behavior.h"
#include "ai/behaviors/vehicle_location_behavior.h"
#include "ai/behaviors/vehicle_restart_plan_behavior.h"
#include "ai/behaviors/vehicle_state_change_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_company.h"
#include "ai/team/ai_fire_team.h"
#include "ai/vehicle/ai_vehicle.h"
#include "data/mission/plan_actions.h"
#include "framework/motion/motion_names.h"
#include "script/oru_script_mgr.h"
#include "testsupport/script/script_test_world.h"

namespace {

using PlanSteps = std::vector<std::unique_ptr<SetupFilePlanAction>>;

// Step cannot be deduced from a lambda, so callers name it. Without a setter the step keeps its
// default values, which several cases rely on.
template <typename Step>
std::unique_ptr<SetupFilePlanAction> MakePlanStep(const std::function<void(Step&)>& set = {}) {
    auto step = std::make_unique<Step>();
    // Calling an empty std::function would throw, hence the test.
    if (set) {
        set(*step);
    }
    return step;
}

// For type 0 the points are box corners, in any order; otherwise a is the centre and b lies on the
// rim.
std::unique_ptr<SetupFilePlanAction> PlanZone(int32_t type, const KvVector3& a, const KvVector3& b) {
    return MakePlanStep<SetupFilePlanActionAddZone>([=](SetupFilePlanActionAddZone& z) {
        z.mType = type;
        z.mPos0 = a;
        z.mPos1 = b;
    });
}

// Fits the steps that have both mType and mChange. Alertness keeps its code in mState, so its rows
// set the fields themselves.
template <typename Step> std::unique_ptr<SetupFilePlanAction> PlanChange(int32_t type, int32_t change) {
    return MakePlanStep<Step>([=](Step& s) {
        s.mType = type;
        s.mChange = change;
    });
}

std::unique_ptr<SetupFilePlanAction> PlanCover(const KvVector3& from, const KvVector3& to) {
    return MakePlanStep<SetupFilePlanActionCover>([=](SetupFilePlanActionCover& c) {
        c.mPos0 = from;
        c.mPos1 = to;
        // An arbitrary duration that the cover case looks for again in mDuration.
        c.mTime = 12.0f;
    });
}

// The points are (0,1,0), (1,1,0) and (2,1,0), so x tells which waypoint a behaviour came from.
std::unique_ptr<SetupFilePlanAction> PlanPath(int32_t mode) {
    return MakePlanStep<SetupFilePlanActionPath>([=](SetupFilePlanActionPath& p) {
        p.mAction = mode;
        for (int i = 0; i < 3; ++i) {
            SetupFilePoint point;
            point.mPos = KvVector3(static_cast<float>(i), 1.0f, 0.0f);
            p.mPoints.push_back(point);
        }
    });
}

std::unique_ptr<SetupFilePlanAction> PlanWait(float time) {
    return MakePlanStep<SetupFilePlanActionWait>([=](SetupFilePlanActionWait& w) { w.mTime = time; });
}

// Fire team 0 of two soldiers and vehicle 0 of company 0, with a plan list the tests fill.
// Public: the cases' checks reach it through a reference.
class ScriptPlanBuildersTest : public ::testing::Test {
public:
    // Builds the tree from the top down, company, platoon, team, then soldiers, since the calls
    // name their parents by index.
    void SetUp() override {
        gOruAIMgr = &mAI;
        // The old pointer must be saved before the next line overwrites it, as TearDown puts it
        // back.
        mPreviousAI = gIOruAIMgr;
        gIOruAIMgr = &mAI;
        mAI.AddCompanyAI(0, KvString("Alpha Co"));
        mAI.AddPlatoonAI(0, 0, KvString("First"));
        mTeam = mAI.AddFireTeamAI(0, 0, 0, KvString("Alpha"), true);
        mAI.AddSoldierAI(0, 0, 0, 0, KvString("a"), 10);
        mAI.AddSoldierAI(0, 0, 0, 1, KvString("b"), 11);
        mVehicle = mAI.AddVehicleAI(0, 0, KvString("Truck"), 30);
    }
    void TearDown() override {
        // mAI dies with the fixture, so neither global may go on pointing at it. This one is set
        // to null; the interface pointer gets its former value.
        gOruAIMgr = nullptr;
        gIOruAIMgr = mPreviousAI;
    }
    // The plan of id 60 in the plan list, from its steps.
    void Plan(PlanSteps steps, int32_t id = 60, int32_t scriptId = 0) {
        SetupFilePlanEntry plan;
        plan.mVaskId = id;
        plan.mScriptId = scriptId;
        // The steps are held by unique_ptr and cannot be copied, so the plan takes them over.
        plan.mActions = std::move(steps);
        // Plans are appended and the lookup takes the first match, so a test that uses an id again
        // has to empty the list first.
        mWorld.Setup().mPlans.Add(std::move(plan));
    }
    // Reads the stack from the front until GetTypedAt gives null, so the result is the order in
    // which the behaviours stand.
    static std::vector<int32_t> Types(const AIObject* unit) {
        std::vector<int32_t> types;
        for (int32_t i = 0; const AIBehavior* b = unit->GetBehaviors()->GetTypedAt(i); ++i) {
            types.push_back(b->GetType());
        }
        return types;
    }
    // Gives null when the place is empty or holds another type. Tests therefore compare the types
    // before they use the result.
    template <typename T> T* At(const AIObject* unit, int32_t i) const {
        return dynamic_cast<T*>(unit->GetBehaviors()->GetTypedAt(i));
    }
    KvArray<SetupFilePlanEntry>& Plans() { return mWorld.Setup().mPlans; }

    // Members are destroyed in reverse order, so the world is built before the managers and
    // outlives them.
    ScrTestWorld mWorld;
    OruAIMgr mAI;
    IOruAIMgr* mPreviousAI = nullptr;
    OruScriptMgr mScript;
    // The team and the vehicle are borrowed from mAI, not owned here.
    AIFireTeam* mTeam = nullptr;
    AIVehicle* mVehicle = nullptr;
};

// Takes makers instead of finished steps because an initializer_list hands out const elements, and
// a unique_ptr cannot be moved out of those.
PlanSteps PlanStepsOf(std::initializer_list<std::function<std::unique_ptr<SetupFilePlanAction>()>> makers) {
    PlanSteps steps;
    for (const auto& make : makers) {
        steps.push_back(make());
    }
    return steps;
}

TEST_F(ScriptPlanBuildersTest, AFireTeamsPlanBecomesItsStepsInOrderAndZonesGoToTheirPatrolOrDefence) {
    const KvVector3 o(0.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        // A function, so that the steps are made when the case runs; they are then moved into the
        // plan.
        std::function<PlanSteps()> steps;
        std::vector<int32_t> types;
        // May be empty, for cases where the list of types says enough.
        std::function<void(ScriptPlanBuildersTest&)> check;
    };
    const Case cases[] = {
        {"box, sphere, patrol, then a defence of nothing",
         [&] {
             // The box corners are mixed on purpose: (4,5,1) and (2,1,3) must be sorted into a
             // minimum of (2,1,1) and a maximum of (4,5,3). The patrol takes the zones and drops
             // the defence gathered beside it, so the DefendZone step after it finds none and a
             // single behaviour, type 33, remains.
             return PlanStepsOf({[&] { return PlanZone(0, KvVector3(4, 5, 1), KvVector3(2, 1, 3)); },
                                 [&] { return PlanZone(1, o, KvVector3(3, 4, 0)); },
                                 [] { return MakePlanStep<SetupFilePlanActionPatrol>(); },
                                 [] { return MakePlanStep<SetupFilePlanActionDefendZone>(); }});
         },
         {33},
         [](ScriptPlanBuildersTest& t) {
             const auto* patrol = t.At<TeamPatrolZoneBehavior>(t.mTeam, 0);
             ASSERT_EQ(patrol->mBoxes.size(), 1u);
             EXPECT_EQ(patrol->mBoxes[0].mMin, KvVector3(2, 1, 1));
             EXPECT_EQ(patrol->mBoxes[0].mMax, KvVector3(4, 5, 3));
             ASSERT_EQ(patrol->mCircles.size(), 1u);
             // The rim point (3,4,0) lies 5 from the centre.
             EXPECT_FLOAT_EQ(patrol->mCircles[0].mRadius, 5.0f);
         }},
        {"a defence of the first zone, a patrol of the second",
         [&] {
             // The DefendZone step uses up the box, so the patrol must hold the second zone alone.
             // The third zone, of radius 9, comes after the last step that could take it and must
             // leave no trace.
             return PlanStepsOf({[&] { return PlanZone(0, o, KvVector3(1, 1, 0)); },
                                 [] { return MakePlanStep<SetupFilePlanActionDefendZone>(); },
                                 [&] { return PlanZone(1, o, KvVector3(0, 0, 2)); },
                                 [] { return MakePlanStep<SetupFilePlanActionPatrol>(); },
                                 [&] { return PlanZone(1, o, KvVector3(0, 0, 9)); }});
         },
         {53, 33},
         [](ScriptPlanBuildersTest& t) {
             const auto* defence = t.At<TeamDefendZoneBehavior>(t.mTeam, 0);
             // The defence left the builder before the circle was added, so it must not have
             // gained it.
             EXPECT_EQ(defence->mBoxes.size(), 1u);
             EXPECT_TRUE(defence->mCircles.empty());
             const auto* patrol = t.At<TeamPatrolZoneBehavior>(t.mTeam, 1);
             EXPECT_TRUE(patrol->mBoxes.empty());
             ASSERT_EQ(patrol->mCircles.size(), 1u);
             EXPECT_FLOAT_EQ(patrol->mCircles[0].mRadius, 2.0f);
         }},
        {"covers on the spot and 20 m away",
         [&] {
             // The first cover has both points in one spot, the second looks 20 away and 5 up.
             // Together they reach both ends of the clamp on the distance.
             return PlanStepsOf(
                 {[&] { return PlanCover(o, o); }, [&] { return PlanCover(o, KvVector3(20, 0, 5)); }});
         },
         {34, 34},
         [](ScriptPlanBuildersTest& t) {
             const auto* near = t.At<TeamCoverBehavior>(t.mTeam, 0);
             // The distance 0 is raised to 0.1, and 9.9 * 9.9 * pi / 100 is about 3.079.
             EXPECT_NEAR(near->mArc, 3.0790f, 0.0005f);
             // The heading is random, so its length is checked and not its direction.
             EXPECT_NEAR(std::hypot(near->mFacing.x, near->mFacing.y), 1.0f, 1e-5f) << "a random way";
             const auto* far = t.At<TeamCoverBehavior>(t.mTeam, 1);
             // The distance 20 is cut to 9, which leaves 1 * 1 * pi / 100, about 0.0314.
             EXPECT_NEAR(far->mArc, 0.0314f, 0.0001f);
             // The height of 5 is dropped and the vector keeps its full length of 20.
             EXPECT_EQ(far->mFacing, KvVector3(20, 0, 0));
             EXPECT_EQ(far->mDuration, 12.0f);
             EXPECT_EQ(far->mReturnToCentre, 1);
         }},
        {"speed, and values out of range, make nothing",
         [] {
             // The codes lie just outside their tables, such as pace 3 and stance 4, or well past
             // them, such as formation 7, and some are negative. The wait of zero and the motion
             // and voice without a file stand for the other ways to make nothing. Alertness is
             // absent because an unknown state there does make a behaviour.
             return PlanStepsOf({[] {
                                     return MakePlanStep<SetupFilePlanActionSpeed>(
                                         [](SetupFilePlanActionSpeed& s) { s.mRate = 3.0f; });
                                 },
                                 [] { return PlanChange<SetupFilePlanActionPace>(3, 1); },
                                 [] { return PlanChange<SetupFilePlanActionStance>(4, 0); },
                                 [] { return PlanChange<SetupFilePlanActionWeaponSelect>(-1, 0); },
                                 [] { return PlanChange<SetupFilePlanActionFormation>(7, 1); },
                                 [] {
                                     return MakePlanStep<SetupFilePlanActionMoveROE>(
                                         [](SetupFilePlanActionMoveROE& m) { m.mState = 3; });
                                 },
                                 [] {
                                     return MakePlanStep<SetupFilePlanActionCombatROE>(
                                         [](SetupFilePlanActionCombatROE& m) { m.mState = -1; });
                                 },
                                 [] { return PlanWait(0.0f); },
                                 [] { return MakePlanStep<SetupFilePlanActionAnimation>(); },
                                 [] { return MakePlanStep<SetupFilePlanActionVoice>(); }});
         },
         {},
         nullptr},
        {"paths, waits, motions, voices, escorts, targets and a restart",
         [] {
             // The first three steps are the same path in modes 0, 1 and 2, so the check can read
             // the mode from the index.
             return PlanStepsOf(
                 {[] { return PlanPath(0); }, [] { return PlanPath(1); }, [] { return PlanPath(2); },
                  [] { return PlanWait(4.0f); },
                  [] {
                      // The name at index 40 of the table must be resolved back to motion 40.
                      return MakePlanStep<SetupFilePlanActionAnimation>(
                          [](SetupFilePlanActionAnimation& a) { a.mFile = KvFileName(MotionNameCheck[40]); });
                  },
                  [] {
                      return MakePlanStep<SetupFilePlanActionVoice>(
                          [](SetupFilePlanActionVoice& v) { v.mFile = KvFileName("call.wav"); });
                  },
                  [] {
                      return MakePlanStep<SetupFilePlanActionFollow>([](SetupFilePlanActionFollow& f) {
                          f.mTarget = KvString("Truck");
                          f.mRange = 2.5f;
                      });
                  },
                  [] {
                      return MakePlanStep<SetupFilePlanActionDestroyTarget>(
                          [](SetupFilePlanActionDestroyTarget& d) { d.mTarget = KvString("Bunker"); });
                  },
                  [] { return MakePlanStep<SetupFilePlanActionRestart>(); }});
         },
         {45, 45, 45, 18, 46, 47, 2, 11, 49},
         [](ScriptPlanBuildersTest& t) {
             for (int32_t i = 0; i < 3; ++i) {
                 const auto* path = t.At<TeamPathBehavior>(t.mTeam, i);
                 EXPECT_EQ(path->mWaypoints.size(), 3u);
                 // Modes 1 and 2 both set ping-pong; only mode 2 adds the loop.
                 EXPECT_EQ(path->mPingPong, i == 0 ? 0 : 1) << i;
                 EXPECT_EQ(path->mLoop, i == 2 ? 1 : 0) << i;
             }
             EXPECT_EQ(t.At<DelayBehavior>(t.mTeam, 3)->mDuration, 4.0f);
             EXPECT_EQ(t.At<TeamAnimationBehavior>(t.mTeam, 4)->mMotion, 40);
             EXPECT_EQ(t.At<TeamVoiceBehavior>(t.mTeam, 5)->mSoundFile, KvString("call.wav"));
             EXPECT_EQ(t.At<EscortVehicleBehavior>(t.mTeam, 6)->mSpacing, 2.5f);
             EXPECT_EQ(t.At<DestroyTargetBehavior>(t.mTeam, 7)->mTargetName, KvString("Bunker"));
             // mPlanIndex holds the plan's id, 60, and not its position in the list, which is 0
             // here.
             EXPECT_EQ(t.At<TeamRestartPlanBehavior>(t.mTeam, 8)->mPlanIndex, 60);
         }},
    };
    for (const Case& c : cases) {
        // The cases share id 60, and without emptying the list the lookup would keep finding the
        // first case's plan.
        Plans().SetSize(0);
        Plan(c.steps());
        // Gives one soldier something to do, so that the empty stack checked below proves the
        // build cleared it.
        mTeam->GetMember(1)->GetBehaviors()->PushFront(new DelayBehavior());
        mScript.BuildFireTeamPlan(mTeam, Plans(), 60);
        EXPECT_EQ(Types(mTeam), c.types) << c.name;
        EXPECT_TRUE(mTeam->GetMember(1)->GetBehaviors()->IsEmpty()) << c.name;
        // The checks use the results of At without testing for null, so they run only when the
        // types are the expected ones.
        if (c.check && Types(mTeam) == c.types) {
            c.check(*this);
        }
    }
}

TEST_F(ScriptPlanBuildersTest, EachSettingStepIsAStateChangeOfItsKindValueAndLock) {
    struct Row {
        std::function<std::unique_ptr<SetupFilePlanAction>()> step;
        int32_t kind;
        int32_t value;
        uint8_t lock;
    };
    // The value is the plan's code after its table: pace 0 becomes 1, stance 2 becomes 1, alert 3
    // becomes 4, weapon 2 becomes -1 and formation 3 becomes 4. The formation row with change 2
    // expects no lock, since just 1 locks. Alert 9 is unknown and yields 0.
    const Row rows[] = {
        {[] { return MakePlanStep<SetupFilePlanActionCombatROE>([](auto& s) { s.mState = 1; }); }, 1, 1, 0},
        {[] { return MakePlanStep<SetupFilePlanActionMoveROE>([](auto& s) { s.mState = 2; }); }, 2, 2, 0},
        {[] { return PlanChange<SetupFilePlanActionPace>(0, 1); }, 3, 1, 1},
        {[] { return PlanChange<SetupFilePlanActionPace>(1, 0); }, 3, 0, 0},
        {[] { return PlanChange<SetupFilePlanActionStance>(2, 0); }, 4, 1, 0},
        {[] { return PlanChange<SetupFilePlanActionStance>(3, 1); }, 4, 3, 1},
        {[] {
             return MakePlanStep<SetupFilePlanActionAlertness>([](auto& s) {
                 s.mState = 3;
                 s.mChange = 1;
             });
         },
         5, 4, 1},
        {[] { return MakePlanStep<SetupFilePlanActionAlertness>([](auto& s) { s.mState = 9; }); }, 5, 0, 0},
        {[] { return PlanChange<SetupFilePlanActionWeaponSelect>(2, 0); }, 6, -1, 0},
        {[] { return PlanChange<SetupFilePlanActionFormation>(0, 2); }, 7, 2, 0},
        {[] { return PlanChange<SetupFilePlanActionFormation>(3, 1); }, 7, 4, 1},
        {[] { return MakePlanStep<SetupFilePlanActionToggleAI>(); }, 8, 1, 0},
        {[] { return MakePlanStep<SetupFilePlanActionGrenades>([](auto& s) { s.mAvailable = 1; }); }, 9, 1,
         0},
        {[] { return MakePlanStep<SetupFilePlanActionDisengage>([](auto& s) { s.mFlee = 1; }); }, 10, 0, 0},
        {[] { return MakePlanStep<SetupFilePlanActionDisengage>([](auto& s) { s.mChange = 1; }); }, 11, 0, 1},
        {[] {
             // The driver flag is expected in the lock, and the vehicle's name is checked after
             // the loop.
             return MakePlanStep<SetupFilePlanActionEnterVehicle>([](auto& s) {
                 s.mTarget = KvString("Truck");
                 s.mDriver = 1;
             });
         },
         12, -1, 1},
        {[] { return MakePlanStep<SetupFilePlanActionExitVehicle>(); }, 13, -1, 0},
    };
    PlanSteps steps;
    for (const Row& row : rows) {
        steps.push_back(row.step());
    }
    Plan(std::move(steps));
    mScript.BuildFireTeamPlan(mTeam, Plans(), 60);
    // Each row must make exactly one behaviour, or the indices below would no longer match the
    // rows; the assert stops the test before a null is used.
    ASSERT_EQ(Types(mTeam).size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto* change = At<TeamStateChangeBehavior>(mTeam, static_cast<int32_t>(i));
        EXPECT_EQ(change->mKind, rows[i].kind) << i;
        EXPECT_EQ(change->mValue, rows[i].value) << i;
        EXPECT_EQ(change->mLock, rows[i].lock) << i;
    }
    // Row 15 is the EnterVehicle step; a row inserted before it moves this index.
    EXPECT_EQ(At<TeamStateChangeBehavior>(mTeam, 15)->mName, KvString("Truck"));
}

TEST_F(ScriptPlanBuildersTest, AVehiclesPlanWaitsDrivesItsPathAndChangesSpeedAndAnUnknownPlanLeavesNothing) {
    // The stance is there to be passed over, and the restart after it shows that the build goes on
    // past such a step.
    Plan(PlanStepsOf({[] { return PlanWait(5.0f); }, [] { return PlanPath(2); },
                      [] { return MakePlanStep<SetupFilePlanActionSpeed>([](auto& s) { s.mRate = 3.5f; }); },
                      [] { return PlanChange<SetupFilePlanActionStance>(1, 0); },
                      [] { return MakePlanStep<SetupFilePlanActionRestart>(); }}));
    mScript.BuildVehiclePlan(mVehicle, Plans(), 60);
    // The path's three points become three behaviours of type 15, between the delay and the speed
    // change.
    EXPECT_EQ(Types(mVehicle), (std::vector<int32_t>{18, 15, 15, 15, 16, 17})) << "a stance is no vehicle's";
    // Index 3 is the last of the three waypoints, after the delay at 0, so its x is 2.
    EXPECT_EQ(At<VehicleLocationBehavior>(mVehicle, 3)->mTarget, KvVector3(2, 1, 0));
    EXPECT_EQ(At<VehicleStateChangeBehavior>(mVehicle, 4)->mValue, 3.5f);
    EXPECT_EQ(At<VehicleRestartPlanBehavior>(mVehicle, 5)->mPlanIndex, 60);
    // Path mode 2 must reach the vehicle as its looping mode.
    EXPECT_EQ(mVehicle->mWaypointMode, AIVehicle::kWaypointsLoop) << "the vehicle keeps its path";

    // The team and one soldier get a behaviour first, and the vehicle still has its plan from
    // above; otherwise empty stacks would prove nothing.
    mTeam->GetBehaviors()->PushFront(new DelayBehavior());
    mTeam->GetMember(0)->GetBehaviors()->PushFront(new DelayBehavior());
    // No plan has id 61, so the builders find nothing to add, but they must still clear what was
    // there.
    mScript.BuildFireTeamPlan(mTeam, Plans(), 61);
    mScript.BuildVehiclePlan(mVehicle, Plans(), 61);
    EXPECT_TRUE(Types(mTeam).empty());
    EXPECT_TRUE(mTeam->GetMember(0)->GetBehaviors()->IsEmpty());
    EXPECT_TRUE(Types(mVehicle).empty());
}

} // namespace
