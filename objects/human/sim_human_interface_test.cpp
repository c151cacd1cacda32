/*
 * Checks what a soldier answers when he is asked through his two interfaces, and how some setters,
 * posts and the update schedule around them behave. Each test makes its soldier through the
 * fixture, writes his public state directly, then reads the answers or looks at the messages that
 * were posted. A test data manager holds the global gIOruDataMgr for the length of each test, so a
 * gun lookup finds the one launcher it owns. The schedule test also drives the clock and the
 * global random source, because the due time depends on both.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/gun_file.h"
#include "data/files/kit_firearm.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

constexpr uint16_t kInterfaceLauncher = 5;

// The data manager knows one gun: a launcher with a back-blast.
class InterfaceTestData final : public OruDefaultDataMgr {
public:
    // Keeps the pointer it displaces, so objects of this class must go in the reverse order of
    // their making for the destructor to put the right manager back.
    InterfaceTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        mLauncher.mWeaponMotionType = 5;
        SelectiveOption single;
        single.mRateOfFire = 60;
        single.mRoundsPerPull = 1;
        mLauncher.mSelectiveOptions.Add(single);
        mLauncher.mMagazineCapacity = 1;
    }
    ~InterfaceTestData() { gIOruDataMgr = mPrevious; }
    // A copy would restore the global a second time from its own destructor, so copying is ruled
    // out.
    InterfaceTestData(const InterfaceTestData&) = delete;
    InterfaceTestData& operator=(const InterfaceTestData&) = delete;

    // The method is const but the interface hands out a mutable pointer, hence the cast. The gun
    // stays a member of this object, and the pointer dies with it.
    GunFile* GetGun(uint16_t id) const override {
        return id == kInterfaceLauncher ? const_cast<GunFile*>(&mLauncher) : nullptr;
    }

    GunFile mLauncher;

private:
    IOruDataMgr* mPrevious;
};

class SimHumanInterfaceTest : public SimHumanTest {
protected:
    // As a member of the derived fixture it is built after SimHumanTest and destroyed before it,
    // so the base's data manager, if it set one, is back in place during the base's teardown.
    InterfaceTestData mData;
};

TEST_F(SimHumanInterfaceTest, SoldierAnswersEachSlotThroughTheInterface) {
    auto human = Make(7, 0);
    // Wounds on bones 8 (right upper arm) and 19 (left thigh): two in the count.
    human->mState.mWoundBits = (1u << 8) | (1u << 19) | (2u << 28);
    human->mState.mFlag345 = 1;
    human->mVoiceSet = 0;
    human->mPlatoonIndex = 3;
    // Both references name the same soldier. Cases that ask h and c check that the two interfaces
    // give the same answer.
    ISimHuman& h = *human;
    IOruSimController& c = *human;

    struct Case {
        int slot;
        const char* name;
        // The lambdas capture by reference and run in the loop below, so human, h and c must
        // outlive the table.
        std::function<bool()> answer;
    };
    // The wound count 2 shifted by 28 sets bit 29, which is why the IsBoneWounded case asks for 29
    // too: the count must not be taken for a wounded bone.
    const Case cases[] = {
        {0, "GetControllerId", [&] { return h.GetControllerId() == 7 && c.GetControllerId() == 7; }},
        {1, "GetHuman", [&] { return h.GetHuman() == &h && c.GetHuman() == &h; }},
        {2, "AsSimVehicle", [&] { return h.AsSimVehicle() == nullptr; }},
        {4, "GetOruSimController", [&] { return h.GetOruSimController() == human.get(); }},
        {11, "IsDead", [&] { return !h.IsDead(); }},
        {12, "IsWounded", [&] { return h.IsWounded() && c.IsWounded(); }},
        {13, "IsGun", [&] { return !h.IsGun(); }},
        {14, "IsHuman", [&] { return h.IsHuman(); }},
        {15, "IsVehicle", [&] { return !h.IsVehicle(); }},
        {16, "IsDoor", [&] { return !h.IsDoor(); }},
        {17, "QueryHumanFlag", [&] { return !h.QueryHumanFlag(); }},
        {19, "QueryStateFlag", [&] { return h.QueryStateFlag() && c.QueryStateFlag(); }},
        {31, "TestLowBit", [&] { return h.TestLowBit(3) && !h.TestLowBit(2); }},
        {35, "GetStatePosition", [&] { return h.GetStatePosition().x == 5.0f; }},
        {37, "GetInventory", [&] { return h.GetInventory() == &human->mInventory; }},
        {41, "GetPlatoonIndex", [&] { return h.GetPlatoonIndex() == 3; }},
        {44, "GetCurrentSlot", [&] { return h.GetCurrentSlot() == human->mState.mSelectedSlot; }},
        {47, "GetBrassEjectionDirection",
         [&] {
             // Looking along +y, the right-hand side is +x when z points up, so the expected
             // direction is (1, 0, 0).
             human->mState.mLookDirection = KvVector3(0.0f, 1.0f, 0.0f);
             const KvVector3 right = h.GetBrassEjectionDirection();
             return right.x == 1.0f && right.y == 0.0f && right.z == 0.0f;
         }},
        {48, "IsHeadWounded", [&] { return !h.IsHeadWounded(); }},
        {49, "IsTorsoWounded", [&] { return !h.IsTorsoWounded(); }},
        {50, "IsLeftArmWounded", [&] { return !h.IsLeftArmWounded(); }},
        {51, "IsRightArmWounded", [&] { return h.IsRightArmWounded(); }},
        {52, "IsLeftLegWounded", [&] { return h.IsLeftLegWounded(); }},
        {53, "IsRightLegWounded", [&] { return !h.IsRightLegWounded(); }},
        {55, "IsBoneWounded",
         [&] { return h.IsBoneWounded(19) && !h.IsBoneWounded(18) && !h.IsBoneWounded(29); }},
        {56, "HasPlacedItem", [&] { return !h.HasPlacedItem(); }},
        {57, "IsManningGun", [&] { return !h.IsManningGun(); }},
        {58, "IsInPlayerLedTeam", [&] { return !h.IsInPlayerLedTeam(); }},
        {59, "HasMaleVoice", [&] { return !h.HasMaleVoice(); }},
        {63, "GetShooterStats", [&] { return h.GetShooterStats() == &human->mShooterStats; }},
        {67, "IsMovingOrActing", [&] { return !h.IsMovingOrActing(); }},
        {69, "IsVoicePlaying", [&] { return !h.IsVoicePlaying(); }},
        {73, "IsRemovalRequested", [&] { return h.IsRemovalRequested() == 0; }},
    };
    for (const Case& k : cases) {
        EXPECT_TRUE(k.answer()) << "slot " << k.slot << " " << k.name;
    }
}

TEST_F(SimHumanInterfaceTest, MotionIndicesOutsideTheTableStoreNone) {
    auto human = Make(7, 0);
    struct Case {
        int32_t given;
        int32_t stored;
    };
    // Indices 1 to 618 are stored as given; 0, 619 and the negative ones are stored as 0.
    const Case cases[] = {{0, 0}, {619, 0}, {-1, 0}, {-619, 0}, {1, 1}, {618, 618}};
    for (const Case& k : cases) {
        // The return value is the argument itself even when 0 was stored, so a caller cannot tell
        // from it that the index was refused.
        EXPECT_EQ(human->SetOneShotMotion(k.given), k.given);
        EXPECT_EQ(human->mOneShotMotion, k.stored) << k.given;
        human->SetLoopingMotion(k.given);
        EXPECT_EQ(human->mLoopMotion, k.stored) << k.given;
    }
}

TEST_F(SimHumanInterfaceTest, BehaviourFlagIsPostedOnlyWhenItChangesAndOnlyTheServerSetsIt) {
    auto human = Make(7, 0);
    human->PostFlag345(false);
    EXPECT_EQ(mMessages.Count(kMsgID_BehaviourFlag), 0u) << "the flag already holds false";

    human->PostFlag345(true);
    const auto posted = mMessages.WithId(kMsgID_BehaviourFlag);
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0]->ParamCount(), 2);
    EXPECT_EQ(posted[0]->Param(0)->GetLong(), 7);
    EXPECT_TRUE(posted[0]->Param(1)->GetBool());

    // Message 345 sets the flag; then the same value posts nothing.
    KvGameMessage* flag = KvGameMessage::Create(kMsgID_BehaviourFlag);
    flag->AddLong(7);
    flag->AddBool(true);
    mObjects.Deliver(flag);
    EXPECT_TRUE(human->QueryStateFlag());
    // Emptied so that the count below covers the next PostFlag345 alone.
    mMessages.Clear();
    human->PostFlag345(true);
    EXPECT_EQ(mMessages.Count(kMsgID_BehaviourFlag), 0u);

    flag->RemoveRef();

    // A client's word does not clear it.
    KvGameMessage* forged = KvGameMessage::Create(kMsgID_BehaviourFlag);
    forged->AddLong(7);
    forged->AddBool(false);
    forged->SetFromNetwork(true);
    forged->SetSender(5);
    mObjects.Deliver(forged);
    forged->RemoveRef();
    EXPECT_TRUE(human->QueryStateFlag());
    EXPECT_TRUE(
        mLog.Contains("SimHuman: message 345 for game object id 7 from slot 5, which is not the server, "
                      "dropped"))
        << mLog.Text();
}

TEST_F(SimHumanInterfaceTest, HeldItemMotionTypeIsMinusOneForAnEmptyHand) {
    auto human = Make(7, 0);
    human->mInventory.AddFirearmById(0, kInterfaceLauncher, 1);
    // Set beforehand to show that GetHeldItemMotionType also writes this field: with an empty hand
    // it must come back as 0.
    human->mHeldItemKind5 = 1;
    human->mState.mSelectedSlot = SimHumanState::kNoSlot;
    EXPECT_EQ(human->GetHeldItemMotionType(), -1);
    EXPECT_EQ(human->mHeldItemKind5, 0);
    EXPECT_FALSE(human->HasCurrentItem());

    human->mState.mSelectedSlot = 0;
    EXPECT_EQ(human->GetHeldItemMotionType(), 5);
    EXPECT_TRUE(human->QueryHumanFlag()) << "a launcher with a back-blast";
    EXPECT_TRUE(human->HasCurrentItem());
}

TEST_F(SimHumanInterfaceTest, NextStateUpdateFallsBetweenHalfAndElevenTenthsOfTheInterval) {
    auto human = Make(7, 0);
    // Steps the clock to exactly 10.0, the start from which the bounds below are worked out. The
    // exact comparison after the loop stops the test if the steps do not land there.
    while (mClock.GetGameTime() < 10.0f) {
        mTime.AdvanceMs(100);
        mClock.Update();
    }
    ASSERT_EQ(mClock.GetGameTime(), 10.0f);
    human->SetUpdateInterval(2.0f);
    // Both start outside the possible range, so the first draw replaces them.
    float lowest = 100.0f;
    float highest = 0.0f;
    // Seeding before each draw makes every run see the same 200 values.
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        GetGlobalRandom().Seed(seed * 7919u);
        human->ScheduleNextUpdate();
        const float due = human->GetNextUpdateTime();
        // With a start of 10 and an interval of 2, half the interval gives 10 + 1 = 11 and eleven
        // tenths give 10 + 2.2 = 12.2, which is itself excluded.
        EXPECT_GE(due, 11.0f) << seed;
        EXPECT_LT(due, 12.2f) << seed;
        lowest = std::min(lowest, due);
        highest = std::max(highest, due);
    }
    // The draws spread over the range rather than sitting at the base's 12.0.
    EXPECT_LT(lowest, 11.3f);
    EXPECT_GT(highest, 12.05f);
}

} // namespace
