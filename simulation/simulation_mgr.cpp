#include "simulation/simulation_mgr.h"

#include "framework/objects/object_mgr.h"
#include "simulation/sim_data_mgr.h"

OruSimulationMgr* gOruSimulationMgr = nullptr;

void OruSimulationMgr::Create() {
    if (!gOruSimulationMgr) {
        gOruSimulationMgr = new OruSimulationMgr();
    }
}

// The game manager leaves the managers this one drives to it.
OruSimulationMgr::~OruSimulationMgr() {
    delete gOruObjectMgr;
    delete gOruSimDataMgr;
    if (gOruSimulationMgr == this) {
        gOruSimulationMgr = nullptr;
    }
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
