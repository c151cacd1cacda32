#include "framework/interfaces/simulation_mgr_interface.h"

namespace {
OruDefaultSimulationMgr sDefaultSimulationMgr;
} // namespace

IOruSimulationMgr* gIOruSimulationMgr = &sDefaultSimulationMgr;

OruDefaultSimulationMgr& OruDefaultSimulationMgr::Instance() {
    return sDefaultSimulationMgr;
}

IOruRulesSoldier* OruDefaultSimulationMgr::GetSimHumanOrVehicle(int32_t objectId) const {
    (void)objectId;
    return nullptr;
}

IOruRulesVehicle* OruDefaultSimulationMgr::GetVehicle(int32_t objectId, int32_t* company) const {
    (void)objectId;
    (void)company;
    return nullptr;
}

bool OruDefaultSimulationMgr::GetObjectOwner(int32_t objectId, int8_t* owner) const {
    (void)objectId;
    (void)owner;
    return false;
}

bool OruDefaultSimulationMgr::IsPlayerControlled(int32_t objectId, int8_t* player) const {
    (void)objectId;
    (void)player;
    return false;
}

bool OruDefaultSimulationMgr::SetVoxelTest(float indoorStart, float indoorStep, float outdoorStart,
                                           float outdoorStep, int32_t increments, int32_t lineChecks,
                                           bool writeCache) {
    (void)indoorStart;
    (void)indoorStep;
    (void)outdoorStart;
    (void)outdoorStep;
    (void)increments;
    (void)lineChecks;
    (void)writeCache;
    return false;
}
