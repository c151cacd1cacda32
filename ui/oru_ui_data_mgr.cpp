/*
 * Creates the single UI data manager on demand and clears its global on destruction.
 */
#include "ui/oru_ui_data_mgr.h"

OruUIDataMgr* gOruUIDataMgr = nullptr;

void OruUIDataMgr::Create() {
    if (!gOruUIDataMgr) {
        gOruUIDataMgr = new OruUIDataMgr();
    }
}

OruUIDataMgr::~OruUIDataMgr() {
    if (gOruUIDataMgr == this) {
        gOruUIDataMgr = nullptr;
    }
}
