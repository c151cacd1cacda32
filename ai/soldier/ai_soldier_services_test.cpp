/*
 * Exercises the requests and queries a soldier offers its behaviours: stance, item slot, magazine
 * key, weapon counts and leaving a vehicle. The fixture puts its own data manager in place, adds
 * one member, runs a frame and empties the inventory, so a test stocks just the slots it needs.
 * Some tests call the soldier directly, while the magazine and vehicle tests also look at the
 * posted messages.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ai/core/ai_behavior.h"
#include "data/files/gun_file.h"
#include "data/files/projectile_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/message_ids.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

constexpr uint16_t kServicesRifle = 1;
constexpr uint16_t kServicesLauncher = 2;
constexpr uint16_t kServicesPistol = 3;
constexpr uint16_t kServicesAntiArmour = 4;
constexpr uint16_t kServicesFrag = 10;
constexpr uint16_t kServicesFlash = 11;

// Guns of the four motion types the soldier tells apart, and a frag and a stun grenade.
class ServicesTestData final : public OruDefaultDataMgr {
public:
    // Installs itself as the global manager and keeps the one it replaces. As mData is a fixture
    // member, this happens before SetUp adds the soldier, and the destructor puts the earlier
    // manager back before the base fixture is destroyed.
    ServicesTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        const std::pair<uint16_t, int32_t> types[] = {
            {kServicesRifle, 1}, {kServicesLauncher, 4}, {kServicesPistol, 0}, {kServicesAntiArmour, 5}};
        for (const auto& [id, type] : types) {
            GunFile& gun = mGuns[id];
            gun.mWeaponMotionType = type;
            gun.mMagazineCapacity = 10;
        }
        mFlash.mExplosion.mStunOnly = 1;
    }
    ~ServicesTestData() { gIOruDataMgr = mPrevious; }
    ServicesTestData(const ServicesTestData&) = delete;
    ServicesTestData& operator=(const ServicesTestData&) = delete;

    GunFile* GetGun(uint16_t id) const override {
        // Gun ids index mGuns directly, so ids 1 to 4 use entries 1 to 4 and entry 0 is unused.
        // Another id gives null.
        return id >= 1 && id <= 4 ? const_cast<GunFile*>(&mGuns[id]) : nullptr;
    }
    ProjectileFile* GetProjectile(uint16_t id) const override {
        return id == kServicesFrag ? const_cast<ProjectileFile*>(&mFrag)
                                   : (id == kServicesFlash ? const_cast<ProjectileFile*>(&mFlash) : nullptr);
    }

    GunFile mGuns[5];
    ProjectileFile mFrag;
    ProjectileFile mFlash;

private:
    IOruDataMgr* mPrevious;
};

class AISoldierServicesTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mSoldier = AddMember(KvVector3(2, 2, 0));
        // This frame binds the soldier to its human, and the assertion below stops a test that
        // would otherwise work on a null mHuman.
        Frame();
        ASSERT_NE(mSoldier->mHuman, nullptr);
        mHuman = mMembers[0].get();
        mHuman->GetInventory()->ClearItems();
    }
    // The soldier's frame with the character's own step after it, so the keys take effect.
    void BothFrames() {
        Frame();
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            mObjects.Deliver(m.message);
        }
        mMessages.Clear();
    }

    ServicesTestData mData;
    AISoldier* mSoldier = nullptr;
    SimHuman* mHuman = nullptr;
};

TEST_F(AISoldierServicesTest, AStanceRequestMovesItsTimeOnlyForANewStanceAndALockKeepsTheStance) {
    mSoldier->mStance = 0;
    mSoldier->mStanceTime = 1.0f;
    mSoldier->SetStance(0, 5.0f);
    EXPECT_FLOAT_EQ(mSoldier->mStanceTime, 1.0f) << "the same stance";
    mSoldier->mStanceLocked = 1;
    // A lock holds back the stance but not its time: the time still moves to two past Now() while
    // mStance stays 0.
    mSoldier->SetStance(1, 2.0f);
    EXPECT_FLOAT_EQ(mSoldier->mStanceTime, Now() + 2.0f);
    EXPECT_EQ(mSoldier->mStance, 0) << "locked";
    mSoldier->mStanceLocked = 0;
    mSoldier->SetStance(1, 0.5f);
    EXPECT_EQ(mSoldier->mStance, 1);
}

TEST_F(AISoldierServicesTest, OnlyASoldierOfATeamRunningByItselfAsksForASlotBeyondFour) {
    // Every case starts from slot 2. Slot 7 gets through only for the autonomous team, slot 3 is
    // within the first five and passes without it, and -1 from a team that is not autonomous
    // leaves slot 2 selected.
    const struct {
        bool autonomous;
        int8_t slot;
        uint8_t wanted;
    } cases[] = {{false, 7, 2}, {true, 7, 7}, {false, 3, 3}, {false, -1, 2}};
    for (const auto& c : cases) {
        mTeam->mAutonomous = c.autonomous;
        mSoldier->mControls->mSelectedSlot = 2;
        mSoldier->SelectItemSlot(c.slot);
        EXPECT_EQ(mSoldier->mControls->mSelectedSlot, c.wanted) << c.autonomous << " " << int(c.slot);
    }
}

TEST_F(AISoldierServicesTest, TogglingTheMagazineKeyEveryFramePressesAndReleasesInTurn) {
    std::vector<bool> presses;
    for (int frame = 0; frame < 4; ++frame) {
        mSoldier->GetBehaviors()->Clear();
        // The key is asked for in the frame, as a behaviour asks.
        mTime.AdvanceMs(50);
        mClock.Update();
        // The order matters. The sync starts the controls afresh from the human, the toggle asks
        // for the key, and ApplyControls posts a message only where the wanted key differs from
        // the live one. Delivering that message changes the live key, so the next toggle asks for
        // the opposite and the four frames give true, false, true, false.
        mSoldier->SyncControlsFromHuman();
        mSoldier->ToggleChangeMagazine();
        mSoldier->ApplyControls();
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_ChangeMagazine)) {
            presses.push_back(m->Param(1)->GetBool());
            mObjects.Deliver(m->message);
        }
        mMessages.Clear();
    }
    EXPECT_EQ(presses, std::vector<bool>({true, false, true, false}));
}

TEST_F(AISoldierServicesTest, FragRoundsCountGrenadesThatAreNotStunOnlyAndLoadedLauncherMagazines) {
    Inventory& inventory = *mHuman->GetInventory();
    inventory.AddFirearmById(0, kServicesLauncher, 3);
    inventory.AddFirearmById(1, kServicesRifle, 2);
    inventory.AddThrownItemById(2, kServicesFrag, 2);
    inventory.AddThrownItemById(3, kServicesFlash, 4);
    // Two frag grenades plus three launcher magazines make 5; the four flash grenades and the
    // rifle's magazines stay out of the sum.
    EXPECT_EQ(mSoldier->CountFragRounds(), 5);
    EXPECT_EQ(mSoldier->CountStunGrenades(), 4);
    EXPECT_TRUE(mSoldier->HasLoadedType4Weapon());
    EXPECT_FALSE(mSoldier->HasLoadedType5Weapon());
    EXPECT_TRUE(mSoldier->HasPrimaryGun());
    inventory.SetMagazineCount(1, 0);
    EXPECT_FALSE(mSoldier->HasPrimaryGun()) << "a rifle with no magazine left, beside a launcher";
    // Slot 1 changes hands from the rifle to the type 5 gun, and later to the type 0 pistol, which
    // is enough for HasPrimaryGun to hold again.
    inventory.AddFirearmById(1, kServicesAntiArmour, 1);
    mHuman->SelectItem(1);
    EXPECT_TRUE(mSoldier->HoldsLoadedType5Weapon());
    EXPECT_FALSE(mSoldier->HoldsPistol());
    inventory.AddFirearmById(1, kServicesPistol, 1);
    EXPECT_TRUE(mSoldier->HoldsPistol());
    EXPECT_TRUE(mSoldier->HasPrimaryGun());
}

TEST_F(AISoldierServicesTest, LeavingAVehicleOnFootDoesNothingAndAboardSendsFourFiftyToEveryone) {
    mSoldier->mTrailCount = 3;
    mSoldier->LeaveVehicle();
    EXPECT_EQ(mMessages.Count(kMsgID_LeaveVehicle), 0u);
    EXPECT_EQ(mSoldier->mTrailCount, 3);
    mHuman->mInVehicle = 1;
    mHuman->mVehicleId = 77;
    // Engagement and stance start at the opposite of what the call should leave, so the checks
    // below cannot pass by default.
    mTeam->mEngagementAllowed = false;
    mSoldier->mStance = 1;
    mSoldier->LeaveVehicle();
    const TsRecordedMessage* leave = mMessages.Find(kMsgID_LeaveVehicle);
    ASSERT_NE(leave, nullptr);
    ASSERT_EQ(leave->ParamCount(), 2);
    EXPECT_EQ(leave->Param(0)->GetLong(), 77);
    EXPECT_EQ(leave->Param(1)->GetLong(), mHuman->GetId());
    EXPECT_EQ(leave->recipients, KvGroupMask(1, 1));
    EXPECT_EQ(mSoldier->mTrailCount, 0);
    EXPECT_EQ(mSoldier->mStance, 0);
    EXPECT_TRUE(mTeam->mEngagementAllowed);
}

} // namespace
