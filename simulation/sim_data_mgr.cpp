/*
 * Defines the simulation data manager's start-up and the two global pointers to it, null at first.
 */
#include "simulation/sim_data_mgr.h"

OruSimDataMgr* gOruSimDataMgr = nullptr;
IOruSimDataMgr* gIOruSimDataMgr = nullptr;

OruSimDataMgr::OruSimDataMgr() = default;

OruSimDataMgr::~OruSimDataMgr() = default;

int32_t OruSimDataMgr::Initialize() {
    const int32_t code = KvSimDataMgr::Initialize();
    SetInitialized(true);
    return code;
}
