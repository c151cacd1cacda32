/*
 * Tests a patrol path by driving its fire team's stack by hand and reading which waypoint each new
 * leg aims at. The fixture places one soldier, pushes a path with waypoint i at x = i, and clears
 * the soldier's own stack after every team update so that no real walking is needed. The other
 * tests pin the saved byte layout, the timing of the watching pauses, and what loading makes of an
 * index and step that do not fit the waypoints.
 */
#include "ai/behaviors/team_path_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/team_location_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

class TeamPathBehaviorTest : public AITeamTest {
protected:
    // One soldier near every waypoint of the paths, so each leg's move finds the team there.
    void AddWalker() {
        // At (1, 1, 0) he is 1 from waypoint 1 and about 1.41 from waypoints 0 and 2, near enough
        // to all three for each leg to end without him moving.
        AddMember(KvVector3(1.0f, 1.0f, 0.0f));
        Frame();
    }
    // The path alone on the team's stack, waypoint i at x = i.
    TeamPathBehavior* Push(int32_t count, uint8_t pingPong, uint8_t loop) {
        auto* path = new TeamPathBehavior();
        for (int32_t i = 0; i < count; ++i) {
            path->mWaypoints.push_back(KvVector3(static_cast<float>(i), 0.0f, 0.0f));
        }
        path->mPingPong = pingPong;
        path->mLoop = loop;
        mTeam->GetBehaviors()->PushFront(path);
        return path;
    }
    // The first waypoints the team is sent to, in order, at most `legs` of them; stops when the
    // path has ended. The soldier's walk of each leg ends at once.
    std::vector<int32_t> Visits(size_t legs) {
        std::vector<int32_t> visits;
        const AIBehavior* lastLeg = nullptr;
        // The cap of 8 updates a leg, 56 for 7 legs, ends the loop for a path that stops producing
        // legs yet never leaves the stack.
        for (size_t u = 0; u < 8 * legs && visits.size() < legs && !mTeam->GetBehaviors()->IsEmpty(); ++u) {
            mTeam->GetBehaviors()->UpdateFireTeam(mTeam);
            mTeam->GetMember(0)->GetBehaviors()->Clear();
            const AIBehavior* top = mTeam->GetBehaviors()->GetTop();
            // The path stays on top of the team's stack and keeps its current leg in its own child
            // stack, so the leg is looked for one level down. Both tops may be null, between legs
            // or once the path has gone.
            const auto* leg =
                top ? dynamic_cast<const TeamLocationBehavior*>(top->mChildren->GetTop()) : nullptr;
            // A leg lasts several updates and must count once, so only a change of pointer counts.
            // An update without a leg resets lastLeg to null, which is how the one-waypoint path
            // can count waypoint 0 seven times.
            if (leg && leg != lastLeg) {
                visits.push_back(static_cast<int32_t>(leg->mTarget.x));
            }
            lastLeg = leg;
        }
        return visits;
    }
};

TEST_F(TeamPathBehaviorTest, APathReversesLoopsOrEndsAfterItsLastWaypoint) {
    struct Case {
        const char* name;
        int32_t count;
        uint8_t pingPong;
        uint8_t loop;
        std::vector<int32_t> visits;
        bool ends;
    };
    // Seven legs are enough to show a three-waypoint path turn at both ends. With ping-pong set
    // the path goes on after its last waypoint, and loop then chooses a jump back to 0 over a
    // reversal; with neither set it ends after waypoint 2.
    const Case cases[] = {
        {"ping-pong", 3, 1, 0, {0, 1, 2, 1, 0, 1, 2}, false},
        {"loop", 3, 1, 1, {0, 1, 2, 0, 1, 2, 0}, false},
        {"neither", 3, 0, 0, {0, 1, 2}, true},
        {"one waypoint, ping-pong", 1, 1, 0, {0, 0, 0, 0, 0, 0, 0}, false},
        {"no waypoints", 0, 1, 1, {}, true},
    };
    AddWalker();
    for (const Case& c : cases) {
        // The cases share one team, so a path that never ends has to be removed before the next is
        // pushed.
        mTeam->GetBehaviors()->Clear();
        Push(c.count, c.pingPong, c.loop);
        EXPECT_EQ(Visits(7), c.visits) << c.name;
        EXPECT_EQ(mTeam->GetBehaviors()->IsEmpty(), c.ends) << c.name;
        EXPECT_EQ(mTeam->mOnPath, 1) << c.name;
    }
}

TEST_F(TeamPathBehaviorTest, ItsStreamIsTheWaypointsAndTheirWalkAndALoadedPathPausesFirstAfterTenSeconds) {
    TeamPathBehavior path;
    path.mWaypoints = {KvVector3(1.0f, 0.0f, 0.0f), KvVector3(2.0f, 0.0f, 0.0f)};
    path.mLoop = 1;
    path.mIndex = 1;
    // A value far from the default of 10 shows that the cover time is left out: the stream below
    // has no bytes for it.
    path.mNextCoverTime = 500.0f;
    KvBinaryWriter out;
    path.Write(out);
    // No sub-stack and no next behaviour, two points, ping-pong 0, loop 1, index 1, step +1.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
                                           0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    // The 42 bytes are 4 for the base, 4 for the count, 24 for two points of three floats, one for
    // each flag and 4 each for index and step, all little-endian: 1.0 is 00 00 80 3F.
    ASSERT_EQ(out.Bytes(), expected);

    AISoldier* pointMan = AddMember(KvVector3(5.0f, 0.0f, 0.0f));
    AddMember(KvVector3(6.0f, 0.0f, 0.0f));
    mTeam->SetLeader(pointMan);
    auto* loaded = new TeamPathBehavior();
    KvBinaryReader in(expected.data(), expected.size());
    loaded->Read(in);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(loaded->mNextCoverTime, 10.0f) << "not saved";
    mTeam->GetBehaviors()->PushFront(loaded);
    // A pause is weighed while the team walks to a waypoint: the second of each two updates.
    const auto walkOneWaypoint = [this] {
        mTeam->GetBehaviors()->UpdateFireTeam(mTeam);
        mTeam->GetBehaviors()->UpdateFireTeam(mTeam);
    };
    // The two advances, in milliseconds, put the clock at about 9.9 s and then 10.2 s, either side
    // of the first cover time.
    Advance(9900);
    walkOneWaypoint();
    EXPECT_EQ(loaded->mNextCoverTime, 10.0f) << "no pause before 10 s";
    Advance(300);
    mMembers[0]->mAlertLevel = 3;
    walkOneWaypoint();
    EXPECT_EQ(loaded->mNextCoverTime, 10.0f) << "no pause while the point man fights";
    // The refused pause left the cover time at 10, so it is still due and the next walk can take
    // it.
    mMembers[0]->mAlertLevel = 1;
    // An idle time of 5 on both members makes the -1 checked below a mark that the pause itself
    // must have left.
    for (const auto& member : mTeam->mMembers) {
        member->mIdleTime = 5.0f;
    }
    walkOneWaypoint();
    EXPECT_GE(loaded->mNextCoverTime, Now() + 13.0f);
    EXPECT_LE(loaded->mNextCoverTime, Now() + 30.0f);
    EXPECT_TRUE(mTeam->GetMember(0)->mIdleTime == -1.0f || mTeam->GetMember(1)->mIdleTime == -1.0f)
        << "a member looks around";
    EXPECT_EQ(mTeam->mFormation, 1) << "a pair walks side by side";
}

TEST_F(TeamPathBehaviorTest, ADamagedRecordNeverSendsTheTeamPastItsWaypoints) {
    // Two waypoints, index 7 and step 5: read back as a path from its start.
    KvBinaryWriter out;
    out.WriteU16(0);
    out.WriteU16(0);
    out.WriteU32(2);
    // The six floats make the points (0, 1, 2) and (3, 4, 5), so the visits, told by their x, come
    // out as 0 and 3.
    for (int i = 0; i < 6; ++i) {
        out.WriteF32(static_cast<float>(i));
    }
    out.WriteU8(1);
    out.WriteU8(1);
    out.WriteI32(7);
    out.WriteI32(5);
    const std::vector<uint8_t> bytes = out.Bytes();
    auto* path = new TeamPathBehavior();
    KvBinaryReader in(bytes.data(), bytes.size());
    path->Read(in);
    // The bad index and step are replaced with the values of a fresh path; they do not fail the
    // stream.
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(path->mIndex, -1);
    EXPECT_EQ(path->mStep, 1);
    AddWalker();
    mTeam->GetBehaviors()->PushFront(path);
    EXPECT_EQ(Visits(2), (std::vector<int32_t>{0, 3}));
}

} // namespace
