/*
 * Checks how a soldier's weapon choice turns a mode, the team's rules and the state of his kit
 * into key presses on his controls. A small data manager with fixed guns and one flash projectile
 * takes the global slot while a test runs, so the item ids put into the inventory resolve to known
 * records. A test fills the kit, sets a mode or a team flag, calls one step of the choice directly
 * and reads its return value and the controls. The last test also covers the saved record, both
 * well formed and damaged.
 */
#include "ai/soldier/ai_weapon_choice.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviors/engage_threat_behavior.h"
#include "ai/core/ai_behavior.h"
#include "data/files/gun_file.h"
#include "data/files/kit_firearm.h"
#include "data/files/projectile_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/ai/ai_team_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

enum : uint16_t { kRifle = 1, kSilencedPistol = 2, kLauncher = 3, kSingleBurstAuto = 4, kAutoBurst = 5 };
constexpr uint16_t kFlash = 10;

SelectiveOption Option(uint16_t rounds, bool automatic) {
    SelectiveOption option;
    // The options share one rate of fire, so only the rounds per pull and the automatic flag can
    // tell them apart.
    option.mRateOfFire = 600;
    option.mRoundsPerPull = rounds;
    option.mFullAuto = automatic ? 1 : 0;
    return option;
}

// The guns the choice tells apart, each with a magazine of ten.
class WeaponTestData final : public OruDefaultDataMgr {
public:
    WeaponTestData() : mPrevious(gIOruDataMgr) {
        // Takes the global slot for as long as this object lives; the destructor puts the earlier
        // manager back, so copying is ruled out to keep that hand-back single.
        gIOruDataMgr = this;
        for (GunFile& gun : mGuns) {
            gun.mMagazineCapacity = 10;
            gun.mWeaponMotionType = 1;
        }
        mGuns[kSilencedPistol].mWeaponMotionType = 0;
        mGuns[kSilencedPistol].mSilenced = 1;
        mGuns[kLauncher].mWeaponMotionType = 4;
        // The order matters, since options are chosen by index: 0 is single shot, 1 a burst of
        // three, 2 automatic.
        for (const SelectiveOption& option : {Option(1, false), Option(3, false), Option(1, true)}) {
            mGuns[kSingleBurstAuto].mSelectiveOptions.Add(option);
        }
        // Here the automatic option comes first and the burst of three after it, so the last index
        // is not the automatic one.
        for (const SelectiveOption& option : {Option(1, true), Option(3, false)}) {
            mGuns[kAutoBurst].mSelectiveOptions.Add(option);
        }
        mFlash.mExplosion.mStunOnly = 1;
    }
    ~WeaponTestData() { gIOruDataMgr = mPrevious; }
    WeaponTestData(const WeaponTestData&) = delete;
    WeaponTestData& operator=(const WeaponTestData&) = delete;

    GunFile* GetGun(uint16_t id) const override {
        // Ids 0 to 5 match the six array entries and anything higher gives null. The cast is
        // needed because the interface returns a mutable pointer from a const method.
        return id < 6 ? const_cast<GunFile*>(&mGuns[id]) : nullptr;
    }
    ProjectileFile* GetProjectile(uint16_t id) const override {
        return id == kFlash ? const_cast<ProjectileFile*>(&mFlash) : nullptr;
    }

    GunFile mGuns[6];
    ProjectileFile mFlash;

private:
    IOruDataMgr* mPrevious;
};

class AIWeaponChoiceTest : public AITeamTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the team and its members are its work. The kit
        // is emptied only after a frame has run, so that a test starts from slots it filled
        // itself.
        AITeamTest::SetUp();
        mSoldier = AddMember(KvVector3(2, 2, 0));
        Frame();
        mHuman = mMembers[0].get();
        mHuman->GetInventory()->ClearItems();
        mChoice = mSoldier->mWeaponControl.get();
    }
    Inventory& Kit() { return *mHuman->GetInventory(); }

    // As a fixture member this is constructed before SetUp runs and destroyed after TearDown, so
    // gun lookups work for the whole test.
    WeaponTestData mData;
    AISoldier* mSoldier = nullptr;
    SimHuman* mHuman = nullptr;
    AIWeaponChoice* mChoice = nullptr;
};

TEST_F(AIWeaponChoiceTest, NothingInHandPutsARifleAwayOnlyForATeamTheAIDirects) {
    Kit().AddFirearmById(0, kRifle, 2);
    mHuman->SelectItem(0);
    mChoice->mMode = AIWeaponChoice::kNothing;
    for (bool directed : {true, false}) {
        mTeam->mAutonomous = directed;
        // The first pass leaves 0xFF in the controls. Without this reset the second pass could not
        // show that the slot stays at 0 for a commanded team.
        mSoldier->mControls->mSelectedSlot = 0;
        EXPECT_EQ(mChoice->ChooseSlot(), -1);
        EXPECT_FALSE(mChoice->SelectWeapon());
        EXPECT_EQ(mSoldier->mControls->mSelectedSlot, directed ? 0xFF : 0) << directed;
    }
}

TEST_F(AIWeaponChoiceTest, EachModeFindsItsItemOrFallsBackAndReconnaissancePrefersTheSilencedGun) {
    Kit().AddFirearmById(0, kRifle, 2);
    Kit().AddFirearmById(1, kSilencedPistol, 2);
    Kit().AddThrownItemById(2, kFlash, 1);
    const struct {
        const char* name;
        int32_t combat;
        int32_t mode;
        int32_t slot;
        int32_t modeAfter;
    } cases[] = {
        {"a grenade without any falls back to the rifle", kCombatROEAssault, AIWeaponChoice::kGrenade, 0, 1},
        {"a flashbang", kCombatROEAssault, AIWeaponChoice::kFlashbang, 2, 4},
        {"a charge falls back", kCombatROEAssault, AIWeaponChoice::kCharge, 0, 1},
        {"anti-armour takes any gun", kCombatROEAssault, AIWeaponChoice::kAntiArmour, 0, 6},
        {"recon, a firearm", kCombatROERecon, AIWeaponChoice::kFirearm, 1, 1},
        {"recon, heavy", kCombatROERecon, AIWeaponChoice::kHeavyFirearm, 1, 2},
        {"recon, grenade", kCombatROERecon, AIWeaponChoice::kGrenade, 1, 3},
        {"recon, flashbang", kCombatROERecon, AIWeaponChoice::kFlashbang, 1, 4},
        {"recon, charge", kCombatROERecon, AIWeaponChoice::kCharge, 1, 5},
        {"recon, anti-armour", kCombatROERecon, AIWeaponChoice::kAntiArmour, 1, 6},
    };
    // The mode is written afresh for each case because ChooseSlot may change it: a grenade request
    // under assault finds none, returns slot 0 and leaves mode 1. Under reconnaissance the
    // silenced gun in slot 1 wins and the mode stays as asked, even for a charge that is not
    // carried.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mTeam->mCombatROE = c.combat;
        mChoice->mMode = c.mode;
        EXPECT_EQ(mChoice->ChooseSlot(), c.slot);
        EXPECT_EQ(mChoice->mMode, c.modeAfter);
    }
    // Emptied magazines are never chosen.
    mTeam->mCombatROE = kCombatROEAssault;
    // With both guns out of magazines only the flashbang in slot 2 is left, so an answer must be 2
    // or -1.
    Kit().SetMagazineCount(0, 0);
    Kit().SetMagazineCount(1, 0);
    for (int32_t mode = 1; mode <= 6; ++mode) {
        mChoice->mMode = mode;
        const int32_t slot = mChoice->ChooseSlot();
        EXPECT_TRUE(slot == -1 || slot == 2) << mode;
    }
}

TEST_F(AIWeaponChoiceTest, RapidFireTakesTheLastAutomaticOrAnyLaterOptionOfMoreRounds) {
    const struct {
        uint16_t gun;
        uint8_t best;
    } cases[] = {{kSingleBurstAuto, 2}, {kAutoBurst, 1}};
    // Option 0 is the best for neither gun, so the first call must press the fire-mode key and
    // return false; once the gun stands on the best index, the second call must return true. For
    // the second gun that is index 1, as its burst of three beats the one round of the automatic
    // option before it. The rapid-fire wish is left at its default of 1.
    for (const auto& c : cases) {
        Kit().AddFirearmById(0, c.gun, 2);
        mHuman->SelectItem(0);
        auto* gun = dynamic_cast<KitFirearm*>(Kit().GetItem(0));
        ASSERT_NE(gun, nullptr);
        gun->SetFireOption(0);
        mChoice->mMode = AIWeaponChoice::kFirearm;
        mSoldier->SyncControlsFromHuman();
        EXPECT_FALSE(mChoice->SelectFireOption());
        EXPECT_NE(mSoldier->mControls->mItemFlags & SimHuman::kActionFireModeChange, 0) << c.gun;
        gun->SetFireOption(c.best);
        mSoldier->SyncControlsFromHuman();
        EXPECT_TRUE(mChoice->SelectFireOption()) << c.gun;
    }
}

TEST_F(AIWeaponChoiceTest, AnEngagedSoldierReloadsOnlyWhenEmptyAndADirectedOneAtAQuarter) {
    Kit().AddFirearmById(0, kRifle, 2);
    mHuman->SelectItem(0);
    auto* gun = dynamic_cast<KitFirearm*>(Kit().GetItem(0));
    const struct {
        const char* name;
        bool engaging;
        bool directed;
        int32_t used;
        bool reloads;
    } cases[] = {
        {"engaging at 10 percent", true, true, 9, false},    {"engaging, empty", true, true, 10, true},
        {"directed at 30 percent", false, true, 7, false},   {"directed at 20 percent", false, true, 8, true},
        {"commanded at 20 percent", false, false, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again per case so that rounds fired earlier do not add up. From a full ten, 7 used
        // leaves 30 percent, above the quarter, and 8 used leaves 20 percent, below it.
        gun->SetMagazineCount(2);
        for (int32_t i = 0; i < c.used; ++i) {
            gun->UseRound();
        }
        mTeam->mAutonomous = c.directed;
        // Removes the engagement pushed by an earlier case, which would otherwise hold back the
        // reload in the directed ones.
        mSoldier->GetBehaviors()->Clear();
        if (c.engaging) {
            mSoldier->GetBehaviors()->PushFront(new EngageThreatBehavior());
        }
        mSoldier->SyncControlsFromHuman();
        // CheckReload returns true when it asked for nothing, hence the negation.
        EXPECT_EQ(mChoice->CheckReload(), !c.reloads);
    }
}

TEST_F(AIWeaponChoiceTest, ASeatedSoldierIsNeverReadyAndTheRecordKeepsItsEightBytes) {
    Kit().AddFirearmById(0, kRifle, 2);
    mHuman->SelectItem(0);
    mHuman->GetMotion().SetPosture(static_cast<int32_t>(SimHuman::kPostureSeated));
    mChoice->mMode = AIWeaponChoice::kFirearm;
    // Set beforehand so that the test sees Update clear it rather than find it at its default of
    // 0.
    mChoice->mReady = 1;
    mChoice->Update();
    EXPECT_EQ(mChoice->mReady, 0);

    mChoice->mMode = AIWeaponChoice::kFlashbang;
    mChoice->mReady = 1;
    mChoice->mPreferRapidFire = 0;
    mChoice->mHasFullAuto = 1;
    mChoice->mHasBurst = 0;
    KvBinaryWriter out;
    mChoice->Save(out);
    // The four mode bytes are followed by ready, rapid-fire wish, full automatic and burst, one
    // byte apiece. The alternating 1, 0, 1, 0 shows up a swap of neighbouring flags.
    EXPECT_EQ(out.Bytes(), TsBytes().I32(4).U8(1).U8(0).U8(1).U8(0).Bytes());
    AIWeaponChoice back(mSoldier);
    KvBinaryReader in(out.Bytes().data(), out.Bytes().size(), "weapon.sav");
    back.Load(in);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(back.mMode, 4);
    EXPECT_EQ(back.mHasFullAuto, 1);
    // The highest mode is 6, so 7 is the first value past the range. The load must fail the reader
    // and leave the earlier mode 4 in place.
    const std::vector<uint8_t> damaged = TsBytes().I32(7).U8(0).U8(1).U8(0).U8(0).Bytes();
    KvBinaryReader bad(damaged.data(), damaged.size(), "weapon.sav");
    back.Load(bad);
    EXPECT_FALSE(bad.Ok()) << "mode 7 is no mode";
    EXPECT_EQ(back.mMode, 4);
}

} // namespace
