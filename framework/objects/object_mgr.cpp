#include "framework/objects/object_mgr.h"

OruObjectMgr* gOruObjectMgr = nullptr;

void OruObjectMgr::Create() {
    if (!gOruObjectMgr) {
        gOruObjectMgr = new OruObjectMgr();
    }
}

OruObjectMgr::~OruObjectMgr() {
    if (gOruObjectMgr == this) {
        gOruObjectMgr = nullptr;
    }
}
