/*
 * Drives TeamLocationBehavior on a fire team in the door scene and checks what it leaves on the
 * soldiers' stacks, in the posted messages, in the log and in the team's spoken lines and events.
 * The team tests seat members, Reset the orders and step the move once to lay it out; those about
 * arrival then clear the soldiers' work and update again. OpenTerrain has to follow Reset, which
 * closes the terrain. The last test needs no team and pins the saved bytes.
 */
#include "ai/behaviors/team_location_behavior.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/probe_behavior.h"
#include "ai/behaviors/team_do_action_behavior.h"
#include "ai/team/ai_platoon.h"
#include "data/files/hand_held_item_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/ai/door_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

constexpr int32_t kTypeLocation = 1;
constexpr int32_t kTypeTeamDoAction = 36;
constexpr uint16_t kChargeItem = 7;

// The door scene's guns and grenades, and a demolition charge (item 7).
class TeamLocationTestData final : public OruDefaultDataMgr {
public:
    // The initializer takes the old manager before the body installs this one. In the other order
    // mPrevious would point at this object, and the forwarding getters would call themselves
    // without end.
    TeamLocationTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        mCharge.mType = 3;
    }
    ~TeamLocationTestData() { gIOruDataMgr = mPrevious; }
    TeamLocationTestData(const TeamLocationTestData&) = delete;
    TeamLocationTestData& operator=(const TeamLocationTestData&) = delete;

    GunFile* GetGun(uint16_t id) const override { return mPrevious->GetGun(id); }
    CombatModelFile* GetCombatModel() override { return mPrevious->GetCombatModel(); }
    ProjectileFile* GetProjectile(uint16_t id) const override { return mPrevious->GetProjectile(id); }
    // Answers null for every item but the charge. The const_cast is needed because a const getter
    // hands out a mutable pointer; the item stays part of this object and ends with it.
    HandHeldItemFile* GetHandHeldItem(uint16_t id) const override {
        return id == kChargeItem ? const_cast<HandHeldItemFile*>(&mCharge) : nullptr;
    }

    HandHeldItemFile mCharge;

private:
    IOruDataMgr* mPrevious;
};

// Alpha Team in the house of the door scene, its members at (3, 1), (3, 2), ... and the yard
// beyond the door.
class TeamLocationTest : public AIDoorTest {
protected:
    // Neighbours stand exactly 1 m apart, and expected distances rest on that: the 21 m probe of a
    // pair is 20 m plus this gap.
    void Members(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            Member(KvVector3(3.0f, 1.0f + static_cast<float>(i), 0.0f));
        }
    }
    // Brings the team back to a known start, so that the rows of a table can share one fixture:
    // member 0 leads, stacks are empty and everybody is under the AI (activation state 1).
    // Indexing mMembers with the team's index holds only while the living are the first ones, so
    // the cases kill from the end.
    void Reset(bool directed, int32_t combat, int32_t alert) {
        mTeam->mAutonomous = directed;
        mTeam->mCombatROE = combat;
        mTeam->mMovementROE = kMovementROEAdvance;
        mTeam->mAlertLevel = alert;
        mTeam->mLeader = mTeam->GetMember(0);
        for (int32_t i = 0; i < mTeam->GetMemberCount(); ++i) {
            AISoldier* member = mTeam->GetMember(i);
            member->GetBehaviors()->Clear();
            member->mFormationSlot = static_cast<uint32_t>(i);
            member->mLargeOutdoorLevel = 0;
            mMembers[static_cast<size_t>(i)]->SetActivationState(1);
        }
    }
    void OpenTerrain(bool open) {
        for (int32_t i = 0; i < mTeam->GetMemberCount(); ++i) {
            mTeam->GetMember(i)->mLargeOutdoorLevel = open ? 1 : 0;
        }
    }
    static int32_t TopType(const AISoldier* soldier) {
        const AIBehavior* top = Top(soldier);
        return top ? top->GetType() : -1;
    }
    int32_t PointManIndex() const {
        for (int32_t i = 0; i < mTeam->GetMemberCount(); ++i) {
            if (mTeam->GetMember(i) == mTeam->mLeader) {
                return i;
            }
        }
        return -1;
    }
    // Every member idle: the walks and probes have ended.
    void EndSoldierWork() {
        for (int32_t i = 0; i < mTeam->GetMemberCount(); ++i) {
            mTeam->GetMember(i)->GetBehaviors()->Clear();
        }
    }
    std::unique_ptr<TeamLocationBehavior> Move(const KvVector3& target) {
        auto move = std::make_unique<TeamLocationBehavior>();
        move->mTarget = target;
        return move;
    }
};

// Each row fixes the lay-out expected after a single step. From the target at (3, 0.5) the members
// are 0.5, 1.5 and 2.5 m away, so index 0 is the nearest; it is expected to lead except in the
// pair row, which wants the farther man, and the player row.
TEST_F(TeamLocationTest, TheMoveIsLaidOutInFormationByBoundingOrInPairsByTheTeamsOrdersAndMakeUp) {
    const struct {
        const char* name;
        int32_t members;
        bool directed;
        int32_t combat;
        int32_t alert;
        bool open;
        int32_t player;
        bool bounding;
        bool pair;
        int32_t pointMan;
        int32_t pointTop;
        int32_t othersTop;
    } cases[] = {
        {"assault walks in formation", 3, true, kCombatROEAssault, 0, true, -1, false, false, 0,
         kTypeLocation, MoveInFormationBehavior::kType},
        {"recon in open terrain bounds", 3, true, kCombatROERecon, 0, true, -1, true, false, 0,
         ProbeBehavior::kType, CoverAreaBehavior::kType},
        {"suppress in contact bounds", 3, true, kCombatROESuppress, 1, true, -1, true, false, 0,
         ProbeBehavior::kType, CoverAreaBehavior::kType},
        {"suppress without contact walks", 3, true, kCombatROESuppress, 0, true, -1, false, false, 0,
         kTypeLocation, MoveInFormationBehavior::kType},
        // Members stand at (3, 1) and (3, 2): the second is farther from the target at (3, 0).
        {"two of an undirected team bound in pairs", 2, false, kCombatROERecon, 0, true, -1, true, true, 1,
         ProbeBehavior::kType, CoverAreaBehavior::kType},
        {"two of a directed team bound alone", 2, true, kCombatROERecon, 0, true, -1, true, false, 0,
         ProbeBehavior::kType, CoverAreaBehavior::kType},
        {"a player leads and nobody bounds", 3, true, kCombatROERecon, 0, true, 2, false, false, 2,
         kTypeLocation, MoveInFormationBehavior::kType},
    };
    Members(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leave only the case's members in the team: the others die.
        for (int32_t i = 0; i < 3; ++i) {
            // Also revives men killed by an earlier row: the fifth and sixth rows keep two
            // members, the seventh needs the third again.
            mMembers[static_cast<size_t>(i)]->mState.mFirstHitTime = i < c.members ? SimHuman::kAlive : 1.0f;
        }
        Reset(c.directed, c.combat, c.alert);
        OpenTerrain(c.open);
        if (c.player >= 0) {
            mMembers[static_cast<size_t>(c.player)]->SetActivationState(0);
        }
        auto move = Move(KvVector3(3.0f, 0.5f, 0.0f));
        EXPECT_FALSE(StepTeam(*move));
        EXPECT_TRUE(move->mStarted);
        EXPECT_EQ(move->mBounding, c.bounding);
        EXPECT_EQ(move->mPairMode, c.pair);
        EXPECT_EQ(PointManIndex(), c.pointMan);
        EXPECT_EQ(mTeam->mLeader->mFormationSlot, 0u);
        EXPECT_EQ(TopType(mTeam->mLeader), c.pointTop);
        for (int32_t i = 0; i < c.members; ++i) {
            if (i != c.pointMan) {
                EXPECT_EQ(TopType(mTeam->GetMember(i)), c.othersTop) << i;
            }
        }
        if (const auto* probe = dynamic_cast<const ProbeBehavior*>(Top(mTeam->mLeader))) {
            // 20 m, and in pairs the 1 m between the two on top.
            EXPECT_FLOAT_EQ(probe->mMaxDistance, c.pair ? 21.0f : 20.0f);
            EXPECT_FALSE(probe->mStopOnContact);
            EXPECT_FLOAT_EQ(probe->mTarget.y, 0.5f);
        }
        if (const auto* follow = dynamic_cast<const MoveInFormationBehavior*>(Top(mTeam->GetMember(1)))) {
            EXPECT_EQ(follow->mLeader, mTeam->mLeader);
        }
        EXPECT_FLOAT_EQ(mTeam->mLeader->mGoalClosestSq, TeamLocationBehavior::kAnywhereSquared);
    }
}

// One soldier in closed terrain is enough to end the bound for the whole team. Unlike a change of
// orders, which drops the move in one update and lays it out in the next, this switch is complete
// within one step.
TEST_F(TeamLocationTest, ASoldierEnteringClosedTerrainEndsTheBoundAndTheMoveIsLaidOutInFormation) {
    Members(3);
    Reset(true, kCombatROERecon, 0);
    OpenTerrain(true);
    // From (4, 4) the squared distances to the members are 10, 5 and 2, so the man at (3, 3) is
    // the nearest.
    auto move = Move(KvVector3(4.0f, 4.0f, 0.0f));
    StepTeam(*move);
    ASSERT_TRUE(move->mBounding);
    ASSERT_EQ(TopType(mTeam->mLeader), ProbeBehavior::kType) << "the one nearest the target probes";
    StepTeam(*move);
    EXPECT_TRUE(move->mBounding) << "nothing changed";
    mTeam->GetMember(2)->mLargeOutdoorLevel = 0;
    StepTeam(*move);
    EXPECT_TRUE(move->mStarted) << "laid out again in the same frame";
    EXPECT_FALSE(move->mBounding);
    EXPECT_EQ(TopType(mTeam->mLeader), kTypeLocation);
    for (int32_t i = 0; i < 3; ++i) {
        if (mTeam->GetMember(i) != mTeam->mLeader) {
            EXPECT_EQ(TopType(mTeam->GetMember(i)), MoveInFormationBehavior::kType) << i;
        }
    }
}

// Each row starts at contact level 1. A restart shows as mStarted going false in one step and true
// again in the next.
TEST_F(TeamLocationTest, RaisingTheContactLevelOrChangingTheOrdersRestartsTheMoveLoweringTheContactDoesNot) {
    const struct {
        const char* name;
        int32_t alert;
        int32_t combat;
        int32_t movement;
        bool restarts;
    } cases[] = {
        {"contact raised", 2, kCombatROEAssault, kMovementROEAdvance, true},
        {"contact lowered", 0, kCombatROEAssault, kMovementROEAdvance, false},
        {"engagement changed", 1, kCombatROESuppress, kMovementROEAdvance, true},
        {"movement changed", 1, kCombatROEAssault, kMovementROEAdvanceAtAllCosts, true},
    };
    Members(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(true, kCombatROEAssault, 1);
        auto move = Move(KvVector3(4.0f, 4.0f, 0.0f));
        StepTeam(*move);
        ASSERT_TRUE(move->mStarted);
        mTeam->mAlertLevel = c.alert;
        mTeam->mCombatROE = c.combat;
        mTeam->mMovementROE = c.movement;
        EXPECT_FALSE(StepTeam(*move));
        EXPECT_EQ(move->mStarted, !c.restarts);
        EXPECT_EQ(TopType(mTeam->GetMember(0)), kTypeLocation)
            << "the walk is not touched before the new lay-out";
        StepTeam(*move);
        EXPECT_TRUE(move->mStarted);
        // After a restart the saved level is the current one, 2 in the first row. When contact
        // falls from 1 to 0 nothing is laid out again and the saved level stays 1.
        EXPECT_EQ(move->mSavedContactLevel, c.restarts ? c.alert : 1);
    }
}

// Runs the moves from the team's own stack, since being the last is a matter of what else lies on
// it. Each move takes two updates: one to lay it out and one, with the soldiers idle, to arrive.
TEST_F(TeamLocationTest, OfTwoChainedMovesBothPostTheArrivalButOnlyTheLastSpeaksAndReports) {
    Members(2);
    Reset(true, kCombatROEAssault, 0);
    // Distinct platoon and team numbers catch a swapped address.
    mMembers[0]->mPlatoonIndex = 2;
    mMembers[0]->mTeamIndex = 1;
    AIBehaviorStack* stack = mTeam->GetBehaviors();
    stack->Clear();
    // PushFront puts the later one on top, so the move to (3, 1) runs first and the one to (3,
    // 1.5) last.
    for (const KvVector3& at : {KvVector3(3.0f, 1.5f, 0.0f), KvVector3(3.0f, 1.0f, 0.0f)}) {
        auto* move = new TeamLocationBehavior();
        move->mTarget = at;
        move->mReportArrival = true;
        stack->PushFront(move);
    }
    mTeam->mLinesSaid.clear();
    mTeam->mTeamEvents.clear();
    stack->UpdateFireTeam(mTeam);
    // Clearing the soldiers' stacks stands in for walks that have ended, so the next update can
    // find the team arrived.
    EndSoldierWork();
    stack->UpdateFireTeam(mTeam);
    ASSERT_EQ(mMessages.Count(kMsgID_TeamArrived), 1u) << "the first move has arrived";
    EXPECT_TRUE(mTeam->mLinesSaid.empty());
    EXPECT_TRUE(mTeam->mTeamEvents.empty());
    ASSERT_NE(stack->GetTypedAt(0), nullptr);
    stack->UpdateFireTeam(mTeam);
    EndSoldierWork();
    stack->UpdateFireTeam(mTeam);
    EXPECT_TRUE(stack->IsEmpty());
    ASSERT_EQ(mMessages.Count(kMsgID_TeamArrived), 2u);
    EXPECT_EQ(mTeam->mLinesSaid, std::vector<int32_t>({TeamLocationBehavior::kVoiceArrived}));
    EXPECT_EQ(mTeam->mTeamEvents, std::vector<int32_t>({TeamLocationBehavior::kReportArrived}));

    // The arrival's parameters: the company, platoon and team of soldier 0, each a KvULong.
    const TsRecordedMessage& arrived = *mMessages.WithId(kMsgID_TeamArrived).back();
    ASSERT_EQ(arrived.ParamCount(), 3);
    const struct {
        int32_t index;
        uint32_t value;
    } params[] = {{0, 0u}, {1, 2u}, {2, 1u}};
    for (const auto& p : params) {
        EXPECT_EQ(arrived.ParamClassId(p.index), kClassId_KvULong) << p.index;
        EXPECT_EQ(arrived.Param(p.index)->GetULong(), p.value) << p.index;
    }
    EXPECT_EQ(arrived.operation, "Post");
}

// The charge needs three things at once: a charge point within reach of the target, a member
// carrying the item and a team that is not directed. The first row meets them all, and each
// further row takes one away.
TEST_F(TeamLocationTest, NearAChargePointWithACarrierTheArrivedTeamOfThePlayerPlacesTheCharge) {
    TeamLocationTestData data;
    OruSimulationMgr sim;
    IOruSimulationMgr* previous = gIOruSimulationMgr;
    gIOruSimulationMgr = &sim;
    // The far point comes first, so a search that took the first entry without measuring would
    // fail. The near one at y 5.5 is 4.5 m from a target at y 1.0 and 5.1 m from one at y 0.4.
    sim.mChargePoints = {KvVector3(40.0f, 40.0f, 0.0f), KvVector3(3.0f, 5.5f, 0.0f)};
    Members(2);
    const struct {
        const char* name;
        KvVector3 target;
        bool directed;
        bool carrier;
        bool action;
    } cases[] = {
        {"charge point within 5 m", KvVector3(3.0f, 1.0f, 0.0f), false, true, true},
        {"charge point beyond 5 m", KvVector3(3.0f, 0.4f, 0.0f), false, true, false},
        {"no carrier", KvVector3(3.0f, 1.0f, 0.0f), false, false, false},
        {"a directed team takes no initiative", KvVector3(3.0f, 1.0f, 0.0f), true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(c.directed, kCombatROEAssault, 0);
        Inventory* inventory = mMembers[1]->GetInventory();
        // The inventory outlives the row, so without clearing it the charge from an earlier row
        // would still be carried in the "no carrier" one.
        inventory->ClearItems();
        inventory->AddFirearmById(0, 1, 3);
        if (c.carrier) {
            inventory->AddHandHeldItemById(1, kChargeItem, 1);
        }
        mTeam->GetMember(1)->mLargeOutdoorLevel = 0;
        auto move = Move(c.target);
        move->mReportArrival = true;
        StepTeam(*move);
        EndSoldierWork();
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        move->UpdateFireTeam(mTeam, &done, &push);
        EXPECT_EQ(done, 1);
        // Whatever comes back in push belongs to the caller. Taking it over before the ASSERT
        // frees it even when that ends the test early.
        std::unique_ptr<AIBehavior> owned(push);
        ASSERT_EQ(push != nullptr, c.action);
        if (push) {
            EXPECT_EQ(push->GetType(), kTypeTeamDoAction);
            // 5.5 shows that the action aims at the charge point and not at the move's own target,
            // whose y is 1.0.
            EXPECT_FLOAT_EQ(static_cast<TeamDoActionBehavior*>(push)->mTarget.y, 5.5f);
        }
    }
    gIOruSimulationMgr = previous;
}

// All of it is expected from the very first step: the move reports itself done and the first
// soldier is given no work.
TEST_F(TeamLocationTest, AnInvalidTargetIsLoggedAndEndsTheMoveAndTheArrivalIsStillPosted) {
    Members(2);
    Reset(true, kCombatROEAssault, 0);
    auto move = Move(KvVector3(300.0f, 300.0f, 0.0f));
    move->mReportArrival = true;
    EXPECT_TRUE(StepTeam(*move));
    EXPECT_NE(mLog.Text().find(
                  "Alpha Team: WARNING -- this move command was invalid, ending team location command"),
              std::string::npos)
        << mLog.Text();
    EXPECT_EQ(mMessages.Count(kMsgID_TeamArrived), 1u);
    EXPECT_TRUE(mTeam->GetMember(0)->GetBehaviors()->IsEmpty());
}

// Takes the target that the test above shows to be invalid, so a move that got as far as judging
// it would end and post. Here it stays neither started nor done, which shows that the missing
// human is noticed first.
TEST_F(TeamLocationTest, ATeamWhoseFirstSoldierHasNoHumanNeitherMovesNorPostsAnything) {
    Members(2);
    Reset(true, kCombatROEAssault, 0);
    mTeam->GetMember(0)->mHumanObjectId = 999;
    auto move = Move(KvVector3(300.0f, 300.0f, 0.0f));
    move->mReportArrival = true;
    EXPECT_FALSE(StepTeam(*move));
    EXPECT_FALSE(move->mStarted);
    EXPECT_EQ(mMessages.Count(kMsgID_TeamArrived), 0u);
}

// The distance matters once the move has started and a player steers a member, so the test asks in
// that order: before the start, with everybody under the AI, then with member 1 handed to the
// player.
TEST_F(TeamLocationTest, ThePlayersTeamGoesOnUntilHeWalksFiveMetresBeyondHisDestination) {
    Members(2);
    Reset(true, kCombatROEAssault, 0);
    auto move = Move(KvVector3(4.0f, 4.0f, 0.0f));
    EXPECT_TRUE(move->CanContinue(mTeam)) << "before the start";
    StepTeam(*move);
    ASSERT_TRUE(move->mStarted);
    EXPECT_TRUE(move->CanContinue(mTeam)) << "everybody is the AI's";
    mMembers[1]->SetActivationState(0);
    AISoldier* player = mTeam->GetMember(1);
    const struct {
        const char* name;
        KvVector3 goal;
        float tolerance;
        bool goesOn;
    } cases[] = {
        // He stands at (3, 2): 4.9 m beyond a tolerance of 1 m is near enough, 5.1 m is not.
        {"4.9 m beyond", KvVector3(3.0f, 2.0f + 5.9f, 0.0f), 1.0f, true},
        {"5.1 m beyond", KvVector3(3.0f, 2.0f + 6.1f, 0.0f), 1.0f, false},
        {"no destination", KvVector3(0.3f, 0.0f, 0.0f), 0.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->mBodyPoint = KvVector3(3.0f, 2.0f, 0.0f);
        player->mGoal = c.goal;
        player->mGoalClosestSq = c.tolerance * c.tolerance;
        EXPECT_EQ(move->CanContinue(mTeam), c.goesOn);
    }
}

// The record is 4 bytes of base and 29 of its own, 33 in all. A change in the order or width of
// the fields shows up here.
TEST_F(TeamLocationTest, TheStreamFormIsPinnedAndAShortRecordFailsTheRead) {
    TeamLocationBehavior move;
    move.mTarget = KvVector3(1.5f, -2.0f, 3.0f);
    // Set flags alternate with ones left false and the three numbers differ, so swapping two
    // neighbouring fields of the same width changes the bytes.
    move.mStarted = true;
    move.mSavedMovementOrder = 2;
    move.mSavedEngagementMode = 1;
    move.mSavedContactLevel = 3;
    move.mReportArrival = true;
    move.mBounding = true;
    KvBinaryWriter out;
    move.Write(out);
    TsBytes expected;
    // The two leading zeros are the base class's part; the rest follows the order in which the
    // fields are declared.
    expected.U16(0).U16(0).F32(1.5f).F32(-2.0f).F32(3.0f).U8(1).U8(0).I32(2).I32(1).I32(3).U8(1).U8(0).U8(1);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    EXPECT_EQ(out.Size(), 4 + TeamLocationBehavior::kRecordSize);
    TeamLocationBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "team location");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    KvBinaryWriter again;
    loaded.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    // Leaves 32 of the 33 bytes, which cuts off just the last flag, mBounding.
    TeamLocationBehavior shortRead;
    KvBinaryReader cut(out.Data(), out.Size() - 1, "team location");
    shortRead.Read(cut);
    EXPECT_FALSE(cut.Ok());
}

} // namespace
