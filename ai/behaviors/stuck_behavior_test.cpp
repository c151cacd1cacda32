/*
 * Checks the cycle of escape moves, the distance that ends it, the cases without a usable human
 * and the stream bytes. Each test starts with the behaviour on top of a soldier standing exactly
 * on his stuck point, with a radius of 0.4 and a running stuck timer. Update then advances the
 * clock and returns the action flags pressed in that one frame.
 */
#include "ai/behaviors/stuck_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human_state.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

class StuckBehaviorTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddMember(KvVector3(5.0f, 5.0f, 0.0f));
        mHuman = mMembers.back().get();
        mSoldier->AttachToHuman();
        mHuman->mCylinder2DRadius = 0.4f;
        mSoldier->mBodyPoint = KvVector3(5.0f, 5.0f, 1.0f);
        mSoldier->mFacing = KvVector3(1.0f, 0.0f, 0.0f);
        mStuck = new StuckBehavior(mSoldier->mBodyPoint);
        // From here the soldier's list holds the behaviour; mStuck is only kept to look at it and
        // to tell whether it is still on top.
        mSoldier->GetBehaviors()->PushFront(mStuck);
        mSoldier->mStuckTime = 1.2f;
    }
    // One frame of the behaviour alone, on fresh controls.
    uint16_t Update(uint64_t ms = 50) {
        Advance(ms);
        // Cleared first, so that the flags returned come from this update and not from an earlier
        // one.
        mSoldier->mControls->mActionFlags = 0;
        mSoldier->GetBehaviors()->UpdateSoldier(mSoldier);
        return mSoldier->mControls->mActionFlags;
    }
    // Compares addresses only, so it can still be asked after the list has dropped the behaviour.
    bool Done() const { return mSoldier->GetBehaviors()->GetTop() != mStuck; }

    AISoldier* mSoldier = nullptr;
    SimHuman* mHuman = nullptr;
    StuckBehavior* mStuck = nullptr;
};

TEST_F(StuckBehaviorTest, TheEscapeGoesLeftRightBackAndAheadASecondEachThenRoundAgain) {
    struct Case {
        int32_t frames;
        int32_t move;
        uint16_t pressed;
    };
    // Frames of 0.05 s; each line runs its frames after the last, to the middle of a move.
    const Case cases[] = {
        {10, 0, SimHuman::kInputSidestepLeft}, {20, 1, SimHuman::kInputSidestepRight}, {20, 2, 0},
        {20, 3, SimHuman::kInputForward},      {20, 0, SimHuman::kInputSidestepLeft},
    };
    // Backing up faces the point one metre ahead first: the look is already there, so it backs.
    mSoldier->mControls->mLookDirection = KvVector3(-1.0f, 0.0f, 0.0f);
    uint16_t pressed = 0;
    // Ten frames make 0.5 s, the middle of move 0; twenty more make 1.5 s, the middle of move 1,
    // and so on. Looking at the middle keeps rounding in the summed frame times away from the
    // moment of change.
    for (const Case& c : cases) {
        for (int32_t i = 0; i < c.frames; ++i) {
            pressed = Update();
        }
        ASSERT_FALSE(Done());
        EXPECT_EQ(mStuck->mMove, c.move) << c.frames;
        if (c.move != 2) {
            EXPECT_EQ(pressed & SimHuman::kInputMoving, c.pressed) << c.move;
        }
    }
    EXPECT_FLOAT_EQ(mSoldier->mStuckTime, 1.2f) << "the timer waits while he is still stuck";
}

TEST_F(StuckBehaviorTest, FreeOfTheStuckPointItEndsAtTheNextUpdateAndClearsTheTimer) {
    struct Case {
        KvVector3 offset;
        bool ends;
    };
    // The limit is 0.4 squared, 0.16. An offset of 0.39 gives 0.1521 and he is still stuck; 0.41
    // gives 0.1681 and he is free. The last case gives 0.09 + 0.09 = 0.18, free only because
    // height counts too.
    const Case cases[] = {
        {KvVector3(0.39f, 0.0f, 0.0f), false},
        {KvVector3(0.0f, 0.41f, 0.0f), true},
        {KvVector3(0.3f, 0.0f, 0.3f), true},
    };
    for (const Case& c : cases) {
        // The case before may have ended the behaviour, so each one starts with a new one and a
        // running timer.
        mSoldier->GetBehaviors()->Clear();
        mStuck = new StuckBehavior(KvVector3(5.0f, 5.0f, 1.0f));
        mSoldier->GetBehaviors()->PushFront(mStuck);
        mSoldier->mStuckTime = 1.2f;
        Update();
        mSoldier->mBodyPoint = KvVector3(5.0f, 5.0f, 1.0f) + c.offset;
        Update();
        EXPECT_EQ(mSoldier->GetBehaviors()->IsEmpty(), c.ends) << c.offset.x << " " << c.offset.y;
        EXPECT_EQ(mSoldier->mStuckTime == 0.0f, c.ends);
        mSoldier->mBodyPoint = KvVector3(5.0f, 5.0f, 1.0f);
    }
}

TEST_F(StuckBehaviorTest, AHumanAPersonSteersOrNoHumanAtAllEndsItAtOnce) {
    mHuman->SetActivationState(0);
    EXPECT_EQ(Update(), 0);
    EXPECT_TRUE(mSoldier->GetBehaviors()->IsEmpty());

    // A soldier outside the team, whose human id is meant to match nobody: the update has to end
    // the behaviour without touching a human.
    AISoldier lone;
    lone.mHumanObjectId = 999;
    lone.GetBehaviors()->PushFront(new StuckBehavior());
    lone.GetBehaviors()->UpdateSoldier(&lone);
    EXPECT_TRUE(lone.GetBehaviors()->IsEmpty());
}

TEST_F(StuckBehaviorTest, TheStreamHoldsThePointTheMoveAndItsTimeAfterTheBase) {
    StuckBehavior stuck(KvVector3(1.0f, -2.0f, 0.5f));
    stuck.mMove = 2;
    stuck.mMoveTime = 0.25f;
    KvBinaryWriter out;
    stuck.Write(out);
    // Four bytes of base, twelve for the point, four for the move and four for its time: 24 in
    // all, in the order Read takes them.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
                                           0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F,
                                           0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3E};
    ASSERT_EQ(out.Bytes(), expected);
    KvBinaryReader in(expected.data(), expected.size());
    StuckBehavior back;
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.mStuckPos.y, -2.0f);
    EXPECT_EQ(back.mMove, 2);
    EXPECT_EQ(back.mMoveTime, 0.25f);
    EXPECT_EQ(back.GetPriority(), 1);
}

} // namespace
