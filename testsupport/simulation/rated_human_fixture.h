/*
 * Places soldiers with hand-set ratings, wounds and records in a real simulation, so that code
 * reading them through the manager interfaces can be tested. Rated() fills out the organisation
 * down to the asked team, enters the id there, has the object manager build the soldier and adds
 * him to the controller list. TsRatingTest puts its own data and network managers into the globals
 * for the length of a test, and these answer straight from public fields. Class id 57 ties the
 * factory entry, the object record and the soldier together.
 */
#pragma once

// Soldiers with an actor record, a place in the organisation, a wound and a campaign record that
// a test sets, standing in the real simulation manager's controller list; a data manager with a
// combat model, a campaign and the mission's shooting; a network manager that knows the players
// a test gives it.

#include <map>
#include <vector>

#include "data/files/actor_file.h"
#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "data/files/combat_model_file.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "state/records/mp_organisation.h"
#include "testsupport/simulation/control_test_fixture.h"

class TsRatedHuman final : public OruSimController, public ISimHuman {
public:
    TsRatedHuman() : OruSimController(KvString("rated")) {}

    uint16_t GetClassId() const override { return 57; }
    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

    int32_t GetControllerId() const override { return GetId(); }
    int32_t GetCompanyIndex() const override { return mCompanyIndex; }
    int32_t GetPlatoonIndex() const override { return mPlatoon; }
    const ActorFile* GetActorData() const override { return &mActor; }
    int32_t GetWeaponSkill() const override { return mActor.mWeapon; }
    bool IsWounded() const override { return mWounded; }
    bool IsDead() const override { return mDead; }
    bool IsMotionHumanSwitchSet() const override { return mEnemy; }
    PersistentActor* GetCampaignRecord() const override { return mRecord; }
    KvVector3 GetSightPoint() override { return mEye; }
    KvVector3 GetViewPoint() override { return mEye; }
    uint8_t IsRemovalRequested() const override { return mRemovalRequested; }
    void SetRemovalRequested(uint8_t requested) override { mRemovalRequested = requested; }
    // Fixed by the id instead of drawn, so a test can foretell the motion: the soldier with id 7
    // gets 37.
    int32_t RandomHeadDeathMotion() override { return 30 + GetId(); }

    // With two bases on the class, the conversion names the KvGameObject side on its way to
    // KvObject; Rated() gets the soldier back with a dynamic_cast.
    static KvObject* Create() { return static_cast<KvGameObject*>(new TsRatedHuman); }

    ActorFile mActor;
    int32_t mPlatoon = 0;
    bool mWounded = false;
    bool mDead = false;
    bool mEnemy = false;
    // Borrowed: nothing here frees it. Null, the default, gives a soldier without a campaign
    // record.
    PersistentActor* mRecord = nullptr;
    KvVector3 mEye;
    uint8_t mRemovalRequested = 0;
};

class TsRatingData final : public OruDefaultDataMgr {
public:
    CombatModelFile* GetCombatModel() override { return &mCombat; }
    CampaignFile* GetCampaignFile() override { return &mCampaign; }
    CampaignStateFile* GetCurrentCampaignState() const override {
        // The flag that answers IsCampaignActive() also gates the state, so the two agree. The
        // const_cast is there because a const method has to hand out a mutable state.
        return mInCampaign ? const_cast<CampaignStateFile*>(&mState) : nullptr;
    }
    bool IsCampaignActive() const override { return mInCampaign; }
    bool GetShooterStatistics(int32_t objectId, ShooterRecord& out) const override {
        auto found = mShooting.find(objectId);
        if (found == mShooting.end()) {
            // An id without an entry leaves `out` as the caller had it.
            return false;
        }
        out = found->second;
        return true;
    }

    CombatModelFile mCombat;
    CampaignFile mCampaign;
    CampaignStateFile mState;
    bool mInCampaign = false;
    std::map<int32_t, ShooterRecord> mShooting;
};

class TsRatingNetwork final : public OruDefaultNetworkMgr {
public:
    OruPlayerInfo* GetPlayerBySlot(int8_t slot) const override {
        auto found = mPlayers.find(slot);
        // Points into the map itself: adding other slots keeps it valid, erasing this one does
        // not.
        return found == mPlayers.end() ? nullptr : const_cast<OruPlayerInfo*>(&found->second);
    }
    std::map<int8_t, OruPlayerInfo> mPlayers;
};

class TsRatingTest : public TsControlTest {
protected:
    void SetUp() override {
        TsControlTest::SetUp();
        // Saved after the base set-up, so TearDown puts back whatever managers that left
        // installed, and does so before the base tear-down runs.
        mPreviousData = gIOruDataMgr;
        mPreviousNetwork = gIOruNetworkMgr;
        gIOruDataMgr = &mRatingData;
        gIOruNetworkMgr = &mRatingNetwork;
        mFactory.Register(57, &TsRatedHuman::Create);
        mRules.SetDifficultyLevel(1);
    }
    void TearDown() override {
        gIOruNetworkMgr = mPreviousNetwork;
        gIOruDataMgr = mPreviousData;
        TsControlTest::TearDown();
    }

    // A soldier in the controller list at member slot `member` of fire team `team` of the
    // platoon, when the company has one; the company and platoon are made as needed.
    TsRatedHuman* Rated(int32_t id, int32_t company = 0, int32_t platoon = 0, int32_t team = 0) {
        // The count has to pass the index: asking for company 2 when there are none posts indexes
        // 0, 1 and 2. Each message must have raised the count by the time it is read again, or the
        // same index is posted twice.
        while (mRules.GetCompanyCount() <= company) {
            KvGameMessage* add = KvGameMessage::Create(kMsgID_AddCompany);
            add->AddStr("side");
            add->AddULong(static_cast<uint32_t>(mRules.GetCompanyCount()));
            add->AddBool(true);
            Post(add);
        }
        MPCompanyRecord* side = mRules.GetCompany(company);
        while (side->GetPlatoonCount() <= platoon) {
            side->AddPlatoon(KvString("platoon"));
        }
        MPPlatoonRecord* unit = side->GetPlatoon(platoon);
        while (unit->GetTeamCount() <= team) {
            unit->AddTeam(KvString("team"));
        }
        unit->GetTeam(team)->AppendSlot(id);
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* human = dynamic_cast<TsRatedHuman*>(objects->CreateObjectRecord(57, id, 0));
        if (human) {
            human->SetActivationState(1);
            // The company and platoon are set before the soldier joins the controller list, so he
            // is never listed with the default ones.
            human->mCompanyIndex = company;
            human->mPlatoon = platoon;
            mSim->AddController(human);
        }
        return human;
    }

    TsRatingData mRatingData;
    TsRatingNetwork mRatingNetwork;
    IOruDataMgr* mPreviousData = nullptr;
    IOruNetworkMgr* mPreviousNetwork = nullptr;
};
