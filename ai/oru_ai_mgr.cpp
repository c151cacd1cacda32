#include "ai/oru_ai_mgr.h"

OruAIMgr* gOruAIMgr = nullptr;

void OruAIMgr::Create() {
    if (!gOruAIMgr) {
        gOruAIMgr = new OruAIMgr();
    }
}

OruAIMgr::~OruAIMgr() {
    if (gOruAIMgr == this) {
        gOruAIMgr = nullptr;
    }
}
