/*
 * Steps clear-room orders against a small team at a door and checks who is sent in, to which path
 * points, when the order ends and what bytes it saves. A case fills the yard's path points, adds
 * the members, builds an order with Order() and advances it with StepTeam, whose true result means
 * the order is over. The points have to be in place before the first step, because that step hands
 * out the walks. Loops reuse one team, so they clear the soldiers' behaviours between rows.
 */
#include "ai/behaviors/clear_room_behavior.h"

#include <gtest/gtest.h>

#include <memory>

#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/message_ids.h"
#include "testsupport/ai/door_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// Alpha Team in the house clears the yard beyond the door; the yard's path points are the
// case's.
class ClearRoomTest : public AIDoorTest {
protected:
    // The same level object has to come back as mLevel in the walks that the order gives out.
    KvSimLevel& Yard() { return *mHouse.Room(1).mLevels[0]; }
    // Empties the list first, so a second call within a test replaces the points. The order of the
    // arguments matters, since the first of two equally far points wins.
    void YardPoints(std::initializer_list<KvVector3> points) {
        Yard().mPathPoints.SetSize(0);
        for (const KvVector3& p : points) {
            Yard().AddPathPoint(p);
        }
    }
    // The members stand in a row at x = 3, one metre apart: member 0 at (3, 1), member 2 at (3,
    // 3).
    void Members(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            Member(KvVector3(3.0f, 1.0f + static_cast<float>(i), 0.0f));
        }
    }
    std::unique_ptr<ClearRoomBehavior> Order() {
        auto made = std::make_unique<ClearRoomBehavior>();
        ClearRoomBehavior& order = *made;
        order.SetPortal(mPortal);
        order.SetDoorId(kDoorId);
        return made;
    }
    // Null for a missing soldier as well as for one whose top behaviour is something other than a
    // walk.
    static const LocationBehavior* Walk(const AISoldier* soldier) {
        return soldier ? dynamic_cast<const LocationBehavior*>(Top(soldier)) : nullptr;
    }
};

// The able count less one is an index into the whole team, dead members included. With member 1
// dead, three are able and index 2 is taken; counted among the able ones alone (0, 2, 3) it would
// have been member 3. With members 2 and 3 dead the index is 1, and nobody goes second if that man
// is already the first or is the point man.
TEST_F(ClearRoomTest, TheSecondSoldierIsTheOneAtTheAbleCountLessOneUnlessHeIsTheFirstOrThePointMan) {
    const struct {
        const char* name;
        std::vector<int32_t> dead;
        int32_t player;
        int32_t leader;
        int32_t first;
        int32_t second;
    } cases[] = {
        {"three able", {3}, -1, 0, 0, 2},
        {"a dead one in the middle", {1}, -1, 0, 0, 2},
        {"the second would be the first", {2, 3}, 0, 0, 1, -1},
        {"the second would be the point man", {2, 3}, -1, 1, 0, -1},
    };
    YardPoints({KvVector3(10, 1, 0), KvVector3(10, 5, 0)});
    Members(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the row before left behind: walks, deaths and the player's seat. The gait
        // goes back to 1 so that the 2 checked at the end can only come from this row's order.
        for (int32_t i = 0; i < 4; ++i) {
            mTeam->GetMember(i)->GetBehaviors()->Clear();
            mTeam->GetMember(i)->mGait = 1;
            mMembers[static_cast<size_t>(i)]->mState.mFirstHitTime = SimHuman::kAlive;
            // Activation state 0 marks the player's own soldier; with player at -1 no member gets
            // it.
            mMembers[static_cast<size_t>(i)]->SetActivationState(i == c.player ? 0 : 1);
        }
        for (int32_t dead : c.dead) {
            Kill(dead);
        }
        mTeam->mLeader = mTeam->GetMember(c.leader);
        auto orderMade = Order();
        ClearRoomBehavior& order = *orderMade;
        EXPECT_FALSE(StepTeam(order));
        EXPECT_EQ(order.mFirstId, 10 + c.first);
        EXPECT_NE(Walk(mTeam->GetMember(c.first)), nullptr);
        // An id of -1 stands for no second soldier; otherwise the ids run from 10 in member order.
        EXPECT_EQ(order.mSecondId, c.second < 0 ? -1 : 10 + c.second);
        for (int32_t i = 0; i < 4; ++i) {
            if (i != c.first && i != c.second) {
                EXPECT_EQ(Walk(mTeam->GetMember(i)), nullptr) << i;
            }
        }
        EXPECT_EQ(mTeam->GetMember(c.first)->mGait, 2) << "they run in";
    }
}

// The reach is 15 m, the root of kReachSquared. In the first row two points lie 4 m off in x, so
// the one listed first goes to the first soldier and the other to the second. In the second row
// (30, 3) is out of reach, which leaves (12, 3) for both.
TEST_F(ClearRoomTest, TheFarthestPointsAlongXAndYAreTakenTheFirstOfEqualOnesAndASinglePointForBoth) {
    const struct {
        const char* name;
        std::vector<KvVector3> points;
        KvVector3 first;
        KvVector3 second;
    } cases[] = {
        // (25, 3) lies 19 m off in x but beyond the 15 m reach.
        {"equal x distances",
         {KvVector3(10, 1, 0), KvVector3(10, 5, 0), KvVector3(25, 3, 0)},
         KvVector3(10, 1, 0),
         KvVector3(10, 5, 0)},
        {"one point within reach",
         {KvVector3(12, 3, 0), KvVector3(30, 3, 0)},
         KvVector3(12, 3, 0),
         KvVector3(12, 3, 0)},
    };
    Members(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Yard().mPathPoints.SetSize(0);
        for (const KvVector3& p : c.points) {
            Yard().AddPathPoint(p);
        }
        // Without this a walk from the row before could pass for one given by the new order.
        for (int32_t i = 0; i < 3; ++i) {
            mTeam->GetMember(i)->GetBehaviors()->Clear();
        }
        auto orderMade = Order();
        ClearRoomBehavior& order = *orderMade;
        StepTeam(order);
        const LocationBehavior* first = Walk(mTeam->GetMember(0));
        const LocationBehavior* second = Walk(mTeam->GetMember(2));
        // Three able men make index 2 the second soldier; both walks must exist before their
        // targets are read.
        ASSERT_TRUE(first && second);
        EXPECT_FLOAT_EQ(first->mTarget.x, c.first.x);
        EXPECT_FLOAT_EQ(first->mTarget.y, c.first.y);
        EXPECT_FLOAT_EQ(second->mTarget.x, c.second.x);
        EXPECT_FLOAT_EQ(second->mTarget.y, c.second.y);
        EXPECT_EQ(first->mLevel, &Yard());
    }
    // No path point within reach beyond the door: nobody moves and the order ends.
    YardPoints({KvVector3(30, 3, 0)});
    for (int32_t i = 0; i < 3; ++i) {
        mTeam->GetMember(i)->GetBehaviors()->Clear();
    }
    auto orderMade = Order();
    ClearRoomBehavior& order = *orderMade;
    EXPECT_TRUE(StepTeam(order));
    EXPECT_EQ(Walk(mTeam->GetMember(0)), nullptr);
}

// Runs the same team twice, since the entry can end in two ways: both walks finished, or the first
// soldier covering while the second still walks.
TEST_F(ClearRoomTest, BothInsideOrTheFirstCoveringTheTeamCallsTheRoomClear) {
    YardPoints({KvVector3(10, 1, 0), KvVector3(10, 5, 0)});
    Members(3);
    for (const bool covering : {false, true}) {
        SCOPED_TRACE(covering ? "covering" : "both inside");
        // The counts below expect exactly one call per row, so the lines of the row before have to
        // go.
        mTeam->mLinesSaid.clear();
        auto orderMade = Order();
        ClearRoomBehavior& order = *orderMade;
        StepTeam(order);
        EXPECT_EQ(Said(ClearRoomBehavior::kVoiceEntering), 1u);
        AISoldier* first = mTeam->GetMember(0);
        AISoldier* second = mTeam->GetMember(2);
        // The point man is idle, so the team does not count as idle while they walk.
        EXPECT_FALSE(StepTeam(order));
        // Emptying his behaviours stands for the first soldier having reached his point.
        first->GetBehaviors()->Clear();
        EXPECT_FALSE(StepTeam(order)) << "the second one is still on his way";
        if (covering) {
            // The second soldier keeps his walk here, so only the first one's cover behaviour can
            // end the order.
            first->GetBehaviors()->PushFront(mAI.GetCoverAreaBehavior());
        } else {
            second->GetBehaviors()->Clear();
            // Someone else busy keeps the team from counting as idle.
            mTeam->GetMember(1)->GetBehaviors()->PushFront(mAI.GetCoverAreaBehavior());
        }
        EXPECT_TRUE(StepTeam(order));
        EXPECT_EQ(Said(ClearRoomBehavior::kVoiceClear), 1u);
        // In the covering row a cover behaviour was pushed just before, so an empty list shows
        // that the order itself removed it.
        EXPECT_TRUE(first->GetBehaviors()->IsEmpty());
        for (int32_t i = 0; i < 3; ++i) {
            mTeam->GetMember(i)->GetBehaviors()->Clear();
        }
    }
}

TEST_F(ClearRoomTest, ALockedDoorOrSomethingNearerThatIsNoDoorEndsItAndTheStreamFormIsPinned) {
    YardPoints({KvVector3(10, 1, 0)});
    Members(2);
    Lock(true);
    auto lockedMade = Order();
    ClearRoomBehavior& locked = *lockedMade;
    EXPECT_TRUE(StepTeam(locked));
    EXPECT_EQ(mMessages.Count(kMsgID_HudText), 0u) << "nobody is told";
    Lock(false);
    auto nearerMade = Order();
    ClearRoomBehavior& nearer = *nearerMade;
    // By the ids that the first test expects, 11 is the second soldier, so the id leads to an
    // object that is no door.
    nearer.SetDoorId(11);
    EXPECT_TRUE(StepTeam(nearer));
    EXPECT_EQ(Walk(mTeam->GetMember(0)), nullptr);

    auto orderMade = Order();

    ClearRoomBehavior& order = *orderMade;
    // Four different non-default values, so that a swapped or skipped field shows up in the bytes.
    order.mStarted = true;
    order.mFirstId = 10;
    order.mSecondId = 11;
    order.mAbleAtStart = 2;
    KvBinaryWriter out;
    order.Write(out);
    const uint32_t capacity = order.mPortalName.Capacity();
    TsBytes expected;
    // The two leading 16-bit zeros belong to the base. The portal's position and pointer are not
    // part of the stream.
    expected.U16(0).U16(0).U8(1).I32(10).I32(11).I32(2);
    // The name is written as its capacity and then that many bytes: the 7 letters of "d_front" and
    // zeros for the rest.
    expected.U32(capacity).Str("d_front").Zeros(capacity - 7).I32(kDoorId);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    ClearRoomBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "clear room");
    loaded.Read(in);
    // AtEnd shows that Read takes exactly as many bytes as Write gave.
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    KvBinaryWriter again;
    loaded.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

} // namespace
