#include "simulation/simulation_mgr.h"

#include "framework/objects/object_mgr.h"
#include "simulation/sim_data_mgr.h"

OruSimulationMgr* gOruSimulationMgr = nullptr;

OruSimulationMgr::OruSimulationMgr() = default;

OruSimulationMgr::~OruSimulationMgr() = default;

bool OruSimulationMgr::SetVoxelTest(float indoorStart, float indoorStep, float outdoorStart,
                                    float outdoorStep, int32_t increments, int32_t lineChecks,
                                    bool writeCache) {
    mVoxelTest = {indoorStart, indoorStep, outdoorStart, outdoorStep,
                  increments,  lineChecks, writeCache,   true};
    return true;
}

int32_t OruSimulationMgr::Initialize() {
    if (gOruObjectMgr) {
        if (int32_t code = gOruObjectMgr->Initialize()) {
            return code;
        }
    }
    if (gOruSimDataMgr) {
        if (int32_t code = gOruSimDataMgr->Initialize()) {
            return code;
        }
    }
    return KvManager::Initialize();
}
