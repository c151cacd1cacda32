/*
 * Checks the flight into surrender by pushing the behaviour onto a soldier's own stack and
 * updating that stack, then reading the messages, the spoken lines and the fields of soldier and
 * human. Each call of Update starts with an empty message record, while the team's spoken lines
 * pile up until a test clears them. The last test works on the byte stream alone.
 */
#include "ai/behaviors/flee_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

class FleeBehaviorTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddMember(KvVector3(5.0f, 5.0f, 0.0f));
        mHuman = mMembers.back().get();
        mHuman->mState.mSelectedSlot = 0;
    }
    // The stack gets the raw pointer and the test does not delete it; the returned pointer is for
    // reading the state while the behaviour is still on the stack.
    FleeBehavior* Give(int32_t state) {
        auto* flee = new FleeBehavior(state, 0);
        mSoldier->GetBehaviors()->PushFront(flee);
        return flee;
    }
    void Update() {
        // Counts taken after this cover a single update, which is how a second announcement would
        // show.
        mMessages.Clear();
        mSoldier->GetBehaviors()->UpdateSoldier(mSoldier);
    }
    size_t SurrenderLines() const {
        size_t n = 0;
        for (int32_t line : mTeam->mLinesSaid) {
            n += line == FleeBehavior::kLineSurrender ? 1 : 0;
        }
        return n;
    }

    AISoldier* mSoldier = nullptr;
    SimHuman* mHuman = nullptr;
};

// Runs one update per starting state. Since the behaviour performs one stage an update, state 0
// ends with slot 3 and no surrender yet, while state 3 has the mark and the call but leaves the
// slot at 0.
TEST_F(FleeBehaviorTest, TheFirstUpdateAnnouncesOnlyFromStateZeroAndOnlyWhereTheScriptRuns) {
    struct Case {
        int32_t state;
        bool server;
        size_t announced;
        uint8_t slot;
        uint8_t surrendered;
        size_t lines;
    };
    const Case cases[] = {
        {0, true, 1, 3, 0, 0},
        // A client surrenders all the same, without the announcement.
        {0, false, 0, 3, 0, 0},
        // A state change's value 1: no announcement and no change of item.
        {2, true, 0, 0, 0, 0},
        // Its value 2: the surrender motion and the call at once.
        {3, true, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // The cases share one soldier, so what an earlier row left on him, his human and the team
        // is wiped before the next.
        mSoldier->GetBehaviors()->Clear();
        mHuman->mState.mSelectedSlot = 0;
        mHuman->mSurrendered = 0;
        mSoldier->mFlightState = 0;
        mSoldier->mSuspended = 0;
        mTeam->mLinesSaid.clear();
        mGroups.mLocal = c.server ? 0 : 2;
        FleeBehavior* flee = Give(c.state);
        Update();
        EXPECT_EQ(flee->mState, FleeBehavior::kStateSurrendered) << c.state;
        ASSERT_EQ(mMessages.Count(kMsgID_SoldierFled), c.announced) << c.state << c.server;
        if (c.announced) {
            const TsRecordedMessage* fled = mMessages.Find(kMsgID_SoldierFled);
            ASSERT_EQ(fled->ParamCount(), 1u);
            EXPECT_EQ(fled->ParamClassId(0), kClassId_KvLong);
            EXPECT_EQ(fled->Param(0)->GetLong(), mHuman->GetId());
        }
        EXPECT_EQ(mHuman->mState.mSelectedSlot, c.slot) << c.state << c.server;
        EXPECT_EQ(mHuman->mSurrendered, c.surrendered) << c.state;
        EXPECT_EQ(SurrenderLines(), c.lines) << c.state;
        EXPECT_EQ(mSoldier->mFlightState, 2);
        EXPECT_EQ(mSoldier->mSuspended, 1);
        EXPECT_FALSE(mSoldier->IsAble());
    }
    mGroups.mLocal = 0;
}

TEST_F(FleeBehaviorTest, OneAnnouncementEverAndTheCallWaitsWhileThePostureChanges) {
    Give(FleeBehavior::kStateUnannounced);
    Update();
    ASSERT_EQ(mMessages.Count(kMsgID_SoldierFled), 1u);
    // A posture change under way holds back the last stage: mState is already 3, yet neither the
    // mark nor the call may come in these three updates.
    mHuman->GetMotion().mPostureTransition = 1;
    for (int i = 0; i < 3; ++i) {
        Update();
        EXPECT_EQ(mMessages.Count(kMsgID_SoldierFled), 0u);
    }
    EXPECT_EQ(mHuman->mSurrendered, 0);
    EXPECT_EQ(SurrenderLines(), 0u);
    mHuman->GetMotion().mPostureTransition = 0;
    Update();
    EXPECT_EQ(mHuman->mSurrendered, 1);
    EXPECT_EQ(SurrenderLines(), 1u);
    EXPECT_EQ(mMessages.Count(kMsgID_SoldierFled), 0u);
    // His motions read the surrender from him.
    EXPECT_TRUE(static_cast<const IHumanMotionOwner&>(*mHuman).IsSurrendering());
}

TEST_F(FleeBehaviorTest, ASoldierWithoutAHumanIsLeftAsHeWas) {
    AISoldier lone;
    // An id with no human behind it makes the update return early, so the state stays 0 and the
    // flight state is untouched.
    lone.mHumanObjectId = 999;
    auto* flee = new FleeBehavior();
    lone.GetBehaviors()->PushFront(flee);
    lone.GetBehaviors()->UpdateSoldier(&lone);
    EXPECT_EQ(flee->mState, FleeBehavior::kStateUnannounced);
    EXPECT_EQ(lone.mFlightState, 0);
    EXPECT_EQ(mMessages.Count(kMsgID_SoldierFled), 0u);
}

TEST_F(FleeBehaviorTest, TheStreamHoldsStateReservedWordsAndFlagAfterTheBase) {
    FleeBehavior flee(2, 1);
    flee.mReserved[0] = 7;
    flee.mReserved[1] = -1;
    flee.mReserved[2] = 0x01020304;
    KvBinaryWriter out;
    flee.Write(out);
    // Low byte first: four bytes of the base, 2 as 02 00 00 00, then 7, -1 as four FF, 0x01020304
    // as 04 03 02 01, and the flag, 21 bytes in all.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
                                           0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x01};
    ASSERT_EQ(out.Bytes(), expected);
    KvBinaryReader in(expected.data(), expected.size());
    FleeBehavior back;
    back.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.GetPriority(), 6);
    EXPECT_EQ(back.mState, 2);
    EXPECT_EQ(back.mFlag, 1);
    EXPECT_EQ(back.mReserved[0], 7);
    EXPECT_EQ(back.mReserved[1], -1);
    EXPECT_EQ(back.mReserved[2], 0x01020304);
    // A record that falls short fails the reader.
    KvBinaryReader shortIn(expected.data(), expected.size() - 1);
    // Of the 21 bytes 20 are given, so the one missing is the flag, the last field read.
    FleeBehavior damaged;
    damaged.Read(shortIn);
    EXPECT_FALSE(shortIn.Ok());
}

} // namespace
