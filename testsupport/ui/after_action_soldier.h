/*
 * Provides soldiers for after-action tests and puts them into a real rules manager. Each soldier
 * answers the simulation's questions from public fields and carries in mPlace the separate object
 * that answers the rules' questions under the same id. The placing function builds the
 * organisation from the top down with the rules manager's own message handlers, company, platoon,
 * fire team and then soldiers, and last has it work out the local fire team.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/files/actor_file.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "simulation/oru_sim_controller.h"
#include "state/rules/rules_mgr.h"

// Where the rules find a soldier in the organisation.
class TsAfterActionPlace final : public IOruRulesSoldier {
public:
    explicit TsAfterActionPlace(int32_t id) : mId(id) {}
    int32_t GetObjectId() const override { return mId; }
    bool IsHuman() const override { return true; }
    int32_t GetCompanyIndex() const override { return 0; }
    int32_t GetPlatoonIndex() const override { return 0; }
    int32_t GetFireTeamIndex() const override { return 0; }
    int32_t GetMemberIndex() const override { return 0; }
    bool AcceptsCasualty(uint8_t) override { return false; }
    int32_t GetRespawnCount() const override { return 0; }
    bool IsRespawnBarred() const override { return false; }
    int32_t mId;
};

// A soldier of the mission: his name, his actor file's name, his state and his campaign record.
class TsAfterActionSoldier final : public ISimHuman {
public:
    // The name "Smith" gives the controller name "Smith" but the actor name "Pvt. Smith", so a
    // test can see which of the two a screen shows.
    TsAfterActionSoldier(int32_t id, const char* name) : mId(id), mName(name), mPlace(id) {
        mActor.mActorName = KvString((std::string("Pvt. ") + name).c_str());
    }
    int32_t GetControllerId() const override { return mId; }
    const KvString& GetControllerName() const override { return mName; }
    int32_t GetCompanyIndex() const override { return 1; }
    // Clearing mHasActor gives a soldier without actor data, while his controller name remains.
    const ActorFile* GetActorData() const override { return mHasActor ? &mActor : nullptr; }
    bool IsDead() const override { return mDead; }
    bool IsWounded() const override { return mWounded; }
    PersistentActor* GetCampaignRecord() const override { return mRecord; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

    int32_t mId;
    KvString mName;
    ActorFile mActor;
    bool mHasActor = true;
    bool mDead = false;
    bool mWounded = false;
    // Not owned: the test keeps the record alive as long as the soldier may be asked for it.
    PersistentActor* mRecord = nullptr;
    TsAfterActionPlace mPlace;
};

// The local player's fire team "_Alpha" of company 0, platoon 0, holding the objects in order,
// as the mission's organisation messages leave it; the simulation must find the first of them.
inline bool TsPlaceLocalFireTeam(OruRulesMgr& rules, const std::vector<int32_t>& ids) {
    // The message is released only after the handler has returned, so it stays alive throughout
    // the call.
    const auto handle = [&rules](KvGameMessage* m, void (OruRulesMgr::*handler)(KvGameMessage*)) {
        (rules.*handler)(m);
        m->RemoveRef();
    };
    KvGameMessage* company = KvGameMessage::Create(141);
    company->AddStr("Alpha Co");
    company->AddULong(0);
    company->AddBool(true);
    handle(company, &OruRulesMgr::HandleAddCompany);
    KvGameMessage* platoon = KvGameMessage::Create(142);
    platoon->AddStr("_Platoon1");
    platoon->AddULong(0);
    platoon->AddULong(0);
    handle(platoon, &OruRulesMgr::HandleAddPlatoon);
    KvGameMessage* team = KvGameMessage::Create(143);
    team->AddStr("_Alpha");
    team->AddULong(0);
    team->AddULong(0);
    team->AddULong(0);
    handle(team, &OruRulesMgr::HandleAddFireTeam);
    // Only the id differs between these messages, so the order of ids alone sets the soldiers
    // apart. The values must keep their types and order to fit what HandlePlaceSoldier reads.
    for (const int32_t id : ids) {
        KvGameMessage* place = KvGameMessage::Create(144);
        place->AddLong(id);
        for (int i = 0; i < 4; ++i) {
            place->AddULong(0);
        }
        place->AddBool(false);
        place->AddParam(KvChar::CreateWith(0));
        place->AddBool(false);
        place->AddBool(false);
        handle(place, &OruRulesMgr::HandlePlaceSoldier);
    }
    // An empty list succeeds without asking the rules manager, and that test must come first
    // because ids[0] does not exist then.
    return ids.empty() || rules.EstablishLocalFireTeamIndices(ids[0]);
}
