/*
 * Drives the wingman behaviour on a small team whose first member is made the player's by
 * deactivating him. Most tests tick it in 50 ms frames and read the result from mState and the top
 * of each soldier's stack; the two requests are called directly between ticks. The leaderless
 * cases run through the team's own stack instead, because what counts there is which behaviour is
 * left on it. The last test fixes the saved bytes.
 */
#include "ai/behaviors/team_wingman_behavior.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/probe_behavior.h"
#include "ai/behaviors/team_hold_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/door_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// Repeats the number the behaviour's source keeps in its unnamed namespace; the two must agree.
constexpr int32_t kTypeTeamHold = 38;

// Alpha Team in the house, member 0 steered by the player and the others his wingmen at
// (3, 2), (3, 3), ...
class TeamWingmanTest : public AIDoorTest {
protected:
    void Members(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            Member(KvVector3(3.0f, 1.0f + static_cast<float>(i), 0.0f));
        }
        // Deactivation is what makes member 0 the leader, since the behaviour takes a living,
        // inactive human for the player's. The movement order must not be hold, or FormUp would
        // refuse.
        mMembers[0]->SetActivationState(0);
        mTeam->mMovementROE = kMovementROEAdvance;
    }
    AISoldier* Leader() const { return mTeam->GetMember(0); }
    static int32_t TopType(const AISoldier* soldier) {
        const AIBehavior* top = Top(soldier);
        return top ? top->GetType() : -1;
    }
    // A team frame of 50 ms for the behaviour alone.
    bool Tick(TeamWingmanBehavior& wingman) {
        // The clock has to move before the step, because the still time grows by the game's frame
        // time.
        Advance(50);
        return StepTeam(wingman);
    }
};

TEST_F(TeamWingmanTest, TheWingmenFormUpBehindTheLeaderButNotUnderHold) {
    Members(3);
    for (int32_t movement : {kMovementROEHold, kMovementROEAdvance}) {
        SCOPED_TRACE(movement);
        mTeam->mMovementROE = movement;
        for (int32_t i = 0; i < 3; ++i) {
            mTeam->GetMember(i)->GetBehaviors()->Clear();
        }
        TeamWingmanBehavior wingman;
        EXPECT_FALSE(Tick(wingman));
        EXPECT_EQ(mTeam->mLeader, Leader());
        if (movement == kMovementROEHold) {
            EXPECT_EQ(wingman.mState, TeamWingmanBehavior::kFormUp);
            // The id is recorded only when the team really forms up, so under hold it keeps its
            // initial -1.
            EXPECT_EQ(wingman.mLeaderId, -1);
            EXPECT_EQ(TopType(mTeam->GetMember(1)), -1);
            continue;
        }
        EXPECT_EQ(wingman.mState, TeamWingmanBehavior::kFollowing);
        EXPECT_EQ(wingman.mLeaderId, Leader()->mHumanObjectId);
        EXPECT_EQ(TopType(Leader()), -1) << "the player gets nothing";
        for (int32_t i = 1; i < 3; ++i) {
            const auto* follow = dynamic_cast<const MoveInFormationBehavior*>(Top(mTeam->GetMember(i)));
            ASSERT_NE(follow, nullptr) << i;
            EXPECT_EQ(follow->mLeader, Leader());
            EXPECT_EQ(mTeam->GetMember(i)->mFormationSlot, static_cast<uint32_t>(i));
        }
    }
}

TEST_F(TeamWingmanTest, ALeaderStandingThreeSecondsAmongHisWingmenGetsAnAllRoundWatchThatReformsWhenHeMoves) {
    const struct {
        const char* name;
        float wingmanY;
        // He steps 0.2 m aside 1.5 s into his stand: the still time starts again.
        bool stepsOff;
        bool watches;
    } cases[] = {
        {"wingmen within 7.5 m", 3.0f, false, true},
        {"a wingman 7.6 m away", 1.0f + 7.6f, false, false},
        {"the leader steps off halfway", 3.0f, true, false},
    };
    // Member 1 stays at (3, 2) in all cases; only member 2 is moved. At 7.6 m his squared distance
    // is 57.76, just over the limit of 56.25.
    Members(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t i = 0; i < 3; ++i) {
            mTeam->GetMember(i)->GetBehaviors()->Clear();
        }
        Leader()->mBodyPoint = KvVector3(3.0f, 1.0f, 0.0f);
        mTeam->GetMember(2)->mBodyPoint = KvVector3(3.0f, c.wingmanY, 0.0f);
        TeamWingmanBehavior wingman;
        // This tick only forms up and leaves the still time at 0; counting starts with the next
        // one.
        Tick(wingman);
        ASSERT_EQ(wingman.mState, TeamWingmanBehavior::kFollowing);
        // 2.95 s still: not yet.
        for (int frame = 0; frame < 59; ++frame) {
            if (frame == 30 && c.stepsOff) {
                Leader()->mBodyPoint = KvVector3(3.0f, 1.2f, 0.0f);
            }
            Tick(wingman);
        }
        EXPECT_EQ(wingman.mState, TeamWingmanBehavior::kFollowing);
        // These two ticks bring an unbroken stand to about 3.05 s, past the limit without
        // depending on how the sum rounds at 3 s. After the step aside at frame 30 only about 1.5
        // s have gathered.
        Tick(wingman);
        Tick(wingman);
        if (!c.watches) {
            EXPECT_EQ(wingman.mState, TeamWingmanBehavior::kFollowing);
            continue;
        }
        EXPECT_EQ(wingman.mState, TeamWingmanBehavior::kWatching);
        EXPECT_EQ(TopType(mTeam->GetMember(1)), CoverAreaBehavior::kType);
        EXPECT_EQ(TopType(mTeam->GetMember(2)), CoverAreaBehavior::kType);
        // 0.4 m keeps the watch; 0.6 m from where it began forms up again.
        Leader()->mBodyPoint = KvVector3(3.4f, 1.0f, 0.0f);
        Tick(wingman);
        EXPECT_EQ(wingman.mState, TeamWingmanBehavior::kWatching);
        // Measured from (3, 1), where the watch began, and not from the 3.4 of the tick before;
        // otherwise this would be a move of 0.2 m and the watch would stay.
        Leader()->mBodyPoint = KvVector3(3.6f, 1.0f, 0.0f);
        Tick(wingman);
        EXPECT_EQ(wingman.mState, TeamWingmanBehavior::kFollowing);
        EXPECT_EQ(TopType(mTeam->GetMember(1)), MoveInFormationBehavior::kType);
        EXPECT_FLOAT_EQ(wingman.mStillTime, 0.0f);
    }
}

TEST_F(TeamWingmanTest, TwoViewCoverRequestsWithinASecondLayOutOnce) {
    Members(3);
    mMembers[0]->mState.mLookDirection = KvVector3(0.0f, 1.0f, 0.0f);
    TeamWingmanBehavior wingman;
    Tick(wingman);
    ASSERT_EQ(wingman.mState, TeamWingmanBehavior::kFollowing);
    wingman.CoverLeaderView(mTeam, Leader());
    EXPECT_EQ(TopType(mTeam->GetMember(1)), MoveInFormationBehavior::kType)
        << "the leader has only just stopped";
    // Exactly the settle time is enough, since the request is refused only below it.
    wingman.mStillTime = 0.5f;
    wingman.CoverLeaderView(mTeam, Leader());
    EXPECT_EQ(wingman.mState, TeamWingmanBehavior::kCoveringView);
    for (int32_t i = 1; i < 3; ++i) {
        // Indoors nobody moves up: each covers along the leader's view.
        const auto* cover = dynamic_cast<const CoverAreaBehavior*>(Top(mTeam->GetMember(i)));
        ASSERT_NE(cover, nullptr) << i;
        EXPECT_FLOAT_EQ(cover->mCoverDir.y, 1.0f);
        // With the stack emptied, a cover found later can only come from a new request.
        mTeam->GetMember(i)->GetBehaviors()->Clear();
    }
    Advance(950);
    wingman.CoverLeaderView(mTeam, Leader());
    EXPECT_EQ(TopType(mTeam->GetMember(1)), -1) << "0.95 s after the last";
    // Now 1.05 s after the request that was carried out. The refused one in between did not
    // restart the interval, or this one would be refused as well.
    Advance(100);
    wingman.CoverLeaderView(mTeam, Leader());
    EXPECT_EQ(TopType(mTeam->GetMember(1)), CoverAreaBehavior::kType);
}

TEST_F(TeamWingmanTest, WithoutALivingLeaderTheTeamHoldsWatchesForwardOrKeepsTheHoldBelow) {
    const struct {
        const char* name;
        int32_t movement;
        bool holdBelow;
        std::vector<int32_t> stack;
        int32_t memberTop;
    } cases[] = {
        {"hold", kMovementROEHold, false, {kTypeTeamHold}, -1},
        {"hold with a hold below", kMovementROEHold, true, {kTypeTeamHold}, -1},
        {"advance", kMovementROEAdvance, false, {}, CoverAreaBehavior::kType},
    };
    Members(3);
    // The only player's soldier is dead from here on, so each case takes the branch without a
    // leader.
    Kill(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mTeam->mMovementROE = c.movement;
        AIBehaviorStack* stack = mTeam->GetBehaviors();
        stack->Clear();
        if (c.holdBelow) {
            stack->PushFront(new TeamHoldBehavior());
        }
        stack->PushFront(new TeamWingmanBehavior());
        // Gives the member an order to lose: under hold his stack must end up empty, and on an
        // advance the cover must have replaced it.
        mTeam->GetMember(1)->GetBehaviors()->PushFront(mAI.GetMoveInFormationBehavior());
        // Going through the stack lets the finished behaviour be removed and its successor put on.
        // With a hold already below, the list must show one hold and not two.
        stack->UpdateFireTeam(mTeam);
        std::vector<int32_t> types;
        for (int32_t i = 0; AIBehavior* b = stack->GetTypedAt(i); ++i) {
            types.push_back(b->GetType());
        }
        EXPECT_EQ(types, c.stack);
        EXPECT_EQ(TopType(mTeam->GetMember(1)), c.memberTop);
    }
}

TEST_F(TeamWingmanTest, AWingmanBesideTheLeadersLineProbesTowardAContactOutdoorsAndTheOthersCover) {
    // The yard: the leader at (12, 3), a wingman 4 m behind him and one 6 m beyond him.
    AISoldier* leader = Member(KvVector3(12.0f, 3.0f, 0.0f));
    AISoldier* behind = Member(KvVector3(8.0f, 3.0f, 0.0f));
    AISoldier* far = Member(KvVector3(18.0f, 3.0f, 0.0f));
    mMembers[0]->SetActivationState(0);
    mTeam->mMovementROE = kMovementROEAdvance;
    // The contact is the far wingman, so that a soldier AI drives him.
    IOruSimController* contact = far->GetHuman();
    TeamWingmanBehavior wingman;
    Tick(wingman);
    // Takes the leader past the half second of standing that the request asks for while following,
    // without ticking that long.
    wingman.mStillTime = 1.0f;
    wingman.ProbeTowardContact(mTeam, leader, contact);
    EXPECT_EQ(wingman.mState, TeamWingmanBehavior::kProbing);
    const auto* probe = dynamic_cast<const ProbeBehavior*>(Top(behind));
    ASSERT_NE(probe, nullptr);
    // The contact lies on the leader's side: 5 m past the leader's distance of 4.
    EXPECT_FLOAT_EQ(probe->mMaxDistance, 9.0f);
    EXPECT_FLOAT_EQ(probe->mTarget.x, far->GetBodyPoint().x);
    // He is the contact himself, so his direction to it is a zero vector and the product 0. That
    // puts him in the branch away from the leader, where 6 m is over the 5 m allowed.
    EXPECT_EQ(TopType(far), MoveInFormationBehavior::kType)
        << "6 m off on the far side of the leader: left alone";
    // The cover beneath the probe is what he falls back to when the probe is gone.
    EXPECT_EQ(behind->GetBehaviors()->GetTypedAt(1)->GetType(), CoverAreaBehavior::kType);
}

TEST_F(TeamWingmanTest, TheStreamFormIsPinnedWithoutTheLevelAndTheTimes) {
    TeamWingmanBehavior wingman;
    wingman.mLeaderPos = KvVector3(1.0f, 2.0f, -3.0f);
    wingman.mStillTime = 1.25f;
    wingman.mState = TeamWingmanBehavior::kCoveringView;
    wingman.mLeaderId = 42;
    // A value unlike the default shows that the time is left out: the loaded behaviour must still
    // have -100.
    wingman.mLastCoverTime = 7.0f;
    KvBinaryWriter out;
    wingman.Write(out);
    TsBytes expected;
    expected.U16(0).U16(0).F32(1.0f).F32(2.0f).F32(-3.0f).F32(1.25f).I32(3).I32(42);
    EXPECT_EQ(out.Bytes(), expected.Bytes());
    // Four bytes from the base and 24 of its own: three floats of position, the still time, the
    // state and the leader's id, 28 in all.
    EXPECT_EQ(out.Size(), 4 + TeamWingmanBehavior::kRecordSize);
    TeamWingmanBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "team wingman");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(loaded.mState, TeamWingmanBehavior::kCoveringView);
    EXPECT_EQ(loaded.mLeaderId, 42);
    EXPECT_FLOAT_EQ(loaded.mLastCoverTime, -100.0f);
    // Two bytes short cuts into the leader's id, the last field, and the reader must report the
    // failure.
    KvBinaryReader cut(out.Data(), out.Size() - 2, "team wingman");
    TeamWingmanBehavior shortRead;
    shortRead.Read(cut);
    EXPECT_FALSE(cut.Ok());
}

} // namespace
