/*
 * Checks the platoon's hand-out of positions, its sharing of contacts, its renumbering of teams
 * and its saved record. AddTeam builds teams whose soldiers' bodies are test humans registered
 * under object ids, so that distances and holders follow from the given points. The tests call the
 * platoon's methods directly and set times, alert levels and leaders by hand, without running
 * Update. The record tests compare the saved bytes with a hand-built sequence, then damage single
 * fields and expect the load to fail.
 */
#include "ai/team/ai_platoon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "simulation/oru_sim_controller.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_object_mgr.h"

namespace {

// A soldier's body as the platoon sees it: where it stands, in the world and alive.
class PlatoonTestHuman final : public OruSimController {
public:
    explicit PlatoonTestHuman(const KvVector3& at) : mAt(at) {}
    KvVector3 GetPosition() override { return mAt; }
    bool IsHuman() const override { return true; }
    bool IsDead() const override { return mDead; }
    bool IsInSimulation() const override { return true; }

    KvVector3 mAt;
    bool mDead = false;
};

class AIPlatoonTest : public ::testing::Test {
protected:
    // A fire team of soldiers standing at the points, its leader member 0.
    AIFireTeam* AddTeam(const std::vector<KvVector3>& at, bool autonomous = true) {
        // A team is accepted only at the index equal to the current count, so the index is taken
        // from the list.
        const auto index = static_cast<int32_t>(mPlatoon.mFireTeams.size());
        AIFireTeam* team = mPlatoon.AddFireTeam(0, index, KvString("team"), autonomous);
        for (const KvVector3& point : at) {
            // Ids follow the humans made so far, 100, 101 and so on across teams. They are not
            // reused when a test clears its teams, because mHumans keeps growing.
            const int32_t id = 100 + static_cast<int32_t>(mHumans.size());
            mHumans.push_back(std::make_unique<PlatoonTestHuman>(point));
            mObjects.Add(id, mHumans.back().get());
            team->AddSoldier(index, team->GetMemberCount(), KvString("soldier"), id);
        }
        // No update runs in these tests to choose a leader, and sharing passes over teams without
        // one.
        team->mLeader = team->GetMember(0);
        return team;
    }

    TsRecordingObjectMgr mObjects;
    std::vector<std::unique_ptr<PlatoonTestHuman>> mHumans;
    // Declared last and so destroyed first, while the humans and the object registry still exist.
    AIPlatoon mPlatoon;
};

TEST_F(AIPlatoonTest, PositionsGoOutOncePerModeLowestOrderFirstAndASwitchFreesThem) {
    AIFireTeam* team = AddTeam({{0, 0, 0}, {10, 0, 0}});
    PlatoonPosition* near = mPlatoon.AddPosition(1, {1, 0, 0}, {1, 0, 0}, 0.5f, 1, true);
    PlatoonPosition* far = mPlatoon.AddPosition(2, {9, 0, 0}, {1, 0, 0}, 0.5f, 1, true);
    // This facing has a squared length of 0.0025, below the limit of 0.01, so it is replaced by
    // the x axis.
    PlatoonPosition* relaxed = mPlatoon.AddPosition(3, {5, 5, 0}, {0, 0, 0.05f}, 0.5f, 1, false);
    EXPECT_FLOAT_EQ(relaxed->mFacing.x, 1.0f);
    EXPECT_FLOAT_EQ(relaxed->mFacing.z, 0.0f);
    EXPECT_EQ(mPlatoon.FindPosition(3), relaxed);
    EXPECT_EQ(mPlatoon.FindPosition(4), nullptr);

    mPlatoon.AssignPositions(true, KvVector3(50, 0, 0));
    // Both alerted positions cover the threat, so they are served in list order. The first is 1 m
    // from soldier 100 and 9 m from 101; the second then goes to 101, the one left.
    EXPECT_EQ(near->mAssigned, 100);
    EXPECT_EQ(far->mAssigned, 101);
    EXPECT_EQ(relaxed->mAssigned, -1);
    // The same mode again hands out nothing, even to a soldier who gave his position up.
    team->GetMember(0)->SetAssignedPosition(nullptr);
    mPlatoon.AssignPositions(true, KvVector3(50, 0, 0));
    EXPECT_EQ(team->GetMember(0)->GetAssignedPosition(), nullptr);
    // The other mode frees every position first; of equal distances the first soldier wins.
    mPlatoon.AssignPositions(false, KvVector3(50, 0, 0));
    EXPECT_EQ(near->mAssigned, -1);
    EXPECT_EQ(far->mAssigned, -1);
    // Both soldiers are at a squared distance of 25 + 25 = 50 from this position, so the first in
    // the list gets it.
    EXPECT_EQ(relaxed->mAssigned, 100);
    EXPECT_EQ(team->GetMember(0)->GetAssignedPosition(), relaxed);
    EXPECT_EQ(team->GetMember(1)->GetAssignedPosition(), nullptr);
}

TEST_F(AIPlatoonTest, WithinTheLowestOrderPositionsFacingTheThreatGoFirst) {
    AddTeam({{0, 0, 0}, {0, 1, 0}});
    PlatoonPosition* late = mPlatoon.AddPosition(1, {0, 0, 0}, {1, 0, 0}, 0.3f, 5, true);
    PlatoonPosition* away = mPlatoon.AddPosition(2, {0, 1, 0}, {-1, 0, 0}, 0.3f, 2, true);
    // The threat lies straight ahead of this position, at angle 0, while the one before looks
    // almost directly away from it. It takes soldier 100 at squared distance 900, just ahead of
    // 101 at 901.
    PlatoonPosition* facing = mPlatoon.AddPosition(3, {30, 0, 0}, {1, 0, 0}, 0.3f, 2, true);
    mPlatoon.AssignPositions(true, KvVector3(60, 0, 0));
    // Order 2 takes both soldiers; the position facing the threat chooses first, though it is far.
    EXPECT_EQ(facing->mAssigned, 100);
    EXPECT_EQ(away->mAssigned, 101);
    EXPECT_EQ(late->mAssigned, -1);
}

TEST_F(AIPlatoonTest, OrdersAsFarApartAsTheirRangeAllowsAreHandedOutAtOnce) {
    AddTeam({{0, 0, 0}, {1, 0, 0}});
    PlatoonPosition* last = mPlatoon.AddPosition(1, {0, 0, 0}, {1, 0, 0}, 0.3f, INT32_MAX, true);
    PlatoonPosition* first = mPlatoon.AddPosition(2, {1, 0, 0}, {1, 0, 0}, 0.3f, INT32_MIN, true);
    mPlatoon.AssignPositions(true, KvVector3(50, 0, 0));
    // The lowest order goes first and takes soldier 101, who stands on the spot; the highest order
    // gets the remaining one.
    EXPECT_EQ(first->mAssigned, 101);
    EXPECT_EQ(last->mAssigned, 100);
    // Renumbering such numbers wraps rather than overflows.
    mPlatoon.mFireTeams[0]->mOrderNumber = INT32_MIN;
    AIFireTeam* other = AddTeam({});
    other->mOrderNumber = INT32_MAX;
    mPlatoon.RenumberTeamOrder(nullptr);
    EXPECT_EQ(mPlatoon.mFireTeams[0]->mOrderNumber, 1);
    // The largest number minus the smallest is 0xFFFFFFFF as unsigned, and adding 1 wraps it to 0.
    EXPECT_EQ(other->mOrderNumber, 0);
}

TEST_F(AIPlatoonTest, AFreshContactReachesTheAutonomousTeamsWithin125Metres) {
    struct Case {
        const char* name;
        float age;
        float distance;
        bool shared;
        bool received;
    } cases[] = {
        {"2.0 s newer is not shared", 2.0f, 10.0f, false, false},
        {"2.01 s newer is shared", 2.01f, 10.0f, true, true},
        {"a team 124 m away receives it", 3.0f, 124.0f, true, true},
        {"a team 126 m away does not", 3.0f, 126.0f, true, false},
    };
    // A team takes news only of an enemy that is still there.
    PlatoonTestHuman enemy(KvVector3(50, 50, 0));
    // The id must match the one in the threat record below.
    mObjects.Add(9, &enemy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Teams from the previous case would take part in the sharing and shift the indices, so
        // each case starts without them.
        mPlatoon.mFireTeams.clear();
        AIFireTeam* source = AddTeam({{0, 0, 0}});
        AIFireTeam* sister = AddTeam({{c.distance, 0, 0}});
        source->mAlertLevel = 1;
        ThreatRecord threat;
        threat.mObjectId = 9;
        // With the last share set to 10.0, an age of 2.0 gives a contact from 12.0, exactly on the
        // interval, which is not enough.
        threat.mTime = 10.0f + c.age;
        source->mThreats.push_back(threat);
        mPlatoon.mLastShareTime = 10.0f;
        EXPECT_EQ(mPlatoon.ShareContacts(), c.shared);
        // 124 squared is 15376, below the limit of 15625; 126 squared is 15876, above it.
        EXPECT_EQ(sister->FindThreat(9) != nullptr, c.received);
        if (c.received) {
            // The mark tells a contact passed on by another team from one the sister team made
            // itself.
            EXPECT_EQ(sister->FindThreat(9)->mSecondHand, 1);
        }
        // The source is autonomous too and is offered its own contact; that must not add a second
        // record.
        EXPECT_EQ(source->mThreats.size(), 1u);
    }
}

TEST_F(AIPlatoonTest, ATeamUnderThePlayersCommandAfterASharingTeamClearsTheFlag) {
    AIFireTeam* source = AddTeam({{0, 0, 0}});
    AIFireTeam* commanded = AddTeam({{5, 0, 0}}, false);
    source->mAlertLevel = 1;
    ThreatRecord threat;
    // The last share time is still 0, so 5 s is well past the interval.
    threat.mTime = 5.0f;
    source->mThreats.push_back(threat);
    EXPECT_FALSE(mPlatoon.ShareContacts());
    // It shared all the same, but not with the team the player commands.
    EXPECT_EQ(commanded->FindThreat(0), nullptr);
    // The nearest and farthest teams are looked up after the sharing and include the commanded
    // team, though it was sent nothing.
    EXPECT_EQ(mPlatoon.mNearestTeam, source);
    EXPECT_EQ(mPlatoon.mFarthestTeam, commanded);
}

TEST_F(AIPlatoonTest, RenumberingKeepsTheGapsAndPutsTheGivenTeamFirst) {
    AIFireTeam* a = AddTeam({});
    AIFireTeam* b = AddTeam({});
    AIFireTeam* c = AddTeam({});
    a->mOrderNumber = 7;
    b->mOrderNumber = 9;
    c->mOrderNumber = 12;
    // The smallest number is 7, so 7, 9 and 12 become 1, 3 and 6; the given team's 3 is then
    // replaced by 0.
    mPlatoon.RenumberTeamOrder(b);
    EXPECT_EQ(a->mOrderNumber, 1);
    EXPECT_EQ(b->mOrderNumber, 0);
    EXPECT_EQ(c->mOrderNumber, 6);
}

TEST_F(AIPlatoonTest, ThePlatoonRecordHoldsFortyOneBytesPerPosition) {
    mPlatoon.SetName(KvString("Pl"));
    mPlatoon.mParentIndex = 2;
    // The facing of length 2 is stored at unit length, so the record below holds (0, 1, 0).
    mPlatoon.AddPosition(6, {1, 2, 3}, {0, 2, 0}, 0.5f, 4, true)->mAssigned = 77;
    mPlatoon.mSavedFlag = true;
    mPlatoon.mPositionMode = 1;
    KvBinaryWriter out;
    mPlatoon.Save(out);
    // Name "Pl" (capacity 3), the empty stack, the parent, no fire teams, one position, the flag
    // and the mode; the position is its 41 bytes without padding.
    const std::vector<uint8_t> whole = TsBytes({0x03, 0x00, 0x00, 0x00, 'P', 'l', 0x00, 0x00, 0x00})
                                           .I32(2)
                                           .U32(0)
                                           .U32(1)
                                           .F32(1)
                                           .F32(2)
                                           .F32(3)
                                           .F32(0)
                                           .F32(1)
                                           .F32(0)
                                           .F32(0.5f)
                                           .U8(1)
                                           .I32(4)
                                           .I32(77)
                                           .I32(6)
                                           .U8(1)
                                           .I32(1)
                                           .Bytes();
    // That is 9 bytes for the name and the stack, 12 for the parent and the two counts, 41 for the
    // position and 5 for the flag and the mode, 67 in all.
    ASSERT_EQ(whole.size(), 9 + 12 + PlatoonPosition::kRecordSize + 5);
    EXPECT_EQ(out.Bytes(), whole);

    AIPlatoon back;
    KvBinaryReader in(whole.data(), whole.size(), "platoon.sav");
    back.Load(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(in.AtEnd());
    ASSERT_NE(back.FindPosition(6), nullptr);
    // The holder comes back as a bare id, though this platoon has no soldier to match it.
    EXPECT_EQ(back.FindPosition(6)->mAssigned, 77);
    EXPECT_EQ(back.mPositionMode, 1);
    // Neither the sharing state nor the switch is saved.
    EXPECT_TRUE(back.mEnabled);
    EXPECT_EQ(back.mLastShareTime, 0.0f);
}

TEST_F(AIPlatoonTest, ARecordWhoseModeOrCountsNoPlatoonHoldsFailsTheLoad) {
    TsLogCapture log;
    KvBinaryWriter good;
    // An empty platoon saves 23 bytes: 6 for the name and the stack, the parent at 6, the team
    // count at 10, the position count at 14, the flag at 18 and the mode at 19. The offsets below
    // rest on this layout.
    mPlatoon.Save(good);
    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // An empty name is its zero capacity alone; the empty stack follows, then the parent.
        {"a position mode of 3", good.Size() - 4, {3, 0, 0, 0}},
        {"more fire teams than the bytes hold", 10, {2, 0, 0, 0}},
        {"more positions than the bytes hold", 14, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy of the good record, so that each case carries a single damaged field.
        std::vector<uint8_t> bytes = good.Bytes();
        ASSERT_LE(c.offset + c.bytes.size(), bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        AIPlatoon back;
        KvBinaryReader in(bytes.data(), bytes.size(), "platoon.sav");
        back.Load(in);
        // The cases fail at different points: the mode in the check at the end of Load, the team
        // count in AILoadUnits and the position count in Load's own count check, where 0x7FFFFFFF
        // is also far above the cap of 4096.
        EXPECT_FALSE(in.Ok());
    }
}

} // namespace
