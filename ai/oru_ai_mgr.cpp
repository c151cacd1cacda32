#include "ai/oru_ai_mgr.h"

OruAIMgr* gOruAIMgr = nullptr;

OruAIMgr::OruAIMgr() = default;

OruAIMgr::~OruAIMgr() = default;

void OruAIMgr::Reset(uint8_t quick) {
    KvAIMgr::Reset(quick);
    mVehicles.clear();
    mSoldiers.clear();
    mFireTeams.clear();
    mPlatoons.clear();
    mCompanies.clear();
}

OruCompanyAI* OruAIMgr::CreateCompanyAI(uint32_t company, const KvString& name) {
    if (company != mCompanies.size()) {
        return nullptr;
    }
    auto unit = std::make_unique<OruCompanyAI>();
    unit->mCompany = company;
    unit->mName = name;
    mCompanies.push_back(std::move(unit));
    return mCompanies.back().get();
}

OruPlatoonAI* OruAIMgr::CreatePlatoonAI(uint32_t company, uint32_t platoon, const KvString& name) {
    if (company >= mCompanies.size()) {
        return nullptr;
    }
    auto unit = std::make_unique<OruPlatoonAI>();
    unit->mCompany = company;
    unit->mPlatoon = platoon;
    unit->mName = name;
    mPlatoons.push_back(std::move(unit));
    return mPlatoons.back().get();
}

OruFireTeamAI* OruAIMgr::CreateFireTeamAI(uint32_t company, uint32_t platoon, uint32_t team,
                                          const KvString& name, bool aiLed) {
    if (company >= mCompanies.size()) {
        return nullptr;
    }
    auto unit = std::make_unique<OruFireTeamAI>();
    unit->mCompany = company;
    unit->mPlatoon = platoon;
    unit->mTeam = team;
    unit->mName = name;
    unit->mAILed = aiLed;
    mFireTeams.push_back(std::move(unit));
    return mFireTeams.back().get();
}

OruSoldierAI* OruAIMgr::CreateSoldierAI(uint32_t company, uint32_t platoon, uint32_t team, uint32_t member,
                                        const KvString& name, int32_t objectId) {
    if (company >= mCompanies.size()) {
        return nullptr;
    }
    auto unit = std::make_unique<OruSoldierAI>();
    unit->mCompany = company;
    unit->mPlatoon = platoon;
    unit->mTeam = team;
    unit->mMember = member;
    unit->mName = name;
    unit->mObjectId = objectId;
    mSoldiers.push_back(std::move(unit));
    return mSoldiers.back().get();
}

OruVehicleAI* OruAIMgr::CreateVehicleAI(uint32_t company, uint32_t vehicle, const KvString& name,
                                        int32_t objectId, bool air) {
    if (company >= mCompanies.size() || vehicle != mCompanies[company]->mVehicleCount) {
        return nullptr;
    }
    ++mCompanies[company]->mVehicleCount;
    auto unit = std::make_unique<OruVehicleAI>();
    unit->mCompany = company;
    unit->mVehicle = vehicle;
    unit->mName = name;
    unit->mObjectId = objectId;
    unit->mAirVehicle = air;
    mVehicles.push_back(std::move(unit));
    return mVehicles.back().get();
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
    if (platoon) {
        platoon->mStations.push_back(station);
    }
}
