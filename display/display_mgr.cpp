#include "display/display_mgr.h"

#include "platform/window/window.h"

OruDisplayMgr* gOruDisplayMgr = nullptr;

void OruDisplayMgr::Create(int32_t creationArgument) {
    if (!gOruDisplayMgr) {
        gOruDisplayMgr = new OruDisplayMgr(creationArgument);
    }
}

OruDisplayMgr::~OruDisplayMgr() {
    if (gOruDisplayMgr == this) {
        gOruDisplayMgr = nullptr;
    }
}

int32_t OruDisplayMgr::Initialize(const char* title) {
    (void)mCreationArgument;
    if (!mWindow) {
        mWindow = std::make_unique<PlatWindow>(title);
    }
    return KvManager::Initialize();
}
