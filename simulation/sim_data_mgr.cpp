#include "simulation/sim_data_mgr.h"

OruSimDataMgr* gOruSimDataMgr = nullptr;

void OruSimDataMgr::Create() {
    if (!gOruSimDataMgr) {
        gOruSimDataMgr = new OruSimDataMgr();
    }
}

OruSimDataMgr::~OruSimDataMgr() {
    if (gOruSimDataMgr == this) {
        gOruSimDataMgr = nullptr;
    }
}
