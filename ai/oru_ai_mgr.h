#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/strings/string.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/managers/ai_mgr.h"

// The AI units of a mission's organisation. For now they hold where they stand in it; their
// behaviour joins them here.
class OruVehicleAI {
public:
    uint32_t mCompany = 0;
    uint32_t mVehicle = 0;
    KvString mName;
    int32_t mObjectId = -1;
    bool mAirVehicle = false;
};

class OruSoldierAI {
public:
    uint32_t mCompany = 0;
    uint32_t mPlatoon = 0;
    uint32_t mTeam = 0;
    uint32_t mMember = 0;
    KvString mName;
    int32_t mObjectId = -1;
};

class OruFireTeamAI {
public:
    uint32_t mCompany = 0;
    uint32_t mPlatoon = 0;
    uint32_t mTeam = 0;
    KvString mName;
    bool mAILed = false;
};

class OruPlatoonAI {
public:
    uint32_t mCompany = 0;
    uint32_t mPlatoon = 0;
    KvString mName;
    std::vector<OruAIStation> mStations;
};

class OruCompanyAI {
public:
    uint32_t mCompany = 0;
    KvString mName;
    uint32_t mVehicleCount = 0;
};

// The AI manager: companies, platoons, fire teams, soldiers and vehicles under AI control.
// For now it keeps the units of the mission and takes part in start-up, the frame and shut-down;
// its subsystem grows it here.
class OruAIMgr : public KvAIMgr, public OruDefaultAIMgr {
public:
    OruAIMgr();
    ~OruAIMgr() override;

    const char* GetClassName() const override { return "AI"; }
    uint16_t GetClassId() const override { return 20; }
    // Every mission builds its units anew.
    void Reset(uint8_t quick) override;

    OruCompanyAI* CreateCompanyAI(uint32_t company, const KvString& name) override;
    OruPlatoonAI* CreatePlatoonAI(uint32_t company, uint32_t platoon, const KvString& name) override;
    OruFireTeamAI* CreateFireTeamAI(uint32_t company, uint32_t platoon, uint32_t team, const KvString& name,
                                    bool aiLed) override;
    OruSoldierAI* CreateSoldierAI(uint32_t company, uint32_t platoon, uint32_t team, uint32_t member,
                                  const KvString& name, int32_t objectId) override;
    OruVehicleAI* CreateGroundVehicleAI(uint32_t company, uint32_t vehicle, const KvString& name,
                                        int32_t objectId) override;
    OruVehicleAI* CreateAirVehicleAI(uint32_t company, uint32_t vehicle, const KvString& name,
                                     int32_t objectId) override;
    void AddPlatoonStation(OruPlatoonAI* platoon, const OruAIStation& station) override;

    const std::vector<std::unique_ptr<OruCompanyAI>>& GetCompanies() const { return mCompanies; }
    const std::vector<std::unique_ptr<OruPlatoonAI>>& GetPlatoons() const { return mPlatoons; }
    const std::vector<std::unique_ptr<OruFireTeamAI>>& GetFireTeams() const { return mFireTeams; }
    const std::vector<std::unique_ptr<OruSoldierAI>>& GetSoldiers() const { return mSoldiers; }
    const std::vector<std::unique_ptr<OruVehicleAI>>& GetVehicles() const { return mVehicles; }

private:
    OruVehicleAI* CreateVehicleAI(uint32_t company, uint32_t vehicle, const KvString& name, int32_t objectId,
                                  bool air);

    std::vector<std::unique_ptr<OruCompanyAI>> mCompanies;
    std::vector<std::unique_ptr<OruPlatoonAI>> mPlatoons;
    std::vector<std::unique_ptr<OruFireTeamAI>> mFireTeams;
    std::vector<std::unique_ptr<OruSoldierAI>> mSoldiers;
    std::vector<std::unique_ptr<OruVehicleAI>> mVehicles;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruAIMgr* gOruAIMgr;
