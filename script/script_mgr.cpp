#include "script/script_mgr.h"

OruScriptMgr* gOruScriptMgr = nullptr;

void OruScriptMgr::Create() {
    if (!gOruScriptMgr) {
        gOruScriptMgr = new OruScriptMgr();
    }
}

OruScriptMgr::~OruScriptMgr() {
    if (gOruScriptMgr == this) {
        gOruScriptMgr = nullptr;
    }
}
