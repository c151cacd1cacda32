#include "display/oru_input_mgr.h"

OruInputMgr* gOruInputMgr = nullptr;

void OruInputMgr::Create() {
    if (!gOruInputMgr) {
        gOruInputMgr = new OruInputMgr();
    }
}

OruInputMgr::~OruInputMgr() {
    if (gOruInputMgr == this) {
        gOruInputMgr = nullptr;
    }
}

int32_t OruInputMgr::Initialize(PlatWindow* window) {
    mWindow = window;
    return KvManager::Initialize();
}
