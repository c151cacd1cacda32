/*
 * Steps the grenade and flashbang throws by hand, one update per call, and checks state, weapon
 * choice, timing and stream bytes after each step. A throw gets its portal through SetPortal, sets
 * itself up on the first step and then approaches, throws and waits out the after-throw time. The
 * fixture builds the team, the doorway and the clock; the tests supply the rest, such as the
 * grenade coming to hand, the door opening or the release of the item. The last test compares
 * written bytes with a hand-built record and then steps a loaded throw that was never given a
 * portal.
 */
#include "ai/behaviors/frag_room_behavior.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/behaviors/location_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/door_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// The point man at (2, 3) and the thrower at (3, 3) in the house, 3 m from the doorway; a third
// member joins when a case asks for one. Each step is one update of the throw alone.
class FragRoomTest : public AIDoorTest {
protected:
    // The order of the Member calls fixes the indexes used later: the thrower is member 1, and a
    // soldier added by AddThird becomes member 2, the one Kill(2) takes out.
    void SetUp() override {
        AIDoorTest::SetUp();
        Member(KvVector3(2.0f, 3.0f, 0.0f));
        mThrower = Member(KvVector3(3.0f, 3.0f, 0.0f));
        GiveThrown(1, AIDoorTestData::kFrag, 2);
        GiveThrown(1, AIDoorTestData::kFlash, 2);
    }
    void AddThird() { Member(KvVector3(2.0f, 4.0f, 0.0f)); }
    // The grenade comes to hand: the slot of the kind he is to throw is selected.
    void InHand(bool flash) {
        // The slots follow the order of the GiveThrown calls in SetUp, the frag in 1 and the
        // flashbang in 2. The ready flag is set by hand as well, because the approach does not go
        // on to the throw before the grenade is in hand.
        mMembers[1]->SelectItem(flash ? 2 : 1);
        mThrower->mWeaponControl->mReady = 1;
    }
    // Looks at the trigger bit in the soldier's controls, so it shows that the behaviour asked for
    // the throw, not that a grenade is flying.
    bool Fired() const { return (mThrower->mControls->mItemFlags & SimHuman::kActionTrigger) != 0; }
    bool Step(AIBehavior& behavior) { return StepSoldier(mThrower, behavior); }

    AISoldier* mThrower = nullptr;
};

// The rows depend on their order: the third soldier joins in the first row, is still there in the
// second and is killed for the last. Each row takes a fresh behaviour through its set-up step
// only, which must end in kApproach with the grenade already chosen.
TEST_F(FragRoomTest, TheStackingPointStandsBesideTheFarFrameOnlyForATeamOfThreeOrMore) {
    const struct {
        const char* name;
        bool door;
        bool third;
        bool stacks;
        float offDoorPlane;
    } cases[] = {
        {"door, three able", true, true, true, 1.5f},
        {"open doorway, three able", false, true, true, 1.4f},
        {"door, two able", true, false, false, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.third && mTeam->GetMemberCount() < 3) {
            AddThird();
        }
        if (!c.third && mTeam->GetMemberCount() == 3) {
            Kill(2);
        }
        FragRoomBehavior frag;
        frag.SetPortal(mPortal);
        frag.mDoorId = c.door ? kDoorId : -1;
        EXPECT_FALSE(Step(frag));
        EXPECT_EQ(frag.mState, AIRoomThrowBehavior::kApproach);
        // The doorway lies in the plane x = 6, so with a door the front is at 6 - 1.5 = 4.5 and
        // without one at 6 - 1.4 = 4.6, both on the team's side.
        EXPECT_EQ(mThrower->mWeaponControl->mMode, AIWeaponChoice::kGrenade);
        // The door front lies on the team's side whatever the team's size.
        EXPECT_NEAR(frag.mDoorFront.x, 6.0f - c.offDoorPlane, 1e-4f);
        EXPECT_NEAR(frag.mDoorFront.y, 3.0f, 1e-4f);
        EXPECT_NEAR(frag.mTarget.z, c.door ? 0.3f : 1.4f, 1e-4f) << "the door's foot or the doorway's middle";
        const auto* walk = dynamic_cast<LocationBehavior*>(frag.mChildren->GetTypedAt(0));
        if (c.stacks) {
            // The far frame is the latch side, away from the hinge; with no door, the first
            // corner counts as the near one.
            EXPECT_NEAR(frag.mStackPoint.x, 6.0f - c.offDoorPlane, 1e-4f);
            EXPECT_NEAR(frag.mStackPoint.y, 3.5f, 1e-4f);
            ASSERT_NE(walk, nullptr);
        } else {
            EXPECT_EQ(walk, nullptr) << "he is not moved";
            // The stacking point keeps its zero start value when nobody stacks, so a zero here
            // shows that set-up left it alone.
            EXPECT_EQ(frag.mStackPoint.x, 0.0f);
        }
    }
}

// From x = 3 the doorway plane at x = 6 is 3 m away, and 3 * 3 = 9 is below kAtDoorSquared, 16. He
// therefore needs no walk, and his child stack stays empty.
TEST_F(FragRoomTest, TwoAbleSoldiersThrowFromWhereTheyStandOnceWithinFourMetres) {
    FragRoomBehavior frag;
    frag.SetPortal(mPortal);
    // The voice line counted at the end is spoken with the team not autonomous and its last line
    // ten seconds in the past.
    mTeam->mAutonomous = false;
    mTeam->mLastVoiceTime = Now() - 10.0f;
    Step(frag);
    ASSERT_TRUE(frag.mChildren->IsEmpty());
    EXPECT_FALSE(Step(frag));
    EXPECT_EQ(frag.mState, AIRoomThrowBehavior::kApproach) << "the grenade is not in hand yet";
    InHand(false);
    // Each change of state takes an update of its own: this one only moves from kApproach to
    // kThrow, and the trigger is pressed by the next, which also moves on to kHoldThrow.
    Step(frag);
    EXPECT_EQ(frag.mState, AIRoomThrowBehavior::kThrow);
    EXPECT_FALSE(Fired());
    Step(frag);
    EXPECT_TRUE(Fired());
    EXPECT_EQ(frag.mState, AIRoomThrowBehavior::kHoldThrow);
    EXPECT_FLOAT_EQ(frag.mThrowFrom.x, 3.0f) << "from where he stands";
    EXPECT_EQ(Said(AIRoomThrowBehavior::kVoiceThrowing), 1u);
    EXPECT_FLOAT_EQ(mTeam->mLastGrenadeTime, Now());
}

TEST_F(FragRoomTest, AClosedDoorKeepsTheThrowerWaitingGrenadeInHandUntilItOpens) {
    FragRoomBehavior frag;
    frag.SetPortal(mPortal);
    frag.mDoorId = kDoorId;
    Step(frag);
    InHand(false);
    // Twenty frames of 50 ms make one second, twice kNotReadyWait, so the wait at the closed door
    // is shown to outlast that shorter delay without leaving kApproach.
    for (int frame = 0; frame < 20; ++frame) {
        EXPECT_FALSE(Step(frag));
        EXPECT_FALSE(Fired());
        Advance(50);
    }
    EXPECT_EQ(frag.mState, AIRoomThrowBehavior::kApproach);
    EXPECT_EQ(mThrower->mWeaponControl->mMode, AIWeaponChoice::kGrenade);
    mDoor->mOpen = 1;
    Step(frag);
    EXPECT_EQ(frag.mState, AIRoomThrowBehavior::kThrow);
    // A door locked meanwhile ends the throw.
    Lock(true);
    EXPECT_TRUE(Step(frag));
}

TEST_F(FragRoomTest, ThrownDuringTheApproachTheSoldierWaitsTheAfterThrowTimeAndFinishes) {
    const struct {
        const char* name;
        bool flash;
        float seconds;
    } cases[] = {{"grenade", false, 4.0f}, {"flashbang", true, 3.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AIRoomThrowBehavior* room = nullptr;
        if (c.flash) {
            room = new FlashbangRoomBehavior();
        } else {
            room = new FragRoomBehavior();
        }
        room->SetPortal(mPortal);
        // Removes the throw of the row before, so that the release below reaches the new one.
        // NotifyGrenadeThrown goes through the soldier's own stack, which is why the behaviour
        // must be pushed there and not just stepped through the pointer.
        mThrower->GetBehaviors()->Clear();
        mThrower->GetBehaviors()->PushFront(room);
        Step(*room);
        ASSERT_EQ(room->mState, AIRoomThrowBehavior::kApproach);
        EXPECT_FALSE(mThrower->IsLeaderThrowing());
        // The character's hand lets go of the item.
        mThrower->NotifyGrenadeThrown();
        // The release moves the state from kApproach straight to kAfterThrow, past kThrow and
        // kHoldThrow, and does so before any further update.
        EXPECT_EQ(room->mState, AIRoomThrowBehavior::kAfterThrow);
        EXPECT_TRUE(mThrower->IsLeaderThrowing()) << "the others keep out of the way";
        const float start = Now();
        float ended = -1.0f;
        // At most 200 frames of 50 ms, or 10 s, are run. If the throw never finishes, ended stays
        // at -1 and the time check below fails instead of the loop running on.
        for (int frame = 0; frame < 200 && ended < 0.0f; ++frame) {
            Advance(50);
            if (Step(*room)) {
                ended = Now();
            }
        }
        // The tolerance leaves room for two frames of 50 ms, since the end can only be seen on a
        // frame boundary.
        EXPECT_NEAR(ended - start, c.seconds, 0.11f);
        EXPECT_EQ(mThrower->mWeaponControl->mMode, AIWeaponChoice::kFirearm);
        EXPECT_EQ(mThrower->mStance, 0);
    }
}

TEST_F(FragRoomTest, TheStreamFormsArePinnedAndALoadedGrenadeThrowWorksItsDoorFrontOutAgain) {
    FragRoomBehavior frag;
    frag.SetPortal(mPortal);
    frag.mState = AIRoomThrowBehavior::kApproach;
    frag.mThrowFrom = KvVector3(1, 2, 3);
    frag.mThrowAhead = KvVector3(4, 5, 6);
    frag.mTimer = 0.5f;
    frag.mDoorId = kDoorId;
    frag.mTarget = KvVector3(6, 2.5f, 0.3f);
    frag.mDoorCentre = KvVector3(6, 3, 1.1f);
    frag.mStackPoint = KvVector3(4.5f, 3.5f, 1.1f);
    frag.mDoorFront = KvVector3(4.5f, 3, 1.1f);
    // The name is streamed at the string's full capacity and filled up with zeros, so the expected
    // record takes that size from the live string: 7 letters, then capacity - 7 zeros.
    const uint32_t capacity = frag.mPortalName.Capacity();
    TsBytes expected;
    expected.U16(0).U16(0).I32(1).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).F32(0.5f).I32(kDoorId);
    expected.U32(capacity).Str("d_front").Zeros(capacity - 7);
    expected.F32(6).F32(2.5f).F32(0.3f).F32(6).F32(3).F32(1.1f).F32(4.5f).F32(3.5f).F32(1.1f);
    KvBinaryWriter out;
    frag.Write(out);
    EXPECT_EQ(out.Bytes(), expected.Bytes()) << "the grenade throw keeps no door front";

    FlashbangRoomBehavior flash;
    flash.SetPortal(mPortal);
    flash.mState = frag.mState;
    flash.mThrowFrom = frag.mThrowFrom;
    flash.mThrowAhead = frag.mThrowAhead;
    flash.mTimer = frag.mTimer;
    flash.mDoorId = frag.mDoorId;
    flash.mTarget = frag.mTarget;
    flash.mDoorCentre = frag.mDoorCentre;
    flash.mStackPoint = frag.mStackPoint;
    flash.mDoorFront = frag.mDoorFront;
    TsBytes flashExpected = expected;
    // The flashbang record is the grenade record with the door front's three floats at its end,
    // the same 12 bytes by which its kMinRecordSize is larger.
    flashExpected.F32(4.5f).F32(3).F32(1.1f);
    KvBinaryWriter flashOut;
    flash.Write(flashOut);
    EXPECT_EQ(flashOut.Bytes(), flashExpected.Bytes());
    FlashbangRoomBehavior flashLoaded;
    KvBinaryReader flashIn(flashOut.Data(), flashOut.Size(), "flashbang");
    flashLoaded.Read(flashIn);
    ASSERT_TRUE(flashIn.Ok() && flashIn.AtEnd());
    EXPECT_FLOAT_EQ(flashLoaded.mDoorFront.x, 4.5f);

    FragRoomBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "frag room");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    KvBinaryWriter again;
    loaded.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
    // Too far from the door, his one extra approach goes to the door front worked out from the
    // portal, not to the zero point the stream left.
    ASSERT_TRUE(mMembers[1]->TeleportTo(KvVector3(1.0f, 3.0f, 0.0f)));
    Frame();
    mThrower->GetBehaviors()->Clear();
    // The loaded state is kApproach, so set-up does not run again. SetPortal was not called
    // either: the portal must be found from what the stream carried.
    EXPECT_FALSE(Step(loaded));
    const auto* walk = dynamic_cast<LocationBehavior*>(loaded.mChildren->GetTypedAt(0));
    ASSERT_NE(walk, nullptr);
    EXPECT_NEAR(walk->mTarget.x, 4.5f, 1e-4f);
    EXPECT_NEAR(walk->mTarget.y, 3.0f, 1e-4f);
    // Clearing the flag is what limits him to a single extra approach.
    EXPECT_EQ(loaded.mMoveToFront, 0);
}

} // namespace
