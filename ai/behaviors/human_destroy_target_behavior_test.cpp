/*
 * Runs an anti-armour carrier's behaviour stack one Step at a time against a named target, and
 * checks the order's phase, weapon mode, trigger and saved bytes. SetUp leaves a single order on
 * the stack, and the target is moved, removed or destroyed between Steps. The expected times come
 * from a base of 0.25, 0.02 per unit of distance and a draw of up to 0.25.
 */
#include "ai/behaviors/human_destroy_target_behavior.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "ai/soldier/ai_weapon_choice.h"
#include "data/files/actor_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/human/sim_human_state.h"
#include "testsupport/ai/destroy_target_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

class HumanDestroyTargetTest : public AIDestroyTargetTest {
protected:
    void SetUp() override {
        AIDestroyTargetTest::SetUp();
        mSoldier = AddCarrier(KvVector3(2.0f, 2.0f, 0.0f), kAntiArmour);
        mHuman = mMembers[0].get();
        // His skill is read through this pointer, so a test changes it by writing mActor.mWeapon.
        mHuman->mActorData = &mActor;
        mOrder = new HumanDestroyTargetBehavior();
        mOrder->mTargetName = KvString("enemy_truck");
        mSoldier->GetBehaviors()->PushFront(mOrder);
        mSoldier->mHuman = mHuman;
    }
    // The soldier's stack alone, and his eyes on what he is told to aim at.
    void Step() {
        Advance(50);
        mSoldier->GetBehaviors()->UpdateSoldier(mSoldier);
        // Copied after the update, so an update sees the look asked for one Step earlier.
        mHuman->mState.mLookDirection = mSoldier->mDesiredDir;
    }
    int32_t Mode() const { return mSoldier->mWeaponControl->mMode; }

    AISoldier* mSoldier = nullptr;
    SimHuman* mHuman = nullptr;
    HumanDestroyTargetBehavior* mOrder = nullptr;
    ActorFile mActor;
};

// The first update returns right after ordering the crouch, before weapon mode, phase or target id
// are touched.
TEST_F(HumanDestroyTargetTest, AProneSoldierCrouchesFirstAndAimsOnlyAtALaterUpdate) {
    mTarget.mAt = KvVector3(40.0f, 2.0f, 0.0f);
    mSoldier->mStance = 2;
    Step();
    EXPECT_EQ(mSoldier->mStance, 1);
    EXPECT_EQ(mOrder->mState, HumanDestroyTargetBehavior::kStartAim) << "no aim yet";
    EXPECT_EQ(Mode(), AIWeaponChoice::kFirearm);
    Step();
    EXPECT_EQ(mOrder->mState, HumanDestroyTargetBehavior::kAiming);
    EXPECT_EQ(Mode(), AIWeaponChoice::kAntiArmour);
    EXPECT_EQ(mOrder->mTargetId, 60);
}

// At 50 units the distance adds 50 * 0.02 = 1.0, so rating 0 waits 1.25 to 1.5, and rating 8
// halves that to 0.625 to 0.75.
TEST_F(HumanDestroyTargetTest, TheSteadyAimBeforeTheFirstShotGrowsWithDistanceAndShrinksWithSkill) {
    struct Case {
        int32_t rating;
        float least, most;
    } const cases[] = {
        {8, (0.0f + 1.0f + 0.25f) * 0.5f, (0.25f + 1.0f + 0.25f) * 0.5f},
        {0, 0.0f + 1.0f + 0.25f, 0.25f + 1.0f + 0.25f},
    };
    for (const Case& c : cases) {
        mActor.mWeapon = c.rating;
        mOrder->mState = HumanDestroyTargetBehavior::kStartAim;
        const KvVector3 eye = mHuman->GetViewPoint();
        mTarget.mAt = eye + KvVector3(50.0f, 0.0f, 0.0f);
        Step();
        ASSERT_EQ(mOrder->mState, HumanDestroyTargetBehavior::kAiming);
        const float start = mOrder->mAimStartTime;
        float fired = -1.0f;
        for (int i = 0; i < 100 && fired < 0.0f; ++i) {
            Step();
            if (mOrder->mState == HumanDestroyTargetBehavior::kFiring) {
                fired = Now() - start;
            }
        }
        EXPECT_GE(fired, c.least) << c.rating;
        // The phase changes only during an update, so firing may begin up to one Step late, which
        // the extra 0.05 allows for.
        EXPECT_LE(fired, c.most + 0.05f) << c.rating;
        // He fires while aimed, then aims again once the interval has run.
        mSoldier->mControls->mItemFlags = 0;
        Step();
        EXPECT_TRUE((mSoldier->mControls->mItemFlags & SimHuman::kActionTrigger) != 0) << c.rating;
        // These six Steps and the one above make 0.35 since firing began, past the interval of
        // 0.25. The next settling time runs from the same start and is at least 0.625, so he is
        // still aiming here.
        for (int i = 0; i < 6; ++i) {
            Step();
        }
        EXPECT_EQ(mOrder->mState, HumanDestroyTargetBehavior::kAiming) << c.rating;
    }
}

TEST_F(HumanDestroyTargetTest, ATargetDestroyedOrGoneEndsTheAimAndPutsHisWeaponBack) {
    mTarget.mAt = KvVector3(40.0f, 2.0f, 0.0f);
    Step();
    Step();
    ASSERT_EQ(Mode(), AIWeaponChoice::kAntiArmour);
    // Taken out of the world, the target is not found by its name: he waits, aiming as before.
    mAwareness.mSim->RemoveController(&mTarget);
    Step();
    EXPECT_EQ(mSoldier->GetBehaviors()->GetTop(), mOrder);
    // The order learns of the destruction through the name lookup, so the target must be back in
    // the world first.
    mAwareness.mSim->AddController(&mTarget);
    mTarget.mDestroyed = true;
    Step();
    EXPECT_EQ(Mode(), AIWeaponChoice::kFirearm);
    EXPECT_TRUE(mSoldier->GetBehaviors()->IsEmpty());
}

TEST_F(HumanDestroyTargetTest, TheRecordIsPinnedAndAReadLeavesTheAimTimeToTheNextUpdate) {
    HumanDestroyTargetBehavior order;
    order.mTargetId = 60;
    order.mAimStartTime = 3.0f;
    order.mTargetName = KvString("tank");
    order.mState = 1;
    order.mTargetPos = KvVector3(1.0f, 2.0f, 3.0f);
    order.mAimOffsetX = 0.5f;
    order.mAimOffsetY = -0.5f;
    order.mAimTime = 9.0f;
    // The leading pair of 16-bit zeros is the base class's part. The length 5 counts the four
    // letters of the name and its closing zero, and the aim time of 9 appears nowhere.
    const TsBytes bytes = TsBytes()
                              .U16(0)
                              .U16(0)
                              .I32(60)
                              .F32(3.0f)
                              .U32(5)
                              .Str("tank")
                              .U8(0)
                              .I32(1)
                              .F32(1.0f)
                              .F32(2.0f)
                              .F32(3.0f)
                              .F32(0.5f)
                              .F32(-0.5f);
    KvBinaryWriter out;
    order.Write(out);
    EXPECT_EQ(out.Bytes(), bytes.Bytes());
    HumanDestroyTargetBehavior back;
    KvBinaryReader in(out.Data(), out.Size(), "order.sav");
    back.Read(in);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    KvBinaryWriter again;
    back.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
    // The whole record is 45 bytes, so the cuts run from 4 to 44 and each leaves at least the last
    // field short.
    for (size_t cut = 4; cut < bytes.Size(); cut += 5) {
        HumanDestroyTargetBehavior partial;
        KvBinaryReader shortIn(bytes.Data(), cut, "short.sav");
        partial.Read(shortIn);
        EXPECT_FALSE(shortIn.Ok()) << cut;
    }
}

} // namespace
