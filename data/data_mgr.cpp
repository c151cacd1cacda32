#include "data/data_mgr.h"

OruDataMgr* gOruDataMgr = nullptr;

void OruDataMgr::Create() {
    if (!gOruDataMgr) {
        gOruDataMgr = new OruDataMgr();
    }
}

OruDataMgr::~OruDataMgr() {
    if (gOruDataMgr == this) {
        gOruDataMgr = nullptr;
    }
}
