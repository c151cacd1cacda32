/*
 * Plays a hostage through capture, rescue, a change of leader and a save, calling OnContact
 * directly in place of a real touch. Each Update advances him by one step, and the tests count
 * these steps because a touch takes effect only in the update after it. The fixture supplies the
 * prisoner, whose human has object id 10, the rescuers with ids from 20 upward, and a script that
 * records events as pairs of event number and hostage id.
 */
#include "ai/behaviors/hostage_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/move_in_formation_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/prisoner_test_fixture.h"

namespace {

class HostageBehaviorTest : public PrisonerTest {
protected:
    void SetUp() override {
        PrisonerTest::SetUp();
        mHostage = new HostageBehavior();
        // The prisoner's stack holds the behaviour; mHostage is kept only to look inside it, and
        // must be set again whenever the stack is cleared.
        mPrisoner->GetBehaviors()->PushFront(mHostage);
    }
    // Set up, free of captors and touched by the rescuer: following him after this.
    void Rescue(AISoldier* rescuer) {
        // The first update goes from set-up to guarded, the second finds no captor and goes on to
        // waiting. This helper therefore needs a world without captors near the prisoner.
        Update();
        Update();
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(mHostage->mState, HostageBehavior::kStateWaiting);
        mHostage->OnContact(mPrisoner, rescuer);
        Update();
        ASSERT_EQ(mHostage->mState, HostageBehavior::kStateFollowing);
    }

    HostageBehavior* mHostage = nullptr;
};

// The prisoner stands at x = 1, so a captor at 1 + 9 gives 81, below the limit of 100, and one at
// 1 + 10 gives exactly 100, which no longer holds him.
TEST_F(HostageBehaviorTest, ACaptorNearerThanTenMetresKeepsHimGuardedInTheSameUpdate) {
    struct Case {
        float distance;
        bool dead;
        bool ownSide;
        bool withdrawn;
        int32_t state;
    };
    const Case cases[] = {
        {9.0f, false, false, false, HostageBehavior::kStateGuarded},
        {10.0f, false, false, false, HostageBehavior::kStateWaiting},
        // A dead captor, one of his own side or one taken out of the world holds nobody.
        {9.0f, true, false, false, HostageBehavior::kStateWaiting},
        {9.0f, false, true, false, HostageBehavior::kStateWaiting},
        {9.0f, false, false, true, HostageBehavior::kStateWaiting},
    };
    SimHuman* captor = AddCaptor(KvVector3(5.0f, 5.0f, 0.0f));
    for (const Case& c : cases) {
        // A new behaviour puts each row back in set-up, while the same captor is changed from row
        // to row.
        mPrisoner->GetBehaviors()->Clear();
        mHostage = new HostageBehavior();
        mPrisoner->GetBehaviors()->PushFront(mHostage);
        // Horizontal distance: a captor far above counts by x and y only.
        captor->mState.mPosition = KvVector3(1.0f + c.distance, 5.0f, 4.0f);
        captor->mState.mFirstHitTime = c.dead ? 1.0f : SimHuman::kAlive;
        captor->mCompanyIndex = c.ownSide ? 0 : 1;
        captor->mRemoved = c.withdrawn ? 1 : 0;
        // Set-up ends in guarded whoever is near; captors are first looked for in the second
        // update.
        Update();
        ASSERT_EQ(mHostage->mState, HostageBehavior::kStateGuarded);
        EXPECT_EQ(mPrisoner->mWeaponControl->mMode, 0);
        EXPECT_EQ(mPrisoner->mSuspended, 1);
        EXPECT_EQ(mPrisonerHuman->mState.mFlag345, 1) << "held";
        EXPECT_TRUE(mPrisoner->IsUnrestrainedHostage());
        Update();
        EXPECT_EQ(mHostage->mState, c.state) << c.distance << c.dead << c.ownSide << c.withdrawn;
        // The flag falls in the same update that finds no captor, because the guarded state runs
        // on into the waiting one.
        EXPECT_EQ(mPrisonerHuman->mState.mFlag345, c.state == HostageBehavior::kStateGuarded ? 1 : 0);
    }
    EXPECT_FALSE(mTeam->mInvestigationAllowed);
    EXPECT_FALSE(mTeam->mEngagementAllowed);
}

TEST_F(HostageBehaviorTest, TheSoldierWhoTouchesHimLeadsHimAndTheScriptHearsIt) {
    AISoldier* rescuer = AddRescuer(KvVector3(2.0f, 5.0f, 0.0f));
    Rescue(rescuer);
    EXPECT_EQ(mHostage->mRescuerId, 20);
    EXPECT_EQ(mPrisoner->mFormationSlot, 3u);
    MoveInFormationBehavior* follow = Follow();
    ASSERT_NE(follow, nullptr);
    EXPECT_TRUE(follow->mFollowTrail);
    EXPECT_EQ(follow->mLeaderId, 20);
    EXPECT_EQ(follow->FindLeader(), rescuer);
    // Exactly one event may be there: 26 for the start of the following, with the hostage's id 10.
    EXPECT_EQ(mScript.mEvents, (std::vector<std::pair<int32_t, int32_t>>{{26, 10}}));
    EXPECT_EQ(CountOf(mRescuers->mLinesSaid, 44), 1u);
    EXPECT_EQ(CountOf(mRescuers->mTeamEvents, 19), 1u);
    EXPECT_EQ(mPrisonerHuman->mState.mFlag345, 0) << "released";
    EXPECT_FALSE(mPrisoner->IsUnrestrainedHostage());

    // The rescuer dies: the follow ends, and with it the rescue.
    mRescuerHumans[0]->mState.mFirstHitTime = 1.0f;
    // Two updates are needed: in the first the follow runs and ends for want of a living leader,
    // in the second the hostage finds his stack empty, goes back to waiting and reports event 27.
    Update();
    Update();
    EXPECT_EQ(mHostage->mState, HostageBehavior::kStateWaiting);
    EXPECT_EQ(mScript.mEvents.back(), (std::pair<int32_t, int32_t>{27, 10}));
}

TEST_F(HostageBehaviorTest, ASecondRescuerLeadsFromTheNextUpdateAndHisPostureFollows) {
    AISoldier* first = AddRescuer(KvVector3(2.0f, 5.0f, 0.0f));
    AISoldier* second = AddRescuer(KvVector3(1.0f, 6.0f, 0.0f));
    Rescue(first);
    mRescuerHumans[1]->GetMotion().mPosture = 1;
    // A soldier the AI drives does not take a hostage over.
    mRescuerHumans[1]->SetActivationState(1);
    mHostage->OnContact(mPrisoner, second);
    Update();
    // OnContact refused this touch outright, so the update had nothing to act on.
    EXPECT_EQ(Follow()->FindLeader(), first);
    mRescuerHumans[1]->SetActivationState(0);
    mHostage->OnContact(mPrisoner, second);
    EXPECT_EQ(Follow()->FindLeader(), first) << "not before the update";
    // The time is taken before the update. The stance is delayed by 0.25 to 0.75 s, and the upper
    // bound below adds 0.05 s for the step of the clock within the update.
    const float now = Now();
    Update();
    EXPECT_EQ(Follow()->FindLeader(), second);
    EXPECT_EQ(mHostage->mRescuerId, 21);
    EXPECT_EQ(mPrisoner->mStance, 1);
    EXPECT_GE(mPrisoner->mStanceTime, now + 0.25f);
    EXPECT_LE(mPrisoner->mStanceTime, now + 0.05f + 0.75f);
    EXPECT_EQ(CountOf(mRescuers->mTeamEvents, 19), 1u) << "a change of leader is no new pick-up";
}

TEST_F(HostageBehaviorTest, ANewLeaderTurnsHimTowardHimOnlyWhileHeStands) {
    struct Case {
        uint8_t posture;
        bool turns;
    };
    const Case cases[] = {{0, true}, {1, false}};
    AISoldier* first = AddRescuer(KvVector3(2.0f, 5.0f, 0.0f));
    // Behind the hostage, as the first rescuer stands ahead of him.
    AISoldier* second = AddRescuer(KvVector3(0.0f, 5.0f, 0.0f));
    // Nothing is stepped here: the prisoner aims from his body point, the leader at his spine.
    mPrisoner->mBodyPoint = KvVector3(1.0f, 5.0f, 1.2f);
    mRescuerHumans[1]->mSpinePoint = KvVector3(0.0f, 5.0f, 1.3f);
    Rescue(first);
    for (const Case& c : cases) {
        // Puts the first rescuer back in the lead for each row, since a touch by the soldier who
        // already leads is ignored.
        Follow()->SetLeader(first);
        mPrisonerHuman->GetMotion().mPosture = c.posture;
        // A direction along y has no x part, so a turn toward the new leader, from x = 1 to x = 0,
        // shows clearly as a negative x, and an untouched direction can be compared exactly.
        mPrisoner->mDesiredDir = KvVector3(0.0f, 1.0f, 0.0f);
        mHostage->OnContact(mPrisoner, second);
        Update();
        // The lead changes in both rows; the posture decides only whether he turns.
        ASSERT_EQ(Follow()->FindLeader(), second) << int(c.posture);
        if (c.turns) {
            EXPECT_LT(mPrisoner->mDesiredDir.x, -0.5f) << "toward the new leader";
        } else {
            EXPECT_EQ(mPrisoner->mDesiredDir, KvVector3(0.0f, 1.0f, 0.0f)) << int(c.posture);
        }
    }
}

// The hostage stores an id and not a pointer, so the lookup in the update gives null and he goes
// on waiting, with no follow started and no event sent to the script.
TEST_F(HostageBehaviorTest, ATouchOfASoldierWhoIsGoneByTheUpdateIsIgnored) {
    AISoldier* rescuer = AddRescuer(KvVector3(2.0f, 5.0f, 0.0f));
    Update();
    Update();
    mHostage->OnContact(mPrisoner, rescuer);
    // Removed between the touch and the hostage's next update.
    mObjects.Add(20, nullptr);
    // The soldier has to leave his team as well as the object table, so that neither place still
    // leads to him.
    mRescuers->mMembers.clear();
    Update();
    EXPECT_EQ(mHostage->mState, HostageBehavior::kStateWaiting);
    EXPECT_TRUE(mScript.mEvents.empty());
    EXPECT_TRUE(mHostage->mChildren->IsEmpty());
}

TEST_F(HostageBehaviorTest, AFollowingHostageKeepsHisRescuerThroughASave) {
    AISoldier* rescuer = AddRescuer(KvVector3(2.0f, 5.0f, 0.0f));
    Rescue(rescuer);
    // A separate hostage without children keeps the record short enough to write out byte by byte.
    HostageBehavior alone;
    alone.mState = HostageBehavior::kStateFollowing;
    alone.mRescuerId = 20;
    alone.mToucherId = 21;
    KvBinaryWriter out;
    alone.Write(out);
    // Four zero bytes for the base, then the state 3 and the rescuer 20, which is 0x14, each as
    // four bytes with the lowest first. The toucher 21 appears nowhere.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                                           0x00, 0x00, 0x14, 0x00, 0x00, 0x00};
    ASSERT_EQ(out.Bytes(), expected);
    KvBinaryReader in(expected.data(), expected.size());
    HostageBehavior back;
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    // Reading to the exact end shows that Read takes the same fields as Write puts out.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.mState, HostageBehavior::kStateFollowing);
    EXPECT_EQ(back.mRescuerId, 20);
    EXPECT_EQ(back.mToucherId, -1) << "nobody touched him since the load";

    // The follow comes back with its leader's id and finds him at its next update.
    KvBinaryWriter follow;
    // This follow belongs to the hostage rescued above and is streamed by itself, apart from the
    // bare one.
    Follow()->Write(follow);
    KvBinaryReader followIn(follow.Bytes().data(), follow.Bytes().size());
    MoveInFormationBehavior loaded;
    loaded.Read(followIn);
    ASSERT_TRUE(followIn.Ok());
    // The pointer is empty after a load; FindLeader gets the soldier back from the id, which works
    // here because the rescuer is still in the world.
    EXPECT_EQ(loaded.mLeader, nullptr);
    EXPECT_EQ(loaded.mLeaderId, 20);
    EXPECT_EQ(loaded.FindLeader(), rescuer);
}

} // namespace
