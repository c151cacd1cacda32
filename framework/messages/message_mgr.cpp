#include "framework/messages/message_mgr.h"

OruMessageMgr* gOruMessageMgr = nullptr;

void OruMessageMgr::Create() {
    if (!gOruMessageMgr) {
        gOruMessageMgr = new OruMessageMgr();
        gKvGameMessageMgr = gOruMessageMgr;
    }
}

void OruMessageMgr::Destroy() {
    delete gOruMessageMgr;
    gOruMessageMgr = nullptr;
}
