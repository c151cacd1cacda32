/*
 * Steps the behaviour with one soldier and empties its child list by hand, which stands in for a
 * walk that has ended. The tests pin the two approach points and their order, the conditions that
 * end the work at once, when IsFinished answers true, and the byte layout of the stream. Door,
 * portal and soldier come from the fixture, so a loop over cases has to put the door's state right
 * before each step.
 */
#include "ai/behaviors/open_specified_door_behavior.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/behaviors/location_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "testsupport/ai/door_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// One rifleman in the house, west of the door, working the door alone.
class OpenSpecifiedDoorTest : public AIDoorTest {
protected:
    void SetUp() override {
        AIDoorTest::SetUp();
        mSoldier = Member(KvVector3(3.0f, 3.0f, 0.0f));
        // A fatal failure here keeps the test body from running, so the tests can use the human
        // without asking again.
        ASSERT_NE(mSoldier->mHuman, nullptr);
    }
    // Gives a fresh behaviour in its start state on each call, with door id and portal already
    // set. SetPortal also leaves the portal's name behind: the stream test finds d_front in the
    // bytes without ever setting it.
    std::unique_ptr<OpenSpecifiedDoorBehavior> Work() {
        auto made = std::make_unique<OpenSpecifiedDoorBehavior>();
        OpenSpecifiedDoorBehavior& work = *made;
        work.SetDoorId(kDoorId);
        work.SetPortal(mPortal);
        return made;
    }

    AISoldier* mSoldier = nullptr;
};

TEST_F(OpenSpecifiedDoorTest, ASoldierNearTheDoorAfterHisFirstApproachOperatesItWithoutTheOtherPoint) {
    const struct {
        const char* name;
        KvVector3 arrivedAt;
        bool operates;
    } cases[] = {
        {"beside the latch", KvVector3(5.3f, 3.4f, 0.0f), true},
        {"short of the door", KvVector3(3.0f, 3.0f, 0.0f), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto workMade = Work();
        OpenSpecifiedDoorBehavior& work = *workMade;
        // The first step only chooses the approach point and pushes the walk to it. In the second
        // case he still stands where the first one put him, also west of the door, so the same
        // point is expected.
        EXPECT_FALSE(StepSoldier(mSoldier, work));
        ASSERT_EQ(work.mState, OpenSpecifiedDoorBehavior::kApproach);
        // The latch side, 0.7 m out on his own side of the doorway.
        EXPECT_NEAR(work.mApproach.x, 5.3f, 1e-4f);
        // Half a metre along the doorway from the use point, whose y is 3.0.
        EXPECT_NEAR(work.mApproach.y, 3.5f, 1e-4f);
        EXPECT_NEAR(work.mDoorUsePoint.y, 3.0f, 1e-4f);
        ASSERT_NE(dynamic_cast<LocationBehavior*>(work.mChildren->GetTypedAt(0)), nullptr);
        // The walk is over where the case puts him.
        work.mChildren->Clear();
        // He is moved directly, so the outcome depends on his position and not on how well he
        // walks.
        ASSERT_TRUE(mMembers[0]->TeleportTo(c.arrivedAt));
        EXPECT_FALSE(StepSoldier(mSoldier, work));
        // At (5.3, 3.4) he is 0.1 m from the approach point and goes on to operate. At (3, 3) he
        // is about 2.35 m from it, so he stays in the approach state with a new walk.
        EXPECT_EQ(work.mState,
                  c.operates ? OpenSpecifiedDoorBehavior::kOperate : OpenSpecifiedDoorBehavior::kApproach);
        EXPECT_EQ(work.mTryAlternate, c.operates) << "the other point is tried only when he is not near";
        // Operating needs no child behaviour; the second try shows as a new walk in the list.
        EXPECT_EQ(work.mChildren->IsEmpty(), c.operates);
        if (!c.operates) {
            const auto* second = dynamic_cast<LocationBehavior*>(work.mChildren->GetTypedAt(0));
            ASSERT_NE(second, nullptr);
            EXPECT_NEAR(second->mTarget.x, 5.3f, 1e-4f) << "in front of the door's middle";
            EXPECT_NEAR(second->mTarget.y, 3.0f, 1e-4f);
            // He still stands at (3, 3) with both points used up, so the next step reports the
            // work as done.
            work.mChildren->Clear();
            EXPECT_TRUE(StepSoldier(mSoldier, work)) << "no third try";
        }
    }
}

TEST_F(OpenSpecifiedDoorTest, AMissingPortalOrDoorAnOpenDoorOrALockedOneEndsItAndOnlyTheLockIsTold) {
    const struct {
        const char* name;
        const char* portal;
        int32_t door;
        bool open;
        bool locked;
    } cases[] = {
        {"no portal of that name", "d_back", kDoorId, false, false},
        {"no door id", "d_front", -1, false, false},
        {"a soldier, no door", "d_front", 10, false, false},
        {"open already", "d_front", kDoorId, true, false},
        {"locked", "d_front", kDoorId, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mMessages.Clear();
        // The door is shared by the cases, so its open flag and lock are written each time, also
        // when they are off; otherwise one case would leak into the next.
        mDoor->mOpen = c.open ? 1 : 0;
        Lock(c.locked);
        OpenSpecifiedDoorBehavior work;
        work.SetDoorId(c.door);
        // Only the name is given, not the pointer, so the step has to find the portal itself and
        // can fail at it.
        work.mPortalName = c.portal;
        EXPECT_TRUE(StepSoldier(mSoldier, work));
        EXPECT_TRUE(work.mChildren->IsEmpty()) << "nobody walks to the door";
        const auto lines = mMessages.WithId(kMsgID_HudText);
        ASSERT_EQ(lines.size(), c.locked ? 1u : 0u);
        if (c.locked) {
            const TsRecordedMessage& line = *lines[0];
            // Asserted before the parameters are read, because the lines below index up to 3.
            ASSERT_EQ(line.ParamCount(), 4);
            EXPECT_EQ(line.ParamClassId(0), kClassId_KvChar);
            EXPECT_EQ(line.ParamClassId(1), kClassId_KvChar);
            EXPECT_EQ(line.Param(1)->GetChar(), 0);
            EXPECT_EQ(line.ParamClassId(2), kClassId_KvUIStr);
            EXPECT_EQ(line.ParamClassId(3), kClassId_KvChar);
            EXPECT_EQ(line.Param(3)->GetChar(), 0);
        }
    }
}

// The order matters: the creator's flag counts for nothing until a door id is set, and after that
// an open door or an id that finds no object is enough without the flag.
TEST_F(OpenSpecifiedDoorTest, ItIsFinishedOnceTheDoorIsGoneOrOpenAndOtherwiseWhenItsCreatorSaysSo) {
    OpenSpecifiedDoorBehavior work;
    work.mFinished = true;
    EXPECT_FALSE(work.IsFinished()) << "without a door id";
    work.SetDoorId(kDoorId);
    work.mFinished = false;
    EXPECT_FALSE(work.IsFinished());
    work.mFinished = true;
    EXPECT_TRUE(work.IsFinished());
    work.mFinished = false;
    mDoor->mOpen = 1;
    EXPECT_TRUE(work.IsFinished());
    // The flag is still false here, so the answer comes from the failed look-up alone.
    work.SetDoorId(99);
    EXPECT_TRUE(work.IsFinished()) << "no such object any more";
}

TEST_F(OpenSpecifiedDoorTest, TheStreamFormIsPinnedAndALoadedApproachFindsItsPortalAgain) {
    auto workMade = Work();
    OpenSpecifiedDoorBehavior& work = *workMade;
    work.SetTag(1);
    work.mState = OpenSpecifiedDoorBehavior::kApproach;
    work.mFinished = true;
    work.mDoorUsePoint = KvVector3(6, 3, 1.1f);
    work.mPortalCentre = KvVector3(6, 3, 1.1f);
    work.mApproach = KvVector3(5.3f, 3.5f, 0);
    // Not streamed.
    work.mDoorPos = KvVector3(6, 2.5f, 0);
    // Set against the default, so that the loaded behaviour's true shows the value was not carried
    // over.
    work.mTryAlternate = false;
    KvBinaryWriter out;
    work.Write(out);
    TsBytes expected;
    expected.U16(0).U16(0).I32(1).U8(1).I32(kDoorId).I32(1);
    expected.F32(6).F32(3).F32(1.1f).F32(6).F32(3).F32(1.1f);
    // The name takes a fixed room: its capacity, the seven letters of d_front, then zeros up to
    // that capacity.
    expected.U32(work.mPortalName.Capacity()).Str("d_front").Zeros(work.mPortalName.Capacity() - 7);
    expected.F32(5.3f).F32(3.5f).F32(0);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    OpenSpecifiedDoorBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "door work");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    // The pointer is not in the stream. The name is, and the next step uses it to find the portal
    // again.
    EXPECT_EQ(loaded.mPortal, nullptr);
    EXPECT_TRUE(loaded.mTryAlternate);
    // This is 0.1 m from the streamed approach point, and no walk is pending, so one step is
    // enough to reach the operate state.
    ASSERT_TRUE(mMembers[0]->TeleportTo(KvVector3(5.3f, 3.4f, 0.0f)));
    EXPECT_FALSE(StepSoldier(mSoldier, loaded));
    EXPECT_EQ(loaded.mPortal, mPortal);
    EXPECT_EQ(loaded.mState, OpenSpecifiedDoorBehavior::kOperate);
    KvBinaryWriter again;
    // The step moved the state on; it is put back so that the bytes can be compared with the first
    // record.
    loaded.mState = OpenSpecifiedDoorBehavior::kApproach;
    loaded.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    // A record cut short fails its read.
    OpenSpecifiedDoorBehavior cut;
    // One byte less leaves the last float, the z of the approach point, incomplete.
    KvBinaryReader shortIn(out.Data(), out.Size() - 1, "door work");
    cut.Read(shortIn);
    EXPECT_FALSE(shortIn.Ok());
}

} // namespace
