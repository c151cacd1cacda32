/*
 * Runs the door order on a small team and checks who is sent, when the order ends and how it is
 * saved. Order builds an order for the fixture's door, StepTeam advances it, and DoorWork shows
 * whether a soldier has door work on top of his stack. The tests cover replacing a dead opener,
 * doors that need nobody sent, an opener busy with something else, and a loaded order that carries
 * on. Member i has the human id 10 + i.
 */
#include "ai/behaviors/team_handle_opening_door_behavior.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/behaviors/open_specified_door_behavior.h"
#include "ai/behaviors/stuck_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/message_ids.h"
#include "testsupport/ai/door_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// Three riflemen in the house; member 0 leads.
class TeamHandleOpeningDoorTest : public AIDoorTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up before members can be added to it.
        AIDoorTest::SetUp();
        for (float y : {2.0f, 3.0f, 4.0f}) {
            mSoldiers.push_back(Member(KvVector3(3.0f, y, 0.0f)));
        }
    }
    std::unique_ptr<TeamHandleOpeningDoorBehavior>
    Order(int32_t tag = TeamHandleOpeningDoorBehavior::kTagOpen) {
        auto made = std::make_unique<TeamHandleOpeningDoorBehavior>();
        TeamHandleOpeningDoorBehavior& order = *made;
        order.mDoorId = kDoorId;
        order.mDoorTag = tag;
        order.SetPortal(mPortal);
        return made;
    }
    static OpenSpecifiedDoorBehavior* DoorWork(const AISoldier* soldier) {
        // Null when the top of the stack is anything else, even if door work lies beneath it.
        return dynamic_cast<OpenSpecifiedDoorBehavior*>(Top(soldier));
    }

    std::vector<AISoldier*> mSoldiers;
};

TEST_F(TeamHandleOpeningDoorTest, TheFirstAbleSoldierGetsTheDoorWorkAndADeadOpenerIsReplaced) {
    mTeam->mLastVoiceTime = Now() - 10.0f;
    auto orderMade = Order();
    TeamHandleOpeningDoorBehavior& order = *orderMade;
    EXPECT_FALSE(StepTeam(order));
    const OpenSpecifiedDoorBehavior* work = DoorWork(mSoldiers[0]);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->mDoorId, kDoorId);
    EXPECT_EQ(work->mTag, 1);
    EXPECT_EQ(work->mPortalName, KvString("d_front"));
    EXPECT_EQ(order.mOpenerId, 10);
    // The count taken at the layout replaces the default of 6; the loss of a soldier is measured
    // against it.
    EXPECT_EQ(order.mAbleAtStart, 3);
    EXPECT_EQ(Said(TeamHandleOpeningDoorBehavior::kVoiceOpening), 1u);
    // On his way to it, which door work laid out again would not be, wherever it was made.
    DoorWork(mSoldiers[0])->mState = OpenSpecifiedDoorBehavior::kApproach;
    EXPECT_FALSE(StepTeam(order)) << "he works at it";
    ASSERT_NE(DoorWork(mSoldiers[0]), nullptr);
    EXPECT_EQ(DoorWork(mSoldiers[0])->mState, OpenSpecifiedDoorBehavior::kApproach);

    // Leaves 2 able soldiers against the 3 counted, which makes the next step lay the work out
    // again.
    Kill(0);
    EXPECT_FALSE(StepTeam(order));
    EXPECT_EQ(order.mOpenerId, 11) << "the able count dropped: the next soldier opens";
    EXPECT_NE(DoorWork(mSoldiers[1]), nullptr);

    // The door opens: his work counts as finished, his stack is cleared and the order ends.
    mDoor->mOpen = 1;
    EXPECT_TRUE(StepTeam(order));
    EXPECT_TRUE(mSoldiers[1]->GetBehaviors()->IsEmpty());
}

TEST_F(TeamHandleOpeningDoorTest, ADoorAsAskedALockedOneOrOneOfAnotherPortalEndsItWithNobodySent) {
    const struct {
        const char* name;
        bool open;
        bool locked;
        bool attached;
        // HUD messages expected: the locked door alone is reported to the player.
        size_t told;
    } cases[] = {
        {"open already", true, false, true, 0},
        {"locked", false, true, true, 1},
        {"not in this doorway", false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mMessages.Clear();
        mDoor->mOpen = c.open ? 1 : 0;
        Lock(c.locked);
        if (!c.attached) {
            // The door still exists but no longer belongs to the portal, so the order stops at the
            // portal check.
            mPortal->DetachController(mDoor.get());
        }
        auto orderMade = Order();
        TeamHandleOpeningDoorBehavior& order = *orderMade;
        // Each row ends in the first step by another route: finished work that is never pushed,
        // the lock check, or the portal check.
        EXPECT_TRUE(StepTeam(order));
        for (AISoldier* soldier : mSoldiers) {
            EXPECT_TRUE(soldier->GetBehaviors()->IsEmpty());
        }
        EXPECT_EQ(mMessages.Count(kMsgID_HudText), c.told);
        if (!c.attached) {
            // Attached again because the door and portal are shared by the rows.
            mPortal->AttachController(mDoor.get());
        }
    }
    // Counted over all rows: the call-out comes after the work is handed over, which none of them
    // reaches.
    EXPECT_EQ(Said(TeamHandleOpeningDoorBehavior::kVoiceOpening), 0u);
}

TEST_F(TeamHandleOpeningDoorTest, AnOpenerWithSomethingElseOnTopIsWaitedForNotTakenForTheDoorWork) {
    // Tag 0 differs from kTagOpen, so the opener is sent without a call-out.
    auto orderMade = Order(0);
    TeamHandleOpeningDoorBehavior& order = *orderMade;
    StepTeam(order);
    ASSERT_NE(DoorWork(mSoldiers[0]), nullptr);
    mSoldiers[0]->GetBehaviors()->PushFront(new StuckBehavior(KvVector3(3.0f, 2.0f, 0.0f)));
    // The door work underneath could now count as finished, but the order looks only at the top of
    // the stack and must go on waiting.
    mDoor->mOpen = 1;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(StepTeam(order));
    }
    EXPECT_NE(dynamic_cast<StuckBehavior*>(Top(mSoldiers[0])), nullptr) << "his stack is left alone";
    EXPECT_EQ(Said(TeamHandleOpeningDoorBehavior::kVoiceOpening), 0u) << "a clearing order says nothing";
    // Brings the door work back to the top, where the next step finds it finished.
    mSoldiers[0]->GetBehaviors()->Pop();
    EXPECT_TRUE(StepTeam(order));
}

TEST_F(TeamHandleOpeningDoorTest, TheStreamFormIsPinnedAndALoadedOrderFindsItsPortalAndOpenerAgain) {
    auto orderMade = Order();
    TeamHandleOpeningDoorBehavior& order = *orderMade;
    StepTeam(order);
    KvBinaryWriter out;
    order.Write(out);
    // The name is written at its full capacity and padded with zeros, so the expected length
    // depends on it: a capacity of 16 would mean 7 letters and 9 zeros.
    const uint32_t capacity = order.mPortalName.Capacity();
    TsBytes expected;
    // Base fields first, then started, door id, tag 1, opener id 10 and 3 able soldiers.
    expected.U16(0).U16(0).U8(1).I32(kDoorId).I32(1).I32(10).I32(3);
    expected.U32(capacity).Str("d_front").Zeros(capacity - 7);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    TeamHandleOpeningDoorBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "door order");
    loaded.Read(in);
    // AtEnd proves that Read consumes exactly what Write produced.
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(loaded.mPortal, nullptr);
    EXPECT_EQ(loaded.mOpener, nullptr);
    ASSERT_NE(DoorWork(mSoldiers[0]), nullptr);
    DoorWork(mSoldiers[0])->mState = OpenSpecifiedDoorBehavior::kApproach;
    // The loaded count of 3 matches the 3 able soldiers and the opener is still busy, so mStarted
    // stays set and only the two pointers are restored.
    EXPECT_FALSE(StepTeam(loaded));
    EXPECT_EQ(loaded.mPortal, mPortal);
    EXPECT_EQ(loaded.mOpener, mSoldiers[0]);
    ASSERT_NE(DoorWork(mSoldiers[0]), nullptr);
    EXPECT_EQ(DoorWork(mSoldiers[0])->mState, OpenSpecifiedDoorBehavior::kApproach)
        << "the work goes on, not laid out again";
}

} // namespace
