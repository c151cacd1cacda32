/*
 * Builds and owns the AI units of a mission in five flat lists, where units refer to each other by
 * stored numbers, not pointers. A company must exist before anything can be created in it, since
 * its number is also its index in mCompanies. A refused creation returns null and adds nothing.
 * The pointers handed out are borrowed: they end with Reset or with the manager.
 */
#include "ai/oru_ai_mgr.h"

OruAIMgr* gOruAIMgr = nullptr;

namespace {

// A new unit of the company, by its name, kept in the list.
template <typename Unit>
Unit* AIAddUnit(std::vector<std::unique_ptr<Unit>>& units, uint32_t company, const KvString& name) {
    // Each unit has its own heap allocation, so pointers returned earlier stay valid when the
    // vector grows and moves its elements.
    units.push_back(std::make_unique<Unit>());
    units.back()->mCompany = company;
    units.back()->mName = name;
    return units.back().get();
}

} // namespace

OruAIMgr::OruAIMgr() = default;

OruAIMgr::~OruAIMgr() = default;

void OruAIMgr::Reset(uint8_t quick) {
    KvAIMgr::Reset(quick);
    // Vehicle counts live in the companies, so clearing those also restarts vehicle numbering at
    // 0.
    mVehicles.clear();
    mSoldiers.clear();
    mFireTeams.clear();
    mPlatoons.clear();
    mCompanies.clear();
}

OruCompanyAI* OruAIMgr::CreateCompanyAI(uint32_t company, const KvString& name) {
    // Only the next free index is accepted: with two companies, 2 passes while 1 and 3 are
    // refused.
    if (company != mCompanies.size()) {
        return nullptr;
    }
    return AIAddUnit(mCompanies, company, name);
}

OruPlatoonAI* OruAIMgr::CreatePlatoonAI(uint32_t company, uint32_t platoon, const KvString& name) {
    if (company >= mCompanies.size()) {
        return nullptr;
    }
    OruPlatoonAI* unit = AIAddUnit(mPlatoons, company, name);
    unit->mPlatoon = platoon;
    return unit;
}

OruFireTeamAI* OruAIMgr::CreateFireTeamAI(uint32_t company, uint32_t platoon, uint32_t team,
                                          const KvString& name, bool aiLed) {
    if (company >= mCompanies.size()) {
        return nullptr;
    }
    OruFireTeamAI* unit = AIAddUnit(mFireTeams, company, name);
    unit->mPlatoon = platoon;
    unit->mTeam = team;
    unit->mAILed = aiLed;
    return unit;
}

OruSoldierAI* OruAIMgr::CreateSoldierAI(uint32_t company, uint32_t platoon, uint32_t team, uint32_t member,
                                        const KvString& name, int32_t objectId) {
    if (company >= mCompanies.size()) {
        return nullptr;
    }
    OruSoldierAI* unit = AIAddUnit(mSoldiers, company, name);
    unit->mPlatoon = platoon;
    unit->mTeam = team;
    unit->mMember = member;
    unit->mObjectId = objectId;
    return unit;
}

OruVehicleAI* OruAIMgr::CreateVehicleAI(uint32_t company, uint32_t vehicle, const KvString& name,
                                        int32_t objectId, bool air) {
    // The company test must come first, as it guards the index into mCompanies. Ground and air
    // vehicles share one count per company: after vehicles 0 and 1, only 2 is accepted.
    if (company >= mCompanies.size() || vehicle != mCompanies[company]->mVehicleCount) {
        return nullptr;
    }
    ++mCompanies[company]->mVehicleCount;
    OruVehicleAI* unit = AIAddUnit(mVehicles, company, name);
    unit->mVehicle = vehicle;
    unit->mObjectId = objectId;
    unit->mAirVehicle = air;
    return unit;
}

OruVehicleAI* OruAIMgr::CreateGroundVehicleAI(uint32_t company, uint32_t vehicle, const KvString& name,
                                              int32_t objectId) {
    return CreateVehicleAI(company, vehicle, name, objectId, false);
}

OruVehicleAI* OruAIMgr::CreateAirVehicleAI(uint32_t company, uint32_t vehicle, const KvString& name,
                                           int32_t objectId) {
    return CreateVehicleAI(company, vehicle, name, objectId, true);
}

void OruAIMgr::AddPlatoonStation(OruPlatoonAI* platoon, const OruAIStation& station) {
    // A null platoon is ignored, so the result of a refused CreatePlatoonAI can be passed straight
    // in.
    if (platoon) {
        platoon->mStations.push_back(station);
    }
}
