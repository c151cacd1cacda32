/*
 * Checks where a fire team puts its formation slots and which member gets which slot. The fixture
 * builds a team from plain positions: each point becomes a stub human known to the object manager
 * by id, and a soldier who is given that id. A test then sets a formation or asks for slots to be
 * assigned, and reads back slot positions or slot numbers. Slot 0 belongs to the leader
 * throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/team/ai_fire_team.h"
#include "simulation/oru_sim_controller.h"
#include "testsupport/framework/recording_object_mgr.h"

namespace {

// A human reduced to a position: the other answers are fixed, so mAt is the one thing a test
// varies.
class FormationTestHuman final : public OruSimController {
public:
    explicit FormationTestHuman(const KvVector3& at) : mAt(at) {}
    KvVector3 GetPosition() override { return mAt; }
    bool IsHuman() const override { return true; }
    bool IsDead() const override { return false; }
    bool IsInSimulation() const override { return true; }
    KvVector3 mAt;
};

class AIFormationTest : public ::testing::Test {
protected:
    // A team whose members stand at the points; member 0 leads, heading along `heading`.
    void Build(const std::vector<KvVector3>& points, const KvVector3& heading) {
        for (const KvVector3& at : points) {
            // Ids run from 300 in the order of the points, so member 3 is 303. They start again
            // after Fresh, when mHumans is empty.
            const int32_t id = 300 + static_cast<int32_t>(mHumans.size());
            mHumans.push_back(std::make_unique<FormationTestHuman>(at));
            mObjects.Add(id, mHumans.back().get());
            AISoldier* soldier = mTeam->AddSoldier(0, mTeam->GetMemberCount(), KvString("s"), id);
            soldier->mMoveDir = heading;
        }
        mTeam->SetLeader(mTeam->GetMember(0));
    }
    // A new team and humans for the next case of a table.
    void Fresh() {
        // The old team is destroyed here, before the humans its soldiers stand for.
        mTeam = std::make_unique<AIFireTeam>();
        mHumans.clear();
    }
    void Move(int32_t member, const KvVector3& to) { mHumans[static_cast<size_t>(member)]->mAt = to; }

    TsRecordingObjectMgr mObjects;
    // Declared before mTeam: members are destroyed in reverse order, so the team goes before its
    // humans.
    std::vector<std::unique_ptr<FormationTestHuman>> mHumans;
    std::unique_ptr<AIFireTeam> mTeam = std::make_unique<AIFireTeam>();
};

void ExpectNear(const KvVector3& got, const KvVector3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
}

TEST_F(AIFormationTest, EachShapeLaysItsSlotsOutAroundTheLeaderAlongTheHeading) {
    struct Case {
        const char* name;
        // Here 2 is the wedge, 1 the line and 4 the column. In the wedge, slots 1 and 2 lie 3 m
        // from the leader at 45 degrees behind him, 3 * 0.7071 = 2.1213 on each axis, and slot 4
        // is slot 1 moved 3 m further back.
        int32_t type;
        KvVector3 heading;
        // Slot number and expected place. In the column, slot 1 lies 1.6 m from the leader and
        // slot 2 lies 2.5 m; slot 5 is slot 2 moved 3 m back.
        std::vector<std::pair<uint32_t, KvVector3>> slots;
    } cases[] = {
        {"wedge heading +x",
         2,
         {1, 0, 0},
         {{1, {-2.1213f, 2.1213f, 0}},
          {2, {-2.1213f, -2.1213f, 0}},
          {3, {-3, 0, 0}},
          {4, {-5.1213f, 2.1213f, 0}}}},
        {"line heading +y: slot 1 on the left",
         1,
         {0, 1, 0},
         {{1, {-2, 0, 0}}, {2, {2, 0, 0}}, {5, {-6, 0, 0}}}},
        {"column heading +x: the sides differ",
         4,
         {1, 0, 0},
         {{1, {-1.4782f, 0.6123f, 0}}, {2, {-2.3098f, -0.9568f, 0}}, {5, {-5.3098f, -0.9568f, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Three members only, yet slots 3 to 5 are checked: slots without a member are laid out
        // too.
        Build({{0, 0, 0}, {-1, 1, 0}, {-1, -1, 0}}, c.heading);
        mTeam->SetFormation(c.type);
        mTeam->UpdateFormationSlots();
        ExpectNear(mTeam->GetSlot(0), KvVector3(0, 0, 0));
        for (const auto& [slot, at] : c.slots) {
            SCOPED_TRACE(slot);
            ExpectNear(mTeam->GetSlot(slot), at);
        }
    }
}

TEST_F(AIFormationTest, HoldingMembersKeepTheirSpotUnlessTheyStrayedBeyondNineMetres) {
    // Member 1 stands 9.5 m from the leader and member 2 stands 8.9 m, one on each side of the
    // limit.
    Build({{0, 0, 0}, {9.5f, 0, 0}, {0, 8.9f, 0}}, {1, 0, 0});
    mTeam->SetFormation(3);
    // Pinned where each stood.
    ExpectNear(mTeam->GetSlot(1), KvVector3(9.5f, 0, 0));
    mTeam->UpdateFormationSlots();
    EXPECT_NEAR((mTeam->GetSlot(1) - mTeam->GetSlot(0)).Length(), 3.0f, 1e-3f);
    ExpectNear(mTeam->GetSlot(2), KvVector3(0, 8.9f, 0));
    // Setting the same type again pins nothing anew.
    Move(2, KvVector3(4, 4, 0));
    mTeam->SetFormation(3);
    ExpectNear(mTeam->GetSlot(2), KvVector3(0, 8.9f, 0));
}

TEST_F(AIFormationTest, ATypeOutsideTheShapesMovesOnlyTheLeadersSlot) {
    for (int32_t type : {5, -1}) {
        SCOPED_TRACE(type);
        Fresh();
        Build({{0, 0, 0}, {-1, 1, 0}}, {1, 0, 0});
        const KvVector3 before = mTeam->GetSlot(1);
        // Written straight to the field, so SetFormation has no part in the result.
        mTeam->mFormation = type;
        Move(0, KvVector3(7, 7, 0));
        mTeam->UpdateFormationSlots();
        ExpectNear(mTeam->GetSlot(0), KvVector3(7, 7, 0));
        ExpectNear(mTeam->GetSlot(1), before);
    }
}

TEST_F(AIFormationTest, SlotsGoByWhereMembersStandTowardTheTarget) {
    // Leader at the origin; the move runs along +x, so +y is the left.
    Build({{0, 0, 0}, {1, 3, 0}, {9, -2, 0}, {1, -3, 0}}, {1, 0, 0});
    // Member 2 is about 2.2 m from the target, members 1 and 3 about 9.5 m.
    mTeam->AssignFormationSlots(KvVector3(0, 0, 0), KvVector3(10, 0, 0));
    EXPECT_EQ(mTeam->GetMember(0)->mFormationSlot, 0u);
    EXPECT_EQ(mTeam->GetMember(2)->mFormationSlot, 3u) << "the one nearest the target, whatever its side";
    EXPECT_EQ(mTeam->GetMember(1)->mFormationSlot, 1u) << "left";
    EXPECT_EQ(mTeam->GetMember(3)->mFormationSlot, 2u) << "right";
    // A new leader hands its slot to the old one.
    mTeam->SetLeader(mTeam->GetMember(3));
    EXPECT_EQ(mTeam->mLeader, mTeam->GetMember(3));
    EXPECT_EQ(mTeam->GetMember(3)->mFormationSlot, 0u);
    EXPECT_EQ(mTeam->GetMember(0)->mFormationSlot, 2u);
    EXPECT_EQ(mTeam->mLeaderId, 303);
}

} // namespace
