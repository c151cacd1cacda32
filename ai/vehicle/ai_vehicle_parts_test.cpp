/*
 * Drives whole AI vehicles frame by frame against hand-made awareness records and checks
 * perception, weapon mode, readiness and pursuit. The fixture registers one truck under id 40, and
 * the AI units find it by that id. Each test edits the truck's turret, inventory, alert level or
 * records, runs frames through Drive, then reads the unit's parts and the flags written back to
 * the truck. Frames advance the shared clock, so delays and pursuit times are measured in game
 * time.
 */
#include "ai/vehicle/ai_vehicle_parts.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/vehicle/ai_vehicle.h"
#include "data/files/kit_firearm.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "testsupport/ai/ai_armed_test_fixture.h"

namespace {

// A truck of Alpha Company's at (0, 0) with its own awareness list, among the soldiers of the
// team fixture; its AI is the ground or the air variant as a test needs.
class AIVehiclePartsTest : public AIArmedTest {
protected:
    void SetUp() override {
        AIArmedTest::SetUp();
        mTruck = std::make_unique<SimGroundVehicle>(KvString("truck"));
        mTruck->SetId(40);
        mTruck->mCompanyIndex = 0;
        mTruck->mViewPoint = KvVector3(0.0f, 0.0f, 2.0f);
        mTruck->mCurrentState.mFacingDir = KvVector3(1.0f, 0.0f, 0.0f);
        mObjects.Add(40, mTruck.get());
        mGround.mObjectId = 40;
        mAir.mObjectId = 40;
    }
    void TearDown() override {
        // Takes the truck out of the object table before the base fixture is torn down, so no
        // entry is left pointing at it.
        mObjects.Add(40, nullptr);
        AIArmedTest::TearDown();
    }
    void GiveTurret() {
        mTruck->mTurret = std::make_unique<SimTurret>();
        mTruck->mTurret->mAimed = 1;
    }
    AwarenessList& List() { return mAwareness.ListOf(mTruck.get()); }
    void ForgetAll() { List().Clear(mAwareness.mSim->GetAwarenessMgr()->GetRecordPool()); }
    // A frame of the truck's AI, with its drive state written back as the vehicle keeps it.
    void Drive(AIVehicle& unit, uint64_t ms = 100) {
        Advance(ms);
        // Cleared before the update so that an aim bit seen afterwards was set in this frame and
        // is not left over from the one before.
        mTruck->mCurrentState.mTurretFlags = 0;
        unit.Update();
    }
    bool Engaging() const { return (mTruck->mCurrentState.mTurretFlags & AIVehicle::kAimBit) != 0; }

    // Outlives the awareness, which lets it go.
    std::unique_ptr<SimGroundVehicle> mTruck;
    AITestAwareness mAwareness;
    AIGroundVehicle mGround;
    AIAirVehicle mAir;
};

// Each row starts from a given alert level and runs one frame. At 80 m the squared distance is
// 6400, over the 5625 limit, so nothing changes; at 3 m it is 9, under 14.5, which rouses a calm
// vehicle but yields no contact in combat.
TEST_F(AIVehiclePartsTest, OnlyATurretVehicleGrowsAlertAndKeepsContactsNeitherTooNearNorTooFar) {
    struct Case {
        const char* name;
        bool turret;
        int32_t alert;
        float distance;
        int32_t alertAfter;
        int32_t contacts;
    } const cases[] = {
        {"no turret, calm", false, 0, 30.0f, 0, 0},
        {"no turret, in combat", false, 3, 30.0f, 3, 0},
        {"turret, calm: alert, no contact yet", true, 0, 30.0f, 3, 0},
        {"turret, in combat", true, 3, 30.0f, 3, 1},
        {"turret, calm, 3 m away", true, 1, 3.0f, 3, 0},
        {"turret, in combat, 3 m away", true, 3, 3.0f, 3, 0},
        {"turret, 80 m away", true, 1, 80.0f, 1, 0},
    };
    SimHuman* enemy = AddEnemy(KvVector3(30.0f, 0.0f, 0.0f));
    for (const Case& c : cases) {
        mTruck->mTurret.reset();
        if (c.turret) {
            GiveTurret();
        }
        mTruck->mAlertLevel = c.alert;
        ForgetAll();
        AwarenessRecord* seen = mAwareness.Sighting(mTruck.get(), enemy, AwarenessRecord::kSeen, Now(), 1.0f);
        // Only the record is moved, while the enemy stays at 30 m, because the scan measures to
        // the recorded position.
        seen->position = KvVector3(c.distance, 0.0f, 0.0f);
        seen->status &= ~AwarenessRecord::kHandled;
        // A new unit for each row, so that no contact or pursuit carries over.
        AIGroundVehicle unit;
        unit.mObjectId = 40;
        Drive(unit);
        EXPECT_EQ(mTruck->mAlertLevel, c.alertAfter) << c.name;
        EXPECT_EQ(unit.mPerception.GetContactCount(), c.contacts) << c.name;
        EXPECT_EQ(Engaging(), c.contacts > 0) << c.name;
        // A record that led to nothing must stay unhandled, such as the one at 80 m or the one at
        // 3 m in combat, so that it can still count later.
        EXPECT_EQ((seen->status & AwarenessRecord::kHandled) != 0, c.alertAfter != c.alert || c.contacts > 0)
            << "an entry that qualifies is handled once: " << c.name;
    }
}

// The thrown item is in slot 0 and the gun in slot 1, so the slot shows which kind was chosen. The
// last row has a thrown item but gets no mode, since a ground vehicle uses bursts at every
// distance and never turns to throwing.
TEST_F(AIVehiclePartsTest, AnAirVehicleFiresItsGunWithinBurstRangeAndThrowsBeyondAndAGroundOneOnlyFires) {
    GiveTurret();
    struct Case {
        const char* name;
        AIVehicle* unit;
        bool gun;
        float distance;
        int32_t mode;
    } const cases[] = {
        {"air within 50 m", &mAir, true, 40.0f, AIVehicleWeaponChoice::kFirearm},
        {"air beyond", &mAir, true, 60.0f, AIVehicleWeaponChoice::kThrown},
        {"ground beyond", &mGround, true, 300.0f, AIVehicleWeaponChoice::kFirearm},
        {"ground without a gun", &mGround, false, 30.0f, AIVehicleWeaponChoice::kNone},
    };
    for (const Case& c : cases) {
        mTruck->mInventory.ClearItems();
        mTruck->mInventory.AddThrownItemById(0, 3, 4);
        if (c.gun) {
            mTruck->mInventory.AddFirearmById(1, 1, 3);
        }
        // A frame has to run first: the unit's vehicle pointer starts null, and ChooseWeaponMode
        // uses it unchecked.
        Drive(*c.unit);
        // Laid off from the view point, where the distance is measured from, so that the length is
        // exactly the row's distance.
        c.unit->mEngagement.mTargetPoint = mTruck->mViewPoint + KvVector3(0.0f, c.distance, 0.0f);
        c.unit->mEngagement.ChooseWeaponMode();
        EXPECT_EQ(c.unit->mWeaponChoice.mMode, c.mode) << c.name;
        EXPECT_EQ(c.unit->mWeaponChoice.ChooseSlot(), c.mode == 0 ? -1 : (c.mode == 1 ? 1 : 0)) << c.name;
    }
}

// With 30 rounds to a magazine, 14 spent leave 16, or 0.53, and 15 spent leave exactly half, which
// is not enough.
TEST_F(AIVehiclePartsTest, AGunIsReadyWithMoreThanHalfAMagazineAndAnEmptyMagazineSizeIsNeverReady) {
    struct Case {
        const char* name;
        uint16_t gun;
        int32_t spent;
        bool ready;
    } const cases[] = {
        {"full", 1, 0, true},
        {"one round over half", 1, 14, true},
        {"half", 1, 15, false},
        {"a gun whose record now says its magazine holds nothing", 0, 0, false},
    };
    for (const Case& c : cases) {
        AIGroundVehicle unit;
        unit.mObjectId = 40;
        mTruck->mInventory.ClearItems();
        mTruck->mInventory.AddFirearmById(0, c.gun, 2);
        auto* gun = dynamic_cast<KitFirearm*>(mTruck->mInventory.GetItem(0));
        ASSERT_NE(gun, nullptr);
        for (int32_t i = 0; i < c.spent; ++i) {
            gun->UseRound();
        }
        // Set on every pass, so the zero of the last row cannot leak into another; the capacity is
        // read when readiness is checked, not when the gun is added.
        mArmedData.mGuns[0].mMagazineCapacity = c.gun == 0 ? 0 : 30;
        // Starting with no weapon selected forces a change to slot 0, which takes up the first
        // frame; only the second frame gets as far as the rounds.
        mTruck->mCurrentState.mWeapon = AIVehicle::kNoWeapon;
        Drive(unit);
        EXPECT_EQ(unit.mWeaponChoice.mHasWeapons, 1);
        EXPECT_EQ(unit.mWeaponChoice.mReady, 0) << "the first frame asks for the gun: " << c.name;
        EXPECT_EQ(mTruck->mCurrentState.mWeapon, 0);
        Drive(unit);
        EXPECT_EQ(unit.mWeaponChoice.mReady, c.ready ? 1 : 0) << c.name;
    }
}

TEST_F(AIVehiclePartsTest, ALostContactIsFiredAtForFiveToFifteenSecondsAndAKilledOneNotAtAll) {
    GiveTurret();
    mTruck->mInventory.AddFirearmById(0, 1, 3);
    for (const bool killed : {false, true}) {
        AIGroundVehicle unit;
        unit.mObjectId = 40;
        SimHuman* enemy = AddEnemy(KvVector3(30.0f, 5.0f, 0.0f));
        // Already in combat, so the sighting can become a contact without a frame spent on raising
        // the alert.
        mTruck->mAlertLevel = 3;
        ForgetAll();
        AwarenessRecord* seen = mAwareness.Sighting(mTruck.get(), enemy, AwarenessRecord::kSeen, Now(), 1.0f);
        seen->status &= ~AwarenessRecord::kHandled;
        seen->position = KvVector3(30.0f, 5.0f, 0.0f);
        for (int i = 0; i < 10; ++i) {
            Drive(unit);
        }
        ASSERT_EQ(unit.mPerception.GetContactCount(), 1);
        ASSERT_TRUE(Engaging());
        ASSERT_EQ(unit.mEngagement.mPursuing, 1);
        // The sighting goes, and with it the contact.
        ForgetAll();
        if (killed) {
            enemy->mState.mFirstHitTime = Now();
        }
        // Taken after the last frame with a contact; pursuit must leave it unchanged, as its
        // length is measured from here.
        const float lastEngaged = unit.mEngagement.mLastEngaged;
        if (killed) {
            Drive(unit);
            EXPECT_EQ(unit.mEngagement.mPursuing, 0) << "the kill ends it at once";
            EXPECT_FALSE(Engaging()) << "never at a dead target";
            continue;
        }
        float end = -1.0f;
        // 200 frames of 0.1 s make 20 s, enough to outlast the longest pursuit of 15 s.
        for (int i = 0; i < 200 && end < 0.0f; ++i) {
            Drive(unit);
            EXPECT_EQ(unit.mPerception.GetContactCount(), 0);
            // Aim is not checked on the ending frame, because the gunner still runs before the
            // time limit is tested.
            if (!unit.mEngagement.mPursuing) {
                end = Now();
            } else {
                EXPECT_TRUE(Engaging()) << "still firing at the last point";
                EXPECT_EQ(unit.mEngagement.mLastEngaged, lastEngaged);
            }
        }
        ASSERT_GT(end, 0.0f);
        EXPECT_GT(end - lastEngaged, 5.0f);
        // The limit is tested once a frame, so the end may be seen up to one 0.1 s frame after 15
        // s.
        EXPECT_LE(end - lastEngaged, 15.1f);
    }
}

} // namespace
