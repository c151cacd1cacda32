#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/kit_firearm.h"
#include "data/files/projectile_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

constexpr uint16_t kQueryRifle = 21;
constexpr uint16_t kQueryBinoculars = 22;
constexpr uint16_t kQueryGrenade = 23;

// A 30-round rifle with a tracer every fifth round, binoculars and a grenade.
class QueryTestData final : public OruDefaultDataMgr {
public:
    QueryTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        SelectiveOption single;
        single.mRateOfFire = 600;
        single.mRoundsPerPull = 1;
        mRifle.mSelectiveOptions.Add(single);
        mRifle.mMagazineCapacity = 30;
        mRifle.mTracerFrequency = 5;
    }
    ~QueryTestData() { gIOruDataMgr = mPrevious; }
    QueryTestData(const QueryTestData&) = delete;
    QueryTestData& operator=(const QueryTestData&) = delete;

    GunFile* GetGun(uint16_t id) const override {
        return id == kQueryRifle ? const_cast<GunFile*>(&mRifle) : nullptr;
    }
    HandHeldItemFile* GetHandHeldItem(uint16_t id) const override {
        return id == kQueryBinoculars ? const_cast<HandHeldItemFile*>(&mBinoculars) : nullptr;
    }
    ProjectileFile* GetProjectile(uint16_t id) const override {
        return id == kQueryGrenade ? const_cast<ProjectileFile*>(&mGrenade) : nullptr;
    }

    GunFile mRifle;
    HandHeldItemFile mBinoculars;
    ProjectileFile mGrenade;

private:
    IOruDataMgr* mPrevious;
};

class SimHumanQueryTest : public SimHumanTest {
protected:
    std::unique_ptr<SimHuman> Armed() {
        auto human = Make(10, 0);
        human->GetInventory()->AddFirearmById(0, kQueryRifle, 2);
        human->GetInventory()->AddHandHeldItemById(1, kQueryBinoculars, 1);
        human->GetInventory()->AddThrownItemById(2, kQueryGrenade, 1);
        human->SelectItem(0);
        for (int i = 0; i < 10; ++i) {
            Step(*human);
        }
        return human;
    }

    QueryTestData mData;
};

TEST_F(SimHumanQueryTest, DeathGraceAndStunDecideWhatTheSoldierMayStillDo) {
    struct Case {
        const char* what;
        float diedAgo; // negative: alive
        bool stunned;
        bool fire;
        bool use;
        bool throwIt;
    };
    const Case cases[] = {
        {"alive", -1.0f, false, true, true, true},      {"stunned", -1.0f, true, false, true, true},
        {"dead 0.2 s", 0.2f, false, true, true, true},  {"dead 0.31 s", 0.31f, false, false, false, false},
        {"dead 5 s", 5.0f, false, false, false, false},
    };
    for (const Case& c : cases) {
        auto human = Armed();
        if (c.diedAgo >= 0.0f) {
            human->mState.mFirstHitTime = mClock.GetGameTime() - c.diedAgo;
        }
        human->SetStunned(c.stunned);
        EXPECT_EQ(human->CanFireItem(0), c.fire) << c.what;
        EXPECT_EQ(human->CanUseItem(1), c.use) << c.what;
        EXPECT_EQ(human->CanThrowItem(2), c.throwIt) << c.what;
        // The wrong kind of item in the slot, or no slot at all, answers no whatever the state.
        EXPECT_FALSE(human->CanThrowItem(0)) << c.what;
        EXPECT_FALSE(human->CanUseItem(2)) << c.what;
        EXPECT_FALSE(human->CanFireItem(1)) << c.what;
        EXPECT_FALSE(human->CanThrowItem(-1)) << c.what;
        EXPECT_FALSE(human->CanFireItem(200)) << c.what;
    }
}

TEST_F(SimHumanQueryTest, ABusyBodyHoldsBackOnlyTheLocalSoldiersFire) {
    auto human = Armed();
    ASSERT_TRUE(human->IsLocalAuthority());
    for (int flag = 0; flag < 3; ++flag) {
        human->GetMotion().mBusyStates[0] = human->GetMotion().mBusyStates[1] =
            human->GetMotion().mBusyStates[2] = 0;
        human->GetMotion().mBusyStates[flag] = 1;
        EXPECT_FALSE(human->CanFireItem(0)) << flag;
        EXPECT_TRUE(human->CanThrowItem(2)) << flag;
    }
}

// The server launches whatever projectile a slot names: a grenade that named none never left
// the hand.
TEST_F(SimHumanQueryTest, ASlotTellsTheServerWhatItHoldsAndAThrownItemNamesItsProjectile) {
    mData.mGrenade.mFileName = KvFileName("\\data\\equip\\grenade_he40.prj");
    auto human = Armed();
    // A grenade whose record is missing names nothing, and the server launches nothing.
    human->GetInventory()->AddThrownItemById(3, 99, 1);
    using Kind = OruSimController::ItemKind;
    const struct {
        int8_t slot;
        Kind kind;
        uint16_t dataId;
        const char* projectile;
    } cases[] = {
        {0, Kind::Firearm, kQueryRifle, ""}, // its gun record names the rounds
        {1, Kind::HandHeld, kQueryBinoculars, ""},
        {2, Kind::Thrown, kQueryGrenade, "grenade_he40.prj"},
        {3, Kind::Thrown, 99, ""},
        {4, Kind::None, 0, ""},
    };
    for (const auto& c : cases) {
        const OruSimController::InventoryItem item = human->GetInventoryItem(c.slot);
        EXPECT_EQ(item.mKind, c.kind) << static_cast<int>(c.slot);
        EXPECT_EQ(item.mDataId, c.dataId) << static_cast<int>(c.slot);
        EXPECT_EQ(std::string(item.mProjectile.IsEmpty() ? "" : item.mProjectile.Chars()), c.projectile)
            << static_cast<int>(c.slot);
    }
}

TEST_F(SimHumanQueryTest, EveryFifthRoundFromAFullMagazineIsATracer) {
    auto human = Armed();
    auto* rifle = static_cast<KitFirearm*>(human->GetInventory()->GetItem(0));
    std::vector<int> tracersAtRoundsLeft;
    for (int left = 30; left > 0; --left) {
        ASSERT_EQ(rifle->GetRounds(rifle->GetCurrentMagazine()), left);
        if (human->IsTracerRound(0)) {
            tracersAtRoundsLeft.push_back(left);
        }
        rifle->UseRound();
    }
    EXPECT_EQ(tracersAtRoundsLeft, (std::vector<int>{30, 25, 20, 15, 10, 5}));
    EXPECT_FALSE(human->IsTracerRound(1)) << "binoculars fire no tracers";
    EXPECT_FALSE(human->IsTracerRound(-3));

    // A frequency beyond 16 bits must not become a division by zero.
    for (int32_t frequency : {0, -5, 65536}) {
        mData.mRifle.mTracerFrequency = frequency;
        EXPECT_FALSE(human->IsTracerRound(0)) << frequency;
    }
}

} // namespace

namespace {

TEST_F(SimHumanQueryTest, TheWeaponPointSitsAtTheEyeAndALauncherRidesOnTheRightShoulder) {
    auto human = Armed();
    // The local player's soldier, whatever machine the other tests left this one as.
    human->SetActivationState(0);
    human->TurnTo(0.0f);
    Step(*human);
    // The local player's soldier holds his weapon at the eye point the frame step keeps.
    const KvVector3 eye = human->mSpawnEyePoint;
    const KvVector3 rifle = human->GetWeaponPoint(0);
    EXPECT_FLOAT_EQ(rifle.x, eye.x);
    EXPECT_FLOAT_EQ(rifle.y, eye.y);
    EXPECT_FLOAT_EQ(rifle.z, eye.z);
    mData.mRifle.mWeaponMotionType = 5;
    const KvVector3 facing = human->mState.mHeadingVector;
    const KvVector3 launcher = human->GetWeaponPoint(0);
    EXPECT_NEAR(launcher.x, eye.x + 0.3f * facing.y, 1e-5f);
    EXPECT_NEAR(launcher.y, eye.y - 0.3f * facing.x, 1e-5f);
    EXPECT_NEAR(launcher.z, eye.z - 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(human->GetWeaponPoint(1).z, eye.z) << "binoculars are no launcher";
    EXPECT_FLOAT_EQ(human->GetWeaponPoint(9).z, eye.z) << "no slot, no shoulder";
    // Without helper points in the item's model the muzzle and the port are the sight point.
    EXPECT_FLOAT_EQ(human->GetMuzzlePoint().z, human->mSightPoint.z);
    EXPECT_FLOAT_EQ(human->GetBrassEjectionPoint().z, human->mSightPoint.z);
    // The eye room and the weapon room are the room the soldier stands in, in a room of one.
    EXPECT_EQ(human->mEyeRoom, human->mRoom);
    EXPECT_EQ(human->mWeaponRoom, human->mRoom);
    EXPECT_EQ(human->RoomOfPoint(human->mState.mPosition + KvVector3(0.0f, 0.0f, 1.0f), 1.0f), human->mRoom);
    EXPECT_EQ(human->GetViewPointRoom(), human->mRoom);
}

} // namespace
