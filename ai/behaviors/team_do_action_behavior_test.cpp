/*
 * Steps the charge-placing team action on the fixture's soldiers and checks who receives which
 * order. The first test follows one action through its whole course: no carrier, first carrier,
 * his loss, the next carrier and the end. The others cover a loaded action whose actor id finds
 * nobody, and the exact bytes written. Soldier i has the human id 10 + i, so id 11 is soldier 1.
 */
#include "ai/behaviors/team_do_action_behavior.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/flee_behavior.h"
#include "ai/behaviors/place_demo_charge_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "data/files/hand_held_item_file.h"
#include "testsupport/ai/team_hold_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

class TeamDoActionTest : public AITeamHoldTest {};

TEST_F(TeamDoActionTest, ATeamActionPlacesItsChargeByTheNextCarrierWhenTheFirstIsLostAndEndsWithoutOne) {
    TeamDoActionBehavior none;
    none.mTarget = KvVector3(8, 8, 0);
    EXPECT_TRUE(Step(none)) << "nobody carries a charge";
    EXPECT_EQ(none.mActorId, -1);

    GiveCharge(1);
    // Two carriers, so that losing the first leaves another to take over.
    GiveCharge(2);
    TeamDoActionBehavior action;
    action.mTarget = KvVector3(8, 8, 0);
    EXPECT_FALSE(Step(action));
    EXPECT_EQ(action.mActorId, 11);
    ASSERT_EQ(TypeAt(Soldier(1)), 21);
    EXPECT_FLOAT_EQ(static_cast<const PlaceDemoChargeBehavior*>(At(Soldier(1)))->mTarget.x, 8.0f);
    // Soldier 2 carries a charge as well, yet he watches like soldier 0, because only one actor is
    // chosen.
    for (int32_t i : {0, 2}) {
        const auto* watch = dynamic_cast<const CoverAreaBehavior*>(At(Soldier(i)));
        ASSERT_NE(watch, nullptr) << i;
        const KvVector3 out = watch->mPoint - action.mTarget;
        EXPECT_NEAR(out.Length(), 50.0f, 1e-3f) << "watching outward";
        EXPECT_GE(out.y, -1e-3f) << "a half turn from the x axis";
        EXPECT_FLOAT_EQ(watch->mConeAngle, kPi / 4.0f);
    }
    EXPECT_FALSE(Step(action));
    EXPECT_EQ(action.mActorId, 11) << "waits for him";

    // Takes soldier 1 out, so the next step finds its actor no longer able and lays the action out
    // again.
    mMembers[1]->mState.mFirstHitTime = 1.0f;
    EXPECT_FALSE(Step(action));
    EXPECT_EQ(action.mActorId, 12) << "the next carrier";
    auto* place = static_cast<PlaceDemoChargeBehavior*>(Soldier(2)->GetBehaviors()->GetTypedAt(0));
    ASSERT_EQ(place->GetType(), 21);
    // Set by hand: only the action's answer to a finished charge is under test, not the placing
    // itself.
    place->mState = PlaceDemoChargeBehavior::kDone;
    EXPECT_TRUE(Step(action));
    const auto* after = dynamic_cast<const CoverAreaBehavior*>(At(Soldier(2)));
    ASSERT_NE(after, nullptr) << "he watches outward once it is placed";
    EXPECT_NEAR((after->mPoint - Soldier(2)->GetBodyPoint()).Length(), 10.0f, 1e-3f);
}

TEST_F(TeamDoActionTest, ALoadedActionWhoseActorIsGoneLaysItselfOutAgain) {
    GiveCharge(2);
    TeamDoActionBehavior action;
    action.mTarget = KvVector3(8, 8, 0);
    action.mStarted = true;
    // No soldier here has id 77, so the lookup after loading leaves mActor null and the charge
    // goes to soldier 2.
    action.mActorId = 77;
    // Somebody is busy, so the action is not laid out for idleness alone.
    Soldier(0)->GetBehaviors()->PushFront(new CoverAreaBehavior());
    KvBinaryWriter out;
    action.Write(out);
    TeamDoActionBehavior loaded;
    KvBinaryReader in(out.Data(), out.Size(), "team action");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_FALSE(Step(loaded));
    EXPECT_EQ(loaded.mActorId, 12);
    EXPECT_EQ(TypeAt(Soldier(2)), 21);
}

TEST_F(TeamDoActionTest, ItsStreamFormsArePinned) {
    TeamDoActionBehavior action;
    action.mTarget = KvVector3(7, 8, 9);
    TsBytes fresh;
    // Four bytes of base, 12 of target, one flag and a four-byte id: 21 in all, with -1 for no
    // actor.
    fresh.U16(0).U16(0).F32(7).F32(8).F32(9).U8(0).I32(-1);
    ExpectRoundTrip(action, fresh.Bytes());
    action.mStarted = true;
    action.mActorId = 11;
    TsBytes kept;
    kept.U16(0).U16(0).F32(7).F32(8).F32(9).U8(1).I32(11);
    ExpectRoundTrip(action, kept.Bytes());
}

} // namespace
