#pragma once

// An armed soldier of Alpha Team for the behaviours that walk and shoot: gun 1 is a rifle
// (motion type 1, single shot and full automatic), gun 2 a machine gun (motion type 2, full
// automatic), each with magazines of thirty. Vehicles to bump into are made here too.

#include <algorithm>
#include <memory>
#include <vector>

#include "ai/soldier/ai_weapon_choice.h"
#include "data/files/combat_model_file.h"
#include "data/files/gun_file.h"
#include "data/files/inventory.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/ai/ai_team_test_fixture.h"

class AIArmedTestData final : public OruDefaultDataMgr {
public:
    AIArmedTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        for (GunFile& gun : mGuns) {
            gun.mMagazineCapacity = 30;
            gun.mWeaponMotionType = 1;
        }
        mGuns[2].mWeaponMotionType = 2;
        SelectiveOption single;
        single.mRateOfFire = 600;
        single.mRoundsPerPull = 1;
        SelectiveOption automatic = single;
        automatic.mFullAuto = 1;
        mGuns[1].mSelectiveOptions.Add(single);
        mGuns[1].mSelectiveOptions.Add(automatic);
        mGuns[2].mSelectiveOptions.Add(automatic);
    }
    ~AIArmedTestData() { gIOruDataMgr = mPrevious; }
    AIArmedTestData(const AIArmedTestData&) = delete;
    AIArmedTestData& operator=(const AIArmedTestData&) = delete;

    GunFile* GetGun(uint16_t id) const override {
        return id < 3 ? const_cast<GunFile*>(&mGuns[id]) : nullptr;
    }
    CombatModelFile* GetCombatModel() override { return &mCombatModel; }

    GunFile mGuns[3];
    CombatModelFile mCombatModel;

private:
    IOruDataMgr* mPrevious;
};

// A vehicle whose speed the test sets, with a 4 x 2 box about its position.
class AITestVehicle final : public OruSimController {
public:
    AITestVehicle() : OruSimController(KvString("test truck")) {
        mBox.mMin = KvVector3(-2.0f, -1.0f, 0.0f);
        mBox.mMax = KvVector3(2.0f, 1.0f, 2.0f);
    }
    bool IsVehicle() const override { return true; }
    KvVector3 GetVelocity() const override { return mVelocity; }
    KvVector3 GetPosition() override { return mAt; }
    KvVector3 GetFacingDirection() override { return {1.0f, 0.0f, 0.0f}; }

    KvVector3 mVelocity;
    KvVector3 mAt;
};

class AIArmedTest : public AITeamTest {
protected:
    // A member with the rifle in hand, bound to his character by one team frame.
    AISoldier* AddArmedMember(const KvVector3& at, uint16_t gun = 1) {
        AISoldier* soldier = AddMember(at);
        SimHuman* human = mMembers.back().get();
        human->GetInventory()->ClearItems();
        human->GetInventory()->AddFirearmById(0, gun, 3);
        human->SelectItem(0);
        return soldier;
    }

    AIArmedTestData mArmedData;
};

// The real simulation manager, installed for its lifetime, for its awareness lists: the first
// observer asked for gets his list, on which a test lays records by hand.
class AITestAwareness {
public:
    AITestAwareness() : mPrevious(gOruSimulationMgr), mPreviousInterface(gIOruSimulationMgr) {
        mSim = std::make_unique<OruSimulationMgr>();
        mSim->Initialize();
        gOruSimulationMgr = mSim.get();
        gIOruSimulationMgr = mSim.get();
    }
    ~AITestAwareness() {
        for (OruSimController* c : mAdded) {
            mSim->RemoveController(c);
        }
        gOruSimulationMgr = mPrevious;
        gIOruSimulationMgr = mPreviousInterface;
    }
    AITestAwareness(const AITestAwareness&) = delete;
    AITestAwareness& operator=(const AITestAwareness&) = delete;

    AwarenessList& ListOf(OruSimController* observer) {
        if (std::find(mAdded.begin(), mAdded.end(), observer) == mAdded.end()) {
            mSim->AddController(observer);
            mAdded.push_back(observer);
        }
        mSim->GetAwarenessMgr()->EnsureIndexed();
        return *mSim->GetAwarenessMgr()->GetList(observer);
    }
    // A record of the observer's about the object, `age` seconds old, in the chain of sightings.
    AwarenessRecord* Sighting(OruSimController* observer, OruSimController* about, uint32_t kind, float now,
                              float age) {
        AwarenessList& list = ListOf(observer);
        AwarenessRecord* r = list.Add(mSim->GetAwarenessMgr()->GetRecordPool(), about->GetId());
        r->sourceId = about->GetId();
        r->position = about->GetPosition();
        r->SetKind(kind);
        r->SetStimulusType(1);
        r->time = now;
        r->acquiredTime = now - age;
        list.PushPerceived(r);
        return r;
    }

    std::unique_ptr<OruSimulationMgr> mSim;

private:
    OruSimulationMgr* mPrevious;
    IOruSimulationMgr* mPreviousInterface;
    std::vector<OruSimController*> mAdded;
};
