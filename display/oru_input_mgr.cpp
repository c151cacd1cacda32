#include "display/oru_input_mgr.h"

OruInputMgr* gOruInputMgr = nullptr;

OruInputMgr::OruInputMgr() = default;

OruInputMgr::~OruInputMgr() = default;

int32_t OruInputMgr::Initialize(PlatWindow* window) {
    mWindow = window;
    return KvInputMgr::Initialize(window);
}
