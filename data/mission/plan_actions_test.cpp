/*
 * Checks that plan actions survive the way from mission text to objects and back, driven by a
 * table of inputs and expected outputs. Each row is wrapped in a small engine document, read with
 * SetupReadEngine and compared with the text SetupWriteEngine gives; that text is then read again,
 * and the plan is also copied into a second setup and written from there. After the table, the two
 * factories are checked against each other for each kind. Two more tests cover the order of a
 * plan's actions beside unknown elements and the independence of copied plans from their source.
 */
#include "data/mission/plan_actions.h"

#include <gtest/gtest.h>

#include "data/mission/setup_file.h"
#include "testsupport/data/setup_test_support.h"

namespace {

// Wraps action text in a one-plan document laid out exactly as the writer lays it out, so the same
// wrapper serves for the input and for the expected text. The actions go in as given: on the
// expected side the caller has to supply the indentation and the line end.
std::string PlanText(const std::string& actions) {
    return "<Engine>\n\t<PlanList>\n\t\t<Plan VaskId = \"40\" ScriptId = \"0\" Name = \"P\">\n" + actions +
           "\t\t</Plan>\n\t</PlanList>\n</Engine>\n";
}

// One row of the table: an element to read, the kind it has to become and the exact text it has to
// be written as.
struct ActionCase {
    // Also the row's index into `seen`, so it has to lie from 0 to kKindCount - 1.
    int32_t mKind;
    // As a file might hold it; the reader takes the attributes in any order.
    const char* mIn;
    // As the writer writes it: the kind's attributes under their conditions, "VaskId" last.
    const char* mOut;
};

// Every kind with its conditional attributes set, and again with them left out where a value
// of zero drops them.
const ActionCase kActionCases[] = {
    {0, "<Animation VaskId = \"1\" File = \"Anims\\Salute.ANM\"/>",
     "<Animation File = \"anims\\salute.anm\" VaskId = \"1\"/>"},
    {0, "<Animation/>", "<Animation File = \"\" VaskId = \"0\"/>"},
    {1, "<Alertness Change = \"2\" State = \"3\" VaskId = \"2\"/>",
     "<Alertness Change = \"2\" State = \"3\" VaskId = \"2\"/>"},
    {1, "<Alertness Change = \"0\" State = \"-1\"/>", "<Alertness State = \"-1\" VaskId = \"0\"/>"},
    {2, "<CombatROE State = \"4\"/>", "<CombatROE State = \"4\" VaskId = \"0\"/>"},
    {2, "<CombatROE State = \"0\"/>", "<CombatROE VaskId = \"0\"/>"},
    {3, "<Cover Pos0 = \"1;2;3;\" Pos1 = \"4;5;6;\" Lvl = \"2\" Time = \"7.5\"/>",
     "<Cover Pos0 = \"1.00;2.00;3.00;\" Pos1 = \"4.00;5.00;6.00;\" Lvl = \"2\" Time = \"7.50\" VaskId = "
     "\"0\"/>"},
    {3, "<Cover Time = \"0.0000005\"/>",
     "<Cover Pos0 = \"0.00;0.00;0.00;\" Pos1 = \"0.00;0.00;0.00;\" VaskId = \"0\"/>"},
    {4, "<MoveROE State = \"1\"/>", "<MoveROE State = \"1\" VaskId = \"0\"/>"},
    {4, "<MoveROE/>", "<MoveROE VaskId = \"0\"/>"},
    {5, "<Path Action = \"2\"><Point Pos = \"1;1;0;\" Lvl = \"1\"/><Point Pos = \"2;3;0;\"/></Path>",
     "<Path Action = \"2\" VaskId = \"0\">\n\t\t\t\t<Point Pos = \"1.00;1.00;0.00;\" Lvl = \"1\"/>\n"
     "\t\t\t\t<Point Pos = \"2.00;3.00;0.00;\"/>\n\t\t\t</Path>"},
    {5, "<Path/>", "<Path VaskId = \"0\"/>"},
    {6, "<Voice File = \"Go.wav\"/>", "<Voice File = \"go.wav\" VaskId = \"0\"/>"},
    {7, "<AddZone Type = \"3\" Pos0 = \"1;0;0;\" Pos1 = \"2;0;0;\" Lvl = \"1\"/>",
     "<AddZone Type = \"3\" Pos0 = \"1.00;0.00;0.00;\" Pos1 = \"2.00;0.00;0.00;\" Lvl = \"1\" VaskId = "
     "\"0\"/>"},
    {7, "<AddZone/>", "<AddZone Pos0 = \"0.00;0.00;0.00;\" Pos1 = \"0.00;0.00;0.00;\" VaskId = \"0\"/>"},
    {8, "<Ambush Pos0 = \"1;0;0;\" Pos1 = \"2;0;0;\" Lvl = \"-1\"/>",
     "<Ambush Pos0 = \"1.00;0.00;0.00;\" Pos1 = \"2.00;0.00;0.00;\" Lvl = \"-1\" VaskId = \"0\"/>"},
    {8, "<Ambush/>", "<Ambush Pos0 = \"0.00;0.00;0.00;\" Pos1 = \"0.00;0.00;0.00;\" VaskId = \"0\"/>"},
    {9, "<ClearRoom Room = \"0\"/>", "<ClearRoom Room = \"0\" VaskId = \"0\"/>"},
    {9, "<ClearRoom Room = \"12\"/>", "<ClearRoom Room = \"12\" VaskId = \"0\"/>"},
    {10, "<DestroyTarget Target = \"Tank 1\" Vehicle = \"1\"/>",
     "<DestroyTarget Target = \"Tank 1\" Vehicle = \"1\" VaskId = \"0\"/>"},
    {10, "<DestroyTarget Vehicle = \"true\"/>", "<DestroyTarget Target = \"\" VaskId = \"0\"/>"},
    {11, "<Disengage Change = \"3\" Flee = \"1\"/>", "<Disengage Flee = \"1\" VaskId = \"0\"/>"},
    {11, "<Disengage Change = \"3\"/>", "<Disengage Change = \"3\" VaskId = \"0\"/>"},
    {12, "<EnterVehicle Target = \"Truck\" Driver = \"1\"/>",
     "<EnterVehicle Target = \"Truck\" Driver = \"1\" VaskId = \"0\"/>"},
    {12, "<EnterVehicle Target = \"Truck\"/>", "<EnterVehicle Target = \"Truck\" VaskId = \"0\"/>"},
    {13, "<ExitVehicle VaskId = \"6\" Target = \"x\"/>", "<ExitVehicle VaskId = \"6\"/>"},
    {14, "<Follow Target = \"Lead\" Range = \"2.5\"/>",
     "<Follow Target = \"Lead\" Range = \"2.50\" VaskId = \"0\"/>"},
    {14, "<Follow Target = \"Lead\" Range = \"0\"/>", "<Follow Target = \"Lead\" VaskId = \"0\"/>"},
    {15, "<Formation Change = \"1\" Type = \"2\"/>",
     "<Formation Change = \"1\" Type = \"2\" VaskId = \"0\"/>"},
    {15, "<Formation Type = \"2\"/>", "<Formation Type = \"2\" VaskId = \"0\"/>"},
    {16, "<Grenades Available = \"1\"/>", "<Grenades Available = \"1\" VaskId = \"0\"/>"},
    {16, "<Grenades Available = \"0\"/>", "<Grenades VaskId = \"0\"/>"},
    {17, "<Pace Change = \"1\" Type = \"3\"/>", "<Pace Change = \"1\" Type = \"3\" VaskId = \"0\"/>"},
    {17, "<Pace Change = \"1\"/>", "<Pace Change = \"1\" VaskId = \"0\"/>"},
    {18, "<Patrol/>", "<Patrol VaskId = \"0\"/>"},
    {19, "<Restart VaskId = \"9\"/>", "<Restart VaskId = \"9\"/>"},
    {20, "<Speed Rate = \"1.25\"/>", "<Speed Rate = \"1.25\" VaskId = \"0\"/>"},
    {20, "<Speed Rate = \"-0.0000001\"/>", "<Speed VaskId = \"0\"/>"},
    {21, "<Stance Change = \"2\" Type = \"1\"/>", "<Stance Change = \"2\" Type = \"1\" VaskId = \"0\"/>"},
    {21, "<Stance/>", "<Stance VaskId = \"0\"/>"},
    {22, "<ToggleAI Enabled = \"1\"/>", "<ToggleAI Enabled = \"1\" VaskId = \"0\"/>"},
    {22, "<ToggleAI Enabled = \"yes\"/>", "<ToggleAI VaskId = \"0\"/>"},
    {23, "<Wait Time = \"10\"/>", "<Wait Time = \"10.00\" VaskId = \"0\"/>"},
    {23, "<Wait/>", "<Wait VaskId = \"0\"/>"},
    {24, "<WeaponSelect Change = \"1\" Type = \"4\"/>",
     "<WeaponSelect Change = \"1\" Type = \"4\" VaskId = \"0\"/>"},
    {24, "<WeaponSelect Change = \"-2\"/>", "<WeaponSelect Change = \"-2\" VaskId = \"0\"/>"},
    {25, "<Orientation Pos = \"1;2;3;\" Lvl = \"1\" Facing = \"3.14159\"/>",
     "<Orientation Pos = \"1.00;2.00;3.00;\" Lvl = \"1\" Facing = \"3.14\" VaskId = \"0\"/>"},
    {25, "<Orientation/>", "<Orientation Pos = \"0.00;0.00;0.00;\" VaskId = \"0\"/>"},
    {26, "<DefendZone/>", "<DefendZone VaskId = \"0\"/>"},
};

} // namespace

TEST(PlanActionTest, EveryKindReadsAndWritesItsConditionalAttributes) {
    // Marked row by row and checked after the loop, so a kind added without a row in the table
    // fails the test.
    bool seen[SetupFilePlanAction::kKindCount] = {};
    for (const ActionCase& c : kActionCases) {
        // All rows run through the same assertions; the trace tells which input a failure belongs
        // to.
        SCOPED_TRACE(c.mIn);
        SetupFile setup;
        ASSERT_TRUE(SetupReadEngine(setup, PlanText(c.mIn)));
        ASSERT_EQ(setup.mPlans.GetCount(), 1);
        // The count has to be asserted before the first action is used below. It also shows that
        // the row's element was recognised and not passed over.
        ASSERT_EQ(setup.mPlans[0].mActions.size(), 1u);
        const SetupFilePlanAction& action = *setup.mPlans[0].mActions[0];
        EXPECT_EQ(action.GetKind(), c.mKind);
        seen[c.mKind] = true;
        // Actions sit three levels deep in the written document, hence the three tabs that the
        // input does without.
        const std::string expected = PlanText(std::string("\t\t\t") + c.mOut + "\n");
        EXPECT_EQ(SetupWriteEngine(setup), expected);

        // What the writer wrote reads back to the same text, and so does a clone.
        SetupFile again;
        // Rounding may lose digits on the first write but not on the second: 3.14159 is written as
        // 3.14, and 3.14 is written as 3.14 again.
        ASSERT_TRUE(SetupReadEngine(again, expected));
        EXPECT_EQ(SetupWriteEngine(again), expected);
        SetupFile cloned;
        // Writing from the copied plan shows up any attribute or path point that the copy failed
        // to carry over.
        cloned.mPlans.Add(setup.mPlans[0]);
        EXPECT_EQ(SetupWriteEngine(cloned), expected);
    }
    for (int32_t kind = 0; kind < SetupFilePlanAction::kKindCount; ++kind) {
        EXPECT_TRUE(seen[kind]) << "kind " << kind << " has no row";
        std::unique_ptr<SetupFilePlanAction> made = SetupFilePlanAction::CreateKind(kind);
        // Asserted, not just expected, because the next lines use the pointer.
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetKind(), kind);
        // Goes from kind to element name and back to kind, which ties the two factories together.
        EXPECT_EQ(SetupFilePlanAction::CreateForElement(KvString(made->GetElementName()))->GetKind(), kind);
    }
    // The kinds run from 0 to 26, so 27 is the first number past the end.
    EXPECT_EQ(SetupFilePlanAction::CreateKind(27), nullptr);
    // Names are matched with their case: "Wait" is kind 23, "wait" is none.
    EXPECT_EQ(SetupFilePlanAction::CreateForElement(KvString("wait")), nullptr);
}

// Unknown elements stand beside the plan (Other) and between its actions (Jump). They take no
// slot, so Wait, Path and Patrol end up at indices 0, 1 and 2 in file order.
TEST(PlanActionTest, APlanKeepsItsActionsInOrderPastUnknownChildren) {
    SetupFile setup;
    ASSERT_TRUE(SetupReadEngine(setup, "<Engine><PlanList><Other/><Plan VaskId = \"3\" Assigned = \"1\">"
                                       "<Wait Time = \"1\"/><Jump/><Path><Waypoint Pos = \"5;0;0;\"/>"
                                       "<Point Lvl = \"2\"/></Path><Patrol/></Plan></PlanList></Engine>"));
    ASSERT_EQ(setup.mPlans.GetCount(), 1);
    const SetupFilePlanEntry& plan = setup.mPlans[0];
    EXPECT_EQ(plan.mAssigned, 1);
    ASSERT_EQ(plan.mActions.size(), 3u);
    EXPECT_EQ(plan.mActions[0]->GetKind(), SetupFilePlanActionWait::kKind);
    EXPECT_EQ(plan.mActions[2]->GetKind(), SetupFilePlanActionPatrol::kKind);
    const auto& path = static_cast<const SetupFilePlanActionPath&>(*plan.mActions[1]);
    // Two points, because a path takes a child named Waypoint as well as one named Point.
    ASSERT_EQ(path.mPoints.size(), 2u);
    EXPECT_EQ(path.mPoints[0].mPos.x, 5.0f);
    EXPECT_EQ(path.mPoints[1].mLevel, 2);
    // The second point gives no Pos and has to start at zero, not inherit the 5 of the point
    // before it.
    EXPECT_EQ(path.mPoints[1].mPos.x, 0.0f);
}

// Copies the plan in two ways, by Clone and by assignment, and destroys the source before looking
// at either copy. A copy that only shared the path action would then refer to an object that no
// longer exists.
TEST(PlanActionTest, CopiesOwnTheirActions) {
    auto plan = std::make_unique<SetupFilePlanEntry>();
    plan->mVaskId = 4;
    auto path = std::make_unique<SetupFilePlanActionPath>();
    path->mPoints.push_back({{1.0f, 2.0f, 3.0f}, 1});
    // The plan takes over the action here; `path` is null afterwards.
    plan->mActions.push_back(std::move(path));
    std::unique_ptr<SetupObjectEntry> clone = plan->Clone();
    SetupFilePlanEntry assigned;
    // Gives the target an action of its own, so the assignment has to replace the list: afterwards
    // it holds one Path, not a Wait followed by a Path.
    assigned.mActions.push_back(std::make_unique<SetupFilePlanActionWait>());
    assigned = *plan;
    // Has to come before the checks, since they prove ownership only once the source is gone.
    plan.reset();

    const auto& copy = static_cast<const SetupFilePlanEntry&>(*clone);
    EXPECT_EQ(copy.mVaskId, 4);
    ASSERT_EQ(copy.mActions.size(), 1u);
    EXPECT_EQ(static_cast<const SetupFilePlanActionPath&>(*copy.mActions[0]).mPoints[0].mLevel, 1);
    ASSERT_EQ(assigned.mActions.size(), 1u);
    EXPECT_EQ(assigned.mActions[0]->GetKind(), SetupFilePlanActionPath::kKind);
}
