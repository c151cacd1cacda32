#include "simulation/sim_data_mgr.h"

OruSimDataMgr* gOruSimDataMgr = nullptr;

OruSimDataMgr::OruSimDataMgr() = default;

OruSimDataMgr::~OruSimDataMgr() = default;
